/*
 * Registers an accepted new device with the front system of its connection, places it on the maps
 * and sends its add message. sendNewDevice() makes every check that can refuse the device before
 * it sends, and calls placeNewFrontDevice() in between. The positions depend on the zooms and
 * scene rectangles that the map singleton reports at that moment.
 */
#include "newdevice.h"

#include <QtGlobal>

#include <memory>

#include "clientconnection.h"
#include "connectionholder.h"
#include "devconfig/formaddchangedevice.h"
#include "model/device.h"
#include "model/message.h"
#include "model/states.h"
#include "state/connectionfrontsystems.h"
#include "state/frontsystem.h"
#include "state/graphicssingleton.h"

namespace OXTGui {

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;

namespace {

constexpr int kNearZoomLimit = 10;

// Moved right and up beside its mapped point, kept inside the scene.
QPointF besideInScene(const QPointF &point, int zoom, const QRectF &scene)
{
    const double step = zoom > kNearZoomLimit ? 60.0 : 30.0;
    // With a scene from 0 to 1000 both ways and zoom 12, the point (970, 40) moves to (1030, -20)
    // and is brought back to (1000, 0).
    const double x = qMin(qMax(scene.left(), point.x() + step), scene.right());
    const double y = qMin(qMax(scene.top(), point.y() - step), scene.bottom());
    return QPointF(x, y);
}

} // namespace

void placeNewFrontDevice(COXTBaseFrontGraphicsState *state, const QPointF &longitudeLatitude, int iconIndex)
{
    const CGraphicsSingleton *map = CGraphicsSingleton::instance();
    const QPointF centre = map->sceneRect(MapKindSimple).center();
    state->setXSimpleType(centre.x());
    state->setYSimpleType(centre.y());
    const QPointF coordinate = besideInScene(map->coordinateToScene(longitudeLatitude), map->zoom(MapKindCoordinate),
                                             map->sceneRect(MapKindCoordinate));
    state->setXCoordinateType(coordinate.x());
    state->setYCoordinateType(coordinate.y());
    // The web map's scene takes Mercator coordinates, so the location is projected first.
    const QPointF web = besideInScene(map->worldToScene(geoToMercator(longitudeLatitude)),
                                      map->zoom(MapKindGeoService), map->sceneRect(MapKindGeoService));
    state->setXGeoServiceType(web.x());
    state->setYGeoServiceType(web.y());
    state->setIconIndex(iconIndex);
}

QUuid sendNewDevice(CFormAddChangeDevice &form)
{
    CClientConnection *connection = CClientConnectionHolder::instance()->getConnection(form.getServerConnectionGuid());
    if (!connection || connection->state() != CClientConnection::Connected)
        return QUuid();
    const std::unique_ptr<OXTCore::COXTMessage> message(form.createMessage());
    if (!message || message->objectCount() == 0)
        return QUuid();
    const auto *device = OXTCore::objectCast<OXTCore::COXTDevice>(message->object(0));
    if (!device || !device->geoState())
        return QUuid();
    COXTFrontSystem *frontSystem = frontSystemOf(connection);
    if (!frontSystem)
        return QUuid();
    std::unique_ptr<COXTFrontDevice> frontDevice(COXTFrontDevice::create(device->objectGuid()));
    if (!frontDevice || !frontDevice->graphicsState())
        return QUuid();
    COXTBaseFrontGraphicsState *state = frontDevice->graphicsState();
    if (!frontSystem->addFrontDevice(frontDevice.get()))
        return QUuid();
    // The front system owns the device once it has accepted it; a refused one is deleted by the
    // unique_ptr. The state was fetched earlier because frontDevice is empty from here on.
    frontDevice.release();
    placeNewFrontDevice(state, device->geoState()->location(), form.getIconIndex());
    // The message is only lent: it is deleted at return, after the GUID has been read from device.
    connection->sendMessage(message.get());
    return device->objectGuid();
}

} // namespace OXTGui
