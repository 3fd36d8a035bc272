// The .oxt3 export of the archive window: "In file" and "On server" write
// the days on display, "Export (brigade)" asks the service for the chosen
// device's days (message 54) and writes its answer to a chosen file.
#include "formarchiveexport.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSaveFile>
#include <QTemporaryFile>

#include "archive/dbarchiveinfo.h"
#include "archive/formarchive.h"
#include "archive/formarchiveui.h"
#include "archive/oxt3file.h"
#include "clientconnection.h"
#include "clientshareddata.h"
#include "connectionholder.h"
#include "platform/folders.h"
#include "mirrorlocker.h"
#include "model/device.h"
#include "model/kvt80serialnumber.h"
#include "model/logger.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "model/states.h"
#include "model/system.h"
#include "platform/savefile.h"

namespace OXTGui {

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;

namespace {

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

// --- the run ---------------------------------------------------------------------

CArchiveExportRun::CArchiveExportRun(CFormArchive *window, const QByteArray &header, const QList<SDay> &days,
                                     const QString &target)
    : QObject(window)
    , m_window(window)
    , m_header(header)
    , m_days(days)
    , m_target(target)
{
    m_pause.setSingleShot(true);
    m_pause.setInterval(DayPauseMs);
    connect(&m_pause, &QTimer::timeout, this, &CArchiveExportRun::slotWriteNextDay);
}

CArchiveExportRun::~CArchiveExportRun()
{
    delete m_progress;
}

QFileDevice *CArchiveExportRun::file() const
{
    if (m_saveFile)
        return m_saveFile.data();
    return m_temporary.data();
}

bool CArchiveExportRun::start()
{
    if (m_target.isEmpty()) {
        const QString folder = OXTPlatform::privateTempFolder();
        if (folder.isEmpty())
            return false;
        m_temporary = new QTemporaryFile(QDir(folder).filePath(QStringLiteral("archive-XXXXXX.oxt3")), m_window);
        if (!m_temporary->open()) {
            delete m_temporary;
            return false;
        }
    } else {
        m_saveFile.reset(new QSaveFile(m_target));
        if (!m_saveFile->open(QIODevice::WriteOnly))
            return false;
    }
    if (file()->write(m_header) != m_header.size()) {
        if (m_saveFile)
            m_saveFile->cancelWriting();
        m_saveFile.reset();
        delete m_temporary;
        return false;
    }

    const int total = m_days.size();
    m_progress = new QProgressDialog(QObject::tr("Packets was saved: %1 from %2.", "FormArchive").arg(0).arg(total),
                                     QObject::tr("Cancel", "FormArchive"), 0, total, m_window, Qt::Window | Qt::WindowTitleHint);
    m_progress->setObjectName(QStringLiteral("exportProgress"));
    m_progress->setWindowTitle(QObject::tr("Data saved", "FormArchive"));
    m_progress->setWindowModality(Qt::WindowModal);
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    m_progress->setMinimumDuration(0);
    m_progress->setValue(0);
    m_progress->setFixedSize(300, 100);
    connect(m_progress, &QProgressDialog::canceled, this, &CArchiveExportRun::slotCanceled);
    m_progress->show();
    QTimer::singleShot(0, this, &CArchiveExportRun::slotWriteNextDay);
    return true;
}

void CArchiveExportRun::slotWriteNextDay()
{
    if (m_ended)
        return;
    if (m_next >= m_days.size()) {
        finish(Saved);
        return;
    }
    const SDay &day = m_days.at(m_next);
    QByteArray body;
    if (!oxt3DayBody(day.storedData, day.date, body)) {
        OXTCore::CLogger::instance()->writeLog(QStringLiteral("CArchiveExportRun::slotWriteNextDay(): the stored day ")
                                                   + day.date.toString(QStringLiteral("dd.MM.yyyy"))
                                                   + QStringLiteral(" cannot be read"),
                                               OXTCore::CLogger::Main);
        finish(Failed);
        return;
    }
    const QByteArray record = oxt3Record(body);
    if (file()->write(record) != record.size()) {
        finish(Failed);
        return;
    }
    ++m_next;
    const int total = m_days.size();
    m_progress->setLabelText(QObject::tr("Packets was saved: %1 from %2.", "FormArchive").arg(m_next).arg(total));
    m_progress->setValue(m_next);
    m_pause.start();
}

void CArchiveExportRun::slotCanceled()
{
    if (!m_ended)
        finish(Cancelled);
}

void CArchiveExportRun::finish(EEnd end)
{
    m_ended = true;
    m_pause.stop();
    if (m_progress) {
        disconnect(m_progress, &QProgressDialog::canceled, this, &CArchiveExportRun::slotCanceled);
        m_progress->hide();
    }
    QString error;
    if (end == Saved) {
        if (m_saveFile && !OXTPlatform::commitSaveFile(*m_saveFile, &error))
            end = Failed;
        else if (m_temporary && !m_temporary->flush())
            end = Failed;
    }
    if (end != Saved) {
        if (m_saveFile)
            m_saveFile->cancelWriting();
        m_saveFile.reset();
        delete m_temporary;
    }
    const QString path = m_temporary ? m_temporary->fileName() : m_target;
    emit signalEnded(end, end == Saved ? path : QString());
    deleteLater();
}

// --- the window's commands ----------------------------------------------------------

void CFormArchive::slotActionExport()
{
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
    const bool shown = archiveChannelsInfo && archiveChannelsInfo == archiveDisplay->keptChannelsInfo();
    // An answer to another receiver's request is not this window's; one
    // export at a time.
    if (!archiveChannelsInfo || state->run || (!shown && clientDbRequestId != state->brigadeRequestId) ||
        connectionGuid != intervalChoice->currentConnectionGuid())
        return;
    if (!shown && !CClientConnectionHolder::instance()->claimAnswer(archiveChannelsInfo))
        return;
    if (!shown)
        state->brigadeRequestId = 0;

    // Copies of what the export needs, so that nothing of the answer or of
    // the display is touched once a dialog runs.
    const QList<CArchiveExportRun::SDay> days = exportDaysOf(archiveChannelsInfo);
    const QUuid deviceGuid = archiveChannelsInfo->deviceGuid();
    if (!shown)
        delete archiveChannelsInfo;
    if (days.isEmpty())
        return;

    const bool codesActive = codesTreeTimer->isActive();
    const bool chartsActive = chartChannelsTimer->isActive();
    codesTreeTimer->stop();
    chartChannelsTimer->stop();
    auto restartTimers = [this, codesActive, chartsActive]() {
        if (codesActive)
            codesTreeTimer->start();
        if (chartsActive)
            chartChannelsTimer->start();
    };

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

    auto *run = new CArchiveExportRun(this, header, days, target);
    state->run = run;
    connect(run, &CArchiveExportRun::signalEnded, this, [this, state, restartTimers, forServer](int end,
                                                                                                 const QString &path) {
        state->run = nullptr;
        restartTimers();
        if (end == CArchiveExportRun::Saved) {
            if (forServer) {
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
    if (!run->start()) {
        delete run;
        restartTimers();
        exporter.showWriteErrorMessage(QString());
    }
}

} // namespace OXTGui
