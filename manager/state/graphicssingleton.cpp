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

} // namespace

QPointF geoToMercator(const QPointF &longitudeLatitude)
{
    const double phi = longitudeLatitude.y() * Pi / 180;
    const double x = (longitudeLatitude.x() + 180) / 360 * WorldSize;
    const double y = (1 - std::log(std::tan(phi) + 1 / std::cos(phi)) / Pi) * 0.5 * WorldSize;
    return QPointF(x, y);
}

QPointF mercatorToGeo(const QPointF &worldPoint)
{
    const double longitude = worldPoint.x() * (1 / WorldSize) * 360 - 180;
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
    if (type != old)
        emit signalChangeGraphicsWidgetType(type, old);
}

void CGraphicsSingleton::setGeoServiceMapType(int mapType)
{
    const int old = m_state->geoServiceMapType();
    m_state->setGeoServiceMapType(mapType);
    const int stored = m_state->geoServiceMapType();
    if (stored != old)
        emit signalChangeGeoServiceMapType(stored, old);
}

} // namespace OXTGui
