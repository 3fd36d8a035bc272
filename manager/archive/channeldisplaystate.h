#pragma once

namespace OXTGui {

class COXTFrontDisplayChannelState;
struct SChannelCurveData;

// Gives a curve record the display settings persisted for its channel:
// visibility, axis range and ticks (at least two major ticks), colour with
// the stored transparency, line and point symbol. Does nothing when either
// is null.
void copyChannelDisplayState(SChannelCurveData *record, const COXTFrontDisplayChannelState *state);

} // namespace OXTGui
