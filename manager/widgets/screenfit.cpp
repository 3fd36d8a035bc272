/*
 * Keeps windows, frame included, within the available area of their screen. The screen is looked
 * up first, then the frame's margins are added to the client geometry, the result is fitted, and
 * the margins are taken off again. The resize and restore helpers apply their geometry first and
 * then pass through fitWindowToScreen(), while a minimum size is capped before it is set.
 */
#include "screenfit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

namespace OXTGui {

namespace {

constexpr Qt::WindowStates kSpreadStates = Qt::WindowMaximized | Qt::WindowFullScreen;

// The window manager's frame around the window: known once it is shown;
// before, room for a title bar is kept.
QMargins frameMargins(const QWidget *window)
{
    // geometry() leaves the frame out and frameGeometry() includes it, so the differences are the
    // frame's thickness on each side.
    if (window->isVisible())
        return QMargins(window->geometry().left() - window->frameGeometry().left(),
                        window->geometry().top() - window->frameGeometry().top(),
                        window->frameGeometry().right() - window->geometry().right(),
                        window->frameGeometry().bottom() - window->geometry().bottom());
    if (const QWindow *handle = window->windowHandle()) {
        if (!handle->frameMargins().isNull())
            return handle->frameMargins();
    }
    return QMargins(0, window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window), 0, 0);
}

const QScreen *screenOf(const QWidget *window)
{
    // A restored geometry names its own screen; the window is there.
    if (window->testAttribute(Qt::WA_Moved)) {
        if (const QScreen *at = QGuiApplication::screenAt(window->geometry().center()))
            return at;
    }
    if (const QScreen *own = window->screen())
        return own;
    return QGuiApplication::primaryScreen();
}

} // namespace

QRect availableScreenArea(const QWidget *window)
{
    const QScreen *screen = window ? screenOf(window) : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QSize roomOnScreen(const QWidget *window)
{
    const QRect area = availableScreenArea(window);
    // With no screen to measure, Qt's largest widget size stands for no limit.
    if (area.isEmpty())
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    return area.size().shrunkBy(frameMargins(window)).expandedTo(QSize(1, 1));
}

QRect frameWithinArea(const QRect &frame, const QRect &area)
{
    if (area.isEmpty())
        return frame;
    // Shrinking first guarantees that pulling one side in cannot push the opposite side out. In a
    // 1920 by 1040 area at 0, 0, a 400 by 300 frame at 1800, -20 ends at 1520, 0.
    QRect fitted(frame.topLeft(), frame.size().boundedTo(area.size()));
    if (fitted.right() > area.right())
        fitted.moveRight(area.right());
    if (fitted.bottom() > area.bottom())
        fitted.moveBottom(area.bottom());
    if (fitted.left() < area.left())
        fitted.moveLeft(area.left());
    if (fitted.top() < area.top())
        fitted.moveTop(area.top());
    return fitted;
}

void fitWindowToScreen(QWidget *window)
{
    if (!window || !window->isWindow())
        return;
    const Qt::WindowStates states = window->windowState();
    const bool spread = states & kSpreadStates;
    // The window manager keeps a maximised window on its screen.
    if (spread && window->isVisible())
        return;
    const QRect area = availableScreenArea(window);
    if (area.isEmpty())
        return;
    // Without the spread states, the geometry read and set below is the normal one; the states go
    // back on at the end.
    if (spread)
        window->setWindowState(states & ~kSpreadStates);
    const QMargins margins = frameMargins(window);
    const QRect frame = window->geometry().marginsAdded(margins);
    if (window->isVisible() || window->testAttribute(Qt::WA_Moved)) {
        const QRect fitted = frameWithinArea(frame, area);
        if (fitted != frame)
            window->setGeometry(fitted.marginsRemoved(margins));
    } else {
        // Only the size changes here, since setGeometry() would also fix a position that is left
        // to the window manager.
        const QSize bounded = window->size().boundedTo(roomOnScreen(window));
        if (bounded != window->size())
            window->resize(bounded);
    }
    if (spread)
        window->setWindowState(states);
}

void resizeWithinScreen(QWidget *window, const QSize &size)
{
    window->resize(size);
    fitWindowToScreen(window);
}

void setMinimumSizeWithinScreen(QWidget *window, const QSize &minimum)
{
    // Qt holds later resizes to the minimum, so one beyond the room would undo the fitting. Each
    // dimension is capped on its own: 1200 by 900 in a room of 1024 by 1000 becomes 1024 by 900.
    window->setMinimumSize(minimum.boundedTo(roomOnScreen(window)));
}

bool restoreGeometryWithinScreen(QWidget *window, const QByteArray &geometry)
{
    if (!window->restoreGeometry(geometry))
        return false;
    fitWindowToScreen(window);
    return true;
}

} // namespace OXTGui
