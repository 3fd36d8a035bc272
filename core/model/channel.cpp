/*
 * Models a device's measuring channels and the holder that owns them. Each channel class creates
 * the settings object of its own kind, which carries the channel's GUID and so can be matched to
 * it later. The holder keeps two maps, channels by GUID and GUIDs by table index, and channelAt
 * goes through both. Inserting or taking a channel does not touch the positions, so they have to
 * be set separately.
 */
#include "channel.h"

#include "channelsettings.h"
#include "properties.h"

namespace OXTCore {

// --------------------------------------------------------------- channels

COXTBaseChannelSettings *COXTBaseChannel::createSettings() const
{
    // Only the GUID goes over; code, texts and value are not part of the settings.
    auto *settings = new COXTBaseChannelSettings;
    settings->setChannelGuid(objectGuid());
    return settings;
}

QString COXTBaseChannel::displayName() const
{
    // Code 12 without a name, with symbol "T" and measure "bar", reads "<12> (T), bar".
    QString text = m_name.isEmpty() ? QStringLiteral("<%1>").arg(m_code) : m_name;
    if (!m_symbol.isEmpty())
        text += QStringLiteral(" (") + m_symbol + QLatin1Char(')');
    if (!m_measure.isEmpty())
        text += QStringLiteral(", ") + m_measure;
    return text;
}

void COXTBaseChannel::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTBaseChannel>("COXTBaseChannel");
    addProperty(info, "Code", CodePropertyId, &COXTBaseChannel::m_code, EChange::Yes);
    addProperty(info, "Name", NamePropertyId, &COXTBaseChannel::m_name, EChange::Yes);
    addProperty(info, "Symbol", SymbolPropertyId, &COXTBaseChannel::m_symbol, EChange::Yes);
    addProperty(info, "Measure", MeasurePropertyId, &COXTBaseChannel::m_measure, EChange::Yes);
    addProperty(info, "IsDefinedValue", IsDefinedValuePropertyId, &COXTBaseChannel::m_isDefinedValue, EChange::Yes);
    addProperty(info, "Value", ValuePropertyId, &COXTBaseChannel::m_value, EChange::Yes);
    registerClassInfo(info);
}

// Builds its object from scratch instead of extending the base result, because the settings must
// be of the derived class. A value added to the settings of a base class therefore has to be set
// in each override.
COXTBaseChannelSettings *COXTKVT80BaseChannel::createSettings() const
{
    auto *settings = new COXTKVT80BaseChannelSettings;
    settings->setChannelGuid(objectGuid());
    settings->setPoint(m_point);
    return settings;
}

void COXTKVT80BaseChannel::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTKVT80BaseChannel>("COXTKVT80BaseChannel");
    // Only the property added by this class is listed; the inherited ones are registered by
    // COXTBaseChannel.
    addProperty(info, "Point", PointPropertyId, &COXTKVT80BaseChannel::m_point, EChange::Yes);
    registerClassInfo(info);
}

COXTBaseChannelSettings *COXTKVT80Model7Channel::createSettings() const
{
    auto *settings = new COXTKVT80Model7ChannelSettings;
    settings->setChannelGuid(objectGuid());
    // The point must travel with the thresholds, which mean nothing without it: with point 2 a
    // limit of 1250 stands for 12.50.
    settings->setPoint(point());
    settings->setLimit(m_limit);
    settings->setAlarm(m_alarm);
    return settings;
}

void COXTKVT80Model7Channel::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTKVT80Model7Channel>("COXTKVT80Model7Channel");
    addProperty(info, "Limit", LimitPropertyId, &COXTKVT80Model7Channel::m_limit, EChange::Yes);
    addProperty(info, "Alarm", AlarmPropertyId, &COXTKVT80Model7Channel::m_alarm, EChange::Yes);
    registerClassInfo(info);
}

COXTBaseChannelSettings *COXTKVT80Model14Channel::createSettings() const
{
    auto *settings = new COXTKVT80Model14ChannelSettings;
    settings->setChannelGuid(objectGuid());
    settings->setPoint(point());
    // Copied as raw integers: with point 1 a low limit of -50 stands for -5.0.
    settings->setLimitLow(m_limitLow);
    settings->setLimitHigh(m_limitHigh);
    settings->setAlarmLow(m_alarmLow);
    settings->setAlarmHigh(m_alarmHigh);
    return settings;
}

void COXTKVT80Model14Channel::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTKVT80Model14Channel>("COXTKVT80Model14Channel");
    // The ids 64 and 68 are also used by the model 7 channel for Limit and Alarm, so an id has a
    // meaning only together with the channel's class.
    addProperty(info, "LimitLow", LimitLowPropertyId, &COXTKVT80Model14Channel::m_limitLow, EChange::Yes);
    addProperty(info, "LimitHigh", LimitHighPropertyId, &COXTKVT80Model14Channel::m_limitHigh, EChange::Yes);
    addProperty(info, "AlarmLow", AlarmLowPropertyId, &COXTKVT80Model14Channel::m_alarmLow, EChange::Yes);
    addProperty(info, "AlarmHigh", AlarmHighPropertyId, &COXTKVT80Model14Channel::m_alarmHigh, EChange::Yes);
    registerClassInfo(info);
}

// ----------------------------------------------------------------- holder

COXTChannelHolder::~COXTChannelHolder()
{
    // Runs while the maps still exist. A channel removed with takeChannel is no longer in them and
    // stays with its new owner.
    deleteOwnedProperties(ClassID);
}

void COXTChannelHolder::insertChannel(COXTBaseChannel *channel)
{
    if (!channel)
        return;
    // Fetched before the insert replaces the pointer; otherwise the earlier channel would leak.
    COXTBaseChannel *previous = m_channels.value(channel->objectGuid(), nullptr);
    // Inserting the same object again keeps it alive.
    if (previous != channel)
        delete previous;
    m_channels.insert(channel->objectGuid(), channel);
}

void COXTChannelHolder::clearChannels()
{
    // Leaves dangling pointers in the map, so the clear has to follow at once. The positions go
    // too, as their GUIDs would name deleted channels.
    qDeleteAll(m_channels);
    m_channels.clear();
    m_channelsPositions.clear();
}

COXTBaseChannel *COXTChannelHolder::channelAt(int index) const
{
    // Null has two causes: no entry for the index, or an entry whose GUID is not held, for
    // instance after takeChannel.
    const auto it = m_channelsPositions.constFind(index);
    return it == m_channelsPositions.constEnd() ? nullptr : channel(it.value());
}

void COXTChannelHolder::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTChannelHolder>("COXTChannelHolder");
    addProperty(info, "Channels", 24, &COXTChannelHolder::m_channels, EChange::No);
    addProperty(info, "ChannelsPositions", 28, &COXTChannelHolder::m_channelsPositions, EChange::No);
    registerClassInfo(info);
}

OXT_REGISTER_CLASS(COXTBaseChannel)
OXT_REGISTER_CLASS(COXTKVT80BaseChannel)
OXT_REGISTER_CLASS(COXTKVT80Model7Channel)
OXT_REGISTER_CLASS(COXTKVT80Model14Channel)
OXT_REGISTER_CLASS(COXTChannelHolder)

} // namespace OXTCore
