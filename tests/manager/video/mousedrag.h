#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

// A move of the mouse with the left button held, as a drag delivers it
// (QTest's mouseMove sends no buttons).
inline void dragMove(QWidget *widget, const QPoint &pos)
{
    QMouseEvent event(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}
