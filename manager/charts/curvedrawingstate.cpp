/*
 * Carries a curve's look into its display state by plain setter calls, one per property, leaving
 * the state's other properties to the caller.
 */
#include "charts/curvedrawingstate.h"

#include <algorithm>

#include "charts/channelcurvedata.h"
#include "state/chartdisplaystate.h"

namespace OXTGui {

void copyCurveDrawing(const SChannelCurveData &curve, COXTFrontDisplayChannelState &state)
{
    state.setAxisAutomaticAdjustment(curve.automaticAdjustment);
    state.setAxisMaximum(curve.maximum);
    state.setAxisMinimum(curve.minimum);
    // A value axis needs two major ticks at least.
    state.setAxisMajorTicksCount(std::max<quint8>(curve.majorTicksCount, 2));
    // Unlike the major count, these have no floor here: 0 is passed on as 0.
    state.setAxisMediumTicksCount(curve.mediumTicksCount);
    state.setAxisMinorTicksCount(curve.minorTicksCount);
    state.setColor(curve.color);
    state.setLineThickness(curve.thickness);
    state.setShowLinePoints(curve.showLinePoints);
    // The cast keeps 0 to 255; 256 would become 0.
    state.setPointSymbol(quint8(curve.pointSymbol));
    state.setPointSymbolSize(curve.pointSymbolSize);
}

} // namespace OXTGui
