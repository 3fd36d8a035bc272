/*
 * Exercises the connection list of a main window, the dialogs reached from it and the password
 * prompt, by typing and clicking as an operator would and then reading back widgets, models and
 * connection objects. One service process is shared by the whole run, while each test row gets its
 * own data folder, window and connection holder. Modal dialogs block the call that opens them, so
 * a test first arms a step with whenShown, answerBox, answerPrompt or pickFromMenu and only then
 * triggers the action. The step runs inside the dialog's event loop and leaves its findings in
 * local variables, which the test compares once the blocking call is back. Tests of a single
 * dialog build it directly and need no window.
 */
#include "builtfolders.h"
#include "programlanguage.h"
#include "eventwait.h"
#include <QAbstractProxyModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>
#include <QtTest>
#include <functional>

#include "hangbound.h"
#include "admin/connectionstree.h"
#include "admin/formaddchangeconnection.h"
#include "admin/formconnections.h"
#include "admin/formconnectionsconfirmpassword.h"
#include "admin/formusers.h"
#include "clientconnection.h"
#include "connectionholder.h"
#include "passwordprotector.h"
#include "platform/folders.h"
#include "modalsteps.h"
#include "serviceprocess.h"
#include "state/frontsystemsregistry.h"
#include "mainwindow/mainform.h"
#include "mainwindow/managerstartup.h"

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTGui::CConnectionsTree;
using OXTGui::CFormAddChangeConnection;
using OXTGui::CFormConnections;
using OXTGui::CFormConnectionsConfirmPassword;
using Form = OXTGui::COXTManagerMainForm;
using namespace OXTTest;

namespace {

// Both are upper limits for waiting on a condition, not fixed delays. They share one value;
// kConnectMs marks the waits for a login to the service, kWaitMs most of the others.
constexpr int kWaitMs = OXTTest::kHangMs;
constexpr int kConnectMs = OXTTest::kHangMs;

// Answers the next password prompt (null: cancel), remembering its action.
void answerPrompt(const QString *password, QString *actionShown = nullptr)
{
    // The password is copied because the step runs later from a timer, when the caller's string
    // need not exist any more. The actionShown pointer is kept as it is, so its target must live
    // until the prompt has been answered.
    const QString typed = password ? *password : QString();
    const bool accept = password != nullptr;
    whenShown<CFormConnectionsConfirmPassword>([typed, accept, actionShown](CFormConnectionsConfirmPassword *prompt) {
        // Read before the click below, which ends the prompt.
        if (actionShown)
            *actionShown = prompt->findChild<QLabel *>(QStringLiteral("labelActionValue"))->text();
        QTest::keyClicks(prompt->findChild<QLineEdit *>(QStringLiteral("lineEditPassword")), typed);
        keepPicture(prompt, QStringLiteral("password-prompt"));
        auto *buttons = prompt->findChild<QDialogButtonBox *>();
        // With a null password nothing has been typed and Cancel is clicked; an empty but non-null
        // password would still click Ok.
        buttons->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    });
}

} // namespace

// The server connections tree, its dialogs and the "Connections" window,
// in the real main window against the real service.
class tst_ConnectionsTree : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the first pair once around the whole class, and init and cleanup around every
    // data row, so two rows of one test share nothing but the service.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // Qt Test calls a slot ending in _data before the test of the same name, to fill the rows that
    // the test reads with QFETCH.
    void promptShowsActionAndTrimsPassword_data();
    void promptShowsActionAndTrimsPassword();
    void clickOnThePromptsNoteLeavesTheTypingInThePassword();
    void dialogPresets();
    void dialogShowsLabelsAndFieldsWhole_data();
    void dialogShowsLabelsAndFieldsWhole();
    void dialogHostCheck_data();
    void dialogHostCheck();
    void dialogRefusals_data();
    void dialogRefusals();
    void timeoutBelowItsMinimumIsRefused();
    void addShowsInBothListsWithTimeoutsInMilliseconds();
    void changeFocusesTheClickedFieldAndReachesTheRunningConnection();
    void passwordGuard_data();
    void passwordGuard();
    void doubleClickTogglesWithTheConnectPrompt();
    void removeAsksThenForgetsTheConnection();
    void connectionsWindowButtonsFollowSelectionAndState();
    void connectionsWindowKeepsItsOwnHeader();
    void usersActionOpensTheUsersWindow();

private:
    // Call this before connectionNamed or sourceRow: it replaces the connection holder and creates
    // the window whose model they read.
    Form *openWindow(bool askPassword = false);
    // Returns null when no connection has that name. The pointer stays usable after a rename, but
    // not after the connection is removed.
    CClientConnection *connectionNamed(const QString &name) const;
    // Row in the window's source model, not in a sorted or filtered view; -1 when the name is
    // missing.
    int sourceRow(const QString &name) const;
    QModelIndex viewIndex(QTreeView *view, const QString &name, int column) const;
    QTreeView *dock() const { return m_window->findChild<QTreeView *>(QStringLiteral("treeViewServerConnections")); }
    CConnectionsTree *dockTree() const;
    void selectRow(QTreeView *view, const QString &name);

    // Owned by this object and replaced for each data row; deleting it removes the folder from
    // disk.
    QTemporaryDir *m_appData = nullptr;
    CServiceProcess *m_service = nullptr;
    // Turns null by itself when the window is destroyed, which cleanup uses to tell that the
    // window has really gone.
    QPointer<Form> m_window;
};

void tst_ConnectionsTree::initTestCase()
{
    // Done before the service starts, because a child process takes over the environment as it is
    // at its start.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    m_service = new CServiceProcess;
    // On a failure here Qt Test runs none of the tests but still calls cleanupTestCase, and the
    // service's log becomes the failure message.
    QVERIFY2(m_service->start(), qPrintable(m_service->log()));
}

void tst_ConnectionsTree::cleanupTestCase()
{
    // The pointer is still null if initTestCase never got as far as creating the service.
    if (m_service)
        m_service->stop();
    delete m_service;
}

void tst_ConnectionsTree::init()
{
    m_appData = new QTemporaryDir;
    // Set before any window or file path is asked for, so that whatever reads APPDATA during the
    // test finds the empty folder of this test.
    qputenv("APPDATA", m_appData->path().toUtf8());
    OXTClient::forgetPasswordKeys();
}

void tst_ConnectionsTree::cleanup()
{
    qDeleteAll(pendingSteps()->children());
    // Dialogs are closed before the main window, topmost first. A failed check can leave several
    // nested, and closing one makes the next the active modal widget.
    while (QWidget *modal = QApplication::activeModalWidget())
        modal->close();
    if (m_window) {
        m_window->close();
        // Closing has to lead to the window's deletion, as nothing here deletes it. A deleteLater
        // is not carried out by ordinary event processing in every case, so the deferred deletions
        // are sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        OXT_TRY_VERIFY_WITH_TIMEOUT(m_window.isNull(), kWaitMs);
    }
    // The shared instances go only after the window that works with them, and the folder goes
    // last, so anything written while closing still has a place to go. The next test then starts
    // with a new holder.
    CClientConnectionHolder::destroyInstance();
    OXTGui::CFrontSystemsRegistry::destroy();
    delete m_appData;
    m_appData = nullptr;
}

// A main window whose only connection, "Service", reaches the test's service.
Form *tst_ConnectionsTree::openWindow(bool askPassword)
{
    // The connection takes the same way as in a normal start: it is put into a holder, saved to
    // the connections file, and the holder is dropped so that the window has to work from the
    // file. The local pointer must not be used after that; tests fetch the loaded object with
    // connectionNamed.
    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    auto *connection = new CClientConnection;
    connection->setName(QStringLiteral("Service"));
    connection->setHost(QStringLiteral("127.0.0.1"));
    connection->setPort(m_service->clientsPort());
    connection->setLogin(CServiceProcess::adminLogin());
    connection->setPassword(CServiceProcess::adminPassword());
    // With true, actions on the connection bring up the password prompt, so the test has to arm
    // answerPrompt before it triggers one.
    connection->setAskPassword(askPassword);
    // Milliseconds, unlike the dialog, whose fields hold seconds: 2000 here is what a 2 in the
    // dialog would give.
    connection->setConnectionTimeout(2000);
    holder->addConnection(connection);
    // The temporary folder starts out empty, so the subfolder has to exist before the file is
    // saved.
    QDir().mkpath(OXTPlatform::managerFolder(QStringLiteral("ManagerData")));
    holder->saveConnections(OXTGui::connectionsFilePath());
    CClientConnectionHolder::destroyInstance();
    m_window = new Form;
    m_window->show();
    return m_window;
}

CClientConnection *tst_ConnectionsTree::connectionNamed(const QString &name) const
{
    // Searches the holder's current list and gives the first match, so a test that renames a
    // connection has to look it up under its new name.
    for (CClientConnection *connection : CClientConnectionHolder::instance()->connections()) {
        if (connection->name() == name)
            return connection;
    }
    return nullptr;
}

// Column 0 of the model holds the connection's name. After a rename the old name gives -1, and
// viewIndex then gives an invalid index.
int tst_ConnectionsTree::sourceRow(const QString &name) const
{
    QStandardItemModel *model = m_window->connectionsModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->item(row, 0)->text() == name)
            return row;
    }
    return -1;
}

// The views show the model through a proxy, so a source row cannot be used in a view directly:
// source row 0 may be displayed elsewhere. The result is invalid if the name is unknown or the
// view has no proxy, and visualRect would then give an empty rectangle.
QModelIndex tst_ConnectionsTree::viewIndex(QTreeView *view, const QString &name, int column) const
{
    auto *proxy = qobject_cast<QAbstractProxyModel *>(view->model());
    const int row = sourceRow(name);
    if (!proxy || row < 0)
        return QModelIndex();
    return proxy->mapFromSource(m_window->connectionsModel()->index(row, column));
}

CConnectionsTree *tst_ConnectionsTree::dockTree() const
{
    return m_window->connectionsTree();
}

void tst_ConnectionsTree::selectRow(QTreeView *view, const QString &name)
{
    // Cleared first because Select only adds to a selection. Only the selection changes; the
    // view's current index stays where it was.
    view->selectionModel()->clearSelection();
    view->selectionModel()->select(viewIndex(view, name, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// ------------------------------------------------------------ prompt

void tst_ConnectionsTree::promptShowsActionAndTrimsPassword_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("text");
    QTest::newRow("connect") << 0 << "Connect";
    QTest::newRow("disconnect") << 1 << "Disconnect";
    QTest::newRow("change") << 2 << "Change";
    QTest::newRow("remove") << 3 << "Remove";
    // One past the last known action and one before the first: both must leave the label empty.
    QTest::newRow("outside") << 4 << "";
    QTest::newRow("negative") << -1 << "";
}

void tst_ConnectionsTree::promptShowsActionAndTrimsPassword()
{
    QFETCH(int, action);
    QFETCH(QString, text);
    CFormConnectionsConfirmPassword prompt;
    // The prompt is never shown here; its setters and the key events work on a hidden dialog too.
    prompt.setAction(action);
    prompt.setConnectionName(QStringLiteral("Field office"));
    QCOMPARE(prompt.windowTitle(), QStringLiteral("Confirm password"));
    QCOMPARE(child<QLabel>(&prompt, "labelActionValue")->text(), text);
    QCOMPARE(child<QLabel>(&prompt, "labelConnectionValue")->text(), QStringLiteral("Field office"));
    auto *edit = child<QLineEdit>(&prompt, "lineEditPassword");
    QCOMPARE(edit->echoMode(), QLineEdit::Password);
    // Blanks are typed on both sides, and password() must drop them: "  secret " comes back as
    // "secret". This is why passwordGuard can accept a password with blanks around it.
    QTest::keyClicks(edit, QStringLiteral("  secret "));
    QCOMPARE(prompt.password(), QStringLiteral("secret"));
    // The size holds for a prompt without a note, since setNote is not called in this test.
    QCOMPARE(prompt.size(), QSize(246, 111));
}

// The note of a refused login names the file of the initial password; the
// operator may click it to select the path, and then types the password.
void tst_ConnectionsTree::clickOnThePromptsNoteLeavesTheTypingInThePassword()
{
    CFormConnectionsConfirmPassword prompt;
    prompt.setAction(CFormConnectionsConfirmPassword::ActionConnect);
    prompt.setConnectionName(QStringLiteral("Local connection"));
    prompt.setNote(QStringLiteral("The service refused the login \"admin\": the connection has no password for it."));
    prompt.show();
    // The window has to be active, not just visible, because QApplication::focusWidget() reports
    // nothing for an inactive application.
    QVERIFY(QTest::qWaitForWindowActive(&prompt, OXTTest::kHangMs));
    auto *edit = child<QLineEdit>(&prompt, "lineEditPassword");
    edit->setFocus();
    OXT_TRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget *>(edit), OXTTest::kHangMs);
    auto *note = child<QLabel>(&prompt, "labelNote");
    QVERIFY(note->isVisible());
    // Hits the note near its left edge, at half its height, where its text is.
    QTest::mouseClick(note, Qt::LeftButton, Qt::NoModifier, QPoint(5, note->height() / 2));
    // The keys go to whichever widget has the focus after the click, not straight to the password
    // field. If the label had taken the focus, the text would miss the field and the last
    // comparison would fail.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("secret"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(prompt.result(), int(QDialog::Accepted));
    QCOMPARE(prompt.password(), QStringLiteral("secret"));
}

// ------------------------------------------------------------ dialog

void tst_ConnectionsTree::dialogPresets()
{
    CFormAddChangeConnection dialog(true);
    QCOMPARE(dialog.name(), QStringLiteral("Connection"));
    // A selected name is replaced by the first key typed, so the operator need not delete the
    // preset.
    QVERIFY(child<QLineEdit>(&dialog, "lineEditName")->hasSelectedText());
    QCOMPARE(dialog.host(), QStringLiteral("127.0.0.1"));
    QCOMPARE(int(dialog.port()), 1335);
    QVERIFY(dialog.askPassword());
    QVERIFY(!dialog.autoConnection());
    QVERIFY(dialog.autoReconnection());
    // In this order: 60 seconds between reconnects, 10 to connect, 10 for an answer, 3 for
    // writing, and 3 attempts to resend, which is a count and not a time.
    QCOMPARE(QList<int>({dialog.reconnectTimeout(), dialog.connectionTimeout(), dialog.waitAnswerTimeout(),
                         dialog.waitWriteDataTimeout(), int(dialog.attemptsOfResendData())}),
             QList<int>({60, 10, 10, 3, 3}));
    QCOMPARE(child<QLineEdit>(&dialog, "lineEditPassword")->echoMode(), QLineEdit::Password);
    QCOMPARE(child<QLineEdit>(&dialog, "lineEditConfirmPassword")->echoMode(), QLineEdit::Password);
    auto *port = child<QSpinBox>(&dialog, "spinBoxPort");
    QCOMPARE(QList<int>({port->minimum(), port->maximum()}), QList<int>({1, 65535}));
    auto *reconnect = child<QSpinBox>(&dialog, "spinBoxReconnectTimeout");
    QCOMPARE(QList<int>({reconnect->minimum(), reconnect->maximum()}), QList<int>({5, 3600}));
    // The flag decides whether address and login can be edited. With false only those fields are
    // locked; name and time-outs stay open, as when a running connection is changed.
    CFormAddChangeConnection locked(false);
    // Looking the fields up as plain QWidget lets one loop take line edits and the spin box alike;
    // the name serves as the failure message.
    for (const char *name : {"lineEditHost", "spinBoxPort", "lineEditLogin", "lineEditPassword",
                             "lineEditConfirmPassword"})
        QVERIFY2(!child<QWidget>(&locked, name)->isEnabled(), name);
    QVERIFY(child<QWidget>(&locked, "lineEditName")->isEnabled());
    QVERIFY(child<QWidget>(&locked, "spinBoxReconnectTimeout")->isEnabled());
}

void tst_ConnectionsTree::dialogShowsLabelsAndFieldsWhole_data()
{
    OXTTest::addLanguageRows();
}

// Every label and check box shows its whole text and every field keeps at
// least its natural width, in the longer Russian wording too.
void tst_ConnectionsTree::dialogShowsLabelsAndFieldsWhole()
{
    QFETCH(bool, russian);
    // Has to outlive the dialog, so the dialog sits in an inner block and is destroyed before the
    // language object.
    const OXTTest::CProgramLanguage language(russian);
    QVERIFY(language.loaded());
    {
        CFormAddChangeConnection dialog(true);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog, OXTTest::kHangMs));
        // Proves that the language really took effect: the English text must be there in the
        // English row and must be gone in the Russian one. Without it the Russian row could pass
        // on English widths.
        QCOMPARE(child<QCheckBox>(&dialog, "checkBoxAskPassword")->text() == QStringLiteral("Ask password"), !russian);
        const QList<QWidget *> widgets = dialog.findChildren<QWidget *>();
        int checked = 0;
        for (QWidget *widget : widgets) {
            const bool text = qobject_cast<QLabel *>(widget) || qobject_cast<QCheckBox *>(widget);
            const bool field = qobject_cast<QLineEdit *>(widget) || qobject_cast<QSpinBox *>(widget);
            // The line edit inside a spin box is skipped, as the spin box sets its width and is
            // measured itself. Hidden widgets are skipped because their width says nothing about
            // the layout.
            if ((!text && !field) || !widget->isVisible() || widget->parentWidget()->inherits("QAbstractSpinBox"))
                continue;
            ++checked;
            // Labels and check boxes both have a "text" property, so one call serves the two
            // types; fields are reported by object name.
            const QString what = text ? widget->property("text").toString() : widget->objectName();
            QVERIFY2(widget->width() >= widget->sizeHint().width(),
                     qPrintable(QStringLiteral("%1: %2 < %3").arg(what).arg(widget->width()).arg(widget->sizeHint().width())));
        }
        // Keeps the loop from passing with nothing measured, for instance if the widgets were
        // hidden or of other types.
        QVERIFY(checked >= 25);
    }
}

void tst_ConnectionsTree::dialogHostCheck_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("accepted");
    // Refused are a name without a dot, capital letters, a number with five parts, a part above
    // 255, and blanks on either side. The check itself does not trim.
    for (const char *host : {"localhost", "server1", "Server.local", "server.Local", "10.0.0.1.5", "256.1.1.1",
                             " 192.168.0.1", "192.168.0.1 "})
        QTest::newRow(host) << QString::fromLatin1(host) << false;
    for (const char *host : {"192.168.0.1", "server.local", "plant-1.site.local", "127.0.0.1"})
        QTest::newRow(host) << QString::fromLatin1(host) << true;
}

void tst_ConnectionsTree::dialogHostCheck()
{
    QFETCH(QString, host);
    QFETCH(bool, accepted);
    QCOMPARE(CFormAddChangeConnection::isAcceptedHost(host), accepted);
}

void tst_ConnectionsTree::dialogRefusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QString>("focused");
    // Each refused row spoils one input and keeps the others valid, so the warning and the focused
    // field can only come from that input. An empty warning marks a row that must be accepted.
    QTest::newRow("blank name") << "   " << "127.0.0.1" << "admin" << "p" << "p"
                                << "Not specified connection name." << "lineEditName";
    QTest::newRow("no host") << "A" << " " << "admin" << "p" << "p" << "Not specified host." << "lineEditHost";
    QTest::newRow("bad host") << "A" << "Server.local" << "admin" << "p" << "p" << "Incorrect host."
                              << "lineEditHost";
    QTest::newRow("no login") << "A" << "127.0.0.1" << " " << "p" << "p" << "Not specified login."
                              << "lineEditLogin";
    // The blank password trims to nothing and so differs from the confirmation "p"; the mismatch
    // is reported, not the missing password.
    QTest::newRow("no password, a confirmation") << "A" << "127.0.0.1" << "admin" << "  " << "p"
                                                 << "Confirm password is incorrect." << "lineEditConfirmPassword";
    QTest::newRow("mismatch") << "A" << "127.0.0.1" << "admin" << "p" << "q" << "Confirm password is incorrect."
                              << "lineEditConfirmPassword";
    // " p" and "p " differ as typed but match once trimmed, and the name " A " must come back as
    // "A".
    QTest::newRow("accepted, trimmed") << " A " << "127.0.0.1" << "admin" << " p" << "p " << "" << "";
    // Kept empty: the service refuses the login, and the refusal asks.
    QTest::newRow("accepted without a password") << "A" << "127.0.0.1" << "admin" << " " << "" << "" << "";
}

void tst_ConnectionsTree::dialogRefusals()
{
    QFETCH(QString, name);
    QFETCH(QString, host);
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(QString, warning);
    QFETCH(QString, focused);
    CFormAddChangeConnection dialog(true);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, OXTTest::kHangMs));
    setText(&dialog, "lineEditName", name);
    setText(&dialog, "lineEditHost", host);
    setText(&dialog, "lineEditLogin", login);
    setText(&dialog, "lineEditPassword", password);
    setText(&dialog, "lineEditConfirmPassword", confirmation);
    QString shown;
    // Armed only where a warning is expected and before the click, because the message box blocks
    // inside click() until it is answered. That is also why the text can be compared right after
    // the click.
    if (!warning.isEmpty())
        answerBox(&shown);
    child<QPushButton>(&dialog, "pushButtonOK")->click();
    QCOMPARE(shown, warning);
    if (warning.isEmpty()) {
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.name(), QStringLiteral("A"));
        // For the row without a password this compares with an empty string: the blank typed is
        // not kept as a password.
        QCOMPARE(dialog.password(), password.trimmed());
        return;
    }
    QVERIFY(dialog.isVisible());
    // Asks the dialog for its own focus widget, which is known even while the window is not
    // active, so waiting for exposure was enough above.
    QCOMPARE(dialog.focusWidget() ? dialog.focusWidget()->objectName() : QString(), focused);
}

// A timeout typed below its minimum stays as typed when the operator moves
// on, and OK says what the field takes instead of keeping the old value.
void tst_ConnectionsTree::timeoutBelowItsMinimumIsRefused()
{
    CFormAddChangeConnection dialog(true);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog, OXTTest::kHangMs));
    setText(&dialog, "lineEditName", QStringLiteral("A"));
    setText(&dialog, "lineEditHost", QStringLiteral("127.0.0.1"));
    setText(&dialog, "lineEditLogin", QStringLiteral("admin"));
    setText(&dialog, "lineEditPassword", QStringLiteral("p"));
    setText(&dialog, "lineEditConfirmPassword", QStringLiteral("p"));
    auto *timeout = child<QSpinBox>(&dialog, "spinBoxReconnectTimeout");
    timeout->setFocus();
    OXT_TRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget *>(timeout), OXTTest::kHangMs);
    timeout->selectAll();
    // 3 lies below the minimum of 5 but could be the start of a valid number such as 30, so the
    // spin box lets it be typed.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("3"));
    // Leaving the field is the moment when a spin box normally corrects an incomplete value, which
    // would bring back the preset 60. The text must still be 3 after it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QString shown;
    answerBox(&shown);
    child<QPushButton>(&dialog, "pushButtonOK")->click();
    QCOMPARE(shown, QStringLiteral("Enter a value from 5 to 3600."));
    QVERIFY(dialog.isVisible());
    QCOMPARE(timeout->text(), QStringLiteral("3"));
    QCOMPARE(dialog.focusWidget(), static_cast<QWidget *>(timeout));
    // Works only if the refusal left the old text selected. Otherwise the 3 would remain and give
    // 330 or 303, both within 5 to 3600 and accepted, and only the last comparison would notice.
    QTest::keyClicks(dialog.focusWidget(), QStringLiteral("30"));
    child<QPushButton>(&dialog, "pushButtonOK")->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.reconnectTimeout(), 30);
}

// ------------------------------------------------------------ tree

void tst_ConnectionsTree::addShowsInBothListsWithTimeoutsInMilliseconds()
{
    openWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_window, OXTTest::kHangMs));
    bool added = false;
    // The steps are nested like the dialogs: the connections window's step arms the next one and
    // then clicks Add. Locals may be captured by reference, since trigger() below does not return
    // until the connections window is closed.
    whenShown<CFormConnections>([&](CFormConnections *form) {
        auto *view = child<QTreeView>(form, "treeViewConnections");
        // The form and view pointers are captured by value, because they are locals of the
        // enclosing step and not of the test.
        whenShown<CFormAddChangeConnection>([&, form, view](CFormAddChangeConnection *dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Add connection"));
            setText(dialog, "lineEditName", QStringLiteral(" Field office "));
            setText(dialog, "lineEditHost", QStringLiteral("10.1.2.3"));
            setText(dialog, "lineEditLogin", QStringLiteral("operator"));
            setText(dialog, "lineEditPassword", QStringLiteral("pw"));
            setText(dialog, "lineEditConfirmPassword", QStringLiteral("pw"));
            // All five numbers differ, so two fields mixed up on the way to the connection would
            // show in the comparisons below.
            child<QSpinBox>(dialog, "spinBoxReconnectTimeout")->setValue(7);
            child<QSpinBox>(dialog, "spinBoxConnectionTimeout")->setValue(4);
            child<QSpinBox>(dialog, "spinBoxWaitAnswerTimeout")->setValue(5);
            child<QSpinBox>(dialog, "spinBoxWaitWriteDataTimeout")->setValue(2);
            child<QSpinBox>(dialog, "spinBoxAttemptsOfResendData")->setValue(9);
            keepPicture(dialog, QStringLiteral("connection-dialog"));
            child<QPushButton>(dialog, "pushButtonOK")->click();
            // Queued, so that the add dialog can end and the row can appear before the list is
            // read. With the form as context the call is dropped if the form is destroyed first.
            QTimer::singleShot(0, form, [&, form, view]() {
                // The new row is selected in the window's own list.
                const QModelIndexList rows = view->selectionModel()->selectedRows(0);
                added = rows.size() == 1 && rows.first().data().toString() == QStringLiteral("Field office");
                keepPicture(form, QStringLiteral("connections-window"));
                child<QPushButton>(form, "pushButtonClose")->click();
            });
        });
        // Blocks until the add dialog is closed, so its step had to be armed beforehand.
        child<QPushButton>(form, "pushButtonAddConnection")->click();
    });
    // The action is found by its translated text; if none matches, the pointer stays null and the
    // test stops before using it.
    const QList<QAction *> actions = m_window->findChildren<QAction *>();
    QAction *configure = nullptr;
    for (QAction *action : actions) {
        if (action->text() == QCoreApplication::translate("Actions", "Configurate connections..."))
            configure = action;
    }
    QVERIFY(configure);
    configure->trigger();
    // Stays false if either dialog never came up, so this also shows that the nested steps ran.
    QVERIFY(added);
    CClientConnection *connection = connectionNamed(QStringLiteral("Field office"));
    QVERIFY(connection);
    // Seconds become milliseconds on the way: 7 typed is 7000 here and 4 is 4000. The number of
    // attempts, 9, is passed on unscaled.
    QCOMPARE(connection->reconnectTimeout(), 7000u);
    QCOMPARE(connection->connectionTimeout(), 4000u);
    QCOMPARE(connection->waitAnswerTimeout(), 5000u);
    QCOMPARE(connection->waitWriteDataTimeout(), 2000u);
    QCOMPARE(int(connection->attemptsOfResendData()), 9);
    QCOMPARE(connection->password(), QStringLiteral("pw"));
    // These two were not touched in the dialog, so they show that its presets reach the new
    // connection.
    QVERIFY(connection->askPassword());
    QVERIFY(connection->autoReconnection());
    // The dock shows the same row.
    const int row = sourceRow(QStringLiteral("Field office"));
    QVERIFY(row >= 0);
    QStandardItemModel *model = m_window->connectionsModel();
    QCOMPARE(model->item(row, 1)->text(), QStringLiteral("Disconnected"));
    QCOMPARE(model->item(row, 2)->text(), QStringLiteral("10.1.2.3"));
    QCOMPARE(model->item(row, 4)->text(), QStringLiteral("operator"));
    QVERIFY(viewIndex(dock(), QStringLiteral("Field office"), 0).isValid());
}

namespace {

// Gives the object name of the field that has the focus within the dialog, or an empty string if
// there is none. The inner line edit of a spin box counts as the spin box, so a test can expect
// "spinBoxPort".
QString focusedName(QWidget *dialog)
{
    QWidget *focused = dialog->focusWidget();
    // A spin box focuses its line edit.
    if (focused && qobject_cast<QSpinBox *>(focused->parentWidget()))
        focused = focused->parentWidget();
    return focused ? focused->objectName() : QString();
}

} // namespace

void tst_ConnectionsTree::changeFocusesTheClickedFieldAndReachesTheRunningConnection()
{
    openWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_window, OXTTest::kHangMs));
    QTreeView *view = dock();
    // Kept through both renames below: the dialog changes this very object, so its name() can be
    // waited on.
    CClientConnection *connection = connectionNamed(QStringLiteral("Service"));
    QStandardItemModel *model = m_window->connectionsModel();
    // Disconnected: the port cell focuses the port.
    QString focused;
    // Armed before the menu step, yet it runs after it. The two do not get in each other's way, as
    // this one looks for a modal dialog and the other for a popup.
    whenShown<CFormAddChangeConnection>([&](CFormAddChangeConnection *dialog) {
        focused = focusedName(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Change connection"));
        child<QSpinBox>(dialog, "spinBoxWaitAnswerTimeout")->setValue(20);
        setText(dialog, "lineEditName", QStringLiteral("Service 2"));
        child<QPushButton>(dialog, "pushButtonOK")->click();
    });
    QStringList visible;
    // A right click selects the row it is on.
    selectRow(view, QStringLiteral("Service"));
    pickFromMenu(QStringLiteral("Change connection..."), &visible);
    // Column 3 is the port. The cell under the pointer decides which field the dialog focuses, so
    // the position matters and not just the row.
    const QRect port = view->visualRect(viewIndex(view, QStringLiteral("Service"), 3));
    // Emitting the signal stands in for a right click; the point is in viewport coordinates, the
    // same as those of visualRect.
    emit view->customContextMenuRequested(port.center());
    // Has to be waited for: pickFromMenu closes the menu first and triggers the chosen action from
    // a zero timer, so the emit may return before the change is made.
    OXT_TRY_COMPARE_WITH_TIMEOUT(connection->name(), QStringLiteral("Service 2"), kWaitMs);
    // Hidden actions are not listed, so the first entry shows that "Connect" is offered for a
    // connection that is down.
    QCOMPARE(visible, QStringList({"Connect", "Add connection...", "Change connection...", "Remove connection"}));
    QCOMPARE(focused, QStringLiteral("spinBoxPort"));
    QCOMPARE(connection->waitAnswerTimeout(), 20000u);
    QCOMPARE(model->item(0, 0)->text(), QStringLiteral("Service 2"));

    // Connected: address fields locked, the name focused, the state cell kept,
    // and the new time-out is the running connection's at once.
    connection->connectToServer();
    OXT_TRY_COMPARE_WITH_TIMEOUT(connection->state(), CClientConnection::Connected, kConnectMs);
    // Waited for apart from the state itself, as the model's cell may follow the connection a
    // little later.
    OXT_TRY_COMPARE_WITH_TIMEOUT(model->item(0, 1)->text(), QStringLiteral("Connected"), kWaitMs);
    bool hostLocked = false;
    whenShown<CFormAddChangeConnection>([&](CFormAddChangeConnection *dialog) {
        // The port cell is clicked again, but the port is locked now, so the focus is expected on
        // the name.
        focused = focusedName(dialog);
        hostLocked = !child<QWidget>(dialog, "lineEditHost")->isEnabled();
        setText(dialog, "lineEditName", QStringLiteral("Service 3"));
        child<QSpinBox>(dialog, "spinBoxWaitAnswerTimeout")->setValue(30);
        child<QPushButton>(dialog, "pushButtonOK")->click();
    });
    // pickFromMenu appends to the list, so the entries of the first menu have to go.
    visible.clear();
    pickFromMenu(QStringLiteral("Change connection..."), &visible);
    // The row is looked up under its new name; "Service" would give an invalid index by now.
    emit view->customContextMenuRequested(view->visualRect(viewIndex(view, QStringLiteral("Service 2"), 3)).center());
    OXT_TRY_COMPARE_WITH_TIMEOUT(connection->name(), QStringLiteral("Service 3"), kWaitMs);
    QCOMPARE(visible.first(), QStringLiteral("Disconnect"));
    QCOMPARE(focused, QStringLiteral("lineEditName"));
    QVERIFY(hostLocked);
    QCOMPARE(connection->waitAnswerTimeout(), 30000u);
    // The change must not have dropped the link: the connection is still up, with the new answer
    // time-out of 30 seconds already in force.
    QCOMPARE(connection->state(), CClientConnection::Connected);
    QCOMPARE(model->item(0, 1)->text(), QStringLiteral("Connected"));
    connection->disconnectFromServer();
    OXT_TRY_COMPARE_WITH_TIMEOUT(connection->state(), CClientConnection::Disconnected, kWaitMs);
}

void tst_ConnectionsTree::passwordGuard_data()
{
    // "ask" turns the prompt on, "cancel" makes the test cancel it, "proceeds" says whether the
    // change dialog must open. Cancelling gives neither a dialog nor a warning, while a wrong
    // password gives the warning.
    QTest::addColumn<bool>("ask");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("proceeds");
    QTest::addColumn<QString>("warning");
    QTest::newRow("no prompt") << false << "" << false << true << "";
    QTest::newRow("right, blanks around") << true << (QStringLiteral("  ") + CServiceProcess::adminPassword() + " ")
                                          << false << true << "";
    QTest::newRow("wrong") << true << "nope" << false << false << "Incorrect password. Access denied.";
    QTest::newRow("cancelled") << true << "" << true << false << "";
}

// Change, then Disconnect on a disconnected connection, through the guard.
void tst_ConnectionsTree::passwordGuard()
{
    QFETCH(bool, ask);
    QFETCH(QString, typed);
    QFETCH(bool, cancel);
    QFETCH(bool, proceeds);
    QFETCH(QString, warning);
    openWindow(ask);
    QVERIFY(QTest::qWaitForWindowExposed(m_window, OXTTest::kHangMs));
    selectRow(dock(), QStringLiteral("Service"));
    QString action;
    // The prompt comes first, then either the warning or the change dialog. Each step waits for
    // its own type of window, so all can be armed together before the trigger.
    if (ask)
        answerPrompt(cancel ? nullptr : &typed, &action);
    QString shown;
    if (!warning.isEmpty())
        answerBox(&shown);
    bool opened = false;
    if (proceeds) {
        whenShown<CFormAddChangeConnection>([&](CFormAddChangeConnection *dialog) {
            opened = true;
            child<QPushButton>(dialog, "pushButtonCancel")->click();
        });
    }
    // Returns only after the prompt and whatever followed it are closed, so the results can be
    // compared without waiting.
    dockTree()->action(CConnectionsTree::ActionChange)->trigger();
    QCOMPARE(opened, proceeds);
    QCOMPARE(shown, warning);
    // Stays empty when no prompt is expected, as no step was armed to fill it.
    QCOMPARE(action, ask ? QStringLiteral("Change") : QString());
    // Disconnect on a disconnected connection asks nothing.
    dockTree()->slotDisconnect();
    QVERIFY(!QApplication::activeModalWidget());
    // Adding never asks.
    bool addOpened = false;
    whenShown<CFormAddChangeConnection>([&](CFormAddChangeConnection *dialog) {
        addOpened = true;
        child<QPushButton>(dialog, "pushButtonCancel")->click();
    });
    dockTree()->slotAddConnection();
    QVERIFY(addOpened);
    // A cancelled add leaves the list as it was, with just the connection from openWindow.
    QCOMPARE(m_window->connectionsModel()->rowCount(), 1);
}

void tst_ConnectionsTree::doubleClickTogglesWithTheConnectPrompt()
{
    openWindow(true);
    QVERIFY(QTest::qWaitForWindowExposed(m_window, OXTTest::kHangMs));
    QTreeView *view = dock();
    CClientConnection *connection = connectionNamed(QStringLiteral("Service"));
    const QString password = CServiceProcess::adminPassword();
    QString action;
    answerPrompt(&password, &action);
    // The host cell in viewport coordinates, which is why the mouse events below go to the
    // viewport and not to the view.
    const QPoint host = view->visualRect(viewIndex(view, QStringLiteral("Service"), 2)).center();
    // An item view accepts a double click only on the item that was pressed before it, so a plain
    // click has to come first.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, host);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, host);
    OXT_TRY_COMPARE_WITH_TIMEOUT(connection->state(), CClientConnection::Connected, kConnectMs);
    QCOMPARE(action, QStringLiteral("Connect"));
    // Emptied so that the text from the first prompt cannot satisfy the second check.
    action.clear();
    answerPrompt(&password, &action);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, host);
    OXT_TRY_COMPARE_WITH_TIMEOUT(connection->state(), CClientConnection::Disconnected, kWaitMs);
    // The expected text is the same in both directions: a double click that disconnects also asks
    // under "Connect".
    QCOMPARE(action, QStringLiteral("Connect"));
}

void tst_ConnectionsTree::removeAsksThenForgetsTheConnection()
{
    openWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_window, OXTTest::kHangMs));
    CClientConnection *connection = connectionNamed(QStringLiteral("Service"));
    // Taken while the connection still exists; after the removal its pointer must not be used, and
    // the id is what the holder and the file are searched for.
    const QUuid guid = connection->guid();
    connection->connectToServer();
    OXT_TRY_COMPARE_WITH_TIMEOUT(connection->state(), CClientConnection::Connected, kConnectMs);
    selectRow(dock(), QStringLiteral("Service"));
    QString shown;
    // Cancel must leave the row in place. The connection is up at this point, so the second call
    // removes a running one.
    answerBox(&shown, QMessageBox::Cancel);
    dockTree()->slotRemoveConnection();
    QCOMPARE(shown, QStringLiteral("Do you really want to remove the connection?"));
    QCOMPARE(m_window->connectionsModel()->rowCount(), 1);
    answerBox(nullptr, QMessageBox::Yes);
    dockTree()->slotRemoveConnection();
    QCOMPARE(m_window->connectionsModel()->rowCount(), 0);
    QVERIFY(!CClientConnectionHolder::instance()->getConnection(guid));
    // The saved file no longer lists it.
    m_window->saveConnectionsAndFrontSystems();
    QFile file(OXTGui::connectionsFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Searched without braces, so the id would be found whether or not the file writes it with
    // them.
    QVERIFY(!file.readAll().contains(guid.toString(QUuid::WithoutBraces).toUtf8()));
    // With no rows the menu offers only adding.
    QStringList visible;
    // The empty text is not the name of any entry, so the menu is only listed and closed, and
    // nothing is triggered.
    pickFromMenu(QString(), &visible);
    emit dock()->customContextMenuRequested(QPoint(5, 5));
    OXT_TRY_VERIFY_WITH_TIMEOUT(!visible.isEmpty(), kWaitMs);
    QCOMPARE(visible, QStringList({"Add connection..."}));
}

void tst_ConnectionsTree::connectionsWindowButtonsFollowSelectionAndState()
{
    openWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_window, OXTTest::kHangMs));
    CClientConnection *connection = connectionNamed(QStringLiteral("Service"));
    // Shown without exec(), so the test keeps control and needs no armed steps. It works on the
    // same model as the dock.
    CFormConnections form(m_window->connectionsModel(), m_window);
    form.show();
    auto *change = child<QPushButton>(&form, "pushButtonChangeConnection");
    auto *toggle = child<QPushButton>(&form, "pushButtonConnectDisconnect");
    auto *remove = child<QPushButton>(&form, "pushButtonRemoveConnection");
    // The test selects nothing itself: the buttons become enabled because the window comes up with
    // a row selected.
    OXT_TRY_VERIFY_WITH_TIMEOUT(change->isEnabled(), kWaitMs);
    QVERIFY(toggle->isEnabled() && remove->isEnabled());
    QCOMPARE(form.windowTitle(), QStringLiteral("Connections"));
    QCOMPARE(toggle->text(), QStringLiteral("Connect"));
    // No prompt is armed, because openWindow was called without the password question.
    toggle->click();
    OXT_TRY_COMPARE_WITH_TIMEOUT(connection->state(), CClientConnection::Connected, kConnectMs);
    OXT_TRY_COMPARE_WITH_TIMEOUT(toggle->text(), QStringLiteral("Disconnect"), kWaitMs);
    keepPicture(&form, QStringLiteral("connections-window-connected"));
    // The dock shows the state the window caused.
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_window->connectionsModel()->item(0, 1)->text(), QStringLiteral("Connected"), kWaitMs);
    toggle->click();
    OXT_TRY_COMPARE_WITH_TIMEOUT(toggle->text(), QStringLiteral("Connect"), kWaitMs);
    // Compared without waiting: once the button offers "Connect" again, the connection must
    // already be down.
    QCOMPARE(connection->state(), CClientConnection::Disconnected);
    auto *view = child<QTreeView>(&form, "treeViewConnections");
    view->selectionModel()->clearSelection();
    // All three buttons act on the selected connection, so none may stay enabled without a
    // selection.
    QVERIFY(!change->isEnabled() && !toggle->isEnabled() && !remove->isEnabled());
    form.accept();
}

void tst_ConnectionsTree::connectionsWindowKeepsItsOwnHeader()
{
    openWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_window, OXTTest::kHangMs));
    {
        // The block destroys the first window before the settings are read, so its header state
        // has been written by then.
        CFormConnections form(m_window->connectionsModel(), m_window);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form, OXTTest::kHangMs));
        // A width chosen to be told apart from the others; column 2 is followed through saving,
        // the second window and the dock.
        child<QTreeView>(&form, "treeViewConnections")->header()->resizeSection(2, 211);
        form.accept();
    }
    QSettings settings(CFormConnections::formSettingsPath(QStringLiteral("FormConnections")), QSettings::IniFormat);
    QVERIFY(!settings.value(QStringLiteral("TreeViewConnections/HeaderState")).toByteArray().isEmpty());
    CFormConnections again(m_window->connectionsModel(), m_window);
    again.show();
    auto *header = child<QTreeView>(&again, "treeViewConnections")->header();
    OXT_TRY_COMPARE_WITH_TIMEOUT(header->sectionSize(2), 211, kWaitMs);
    // Both views show the same model, but the resize must stay with the connections window.
    QVERIFY(dock()->header()->sectionSize(2) != 211);
    again.accept();
}

// "Users..." runs the users window modally over the main window, on the
// connected service.
void tst_ConnectionsTree::usersActionOpensTheUsersWindow()
{
    openWindow();
    CClientConnection *connection = connectionNamed(QStringLiteral("Service"));
    QVERIFY(connection);
    connection->connectToServer();
    OXT_TRY_COMPARE_WITH_TIMEOUT(connection->state(), CClientConnection::Connected, kConnectMs);
    QString title;
    QWidget *parent = nullptr;
    QString connectionShown;
    int rows = 0;
    // All values are read inside the step, because the form may not be used once its window is
    // closed. The locals captured by reference stay alive, since trigger() below blocks until
    // then.
    whenShown<OXTGui::CFormUsers>([&](OXTGui::CFormUsers *form) {
        title = form->windowTitle();
        parent = form->parentWidget();
        connectionShown = form->findChild<QComboBox *>(QStringLiteral("comboBoxServerConnections"))->currentText();
        rows = form->findChild<QTreeView *>(QStringLiteral("treeViewUsers"))->model()->rowCount();
        child<QPushButton>(form, "pushButtonClose")->click();
    });
    m_window->action(Form::ActionUsers)->trigger();
    QCOMPARE(title, QStringLiteral("Users"));
    // Only the address is compared; the parent pointer is never followed.
    QCOMPARE(parent, m_window.data());
    QCOMPARE(connectionShown, QStringLiteral("Service"));
    QVERIFY(rows >= 2);
    QVERIFY(!QApplication::activeModalWidget());
}

// Creates the application object and runs the private slots in the order of their declaration. The
// generated file is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
QTEST_MAIN(tst_ConnectionsTree)
#include "tst_connectionstree.moc"
