#pragma once

#include <QColor>
#include <QString>

#include "widgets/channelsitemdelegate.h"

namespace OXTCore {
class COXTBaseChannel;
class COXTChannelHolder;
} // namespace OXTCore

namespace OXTGui {

// Signalling states: the states are ordered, a device is in the greatest
// state of its channels.
enum ESignalingState { SignalingNormal = 0, SignalingLimit = 1, SignalingAlarm = 2 };

// 0 for a null channel, one without a defined value, one of no KVT-80 model
// 7 or 14 class, and for a NaN value. Thresholds include equality.
int getChannelSignalingState(const OXTCore::COXTBaseChannel *channel);
// Orange for a limit, red for an alarm, transparent otherwise.
QColor getSignalingColor(int state);
// The greatest state of the holder's channels; 0 for a null or empty holder.
int getChannelHolderSignalingState(const OXTCore::COXTChannelHolder *holder);
// The resource picture of a state, or an empty text for an unknown state.
QString signalingIconPath(int state);

// The raw threshold of a model 14 threshold word: its upper 28 bits.
inline int model14Threshold(int word) { return word >> 4; }
// The factor that scales a raw threshold to channel units: 1 / 10^point.
double thresholdScale(int point);

// The records of a channels row: the KVT-80 channels of the holder, sorted by
// the low byte of their code, then the high byte; their texts as far as a
// chip shows them (elidedText). The list is emptied first. With
// holderState, the holder's signalling state is written there too, as
// getChannelHolderSignalingState() tells it.
void makeChannelInfoList(const OXTCore::COXTChannelHolder *holder, CChannelsItemDelegate::SChannelInfoList &list,
                         int *holderState = nullptr);
// The first KVT-80 channel of the holder whose code's low 16 bits are code
// (the code a channels row keeps), or null.
const OXTCore::COXTBaseChannel *findChannelByCode(const OXTCore::COXTChannelHolder *holder, quint16 code);

} // namespace OXTGui
