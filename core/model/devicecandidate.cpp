/*
 * Holds what is known of one instrument, owns its serial number object and registers its four
 * properties by id.
 */
#include "devicecandidate.h"

#include "kvt80serialnumber.h"
#include "properties.h"

namespace OXTCore {

COXTKVT80DeviceCandidate::~COXTKVT80DeviceCandidate()
{
    deleteOwnedProperties(ClassID);
}

void COXTKVT80DeviceCandidate::setSerialNumber(COXTKVT80SerialNumber *serialNumber)
{
    // Setting the pointer already held must not delete it, or the member would dangle. Passing
    // null deletes the held serial number and leaves none.
    if (m_serialNumber != serialNumber)
        delete m_serialNumber;
    m_serialNumber = serialNumber;
}

void COXTKVT80DeviceCandidate::createClassInfo()
{
    using C = COXTKVT80DeviceCandidate;
    SClassInfo *info = newClassInfo<C>("COXTKVT80DeviceCandidate");
    addProperty(info, "IntercationGuid", IntercationGuidPropertyId, &C::m_intercationGuid, EChange::No);
    addProperty(info, "UsingFlag", UsingFlagPropertyId, &C::m_usingFlag, EChange::Yes);
    addProperty(info, "NewAddress", NewAddressPropertyId, &C::m_newAddress, EChange::No);
    addProperty(info, "SerialNumber", SerialNumberPropertyId, &C::m_serialNumber, EChange::No);
    registerClassInfo(info);
}

OXT_REGISTER_CLASS(COXTKVT80DeviceCandidate)

} // namespace OXTCore
