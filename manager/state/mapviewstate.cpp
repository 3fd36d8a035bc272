/*
 * Holds the map view's state, computes its scene geometry, and reads and writes it as a JSON file.
 * The state owns one info object per map kind, and the current kind selects which of them the zoom
 * and centre accessors work on. Scene rectangles are derived on demand from the stored zoom, and
 * the point conversions are built on those rectangles, so a zoom change affects them at once.
 * Reading ends in either the stored state or a newly built default.
 */
#include "mapviewstate.h"

#include <QDir>
#include <QFileInfo>

#include "jsonfile.h"
#include "model/jsongraph.h"
#include "model/properties.h"
#include "platform/folders.h"
#include "platform/savefile.h"

namespace OXTGui {

using namespace OXTCore;

namespace {

// 2 to the power of the zoom, the zoom capped so that the widest scene
// (360 s) still fits 32 bits.
quint32 sceneScale(int zoom)
{
    // The lower bound keeps the shift count valid. Zoom 3 gives 8, and zoom 25 is drawn as 20,
    // giving 1048576.
    return quint32(1) << qBound(0, zoom, int(COXTGraphicsSingletonCore::MaxSceneZoom));
}

int clampedRescaleZoom(int zoom)
{
    // Zooms 0 and 1 both become 3 while 2 stays 2, so a rescale from 1 to 3 leaves the point where
    // it is.
    if (zoom < 2)
        return 3;
    return qMin(zoom, int(COXTGraphicsSingletonCore::MaxSceneZoom));
}

} // namespace

// ------------------------------------------------------------------ infos

void COXTBaseGraphicsWidgetInfo::createClassInfo()
{
    using C = COXTBaseGraphicsWidgetInfo;
    // Each entry ties a name and a number to a member. Numbering starts again at 1 in each class
    // here, so the derived infos list just what they add to this one.
    SClassInfo *info = newClassInfo<C>("COXTBaseGraphicsWidgetInfo");
    addProperty(info, "Type", 1, &C::m_type, EChange::No);
    addProperty(info, "Zoom", 2, &C::m_zoom, EChange::No);
    addProperty(info, "Center", 3, &C::m_center, EChange::No);
    registerClassInfo(info);
}

void COXTSimpleGraphicsWidgetInfo::createClassInfo()
{
    using C = COXTSimpleGraphicsWidgetInfo;
    SClassInfo *info = newClassInfo<C>("COXTSimpleGraphicsWidgetInfo");
    addProperty(info, "PixmapPath", 1, &C::m_pixmapPath, EChange::No);
    registerClassInfo(info);
}

void COXTCoordinatePixmap::createClassInfo()
{
    using C = COXTCoordinatePixmap;
    SClassInfo *info = newClassInfo<C>("COXTCoordinatePixmap");
    addProperty(info, "Left", 1, &C::m_left, EChange::No);
    addProperty(info, "Top", 2, &C::m_top, EChange::No);
    addProperty(info, "Right", 3, &C::m_right, EChange::No);
    addProperty(info, "Bottom", 4, &C::m_bottom, EChange::No);
    addProperty(info, "PixmapPath", 5, &C::m_pixmapPath, EChange::No);
    registerClassInfo(info);
}

COXTCoordinateGraphicsWidgetInfo::~COXTCoordinateGraphicsWidgetInfo()
{
    // The list holds plain pointers, which QList does not delete, so the pictures are released
    // here through the class's properties.
    deleteOwnedProperties(ClassID);
}

void COXTCoordinateGraphicsWidgetInfo::createClassInfo()
{
    using C = COXTCoordinateGraphicsWidgetInfo;
    SClassInfo *info = newClassInfo<C>("COXTCoordinateGraphicsWidgetInfo");
    addProperty(info, "CoordinatePixmaps", 1, &C::m_coordinatePixmaps, EChange::No);
    registerClassInfo(info);
}

void COXTGeoServiceGraphicsWidgetInfo::createClassInfo()
{
    using C = COXTGeoServiceGraphicsWidgetInfo;
    SClassInfo *info = newClassInfo<C>("COXTGeoServiceGraphicsWidgetInfo");
    addProperty(info, "MapType", 1, &C::m_mapType, EChange::No);
    registerClassInfo(info);
}

// ------------------------------------------------------------- the state

COXTGraphicsSingletonCore::~COXTGraphicsSingletonCore()
{
    // The three infos are held by raw pointer and released the same way as the coordinate map's
    // pictures.
    deleteOwnedProperties(ClassID);
}

COXTGraphicsSingletonCore *COXTGraphicsSingletonCore::createDefault()
{
    auto *state = new COXTGraphicsSingletonCore;
    state->m_currentType = MapKindSimple;

    auto *simple = new COXTSimpleGraphicsWidgetInfo;
    // The centre is not set here and stays at the info's initial (0, 0).
    simple->setZoom(2);
    state->setSimpleInfo(simple);

    auto *coordinate = new COXTCoordinateGraphicsWidgetInfo;
    coordinate->setZoom(3);
    // At zoom 3 the coordinate scene starts at y = -85 * 8 = -680, so the vertical value is the
    // scene's top edge.
    coordinate->setCenter(QPointF(-53, -680));
    state->setCoordinateInfo(coordinate);

    auto *geoService = new COXTGeoServiceGraphicsWidgetInfo;
    geoService->setZoom(4);
    geoService->setCenter(QPointF(2408, 670));
    state->setGeoServiceInfo(geoService);
    return state;
}

void COXTGraphicsSingletonCore::afterDeserialize()
{
    // A partly filled file stays usable this way. The zoom given here is the info's own 3, not the
    // 2 or 4 that createDefault() chooses.
    if (!m_simpleInfo)
        m_simpleInfo = new COXTSimpleGraphicsWidgetInfo;
    if (!m_coordinateInfo)
        m_coordinateInfo = new COXTCoordinateGraphicsWidgetInfo;
    if (!m_geoServiceInfo)
        m_geoServiceInfo = new COXTGeoServiceGraphicsWidgetInfo;
}

void COXTGraphicsSingletonCore::setSimpleInfo(COXTSimpleGraphicsWidgetInfo *info)
{
    replaceOwned(m_simpleInfo, info);
}

void COXTGraphicsSingletonCore::setCoordinateInfo(COXTCoordinateGraphicsWidgetInfo *info)
{
    replaceOwned(m_coordinateInfo, info);
}

void COXTGraphicsSingletonCore::setGeoServiceInfo(COXTGeoServiceGraphicsWidgetInfo *info)
{
    replaceOwned(m_geoServiceInfo, info);
}

COXTBaseGraphicsWidgetInfo *COXTGraphicsSingletonCore::info(int kind) const
{
    // The result can also be null for a valid kind, when its info has not been set yet, so callers
    // test the pointer rather than the number.
    switch (kind) {
    case MapKindSimple:
        return m_simpleInfo;
    case MapKindCoordinate:
        return m_coordinateInfo;
    case MapKindGeoService:
        return m_geoServiceInfo;
    default:
        return nullptr;
    }
}

int COXTGraphicsSingletonCore::zoom(int kind) const
{
    const COXTBaseGraphicsWidgetInfo *kindInfo = info(kind);
    // The fallback equals a new info's initial zoom, so a state without infos still yields a
    // usable scene size.
    return kindInfo ? kindInfo->zoom() : 3;
}

void COXTGraphicsSingletonCore::setZoom(int zoom)
{
    // The cast keeps the low eight bits, so 256 would be stored as 0. Without an info for the
    // shown kind the value is dropped.
    if (COXTBaseGraphicsWidgetInfo *kindInfo = info(m_currentType))
        kindInfo->setZoom(quint8(zoom));
}

QPointF COXTGraphicsSingletonCore::currentCenter() const
{
    const COXTBaseGraphicsWidgetInfo *kindInfo = info(m_currentType);
    return kindInfo ? kindInfo->center() : QPointF();
}

void COXTGraphicsSingletonCore::setCenter(const QPointF &center)
{
    if (COXTBaseGraphicsWidgetInfo *kindInfo = info(m_currentType))
        kindInfo->setCenter(center);
}

QString COXTGraphicsSingletonCore::builtInSimplePixmapPath()
{
    return QStringLiteral(":/OXTManager/Images/mapRussia.jpg");
}

QString COXTGraphicsSingletonCore::simplePixmapPath() const
{
    const QString path = m_simpleInfo ? m_simpleInfo->pixmapPath() : QString();
    // An empty path stands for the built-in picture, so storing an empty one switches back to it.
    return path.isEmpty() ? builtInSimplePixmapPath() : path;
}

void COXTGraphicsSingletonCore::setSimplePixmapPath(const QString &path)
{
    if (m_simpleInfo)
        m_simpleInfo->setPixmapPath(path);
}

int COXTGraphicsSingletonCore::geoServiceMapType() const
{
    return m_geoServiceInfo ? m_geoServiceInfo->mapType() : 0;
}

void COXTGraphicsSingletonCore::setGeoServiceMapType(int code)
{
    if (m_geoServiceInfo)
        m_geoServiceInfo->setMapType(code);
}

void COXTGraphicsSingletonCore::addCoordinatePixmap(COXTCoordinatePixmap *pixmap)
{
    if (!pixmap)
        return;
    // Ownership has already passed to this call, so a picture with no list to join is deleted. One
    // already in the list is left alone: it is owned there, and a second entry would lead to its
    // being deleted twice.
    if (!m_coordinateInfo || m_coordinateInfo->coordinatePixmaps().contains(pixmap)) {
        if (!m_coordinateInfo)
            delete pixmap;
        return;
    }
    m_coordinateInfo->coordinatePixmaps().append(pixmap);
}

void COXTGraphicsSingletonCore::clearCoordinatePixmaps()
{
    if (!m_coordinateInfo)
        return;
    // qDeleteAll frees the pictures but leaves their pointers in the list, so the clear must
    // follow or later users would reach freed objects.
    qDeleteAll(m_coordinateInfo->coordinatePixmaps());
    m_coordinateInfo->coordinatePixmaps().clear();
}

int COXTGraphicsSingletonCore::coordinatePixmapsCount() const
{
    return m_coordinateInfo ? m_coordinateInfo->coordinatePixmaps().size() : 0;
}

COXTCoordinatePixmap *COXTGraphicsSingletonCore::coordinatePixmap(int index) const
{
    // The count is 0 without a coordinate info, so this range check also guards the dereference
    // below.
    if (index < 0 || index >= coordinatePixmapsCount())
        return nullptr;
    return m_coordinateInfo->coordinatePixmaps().at(index);
}

QRectF COXTGraphicsSingletonCore::sceneRect(int kind) const
{
    // Uses the zoom of the requested kind, not of the shown one, so a hidden map's scene can be
    // asked for too. Simple zoom 2 gives 1200 by 1200; coordinate zoom 3 gives (-1440, -680, 2880,
    // 1360).
    const double s = sceneScale(zoom(kind));
    switch (kind) {
    case MapKindSimple:
        return QRectF(0, 0, 300 * s, 300 * s);
    case MapKindCoordinate:
        return QRectF(-180 * s, -85 * s, 360 * s, 170 * s);
    case MapKindGeoService:
        return QRectF(0, 0, 256 * s, 256 * s);
    default:
        return QRectF(0, 0, 0, 0);
    }
}

QPointF COXTGraphicsSingletonCore::coordinateToScene(const QPointF &longitudeLatitude) const
{
    const QRectF r = sceneRect(MapKindCoordinate);
    // Scene y grows downwards while latitude grows upwards, hence the subtraction from 85. At zoom
    // 3, longitude 30 and latitude 60 give x = -1440 + 210 * 8 = 240 and y = -680 + 25 * 8 = -480.
    return QPointF(r.x() + (longitudeLatitude.x() + 180) * r.width() / 360,
                   r.y() + (85 - longitudeLatitude.y()) * r.height() / 170);
}

QPointF COXTGraphicsSingletonCore::sceneToCoordinate(const QPointF &scenePoint) const
{
    const QRectF r = sceneRect(MapKindCoordinate);
    // The same example backwards: 0.125 * (240 + 1440) - 180 = 30, and 85 - 0.125 * (-480 + 680) =
    // 60.
    return QPointF(360 / r.width() * (scenePoint.x() - r.x()) - 180,
                   85 - 170 / r.height() * (scenePoint.y() - r.y()));
}

QPointF COXTGraphicsSingletonCore::worldToScene(const QPointF &worldPoint) const
{
    const QRectF w = sceneRect(MapKindGeoService);
    // At geo-service zoom 4 the scene is 4096 wide, so world point (128, 128) goes to (2048,
    // 2048).
    return QPointF(worldPoint.x() * w.width() / 256, worldPoint.y() * w.height() / 256);
}

QPointF COXTGraphicsSingletonCore::sceneToWorld(const QPointF &scenePoint) const
{
    const QRectF w = sceneRect(MapKindGeoService);
    return QPointF(scenePoint.x() * 256 / w.width(), scenePoint.y() * 256 / w.height());
}

QPointF COXTGraphicsSingletonCore::rescaleToZoom(const QPointF &point, int newZoom, int oldZoom)
{
    const int to = clampedRescaleZoom(newZoom);
    const int from = clampedRescaleZoom(oldZoom);
    // The branch keeps the shift count from going negative, and the clamping above limits it to
    // 18. From zoom 4 to 6 the point is multiplied by 4; equal zooms take the division, by 1.
    if (to > from)
        return point * double(quint32(1) << (to - from));
    return point / double(quint32(1) << (from - to));
}

QPointF COXTGraphicsSingletonCore::offsetPoint(const QPointF &first, const QPointF &second, bool add)
{
    // With first the mouse point m and second the centre c, a step in moves m to 2m, and keeping
    // the distance c - m gives m + c. A step out moves it to m / 2, giving c - m / 2. For m = 100
    // and c = 300 the results are 400 and 250.
    if (add)
        return first + second;
    return (2 * second - first) / 2;
}

QString COXTGraphicsSingletonCore::stateFilePath()
{
    return OXTPlatform::joinPath(OXTPlatform::managerFolder(QStringLiteral("ManagerSettings")),
                                 QStringLiteral("GraphicsWidget"));
}

COXTGraphicsSingletonCore *COXTGraphicsSingletonCore::readStateFile(const QString &path)
{
    QByteArray bytes;
    if (readJsonFileBytes(path.isEmpty() ? stateFilePath() : path, bytes)) {
        // A file that reads but does not parse as this class falls through to the default, just
        // like a missing one.
        if (auto *stored = objectFromJsonAs<COXTGraphicsSingletonCore>(bytes, ReadCallAfterDeserialize))
            return stored;
    }
    return createDefault();
}

bool COXTGraphicsSingletonCore::writeStateFile(const COXTGraphicsSingletonCore *state, const QString &path)
{
    if (!state)
        return false;
    const QString file = path.isEmpty() ? stateFilePath() : path;
    // The folder may not exist on a first save; mkpath also succeeds when it is already there.
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    const QByteArray document = objectToJsonIndented(state);
    // An empty document counts as a failure and is never written, so it cannot replace a good
    // file.
    return !document.isEmpty() && OXTPlatform::writeFileAtomically(file, document);
}

void COXTGraphicsSingletonCore::createClassInfo()
{
    using C = COXTGraphicsSingletonCore;
    SClassInfo *info = newClassInfo<C>("COXTGraphicsSingletonCore");
    addProperty(info, "CurrentType", 1, &C::m_currentType, EChange::No);
    addProperty(info, "SimpleInfo", 2, &C::m_simpleInfo, EChange::No);
    addProperty(info, "CoordinateInfo", 3, &C::m_coordinateInfo, EChange::No);
    addProperty(info, "GeoServiceInfo", 4, &C::m_geoServiceInfo, EChange::No);
    registerClassInfo(info);
}

// Every class above that defines createClassInfo() has its line here, the base info ahead of those
// derived from it.
OXT_REGISTER_CLASS(COXTBaseGraphicsWidgetInfo)
OXT_REGISTER_CLASS(COXTSimpleGraphicsWidgetInfo)
OXT_REGISTER_CLASS(COXTCoordinatePixmap)
OXT_REGISTER_CLASS(COXTCoordinateGraphicsWidgetInfo)
OXT_REGISTER_CLASS(COXTGeoServiceGraphicsWidgetInfo)
OXT_REGISTER_CLASS(COXTGraphicsSingletonCore)

} // namespace OXTGui
