/*
 * Fills a device's six member objects to match its device type, manages their ownership and
 * registers its properties. After deserialization each complete step creates one object, and only
 * where the pointer is still null, so objects already present are kept. The setters replace an
 * object, while takeArchiveState releases one without deleting it. The device type has to be set
 * before the complete steps run, because a later setDeviceType leaves the objects already made as
 * they are.
 */
#include "device.h"

#include "model/archivestate.h"
#include "connectioninfo.h"
#include "kernelinfo.h"
#include "properties.h"
#include "states.h"
#include "kvt80serialnumber.h"

namespace OXTCore {

namespace {

// Type 3 (DeviceTypeKvt80Model14VC) is not counted here, so completeDeviceState gives it a plain
// COXTBaseDeviceState.
bool isKvt80Type(int type)
{
    return type == DeviceTypeKvt80Model7 || type == DeviceTypeKvt80Model14 || type == DeviceTypePortableMemoryUnit;
}

bool isVideoregType(int type)
{
    return type == DeviceTypeVideoreg10 || type == DeviceTypeVideoreg11;
}

} // namespace

COXTDevice::~COXTDevice()
{
    deleteOwnedProperties(ClassID);
}

// Running this again changes nothing while all six pointers are set. After takeArchiveState it
// creates a fresh archive state by type.
void COXTDevice::afterDeserialize()
{
    completeDeviceState();
    completeGeoState();
    completeArchiveState();
    completeConnectionInfo();
    completeKernelInfo();
    completeInterviewInfo();
}

void COXTDevice::completeDeviceState()
{
    if (m_deviceState)
        return;
    if (isKvt80Type(m_deviceType))
        m_deviceState = COXTKVT80DeviceState::createDefault();
    else if (isVideoregType(m_deviceType))
        m_deviceState = COXTBaseVideoregState::createDefault();
    else
        m_deviceState = COXTBaseDeviceState::createDefault();
}

void COXTDevice::completeGeoState()
{
    if (!m_geoState)
        m_geoState = new COXTBaseGeoState;
}

void COXTDevice::completeArchiveState()
{
    if (m_archiveState)
        return;
    // The portable memory unit shares the model 7 archive state, though completeKernelInfo gives
    // it a kernel class of its own. Type 3, unset and the video types fall through to the base
    // class.
    if (m_deviceType == DeviceTypeKvt80Model7 || m_deviceType == DeviceTypePortableMemoryUnit)
        m_archiveState = new COXTKVT80Model7ArchiveState;
    else if (m_deviceType == DeviceTypeKvt80Model14)
        m_archiveState = new COXTKVT80Model14ArchiveState;
    else
        m_archiveState = new COXTBaseArchiveState;
}

void COXTDevice::completeConnectionInfo()
{
    if (m_connectionInfo)
        return;
    // Only the two video types get a specialised connection; a KVT-80 device, for example type 1,
    // starts with the base class until setConnectionInfo supplies another.
    if (m_deviceType == DeviceTypeVideoreg10)
        m_connectionInfo = new COXTSSHConnectionInfo;
    else if (m_deviceType == DeviceTypeVideoreg11)
        m_connectionInfo = new COXTAPIConnectionInfo;
    else
        m_connectionInfo = new COXTBaseConnectionInfo;
}

void COXTDevice::completeKernelInfo()
{
    if (m_kernelInfo)
        return;
    switch (m_deviceType) {
    case DeviceTypeKvt80Model7: m_kernelInfo = new COXTKVT80Model7KernelInfo; break;
    case DeviceTypeKvt80Model14: m_kernelInfo = new COXTKVT80Model14KernelInfo; break;
    case DeviceTypePortableMemoryUnit: m_kernelInfo = new COXTPortableMemoryUnitKernelInfo; break;
    case DeviceTypeVideoreg10: m_kernelInfo = new COXTVideoreg10KernelInfo; break;
    case DeviceTypeVideoreg11: m_kernelInfo = new COXTVideoreg11KernelInfo; break;
    // Catches 0, 3 and unknown numbers, so the pointer is not left null.
    default: m_kernelInfo = new COXTBaseKernelInfo; break;
    }
}

void COXTDevice::completeInterviewInfo()
{
    if (!m_interviewInfo)
        m_interviewInfo = new COXTBaseInterviewInfo;
}

void COXTDevice::setDeviceState(COXTBaseDeviceState *state) { replaceOwned(m_deviceState, state); }
void COXTDevice::setGeoState(COXTBaseGeoState *state) { replaceOwned(m_geoState, state); }
void COXTDevice::setArchiveState(COXTBaseArchiveState *state) { replaceOwned(m_archiveState, state); }
void COXTDevice::setConnectionInfo(COXTBaseConnectionInfo *info) { replaceOwned(m_connectionInfo, info); }
void COXTDevice::setKernelInfo(COXTBaseKernelInfo *info) { replaceOwned(m_kernelInfo, info); }
void COXTDevice::setInterviewInfo(COXTBaseInterviewInfo *info) { replaceOwned(m_interviewInfo, info); }

COXTBaseArchiveState *COXTDevice::takeArchiveState()
{
    COXTBaseArchiveState *state = m_archiveState;
    // The pointer is cleared without a delete, so neither the destructor nor a later
    // setArchiveState can free an object the caller now owns.
    m_archiveState = nullptr;
    return state;
}

void COXTDevice::createClassInfo()
{
    using D = COXTDevice;
    SClassInfo *info = newClassInfo<D>("COXTDevice");
    addProperty(info, "SubDivisionGuid", SubDivisionGuidPropertyId, &D::m_subDivisionGuid, EChange::Yes);
    addProperty(info, "DeviceType", 40, &D::m_deviceType, EChange::No);
    addProperty(info, "DeviceState", 44, &D::m_deviceState, EChange::No);
    addProperty(info, "GeoState", 48, &D::m_geoState, EChange::No);
    addProperty(info, "ArchiveState", 52, &D::m_archiveState, EChange::No);
    addProperty(info, "ConnectionInfo", 56, &D::m_connectionInfo, EChange::No);
    addProperty(info, "KernelInfo", 60, &D::m_kernelInfo, EChange::No);
    addProperty(info, "InterviewInfo", 64, &D::m_interviewInfo, EChange::No);
    addProperty(info, "AddDateTime", 68, &D::m_addDateTime, EChange::No);
    addProperty(info, "LastDtSendArchiveToOracle", 96, &D::m_lastDtSendArchiveToOracle, EChange::No);
    addProperty(info, "LastDtSendArchiveToSQLite", 100, &D::m_lastDtSendArchiveToSQLite, EChange::No);
    addProperty(info, "DeviceName", DeviceNamePropertyId, &D::m_deviceName, EChange::Yes);
    addProperty(info, "DeviceDescription", DeviceDescriptionPropertyId, &D::m_deviceDescription, EChange::Yes);
    addProperty(info, "Hiden", HidenPropertyId, &D::m_hiden, EChange::Yes);
    registerClassInfo(info);
}

OXT_REGISTER_CLASS(COXTDevice)

namespace {
const int s_deviceTypeMetaType = qRegisterMetaType<EDeviceType>("EDeviceType");
} // namespace

QString noteNameOf(const COXTDevice *device)
{
    if (!device)
        return QString();
    const auto *state = objectCast<COXTKVT80DeviceState>(device->deviceState());
    const COXTKVT80SerialNumber *serial = state ? state->serialNumber() : nullptr;
    const QByteArray words = serial ? serial->toByteArray() : QByteArray();
    // True only when some byte is not zero: bytes 00 00 1A 00 hold 3 zeros out of 4, so the hex
    // form is used. Four zero bytes give 4 against 4, and an empty array, also the result for a
    // missing serial, gives 0 against 0; both go on to the device name. Passing the test therefore
    // means serial is not null.
    if (words.count('\0') != words.size())
        return serial->toUpperHex();
    return device->deviceName();
}

} // namespace OXTCore
