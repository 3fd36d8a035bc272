/*
 * Each press records its gesture in one of four flags, moves act on that flag, and the release
 * reports the outcome and clears them all. Wheel steps and double clicks both end in zoomAt, which
 * changes the zoom in the shared map state first, then the scene rectangle and the scroll bars,
 * and tells listeners last. Pans are reported as differences from m_lastScroll, which each press
 * resets and each report moves forward. The left-button pan itself is done by the base class; the
 * right-button pan is done here.
 */
#include "graphicsview.h"

#include <QGraphicsItem>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include "state/graphicssingleton.h"

namespace OXTGui {

namespace {

constexpr int MaxZoom = 20;
constexpr int DoubleClickZoom = 10;
// Qt reports one notch of a common wheel as 120. zoomAt looks at the sign and at equality with the
// jump delta, so this value means one step in.
constexpr int WheelStep = 120;
// A wheel delta that jumps straight to zoom 10.
constexpr int JumpToDeviceZoomDelta = 139;

CGraphicsSingleton *map()
{
    return CGraphicsSingleton::instance();
}

// Slider position that puts the centre in the middle of a viewport of
// that extent, or the minimum near the scene's start.
int sliderPositionFor(double centre, int extent, const QScrollBar *bar)
{
    // With centre 900, extent 800 and minimum 0, half is 400 and the slider goes to 500. With
    // centre 300 the result would be negative, so the minimum is returned.
    const int half = extent / 2;
    return centre > half + bar->minimum() ? int(centre - half) : bar->minimum();
}

} // namespace

CGraphicsView::CGraphicsView(QWidget *parent)
    : QGraphicsView(parent)
{
    setTransformationAnchor(AnchorUnderMouse);
    setDragMode(ScrollHandDrag);
    setAlignment(Qt::AlignCenter);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

CGraphicsView::~CGraphicsView() = default;

QPoint CGraphicsView::scrollValues() const
{
    return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void CGraphicsView::slotSetCenter()
{
    // The stored "centre" is a pair of scroll-bar values, as storeCenter writes it, not a scene
    // point. The bars clamp it to their present range.
    const QPointF centre = map()->currentCenter();
    horizontalScrollBar()->setSliderPosition(int(centre.x()));
    verticalScrollBar()->setSliderPosition(int(centre.y()));
    m_centerPending = false;
}

void CGraphicsView::requestCenter()
{
    m_centerPending = true;
    // A zero timer fires once control returns to the event loop. Two requests before that apply
    // the stored position twice.
    QTimer::singleShot(0, this, &CGraphicsView::slotSetCenter);
}

void CGraphicsView::storeCenter()
{
    map()->setCenter(scrollValues());
}

void CGraphicsView::reportMove()
{
    const QPoint now = scrollValues();
    emit signalViewMovedBy(now - m_lastScroll);
    m_lastScroll = now;
}

bool CGraphicsView::zoomLimitReached(int zoom, bool zoomIn)
{
    if (zoomIn)
        return zoom >= MaxZoom;
    return zoom <= (map()->isSimpleType() ? 2 : 3);
}

void CGraphicsView::zoomAt(const QPoint &viewportPoint, int delta)
{
    // Mouse point, visible area and centre are taken in the old zoom's scene coordinates. They
    // must be read before setZoom and setSceneRect, which change the mapping.
    const QPointF mouse = mapToScene(viewportPoint);
    const QPolygonF visible = mapToScene(viewport()->rect());
    const QPointF centre = visible.boundingRect().center();
    const int zoom = map()->currentZoom();
    const bool zoomIn = delta > 0;
    if (zoomLimitReached(zoom, zoomIn))
        return;
    const int newZoom = zoomIn ? (delta == JumpToDeviceZoomDelta ? DoubleClickZoom : zoom + 1) : zoom - 1;

    const QPointF newCentre = CGraphicsSingleton::offsetPoint(mouse, centre, zoomIn);
    map()->setZoom(newZoom);
    if (scene())
        scene()->setSceneRect(map()->currentSceneRect());
    // The new scene rectangle has already given the scroll bars their new range. Scrolling earlier
    // would clamp the position to the old one.
    scrollToCentre(newCentre);

    emit signalMustUpdateItemsPositions(uchar(newZoom), uchar(zoom), visible);
    if (map()->isGeoServiceType())
        emit signalViewZoomedAt(uchar(newZoom));
}

void CGraphicsView::scrollToCentre(const QPointF &centre)
{
    QScrollBar *horizontal = horizontalScrollBar();
    QScrollBar *vertical = verticalScrollBar();
    horizontal->setSliderPosition(sliderPositionFor(centre.x(), viewport()->width(), horizontal));
    vertical->setSliderPosition(sliderPositionFor(centre.y(), viewport()->height(), vertical));
}

void CGraphicsView::wheelEvent(QWheelEvent *event)
{
    // The stronger of the two directions, as one-axis wheels report it.
    const QPoint angle = event->angleDelta();
    const int delta = qAbs(angle.x()) > qAbs(angle.y()) ? angle.x() : angle.y();
    zoomAt(event->position().toPoint(), delta);
    event->accept();
}

void CGraphicsView::mousePressEvent(QMouseEvent *event)
{
    // Serves two gestures: the right-button drag measures from here, and a double click looks up
    // the item under its first press.
    m_pressPosition = event->pos();
    m_lastScroll = scrollValues();
    if (event->button() == Qt::RightButton) {
        m_rightPressed = true;
    } else if (event->button() == Qt::LeftButton) {
        if (event->modifiers() & Qt::ShiftModifier) {
            m_rubberBandPressed = true;
            // The base handler called below reads the drag mode, so it must be set first for this
            // same press to start the rubber band.
            setDragMode(RubberBandDrag);
        } else if (itemAt(event->pos())) {
            m_itemPressed = true;
        } else {
            m_panPressed = true;
        }
    }
    QGraphicsView::mousePressEvent(event);
}

void CGraphicsView::setPointingHandOn(QGraphicsItem *item)
{
    if (item && item->cursor().shape() != Qt::PointingHandCursor)
        item->setCursor(Qt::PointingHandCursor);
}

void CGraphicsView::startRightDrag(const QPoint &position)
{
    if (QGraphicsItem *item = itemAt(position))
        item->setCursor(Qt::ClosedHandCursor);
    setDragMode(NoDrag);
    // Tells a drag from a click: the first move with the right button down sets it, with no
    // minimum distance, and the release then opens no menu.
    m_moving = true;
}

void CGraphicsView::dragByRightButton(const QPoint &position)
{
    if (!m_moving)
        startRightDrag(position);
    // The distance since the last move, as the press position is carried along below. A pointer
    // going from x 100 to 130 lowers the horizontal value by 30, so the map follows the hand;
    // right-to-left layouts count the other way.
    const QPoint d = position - m_pressPosition;
    QScrollBar *horizontal = horizontalScrollBar();
    horizontal->setValue(horizontal->value() + (isRightToLeft() ? d.x() : -d.x()));
    verticalScrollBar()->setValue(verticalScrollBar()->value() - d.y());
    m_pressPosition = position;
    viewport()->setCursor(Qt::ClosedHandCursor);
    if (!map()->isSimpleType())
        reportMove();
}

void CGraphicsView::mouseMoveEvent(QMouseEvent *event)
{
    const bool anyPressed = m_rightPressed || m_rubberBandPressed || m_panPressed || m_itemPressed;
    if (!anyPressed)
        setPointingHandOn(itemAt(event->pos()));
    if (m_rightPressed)
        dragByRightButton(event->pos());
    if (m_rubberBandPressed && viewport()->cursor().shape() != Qt::ArrowCursor)
        viewport()->setCursor(Qt::ArrowCursor);
    // The base class scrolls after this report, so each report carries the scroll of the move
    // before it. The report on release delivers the last one.
    if (m_panPressed && !m_itemPressed && !map()->isSimpleType())
        reportMove();
    QGraphicsView::mouseMoveEvent(event);
}

void CGraphicsView::releaseRightButton(QMouseEvent *event)
{
    QGraphicsItem *item = itemAt(event->pos());
    if (m_moving) {
        setPointingHandOn(item);
        if (!map()->isSimpleType())
            reportMove();
        return;
    }
    // A click on an unselected item selects it alone. An item already selected keeps the whole
    // selection, so a menu action can work on several devices.
    if (item && !item->isSelected() && scene()) {
        scene()->clearSelection();
        item->setSelected(true);
    }
    emit signalShowContextMenu(event->pos());
}

void CGraphicsView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_rightPressed) {
        releaseRightButton(event);
    } else if (m_panPressed) {
        if (!map()->isSimpleType())
            reportMove();
    } else if (m_itemPressed && scene()) {
        emit signalGraphicsItemsMoved(scene()->selectedItems());
    }
    QGraphicsView::mouseReleaseEvent(event);
    m_rightPressed = false;
    m_rubberBandPressed = false;
    m_panPressed = false;
    m_itemPressed = false;
    m_moving = false;
    // Ends the NoDrag or RubberBandDrag of this gesture. It follows the base handler, which
    // finishes a rubber band only while that mode is still set.
    setDragMode(ScrollHandDrag);
}

void CGraphicsView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    QGraphicsItem *item = itemAt(m_pressPosition);
    if (!item)
        return;
    QPoint point;
    emit signalzoomatdevice(item, point);
    if (point.isNull())
        return;
    // A kind whose zoom cannot change (an unknown CurrentType) ends the loop.
    for (int zoom = map()->currentZoom(); zoom < DoubleClickZoom; zoom = map()->currentZoom()) {
        // Each pass goes one zoom up at the same viewport point: from 7 it takes three passes to
        // reach 10. From 10 upwards the loop does not run.
        zoomAt(point, WheelStep);
        if (map()->currentZoom() == zoom)
            break;
    }
}

} // namespace OXTGui
