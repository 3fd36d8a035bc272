/*
 * Drives the manager's main window as an operator would and checks what it shows, what it connects
 * and what it writes. A case usually saves connections to disk with writeConnections(), opens the
 * window so that it loads them, and calls autoConnect() or clicks in the tree. It then polls both
 * the connection's own state and the text in its row. Prompts and warnings can block in a modal
 * loop, so timers or steps that answer them are set up before the call that opens them. One
 * service process is shared by the cases, and a case that stops it starts it again.
 */
#include "eventwait.h"
#include <QAbstractProxyModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QPushButton>
#include <QSettings>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>
#include <QtTest>

#include "hangbound.h"
#include "builtfolders.h"
#include "admin/formserversettings.h"
#include "admin/formupdate.h"
#include "clientconnection.h"
#include "connectionholder.h"
#include "mirrorlocker.h"
#include "modalsteps.h"
#include "model/system.h"
#include "connectionsettings.h"
#include "model/jsongraph.h"
#include "passwordprotector.h"
#include "platform/folders.h"
#include "mainwindowfixture.h"
#include "serviceprocess.h"
#include "soundoutput.h"
#include "state/frontsystemsregistry.h"
#include "talkingpeers.h"
#include "mainwindow/mainform.h"
#include "mainwindow/managerstartup.h"
#include "admin/adminwindows.h"
#include "admin/downloader.h"
#include "admin/connectionstree.h"
#include "admin/formaddchangeconnection.h"
#include "admin/formconnectionsconfirmpassword.h"
#include "video/formvideoarchive.h"
#include "widgets/popupnotification.h"

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTGui::COXTManagerMainForm;
using Form = COXTManagerMainForm;

namespace {

// Bounds for polled waits, not pauses: a passing wait ends when its condition becomes true.
constexpr int kWaitMs = OXTTest::kHangMs;
// A connect over loopback to a freshly started service on a loaded machine.
constexpr int kConnectMs = OXTTest::kHangMs;

// One saved connection. The cases fill it by position, as in {name, host, port, password, true,
// false, true, 1000}, so swapping two of the bool fields would still compile and change what the
// cases test. Trailing fields that are left out keep the defaults below.
struct SConnectionEntry
{
    QString name;
    QString host;
    quint16 port = 0;
    QString password;
    bool autoConnection = false;
    bool askPassword = false;
    bool autoReconnection = false;
    // In milliseconds: a value of 4000 is shown in the row as 4 seconds.
    quint32 reconnectTimeout = 1000;
};

// Only visible boxes count, so one that was closed but not yet deleted is not reported again.
QList<QMessageBox *> messageBoxes()
{
    QList<QMessageBox *> boxes;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            boxes.append(box);
    }
    return boxes;
}

// Joins title and text, as in "Warning | Incorrect password. Access denied.", so one comparison
// checks both as well as the number of boxes.
QStringList messageBoxTexts()
{
    QStringList texts;
    for (QMessageBox *box : messageBoxes())
        texts.append(box->windowTitle() + QStringLiteral(" | ") + box->text());
    return texts;
}

// Clicks OK instead of hiding the box, so that whatever waits for the answer goes on. It expects
// boxes with an OK button, because button() returns null for one that is absent.
void closeMessageBoxes()
{
    for (QMessageBox *box : messageBoxes())
        box->button(QMessageBox::Ok)->click();
}

// Returns the first visible prompt, or null while there is none. The timers in the cases rely on
// the null to keep polling until the prompt appears.
OXTGui::CFormConnectionsConfirmPassword *passwordPrompt()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *prompt = qobject_cast<OXTGui::CFormConnectionsConfirmPassword *>(widget);
            prompt && prompt->isVisible())
            return prompt;
    }
    return nullptr;
}

// Left to right as shown, so comparing the list checks the order of the tabs along with which ones
// are open.
QStringList tabTitles(Form *window)
{
    auto *tabs = window->findChild<QTabWidget *>(QStringLiteral("tabWidgetMain"));
    QStringList titles;
    for (int index = 0; index < tabs->count(); ++index)
        titles.append(tabs->tabText(index));
    return titles;
}

// Null when no menu has exactly this title; the cases check the result before they look for
// entries in it.
QMenu *menuTitled(Form *window, const QString &title)
{
    for (QAction *action : window->menuBar()->actions()) {
        if (action->text() == title)
            return action->menu();
    }
    return nullptr;
}

// The entries of a menu by their texts, separators left out.
QAction *entry(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (!action->isSeparator() && action->text() == text)
            return action;
    }
    return nullptr;
}

// The clear passwords of the Connections file on disk, by connection name,
// read as the manager reads the file; a password written in the clear reads
// "<in the clear>".
QMap<QString, QString> storedPasswords()
{
    QFile file(OXTGui::connectionsFilePath());
    // A file that cannot be opened, like one that cannot be parsed, gives an empty map. A caller
    // that must tell a missing record from an empty password passes a default to value().
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray document = file.readAll();
    QScopedPointer<OXTClient::COXTConnectionHolderCore> holder(
        OXTCore::objectFromJsonAs<OXTClient::COXTConnectionHolderCore>(document, OXTCore::ReadCallAfterDeserialize));
    QMap<QString, QString> passwords;
    if (!holder)
        return passwords;
    for (OXTClient::COXTConnectionCore *record : holder->connectionsMap()) {
        // The decoded password is searched for in the raw file, and finding it there means it was
        // written unprotected. An empty password is left out of the search, because every document
        // contains the empty string.
        const QString clear = record->getPassword();
        passwords.insert(record->name(), !clear.isEmpty() && document.contains(clear.toUtf8())
                                             ? QStringLiteral("<in the clear>")
                                             : clear);
    }
    // The records are freed by hand before the scoped pointer deletes the holder. Names and
    // passwords have been copied into the result by then.
    qDeleteAll(holder->connectionsMap());
    return passwords;
}

} // namespace

// Needed for the QList<SConnectionEntry> test column: Qt registers a list by itself once the
// element type is declared. The macro has to stand outside any namespace, hence its place after
// the unnamed one.
Q_DECLARE_METATYPE(SConnectionEntry)

// The main window against the real service: its frame and settings, the
// server-connections dock, auto-connect, the reconnect countdown, the
// server dropping its connections, and the files written on exit.
class tst_MainForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void firstStartFrame();
    void localConnectionOnlyWithoutExactLocalHost_data();
    void localConnectionOnlyWithoutExactLocalHost();
    void startWindowChoiceRewritesOnlyItsKey();
    void storedTabIndexOutOfRangeShowsTheFirstTab();
    void openTabsComeBackFromTheSavedKeys_data();
    void openTabsComeBackFromTheSavedKeys();
    void menusOpenEveryTabAndTheVideoArchive();
    void garbageThreadsLeaveOnceFinished();
    void autoConnect_data();
    void autoConnect();
    void countdownWhileInError_data();
    void countdownWhileInError();
    void serverDropReconnectsOnlyTheConnectionThatAsks();
    void loginClosedByTheServiceSaysWhenItTriesAgain();
    void exitWritesConnectionsAndFrontSystems();
    void checkUpdateWritesThemFirst();
    void doubleClickConnectsAndDisconnects();
    void secondConnectionToTheServiceSaysWhy_data();
    void secondConnectionToTheServiceSaysWhy();
    void firstStartStoresTheLocalPasswordAtOnce();
    void refusedLoginAsksForThePassword_data();
    void refusedLoginAsksForThePassword();
    void movedPortIsSetInTheChangeDialogWithoutAPassword_data();
    void movedPortIsSetInTheChangeDialogWithoutAPassword();
    void popUpNotesNameTheirConnectionsAndStayTogether();
    void lookAtAClosedLogin();

private:
    void writeConnections(const QList<SConnectionEntry> &entries);
    Form *openWindow();
    void closeWindow();
    CClientConnection *connectionNamed(const QString &name) const;
    QString stateCell(const QString &name) const;
    QStandardItem *stateItem(const QString &name) const;
    // Answers the next password prompt with the text, or cancels it (null).
    void answerPrompt(const QString *password);

    CMainWindowFixture m_fixture;
    // Points at the service inside m_fixture and is not owned. It is set in initTestCase(), before
    // any case runs.
    CServiceProcess *m_service = nullptr;
    // The window deletes itself on close; the guarded pointer then turns null and does not dangle.
    QPointer<Form> m_window;
};

// Started once for the run. If that fails, the service's log is shown and the cases do not run.
void tst_MainForm::initTestCase()
{
    QVERIFY2(m_fixture.startService(), qPrintable(m_fixture.service().log()));
    m_service = &m_fixture.service();
}

void tst_MainForm::cleanupTestCase()
{
    m_fixture.stopService();
}

void tst_MainForm::init()
{
    m_fixture.beginCase();
}

void tst_MainForm::cleanup()
{
    // A box left open by a failed case is answered first, so that it is not still on screen while
    // the fixture ends the case.
    closeMessageBoxes();
    m_fixture.endCase();
}

// Saves the entries through the program's own holder, so the file has the form the manager writes.
// Must be called before openWindow(), which is where the file is read. An empty list still writes
// a file, one without connections.
void tst_MainForm::writeConnections(const QList<SConnectionEntry> &entries)
{
    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    for (const SConnectionEntry &entry : entries) {
        auto *connection = new CClientConnection;
        connection->setName(entry.name);
        connection->setHost(entry.host);
        connection->setPort(entry.port);
        // Every entry gets the service's administrator login, so the cases vary only the password.
        connection->setLogin(CServiceProcess::adminLogin());
        connection->setPassword(entry.password);
        connection->setAutoConnection(entry.autoConnection);
        connection->setAskPassword(entry.askPassword);
        connection->setAutoReconnection(entry.autoReconnection);
        connection->setReconnectTimeout(entry.reconnectTimeout);
        // Two seconds limit a single attempt, keeping the cases with unreachable hosts short.
        connection->setConnectionTimeout(2000);
        holder->addConnection(connection);
    }
    // Made before saving, since a case calls this before it has opened any window. mkpath() also
    // succeeds when the folder is already there.
    QDir().mkpath(OXTPlatform::managerFolder(QStringLiteral("ManagerData")));
    holder->saveConnections(OXTGui::connectionsFilePath());
    // The holder is thrown away so that the window has to build its own from the file. Without
    // this the cases would see these very objects, and loading would go untested.
    CClientConnectionHolder::destroyInstance();
}

// Keeps the window in m_window as well, because stateCell() and stateItem() read from there and
// need a window opened this way.
Form *tst_MainForm::openWindow()
{
    m_window = m_fixture.openWindow();
    return m_window;
}

// Fails the case when the window has not closed in time. QVERIFY leaves only this helper, so the
// calling case still runs on to its next line.
void tst_MainForm::closeWindow()
{
    QVERIFY(m_fixture.closeWindow(kWaitMs));
}

// The first connection with this name in the current holder, or null. Cases therefore give their
// connections distinct names.
CClientConnection *tst_MainForm::connectionNamed(const QString &name) const
{
    for (CClientConnection *connection : CClientConnectionHolder::instance()->connections()) {
        if (connection->name() == name)
            return connection;
    }
    return nullptr;
}

// Finds the row by name and not by position, as the order of rows is not promised here. Null when
// the name is not in the table. Used where more than the text is wanted, such as the tooltip.
QStandardItem *tst_MainForm::stateItem(const QString &name) const
{
    QStandardItemModel *model = m_window->connectionsModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->item(row, Form::ColumnName)->text() == name)
            return model->item(row, Form::ColumnState);
    }
    return nullptr;
}

// A missing row gives an empty text, so a wait on the cell runs to its limit and fails without
// touching a null item.
QString tst_MainForm::stateCell(const QString &name) const
{
    QStandardItemModel *model = m_window->connectionsModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->item(row, Form::ColumnName)->text() == name)
            return model->item(row, Form::ColumnState)->text();
    }
    return QString();
}

// Must be called before whatever opens the prompt, because that call blocks in the prompt's own
// event loop; the timer keeps firing inside that loop. The text is copied, so the pointer need
// only be valid during this call. Answers one prompt and then retires.
void tst_MainForm::answerPrompt(const QString *password)
{
    const QString typed = password ? *password : QString();
    const bool accept = password != nullptr;
    auto *timer = new QTimer(this);
    timer->setInterval(20);
    connect(timer, &QTimer::timeout, this, [timer, typed, accept]() {
        OXTGui::CFormConnectionsConfirmPassword *prompt = passwordPrompt();
        if (!prompt)
            return;
        // Stopped before anything is typed, so a further tick cannot answer again while the clicks
        // are handled. It is deleted later, since this code runs from the timer's own signal and
        // uses values stored in that connection.
        timer->stop();
        timer->deleteLater();
        auto *edit = prompt->findChild<QLineEdit *>(QStringLiteral("lineEditPassword"));
        QTest::keyClicks(edit, typed);
        auto *buttons = prompt->findChild<QDialogButtonBox *>();
        if (accept)
            buttons->button(QDialogButtonBox::Ok)->click();
        else
            buttons->button(QDialogButtonBox::Cancel)->click();
    });
    timer->start();
}

// ------------------------------------------------------------ the frame

void tst_MainForm::firstStartFrame()
{
    {
        // The inner block ends the QSettings object, whose destructor writes the value to disk
        // before the window reads the file.
        QSettings settings(Form::settingsFilePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("LocalConnection/Password"), QStringLiteral("typed-by-the-operator"));
    }
    Form *window = openWindow();
    QCOMPARE(window->windowTitle(), QStringLiteral("OXT Менеджер 3.0.153.1"));
    QCOMPARE(window->objectName(), QStringLiteral("OXTManagerMainWindow"));
    QVERIFY(window->isMaximized());
    // Closing has to delete the window, which the guarded m_window pointer relies on.
    QVERIFY(window->testAttribute(Qt::WA_DeleteOnClose));

    QStringList menus;
    for (QAction *action : window->menuBar()->actions())
        menus.append(action->text());
    QCOMPARE(menus, (QStringList{QStringLiteral("Client"), QStringLiteral("View"), QStringLiteral("Data"),
                                 QStringLiteral("Server"), QStringLiteral("Help")}));
    QMenu *client = window->menuBar()->actions().at(0)->menu();
    QCOMPARE(client->actions().at(0)->text(), QStringLiteral("Configurate connections..."));
    QCOMPARE(client->actions().at(0)->toolTip(), QStringLiteral("Confgurate connnection"));
    QMenu *startWindow = client->actions().at(2)->menu();
    QVERIFY(startWindow);
    QCOMPARE(startWindow->title(), QStringLiteral("Start window"));
    QCOMPARE(window->action(Form::ActionHideDevices)->text(), QStringLiteral("Hide devices"));
    QCOMPARE(window->action(Form::ActionHelp)->text(), QStringLiteral("Help\tF1"));
    QCOMPARE(window->action(Form::ActionLoadOxt3Archive)->text(), QStringLiteral("Load archive OXT 3.0"));
    // The defaults when no setting is stored: the main start window, no audible alarm, and the
    // devices and map tabs open.
    QVERIFY(window->action(Form::ActionStartWindowIsMain)->isChecked());
    QVERIFY(!window->action(Form::ActionEnableSoundAlarm)->isChecked());
    QVERIFY(window->action(Form::ActionDevicesConnectionsTab)->isChecked());
    QVERIFY(window->action(Form::ActionMapTab)->isChecked());
    QCOMPARE(window->instrumentMenu()->actions().size(), 2);

    auto *tabs = window->findChild<QTabWidget *>(QStringLiteral("tabWidgetMain"));
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Devices connections"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Map"));
    // Polled, because the window settles the current tab after opening and not necessarily by the
    // time it is returned.
    OXT_TRY_COMPARE_WITH_TIMEOUT(tabs->currentIndex(), 0, kWaitMs);
    QVERIFY(window->devicesWidget() && window->mapWidget());

    QStandardItemModel *model = window->connectionsModel();
    QStringList headers;
    for (int column = 0; column < model->columnCount(); ++column)
        headers.append(model->horizontalHeaderItem(column)->text());
    QCOMPARE(headers, (QStringList{QStringLiteral("Connection name"), QStringLiteral("Connection state"),
                                   QStringLiteral("Host"), QStringLiteral("Port"), QStringLiteral("Login"),
                                   QStringLiteral("Automatic connection"), QStringLiteral("Automatic reconnection")}));
    // No connections file was written in this case, so the one row is the local connection the
    // window adds by itself.
    QCOMPARE(model->rowCount(), 1);
    QStringList row;
    for (int column = 0; column < model->columnCount(); ++column)
        row.append(model->item(0, column)->text());
    QCOMPARE(row, (QStringList{QStringLiteral("Local connection"), QStringLiteral("Disconnected"),
                               QStringLiteral("127.0.0.1"), QStringLiteral("1335"), QStringLiteral("admin"),
                               QStringLiteral("No"), QStringLiteral("No")}));
    CClientConnection *local = connectionNamed(QStringLiteral("Local connection"));
    QVERIFY(local);
    // The row carries the connection's guid under the first user role after Qt::UserRole, tying
    // the table row to the object.
    QCOMPARE(model->item(0, 0)->data(Qt::UserRole + 1).toUuid(), local->guid());
    // The password planted in the settings file above has moved into the connection.
    QCOMPARE(local->password(), QStringLiteral("typed-by-the-operator"));
    // The local connection waits a minute between tries, unlike the 1000 ms that entries of this
    // test get by default.
    QCOMPARE(local->reconnectTimeout(), 60000u);
    QVERIFY(!local->askPassword());
    // The clear password left the settings file; no update query was made.
    QVERIFY(!QSettings(Form::settingsFilePath(), QSettings::IniFormat).contains(QStringLiteral("LocalConnection/Password")));
    QVERIFY(window->updateChecker());
    QVERIFY(!window->updateChecker()->downloader()->isBusy());

    closeWindow();
    // A new QSettings object reads what the closed window left in the file.
    QSettings settings(Form::settingsFilePath(), QSettings::IniFormat);
    // A tab key holds the position of the tab, from 0, or -1 for a tab that is not open.
    QCOMPARE(settings.value(QStringLiteral("MainTabs/DevicesConnectionsTab")).toInt(), 0);
    QCOMPARE(settings.value(QStringLiteral("MainTabs/ArchiveTab")).toInt(), -1);
    // The start window is written on close though the operator picked none.
    QCOMPARE(settings.value(QStringLiteral("MainSettings/StartWindow")), QVariant(QStringLiteral("1")));
    QVERIFY(!settings.value(QStringLiteral("MainWindow/WindowGeometry")).toByteArray().isEmpty());
    // The connection's name may stand readable in the file, while its password must not appear
    // there as typed.
    QFile connections(OXTGui::connectionsFilePath());
    QVERIFY(connections.open(QIODevice::ReadOnly));
    const QByteArray stored = connections.readAll();
    QVERIFY(stored.contains("Local connection"));
    QVERIFY(!stored.contains("typed-by-the-operator"));
}

void tst_MainForm::localConnectionOnlyWithoutExactLocalHost_data()
{
    QTest::addColumn<QList<SConnectionEntry>>("saved");
    QTest::addColumn<QStringList>("names");
    SConnectionEntry localhost{QStringLiteral("By name"), QStringLiteral("localhost"), 1335};
    SConnectionEntry otherPort{QStringLiteral("Other port"), QStringLiteral("127.0.0.1"), 1400};
    SConnectionEntry remote{QStringLiteral("Remote"), QStringLiteral("10.0.0.7"), 1335};
    QTest::newRow("none") << QList<SConnectionEntry>{} << QStringList{QStringLiteral("Local connection")};
    QTest::newRow("localhost only") << QList<SConnectionEntry>{localhost}
                                    << QStringList{QStringLiteral("By name"), QStringLiteral("Local connection")};
    QTest::newRow("127.0.0.1, other port") << QList<SConnectionEntry>{otherPort, remote}
                                           << QStringList{QStringLiteral("Other port"), QStringLiteral("Remote")};
}

void tst_MainForm::localConnectionOnlyWithoutExactLocalHost()
{
    QFETCH(QList<SConnectionEntry>, saved);
    QFETCH(QStringList, names);
    // Even the row without entries writes a file, so it tests an empty connections file and not an
    // absent one.
    writeConnections(saved);
    Form *window = openWindow();
    QStringList shown;
    for (int row = 0; row < window->connectionsModel()->rowCount(); ++row)
        shown.append(window->connectionsModel()->item(row, Form::ColumnName)->text());
    // Which connections exist is the question here, not the order of their rows.
    shown.sort();
    QCOMPARE(shown, names);
}

void tst_MainForm::startWindowChoiceRewritesOnlyItsKey()
{
    Form *window = openWindow();
    // Changes another key behind the open window's back. If choosing a start window wrote back
    // everything the window remembers, this 1 would be lost. The temporary object is destroyed at
    // the end of the statement, which writes the file.
    QSettings(Form::settingsFilePath(), QSettings::IniFormat).setValue(QStringLiteral("MainTabs/CurrentTab"), 1);
    window->action(Form::ActionStartWindowIsTrends)->trigger();
    // The three choices exclude each other: checking one clears the one checked before.
    QVERIFY(window->action(Form::ActionStartWindowIsTrends)->isChecked());
    QVERIFY(!window->action(Form::ActionStartWindowIsMain)->isChecked());
    QVERIFY(!window->action(Form::ActionStartWindowIsArchive)->isChecked());
    QSettings settings(Form::settingsFilePath(), QSettings::IniFormat);
    // Trends is stored as 2; the key is written by the choice itself, before the window closes.
    QCOMPARE(settings.value(QStringLiteral("MainSettings/StartWindow")).toInt(), 2);
    QCOMPARE(settings.value(QStringLiteral("MainTabs/CurrentTab")).toInt(), 1);
    closeWindow();

    // Read back at the next start.
    window = openWindow();
    QVERIFY(window->action(Form::ActionStartWindowIsTrends)->isChecked());
    QVERIFY(!window->action(Form::ActionStartWindowIsMain)->isChecked());
}

void tst_MainForm::storedTabIndexOutOfRangeShowsTheFirstTab()
{
    // The audible alert comes back where something can sound.
    const OXTTest::CSoundOutput sound(true);
    {
        QSettings settings(Form::settingsFilePath(), QSettings::IniFormat);
        // With two tabs the valid positions are 0 and 1, so 5 points past the end.
        settings.setValue(QStringLiteral("MainTabs/CurrentTab"), 5);
        settings.setValue(QStringLiteral("MainSettings/EnableSoundAlarm"), true);
    }
    Form *window = openWindow();
    auto *tabs = window->findChild<QTabWidget *>(QStringLiteral("tabWidgetMain"));
    // Moves away from the first tab on purpose: a 0 seen afterwards can then only come from the
    // window's own handling of the stored position and not from the state it opened in.
    tabs->setCurrentIndex(1);
    OXT_TRY_COMPARE_WITH_TIMEOUT(tabs->currentIndex(), 0, kWaitMs);
    QVERIFY(window->action(Form::ActionEnableSoundAlarm)->isChecked());
    // The trigger switches the checked item off. The file is read with a new object right away, so
    // the choice has to be stored without waiting for the close.
    window->action(Form::ActionEnableSoundAlarm)->trigger();
    QVERIFY(!QSettings(Form::settingsFilePath(), QSettings::IniFormat)
                 .value(QStringLiteral("MainSettings/EnableSoundAlarm"))
                 .toBool());
}

// Each saved value is a tab's position, or -1 for closed; the expected titles run from left to
// right.
void tst_MainForm::openTabsComeBackFromTheSavedKeys_data()
{
    QTest::addColumn<QVariantMap>("saved");
    QTest::addColumn<QStringList>("titles");
    const QString devices = QStringLiteral("Devices connections");
    const QString map = QStringLiteral("Map");
    QTest::newRow("first start") << QVariantMap() << QStringList{devices, map};
    QTest::newRow("all four") << QVariantMap{{QStringLiteral("DevicesConnectionsTab"), 0},
                                             {QStringLiteral("MapTab"), 1},
                                             {QStringLiteral("ArchiveTab"), 2},
                                             {QStringLiteral("TrendsTab"), 3}}
                              << QStringList{devices, map, QStringLiteral("Archive"), QStringLiteral("Group brigade")};
    // Archive at 0 and devices at 1 keep their places. The map was stored as closed, so it is
    // added behind them.
    QTest::newRow("archive first, map closed")
        << QVariantMap{{QStringLiteral("DevicesConnectionsTab"), 1},
                       {QStringLiteral("MapTab"), -1},
                       {QStringLiteral("ArchiveTab"), 0},
                       {QStringLiteral("TrendsTab"), -1}}
        << QStringList{QStringLiteral("Archive"), devices, map};
    // Closing everything brings back devices and map, while archive and trends stay closed.
    QTest::newRow("all closed") << QVariantMap{{QStringLiteral("DevicesConnectionsTab"), -1},
                                               {QStringLiteral("MapTab"), -1},
                                               {QStringLiteral("ArchiveTab"), -1},
                                               {QStringLiteral("TrendsTab"), -1}}
                                << QStringList{devices, map};
    // Map at 0 and trends at 1 come first, and the devices tab, stored as closed, follows them. A
    // tab that is reopened regardless therefore does not push the saved ones aside.
    QTest::newRow("devices closed, trends open")
        << QVariantMap{{QStringLiteral("DevicesConnectionsTab"), -1},
                       {QStringLiteral("MapTab"), 0},
                       {QStringLiteral("ArchiveTab"), -1},
                       {QStringLiteral("TrendsTab"), 1}}
        << QStringList{map, QStringLiteral("Group brigade"), devices};
}

// The tabs open at the last close come back in their order, each checked in
// the View menu, and are written back the same way. The devices and map
// tabs open at every start, after the others when they were closed: the
// devices tab keeps the audible alarm going.
void tst_MainForm::openTabsComeBackFromTheSavedKeys()
{
    QFETCH(QVariantMap, saved);
    QFETCH(QStringList, titles);
    {
        // The block makes sure the keys are on disk before the window is opened.
        QSettings settings(Form::settingsFilePath(), QSettings::IniFormat);
        for (auto it = saved.cbegin(); it != saved.cend(); ++it)
            settings.setValue(QStringLiteral("MainTabs/") + it.key(), it.value());
    }
    Form *window = openWindow();
    QCOMPARE(tabTitles(window), titles);
    QVERIFY(window->devicesWidget());
    QMenu *view = menuTitled(window, QStringLiteral("View"));
    QVERIFY(view);
    // This list and the next belong together by index: the menu calls the fourth tab "Trends",
    // while the tab itself is titled "Group brigade".
    const QStringList viewTitles{QStringLiteral("Devices connections"), QStringLiteral("Map"),
                                 QStringLiteral("Archive"), QStringLiteral("Trends")};
    const QStringList tabOf{QStringLiteral("Devices connections"), QStringLiteral("Map"), QStringLiteral("Archive"),
                            QStringLiteral("Group brigade")};
    for (int index = 0; index < viewTitles.size(); ++index) {
        QAction *item = entry(view, viewTitles.at(index));
        QVERIFY2(item, qPrintable(viewTitles.at(index)));
        // The check mark has to agree with the tab bar in both directions, so a closed tab must be
        // unchecked as well.
        QCOMPARE(item->isChecked(), titles.contains(tabOf.at(index)));
    }
    // The second start reads what this close wrote, not the keys planted above, so the same order
    // shows that writing and reading agree.
    closeWindow();
    Form *again = openWindow();
    QCOMPARE(tabTitles(again), titles);
}

// View offers the four tabs as checkable items and Data the video archive
// window: each opens what it names, and a checked tab's item closes it.
void tst_MainForm::menusOpenEveryTabAndTheVideoArchive()
{
    Form *window = openWindow();
    QMenu *view = menuTitled(window, QStringLiteral("View"));
    QVERIFY(view);
    QAction *archive = entry(view, QStringLiteral("Archive"));
    QAction *trends = entry(view, QStringLiteral("Trends"));
    QAction *devices = entry(view, QStringLiteral("Devices connections"));
    QVERIFY(archive && trends && devices && entry(view, QStringLiteral("Map")));
    // Archive starts closed, so the first trigger below has to open it and the second to close it.
    QVERIFY(archive->isCheckable() && !archive->isChecked());

    archive->trigger();
    QVERIFY(archive->isChecked());
    QVERIFY(window->archiveTab());
    // A newly opened tab goes to the end of the bar.
    QCOMPARE(tabTitles(window).last(), QStringLiteral("Archive"));
    auto *tabs = window->findChild<QTabWidget *>(QStringLiteral("tabWidgetMain"));
    // Opening a tab also brings it to the front; this is polled, as the switch need not be
    // finished when trigger() returns.
    OXT_TRY_COMPARE_WITH_TIMEOUT(tabs->tabText(tabs->currentIndex()), QStringLiteral("Archive"), kWaitMs);

    trends->trigger();
    QVERIFY(trends->isChecked());
    QVERIFY(window->trendsTab());
    QCOMPARE(tabTitles(window).last(), QStringLiteral("Group brigade"));

    devices->trigger();
    QVERIFY(!devices->isChecked());
    // The accessor has to be null once the tab is closed, not point at a hidden widget.
    QVERIFY(!window->devicesWidget());
    QVERIFY(!tabTitles(window).contains(QStringLiteral("Devices connections")));
    archive->trigger();
    QVERIFY(!window->archiveTab());
    // The two tabs left keep their order after the ones around them have closed.
    QCOMPARE(tabTitles(window), (QStringList{QStringLiteral("Map"), QStringLiteral("Group brigade")}));

    QMenu *data = menuTitled(window, QStringLiteral("Data"));
    QVERIFY(data);
    QAction *video = entry(data, QStringLiteral("Video archive..."));
    QVERIFY(video);
    video->trigger();
    QVERIFY(window->videoArchiveWindow());
    OXT_TRY_VERIFY_WITH_TIMEOUT(window->videoArchiveWindow()->isVisible(), kWaitMs);
}

void tst_MainForm::garbageThreadsLeaveOnceFinished()
{
    Form *window = openWindow();
    QThread *finished = QThread::create([]() {});
    finished->start();
    // The first thread must really have ended, otherwise the cleaning pass below could rightly
    // keep it.
    QVERIFY(finished->wait(kWaitMs));
    // Runs until the test lets it end, however slow the machine.
    QSemaphore goOn;
    // The semaphore is captured by reference, so the thread has to end before this function does;
    // the release and wait further down see to that.
    QThread *running = QThread::create([&goOn]() { goOn.acquire(); });
    running->start();
    // Turns null when the window's cleaning deletes the thread, which is how the deletion is
    // observed.
    QPointer<QThread> finishedGuard(finished);
    // Hands over a finished thread, a null and a running one. After one pass the count is 1: the
    // finished thread and the null are gone and the running one is kept.
    window->slotGetGarbage({finished, nullptr, running});
    QVERIFY(window->poolCleanerActive());
    // The pass is called directly, so the case does not depend on the timer's interval.
    window->slotPoolCleanerTimeout();
    QCOMPARE(window->garbageCount(), 1);
    QVERIFY(window->poolCleanerActive());
    // Polling runs the event loop, so a deletion that was merely queued gets carried out.
    OXT_TRY_VERIFY_WITH_TIMEOUT(finishedGuard.isNull(), kWaitMs);
    QCOMPARE(window->garbageCount(), 1);
    goOn.release();
    QVERIFY(running->wait(kWaitMs));
    // With the second thread ended, this pass empties the list, and the timer stops because
    // nothing is left to watch.
    window->slotPoolCleanerTimeout();
    QCOMPARE(window->garbageCount(), 0);
    QVERIFY(!window->poolCleanerActive());
}

// ------------------------------------------------------------ auto-connect

void tst_MainForm::autoConnect_data()
{
    // "answer" chooses between OK and Cancel in the prompt, and "boxes" lists the warnings
    // expected while the pass runs.
    QTest::addColumn<bool>("askPassword");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("connects");
    QTest::addColumn<QStringList>("boxes");
    const QString password = CServiceProcess::adminPassword();
    const QStringList none;
    const QStringList refused{QStringLiteral("Warning | Incorrect password. Access denied.")};
    QTest::newRow("no prompt") << false << false << QString() << true << none;
    // Two blanks before the password and one behind it still log in, so the typed text is trimmed
    // before use.
    QTest::newRow("prompt, right password, blanks around") << true << true << QStringLiteral("  ") + password + " "
                                                           << true << none;
    QTest::newRow("prompt, wrong password") << true << true << QStringLiteral("wrong") << false << refused;
    // The right password is typed and then cancelled: it must not be used, and cancelling brings
    // no warning.
    QTest::newRow("prompt cancelled") << true << false << password << false << none;
}

void tst_MainForm::autoConnect()
{
    QFETCH(bool, askPassword);
    QFETCH(bool, answer);
    QFETCH(QString, typed);
    QFETCH(bool, connects);
    QFETCH(QStringList, boxes);
    // The saved password is the right one in every row. If a wrong one typed into the prompt is
    // refused, the typed text was really used in place of the saved one.
    SConnectionEntry entry{QStringLiteral("Service"), QStringLiteral("127.0.0.1"), m_service->clientsPort(),
                         CServiceProcess::adminPassword(), true, askPassword};
    // Has no automatic connection and has to stay disconnected in every row.
    SConnectionEntry manual{QStringLiteral("Manual"), QStringLiteral("127.0.0.2"), m_service->clientsPort()};
    writeConnections({entry, manual});
    Form *window = openWindow();
    // Set up before autoConnect(), which does not return while the prompt is open.
    if (askPassword)
        answerPrompt(answer ? &typed : nullptr);
    QStringList seen;
    // The warning box is modal inside the pass: read and close it there.
    auto *boxWatch = new QTimer(this);
    connect(boxWatch, &QTimer::timeout, this, [&seen]() {
        if (messageBoxes().isEmpty())
            return;
        seen += messageBoxTexts();
        closeMessageBoxes();
    });
    boxWatch->start(20);
    window->autoConnect();
    // Deleted straight after the pass, because its slot writes to the local list above.
    delete boxWatch;
    QCOMPARE(seen, boxes);

    CClientConnection *connection = connectionNamed(QStringLiteral("Service"));
    if (connects) {
        OXT_TRY_COMPARE_WITH_TIMEOUT(connection->state(), CClientConnection::Connected, kConnectMs);
        // The row is checked apart from the connection, since the window updates it in response to
        // the connection's signals.
        OXT_TRY_COMPARE_WITH_TIMEOUT(stateCell(QStringLiteral("Service")), QStringLiteral("Connected"), kWaitMs);
    } else {
        // A connection that should not start gives nothing to wait for, so it gets a moment to
        // start wrongly.
        QTest::qWait(200);
        QCOMPARE(connection->state(), CClientConnection::Disconnected);
    }
    QCOMPARE(connectionNamed(QStringLiteral("Manual"))->state(), CClientConnection::Disconnected);
    QCOMPARE(stateCell(QStringLiteral("Manual")), QStringLiteral("Disconnected"));
}

// ------------------------------------------------------------ states

void tst_MainForm::countdownWhileInError_data()
{
    // With 4000 ms there are whole seconds to count down; with 500 ms there is less than one, and
    // no countdown is expected.
    QTest::addColumn<quint32>("reconnectTimeout");
    QTest::addColumn<bool>("counts");
    QTest::newRow("4 s") << quint32(4000) << true;
    QTest::newRow("500 ms") << quint32(500) << false;
}

void tst_MainForm::countdownWhileInError()
{
    QFETCH(quint32, reconnectTimeout);
    QFETCH(bool, counts);
    // Nothing listens there.
    SConnectionEntry entry{QStringLiteral("Nobody"), QStringLiteral("127.0.0.1"), CServiceProcess::reservedPort(),
                         QString(), true, false, false, reconnectTimeout};
    writeConnections({entry});
    Form *window = openWindow();
    window->autoConnect();
    CClientConnection *connection = connectionNamed(QStringLiteral("Nobody"));
    OXT_TRY_COMPARE_WITH_TIMEOUT(connection->state(), CClientConnection::ConnectionError, kWaitMs);
    const QString prefix = QStringLiteral("Connection error: '");
    if (!counts) {
        // Without a countdown the timer that refreshes the rows must not run either.
        QVERIFY(!window->rowsUpdateTimerActive());
        QVERIFY(window->reconnectCountdowns().isEmpty());
        QVERIFY(!stateCell(QStringLiteral("Nobody")).contains(QStringLiteral("Reconnect after")));
        return;
    }
    // Read as soon as the error state is seen, while the countdown still stands at its full 4
    // seconds.
    const QString first = stateCell(QStringLiteral("Nobody"));
    QVERIFY2(first.startsWith(prefix) && first.endsWith(QStringLiteral("'. Reconnect after 4 sec.")),
             qPrintable(first));
    // One connection is in error, so exactly one countdown is kept, and the timer runs to refresh
    // its row.
    QVERIFY(window->rowsUpdateTimerActive());
    QCOMPARE(window->reconnectCountdowns().size(), 1);
    // Once a second the remaining seconds go down.
    OXT_TRY_VERIFY_WITH_TIMEOUT(stateCell(QStringLiteral("Nobody")).endsWith(QStringLiteral("Reconnect after 2 sec."))
                                 || stateCell(QStringLiteral("Nobody")).endsWith(QStringLiteral("after 1 sec.")),
                             kWaitMs);
}

void tst_MainForm::serverDropReconnectsOnlyTheConnectionThatAsks()
{
    // Both entries reach the same service but name its host differently, because a second
    // connection to the same host and port would be refused.
    SConnectionEntry asks{QStringLiteral("Reconnects"), QStringLiteral("127.0.0.1"), m_service->clientsPort(),
                         CServiceProcess::adminPassword(), true, false, true, 1000};
    SConnectionEntry stays{QStringLiteral("Stays"), QStringLiteral("localhost"), m_service->clientsPort(),
                          CServiceProcess::adminPassword(), true, false, false, 1000};
    writeConnections({asks, stays});
    Form *window = openWindow();
    window->autoConnect();
    CClientConnection *reconnects = connectionNamed(QStringLiteral("Reconnects"));
    CClientConnection *remains = connectionNamed(QStringLiteral("Stays"));
    OXT_TRY_COMPARE_WITH_TIMEOUT(reconnects->state(), CClientConnection::Connected, kConnectMs);
    OXT_TRY_COMPARE_WITH_TIMEOUT(remains->state(), CClientConnection::Connected, kConnectMs);

    // Created after both connections are up, so its first record is the drop and not part of the
    // login.
    QSignalSpy reconnectStates(reconnects, &CClientConnection::signalChangedConnectionState);
    QCOMPARE(m_service->stop(), 0);
    // The one without automatic reconnection says why it is down and stays so.
    OXT_TRY_COMPARE_WITH_TIMEOUT(messageBoxTexts(),
                              QStringList{QStringLiteral("Warning | Connection 'Stays': Server disconnects.")},
                              kWaitMs);
    QCOMPARE(remains->state(), CClientConnection::Disconnected);
    // The other connects again at once, and keeps trying until the service is back.
    OXT_TRY_VERIFY_WITH_TIMEOUT(reconnectStates.count() >= 2, kWaitMs);
    // The first signal argument is the new state: the drop is told first and the new attempt after
    // it, in that order.
    QCOMPARE(reconnectStates.at(0).at(0).value<CClientConnection::EConnectionState>(), CClientConnection::Disconnected);
    QCOMPARE(reconnectStates.at(1).at(0).value<CClientConnection::EConnectionState>(), CClientConnection::Connecting);
    closeMessageBoxes();
    // The service has to come back on its former port, since the waiting connection keeps trying
    // the one it was saved with.
    QVERIFY2(m_service->start(), qPrintable(m_service->log()));
    OXT_TRY_COMPARE_WITH_TIMEOUT(reconnects->state(), CClientConnection::Connected, kConnectMs);
    OXT_TRY_COMPARE_WITH_TIMEOUT(stateCell(QStringLiteral("Reconnects")), QStringLiteral("Connected"), kWaitMs);
    // The return of the service must not wake the connection that did not ask for it.
    QCOMPARE(remains->state(), CClientConnection::Disconnected);

    // A later stop of the one that stayed down reconnects nothing.
    remains->connectToServer();
    OXT_TRY_COMPARE_WITH_TIMEOUT(remains->state(), CClientConnection::Connected, kConnectMs);
    remains->disconnectFromServer();
    OXT_TRY_COMPARE_WITH_TIMEOUT(remains->state(), CClientConnection::Disconnected, kWaitMs);
    // Time for an unwanted reconnection to show, after a disconnection that was asked for and not
    // suffered.
    QTest::qWait(200);
    QCOMPARE(remains->state(), CClientConnection::Disconnected);
    QCOMPARE(reconnects->state(), CClientConnection::Connected);
}

// The service's slots for connections without a login are held by peers
// that never log in: it closes the manager's connection during its login,
// again and again. Without automatic reconnection the row says
// "Connecting" meanwhile, why, and in how many seconds it tries again; no
// box tells of a drop, and the connection is connected once the slots are
// free.
void tst_MainForm::loginClosedByTheServiceSaysWhenItTriesAgain()
{
    OXTTest::CTalkingPeers peers(m_service->clientsPort(), 64);
    // The check makes sure enough peers hold their places; without them the service would let the
    // manager log in and nothing below would happen.
    QVERIFY(peers.holding() >= 16);
    SConnectionEntry entry{QStringLiteral("Busy"), QStringLiteral("127.0.0.1"), m_service->clientsPort(),
                           CServiceProcess::adminPassword(), true, false, false, 1000};
    writeConnections({entry});
    Form *window = openWindow();
    CClientConnection *connection = connectionNamed(QStringLiteral("Busy"));
    QSignalSpy states(connection, &CClientConnection::signalChangedConnectionState);
    // Counts logins cut short: the first signal argument is the new state and the second the one
    // before, so going from Autorization back to Connecting is one closed login. It reads the spy
    // anew on each call and so can be polled.
    const auto closes = [&states] {
        return std::count_if(states.cbegin(), states.cend(), [](const QList<QVariant> &call) {
            return call.at(0).value<CClientConnection::EConnectionState>() == CClientConnection::Connecting
                   && call.at(1).value<CClientConnection::EConnectionState>() == CClientConnection::Autorization;
        });
    };
    window->autoConnect();
    // The fifth pause is 4 to 8 s: the cell counts it down by itself, with
    // no new state told.
    const QString waiting = QStringLiteral("Connecting: closed by the service, next try in ");
    OXT_TRY_VERIFY_WITH_TIMEOUT(closes() >= 5 && connection->waitingToTryAgain(), kWaitMs);
    const QString first = stateCell(QStringLiteral("Busy"));
    QVERIFY2(first.startsWith(waiting) && first.endsWith(QStringLiteral(" s")), qPrintable(first));
    // Takes the number after the fixed text: "... next try in 5 s" gives 5. Any other text gives
    // 0, so a cell that is between two waits is not mistaken for a lower count.
    const auto secondsIn = [&waiting](const QString &text) {
        return text.startsWith(waiting) ? text.mid(waiting.size()).section(QLatin1Char(' '), 0, 0).toInt() : 0;
    };
    const int seconds = secondsIn(first);
    // From at least 2 the count can still drop to another positive number, which the wait below
    // needs to see.
    QVERIFY2(seconds >= 2, qPrintable(first));
    QVERIFY(window->rowsUpdateTimerActive());
    // Not cut: the column holds the whole text, and its tooltip says it too.
    auto *tree = window->findChild<QTreeView *>(QStringLiteral("treeViewServerConnections"));
    // sizeHintForColumn() is protected in QTreeView but public in its base class, hence the cast.
    QVERIFY(tree->columnWidth(Form::ColumnState)
            >= static_cast<const QAbstractItemView *>(tree)->sizeHintForColumn(Form::ColumnState));
    QCOMPARE(stateItem(QStringLiteral("Busy"))->toolTip(), first);
    // The number of state signals before the count goes down. Finding it unchanged afterwards
    // shows that the row was refreshed by the timer and not by a new state.
    const int told = states.size();
    OXT_TRY_VERIFY_WITH_TIMEOUT(secondsIn(stateCell(QStringLiteral("Busy"))) > 0
                                    && secondsIn(stateCell(QStringLiteral("Busy"))) < seconds,
                                kWaitMs);
    QCOMPARE(states.size(), told);
    QVERIFY2(messageBoxTexts().isEmpty(), qPrintable(messageBoxTexts().join(QLatin1Char('\n'))));
    // Frees the service's places, so the next try can finish its login without anyone stepping in.
    peers.close();
    OXT_TRY_COMPARE_WITH_TIMEOUT(connection->state(), CClientConnection::Connected, kConnectMs);
    OXT_TRY_COMPARE_WITH_TIMEOUT(stateCell(QStringLiteral("Busy")), QStringLiteral("Connected"), kWaitMs);
    QVERIFY2(messageBoxTexts().isEmpty(), qPrintable(messageBoxTexts().join(QLatin1Char('\n'))));
}

void tst_MainForm::exitWritesConnectionsAndFrontSystems()
{
    SConnectionEntry entry{QStringLiteral("Service"), QStringLiteral("127.0.0.1"), m_service->clientsPort(),
                         CServiceProcess::adminPassword(), true};
    writeConnections({entry});
    Form *window = openWindow();
    window->autoConnect();
    CClientConnection *connection = connectionNamed(QStringLiteral("Service"));
    OXT_TRY_COMPARE_WITH_TIMEOUT(connection->state(), CClientConnection::Connected, kConnectMs);
    QUuid systemGuid;
    {
        // The block holds the mirror's read lock only while the guid is copied, so the lock is
        // gone before the window closes.
        OXTClient::CMirrorLocker mirror(connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
        QVERIFY(mirror.storage() && mirror.storage()->system());
        systemGuid = mirror.storage()->system()->objectGuid();
    }
    const QString frontFile = OXTGui::CFrontSystemsRegistry::frontSystemFilePath(systemGuid);
    // The file was written by the setup. Removing it means that finding it after the close proves
    // a new write.
    QFile::remove(OXTGui::connectionsFilePath());
    QVERIFY(!QFile::exists(frontFile));

    closeWindow();
    QFile connections(OXTGui::connectionsFilePath());
    QVERIFY(connections.open(QIODevice::ReadOnly));
    const QByteArray stored = connections.readAll();
    // The connection is used after its window has gone, so it has to belong to the holder and
    // outlive the window.
    QVERIFY(stored.contains(connection->guid().toString().toLatin1()));
    QVERIFY(QFile::exists(frontFile));
}

// An installer started from the update dialog ends the program: the
// connections and front systems are written before the dialog opens. The
// dialog and the server settings come with their close button.
void tst_MainForm::checkUpdateWritesThemFirst()
{
    SConnectionEntry entry{QStringLiteral("Service"), QStringLiteral("127.0.0.1"), m_service->clientsPort(),
                         CServiceProcess::adminPassword(), true};
    writeConnections({entry});
    Form *window = openWindow();
    window->autoConnect();
    CClientConnection *connection = connectionNamed(QStringLiteral("Service"));
    OXT_TRY_COMPARE_WITH_TIMEOUT(connection->state(), CClientConnection::Connected, kConnectMs);
    QUuid systemGuid;
    {
        // The lock is limited to this block; the update action below writes the front systems
        // while the case waits in trigger().
        OXTClient::CMirrorLocker mirror(connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
        QVERIFY(mirror.storage() && mirror.storage()->system());
        systemGuid = mirror.storage()->system()->objectGuid();
    }
    const QString frontFile = OXTGui::CFrontSystemsRegistry::frontSystemFilePath(systemGuid);
    QFile::remove(OXTGui::connectionsFilePath());
    QVERIFY(!QFile::exists(frontFile));
    // Start as false and are set inside the dialog step, so a dialog that never appears fails the
    // checks too.
    bool connectionsWritten = false;
    bool frontWritten = false;
    Qt::WindowFlags updateFlags;
    // The files are looked for at the moment the dialog is shown. Looking after trigger() would
    // not tell whether they were written before the dialog or after it.
    OXTTest::whenShown<OXTGui::CFormUpdate>([&](OXTGui::CFormUpdate *form) {
        connectionsWritten = QFile::exists(OXTGui::connectionsFilePath());
        frontWritten = QFile::exists(frontFile);
        updateFlags = form->windowFlags();
        form->reject();
    });
    window->action(Form::ActionCheckUpdate)->trigger();
    QVERIFY(connectionsWritten);
    QVERIFY(frontWritten);
    // A dialog made with the default flags has a context-help button and no
    // close-only frame; the two windows have the close button alone.
    QVERIFY(!updateFlags.testFlag(Qt::WindowContextHelpButtonHint));
    QVERIFY(updateFlags.testFlag(Qt::WindowCloseButtonHint));
    // Starts empty, so the close button check below also fails if the settings window was never
    // shown.
    Qt::WindowFlags settingsFlags;
    OXTTest::whenShown<OXTGui::CFormServerSettings>([&](OXTGui::CFormServerSettings *form) {
        settingsFlags = form->windowFlags();
        form->reject();
    });
    window->action(Form::ActionServerSettings)->trigger();
    QVERIFY(!settingsFlags.testFlag(Qt::WindowContextHelpButtonHint));
    QVERIFY(settingsFlags.testFlag(Qt::WindowCloseButtonHint));
}

// Until the connections tree has its commands, a double click on a row
// connects or disconnects that connection.
void tst_MainForm::doubleClickConnectsAndDisconnects()
{
    // Saved without automatic connection, so only the double click can connect it.
    SConnectionEntry entry{QStringLiteral("Service"), QStringLiteral("127.0.0.1"), m_service->clientsPort(),
                         CServiceProcess::adminPassword()};
    writeConnections({entry});
    Form *window = openWindow();
    auto *tree = window->findChild<QTreeView *>(QStringLiteral("treeViewServerConnections"));
    CClientConnection *connection = connectionNamed(QStringLiteral("Service"));
    // The view shows the connections tree's sort proxy over the model.
    auto *proxy = qobject_cast<QAbstractProxyModel *>(tree->model());
    QVERIFY(proxy);
    // visualRect() wants an index of the model the view shows, which is the proxy, so the index of
    // the source item is translated first.
    const QModelIndex host = proxy->mapFromSource(window->connectionsModel()->item(0, Form::ColumnHost)->index());
    QCOMPARE(window->connectionsModel()->item(0, Form::ColumnName)->text(), QStringLiteral("Service"));
    // Cell positions mean something only once the window is shown and laid out.
    QVERIFY(QTest::qWaitForWindowExposed(window, OXTTest::kHangMs));
    const QRect cellRect = tree->visualRect(host);
    // A click outside the viewport would hit no row, so a layout that hides the cell is reported
    // here and not as a connection that never came.
    QVERIFY2(tree->viewport()->rect().contains(cellRect.center()), qPrintable(QString::number(cellRect.y())));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, cellRect.center());
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, cellRect.center());
    OXT_TRY_COMPARE_WITH_TIMEOUT(connection->state(), CClientConnection::Connected, kConnectMs);
    OXT_TRY_COMPARE_WITH_TIMEOUT(stateCell(QStringLiteral("Service")), QStringLiteral("Connected"), kWaitMs);
    // The rectangle is asked for again, because the new state text may have changed the width of
    // the columns before this one.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualRect(host).center());
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualRect(host).center());
    OXT_TRY_COMPARE_WITH_TIMEOUT(stateCell(QStringLiteral("Service")), QStringLiteral("Disconnected"), kWaitMs);
    // A drop asked for by the operator shows nothing.
    QTest::qWait(100);
    QVERIFY(messageBoxes().isEmpty());
}

// A second connection to the host and port of an active one is refused
// before it starts; the operator is told, whatever its reconnection switch
// (automatic reconnection never retries it).
void tst_MainForm::secondConnectionToTheServiceSaysWhy_data()
{
    // Both rows expect the same box and the same end state, which shows that the switch makes no
    // difference here.
    QTest::addColumn<bool>("autoReconnection");
    QTest::newRow("automatic reconnection") << true;
    QTest::newRow("no automatic reconnection") << false;
}

void tst_MainForm::secondConnectionToTheServiceSaysWhy()
{
    QFETCH(bool, autoReconnection);
    // Both entries have the same host and port. Only the first connects by itself, so it is
    // already active when the second is tried.
    SConnectionEntry first{QStringLiteral("First"), QStringLiteral("127.0.0.1"), m_service->clientsPort(),
                          CServiceProcess::adminPassword(), true};
    SConnectionEntry second{QStringLiteral("Second"), QStringLiteral("127.0.0.1"), m_service->clientsPort(),
                           CServiceProcess::adminPassword(), false, false, autoReconnection};
    writeConnections({first, second});
    Form *window = openWindow();
    window->autoConnect();
    OXT_TRY_COMPARE_WITH_TIMEOUT(connectionNamed(QStringLiteral("First"))->state(), CClientConnection::Connected,
                              kConnectMs);
    CClientConnection *refused = connectionNamed(QStringLiteral("Second"));
    // Started by hand, since automatic connection is off for this one.
    refused->connectToServer();
    OXT_TRY_COMPARE_WITH_TIMEOUT(messageBoxTexts(),
                              QStringList{QStringLiteral("Warning | Connection 'Second': You can not make the "
                                                         "connection. Connection with such host and port are already "
                                                         "active.")},
                              kWaitMs);
    // The refused connection goes back to rest and is not left in an error state that counts down
    // to another try.
    QCOMPARE(refused->state(), CClientConnection::Disconnected);
    closeMessageBoxes();
}


// What a manager killed during its first start leaves on disk is what it
// wrote by then: the password taken from the settings file is in the
// Connections file, protected, while the window is still open.
void tst_MainForm::firstStartStoresTheLocalPasswordAtOnce()
{
    {
        // The block writes the password to disk before the window's first start reads it.
        QSettings settings(Form::settingsFilePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("LocalConnection/Password"), QStringLiteral("typed-in-the-file"));
    }
    // The window is deliberately left open, so nothing checked below can come from the writing
    // done on close.
    openWindow();
    QVERIFY(!QSettings(Form::settingsFilePath(), QSettings::IniFormat)
                 .contains(QStringLiteral("LocalConnection/Password")));
    const QMap<QString, QString> stored = storedPasswords();
    QCOMPARE(stored.value(QStringLiteral("Local connection"), QStringLiteral("<none>")),
             QStringLiteral("typed-in-the-file"));
}

// A refused login asks for the password with the connection's prompt, which
// says where the service wrote its initial one; the typed password is stored
// protected at once and the connection logs in with it.
void tst_MainForm::refusedLoginAsksForThePassword_data()
{
    // "why" is the part of the prompt's note that differs: an absent password and a wrong one are
    // explained differently.
    QTest::addColumn<QString>("inSettings");
    QTest::addColumn<QString>("why");
    QTest::newRow("no password") << QString() << QStringLiteral("has no password");
    QTest::newRow("wrong password") << QStringLiteral("not-the-password") << QStringLiteral("the password the connection holds");
}

void tst_MainForm::refusedLoginAsksForThePassword()
{
    QFETCH(QString, inSettings);
    QFETCH(QString, why);
    // Without a password the key is left out altogether, as on a first start.
    if (!inSettings.isEmpty()) {
        QSettings settings(Form::settingsFilePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("LocalConnection/Password"), inSettings);
    }
    Form *window = openWindow();
    CClientConnection *local = connectionNamed(QStringLiteral("Local connection"));
    QVERIFY(local);
    // The test's service listens on a port of its own.
    local->setPort(m_service->clientsPort());
    QString note;
    bool prompted = false;
    const QString password = CServiceProcess::adminPassword();
    // Polls for the prompt and answers the first one only. A second prompt would stay unanswered,
    // and the case would fail on its wait for the connection.
    auto *watch = new QTimer(this);
    connect(watch, &QTimer::timeout, this, [&]() {
        OXTGui::CFormConnectionsConfirmPassword *prompt = passwordPrompt();
        if (!prompt || prompted)
            return;
        prompted = true;
        note = prompt->findChild<QLabel *>(QStringLiteral("labelNote"))->text();
        // Not a check: with OXT_SCREENSHOT_DIR set (under Xvfb), the prompt as the operator sees it.
        OXTTest::keepPicture(prompt, QStringLiteral("refused-password-") + QString::fromLatin1(QTest::currentDataTag())
                                         .replace(QLatin1Char(' '), QLatin1Char('-')));
        QTest::keyClicks(prompt->findChild<QLineEdit *>(QStringLiteral("lineEditPassword")), password);
        prompt->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    watch->start(20);
    auto *tree = window->findChild<QTreeView *>(QStringLiteral("treeViewServerConnections"));
    auto *proxy = qobject_cast<QAbstractProxyModel *>(tree->model());
    QVERIFY(proxy);
    QVERIFY(QTest::qWaitForWindowExposed(window, OXTTest::kHangMs));
    // The view shows the proxy, so the index is translated before the cell's position is asked
    // for.
    const QModelIndex host = proxy->mapFromSource(window->connectionsModel()->item(0, Form::ColumnHost)->index());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualRect(host).center());
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualRect(host).center());
    // Waiting for the prompt first tells two failures apart: no prompt at all, or a prompt whose
    // password did not log in.
    OXT_TRY_VERIFY_WITH_TIMEOUT(prompted, kConnectMs);
    OXT_TRY_COMPARE_WITH_TIMEOUT(local->state(), CClientConnection::Connected, kConnectMs);
    // The slot refers to local variables, so the timer goes before they do.
    delete watch;
    QVERIFY2(note.contains(why), qPrintable(note));
    QVERIFY2(note.contains(QStringLiteral("R-7092/Configurations/InitialAdministratorPassword")), qPrintable(note));
    QVERIFY2(messageBoxes().isEmpty(), qPrintable(messageBoxTexts().join(QLatin1Char('\n'))));
    // Read from the file while the window is still open: the typed password is stored at once. One
    // written unprotected would read "<in the clear>" and fail here.
    QCOMPARE(storedPasswords().value(QStringLiteral("Local connection")), password);
}

// The README's first look on a service whose manager port was moved: the
// "Local connection" of a first start holds no password; the operator
// changes its port in the Change dialog (with "Ask password" as it is, or
// ticked), double-clicks it, and types the password into the prompt of the
// refused login, which names the file the service wrote it to.
void tst_MainForm::movedPortIsSetInTheChangeDialogWithoutAPassword_data()
{
    // The password is empty in both rows. Ticking the box must neither block the dialog nor bring
    // a second prompt.
    QTest::addColumn<bool>("tickAskPassword");
    QTest::newRow("ask password as it is") << false;
    QTest::newRow("ask password ticked") << true;
}

void tst_MainForm::movedPortIsSetInTheChangeDialogWithoutAPassword()
{
    QFETCH(bool, tickAskPassword);
    Form *window = openWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window, OXTTest::kHangMs));
    CClientConnection *local = connectionNamed(QStringLiteral("Local connection"));
    QVERIFY(local);
    // The starting point: no password and port 1335. The service's port has to differ from that,
    // or changing it would prove nothing.
    QVERIFY(local->password().isEmpty());
    QCOMPARE(int(local->port()), 1335);
    const quint16 moved = m_service->clientsPort();
    QVERIFY(moved != 1335);

    // Filled only if the dialog answers OK with a box, so an empty text afterwards means that it
    // accepted the entry.
    QString refusal;
    bool dialogShown = false;
    OXTTest::whenShown<OXTGui::CFormAddChangeConnection>([&](OXTGui::CFormAddChangeConnection *dialog) {
        dialogShown = true;
        OXTTest::child<QSpinBox>(dialog, "spinBoxPort")->setValue(moved);
        if (tickAskPassword)
            OXTTest::child<QCheckBox>(dialog, "checkBoxAskPassword")->setChecked(true);
        // Set up before the click, because a refusal would open a modal box inside click() and
        // block the case.
        OXTTest::answerBox(&refusal);
        OXTTest::child<QPushButton>(dialog, "pushButtonOK")->click();
        // A refused dialog stays open; the case ends with it.
        if (dialog->isVisible())
            dialog->reject();
    });
    auto *tree = window->findChild<QTreeView *>(QStringLiteral("treeViewServerConnections"));
    auto *proxy = qobject_cast<QAbstractProxyModel *>(tree->model());
    QVERIFY(proxy);
    const QModelIndex name = proxy->mapFromSource(window->connectionsModel()->item(0, Form::ColumnName)->index());
    // The Change action works on the selected row, so the whole row is selected first, through an
    // index of the proxy the view uses.
    tree->selectionModel()->select(name, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    window->connectionsTree()->action(OXTGui::CConnectionsTree::ActionChange)->trigger();
    QVERIFY(dialogShown);
    QCOMPARE(refusal, QString());
    // The change has to arrive in the connection as well as in its row in the table.
    QCOMPARE(local->port(), moved);
    QCOMPARE(local->askPassword(), tickAskPassword);
    QCOMPARE(window->connectionsModel()->item(0, Form::ColumnPort)->text(), QString::number(moved));

    // One prompt: the refused login's, with the file's name.
    int prompts = 0;
    QString note;
    const QString password = CServiceProcess::adminPassword();
    auto *watch = new QTimer(this);
    // Unlike a watch that answers once, this one answers every prompt and counts them, so a
    // needless second prompt shows up as a count of 2 and not as a hang.
    connect(watch, &QTimer::timeout, this, [&]() {
        OXTGui::CFormConnectionsConfirmPassword *prompt = passwordPrompt();
        if (!prompt)
            return;
        ++prompts;
        note = prompt->findChild<QLabel *>(QStringLiteral("labelNote"))->text();
        QTest::keyClicks(prompt->findChild<QLineEdit *>(QStringLiteral("lineEditPassword")), password);
        prompt->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    watch->start(20);
    const QModelIndex host = proxy->mapFromSource(window->connectionsModel()->item(0, Form::ColumnHost)->index());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualRect(host).center());
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualRect(host).center());
    OXT_TRY_COMPARE_WITH_TIMEOUT(local->state(), CClientConnection::Connected, kConnectMs);
    // Stopped before the count is read, as its slot writes to the local variables.
    delete watch;
    // Holds in both rows: with "Ask password" ticked, the connection must not ask once before the
    // login and again after the refusal.
    QCOMPARE(prompts, 1);
    QVERIFY2(note.contains(QStringLiteral("R-7092/Configurations/InitialAdministratorPassword")), qPrintable(note));
    QVERIFY2(messageBoxes().isEmpty(), qPrintable(messageBoxTexts().join(QLatin1Char('\n'))));
    QCOMPARE(storedPasswords().value(QStringLiteral("Local connection")), password);
}

// Two services' notes one right after the other: both are shown, each under the
// name of its connection.
void tst_MainForm::popUpNotesNameTheirConnectionsAndStayTogether()
{
    // Neither entry connects by itself; they are there to give the notes a name and a guid.
    writeConnections({SConnectionEntry{QStringLiteral("North"), QStringLiteral("127.0.0.2"), 1},
                      SConnectionEntry{QStringLiteral("South"), QStringLiteral("127.0.0.3"), 1}});
    Form *window = openWindow();
    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    // The holder's signal is emitted directly, standing in for two services that report at nearly
    // the same moment. The window has to look up the name from the guid.
    emit holder->signalConnectionPopUpMessage(connectionNamed(QStringLiteral("North"))->guid(),
                                              QStringLiteral("The codes of W-1 were not changed: no rights."));
    emit holder->signalConnectionPopUpMessage(connectionNamed(QStringLiteral("South"))->guid(),
                                              QStringLiteral("The codes of W-2 were not changed: no rights."));
    // Both notes are expected in the order they came, so the second must not replace the first.
    QCOMPARE(window->popUpNotification()->notes(),
             (QStringList{QStringLiteral("Connection 'North': The codes of W-1 were not changed: no rights."),
                          QStringLiteral("Connection 'South': The codes of W-2 were not changed: no rights.")}));
    QVERIFY(window->popUpNotification()->isVisible());
}

// Not a check: with OXT_SCREENSHOT_DIR set (under Xvfb), the connections
// dock while a connection waits to try a closed login again
// (OXT_BINARY_DIR=build: in Russian).
void tst_MainForm::lookAtAClosedLogin()
{
    // Skipped in ordinary runs, as the case produces a picture and checks little.
    if (qEnvironmentVariableIsEmpty("OXT_SCREENSHOT_DIR"))
        QSKIP("OXT_SCREENSHOT_DIR is not set");
    QList<QTranslator *> translators;
    if (!qEnvironmentVariableIsEmpty("OXT_BINARY_DIR"))
        translators = OXTGui::installTranslators(OXTTest::builtTranslationsFolder() + QLatin1Char('/'));
    // Runs on every way out, including a failed QVERIFY, which returns early. Without it the
    // translated texts would stay installed and upset any later comparison with the untranslated
    // ones.
    auto forget = qScopeGuard([&translators] {
        for (QTranslator *translator : translators) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    });
    OXTTest::CTalkingPeers peers(m_service->clientsPort(), 64);
    QVERIFY(peers.holding() >= 16);
    SConnectionEntry entry{QStringLiteral("Busy"), QStringLiteral("127.0.0.1"), m_service->clientsPort(),
                           CServiceProcess::adminPassword(), true, false, false, 1000};
    writeConnections({entry});
    Form *window = openWindow();
    window->resize(1000, 700);
    CClientConnection *connection = connectionNamed(QStringLiteral("Busy"));
    // Counts every change from the start: one signal for the first Connecting, then two for each
    // closed login, into Autorization and back. That makes 1 + 2 * 3 = 7 when the third pause
    // begins.
    QSignalSpy states(connection, &CClientConnection::signalChangedConnectionState);
    window->autoConnect();
    // The third pause, 1 to 2 s, is long enough to be seen.
    OXT_TRY_VERIFY_WITH_TIMEOUT(states.count() >= 7 && connection->waitingToTryAgain(), kWaitMs);
    // The picture needs a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(window, OXTTest::kHangMs));
    OXTTest::keepPicture(window->findChild<QTreeView *>(QStringLiteral("treeViewServerConnections")),
                         QStringLiteral("closed-login-state"));
}

// Makes the application object and runs the cases in the order their slots are declared. The moc
// output follows because the class with Q_OBJECT is defined in this source file.
QTEST_MAIN(tst_MainForm)
#include "tst_mainform.moc"
