#pragma once

#include <QList>
#include <QStandardItemModel>
#include <QVector>

namespace OXTGui {

// Rows of items of which many come together: whoever listens (a sort/filter
// proxy, a view, a slot that fits the columns) hears them as one insertion.
// Each row appended on its own costs a sorting proxy a pass over all of its
// rows, and thousands of rows appended one at a time held the GUI thread
// for seconds.
class CAppendableRowsModel : public QStandardItemModel
{
public:
    CAppendableRowsModel(int rows, int columns, QObject *parent = nullptr)
        : QStandardItemModel(rows, columns, parent)
    {
    }
    explicit CAppendableRowsModel(QObject *parent = nullptr)
        : QStandardItemModel(parent)
    {
    }

    // The rows go after the present ones, in one insertion; the model takes
    // their items.
    void appendRows(const QVector<QList<QStandardItem *>> &rows);
};

} // namespace OXTGui
