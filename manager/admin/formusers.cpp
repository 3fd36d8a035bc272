/*
 * Lists the accounts of one chosen server connection and sends the operator's requests to add,
 * change or remove them. Rows are copied from the connection's mirror under a read lock. Commands
 * do not touch the rows: they send a message, and the table follows when the connection holder
 * signals what changed. Dialogs run their own event loop, so each command keeps the connection's
 * guid and looks the connection up again before it sends. The source model and the sorted proxy
 * number their rows differently, so view indexes are mapped before account data is read.
 */
#include "formusers.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScopedPointer>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "admin/formaddchangeuser.h"
#include "admin/headerstate.h"
#include "admin/rightconnections.h"
#include "clientconnection.h"
#include "connectionholder.h"
#include "mirrorlocker.h"
#include "model/account.h"
#include "model/accountholder.h"
#include "model/accountoperations.h"
#include "model/changeinfo.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "model/presentobjects.h"
#include "model/stuff.h"
#include "model/system.h"
#include "widgets/screenfit.h"

namespace OXTGui {

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTClient::CMirrorLocker;
using namespace OXTCore;

namespace {

// Saving and restoring the column widths both use this group, so renaming it drops the widths
// operators have saved.
const char kHeaderGroup[] = "TreeViewUsers";
// CustomizeWindowHint switches off the default title bar buttons, so only the title and the close
// button listed here remain.
constexpr Qt::WindowFlags kCloseButtonOnly = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                             | Qt::WindowCloseButtonHint;

QString formText(const char *text)
{
    return QCoreApplication::translate("DialogUsers", text);
}

// The lookup runs in the context "QObject" with "CFormUsers" as disambiguation, unlike formText,
// which uses the context "DialogUsers". Translations have to be filed to match.
QString usersText(const char *text)
{
    return QObject::tr(text, "CFormUsers");
}

// Inside a dialog, push buttons are auto-default, and Enter could then press one of them, such as
// Remove. Turning that off leaves them to an explicit press.
QPushButton *button(QWidget *parent, const char *name, const QString &text)
{
    auto *push = new QPushButton(text, parent);
    push->setObjectName(QLatin1String(name));
    push->setAutoDefault(false);
    return push;
}

// The text is stored a second time under SortRole, because the proxy sorts by that role and not by
// the displayed text. Cells are not editable, so a double click opens the change dialog instead of
// an editor in the cell.
QStandardItem *cell(const QString &text)
{
    auto *item = new QStandardItem(text);
    item->setEditable(false);
    item->setData(text, CFormUsers::SortRole);
    return item;
}

// Both copies of the text have to change together; with setText alone the row would show the new
// text but stay sorted by the old one. A null item is ignored.
void setCell(QStandardItem *item, const QString &text)
{
    if (!item)
        return;
    item->setText(text);
    item->setData(text, CFormUsers::SortRole);
}

// Gives an empty string for a null holder, a null guid or a subdivision the holder does not know,
// so an account without a subdivision shows an empty cell. The caller has to hold the mirror's
// lock.
QString subdivisionName(const COXTStuffHolder *stuff, const QUuid &subdivisionGuid)
{
    const COXTSubdivision *subdivision =
        stuff && !subdivisionGuid.isNull() ? stuff->findSubdivision(subdivisionGuid) : nullptr;
    return subdivision ? subdivision->name() : QString();
}

// The result points into the mirror, so use it only while the given locker is alive. It is null
// when the mirror has no storage or no system.
const COXTStuffHolder *stuffOf(const CMirrorLocker &mirror)
{
    const COXTSystem *system = mirror.storage() ? mirror.storage()->system() : nullptr;
    return system ? system->stuffHolder() : nullptr;
}

} // namespace

CFormUsers::CFormUsers(QWidget *parent, Qt::WindowFlags flags)
    : CManagerSavedGeometryDialog(parent, flags)
{
    // The order matters: buildForm creates the combo and the models, fillServerConnections chooses
    // a connection, and fillUsers reads that choice. The signals are connected afterwards, so this
    // first filling does not run the slots.
    buildForm();
    fillServerConnections();
    fillUsers();

    connect(m_comboBoxServerConnections, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CFormUsers::slotComboBoxServerConnectionsIndexChanged);
    connect(m_treeViewUsers, &QWidget::customContextMenuRequested, this,
            &CFormUsers::slotTreeViewUsersContextMenuRequested);
    // The selection model exists only since buildForm called setModel. Another setModel call would
    // install a new selection model and leave this connection on the old one.
    connect(m_treeViewUsers->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CFormUsers::slotTreeViewUsersSelectionChanged);
    connect(m_treeViewUsers, &QAbstractItemView::doubleClicked, this, &CFormUsers::slotTreeViewUsersDoubleClicked);
    connect(m_actions[ActionAdd], &QAction::triggered, this, &CFormUsers::slotActionAddUser);
    connect(m_actions[ActionChange], &QAction::triggered, this, &CFormUsers::slotActionChangeUser);
    connect(m_actions[ActionRemove], &QAction::triggered, this, &CFormUsers::slotActionRemoveUser);
    // Buttons and menu actions share their slots, so a command behaves the same from either place.
    connect(m_pushButtonAdd, &QPushButton::clicked, this, &CFormUsers::slotActionAddUser);
    connect(m_pushButtonChange, &QPushButton::clicked, this, &CFormUsers::slotActionChangeUser);
    connect(m_pushButtonRemove, &QPushButton::clicked, this, &CFormUsers::slotActionRemoveUser);
    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    connect(holder, &CClientConnectionHolder::signalConnectionSystemInitialized, this,
            &CFormUsers::slotConnectionSystemInitialized);
    connect(holder, &CClientConnectionHolder::signalConnectionSystemDeinitialized, this,
            &CFormUsers::slotConnectionSystemDeinitialized);
    connect(holder, &CClientConnectionHolder::signalConnectionAddedUser, this, &CFormUsers::slotConnectionAddedUser);
    connect(holder, &CClientConnectionHolder::signalConnectionRemovedUser, this,
            &CFormUsers::slotConnectionRemovedUser);
    connect(holder, &CClientConnectionHolder::signalConnectionChangedOXTObject, this,
            &CFormUsers::slotConnectionChangedOXTObject);
    // Selecting comes after the connections, so the selection slot sees it and enables Change and
    // Remove.
    postSelectFirstRow();
}

CFormUsers::~CFormUsers()
{
    // The menu is created without a parent, so no parent deletes it; the actions belong to the
    // form.
    delete m_menu;
}

void CFormUsers::buildForm()
{
    setObjectName(QStringLiteral("DialogUsers"));
    setWindowTitle(formText("Users"));
    // Wide enough for the five columns at their texts' width.
    resizeWithinScreen(this, QSize(700, 300));
    setMinimumSize(300, 200);

    m_comboBoxServerConnections = new QComboBox(this);
    m_comboBoxServerConnections->setObjectName(QStringLiteral("comboBoxServerConnections"));
    auto *connectionRow = new QFormLayout;
    connectionRow->addRow(formText("Server connection:"), m_comboBoxServerConnections);

    m_treeViewUsers = new QTreeView(this);
    m_treeViewUsers->setObjectName(QStringLiteral("treeViewUsers"));
    m_treeViewUsers->setRootIsDecorated(false);
    m_pushButtonAdd = button(this, "pushButtonAdd", formText("Add..."));
    m_pushButtonChange = button(this, "pushButtonChange", formText("Change..."));
    m_pushButtonRemove = button(this, "pushButtonRemove", formText("Remove"));
    QPushButton *close = button(this, "pushButtonClose", formText("Close"));
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(m_pushButtonAdd);
    buttons->addWidget(m_pushButtonChange);
    buttons->addWidget(line);
    buttons->addWidget(m_pushButtonRemove);
    buttons->addStretch();
    auto *middle = new QHBoxLayout;
    middle->addWidget(m_treeViewUsers);
    middle->addLayout(buttons);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(connectionRow);
    layout->addLayout(middle);
    layout->addLayout(bottom);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    // The labels follow the column order that userRow fills: user, type, password, subdivision,
    // description. A new column has to be added in both places and to the column constants.
    m_model = new QStandardItemModel(0, ColumnCount, this);
    m_model->setHorizontalHeaderLabels({usersText("User"), usersText("Type"), usersText("Password"),
                                        usersText("Subdivision"), usersText("Description")});
    m_proxy = new QSortFilterProxyModel(this);
    m_proxy->setSortRole(SortRole);
    m_proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    m_proxy->setSourceModel(m_model);
    // The view works on the proxy, so its indexes are proxy indexes. Those leaving the view go
    // through mapToSource before they are kept or read as account data.
    m_treeViewUsers->setModel(m_proxy);
    m_treeViewUsers->setSortingEnabled(true);
    m_treeViewUsers->sortByColumn(ColumnUser, Qt::AscendingOrder);
    m_treeViewUsers->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_treeViewUsers->setContextMenuPolicy(Qt::CustomContextMenu);

    // Indexed by the action constants, so the order has to stay Add, Change, Remove.
    // QT_TRANSLATE_NOOP only marks the texts; they are translated in the loop below.
    static const char *const texts[ActionCount] = {QT_TRANSLATE_NOOP("Actions", "Add..."),
                                                   QT_TRANSLATE_NOOP("Actions", "Change..."),
                                                   QT_TRANSLATE_NOOP("Actions", "Remove")};
    for (int which = 0; which < ActionCount; ++which)
        m_actions[which] = new QAction(QCoreApplication::translate("Actions", texts[which]), this);
    m_menu = new QMenu;
    m_menu->addAction(m_actions[ActionAdd]);
    m_menu->addAction(m_actions[ActionChange]);
    m_menu->addSeparator();
    m_menu->addAction(m_actions[ActionRemove]);
    // Both need a selected row and stay disabled until the selection slot finds one.
    m_pushButtonChange->setEnabled(false);
    m_pushButtonRemove->setEnabled(false);
}

QString CFormUsers::formName() const
{
    return QStringLiteral("FormUsers");
}

// ---------------------------------------------------------------- filling

void CFormUsers::fillServerConnections(const QUuid &leaving)
{
    // Adding needs a connection but no selected row, so Add follows this result, while Change and
    // Remove follow the selection.
    const bool any = fillConnectionsWithRight(m_comboBoxServerConnections, OperationEditUsers, leaving);
    m_pushButtonAdd->setEnabled(any);
    m_actions[ActionAdd]->setEnabled(any);
}

// An empty combo has no current data, which converts to a null guid; the commands take that as "no
// connection chosen".
QUuid CFormUsers::currentConnectionGuid() const
{
    return m_comboBoxServerConnections->currentData().toUuid();
}

CClientConnection *CFormUsers::currentConnection() const
{
    return connectedConnectionOf(m_comboBoxServerConnections);
}

// The guid and the type are stored on the login item alone, so lookups have to go through
// ColumnUser. The password cell shows a fixed placeholder and nothing taken from the account.
QList<QStandardItem *> CFormUsers::userRow(const COXTAccount *account, const COXTStuffHolder *stuff) const
{
    QStandardItem *login = cell(account->login());
    login->setData(QVariant::fromValue(account->objectGuid()), GuidRole);
    login->setData(account->accountType(), TypeRole);
    return {login, cell(accountTypeText(account->accountType())),
            cell(QLatin1String(CFormAddChangeUser::HiddenPassword)),
            cell(subdivisionName(stuff, account->subdivisionGuid())), cell(account->description())};
}

void CFormUsers::fillUsers()
{
    // Clearing comes first, so every early return below leaves an empty list and not the accounts
    // of the connection shown before.
    m_model->removeRows(0, m_model->rowCount());
    CClientConnection *connection = currentConnection();
    if (!connection)
        return;
    // The lock is held until the method returns, because the account and subdivision pointers lead
    // into the mirror while the rows are built.
    CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
    const COXTAccountHolder *holder = mirror.storage() ? mirror.storage()->accountHolder() : nullptr;
    const COXTStuffHolder *stuff = stuffOf(mirror);
    if (!holder || !stuff)
        return;
    // System accounts are appended before the user-defined ones, but that order exists only in the
    // source model; the view shows the rows as the proxy sorts them.
    for (const COXTAccount *account : OXTCore::presentObjects(holder->systemAccounts()))
        m_model->appendRow(userRow(account, stuff));
    for (const COXTAccount *account : OXTCore::presentObjects(holder->userDefinedAccounts()))
        m_model->appendRow(userRow(account, stuff));
}

// Searches the source model from the top and returns a source row, not the row seen in the view,
// or -1 when the account is not listed.
int CFormUsers::rowOfAccount(const QUuid &accountGuid) const
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->item(row, ColumnUser)->data(GuidRole).toUuid() == accountGuid)
            return row;
    }
    return -1;
}

// Takes the first selected row and returns a null guid when none is selected. In that case
// accountType is left untouched, so the caller has to initialise it.
QUuid CFormUsers::selectedAccount(int *accountType) const
{
    const QModelIndexList rows = m_treeViewUsers->selectionModel()->selectedRows(ColumnUser);
    if (rows.isEmpty())
        return QUuid();
    const QModelIndex source = m_proxy->mapToSource(rows.first());
    if (accountType)
        *accountType = source.data(TypeRole).toInt();
    return source.data(GuidRole).toUuid();
}

// A zero timer runs the selection once control is back in the event loop, after the caller has
// finished filling the list.
void CFormUsers::postSelectFirstRow()
{
    QTimer::singleShot(0, this, &CFormUsers::slotSelectFirstRow);
}

// ---------------------------------------------------------------- view

void CFormUsers::slotComboBoxServerConnectionsIndexChanged(int index)
{
    // The index is not needed, since fillUsers asks the combo for the chosen connection itself.
    Q_UNUSED(index)
    fillUsers();
    postSelectFirstRow();
}

void CFormUsers::slotSelectFirstRow()
{
    // Row 0 of the proxy is the first row as sorted, which need not be the first one appended.
    // Setting the current index as well gives the keyboard a place to start from.
    if (m_proxy->rowCount() > 0 && m_proxy->columnCount() > 0) {
        m_treeViewUsers->selectionModel()->select(m_proxy->index(0, 0),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_treeViewUsers->setCurrentIndex(m_proxy->index(0, 0));
        return;
    }
    // With an empty list nothing gets selected, so no selection signal can be relied on to disable
    // the two buttons.
    m_pushButtonChange->setEnabled(false);
    m_pushButtonRemove->setEnabled(false);
}

void CFormUsers::slotTreeViewUsersSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    // The arguments hold only what changed in the selection, so the whole selection is asked
    // instead.
    Q_UNUSED(selected)
    Q_UNUSED(deselected)
    const bool any = !m_treeViewUsers->selectionModel()->selectedRows().isEmpty();
    m_pushButtonChange->setEnabled(any);
    m_pushButtonRemove->setEnabled(any);
}

void CFormUsers::slotTreeViewUsersContextMenuRequested(const QPoint &pos)
{
    if (currentConnectionGuid().isNull())
        return;
    const QModelIndex index = m_treeViewUsers->indexAt(pos);
    // A click below the last row gives an invalid index, and the menu then offers Add alone.
    m_actions[ActionChange]->setVisible(index.isValid());
    m_actions[ActionRemove]->setVisible(index.isValid());
    // Kept as a persistent index of the source model, so it still names the same cell if rows are
    // added, removed or sorted while the menu is open.
    m_rememberedCell = index.isValid() ? QPersistentModelIndex(m_proxy->mapToSource(index)) : QPersistentModelIndex();
    m_menu->exec(m_treeViewUsers->viewport()->mapToGlobal(pos));
}

void CFormUsers::slotTreeViewUsersDoubleClicked(const QModelIndex &index)
{
    // The clicked cell only decides which field of the dialog gets the focus; the account itself
    // comes from the selection.
    m_rememberedCell = index.isValid() ? QPersistentModelIndex(m_proxy->mapToSource(index)) : QPersistentModelIndex();
    slotActionChangeUser();
}

void CFormUsers::showWarning(const QString &text)
{
    QMessageBox box(QMessageBox::Warning, QObject::tr("Warning", "MessageBox"), text, QMessageBox::Ok, this);
    // By default a message box guesses whether its text is markup; plain text makes it show the
    // characters as they are.
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Ok)->setText(QObject::tr("OK", "MessageBox"));
    box.exec();
}

// ---------------------------------------------------------------- commands

void CFormUsers::slotActionAddUser()
{
    // Forgets an earlier clicked cell, so it cannot decide the focus of a later change dialog.
    m_rememberedCell = QPersistentModelIndex();
    const QUuid connectionGuid = currentConnectionGuid();
    if (connectionGuid.isNull())
        return;
    CFormAddChangeUser dialog(connectionGuid, QUuid(), this, kCloseButtonOnly);
    dialog.setWindowTitle(usersText("Add user"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The connection may have been closed or removed while the dialog was open, so it is looked up
    // by guid again and no pointer is carried across exec.
    CClientConnection *connection = CClientConnectionHolder::instance()->getConnection(connectionGuid);
    if (!connection || connection->state() != CClientConnection::Connected)
        return;
    auto *table = COXTAccessTable::createNoAccessTable();
    table->setValues(dialog.accessMap());
    COXTAccount *account = COXTAccount::create(dialog.login(), dialog.password(), AccountTypeCustom, table,
                                               dialog.subdivisionGuid(), dialog.description());
    // The list is not touched here: the new row appears when slotConnectionAddedUser reports the
    // account. The scoped pointer deletes the message after sending.
    QScopedPointer<COXTMessage> message(createAddUserMessage(account));
    connection->sendMessage(message.data());
}

// What the account held when its dialog opened.
struct CFormUsers::SAccountCopy
{
    // Held as values, not as pointers into the mirror, so they can be used after the lock is gone.
    // sendChanges compares the dialog with them to find what the operator changed.
    QString login;
    QString description;
    QUuid subdivisionGuid;
    QMap<int, bool> access;
};

// Returns false, with copy untouched, when the mirror has no such account or the account has no
// access table. The lock ends with this method, so it is not held while the dialog is open.
bool CFormUsers::copyAccount(CClientConnection *connection, const QUuid &accountGuid, SAccountCopy *copy) const
{
    CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
    const COXTAccountHolder *holder = mirror.storage() ? mirror.storage()->accountHolder() : nullptr;
    const COXTAccount *account = holder ? holder->account(accountGuid) : nullptr;
    if (!account || !account->accessTable())
        return false;
    copy->login = account->login();
    copy->description = account->description();
    copy->subdivisionGuid = account->subdivisionGuid();
    copy->access = account->accessTable()->values();
    return true;
}

void CFormUsers::slotActionChangeUser()
{
    // Taken and cleared at once, so a clicked cell counts for one command and a later press of the
    // Change button starts at the login field.
    const QPersistentModelIndex remembered = m_rememberedCell;
    m_rememberedCell = QPersistentModelIndex();
    const QUuid connectionGuid = currentConnectionGuid();
    const QUuid accountGuid = selectedAccount();
    CClientConnection *connection = currentConnection();
    SAccountCopy copy;
    // copyAccount uses the connection without testing it, so the null test has to stand before it
    // in this condition.
    if (connectionGuid.isNull() || accountGuid.isNull() || !connection || !copyAccount(connection, accountGuid, &copy))
        return;

    CFormAddChangeUser dialog(connectionGuid, accountGuid, this, kCloseButtonOnly);
    dialog.setWindowTitle(usersText("Change user"));
    // The password and subdivision columns lead to their own fields; a click in any other column,
    // or no remembered cell, leaves the focus on the login.
    int field = CFormAddChangeUser::FocusLogin;
    if (remembered.isValid() && remembered.column() == ColumnPassword)
        field = CFormAddChangeUser::FocusPassword;
    else if (remembered.isValid() && remembered.column() == ColumnSubdivision)
        field = CFormAddChangeUser::FocusSubdivision;
    dialog.setFocusField(field);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The pointer from before the dialog may no longer be valid, so it is replaced by a fresh
    // lookup.
    connection = CClientConnectionHolder::instance()->getConnection(connectionGuid);
    if (!connection || connection->state() != CClientConnection::Connected)
        return;
    // The service tells nobody of a new password, the sender included.
    if (sendChanges(connection, accountGuid, dialog, copy)) {
        QMessageBox box(QMessageBox::Information, QObject::tr("Confirmation", "MessageBox"),
                        usersText("The new password has been sent to the server."), QMessageBox::Ok, this);
        box.button(QMessageBox::Ok)->setText(QObject::tr("OK", "MessageBox"));
        box.exec();
    }
}

// Sends at most two messages: one with the changed properties and one with the access rights. A
// new login, a new description and one switched right give a change message with two entries and a
// rights message. The result only tells whether a password was among them, not whether anything
// was sent.
bool CFormUsers::sendChanges(CClientConnection *connection, const QUuid &accountGuid,
                             const CFormAddChangeUser &dialog, const SAccountCopy &copy)
{
    QScopedPointer<COXTMessage> changes;
    // The message is created with the first recorded change, so a null pointer further down means
    // that no property changed.
    auto record = [&](int offset, const QVariant &value) {
        if (!changes)
            changes.reset(createChangeMessage(RouteToAllClients, OperationEditUsers));
        changes->appendObject(new COXTChangeInfo(accountGuid, COXTAccount::ClassID, offset, value));
    };
    // A password is sent only when one was typed: the mirror holds none to
    // compare with, and an empty one keeps the stored password.
    const bool editable = dialog.isAccountEditable();
    const bool passwordSent = editable && !dialog.password().isEmpty();
    // Compared with the copy from before the dialog opened, not with the mirror as it is now. A
    // field the operator left alone is not sent, so it does not undo a change that arrived
    // meanwhile.
    if (editable && dialog.login() != copy.login)
        record(COXTAccount::LoginPropertyId, dialog.login());
    if (passwordSent)
        record(COXTAccount::PasswordPropertyId, dialog.password());
    if (editable && dialog.description() != copy.description)
        record(COXTAccount::DescriptionPropertyId, dialog.description());
    // The subdivision has its own permission in the dialog, so it can be sent even when the other
    // fields are locked.
    if (dialog.isSubdivisionEditable() && dialog.subdivisionGuid() != copy.subdivisionGuid)
        record(COXTAccount::SubdivisionGuidPropertyId, QVariant::fromValue(dialog.subdivisionGuid()));
    if (changes)
        connection->sendMessage(changes.data());
    const QMap<int, bool> access = dialog.accessMap();
    // One differing right is enough to send the whole map, not just the entry that changed.
    if (access != copy.access) {
        QScopedPointer<COXTMessage> rights(createChangeUserMessage(accountGuid, access));
        connection->sendMessage(rights.data());
    }
    return passwordSent;
}

void CFormUsers::slotActionRemoveUser()
{
    m_rememberedCell = QPersistentModelIndex();
    const QUuid connectionGuid = currentConnectionGuid();
    // selectedAccount leaves this value alone when no row is selected; the null guid then ends the
    // command before the type is read.
    int accountType = AccountTypeUndefined;
    const QUuid accountGuid = selectedAccount(&accountType);
    if (connectionGuid.isNull() || accountGuid.isNull())
        return;
    // System accounts are turned down before the question, so the operator is not asked to confirm
    // something that will not happen.
    if (isSystemAccountType(accountType)) {
        showWarning(usersText("It is impossible to remove user of system type."));
        return;
    }
    QMessageBox box(QMessageBox::Warning, QObject::tr("Warning", "MessageBox"),
                    usersText("Do you really want to remove the user?"), QMessageBox::Yes | QMessageBox::Cancel, this);
    box.button(QMessageBox::Yes)->setText(QObject::tr("Yes", "MessageBox"));
    box.button(QMessageBox::Cancel)->setText(QObject::tr("Cancel", "MessageBox"));
    // Escape and the window's close button count as Cancel, so only an explicit Yes goes on.
    if (box.exec() != QMessageBox::Yes)
        return;
    CClientConnection *connection = CClientConnectionHolder::instance()->getConnection(connectionGuid);
    if (!connection || connection->state() != CClientConnection::Connected)
        return;
    // The row stays until slotConnectionRemovedUser reports the removal, so a request that is not
    // carried out leaves the list as it was.
    QScopedPointer<COXTMessage> message(createRemoveUserMessage(accountGuid));
    connection->sendMessage(message.data());
}

// ---------------------------------------------------------------- the service's broadcasts

void CFormUsers::slotConnectionSystemInitialized(const QUuid &connectionGuid)
{
    Q_UNUSED(connectionGuid)
    if (m_comboBoxServerConnections->count() == 0)
        return;
    // Remembered by guid, because refilling the combo can change both the entries and their
    // positions.
    const QUuid chosen = currentConnectionGuid();
    // Blocked so that refilling the combo and restoring the choice do not each reload the list and
    // move the selection to the first row.
    const bool blocked = m_comboBoxServerConnections->blockSignals(true);
    fillServerConnections();
    const int found = chosen.isNull() ? -1 : m_comboBoxServerConnections->findData(chosen);
    if (found >= 0)
        m_comboBoxServerConnections->setCurrentIndex(found);
    // The index slot does not run while signals are blocked, so the list is filled by hand when a
    // single connection is listed.
    if (m_comboBoxServerConnections->count() == 1) {
        fillUsers();
        postSelectFirstRow();
    }
    // Puts back the earlier state and not simply false, so a block set by a caller stays in force.
    m_comboBoxServerConnections->blockSignals(blocked);
}

void CFormUsers::slotConnectionSystemDeinitialized(const QUuid &connectionGuid)
{
    if (m_comboBoxServerConnections->count() == 0)
        return;
    const QUuid chosen = currentConnectionGuid();
    const bool blocked = m_comboBoxServerConnections->blockSignals(true);
    // The closing connection is named to the refill as the one that is leaving.
    fillServerConnections(connectionGuid);
    const int found = chosen.isNull() ? -1 : m_comboBoxServerConnections->findData(chosen);
    // If the chosen connection is still listed, its accounts stay on screen with the selection
    // unchanged. Otherwise the combo has moved to another entry or is empty, and the list is
    // loaded again to match.
    if (found >= 0) {
        m_comboBoxServerConnections->setCurrentIndex(found);
    } else {
        fillUsers();
        postSelectFirstRow();
    }
    m_comboBoxServerConnections->blockSignals(blocked);
}

void CFormUsers::slotConnectionAddedUser(const QUuid &connectionGuid, const QUuid &accountGuid)
{
    if (m_comboBoxServerConnections->count() == 0 || connectionGuid != currentConnectionGuid())
        return;
    CClientConnection *connection = currentConnection();
    // The account may already have a row, for instance when fillUsers read it from the mirror
    // before this signal came; a second row for the same guid is avoided.
    if (!connection || rowOfAccount(accountGuid) >= 0)
        return;
    CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
    const COXTAccountHolder *holder = mirror.storage() ? mirror.storage()->accountHolder() : nullptr;
    const COXTAccount *account = holder ? holder->account(accountGuid) : nullptr;
    if (account)
        m_model->appendRow(userRow(account, stuffOf(mirror)));
}

void CFormUsers::slotConnectionRemovedUser(const QUuid &connectionGuid, const QUuid &accountGuid)
{
    if (m_comboBoxServerConnections->count() == 0 || connectionGuid != currentConnectionGuid())
        return;
    const int row = rowOfAccount(accountGuid);
    // Removed by source row, which is what rowOfAccount returns; the proxy passes the removal on
    // to the view.
    if (row >= 0)
        m_model->removeRow(row);
}

void CFormUsers::slotConnectionChangedOXTObject(const QUuid &connectionGuid, const QUuid &oxtObjectGuid,
                                                uint baseClassId, uint offset, const QVariant &additionalInfo,
                                                const QVariant &oldValue)
{
    Q_UNUSED(additionalInfo)
    Q_UNUSED(oldValue)
    if (m_comboBoxServerConnections->count() == 0 || connectionGuid != currentConnectionGuid())
        return;
    CClientConnection *connection = currentConnection();
    if (!connection)
        return;
    CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
    const COXTAccountHolder *holder = mirror.storage() ? mirror.storage()->accountHolder() : nullptr;
    // May be null, and only the account holder is tested below; subdivisionName gives an empty
    // name for a null holder.
    const COXTStuffHolder *stuff = stuffOf(mirror);
    if (!holder)
        return;
    // A changed account touches one cell of its own row. Changes to other properties, such as the
    // password, alter nothing here, since no cell shows their value.
    if (baseClassId == uint(COXTAccount::ClassID)) {
        const COXTAccount *account = holder->account(oxtObjectGuid);
        const int row = account ? rowOfAccount(oxtObjectGuid) : -1;
        if (row < 0)
            return;
        if (offset == uint(COXTAccount::LoginPropertyId))
            setCell(m_model->item(row, ColumnUser), account->login());
        else if (offset == uint(COXTAccount::SubdivisionGuidPropertyId))
            setCell(m_model->item(row, ColumnSubdivision), subdivisionName(stuff, account->subdivisionGuid()));
        else if (offset == uint(COXTAccount::DescriptionPropertyId))
            setCell(m_model->item(row, ColumnDescription), account->description());
        return;
    }
    // Beyond accounts, only a renamed subdivision matters to this list, because its name is shown
    // in the rows of its accounts.
    if (baseClassId != uint(COXTSubdivision::ClassID)
        || offset != uint(COXTSubdivision::NamePropertyId))
        return;
    const QString name = subdivisionName(stuff, oxtObjectGuid);
    // Rows keep no subdivision guid, so each account is looked up in the mirror. If three of ten
    // accounts belong to the renamed subdivision, three cells are rewritten. The loop runs over
    // source rows, which keep their places when the proxy sorts again.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const COXTAccount *account = holder->account(m_model->item(row, ColumnUser)->data(GuidRole).toUuid());
        if (account && account->subdivisionGuid() == oxtObjectGuid)
            setCell(m_model->item(row, ColumnSubdivision), name);
    }
}

// ---------------------------------------------------------------- settings

void CFormUsers::slotLoadSettings()
{
    // The base class loads its settings first, so the width measured in showEveryColumn is not
    // changed by it afterwards.
    CManagerSavedGeometryDialog::slotLoadSettings();
    // Until the operator sizes them, the columns fit their texts.
    if (!restoreHeaderState(m_treeViewUsers->header(), settingsPath(), QLatin1String(kHeaderGroup))) {
        for (int column = 0; column < ColumnCount; ++column)
            m_treeViewUsers->resizeColumnToContents(column);
    }
    // Comes last because it measures the columns, whose widths are settled only after the restore
    // or the fitting above.
    showEveryColumn();
}

// The longer Russian types would go past the view, behind a scroll bar: the
// window widens, within its screen, until every column shows.
void CFormUsers::showEveryColumn()
{
    // Applies a pending layout now; otherwise the viewport could still report its width from
    // before the last resize.
    if (layout())
        layout()->activate();
    // With columns 760 wide in total and a viewport of 560, 200 are missing, and a window of 700
    // asks for 900. Zero or less changes nothing, so the window is never made narrower here.
    const int missing = m_treeViewUsers->header()->length() - m_treeViewUsers->viewport()->width();
    if (missing > 0)
        resizeWithinScreen(this, QSize(width() + missing, height()));
}

void CFormUsers::slotFinished()
{
    CManagerSavedGeometryDialog::slotFinished();
    // Written under the same path and group that slotLoadSettings reads, so the widths come back
    // the next time the form opens.
    saveHeaderState(m_treeViewUsers->header(), settingsPath(), QLatin1String(kHeaderGroup));
}

} // namespace OXTGui
