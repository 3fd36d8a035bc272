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
void CFormArchive::slotChartsTableSizeSelectorCurrentSizeChanged(quint8, quint8, quint8, quint8) {}
void CFormArchive::slotHorizontalSplitterMoved(int, int) {}

void CFormArchive::slotUpdateHeaderBecauseRepaint()
{
    // The header's re-layout comes with the chart area header; the width it
    // compares against is kept already.
    const int width = ui->frameChart->frameRect().width();
    if (width != lastChartFrameWidth)
        lastChartFrameWidth = width;
}

void CFormArchive::slotChartChangedCurrentPickerPosition(const QDateTime &) {}
void CFormArchive::slotChartChangedCurrentPickerActivity(bool) {}
void CFormArchive::slotLoadChannelData(const QList<quint16> &) {}
void CFormArchive::slotMediaPlayerWidgetPositionMoved(uint) {}
void CFormArchive::slotMediaPlayerWidgetPositionChanged(uint) {}
void CFormArchive::slotMediaPlayerFullScreenModeChanged(bool) {}
void CFormArchive::slotComboBoxCameraNumberTextChanged(const QString &) {}
void CFormArchive::slotChartFullScreenModeChanged(bool) {}
void CFormArchive::slotClickedSettings() {}
void CFormArchive::slotClickedPrint() {}
void CFormArchive::slotClickedExcel() {}
void CFormArchive::slotSettingsChannelChart(const QList<bool> &, const OXTGui::TMapChartSettings &, bool) {}

void CFormArchive::slotPrint(QPrinter *)
{
    // Not connected: the print dialog prints by itself.
}

} // namespace OXTGui
