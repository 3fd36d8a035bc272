/*
 * Keeps each device in two containers: a hash by GUID with its period and due time, and a multimap
 * ordered by due time. Both change together, because the due time in the hash is the key that
 * finds the multimap entry again.
 */
#include "interviewschedule.h"

#include <QtGlobal>

namespace OXTServer {

void CInterviewSchedule::add(const QUuid &deviceGuid, int intervalMs, qint64 nowMs)
{
    remove(deviceGuid);
    // A period of at least 1 ms keeps takeDue's loop finite.
    const SDevice device{qMax(1, intervalMs), nowMs + qMax(1, intervalMs)};
    m_devices.insert(deviceGuid, device);
    m_due.insert(device.dueMs, deviceGuid);
}

void CInterviewSchedule::remove(const QUuid &deviceGuid)
{
    const auto found = m_devices.constFind(deviceGuid);
    if (found == m_devices.constEnd())
        return;
    unschedule(deviceGuid, found->dueMs);
    m_devices.erase(found);
}

void CInterviewSchedule::change(const QUuid &deviceGuid, int intervalMs, qint64 nowMs)
{
    if (m_devices.contains(deviceGuid))
        add(deviceGuid, intervalMs, nowMs);
}

void CInterviewSchedule::clear()
{
    m_devices.clear();
    m_due.clear();
}

void CInterviewSchedule::unschedule(const QUuid &deviceGuid, qint64 dueMs)
{
    // Devices may share a due time, so the GUID picks the entry.
    for (auto it = m_due.find(dueMs); it != m_due.end() && it.key() == dueMs; ++it) {
        if (it.value() == deviceGuid) {
            m_due.erase(it);
            return;
        }
    }
}

QList<QUuid> CInterviewSchedule::takeDue(qint64 nowMs)
{
    QList<QUuid> due;
    while (!m_due.isEmpty() && m_due.firstKey() <= nowMs) {
        const QUuid deviceGuid = m_due.first();
        m_due.erase(m_due.begin());
        SDevice &device = m_devices[deviceGuid];
        device.dueMs += device.intervalMs;
        // With due 1000 and period 500, now 1200 gives 1500, but now 1700 gives 2200.
        if (device.dueMs <= nowMs)
            device.dueMs = nowMs + device.intervalMs;
        m_due.insert(device.dueMs, deviceGuid);
        due.append(deviceGuid);
    }
    return due;
}

} // namespace OXTServer
