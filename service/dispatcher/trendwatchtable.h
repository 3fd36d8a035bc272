#pragma once

#include <QList>
#include <QMap>
#include <QUuid>

namespace OXTServer {

// Which clients watch the live trends of which device, and how often each
// wants fresh values. Lives in the dispatcher's thread only.
struct STrendWatchEntry
{
    // The minimum of an entry without watchers.
    static constexpr quint32 NoWatcherPeriod = 0xFFFFFFFF;

    QUuid deviceGuid;
    // Interaction -> period asked for, ms.
    QMap<QUuid, quint32> watchers;
    // The period the device's trend interviewer runs at; 0 while it has none.
    // A repeated watch never lengthens it, so it may lie below the minimum.
    quint32 interviewerPeriod = 0;

    // The smallest period among the watchers, compared unsigned.
    quint32 minimumPeriod() const;
};

class CTrendWatchTable
{
public:
    // A period of 0 would make the trend timer spin; the kernel manager's
    // timers take a signed interval. Requests are kept within these bounds.
    static constexpr quint32 MinimumPeriodMs = 100;
    static constexpr quint32 MaximumPeriodMs = 0x7FFFFFFF;
    static quint32 clampedPeriod(quint32 requestedMs);

    // The device's entry, created empty when missing. Entries stay when their
    // last watcher leaves.
    STrendWatchEntry &entry(const QUuid &deviceGuid);
    // Null when the device has no entry.
    STrendWatchEntry *find(const QUuid &deviceGuid);
    const STrendWatchEntry *find(const QUuid &deviceGuid) const;
    // In ascending device GUID.
    QList<QUuid> deviceGuids() const { return m_entries.keys(); }
    int count() const { return m_entries.size(); }

private:
    QMap<QUuid, STrendWatchEntry> m_entries;
};

// The interval handed to the kernel manager's timers for a requested period.
int pollingInterval(quint32 requestedMs);

} // namespace OXTServer
