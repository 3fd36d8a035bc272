#include "shownnumber.h"

#include <QLocale>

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

} // namespace OXTGui
