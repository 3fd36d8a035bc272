/*
 * Runs code changes one at a time for each device, in turn with the device's archive chains. A
 * change updates the codes row, reads the channels row of the same day and hands it out by signal,
 * then keeps the device busy until the rewritten channels row is reported or the hold time runs
 * out. A device is in m_rows from the start of a change to its end, and that makes archives wait.
 * When a change ends, the next change goes first, then the next archive.
 */
#include "dbcodechanges.h"

#include <QTimer>

#include "dbmanager.h"
#include "dbwaiterparameters.h"
#include "kvt80archivedata.h"
#include "model/logger.h"

namespace OXTCore {

void CDBCodeChanges::add(const QUuid &interactionGuid, const QUuid &deviceGuid, const QDate &date,
                         const QByteArray &codesData)
{
    m_queues[deviceGuid].append(SCodeChange{interactionGuid, date, codesData});
    // While an archive chain or another change runs, the change only waits in its queue;
    // archiveDone, restartArchive or the end of the running change starts it.
    if (!m_manager.isArchiveChainRunning(deviceGuid))
        startNext(deviceGuid);
}

// True when a change of the device is running or was just started, so a caller must not start an
// archive then. False means no change is waiting.
bool CDBCodeChanges::startNext(const QUuid &deviceGuid)
{
    if (m_rows.contains(deviceGuid))
        return true;
    auto it = m_queues.find(deviceGuid);
    if (it == m_queues.end())
        return false;
    const SCodeChange change = it->takeFirst();
    // An empty queue is removed at once, so a queue found above has at least one change to take.
    if (it->isEmpty())
        m_queues.erase(it);
    // 0 stands for a channels row not yet known; holdForChannelsRow puts the real id in its place.
    m_rows.insert(deviceGuid, 0);
    m_serials.insert(deviceGuid, ++m_nextSerial);

    CDBSqlRequest *update = m_manager.newRequest(QStringLiteral(
        "UPDATE T_CODE SET F_DATA = ?, F_VER = 1 WHERE F_ID_DEVICE =(SELECT F_ID FROM T_DEVICE WHERE F_GUID = ?) "
        "and F_DATE = ?"));
    update->addBinary(change.codesData);
    update->addValue(deviceGuid.toString());
    update->addValue(dateText(change.date));
    auto *waiter = new CDBSqlResponceWaiter(update->id, CDBManager::WaiterCodesUpdate);
    // The order counts: selectChangedCodesChannels reads these by position, 0 for the interaction,
    // 1 for the device and 2 for the date.
    keep(waiter, change.interactionGuid);
    keep(waiter, deviceGuid);
    keep(waiter, change.date);
    m_manager.send(update, waiter);
    return true;
}

// The channels row is read once the codes row is written (success is not
// looked at, as for every write).
void CDBCodeChanges::selectChangedCodesChannels(CDBSqlResponceWaiter *waiter)
{
    const QList<QVariant *> &p = waiter->parameters;
    const QUuid deviceGuid = parameter<QUuid>(p, 1);
    const QDate date = parameter<QDate>(p, 2);
    CDBSqlRequest *select = m_manager.newRequest(QStringLiteral(
        "SELECT F_ID, F_ID_DEVICE, F_DATA, F_VER FROM T_CHANNEL WHERE F_ID_DEVICE =(SELECT F_ID FROM T_DEVICE "
        "WHERE F_GUID = ?) AND F_DATE = ? ORDER BY F_DATA"));
    select->addValue(deviceGuid.toString());
    select->addValue(dateText(date));
    auto *next = new CDBSqlKVT80ArchiveResponceWaiter(select->id, CDBManager::WaiterStoreCodes);
    next->date = date;
    next->deviceRowId = 0;
    next->archiveData = new COXTKVT80ArchiveData;
    keep(next, parameter<QUuid>(p, 0));
    keep(next, deviceGuid);
    m_manager.send(select, next);
}

void CDBCodeChanges::processStoreCodesResponce(CDBSqlResponceWaiter *waiter, CDBSqlResponce *responce)
{
    const QList<QVariant *> &p = waiter->parameters;
    auto *archiveWaiter = dynamic_cast<CDBSqlKVT80ArchiveResponceWaiter *>(waiter);
    // Without a device parameter the GUID is null, and finish does nothing for a device that has
    // no running change.
    const QUuid deviceGuid = parameterIs<QUuid>(p, 1) ? parameter<QUuid>(p, 1) : QUuid();
    if (!archiveWaiter || !responce->success || !parameterIs<QUuid>(p, 0) || responce->rows.isEmpty()) {
        finish(deviceGuid);
        if (archiveWaiter && parameterIs<QUuid>(p, 0))
            emit m_manager.signalChangeCodesWithoutStoredDay(parameter<QUuid>(p, 0), deviceGuid,
                                                             archiveWaiter->date);
        return;
    }
    const QVector<QVariant> &row = responce->rows.first();
    if (row.size() <= 3 || !row.at(0).canConvert<int>() || !row.at(1).canConvert<int>()
        || !row.at(2).canConvert<QByteArray>() || !row.at(3).canConvert<int>()) {
        finish(deviceGuid);
        return;
    }
    const QByteArray data = row.at(2).toByteArray();
    const int channelRowId = row.at(0).toInt();
    // The row id is noted before the signal goes out, so a receiver that answers at once is
    // already matched by finishOfRow.
    holdForChannelsRow(deviceGuid, channelRowId);
    emit m_manager.signalChangeCodes(parameter<QUuid>(p, 0), channelRowId, deviceGuid, archiveWaiter->date, data,
                                     row.at(3).toInt());
}

void CDBCodeChanges::holdForChannelsRow(const QUuid &deviceGuid, int channelRowId)
{
    m_rows.insert(deviceGuid, channelRowId);
    const quint64 serial = m_serials.value(deviceGuid);
    QTimer::singleShot(m_holdMs, &m_manager, [this, deviceGuid, serial]() {
        // The serial tells this change from a later one of the same device. If change 5 has ended
        // and 6 is running, the timer of 5 finds 6 and leaves it alone.
        if (m_serials.value(deviceGuid) != serial || !m_rows.contains(deviceGuid))
            return;
        CLogger::instance()->writeLog(
            QStringLiteral("CDBManager: no rewritten channels row came back, code change ended. deviceGuid: ")
                + deviceGuid.toString(),
            CLogger::Main);
        finish(deviceGuid);
        m_manager.emitWaitEndWhenIdle();
    });
}

void CDBCodeChanges::finish(const QUuid &deviceGuid)
{
    // A change can be ended by its row coming back or by the timer; whichever comes second finds
    // nothing and must not start the next work again.
    if (!m_rows.remove(deviceGuid))
        return;
    m_serials.remove(deviceGuid);
    resumeDevice(deviceGuid);
}

// The next code change of the device, else its next archive.
void CDBCodeChanges::resumeDevice(const QUuid &deviceGuid)
{
    if (startNext(deviceGuid) || m_manager.isArchiveChainRunning(deviceGuid))
        return;
    m_manager.archiveDone(deviceGuid);
}

void CDBCodeChanges::afterChangeChannels(CDBSqlResponceWaiter *waiter)
{
    // In this waiter deviceRowId holds the id of a channels row, which is matched against the ids
    // kept in m_rows.
    if (auto *archiveWaiter = dynamic_cast<CDBSqlKVT80ArchiveResponceWaiter *>(waiter))
        finishOfRow(archiveWaiter->deviceRowId);
}

bool CDBCodeChanges::finishOfRow(int channelRowId)
{
    // 0 must not be searched for: it would match a change whose channels row has not been read yet
    // and end it too early.
    if (channelRowId <= 0)
        return false;
    for (auto it = m_rows.constBegin(); it != m_rows.constEnd(); ++it) {
        if (it.value() == channelRowId) {
            finish(it.key());
            return true;
        }
    }
    return false;
}

} // namespace OXTCore
