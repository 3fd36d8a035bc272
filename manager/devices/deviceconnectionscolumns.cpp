// The devices tab's column widths at first start: every title and the widest
// cell of each column shown whole, until a saved header state or the
// operator's own widths take over.

#include "devices/deviceconnectionswidget.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScopedValueRollback>
#include <QStandardItemModel>
#include <QStyle>
#include <QTextDocument>
#include <QtMath>

#include "devices/devicesconnectionstreeview.h"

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

int CDeviceConnectionsWidget::cellWidth(const QStandardItem *item, int column) const
{
    const QString text = item ? item->text() : QString();
    if (text.isEmpty())
        return 0;
    const int margin = 2 * (m_treeView->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_treeView) + 1);
    if (!isRichTextColumn(column))
        return m_treeView->fontMetrics().horizontalAdvance(text) + margin;
    // Laid out as the rich cells paint themselves: one unbroken document.
    QTextDocument document;
    document.setHtml(text);
    return qCeil(document.idealWidth()) + margin;
}

void CDeviceConnectionsWidget::fitColumns(int firstRow, int lastRow, int firstColumn, int lastColumn)
{
    if (!m_fitColumns)
        return;
    QHeaderView *header = m_treeView->header();
    const QScopedValueRollback<bool> fitting(m_fittingColumns, true);
    for (int column = qMax(firstColumn, int(ColumnServerConnection)); column <= qMin(lastColumn, ColumnCount - 1);
         ++column) {
        // Resizing a hidden section would show it.
        if (header->isSectionHidden(column))
            continue;
        int wanted = header->sectionSizeHint(column);
        // Even rows hold the devices, odd ones their channels rows.
        for (int row = firstRow + firstRow % 2; row <= lastRow; row += 2)
            wanted = qMax(wanted, cellWidth(m_model->item(row, column), column));
        wanted = qMin(wanted, kWidestFittedColumn);
        if (wanted > header->sectionSize(column))
            header->resizeSection(column, wanted);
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
    connect(m_treeView->header(), &QHeaderView::sectionResized, this, [this]() {
        if (!m_fittingColumns && QGuiApplication::mouseButtons() != Qt::NoButton)
            m_fitColumns = false;
    });
}

} // namespace OXTGui
