#pragma once

#include <QHash>
#include <QList>
#include <QMultiMap>
#include <QUuid>

namespace OXTServer {

// When each device's periodic interview is due next, on a clock of
// milliseconds the caller keeps. One timer serves them all: a timer per
// device would make every object that changes threads in the kernel
// manager's thread (each kernel) walk the thread's whole list of timers.
// As a periodic timer does, a device whose time has passed by more than a
// period skips the turns it missed.
class CInterviewSchedule
{
public:
    // A device already there starts anew.
    void add(const QUuid &deviceGuid, int intervalMs, qint64 nowMs);
    void remove(const QUuid &deviceGuid);
    // Due one period after now; nothing for a device not there.
    void change(const QUuid &deviceGuid, int intervalMs, qint64 nowMs);
    bool contains(const QUuid &deviceGuid) const { return m_devices.contains(deviceGuid); }
    int size() const { return m_devices.size(); }
    void clear();

    // The devices due by now, earliest first, each put one period on.
    QList<QUuid> takeDue(qint64 nowMs);
    // When the earliest is due; -1 when the schedule is empty.
    qint64 nextDueMs() const { return m_due.isEmpty() ? -1 : m_due.firstKey(); }

private:
    struct SDevice
    {
        int intervalMs = 0;
        qint64 dueMs = 0;
    };
    void unschedule(const QUuid &deviceGuid, qint64 dueMs);

    QHash<QUuid, SDevice> m_devices;
    QMultiMap<qint64, QUuid> m_due;
};

} // namespace OXTServer
