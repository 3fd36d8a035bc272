/*
 * Sets a curve's axis, colour, line and point fields from the persisted channel state, overwriting
 * what the curve held there and touching nothing else.
 */
#include "channeldisplaystatecopy.h"

#include <algorithm>

#include "charts/channelcurvedata.h"
#include "shell/chartdisplaystate.h"

namespace OXTGui {

void copyChannelDisplayState(SChannelCurveData *curve, const COXTFrontDisplayChannelState *state)
{
    // Both pointers are tested before the first write, so a curve is never left half updated.
    if (!curve || !state)
        return;
    curve->automaticAdjustment = state->axisAutomaticAdjustment();
    curve->maximum = state->axisMaximum();
    curve->minimum = state->axisMinimum();
    // A value axis needs two major ticks at least.
    curve->majorTicksCount = std::max<quint8>(state->axisMajorTicksCount(), 2);
    curve->mediumTicksCount = state->axisMediumTicksCount();
    curve->minorTicksCount = state->axisMinorTicksCount();
    QColor color = state->color();
    // The transparency ends up in two places, as the colour's alpha and in its own field below,
    // and the two must agree.
    color.setAlpha(state->colorTransparency());
    curve->color = color;
    curve->transparency = state->colorTransparency();
    curve->thickness = state->lineThickness();
    curve->showLinePoints = state->showLinePoints();
    curve->pointSymbol = state->pointSymbol();
    curve->pointSymbolSize = state->pointSymbolSize();
    curve->visible = state->visible();
}

} // namespace OXTGui
