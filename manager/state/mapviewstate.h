#pragma once

// The map tab's remembered view: which of the three maps is shown and, for
// each, its zoom, centre and pictures, with the geometry that places
// geographic and world points on each map's scene. One state for the whole
// manager, kept in ManagerSettings/GraphicsWidget. GUI thread only.

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include "model/object.h"

namespace OXTGui {

// The map kinds, as CurrentType and Type store them.
enum EMapKind { MapKindSimple = 1, MapKindCoordinate = 2, MapKindGeoService = 3 };

// The view settings every map kind has.
class COXTBaseGraphicsWidgetInfo : public OXTCore::COXTObject
{
    OXT_OBJECT(COXTBaseGraphicsWidgetInfo, 34, 1)

public:
    int type() const { return m_type; }
    void setType(int type) { m_type = type; }
    quint8 zoom() const { return m_zoom; }
    void setZoom(quint8 zoom) { m_zoom = zoom; }
    QPointF center() const { return m_center; }
    void setCenter(const QPointF &center) { m_center = center; }

protected:
    int m_type = 0;

private:
    quint8 m_zoom = 3;
    QPointF m_center;
};

// The simple map: one picture.
class COXTSimpleGraphicsWidgetInfo : public COXTBaseGraphicsWidgetInfo
{
    OXT_OBJECT(COXTSimpleGraphicsWidgetInfo, 35, 34)

public:
    COXTSimpleGraphicsWidgetInfo() { m_type = MapKindSimple; }

    QString pixmapPath() const { return m_pixmapPath; }
    void setPixmapPath(const QString &path) { m_pixmapPath = path; }

private:
    QString m_pixmapPath;
};

// One picture of the coordinate map and the rectangle it covers, in degrees.
class COXTCoordinatePixmap : public OXTCore::COXTObject
{
    OXT_OBJECT(COXTCoordinatePixmap, 38, 1)

public:
    double left() const { return m_left; }
    void setLeft(double longitude) { m_left = longitude; }
    double top() const { return m_top; }
    void setTop(double latitude) { m_top = latitude; }
    double right() const { return m_right; }
    void setRight(double longitude) { m_right = longitude; }
    double bottom() const { return m_bottom; }
    void setBottom(double latitude) { m_bottom = latitude; }
    QString pixmapPath() const { return m_pixmapPath; }
    void setPixmapPath(const QString &path) { m_pixmapPath = path; }

private:
    double m_left = 0.0;
    double m_top = 0.0;
    double m_right = 0.0;
    double m_bottom = 0.0;
    QString m_pixmapPath;
};

// The coordinate map: pictures on a linear longitude/latitude plane.
class COXTCoordinateGraphicsWidgetInfo : public COXTBaseGraphicsWidgetInfo
{
    OXT_OBJECT(COXTCoordinateGraphicsWidgetInfo, 36, 34)

public:
    COXTCoordinateGraphicsWidgetInfo() { m_type = MapKindCoordinate; }
    ~COXTCoordinateGraphicsWidgetInfo() override;

    const QList<COXTCoordinatePixmap *> &coordinatePixmaps() const { return m_coordinatePixmaps; }
    QList<COXTCoordinatePixmap *> &coordinatePixmaps() { return m_coordinatePixmaps; }

private:
    QList<COXTCoordinatePixmap *> m_coordinatePixmaps;
};

// The geo-service map: a web map on the 256-unit Web-Mercator world.
class COXTGeoServiceGraphicsWidgetInfo : public COXTBaseGraphicsWidgetInfo
{
    OXT_OBJECT(COXTGeoServiceGraphicsWidgetInfo, 37, 34)

public:
    COXTGeoServiceGraphicsWidgetInfo() { m_type = MapKindGeoService; }

    int mapType() const { return m_mapType; }
    void setMapType(int code) { m_mapType = code; }

private:
    int m_mapType = 0;
};

class COXTGraphicsSingletonCore : public OXTCore::COXTObject
{
    OXT_OBJECT(COXTGraphicsSingletonCore, 39, 1)

public:
    // Scene sizes grow as 2 to the power of the zoom; beyond this they would
    // no longer fit 32 bits, so larger stored zooms draw at this one.
    enum { MaxSceneZoom = 20 };

    ~COXTGraphicsSingletonCore() override;

    // The state used when none is stored or the stored one is unusable:
    // the simple map; simple zoom 2 at (0, 0), coordinate zoom 3 at
    // (-53, -680), geo-service zoom 4 at (2408, 670) with map type 0.
    static COXTGraphicsSingletonCore *createDefault();

    // Recreates each missing info with its plain defaults (zoom 3, (0, 0)).
    void afterDeserialize() override;

    int currentType() const { return m_currentType; }
    void setCurrentType(int kind) { m_currentType = kind; }

    COXTSimpleGraphicsWidgetInfo *simpleInfo() const { return m_simpleInfo; }
    COXTCoordinateGraphicsWidgetInfo *coordinateInfo() const { return m_coordinateInfo; }
    COXTGeoServiceGraphicsWidgetInfo *geoServiceInfo() const { return m_geoServiceInfo; }
    // Each takes ownership; the info held before is deleted.
    void setSimpleInfo(COXTSimpleGraphicsWidgetInfo *info);
    void setCoordinateInfo(COXTCoordinateGraphicsWidgetInfo *info);
    void setGeoServiceInfo(COXTGeoServiceGraphicsWidgetInfo *info);
    // The info of that kind, or null for a number that names no kind.
    COXTBaseGraphicsWidgetInfo *info(int kind) const;

    // Zoom of that kind's info; 3 for a number that names no kind.
    int zoom(int kind) const;
    int currentZoom() const { return zoom(m_currentType); }
    // Stores the zoom, as one byte, in the shown kind's info.
    void setZoom(int zoom);
    QPointF currentCenter() const;
    void setCenter(const QPointF &center);

    // The picture of the simple map; the built-in one when none is set.
    QString simplePixmapPath() const;
    void setSimplePixmapPath(const QString &path);
    int geoServiceMapType() const;
    void setGeoServiceMapType(int code);

    // Takes ownership; appended in order.
    void addCoordinatePixmap(COXTCoordinatePixmap *pixmap);
    void clearCoordinatePixmaps();
    int coordinatePixmapsCount() const;
    // The picture at that index, or null out of range.
    COXTCoordinatePixmap *coordinatePixmap(int index) const;

    // The scene of that kind at its zoom: simple (0, 0, 300 s, 300 s),
    // coordinate (-180 s, -85 s, 360 s, 170 s), geo service (0, 0, 256 s, 256 s)
    // with s = 2 to the power of the zoom (at most MaxSceneZoom); empty for
    // a number that names no kind.
    QRectF sceneRect(int kind) const;
    QRectF currentSceneRect() const { return sceneRect(m_currentType); }

    // Longitude/latitude to the coordinate scene and back.
    QPointF coordinateToScene(const QPointF &longitudeLatitude) const;
    QPointF sceneToCoordinate(const QPointF &scenePoint) const;
    // The 256-unit Web-Mercator world to the geo-service scene and back.
    QPointF worldToScene(const QPointF &worldPoint) const;
    QPointF sceneToWorld(const QPointF &scenePoint) const;

    // A scene point at oldZoom carried to newZoom; zooms below 2 count as 3
    // and zooms above 20 as 20.
    static QPointF rescaleToZoom(const QPointF &point, int newZoom, int oldZoom);
    // first + second when add is set, else (2 second - first) / 2.
    static QPointF offsetPoint(const QPointF &first, const QPointF &second, bool add);

    static QString builtInSimplePixmapPath();

    // "<%APPDATA%>/R-7092/ManagerSettings/GraphicsWidget".
    static QString stateFilePath();
    // The state stored in the file (stateFilePath when none is named), or
    // createDefault when the file is missing, unreadable, not JSON or not of
    // a map state. The caller owns it.
    static COXTGraphicsSingletonCore *readStateFile(const QString &path = QString());
    // Makes the folder and replaces the file atomically; false, with the
    // file as it was, when nothing was written.
    static bool writeStateFile(const COXTGraphicsSingletonCore *state, const QString &path = QString());

private:
    int m_currentType = MapKindSimple;
    COXTSimpleGraphicsWidgetInfo *m_simpleInfo = nullptr;
    COXTCoordinateGraphicsWidgetInfo *m_coordinateInfo = nullptr;
    COXTGeoServiceGraphicsWidgetInfo *m_geoServiceInfo = nullptr;
};

} // namespace OXTGui
