/*
 * Holds the root of a project tree and its device holder, which keeps configured devices apart
 * from instruments that are still candidates. The root owns three holders, and afterDeserialize
 * creates whichever of them are null, both for a fresh system and after reading one. The device
 * holder answers questions about its entries by scanning its maps, so each answer reflects their
 * state at the time of the call.
 */
#include "system.h"

#include "connectioninfo.h"
#include "device.h"
#include "devicecandidate.h"
#include "geoobjectsholder.h"
#include "kvt80serialnumber.h"
#include "properties.h"
#include "stuff.h"

namespace OXTCore {

namespace {

// The key is a parameter because devices are filed under their object GUID but candidates under
// the GUID of their conversation. Inserting the object already held under the key leaves it alive.
template <class T>
void insertOwned(QMap<QUuid, T *> &map, const QUuid &key, T *object)
{
    if (!object)
        return;
    T *previous = map.value(key, nullptr);
    if (previous != object)
        delete previous;
    map.insert(key, object);
}

// The device must not be null. Callers treat a null result as no match, so devices with another
// kind of connection are passed over.
const COXTKVT80TcpConnectionInfo *instrumentListenerInfo(const COXTDevice *device)
{
    return objectCast<COXTKVT80TcpConnectionInfo>(device->connectionInfo());
}

} // namespace

// ----------------------------------------------------------- device holder

COXTDeviceHolder::~COXTDeviceHolder()
{
    deleteOwnedProperties(ClassID);
}

void COXTDeviceHolder::insertDevice(COXTDevice *device)
{
    // The test must come before the call, since the key argument is read through the pointer.
    if (device)
        insertOwned(m_devices, device->objectGuid(), device);
}

void COXTDeviceHolder::insertDeviceCandidate(COXTKVT80DeviceCandidate *candidate)
{
    if (candidate)
        insertOwned(m_kvt80DeviceCandidates, candidate->intercationGuid(), candidate);
}

QMap<QUuid, COXTKVT80DeviceCandidate *> COXTDeviceHolder::takeDeviceCandidates()
{
    QMap<QUuid, COXTKVT80DeviceCandidate *> candidates;
    // The swap leaves the member map empty without deleting a candidate, so the caller has to
    // delete the returned objects.
    candidates.swap(m_kvt80DeviceCandidates);
    return candidates;
}

bool COXTDeviceHolder::hasDevicesOfSubdivision(const QUuid &subdivisionGuid) const
{
    for (const COXTDevice *device : m_devices) {
        // Only this exact GUID counts: a device in a child subdivision does not make its parent
        // match.
        if (device && device->subDivisionGuid() == subdivisionGuid)
            return true;
    }
    return false;
}

bool COXTDeviceHolder::hasDeviceCandidate(quint64 serial) const
{
    for (const COXTKVT80DeviceCandidate *candidate : m_kvt80DeviceCandidates) {
        if (candidate && candidate->serialNumber() && candidate->serialNumber()->toUInt64() == serial)
            return true;
    }
    return false;
}

bool COXTDeviceHolder::isAddressInUse(quint32 netAddress) const
{
    for (const COXTDevice *device : m_devices) {
        const COXTKVT80TcpConnectionInfo *info = device ? instrumentListenerInfo(device) : nullptr;
        // A device set to use its serial number does not occupy its net address: with address 5
        // and useSerialNumber on, isAddressInUse(5) skips it. isSerialInUse applies the opposite
        // test, so a device can match only one of the two.
        if (info && !info->useSerialNumber() && info->netAddress() == netAddress)
            return true;
    }
    return false;
}

bool COXTDeviceHolder::isSerialInUse(quint64 serial) const
{
    for (const COXTDevice *device : m_devices) {
        const COXTKVT80TcpConnectionInfo *info = device ? instrumentListenerInfo(device) : nullptr;
        if (info && info->useSerialNumber() && info->serialNumber() && info->serialNumber()->toUInt64() == serial)
            return true;
    }
    return false;
}

void COXTDeviceHolder::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTDeviceHolder>("COXTDeviceHolder");
    addProperty(info, "Devices", 24, &COXTDeviceHolder::m_devices, EChange::No);
    addProperty(info, "Kvt80DeviceCandidates", 28, &COXTDeviceHolder::m_kvt80DeviceCandidates, EChange::No);
    registerClassInfo(info);
}

// ------------------------------------------------------------------ system

COXTSystem::~COXTSystem()
{
    deleteOwnedProperties(ClassID);
}

COXTSystem *COXTSystem::createDefault()
{
    auto *system = new COXTSystem;
    // Nothing has been read at this point, so the fill-in step finds three null holders and
    // creates them all.
    system->afterDeserialize();
    return system;
}

void COXTSystem::afterDeserialize()
{
    // Only null holders are filled, so a holder that was read is kept and a second call changes
    // nothing.
    if (!m_geoObjectsHolder)
        m_geoObjectsHolder = COXTGeoObjectsHolder::createDefault();
    if (!m_stuffHolder)
        m_stuffHolder = COXTStuffHolder::createDefault();
    if (!m_deviceHolder)
        m_deviceHolder = new COXTDeviceHolder;
}

COXTDevice *COXTSystem::device(const QUuid &deviceGuid) const
{
    return m_deviceHolder ? m_deviceHolder->device(deviceGuid) : nullptr;
}

void COXTSystem::removeDevice(const QUuid &deviceGuid)
{
    // The pointer that takeDevice returns is dropped here, so a caller must fetch it through
    // device() beforehand to be able to delete it.
    if (m_deviceHolder)
        m_deviceHolder->takeDevice(deviceGuid);
}

void COXTSystem::setGeoObjectsHolder(COXTGeoObjectsHolder *holder) { replaceOwned(m_geoObjectsHolder, holder); }
void COXTSystem::setStuffHolder(COXTStuffHolder *holder) { replaceOwned(m_stuffHolder, holder); }
void COXTSystem::setDeviceHolder(COXTDeviceHolder *holder) { replaceOwned(m_deviceHolder, holder); }

void COXTSystem::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTSystem>("COXTSystem");
    addProperty(info, "GeoObjectsHolder", 24, &COXTSystem::m_geoObjectsHolder, EChange::No);
    addProperty(info, "StuffHolder", 28, &COXTSystem::m_stuffHolder, EChange::No);
    addProperty(info, "DeviceHolder", 32, &COXTSystem::m_deviceHolder, EChange::No);
    registerClassInfo(info);
}

OXT_REGISTER_CLASS(COXTDeviceHolder)
OXT_REGISTER_CLASS(COXTSystem)

} // namespace OXTCore
