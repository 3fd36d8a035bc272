#include "shownnumber.h"

#include <QLocale>

#include <cmath>

#include "model/channel.h"

namespace OXTGui {

QString shownNumber(double value, char format, int precision)
{
    // The program's locale without group separators, made again only when
    // the program's locale changes: made for each number, it allocated a
    // locale of its own each time, a good part of listing a device's channels.
    thread_local QLocale program;
    thread_local QLocale shown = [] {
        QLocale locale;
        locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
        return locale;
    }();
    const QLocale current;
    if (current != program) {
        program = current;
        shown = current;
        shown.setNumberOptions(current.numberOptions() | QLocale::OmitGroupSeparator);
    }
    return shown.toString(value, format, precision);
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
