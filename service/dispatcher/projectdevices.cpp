/*
 * A device and its full archive state are paired through the key stored in the device, which
 * insertion creates and removal uses to find the state.
 */
#include "projectdevices.h"

#include "model/archivestate.h"
#include "model/archivestateholder.h"
#include "model/device.h"
#include "model/devicetypes.h"
#include "model/system.h"

namespace OXTServer {

using namespace OXTCore;

// Types not listed get the base state; the caller owns the result.
COXTBaseArchiveState *newFullArchiveState(int deviceType)
{
    switch (deviceType) {
    case DeviceTypeKvt80Model14:
    case DeviceTypeKvt80Model14VC:
        return new COXTKVT80Model14ArchiveState;
    case DeviceTypeKvt80Model7:
    case DeviceTypePortableMemoryUnit:
        return new COXTKVT80Model7ArchiveState;
    default:
        return new COXTBaseArchiveState;
    }
}

void insertDeviceWithNewArchiveState(COXTDeviceHolder *holder, COXTArchiveStateHolder *states, COXTDevice *device)
{
    const QUuid key = QUuid::createUuid();
    device->setArchiveStateGuid(key);
    COXTBaseArchiveState *full = newFullArchiveState(device->deviceType());
    // The full state takes over the object guid of the state the device came with, so both carry
    // one identity.
    if (device->archiveState())
        full->setObjectGuid(device->archiveState()->objectGuid());
    states->insertArchiveState(key, full);
    holder->insertDevice(device);
}

void removeDeviceWithArchiveState(COXTSystem *system, COXTArchiveStateHolder *states, const QUuid &deviceGuid)
{
    COXTDevice *device = system->device(deviceGuid);
    if (!device)
        return;
    // The key is read from the device, so this must precede its deletion.
    states->removeArchiveState(device->archiveStateGuid());
    system->removeDevice(deviceGuid);
    delete device;
}

} // namespace OXTServer
