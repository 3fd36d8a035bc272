/*
 * Looks a device up in the shared storage under its read lock and copies out the two strings that
 * locate its media files, so the caller needs no lock to use them.
 */
#include "devicemediafolder.h"

#include <QReadLocker>
#include <QReadWriteLock>

#include "kernels/kvt80baseresponceanalyzer.h"
#include "model/device.h"
#include "model/kvt80serialnumber.h"
#include "model/shareddatastorage.h"
#include "model/states.h"
#include "model/system.h"

namespace OXTServer {

using namespace OXTCore;

bool deviceMediaFolder(const QUuid &deviceGuid, SDeviceMediaFolder &folder)
{
    QReadLocker locker(CServerSharedDataStorage::lock());
    const COXTSystem *system = CServerSharedDataStorage::instance()->system();
    const COXTDevice *device = system ? system->device(deviceGuid) : nullptr;
    const auto *state = device ? objectCast<COXTKVT80DeviceState>(device->deviceState()) : nullptr;
    // Tested before the folder is written: a false result leaves it as the caller passed it.
    if (!state || !state->serialNumber())
        return false;
    folder.root = CKVT80BaseResponceAnalyzer::mediaRoot();
    folder.serialHex = state->serialNumber()->toUpperHex();
    return true;
}

} // namespace OXTServer
