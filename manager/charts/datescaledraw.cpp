/*
 * Gives a Qwt time axis its label formats, set once in the constructor; Qwt picks among them by
 * the interval type of the scale division.
 */
#include "charts/datescaledraw.h"

namespace OXTGui {

CDateScaleDraw::CDateScaleDraw(Qt::TimeSpec timeSpec)
    : QwtDateScaleDraw(timeSpec)
{
    setDateFormat(QwtDate::Millisecond, QStringLiteral("hh:mm:ss zzz"));
    setDateFormat(QwtDate::Second, QStringLiteral("hh:mm:ss"));
    setDateFormat(QwtDate::Minute, QStringLiteral("hh:mm"));
    setDateFormat(QwtDate::Hour, QStringLiteral("hh"));
    // From days upward the labels carry a date, since clock time alone would repeat.
    setDateFormat(QwtDate::Day, QStringLiteral("dd.MM hh:mm"));
    setDateFormat(QwtDate::Week, QStringLiteral("dd.MM hh:mm"));
    setDateFormat(QwtDate::Month, QStringLiteral("dd.MM"));
    setDateFormat(QwtDate::Year, QStringLiteral("dd.MM.yyyy"));
}

CDateScaleDraw::~CDateScaleDraw() = default;

} // namespace OXTGui
