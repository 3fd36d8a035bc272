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
// Rows fitted between two looks at the clock, and how long a listing, then
// each later turn, may fit rows before leaving the rest to the next turn.
constexpr int kFitRowsPerStep = 8;
constexpr qint64 kFitListingMs = 20;
// A device's row or its channels row, appended one at a time.
constexpr int kFitRowsAddedAlone = 2;
// A turn that widens a column also lays out and repaints the page after it.
constexpr qint64 kFitTurnMs = 25;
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

void CDeviceConnectionsWidget::fitColumns(int firstRow, int lastRow, int firstColumn, int lastColumn)
{
    QHeaderView *header = m_treeView->header();
    const QScopedValueRollback<bool> fitting(m_fittingColumns, true);
    const int margin = 2 * (m_treeView->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_treeView) + 1);
    // Fractional: the style lays a cell's text out to a fraction of a pixel
    // and elides it when that is wider than the cell, as "<SAM>" was by half
    // a pixel when measured rounded.
    const QFontMetricsF metrics(m_treeView->font(), m_treeView);
    // One document lays out every rich cell of a pass, its pictures from
    // the cells' cache.
    CHtmlCellDocument document;
    // Many cells of a column share their text (states, places, works), also
    // across the slices of a listing: each text is measured once, until the
    // fonts change.
    if (m_treeView->font() != m_widthsFont || QGuiApplication::font() != m_widthsDocumentFont) {
        m_widthsFont = m_treeView->font();
        m_widthsDocumentFont = QGuiApplication::font();
        m_richWidths.clear();
        m_plainWidths.clear();
    }
    for (int column = qMax(firstColumn, int(ColumnServerConnection)); column <= qMin(lastColumn, ColumnCount - 1);
         ++column) {
        // Resizing a hidden section would show it.
        if (header->isSectionHidden(column) || m_operatorWidths.contains(column))
            continue;
        const bool richText = isRichTextColumn(column);
        QHash<QString, int> &measured = richText ? m_richWidths : m_plainWidths;
        int wanted = 0;
        if (m_turnTitleWidths) {
            auto title = m_turnTitleWidths->constFind(column);
            if (title == m_turnTitleWidths->constEnd())
                title = m_turnTitleWidths->insert(column, header->sectionSizeHint(column));
            wanted = *title;
        } else {
            wanted = header->sectionSizeHint(column);
        }
        // Even rows hold the devices, odd ones their channels rows; once the
        // column is as wide as it may grow by itself, no cell can widen it.
        for (int row = firstRow + firstRow % 2; row <= lastRow && wanted < kWidestFittedColumn; row += 2) {
            const QStandardItem *item = m_model->item(row, column);
            const QString text = item ? item->text() : QString();
            if (text.isEmpty())
                continue;
            auto width = measured.constFind(text);
            if (width == measured.constEnd()) {
                int cellWidth = 0;
                if (richText) {
                    // Laid out as the rich cells paint themselves: one unbroken
                    // document from the cell's left edge, with its own margin.
                    document.setHtml(text);
                    cellWidth = qCeil(document.idealWidth());
                } else {
                    // The style insets a plain text by its focus frame's margin.
                    cellWidth = qCeil(plainCellTextWidth(metrics, text)) + margin;
                }
                if (measured.size() >= kMaxKnownWidths)
                    measured.clear();
                width = measured.insert(text, cellWidth);
            }
            wanted = qMax(wanted, *width);
        }
        wanted = qMin(wanted, kWidestFittedColumn);
        // A column's first fit gives it its width, narrower than the
        // header's default too; later rows only widen it.
        if (wanted > header->sectionSize(column) || !m_fittedColumns.contains(column))
            header->resizeSection(column, wanted);
        m_fittedColumns.insert(column);
    }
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
        m_fitTimer->start();
        return;
    }
    QHash<int, int> titleWidths;
    const QScopedValueRollback<QHash<int, int> *> titles(m_turnTitleWidths, &titleWidths);
    QElapsedTimer clock;
    clock.start();
    int row = first;
    while (row <= last && (row == first || clock.elapsed() < kFitListingMs)) {
        const int stepLast = qMin(last, row + kFitRowsPerStep - 1);
        fitColumns(row, stepLast, 0, ColumnCount - 1);
        row = stepLast + 1;
    }
    if (row > last)
        return;
    m_fitFrom = m_fitTo < m_fitFrom ? row : qMin(m_fitFrom, row);
    m_fitTo = qMax(m_fitTo, last);
    m_fitTimer->start();
}

void CDeviceConnectionsWidget::fitPendingRows()
{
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
    if (m_fitFrom <= m_fitTo)
        m_fitTimer->start();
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
