// What the window's later parts fill in: the codes request and tree, the
// channels request and display, the chart grid and header, the media list,
// the tables. Until each is built its slots here keep the window's contracts
// and do nothing else.
#include "formarchive.h"

#include <QFrame>
#include <QTabWidget>

#include "archive/dbarchiveinfo.h"
#include "archive/formarchiveui.h"
#include "model/mediainfo.h"

namespace OXTGui {

// --- called by the interval, connection and settings parts ---------------

void CFormArchive::applyShiftToRequest()
{
}

void CFormArchive::saveChartsDisplayState()
{
}

// --- codes tree -----------------------------------------------------------

void CFormArchive::slotSelectionCodesModelSelectionChanged(const QItemSelection &, const QItemSelection &) {}
void CFormArchive::slotTreeViewAnalysisContextMenuRequested(const QPoint &) {}

// --- archive commands and exports -----------------------------------------

void CFormArchive::slotActionAnalysis() {}

// --- answers and directory changes ------------------------------------------

// Nothing is claimed here, so the connection holder frees these answers.
void CFormArchive::slotConnectionGettedKvt80ArchiveChannelsInfo(const QUuid &, uint,
                                                                OXTCore::COXTDBKVT80ArchiveChannelsInfo *,
                                                                OXTCore::COXTDBKVT80ArchiveChannelsInfo *,
                                                                OXTCore::COXTMediaInfo *)
{
}

// --- timers, charts and media ---------------------------------------------

void CFormArchive::slotUpdateChartChannelsTimeout() {}

void CFormArchive::slotLoadChannelData(const QList<quint16> &) {}
void CFormArchive::slotMediaPlayerWidgetPositionMoved(uint) {}
void CFormArchive::slotMediaPlayerWidgetPositionChanged(uint) {}
void CFormArchive::slotMediaPlayerFullScreenModeChanged(bool) {}
void CFormArchive::slotComboBoxCameraNumberTextChanged(const QString &) {}

} // namespace OXTGui
