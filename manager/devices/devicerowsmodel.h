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

    // The same indexes, cells and flags as the concatenation gives, found
    // without asking the source models to map each index: a sort compares
    // the cells of two indexes hundreds of thousands of times for a
    // listing's rows (most of them while those rows join the table), and a
    // layout asks every row for its flags. While a connection's rows leave
    // the table, and for rows it does not count yet, the concatenation
    // answers.
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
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
    // The connection's rows leave the table at once, or those of its fill
    // under way. The caller gets the model that held them (no view or proxy
    // listens to it any more) to free; nullptr when the connection has no
    // rows here. Its rows held back (below) are freed.
    QStandardItemModel *takeConnectionRows(const QUuid &connectionGuid);

    // While holding, the rows appended outside a fill wait out of the table
    // until insertHeldRows(), which gives each connection its waiting rows
    // in one insertion, in the order they were appended: a burst of devices
    // added one at a time, each row sorted into the sort/filter proxy on
    // its own, cost the proxy a pass over all of its rows for each (tens of
    // thousands added held the GUI thread for seconds). A held row is in no
    // model yet. Any other change of the table inserts them first.
    void setHolding(bool holding) { m_holding = holding; }
    bool holdsRows() const { return !m_held.isEmpty(); }
    void insertHeldRows();

private:
    struct SConnectionRows
    {
        QUuid guid;
        QStandardItemModel *rows = nullptr;
    };
    struct SHeldRows
    {
        QUuid guid;
        QVector<QList<QStandardItem *>> rows;
    };

    // The rows join or leave the concatenation; the table's rows are those
    // of m_connections again after it.
    void joinTable(QStandardItemModel *rows);
    void leaveTable(QStandardItemModel *rows);
    // Whether the table answers for the row itself (see index()), and the
    // cell it answers with for an index of its own.
    bool answersItself(int row) const;
    const QStandardItem *ownCell(const QModelIndex &index) const;
    // The connection whose rows hold that row of the table, the row then
    // counted within them; nullptr past the end.
    const SConnectionRows *connectionAt(int &row) const;
    // The connection's rows, made when it has none.
    QStandardItemModel *rowsOf(const QUuid &connectionGuid);
    static void deleteHeld(const SHeldRows &held);

    const int m_columns;
    // Holds no rows: the header, and the column count while no connection
    // has rows.
    QStandardItemModel *m_header = nullptr;
    QVector<SConnectionRows> m_connections;
    // The rows of the connection being filled, not yet in the table.
    SConnectionRows m_filling;
    // By connection, in the order their first rows were appended.
    QVector<SHeldRows> m_held;
    bool m_holding = false;
    bool m_leaving = false;
};

} // namespace OXTGui
