#pragma once

#include "object.h"

#include <QDateTime>
#include <QPointF>
#include <QString>

namespace OXTCore {

class COXTBaseCameraHolder;
class COXTChannelHolder;
class COXTKVT80SerialNumber;

// Whether and how often the service polls a device, and whether it answered.
class COXTBaseInterviewInfo : public COXTObject
{
    OXT_OBJECT(COXTBaseInterviewInfo, 26, 1)

public:
    // The property ids that change records name (Timeout: the polling period).
    enum : int { AvailablePropertyId = 24, GoodConnectPropertyId = 26, TimeoutPropertyId = 28 };

    COXTBaseInterviewInfo();

    bool available() const { return m_available; }
    void setAvailable(bool available) { m_available = available; }
    // Switched only by the set-interview message, never by a change record.
    bool active() const { return m_active; }
    void setActive(bool active) { m_active = active; }
    bool goodConnect() const { return m_goodConnect; }
    void setGoodConnect(bool good) { m_goodConnect = good; }
    // Period of the main interview, ms.
    quint32 timeout() const { return m_timeout; }
    void setTimeout(quint32 ms) { m_timeout = ms; }
    QDateTime lastAvailableDateTime() const { return m_lastAvailableDateTime; }
    void setLastAvailableDateTime(const QDateTime &time) { m_lastAvailableDateTime = time; }

private:
    bool m_available = false;
    bool m_active = false;
    bool m_goodConnect = true;
    quint32 m_timeout = 60000;
    QDateTime m_lastAvailableDateTime;
};

// What a device reported about itself: version and channels.
class COXTBaseDeviceState : public COXTObject
{
    OXT_OBJECT(COXTBaseDeviceState, 41, 1)

public:
    // The property ids that change records name.
    enum : int { VersionPropertyId = 28 };

    ~COXTBaseDeviceState() override;

    // A state with an empty channel holder (the reader's factory makes none).
    static COXTBaseDeviceState *createDefault();

    void afterDeserialize() override;

    COXTChannelHolder *channelHolder() const { return m_channelHolder; }
    // Takes ownership; the holder held before is deleted.
    void setChannelHolder(COXTChannelHolder *holder);
    QString version() const { return m_version; }
    void setVersion(const QString &version) { m_version = version; }

protected:
    void completeMembers();

private:
    COXTChannelHolder *m_channelHolder = nullptr;
    QString m_version;
};

// A KVT-80 instrument's own report: serial number, clock, codes, equipment.
class COXTKVT80DeviceState : public COXTBaseDeviceState
{
    OXT_OBJECT(COXTKVT80DeviceState, 19, 41)

public:
    // The property ids that change records name.
    enum : int {
        DeviceTimePropertyId = 36,
        SummerTimePropertyId = 40,
        BrigadeCodePropertyId = 44,
        WorkCodePropertyId = 48,
        FieldCodePropertyId = 52,
        ClusterCodePropertyId = 56,
        WellCodePropertyId = 60,
        HaveVideoPropertyId = 64,
        HaveGpsPropertyId = 65,
    };

    ~COXTKVT80DeviceState() override;

    // A state with an empty channel holder and an empty serial number.
    static COXTKVT80DeviceState *createDefault();

    void afterDeserialize() override;

    COXTKVT80SerialNumber *serialNumber() const { return m_serialNumber; }
    // Takes ownership; the serial number held before is deleted.
    void setSerialNumber(COXTKVT80SerialNumber *serialNumber);
    QDateTime deviceTime() const { return m_deviceTime; }
    void setDeviceTime(const QDateTime &time) { m_deviceTime = time; }
    bool summerTime() const { return m_summerTime; }
    void setSummerTime(bool summer) { m_summerTime = summer; }
    QString brigadeCode() const { return m_brigadeCode; }
    void setBrigadeCode(const QString &code) { m_brigadeCode = code; }
    QString workCode() const { return m_workCode; }
    void setWorkCode(const QString &code) { m_workCode = code; }
    QString fieldCode() const { return m_fieldCode; }
    void setFieldCode(const QString &code) { m_fieldCode = code; }
    QString clusterCode() const { return m_clusterCode; }
    void setClusterCode(const QString &code) { m_clusterCode = code; }
    QString wellCode() const { return m_wellCode; }
    void setWellCode(const QString &code) { m_wellCode = code; }
    bool haveVideo() const { return m_haveVideo; }
    void setHaveVideo(bool have) { m_haveVideo = have; }
    bool haveGps() const { return m_haveGps; }
    void setHaveGps(bool have) { m_haveGps = have; }

    // Set by the service while clients watch the device's live trends; not persisted.
    bool trendsWatched() const { return m_trendsWatched; }
    void setTrendsWatched(bool watched) { m_trendsWatched = watched; }

private:
    void completeSerialNumber();

    COXTKVT80SerialNumber *m_serialNumber = nullptr;
    QDateTime m_deviceTime;
    bool m_summerTime = false;
    QString m_brigadeCode;
    QString m_workCode;
    QString m_fieldCode;
    QString m_clusterCode;
    QString m_wellCode;
    bool m_haveVideo = false;
    bool m_haveGps = false;
    bool m_trendsWatched = false;
};

// A video surveillance unit's state: its channels and its cameras.
class COXTBaseVideoregState : public COXTBaseDeviceState
{
    OXT_OBJECT(COXTBaseVideoregState, 100, 41)

public:
    ~COXTBaseVideoregState() override;

    // A state with an empty channel holder and an empty camera holder.
    static COXTBaseVideoregState *createDefault();

    void afterDeserialize() override;

    COXTBaseCameraHolder *cameraHolder() const { return m_cameraHolder; }
    // Takes ownership; the holder held before is deleted.
    void setCameraHolder(COXTBaseCameraHolder *holder);

private:
    void completeCameraHolder();

    COXTBaseCameraHolder *m_cameraHolder = nullptr;
};

// A device's position: X the longitude, Y the latitude, decimal degrees.
class COXTBaseGeoState : public COXTObject
{
    OXT_OBJECT(COXTBaseGeoState, 42, 1)

public:
    // The property ids that change records name.
    enum : int { LocationPropertyId = 24, UseGeoObjectsDataPropertyId = 40 };

    QPointF location() const { return m_location; }
    void setLocation(const QPointF &location) { m_location = location; }
    bool useGeoObjectsData() const { return m_useGeoObjectsData; }
    void setUseGeoObjectsData(bool use) { m_useGeoObjectsData = use; }

private:
    QPointF m_location;
    bool m_useGeoObjectsData = false;
};

} // namespace OXTCore
