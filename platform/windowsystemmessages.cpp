/*
 * Sits in Qt's message path: a warning that matches one known X11 error ends here, the rest goes
 * on to the handler kept in s_next.
 */
#include "windowsystemmessages.h"

#include <QtGlobal>

#include <cstring>

namespace OXTPlatform {

namespace {

QtMessageHandler s_next = nullptr;

void filterMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg && isHarmlessWindowSystemMessage(context.category, text))
        return;
    s_next(type, context, text);
}

} // namespace

bool isHarmlessWindowSystemMessage(const char *category, const QString &text)
{
    return category && std::strcmp(category, "qt.qpa.xcb") == 0
        && text.contains(QLatin1String("XCB error: 3 (BadWindow)"))
        && text.contains(QLatin1String("major code: 40 (TranslateCoords)"));
}

void dropHarmlessWindowSystemMessages()
{
    // A second install would get filterMessage back as the previous handler, and it would then
    // call itself without end.
    if (!s_next)
        s_next = qInstallMessageHandler(filterMessage);
}

} // namespace OXTPlatform
