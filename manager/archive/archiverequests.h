#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QUuid>

#include "model/corefunctions.h"

namespace OXTGui {

// The last archive codes request the window sent.
struct SArchiveCodesRequest
{
    quint32 requestId = 0;
    // Sent by the refresh timer.
    bool periodic = false;
};

struct SCodesStoreDay;
struct SCodesStoreEntry;
// Every entry filed since the last full build of the codes tree: group key,
// then day, then the day's entries by codes text.
using TCodesStore = QHash<QString, QMap<QDate, SCodesStoreDay *> *>;

// A place in the codes tree: a group (only groupKey set), a day of a group
// (groupKey and date) or an entry of a day (all three). All three null name
// the whole tree.
struct SCodesTreeKey
{
    QString groupKey;
    QDate date;
    QString codesText;

    SCodesTreeKey() = default;
    SCodesTreeKey(const QString &group, const QDate &day = QDate(), const QString &codes = QString())
        : groupKey(group), date(day), codesText(codes)
    {
    }

    bool isNull() const { return groupKey.isNull() && date.isNull() && codesText.isNull(); }
    // The entry key of codes under this day key; under a key without a
    // group, the group key of those codes.
    SCodesTreeKey entryKey(const QString &codes) const
    {
        if (groupKey.isNull())
            return SCodesTreeKey(codes);
        return SCodesTreeKey(groupKey, date, codes);
    }
    // One level up: entry to day, day to group, group to the whole tree.
    SCodesTreeKey parentKey() const
    {
        if (!codesText.isNull())
            return SCodesTreeKey(groupKey, date);
        if (!date.isNull())
            return SCodesTreeKey(groupKey);
        return SCodesTreeKey();
    }
    // The store upkeep. removeFrom frees what the key names and returns 2
    // when the entry's day keeps entries, 1 when the day's group keeps days,
    // else 0 (the group left the store); the key must name something there.
    int removeFrom(TCodesStore &store) const;
    void removeEntryFrom(TCodesStore &store) const;
    void removeDayFrom(TCodesStore &store) const;
    static void removeGroupFromStore(const QString &group, TCodesStore &store);
    // The entries of a day key, and the entry of an entry key; both must be
    // in the store.
    QMap<QString, SCodesStoreEntry *> *dayEntriesIn(const TCodesStore &store) const;
    SCodesStoreEntry *entryIn(const TCodesStore &store) const;
    // Lists 1 to 4 of the day's names anew from its remaining entries.
    void rebuildDayNames(TCodesStore &store) const;

    bool operator==(const SCodesTreeKey &other) const
    {
        return groupKey == other.groupKey && date == other.date && codesText == other.codesText;
    }
};

// The codes-tree selection kept for restoring it after a fresh codes answer.
struct SSavedCodesSelection
{
    QUuid connectionGuid;
    QList<SCodesTreeKey> keys;

    void clear()
    {
        connectionGuid = QUuid();
        keys.clear();
    }
    bool isEmpty() const { return connectionGuid.isNull() && keys.isEmpty(); }
};

// The channels request of the codes-tree selection: one device's days and
// the time window to show of them. The archive tab keeps one of its own.
struct SArchiveChannelsRequest
{
    QUuid deviceGuid;
    QList<QDate> dates;
    OXTCore::TMapKVT80CodeTypeString codes;
    QDateTime windowBegin;
    QDateTime windowEnd;
    int itemCount = 0;

    QList<QDate> getDates() const { return dates; }
    QDateTime getWindowEnd() const { return windowEnd; }
};

// A channels request as it was sent.
struct SSentChannelsRequest
{
    quint32 requestId = 0;
    bool periodic = false;
    SArchiveChannelsRequest request;
};

// The display names of the selection, one list per code type (brigade, work,
// field, cluster, well).
struct SArchiveSelectionNames
{
    QStringList brigades;
    QStringList works;
    QStringList fields;
    QStringList clusters;
    QStringList wells;
};

// The interval of a standard choice, today taken as the current local date:
// 0 today, 1 yesterday, 2 current week, 3 previous week, 4 current month,
// 5 previous month, 6 current year, 7 previous year (weeks Monday to Sunday,
// both ends inside); 8 "All the time" gives two null dates. Any other index
// leaves both dates as they are.
void getStandardIntervalDates(uint index, QDate &from, QDate &to);
// The same for another day than today.
void getStandardIntervalDates(uint index, const QDate &today, QDate &from, QDate &to);

} // namespace OXTGui

namespace OXTGui {

// The archive tab's channels request in flight: its id, whether the refresh
// timer sent it, and the selection it asked for.
struct SArchiveChannelsPendingRequest
{
    quint32 requestId = 0;
    bool update = false;
    SArchiveChannelsRequest request;
};

} // namespace OXTGui
