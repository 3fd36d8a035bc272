/*
 * Builds, completes and describes the state objects that hang on a device. A device state gets its
 * owned parts in one of two ways: createDefault makes them at once, while an object filled by the
 * reader gets the missing ones in afterDeserialize. Both paths use the same complete functions,
 * which create a part only where the pointer is null, so a part that was read is kept. Derived
 * classes finish the base's parts first and then their own.
 */
#include "states.h"

#include "camera.h"
#include "channel.h"
#include "kvt80serialnumber.h"
#include "properties.h"

namespace OXTCore {

// ------------------------------------------------------------- interview

COXTBaseInterviewInfo::COXTBaseInterviewInfo()
    : m_lastAvailableDateTime(QDateTime::currentDateTime())
{
}

// The named ids are those that change records use; Active and LastAvailableDateTime have theirs
// written as plain numbers.
void COXTBaseInterviewInfo::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTBaseInterviewInfo>("COXTBaseInterviewInfo");
    addProperty(info, "Available", AvailablePropertyId, &COXTBaseInterviewInfo::m_available, EChange::Yes);
    // EChange::No keeps change records from switching this, while it remains a registered
    // property.
    addProperty(info, "Active", 25, &COXTBaseInterviewInfo::m_active, EChange::No);
    addProperty(info, "GoodConnect", GoodConnectPropertyId, &COXTBaseInterviewInfo::m_goodConnect, EChange::Yes);
    addProperty(info, "Timeout", TimeoutPropertyId, &COXTBaseInterviewInfo::m_timeout, EChange::Yes);
    addProperty(info, "LastAvailableDateTime", 32, &COXTBaseInterviewInfo::m_lastAvailableDateTime, EChange::Yes);
    registerClassInfo(info);
}

// ---------------------------------------------------------- device state

COXTBaseDeviceState::~COXTBaseDeviceState()
{
    // Passes this class's own id. A derived destructor runs earlier with its own id, so each level
    // answers for the parts it declares.
    deleteOwnedProperties(ClassID);
}

COXTBaseDeviceState *COXTBaseDeviceState::createDefault()
{
    auto *state = new COXTBaseDeviceState;
    // The constructor leaves the pointer null, so this call is what makes channelHolder() usable
    // on a new state.
    state->completeMembers();
    return state;
}

void COXTBaseDeviceState::afterDeserialize()
{
    completeMembers();
}

void COXTBaseDeviceState::completeMembers()
{
    // Safe to repeat: a second call finds the pointer set and does nothing.
    if (!m_channelHolder)
        m_channelHolder = new COXTChannelHolder;
}

void COXTBaseDeviceState::setChannelHolder(COXTChannelHolder *holder)
{
    // Without this test, setting the holder already held would delete it and then store a dangling
    // pointer. A null holder is accepted and leaves the state without one.
    if (holder == m_channelHolder)
        return;
    delete m_channelHolder;
    m_channelHolder = holder;
}

void COXTBaseDeviceState::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTBaseDeviceState>("COXTBaseDeviceState");
    // The owned holder is closed to change records as a whole; the version below is open to them.
    addProperty(info, "ChannelHolder", 24, &COXTBaseDeviceState::m_channelHolder, EChange::No);
    addProperty(info, "Version", VersionPropertyId, &COXTBaseDeviceState::m_version, EChange::Yes);
    registerClassInfo(info);
}

// --------------------------------------------------------- KVT-80 state

COXTKVT80DeviceState::~COXTKVT80DeviceState()
{
    deleteOwnedProperties(ClassID);
}

COXTKVT80DeviceState *COXTKVT80DeviceState::createDefault()
{
    auto *state = new COXTKVT80DeviceState;
    // completeMembers is not virtual and knows only the channel holder, so the serial number needs
    // its own call.
    state->completeMembers();
    state->completeSerialNumber();
    return state;
}

void COXTKVT80DeviceState::afterDeserialize()
{
    // The base call must stay: this override replaces it, and without it a state read without
    // channels would keep a null channel holder.
    COXTBaseDeviceState::afterDeserialize();
    completeSerialNumber();
}

void COXTKVT80DeviceState::completeSerialNumber()
{
    if (!m_serialNumber)
        m_serialNumber = new COXTKVT80SerialNumber;
}

void COXTKVT80DeviceState::setSerialNumber(COXTKVT80SerialNumber *serialNumber)
{
    if (serialNumber == m_serialNumber)
        return;
    // Callers must drop pointers from serialNumber() before this, as the old object is gone
    // afterwards.
    delete m_serialNumber;
    m_serialNumber = serialNumber;
}

void COXTKVT80DeviceState::createClassInfo()
{
    using S = COXTKVT80DeviceState;
    SClassInfo *info = newClassInfo<S>("COXTKVT80DeviceState");
    // Ids continue after the base's 24 and 28. The video state also uses 32, without a clash,
    // since neither class derives from the other. The trendsWatched flag has no line here, which
    // keeps it out of the saved properties.
    addProperty(info, "SerialNumber", 32, &S::m_serialNumber, EChange::No);
    addProperty(info, "DeviceTime", DeviceTimePropertyId, &S::m_deviceTime, EChange::Yes);
    addProperty(info, "SummerTime", SummerTimePropertyId, &S::m_summerTime, EChange::Yes);
    addProperty(info, "BrigadeCode", BrigadeCodePropertyId, &S::m_brigadeCode, EChange::Yes);
    addProperty(info, "WorkCode", WorkCodePropertyId, &S::m_workCode, EChange::Yes);
    addProperty(info, "FieldCode", FieldCodePropertyId, &S::m_fieldCode, EChange::Yes);
    addProperty(info, "ClusterCode", ClusterCodePropertyId, &S::m_clusterCode, EChange::Yes);
    addProperty(info, "WellCode", WellCodePropertyId, &S::m_wellCode, EChange::Yes);
    addProperty(info, "HaveVideo", HaveVideoPropertyId, &S::m_haveVideo, EChange::Yes);
    addProperty(info, "HaveGps", HaveGpsPropertyId, &S::m_haveGps, EChange::Yes);
    registerClassInfo(info);
}

// ----------------------------------------------------------- video state

COXTBaseVideoregState::~COXTBaseVideoregState()
{
    deleteOwnedProperties(ClassID);
}

COXTBaseVideoregState *COXTBaseVideoregState::createDefault()
{
    auto *state = new COXTBaseVideoregState;
    state->completeMembers();
    // Adds the camera holder on top of the channel holder, so both getters return an object from
    // the start.
    state->completeCameraHolder();
    return state;
}

void COXTBaseVideoregState::afterDeserialize()
{
    COXTBaseDeviceState::afterDeserialize();
    // Runs for each state read, but makes a holder only when the data brought none.
    completeCameraHolder();
}

void COXTBaseVideoregState::completeCameraHolder()
{
    if (!m_cameraHolder)
        m_cameraHolder = new COXTBaseCameraHolder;
}

void COXTBaseVideoregState::setCameraHolder(COXTBaseCameraHolder *holder)
{
    // Same guard as in the other owning setters: the held object must not be deleted and then
    // kept.
    if (holder == m_cameraHolder)
        return;
    delete m_cameraHolder;
    m_cameraHolder = holder;
}

void COXTBaseVideoregState::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTBaseVideoregState>("COXTBaseVideoregState");
    addProperty(info, "CameraHolder", 32, &COXTBaseVideoregState::m_cameraHolder, EChange::No);
    registerClassInfo(info);
}

// ------------------------------------------------------------- geo state

void COXTBaseGeoState::createClassInfo()
{
    // Both fields are plain values, so unlike the device states this class needs no cleanup and no
    // completing step.
    SClassInfo *info = newClassInfo<COXTBaseGeoState>("COXTBaseGeoState");
    addProperty(info, "Location", LocationPropertyId, &COXTBaseGeoState::m_location, EChange::Yes);
    addProperty(info, "UseGeoObjectsData", UseGeoObjectsDataPropertyId, &COXTBaseGeoState::m_useGeoObjectsData, EChange::Yes);
    registerClassInfo(info);
}

OXT_REGISTER_CLASS(COXTBaseInterviewInfo)
OXT_REGISTER_CLASS(COXTBaseDeviceState)
OXT_REGISTER_CLASS(COXTKVT80DeviceState)
OXT_REGISTER_CLASS(COXTBaseVideoregState)
OXT_REGISTER_CLASS(COXTBaseGeoState)

} // namespace OXTCore
