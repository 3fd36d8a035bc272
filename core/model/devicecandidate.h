#pragma once

#include <QUuid>

#include "object.h"

namespace OXTCore {

class COXTKVT80SerialNumber;

// A KVT-80 instrument that has connected to the instrument listener and
// identified itself, configured or not.
class COXTKVT80DeviceCandidate : public COXTObject
{
    OXT_OBJECT(COXTKVT80DeviceCandidate, 73, 1)

public:
    enum {
        IntercationGuidPropertyId = 24,
        UsingFlagPropertyId = 40,
        NewAddressPropertyId = 44,
        SerialNumberPropertyId = 48,
    };

    ~COXTKVT80DeviceCandidate() override;

    QUuid intercationGuid() const { return m_intercationGuid; }
    void setIntercationGuid(const QUuid &guid) { m_intercationGuid = guid; }
    bool usingFlag() const { return m_usingFlag; }
    void setUsingFlag(bool used) { m_usingFlag = used; }
    quint32 newAddress() const { return m_newAddress; }
    void setNewAddress(quint32 address) { m_newAddress = address; }
    COXTKVT80SerialNumber *serialNumber() const { return m_serialNumber; }
    // Takes ownership; the previous serial number is deleted.
    void setSerialNumber(COXTKVT80SerialNumber *serialNumber);

private:
    QUuid m_intercationGuid;
    bool m_usingFlag = false;
    quint32 m_newAddress = 255;
    COXTKVT80SerialNumber *m_serialNumber = nullptr;
};

} // namespace OXTCore
