#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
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
