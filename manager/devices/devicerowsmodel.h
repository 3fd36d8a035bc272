#pragma once

// The rows of the devices tab: one item model for each connection, shown
// one after another as a single table. A dropped connection's rows leave in
// one step, its model taken out whole: removing and freeing hundreds of
// thousands of cells one row at a time held the GUI thread for seconds, and
// even in runs for a third of a second. The model taken out is freed later
// (see CDeferredItemRelease), while the view already shows the rows gone.
//
// Rows are numbered through the whole table; a connection's rows keep the
// order they were added in, and each device has two: its device row and,
// below it, its channels row.

#include <QConcatenateTablesProxyModel>
#include <QList>
#include <QUuid>
#include <QVector>

class QStandardItem;
class QStandardItemModel;

namespace OXTGui {

class CDeviceRowsModel : public QConcatenateTablesProxyModel
{
    Q_OBJECT
public:
    explicit CDeviceRowsModel(int columns, QObject *parent = nullptr);
    ~CDeviceRowsModel() override;

    // The cell at a row of the whole table, nullptr past its end.
    QStandardItem *item(int row, int column = 0) const;
    // The cell's index in the whole table.
    QModelIndex indexFromItem(const QStandardItem *item) const;
    QStandardItem *horizontalHeaderItem(int column) const;
    // The header takes the item.
    void setHorizontalHeaderItem(int column, QStandardItem *item);

    // Appends a row at the end of the connection's rows.
    void appendRow(const QUuid &connectionGuid, const QList<QStandardItem *> &items);
    // A connection listed whole (a login answer, a reconnect): the rows
    // appended for it until endConnectionFill() are gathered out of the
    // table and join it in one step at its end, so the view and its
    // sort/filter proxy hear one insertion, not one for each row: taking
    // tens of thousands of rows one at a time held the GUI thread for
    // minutes. A connection that already has rows gets them one at a time.
    void beginConnectionFill(const QUuid &connectionGuid);
    void endConnectionFill();
    // The connection's rows leave the table at once. The caller gets the
    // model that held them (no view or proxy listens to it any more) to
    // free; nullptr when the connection has no rows here.
    QStandardItemModel *takeConnectionRows(const QUuid &connectionGuid);

private:
    struct SConnectionRows
    {
        QUuid guid;
        QStandardItemModel *rows = nullptr;
    };

    const int m_columns;
    // Holds no rows: the header, and the column count while no connection
    // has rows.
    QStandardItemModel *m_header = nullptr;
    QVector<SConnectionRows> m_connections;
    // The rows of the connection being filled, not yet in the table.
    SConnectionRows m_filling;
};

} // namespace OXTGui
