// The window's side of its chart grid: the slots of the grid's signals,
// which hand their work to the grid, the Settings and Print dialogs of a
// cell, and what the grid reads of the window's state.
#include "formarchive.h"

#include <QGroupBox>
#include <QSplitter>

#include "archive/archivechartgrid.h"
#include "archive/formarchiveui.h"
#include "charts/chartsettingsdialogs.h"
#include "charts/managerprintdialog.h"

namespace OXTGui {

// Links the chart grid with the rest of the window in both directions. The slots receive signals
// of charts, splitters and buttons, work out from sender() which one is meant, and pass the work
// to chartGrid. The const methods answer the grid's questions from archiveDisplay and codesTree,
// so the grid need not know either. Since sender() is set only during a signal, the slots that use
// it do nothing useful when called directly.
SArchiveWindowMarkers CFormArchive::windowMarkers() const
{
    const SArchiveDisplayMarkers &m = archiveDisplay->markers();
    // The lists are matched to the fields of SArchiveWindowMarkers by position alone; a change of
    // order there must be repeated here.
    return {m.dateTimes, m.dateTexts, m.workTimes, m.workNames, m.geoTimes, m.geoTexts, m.warningTimes, m.warningTexts,
            m.warningChannelIds};
}

const SArchiveChannelsRequest &CFormArchive::shownChannelsRequest() const
{
    return archiveDisplay->shownRequest();
}

bool CFormArchive::shiftWindowShown() const
{
    return archiveDisplay->shiftWindowShown();
}

bool CFormArchive::warningsForced() const
{
    // While there is no archiveDisplay yet the answer is false, so this can be asked at any time.
    return archiveDisplay && archiveDisplay->warningButtonForced();
}

bool CFormArchive::codesTreeMinimized() const
{
    return codesTree.isMinimized();
}

int CFormArchive::typeOfInformation() const
{
    return codesTree.currentTypeOfInformation();
}

void CFormArchive::setReportHeading(const QString &date, const QString &brigade, const QString &field,
                                    const QString &cluster, const QString &well)
{
    // A heading that arrives without a display is dropped.
    if (archiveDisplay)
        archiveDisplay->setReportHeading(date, brigade, field, cluster, well);
}

void CFormArchive::slotChartsTableSizeSelectorCurrentSizeChanged(quint8 newWidth, quint8 newHeight, quint8, quint8)
{
    // Only the new width and height matter; the other two arguments are unused.
    chartGrid.resizeGrid(newWidth, newHeight);
}

void CFormArchive::slotHorizontalSplitterMoved(int, int)
{
    chartGrid.followRowSizes(qobject_cast<QSplitter *>(sender()));
}

void CFormArchive::slotChartChangedCurrentPickerPosition(const QDateTime &dateTime)
{
    // The sending chart is passed along with the full list, so the picker position can be spread
    // from it to the others.
    spreadPickerPosition(chartGrid.charts(), qobject_cast<CChannelsChart *>(sender()), dateTime);
}

void CFormArchive::slotChartChangedCurrentPickerActivity(bool active)
{
    spreadPickerActivity(chartGrid.charts(), qobject_cast<CChannelsChart *>(sender()), active);
}

void CFormArchive::slotChartFullScreenModeChanged(bool fullScreenMode)
{
    chartGrid.setChartFullScreen(qobject_cast<CChannelsChart *>(sender()), fullScreenMode);
}

void CFormArchive::slotUpdateHeaderBecauseRepaint()
{
    chartGrid.adjustHeaderWidthsOnResize();
}

int CFormArchive::chartIndexOfSender() const
{
    // Gives the cell of the button whose signal is being handled; callers treat a negative result
    // as no cell.
    return chartIndexOfButton(sender());
}

void CFormArchive::slotClickedSettings()
{
    chartGrid.runSettingsDialog(chartIndexOfSender());
}

void CFormArchive::slotSettingsChannelChart(const QList<bool> &listChannelsVisible,
                                            const OXTGui::TMapChartSettings &chartSettings, bool applyToAll)
{
    chartGrid.applyDialogSettings(listChannelsVisible, chartSettings, applyToAll);
}

void CFormArchive::slotClickedPrint()
{
    const int index = chartIndexOfSender();
    // value() also covers an index past the end and a cell without a chart, so the print dialog
    // opens only for a chart that exists.
    if (index < 0 || !chartGrid.charts().value(index, nullptr))
        return;
    // The dates must be in the report before printReport() is handed to the dialog.
    archiveDisplay->setReportDates(archiveDisplay->shownRequest().dates);
    chartGrid.runPrintDialog(index, archiveDisplay->printReport());
}

void CFormArchive::slotPrint(QPrinter *)
{
    // Not connected: the print dialog prints by itself.
}

} // namespace OXTGui
