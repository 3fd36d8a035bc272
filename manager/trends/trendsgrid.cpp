/*
 * Arranges trend cells in rows of horizontal splitters inside one vertical splitter, and stores
 * and restores that arrangement in an INI file. The order of m_cells is the layout: a cell's row
 * and column follow from its index and the selector's width. A new table size takes the cells out
 * of their rows, trims or extends the list and builds the rows again. Cells report their changes
 * to the watch registry by signal, so they are detached from it before they are deleted. One cell
 * at a time may leave its row to fill the form, and it is put back before the grid is saved or
 * torn down.
 */
#include "trendsgrid.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QScopedPointer>
#include <QScrollArea>
#include <QSettings>
#include <QSpacerItem>
#include <QSplitter>
#include <QVBoxLayout>

#include "state/chartdisplaystate.h"
#include "trends/trendswidget.h"
#include "trends/trendwatches.h"
#include "widgets/notewidget.h"
#include "widgets/splitterrows.h"
#include "widgets/tablesizeselector.h"

namespace OXTGui {

namespace {

const char kGroup[] = "Trends";
const char kHandleStyle[] = "background-color: black";

// The index is a cell's position in m_cells or a row's number, so cell 2 keeps its period under
// "Timeout2".
QString cellKey(const char *name, int index)
{
    return QLatin1String(name) + QString::number(index);
}

} // namespace

void STrendsGridForm::setupUi(QWidget *form, const QSize &contentsSize)
{
    verticalLayout = new QVBoxLayout(form);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    horizontalLayoutNote = new QHBoxLayout;
    horizontalLayoutNote->setObjectName(QStringLiteral("horizontalLayoutNote"));
    horizontalLayoutNote->addItem(new QSpacerItem(40, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    horizontalLayoutNote->addItem(new QSpacerItem(40, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addLayout(horizontalLayoutNote);
    verticalLayoutMain = new QVBoxLayout;
    verticalLayoutMain->setObjectName(QStringLiteral("verticalLayoutMain"));
    scrollAreaTrends = new QScrollArea(form);
    scrollAreaTrends->setObjectName(QStringLiteral("scrollAreaTrends"));
    scrollAreaTrends->setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
    scrollAreaTrends->setWidgetResizable(true);
    scrollAreaWidgetContents = new QWidget;
    scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    // Gives buildRows a width to divide among the columns before the scroll area has laid out its
    // contents.
    scrollAreaWidgetContents->setGeometry(QRect(QPoint(0, 0), contentsSize));
    scrollAreaWidgetContents->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    verticalLayoutSplitter = new QVBoxLayout(scrollAreaWidgetContents);
    verticalLayoutSplitter->setObjectName(QStringLiteral("verticalLayoutSplitter"));
    verticalLayoutSplitter->setContentsMargins(0, 0, 0, 0);
    scrollAreaTrends->setWidget(scrollAreaWidgetContents);
    verticalLayoutMain->addWidget(scrollAreaTrends);
    verticalLayout->addLayout(verticalLayoutMain);
}

CTrendsGrid::CTrendsGrid(QWidget *form, const QSize &contentsSize, const QSize &cellMinimumSize,
                         bool withValueAxisSize)
    : QObject(form)
    , m_host(form)
    , m_cellMinimumSize(cellMinimumSize)
    , m_withValueAxisSize(withValueAxisSize)
{
    m_form.setupUi(form, contentsSize);
    m_registry = new CTrendWatchRegistry(KeptWindowMs, withValueAxisSize, this);
}

CTrendsGrid::~CTrendsGrid()
{
    // The registry is a child object, so it still exists here; the QObject destructor deletes it
    // afterwards.
    tearDown();
}

int CTrendsGrid::columns() const
{
    // Without a selector, as between tearDown and createNote, the grid counts as one column. The
    // result is at least 1, so index / columns() cannot divide by zero.
    return m_selector ? std::max(1, int(m_selector->currentWidth())) : 1;
}

int CTrendsGrid::rows() const
{
    return m_selector ? std::max(1, int(m_selector->currentHeight())) : 1;
}

void CTrendsGrid::connectSelector(bool on)
{
    followSizeChanges(m_selector, on, this, &CTrendsGrid::slotTrendsTableSizeSelectorCurrentSizeChanged);
}

void CTrendsGrid::createNote(int columns, int rows)
{
    m_note = new CNoteWidget(CNoteWidget::EdgeTop, m_host);
    m_note->setMinimumSize(80, 10);
    m_note->setMaximumSize(80, 10);
    m_selector = new CTableSizeSelector(4, 4, 3);
    // The limits are applied before the cast: a stored width of 300 becomes 4, where a bare uchar
    // would wrap to 44. The grid's slot is connected later, so setting the size here starts no
    // rebuild.
    m_selector->setCurrentSize(uchar(std::max(1, std::min(columns, 4))), uchar(std::max(1, std::min(rows, 4))));
    m_note->setWidget(m_selector, 80);
    // A pick closes the picker, which would stand over the new charts.
    connect(m_selector, &CTableSizeSelector::signalCurrentSizeChanged, m_note, &CNoteWidget::hideArea);
    // Index 1 lies between the two expanding spacers made by setupUi, which keeps the note
    // centred.
    m_form.horizontalLayoutNote->insertWidget(1, m_note);
}

void CTrendsGrid::createVerticalSplitter()
{
    m_vertical = new QSplitter(Qt::Vertical, m_form.scrollAreaWidgetContents);
    m_vertical->setChildrenCollapsible(false);
    m_vertical->setHandleWidth(1);
    m_form.verticalLayoutSplitter->addWidget(m_vertical);
}

QSplitter *CTrendsGrid::createRowSplitter()
{
    auto *row = new QSplitter(Qt::Horizontal);
    row->setChildrenCollapsible(false);
    row->setHandleWidth(1);
    return row;
}

// The new cell has no parent until buildRows puts it into a splitter. It is appended to m_cells
// before signalCellCreated, so a receiver already finds it there. Source, period and picker
// changes go to the registry, while full screen and shared chart settings come to the grid.
CTrendsWidget *CTrendsGrid::createCell()
{
    auto *cell = new CTrendsWidget(3);
    cell->setMinimumSize(m_cellMinimumSize);
    connect(cell, &CTrendSourceSelection::signalTimeoutChanged, m_registry,
            &CTrendWatchRegistry::slotTrendsWidgetTimeoutChanged);
    connect(cell, &CTrendSourceSelection::signalTrendsChanged, m_registry,
            &CTrendWatchRegistry::slotTrendsWidgetTrendsChanged);
    connect(cell, &CTrendsWidget::signalChartChangedCurrentPickerPosition, m_registry,
            &CTrendWatchRegistry::slotTrendsWidgetChartChangedCurrentPickerPosition);
    connect(cell, &CTrendsWidget::signalChartChangedCurrentPickerActivity, m_registry,
            &CTrendWatchRegistry::slotTrendsWidgetChartChangedCurrentPickerActivity);
    connect(cell, &CTrendsWidget::signalChartFullScreenModeChanged, this,
            &CTrendsGrid::slotTrendsWidgetChartFullScreenModeChanged);
    connect(cell, &CTrendsWidget::signalApplySettingsToAllCharts, this, &CTrendsGrid::slotApplySettingsToAllCharts);
    m_cells.append(cell);
    emit signalCellCreated(cell);
    return cell;
}

void CTrendsGrid::deleteCell(CTrendsWidget *cell)
{
    if (cell == m_fullScreenCell)
        m_fullScreenCell = nullptr;
    // The registry has to let go of the cell while the object still exists.
    m_registry->detachTrend(cell);
    m_cells.removeAll(cell);
    delete cell;
}

// Deleting a splitter deletes its child widgets, so the cells lose their parent first. The
// full-screen cell is skipped because it sits in the form's layout and not in a row.
void CTrendsGrid::takeCellsOutOfRows()
{
    for (CTrendsWidget *cell : qAsConst(m_cells))
        if (cell && cell != m_fullScreenCell)
            cell->setParent(nullptr);
    for (QSplitter *row : qAsConst(m_rows))
        delete row;
    m_rows.clear();
}

// Expects m_rows to be empty, and m_vertical, the selector and the cells to exist. With 3 columns,
// row 1, column 2 takes cell 1 * 3 + 2 = 5. Columns start equally wide: contents of 1002 pixels
// give 334 each.
void CTrendsGrid::buildRows()
{
    const int columnCount = columns();
    const int rowCount = rows();
    const int width = m_form.scrollAreaWidgetContents->width() / columnCount;
    for (int r = 0; r < rowCount; ++r) {
        QSplitter *row = createRowSplitter();
        m_rows.append(row);
        m_vertical->addWidget(row);
        m_vertical->handle(m_vertical->count() - 1)->setStyleSheet(QLatin1String(kHandleStyle));
        QList<int> sizes;
        for (int c = 0; c < columnCount; ++c) {
            CTrendsWidget *cell = m_cells.value(r * columnCount + c, nullptr);
            if (!cell)
                continue;
            row->addWidget(cell);
            // A widget is hidden when its parent changes, so a cell taken out of an old row has to
            // be shown again.
            cell->show();
            row->handle(row->count() - 1)->setStyleSheet(QLatin1String(kHandleStyle));
            sizes.append(width);
        }
        row->setSizes(sizes);
    }
    // Connected once m_rows is complete, because the slot works on all the rows in that list.
    for (QSplitter *row : qAsConst(m_rows))
        connect(row, &QSplitter::splitterMoved, this, &CTrendsGrid::slotTrendsHorizontalSplitterMoved);
}

void CTrendsGrid::buildDefaultGrid()
{
    // The note comes first because buildRows reads the table size from its selector.
    createNote(1, 1);
    createCell();
    createVerticalSplitter();
    buildRows();
    connectSelector(true);
}

void CTrendsGrid::tearDown()
{
    // Bringing the cell back needs its row, the note and the layouts, so this has to happen before
    // the deletions below.
    leaveFullScreen();
    // Out of every watch before any cell goes.
    m_registry->unwatchAllTrends();
    connectSelector(false);
    // The selector was handed to the note by setWidget, so both pointers are cleared together.
    delete m_note;
    m_note = nullptr;
    m_selector = nullptr;
    // Cells go before their rows and rows before the vertical splitter. Each widget thereby leaves
    // its parent in time, and nothing is deleted twice.
    qDeleteAll(m_cells);
    m_cells.clear();
    qDeleteAll(m_rows);
    m_rows.clear();
    delete m_vertical;
    m_vertical = nullptr;
    m_savedRowSizes.clear();
}

void CTrendsGrid::loadSettings(const QString &path)
{
    tearDown();
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(QLatin1String(kGroup));
    const QVariant sizeValue = settings.value(QStringLiteral("TableSize"), QPoint(1, 1));
    // A missing value or one of another type gives a single cell. Otherwise x is the number of
    // columns and y the number of rows.
    const QPoint size = sizeValue.userType() == QMetaType::QPoint ? sizeValue.toPoint() : QPoint(1, 1);
    createNote(std::max(1, size.x()), std::max(1, size.y()));
    createVerticalSplitter();
    connectSelector(true);
    // Counts from the selector and not from the stored size: a stored 6 by 2 is limited to 4 by 2
    // and makes 8 cells.
    const int count = columns() * rows();
    for (int i = 0; i < count; ++i)
        createCell();
    buildRows();

    // A splitter's state applies to the widgets it already holds, so it is restored only after
    // buildRows.
    const QByteArray vertical = settings.value(QStringLiteral("VerticalSplitterState")).toByteArray();
    if (!vertical.isEmpty())
        m_vertical->restoreState(vertical);
    for (int r = 0; r < m_rows.size(); ++r) {
        const QByteArray state = settings.value(cellKey("HorizontalSplitterState", r)).toByteArray();
        if (!state.isEmpty())
            m_rows.at(r)->restoreState(state);
    }

    for (int i = 0; i < m_cells.size(); ++i) {
        CTrendsWidget *cell = m_cells.at(i);
        const QUuid connectionGuid = settings.value(cellKey("ConnectionGuid", i)).toUuid();
        bool ok = false;
        const uint codeValue = settings.value(cellKey("CodeType", i), 0).toUInt(&ok);
        const quint8 codeType = ok ? quint8(codeValue) : 0;
        const QUuid deviceGuid = settings.value(cellKey("DeviceGuid", i)).toUuid();
        // The cell's slider keeps the period within its range.
        const uint timeout = settings.value(cellKey("Timeout", i), 3000).toUInt(&ok);
        // Limiting the value while it is unsigned keeps a huge number from turning negative: 45000
        // becomes 10000. Text that is not a number gives 3000, the same as a missing key.
        cell->setTimeout(ok ? int(std::min<uint>(timeout, 10000)) : 3000);
        // The state belongs to this pass of the loop and is deleted at its end, after
        // registerTrend has used it.
        QScopedPointer<COXTFrontDisplayChartState> chartState(
            chartStateFromBytes(settings.value(cellKey("ChartState", i)).toByteArray()));
        // Keeps any change that selectTrend announces away from the registry, which is told
        // directly below, together with the stored chart state. If the selection fails, the cell
        // stays in the grid unregistered, and the connection made afterwards lets a later choice
        // reach the registry.
        disconnect(cell, &CTrendSourceSelection::signalTrendsChanged, m_registry,
                   &CTrendWatchRegistry::slotTrendsWidgetTrendsChanged);
        if (cell->selectTrend(connectionGuid, codeType, deviceGuid, true))
            m_registry->registerTrend(cell, chartState.data());
        connect(cell, &CTrendSourceSelection::signalTrendsChanged, m_registry,
                &CTrendWatchRegistry::slotTrendsWidgetTrendsChanged);
    }
    settings.endGroup();
}

void CTrendsGrid::saveSettings(const QString &path)
{
    // A full-screen cell is missing from its row, and the row's saved state would lack its
    // section.
    leaveFullScreen();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(QLatin1String(kGroup));
    // A cell that offers no connection (its server is down) keeps what was
    // stored for it, so a disconnection does not wipe the operator's choice.
    QMap<QString, QVariant> kept;
    for (int i = 0; i < m_cells.size(); ++i) {
        if (!m_cells.at(i) || !m_cells.at(i)->connectionGuid().isNull())
            continue;
        for (const char *name : {"ConnectionGuid", "CodeType", "DeviceGuid", "Timeout", "ChartState"})
            if (settings.contains(cellKey(name, i)))
                kept.insert(cellKey(name, i), settings.value(cellKey(name, i)));
    }
    // Clears the whole group, so a grid shrunk from four cells to one leaves no "DeviceGuid3"
    // behind. The values to keep must therefore be read before this.
    settings.remove(QString());
    settings.setValue(QStringLiteral("TableSize"), QPoint(columns(), rows()));
    if (m_vertical)
        settings.setValue(QStringLiteral("VerticalSplitterState"), m_vertical->saveState());
    for (int r = 0; r < m_rows.size(); ++r)
        if (m_rows.at(r))
            settings.setValue(cellKey("HorizontalSplitterState", r), m_rows.at(r)->saveState());
    for (int i = 0; i < m_cells.size(); ++i) {
        const CTrendsWidget *cell = m_cells.at(i);
        if (!cell)
            continue;
        settings.setValue(cellKey("ConnectionGuid", i), cell->connectionGuid());
        settings.setValue(cellKey("CodeType", i), cell->codeType());
        settings.setValue(cellKey("DeviceGuid", i), cell->deviceGuid());
        settings.setValue(cellKey("Timeout", i), uint(cell->timeout()));
        settings.setValue(cellKey("ChartState", i), captureChartState(cell, m_withValueAxisSize));
    }
    // Written last, to replace the null connection and the other values that the loop above has
    // just stored for the same cells.
    for (auto it = kept.cbegin(); it != kept.cend(); ++it)
        settings.setValue(it.key(), it.value());
    settings.endGroup();
}

// Cells keep their place in the list, not their row and column: going from 2 by 2 to 3 columns by
// 1 row drops cell 3 and puts cells 0 to 2 side by side.
void CTrendsGrid::slotTrendsTableSizeSelectorCurrentSizeChanged(uchar newWidth, uchar newHeight, uchar oldWidth,
                                                                uchar oldHeight)
{
    Q_UNUSED(oldWidth)
    Q_UNUSED(oldHeight)
    leaveFullScreen();
    takeCellsOutOfRows();
    const int n = std::max(1, int(newWidth)) * std::max(1, int(newHeight));
    // The list shrinks with each call, so index n is always the first surplus cell.
    while (m_cells.size() > n)
        deleteCell(m_cells.at(n));
    // New cells start with the first cell's period and source. It survives the trimming because n
    // is at least 1.
    CTrendsWidget *first = m_cells.value(0, nullptr);
    while (m_cells.size() < n) {
        CTrendsWidget *cell = createCell();
        if (first) {
            cell->setTimeout(first->timeout());
            cell->selectTrend(first->connectionGuid(), first->codeType(), first->deviceGuid(), true);
        }
    }
    buildRows();
}

// The dragged row is found through sender(), so the slot has to be reached by a splitter's signal.
void CTrendsGrid::slotTrendsHorizontalSplitterMoved(int pos, int index)
{
    Q_UNUSED(pos)
    Q_UNUSED(index)
    if (auto *moved = qobject_cast<QSplitter *>(sender()))
        alignSplitterRows(moved, m_rows, this, &CTrendsGrid::slotTrendsHorizontalSplitterMoved);
}

void CTrendsGrid::slotTrendsWidgetChartFullScreenModeChanged(bool fullScreenMode)
{
    auto *cell = qobject_cast<CTrendsWidget *>(sender());
    const int index = cell ? m_cells.lastIndexOf(cell) : -1;
    if (index < 0)
        return;
    // With 3 columns, cell 5 belongs to row 5 / 3 = 1 and column 5 % 3 = 2. This holds in full
    // screen too, since the cell keeps its place in m_cells.
    const int column = index % columns();
    QSplitter *row = m_rows.value(index / columns(), nullptr);
    if (!row)
        return;
    if (fullScreenMode) {
        if (m_fullScreenCell)
            return;
        // Taken while the cell is still in the row; afterwards the list would be one entry short.
        m_savedRowSizes = row->sizes();
        // removeItem only takes the layouts out and does not delete them, so restoreFullScreenCell
        // can add the same objects again.
        m_form.verticalLayout->removeItem(m_form.horizontalLayoutNote);
        m_form.verticalLayout->removeItem(m_form.verticalLayoutMain);
        m_form.scrollAreaTrends->hide();
        m_note->hide();
        cell->setAutoFillBackground(true);
        // Adding the cell to the form's layout changes its parent, which also takes it out of its
        // splitter.
        m_form.verticalLayout->addWidget(cell);
        m_fullScreenCell = cell;
        return;
    }
    if (cell == m_fullScreenCell)
        restoreFullScreenCell(row, column);
}

// Undoes the full-screen step for the row and column the caller worked out. The row's signal is
// disconnected meanwhile, so that putting the cell back does not set off the alignment of the
// other rows.
void CTrendsGrid::restoreFullScreenCell(QSplitter *row, int column)
{
    CTrendsWidget *cell = m_fullScreenCell;
    disconnect(row, &QSplitter::splitterMoved, this, &CTrendsGrid::slotTrendsHorizontalSplitterMoved);
    m_form.verticalLayout->removeWidget(cell);
    cell->setAutoFillBackground(false);
    row->insertWidget(column, cell);
    cell->show();
    // The splitter makes a new handle for an inserted widget, so the style has to be set again.
    row->handle(column)->setStyleSheet(QLatin1String(kHandleStyle));
    row->setSizes(m_savedRowSizes);
    // addLayout appends, so the note's row must be added first to stand above the charts.
    m_form.verticalLayout->addLayout(m_form.horizontalLayoutNote);
    m_form.verticalLayout->addLayout(m_form.verticalLayoutMain);
    m_form.scrollAreaTrends->show();
    m_note->show();
    m_fullScreenCell = nullptr;
    connect(row, &QSplitter::splitterMoved, this, &CTrendsGrid::slotTrendsHorizontalSplitterMoved);
}

void CTrendsGrid::leaveFullScreen()
{
    if (!m_fullScreenCell)
        return;
    // If the cell answers with its signal, the slot restores it and clears m_fullScreenCell during
    // this call. The search below then looks for null, and the second test keeps the cell from
    // being put back twice.
    m_fullScreenCell->setFullScreenMode(false);
    // A chart that was replaced meanwhile does not answer: put the cell back
    // all the same.
    const int index = m_cells.lastIndexOf(m_fullScreenCell);
    if (m_fullScreenCell && index >= 0 && m_rows.value(index / columns(), nullptr))
        restoreFullScreenCell(m_rows.at(index / columns()), index % columns());
}

void CTrendsGrid::slotApplySettingsToAllCharts(QList<bool> listChannelsVisible, TMapChartSettings chartSettings)
{
    // The loop runs over a copy, so a change to m_cells during a call does not disturb it. The
    // cell that sent the settings receives them as well.
    const QList<CTrendsWidget *> cells = m_cells;
    for (CTrendsWidget *cell : cells)
        if (cell)
            cell->applyChartSettings(listChannelsVisible, chartSettings);
}

} // namespace OXTGui
