/*
 * Carries the stored display settings of a channel over to its curve record, field by field, and
 * leaves the record's other fields as they are.
 */
#include "channeldisplaystate.h"

#include <algorithm>

#include "charts/channelcurvedata.h"
#include "state/chartdisplaystate.h"

namespace OXTGui {

void copyChannelDisplayState(SChannelCurveData *record, const COXTFrontDisplayChannelState *state)
{
    if (!record || !state)
        return;
    record->automaticAdjustment = state->axisAutomaticAdjustment();
    record->maximum = state->axisMaximum();
    record->minimum = state->axisMinimum();
    // The type is spelled out because std::max needs both arguments alike and 2 is an int. A
    // stored 0 or 1 becomes 2.
    record->majorTicksCount = std::max<quint8>(state->axisMajorTicksCount(), 2);
    record->mediumTicksCount = state->axisMediumTicksCount();
    record->minorTicksCount = state->axisMinorTicksCount();
    QColor color = state->color();
    // The stored number is used directly as alpha, where 0 is invisible and 255 is solid.
    color.setAlpha(state->colorTransparency());
    record->color = color;
    record->transparency = state->colorTransparency();
    record->thickness = state->lineThickness();
    record->showLinePoints = state->showLinePoints();
    record->pointSymbol = state->pointSymbol();
    record->pointSymbolSize = state->pointSymbolSize();
    record->visible = state->visible();
}

} // namespace OXTGui
