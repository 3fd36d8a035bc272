#pragma once

#include <QPointF>
#include <QRectF>

#include "shell/mapviewstate.h"

namespace OXTGui {

// Degrees (x longitude, y latitude) to the 256-unit Web-Mercator world of
// zoom 0.
QPointF geoToMercator(const QPointF &longitudeLatitude);

// The least of the map view's process-wide state that the main window needs:
// the map state, loaded from and saved to its file (ManagerSettings/
// GraphicsWidget). The map view itself replaces this class.
class CGraphicsSingleton
{
public:
    // Created on first use with a default state (GUI thread, no lock).
    static CGraphicsSingleton *instance();
    static void destroyInstance();

    // Replaces the state with the stored one (the default when there is none).
    void load();
    // False when nothing was written.
    bool save() const;
    OXTGui::COXTGraphicsSingletonCore *core() const { return m_core; }

    // The map kinds' scenes and zooms, and the conversions onto them.
    int zoom(int type) const { return m_core->zoom(type); }
    QRectF sceneRect(int type) const { return m_core->sceneRect(type); }
    QPointF coordinateToScene(const QPointF &longitudeLatitude) const
    {
        return m_core->coordinateToScene(longitudeLatitude);
    }
    QPointF worldToScene(const QPointF &worldPoint) const { return m_core->worldToScene(worldPoint); }

private:
    CGraphicsSingleton();
    ~CGraphicsSingleton();

    OXTGui::COXTGraphicsSingletonCore *m_core = nullptr;
};

} // namespace OXTGui
