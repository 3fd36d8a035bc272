#pragma once

// Before the QApplication is made: the window benches draw offscreen unless
// QT_QPA_PLATFORM asks for another platform, so that they run as the README
// shows them, with or without a display.

#include <QByteArray>
#include <QtGlobal>

namespace OXTBench {

inline void drawOffscreenUnlessAsked()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace OXTBench
