#pragma once

#include "object.h"

#include <QMap>
#include <QUuid>

namespace OXTCore {

class COXTDevice;
class COXTGeoObjectsHolder;
class COXTKVT80DeviceCandidate;
class COXTStuffHolder;

// The configured devices and the instruments that connected but are not
// configured yet, each keyed by its ObjectGuid.
class COXTDeviceHolder : public COXTObject
{
    OXT_OBJECT(COXTDeviceHolder, 24, 1)

public:
    ~COXTDeviceHolder() override;

    const QMap<QUuid, COXTDevice *> &devices() const { return m_devices; }
    COXTDevice *device(const QUuid &guid) const { return m_devices.value(guid, nullptr); }
    // Takes ownership; a different device held under the same GUID is deleted.
    void insertDevice(COXTDevice *device);
    // Removes the entry without deleting the device; the caller owns it then.
    COXTDevice *takeDevice(const QUuid &guid) { return m_devices.take(guid); }

    const QMap<QUuid, COXTKVT80DeviceCandidate *> &kvt80DeviceCandidates() const { return m_kvt80DeviceCandidates; }
    // Candidates are keyed by the GUID of the instrument's conversation
    // (IntercationGuid): one instrument connection has at most one.
    COXTKVT80DeviceCandidate *deviceCandidate(const QUuid &interactionGuid) const
    {
        return m_kvt80DeviceCandidates.value(interactionGuid, nullptr);
    }
    // Takes ownership under the candidate's IntercationGuid; a different
    // candidate of the same conversation is deleted.
    void insertDeviceCandidate(COXTKVT80DeviceCandidate *candidate);
    COXTKVT80DeviceCandidate *takeDeviceCandidate(const QUuid &interactionGuid)
    {
        return m_kvt80DeviceCandidates.take(interactionGuid);
    }
    // Hands every candidate over to the caller and empties the map.
    QMap<QUuid, COXTKVT80DeviceCandidate *> takeDeviceCandidates();

    bool hasDevicesOfSubdivision(const QUuid &subdivisionGuid) const;
    // A candidate whose serial number has that 64-bit form; one without a serial never matches.
    bool hasDeviceCandidate(quint64 serial) const;
    // A device reached through the instrument listener by that net address.
    bool isAddressInUse(quint32 netAddress) const;
    // A device reached through the instrument listener by that serial number.
    bool isSerialInUse(quint64 serial) const;

private:
    QMap<QUuid, COXTDevice *> m_devices;
    QMap<QUuid, COXTKVT80DeviceCandidate *> m_kvt80DeviceCandidates;
};

// The root of a project tree: directory and devices.
class COXTSystem : public COXTObject
{
    OXT_OBJECT(COXTSystem, 7, 1)

public:
    ~COXTSystem() override;

    // A root with the default directory and an empty device holder.
    static COXTSystem *createDefault();

    // Fills in the holders that were not read.
    void afterDeserialize() override;

    // The device with that GUID, or null (also without a device holder).
    COXTDevice *device(const QUuid &deviceGuid) const;
    // Removes the entry without deleting the device; the caller deletes it.
    void removeDevice(const QUuid &deviceGuid);

    // The setters take ownership and delete the holder held before.
    COXTGeoObjectsHolder *geoObjectsHolder() const { return m_geoObjectsHolder; }
    void setGeoObjectsHolder(COXTGeoObjectsHolder *holder);
    COXTStuffHolder *stuffHolder() const { return m_stuffHolder; }
    void setStuffHolder(COXTStuffHolder *holder);
    COXTDeviceHolder *deviceHolder() const { return m_deviceHolder; }
    void setDeviceHolder(COXTDeviceHolder *holder);

private:
    COXTGeoObjectsHolder *m_geoObjectsHolder = nullptr;
    COXTStuffHolder *m_stuffHolder = nullptr;
    COXTDeviceHolder *m_deviceHolder = nullptr;
};

} // namespace OXTCore
