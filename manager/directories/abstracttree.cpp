/*
 * Puts a sorted item model behind a tree view and gives subclasses the means to find, build and
 * remove its rows. Rows live in the source model while the view's indexes belong to the proxy, so
 * a click or selection reaches its data through sourceItem(). The first column's item carries the
 * GUID that identifies a row. Setting a connection GUID decides whether the view's signals reach
 * the subclass's slots.
 */
#include "abstracttree.h"

#include <QItemSelection>
#include <QItemSelectionModel>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

#include "widgets/directoriessortfilterproxymodel.h"

namespace OXTGui {

namespace {

// Searches depth first and looks only at column 0. An item without a GUID reads as the null GUID,
// so a search for the null GUID returns the first such item.
QStandardItem *findBelow(const QStandardItem *parent, const QUuid &guid)
{
    for (int row = 0; row < parent->rowCount(); ++row) {
        QStandardItem *item = parent->child(row, 0);
        if (!item)
            continue;
        if (item->data(GuidRole).toUuid() == guid)
            return item;
        if (item->hasChildren()) {
            if (QStandardItem *found = findBelow(item, guid))
                return found;
        }
    }
    return nullptr;
}

} // namespace

CAbstractTree::CAbstractTree(QTreeView *view, const QUuid &connectionGuid, QObject *parent)
    : QObject(parent)
    , m_view(view)
    , m_model(new QStandardItemModel(this))
    , m_proxy(new CDirectoriesSortFilterProxyModel(this))
{
    m_proxy->setSourceModel(m_model);
    m_proxy->setSortRole(SortKeyRole);
    m_proxy->numberRole = KindRole;
    m_proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    if (m_view) {
        // setModel() makes a new selection model and leaves the old one alive, so the old one is
        // fetched before and deleted after.
        QItemSelectionModel *oldSelection = m_view->selectionModel();
        m_view->setModel(m_proxy);
        delete oldSelection;
        m_view->setSortingEnabled(true);
        m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_view->setExpandsOnDoubleClick(false);
        m_view->setContextMenuPolicy(Qt::CustomContextMenu);
        keepNamesWhole();
    }
    // Comes last because connectView() needs the selection model that setModel() has just made.
    setConnectionGuid(connectionGuid);
}

// Each column but the last (which takes the rest of the view) widens to its
// longest text in sight as rows come, are renamed or open, once a turn: the
// names and codes show whole. The operator may widen them further.
void CAbstractTree::keepNamesWhole()
{
    const auto soon = [this]() {
        // Filling 200 rows in one turn signals many times but starts one timer: the later signals
        // return here until fitNames() clears the flag.
        if (m_namesFitPending)
            return;
        m_namesFitPending = true;
        QTimer::singleShot(0, this, &CAbstractTree::fitNames);
    };
    connect(m_proxy, &QAbstractItemModel::rowsInserted, this, soon);
    connect(m_proxy, &QAbstractItemModel::dataChanged, this, soon);
    connect(m_proxy, &QAbstractItemModel::modelReset, this, soon);
    connect(m_proxy, &QAbstractItemModel::layoutChanged, this, soon);
    connect(m_view, &QTreeView::expanded, this, soon);
}

void CAbstractTree::fitNames()
{
    // Cleared before the early return, or a view that shows another model at that moment would
    // block every later fit.
    m_namesFitPending = false;
    if (!m_view || m_view->model() != m_proxy)
        return;
    // sizeHintForColumn() is protected in QTreeView but public in its base class, hence the call
    // through the base.
    const auto *view = static_cast<const QAbstractItemView *>(m_view.data());
    for (int column = 0; column + 1 < m_proxy->columnCount(); ++column) {
        const int needed = view->sizeHintForColumn(column);
        if (needed > m_view->columnWidth(column))
            m_view->setColumnWidth(column, needed);
    }
}

// The view belongs to the window and may outlive the tree: it is left
// without the model that goes with the tree.
CAbstractTree::~CAbstractTree()
{
    // Comes first because the subclass part is already destroyed here and the slots are pure
    // virtual: no view signal may reach them during the teardown.
    disconnectView();
    if (m_view && m_view->model() == m_proxy) {
        QItemSelectionModel *selection = m_view->selectionModel();
        m_view->setModel(nullptr);
        delete selection;
    }
}

void CAbstractTree::setConnectionGuid(const QUuid &connectionGuid)
{
    // Only a start from the null GUID connects the view; a change from one connection to another
    // keeps the signals as they are. The rows are not rebuilt here, so a caller that switches
    // connections has to call fillTree() itself.
    const bool hadNone = m_connectionGuid.isNull();
    m_connectionGuid = connectionGuid;
    if (hadNone)
        connectView();
    if (connectionGuid.isNull())
        disconnectView();
}

void CAbstractTree::connectView()
{
    // A second set of connections would run each slot twice for one click.
    if (!m_view || !m_viewConnections.isEmpty())
        return;
    m_viewConnections << connect(m_view, &QWidget::customContextMenuRequested, this,
                                 &CAbstractTree::slotTreeViewContextMenuRequested);
    m_viewConnections << connect(m_view, &QAbstractItemView::doubleClicked, this,
                                 &CAbstractTree::slotTreeViewDoubleClicked);
    if (m_view->selectionModel())
        m_viewConnections << connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                                     &CAbstractTree::slotTreeViewSelectionChanged);
}

void CAbstractTree::disconnectView()
{
    // Disconnects by the stored handles, so that the column fitting, which also listens to the
    // view, goes on working.
    for (const QMetaObject::Connection &connection : qAsConst(m_viewConnections))
        disconnect(connection);
    m_viewConnections.clear();
}

bool CAbstractTree::isIncomplete() const
{
    return !m_view || !m_model || !m_proxy;
}

QStandardItem *CAbstractTree::findItem(const QUuid &guid) const
{
    if (!m_model)
        return nullptr;
    return findBelow(m_model->invisibleRootItem(), guid);
}

QUuid CAbstractTree::parentGuid(const QStandardItem *item)
{
    const QStandardItem *parent = item ? item->parent() : nullptr;
    return parent ? parent->data(GuidRole).toUuid() : QUuid();
}

QPair<QStandardItem *, QUuid> CAbstractTree::selectedItem() const
{
    if (isIncomplete() || !m_view->selectionModel())
        return {nullptr, QUuid()};
    // selectedRows() lists only rows selected in full, which the SelectRows behaviour set in the
    // constructor provides.
    const QModelIndexList rows = m_view->selectionModel()->selectedRows(0);
    if (rows.isEmpty())
        return {nullptr, QUuid()};
    QStandardItem *item = sourceItem(rows.first());
    return {item, item ? item->data(GuidRole).toUuid() : QUuid()};
}

QStandardItem *CAbstractTree::sourceItem(const QModelIndex &proxyIndex) const
{
    // mapToSource() accepts only the proxy's own indexes, so one of another model is refused here.
    if (isIncomplete() || !proxyIndex.isValid() || proxyIndex.model() != m_proxy)
        return nullptr;
    return m_model->itemFromIndex(m_proxy->mapToSource(proxyIndex));
}

ETypeOfStuffItem CAbstractTree::kindAt(const QModelIndex &proxyIndex) const
{
    const QStandardItem *item = sourceItem(proxyIndex);
    return item ? ETypeOfStuffItem(quint8(item->data(KindRole).toUInt())) : StuffItemNone;
}

bool CAbstractTree::selectionKind(const QItemSelection &selected, ETypeOfStuffItem &kind) const
{
    if (isIncomplete())
        return false;
    const QModelIndexList indexes = selected.indexes();
    if (indexes.isEmpty()) {
        kind = StuffItemNone;
        return true;
    }
    if (!sourceItem(indexes.first()))
        return false;
    kind = kindAt(indexes.first());
    return true;
}

void CAbstractTree::removeItem(const QUuid &guid)
{
    QStandardItem *item = findItem(guid);
    if (!item)
        return;
    // Qt gives a null parent for a top-level item, whose row has to be removed through the
    // invisible root. The removal deletes the items, so item must not be used afterwards.
    QStandardItem *parent = item->parent() ? item->parent() : m_model->invisibleRootItem();
    parent->removeRow(item->row());
}

QList<QStandardItem *> CAbstractTree::makeRow(QStandardItem *first)
{
    QList<QStandardItem *> row{first, new QStandardItem, new QStandardItem};
    setRowNotEditable(row);
    // The first item must have its kind before this call: a kind set on it later does not reach
    // the other two.
    copyKindToRow(row);
    return row;
}

void CAbstractTree::setRowNotEditable(const QList<QStandardItem *> &row)
{
    for (QStandardItem *item : row) {
        if (item)
            item->setEditable(false);
    }
}

void CAbstractTree::copyKindToRow(const QList<QStandardItem *> &row)
{
    if (row.isEmpty() || !row.first())
        return;
    const int kind = quint8(row.first()->data(KindRole).toUInt());
    for (int column = 1; column < row.size(); ++column) {
        if (row.at(column))
            row.at(column)->setData(kind, KindRole);
    }
}

} // namespace OXTGui
