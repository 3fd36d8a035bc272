#pragma once

#include "object.h"

#include <QUuid>

namespace OXTCore {

// The editable part of one channel (decimal point and thresholds), sent whole
// from the channel settings dialog to the service; never changed by records.
class COXTBaseChannelSettings : public COXTObject
{
    OXT_OBJECT(COXTBaseChannelSettings, 62, 1)

public:
    // Equal when other is a settings object of the same channel.
    virtual bool isEqual(const COXTObject *other) const;
    // A new object of the same class with the same values and a GUID of its own.
    virtual COXTBaseChannelSettings *clone() const;

    QUuid channelGuid() const { return m_channelGuid; }
    void setChannelGuid(const QUuid &guid) { m_channelGuid = guid; }

protected:
    void copyTo(COXTBaseChannelSettings *target) const;

private:
    QUuid m_channelGuid;
};

class COXTKVT80BaseChannelSettings : public COXTBaseChannelSettings
{
    OXT_OBJECT(COXTKVT80BaseChannelSettings, 63, 62)

public:
    bool isEqual(const COXTObject *other) const override;
    COXTBaseChannelSettings *clone() const override;

    qint16 point() const { return m_point; }
    void setPoint(qint16 point) { m_point = point; }

protected:
    void copyTo(COXTKVT80BaseChannelSettings *target) const;

private:
    qint16 m_point = 0;
};

class COXTKVT80Model7ChannelSettings : public COXTKVT80BaseChannelSettings
{
    OXT_OBJECT(COXTKVT80Model7ChannelSettings, 64, 63)

public:
    bool isEqual(const COXTObject *other) const override;
    COXTBaseChannelSettings *clone() const override;

    int limit() const { return m_limit; }
    void setLimit(int limit) { m_limit = limit; }
    int alarm() const { return m_alarm; }
    void setAlarm(int alarm) { m_alarm = alarm; }

private:
    int m_limit = 0;
    int m_alarm = 0;
};

class COXTKVT80Model14ChannelSettings : public COXTKVT80BaseChannelSettings
{
    OXT_OBJECT(COXTKVT80Model14ChannelSettings, 65, 63)

public:
    bool isEqual(const COXTObject *other) const override;
    COXTBaseChannelSettings *clone() const override;

    int limitLow() const { return m_limitLow; }
    void setLimitLow(int value) { m_limitLow = value; }
    int limitHigh() const { return m_limitHigh; }
    void setLimitHigh(int value) { m_limitHigh = value; }
    int alarmLow() const { return m_alarmLow; }
    void setAlarmLow(int value) { m_alarmLow = value; }
    int alarmHigh() const { return m_alarmHigh; }
    void setAlarmHigh(int value) { m_alarmHigh = value; }

private:
    int m_limitLow = 0;
    int m_limitHigh = 0;
    int m_alarmLow = 0;
    int m_alarmHigh = 0;
};

} // namespace OXTCore
