#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace OXTGui {

// Local wall-clock times of one day without the time zone lookups of local
// QDateTimes: the day's offset from UTC, when it holds all day. A day with a
// change of offset falls back to local QDateTimes.
struct SLocalDayClock
{
    QDate date;
    qint64 midnight = 0;
    int offset = 0;
    bool uniform = false;

    void setDate(const QDate &day);
    qint64 msecs(const QTime &time) const;
    QDateTime at(const QTime &time) const;
};

} // namespace OXTGui
