#pragma once

// What the map widget's source files share: the mirror of one connection
// held for reading, the ids of the classes and properties it follows, and
// small lookups on its items.

#include <optional>

#include <QGraphicsScene>
#include <QPointF>
#include <QString>
#include <QUuid>
#include <QVariant>

#include "clientconnection.h"
#include "connectionholder.h"
#include "graphicsitems.h"
#include "mirrorlocker.h"
#include "model/device.h"
#include "model/geoobjectsholder.h"
#include "model/interactionaccountregistry.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"
#include "state/connectionfrontsystems.h"
#include "state/frontsystem.h"

namespace OXTGui {
namespace MapShared {

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTClient::CMirrorLocker;
using namespace OXTCore;

constexpr double RowHeight = 36.0;
// Room kept between an arranged card and the edge of the visible area.
constexpr double CardMargin = 3.0;
constexpr double LinkZValue = 1000.0;
constexpr double MarkerZValue = 2000.0;
constexpr double ZStep = 0.000001;

// A connection's mirror held for reading for the scope; everything is null
// when the connection, its lock, its system or its front system is missing,
// or, when asked for, when it is not connected.
class CMapMirror
{
public:
    CMapMirror(const QUuid &connectionGuid, bool requireConnected)
    {
        CClientConnection *connection = CClientConnectionHolder::instance()->getConnection(connectionGuid);
        if (!connection || (requireConnected && connection->state() != CClientConnection::Connected))
            return;
        m_locker.emplace(connection->interactionGuid(), CMirrorLocker::EMode::Read);
        OXTClient::CClientSharedDataStorage *storage = m_locker->storage();
        m_connection = connection;
        m_system = storage ? storage->system() : nullptr;
        m_frontSystem = frontSystemOf(connection);
    }

    bool isValid() const { return m_system && m_frontSystem; }
    CClientConnection *connection() const { return m_connection; }
    COXTSystem *system() const { return m_system; }
    COXTFrontSystem *frontSystem() const { return m_frontSystem; }
    void release() { m_locker.reset(); }

private:
    std::optional<CMirrorLocker> m_locker;
    CClientConnection *m_connection = nullptr;
    COXTSystem *m_system = nullptr;
    COXTFrontSystem *m_frontSystem = nullptr;
};

inline bool isConnected(const QUuid &connectionGuid)
{
    CClientConnection *connection = CClientConnectionHolder::instance()->getConnection(connectionGuid);
    return connection && connection->state() == CClientConnection::Connected;
}

inline bool hasRight(const QUuid &connectionGuid, int operation)
{
    CClientConnection *connection = CClientConnectionHolder::instance()->getConnection(connectionGuid);
    return connection && CInteractionAccountRegistry::instance()->hasAccess(connection->interactionGuid(), operation);
}

inline COXTBaseFrontGraphicsState *frontGraphicsState(const COXTFrontSystem *frontSystem, const QUuid &deviceGuid)
{
    const COXTFrontDevice *frontDevice = frontSystem ? frontSystem->frontDevice(deviceGuid) : nullptr;
    return frontDevice ? frontDevice->graphicsState() : nullptr;
}

inline bool isLocated(const QPointF &location)
{
    return location != QPointF(0, 0);
}

inline bool toGuid(const QVariant &value, QUuid &guid)
{
    QVariant copy = value;
    if (!copy.isValid() || !copy.convert(QMetaType::QUuid))
        return false;
    guid = copy.toUuid();
    return true;
}

inline QString brigadeNameOf(const COXTSystem *system, const COXTDevice *device, const COXTKVT80DeviceState *state)
{
    const COXTSubdivision *subdivision =
        system->stuffHolder() ? system->stuffHolder()->findSubdivision(device->subDivisionGuid()) : nullptr;
    if (!subdivision)
        return QString();
    bool found = false;
    QUuid holder;
    QUuid brigade;
    return subdivision->brigadeNameByCode(state->brigadeCode(), found, holder, brigade);
}

inline void geoNamesOf(const COXTSystem *system, const COXTKVT80DeviceState *state, QString &field, QString &cluster,
                QString &well)
{
    if (system->geoObjectsHolder())
        system->geoObjectsHolder()->geoNamesByCodes(state->fieldCode(), state->clusterCode(), state->wellCode(),
                                                     field, cluster, well);
}

// Repaints the union of the card's rectangles before and after a text change.
template <typename Change>
void changeCardText(CDeviceGraphicsItem *card, Change change)
{
    const QRectF before = card->mapRectToScene(card->boundingRect());
    change();
    card->textsChanged();
    const QRectF after = card->mapRectToScene(card->boundingRect());
    if (QGraphicsScene *scene = card->scene())
        scene->update(before.united(after));
}

// Which device a card, a marker or (when asked for) a device line shows;
// null for any other item.
inline const CGraphicsItemIdentificationInfoBase *deviceOf(QGraphicsItem *item, bool withLinkLine = true)
{
    if (CDeviceGraphicsItem *card = deviceGraphicsItemCast(item))
        return card;
    if (CDevicePositionGraphicsItem *marker = devicePositionGraphicsItemCast(item))
        return marker;
    if (CDeviceLinkGraphicsItem *line = withLinkLine ? deviceLinkGraphicsItemCast(item) : nullptr)
        return line;
    return nullptr;
}

inline QString geoText(double degrees)
{
    return QString::number(degrees);
}


} // namespace MapShared
} // namespace OXTGui
