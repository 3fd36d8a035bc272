// The archive tab's chart grid as the operator works with it: another table
// size reuses the cells it has and copies the first chart into new ones,
// column boundaries and pickers move together, a chart or the media player
// can take the whole tab, and a cell's Settings button opens the chart
// settings dialog. Its Print button prints nothing.
#include "archivetabwidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QSplitterHandle>
#include <QToolBar>
#include <QVBoxLayout>

#include "archive/archivechartgrid.h"
#include "archive/archivetabwidgetui.h"
#include "charts/channelschart.h"
#include "charts/chartsettingsdialogs.h"
#include "video/mediaplayerwidget.h"
#include "widgets/tablesizeselector.h"

namespace OXTGui {

namespace {

// Rebuilds and rearranges the chart grid in answer to signals. CArchiveTabChartArea makes the
// parts (a chart, its cell, a row splitter) and the slots of CArchiveTabWidget combine them. The
// lists charts and chartCells run in parallel, so a chart's index also gives its cell, and
// dividing it by the column count gives its row in rowSplitters. Several slots find the chart,
// splitter or button at work through sender(), so they have to be reached by a signal. Full screen
// moves a widget into verticalLayout_2, and the slots read the mode from its presence there.
constexpr int kChartMinimumWidth = 300;
constexpr int kChartMinimumHeight = 150;
constexpr int kLayoutMargin = 9;
const char kHandleStyle[] = "background-color: black";

void styleHandle(QSplitter *splitter, int index)
{
    // QSplitter::handle returns null for an index out of range, so an empty splitter, for which
    // styleLastHandle passes -1, is simply left alone.
    if (QSplitterHandle *handle = splitter->handle(index))
        handle->setStyleSheet(QLatin1String(kHandleStyle));
}

void styleLastHandle(QSplitter *splitter)
{
    styleHandle(splitter, splitter->count() - 1);
}

QPushButton *cellButton(QToolBar *toolBar, const char *icon, const QString &toolTip, int index)
{
    auto *button = new QPushButton(toolBar);
    const QPixmap pixmap{QString::fromLatin1(icon)};
    button->setFlat(true);
    // Keeps Enter from pressing the button when the tab sits in a dialog.
    button->setAutoDefault(false);
    button->setIcon(QIcon(pixmap));
    button->setIconSize(pixmap.size());
    button->setFixedSize(pixmap.size());
    button->setToolTip(toolTip);
    // The click slots take no argument, so the button itself carries the index of its cell.
    button->setProperty("Tag", qint16(index));
    toolBar->addWidget(button);
    return button;
}

// The connection row and the codes tree with the charts leave the tab's
// layout while one widget is shown alone, and come back after.
void takeOutMainContent(SArchiveTabWidgetUi *form)
{
    form->verticalLayout_2->removeItem(form->formLayoutConnection);
    // insertLayout refuses a layout that still has a parent, so putBackMainContent depends on this
    // one being parentless.
    form->formLayoutConnection->setParent(nullptr);
    form->verticalLayout_2->removeWidget(form->splitterCodesTreeAndChart);
    // Leaving a layout neither hides a widget nor takes it from its parent, so without this the
    // three would stay on screen under the widget shown alone.
    for (QWidget *widget : {static_cast<QWidget *>(form->labelServerConnection),
                            static_cast<QWidget *>(form->comboBoxServerConnection),
                            static_cast<QWidget *>(form->splitterCodesTreeAndChart)})
        widget->hide();
}

// Undoes takeOutMainContent. The connection row goes in at 0 before the splitter goes in at 1,
// which restores their order from the top.
void putBackMainContent(SArchiveTabWidgetUi *form)
{
    form->verticalLayout_2->insertLayout(0, form->formLayoutConnection);
    form->verticalLayout_2->insertWidget(1, form->splitterCodesTreeAndChart);
    for (QWidget *widget : {static_cast<QWidget *>(form->labelServerConnection),
                            static_cast<QWidget *>(form->comboBoxServerConnection),
                            static_cast<QWidget *>(form->splitterCodesTreeAndChart)})
        widget->show();
}

} // namespace

// --- cells ------------------------------------------------------------------------

CChannelsChart *CArchiveTabChartArea::createGridChart()
{
    auto *chart = new CChannelsChart(0, 2, &w);
    chart->setMinimumSize(kChartMinimumWidth, kChartMinimumHeight);
    // The three signals end in slots that look the sender up in the charts list, so a chart made
    // here has to be appended to that list for them to have an effect.
    QObject::connect(chart, &CChannelsChart::signalChangedCurrentPickerPosition, &w,
            &CArchiveTabWidget::slotChartChangedCurrentPickerPosition);
    QObject::connect(chart, &CChannelsChart::signalChangedCurrentPickerActivity, &w,
            &CArchiveTabWidget::slotChartChangedCurrentPickerActivity);
    QObject::connect(chart, &CChannelsChart::signalFullScreenModeChanged, &w,
            &CArchiveTabWidget::slotChartFullScreenModeChanged);
    return chart;
}

// Wraps an existing chart in a box with its toolbar. The index is fixed at creation, so it stays
// right only as long as cells are added and removed at the end of the list.
QGroupBox *CArchiveTabChartArea::createChartCell(CChannelsChart *chart, int index)
{
    auto *cell = new QGroupBox(&w);
    cell->setTitle(QString());
    cell->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(cell);
    auto *toolBar = new QToolBar(cell);
    toolBar->setMovable(false);
    QPushButton *settings = cellButton(toolBar, ":/OXTManager/Images/settings.png",
                                       QObject::tr("Settings", "TabArchive"), index);
    toolBar->addSeparator();
    QPushButton *print = cellButton(toolBar, ":/OXTManager/Images/print.png", QObject::tr("Print", "TabArchive"), index);
    QObject::connect(settings, &QPushButton::clicked, &w, &CArchiveTabWidget::slotClickedSettings);
    QObject::connect(print, &QPushButton::clicked, &w, &CArchiveTabWidget::slotClickedPrint);
    layout->addWidget(toolBar);
    // The layout makes the chart a child of the cell: deleting the cell from now on deletes the
    // chart too.
    layout->addWidget(chart);
    return cell;
}

QSplitter *CArchiveTabChartArea::createRowSplitter()
{
    auto *splitter = new QSplitter(Qt::Horizontal, &w);
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(1);
    w.rowSplitters.append(splitter);
    w.chartsSplitter->addWidget(splitter);
    // The handle comes into being with the added widget, so it can only be styled after addWidget.
    styleLastHandle(w.chartsSplitter);
    return splitter;
}

// --- the table size ---------------------------------------------------------------

void CArchiveTabWidget::slotChartsTableSizeSelectorCurrentSizeChanged(uchar newWidth, uchar newHeight, uchar, uchar)
{
    // The count is worked out as int: a width of 3 and a height of 2 ask for 6 cells.
    const int columns = newWidth;
    const int count = columns * int(newHeight);
    // A cleared display has no chart to copy: the selector keeps the size,
    // and the next display is laid out with it.
    if (count <= 0 || charts.isEmpty())
        return;
    // The cells move straight from the old rows into the new ones: a cell
    // left without a parent meanwhile would, once deleted, leave Qt's focus
    // chain pointing at it. The old rows go once empty.
    const QList<QSplitter *> oldRows = rowSplitters;
    rowSplitters.clear();

    // Charts go before their cells. A cell deletes its child chart, so the other order would leave
    // dangling pointers in charts for a second delete. Taking from the end keeps the indexes of
    // the remaining cells valid.
    while (charts.size() > count)
        delete charts.takeLast();
    while (chartCells.size() > count)
        delete chartCells.takeLast();
    // The list isn't empty here and count is at least 1, so the first chart always survives the
    // shrinking and can serve as the pattern.
    CChannelsChart *first = charts.first();
    while (charts.size() < count) {
        CChannelsChart *chart = chartArea.createGridChart();
        copyChartLook(first, chart);
        // These connections carry later toggles only; the look at this moment comes from
        // copyChartLook.
        connect(form->checkBoxShowWork, &QCheckBox::toggled, chart, &CChannelsChart::slotChangeVisibleStraightsWork);
        connect(form->checkBoxShowDate, &QCheckBox::toggled, chart, &CChannelsChart::slotChangeVisibleStraightsDate);
        copyChartChannels(first, chart, {true});
        copyPositionMarker(first, chart);
        charts.append(chart);
        // The size before the append is the new cell's index: growing from 2 cells to 4 gives the
        // buttons the indexes 2 and 3, in step with charts.
        chartCells.append(chartArea.createChartCell(chart, chartCells.size()));
    }

    // Each row made through the lambda is appended to rowSplitters, which is why that list was
    // emptied first and the old rows kept apart.
    placeCellsInRows(charts, chartCells, columns, newHeight, form->scrollAreaChartsTableWidgetContents->width(),
                     [this] { return chartArea.createRowSplitter(); }, QLatin1String(kHandleStyle));
    // Has to follow the placing: a splitter deletes the children still in it, so an earlier delete
    // would take the cells along.
    qDeleteAll(oldRows);
    // Connected only after the cells are placed, so the slot can't run on a half-built grid. The
    // rows are new, so each gets one connection.
    for (QSplitter *rowSplitter : qAsConst(rowSplitters))
        connect(rowSplitter, &QSplitter::splitterMoved, this, &CArchiveTabWidget::slotHorizontalSplitterMoved);
}

void CArchiveTabWidget::slotHorizontalSplitterMoved(int, int)
{
    spreadRowSizes(qobject_cast<QSplitter *>(sender()), rowSplitters, this,
                   &CArchiveTabWidget::slotHorizontalSplitterMoved);
}

// --- pickers ----------------------------------------------------------------------

void CArchiveTabWidget::slotChartChangedCurrentPickerPosition(const QDateTime &dateTime)
{
    // The sending chart goes along with the list, so that the source can be told from the charts
    // that are to follow it.
    spreadPickerPosition(charts, qobject_cast<CChannelsChart *>(sender()), dateTime);
}

void CArchiveTabWidget::slotChartChangedCurrentPickerActivity(bool active)
{
    spreadPickerActivity(charts, qobject_cast<CChannelsChart *>(sender()), active);
}

// --- full screen ------------------------------------------------------------------

void CArchiveTabWidget::slotChartFullScreenModeChanged(bool fullScreenMode)
{
    auto *chart = qobject_cast<CChannelsChart *>(sender());
    const int index = chart ? charts.lastIndexOf(chart) : -1;
    // Without a selector the columns count as 0, and the test below returns before it divides by
    // them, since || stops at the first true condition.
    const int columns = tableSizeSelector ? tableSizeSelector->currentWidth() : 0;
    if (index < 0 || columns <= 0 || index >= chartCells.size() || index / columns >= rowSplitters.size())
        return;
    // With 3 columns, the chart at index 4 lies in row 4 / 3 = 1 at column 4 % 3 = 1.
    QSplitter *rowSplitter = rowSplitters.at(index / columns);
    const int column = index % columns;
    QGroupBox *cell = chartCells.at(index);
    QVBoxLayout *layout = form->verticalLayout_2;
    // A cell is directly in the tab's layout only while shown alone, so this tells the present
    // state and lets a repeated signal change nothing.
    const bool alone = layout->indexOf(cell) >= 0;
    if (fullScreenMode) {
        if (alone)
            return;
        // Read before the cell leaves, since afterwards the row has no entry for it and the old
        // widths could not be restored.
        fullScreenRowSizes = rowSplitter->sizes();
        takeOutMainContent(form);
        chart->setAutoFillBackground(true);
        layout->addWidget(cell);
        cell->show();
        return;
    }
    if (!alone)
        return;
    // Keeps sizes that arise while the row is being put together from being spread to the other
    // rows. Every path from here must reach the connect at the end.
    disconnect(rowSplitter, &QSplitter::splitterMoved, this, &CArchiveTabWidget::slotHorizontalSplitterMoved);
    layout->removeWidget(cell);
    chart->setAutoFillBackground(false);
    // Inserting at the old column makes the cell a child of the row again and moves those right of
    // it back to their places.
    rowSplitter->insertWidget(column, cell);
    cell->show();
    chart->show();
    // The splitter made a new handle for the inserted cell, without the style of the old one.
    styleHandle(rowSplitter, column);
    rowSplitter->setSizes(fullScreenRowSizes);
    putBackMainContent(form);
    connect(rowSplitter, &QSplitter::splitterMoved, this, &CArchiveTabWidget::slotHorizontalSplitterMoved);
}

void CArchiveTabWidget::slotMediaPlayerFullScreenModeChanged(bool on)
{
    if (!mediaPlayer || !mediaFrame || !mediaLayout)
        return;
    QVBoxLayout *layout = form->verticalLayout_2;
    const bool alone = layout->indexOf(mediaPlayer) >= 0;
    // The mode asked for already holds; going on would take out or put back the main content
    // twice.
    if (on == alone)
        return;
    if (on) {
        takeOutMainContent(form);
        mediaLayout->removeWidget(mediaPlayer);
        // Changing the parent hides a widget, hence the show() at the end for both directions.
        mediaPlayer->setParent(this);
        layout->addWidget(mediaPlayer);
        // Alone, the player reaches the tab's edges; the way back restores the margin of 9.
        layout->setContentsMargins(0, 0, 0, 0);
    } else {
        layout->removeWidget(mediaPlayer);
        mediaPlayer->setParent(mediaFrame);
        mediaLayout->addWidget(mediaPlayer);
        putBackMainContent(form);
        layout->setContentsMargins(kLayoutMargin, kLayoutMargin, kLayoutMargin, kLayoutMargin);
    }
    mediaPlayer->show();
}

// --- the cell buttons -------------------------------------------------------------

void CArchiveTabWidget::slotClickedSettings()
{
    const int index = chartIndexOfButton(sender());
    if (index < 0 || index >= charts.size() || !charts.at(index))
        return;
    // Set before exec(), because slotSettingsChannelChart reads it while the dialog is still
    // running.
    chartChosenForSettings = charts.at(index);
    lastSettingsDialog = createChartSettingsDialog(this, chartChosenForSettings);
    connect(lastSettingsDialog, &ManagerSettingsArchive::signalSettingsChannelChart, this,
            &CArchiveTabWidget::slotSettingsChannelChart);
    lastSettingsDialog->exec();
    // Used once: a dialog left behind per press would pile up in the tab.
    delete lastSettingsDialog;
    lastSettingsDialog = nullptr;
}

void CArchiveTabWidget::slotSettingsChannelChart(const QList<bool> &listChannelsVisible,
                                                 const QMap<int, QVariant> &chartSettings, bool applyToAll)
{
    // A deletion on the service may have cleared the grid meanwhile.
    CChannelsChart *chosen = charts.contains(chartChosenForSettings) ? chartChosenForSettings : nullptr;
    // The membership test compares pointers without following them, so a chart deleted meanwhile
    // does no harm there and arrives here as null.
    applyChartSettings(charts, chosen, listChannelsVisible, chartSettings, applyToAll);
}

void CArchiveTabWidget::slotClickedPrint()
{
    const int index = chartIndexOfButton(sender());
    CChannelsChart *chart = index >= 0 && index < charts.size() ? charts.at(index) : nullptr;
    // The tab prints nothing: the archive window has the report dialog.
    Q_UNUSED(chart);
}

void CArchiveTabWidget::slotPrint(QPrinter *)
{
}

} // namespace OXTGui
