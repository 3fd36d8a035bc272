#include "appendablerowsmodel.h"

#include <QSignalBlocker>

namespace OXTGui {

void CAppendableRowsModel::appendRows(const QVector<QList<QStandardItem *>> &rows)
{
    if (rows.isEmpty())
        return;
    const int first = rowCount();
    beginInsertRows(QModelIndex(), first, first + rows.size() - 1);
    {
        // Nobody hears each row's own insertion: they all come after the
        // present rows, so no index of those moves.
        const QSignalBlocker quiet(this);
        for (const QList<QStandardItem *> &row : rows)
            appendRow(row);
    }
    endInsertRows();
}

} // namespace OXTGui
