/*
 * Fills in TZ only when unset, an empty value counting as set, then loads the zone.
 */
#include "platform/timezone.h"

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace OXTPlatform {

void keepLocalTimeZoneRead()
{
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", QByteArrayLiteral(":/etc/localtime"));
    tzset();
}

} // namespace OXTPlatform
