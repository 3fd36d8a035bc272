// What the archive window's deletion, reload, re-coding and export have in
// common: the rows of the codes tree they work on, the connection they send
// through, and the progress window of a run.
#include "archivecommandhelpers.h"

#include <QProgressDialog>
#include <QScopedPointer>
#include <QStandardItem>
#include <QStringList>

#include "archive/codesstore.h"
#include "archive/codestreeroles.h"
#include "clientconnection.h"
#include "clientshareddata.h"
#include "directories/directoryaccess.h"
#include "mirrorlocker.h"
#include "model/message.h"

namespace OXTGui {

using OXTClient::CClientConnection;

// Texts past the second are ignored, so "7", "North", "x" gives "7 [North]". An empty second text
// still adds its brackets, and a row without texts gives an empty title.
QString codesItemTitle(const QStandardItem *item)
{
    const QStringList parts = item->data(kTextsRole).toStringList();
    if (parts.isEmpty())
        return QString();
    return parts.size() > 1 ? parts.at(0) + QStringLiteral(" [") + parts.at(1) + QStringLiteral("]") : parts.first();
}

// Devices come in the order of their first row, each once; rows with a null device are passed
// over.
QList<QUuid> devicesOfDayItem(const QStandardItem *day)
{
    QList<QUuid> devices;
    for (int row = 0; row < day->rowCount(); ++row) {
        const QUuid device = day->child(row)->data(kDeviceRole).toUuid();
        if (!device.isNull() && !devices.contains(device))
            devices << device;
    }
    // Reached with no rows at all, and also when every row carries a null device.
    if (devices.isEmpty() && !day->data(kDeviceRole).toUuid().isNull())
        devices << day->data(kDeviceRole).toUuid();
    return devices;
}

// Goes by the store rather than by the tree's child rows, so days whose rows are not made yet are
// included. The map's key order gives the ascending days; within a day the devices follow their
// first entry. A day with entries of devices A, B, A gives (A, day) and (B, day).
QList<QPair<QUuid, QDate>> storedPairsOfGroup(const IArchiveChosenRows &rows, QStandardItem *group)
{
    QList<QPair<QUuid, QDate>> pairs;
    const QMap<QDate, SCodesStoreDay *> *days = rows.storedDaysOfGroup(group);
    if (!days)
        return pairs;
    for (auto day = days->constBegin(); day != days->constEnd(); ++day) {
        QList<QUuid> devices;
        for (const SCodesStoreEntry *entry : qAsConst(*day.value()->entries)) {
            if (!devices.contains(entry->deviceGuid))
                devices << entry->deviceGuid;
        }
        for (const QUuid &device : qAsConst(devices))
            pairs << qMakePair(device, day.key());
    }
    return pairs;
}

CClientConnection *commandConnection(const QUuid &guid)
{
    return guid.isNull() ? nullptr : connectedConnection(guid);
}

CClientConnection *commandConnectionWithMirror(const QUuid &guid)
{
    CClientConnection *connection = commandConnection(guid);
    if (!connection)
        return nullptr;
    OXTClient::CMirrorLocker mirror(connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
    return mirror.storage() && mirror.storage()->system() ? connection : nullptr;
}

// The scoped pointer deletes the message on every way out, so a caller hands over ownership and
// must not touch the message afterwards.
void sendCommand(CClientConnection *connection, OXTCore::COXTMessage *message)
{
    QScopedPointer<OXTCore::COXTMessage> owned(message);
    connection->sendMessage(owned.data());
}

QProgressDialog *newRunProgress(QWidget *window, const QString &objectName, const QString &title,
                                const QString &label, const QString &cancelText, int total)
{
    auto *progress = new QProgressDialog(label, cancelText, 0, total, window, Qt::Window | Qt::WindowTitleHint);
    progress->setObjectName(objectName);
    // QProgressDialog leaves the button out by itself only for a null text; an empty but non-null
    // one would give a button without a caption.
    if (cancelText.isEmpty())
        progress->setCancelButton(nullptr);
    progress->setWindowTitle(title);
    progress->setWindowModality(Qt::WindowModal);
    // Otherwise the dialog would reset and hide itself on reaching the total; this way the run
    // that owns it decides when it goes.
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setMinimumDuration(0);
    progress->setValue(0);
    progress->setFixedSize(300, 100);
    return progress;
}

} // namespace OXTGui
