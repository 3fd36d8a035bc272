#include "devices/signaling.h"

#include <QtMath>
#include <algorithm>

#include "devices/htmlstringfabric.h"
#include "state/shownnumber.h"
#include "model/channel.h"
#include "model/presentobjects.h"
#include "widgets/boundedtext.h"

namespace OXTGui {

using namespace OXTCore;

double thresholdScale(int point)
{
    return 1.0 / qPow(10.0, double(point));
}

namespace {

// The state of a channel already cast to its model: each cast walks the
// channel's classes, and a listing tells the state of every channel.
int signalingState(const COXTBaseChannel *channel, const COXTKVT80Model7Channel *model7,
                   const COXTKVT80Model14Channel *model14)
{
    if (!channel || !channel->isDefinedValue())
        return SignalingNormal;
    const double value = channel->value();
    int state = SignalingNormal;
    if (model7) {
        const double k = thresholdScale(model7->point());
        if (value >= model7->alarm() * k)
            state = SignalingAlarm;
        else if (value >= model7->limit() * k)
            state = SignalingLimit;
    }
    if (model14) {
        const double k = thresholdScale(model14->point());
        if (value >= model14Threshold(model14->alarmHigh()) * k || value <= model14Threshold(model14->alarmLow()) * k)
            state = SignalingAlarm;
        else if (value >= model14Threshold(model14->limitHigh()) * k
                 || value <= model14Threshold(model14->limitLow()) * k)
            state = SignalingLimit;
    }
    return state;
}

} // namespace

int getChannelSignalingState(const COXTBaseChannel *channel)
{
    return signalingState(channel, objectCast<COXTKVT80Model7Channel>(channel),
                          objectCast<COXTKVT80Model14Channel>(channel));
}

QColor getSignalingColor(int state)
{
    // Named once: the name is looked up in Qt's table of colours.
    static const QColor limit(QStringLiteral("orange"));
    switch (state) {
    case SignalingLimit:
        return limit;
    case SignalingAlarm:
        return QColor(Qt::red);
    default:
        return QColor(Qt::transparent);
    }
}

int getChannelHolderSignalingState(const COXTChannelHolder *holder)
{
    if (!holder)
        return SignalingNormal;
    int state = SignalingNormal;
    for (const COXTBaseChannel *channel : OXTCore::presentObjects(holder->channels())) {
        if (channel)
            state = qMax(state, getChannelSignalingState(channel));
    }
    return state;
}

QString signalingIconPath(int state)
{
    switch (state) {
    case SignalingNormal:
        return QStringLiteral(":/OXTManager/Images/signaling_ok.png");
    case SignalingLimit:
        return QStringLiteral(":/OXTManager/Images/signaling_limit.png");
    case SignalingAlarm:
        return QStringLiteral(":/OXTManager/Images/signaling_alarm.png");
    default:
        return QString();
    }
}

void makeChannelInfoList(const COXTChannelHolder *holder, CChannelsItemDelegate::SChannelInfoList &list,
                         int *holderState)
{
    list.clear();
    if (holderState)
        *holderState = SignalingNormal;
    if (!holder)
        return;
    list.reserve(holder->channels().size());
    for (const COXTBaseChannel *channel : OXTCore::presentObjects(holder->channels())) {
        // Cast to the models first: most channels are of one, and each cast
        // walks the channel's classes.
        const auto *model14 = objectCast<COXTKVT80Model14Channel>(channel);
        const auto *model7 = model14 ? nullptr : objectCast<COXTKVT80Model7Channel>(channel);
        const COXTKVT80BaseChannel *kvt80 = model14 ? static_cast<const COXTKVT80BaseChannel *>(model14)
                                            : model7 ? model7
                                                     : objectCast<COXTKVT80BaseChannel>(channel);
        // Only KVT-80 channels have thresholds: the others leave the
        // holder's state as it is.
        if (!kvt80)
            continue;
        CChannelsItemDelegate::SChannelInfo info;
        info.code = quint16(kvt80->code() & 0xFFFF);
        // As much as a chip can show: the records of every row are compared
        // text by text at each refresh, and whole names of megabytes were
        // kept (and trimmed into copies) there.
        info.name = elidedText(kvt80->name());
        info.symbol = elidedText(kvt80->symbol());
        info.measure = elidedText(kvt80->measure());
        info.value = kvt80->isDefinedValue() ? shownChannelNumber(kvt80->value(), kvt80->point())
                                             : shownChannelValue(kvt80);
        const int state = signalingState(kvt80, model7, model14);
        if (holderState)
            *holderState = qMax(*holderState, state);
        info.color = getSignalingColor(state);
        list.append(info);
    }
    std::stable_sort(list.begin(), list.end());
}

const COXTBaseChannel *findChannelByCode(const COXTChannelHolder *holder, quint16 code)
{
    if (!holder)
        return nullptr;
    for (const COXTBaseChannel *channel : OXTCore::presentObjects(holder->channels())) {
        const auto *kvt80 = objectCast<COXTKVT80BaseChannel>(channel);
        if (kvt80 && quint16(kvt80->code() & 0xFFFF) == code)
            return kvt80;
    }
    return nullptr;
}

} // namespace OXTGui
