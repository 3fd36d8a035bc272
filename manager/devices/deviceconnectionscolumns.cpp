// The devices tab's column widths: every title and the widest cell of each
// column shown whole as rows arrive, except in the columns whose width the
// operator dragged.

#include "devices/deviceconnectionswidget.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QScopedValueRollback>
#include <QStandardItemModel>
#include <QStyle>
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

} // namespace

void CDeviceConnectionsWidget::fitColumns(int firstRow, int lastRow, int firstColumn, int lastColumn)
{
    QHeaderView *header = m_treeView->header();
    const QScopedValueRollback<bool> fitting(m_fittingColumns, true);
    const int margin = 2 * (m_treeView->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_treeView) + 1);
    const QFontMetrics metrics = m_treeView->fontMetrics();
    // One document lays out every rich cell of a pass, its pictures from
    // the cells' cache.
    CHtmlCellDocument document;
    for (int column = qMax(firstColumn, int(ColumnServerConnection)); column <= qMin(lastColumn, ColumnCount - 1);
         ++column) {
        // Resizing a hidden section would show it.
        if (header->isSectionHidden(column) || m_operatorWidths.contains(column))
            continue;
        const bool richText = isRichTextColumn(column);
        // Many cells of a column share their text (states, places, works):
        // each text is measured once a pass.
        QHash<QString, int> measured;
        int wanted = header->sectionSizeHint(column);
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
                    cellWidth = metrics.horizontalAdvance(text) + margin;
                }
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

void CDeviceConnectionsWidget::connectColumnFitting()
{
    connect(m_model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { fitColumns(first, last, 0, ColumnCount - 1); });
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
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
