// The archive tab's chart grid as the operator works with it: another table
// size reuses the cells it has and copies the first chart into new ones, a
// chart can take the whole tab, and a cell's Settings button opens the chart
// settings dialog.
#include "archivetabchartarea.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QSplitterHandle>
#include <QToolBar>
#include <QVBoxLayout>

#include "archive/archivechartgrid.h"
#include "archive/archivetabwidgetui.h"
#include "charts/channelschart.h"
#include "charts/chartsettingsdialogs.h"
#include "widgets/tablesizeselector.h"

namespace OXTGui {

namespace {

constexpr int kChartMinimumWidth = 300;
constexpr int kChartMinimumHeight = 150;
const char kGridHandleStyle[] = "background-color: black";

void styleGridHandle(QSplitter *splitter, int index)
{
    if (QSplitterHandle *handle = splitter->handle(index))
        handle->setStyleSheet(QLatin1String(kGridHandleStyle));
}

QPushButton *cellButton(QToolBar *toolBar, const char *icon, const QString &toolTip, int index)
{
    auto *button = new QPushButton(toolBar);
    const QPixmap pixmap{QString::fromLatin1(icon)};
    button->setFlat(true);
    button->setAutoDefault(false);
    button->setIcon(QIcon(pixmap));
    button->setIconSize(pixmap.size());
    button->setFixedSize(pixmap.size());
    button->setToolTip(toolTip);
    button->setProperty("Tag", qint16(index));
    toolBar->addWidget(button);
    return button;
}

} // namespace

// --- cells ------------------------------------------------------------------------

CChannelsChart *CArchiveTabChartArea::createGridChart()
{
    auto *chart = new CChannelsChart(0, 2, &m_tab);
    chart->setMinimumSize(kChartMinimumWidth, kChartMinimumHeight);
    spaceTimeLabels(chart);
    m_owner.listenToGridChart(chart);
    return chart;
}

QGroupBox *CArchiveTabChartArea::createChartCell(CChannelsChart *chart, int index)
{
    auto *cell = new QGroupBox(&m_tab);
    cell->setTitle(QString());
    cell->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(cell);
    auto *toolBar = new QToolBar(cell);
    toolBar->setMovable(false);
    QPushButton *settings = cellButton(toolBar, ":/OXTManager/Images/settings.png",
                                       QObject::tr("Settings", "TabArchive"), index);
    toolBar->addSeparator();
    QPushButton *print = cellButton(toolBar, ":/OXTManager/Images/print.png", QObject::tr("Print", "TabArchive"), index);
    m_owner.listenToCellButtons(settings, print);
    layout->addWidget(toolBar);
    layout->addWidget(chart);
    return cell;
}

QSplitter *CArchiveTabChartArea::createRowSplitter()
{
    auto *splitter = new QSplitter(Qt::Horizontal, &m_tab);
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(1);
    m_rowSplitters.append(splitter);
    m_chartsSplitter->addWidget(splitter);
    styleGridHandle(m_chartsSplitter, m_chartsSplitter->count() - 1);
    return splitter;
}

void CArchiveTabChartArea::followShowCheckBoxes(CChannelsChart *chart)
{
    QObject::connect(m_form.checkBoxShowWork, &QCheckBox::toggled, chart,
                     &CChannelsChart::slotChangeVisibleStraightsWork);
    QObject::connect(m_form.checkBoxShowDate, &QCheckBox::toggled, chart,
                     &CChannelsChart::slotChangeVisibleStraightsDate);
}

// --- the table size ---------------------------------------------------------------

void CArchiveTabChartArea::resizeGrid(int columns, int rows)
{
    const int count = columns * rows;
    // A cleared display has no chart to copy: the selector keeps the size,
    // and the next display is laid out with it.
    if (count <= 0 || m_charts.isEmpty())
        return;
    // The cells move straight from the old rows into the new ones: a cell
    // left without a parent meanwhile would, once deleted, leave Qt's focus
    // chain pointing at it. The old rows go once empty.
    const QList<QSplitter *> oldRows = m_rowSplitters;
    m_rowSplitters.clear();

    while (m_charts.size() > count)
        delete m_charts.takeLast();
    while (m_chartCells.size() > count)
        delete m_chartCells.takeLast();
    CChannelsChart *first = m_charts.first();
    while (m_charts.size() < count) {
        CChannelsChart *chart = createGridChart();
        copyChartLook(first, chart);
        followShowCheckBoxes(chart);
        copyChartChannels(first, chart, {true});
        copyPositionMarker(first, chart);
        m_charts.append(chart);
        m_chartCells.append(createChartCell(chart, m_chartCells.size()));
    }

    placeCellsInRows(m_charts, m_chartCells, columns, rows, m_form.scrollAreaChartsTableWidgetContents->width(),
                     [this] { return createRowSplitter(); }, QLatin1String(kGridHandleStyle));
    qDeleteAll(oldRows);
    for (QSplitter *rowSplitter : qAsConst(m_rowSplitters))
        m_owner.listenToRowSplitter(rowSplitter, true);
}

// --- full screen ------------------------------------------------------------------

void CArchiveTabChartArea::setChartAlone(CChannelsChart *chart, bool fullScreenMode)
{
    const int index = chart ? m_charts.lastIndexOf(chart) : -1;
    const int columns = m_tableSizeSelector ? m_tableSizeSelector->currentWidth() : 0;
    if (index < 0 || columns <= 0 || index >= m_chartCells.size() || index / columns >= m_rowSplitters.size())
        return;
    QSplitter *rowSplitter = m_rowSplitters.at(index / columns);
    const int column = index % columns;
    QGroupBox *cell = m_chartCells.at(index);
    QVBoxLayout *layout = m_form.verticalLayout_2;
    const bool alone = layout->indexOf(cell) >= 0;
    if (fullScreenMode) {
        if (alone)
            return;
        m_fullScreenRowSizes = rowSplitter->sizes();
        m_owner.takeOutMainContent();
        chart->setAutoFillBackground(true);
        layout->addWidget(cell);
        cell->show();
        return;
    }
    if (!alone)
        return;
    m_owner.listenToRowSplitter(rowSplitter, false);
    layout->removeWidget(cell);
    chart->setAutoFillBackground(false);
    rowSplitter->insertWidget(column, cell);
    cell->show();
    chart->show();
    styleGridHandle(rowSplitter, column);
    rowSplitter->setSizes(m_fullScreenRowSizes);
    m_owner.putBackMainContent();
    m_owner.listenToRowSplitter(rowSplitter, true);
}

void CArchiveTabChartArea::leaveFullScreen()
{
    for (CChannelsChart *chart : qAsConst(m_charts)) {
        if (chart && chart->isFullScreenMode()) {
            chart->setFullScreenMode(false);
            break;
        }
    }
}

// --- the cell buttons -------------------------------------------------------------

ManagerSettingsArchive *CArchiveTabChartArea::openChartSettings(int cellIndex)
{
    if (cellIndex < 0 || cellIndex >= m_charts.size() || !m_charts.at(cellIndex))
        return nullptr;
    m_chartChosenForSettings = m_charts.at(cellIndex);
    m_lastSettingsDialog = createChartSettingsDialog(&m_tab, m_chartChosenForSettings);
    return m_lastSettingsDialog;
}

void CArchiveTabChartArea::closeChartSettings()
{
    // Used once: a dialog left behind per press would pile up in the tab.
    delete m_lastSettingsDialog;
    m_lastSettingsDialog = nullptr;
}

void CArchiveTabChartArea::applyChartSettings(const QList<bool> &listChannelsVisible,
                                              const QMap<int, QVariant> &chartSettings, bool applyToAll)
{
    // A deletion on the service may have cleared the grid meanwhile.
    CChannelsChart *chosen = m_charts.contains(m_chartChosenForSettings) ? m_chartChosenForSettings : nullptr;
    OXTGui::applyChartSettings(m_charts, chosen, listChannelsVisible, chartSettings, applyToAll);
}

} // namespace OXTGui
