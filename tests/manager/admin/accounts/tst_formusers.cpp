/*
 * Drives the users window and its add/change dialog with simulated clicks against a service
 * process that is started once for the whole run. A test connects through connectAs(), waits in
 * listed() for the window to fill from that connection, and arms a step before the click that
 * opens a modal dialog or box, because the click returns only when that window has closed. Values
 * captured by the step are then compared, and what the service sends back is awaited in the list
 * cells or read from the connection's mirror. Accounts created on the way stay in the service
 * between tests, while connections are dropped in cleanup(), except the one shared by the
 * dialogRefusals rows.
 */
#include "operatorscreens.h"
#include "eventwait.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>
#include <functional>

#include "hangbound.h"
#include "builtfolders.h"
#include "programlanguage.h"
#include <QTranslator>
#include "admin/formaddchangeuser.h"
#include "admin/formusers.h"
#include "clientconnection.h"
#include "connectionholder.h"
#include "mirrorlocker.h"
#include "model/account.h"
#include "model/accountholder.h"
#include "model/accountoperations.h"
#include "model/changeinfo.h"
#include "model/interactionaccountregistry.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "model/stuff.h"
#include "model/system.h"
#include "modalsteps.h"
#include "servicecaughtup.h"
#include "serviceprocess.h"
#include "widgets/treecombobox.h"
#include "xvfbscreen.h"

using namespace OXTTest;

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTClient::CMirrorLocker;
using OXTGui::CFormAddChangeUser;
using OXTGui::CFormUsers;
using namespace OXTCore;

namespace {

// Upper bound for conditions that are expected to come true.
constexpr int kWaitMs = OXTTest::kHangMs;
constexpr int kConnectMs = OXTTest::kHangMs;
// Time to let pass where a test expects that nothing happens. An absence cannot be awaited, so
// this span is spent in full on each use.
constexpr int kQuietMs = 300;

// The view shows a sorting proxy, whose row numbers can differ from those of the model behind it.
// Working on the source model keeps rows stable and lets item() reach the check boxes directly.
// Both casts have to succeed, since their results are used at once.
QStandardItemModel *operationsOf(CFormAddChangeUser *dialog)
{
    auto *proxy = qobject_cast<QSortFilterProxyModel *>(child<QTreeView>(dialog, "treeViewOperations")->model());
    return qobject_cast<QStandardItemModel *>(proxy->sourceModel());
}

// Checks the Access box of each operation, as a click on it would.
void grant(CFormAddChangeUser *dialog, const QList<int> &operations)
{
    // Column 0 carries the operation number under OperationRole and column 1 the check box. Boxes
    // are only ever checked here, so rights the account already holds stay checked when the dialog
    // is opened to change it.
    QStandardItemModel *model = operationsOf(dialog);
    for (int row = 0; row < model->rowCount(); ++row) {
        if (operations.contains(model->item(row, 0)->data(CFormAddChangeUser::OperationRole).toInt()))
            model->item(row, 1)->setCheckState(Qt::Checked);
    }
}

// Counts over the source model, so the result does not depend on how the proxy sorts or filters
// the rows.
int checkedBoxes(CFormAddChangeUser *dialog)
{
    QStandardItemModel *model = operationsOf(dialog);
    int checked = 0;
    for (int row = 0; row < model->rowCount(); ++row)
        checked += model->item(row, 1)->checkState() == Qt::Checked ? 1 : 0;
    return checked;
}

// As with operationsOf(), this returns the model behind the proxy. An index from it has to be
// mapped through the proxy before the view can use it, as selectUser() does.
QStandardItemModel *usersOf(CFormUsers *form)
{
    auto *proxy = qobject_cast<QSortFilterProxyModel *>(child<QTreeView>(form, "treeViewUsers")->model());
    return qobject_cast<QStandardItemModel *>(proxy->sourceModel());
}

// The source row of the login in the window's list, or -1.
int rowOf(CFormUsers *form, const QString &login)
{
    // The comparison is exact and case-sensitive, so callers pass the login as the list shows it:
    // an account added as "petrov" is found as "Petrov".
    QStandardItemModel *model = usersOf(form);
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->item(row, CFormUsers::ColumnUser)->text() == login)
            return row;
    }
    return -1;
}

// Gives a null string when the login is not listed, which compares equal to an empty cell. A test
// that expects an empty cell therefore has to make sure first that the row exists.
QString cellOf(CFormUsers *form, const QString &login, int column)
{
    const int row = rowOf(form, login);
    return row < 0 ? QString() : usersOf(form)->item(row, column)->text();
}

// Selects the login's row in the list, as a click would.
QModelIndex selectUser(CFormUsers *form, const QString &login, int column = 0)
{
    // The whole row is selected and replaces the former selection, whichever column is asked for.
    // The column only decides which cell the returned view index points at, so that a caller can
    // find that cell's rectangle. The login has to be listed: row -1 would give an invalid index
    // and leave nothing selected.
    auto *view = child<QTreeView>(form, "treeViewUsers");
    auto *proxy = qobject_cast<QSortFilterProxyModel *>(view->model());
    const QModelIndex index = proxy->mapFromSource(usersOf(form)->index(rowOf(form, login), column));
    view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return index;
}

// The window lists its users and has selected its first row.
bool listed(CFormUsers *form)
{
    // Both conditions matter. The guest account shows that the accounts have arrived, and the
    // selection shows that the window has finished reacting to them, which the Change and Remove
    // buttons depend on.
    return OXTTest::waitFor([form]() {
        return rowOf(form, QStringLiteral("guest")) >= 0
            && !child<QTreeView>(form, "treeViewUsers")->selectionModel()->selectedRows().isEmpty();
    }, kWaitMs);
}

// Keeps the order of the entries, so comparing the result with a list checks the sorting as well
// as the contents.
QStringList comboTexts(QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts.append(combo->itemText(i));
    return texts;
}

} // namespace

// The "Users" window and the user dialog against the real service.
class tst_FormUsers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // Qt Test runs the slots in this order against one service, so an account outlives the test
    // that added it. "Orlov" is one such case: the last row of the removal test deletes it, which
    // frees the login for subdivisionStaysWhenTheListClosesWithoutAChoice() to add it again.
    void listFollowsTheQualifyingConnections();
    void addNormalisesTheLoginAndTheNewUserLogsIn();
    void dialogRefusals_data();
    void dialogRefusals();
    void changeSendsOnlyWhatChanged();
    void passwordOnlyChangeIsAnnounced();
    void contextMenuFocusesTheClickedField_data();
    void contextMenuFocusesTheClickedField();
    void removeRefusesSystemAccountsAndAsks_data();
    void removeRefusesSystemAccountsAndAsks();
    void dialogEditingRules();
    void chooseAllFollowsTheBoxes();
    void subdivisionRenameReachesTheList();
    void chosenSubdivisionComesBack();
    void subdivisionStaysWhenTheListClosesWithoutAChoice();
    void headerStatesAreKept();
    void operationsShowBothColumnsWhole_data();
    void operationsShowBothColumnsWhole();
    void usersShowEveryColumnWhole_data();
    void usersShowEveryColumnWhole();

private:
    // Returns nullptr when the connection is not established in time. The object is handed to the
    // connection holder, so callers do not delete it, and cleanup() ends it together with the
    // holder.
    CClientConnection *connectAs(const QString &name, const QString &login, const QString &password);
    CClientConnection *connectAdministrator(const QString &name = QStringLiteral("Service"))
    {
        return connectAs(name, CServiceProcess::adminLogin(), CServiceProcess::adminPassword());
    }
    // Adds the account through the window's add dialog; true once its row is there.
    bool addThroughWindow(CFormUsers *form, const QString &login, const QString &password,
                          const QList<int> &rights);
    QUuid accountGuid(CClientConnection *connection, const QString &login) const;
    QUuid firstSubdivision(CClientConnection *connection) const;

    // Created in initTestCase() and deleted in cleanupTestCase(); the tests in between share it.
    CServiceProcess *m_service = nullptr;
    // Serves as APPDATA for the run, so the settings written by the windows land here and not in
    // the profile of whoever runs the tests. The directory is removed with the test object.
    QTemporaryDir m_appData;
    // The administrator's connection the rows of dialogRefusals share.
    CClientConnection *m_refusalsConnection = nullptr;
};

void tst_FormUsers::initTestCase()
{
    // Both environment changes come before the service is started, so that a child process can
    // inherit them, and before a window reads or writes its settings.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("APPDATA", m_appData.path().toUtf8());
    m_service = new CServiceProcess;
    // A failed start prints the service's own log as the failure message, and Qt Test then runs
    // none of the test functions.
    QVERIFY2(m_service->start(), qPrintable(m_service->log()));
}

void tst_FormUsers::cleanupTestCase()
{
    // Qt Test calls this even when initTestCase() has failed, so the service may never have come
    // up properly.
    if (m_service)
        m_service->stop();
    delete m_service;
}

// The name is compared as text and is the same for all data rows of the function. Renaming
// dialogRefusals() means changing the string here too, or its rows would stop sharing the
// connection.
static bool sharesTheRefusalsConnection()
{
    return qstrcmp(QTest::currentTestFunction(), "dialogRefusals") == 0;
}

void tst_FormUsers::init()
{
    // The last row of dialogRefusals leaves its connection open, because cleanup() cannot tell
    // that no further row follows. The next test function drops it here. Otherwise its window
    // would start with an extra connection in the combo box, and
    // listFollowsTheQualifyingConnections(), for one, counts on starting with none. The pointer is
    // cleared because the connection goes with the holder.
    if (m_refusalsConnection && !sharesTheRefusalsConnection()) {
        m_refusalsConnection = nullptr;
        CClientConnectionHolder::destroyInstance();
    }
}

void tst_FormUsers::cleanup()
{
    // Steps that were armed but never triggered, for example because a check failed before the
    // click, are removed first. Left in place they could act on a dialog of the next test.
    qDeleteAll(pendingSteps()->children());
    // Modal windows can be stacked, such as a message box over the dialog. Closing the active one
    // makes the one below active, so the loop works down the stack.
    while (QWidget *modal = QApplication::activeModalWidget())
        modal->close();
    // The dialog sends nothing: its rows keep one connection, each login
    // costing a slow hash.
    if (m_refusalsConnection && sharesTheRefusalsConnection() && !QTest::currentTestFailed())
        return;
    // Also reached when a dialogRefusals row has failed: the next row then finds no connection and
    // opens a new one, so a failure does not carry over.
    m_refusalsConnection = nullptr;
    CClientConnectionHolder::destroyInstance();
}

CClientConnection *tst_FormUsers::connectAs(const QString &name, const QString &login, const QString &password)
{
    // One active connection a host and port: each login takes another
    // loopback address.
    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    // Stays empty when all the candidates are taken, which limits a test to five active
    // connections at a time.
    QString host;
    for (const char *candidate : {"127.0.0.1", "localhost", "127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
        if (!holder->findActiveConnection(QLatin1String(candidate), m_service->clientsPort())) {
            host = QLatin1String(candidate);
            break;
        }
    }
    auto *connection = new CClientConnection;
    connection->setName(name);
    connection->setHost(host);
    connection->setPort(m_service->clientsPort());
    connection->setLogin(login);
    connection->setPassword(password);
    connection->setConnectionTimeout(2000);
    // The connection is registered before it connects, so the holder already knows it when its
    // state changes to Connected.
    CClientConnectionHolder::instance()->addConnection(connection);
    connection->connectToServer();
    const bool connected =
        OXTTest::waitFor([connection]() { return connection->state() == CClientConnection::Connected; }, kConnectMs);
    // After a timeout the connection is still registered with the holder; only the caller gets a
    // null pointer to check.
    return connected ? connection : nullptr;
}

bool tst_FormUsers::addThroughWindow(CFormUsers *form, const QString &login, const QString &password,
                                     const QList<int> &rights)
{
    // The step is armed before the button is clicked, since the click does not come back while the
    // modal dialog is open. It captures by value, so it does not depend on this function's
    // parameters still being there when it runs.
    whenShown<CFormAddChangeUser>([=](CFormAddChangeUser *dialog) {
        setText(dialog, "lineEditLogin", login);
        setText(dialog, "lineEditPassword", password);
        setText(dialog, "lineEditConfirmPassword", password);
        grant(dialog, rights);
        child<QPushButton>(dialog, "pushButtonOk")->click();
    });
    child<QPushButton>(form, "pushButtonAdd")->click();
    // The list shows the login in its normalised form, so that is the text to wait for: "kozlov"
    // is typed and "Kozlov" appears. Waiting for the typed text would run into the timeout.
    const QString shown = CFormAddChangeUser::normalisedLogin(login);
    return OXTTest::waitFor([=]() { return rowOf(form, shown) >= 0; }, kWaitMs);
}

QUuid tst_FormUsers::accountGuid(CClientConnection *connection, const QString &login) const
{
    // The mirror is the client's copy of the service's data and is read under a lock that lasts
    // until the function returns. The identifier is returned by value, so nothing the lock guards
    // is used afterwards.
    CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
    const COXTAccountHolder *holder = mirror.storage() ? mirror.storage()->accountHolder() : nullptr;
    if (!holder)
        return QUuid();
    // System and custom accounts are kept in separate maps, and both are searched. The login has
    // to be spelled as stored. An unknown login gives a null identifier, which the dialog takes as
    // a request to add a user, so callers that go on to change an account rely on a match.
    for (const QMap<QUuid, COXTAccount *> &accounts : {holder->systemAccounts(), holder->userDefinedAccounts()}) {
        for (const COXTAccount *account : accounts) {
            if (account->login() == login)
                return account->objectGuid();
        }
    }
    return QUuid();
}

QUuid tst_FormUsers::firstSubdivision(CClientConnection *connection) const
{
    // The lock covers the whole read. A null identifier means that the mirror is not filled yet.
    CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
    if (!mirror.storage() || !mirror.storage()->system())
        return QUuid();
    // The first key is the lowest identifier in the map, not the first subdivision by name or
    // position. It is therefore the same one each time as long as the set does not change. The
    // service's data has to contain at least one subdivision, since firstKey() must not be called
    // on an empty map.
    return mirror.storage()->system()->stuffHolder()->subdivisions().firstKey();
}

// ------------------------------------------------------------ the list

void tst_FormUsers::listFollowsTheQualifyingConnections()
{
    // The window is opened before there is a connection, so that its empty state can be checked
    // first and the connections are then seen arriving in an open window.
    CFormUsers form;
    form.show();
    auto *combo = child<QComboBox>(&form, "comboBoxServerConnections");
    QCOMPARE(form.windowTitle(), QStringLiteral("Users"));
    QCOMPARE(comboTexts(combo), QStringList{QStringLiteral("No available server connections")});
    // The placeholder entry carries a null identifier, which sets it apart from a real connection
    // whatever its text says.
    QVERIFY(combo->currentData().toUuid().isNull());
    QVERIFY(!child<QPushButton>(&form, "pushButtonAdd")->isEnabled());
    QCOMPARE(usersOf(&form)->rowCount(), 0);
    // No context menu without a connection.
    form.slotTreeViewUsersContextMenuRequested(QPoint(5, 5));
    QVERIFY(!QApplication::activePopupWidget());

    CClientConnection *beta = connectAdministrator(QStringLiteral("Beta"));
    QVERIFY(beta);
    // The window learns of connections and accounts through events, so from here on its contents
    // are awaited rather than read straight after the connection is up.
    OXT_TRY_COMPARE_WITH_TIMEOUT(comboTexts(combo), QStringList{QStringLiteral("Beta")}, kWaitMs);
    OXT_TRY_VERIFY_WITH_TIMEOUT(rowOf(&form, CServiceProcess::adminLogin()) >= 0, kWaitMs);
    QCOMPARE(cellOf(&form, CServiceProcess::adminLogin(), CFormUsers::ColumnType),
             QStringLiteral("Administrator (system type)"));
    QCOMPARE(cellOf(&form, QStringLiteral("guest"), CFormUsers::ColumnType), QStringLiteral("Guest (system type)"));
    // The button depends on a selected row, and the selection may follow the arrival of the rows,
    // hence the wait. Once it holds, the other two buttons can be checked directly.
    OXT_TRY_VERIFY_WITH_TIMEOUT(child<QPushButton>(&form, "pushButtonChange")->isEnabled(), kWaitMs);
    QVERIFY(child<QPushButton>(&form, "pushButtonRemove")->isEnabled());
    QVERIFY(child<QPushButton>(&form, "pushButtonAdd")->isEnabled());
    // The password column shows the same six asterisks for each account, so neither a password nor
    // its length can be read from the list.
    QStandardItemModel *model = usersOf(&form);
    for (int row = 0; row < model->rowCount(); ++row)
        QCOMPARE(model->item(row, CFormUsers::ColumnPassword)->text(), QStringLiteral("******"));

    // "Alpha" connects after "Beta" but is expected above it, so the entries are ordered by name
    // and not by time of connection.
    CClientConnection *alpha = connectAdministrator(QStringLiteral("Alpha"));
    QVERIFY(alpha);
    OXT_TRY_COMPARE_WITH_TIMEOUT(comboTexts(combo), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}),
                              kWaitMs);
    // The connection shown stays chosen when another joins.
    QCOMPARE(combo->currentText(), QStringLiteral("Beta"));
    combo->setCurrentIndex(0);
    // An entry's data is the connection's guid(). That is not the interactionGuid(), which the
    // mirror and the rights registry are asked with.
    QCOMPARE(combo->currentData().toUuid(), alpha->guid());
    OXT_TRY_VERIFY_WITH_TIMEOUT(rowOf(&form, QStringLiteral("guest")) >= 0, kWaitMs);

    // The one shown goes: the other is listed; the last goes: nothing is.
    alpha->disconnectFromServer();
    // Only the connection that was shown is gone, so the window has to fall back to the remaining
    // one and not to the placeholder.
    OXT_TRY_COMPARE_WITH_TIMEOUT(comboTexts(combo), QStringList{QStringLiteral("Beta")}, kWaitMs);
    OXT_TRY_VERIFY_WITH_TIMEOUT(rowOf(&form, QStringLiteral("guest")) >= 0, kWaitMs);
    beta->disconnectFromServer();
    OXT_TRY_COMPARE_WITH_TIMEOUT(comboTexts(combo), QStringList{QStringLiteral("No available server connections")},
                              kWaitMs);
    // Rows left over here would be accounts of a server that can no longer be reached.
    QCOMPARE(usersOf(&form)->rowCount(), 0);
    QVERIFY(!child<QPushButton>(&form, "pushButtonAdd")->isEnabled());
}

// ------------------------------------------------------------ add

void tst_FormUsers::addNormalisesTheLoginAndTheNewUserLogsIn()
{
    QVERIFY(connectAdministrator());
    CFormUsers form;
    form.show();
    QVERIFY(listed(&form));
    QString title;
    // Starts with a text the dialog would not show. With a default-constructed string the later
    // comparison with an empty text would pass even if the step had never run.
    QString firstSubdivisionText = QStringLiteral("unset");
    bool masked = false;
    // Capturing by reference works here because the step runs inside the click below, while these
    // locals still exist.
    whenShown<CFormAddChangeUser>([&](CFormAddChangeUser *dialog) {
        title = dialog->windowTitle();
        masked = child<QLineEdit>(dialog, "lineEditPassword")->echoMode() == QLineEdit::Password
              && child<QLineEdit>(dialog, "lineEditConfirmPassword")->echoMode() == QLineEdit::Password;
        // The administrator belongs to no subdivision: the empty choice comes first and is chosen.
        firstSubdivisionText = dialog->findChild<OXTGui::CTreeComboBox *>()->currentText();
        // Blanks and letter case are wrong on purpose: "  iVANOV " is trimmed and brought to
        // "Ivanov", the form the list is checked for further down.
        setText(dialog, "lineEditLogin", QStringLiteral("  iVANOV "));
        // The blanks stand in one field only. Both texts are trimmed to "s3cret" before they are
        // compared, so the dialog accepts them as equal.
        setText(dialog, "lineEditPassword", QStringLiteral(" s3cret "));
        setText(dialog, "lineEditConfirmPassword", QStringLiteral("s3cret"));
        setText(dialog, "lineEditDescription", QStringLiteral(" Crew 4 "));
        grant(dialog, {OperationBrowseArchive, OperationBrowseTrends});
        keepPicture(dialog, QStringLiteral("user-dialog-add"));
        child<QPushButton>(dialog, "pushButtonOk")->click();
    });
    child<QPushButton>(&form, "pushButtonAdd")->click();
    QCOMPARE(title, QStringLiteral("Add user"));
    QVERIFY(masked);
    QCOMPARE(firstSubdivisionText, QString());
    // The row appears when the service has sent the new account back. This wait also guarantees
    // that the row exists for the cell checks below, one of which expects an empty text.
    OXT_TRY_VERIFY_WITH_TIMEOUT(rowOf(&form, QStringLiteral("Ivanov")) >= 0, kWaitMs);
    QCOMPARE(cellOf(&form, QStringLiteral("Ivanov"), CFormUsers::ColumnType), QStringLiteral("Custom type"));
    QCOMPARE(cellOf(&form, QStringLiteral("Ivanov"), CFormUsers::ColumnPassword), QStringLiteral("******"));
    QCOMPARE(cellOf(&form, QStringLiteral("Ivanov"), CFormUsers::ColumnDescription), QStringLiteral("Crew 4"));
    QCOMPARE(cellOf(&form, QStringLiteral("Ivanov"), CFormUsers::ColumnSubdivision), QString());
    keepPicture(&form, QStringLiteral("users-window"));

    // The new user logs in with the trimmed password and holds the rights granted.
    CClientConnection *ivanov = connectAs(QStringLiteral("Ivanov"), QStringLiteral("Ivanov"), QStringLiteral("s3cret"));
    QVERIFY(ivanov);
    // The rights are looked up by the new user's own connection. One operation that was granted
    // and one that was not are checked, so an account holding all rights or none would fail.
    const CInteractionAccountRegistry *rights = CInteractionAccountRegistry::instance();
    QVERIFY(rights->hasAccess(ivanov->interactionGuid(), OperationBrowseTrends));
    QVERIFY(!rights->hasAccess(ivanov->interactionGuid(), OperationEditUsers));

    // The same login in other letters is taken.
    QString refusal;
    // Starts as false, so the check at the end passes only if the step has run and found the
    // dialog still open.
    bool stillOpen = false;
    whenShown<CFormAddChangeUser>([&](CFormAddChangeUser *dialog) {
        setText(dialog, "lineEditLogin", QStringLiteral("ivanov"));
        setText(dialog, "lineEditPassword", QStringLiteral("x"));
        setText(dialog, "lineEditConfirmPassword", QStringLiteral("x"));
        // Armed inside the outer step, because the box opens from within the click on OK while the
        // dialog is still running.
        answerBox(&refusal);
        child<QPushButton>(dialog, "pushButtonOk")->click();
        stillOpen = dialog->isVisible();
        // The refused dialog is still open and has to be closed here, or the click on Add would
        // not return.
        dialog->reject();
    });
    child<QPushButton>(&form, "pushButtonAdd")->click();
    QCOMPARE(refusal, QStringLiteral("User with such login already exits."));
    QVERIFY(stillOpen);
}

// ------------------------------------------------------------ dialog checks

// mode: "add" or "change" (of the guest). Fields: login, password, confirmation.
void tst_FormUsers::dialogRefusals_data()
{
    // An empty "warning" means that the dialog is expected to accept the input. "focused" then
    // stays empty too; otherwise it names the field that should have the focus after the box is
    // closed.
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QString>("focused");
    // The login here is two blanks, which are trimmed away and count as no login at all.
    QTest::newRow("add: no login") << "add" << "  " << "a" << "a" << "Not specified login." << "lineEditLogin";
    QTest::newRow("add: login of the administrator")
        << "add" << " ADMIN" << "a" << "a" << "User with such login already exits." << "lineEditLogin";
    // A password of one blank is trimmed to nothing and matches the empty confirmation, yet a new
    // user has to have a password.
    QTest::newRow("add: no password") << "add" << "Sidorov" << " " << "" << "Not specified password."
                                      << "lineEditPassword";
    QTest::newRow("add: confirmation differs")
        << "add" << "Sidorov" << "a" << "b" << "Confirm password is incorrect." << "lineEditConfirmPassword";
    QTest::newRow("add: confirmation differs in blanks only") << "add" << "Sidorov" << " a " << "a" << "" << "";
    // When an account is changed, two empty password fields mean that the password stays as it is,
    // so this is accepted where adding a user would be refused.
    QTest::newRow("change: no new password") << "change" << "guest" << "" << "" << "" << "";
    // Text in the confirmation alone is taken as an attempt to set a password, so it is not
    // ignored like two empty fields.
    QTest::newRow("change: confirmation only")
        << "change" << "guest" << "" << "a" << "Not specified password." << "lineEditPassword";
    QTest::newRow("change: confirmation differs")
        << "change" << "guest" << "a" << "b" << "Confirm password is incorrect." << "lineEditConfirmPassword";
    QTest::newRow("change: login of another account")
        << "change" << "Admin" << "" << "" << "User with such login already exits." << "lineEditLogin";
    // The only account that matches "GUEST" is the one being edited, so it does not count as
    // taken. The row above has the same shape but matches another account.
    QTest::newRow("change: own login in other letters") << "change" << "GUEST" << "" << "" << "" << "";
}

void tst_FormUsers::dialogRefusals()
{
    QFETCH(QString, mode);
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(QString, warning);
    QFETCH(QString, focused);
    // Connects for the first row, after a failed row, and when the shared connection has been lost
    // in between.
    if (!m_refusalsConnection || m_refusalsConnection->state() != CClientConnection::Connected)
        m_refusalsConnection = connectAdministrator();
    CClientConnection *connection = m_refusalsConnection;
    QVERIFY(connection);
    // A null identifier opens the dialog for a new user, a valid one opens it for that account.
    const QUuid account = mode == QLatin1String("change") ? accountGuid(connection, QStringLiteral("guest")) : QUuid();
    // The dialog is created without the users window. Accepting it sends nothing to the service,
    // so the rows leave no accounts behind and cannot influence each other.
    CFormAddChangeUser dialog(connection->guid(), account);
    dialog.show();
    if (!account.isNull())
        QVERIFY(child<QLineEdit>(&dialog, "lineEditPassword")->text().isEmpty());
    setText(&dialog, "lineEditLogin", login);
    setText(&dialog, "lineEditPassword", password);
    setText(&dialog, "lineEditConfirmPassword", confirmation);
    // Stays empty when no box appears. A single comparison with "warning" then covers both cases:
    // the right text was shown, or nothing was expected.
    QString shown;
    if (!warning.isEmpty())
        answerBox(&shown);
    // Created before the click, since a spy records only signals emitted after its construction.
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    child<QPushButton>(&dialog, "pushButtonOk")->click();
    QCOMPARE(shown, warning);
    QCOMPARE(accepted.count(), warning.isEmpty() ? 1 : 0);
    // After a refusal the cursor should stand in the field to correct. After acceptance the dialog
    // has to hand out the trimmed password.
    if (!warning.isEmpty())
        QCOMPARE(dialog.focusWidget()->objectName(), focused);
    else
        QCOMPARE(dialog.password(), password.trimmed());
}

// ------------------------------------------------------------ change

void tst_FormUsers::changeSendsOnlyWhatChanged()
{
    CClientConnection *connection = connectAdministrator();
    QVERIFY(connection);
    CFormUsers form;
    form.show();
    QVERIFY(listed(&form));
    QVERIFY(addThroughWindow(&form, QStringLiteral("petrov"), QStringLiteral("pw1"), {OperationBrowseTrends}));
    // The identifier stays the same when the login changes, so it can be used to look up the
    // account later in the test.
    const QUuid petrov = accountGuid(connection, QStringLiteral("Petrov"));
    QVERIFY(!petrov.isNull());
    // Records the changed objects that the connections report, which is how the test tells whether
    // an edit caused traffic.
    QSignalSpy changed(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionChangedOXTObject);

    // A description alone: no password asked for, the cell follows the broadcast.
    QString passwordShown = QStringLiteral("unset");
    QString titleShown;
    whenShown<CFormAddChangeUser>([&](CFormAddChangeUser *dialog) {
        titleShown = dialog->windowTitle();
        // The two texts are joined so that one comparison shows both fields to be empty.
        passwordShown = child<QLineEdit>(dialog, "lineEditPassword")->text()
                      + child<QLineEdit>(dialog, "lineEditConfirmPassword")->text();
        setText(dialog, "lineEditDescription", QStringLiteral("Night shift"));
        keepPicture(dialog, QStringLiteral("user-dialog-change"));
        child<QPushButton>(dialog, "pushButtonOk")->click();
    });
    // The Change button works on the selected row. Without this the window's own first selection
    // would be edited.
    selectUser(&form, QStringLiteral("Petrov"));
    child<QPushButton>(&form, "pushButtonChange")->click();
    QCOMPARE(titleShown, QStringLiteral("Change user"));
    QCOMPARE(passwordShown, QString());
    OXT_TRY_COMPARE_WITH_TIMEOUT(cellOf(&form, QStringLiteral("Petrov"), CFormUsers::ColumnDescription),
                              QStringLiteral("Night shift"), kWaitMs);

    // The login in other letters normalises to the same text: nothing is sent.
    changed.clear();
    QString warning;
    whenShown<CFormAddChangeUser>([&](CFormAddChangeUser *dialog) {
        setText(dialog, "lineEditLogin", QStringLiteral("PETROV"));
        child<QPushButton>(dialog, "pushButtonOk")->click();
    });
    selectUser(&form, QStringLiteral("Petrov"));
    child<QPushButton>(&form, "pushButtonChange")->click();
    // Gives a broadcast time to arrive if one had been sent after all; a check straight after the
    // click would prove nothing.
    QTest::qWait(kQuietMs);
    QCOMPARE(changed.count(), 0);
    QVERIFY(rowOf(&form, QStringLiteral("Petrov")) >= 0);

    // A right alone goes as the rights request; the service applies it.
    whenShown<CFormAddChangeUser>([&](CFormAddChangeUser *dialog) {
        // Only this box is checked in addition. The right given when the user was added stays
        // checked, and is verified below to have survived the change.
        grant(dialog, {OperationSetTime});
        child<QPushButton>(dialog, "pushButtonOk")->click();
    });
    selectUser(&form, QStringLiteral("Petrov"));
    child<QPushButton>(&form, "pushButtonChange")->click();
    auto holds = [&](int operation) {
        // The lock is taken anew for each call and released at its end. A lock held across the
        // whole wait could keep out the very update being waited for. An operation without an
        // entry in the access table reads as not granted.
        CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
        const COXTAccount *account = mirror.storage() ? mirror.storage()->accountHolder()->account(petrov) : nullptr;
        return account && account->accessTable() && account->accessTable()->value(operation);
    };
    OXT_TRY_VERIFY_WITH_TIMEOUT(holds(OperationSetTime), kWaitMs);
    QVERIFY(holds(OperationBrowseTrends));
    // The right has arrived in the mirror, yet no changed object was reported, so the rights came
    // in another way than the login and the description do.
    QCOMPARE(changed.count(), 0);

    // A new login and password: the login cell follows, the user logs in with both.
    whenShown<CFormAddChangeUser>([&](CFormAddChangeUser *dialog) {
        setText(dialog, "lineEditLogin", QStringLiteral("petrova"));
        setText(dialog, "lineEditPassword", QStringLiteral("pw2"));
        setText(dialog, "lineEditConfirmPassword", QStringLiteral("pw2"));
        // Saving a new password shows a notice, which has to be answered or the click below would
        // not return.
        answerBox(&warning);
        child<QPushButton>(dialog, "pushButtonOk")->click();
    });
    selectUser(&form, QStringLiteral("Petrov"));
    child<QPushButton>(&form, "pushButtonChange")->click();
    // The service broadcasts the login once it has applied the whole
    // change, the password's hash included.
    OXT_TRY_VERIFY_WITH_TIMEOUT(rowOf(&form, QStringLiteral("Petrova")) >= 0, kWaitMs);
    OXT_TRY_COMPARE_WITH_TIMEOUT(warning, QStringLiteral("The new password has been sent to the server."), kWaitMs);
    // Logging in needs the new login and the new password together, so it proves that both parts
    // of the change were applied.
    QVERIFY(connectAs(QStringLiteral("Petrova"), QStringLiteral("Petrova"), QStringLiteral("pw2")));
}

void tst_FormUsers::passwordOnlyChangeIsAnnounced()
{
    CClientConnection *connection = connectAdministrator();
    QVERIFY(connection);
    CFormUsers form;
    form.show();
    QVERIFY(listed(&form));
    QVERIFY(addThroughWindow(&form, QStringLiteral("kozlov"), QStringLiteral("first"), {OperationBrowseTrends}));
    // Created only after the user was added, so what the service reports about the new account is
    // not counted. The last checks need this count to be zero.
    QSignalSpy changed(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionChangedOXTObject);
    QString notice;
    whenShown<CFormAddChangeUser>([&](CFormAddChangeUser *dialog) {
        setText(dialog, "lineEditPassword", QStringLiteral(" second "));
        setText(dialog, "lineEditConfirmPassword", QStringLiteral("second"));
        answerBox(&notice);
        child<QPushButton>(dialog, "pushButtonOk")->click();
    });
    selectUser(&form, QStringLiteral("Kozlov"));
    child<QPushButton>(&form, "pushButtonChange")->click();
    QCOMPARE(notice, QStringLiteral("The new password has been sent to the server."));
    // The notice says only that it went: the service hashes the password
    // aside first and tells nobody when it is in place. Its answer to a
    // later request of the same connection says so.
    QVERIFY(serviceCaughtUp(connection));
    // The list cannot show whether the password was replaced, since its cell looks the same before
    // and after. Only a login with the new one can.
    QVERIFY(connectAs(QStringLiteral("Kozlov"), QStringLiteral("Kozlov"), QStringLiteral("second")));
    // No record of the password came back, not even to its sender.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(cellOf(&form, QStringLiteral("Kozlov"), CFormUsers::ColumnPassword), QStringLiteral("******"));
}

// ------------------------------------------------------------ context menu

void tst_FormUsers::contextMenuFocusesTheClickedField_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("focused");
    // The password and subdivision columns lead to their own fields. The others, including type
    // and description, put the focus on the login.
    QTest::newRow("user") << int(CFormUsers::ColumnUser) << "lineEditLogin";
    QTest::newRow("type") << int(CFormUsers::ColumnType) << "lineEditLogin";
    QTest::newRow("password") << int(CFormUsers::ColumnPassword) << "lineEditPassword";
    QTest::newRow("subdivision") << int(CFormUsers::ColumnSubdivision) << "treeComboBoxSubdivision";
    QTest::newRow("description") << int(CFormUsers::ColumnDescription) << "lineEditLogin";
}

void tst_FormUsers::contextMenuFocusesTheClickedField()
{
    QFETCH(int, column);
    QFETCH(QString, focused);
    QVERIFY(connectAdministrator());
    CFormUsers form;
    form.show();
    QVERIFY(listed(&form));
    // A custom user, whose subdivision may be chosen.
    if (rowOf(&form, QStringLiteral("Belov")) < 0)
        QVERIFY(addThroughWindow(&form, QStringLiteral("belov"), QStringLiteral("pw"), {}));
    auto *view = child<QTreeView>(&form, "treeViewUsers");
    // The column does not matter for the selection but for the position: the menu is requested at
    // the centre of this very cell.
    const QModelIndex index = selectUser(&form, QStringLiteral("Belov"), column);
    // The cell's rectangle is only a usable position inside the viewport once the cell has been
    // scrolled into view.
    view->scrollTo(index);
    QString shown;
    QStringList visible;
    whenShown<CFormAddChangeUser>([&](CFormAddChangeUser *dialog) {
        // Recorded as soon as the dialog is shown, before anything else can move the focus. The
        // dialog is then rejected, so the account stays as it is for the next rows.
        shown = dialog->focusWidget() ? dialog->focusWidget()->objectName() : QString();
        dialog->reject();
    });
    // Armed before the call, because the menu is open while the slot runs. The step both records
    // the entries offered and picks the one that opens the dialog.
    pickFromMenu(QCoreApplication::translate("Actions", "Change..."), &visible);
    form.slotTreeViewUsersContextMenuRequested(view->visualRect(index).center());
    OXT_TRY_COMPARE_WITH_TIMEOUT(shown, focused, kWaitMs);
    QCOMPARE(visible, (QStringList{QStringLiteral("Add..."), QStringLiteral("Change..."), QStringLiteral("Remove")}));

    // Empty space offers only "Add...".
    visible.clear();
    pickFromMenu(QString(), &visible);
    // Three pixels above the lower edge of the viewport, which is below the last row as long as
    // the list is shorter than the view.
    form.slotTreeViewUsersContextMenuRequested(QPoint(5, view->viewport()->height() - 3));
    QCOMPARE(visible, QStringList{QStringLiteral("Add...")});
}

// ------------------------------------------------------------ remove

void tst_FormUsers::removeRefusesSystemAccountsAndAsks_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<bool>("answerYes");
    QTest::addColumn<bool>("removed");
    const QString system = QStringLiteral("It is impossible to remove user of system type.");
    const QString question = QStringLiteral("Do you really want to remove the user?");
    QTest::newRow("administrator") << CServiceProcess::adminLogin() << system << true << false;
    QTest::newRow("guest") << "guest" << system << true << false;
    // The order of the two "Orlov" rows matters for the data: the cancelled one adds the account
    // and has to leave it in place, the confirmed one finds it and removes it.
    QTest::newRow("custom, cancelled") << "Orlov" << question << false << false;
    QTest::newRow("custom, confirmed") << "Orlov" << question << true << true;
}

void tst_FormUsers::removeRefusesSystemAccountsAndAsks()
{
    QFETCH(QString, login);
    QFETCH(QString, warning);
    QFETCH(bool, answerYes);
    QFETCH(bool, removed);
    QVERIFY(connectAdministrator());
    CFormUsers form;
    form.show();
    QVERIFY(listed(&form));
    // The system accounts are there from the start; the custom one is added only when an earlier
    // row has not left it behind.
    if (login == QLatin1String("Orlov") && rowOf(&form, login) < 0)
        QVERIFY(addThroughWindow(&form, login, QStringLiteral("pw"), {}));
    selectUser(&form, login);
    QString shown;
    // The question begins with "Do" and is answered with Yes or Cancel, while the refusal for
    // system accounts only takes Ok. For "administrator" the text begins with "It", so Ok is
    // pressed even though answerYes is true; for "custom, cancelled" the result is Cancel.
    answerBox(&shown, warning.startsWith(QLatin1String("Do")) && answerYes ? QMessageBox::Yes
                      : warning.startsWith(QLatin1String("Do"))             ? QMessageBox::Cancel
                                                                            : QMessageBox::Ok);
    child<QPushButton>(&form, "pushButtonRemove")->click();
    QCOMPARE(shown, warning);
    // A removed row disappears once the service has confirmed the removal, so that is awaited.
    // Where the account should stay, there is only time to let pass before looking.
    if (removed)
        OXT_TRY_COMPARE_WITH_TIMEOUT(rowOf(&form, login), -1, kWaitMs);
    else
        QTest::qWait(kQuietMs);
    QCOMPARE(rowOf(&form, login) < 0, removed);
}

// ------------------------------------------------------------ editing rules

void tst_FormUsers::dialogEditingRules()
{
    CClientConnection *admin = connectAdministrator();
    QVERIFY(admin);
    const QUuid guest = accountGuid(admin, QStringLiteral("guest"));
    const QUuid administrator = accountGuid(admin, CServiceProcess::adminLogin());
    {
        // The guest, opened by the administrator: editable, but its
        // subdivision and rights are fixed.
        CFormAddChangeUser dialog(admin->guid(), guest);
        QVERIFY(child<QLineEdit>(&dialog, "lineEditLogin")->isEnabled());
        QVERIFY(child<QLineEdit>(&dialog, "lineEditPassword")->isEnabled());
        QVERIFY(child<QLineEdit>(&dialog, "lineEditPassword")->text().isEmpty());
        QVERIFY(!dialog.findChild<OXTGui::CTreeComboBox *>()->isEnabled());
        QVERIFY(!child<QCheckBox>(&dialog, "checkBoxChooseAll")->isEnabled());
        QStandardItemModel *operations = operationsOf(&dialog);
        // The same count is expected further down and in chooseAllFollowsTheBoxes(); a new access
        // operation changes it in all these places.
        QCOMPARE(operations->rowCount(), 18);
        for (int row = 0; row < operations->rowCount(); ++row)
            QVERIFY(!operations->item(row, 1)->isEnabled());
    }
    {
        // The administrator: every right held, so "Choose all" is checked.
        CFormAddChangeUser dialog(admin->guid(), administrator);
        QCOMPARE(checkedBoxes(&dialog), 18);
        QVERIFY(child<QCheckBox>(&dialog, "checkBoxChooseAll")->isChecked());
    }

    // A custom user who may edit users sees the administrator locked and masked.
    CFormUsers form;
    form.show();
    QVERIFY(listed(&form));
    // Added through the administrator's window. The account needs the right to edit users, or the
    // locked fields below could not be told from those of a user who may edit nobody.
    if (rowOf(&form, QStringLiteral("Keeper")) < 0)
        QVERIFY(addThroughWindow(&form, QStringLiteral("keeper"), QStringLiteral("kp"),
                                 {OperationEditUsers, OperationBrowseTrends}));
    CClientConnection *keeper = connectAs(QStringLiteral("Keeper"), QStringLiteral("Keeper"), QStringLiteral("kp"));
    QVERIFY(keeper);
    // The same account as before, now opened over another user's connection: what can be edited
    // depends on who is connected and not only on the account. The identifier is read from that
    // connection's own mirror.
    CFormAddChangeUser locked(keeper->guid(), accountGuid(keeper, CServiceProcess::adminLogin()));
    for (const char *name : {"lineEditLogin", "lineEditPassword", "lineEditConfirmPassword", "lineEditDescription"})
        QVERIFY2(!child<QLineEdit>(&locked, name)->isEnabled(), name);
    QVERIFY(!locked.findChild<OXTGui::CTreeComboBox *>()->isEnabled());
    // Where the password cannot be changed the fields show a mask, whereas the editable guest
    // above has empty fields, ready for a new password.
    QCOMPARE(child<QLineEdit>(&locked, "lineEditPassword")->text(), QStringLiteral("******"));
    QCOMPARE(child<QLineEdit>(&locked, "lineEditConfirmPassword")->text(), QStringLiteral("******"));
    QVERIFY(!locked.isAccountEditable());
    QVERIFY(!locked.isSubdivisionEditable());
}

void tst_FormUsers::chooseAllFollowsTheBoxes()
{
    CClientConnection *admin = connectAdministrator();
    QVERIFY(admin);
    // A null account opens the dialog for a new user, who starts without rights.
    CFormAddChangeUser dialog(admin->guid(), QUuid());
    auto *chooseAll = child<QCheckBox>(&dialog, "checkBoxChooseAll");
    QVERIFY(!chooseAll->isChecked());
    QCOMPARE(checkedBoxes(&dialog), 0);
    QList<int> every;
    // Both ends of the range belong to it, which gives the 18 operations counted below.
    for (int operation = kFirstAccessOperation; operation <= kLastAccessOperation; ++operation)
        every.append(operation);
    grant(&dialog, every);
    QVERIFY(chooseAll->isChecked());
    QStandardItemModel *operations = operationsOf(&dialog);
    // One box out of the 18 is enough to clear "Choose all": 17 remain checked. Which row is taken
    // makes no difference.
    operations->item(3, 1)->setCheckState(Qt::Unchecked);
    QVERIFY(!chooseAll->isChecked());
    QCOMPARE(checkedBoxes(&dialog), 17);
    // The box is unchecked now, so this click checks it and fills in the one missing right, giving
    // 18. The next click unchecks it and clears all of them.
    chooseAll->click();
    QCOMPARE(checkedBoxes(&dialog), 18);
    chooseAll->click();
    QCOMPARE(checkedBoxes(&dialog), 0);
    // The map has an entry for each operation, with false for those not granted, so its size stays
    // 18 even when no right is given.
    QCOMPARE(dialog.accessMap().size(), 18);
    QVERIFY(!dialog.accessMap().values().contains(true));
}

// ------------------------------------------------------------ directory changes

void tst_FormUsers::subdivisionRenameReachesTheList()
{
    CClientConnection *connection = connectAdministrator();
    QVERIFY(connection);
    const QUuid subdivision = firstSubdivision(connection);
    QVERIFY(!subdivision.isNull());
    QString oldName;
    {
        CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
        // The identifier has just been read from the same mirror, so the subdivision is looked up
        // without further checks. The name is copied out and the lock released at the end of the
        // block, before the window needs the mirror.
        oldName = mirror.storage()->system()->stuffHolder()->findSubdivision(subdivision)->name();
    }
    CFormUsers form;
    form.show();
    QVERIFY(listed(&form));
    // A user placed in the subdivision through the dialog's choice.
    whenShown<CFormAddChangeUser>([&](CFormAddChangeUser *dialog) {
        setText(dialog, "lineEditLogin", QStringLiteral("Fedorov"));
        setText(dialog, "lineEditPassword", QStringLiteral("pw"));
        setText(dialog, "lineEditConfirmPassword", QStringLiteral("pw"));
        auto *combo = dialog->findChild<OXTGui::CTreeComboBox *>();
        auto *model = qobject_cast<QStandardItemModel *>(combo->model());
        // Only the top level of the tree is searched, so the subdivision has to be there. Despite
        // its name, SortRole holds the subdivision's identifier.
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, 0).data(CFormAddChangeUser::SortRole).toUuid() == subdivision)
                combo->setCurrentModelIndex(model->index(row, 0));
        }
        child<QPushButton>(dialog, "pushButtonOk")->click();
    });
    child<QPushButton>(&form, "pushButtonAdd")->click();
    // The cell shows the subdivision's name although the dialog's choice is matched by identifier,
    // which is why a rename has to reach this list at all.
    OXT_TRY_COMPARE_WITH_TIMEOUT(cellOf(&form, QStringLiteral("Fedorov"), CFormUsers::ColumnSubdivision), oldName,
                              kWaitMs);
    // Remembered so that the rename can be seen to update the cell in place and not to add or drop
    // a row.
    const int rows = usersOf(&form)->rowCount();

    auto rename = [&](const QString &name) {
        // The scoped pointer keeps ownership: sendMessage() gets a plain pointer, and the message
        // is deleted when the lambda returns.
        QScopedPointer<COXTMessage> message(createChangeMessage(RouteToAllClients, OperationEditDirectories));
        message->appendObject(new COXTChangeInfo(subdivision, 15, 36, name));
        connection->sendMessage(message.data());
    };
    rename(QStringLiteral("Northern field"));
    OXT_TRY_COMPARE_WITH_TIMEOUT(cellOf(&form, QStringLiteral("Fedorov"), CFormUsers::ColumnSubdivision),
                              QStringLiteral("Northern field"), kWaitMs);
    QCOMPARE(usersOf(&form)->rowCount(), rows);
    // Puts the old name back, since the service and its directories stay in use for the tests that
    // follow, and checks that a second rename arrives as well.
    rename(oldName);
    OXT_TRY_COMPARE_WITH_TIMEOUT(cellOf(&form, QStringLiteral("Fedorov"), CFormUsers::ColumnSubdivision), oldName,
                              kWaitMs);
}

// The subdivision is chosen with the mouse, as the operator does: a click
// opens the tree, a click on a row picks it; the user saved with it shows it
// again when the dialog is opened on that user.
void tst_FormUsers::chosenSubdivisionComesBack()
{
    CClientConnection *connection = connectAdministrator();
    QVERIFY(connection);
    const QUuid subdivision = firstSubdivision(connection);
    QVERIFY(!subdivision.isNull());
    QString name;
    {
        CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
        name = mirror.storage()->system()->stuffHolder()->findSubdivision(subdivision)->name();
    }
    CFormUsers form;
    form.show();
    QVERIFY(listed(&form));
    bool opened = false;
    QString picked;
    whenShown<CFormAddChangeUser>([&](CFormAddChangeUser *dialog) {
        setText(dialog, "lineEditLogin", QStringLiteral("Sidorov"));
        setText(dialog, "lineEditPassword", QStringLiteral("pw"));
        setText(dialog, "lineEditConfirmPassword", QStringLiteral("pw"));
        auto *combo = child<OXTGui::CTreeComboBox>(dialog, "treeComboBoxSubdivision");
        QTest::mouseClick(combo, Qt::LeftButton);
        // The result is kept and checked after the dialog has closed. A QVERIFY in here would only
        // leave the lambda, with the modal dialog still open and the click on Add still waiting.
        opened = OXTTest::waitFor([combo]() { return combo->treeView()->isVisible(); }, kWaitMs);
        if (opened) {
            QTreeView *tree = combo->treeView();
            // Searches the whole tree for the identifier and stops at the first hit. value(0)
            // turns an empty result into an invalid index instead of reading past the end of the
            // list.
            const QModelIndex row = tree->model()->match(tree->model()->index(0, 0), CFormAddChangeUser::SortRole,
                                                         QVariant::fromValue(subdivision), 1,
                                                         Qt::MatchRecursive | Qt::MatchExactly)
                                        .value(0);
            // The operator's second click comes after the first one's release.
            QTest::qWait(QApplication::doubleClickInterval() + 100);
            // The rectangle is in viewport coordinates, so the click has to go to the viewport and
            // not to the tree view itself.
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualRect(row).center());
            OXT_CHECK_WAIT(OXTTest::waitFor([tree]() { return !tree->isVisible(); }, kWaitMs),
                           "the subdivision list stayed open after the click on its row");
        }
        // Read after the list has closed, when the choice has been taken over into the combo box.
        picked = combo->currentText();
        child<QPushButton>(dialog, "pushButtonOk")->click();
    });
    child<QPushButton>(&form, "pushButtonAdd")->click();
    QVERIFY(opened);
    QCOMPARE(picked, name);
    OXT_TRY_COMPARE_WITH_TIMEOUT(cellOf(&form, QStringLiteral("Sidorov"), CFormUsers::ColumnSubdivision), name, kWaitMs);

    // Set to a text that is no subdivision's name, so an unopened dialog cannot pass for a correct
    // one.
    QString shown = QStringLiteral("unset");
    QUuid chosen;
    whenShown<CFormAddChangeUser>([&](CFormAddChangeUser *dialog) {
        shown = child<OXTGui::CTreeComboBox>(dialog, "treeComboBoxSubdivision")->currentText();
        // The identifier is compared as well as the text, because the combo box could show the
        // right name while the dialog held another value.
        chosen = dialog->subdivisionGuid();
        dialog->reject();
    });
    selectUser(&form, QStringLiteral("Sidorov"));
    child<QPushButton>(&form, "pushButtonChange")->click();
    QCOMPARE(shown, name);
    QCOMPARE(chosen, subdivision);
}

// The operator opens the subdivision list of a user who has one, the mouse
// passes over the empty row on its way, and the list is closed with Escape:
// the user keeps the subdivision when the dialog is saved.
void tst_FormUsers::subdivisionStaysWhenTheListClosesWithoutAChoice()
{
    CClientConnection *connection = connectAdministrator();
    QVERIFY(connection);
    const QUuid subdivision = firstSubdivision(connection);
    QVERIFY(!subdivision.isNull());
    QString name;
    {
        CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
        name = mirror.storage()->system()->stuffHolder()->findSubdivision(subdivision)->name();
    }
    CFormUsers form;
    form.show();
    QVERIFY(listed(&form));
    whenShown<CFormAddChangeUser>([&](CFormAddChangeUser *dialog) {
        setText(dialog, "lineEditLogin", QStringLiteral("Orlov"));
        setText(dialog, "lineEditPassword", QStringLiteral("pw"));
        setText(dialog, "lineEditConfirmPassword", QStringLiteral("pw"));
        auto *combo = child<OXTGui::CTreeComboBox>(dialog, "treeComboBoxSubdivision");
        auto *model = qobject_cast<QStandardItemModel *>(combo->model());
        // The starting subdivision is set through the model, without the mouse. Choosing it by
        // mouse is covered by chosenSubdivisionComesBack(); this test is about closing the list.
        combo->setCurrentModelIndex(
            model->match(model->index(0, 0), CFormAddChangeUser::SortRole, QVariant::fromValue(subdivision), 1,
                         Qt::MatchRecursive | Qt::MatchExactly)
                .value(0));
        child<QPushButton>(dialog, "pushButtonOk")->click();
    });
    child<QPushButton>(&form, "pushButtonAdd")->click();
    OXT_TRY_COMPARE_WITH_TIMEOUT(cellOf(&form, QStringLiteral("Orlov"), CFormUsers::ColumnSubdivision), name, kWaitMs);

    bool opened = false;
    QString shownAfterEscape;
    QUuid keptAfterEscape;
    whenShown<CFormAddChangeUser>([&](CFormAddChangeUser *dialog) {
        auto *combo = child<OXTGui::CTreeComboBox>(dialog, "treeComboBoxSubdivision");
        QTest::mouseClick(combo, Qt::LeftButton);
        QTreeView *tree = combo->treeView();
        opened = OXTTest::waitFor([tree]() { return tree->isVisible(); }, kWaitMs);
        // The row for "no subdivision" carries a null identifier, so it is found by that and not
        // by its empty text.
        const QModelIndex empty = tree->model()->match(tree->model()->index(0, 0), CFormAddChangeUser::SortRole,
                                                       QVariant::fromValue(QUuid()), 1,
                                                       Qt::MatchRecursive | Qt::MatchExactly)
                                      .value(0);
        const QPoint over = tree->visualRect(empty).center();
        // Sent straight to the viewport with no button held, so it is a hover and not a choice. If
        // the list took over the row under the mouse, closing it would clear the user's
        // subdivision.
        QMouseEvent move(QEvent::MouseMove, over, tree->viewport()->mapToGlobal(over), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &move);
        // Goes to whichever widget has the keyboard focus, as a real key press would, and not to
        // the list directly.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        OXT_CHECK_WAIT(OXTTest::waitFor([tree]() { return !tree->isVisible(); }, kWaitMs),
                       "the subdivision list stayed open after Escape");
        // The text and the identifier are both read before saving, which separates a choice lost
        // on closing the list from one lost on the way to the service.
        shownAfterEscape = combo->currentText();
        keptAfterEscape = dialog->subdivisionGuid();
        // A change beside it tells when the save has come back.
        setText(dialog, "lineEditDescription", QStringLiteral("Crew 9"));
        child<QPushButton>(dialog, "pushButtonOk")->click();
    });
    selectUser(&form, QStringLiteral("Orlov"));
    child<QPushButton>(&form, "pushButtonChange")->click();
    QVERIFY(opened);
    QCOMPARE(shownAfterEscape, name);
    QCOMPARE(keptAfterEscape, subdivision);
    OXT_TRY_COMPARE_WITH_TIMEOUT(cellOf(&form, QStringLiteral("Orlov"), CFormUsers::ColumnDescription),
                              QStringLiteral("Crew 9"), kWaitMs);
    // The description came back with the same save, so a cleared subdivision would be visible by
    // now and no further wait is needed.
    QCOMPARE(cellOf(&form, QStringLiteral("Orlov"), CFormUsers::ColumnSubdivision), name);

    // Opening the dialog once more shows what was stored, independently of the list's cell.
    QString reopened = QStringLiteral("unset");
    whenShown<CFormAddChangeUser>([&](CFormAddChangeUser *dialog) {
        reopened = child<OXTGui::CTreeComboBox>(dialog, "treeComboBoxSubdivision")->currentText();
        dialog->reject();
    });
    selectUser(&form, QStringLiteral("Orlov"));
    child<QPushButton>(&form, "pushButtonChange")->click();
    QCOMPARE(reopened, name);
}

// ------------------------------------------------------------ settings

void tst_FormUsers::headerStatesAreKept()
{
    CClientConnection *connection = connectAdministrator();
    QVERIFY(connection);
    {
        CFormUsers form;
        form.show();
        QVERIFY(listed(&form));
        // listed() has already run the event loop, so the window's settings have been loaded by
        // now and will not overwrite this width.
        child<QTreeView>(&form, "treeViewUsers")->header()->resizeSection(CFormUsers::ColumnType, 123);
        CFormAddChangeUser dialog(connection->guid(), QUuid());
        dialog.show();
        // Lets the event loop run before the width is set, so that the loading of stored settings
        // cannot come later and undo it.
        QTest::qWait(20);
        child<QTreeView>(&dialog, "treeViewOperations")->header()->resizeSection(0, 155);
        // The two windows are closed in different ways, the dialog by rejecting and the list by
        // accepting. The header state has to be stored in both cases.
        dialog.reject();
        form.accept();
    }
    // Read only after the block has destroyed both windows, and from the same files they use, so
    // an empty value means that the state was not stored.
    QSettings users(CFormUsers::formSettingsPath(QStringLiteral("FormUsers")), QSettings::IniFormat);
    QVERIFY(!users.value(QStringLiteral("TreeViewUsers/HeaderState")).toByteArray().isEmpty());
    QSettings operations(CFormUsers::formSettingsPath(QStringLiteral("FormAddChangeUser")), QSettings::IniFormat);
    QVERIFY(!operations.value(QStringLiteral("TreeViewOperations/HeaderState")).toByteArray().isEmpty());
    CFormUsers form;
    form.show();
    // Awaited rather than read at once, because the stored state is applied after the window has
    // been shown.
    OXT_TRY_COMPARE_WITH_TIMEOUT(child<QTreeView>(&form, "treeViewUsers")->header()->sectionSize(CFormUsers::ColumnType),
                              123, kWaitMs);
    CFormAddChangeUser dialog(connection->guid(), QUuid());
    dialog.show();
    OXT_TRY_COMPARE_WITH_TIMEOUT(child<QTreeView>(&dialog, "treeViewOperations")->header()->sectionSize(0), 155,
                              kWaitMs);
}

void tst_FormUsers::operationsShowBothColumnsWhole_data()
{
    OXTTest::addLanguageRows();
}

// The operation names shown whole leave "Access" room for its title and its
// boxes, in the view's own font, in both languages.
void tst_FormUsers::operationsShowBothColumnsWhole()
{
    QFETCH(bool, russian);
    // The translations stay installed for as long as this object lives, so it has to be a named
    // local that lasts to the end of the test.
    const OXTTest::CProgramLanguage language(russian, {"oxtcore_ru", "oxtmanager_ru"});
    QVERIFY(language.loaded());
    // The operation names are translated once, when first asked for.
    OXTCore::COperationHolder::destroyInstance();
    // Runs on each way out, including a failed QVERIFY, so that the next test gets its operation
    // names anew and not in this row's language.
    const auto restore = qScopeGuard([] { OXTCore::COperationHolder::destroyInstance(); });
    // A first opening: no column sized by the operator (nor by another case).
    QSettings(CFormUsers::formSettingsPath(QStringLiteral("FormAddChangeUser")), QSettings::IniFormat).clear();
    CClientConnection *connection = connectAdministrator();
    QVERIFY(connection);
    CFormAddChangeUser dialog(connection->guid(), QUuid());
    dialog.show();
    // The columns are measured against the viewport, whose width is only meaningful once the
    // window is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, OXTTest::kHangMs));
    auto *view = child<QTreeView>(&dialog, "treeViewOperations");
    const QString access = view->model()->headerData(1, Qt::Horizontal).toString();
    QCOMPARE(access, russian ? QStringLiteral("Доступ") : QStringLiteral("Access"));
    // The title is measured in the header's font, the names in the view's font. The title gets two
    // average characters of margin: with the second column starting at 300, a title of 45 and an
    // average character of 7, the viewport has to be at least 300 + 45 + 14 = 359 wide.
    const QFontMetrics metrics = view->header()->fontMetrics();
    QString longest;
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        const QString name = view->model()->index(row, 0).data().toString();
        if (metrics.horizontalAdvance(name) > metrics.horizontalAdvance(longest))
            longest = name;
    }
    // Guards the check below: without any name the required width would be 0 and the first
    // condition would hold for any column.
    QVERIFY(!longest.isEmpty());
    // The names whole, then the title of "Access" whole beside them, inside the view.
    OXT_TRY_VERIFY2_WITH_TIMEOUT(
        view->header()->sectionSize(0) >= view->fontMetrics().horizontalAdvance(longest)
            && view->header()->sectionPosition(1) + metrics.horizontalAdvance(access) + 2 * metrics.averageCharWidth()
                   <= view->viewport()->width(),
        qPrintable(QStringLiteral("%1 needs %2 in %3; \"%4\" from %5 in %6")
                       .arg(longest).arg(view->fontMetrics().horizontalAdvance(longest))
                       .arg(view->header()->sectionSize(0)).arg(access).arg(view->header()->sectionPosition(1))
                       .arg(view->viewport()->width())),
        kWaitMs);
    // Closing the dialog stores its column widths, which is why each row clears the settings file
    // at its start.
    dialog.reject();
}

void tst_FormUsers::usersShowEveryColumnWhole_data()
{
    OXTTest::addScreenRowsInBothLanguages();
}

// The users' list opens with every column as wide as its title and texts,
// all of them inside the view, with no scroll bar, in both languages, on
// the operator's screens (each row on an X server of its size).
void tst_FormUsers::usersShowEveryColumnWhole()
{
    QFETCH(bool, russian);
    QFETCH(QSize, screen);
    // Comes before the connection and the window, since both the layout and the final position
    // check depend on the size of the screen they run on.
    OXT_RUN_ON_XVFB_SCREEN(screen);
    QCOMPARE(QGuiApplication::primaryScreen()->size(), screen);
    const OXTTest::CProgramLanguage language(russian, {"oxtcore_ru", "oxtmanager_ru"});
    QVERIFY(language.loaded());
    // Stored widths would replace the fitted ones; headerStatesAreKept(), for example, leaves a
    // type column of 123 behind.
    QSettings(CFormUsers::formSettingsPath(QStringLiteral("FormUsers")), QSettings::IniFormat).clear();
    QVERIFY(connectAdministrator());
    CFormUsers form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form, kWaitMs));
    QVERIFY(listed(&form));
    auto *view = child<QTreeView>(&form, "treeViewUsers");
    const QHeaderView *header = view->header();
    // The last column by position on screen, which need not have the highest number, because
    // header sections can be moved. Its right edge is where the columns end.
    const int last = header->logicalIndex(header->count() - 1);
    // The settings load, which fits the columns, runs on the first pass of the event loop.
    OXT_TRY_VERIFY2_WITH_TIMEOUT(view->horizontalScrollBar()->maximum() == 0
                                     && header->sectionPosition(last) + header->sectionSize(last)
                                            <= view->viewport()->width(),
                                 qPrintable(QStringLiteral("the columns end at %1 of %2 in a window of %3")
                                                .arg(header->sectionPosition(last) + header->sectionSize(last))
                                                .arg(view->viewport()->width())
                                                .arg(form.width())),
                                 kWaitMs);
    // Collects the columns that are too narrow, so that one failure names them all with their
    // widths.
    QStringList cut;
    for (int column = 0; column < header->count(); ++column) {
        // A column needs the wider of its title and its texts: with a title of 80, texts of 120
        // and a section of 100 it is reported as needing 120 of 100. The cast is there because
        // QTreeView makes sizeHintForColumn() protected while the base class has it public; the
        // call still reaches the tree's own version.
        const int needed = qMax(header->sectionSizeHint(column),
                                static_cast<const QAbstractItemView *>(view)->sizeHintForColumn(column));
        if (header->sectionSize(column) < needed)
            cut.append(QStringLiteral("%1 needs %2 of %3")
                           .arg(view->model()->headerData(column, Qt::Horizontal).toString())
                           .arg(needed)
                           .arg(header->sectionSize(column)));
    }
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));
    // Uses the frame with its title bar and the area left free by panels, so a window that fits
    // its columns by growing beyond the screen fails here.
    QVERIFY(form.screen()->availableGeometry().contains(form.frameGeometry()));
}

// Provides main() with a QApplication, which widgets need. The moc file is included because the
// class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(tst_FormUsers)
#include "tst_formusers.moc"
