// The chart grid: up to 4 x 4 cells, each a channel chart under a toolbar
// of Settings, Print and Export to Excel. Every cell shows the same channels;
// the picker, the column widths and the marker buttons are kept in step, and
// one cell at a time can take the whole window.
#include "formarchive.h"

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

QList<bool> CFormArchive::markerFlags() const
{
    return {ui->pushButtonShowGrid->isChecked(), ui->pushButtonShowHour->isChecked(),
            ui->pushButtonShowDate->isChecked(), ui->pushButtonShowGeo->isChecked(),
            ui->pushButtonShowWork->isChecked(), ui->pushButtonShowWarning->isChecked()};
}

QSet<quint16> CFormArchive::createChartPanel(bool keepLoaded, bool loadGiven,
                                             COXTFrontDisplayArchiveChartStateHolder *chartStateHolder,
                                             QMap<quint16, SChannelCurveData *> curves, QSet<quint16> decodedChannels)
{
    const bool refresh = keepLoaded ? !charts.isEmpty() : loadGiven;
    QSet<quint16> taken;
    if (refresh) {
        taken = refreshCharts(loadGiven, curves, decodedChannels);
    } else {
        buildChartGrid(chartStateHolder);
        taken = fillNewCharts(chartStateHolder, curves, decodedChannels);
    }

    for (QPushButton *button : {ui->pushButtonMinimizeTree, ui->pushButtonShowGrid, ui->pushButtonShowHour,
                                ui->pushButtonShowDate, ui->pushButtonShowGeo, ui->pushButtonShowWork,
                                ui->pushButtonShowWarning})
        button->show();
    traceBuildStage("5");
    return taken;
}

void CFormArchive::buildChartGrid(COXTFrontDisplayArchiveChartStateHolder *chartStateHolder)
{
    initArchiveResources();
    if (!tableSizeSelector) {
        tableSizeSelector = new CTableSizeSelector(kGridSize, kGridSize, 2, this);
        tableSizeSelector->setObjectName(QStringLiteral("tableSizeSelector"));
        ui->horizontalLayoutHeaderChart->addWidget(tableSizeSelector, 0);
    }
    const QPoint stored = chartStateHolder ? chartStateHolder->chartsTableSize() : QPoint(1, 1);
    disconnect(tableSizeSelector, &CTableSizeSelector::signalCurrentSizeChanged, this,
               &CFormArchive::slotChartsTableSizeSelectorCurrentSizeChanged);
    tableSizeSelector->setCurrentSize(uchar(qBound(1, stored.x(), kGridSize)), uchar(qBound(1, stored.y(), kGridSize)));
    connect(tableSizeSelector, &CTableSizeSelector::signalCurrentSizeChanged, this,
            &CFormArchive::slotChartsTableSizeSelectorCurrentSizeChanged);
    // The selector keeps the size within the grid it offers.
    const int columns = tableSizeSelector->currentWidth();
    const int rows = tableSizeSelector->currentHeight();

    for (CChannelsChart *chart : QList<CChannelsChart *>(charts))
        deleteGridChart(chart);
    charts.clear();
    for (QGroupBox *cell : QList<QGroupBox *>(chartCells))
        deleteGridCell(cell);
    chartCells.clear();
    qDeleteAll(rowSplitters);
    rowSplitters.clear();

    const int height = ui->scrollAreaChartsTableWidgetContents->height();
    const int width = ui->scrollAreaChartsTableWidgetContents->width();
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
            chart->setTimeInterval(channelsRequest.windowBegin, chartIntervalEnd());
            charts.append(chart);
            QGroupBox *cell = createChartCell(chart, index, false);
            chartCells.append(cell);
            rowSplitter->addWidget(cell);
            styleLastHandle(rowSplitter);
        }
        rowSplitter->setSizes(columnWidths);
    }
    gridSplitter->setSizes(rowHeights);
    for (QSplitter *rowSplitter : qAsConst(rowSplitters))
        connect(rowSplitter, &QSplitter::splitterMoved, this, &CFormArchive::slotHorizontalSplitterMoved);
}

QSet<quint16> CFormArchive::fillNewCharts(COXTFrontDisplayArchiveChartStateHolder *chartStateHolder,
                                          const QMap<quint16, SChannelCurveData *> &curves,
                                          const QSet<quint16> &decodedChannels)
{
    QSet<quint16> taken;
    const QList<bool> flags = markerFlags();
    const int last = charts.size() - 1;
    for (int index = 0; index <= last; ++index) {
        CChannelsChart *chart = charts.at(index);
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
        if (!anyVisible && !collected.isEmpty() && !warningButtonForced)
            collected.first()->visible = true;
        for (SChannelCurveData *record : qAsConst(collected))
            chart->addChannel(record, flags);
        chart->addChannel(nullptr, flags);
        chart->refreshCurves(0, true);
        addWindowMarkers(chart);
        chart->updateStraightsVisibility(0, 0);
    }
    if (QStandardItem *first = eventsModel->item(0, 0))
        ui->treeViewEvents->scrollTo(first->index(), QAbstractItemView::PositionAtTop);
    return taken;
}

QSet<quint16> CFormArchive::refreshCharts(bool loadGiven, const QMap<quint16, SChannelCurveData *> &curves,
                                          const QSet<quint16> &decodedChannels)
{
    QSet<quint16> taken;
    const QList<bool> flags = markerFlags();
    const int last = charts.size() - 1;
    for (int index = 0; index <= last; ++index) {
        CChannelsChart *chart = charts.at(index);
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
        if (loadGiven)
            chart->addStraights(warningMarkerTimes, warningMarkerTexts, 4, warningChannelIds);
    }
    return taken;
}

CChannelsChart *CFormArchive::createGridChart()
{
    auto *chart = new CChannelsChart(0, 2, this);
    chart->setMinimumSize(kChartMinimumWidth, kChartMinimumHeight);
    connectChart(chart);
    return chart;
}

QDateTime CFormArchive::chartIntervalEnd() const
{
    if (channelsRequest.itemCount == 1)
        return channelsRequest.windowEnd;
    return QDateTime(channelsRequest.windowBegin.date().addDays(channelsRequest.itemCount - 1),
                     channelsRequest.windowEnd.time());
}

void CFormArchive::connectChart(CChannelsChart *chart)
{
    connect(chart, &CChannelsChart::signalChangedCurrentPickerPosition, this,
            &CFormArchive::slotChartChangedCurrentPickerPosition);
    connect(chart, &CChannelsChart::signalChangedCurrentPickerActivity, this,
            &CFormArchive::slotChartChangedCurrentPickerActivity);
    connect(chart, &CChannelsChart::signalFullScreenModeChanged, this, &CFormArchive::slotChartFullScreenModeChanged);
    connect(chart, &CChannelsChart::signalLoadChannelData, this, &CFormArchive::slotLoadChannelData);
}

void CFormArchive::connectMarkerButtons(CChannelsChart *chart)
{
    connect(ui->pushButtonShowDate, &QPushButton::toggled, chart, &CChannelsChart::slotChangeVisibleStraightsDate);
    connect(ui->pushButtonShowWork, &QPushButton::toggled, chart, &CChannelsChart::slotChangeVisibleStraightsWork);
    connect(ui->pushButtonShowGeo, &QPushButton::toggled, chart, &CChannelsChart::slotChangeVisibleStraightsGeo);
    connect(ui->pushButtonShowGrid, &QPushButton::toggled, chart, &CChannelsChart::slotChangeVisiblePlotGrid);
    connect(ui->pushButtonShowHour, &QPushButton::toggled, chart, &CChannelsChart::slotChangeVisibleEveryHour);
    connect(ui->pushButtonShowWarning, &QPushButton::toggled, chart,
            &CChannelsChart::slotChangeVisibleStraightsWarning);
}

void CFormArchive::addWindowMarkers(CChannelsChart *chart)
{
    chart->addStraights(dateMarkerTimes, dateMarkerTexts, 1, {});
    chart->addStraights(workMarkerTimes, displayedWorkNames, 2, {});
    chart->addStraights(geoMarkerTimes, geoMarkerTexts, 3, {});
    chart->addStraights(warningMarkerTimes, warningMarkerTexts, 4, warningChannelIds);
}

QGroupBox *CFormArchive::createChartCell(CChannelsChart *chart, int index, bool copiedCell)
{
    auto *cell = new QGroupBox(this);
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
        } else if (warningButtonForced) {
            button->setEnabled(false);
        }
        connect(button, &QPushButton::clicked, this, row.slot);
        toolBar->addWidget(button);
        first = false;
    }
    layout->addWidget(toolBar);
    layout->addWidget(chart);
    return cell;
}

QSplitter *CFormArchive::createRowSplitter()
{
    auto *splitter = new QSplitter(this);
    splitter->setOrientation(Qt::Horizontal);
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(1);
    rowSplitters.append(splitter);
    gridSplitter->addWidget(splitter);
    styleLastHandle(gridSplitter);
    return splitter;
}

void CFormArchive::styleLastHandle(QSplitter *splitter)
{
    if (QSplitterHandle *handle = splitter->handle(splitter->count() - 1))
        handle->setStyleSheet(QLatin1String(kHandleStyle));
}

void CFormArchive::deleteGridChart(CChannelsChart *chart)
{
    // A chart in the held cell goes with that cell.
    if (chart && (!dialogCell || chart->parentWidget() != dialogCell))
        delete chart;
}

void CFormArchive::deleteGridCell(QGroupBox *cell)
{
    if (!cell)
        return;
    if (cell == dialogCell) {
        cell->hide();
        cell->setParent(this);
        return;
    }
    delete cell;
}

void CFormArchive::holdCellForDialog(int index)
{
    dialogCell = chartCells.value(index, nullptr);
}

void CFormArchive::releaseCellOfDialog()
{
    // Later: the button that opened the dialog is still in its click.
    if (dialogCell && !chartCells.contains(dialogCell.data()))
        dialogCell->deleteLater();
    dialogCell = nullptr;
}

void CFormArchive::slotChartsTableSizeSelectorCurrentSizeChanged(quint8 newWidth, quint8 newHeight, quint8, quint8)
{
    const int count = int(newWidth) * int(newHeight);
    if (count <= 0)
        return;
    releaseRowSplitters(rowSplitters);

    while (charts.size() > count)
        deleteGridChart(charts.takeLast());
    while (chartCells.size() > count)
        deleteGridCell(chartCells.takeLast());

    const QList<bool> flags = markerFlags();
    while (charts.size() < count) {
        CChannelsChart *source = charts.value(0, nullptr);
        CChannelsChart *chart = createGridChart();
        copyChartLook(source, chart);
        if (source)
            chart->setStandardValueAxisSize(source->isStandardValueAxisSize());
        connectMarkerButtons(chart);
        copyChartChannels(source, chart, flags);
        addWindowMarkers(chart);
        copyPositionMarker(source, chart);
        charts.append(chart);
        chartCells.append(createChartCell(chart, chartCells.size(), true));
    }

    placeCellsInRows(charts, chartCells, newWidth, newHeight, ui->scrollAreaChartsTableWidgetContents->width(),
                     [this] { return createRowSplitter(); }, QLatin1String(kHandleStyle));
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

QWidget *CFormArchive::mainContent() const
{
    return treeMinimized ? static_cast<QWidget *>(ui->splitterChartAndEvents)
                         : static_cast<QWidget *>(ui->splitterCodesTreeAndChart);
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
    QWidget *content = mainContent();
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
    holdCellForDialog(index);
    settingsDialog->exec();
    releaseCellOfDialog();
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
    holdCellForDialog(index);
    printDialog = new CManagerPrintDialog(this, chart, printReport);
    printDialog->setModal(true);
    printDialog->exec();
    if (printDialog) {
        printDialog->close();
        delete printDialog.data();
    }
    printDialog = nullptr;
    releaseCellOfDialog();
}

void CFormArchive::slotPrint(QPrinter *)
{
    // Not connected: the print dialog prints by itself.
}

} // namespace OXTGui
