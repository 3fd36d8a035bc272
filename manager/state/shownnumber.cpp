#include "shownnumber.h"

#include <QLocale>

namespace OXTGui {

QString shownNumber(double value, char format, int precision)
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(value, format, precision);
}

} // namespace OXTGui
