#pragma once

#include <QByteArray>
#include <QRect>
#include <QSize>

class QWidget;

namespace OXTGui {

// The part of the screen a window may cover: the available area of the
// screen it is on (the primary screen's before it has one).
QRect availableScreenArea(const QWidget *window);

// The largest size a window can take within that area, its frame (room for
// a title bar before it is shown) left out.
QSize roomOnScreen(const QWidget *window);

// The frame made no larger than the area, then moved into it.
QRect frameWithinArea(const QRect &frame, const QRect &area);

// A window's frame made to lie within its screen's available area. A window
// not placed yet keeps its place to its window manager and is only made
// small enough; a maximised or full-screen window not shown yet keeps its
// state, with its normal geometry fitted for when it is restored.
void fitWindowToScreen(QWidget *window);

// The size a window opens at, or less where its screen is smaller.
void resizeWithinScreen(QWidget *window, const QSize &size);

// A window's minimum size, or less where its screen has no room for it.
void setMinimumSizeWithinScreen(QWidget *window, const QSize &minimum);

// QWidget::restoreGeometry, then fitted: a geometry saved on a larger
// screen, or on one no longer there, opens within this one. False when the
// bytes are refused (the geometry is then left as it was).
bool restoreGeometryWithinScreen(QWidget *window, const QByteArray &geometry);

} // namespace OXTGui
