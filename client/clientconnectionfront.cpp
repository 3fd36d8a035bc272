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

void CClientConnection::addFrontDevices(const QVector<QUuid> &devices)
{
    // Read under the lock and told after it: a receiver reads the mirror
    // again.
    QVector<QPair<QUuid, int>> placed;
    {
        CMirrorLocker mirror(m_interactionGuid, CMirrorLocker::EMode::Read);
        const OXTCore::COXTSystem *system = mirror.storage() ? mirror.storage()->system() : nullptr;
        for (int i = 0; system && i < devices.size(); ++i) {
            const OXTCore::COXTDevice *device = system->device(devices.at(i));
            if (device && device->geoState())
                placed.append({devices.at(i), device->deviceType()});
        }
    }
    for (const QPair<QUuid, int> &device : qAsConst(placed)) {
        IFrontSystems *frontSystems = IFrontSystems::instance();
        if (!frontSystems || frontSystems->addFrontDevice(m_interactionGuid, device.first, device.second))
            emit signalDispatcherAddedDevice(device.first);
    }
}

void CClientConnection::slotDispatcherDeletedDevice(const QUuid &deviceGuid)
{
    IFrontSystems *frontSystems = IFrontSystems::instance();
    if (frontSystems && !frontSystems->removeFrontDevice(m_interactionGuid, deviceGuid))
        return;
    emit signalDispatcherDeletedDevice(deviceGuid);
}

} // namespace OXTClient
