// The archive tab's chart cells as the display builder lays them out: a
// chart for archive display under a toolbar with its Settings and Print
// buttons, in a row splitter of the charts splitter. What the operator does
// with the grid (another size, splitters, pickers, full screen, the buttons)
// has slots of its own; here they take no action yet.
#include "archivetabwidget.h"

#include <QGroupBox>
#include <QPushButton>
#include <QSplitter>
#include <QSplitterHandle>
#include <QToolBar>
#include <QVBoxLayout>

#include "charts/channelschart.h"

namespace OXTGui {

namespace {

// Builds the parts of the grid and enters them into the tab. A chart comes from createGridChart
// with its picker and full screen signals connected, createChartCell then puts it under a toolbar
// in a box that becomes its parent, and createRowSplitter adds an empty row both to rowSplitters
// and to chartsSplitter. chartsSplitter has to exist before a row is made. Putting cells into rows
// is left to the caller.
constexpr int kChartMinimumWidth = 300;
constexpr int kChartMinimumHeight = 150;

QPushButton *cellButton(QToolBar *toolBar, const QString &icon, const QString &toolTip, int index)
{
    auto *button = new QPushButton(toolBar);
    const QPixmap pixmap(icon);
    button->setFlat(true);
    button->setAutoDefault(false);
    button->setIcon(QIcon(pixmap));
    button->setIconSize(pixmap.size());
    // Button, icon and pixmap share one size, so a flat button shows nothing but its picture.
    button->setFixedSize(pixmap.size());
    button->setToolTip(toolTip);
    // Clicks of all cells arrive at the same two slots, which take no argument; the index on the
    // button tells the cells apart.
    button->setProperty("Tag", qint16(index));
    toolBar->addWidget(button);
    return button;
}

} // namespace

CChannelsChart *CArchiveTabWidget::createGridChart()
{
    // The tab is the parent only until createChartCell puts the chart into a cell.
    auto *chart = new CChannelsChart(0, 2, this);
    chart->setMinimumSize(kChartMinimumWidth, kChartMinimumHeight);
    connect(chart, &CChannelsChart::signalChangedCurrentPickerPosition, this,
            &CArchiveTabWidget::slotChartChangedCurrentPickerPosition);
    connect(chart, &CChannelsChart::signalChangedCurrentPickerActivity, this,
            &CArchiveTabWidget::slotChartChangedCurrentPickerActivity);
    connect(chart, &CChannelsChart::signalFullScreenModeChanged, this,
            &CArchiveTabWidget::slotChartFullScreenModeChanged);
    return chart;
}

// Takes over the chart: once in the cell's layout it is the cell's child and is deleted with it.
// The index should be the chart's position in the grid, as both buttons carry it.
QGroupBox *CArchiveTabWidget::createChartCell(CChannelsChart *chart, int index)
{
    auto *cell = new QGroupBox(this);
    cell->setTitle(QString());
    cell->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(cell);
    auto *toolBar = new QToolBar(cell);
    toolBar->setMovable(false);
    QPushButton *settings = cellButton(toolBar, QStringLiteral(":/OXTManager/Images/settings.png"),
                                       QObject::tr("Settings", "TabArchive"), index);
    toolBar->addSeparator();
    QPushButton *print = cellButton(toolBar, QStringLiteral(":/OXTManager/Images/print.png"),
                                    QObject::tr("Print", "TabArchive"), index);
    connect(settings, &QPushButton::clicked, this, &CArchiveTabWidget::slotClickedSettings);
    connect(print, &QPushButton::clicked, this, &CArchiveTabWidget::slotClickedPrint);
    layout->addWidget(toolBar);
    layout->addWidget(chart);
    return cell;
}

QSplitter *CArchiveTabWidget::createRowSplitter()
{
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    // Dragging a boundary can't shrink a cell to nothing; it stops at the cell's minimum size.
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(1);
    // The list and the splitter grow together, so a row has the same position in both.
    rowSplitters.append(splitter);
    chartsSplitter->addWidget(splitter);
    // The handle belongs to the row just added and exists only after addWidget; the check covers a
    // null handle.
    if (QSplitterHandle *handle = chartsSplitter->handle(chartsSplitter->count() - 1))
        handle->setStyleSheet(QStringLiteral("background-color: black"));
    return splitter;
}

void CArchiveTabWidget::slotChartsTableSizeSelectorCurrentSizeChanged(uchar, uchar, uchar, uchar) {}
void CArchiveTabWidget::slotHorizontalSplitterMoved(int, int) {}
void CArchiveTabWidget::slotChartChangedCurrentPickerPosition(const QDateTime &) {}
void CArchiveTabWidget::slotChartChangedCurrentPickerActivity(bool) {}
void CArchiveTabWidget::slotChartFullScreenModeChanged(bool) {}
void CArchiveTabWidget::slotClickedSettings() {}
void CArchiveTabWidget::slotClickedPrint() {}

} // namespace OXTGui
