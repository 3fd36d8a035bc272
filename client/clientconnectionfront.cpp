// The connection's share of the manager shell's display state: the front
// system of the mirrored server system, loaded after login and saved when
// the conversation ends.

#include "clientconnection.h"

#include "mirrorlocker.h"
#include "model/device.h"
#include "model/system.h"
#include "state/frontsystem.h"
#include "state/frontsystemsregistry.h"

namespace OXTClient {

using OXTGui::CFrontSystemsRegistry;
using OXTGui::COXTFrontDevice;
using OXTGui::COXTFrontSystem;

OXTGui::COXTFrontSystem *CClientConnection::frontSystem() const
{
    return CFrontSystemsRegistry::instance()->frontSystem(m_interactionGuid);
}

void CClientConnection::loadFrontSystem()
{
    CMirrorLocker mirror(m_interactionGuid, CMirrorLocker::EMode::Read);
    const OXTCore::COXTSystem *system = mirror.storage() ? mirror.storage()->system() : nullptr;
    CFrontSystemsRegistry::instance()->loadFrontSystem(m_interactionGuid, system);
}

void CClientConnection::saveFrontSystem(bool drop)
{
    CFrontSystemsRegistry::instance()->saveFrontSystem(m_interactionGuid, drop);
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
    COXTFrontSystem *front = frontSystem();
    if (!front)
        return;
    if (front->frontDevice(deviceGuid)) {
        emit signalDispatcherAddedDevice(deviceGuid);
        return;
    }
    if (front->addNewFrontDevice(deviceGuid, deviceType))
        emit signalDispatcherAddedDevice(deviceGuid);
}

void CClientConnection::slotDispatcherDeletedDevice(const QUuid &deviceGuid)
{
    COXTFrontSystem *front = frontSystem();
    if (!front)
        return;
    COXTFrontDevice *frontDevice = front->frontDevice(deviceGuid);
    if (frontDevice) {
        front->removeFrontDevice(deviceGuid);
        delete frontDevice;
    }
    emit signalDispatcherDeletedDevice(deviceGuid);
}

} // namespace OXTClient
