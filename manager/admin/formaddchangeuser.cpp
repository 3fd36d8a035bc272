/*
 * Builds the dialog that adds a user account or changes one, with login, password, description,
 * subdivision and a list of permitted operations. The constructor builds the widgets, fills them
 * from the local mirror of the server's data and only then connects the signals, so the filling
 * does not set off the slots. The mirror is read under a CMirrorLocker that is held briefly. A
 * shared count of ticked boxes keeps the operations list and "Choose all" in step. Signals from
 * the connection holder refresh the subdivisions or close the dialog when its connection or
 * account goes away. accept() checks the entries; the getters then hand them to the caller.
 */
#include "formaddchangeuser.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include "admin/headerstate.h"
#include "clientconnection.h"
#include "connectionholder.h"
#include "mirrorlocker.h"
#include "model/account.h"
#include "model/accountholder.h"
#include "model/accountoperations.h"
#include "model/interactionaccountregistry.h"
#include "model/stuff.h"
#include "model/system.h"
#include "widgets/subdivisionitems.h"
#include "widgets/treecombobox.h"
#include "widgets/screenfit.h"

namespace OXTGui {

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTClient::CMirrorLocker;
using namespace OXTCore;

namespace {

// Read by slotLoadSettings() and written by slotFinished(); both must use the same group or the
// saved column widths are not found again.
const char kHeaderGroup[] = "TreeViewOperations";

QString formText(const char *text)
{
    return QCoreApplication::translate("DialogAddChangeUser", text);
}

// Here the context is QObject and the class name is only the disambiguation, so these texts are
// looked up elsewhere than those of formText().
QString dialogText(const char *text)
{
    return QObject::tr(text, "CFormAddChangeUser");
}

// Gives null for an unknown connection and for one in any state but Connected, so callers need a
// single test before they touch the mirror.
CClientConnection *connectedConnection(const QUuid &connectionGuid)
{
    CClientConnection *connection = CClientConnectionHolder::instance()->getConnection(connectionGuid);
    return connection && connection->state() == CClientConnection::Connected ? connection : nullptr;
}

// Looks among the system accounts first, then among the user-defined ones; null when neither has
// the guid. The account belongs to the holder, so the pointer is used only while the caller's
// mirror lock is held.
const COXTAccount *findAccount(const COXTAccountHolder *holder, const QUuid &accountGuid)
{
    if (!holder || accountGuid.isNull())
        return nullptr;
    if (const COXTAccount *system = holder->systemAccounts().value(accountGuid))
        return system;
    return holder->userDefinedAccounts().value(accountGuid);
}

// Handed to appendSubdivisionItemTrees() as the treatment for the items it creates.
void makeReadOnly(QStandardItem *item)
{
    item->setEditable(false);
}

// Searches depth first through column 0 and returns the first match. With A containing B, followed
// by C, a search for B tests A, descends and returns B without reaching C. A null guid finds the
// row that stands for no subdivision.
QModelIndex findGuid(const QStandardItemModel *model, const QModelIndex &parent, const QUuid &guid)
{
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (index.data(CFormAddChangeUser::SortRole).toUuid() == guid)
            return index;
        const QModelIndex below = findGuid(model, index, guid);
        if (below.isValid())
            return below;
    }
    return QModelIndex();
}

} // namespace

CFormAddChangeUser::CFormAddChangeUser(const QUuid &connectionGuid, const QUuid &accountGuid, QWidget *parent,
                                       Qt::WindowFlags flags)
    : CManagerSavedGeometryDialog(parent, flags)
    , m_connectionGuid(connectionGuid)
    , m_accountGuid(accountGuid)
{
    // The order matters: the fills write into widgets and models that buildForm() creates, and
    // fillSubdivisions() must have run before the account's subdivision can be selected.
    buildForm();
    fillSubdivisions();
    fillAccountAndOperations();

    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    // The holder reports for all connections, so each of these slots compares the connection guid
    // before it acts.
    connect(holder, &CClientConnectionHolder::signalConnectionSystemDeinitialized, this,
            &CFormAddChangeUser::slotConnectionSystemDeinitialized);
    connect(holder, &CClientConnectionHolder::signalConnectionAddedSubdivision, this,
            &CFormAddChangeUser::slotConnectionAddedSubdivision);
    connect(holder, &CClientConnectionHolder::signalConnectionRemovedSubdivision, this,
            &CFormAddChangeUser::slotConnectionRemovedSubdivision);
    connect(holder, &CClientConnectionHolder::signalConnectionChangedOXTObject, this,
            &CFormAddChangeUser::slotConnectionChangedOXTObject);
    connect(holder, &CClientConnectionHolder::signalConnectionRemovedUser, this,
            &CFormAddChangeUser::slotConnectionRemovedUser);
    // Connected after the fill, which has already counted the ticked boxes; connected earlier,
    // slotItemChanged() would count them a second time.
    connect(m_chooseAll, &QCheckBox::toggled, this, &CFormAddChangeUser::slotChooseAll);
    connect(m_operationsModel, &QStandardItemModel::itemChanged, this, &CFormAddChangeUser::slotItemChanged);
}

CFormAddChangeUser::~CFormAddChangeUser() = default;

void CFormAddChangeUser::buildForm()
{
    setObjectName(QStringLiteral("DialogAddChangeUser"));
    setWindowTitle(formText("Add user"));
    // Tall enough to show a good part of the eighteen operations.
    resizeWithinScreen(this, QSize(400, 480));
    setMinimumSize(300, 300);

    auto edit = [this](const char *name) {
        auto *line = new QLineEdit(this);
        line->setObjectName(QLatin1String(name));
        return line;
    };
    m_login = edit("lineEditLogin");
    m_password = edit("lineEditPassword");
    m_confirmPassword = edit("lineEditConfirmPassword");
    m_description = edit("lineEditDescription");
    m_password->setEchoMode(QLineEdit::Password);
    m_confirmPassword->setEchoMode(QLineEdit::Password);
    auto *subdivisionWidget = new QWidget(this);
    subdivisionWidget->setObjectName(QStringLiteral("widgetSubdivision"));
    auto *subdivisionLayout = new QHBoxLayout(subdivisionWidget);
    subdivisionLayout->setContentsMargins(0, 0, 0, 0);
    m_subdivision = new CTreeComboBox(subdivisionWidget);
    m_subdivision->setObjectName(QStringLiteral("treeComboBoxSubdivision"));
    m_subdivisionModel = new QStandardItemModel(this);
    m_subdivision->setModel(m_subdivisionModel);
    subdivisionLayout->addWidget(m_subdivision);

    auto *form = new QFormLayout;
    form->addRow(formText("Login:"), m_login);
    form->addRow(formText("Password:"), m_password);
    form->addRow(formText("Confirm password:"), m_confirmPassword);
    form->addRow(formText("Description:"), m_description);
    form->addRow(formText("Subdivision:"), subdivisionWidget);

    m_chooseAll = new QCheckBox(formText("Choose all"), this);
    m_chooseAll->setObjectName(QStringLiteral("checkBoxChooseAll"));
    m_operationsView = new QTreeView(this);
    m_operationsView->setObjectName(QStringLiteral("treeViewOperations"));
    // The operations form a flat list, so no room is kept for expanders.
    m_operationsView->setRootIsDecorated(false);

    m_ok = new QPushButton(formText("OK"), this);
    m_ok->setObjectName(QStringLiteral("pushButtonOk"));
    m_ok->setDefault(true);
    auto *cancel = new QPushButton(formText("Cancel"), this);
    cancel->setObjectName(QStringLiteral("pushButtonCancel"));
    // Without this, Cancel would become the default button while it has the focus, and Enter would
    // press it instead of OK.
    cancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_chooseAll);
    layout->addWidget(m_operationsView);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &CFormAddChangeUser::accept);
    connect(cancel, &QPushButton::clicked, this, &CFormAddChangeUser::reject);
    setTabOrder(m_description, m_subdivision);
    setTabOrder(m_subdivision, m_chooseAll);

    // Column 0 holds the operation's name and its number under OperationRole, column 1 the tick
    // box. accessMap() and the two box slots rely on this layout.
    m_operationsModel = new QStandardItemModel(0, 2, this);
    m_operationsModel->setHorizontalHeaderLabels({dialogText("Operation"), dialogText("Access")});
    // Sorting happens in the proxy alone. The source model keeps its own row order, so the rest of
    // the code can walk its rows directly, however the operator has sorted the view.
    m_operationsProxy = new QSortFilterProxyModel(this);
    m_operationsProxy->setSortRole(SortRole);
    m_operationsProxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    m_operationsProxy->setSourceModel(m_operationsModel);
    m_operationsView->setModel(m_operationsProxy);
    m_operationsView->setSortingEnabled(true);
    m_operationsView->sortByColumn(0, Qt::AscendingOrder);
    m_operationsView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_chooseAll->setChecked(false);
    m_checkedCount = 0;
}

// Rebuilds the whole list and selects its first row. The previous choice is lost here, which is
// why refillSubdivisionsKeepingChoice() saves and restores it.
void CFormAddChangeUser::fillSubdivisions()
{
    m_subdivisionModel->clear();
    CClientConnection *connection = connectedConnection(m_connectionGuid);
    if (connection) {
        // The registry is asked before the mirror is locked, and the lock covers just the copying
        // of the tree.
        const QUuid ownSubdivision =
            CInteractionAccountRegistry::instance()->subdivisionGuid(connection->interactionGuid());
        {
            // The storage may be missing even on a live connection; the list then simply receives
            // no subdivisions.
            CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
            const COXTSystem *system = mirror.storage() ? mirror.storage()->system() : nullptr;
            if (system && system->stuffHolder())
                appendSubdivisionItemTrees(m_subdivisionModel->invisibleRootItem(),
                                           system->stuffHolder()->subdivisions(), SortRole, makeReadOnly);
        }
        // An operator who belongs to no subdivision may leave the account without one: the blank
        // row carries a null guid, which subdivisionGuid() returns.
        if (ownSubdivision.isNull()) {
            auto *none = new QStandardItem(QString());
            none->setEditable(false);
            none->setData(QVariant::fromValue(QUuid()), SortRole);
            m_subdivisionModel->appendRow(none);
        }
    }
    // Reached without a live connection, or when the operator has a subdivision but none was
    // listed. The note takes the place of a choice and OK is locked, since there is nothing valid
    // to pick.
    if (m_subdivisionModel->rowCount() == 0) {
        auto *none = new QStandardItem(QObject::tr("No available subdivisions", "stdafx"));
        none->setEditable(false);
        none->setData(QVariant::fromValue(QUuid()), SortRole);
        m_subdivisionModel->appendRow(none);
        m_subdivision->setCurrentModelIndex(m_subdivisionModel->index(0, 0));
        m_ok->setEnabled(false);
        return;
    }
    // An empty text sorts before any name, so the blank row, where there is one, comes first and
    // is the one preselected below.
    m_subdivisionModel->sort(0, Qt::AscendingOrder);
    m_subdivision->setCurrentModelIndex(m_subdivisionModel->index(0, 0));
    // A later fill that finds subdivisions makes the dialog usable again.
    m_ok->setEnabled(true);
}

// Returns false and leaves the current choice alone when the guid is not listed.
bool CFormAddChangeUser::selectSubdivision(const QUuid &subdivisionGuid)
{
    const QModelIndex index = findGuid(m_subdivisionModel, QModelIndex(), subdivisionGuid);
    if (!index.isValid())
        return false;
    m_subdivision->setCurrentModelIndex(index);
    return true;
}

// Copies what it needs from the account into local variables under the lock and fills the widgets
// after the lock is gone. In add mode no account is looked up, so the fields stay empty and open
// and no operation is ticked.
void CFormAddChangeUser::fillAccountAndOperations()
{
    bool found = false;
    bool haveTable = false;
    bool systemAccount = false;
    int accountType = AccountTypeUndefined;
    QString login;
    QString description;
    QUuid accountSubdivision;
    QMap<int, bool> table;
    int ownType = AccountTypeUndefined;
    if (CClientConnection *connection = isChangeMode() ? connectedConnection(m_connectionGuid) : nullptr) {
        ownType = CInteractionAccountRegistry::instance()->accountType(connection->interactionGuid());
        CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
        const COXTAccountHolder *holder = mirror.storage() ? mirror.storage()->accountHolder() : nullptr;
        if (const COXTAccount *account = findAccount(holder, m_accountGuid)) {
            found = true;
            systemAccount = holder->systemAccounts().contains(m_accountGuid);
            accountType = account->accountType();
            login = account->login();
            description = account->description();
            accountSubdivision = account->subdivisionGuid();
            // An account may have no access table; all its operations then show as not allowed.
            haveTable = account->accessTable() != nullptr;
            if (haveTable)
                table = account->accessTable()->values();
        }
    }
    if (found) {
        // An administrator may edit every account, a custom account every one except
        // administrators, and other types none. So a custom operator who opens an administrator's
        // account sees its data with the fields locked.
        m_editable = ownType == AccountTypeAdministrator
                  || (ownType == AccountTypeCustom && accountType != AccountTypeAdministrator);
        // A system account keeps its subdivision even when its other fields may be edited.
        m_subdivisionEditable = m_editable && !systemAccount;
        m_login->setText(login);
        m_description->setText(description);
        // The mirror holds no password: the fields start empty, and one the
        // operator cannot edit shows the mask only.
        if (!m_editable) {
            // password() returns this mask as long as it is shown. accept() does not count it as
            // typed, because the fields are disabled below.
            m_password->setText(QLatin1String(HiddenPassword));
            m_confirmPassword->setText(QLatin1String(HiddenPassword));
        } else {
            m_password->setPlaceholderText(formText("Leave empty to keep the password"));
        }
        selectSubdivision(accountSubdivision);
        m_login->setEnabled(m_editable);
        m_password->setEnabled(m_editable);
        m_confirmPassword->setEnabled(m_editable);
        m_description->setEnabled(m_editable);
        m_subdivision->setEnabled(m_subdivisionEditable);
    }

    m_checkedCount = 0;
    // Every known operation gets a row, whether or not the account's table mentions it; a missing
    // entry counts as not allowed.
    for (const SOperationInfo *operation : COperationHolder::instance()->operations()) {
        auto *name = new QStandardItem(operation->displayName);
        name->setEditable(false);
        name->setData(operation->operation, OperationRole);
        name->setData(operation->displayName, SortRole);
        auto *access = new QStandardItem;
        access->setEditable(false);
        access->setCheckable(true);
        const bool allowed = haveTable && table.value(operation->operation, false);
        access->setCheckState(allowed ? Qt::Checked : Qt::Unchecked);
        // The boxes of a system account show its rights but cannot be clicked.
        if (systemAccount)
            access->setEnabled(false);
        if (allowed)
            ++m_checkedCount;
        m_operationsModel->appendRow({name, access});
    }
    // The test for rows keeps an empty list, where 0 equals 0, from ticking "Choose all".
    if (m_operationsModel->rowCount() > 0 && m_checkedCount == m_operationsModel->rowCount()) {
        // The box only reflects the state of the list here, so its toggled signal is held back;
        // the earlier blocking state is put back afterwards.
        const bool blocked = m_chooseAll->blockSignals(true);
        m_chooseAll->setChecked(true);
        m_chooseAll->blockSignals(blocked);
    }
    if (systemAccount)
        m_chooseAll->setEnabled(false);
}

// Trims the login, then makes the first letter upper case and the rest lower case: " iVAN "
// becomes "Ivan".
QString CFormAddChangeUser::normalisedLogin(const QString &login)
{
    const QString trimmed = login.trimmed();
    if (trimmed.isEmpty())
        return trimmed;
    return trimmed.left(1).toUpper() + trimmed.mid(1).toLower();
}

QString CFormAddChangeUser::login() const
{
    return normalisedLogin(m_login->text());
}

QString CFormAddChangeUser::password() const
{
    return m_password->text().trimmed();
}

QString CFormAddChangeUser::description() const
{
    return m_description->text().trimmed();
}

QUuid CFormAddChangeUser::subdivisionGuid() const
{
    // The blank row and the note about missing subdivisions both give a null guid, and so does
    // having no current row.
    return m_subdivision->currentModelIndex().data(SortRole).toUuid();
}

// Holds an entry for each listed operation, refused ones included: with three of eighteen ticked,
// the map has eighteen entries, three of them true.
QMap<int, bool> CFormAddChangeUser::accessMap() const
{
    QMap<int, bool> map;
    for (int row = 0; row < m_operationsModel->rowCount(); ++row) {
        const int operation = m_operationsModel->item(row, 0)->data(OperationRole).toInt();
        map.insert(operation, m_operationsModel->item(row, 1)->checkState() == Qt::Checked);
    }
    return map;
}

void CFormAddChangeUser::setFocusField(int field)
{
    // The subdivision box and unknown values return from the switch, so the code after it always
    // has a line edit to work on.
    QLineEdit *edit = nullptr;
    switch (field) {
    case FocusLogin: edit = m_login; break;
    case FocusPassword: edit = m_password; break;
    case FocusSubdivision: m_subdivision->setFocus(); return;
    case FocusDescription: edit = m_description; break;
    default: return;
    }
    edit->selectAll();
    edit->setFocus();
}

QString CFormAddChangeUser::formName() const
{
    return QStringLiteral("FormAddChangeUser");
}

void CFormAddChangeUser::refuse(const QString &text, QLineEdit *field)
{
    QMessageBox box(QMessageBox::Warning, QObject::tr("Warning", "MessageBox"), text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Ok)->setText(QObject::tr("OK", "MessageBox"));
    box.exec();
    field->selectAll();
    field->setFocus();
}

// Each refusal and each early return leaves the dialog open. Only the call of the base class at
// the end closes it as accepted.
void CFormAddChangeUser::accept()
{
    const QString entered = m_login->text().trimmed();
    if (entered.isEmpty())
        return refuse(dialogText("Not specified login."), m_login);
    // Without a live connection the login cannot be compared with the existing ones, so nothing is
    // accepted.
    CClientConnection *connection = connectedConnection(m_connectionGuid);
    if (!connection)
        return;
    // The result is carried out of the block so that the message appears after the lock is
    // released; otherwise the mirror would stay locked for as long as the operator leaves the
    // message open.
    bool duplicate = false;
    {
        CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
        const COXTAccountHolder *holder = mirror.storage() ? mirror.storage()->accountHolder() : nullptr;
        if (!holder)
            return;
        if (isChangeMode()) {
            const COXTAccount *account = findAccount(holder, m_accountGuid);
            if (!account)
                return;
            // A change of case alone, such as "ivan" to "Ivan", is still the account's own login
            // and needs no search for duplicates.
            if (entered.toUpper() != account->login().trimmed().toUpper())
                duplicate = holder->hasLogin(entered, m_accountGuid);
        } else {
            duplicate = holder->hasLogin(entered);
        }
    }
    if (duplicate)
        return refuse(dialogText("User with such login already exits."), m_login);
    // A new account needs a password; a changed one only when one is typed.
    const QString confirmation = m_confirmPassword->text().trimmed();
    // One filled field is enough to count as typed, so a confirmation without a password is
    // refused below. Two empty fields in change mode pass, and password() then returns an empty
    // text.
    const bool passwordTyped = m_password->isEnabled() && (!password().isEmpty() || !confirmation.isEmpty());
    if (!isChangeMode() || passwordTyped) {
        if (password().isEmpty())
            return refuse(dialogText("Not specified password."), m_password);
        if (confirmation != password())
            return refuse(dialogText("Confirm password is incorrect."), m_confirmPassword);
    }
    CManagerSavedGeometryDialog::accept();
}

// ---------------------------------------------------------------- access boxes

void CFormAddChangeUser::slotChooseAll(bool checked)
{
    // Each box set below would otherwise reach slotItemChanged(). Ticking the first of eighteen
    // would give a count of 1, and that slot would switch "Choose all" off again in the middle of
    // the loop.
    disconnect(m_operationsModel, &QStandardItemModel::itemChanged, this, &CFormAddChangeUser::slotItemChanged);
    for (int row = 0; row < m_operationsModel->rowCount(); ++row)
        m_operationsModel->item(row, 1)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    // With the slot disconnected, the count has to be set by hand; the cast holds for up to 255
    // rows.
    m_checkedCount = checked ? quint8(m_operationsModel->rowCount()) : 0;
    connect(m_operationsModel, &QStandardItemModel::itemChanged, this, &CFormAddChangeUser::slotItemChanged);
}

// Takes every change in the access column as a box that was flipped. Code that alters these items
// in another way must do so while this slot is disconnected, as the fill does, or the count
// drifts.
void CFormAddChangeUser::slotItemChanged(QStandardItem *item)
{
    if (!item || item->column() != 1)
        return;
    if (item->checkState() == Qt::Checked)
        ++m_checkedCount;
    else if (m_checkedCount > 0)
        --m_checkedCount;
    // When the operator clears one of eighteen ticked boxes, the count falls to 17 and "Choose
    // all" goes off. Were it still connected, slotChooseAll(false) would then clear the other 17
    // as well.
    disconnect(m_chooseAll, &QCheckBox::toggled, this, &CFormAddChangeUser::slotChooseAll);
    m_chooseAll->setChecked(m_operationsModel->rowCount() > 0 && m_checkedCount == m_operationsModel->rowCount());
    connect(m_chooseAll, &QCheckBox::toggled, this, &CFormAddChangeUser::slotChooseAll);
}

// ---------------------------------------------------------------- connection signals

void CFormAddChangeUser::slotConnectionSystemDeinitialized(const QUuid &connectionGuid)
{
    // Once this connection's data is gone there is nothing left to edit, so the dialog closes as
    // cancelled.
    if (connectionGuid == m_connectionGuid)
        reject();
}

void CFormAddChangeUser::slotConnectionRemovedUser(const QUuid &connectionGuid, const QUuid &accountGuid)
{
    // Matters only in change mode: the account being edited no longer exists. In add mode the
    // removal of a user does not touch the dialog.
    if (connectionGuid == m_connectionGuid && isChangeMode() && accountGuid == m_accountGuid)
        reject();
}

void CFormAddChangeUser::refillSubdivisionsKeepingChoice()
{
    // Must be read before the fill, which clears the model. If the chosen subdivision is no longer
    // listed, the first row stays selected.
    const QUuid chosen = subdivisionGuid();
    fillSubdivisions();
    selectSubdivision(chosen);
}

void CFormAddChangeUser::slotConnectionAddedSubdivision(const QUuid &connectionGuid, const QUuid &subdivisionGuid,
                                                        const QUuid &parentSubdivisionGuid)
{
    // The whole tree is rebuilt from the mirror, so it does not matter which subdivision was added
    // or where.
    Q_UNUSED(subdivisionGuid)
    Q_UNUSED(parentSubdivisionGuid)
    if (connectionGuid == m_connectionGuid)
        refillSubdivisionsKeepingChoice();
}

void CFormAddChangeUser::slotConnectionRemovedSubdivision(const QUuid &connectionGuid, const QUuid &subdivisionGuid)
{
    Q_UNUSED(subdivisionGuid)
    if (connectionGuid == m_connectionGuid)
        refillSubdivisionsKeepingChoice();
}

void CFormAddChangeUser::slotConnectionChangedOXTObject(const QUuid &connectionGuid, const QUuid &oxtObjectGuid,
                                                        uint baseClassId, uint offset, const QVariant &additionalInfo,
                                                        const QVariant &oldValue)
{
    // Of all object changes only the new name of a subdivision on this connection concerns the
    // list; everything else returns at once.
    Q_UNUSED(oxtObjectGuid)
    Q_UNUSED(additionalInfo)
    Q_UNUSED(oldValue)
    if (connectionGuid != m_connectionGuid || baseClassId != uint(COXTSubdivision::ClassID)
        || offset != uint(COXTSubdivision::NamePropertyId))
        return;
    // fillSubdivisions() empties the list first and may lock OK when it has no data to read. These
    // two checks keep the present list on screen in that case.
    CClientConnection *connection = connectedConnection(m_connectionGuid);
    if (!connection)
        return;
    {
        // Locked only to see whether there is storage. The block ends the lock before the refill,
        // which takes its own.
        CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
        if (!mirror.storage())
            return;
    }
    refillSubdivisionsKeepingChoice();
}

// ---------------------------------------------------------------- settings

void CFormAddChangeUser::slotLoadSettings()
{
    CManagerSavedGeometryDialog::slotLoadSettings();
    // Until the operator sizes it, the operation names are shown whole.
    if (!restoreHeaderState(m_operationsView->header(), settingsPath(), QLatin1String(kHeaderGroup)))
        m_operationsView->resizeColumnToContents(0);
    // Runs last because it measures the column widths that were restored or fitted just above.
    showAccessColumn();
}

// The long Russian operation names would push "Access" out of the view: the
// dialog widens, within the screen, until its title and boxes show too.
void CFormAddChangeUser::showAccessColumn()
{
    const QHeaderView *header = m_operationsView->header();
    const int last = header->count() - 1;
    if (last < 0)
        return;
    // The right edge the last column needs is its start plus the wider of title and content. With
    // names 420 wide and 60 for access, 480 are needed; a viewport of 380 lacks 100, so a dialog
    // 400 wide grows to 500. The cast is needed because QTreeView makes sizeHintForColumn()
    // protected, while its base class has it public.
    const int needed = header->sectionPosition(last)
        + qMax(header->sectionSizeHint(last),
               static_cast<const QAbstractItemView *>(m_operationsView)->sizeHintForColumn(last));
    const int missing = needed - m_operationsView->viewport()->width();
    // The dialog is only ever widened here; a view with room to spare keeps its size.
    if (missing <= 0)
        return;
    // Without a known screen the width has no upper limit here; with one, it stops at the area
    // free for windows.
    const QScreen *shown = screen();
    const int most = shown ? shown->availableGeometry().width() : width() + missing;
    resizeWithinScreen(this, QSize(qMin(width() + missing, most), height()));
}

void CFormAddChangeUser::slotFinished()
{
    CManagerSavedGeometryDialog::slotFinished();
    // Stores the widths as the operator leaves them, so the next slotLoadSettings() restores them
    // instead of fitting the name column anew.
    saveHeaderState(m_operationsView->header(), settingsPath(), QLatin1String(kHeaderGroup));
}

} // namespace OXTGui
