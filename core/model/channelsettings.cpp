/*
 * Keeps a channel's editable values in objects of their own, which can be compared and copied
 * apart from the channel. Each class casts the other object to its own type, then compares the
 * inherited values and its own. Each clone creates an object of its own class, lets copyTo fill
 * the inherited part and adds the rest. A new field therefore needs a place in the comparison, the
 * copying and the registration.
 */
#include "channelsettings.h"

#include "properties.h"

namespace OXTCore {

// ------------------------------------------------------------------ base

bool COXTBaseChannelSettings::isEqual(const COXTObject *other) const
{
    // Any settings object of the same channel; an object that is no settings
    // object has no channel to compare.
    const auto *settings = objectCast<COXTBaseChannelSettings>(other);
    // The answer depends on which object is asked: base settings equal model 7 settings of the
    // same channel, whatever their limits, while model 7 settings do not equal plain base
    // settings, because the cast gives null.
    return settings && settings->m_channelGuid == m_channelGuid;
}

COXTBaseChannelSettings *COXTBaseChannelSettings::clone() const
{
    auto *copy = new COXTBaseChannelSettings;
    copyTo(copy);
    return copy;
}

void COXTBaseChannelSettings::copyTo(COXTBaseChannelSettings *target) const
{
    // Carries the channel's GUID only; the settings object's own GUID is not copied, unlike in the
    // clone of a camera.
    target->m_channelGuid = m_channelGuid;
}

void COXTBaseChannelSettings::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTBaseChannelSettings>("COXTBaseChannelSettings");
    addProperty(info, "ChannelGuid", 24, &COXTBaseChannelSettings::m_channelGuid, EChange::No);
    registerClassInfo(info);
}

// ----------------------------------------------------------- KVT-80 base

bool COXTKVT80BaseChannelSettings::isEqual(const COXTObject *other) const
{
    const auto *settings = objectCast<COXTKVT80BaseChannelSettings>(other);
    // The null check comes first, since the cast fails for settings without a point.
    return settings && settings->m_point == m_point && settings->channelGuid() == channelGuid();
}

COXTBaseChannelSettings *COXTKVT80BaseChannelSettings::clone() const
{
    auto *copy = new COXTKVT80BaseChannelSettings;
    copyTo(copy);
    return copy;
}

void COXTKVT80BaseChannelSettings::copyTo(COXTKVT80BaseChannelSettings *target) const
{
    // The class name is needed: this method hides the base one, and a plain copyTo(target) would
    // call itself without end.
    COXTBaseChannelSettings::copyTo(target);
    target->m_point = m_point;
}

void COXTKVT80BaseChannelSettings::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTKVT80BaseChannelSettings>("COXTKVT80BaseChannelSettings");
    addProperty(info, "Point", 40, &COXTKVT80BaseChannelSettings::m_point, EChange::No);
    registerClassInfo(info);
}

// --------------------------------------------------------------- model 7

bool COXTKVT80Model7ChannelSettings::isEqual(const COXTObject *other) const
{
    const auto *settings = objectCast<COXTKVT80Model7ChannelSettings>(other);
    // The base comparison covers channel and point. The point matters even when the limits match:
    // 1250 is 12.50 with point 2 but 125.0 with point 1.
    return settings && COXTKVT80BaseChannelSettings::isEqual(other) && settings->m_limit == m_limit
        && settings->m_alarm == m_alarm;
}

COXTBaseChannelSettings *COXTKVT80Model7ChannelSettings::clone() const
{
    auto *copy = new COXTKVT80Model7ChannelSettings;
    // Brings over the channel GUID and the point; the thresholds of this model follow by hand.
    copyTo(copy);
    copy->m_limit = m_limit;
    copy->m_alarm = m_alarm;
    return copy;
}

void COXTKVT80Model7ChannelSettings::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTKVT80Model7ChannelSettings>("COXTKVT80Model7ChannelSettings");
    // These ids differ from the channel's own, where Limit is 64 and Alarm 68, so an id from one
    // class must not be used with the other.
    addProperty(info, "Limit", 44, &COXTKVT80Model7ChannelSettings::m_limit, EChange::No);
    addProperty(info, "Alarm", 48, &COXTKVT80Model7ChannelSettings::m_alarm, EChange::No);
    registerClassInfo(info);
}

// -------------------------------------------------------------- model 14

bool COXTKVT80Model14ChannelSettings::isEqual(const COXTObject *other) const
{
    const auto *settings = objectCast<COXTKVT80Model14ChannelSettings>(other);
    // One differing threshold is enough: alarms of 900 and 950 make the settings unequal even if
    // all else matches.
    return settings && COXTKVT80BaseChannelSettings::isEqual(other) && settings->m_limitLow == m_limitLow
        && settings->m_limitHigh == m_limitHigh && settings->m_alarmLow == m_alarmLow
        && settings->m_alarmHigh == m_alarmHigh;
}

COXTBaseChannelSettings *COXTKVT80Model14ChannelSettings::clone() const
{
    auto *copy = new COXTKVT80Model14ChannelSettings;
    copyTo(copy);
    // All four thresholds are copied here because copyTo ends at the point; one left out would
    // keep its initial value in the copy, and the copy could then compare unequal to its source.
    copy->m_limitLow = m_limitLow;
    copy->m_limitHigh = m_limitHigh;
    copy->m_alarmLow = m_alarmLow;
    copy->m_alarmHigh = m_alarmHigh;
    return copy;
}

void COXTKVT80Model14ChannelSettings::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTKVT80Model14ChannelSettings>("COXTKVT80Model14ChannelSettings");
    // The numbering starts at 44, after Point at 40, just as for model 7, so 44 is Limit there and
    // LimitLow here.
    addProperty(info, "LimitLow", 44, &COXTKVT80Model14ChannelSettings::m_limitLow, EChange::No);
    addProperty(info, "LimitHigh", 48, &COXTKVT80Model14ChannelSettings::m_limitHigh, EChange::No);
    addProperty(info, "AlarmLow", 52, &COXTKVT80Model14ChannelSettings::m_alarmLow, EChange::No);
    addProperty(info, "AlarmHigh", 56, &COXTKVT80Model14ChannelSettings::m_alarmHigh, EChange::No);
    registerClassInfo(info);
}

OXT_REGISTER_CLASS(COXTBaseChannelSettings)
OXT_REGISTER_CLASS(COXTKVT80BaseChannelSettings)
OXT_REGISTER_CLASS(COXTKVT80Model7ChannelSettings)
OXT_REGISTER_CLASS(COXTKVT80Model14ChannelSettings)

} // namespace OXTCore
