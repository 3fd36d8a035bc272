#include "shownnumber.h"

#include <QLocale>

#include <cmath>

#include "model/channel.h"

namespace OXTGui {

QString shownNumber(double value, char format, int precision)
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(value, format, precision);
}

// Past 15 integer digits a double holds no more digits than the exponent
// form shows, and the fixed form of 1e308 would be 309 characters long.
QString shownChannelNumber(double value, int point)
{
    constexpr double kLongestFixed = 1e15;
    point = OXTCore::COXTKVT80BaseChannel::shownDecimals(point);
    if (std::isfinite(value) && std::fabs(value) >= kLongestFixed)
        return shownNumber(value, 'e', point);
    return shownNumber(value, 'f', point);
}

QString shownChannelValue(const OXTCore::COXTBaseChannel *channel)
{
    if (!channel || !channel->isDefinedValue())
        return QStringLiteral("-");
    const auto *kvt80 = OXTCore::objectCast<OXTCore::COXTKVT80BaseChannel>(channel);
    return shownChannelNumber(channel->value(), kvt80 ? kvt80->point() : 0);
}

} // namespace OXTGui
