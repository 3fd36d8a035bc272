/*
 * Keeps one map state for the whole process and converts geographic points to map points. The
 * singleton owns its core, starts it with defaults, and swaps it for the stored one on load();
 * save() writes the current one out.
 */
#include "graphicssingleton.h"

#include <QtMath>

namespace OXTGui {

using OXTGui::COXTGraphicsSingletonCore;

namespace {
CGraphicsSingleton *s_instance = nullptr;
}

// Longitude maps linearly and latitude by the Mercator formula, with y growing southwards.
// Longitude 0, latitude 0 gives (128, 128). Latitudes beyond about 85.05 degrees fall outside 0 to
// 256.
QPointF geoToMercator(const QPointF &longitudeLatitude)
{
    const double latitude = qDegreesToRadians(longitudeLatitude.y());
    const double x = (longitudeLatitude.x() + 180.0) / 360.0 * 256.0;
    const double y = (1.0 - std::log(std::tan(latitude) + 1.0 / std::cos(latitude)) / M_PI) / 2.0 * 256.0;
    return QPointF(x, y);
}

CGraphicsSingleton *CGraphicsSingleton::instance()
{
    if (!s_instance)
        s_instance = new CGraphicsSingleton;
    return s_instance;
}

// Does not save. Clearing the pointer lets a later instance() start again with a default state.
void CGraphicsSingleton::destroyInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

CGraphicsSingleton::CGraphicsSingleton()
    : m_core(COXTGraphicsSingletonCore::createDefault())
{
}

CGraphicsSingleton::~CGraphicsSingleton()
{
    delete m_core;
}

void CGraphicsSingleton::load()
{
    // The old core is deleted, so pointers taken from core() before this call must not be used
    // after it.
    COXTGraphicsSingletonCore *stored = COXTGraphicsSingletonCore::readStateFile();
    delete m_core;
    m_core = stored;
}

bool CGraphicsSingleton::save() const
{
    return COXTGraphicsSingletonCore::writeStateFile(m_core);
}

} // namespace OXTGui
