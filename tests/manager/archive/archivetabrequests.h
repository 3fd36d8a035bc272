#pragma once

// The channels requests of the archive tab's chart area as a test stands
// them up: changed in place of the selection or the answer that would set
// them, without a request leaving.

#include "archive/archivetabchartarea.h"

namespace OXTGui {

template <class Change>
void changeCurrentRequest(CArchiveTabChartArea &area, Change change)
{
    SArchiveChannelsRequest request = area.currentRequest();
    change(request);
    area.setCurrentRequest(request);
}

template <class Change>
void changePendingRequest(CArchiveTabChartArea &area, Change change)
{
    SArchiveChannelsPendingRequest pending = area.pendingRequest();
    change(pending);
    area.setPendingRequest(pending);
}

} // namespace OXTGui
