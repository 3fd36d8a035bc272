#include "devices/devicerowsmodel.h"

#include <QScopedValueRollback>
#include <QStandardItemModel>

#include "widgets/appendablerowsmodel.h"

namespace OXTGui {

CDeviceRowsModel::CDeviceRowsModel(int columns, QObject *parent)
    : QConcatenateTablesProxyModel(parent)
    , m_columns(columns)
    , m_header(new QStandardItemModel(0, columns, this))
{
    joinTable(m_header);
}

CDeviceRowsModel::~CDeviceRowsModel()
{
    // Whoever still listens is about to hear that this model is gone; the
    // rows leave quietly before their models do.
    blockSignals(true);
    for (const SHeldRows &held : qAsConst(m_held))
        deleteHeld(held);
    m_held.clear();
    for (const SConnectionRows &connection : qAsConst(m_connections)) {
        leaveTable(connection.rows);
        delete connection.rows;
    }
    m_connections.clear();
}

bool CDeviceRowsModel::answersItself(int row) const
{
    return !m_leaving && row < QConcatenateTablesProxyModel::rowCount();
}

QModelIndex CDeviceRowsModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!answersItself(row))
        return QConcatenateTablesProxyModel::index(row, column, parent);
    if (column < 0 || column >= m_columns || parent.isValid())
        return QModelIndex();
    int connectionRow = row;
    const SConnectionRows *connection = connectionAt(connectionRow);
    // A top-level index of an item model points at its invisible root item;
    // the concatenation keeps the source's pointer.
    return connection ? createIndex(row, column, connection->rows->invisibleRootItem()) : QModelIndex();
}

const QStandardItem *CDeviceRowsModel::ownCell(const QModelIndex &index) const
{
    return answersItself(index.row()) && index.model() == this ? item(index.row(), index.column()) : nullptr;
}

QVariant CDeviceRowsModel::data(const QModelIndex &index, int role) const
{
    const QStandardItem *cell = ownCell(index);
    return cell ? cell->data(role) : QConcatenateTablesProxyModel::data(index, role);
}

Qt::ItemFlags CDeviceRowsModel::flags(const QModelIndex &index) const
{
    const QStandardItem *cell = ownCell(index);
    return cell ? cell->flags() : QConcatenateTablesProxyModel::flags(index);
}

// The rows joining are at the end of m_connections already; until the
// concatenation counts them, it answers for them (it gives no index there).
void CDeviceRowsModel::joinTable(QStandardItemModel *rows)
{
    addSourceModel(rows);
}

// The rows leaving are out of m_connections already, while the
// concatenation, and whoever hears of their removal, still has them.
void CDeviceRowsModel::leaveTable(QStandardItemModel *rows)
{
    const QScopedValueRollback<bool> leaving(m_leaving, true);
    removeSourceModel(rows);
}

const CDeviceRowsModel::SConnectionRows *CDeviceRowsModel::connectionAt(int &row) const
{
    if (row < 0)
        return nullptr;
    for (const SConnectionRows &connection : m_connections) {
        const int rows = connection.rows->rowCount();
        if (row < rows)
            return &connection;
        row -= rows;
    }
    return nullptr;
}

QStandardItem *CDeviceRowsModel::item(int row, int column) const
{
    const SConnectionRows *connection = connectionAt(row);
    return connection ? connection->rows->item(row, column) : nullptr;
}

QModelIndex CDeviceRowsModel::indexFromItem(const QStandardItem *item) const
{
    if (!item || !item->model())
        return QModelIndex();
    // The rows being filled will follow the table's present rows: the index
    // is the one mapFromSource() gives once they are in, so a channels row
    // keeps its device row's index from the start.
    if (item->model() == m_filling.rows) {
        const QModelIndex source = item->index();
        return createIndex(rowCount() + source.row(), source.column(), source.internalPointer());
    }
    return mapFromSource(item->index());
}

QStandardItem *CDeviceRowsModel::horizontalHeaderItem(int column) const
{
    return m_header->horizontalHeaderItem(column);
}

void CDeviceRowsModel::setHorizontalHeaderItem(int column, QStandardItem *item)
{
    m_header->setHorizontalHeaderItem(column, item);
}

void CDeviceRowsModel::appendRow(const QUuid &connectionGuid, const QList<QStandardItem *> &items)
{
    if (m_filling.rows && m_filling.guid == connectionGuid) {
        m_filling.rows->appendRow(items);
        return;
    }
    if (m_holding) {
        for (SHeldRows &held : m_held) {
            if (held.guid == connectionGuid) {
                held.rows.append(items);
                return;
            }
        }
        m_held.append({connectionGuid, {items}});
        return;
    }
    insertHeldRows();
    rowsOf(connectionGuid)->appendRow(items);
}

QStandardItemModel *CDeviceRowsModel::rowsOf(const QUuid &connectionGuid)
{
    for (const SConnectionRows &connection : qAsConst(m_connections)) {
        if (connection.guid == connectionGuid)
            return connection.rows;
    }
    QStandardItemModel *rows = new CAppendableRowsModel(0, m_columns, this);
    m_connections.append({connectionGuid, rows});
    joinTable(rows);
    return rows;
}

void CDeviceRowsModel::insertHeldRows()
{
    if (m_held.isEmpty())
        return;
    const QVector<SHeldRows> held = std::move(m_held);
    m_held.clear();
    // Rows come aloud, also in the middle of a flush whose cell changes
    // are quiet.
    const bool quiet = blockSignals(false);
    for (const SHeldRows &connection : held)
        static_cast<CAppendableRowsModel *>(rowsOf(connection.guid))->appendRows(connection.rows);
    blockSignals(quiet);
}

void CDeviceRowsModel::deleteHeld(const SHeldRows &held)
{
    for (const QList<QStandardItem *> &row : held.rows)
        qDeleteAll(row);
}

void CDeviceRowsModel::beginConnectionFill(const QUuid &connectionGuid)
{
    endConnectionFill();
    insertHeldRows();
    for (const SConnectionRows &connection : qAsConst(m_connections)) {
        if (connection.guid == connectionGuid)
            return;
    }
    m_filling = {connectionGuid, new CAppendableRowsModel(0, m_columns, this)};
}

void CDeviceRowsModel::endConnectionFill()
{
    const SConnectionRows filled = m_filling;
    m_filling = SConnectionRows();
    if (!filled.rows)
        return;
    if (filled.rows->rowCount() == 0) {
        delete filled.rows;
        return;
    }
    m_connections.append(filled);
    joinTable(filled.rows);
}

QStandardItemModel *CDeviceRowsModel::takeConnectionRows(const QUuid &connectionGuid)
{
    for (int i = 0; i < m_held.size(); ++i) {
        if (m_held.at(i).guid == connectionGuid) {
            deleteHeld(m_held.at(i));
            m_held.remove(i);
            break;
        }
    }
    // Rows made for a fill not ended yet are in no table.
    if (m_filling.rows && m_filling.guid == connectionGuid) {
        QStandardItemModel *rows = m_filling.rows;
        m_filling = SConnectionRows();
        rows->setParent(nullptr);
        return rows;
    }
    for (int i = 0; i < m_connections.size(); ++i) {
        if (m_connections.at(i).guid != connectionGuid)
            continue;
        QStandardItemModel *rows = m_connections.at(i).rows;
        m_connections.remove(i);
        leaveTable(rows);
        rows->setParent(nullptr);
        return rows;
    }
    return nullptr;
}

} // namespace OXTGui
