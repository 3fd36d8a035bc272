// The devices tab's column widths: every title and the widest cell of each
// column shown whole as rows arrive, except in the columns whose width the
// operator dragged. Titles and plain cells take two lines where they can, as
// narrow as their two lines, so that a row of long names still fits.

#include "devices/deviceconnectionswidget.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QHeaderView>
#include <QScopedValueRollback>
#include <QStandardItemModel>
#include <QStyle>
#include <QTimer>
#include <QTextDocument>
#include <QtMath>

#include <algorithm>

#include "devices/devicesconnectionstreeview.h"
#include "widgets/htmlitemdelegate.h"

namespace OXTGui {

namespace {

// A column never grows past this by itself; a longer text is cut there and
// shows whole in its tooltip.
constexpr int kWidestFittedColumn = 420;
// Rows fitted between two looks at the clock, and how long rows joining the
// table together may be fitted in the turn they join it: that turn also
// sorts them.
constexpr int kFitRowsPerStep = 8;
constexpr qint64 kFitJoiningMs = 5;
// A device's row or its channels row, appended one at a time.
constexpr int kFitRowsAddedAlone = 2;
// Rows joining the table at once beyond this many are all fitted once the
// view has laid them out and painted them; the rest of fewer rows too, or
// this long after they joined when the view paints nothing.
constexpr int kFitRowsJoiningAtOnce = 2000;
constexpr int kFitPaintWaitMs = 250;
// A turn that widens a column also lays out and repaints the page after it.
constexpr qint64 kFitTurnMs = 10;
// Widths known of distinct cell texts; past it they are measured afresh.
constexpr int kMaxKnownWidths = 65536;

bool isRichTextColumn(int column)
{
    using W = CDeviceConnectionsWidget;
    switch (column) {
    case W::ColumnServerConnection:
    case W::ColumnField:
    case W::ColumnCluster:
    case W::ColumnWell:
    case W::ColumnWork:
        return false;
    default:
        return true;
    }
}

// A plain cell takes two lines where its text has a space: the width of its
// narrowest two lines, or of its one line.
qreal plainCellTextWidth(const QFontMetricsF &metrics, const QString &text)
{
    qreal narrowest = metrics.horizontalAdvance(text);
    for (int at = text.indexOf(QLatin1Char(' ')); at > 0; at = text.indexOf(QLatin1Char(' '), at + 1))
        narrowest = qMin(narrowest, qMax(metrics.horizontalAdvance(text.left(at)),
                                         metrics.horizontalAdvance(text.mid(at + 1))));
    return narrowest;
}

} // namespace

// What one pass of fitting measures cells with.
struct CDeviceConnectionsWidget::SFitting
{
    explicit SFitting(const QTreeView *view)
        : margin(2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1))
        , metrics(view->font(), view)
    {
    }
    // The style insets a plain text by its focus frame's margin.
    const int margin;
    // Fractional: the style lays a cell's text out to a fraction of a pixel
    // and elides it when that is wider than the cell, as "<SAM>" was by half
    // a pixel when measured rounded.
    const QFontMetricsF metrics;
    // One document lays out every rich cell of a pass, its pictures from
    // the cells' cache.
    CHtmlCellDocument document;
};

void CDeviceConnectionsWidget::fitColumns(int firstRow, int lastRow, int firstColumn, int lastColumn)
{
    SFitting fitting(m_treeView);
    QVector<const QStandardItem *> cells;
    for (int column = qMax(firstColumn, int(ColumnServerConnection)); column <= qMin(lastColumn, ColumnCount - 1);
         ++column) {
        // Even rows hold the devices, odd ones their channels rows.
        cells.clear();
        for (int row = firstRow + firstRow % 2; row <= lastRow; row += 2)
            cells.append(m_model->item(row, column));
        fitColumnTo(fitting, column, cells);
    }
}

void CDeviceConnectionsWidget::fitCells(int column, const QVector<const QStandardItem *> &cells)
{
    if (cells.isEmpty() || column < ColumnServerConnection || column >= ColumnCount)
        return;
    SFitting fitting(m_treeView);
    fitColumnTo(fitting, column, cells);
}

void CDeviceConnectionsWidget::followFittingFonts()
{
    // Many cells of a column share their text (states, places, works), also
    // across the slices of a listing: each text is measured once, until the
    // fonts change.
    if (m_treeView->font() == m_widthsFont && QGuiApplication::font() == m_widthsDocumentFont)
        return;
    m_widthsFont = m_treeView->font();
    m_widthsDocumentFont = QGuiApplication::font();
    m_richWidths.clear();
    m_plainWidths.clear();
    m_runsWidths.clear();
}

int CDeviceConnectionsWidget::titleWidth(int column) const
{
    if (!m_turnTitleWidths)
        return m_treeView->header()->sectionSizeHint(column);
    auto title = m_turnTitleWidths->constFind(column);
    if (title == m_turnTitleWidths->constEnd())
        title = m_turnTitleWidths->insert(column, m_treeView->header()->sectionSizeHint(column));
    return *title;
}

// The width a cell's text needs, as its delegate lays it out.
int CDeviceConnectionsWidget::textWidth(SFitting &fitting, bool richText, const QString &text)
{
    QHash<QString, int> &measured = richText ? m_richWidths : m_plainWidths;
    auto width = measured.constFind(text);
    if (width != measured.constEnd())
        return *width;
    int cellWidth = 0;
    if (richText) {
        // Laid out as the rich cells paint themselves: one unbroken document
        // from the cell's left edge, with its own margin.
        fitting.document.setHtml(text);
        cellWidth = qCeil(fitting.document.idealWidth());
    } else {
        // The style insets a plain text by its focus frame's margin.
        cellWidth = qCeil(plainCellTextWidth(fitting.metrics, text)) + fitting.margin;
    }
    if (measured.size() >= kMaxKnownWidths)
        measured.clear();
    return *measured.insert(text, cellWidth);
}

void CDeviceConnectionsWidget::fitColumnTo(SFitting &fitting, int column, const QVector<const QStandardItem *> &cells)
{
    QHeaderView *header = m_treeView->header();
    // Resizing a hidden section would show it.
    if (header->isSectionHidden(column) || m_operatorWidths.contains(column))
        return;
    const QScopedValueRollback<bool> resizing(m_fittingColumns, true);
    followFittingFonts();
    const bool richText = isRichTextColumn(column);
    const bool fitted = m_fittedColumns.contains(column);
    int wanted = titleWidth(column);
    // Once the column is as wide as it may grow by itself, no cell can widen it.
    for (const QStandardItem *item : cells) {
        if (wanted >= kWidestFittedColumn)
            break;
        if (!item)
            continue;
        int width = -1;
        const QVariant runs = richText ? item->data(CellRunsRole) : QVariant();
        if (runs.isValid()) {
            // Only a cell that could be wider than those of its shape so far
            // is laid out.
            const int fits = fitted ? qMax(wanted, header->sectionSize(column)) : wanted;
            width = m_runsWidths.width(column, runs.value<HTMLStringFabric::SHtmlCellRuns>(), fits,
                                       [&]() { return textWidth(fitting, true, item->text()); });
        } else {
            const QString text = item->text();
            if (!text.isEmpty())
                width = textWidth(fitting, richText, text);
        }
        wanted = qMax(wanted, width);
    }
    wanted = qMin(wanted, kWidestFittedColumn);
    // A column's first fit gives it its width, narrower than the header's
    // default too; later rows only widen it.
    if (wanted > header->sectionSize(column) || !fitted) {
        m_widened = m_widened || wanted != header->sectionSize(column);
        header->resizeSection(column, wanted);
    }
    m_fittedColumns.insert(column);
}

void CDeviceConnectionsWidget::fitAllColumns()
{
    fitColumns(0, m_model->rowCount() - 1, ColumnServerConnection, ColumnCount - 1);
}

void CDeviceConnectionsWidget::fitInsertedRows(int first, int last)
{
    followRowsToFit(true, first, last);
    // A device added alone waits for the next slice: fitted as it came, each
    // of a burst of them measured every column's title again.
    if (last - first + 1 <= kFitRowsAddedAlone) {
        m_fitFrom = m_fitTo < m_fitFrom ? first : qMin(m_fitFrom, first);
        m_fitTo = qMax(m_fitTo, last);
        m_fitTimer->start(0);
        return;
    }
    // Rows joining together are sorted in the turn they join the table in,
    // and laid out and painted in the next ones: a few are fitted at once,
    // the rest after them, so that no slice of fitting comes in a turn that
    // lays the view out. A large listing's are all fitted after them.
    int row = first;
    if (last - first + 1 <= kFitRowsJoiningAtOnce) {
        QHash<int, int> titleWidths;
        const QScopedValueRollback<QHash<int, int> *> titles(m_turnTitleWidths, &titleWidths);
        QElapsedTimer clock;
        clock.start();
        while (row <= last && (row == first || clock.elapsed() < kFitJoiningMs)) {
            const int stepLast = qMin(last, row + kFitRowsPerStep - 1);
            fitColumns(row, stepLast, 0, ColumnCount - 1);
            row = stepLast + 1;
        }
        if (row > last)
            return;
    }
    m_fitFrom = m_fitTo < m_fitFrom ? row : qMin(m_fitFrom, row);
    m_fitTo = qMax(m_fitTo, last);
    fitAfter(FitAfterLayoutAndPaint);
}

void CDeviceConnectionsWidget::fitAfter(EFitWait wait)
{
    // A view that is not shown paints nothing; one that paints nothing
    // after all is fitted a little later.
    if (!m_treeView->isVisible()) {
        m_fitWait = FitAtOnce;
        m_fitTimer->start(0);
        return;
    }
    m_fitWait = wait;
    m_fitTimer->start(kFitPaintWaitMs);
}

void CDeviceConnectionsWidget::followViewForFitting(bool painted)
{
    if (m_fitWait == FitAfterLayoutAndPaint && !painted) {
        m_fitWait = FitAfterPaint;
    } else if (m_fitWait == FitAfterPaint && painted) {
        m_fitWait = FitAtOnce;
        // Not in the turn of the paint: a timer started now would still
        // come in it.
        QTimer::singleShot(0, this, [this] {
            if (m_fitWait == FitAtOnce && m_fitFrom <= m_fitTo)
                m_fitTimer->start(0);
        });
    }
}

void CDeviceConnectionsWidget::fitPendingRows()
{
    m_fitWait = FitAtOnce;
    m_widened = false;
    QHash<int, int> titleWidths;
    const QScopedValueRollback<QHash<int, int> *> titles(m_turnTitleWidths, &titleWidths);
    QElapsedTimer clock;
    clock.start();
    m_fitTo = qMin(m_fitTo, m_model->rowCount() - 1);
    while (m_fitFrom <= m_fitTo && clock.elapsed() < kFitTurnMs) {
        const int stepLast = qMin(m_fitTo, m_fitFrom + kFitRowsPerStep - 1);
        fitColumns(m_fitFrom, stepLast, 0, ColumnCount - 1);
        m_fitFrom = stepLast + 1;
    }
    if (m_fitFrom > m_fitTo)
        return;
    // A slice that widened a column is painted before the next.
    if (m_widened)
        fitAfter(FitAfterPaint);
    else
        m_fitTimer->start(0);
}

void CDeviceConnectionsWidget::followRowsToFit(bool inserted, int first, int last)
{
    if (m_fitFrom > m_fitTo)
        return;
    const int count = last - first + 1;
    if (inserted) {
        // Rows inserted are fitted by their own insertion; those waiting
        // move with them.
        if (first <= m_fitFrom) {
            m_fitFrom += count;
            m_fitTo += count;
        } else if (first <= m_fitTo) {
            m_fitTo += count;
        }
        return;
    }
    if (last < m_fitFrom) {
        m_fitFrom -= count;
        m_fitTo -= count;
    } else if (first <= m_fitTo) {
        // Whatever of the waiting rows is left moved up to the first
        // removed one: fitting a row twice only costs time.
        m_fitFrom = qMin(m_fitFrom, first);
        m_fitTo = qMax(m_fitFrom - 1, m_fitTo - count);
    }
}

void CDeviceConnectionsWidget::connectColumnFitting()
{
    m_fitTimer = new QTimer(this);
    m_fitTimer->setSingleShot(true);
    m_fitTimer->setInterval(0);
    connect(m_fitTimer, &QTimer::timeout, this, &CDeviceConnectionsWidget::fitPendingRows);
    connect(m_treeView, &CDevicesConnectionsTreeView::signalLaidOut, this, [this] { followViewForFitting(false); });
    connect(m_treeView, &CDevicesConnectionsTreeView::signalPainted, this, [this] { followViewForFitting(true); });
    connect(m_model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { fitInsertedRows(first, last); });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &, int first, int last) { followRowsToFit(false, first, last); });
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                if (!m_movingRows)
                    fitColumns(topLeft.row(), bottomRight.row(), topLeft.column(), bottomRight.column());
            });
    // A section dragged by the operator keeps the width given to it.
    QHeaderView *header = m_treeView->header();
    header->viewport()->installEventFilter(this);
    connect(header, &QHeaderView::sectionResized, this, [this](int column) {
        if (!m_fittingColumns && m_headerPressed)
            m_operatorWidths.insert(column);
    });
}

void CDeviceConnectionsWidget::watchHeaderPress(const QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress)
        m_headerPressed = true;
    else if (event->type() == QEvent::MouseButtonRelease)
        m_headerPressed = false;
}

QList<int> CDeviceConnectionsWidget::operatorWidthColumns() const
{
    QList<int> columns = m_operatorWidths.values();
    std::sort(columns.begin(), columns.end());
    return columns;
}

} // namespace OXTGui
