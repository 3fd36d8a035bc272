// The dialogs a cell's buttons open over the grid: the chart's settings and
// its print.
#include "archive/archivewindowgrid.h"

#include <QGroupBox>

#include "archive/archivechartgrid.h"
#include "archive/formarchive.h"
#include "charts/chartsettingsdialogs.h"
#include "charts/managerprintdialog.h"

namespace OXTGui {

// Runs modally: exec() returns only once the dialog is closed. An index out of range or a cell
// without a chart opens nothing.
void CArchiveWindowGrid::runSettingsDialog(int index)
{
    if (index < 0 || index >= m_charts.size() || !m_charts.at(index))
        return;
    // The chart is remembered before the dialog opens, because applyDialogSettings() passes it on
    // as the chart the settings were made for.
    m_settingsChart = m_charts.at(index);
    // Only the last dialog is kept.
    delete m_settingsDialog.data();
    m_settingsDialog = createChartSettingsDialog(m_window, m_settingsChart);
    QObject::connect(m_settingsDialog.data(), &ManagerSettingsArchive::signalSettingsChannelChart, m_window,
                     &CFormArchive::slotSettingsChannelChart);
    // The cell is held before exec() and released after it, so both calls frame the whole time the
    // dialog is open.
    holdCellForDialog(index);
    m_settingsDialog->exec();
    releaseCellOfDialog();
}

CChannelsChart *CArchiveWindowGrid::settingsChart() const
{
    return m_settingsChart.data();
}

void CArchiveWindowGrid::applyDialogSettings(const QList<bool> &listChannelsVisible,
                                             const TMapChartSettings &chartSettings, bool applyToAll)
{
    applyChartSettings(m_charts, m_settingsChart, listChannelsVisible, chartSettings, applyToAll);
}

void CArchiveWindowGrid::runPrintDialog(int index, const SPrintReportData &report)
{
    // value() answers nullptr for an index past the end, so the one check below covers a bad index
    // and an empty cell.
    CChannelsChart *chart = index >= 0 ? m_charts.value(index, nullptr) : nullptr;
    if (!chart)
        return;
    holdCellForDialog(index);
    m_printDialog = new CManagerPrintDialog(m_window, chart, report);
    m_printDialog->setModal(true);
    m_printDialog->exec();
    // Other code can run in the event loop of exec(), so the pointer is tested again before the
    // dialog is closed and deleted.
    if (m_printDialog) {
        m_printDialog->close();
        delete m_printDialog.data();
    }
    m_printDialog = nullptr;
    releaseCellOfDialog();
}

CManagerPrintDialog *CArchiveWindowGrid::printDialog() const
{
    return m_printDialog.data();
}

} // namespace OXTGui
