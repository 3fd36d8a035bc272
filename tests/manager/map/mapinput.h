/*
 * Builds mouse and wheel events and sends them to the viewport of a view, where Qt expects them,
 * rather than to the view itself. The mouse gestures are all put together from sendMouse(), and
 * each event is handled before the call returns, so a test can check the outcome straight after a
 * drag or click.
 */
#pragma once

// Mouse and wheel input for a graphics view as an operator gives it: each
// event carries the buttons held, which QTest's own mouse moves do not.

#include <QApplication>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QWheelEvent>

namespace OXTTest {

inline void sendMouse(QGraphicsView *view, QEvent::Type type, const QPoint &pos, Qt::MouseButton button,
                      Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *viewport = view->viewport();
    QMouseEvent event(type, QPointF(pos), QPointF(viewport->mapToGlobal(pos)), button, buttons, modifiers);
    QApplication::sendEvent(viewport, &event);
}

inline void press(QGraphicsView *view, const QPoint &pos, Qt::MouseButton button = Qt::LeftButton,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    sendMouse(view, QEvent::MouseButtonPress, pos, button, button, modifiers);
}

inline void release(QGraphicsView *view, const QPoint &pos, Qt::MouseButton button = Qt::LeftButton,
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    sendMouse(view, QEvent::MouseButtonRelease, pos, button, Qt::NoButton, modifiers);
}

// Moves in steps of at most 5 pixels, as a hand does.
inline void drag(QGraphicsView *view, const QPoint &from, const QPoint &to, Qt::MouseButton button = Qt::LeftButton,
                 Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    press(view, from, button, modifiers);
    const QPoint d = to - from;
    // A drag by (40, 25) takes 40 / 5 = 8 moves, and one of no length still sends a move.
    // Multiplying by i before dividing makes the last move land exactly on the end point.
    const int steps = qMax(1, qMax(qAbs(d.x()), qAbs(d.y())) / 5);
    for (int i = 1; i <= steps; ++i)
        sendMouse(view, QEvent::MouseMove, from + d * i / steps, Qt::NoButton, button, modifiers);
    release(view, to, button, modifiers);
}

inline void click(QGraphicsView *view, const QPoint &pos, Qt::MouseButton button = Qt::LeftButton)
{
    press(view, pos, button);
    release(view, pos, button);
}

// Qt's order for a double click is press, release, double click, release: the second press is
// replaced.
inline void doubleClick(QGraphicsView *view, const QPoint &pos)
{
    click(view, pos);
    sendMouse(view, QEvent::MouseButtonDblClick, pos, Qt::LeftButton, Qt::LeftButton);
    release(view, pos);
}

// The delta is the vertical angle; one notch of a common wheel is 120.
inline void wheel(QGraphicsView *view, const QPoint &pos, int delta)
{
    QWidget *viewport = view->viewport();
    QWheelEvent event(QPointF(pos), QPointF(viewport->mapToGlobal(pos)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
}

} // namespace OXTTest
