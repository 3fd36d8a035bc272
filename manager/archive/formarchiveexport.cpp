// The .oxt3 export of the archive window: "In file" and "On server" write
// the days on display, "Export (brigade)" asks the service for the chosen
// device's days (message 54) and writes its answer to a chosen file.
#include <QComboBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryFile>

#include "archive/archiveexportrun.h"
#include "archive/dbarchiveinfo.h"
#include "archive/formarchive.h"
#include "archive/formarchiveui.h"
#include "archive/oxt3file.h"
#include "clientconnection.h"
#include "clientshareddata.h"
#include "connectionholder.h"
#include "mirrorlocker.h"
#include "model/device.h"
#include "model/kvt80serialnumber.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "model/states.h"
#include "model/system.h"

namespace OXTGui {

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;

namespace {

// Three commands meet in one slot, slotConnectionGettedKvt80ArchiveChannelsInfoForExport: two pass
// it the data on display, the third sends a request whose answer arrives there later. The slot
// copies the days and the device header, pauses the window's two timers and hands the writing to a
// CArchiveExportRun. The run's end signal restarts the timers and reports the outcome.
// CArchiveExportState, a child of the window, holds the current run, the awaited request id and
// the upload file between these steps.
void showBox(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
             const QString &detail = QString())
{
    QMessageBox box(icon, title, text, QMessageBox::NoButton, parent);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    if (!detail.isEmpty())
        box.setDetailedText(detail);
    box.setWindowModality(Qt::WindowModal);
    box.exec();
}

// The state is made on first use and afterwards found among the window's direct children, so there
// is one per window, deleted with it.
CArchiveExportState *exportState(CFormArchive *window)
{
    auto *state = window->findChild<CArchiveExportState *>(QString(), Qt::FindDirectChildrenOnly);
    return state ? state : new CArchiveExportState(window);
}

// The serial number and type of the device, copied under the mirror's lock;
// false when the connection, its mirror, the device or its serial number is
// missing.
bool copyDeviceHeader(const QUuid &connectionGuid, const QUuid &deviceGuid, int dayCount, QByteArray &header)
{
    CClientConnection *connection = CClientConnectionHolder::instance()->getConnection(connectionGuid);
    if (!connection || connection->state() != CClientConnection::Connected)
        return false;
    // The lock lasts until the function returns, which covers each pointer taken from the mirror
    // below; only the finished header bytes leave it.
    OXTClient::CMirrorLocker mirror(connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
    OXTCore::COXTSystem *system = mirror.storage() ? mirror.storage()->system() : nullptr;
    OXTCore::COXTDevice *device = system ? system->device(deviceGuid) : nullptr;
    auto *state = device ? OXTCore::objectCast<OXTCore::COXTKVT80DeviceState>(device->deviceState()) : nullptr;
    const OXTCore::COXTKVT80SerialNumber *serial = state ? state->serialNumber() : nullptr;
    if (!serial)
        return false;
    header = oxt3Header(serial->model(), serial->number(), serial->release(), serial->serial(), dayCount,
                        quint8(device->deviceType()));
    return true;
}

// The days of an answer with a copy of their data.
QList<CArchiveExportRun::SDay> exportDaysOf(const OXTCore::COXTDBKVT80ArchiveChannelsInfo *info)
{
    QList<CArchiveExportRun::SDay> days;
    for (const QDate &date : info->getDates()) {
        // Dates without an item are left out, so the day count in the header, taken from this
        // list, equals the days handed to the run.
        if (const OXTCore::COXTDBKVT80ArchiveChannelsDateItem *item = info->getDateItem(date))
            days << CArchiveExportRun::SDay{date, item->getData()};
    }
    return days;
}

// The file the operator saves the export to, with its ".oxt3" suffix; empty
// when cancelled.
QString askExportFileName(QWidget *window)
{
    QString target = QFileDialog::getSaveFileName(window, QObject::tr("Saving", "FormArchive"), QString(),
                                                  QStringLiteral("(*.oxt3)"));
    if (!target.isEmpty() && !target.contains(QLatin1String(".oxt3")))
        target += QStringLiteral(".oxt3");
    return target;
}

} // namespace

// --- the window's commands ----------------------------------------------------------

void CFormArchive::slotActionExport()
{
    // Passing the display's own data marks the call as an export of the shown days; the request id
    // of 0 is then not looked at.
    slotConnectionGettedKvt80ArchiveChannelsInfoForExport(intervalChoice->currentConnectionGuid(), 0, archiveDisplay->keptChannelsInfo(), false);
}

void CFormArchive::slotActionExportOnServer()
{
    slotConnectionGettedKvt80ArchiveChannelsInfoForExport(intervalChoice->currentConnectionGuid(), 0, archiveDisplay->keptChannelsInfo(), true);
}

void CFormArchive::slotActionExportBrigade()
{
    CClientConnection *connection = CClientConnectionHolder::instance()->getConnection(intervalChoice->currentConnectionGuid());
    if (!connection || connection->state() != CClientConnection::Connected)
        return;
    const uint requestId = OXTClient::CClientDbRequestIdGenerator::instance()->nextId();
    QStringList days;
    for (const QDate &date : archiveDisplay->shownDates())
        days << date.toString(QStringLiteral("yyyy-MM-dd"));
    // The id is stored before the message is sent, so the answer can be recognised whenever it
    // comes. A second request replaces it, and the answer to the first is then ignored.
    exportState(this)->brigadeRequestId = requestId;
    QScopedPointer<OXTCore::COXTMessage> message(
        OXTCore::createGetArchiveChannelsForExportMessage(requestId, archiveDisplay->shownDeviceGuid(), days));
    connection->sendMessage(message.data());
}

void CFormArchive::slotConnectionGettedKvt80ArchiveChannelsInfoForExport(
    const QUuid &connectionGuid, uint clientDbRequestId, OXTCore::COXTDBKVT80ArchiveChannelsInfo *archiveChannelsInfo,
    bool forServer)
{
    CArchiveExportState *state = exportState(this);
    // Shown data is told from an answer by pointer identity, and this decides below whether the
    // data is claimed and deleted.
    const bool shown = archiveChannelsInfo && archiveChannelsInfo == archiveDisplay->keptChannelsInfo();
    // An answer to another receiver's request is not this window's; one
    // export at a time.
    if (!archiveChannelsInfo || state->run || (!shown && clientDbRequestId != state->brigadeRequestId) ||
        connectionGuid != intervalChoice->currentConnectionGuid())
        return;
    // An answer has to be claimed from the holder before it is used; if the claim fails, it is
    // neither read nor deleted here.
    if (!shown && !CClientConnectionHolder::instance()->claimAnswer(archiveChannelsInfo))
        return;
    // The id is used up, so the same answer arriving again no longer matches.
    if (!shown)
        state->brigadeRequestId = 0;

    // Copies of what the export needs, so that nothing of the answer or of
    // the display is touched once a dialog runs.
    const QList<CArchiveExportRun::SDay> days = exportDaysOf(archiveChannelsInfo);
    // The guid is copied before the delete below, which would leave nothing to read it from.
    const QUuid deviceGuid = archiveChannelsInfo->deviceGuid();
    // A claimed answer is owned here and freed once copied; the shown data still belongs to the
    // display.
    if (!shown)
        delete archiveChannelsInfo;
    if (days.isEmpty())
        return;

    // Remembered so that only timers that were running are started again. From here on each way
    // out must restart them, or the tree and charts would stop updating.
    const bool codesActive = codesTreeTimer->isActive();
    const bool chartsActive = chartChannelsTimer->isActive();
    codesTreeTimer->stop();
    chartChannelsTimer->stop();
    // The flags are captured by value because the end handler calls this long after the method has
    // returned.
    auto restartTimers = [this, codesActive, chartsActive]() {
        if (codesActive)
            codesTreeTimer->start();
        if (chartsActive)
            chartChannelsTimer->start();
    };

    // A server export has no chosen file: the target stays empty, and the path comes with the
    // run's end signal.
    const QString target = forServer ? QString() : askExportFileName(this);
    if (!forServer && target.isEmpty()) {
        restartTimers();
        return;
    }
    QByteArray header;
    if (!copyDeviceHeader(connectionGuid, deviceGuid, days.size(), header)) {
        restartTimers();
        return;
    }
    if (forServer && state->uploadFile)
        delete state->uploadFile;

    auto *run = new CArchiveExportRun(*this, header, days, target);
    state->run = run;
    connect(run, &CArchiveExportRun::signalEnded, this, [this, state, restartTimers, forServer](int end,
                                                                                                 const QString &path) {
        // Cleared first, so that the window can take another export even while a message box below
        // is open.
        state->run = nullptr;
        restartTimers();
        if (end == CArchiveExportRun::Saved) {
            if (forServer) {
                // The signal carries only a path, so the temporary file is looked up among the
                // window's children; keeping it in the state lets the next server export delete
                // it.
                for (QTemporaryFile *file : findChildren<QTemporaryFile *>(QString(), Qt::FindDirectChildrenOnly)) {
                    if (file->fileName() == path)
                        state->uploadFile = file;
                }
                emit signalLoadOXT3(path);
            } else {
                showBox(this, QMessageBox::Information, QObject::tr("Saving", "FormArchive"), QObject::tr("Successfully saved data", "FormArchive"));
            }
        } else if (end == CArchiveExportRun::Failed) {
            exporter.showWriteErrorMessage(QString());
        } else {
            showBox(this, QMessageBox::Information, QObject::tr("Saving", "FormArchive"), QObject::tr("The export was cancelled", "FormArchive"));
        }
    });
    // A run that does not start is cleaned up on the spot: deleted, the timers restarted and the
    // error shown.
    if (!run->start()) {
        delete run;
        restartTimers();
        exporter.showWriteErrorMessage(QString());
    }
}

} // namespace OXTGui
