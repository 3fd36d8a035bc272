// The connection's share of the manager's display state: the front system of
// the mirrored server system, loaded after login and saved when the
// conversation ends, through the implementation the manager registered.

#include "clientconnection.h"

#include "frontsystems.h"
#include "mirrorlocker.h"
#include "model/device.h"
#include "model/system.h"

namespace OXTClient {

void CClientConnection::loadFrontSystem()
{
    IFrontSystems *frontSystems = IFrontSystems::instance();
    if (!frontSystems)
        return;
    CMirrorLocker mirror(m_interactionGuid, CMirrorLocker::EMode::Read);
    const OXTCore::COXTSystem *system = mirror.storage() ? mirror.storage()->system() : nullptr;
    frontSystems->loadFrontSystem(m_interactionGuid, system);
}

void CClientConnection::saveFrontSystem(bool drop)
{
    if (IFrontSystems *frontSystems = IFrontSystems::instance())
        frontSystems->saveFrontSystem(m_interactionGuid, drop);
}

void CClientConnection::slotDispatcherAddedDevice(const QUuid &deviceGuid)
{
    int deviceType = 0;
    {
        CMirrorLocker mirror(m_interactionGuid, CMirrorLocker::EMode::Read);
        const OXTCore::COXTSystem *system = mirror.storage() ? mirror.storage()->system() : nullptr;
        const OXTCore::COXTDevice *device = system ? system->device(deviceGuid) : nullptr;
        if (!device || !device->geoState())
            return;
        deviceType = device->deviceType();
    }
    IFrontSystems *frontSystems = IFrontSystems::instance();
    if (!frontSystems || frontSystems->addFrontDevice(m_interactionGuid, deviceGuid, deviceType))
        emit signalDispatcherAddedDevice(deviceGuid);
}

void CClientConnection::slotDispatcherDeletedDevice(const QUuid &deviceGuid)
{
    IFrontSystems *frontSystems = IFrontSystems::instance();
    if (frontSystems && !frontSystems->removeFrontDevice(m_interactionGuid, deviceGuid))
        return;
    emit signalDispatcherDeletedDevice(deviceGuid);
}

} // namespace OXTClient
