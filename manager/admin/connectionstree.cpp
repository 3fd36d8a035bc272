/*
 * Drives a list of server connections shown in an item view through a sort proxy. Rows hold only
 * display text, sort values and the connection's guid; the connection itself is looked up in
 * CClientConnectionHolder by that guid whenever it is needed. Menu actions arrive at
 * slotActionTriggered, which passes them to the slot for the chosen action, and that slot works on
 * the selected row after a password check where one applies. View indexes belong to the proxy and
 * must be mapped to the source before the model is used.
 */
#include "connectionstree.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

#include "admin/formaddchangeconnection.h"
#include "admin/formconnectionsconfirmpassword.h"
#include "clientconnection.h"
#include "connectionholder.h"

namespace OXTGui {

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;

namespace {

// CustomizeWindowHint switches off the default title bar buttons, so just the hints listed here
// appear.
constexpr Qt::WindowFlags kCloseButtonOnly = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                             | Qt::WindowCloseButtonHint;

// Text and sort value are kept apart so that numbers sort as numbers: by text "10" would come
// before "9", by an int value 9 comes first. The item belongs to the caller until a model takes
// it.
QStandardItem *cell(const QString &text, const QVariant &sortValue)
{
    auto *item = new QStandardItem(text);
    item->setEditable(false);
    item->setData(sortValue, CConnectionsTree::SortRole);
    return item;
}

// Rewrites a cell in place. Just the text and SortRole change, so the guid stored under GuidRole
// in the name cell survives. A missing item is skipped.
void setCell(QStandardItem *item, const QString &text, const QVariant &sortValue)
{
    if (!item)
        return;
    item->setText(text);
    item->setData(sortValue, CConnectionsTree::SortRole);
}

QString treeText(const char *text)
{
    return QObject::tr(text, "ConnectionsTree");
}

} // namespace

// The menu and the actions are made first, so action() and menu() work even when there is no view
// or its model is not a QStandardItemModel. In that case m_model stays null, ready() is false and
// no view signal is connected.
CConnectionsTree::CConnectionsTree(QAbstractItemView *view, QObject *parent)
    : QObject(parent)
    , m_view(view)
    , m_proxy(new QSortFilterProxyModel(this))
    , m_menu(new QMenu)
{
    m_proxy->setSortRole(SortRole);
    m_proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    // The order must follow EAction, since the index is used as the action's number: text 0
    // belongs to ActionAdd, text 4 to ActionDisconnect.
    static const char *const texts[ActionCount] = {
        QT_TRANSLATE_NOOP("Actions", "Add connection..."), QT_TRANSLATE_NOOP("Actions", "Change connection..."),
        QT_TRANSLATE_NOOP("Actions", "Remove connection"), QT_TRANSLATE_NOOP("Actions", "Connect"),
        QT_TRANSLATE_NOOP("Actions", "Disconnect")};
    for (int which = 0; which < ActionCount; ++which) {
        m_actions[which] = new QAction(QCoreApplication::translate("Actions", texts[which]), this);
        // qOverload picks the bool version, because slotActionTriggered has two overloads and the
        // compiler could not choose one from its name alone.
        connect(m_actions[which], &QAction::triggered, this,
                qOverload<bool>(&CConnectionsTree::slotActionTriggered));
    }
    m_menu->addAction(m_actions[ActionConnect]);
    m_menu->addAction(m_actions[ActionDisconnect]);
    m_menu->addSeparator();
    m_menu->addAction(m_actions[ActionAdd]);
    m_menu->addAction(m_actions[ActionChange]);
    m_menu->addSeparator();
    m_menu->addAction(m_actions[ActionRemove]);

    if (!m_view)
        return;
    m_model = qobject_cast<QStandardItemModel *>(m_view->model());
    if (!m_model)
        return;
    m_proxy->setSourceModel(m_model);
    // Must be fetched before setModel(), which replaces the selection model but does not delete
    // the old one.
    QItemSelectionModel *oldSelection = m_view->selectionModel();
    // Showing the proxy gives the view a new selection model over it.
    m_view->setModel(m_proxy);
    delete oldSelection;
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    // Connected only now, because the selection model that reports changes is the one created for
    // the proxy.
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CConnectionsTree::slotConnectionsTreeViewSelectionChanged);
    connect(m_view, &QAbstractItemView::doubleClicked, this, &CConnectionsTree::slotConnectionsTreeViewDoubleClicked);
    connect(m_view, &QWidget::customContextMenuRequested, this,
            &CConnectionsTree::slotConnectionsTreeViewContextMenuRequested);
    connect(m_model, &QStandardItemModel::itemChanged, this, &CConnectionsTree::slotConnectionsTreeViewModelItemChanged);
}

// The view and the model stay; a view that outlives the tree shows the
// model again.
CConnectionsTree::~CConnectionsTree()
{
    // The proxy is a child of this object and dies with it, so the view is given the source model
    // back first. A view that has since been given another model is left alone. The selection
    // model made for the proxy is deleted here, as in the constructor.
    if (m_view && m_model && m_view->model() == m_proxy) {
        QItemSelectionModel *selection = m_view->selectionModel();
        m_view->setModel(m_model);
        delete selection;
    }
    // The menu was created without a parent, so nothing else deletes it; the actions are children
    // of this object.
    delete m_menu;
}

// The cells must come in the order of EColumn, because rewriteRow() and rowOf() address them by
// those numbers. The name cell alone carries the guid that ties the row to its connection. State
// and port sort by their numeric value.
QList<QStandardItem *> CConnectionsTree::connectionRow(const CClientConnection *connection)
{
    QStandardItem *name = cell(connection->name(), connection->name());
    name->setData(QVariant::fromValue(connection->guid()), GuidRole);
    return {name,
            cell(connection->stateText(), int(connection->state())),
            cell(connection->host(), connection->host()),
            cell(QString::number(connection->port()), int(connection->port())),
            cell(connection->login(), connection->login()),
            cell(connection->autoConnectionText(), connection->autoConnectionText()),
            cell(connection->autoReconnectionText(), connection->autoReconnectionText())};
}

// Finds the connection through the guid in the first selected row. The result is null when nothing
// is selected or the holder no longer knows the guid, and sourceIndex is then left untouched. The
// index written there belongs to the source model, not to the proxy.
CClientConnection *CConnectionsTree::selectedConnection(QModelIndex *sourceIndex) const
{
    if (!ready() || !m_view->selectionModel())
        return nullptr;
    const QModelIndexList rows = m_view->selectionModel()->selectedRows(ColumnName);
    if (rows.isEmpty())
        return nullptr;
    const QModelIndex source = m_proxy->mapToSource(rows.first());
    CClientConnection *connection =
        CClientConnectionHolder::instance()->getConnection(source.data(GuidRole).toUuid());
    if (connection && sourceIndex)
        *sourceIndex = source;
    return connection;
}

// Returns true at once for a connection that is not guarded, so callers can ask without testing
// first. A cancelled prompt returns false silently; a wrong password shows a warning before
// returning false. The prompt is modal and runs its own event loop, so other events are handled
// while it is open.
bool CConnectionsTree::confirmPassword(CClientConnection *connection, int action) const
{
    if (!ready() || !connection)
        return false;
    if (!guardedByPassword(connection))
        return true;
    CFormConnectionsConfirmPassword prompt(m_view, kCloseButtonOnly);
    prompt.setAction(action);
    prompt.setConnectionName(connection->name());
    if (prompt.exec() != QDialog::Accepted)
        return false;
    if (prompt.password() == connection->password().trimmed())
        return true;
    QMessageBox box(QMessageBox::Warning, QObject::tr("Warning", "MessageBox"),
                    QObject::tr("Incorrect password. Access denied.", "ConnectionsConst"),
                    QMessageBox::Ok, m_view);
    box.exec();
    return false;
}

// A stored password made only of spaces counts as none, because it is trimmed before the test.
bool CConnectionsTree::guardedByPassword(const CClientConnection *connection)
{
    return connection->askPassword() && !connection->password().trimmed().isEmpty();
}

// Selects the row shown first, in proxy order. The flag is Select without Clear, so rows already
// selected stay selected.
void CConnectionsTree::selectFirstRow()
{
    if (!ready() || m_proxy->rowCount() < 1 || m_proxy->columnCount() < 1)
        return;
    m_view->selectionModel()->select(m_proxy->index(0, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Gives a row of the source model, or -1 when the guid is not there. The number is not a proxy row
// and must be mapped before it is used with the view.
int CConnectionsTree::rowOf(const QUuid &guid) const
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (const QStandardItem *item = m_model->item(row, ColumnName); item && item->data(GuidRole).toUuid() == guid)
            return row;
    }
    return -1;
}

// Covers the values that the dialog can change. The state cell is not among them and keeps its
// contents.
void CConnectionsTree::rewriteRow(int row, const CClientConnection *connection)
{
    setCell(m_model->item(row, ColumnName), connection->name(), connection->name());
    setCell(m_model->item(row, ColumnHost), connection->host(), connection->host());
    setCell(m_model->item(row, ColumnPort), QString::number(connection->port()), int(connection->port()));
    setCell(m_model->item(row, ColumnLogin), connection->login(), connection->login());
    setCell(m_model->item(row, ColumnAutoConnection), connection->autoConnectionText(),
            connection->autoConnectionText());
    setCell(m_model->item(row, ColumnAutoReconnection), connection->autoReconnectionText(),
            connection->autoReconnectionText());
}

namespace {

// The dialog's values into a connection, time-outs from seconds to milliseconds.
void copyInto(const CFormAddChangeConnection &dialog, CClientConnection *connection)
{
    connection->setName(dialog.name());
    connection->setHost(dialog.host());
    connection->setPort(dialog.port());
    connection->setLogin(dialog.login());
    connection->setPassword(dialog.password());
    connection->setAskPassword(dialog.askPassword());
    connection->setAutoConnection(dialog.autoConnection());
    connection->setAutoReconnection(dialog.autoReconnection());
    // Converted to quint32 before multiplying, so the product is unsigned: 30 seconds become
    // 30000, and values up to 4294967 seconds fit.
    connection->setReconnectTimeout(quint32(dialog.reconnectTimeout()) * 1000);
    connection->setConnectionTimeout(quint32(dialog.connectionTimeout()) * 1000);
    connection->setWaitAnswerTimeout(quint32(dialog.waitAnswerTimeout()) * 1000);
    connection->setWaitWriteDataTimeout(quint32(dialog.waitWriteDataTimeout()) * 1000);
    connection->setAttemptsOfResendData(dialog.attemptsOfResendData());
}

} // namespace

// Creates a connection only after the dialog was accepted, so cancelling leaves nothing to undo.
// The connection is given to the holder before its row is selected, because selecting emits
// signals and selectedConnection() looks in the holder.
void CConnectionsTree::slotAddConnection()
{
    if (!ready())
        return;
    CFormAddChangeConnection dialog(true, m_view, kCloseButtonOnly);
    dialog.setWindowTitle(treeText("Add connection"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    auto *connection = new CClientConnection;
    copyInto(dialog, connection);
    CClientConnectionHolder::instance()->addConnection(connection);
    m_model->appendRow(connectionRow(connection));
    // appendRow() puts the new row last in the source, but the proxy may show it elsewhere: source
    // row 3 can be proxy row 0. Hence the mapping before selecting.
    const QModelIndex added = m_proxy->mapFromSource(m_model->index(m_model->rowCount() - 1, ColumnName));
    // selectedConnection() takes the first selected row, so an older selection left in place could
    // hide the new one.
    m_view->selectionModel()->clearSelection();
    m_view->selectionModel()->select(added, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Fills the dialog from the selected connection and writes the values back if it is accepted. The
// remembered cell, set by a double click or a context menu, chooses the field that gets the focus
// and is cleared on leaving, whether the dialog was accepted or not.
void CConnectionsTree::slotChangeConnection()
{
    if (!ready())
        return;
    CClientConnection *connection = selectedConnection();
    if (!connection || !confirmPassword(connection, CFormConnectionsConfirmPassword::ActionChange)) {
        m_rememberedCell = QPersistentModelIndex();
        return;
    }
    // Kept so that the connection can be found again after the dialog, whose event loop may let it
    // be deleted and leave the pointer dangling.
    const QUuid guid = connection->guid();
    const bool disconnected = connection->state() == CClientConnection::Disconnected;
    CFormAddChangeConnection dialog(disconnected, m_view, kCloseButtonOnly);
    dialog.setWindowTitle(treeText("Change connection"));
    dialog.setName(connection->name());
    dialog.setHost(connection->host());
    dialog.setPort(connection->port());
    dialog.setLogin(connection->login());
    dialog.setPassword(connection->password());
    dialog.setAskPassword(connection->askPassword());
    dialog.setAutoConnection(connection->autoConnection());
    dialog.setAutoReconnection(connection->autoReconnection());
    // Integer division turns milliseconds into whole seconds: 30000 shows as 30, 1500 as 1.
    dialog.setReconnectTimeout(int(connection->reconnectTimeout() / 1000));
    dialog.setConnectionTimeout(int(connection->connectionTimeout() / 1000));
    dialog.setWaitAnswerTimeout(int(connection->waitAnswerTimeout() / 1000));
    dialog.setWaitWriteDataTimeout(int(connection->waitWriteDataTimeout() / 1000));
    dialog.setAttemptsOfResendData(connection->attemptsOfResendData());
    int field = CFormAddChangeConnection::FieldName;
    // A cell in the port column leads to FieldPort, for example. Other columns, and a connection
    // that is not disconnected, keep the focus on the name.
    if (m_rememberedCell.isValid() && disconnected) {
        switch (m_rememberedCell.column()) {
        case ColumnHost: field = CFormAddChangeConnection::FieldHost; break;
        case ColumnPort: field = CFormAddChangeConnection::FieldPort; break;
        case ColumnLogin: field = CFormAddChangeConnection::FieldLogin; break;
        default: break;
        }
    }
    dialog.setFocusField(field);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    m_rememberedCell = QPersistentModelIndex();
    // The connection may have gone while the dialog was open.
    connection = CClientConnectionHolder::instance()->getConnection(guid);
    if (!accepted || !connection)
        return;
    copyInto(dialog, connection);
    // The row is searched for again, since rows may have been added or removed while the dialog
    // was open. The source row does not depend on the sorting.
    if (const int row = rowOf(guid); row >= 0)
        rewriteRow(row, connection);
}

// Asks for the password where needed and then for confirmation; both must succeed before anything
// changes.
void CConnectionsTree::slotRemoveConnection()
{
    if (!ready())
        return;
    CClientConnection *connection = selectedConnection();
    if (!connection || !confirmPassword(connection, CFormConnectionsConfirmPassword::ActionRemove))
        return;
    const QUuid guid = connection->guid();
    QMessageBox box(QMessageBox::Warning, QObject::tr("Warning", "MessageBox"),
                    treeText("Do you really want to remove the connection?"), QMessageBox::Yes | QMessageBox::Cancel,
                    m_view);
    box.button(QMessageBox::Yes)->setText(QObject::tr("Yes", "MessageBox"));
    box.button(QMessageBox::Cancel)->setText(QObject::tr("Cancel", "MessageBox"));
    if (box.exec() != QMessageBox::Yes)
        return;
    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    // Looked up again because the message box ran an event loop in which the connection may have
    // gone.
    connection = holder->getConnection(guid);
    if (!connection)
        return;
    // The connection leaves the holder before it is deleted, and its row goes last. The caller of
    // removeConnection() does the deleting here.
    holder->removeConnection(guid);
    delete connection;
    if (const int row = rowOf(guid); row >= 0)
        m_model->removeRow(row);
}

// Works as a toggle, which is what a double click relies on: Disconnected starts a connection, and
// every other state ends it.
void CConnectionsTree::slotConnect()
{
    CClientConnection *connection = selectedConnection();
    if (!connection || !confirmPassword(connection, CFormConnectionsConfirmPassword::ActionConnect))
        return;
    if (connection->state() == CClientConnection::Disconnected)
        connection->connectToServer();
    else
        connection->disconnectFromServer();
}

// The state is tested before the password, so there is no prompt when there is nothing to
// disconnect.
void CConnectionsTree::slotDisconnect()
{
    CClientConnection *connection = selectedConnection();
    if (!connection || connection->state() == CClientConnection::Disconnected)
        return;
    if (confirmPassword(connection, CFormConnectionsConfirmPassword::ActionDisconnect))
        connection->disconnectFromServer();
}

// Takes the signal's argument and calls the plain version. That call is still inside the slot's
// activation, so sender() there returns the triggering action.
void CConnectionsTree::slotActionTriggered(bool checked)
{
    Q_UNUSED(checked)
    slotActionTriggered();
}

// Chooses the operation by comparing sender() with the stored actions. Called directly rather than
// by a signal, it matches no action and just drops the remembered cell.
void CConnectionsTree::slotActionTriggered()
{
    QObject *source = sender();
    if (source == m_actions[ActionChange]) {
        slotChangeConnection();
        return;
    }
    if (source == m_actions[ActionAdd])
        slotAddConnection();
    else if (source == m_actions[ActionRemove])
        slotRemoveConnection();
    else if (source == m_actions[ActionConnect])
        slotConnect();
    else if (source == m_actions[ActionDisconnect])
        slotDisconnect();
    // Dropped after the other actions, so that a later change does not put the focus on a field
    // from an earlier click.
    m_rememberedCell = QPersistentModelIndex();
}

// Reports whether this change selected something new, not whether a selection exists: clearing the
// selection sends false.
void CConnectionsTree::slotConnectionsTreeViewSelectionChanged(const QItemSelection &selected,
                                                               const QItemSelection &deselected)
{
    Q_UNUSED(deselected)
    emit signalChangeTreeSelection(!selected.indexes().isEmpty());
}

void CConnectionsTree::slotConnectionsTreeViewDoubleClicked(const QModelIndex &index)
{
    // Stored as a persistent source index, so it follows its row when rows are inserted or removed
    // and is not affected by sorting.
    m_rememberedCell = m_proxy->mapToSource(index);
    slotConnect();
}

// Fits the menu to the place clicked: on empty space Add is the only visible action, on a row
// Change and Remove join it. Connect and Disconnect start hidden, and one of them is shown
// according to the connection's state if the guid is known.
void CConnectionsTree::slotConnectionsTreeViewContextMenuRequested(const QPoint &position)
{
    if (!ready())
        return;
    // The position comes in viewport coordinates, so the viewport has to do the mapping rather
    // than the view with its frame and headers.
    const QPoint global = m_view->viewport()->mapToGlobal(position);
    const QModelIndex index = m_view->indexAt(position);
    m_actions[ActionConnect]->setVisible(false);
    m_actions[ActionDisconnect]->setVisible(false);
    m_actions[ActionChange]->setVisible(index.isValid());
    m_actions[ActionRemove]->setVisible(index.isValid());
    if (index.isValid()) {
        const QModelIndex source = m_proxy->mapToSource(index);
        // The click may be in any column, but the guid is stored in the name cell, so the index
        // moves there within the same row.
        const QUuid guid = source.sibling(source.row(), ColumnName).data(GuidRole).toUuid();
        if (const CClientConnection *connection = CClientConnectionHolder::instance()->getConnection(guid)) {
            m_rememberedCell = source;
            const bool disconnected = connection->state() == CClientConnection::Disconnected;
            m_actions[ActionConnect]->setVisible(disconnected);
            m_actions[ActionDisconnect]->setVisible(!disconnected);
        }
    }
    m_menu->exec(global);
}

void CConnectionsTree::slotConnectionsTreeViewModelItemChanged(QStandardItem *item)
{
    Q_UNUSED(item)
}

} // namespace OXTGui
