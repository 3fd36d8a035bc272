#pragma once

namespace OXTGui {

class COXTFrontDisplayChannelState;
struct SChannelCurveData;

// Copies how the curve is drawn (axis limits and ticks, colour, line and
// points) into its persisted state; the archive and the trends each keep the
// rest of the state their own way. Both arguments must be valid.
void copyCurveDrawing(const SChannelCurveData &curve, COXTFrontDisplayChannelState &state);

} // namespace OXTGui
