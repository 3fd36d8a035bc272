#pragma once

#include "object.h"

#include <QMap>
#include <QString>
#include <QUuid>

namespace OXTCore {

class COXTBaseChannelSettings;

// One measuring channel of a device: its code, texts and last value.
class COXTBaseChannel : public COXTObject
{
    OXT_OBJECT(COXTBaseChannel, 40, 1)

public:
    // The property ids that change records name.
    enum : int {
        CodePropertyId = 24,
        NamePropertyId = 28,
        SymbolPropertyId = 32,
        MeasurePropertyId = 36,
        IsDefinedValuePropertyId = 40,
        ValuePropertyId = 48,
    };

    // A new settings object (owned by the caller) carrying the channel's editable part.
    virtual COXTBaseChannelSettings *createSettings() const;

    // Name, or "<code>", then " (symbol)" and ", unit" when present.
    QString displayName() const;

    quint32 code() const { return m_code; }
    void setCode(quint32 code) { m_code = code; }
    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    QString symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol) { m_symbol = symbol; }
    QString measure() const { return m_measure; }
    void setMeasure(const QString &measure) { m_measure = measure; }
    bool isDefinedValue() const { return m_isDefinedValue; }
    void setIsDefinedValue(bool defined) { m_isDefinedValue = defined; }
    double value() const { return m_value; }
    void setValue(double value) { m_value = value; }

private:
    quint32 m_code = 0;
    QString m_name;
    QString m_symbol;
    QString m_measure;
    bool m_isDefinedValue = false;
    double m_value = 0;
};

class COXTKVT80BaseChannel : public COXTBaseChannel
{
    OXT_OBJECT(COXTKVT80BaseChannel, 17, 40)

public:
    // The property ids that change records name.
    enum : int { PointPropertyId = 56 };

    COXTBaseChannelSettings *createSettings() const override;

    // Decimal places; the thresholds are integers in units of 10^-point.
    qint16 point() const { return m_point; }
    void setPoint(qint16 point) { m_point = point; }

    // The decimals a shown value of a channel with that Point takes: 0 to 7,
    // all that the instrument's three bits of it can say. A service's Point
    // of 32767 had every live update format and lay out 32 767 digits.
    enum : int { MaxShownDecimals = 7 };
    static int shownDecimals(int point) { return point < 0 ? 0 : (point > MaxShownDecimals ? MaxShownDecimals : point); }

private:
    qint16 m_point = 0;
};

class COXTKVT80Model7Channel : public COXTKVT80BaseChannel
{
    OXT_OBJECT(COXTKVT80Model7Channel, 60, 17)

public:
    // The property ids that change records name.
    enum : int { LimitPropertyId = 64, AlarmPropertyId = 68 };

    COXTBaseChannelSettings *createSettings() const override;

    int limit() const { return m_limit; }
    void setLimit(int limit) { m_limit = limit; }
    int alarm() const { return m_alarm; }
    void setAlarm(int alarm) { m_alarm = alarm; }

private:
    int m_limit = 0;
    int m_alarm = 0;
};

// A model 14 channel: a warning band and an alarm band.
class COXTKVT80Model14Channel : public COXTKVT80BaseChannel
{
    OXT_OBJECT(COXTKVT80Model14Channel, 61, 17)

public:
    // The property ids that change records name.
    enum : int { LimitLowPropertyId = 64, LimitHighPropertyId = 68, AlarmLowPropertyId = 72, AlarmHighPropertyId = 76 };

    COXTBaseChannelSettings *createSettings() const override;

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

// The channels of one device and their places in its channel table.
class COXTChannelHolder : public COXTObject
{
    OXT_OBJECT(COXTChannelHolder, 18, 1)

public:
    ~COXTChannelHolder() override;

    const QMap<QUuid, COXTBaseChannel *> &channels() const { return m_channels; }
    // Takes ownership; a channel already stored under that GUID is deleted.
    void insertChannel(COXTBaseChannel *channel);
    COXTBaseChannel *channel(const QUuid &guid) const { return m_channels.value(guid, nullptr); }
    // Removes the channel without deleting it; the caller owns it afterwards.
    COXTBaseChannel *takeChannel(const QUuid &guid) { return m_channels.take(guid); }
    // Deletes every channel and forgets the positions.
    void clearChannels();

    const QMap<int, QUuid> &channelsPositions() const { return m_channelsPositions; }
    void setChannelsPositions(const QMap<int, QUuid> &positions) { m_channelsPositions = positions; }
    void setChannelPosition(int index, const QUuid &guid) { m_channelsPositions.insert(index, guid); }
    // The channel at that index of the device's channel table, or null.
    COXTBaseChannel *channelAt(int index) const;

private:
    QMap<QUuid, COXTBaseChannel *> m_channels;
    QMap<int, QUuid> m_channelsPositions;
};

} // namespace OXTCore
