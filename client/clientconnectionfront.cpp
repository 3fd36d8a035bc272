// The connection's share of the manager shell's display state: the front
// system of the mirrored server system, loaded after login and saved when
// the conversation ends.

#include "clientconnection.h"

#include "mirrorlocker.h"
#include "model/device.h"
#include "model/system.h"
#include "shell/deviceicons.h"
#include "shell/frontsystem.h"
#include "shell/frontsystemsregistry.h"

namespace OXTClient {

using OXTCore::CFrontSystemsRegistry;
using OXTCore::CMirrorLocker;
using OXTCore::COXTFrontDevice;
using OXTCore::COXTFrontSystem;

OXTCore::COXTFrontSystem *CClientConnection::frontSystem() const
{
    return CFrontSystemsRegistry::instance()->frontSystem(m_interactionGuid);
}

void CClientConnection::loadFrontSystem()
{
    CMirrorLocker mirror(m_interactionGuid, CMirrorLocker::EMode::Read);
    const OXTCore::COXTSystem *system = mirror.storage() ? mirror.storage()->system() : nullptr;
    if (!system)
        return;
    COXTFrontSystem *front = CFrontSystemsRegistry::readFrontSystemFile(system->objectGuid());
    front->synchronizeDevices(system);
    CFrontSystemsRegistry::instance()->insertFrontSystem(m_interactionGuid, front);
}

// The file is replaced atomically; with drop the front system goes whether
// or not it could be written.
void CClientConnection::saveFrontSystem(bool drop)
{
    CFrontSystemsRegistry *registry = CFrontSystemsRegistry::instance();
    COXTFrontSystem *front = registry->frontSystem(m_interactionGuid);
    if (!front)
        return;
    CFrontSystemsRegistry::writeFrontSystemFile(front);
    if (drop)
        registry->removeFrontSystem(m_interactionGuid);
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
    COXTFrontDevice *frontDevice = COXTFrontDevice::create(deviceGuid);
    if (!front->addFrontDevice(frontDevice)) {
        delete frontDevice;
        return;
    }
    if (OXTCore::COXTBaseFrontGraphicsState *graphics = frontDevice->graphicsState()) {
        graphics->setIconIndex(OXTCore::CDeviceIconsSingleton::instance()->iconIndex(deviceType));
        graphics->setPlacementPending(true);
        emit signalDispatcherAddedDevice(deviceGuid);
    }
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
