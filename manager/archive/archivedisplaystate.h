#pragma once

namespace OXTGui {

class COXTFrontDisplayChannelState;
struct SChannelCurveData;

// Keeps how one curve is drawn (visibility, colour, axis limits and ticks,
// line and points) in its persisted state, so the curve looks the same the
// next time the device's data is shown. The state's title is left as it is;
// a null argument does nothing. The archive window and the archive tab both
// save through it.
void saveChannelDisplayState(COXTFrontDisplayChannelState *state, const SChannelCurveData *curve);

} // namespace OXTGui
