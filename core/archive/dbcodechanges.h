#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QMap>
#include <QUuid>

namespace OXTCore {

class CDBManager;
class CDBSqlResponce;
class CDBSqlResponceWaiter;

// The code changes of stored archive days: one at a time per device, between
// the device's archive chains. A change rewrites the day's codes row, reads
// its channels row and hands it to the receiver of signalChangeCodes; the
// device's archive queue waits until the rewritten channels row is written
// back or given up. Lives in the archive manager's thread.
class CDBCodeChanges
{
public:
    static constexpr int DefaultHoldMs = 10000;

    explicit CDBCodeChanges(CDBManager &manager) : m_manager(manager) {}
    CDBCodeChanges(const CDBCodeChanges &) = delete;
    CDBCodeChanges &operator=(const CDBCodeChanges &) = delete;

    void add(const QUuid &interactionGuid, const QUuid &deviceGuid, const QDate &date, const QByteArray &codesData);
    // The device's next code change, unless one runs; false when none waits
    // and none runs.
    bool startNext(const QUuid &deviceGuid);
    bool isRunning(const QUuid &deviceGuid) const { return m_rows.contains(deviceGuid); }
    bool isIdle() const { return m_queues.isEmpty() && m_rows.isEmpty(); }
    // A receiver that never answers frees the device after this long.
    void setHold(int msecs) { m_holdMs = msecs; }

    // The answers of a change's statements.
    void selectChangedCodesChannels(CDBSqlResponceWaiter *waiter);
    void processStoreCodesResponce(CDBSqlResponceWaiter *waiter, CDBSqlResponce *responce);
    void afterChangeChannels(CDBSqlResponceWaiter *waiter);
    // Ends the change that waits for that channels row; false when none does.
    bool finishOfRow(int channelRowId);

private:
    struct SCodeChange
    {
        QUuid interactionGuid;
        QDate date;
        QByteArray codesData;
    };

    void holdForChannelsRow(const QUuid &deviceGuid, int channelRowId);
    void finish(const QUuid &deviceGuid);
    void resumeDevice(const QUuid &deviceGuid);

    CDBManager &m_manager;
    // Code changes waiting per device; the devices whose change is running
    // (with the channels row it waits for, 0 before the row is known) and a
    // serial so that a stale hold time-out frees no later change.
    QMap<QUuid, QList<SCodeChange>> m_queues;
    QMap<QUuid, int> m_rows;
    QMap<QUuid, quint64> m_serials;
    quint64 m_nextSerial = 0;
    int m_holdMs = DefaultHoldMs;
};

} // namespace OXTCore
