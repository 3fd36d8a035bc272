/*
 * Writes a curve's drawing settings into its display state through copyCurveDrawing, then sets
 * transparency and visibility by their own setters, one way only.
 */
#include "archivedisplaystate.h"

#include "charts/channelcurvedata.h"
#include "charts/curvedrawingstate.h"
#include "state/chartdisplaystate.h"

namespace OXTGui {

void saveChannelDisplayState(COXTFrontDisplayChannelState *state, const SChannelCurveData *curve)
{
    if (!state || !curve)
        return;
    copyCurveDrawing(*curve, *state);
    state->setColorTransparency(curve->transparency);
    state->setVisible(curve->visible);
}

} // namespace OXTGui
