#include "graphicsscene.h"

#include <QGraphicsSceneHelpEvent>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

#include "graphicsitems.h"
#include "state/graphicssingleton.h"

namespace OXTGui {

namespace {

// A built-in picture of the coordinate map and the rectangle it covers, in
// degrees.
struct SBuiltInTile
{
    const char *path;
    double north;
    double south;
};

constexpr double TilesWest = 27.341459;
constexpr double TilesEast = 180;

const SBuiltInTile BuiltInTiles[] = {
    {":/OXTManager/Images/1.png", 81.854765, 77.723727},
    {":/OXTManager/Images/2.png", 77.723727, 72.922412},
    {":/OXTManager/Images/3.png", 72.922412, 66.61236},
    {":/OXTManager/Images/4.png", 66.61236, 61.662907},
    {":/OXTManager/Images/5.png", 61.662907, 56.111376},
    {":/OXTManager/Images/6.png", 56.111376, 49.074771},
    {":/OXTManager/Images/7.png", 49.074771, 41.178952},
};

// Pictures by path. A changed path is a new key, so a changed setting
// shows at the next paint; Qt's cache drops what no longer fits.
QPixmap picture(const QString &path)
{
    QPixmap pixmap;
    if (path.isEmpty() || QPixmapCache::find(path, &pixmap))
        return pixmap;
    if (pixmap.load(path))
        QPixmapCache::insert(path, pixmap);
    return pixmap;
}

// Drawn whole into the rectangle between the two corners (degrees), as
// they are: a west edge east of the east edge mirrors the picture.
void drawGeoPicture(QPainter *painter, const QPixmap &pixmap, const QPointF &westNorth, const QPointF &eastSouth)
{
    const CGraphicsSingleton *map = CGraphicsSingleton::instance();
    const QRectF target(map->coordinateToScene(westNorth), map->coordinateToScene(eastSouth));
    painter->drawPixmap(target, pixmap, QRectF(pixmap.rect()));
}

} // namespace

CGraphicsScene::CGraphicsScene(const QRectF &sceneRect, QObject *parent)
    : QGraphicsScene(sceneRect, parent)
{
}

CGraphicsScene::~CGraphicsScene() = default;

void CGraphicsScene::drawBackground(QPainter *painter, const QRectF &rect)
{
    QGraphicsScene::drawBackground(painter, rect);
    switch (CGraphicsSingleton::instance()->currentType()) {
    case SimpleType:
        drawSimpleBackground(painter);
        break;
    case CoordinateType:
        drawCoordinateBackground(painter);
        break;
    default:
        break;
    }
    painter->setPen(QPen(Qt::black, 2));
    painter->drawRect(sceneRect());
}

void CGraphicsScene::drawSimpleBackground(QPainter *painter) const
{
    const QPixmap pixmap = picture(CGraphicsSingleton::instance()->simplePixmapPath());
    if (!pixmap.isNull())
        painter->drawPixmap(sceneRect().toRect(), pixmap);
}

void CGraphicsScene::drawCoordinateBackground(QPainter *painter) const
{
    for (const SBuiltInTile &tile : BuiltInTiles) {
        const QPixmap pixmap = picture(QLatin1String(tile.path));
        if (!pixmap.isNull())
            drawGeoPicture(painter, pixmap, QPointF(TilesWest, tile.north), QPointF(TilesEast, tile.south));
    }
    const CGraphicsSingleton *map = CGraphicsSingleton::instance();
    for (int i = 0; i < map->coordinatePixmapsCount(); ++i) {
        const OXTGui::COXTCoordinatePixmap *entry = map->coordinatePixmap(i);
        if (!entry)
            continue;
        const QPixmap pixmap = picture(entry->pixmapPath());
        if (!pixmap.isNull())
            drawGeoPicture(painter, pixmap, QPointF(entry->left(), entry->top()),
                           QPointF(entry->right(), entry->bottom()));
    }
}

void CGraphicsScene::helpEvent(QGraphicsSceneHelpEvent *event)
{
    // Qt's own handler reads the event unchecked.
    if (!event)
        return;
    const QList<QGraphicsItem *> under =
        items(event->scenePos(), Qt::IntersectsItemShape, Qt::DescendingOrder, QTransform());
    QGraphicsItem *top = under.value(0, nullptr);
    if (CDeviceGraphicsItem *card = deviceGraphicsItemCast(top))
        card->updateToolTip();
    else if (CDevicePositionGraphicsItem *marker = devicePositionGraphicsItemCast(top))
        marker->updateToolTip();
    else if (CDeviceLinkGraphicsItem *link = deviceLinkGraphicsItemCast(top))
        link->updateToolTip();
    QGraphicsScene::helpEvent(event);
}

} // namespace OXTGui
