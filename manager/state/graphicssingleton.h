#pragma once

// The process-wide map state that the map view, tab, items, scene and
// settings dialog share, with the conversions between geographic degrees,
// the 256-unit Web-Mercator world and the scenes of the three map kinds.
// GUI thread only.

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>

#include "state/mapviewstate.h"

namespace OXTGui {

// The map kinds (CurrentType).
enum EGraphicsWidgetType {
    SimpleType = OXTGui::MapKindSimple,
    CoordinateType = OXTGui::MapKindCoordinate,
    GeoServiceType = OXTGui::MapKindGeoService,
};

// The web map's picture kinds, passed to the page as numbers.
enum EGeoServiceMapType { Roadmap = 0, Satellite = 1, Hybrid = 2, Terrain = 3 };

// Degrees (x longitude, y latitude) to the 256-unit Web-Mercator world of
// zoom 0, and back.
QPointF geoToMercator(const QPointF &longitudeLatitude);
QPointF mercatorToGeo(const QPointF &worldPoint);

// The built-in simple picture is a square of that world: from 19° E eastwards
// over 172° of longitude (to 169° W, so the whole of Chukotka), its north
// edge at 83° N. Where a point falls on it, as fractions of the picture's
// width and height from its top-left corner (inside when both are in 0..1).
// tools/mapbackdrop draws the picture through these same functions.
QRectF builtInMapWorldRect();
QPointF builtInMapFraction(const QPointF &longitudeLatitude);

class CGraphicsSingleton : public QObject
{
    Q_OBJECT

public:
    // Created on first use with an empty state (no infos): load before use.
    static CGraphicsSingleton *instance();
    static void destroyInstance();

    // The state in the file (the manager's own when the path is empty), or the default state when the file is missing,
    // unreadable, not JSON or of another class. Nothing is reported.
    void load(const QString &path = QString());
    // Replaces the file atomically; when nothing can be written the old
    // file stays and nothing is reported.
    void save(const QString &path = QString()) const;

    int currentType() const { return m_state->currentType(); }
    bool isSimpleType() const { return currentType() == SimpleType; }
    bool isCoordinateType() const { return currentType() == CoordinateType; }
    bool isGeoServiceType() const { return currentType() == GeoServiceType; }
    // Emits signalChangeGraphicsWidgetType when the kind changes.
    void setCurrentType(int type);
    int geoServiceMapType() const { return m_state->geoServiceMapType(); }
    // Emits signalChangeGeoServiceMapType when the map type changes.
    void setGeoServiceMapType(int mapType);

    // The zoom of that kind; 3 for a number that names no kind.
    int zoom(int type) const { return m_state->zoom(type); }
    int currentZoom() const { return m_state->currentZoom(); }
    // Zoom and scroll position of the shown kind; nothing for another kind.
    void setZoom(int zoom) { m_state->setZoom(zoom); }
    // The shown kind's scroll-bar values (horizontal, vertical).
    QPointF currentCenter() const { return m_state->currentCenter(); }
    void setCenter(const QPointF &scrollValues) { m_state->setCenter(scrollValues); }

    QString simplePixmapPath() const { return m_state->simplePixmapPath(); }
    // Where a device at that place stands on the simple map: true, with the
    // simple scene's point, when the map shows the built-in picture and the
    // place lies on it. A picture of the operator's has no known geography.
    bool simpleSceneOfLocation(const QPointF &longitudeLatitude, QPointF &scenePoint) const;
    void setSimplePixmapPath(const QString &path) { m_state->setSimplePixmapPath(path); }
    int coordinatePixmapsCount() const { return m_state->coordinatePixmapsCount(); }
    OXTGui::COXTCoordinatePixmap *coordinatePixmap(int index) const { return m_state->coordinatePixmap(index); }
    // Takes ownership.
    void addCoordinatePixmap(OXTGui::COXTCoordinatePixmap *pixmap) { m_state->addCoordinatePixmap(pixmap); }
    void clearCoordinatePixmaps() { m_state->clearCoordinatePixmaps(); }

    QRectF sceneRect(int type) const { return m_state->sceneRect(type); }
    QRectF currentSceneRect() const { return m_state->currentSceneRect(); }

    QPointF coordinateToScene(const QPointF &longitudeLatitude) const
    {
        return m_state->coordinateToScene(longitudeLatitude);
    }
    QPointF sceneToCoordinate(const QPointF &scenePoint) const { return m_state->sceneToCoordinate(scenePoint); }
    QPointF worldToScene(const QPointF &worldPoint) const { return m_state->worldToScene(worldPoint); }
    QPointF sceneToWorld(const QPointF &scenePoint) const { return m_state->sceneToWorld(scenePoint); }
    static QPointF rescaleToZoom(const QPointF &point, int toZoom, int fromZoom)
    {
        return OXTGui::COXTGraphicsSingletonCore::rescaleToZoom(point, toZoom, fromZoom);
    }
    // The visible centre at the new zoom after one step that keeps the scene
    // point under the mouse in place.
    static QPointF offsetPoint(const QPointF &mousePoint, const QPointF &centre, bool zoomIn)
    {
        return OXTGui::COXTGraphicsSingletonCore::offsetPoint(mousePoint, centre, zoomIn);
    }

    const OXTGui::COXTGraphicsSingletonCore *state() const { return m_state; }

signals:
    void signalChangeGraphicsWidgetType(int newType, int oldType);
    void signalChangeGeoServiceMapType(int newMapType, int oldMapType);

private:
    CGraphicsSingleton();
    ~CGraphicsSingleton() override;

    OXTGui::COXTGraphicsSingletonCore *m_state;

    static CGraphicsSingleton *s_instance;
};

} // namespace OXTGui
