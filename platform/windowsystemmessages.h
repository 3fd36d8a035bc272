#pragma once

#include <QString>

// What Qt's X11 platform plugin prints that says nothing about the program.
namespace OXTPlatform {

// As a modal window hides, Qt's xcb plugin asks the X server which window
// lies under the cursor, one level of windows at a time, to send that window
// an enter event. When the window manager destroys the hidden window's frame
// between two of those questions, the server answers the second with
// BadWindow: Qt takes the missing answer as "no window there" and goes on,
// but prints "XCB error: 3 (BadWindow) ... major code: 40 (TranslateCoords)".
// Of Qt's TranslateCoords questions only that one and the one of a screen
// grab leave their errors to be printed, and both take a missing answer as
// nothing found: such a line never tells of a fault.
bool isHarmlessWindowSystemMessage(const char *category, const QString &text);

// Installs a message handler that drops those lines and hands every other
// message to the handler installed before. Call once, after the
// application is created.
void dropHarmlessWindowSystemMessages();

} // namespace OXTPlatform
