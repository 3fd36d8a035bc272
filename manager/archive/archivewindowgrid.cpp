// The chart grid: up to 4 x 4 cells, each a channel chart under a toolbar
// of Settings, Print and Export to Excel. Every cell shows the same channels;
// the picker, the column widths and the marker buttons are kept in step, and
// one cell at a time can take the whole window.
#include "archive/archivewindowgrid.h"

#include <algorithm>

#include <QGroupBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStandardItemModel>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include "archive/archivechartgrid.h"
#include "archive/archiverequests.h"
#include "archive/channeldisplaystate.h"
#include "archive/formarchive.h"
#include "archive/formarchiveui.h"
#include "charts/channelcurvedata.h"
#include "charts/plotmarkers.h"
#include "state/chartdisplaystate.h"
#include "widgets/tablesizeselector.h"

// The library is static: its pictures are registered by hand.
static void initArchiveResources()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, so this helper stays at global scope,
    // above the OXTGui block.
    Q_INIT_RESOURCE(archive);
}

namespace OXTGui {

namespace {

// Bounds the size selector and also the stored layout read in buildChartGrid, so both change
// together.
constexpr int kGridSize = 4;
constexpr int kChartMinimumWidth = 300;
constexpr int kChartMinimumHeight = 150;
constexpr int kCellButtonSize = 20;

const char kHandleStyle[] = "background-color: lightgray";
const char kCellStyle[] = "QGroupBox { border: 0 }";
const char kCellLeftStyle[] = "QGroupBox {border: 0}";
const char kFullScreenCellStyle[] = "QGroupBox {border-color: QColor(240, 240, 240, 255);}";

// The sizes of count equal parts of length, or the stored shares of it.
QList<int> splitterSizes(const COXTFrontDisplayArchiveSplitterState *state, int length, int count)
{
    // With a stored state, count is ignored and the list is as long as the stored shares. Both
    // ways cut fractions: a share of 0.25 of 810 gives 202, and 1000 over 3 parts gives 333 each,
    // one short of the total. A count of 0 never reaches the division.
    QList<int> sizes;
    if (state) {
        for (double factor : state->sizeFactors())
            sizes.append(int(factor * length));
        return sizes;
    }
    for (int i = 0; i < count; ++i)
        sizes.append(length / count);
    return sizes;
}

} // namespace

// Only the grid splitter is later deleted through this class, by deleteGridWidgets; the window,
// the ui and the events model are just used here.
void CArchiveWindowGrid::setWidgets(const SArchiveGridWidgets &widgets)
{
    m_window = widgets.window;
    m_ui = widgets.ui;
    m_gridSplitter = widgets.gridSplitter;
    m_eventsModel = widgets.eventsModel;
}

// Receivers read the states by position alone, so a new button may not be put in between without
// changing them too.
QList<bool> CArchiveWindowGrid::markerFlags() const
{
    return {m_ui->pushButtonShowGrid->isChecked(), m_ui->pushButtonShowHour->isChecked(),
            m_ui->pushButtonShowDate->isChecked(), m_ui->pushButtonShowGeo->isChecked(),
            m_ui->pushButtonShowWork->isChecked(), m_ui->pushButtonShowWarning->isChecked()};
}

// keepLoaded is looked at first: it refreshes when charts exist and builds anew when there are
// none, whatever loadGiven says. Without it loadGiven alone decides. A refresh of an empty grid
// takes no record, so the returned set is empty and the caller keeps them all.
QSet<quint16> CArchiveWindowGrid::createChartPanel(bool keepLoaded, bool loadGiven,
                                             COXTFrontDisplayArchiveChartStateHolder *chartStateHolder,
                                             QMap<quint16, SChannelCurveData *> curves, QSet<quint16> decodedChannels)
{
    const SArchiveGridCells grid = gridCells();
    const bool refresh = keepLoaded ? !grid.charts.isEmpty() : loadGiven;
    QSet<quint16> taken;
    if (refresh) {
        taken = refreshCharts(loadGiven, curves, decodedChannels);
    } else {
        buildChartGrid(chartStateHolder);
        taken = fillNewCharts(chartStateHolder, curves, decodedChannels);
    }

    for (QPushButton *button : {m_ui->pushButtonMinimizeTree, m_ui->pushButtonShowGrid, m_ui->pushButtonShowHour,
                                m_ui->pushButtonShowDate, m_ui->pushButtonShowGeo, m_ui->pushButtonShowWork,
                                m_ui->pushButtonShowWarning})
        button->show();
    traceBuildStage("5");
    return taken;
}

// Makes empty charts only; fillNewCharts gives them their channels, marker buttons and marker
// lines. The old grid is torn down in full before the new rows are made.
void CArchiveWindowGrid::buildChartGrid(COXTFrontDisplayArchiveChartStateHolder *chartStateHolder)
{
    // The struct holds references, so although grid is const, its clear() and append() change the
    // member lists themselves.
    const SArchiveGridCells grid = gridCells();
    const SArchiveChannelsRequest &request = m_owner.shownChannelsRequest();
    initArchiveResources();
    if (!grid.sizeSelector) {
        grid.sizeSelector = new CTableSizeSelector(kGridSize, kGridSize, 2, m_window);
        grid.sizeSelector->setObjectName(QStringLiteral("tableSizeSelector"));
        m_ui->horizontalLayoutHeaderChart->addWidget(grid.sizeSelector, 0);
    }
    // Clearing the display after a deletion hid it; every grid offers it again.
    grid.sizeSelector->show();
    const QPoint stored = chartStateHolder ? chartStateHolder->chartsTableSize() : QPoint(1, 1);
    // Setting the size below would otherwise run the window's slot while the old grid is still
    // standing. Taking the connection off and putting it back also leaves exactly one, however
    // often the grid is built.
    QObject::disconnect(grid.sizeSelector, &CTableSizeSelector::signalCurrentSizeChanged, m_window,
               &CFormArchive::slotChartsTableSizeSelectorCurrentSizeChanged);
    // The bounds come before the narrowing to uchar: a stored 0 becomes 1 and 9 becomes 4, while
    // an unbounded 256 would wrap to 0.
    grid.sizeSelector->setCurrentSize(uchar(qBound(1, stored.x(), kGridSize)), uchar(qBound(1, stored.y(), kGridSize)));
    QObject::connect(grid.sizeSelector, &CTableSizeSelector::signalCurrentSizeChanged, m_window,
            &CFormArchive::slotChartsTableSizeSelectorCurrentSizeChanged);
    // The selector keeps the size within the grid it offers.
    const int columns = grid.sizeSelector->currentWidth();
    const int rows = grid.sizeSelector->currentHeight();

    // Charts go before their cells, because a cell deletes its child chart and the pointers left
    // in the list would dangle. The loop runs over a copy of the list.
    for (CChannelsChart *chart : QList<CChannelsChart *>(grid.charts))
        deleteGridChart(chart);
    grid.charts.clear();
    for (QGroupBox *cell : QList<QGroupBox *>(grid.cells))
        deleteGridCell(cell);
    grid.cells.clear();
    // Row splitters go last. A cell held for a dialog has been moved to the window by
    // deleteGridCell by now; still inside its row, it would be deleted with the splitter.
    qDeleteAll(grid.rowSplitters);
    grid.rowSplitters.clear();

    const int height = m_ui->scrollAreaChartsTableWidgetContents->height();
    const int width = m_ui->scrollAreaChartsTableWidgetContents->width();
    const QList<int> rowHeights = splitterSizes(
        chartStateHolder ? chartStateHolder->displayArchiveVerticalSplitterState() : nullptr, height, rows);

    int index = 0;
    for (int row = 0; row < rows; ++row) {
        QSplitter *rowSplitter = createRowSplitter();
        // A row past the stored ones finds no state, and splitterSizes then gives it equal widths.
        const COXTFrontDisplayArchiveSplitterState *rowState =
            chartStateHolder ? chartStateHolder->displayArchiveHorizontalSplitterStates().value(row, nullptr) : nullptr;
        const QList<int> columnWidths = splitterSizes(rowState, width, columns);
        for (int column = 0; column < columns; ++column, ++index) {
            CChannelsChart *chart = createGridChart();
            chart->setTimeInterval(request.windowBegin, chartIntervalEnd());
            grid.charts.append(chart);
            QGroupBox *cell = createChartCell(chart, index, false);
            grid.cells.append(cell);
            rowSplitter->addWidget(cell);
            styleLastHandle(rowSplitter);
        }
        // Sizes are matched to widgets by position, so they are set once every cell of the row is
        // in. The row heights below wait for the last row for the same reason.
        rowSplitter->setSizes(columnWidths);
    }
    m_gridSplitter->setSizes(rowHeights);
    connectRowSplitters();
}

// A second call on the same splitters would connect them twice and run the slot twice for each
// move, so it is called only after the rows have been made anew.
void CArchiveWindowGrid::connectRowSplitters()
{
    for (QSplitter *rowSplitter : qAsConst(gridCells().rowSplitters))
        QObject::connect(rowSplitter, &QSplitter::splitterMoved, m_window, &CFormArchive::slotHorizontalSplitterMoved);
}

// The last chart gets the caller's own records and every earlier chart gets clones. In a 2 x 2
// grid charts 0 to 2 hold clones and chart 3 the originals, whose ids are returned as taken. Null
// entries are skipped and not reported.
QSet<quint16> CArchiveWindowGrid::fillNewCharts(COXTFrontDisplayArchiveChartStateHolder *chartStateHolder,
                                          const QMap<quint16, SChannelCurveData *> &curves,
                                          const QSet<quint16> &decodedChannels)
{
    const SArchiveGridCells grid = gridCells();
    QSet<quint16> taken;
    const QList<bool> flags = markerFlags();
    const int last = grid.charts.size() - 1;
    for (int index = 0; index <= last; ++index) {
        CChannelsChart *chart = grid.charts.at(index);
        connectMarkerButtons(chart);
        const COXTFrontDisplayChartState *state =
            chartStateHolder ? chartStateHolder->getDisplayChartState(index) : nullptr;
        if (state) {
            chart->setLegendVisible(state->legendVisible());
            chart->setLegendLocation(state->legendPosition());
            chart->setOrientation(Qt::Orientation(state->orientation()));
            chart->setStandardValueAxisSize(state->standardValueAxisSize());
        }

        QList<SChannelCurveData *> collected;
        for (auto it = curves.constBegin(); it != curves.constEnd(); ++it) {
            if (!it.value())
                continue;
            // The original is used up last, so each clone is made from a record that no chart's
            // stored display state has touched yet.
            SChannelCurveData *record = index == last ? it.value() : it.value()->clone();
            if (index == last)
                taken.insert(it.key());
            if (decodedChannels.contains(it.key()))
                record->dataLoaded = true;
            // Stored display states are found by the record's title, not by its channel id.
            if (state)
                copyChannelDisplayState(record, state->displayChannelState(record->title()));
            collected.append(record);
        }
        const bool anyVisible =
            std::any_of(collected.cbegin(), collected.cend(), [](const SChannelCurveData *r) { return r->visible; });
        // A chart whose channels are all hidden shows its first one. The map is sorted by id, so
        // this is the lowest id: of hidden channels 7, 12 and 30, channel 7 appears. Forced
        // warnings leave the chart without curves.
        if (!anyVisible && !collected.isEmpty() && !m_owner.warningsForced())
            collected.first()->visible = true;
        for (SChannelCurveData *record : qAsConst(collected))
            chart->addChannel(record, flags);
        chart->addChannel(nullptr, flags);
        chart->refreshCurves(0, true);
        addWindowMarkers(chart);
        chart->updateStraightsVisibility(0, 0);
    }
    // An empty events model has no item here, and the view is then left as it is.
    if (QStandardItem *first = m_eventsModel->item(0, 0))
        m_ui->treeViewEvents->scrollTo(first->index(), QAbstractItemView::PositionAtTop);
    return taken;
}

// Ownership is shared out as in fillNewCharts: clones for the earlier charts, the original for the
// last. Records that are null or not decoded are passed over, stay out of the returned set and so
// remain the caller's.
QSet<quint16> CArchiveWindowGrid::refreshCharts(bool loadGiven, const QMap<quint16, SChannelCurveData *> &curves,
                                          const QSet<quint16> &decodedChannels)
{
    const SArchiveGridCells grid = gridCells();
    // These are references to the owner's lists, not copies, so they are good only while those
    // lists live.
    const SArchiveWindowMarkers markers = m_owner.windowMarkers();
    QSet<quint16> taken;
    const QList<bool> flags = markerFlags();
    const int last = grid.charts.size() - 1;
    for (int index = 0; index <= last; ++index) {
        CChannelsChart *chart = grid.charts.at(index);
        for (auto it = curves.constBegin(); it != curves.constEnd(); ++it) {
            if (!it.value() || !decodedChannels.contains(it.key()))
                continue;
            SChannelCurveData *record = index == last ? it.value() : it.value()->clone();
            if (index == last)
                taken.insert(it.key());
            record->dataLoaded = true;
            chart->mergeChannel(record, flags);
        }
        chart->refreshCurves(0, true);
        // The lines stay; their names follow the directory.
        chart->relabelStraights(StraightWork, markers.workNames);
        chart->relabelStraights(StraightGeo, markers.geoTexts);
        if (loadGiven)
            chart->addStraights(markers.warningTimes, markers.warningTexts, 4, markers.warningChannelIds);
    }
    return taken;
}

// The window is the chart's parent only until createChartCell puts it in a cell. The marker
// buttons are not connected here; whoever calls this does it with connectMarkerButtons. With the
// minimum size, four charts side by side need at least 1200 pixels, and four rows at least 600.
CChannelsChart *CArchiveWindowGrid::createGridChart()
{
    auto *chart = new CChannelsChart(0, 2, m_window);
    chart->setMinimumSize(kChartMinimumWidth, kChartMinimumHeight);
    spaceTimeLabels(chart);
    connectChart(chart);
    return chart;
}

QDateTime CArchiveWindowGrid::chartIntervalEnd() const
{
    const SArchiveChannelsRequest &request = m_owner.shownChannelsRequest();
    // A single item keeps its end as given, so a window from 20:00 to 08:00 the next day keeps its
    // later date. For more items the date is counted from the beginning and only the time of the
    // end is used: 3 items from 1 March with an end time of 20:00 reach 3 March 20:00.
    if (request.itemCount == 1)
        return request.windowEnd;
    return QDateTime(request.windowBegin.date().addDays(request.itemCount - 1),
                     request.windowEnd.time());
}

void CArchiveWindowGrid::connectChart(CChannelsChart *chart)
{
    QObject::connect(chart, &CChannelsChart::signalChangedCurrentPickerPosition, m_window,
            &CFormArchive::slotChartChangedCurrentPickerPosition);
    QObject::connect(chart, &CChannelsChart::signalChangedCurrentPickerActivity, m_window,
            &CFormArchive::slotChartChangedCurrentPickerActivity);
    QObject::connect(chart, &CChannelsChart::signalFullScreenModeChanged, m_window, &CFormArchive::slotChartFullScreenModeChanged);
    QObject::connect(chart, &CChannelsChart::signalLoadChannelData, m_window, &CFormArchive::slotLoadChannelData);
}

// A chart hears only of later toggles through these connections; the states at its creation reach
// it as the markerFlags list. Qt drops the connections when the chart is deleted. Call it once per
// chart, or each toggle arrives twice.
void CArchiveWindowGrid::connectMarkerButtons(CChannelsChart *chart)
{
    QObject::connect(m_ui->pushButtonShowDate, &QPushButton::toggled, chart, &CChannelsChart::slotChangeVisibleStraightsDate);
    QObject::connect(m_ui->pushButtonShowWork, &QPushButton::toggled, chart, &CChannelsChart::slotChangeVisibleStraightsWork);
    QObject::connect(m_ui->pushButtonShowGeo, &QPushButton::toggled, chart, &CChannelsChart::slotChangeVisibleStraightsGeo);
    QObject::connect(m_ui->pushButtonShowGrid, &QPushButton::toggled, chart, &CChannelsChart::slotChangeVisiblePlotGrid);
    QObject::connect(m_ui->pushButtonShowHour, &QPushButton::toggled, chart, &CChannelsChart::slotChangeVisibleEveryHour);
    QObject::connect(m_ui->pushButtonShowWarning, &QPushButton::toggled, chart,
            &CChannelsChart::slotChangeVisibleStraightsWarning);
}

// The number is the kind of line: 1 dates, 2 works, 3 geo objects, 4 warnings. Only warnings carry
// channel ids. refreshCharts uses the same 4 when it adds warnings.
void CArchiveWindowGrid::addWindowMarkers(CChannelsChart *chart)
{
    const SArchiveWindowMarkers markers = m_owner.windowMarkers();
    chart->addStraights(markers.dateTimes, markers.dateTexts, 1, {});
    chart->addStraights(markers.workTimes, markers.workNames, 2, {});
    chart->addStraights(markers.geoTimes, markers.geoTexts, 3, {});
    chart->addStraights(markers.warningTimes, markers.warningTexts, 4, markers.warningChannelIds);
}

// Puts the chart under its toolbar and makes the cell its parent, which deleteGridChart relies on
// to recognise the chart of a held cell. The header calls the last parameter forceEnabled; here it
// marks a cell added by resizeGrid.
QGroupBox *CArchiveWindowGrid::createChartCell(CChannelsChart *chart, int index, bool copiedCell)
{
    auto *cell = new QGroupBox(m_window);
    cell->setTitle(QString());
    cell->setStyleSheet(QLatin1String(kCellStyle));
    cell->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *toolBar = new QToolBar(cell);
    toolBar->setMovable(false);

    struct SButton
    {
        const char *icon;
        // QT_TRANSLATE_NOOP3 expands to a braced pair of text and comment, which fills this inner
        // struct. Its "QObject" context has to match the QObject::tr call below, or the
        // translation is not found.
        struct
        {
            const char *source;
            const char *comment;
        } toolTip;
        void (CFormArchive::*slot)();
    };
    static const SButton buttons[] = {
        {":/OXTManager/Images/settings.png", QT_TRANSLATE_NOOP3("QObject", "Settings", "FormArchive"),
         &CFormArchive::slotClickedSettings},
        {":/OXTManager/Images/print.png", QT_TRANSLATE_NOOP3("QObject", "Print", "FormArchive"),
         &CFormArchive::slotClickedPrint},
        {":/OXTManager/Images/excel.png", QT_TRANSLATE_NOOP3("QObject", "Export to Excel", "FormArchive"),
         &CFormArchive::slotClickedExcel},
    };
    bool first = true;
    for (const SButton &row : buttons) {
        if (!first)
            toolBar->addSeparator();
        auto *button = new QPushButton(toolBar);
        button->setFlat(true);
        button->setIcon(QIcon(QLatin1String(row.icon)));
        button->setIconSize(QSize(kCellButtonSize, kCellButtonSize));
        button->setFixedSize(kCellButtonSize, kCellButtonSize);
        button->setCursor(Qt::PointingHandCursor);
        button->setToolTip(QObject::tr(row.toolTip.source, row.toolTip.comment));
        // The cell's position, fixed when the button is made. It stays right because resizeGrid
        // removes and adds cells only at the end.
        button->setProperty("Tag", index);
        // Forced warnings turn the buttons off only in cells of a full build; cells added by
        // resizeGrid keep theirs enabled.
        if (copiedCell) {
            if (first) {
                button->setAutoDefault(false);
                button->show();
            }
        } else if (m_owner.warningsForced()) {
            button->setEnabled(false);
        }
        QObject::connect(button, &QPushButton::clicked, m_window, row.slot);
        toolBar->addWidget(button);
        first = false;
    }
    layout->addWidget(toolBar);
    layout->addWidget(chart);
    return cell;
}

// Each new row is entered both in the row list and in the grid's splitter, in the same order, so a
// row number means the same in both. setChartFullScreen looks rows up that way.
QSplitter *CArchiveWindowGrid::createRowSplitter()
{
    const SArchiveGridCells grid = gridCells();
    auto *splitter = new QSplitter(m_window);
    splitter->setOrientation(Qt::Horizontal);
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(1);
    grid.rowSplitters.append(splitter);
    m_gridSplitter->addWidget(splitter);
    styleLastHandle(m_gridSplitter);
    return splitter;
}

void CArchiveWindowGrid::styleLastHandle(QSplitter *splitter)
{
    // The handle with a widget's index lies before that widget, so this one belongs to the widget
    // just added. An empty splitter asks for index -1 and gets null.
    if (QSplitterHandle *handle = splitter->handle(splitter->count() - 1))
        handle->setStyleSheet(QLatin1String(kHandleStyle));
}

void CArchiveWindowGrid::deleteGridChart(CChannelsChart *chart)
{
    // A chart in the held cell goes with that cell.
    if (chart && (!m_dialogCell || chart->parentWidget() != m_dialogCell))
        delete chart;
}

// A held cell is not deleted but hidden and given to the window, out of reach of the row
// splitter's deletion. releaseCellOfDialog deletes it when the dialog is over.
void CArchiveWindowGrid::deleteGridCell(QGroupBox *cell)
{
    if (!cell)
        return;
    if (cell == m_dialogCell) {
        cell->hide();
        cell->setParent(m_window);
        return;
    }
    delete cell;
}

// Unlike clearGrid, this makes no exception for a held cell still in the grid and also removes the
// selector and the grid splitter. It works from the inside out, charts, cells, rows, grid
// splitter, so that no parent deletes a child still listed.
void CArchiveWindowGrid::deleteGridWidgets()
{
    const QList<CChannelsChart *> chartsCopy = m_charts;
    qDeleteAll(chartsCopy);
    m_charts.clear();
    const QList<QGroupBox *> cellsCopy = m_cells;
    qDeleteAll(cellsCopy);
    m_cells.clear();
    delete m_sizeSelector;
    m_sizeSelector = nullptr;
    const QList<QSplitter *> splittersCopy = m_rowSplitters;
    qDeleteAll(splittersCopy);
    m_rowSplitters.clear();
    delete m_gridSplitter;
    m_gridSplitter = nullptr;
}

void CArchiveWindowGrid::hideSizeSelector()
{
    // The selector is null until the first grid is built. It is only hidden, and buildChartGrid
    // shows it again.
    if (CTableSizeSelector *selector = gridCells().sizeSelector)
        selector->hide();
}

void CArchiveWindowGrid::clearGrid()
{
    const SArchiveGridCells grid = gridCells();
    // Each list is emptied before its widgets are deleted, so code that runs during a deletion
    // finds no dying widget in it. The selector and the grid splitter stay for the next build.
    const QList<CChannelsChart *> chartsCopy = grid.charts;
    grid.charts.clear();
    for (CChannelsChart *chart : chartsCopy)
        deleteGridChart(chart);
    const QList<QGroupBox *> cellsCopy = grid.cells;
    grid.cells.clear();
    for (QGroupBox *cell : cellsCopy)
        deleteGridCell(cell);
    const QList<QSplitter *> splittersCopy = grid.rowSplitters;
    grid.rowSplitters.clear();
    qDeleteAll(splittersCopy);
}

void CArchiveWindowGrid::holdCellForDialog(int index)
{
    const SArchiveGridCells grid = gridCells();
    // An index outside the grid holds nothing, and deletions then go on as usual.
    m_dialogCell = grid.cells.value(index, nullptr);
}

// A cell still in the grid is simply let go and stays in use. Only one that a rebuild, a clearing
// or a smaller size took out of the grid is deleted here.
void CArchiveWindowGrid::releaseCellOfDialog()
{
    const SArchiveGridCells grid = gridCells();
    // Later: the button that opened the dialog is still in its click.
    if (m_dialogCell && !grid.cells.contains(m_dialogCell.data()))
        m_dialogCell->deleteLater();
    m_dialogCell = nullptr;
}

// This is the widget that setChartFullScreen takes out of the main layout and later puts back.
// Both calls must see the same tree state, or another widget comes back than the one taken out.
QWidget *CArchiveWindowGrid::mainContent() const
{
    return m_owner.codesTreeMinimized() ? static_cast<QWidget *>(m_ui->splitterChartAndEvents)
                         : static_cast<QWidget *>(m_ui->splitterCodesTreeAndChart);
}

// Only the number of cells decides what is removed or added: from 2 x 2 to 3 x 1 the fourth cell
// goes and the other three are laid out again, while from 1 x 1 to 2 x 2 three copies of the first
// chart are added. A product of 0 leaves the grid alone.
void CArchiveWindowGrid::resizeGrid(int columns, int rows)
{
    const int count = columns * rows;
    if (count <= 0)
        return;
    const SArchiveGridCells grid = gridCells();
    releaseRowSplitters(grid.rowSplitters);

    while (grid.charts.size() > count)
        deleteGridChart(grid.charts.takeLast());
    while (grid.cells.size() > count)
        deleteGridCell(grid.cells.takeLast());

    const QList<bool> flags = markerFlags();
    while (grid.charts.size() < count) {
        // Null when the grid has no charts. The first chart made then becomes the source of the
        // next ones.
        CChannelsChart *source = grid.charts.value(0, nullptr);
        CChannelsChart *chart = createGridChart();
        copyChartLook(source, chart);
        if (source)
            chart->setStandardValueAxisSize(source->isStandardValueAxisSize());
        connectMarkerButtons(chart);
        copyChartChannels(source, chart, flags);
        addWindowMarkers(chart);
        copyPositionMarker(source, chart);
        grid.charts.append(chart);
        // The size is read before the append, so it equals the new cell's position: with one cell
        // present the new one gets index 1.
        grid.cells.append(createChartCell(chart, grid.cells.size(), true));
    }

    // The rows are made through createRowSplitter, which enters them in the row list;
    // connectRowSplitters depends on that.
    placeCellsInRows(grid.charts, grid.cells, columns, rows, m_ui->scrollAreaChartsTableWidgetContents->width(),
                     [this] { return createRowSplitter(); }, QLatin1String(kHandleStyle));
    connectRowSplitters();
    for (CChannelsChart *chart : qAsConst(grid.charts))
        chart->updateStraightsVisibility(0, 0);
}

void CArchiveWindowGrid::followRowSizes(QSplitter *moved)
{
    spreadRowSizes(moved, gridCells().rowSplitters, m_window, &CFormArchive::slotHorizontalSplitterMoved);
}

// Chart, cell and row are found by position: with 3 columns, index 5 is row 1, column 2. A chart
// that is not in the grid, or a grid without a selector, changes nothing.
void CArchiveWindowGrid::setChartFullScreen(CChannelsChart *chart, bool fullScreenMode)
{
    const SArchiveGridCells grid = gridCells();
    const int index = chart ? grid.charts.lastIndexOf(chart) : -1;
    const int columns = grid.sizeSelector ? grid.sizeSelector->currentWidth() : 0;
    if (index < 0 || columns <= 0 || index >= grid.cells.size())
        return;
    const int row = index / columns;
    const int column = index % columns;
    if (row >= grid.rowSplitters.size())
        return;
    QSplitter *rowSplitter = grid.rowSplitters.at(row);
    QGroupBox *cell = grid.cells.at(index);
    QWidget *content = mainContent();
    QVBoxLayout *mainLayout = m_ui->verticalLayout_3;
    // The layout itself tells whether the cell is full screen; no flag is kept. A repeated request
    // for the same mode therefore returns early and cannot overwrite the saved sizes.
    const bool cellIsFullScreen = mainLayout->indexOf(cell) >= 0;

    if (fullScreenMode) {
        if (cellIsFullScreen)
            return;
        // Saved before the cell moves to the main layout, because the splitter then loses that
        // cell and its entry in the sizes.
        m_fullScreenRowSizes = rowSplitter->sizes();
        mainLayout->removeWidget(content);
        content->hide();
        chart->setAutoFillBackground(true);
        mainLayout->addWidget(cell);
        cell->show();
        cell->setStyleSheet(QLatin1String(kFullScreenCellStyle));
        return;
    }
    if (!cellIsFullScreen)
        return;
    // Keeps the window's slot from passing on sizes of a half-restored row to the other rows. The
    // connection is made again at the end.
    QObject::disconnect(rowSplitter, &QSplitter::splitterMoved, m_window, &CFormArchive::slotHorizontalSplitterMoved);
    cell->setStyleSheet(QLatin1String(kCellLeftStyle));
    mainLayout->removeWidget(cell);
    chart->setAutoFillBackground(false);
    // Inserting at the old column restores the cell order on which the index arithmetic depends.
    rowSplitter->insertWidget(column, cell);
    cell->show();
    chart->show();
    // The old handle went when the cell left the splitter, so the new one needs its style again.
    if (QSplitterHandle *handle = rowSplitter->handle(column))
        handle->setStyleSheet(QLatin1String(kHandleStyle));
    // The saved list has one entry per cell, so it fits only now that the cell is back in its row.
    rowSplitter->setSizes(m_fullScreenRowSizes);
    mainLayout->addWidget(content);
    content->show();
    QObject::connect(rowSplitter, &QSplitter::splitterMoved, m_window, &CFormArchive::slotHorizontalSplitterMoved);
}

} // namespace OXTGui
