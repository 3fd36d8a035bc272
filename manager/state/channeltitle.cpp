/*
 * Builds the title from left to right, choosing each separator by whether anything precedes it, so
 * a lone symbol gets no brackets.
 */
#include "state/channeltitle.h"

namespace OXTGui {

QString formatChannelTitle(const QString &name, const QString &symbol, const QString &measure)
{
    QString title = name;
    if (!symbol.isEmpty())
        title += title.isEmpty() ? symbol : QStringLiteral(" (") + symbol + QLatin1Char(')');
    if (!measure.isEmpty())
        title += (title.isEmpty() ? QStringLiteral("-, ") : QStringLiteral(", ")) + measure;
    return title;
}

} // namespace OXTGui
