/*
 * Converts between degrees and a 256-unit Web-Mercator square, places locations on the built-in
 * map picture, and wraps one shared map state in a QObject that announces changes. Locations pass
 * from degrees to world units, then to fractions of the picture, then to the simple scene. Setters
 * compare the state before and after, and emit only on a difference. The instance starts without
 * per-map infos until load() replaces its state.
 */
#include "graphicssingleton.h"

#include <QtMath>

// The map's pictures live in this library's resources; Qt's initialiser must
// be named outside any namespace.
static void initMapResources()
{
    Q_INIT_RESOURCE(map);
}

namespace OXTGui {

namespace {

constexpr double Pi = 3.141592653589793;
constexpr double DegreesPerRadian = 57.29577951308232;
constexpr double WorldSize = 256.0;

constexpr double BuiltInMapWest = 19.0;
constexpr double BuiltInMapWidthDegrees = 172.0;
constexpr double BuiltInMapNorth = 83.0;

} // namespace

QPointF geoToMercator(const QPointF &longitudeLatitude)
{
    const double phi = longitudeLatitude.y() * Pi / 180;
    const double x = (longitudeLatitude.x() + 180) / 360 * WorldSize;
    // World y grows southwards: the equator gives 128, and about 85.05° N gives 0.
    const double y = (1 - std::log(std::tan(phi) + 1 / std::cos(phi)) / Pi) * 0.5 * WorldSize;
    return QPointF(x, y);
}

QRectF builtInMapWorldRect()
{
    // 172 / 360 * 256 is about 122.3 units. The square starts at x = 141.5, so its east edge,
    // about 263.8, lies past the world's own edge at 256.
    const double size = BuiltInMapWidthDegrees / 360 * WorldSize;
    return QRectF(geoToMercator(QPointF(BuiltInMapWest, BuiltInMapNorth)), QSizeF(size, size));
}

QPointF builtInMapFraction(const QPointF &longitudeLatitude)
{
    // West of the picture's west edge counts as east of the antimeridian.
    double longitude = longitudeLatitude.x();
    // Longitude -170 becomes 190, which falls at (190 - 19) / 172 = 0.994 of the width; unshifted
    // it would land left of the picture.
    if (longitude < BuiltInMapWest)
        longitude += 360;
    const QRectF world = builtInMapWorldRect();
    const QPointF point = geoToMercator(QPointF(longitude, longitudeLatitude.y()));
    return QPointF((point.x() - world.left()) / world.width(), (point.y() - world.top()) / world.height());
}

QPointF mercatorToGeo(const QPointF &worldPoint)
{
    const double longitude = worldPoint.x() * (1 / WorldSize) * 360 - 180;
    // Undoes geoToMercator: y = 128 gives n = 0 and latitude 0, y = 0 gives n = Pi and about
    // 85.05°.
    const double n = Pi - worldPoint.y() * 2 * Pi * (1 / WorldSize);
    const double latitude = std::atan((std::exp(n) - std::exp(-n)) * 0.5) * DegreesPerRadian;
    return QPointF(longitude, latitude);
}

CGraphicsSingleton *CGraphicsSingleton::s_instance = nullptr;

CGraphicsSingleton *CGraphicsSingleton::instance()
{
    if (!s_instance)
        s_instance = new CGraphicsSingleton;
    return s_instance;
}

void CGraphicsSingleton::destroyInstance()
{
    delete s_instance;
    // Cleared so that a later instance() builds a new object instead of returning the deleted one.
    s_instance = nullptr;
}

CGraphicsSingleton::CGraphicsSingleton()
    : m_state(new OXTGui::COXTGraphicsSingletonCore)
{
    initMapResources();
}

CGraphicsSingleton::~CGraphicsSingleton()
{
    delete m_state;
}

void CGraphicsSingleton::load(const QString &path)
{
    // The new state is read before the old one goes. Pointers taken earlier from state() or
    // coordinatePixmap() dangle afterwards, and no change signal is emitted.
    OXTGui::COXTGraphicsSingletonCore *loaded = OXTGui::COXTGraphicsSingletonCore::readStateFile(path);
    delete m_state;
    m_state = loaded;
}

void CGraphicsSingleton::save(const QString &path) const
{
    OXTGui::COXTGraphicsSingletonCore::writeStateFile(m_state, path);
}

void CGraphicsSingleton::setCurrentType(int type)
{
    const int old = m_state->currentType();
    m_state->setCurrentType(type);
    // Emitted after storing, so slots that query this object already see the new kind.
    if (type != old)
        emit signalChangeGraphicsWidgetType(type, old);
}

void CGraphicsSingleton::setGeoServiceMapType(int mapType)
{
    const int old = m_state->geoServiceMapType();
    m_state->setGeoServiceMapType(mapType);
    // Read back because the state drops the value when it has no geo-service info; then nothing
    // changed and nothing is emitted.
    const int stored = m_state->geoServiceMapType();
    if (stored != old)
        emit signalChangeGeoServiceMapType(stored, old);
}

bool CGraphicsSingleton::simpleSceneOfLocation(const QPointF &longitudeLatitude, QPointF &scenePoint) const
{
    if (simplePixmapPath() != COXTGraphicsSingletonCore::builtInSimplePixmapPath())
        return false;
    const QPointF fraction = builtInMapFraction(longitudeLatitude);
    if (fraction.x() < 0 || fraction.x() > 1 || fraction.y() < 0 || fraction.y() > 1)
        return false;
    const QRectF scene = sceneRect(SimpleType);
    // At simple zoom 2 the scene is 1200 by 1200, so fractions (0.5, 0.25) give (600, 300). On the
    // false returns above scenePoint is left untouched.
    scenePoint = QPointF(scene.left() + fraction.x() * scene.width(), scene.top() + fraction.y() * scene.height());
    return true;
}

} // namespace OXTGui
