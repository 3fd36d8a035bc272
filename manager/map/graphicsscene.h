#pragma once

#include <QGraphicsScene>

namespace OXTGui {

// The map tab's scene: the devices' items over the current map kind's
// background (the simple picture, or the built-in tiles and the user's
// georeferenced pictures; nothing for the web map, which lies behind the
// view), framed by the scene rectangle. Tooltips of device items are
// refreshed just before they show.
class CGraphicsScene : public QGraphicsScene
{
    Q_OBJECT

public:
    CGraphicsScene(const QRectF &sceneRect, QObject *parent = nullptr);
    ~CGraphicsScene() override;

    // Set while the map tab places items itself: markers are then neither
    // clamped to the scene nor carry their cards.
    bool programmaticMove() const { return m_programmaticMove; }
    void setProgrammaticMove(bool on) { m_programmaticMove = on; }

protected:
    void helpEvent(QGraphicsSceneHelpEvent *event) override;
    void drawBackground(QPainter *painter, const QRectF &rect) override;

private:
    void drawSimpleBackground(QPainter *painter) const;
    void drawCoordinateBackground(QPainter *painter) const;

    bool m_programmaticMove = false;
};

} // namespace OXTGui
