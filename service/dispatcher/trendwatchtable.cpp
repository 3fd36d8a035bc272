/*
 * Stores the trend watches by device, finds the shortest period among a device's watchers and
 * keeps periods within the timer's bounds.
 */
#include "trendwatchtable.h"

#include <QtGlobal>

namespace OXTServer {

quint32 STrendWatchEntry::minimumPeriod() const
{
    quint32 minimum = NoWatcherPeriod;
    for (quint32 period : watchers)
        minimum = qMin(minimum, period);
    return minimum;
}

quint32 CTrendWatchTable::clampedPeriod(quint32 requestedMs)
{
    // A request of 0 becomes 100 and 0xFFFFFFFF becomes 0x7FFFFFFF, so the cast to int in
    // pollingInterval() cannot turn negative.
    return qBound(MinimumPeriodMs, requestedMs, MaximumPeriodMs);
}

int pollingInterval(quint32 requestedMs)
{
    return int(CTrendWatchTable::clampedPeriod(requestedMs));
}

STrendWatchEntry &CTrendWatchTable::entry(const QUuid &deviceGuid)
{
    auto it = m_entries.find(deviceGuid);
    if (it == m_entries.end()) {
        it = m_entries.insert(deviceGuid, STrendWatchEntry());
        // The entry repeats its key, since followMinimumPeriod() receives only the entry.
        it->deviceGuid = deviceGuid;
    }
    return it.value();
}

STrendWatchEntry *CTrendWatchTable::find(const QUuid &deviceGuid)
{
    auto it = m_entries.find(deviceGuid);
    return it == m_entries.end() ? nullptr : &it.value();
}

const STrendWatchEntry *CTrendWatchTable::find(const QUuid &deviceGuid) const
{
    auto it = m_entries.constFind(deviceGuid);
    return it == m_entries.constEnd() ? nullptr : &it.value();
}

} // namespace OXTServer
