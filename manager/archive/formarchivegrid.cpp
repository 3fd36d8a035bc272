// The chart grid: up to 4 x 4 cells, each a channel chart under a toolbar
// of Settings, Print and Export to Excel. Every cell shows the same channels;
// the picker, the column widths and the marker buttons are kept in step, and
// one cell at a time can take the whole window.
#include "formarchive.h"
#include "charts/plotmarkers.h"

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
#include "archive/channeldisplaystate.h"
#include "archive/formarchiveui.h"
#include "charts/channelcurvedata.h"
#include "charts/chartsettingsdialogs.h"
#include "charts/managerprintdialog.h"
#include "state/chartdisplaystate.h"
#include "widgets/tablesizeselector.h"

// The library is static: its pictures are registered by hand.
static void initArchiveResources()
{
    Q_INIT_RESOURCE(archive);
}

namespace OXTGui {

namespace {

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

QList<bool> CArchiveWindowGrid::markerFlags() const
{
    return {w.ui->pushButtonShowGrid->isChecked(), w.ui->pushButtonShowHour->isChecked(),
            w.ui->pushButtonShowDate->isChecked(), w.ui->pushButtonShowGeo->isChecked(),
            w.ui->pushButtonShowWork->isChecked(), w.ui->pushButtonShowWarning->isChecked()};
}

QSet<quint16> CArchiveWindowGrid::createChartPanel(bool keepLoaded, bool loadGiven,
                                             COXTFrontDisplayArchiveChartStateHolder *chartStateHolder,
                                             QMap<quint16, SChannelCurveData *> curves, QSet<quint16> decodedChannels)
{
    const bool refresh = keepLoaded ? !w.charts.isEmpty() : loadGiven;
    QSet<quint16> taken;
    if (refresh) {
        taken = refreshCharts(loadGiven, curves, decodedChannels);
    } else {
        buildChartGrid(chartStateHolder);
        taken = fillNewCharts(chartStateHolder, curves, decodedChannels);
    }

    for (QPushButton *button : {w.ui->pushButtonMinimizeTree, w.ui->pushButtonShowGrid, w.ui->pushButtonShowHour,
                                w.ui->pushButtonShowDate, w.ui->pushButtonShowGeo, w.ui->pushButtonShowWork,
                                w.ui->pushButtonShowWarning})
        button->show();
    traceBuildStage("5");
    return taken;
}

void CArchiveWindowGrid::buildChartGrid(COXTFrontDisplayArchiveChartStateHolder *chartStateHolder)
{
    initArchiveResources();
    if (!w.tableSizeSelector) {
        w.tableSizeSelector = new CTableSizeSelector(kGridSize, kGridSize, 2, &w);
        w.tableSizeSelector->setObjectName(QStringLiteral("tableSizeSelector"));
        w.ui->horizontalLayoutHeaderChart->addWidget(w.tableSizeSelector, 0);
    }
    // Clearing the display after a deletion hid it; every grid offers it again.
    w.tableSizeSelector->show();
    const QPoint stored = chartStateHolder ? chartStateHolder->chartsTableSize() : QPoint(1, 1);
    QObject::disconnect(w.tableSizeSelector, &CTableSizeSelector::signalCurrentSizeChanged, &w,
               &CFormArchive::slotChartsTableSizeSelectorCurrentSizeChanged);
    w.tableSizeSelector->setCurrentSize(uchar(qBound(1, stored.x(), kGridSize)), uchar(qBound(1, stored.y(), kGridSize)));
    QObject::connect(w.tableSizeSelector, &CTableSizeSelector::signalCurrentSizeChanged, &w,
            &CFormArchive::slotChartsTableSizeSelectorCurrentSizeChanged);
    // The selector keeps the size within the grid it offers.
    const int columns = w.tableSizeSelector->currentWidth();
    const int rows = w.tableSizeSelector->currentHeight();

    for (CChannelsChart *chart : QList<CChannelsChart *>(w.charts))
        deleteGridChart(chart);
    w.charts.clear();
    for (QGroupBox *cell : QList<QGroupBox *>(w.chartCells))
        deleteGridCell(cell);
    w.chartCells.clear();
    qDeleteAll(w.rowSplitters);
    w.rowSplitters.clear();

    const int height = w.ui->scrollAreaChartsTableWidgetContents->height();
    const int width = w.ui->scrollAreaChartsTableWidgetContents->width();
    const QList<int> rowHeights = splitterSizes(
        chartStateHolder ? chartStateHolder->displayArchiveVerticalSplitterState() : nullptr, height, rows);

    int index = 0;
    for (int row = 0; row < rows; ++row) {
        QSplitter *rowSplitter = createRowSplitter();
        const COXTFrontDisplayArchiveSplitterState *rowState =
            chartStateHolder ? chartStateHolder->displayArchiveHorizontalSplitterStates().value(row, nullptr) : nullptr;
        const QList<int> columnWidths = splitterSizes(rowState, width, columns);
        for (int column = 0; column < columns; ++column, ++index) {
            CChannelsChart *chart = createGridChart();
            chart->setTimeInterval(w.channelsRequest.windowBegin, chartIntervalEnd());
            w.charts.append(chart);
            QGroupBox *cell = createChartCell(chart, index, false);
            w.chartCells.append(cell);
            rowSplitter->addWidget(cell);
            styleLastHandle(rowSplitter);
        }
        rowSplitter->setSizes(columnWidths);
    }
    w.gridSplitter->setSizes(rowHeights);
    for (QSplitter *rowSplitter : qAsConst(w.rowSplitters))
        QObject::connect(rowSplitter, &QSplitter::splitterMoved, &w, &CFormArchive::slotHorizontalSplitterMoved);
}

QSet<quint16> CArchiveWindowGrid::fillNewCharts(COXTFrontDisplayArchiveChartStateHolder *chartStateHolder,
                                          const QMap<quint16, SChannelCurveData *> &curves,
                                          const QSet<quint16> &decodedChannels)
{
    QSet<quint16> taken;
    const QList<bool> flags = markerFlags();
    const int last = w.charts.size() - 1;
    for (int index = 0; index <= last; ++index) {
        CChannelsChart *chart = w.charts.at(index);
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
            SChannelCurveData *record = index == last ? it.value() : it.value()->clone();
            if (index == last)
                taken.insert(it.key());
            if (decodedChannels.contains(it.key()))
                record->dataLoaded = true;
            if (state)
                copyChannelDisplayState(record, state->displayChannelState(record->title()));
            collected.append(record);
        }
        const bool anyVisible =
            std::any_of(collected.cbegin(), collected.cend(), [](const SChannelCurveData *r) { return r->visible; });
        if (!anyVisible && !collected.isEmpty() && !w.warningButtonForced)
            collected.first()->visible = true;
        for (SChannelCurveData *record : qAsConst(collected))
            chart->addChannel(record, flags);
        chart->addChannel(nullptr, flags);
        chart->refreshCurves(0, true);
        addWindowMarkers(chart);
        chart->updateStraightsVisibility(0, 0);
    }
    if (QStandardItem *first = w.eventsModel->item(0, 0))
        w.ui->treeViewEvents->scrollTo(first->index(), QAbstractItemView::PositionAtTop);
    return taken;
}

QSet<quint16> CArchiveWindowGrid::refreshCharts(bool loadGiven, const QMap<quint16, SChannelCurveData *> &curves,
                                          const QSet<quint16> &decodedChannels)
{
    QSet<quint16> taken;
    const QList<bool> flags = markerFlags();
    const int last = w.charts.size() - 1;
    for (int index = 0; index <= last; ++index) {
        CChannelsChart *chart = w.charts.at(index);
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
        chart->relabelStraights(StraightWork, w.displayedWorkNames);
        chart->relabelStraights(StraightGeo, w.geoMarkerTexts);
        if (loadGiven)
            chart->addStraights(w.warningMarkerTimes, w.warningMarkerTexts, 4, w.warningChannelIds);
    }
    return taken;
}

CChannelsChart *CArchiveWindowGrid::createGridChart()
{
    auto *chart = new CChannelsChart(0, 2, &w);
    chart->setMinimumSize(kChartMinimumWidth, kChartMinimumHeight);
    connectChart(chart);
    return chart;
}

QDateTime CArchiveWindowGrid::chartIntervalEnd() const
{
    if (w.channelsRequest.itemCount == 1)
        return w.channelsRequest.windowEnd;
    return QDateTime(w.channelsRequest.windowBegin.date().addDays(w.channelsRequest.itemCount - 1),
                     w.channelsRequest.windowEnd.time());
}

void CArchiveWindowGrid::connectChart(CChannelsChart *chart)
{
    QObject::connect(chart, &CChannelsChart::signalChangedCurrentPickerPosition, &w,
            &CFormArchive::slotChartChangedCurrentPickerPosition);
    QObject::connect(chart, &CChannelsChart::signalChangedCurrentPickerActivity, &w,
            &CFormArchive::slotChartChangedCurrentPickerActivity);
    QObject::connect(chart, &CChannelsChart::signalFullScreenModeChanged, &w, &CFormArchive::slotChartFullScreenModeChanged);
    QObject::connect(chart, &CChannelsChart::signalLoadChannelData, &w, &CFormArchive::slotLoadChannelData);
}

void CArchiveWindowGrid::connectMarkerButtons(CChannelsChart *chart)
{
    QObject::connect(w.ui->pushButtonShowDate, &QPushButton::toggled, chart, &CChannelsChart::slotChangeVisibleStraightsDate);
    QObject::connect(w.ui->pushButtonShowWork, &QPushButton::toggled, chart, &CChannelsChart::slotChangeVisibleStraightsWork);
    QObject::connect(w.ui->pushButtonShowGeo, &QPushButton::toggled, chart, &CChannelsChart::slotChangeVisibleStraightsGeo);
    QObject::connect(w.ui->pushButtonShowGrid, &QPushButton::toggled, chart, &CChannelsChart::slotChangeVisiblePlotGrid);
    QObject::connect(w.ui->pushButtonShowHour, &QPushButton::toggled, chart, &CChannelsChart::slotChangeVisibleEveryHour);
    QObject::connect(w.ui->pushButtonShowWarning, &QPushButton::toggled, chart,
            &CChannelsChart::slotChangeVisibleStraightsWarning);
}

void CArchiveWindowGrid::addWindowMarkers(CChannelsChart *chart)
{
    chart->addStraights(w.dateMarkerTimes, w.dateMarkerTexts, 1, {});
    chart->addStraights(w.workMarkerTimes, w.displayedWorkNames, 2, {});
    chart->addStraights(w.geoMarkerTimes, w.geoMarkerTexts, 3, {});
    chart->addStraights(w.warningMarkerTimes, w.warningMarkerTexts, 4, w.warningChannelIds);
}

QGroupBox *CArchiveWindowGrid::createChartCell(CChannelsChart *chart, int index, bool copiedCell)
{
    auto *cell = new QGroupBox(&w);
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
        button->setProperty("Tag", index);
        if (copiedCell) {
            if (first) {
                button->setAutoDefault(false);
                button->show();
            }
        } else if (w.warningButtonForced) {
            button->setEnabled(false);
        }
        QObject::connect(button, &QPushButton::clicked, &w, row.slot);
        toolBar->addWidget(button);
        first = false;
    }
    layout->addWidget(toolBar);
    layout->addWidget(chart);
    return cell;
}

QSplitter *CArchiveWindowGrid::createRowSplitter()
{
    auto *splitter = new QSplitter(&w);
    splitter->setOrientation(Qt::Horizontal);
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(1);
    w.rowSplitters.append(splitter);
    w.gridSplitter->addWidget(splitter);
    styleLastHandle(w.gridSplitter);
    return splitter;
}

void CArchiveWindowGrid::styleLastHandle(QSplitter *splitter)
{
    if (QSplitterHandle *handle = splitter->handle(splitter->count() - 1))
        handle->setStyleSheet(QLatin1String(kHandleStyle));
}

void CArchiveWindowGrid::deleteGridChart(CChannelsChart *chart)
{
    // A chart in the held cell goes with that cell.
    if (chart && (!w.dialogCell || chart->parentWidget() != w.dialogCell))
        delete chart;
}

void CArchiveWindowGrid::deleteGridCell(QGroupBox *cell)
{
    if (!cell)
        return;
    if (cell == w.dialogCell) {
        cell->hide();
        cell->setParent(&w);
        return;
    }
    delete cell;
}

void CArchiveWindowGrid::holdCellForDialog(int index)
{
    w.dialogCell = w.chartCells.value(index, nullptr);
}

void CArchiveWindowGrid::releaseCellOfDialog()
{
    // Later: the button that opened the dialog is still in its click.
    if (w.dialogCell && !w.chartCells.contains(w.dialogCell.data()))
        w.dialogCell->deleteLater();
    w.dialogCell = nullptr;
}

void CFormArchive::slotChartsTableSizeSelectorCurrentSizeChanged(quint8 newWidth, quint8 newHeight, quint8, quint8)
{
    const int count = int(newWidth) * int(newHeight);
    if (count <= 0)
        return;
    releaseRowSplitters(rowSplitters);

    while (charts.size() > count)
        chartGrid.deleteGridChart(charts.takeLast());
    while (chartCells.size() > count)
        chartGrid.deleteGridCell(chartCells.takeLast());

    const QList<bool> flags = chartGrid.markerFlags();
    while (charts.size() < count) {
        CChannelsChart *source = charts.value(0, nullptr);
        CChannelsChart *chart = chartGrid.createGridChart();
        copyChartLook(source, chart);
        if (source)
            chart->setStandardValueAxisSize(source->isStandardValueAxisSize());
        chartGrid.connectMarkerButtons(chart);
        copyChartChannels(source, chart, flags);
        chartGrid.addWindowMarkers(chart);
        copyPositionMarker(source, chart);
        charts.append(chart);
        chartCells.append(chartGrid.createChartCell(chart, chartCells.size(), true));
    }

    placeCellsInRows(charts, chartCells, newWidth, newHeight, ui->scrollAreaChartsTableWidgetContents->width(),
                     [this] { return chartGrid.createRowSplitter(); }, QLatin1String(kHandleStyle));
    for (QSplitter *rowSplitter : qAsConst(rowSplitters))
        connect(rowSplitter, &QSplitter::splitterMoved, this, &CFormArchive::slotHorizontalSplitterMoved);
    for (CChannelsChart *chart : qAsConst(charts))
        chart->updateStraightsVisibility(0, 0);
}

void CFormArchive::slotHorizontalSplitterMoved(int, int)
{
    spreadRowSizes(qobject_cast<QSplitter *>(sender()), rowSplitters, this, &CFormArchive::slotHorizontalSplitterMoved);
}

void CFormArchive::slotChartChangedCurrentPickerPosition(const QDateTime &dateTime)
{
    spreadPickerPosition(charts, qobject_cast<CChannelsChart *>(sender()), dateTime);
}

void CFormArchive::slotChartChangedCurrentPickerActivity(bool active)
{
    spreadPickerActivity(charts, qobject_cast<CChannelsChart *>(sender()), active);
}

QWidget *CArchiveWindowGrid::mainContent() const
{
    return w.treeMinimized ? static_cast<QWidget *>(w.ui->splitterChartAndEvents)
                         : static_cast<QWidget *>(w.ui->splitterCodesTreeAndChart);
}

void CFormArchive::slotChartFullScreenModeChanged(bool fullScreenMode)
{
    auto *chart = qobject_cast<CChannelsChart *>(sender());
    const int index = chart ? charts.lastIndexOf(chart) : -1;
    const int columns = tableSizeSelector ? tableSizeSelector->currentWidth() : 0;
    if (index < 0 || columns <= 0 || index >= chartCells.size())
        return;
    const int row = index / columns;
    const int column = index % columns;
    if (row >= rowSplitters.size())
        return;
    QSplitter *rowSplitter = rowSplitters.at(row);
    QGroupBox *cell = chartCells.at(index);
    QWidget *content = chartGrid.mainContent();
    QVBoxLayout *mainLayout = ui->verticalLayout_3;
    const bool cellIsFullScreen = mainLayout->indexOf(cell) >= 0;

    if (fullScreenMode) {
        if (cellIsFullScreen)
            return;
        fullScreenRowSizes = rowSplitter->sizes();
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
    disconnect(rowSplitter, &QSplitter::splitterMoved, this, &CFormArchive::slotHorizontalSplitterMoved);
    cell->setStyleSheet(QLatin1String(kCellLeftStyle));
    mainLayout->removeWidget(cell);
    chart->setAutoFillBackground(false);
    rowSplitter->insertWidget(column, cell);
    cell->show();
    chart->show();
    if (QSplitterHandle *handle = rowSplitter->handle(column))
        handle->setStyleSheet(QLatin1String(kHandleStyle));
    rowSplitter->setSizes(fullScreenRowSizes);
    mainLayout->addWidget(content);
    content->show();
    connect(rowSplitter, &QSplitter::splitterMoved, this, &CFormArchive::slotHorizontalSplitterMoved);
}

int CFormArchive::chartIndexOfSender() const
{
    return chartIndexOfButton(sender());
}

void CFormArchive::slotClickedSettings()
{
    const int index = chartIndexOfSender();
    if (index < 0 || index >= charts.size() || !charts.at(index))
        return;
    settingsChart = charts.at(index);
    // Only the last dialog is kept.
    delete settingsDialog.data();
    settingsDialog = createChartSettingsDialog(this, settingsChart);
    connect(settingsDialog.data(), &ManagerSettingsArchive::signalSettingsChannelChart, this,
            &CFormArchive::slotSettingsChannelChart);
    chartGrid.holdCellForDialog(index);
    settingsDialog->exec();
    chartGrid.releaseCellOfDialog();
}

void CFormArchive::slotSettingsChannelChart(const QList<bool> &listChannelsVisible,
                                            const OXTGui::TMapChartSettings &chartSettings, bool applyToAll)
{
    applyChartSettings(charts, settingsChart, listChannelsVisible, chartSettings, applyToAll);
}

void CFormArchive::slotClickedPrint()
{
    const int index = chartIndexOfSender();
    CChannelsChart *chart = index >= 0 ? charts.value(index, nullptr) : nullptr;
    if (!chart)
        return;
    printReport.dates = channelsRequest.dates;
    chartGrid.holdCellForDialog(index);
    printDialog = new CManagerPrintDialog(this, chart, printReport);
    printDialog->setModal(true);
    printDialog->exec();
    if (printDialog) {
        printDialog->close();
        delete printDialog.data();
    }
    printDialog = nullptr;
    chartGrid.releaseCellOfDialog();
}

void CFormArchive::slotPrint(QPrinter *)
{
    // Not connected: the print dialog prints by itself.
}

} // namespace OXTGui
