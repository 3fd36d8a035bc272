#include "localdayclock.h"

namespace OXTGui {

void SLocalDayClock::setDate(const QDate &day)
{
    date = day;
    const QDateTime start(day, QTime(0, 0));
    const QDateTime end(day, QTime(23, 59, 59, 999));
    offset = start.offsetFromUtc();
    uniform = start.isValid() && end.offsetFromUtc() == offset;
    midnight = QDateTime(day, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch() - qint64(offset) * 1000;
}

qint64 SLocalDayClock::msecs(const QTime &time) const
{
    if (uniform)
        return midnight + time.msecsSinceStartOfDay();
    return QDateTime(date, time).toMSecsSinceEpoch();
}

QDateTime SLocalDayClock::at(const QTime &time) const
{
    // A fixed offset converts by arithmetic; the wall-clock date and time
    // stay those of the local day.
    if (uniform)
        return QDateTime(date, time, Qt::OffsetFromUTC, offset);
    return QDateTime(date, time);
}

} // namespace OXTGui
