#pragma once

#include <QGraphicsView>
#include <QList>
#include <QPoint>
#include <QPolygonF>

class QGraphicsItem;

namespace OXTGui {

// The map tab's view. It never scales the scene: a zoom step asks the map
// state for the scene rectangle of the new zoom, and the map tab moves the
// items to it. Mouse and wheel input become pans, zoom steps, selections,
// item drags and menu requests, each reported by a signal. The scroll bars
// are never shown; their values are the map's scroll position.
class CGraphicsView : public QGraphicsView
{
    Q_OBJECT

public:
    explicit CGraphicsView(QWidget *parent = nullptr);
    ~CGraphicsView() override;

    // Queues slotSetCenter behind pending layout and resize work.
    void requestCenter();
    bool centerPending() const { return m_centerPending; }
    // Keeps the scroll-bar values as the shown map kind's scroll position.
    void storeCenter();
    // Emits signalViewMovedBy with the scroll change since the last report.
    void reportMove();
    // One zoom step at the viewport point: in for a positive delta (to zoom
    // 10 for exactly 139), out otherwise.
    void zoomAt(const QPoint &viewportPoint, int delta);

signals:
    void signalShowContextMenu(const QPoint &viewportPosition);
    void signalViewMovedBy(const QPoint &scrollChange);
    void signalViewZoomedAt(unsigned char zoom);
    void signalMustUpdateItemsPositions(unsigned char newZoom, unsigned char oldZoom, const QPolygonF &visibleArea);
    void signalGraphicsItemsMoved(const QList<QGraphicsItem *> &selectedItems);
    // The receiver writes the viewport point to zoom at into pos; a point
    // left at (0, 0) means no zoom. Direct connections only.
    void signalzoomatdevice(QGraphicsItem *item, QPoint &pos);

public slots:
    // Puts the stored scroll position of the shown map kind into the scroll bars.
    void slotSetCenter();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    QPoint scrollValues() const;
    // Whether zoom steps stop here: 20 going in, 2 (simple) or 3 going out.
    static bool zoomLimitReached(int zoom, bool zoomIn);
    void scrollToCentre(const QPointF &centre);
    void setPointingHandOn(QGraphicsItem *item);
    void startRightDrag(const QPoint &position);
    void dragByRightButton(const QPoint &position);
    void releaseRightButton(QMouseEvent *event);

    QPoint m_pressPosition;
    QPoint m_lastScroll;
    bool m_rightPressed = false;
    bool m_rubberBandPressed = false;
    bool m_panPressed = false;
    bool m_itemPressed = false;
    bool m_moving = false;
    bool m_centerPending = false;
};

} // namespace OXTGui
