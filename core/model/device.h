#pragma once

#include "object.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QUuid>

namespace OXTCore {

class COXTBaseArchiveState;
class COXTBaseConnectionInfo;
class COXTBaseDeviceState;
class COXTBaseGeoState;
class COXTBaseInterviewInfo;
class COXTBaseKernelInfo;

// The kind of a device; it decides the classes of its member objects.
enum EDeviceType {
    DeviceTypeUnset = 0,
    DeviceTypeKvt80Model7 = 1,
    DeviceTypeKvt80Model14 = 2,
    DeviceTypeKvt80Model14VC = 3,
    DeviceTypePortableMemoryUnit = 4,
    DeviceTypeVideoreg10 = 5,
    DeviceTypeVideoreg11 = 6,
};

// One monitored device: identity, type, names and its six member objects.
class COXTDevice : public COXTObject
{
    OXT_OBJECT(COXTDevice, 21, 1)

public:
    // Property ids: the subdivision the device belongs to, its name and description,
    // and whether it is hidden.
    enum : int {
        SubDivisionGuidPropertyId = 24,
        DeviceNamePropertyId = 72,
        DeviceDescriptionPropertyId = 76,
        HidenPropertyId = 104,
    };

    ~COXTDevice() override;

    // Creates each member object still missing, by device type.
    void afterDeserialize() override;

    bool isKvt80Model7() const { return m_deviceType == DeviceTypeKvt80Model7; }
    bool isType4() const { return m_deviceType == DeviceTypePortableMemoryUnit; }

    QUuid subDivisionGuid() const { return m_subDivisionGuid; }
    void setSubDivisionGuid(const QUuid &guid) { m_subDivisionGuid = guid; }
    int deviceType() const { return m_deviceType; }
    void setDeviceType(int type) { m_deviceType = type; }

    // The member setters take ownership and delete the object held before.
    COXTBaseDeviceState *deviceState() const { return m_deviceState; }
    void setDeviceState(COXTBaseDeviceState *state);
    COXTBaseGeoState *geoState() const { return m_geoState; }
    void setGeoState(COXTBaseGeoState *state);
    COXTBaseArchiveState *archiveState() const { return m_archiveState; }
    void setArchiveState(COXTBaseArchiveState *state);
    // Hands the archive state over to the caller; the device holds none afterwards.
    COXTBaseArchiveState *takeArchiveState();
    COXTBaseConnectionInfo *connectionInfo() const { return m_connectionInfo; }
    void setConnectionInfo(COXTBaseConnectionInfo *info);
    COXTBaseKernelInfo *kernelInfo() const { return m_kernelInfo; }
    void setKernelInfo(COXTBaseKernelInfo *info);
    COXTBaseInterviewInfo *interviewInfo() const { return m_interviewInfo; }
    void setInterviewInfo(COXTBaseInterviewInfo *info);

    QDateTime addDateTime() const { return m_addDateTime; }
    void setAddDateTime(const QDateTime &time) { m_addDateTime = time; }
    QDateTime lastDtSendArchiveToOracle() const { return m_lastDtSendArchiveToOracle; }
    void setLastDtSendArchiveToOracle(const QDateTime &time) { m_lastDtSendArchiveToOracle = time; }
    QDateTime lastDtSendArchiveToSQLite() const { return m_lastDtSendArchiveToSQLite; }
    void setLastDtSendArchiveToSQLite(const QDateTime &time) { m_lastDtSendArchiveToSQLite = time; }
    QString deviceName() const { return m_deviceName; }
    void setDeviceName(const QString &name) { m_deviceName = name; }
    QString deviceDescription() const { return m_deviceDescription; }
    void setDeviceDescription(const QString &description) { m_deviceDescription = description; }
    bool hiden() const { return m_hiden; }
    void setHiden(bool hidden) { m_hiden = hidden; }

    // The key of the device's full archive state in the service; not persisted.
    QUuid archiveStateGuid() const { return m_archiveStateGuid; }
    void setArchiveStateGuid(const QUuid &guid) { m_archiveStateGuid = guid; }

private:
    void completeDeviceState();
    void completeGeoState();
    void completeArchiveState();
    void completeConnectionInfo();
    void completeKernelInfo();
    void completeInterviewInfo();

    QUuid m_subDivisionGuid;
    int m_deviceType = DeviceTypeUnset;
    COXTBaseDeviceState *m_deviceState = nullptr;
    COXTBaseGeoState *m_geoState = nullptr;
    COXTBaseArchiveState *m_archiveState = nullptr;
    COXTBaseConnectionInfo *m_connectionInfo = nullptr;
    COXTBaseKernelInfo *m_kernelInfo = nullptr;
    COXTBaseInterviewInfo *m_interviewInfo = nullptr;
    QDateTime m_addDateTime;
    QDateTime m_lastDtSendArchiveToOracle;
    QDateTime m_lastDtSendArchiveToSQLite;
    QString m_deviceName;
    QString m_deviceDescription;
    bool m_hiden = false;
    QUuid m_archiveStateGuid;
};

// The device as the service's notes name it to an operator: its serial
// number in hex once the instrument has told it, else its name.
QString noteNameOf(const COXTDevice *device);

} // namespace OXTCore

Q_DECLARE_METATYPE(OXTCore::EDeviceType)
