#pragma once

namespace OXTGui {

class COXTFrontDisplayChannelState;
struct SChannelCurveData;

// Draws a curve the way its persisted state says (axis limits and ticks,
// colour and transparency, line, points, visibility); the state's title is
// not read. A null argument does nothing.
void copyChannelDisplayState(SChannelCurveData *curve, const COXTFrontDisplayChannelState *state);

} // namespace OXTGui
