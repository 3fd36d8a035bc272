/*
 * Drives the archive window against three real service processes and checks what it shows, asks
 * for and stores. initTestCase starts the services and adds restricted accounts; connectAll later
 * makes connections A, B and C, which the remaining tests share. A typical test opens a window,
 * lets settle run its deferred settings load and the codes request that follows, then works the
 * widgets and reads the model, the request number or the settings file. Made-up codes answers go
 * in through deliverArchiveCodesInfo. Some tests depend on running in declaration order.
 */
#include "eventwait.h"
#include <QAction>
#include <QApplication>
#include <algorithm>
#include <tuple>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>
#include <QtTest>

#include "platform/translations.h"
#include "hangbound.h"
#include "builtfolders.h"
#include "comboboxtext.h"
#include "programlanguage.h"
#include "adminconnection.h"
#include "archivecodesfixtures.h"
#include "codesgroupopening.h"
#include "archive/formarchive.h"
#include "archive/archivetabwidget.h"
#include "archive/codesstore.h"
#include "archive/dbarchiveinfo.h"
#include "archive/formarchiveui.h"
#include "clientconnection.h"
#include "connectionholder.h"
#include "model/account.h"
#include "model/accountoperations.h"
#include "model/logger.h"
#include "model/messagefactory.h"
#include "model/stuff.h"
#include "archive/kvt80archivedata.h"
#include "mirrorlocker.h"
#include "model/device.h"
#include "model/system.h"
#include "passwordprotector.h"
#include "serviceprocess.h"
#include "servicearchivedays.h"
#include "widgets/codessortfilterproxymodel.h"
#include "widgets/treecombobox.h"

using namespace OXTCore;
using namespace OXTGui;
using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;

namespace {

// Both limits are the shared hang bound. They are upper limits for a condition to come true, not
// delays that a passing test has to sit through.
constexpr int kWaitMs = OXTTest::kHangMs;
constexpr int kConnectMs = OXTTest::kHangMs;

const QString kReaderLogin = QStringLiteral("reader");
const QString kReaderPassword = QStringLiteral("reader-password");
const QString kNoLoadsLogin = QStringLiteral("no-loads");
const QString kNoLoadsPassword = QStringLiteral("no-loads-password");

// Keeps the row order, so comparing the list checks the sorting of the combo box as well as its
// contents.
QStringList comboTexts(const QComboBox *combo)
{
    QStringList texts;
    for (int row = 0; row < combo->count(); ++row)
        texts << combo->itemText(row);
    return texts;
}

// The tree of a model as "text(child, child)" lines, for one look.
QString treeText(const QStandardItemModel *model, const QModelIndex &parent = QModelIndex())
{
    QStringList parts;
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        // The recursion ends at an item without rows, which gives an empty string and therefore no
        // brackets. A chain of three nested items reads North(North-1(Deep)). The default parent
        // is the invalid index, which stands for the top level of the model.
        const QString children = treeText(model, index);
        parts << index.data().toString() + (children.isEmpty() ? QString() : QStringLiteral("(") + children + ")");
    }
    return parts.join(QStringLiteral(", "));
}

bool waitState(CClientConnection *connection, CClientConnection::EConnectionState state)
{
    // A state not reached in time comes back as false instead of failing here, so callers that
    // depend on the state wrap the call in QVERIFY.
    return OXTTest::waitFor([=]() { return connection->state() == state; }, kConnectMs);
}

} // namespace

// The archive window opened directly, as the main window's "Archive" action
// opens it, over real connections to real services: what it shows at first,
// the servers and subdivisions it offers, its interval and shift, and the
// settings file it keeps per connection.
class tst_FormArchive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void opensAsTheOperatorFirstSeesIt();
    void withoutConnectionsOffersNone();
    void listsConnectedServersWithTheArchiveRightSorted();
    void subdivisionChoiceFiltersTheCodesTree();
    void standardIntervals_data();
    void standardIntervals();
    void customDatesStayInOrder();
    void intervalChangesSaveAndAskUnlessLoading();
    void okAppliesTheCustomIntervalOnce();
    void shiftLabel_data();
    void shiftLabel();
    void settingsRoundTripPerConnection();
    void firstRunGivesTheDefaults();
    void storedValuesAreCheckedBeforeUse();
    void closingWhileWaitingKeepsTheStoredInterval();
    void markerButtonsAreSavedWhenToggled();
    void acceptWithoutPlayerKeepsTheVideoShare();
    void keysDoNotCloseTheWindow();
    void eventTabsFollowTheHeight();
    void loadActionsHandTheWorkToTheMainWindow();
    void followsConnectionsComingGoingAndRenamed();
    void codesAreAskedAndAnswered();
    void refreshedAnswersReplaceOnlyWhenChanged();
    void staleAndLateAnswersAreDropped();
    void codesTreeKeys();
    void codesTreeGroupsTheRecords();
    void codesTreeSortsAndShowsAllWorks();
    void codesTreeFoldsAwayAndBack();
    void codesTreeMenuFitsTheItem();
    void loadEntriesSayWhichRightIsMissing();
    void refreshKeepsTheShownTree();
    void removingRowsTakesTheListedOnes();
    void serverChoiceShowsItsNameWhole_data();
    void serverChoiceShowsItsNameWhole();
    void look();

private:
    template <class T>
    static T *child(QObject &window, const char *name)
    {
        // findChild returns null when no child has this type and object name, and the callers use
        // the result at once. The names passed in therefore have to match the object names in the
        // window exactly. Taking a QWidget lets the same helper serve the archive tab.
        return window.findChild<T *>(QLatin1String(name));
    }
    // A window after its first settings load and the answer to the codes
    // request it made (the settings are not saved while it waits).
    static void settle(CFormArchive &window)
    {
        // The load is awaited before the answer because the load itself sends the request; looking
        // for the idle state first could find it before anything was asked. A failed QVERIFY
        // leaves only this helper, so the calling test is marked as failed but runs on.
        QVERIFY(OXTTest::waitFor([&]() { return !window.choice().isLoadingSettings(); }, kWaitMs));
        answered(window);
    }
    static void answered(CFormArchive &window)
    {
        // Idle also holds when no request was made, so this returns for a window without a server,
        // too.
        QVERIFY(OXTTest::waitFor([&]() { return window.waitState() == CManagerWaitDialog::WaitIdle; }, kWaitMs));
    }
    // The settings group of the window's current server connection.
    static QString group(const CFormArchive &window)
    {
        // QUuid::toString writes the braces and lower-case digits that the window uses as the
        // group name; settingsRoundTripPerConnection checks that form. Without a connection the
        // interval has a fixed group of its own.
        const QUuid guid = window.choice().currentConnectionGuid();
        return guid.isNull() ? QStringLiteral("DatesInterval") : guid.toString();
    }
    QSettings storedSettings() const
    {
        // QSettings cannot be copied; the returned temporary is built directly in the caller's
        // variable. Used as a temporary, it writes its changes when the statement ends and it is
        // destroyed.
        return QSettings(CManagerSavedGeometryDialog::formSettingsPath(QStringLiteral("FormArchive")),
                         QSettings::IniFormat);
    }
    void connectAll();
    // A device, brigade 7 "Brigade 7" and work 3 "Drilling" in the first
    // subdivision of connection A, once.
    void prepareRecords();
    // Hands the window an answer of that device: brigade 7 on two days and
    // the unknown brigade 99 on the first.
    void answerWithRecords(CFormArchive &window, const QDate &day);
    // Adds the subdivision on connection B and waits for the service to confirm it. The result is
    // null if no confirmation came, which callers have to check before using it as a parent.
    QUuid addSubdivision(const QString &name, const QUuid &parent);

    // Members are destroyed in reverse order, so the two folders outlive the service objects
    // declared after them.
    QTemporaryDir m_appData;
    QTemporaryDir m_publicDocs;
    // The first service carries connection B, the second A and the third C. Since A is the later
    // of the two administrator connections, a server list showing A before B cannot owe its order
    // to the order of connecting.
    CServiceProcess m_first;
    CServiceProcess m_second;
    CServiceProcess m_third;
    // These stay null until connectAll runs. The pointers are then kept for the whole class, and a
    // test that disconnects one of them has to connect it again for the tests that follow.
    CClientConnection *m_b = nullptr;
    CClientConnection *m_a = nullptr;
    CClientConnection *m_reader = nullptr;
    // A null device means that the records have not been prepared yet; prepareRecords uses it as
    // its guard.
    QUuid m_recordDevice;
    QUuid m_recordSubdivision;
    QString m_recordSubdivisionName;
};

void tst_FormArchive::initTestCase()
{
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // The environment has to be in place before a service starts or a window opens: the settings
    // path checked in opensAsTheOperatorFirstSeesIt begins with the APPDATA folder set here.
    // Pointing it at a temporary folder keeps the tests off the user's own settings.
    qputenv("APPDATA", m_appData.path().toUtf8());
    qputenv("OXT_PUBLIC_DOCS", m_publicDocs.path().toUtf8());
    OXTClient::forgetPasswordKeys();
    // The icon buttons show characters from the private use area, such as 0xF100 and 0xF101 on the
    // fold button, which need this font to appear as icons.
    QFontDatabase::addApplicationFont(QStringLiteral(":/OXTManager/Fonts/fontawesome-webfont.ttf"));
    QVERIFY2(m_first.start(), qPrintable(m_first.log()));
    QVERIFY2(m_second.start(), qPrintable(m_second.log()));
    QVERIFY2(m_third.start(), qPrintable(m_third.log()));

    // The third service gets an account that may do anything but browse the
    // archive, and one that may do anything but load data; its administrator
    // leaves before the reader logs in.
    CClientConnection *admin = connectAsAdministrator(m_third, QStringLiteral("setup"), kConnectMs);
    // Needed before the loop below, which sends through this connection without another check.
    QVERIFY(admin);
    QSignalSpy added(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionAddedUser);
    const QList<std::tuple<QString, QString, int>> accounts{{kReaderLogin, kReaderPassword, OperationBrowseArchive},
                                                            {kNoLoadsLogin, kNoLoadsPassword, OperationLoadData}};
    // The third element names the one operation to switch off; it becomes false in a table that
    // otherwise grants everything. The reader thus loses browsing and the other account loses
    // loading, and neither restriction touches the other.
    for (const auto &[login, password, refused] : accounts) {
        auto *account = new COXTAccount;
        account->setLogin(login);
        account->setPassword(password);
        account->setAccountType(AccountTypeCustom);
        COXTAccessTable *table = COXTAccessTable::createFullAccessTable();
        // The values are changed in a copy, so they have to be written back with setValues before
        // the table goes to the account.
        QMap<int, bool> values = table->values();
        values.insert(refused, false);
        table->setValues(values);
        account->setAccessTable(table);
        COXTMessage *message = createAddUserMessage(account);
        admin->sendMessage(message);
        // The message remains the sender's to delete after sendMessage; the account was handed
        // over when the message was made and is not deleted here.
        delete message;
    }
    // Both confirmations have to arrive before the administrator disconnects, or the later logins
    // could meet a service that does not know the account.
    OXT_TRY_COMPARE_WITH_TIMEOUT(added.count(), accounts.size(), kWaitMs);
    // The guid is read first because it is needed to take the connection out of the holder after
    // it has closed. The object leaves the holder before deleteLater, so the holder is not left
    // with a connection about to be destroyed.
    const QUuid adminGuid = admin->guid();
    admin->disconnectFromServer();
    QVERIFY(waitState(admin, CClientConnection::Disconnected));
    CClientConnectionHolder::instance()->removeConnection(adminGuid);
    admin->deleteLater();
}

void tst_FormArchive::cleanupTestCase()
{
    // A run of selected tests may never have called connectAll, so each pointer can still be null
    // here.
    for (CClientConnection *connection : {m_a, m_b, m_reader}) {
        if (connection)
            connection->disconnectFromServer();
    }
    // The disconnects are finished by the event loop, which gets a short time to run before the
    // process ends.
    QTest::qWait(200);
}

void tst_FormArchive::init()
{
    // QtTest calls this before every test function and before every data row, so each case starts
    // without stored settings. A test that wants stored values has to write them itself.
    QFile::remove(CManagerSavedGeometryDialog::formSettingsPath(QStringLiteral("FormArchive")));
}

void tst_FormArchive::connectAll()
{
    // The connections are made once and reused. The guard looks at m_b alone, the first one to be
    // set, so later calls return even if a test has meanwhile disconnected or renamed something;
    // each test restores what it changed.
    if (m_b)
        return;
    m_b = connectAsAdministrator(m_first, QStringLiteral("B"), kConnectMs);
    m_a = connectAsAdministrator(m_second, QStringLiteral("A"), kConnectMs);
    // This account lacks the right to browse the archive, so connection C is up but must not
    // appear in the window's server list.
    m_reader = connectAsAccount(m_third, QStringLiteral("C"), kReaderLogin, kReaderPassword, kConnectMs);
    QVERIFY(m_b && m_a && m_reader);
}

QUuid tst_FormArchive::addSubdivision(const QString &name, const QUuid &parent)
{
    // The spy exists before the message is sent, so a quick confirmation cannot be missed.
    QSignalSpy added(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionAddedSubdivision);
    auto *subdivision = new COXTSubdivision;
    subdivision->setName(name);
    // The guid is taken while the object is still this function's own; afterwards the object goes
    // into the message and only the guid is used.
    const QUuid guid = subdivision->objectGuid();
    COXTMessage *message = createAddSubdivisionMessage(subdivision, parent);
    m_b->sendMessage(message);
    delete message;
    if (!OXTTest::waitFor([&]() { return !added.isEmpty(); }, kWaitMs))
        return QUuid();
    return guid;
}

void tst_FormArchive::opensAsTheOperatorFirstSeesIt()
{
    // Removing the log first makes sure that the line looked for at the end was written by this
    // window and not by an earlier run.
    QFile::remove(CLogger::logFilePath(CLogger::PublicDocuments));
    CFormArchive window;
    QCOMPARE(window.formName(), QStringLiteral("FormArchive"));
    QCOMPARE(window.choice().getSettingsPath(),
             m_appData.path() + QStringLiteral("/R-7092/ManagerSettings/FormsSettings/FormArchive"));
    // The constructor sets the flag, but the load itself waits for the event loop, which has not
    // run yet. Everything checked from here to settle is therefore the state before any stored
    // value is applied.
    QVERIFY(window.choice().isLoadingSettings());

    // Actions and their menus.
    QCOMPARE(child<QAction>(window, "actionSortByCodes")->text(), QStringLiteral("Sort by code"));
    QVERIFY(child<QAction>(window, "actionSortByCodes")->isCheckable() && child<QAction>(window, "actionSortByCodes")->isChecked());
    QVERIFY(child<QAction>(window, "actionSortByNames")->isCheckable() && !child<QAction>(window, "actionSortByNames")->isChecked());
    QVERIFY(child<QAction>(window, "actionShowAllWorks")->isCheckable() && !child<QAction>(window, "actionShowAllWorks")->isChecked());
    QVERIFY(!child<QAction>(window, "actionReloadData")->isCheckable());
    QStringList menu;
    // Separators become "|", so one list comparison covers the texts, their order and the
    // grouping. Two entries are both called Delete; codesTreeMenuFitsTheItem shows that a group
    // offers one of them at a time.
    for (QAction *action : child<QMenu>(window, "codesTreeMenu")->actions())
        menu << (action->isSeparator() ? QStringLiteral("|") : action->text());
    QCOMPARE(menu, (QStringList{"Sort by code", "Sort by name", "|", "Show all works", "|", "Load data", "Export",
                                "Change codes", "Reload data", "Event search", "|", "Delete", "Delete"}));
    QStringList exports;
    for (QAction *action : child<QMenu>(window, "exportMenu")->actions())
        exports << action->text();
    QCOMPARE(exports, (QStringList{"In file", "On server", "Export (brigade)"}));
    QStringList loads;
    for (QAction *action : child<QMenu>(window, "loadDataMenu")->actions())
        loads << action->text();
    QCOMPARE(loads, (QStringList{"Load archive from device", "Load archive OXT 3.0", "Load data from the registrator"}));
    QStringList registrator;
    for (QAction *action : child<QMenu>(window, "loadFromRegistratorMenu")->actions())
        registrator << action->text();
    QCOMPARE(registrator, (QStringList{"Archive", "Video", "Directory"}));
    QCOMPARE(child<QMenu>(window, "analysisMenu")->actions().size(), 1);
    QCOMPARE(child<QMenu>(window, "analysisMenu")->actions().first()->text(), QStringLiteral("Analysis of productivity"));

    // Tables.
    const auto headers = [](QStandardItemModel *model) {
        QStringList texts;
        for (int column = 0; column < model->columnCount(); ++column)
            texts << model->horizontalHeaderItem(column)->text();
        return texts;
    };
    QCOMPARE(headers(window.display().eventsModel()), (QStringList{"       Date", "Time", "Event"}));
    QCOMPARE(headers(window.display().worksModel()), (QStringList{"       Date", "Time", "Work", "Duration"}));
    QCOMPARE(headers(window.display().timeModel()), (QStringList{"       Start", "", "Finish", "", "Duration"}));
    QCOMPARE(headers(window.display().analysisModel()), (QStringList{"       Parameter", "Value"}));
    QCOMPARE(child<QTreeView>(window, "treeViewEvents")->model(), window.display().eventsModel());
    QCOMPARE(child<QTreeView>(window, "treeViewInfo")->model(), window.codes().proxyModel());

    // Choices.
    auto *standard = child<QComboBox>(window, "comboBoxDateIntervalStandard");
    QCOMPARE(comboTexts(standard), (QStringList{"Today", "Yesterday", "Current week", "Previous week", "Current month",
                                                "Previous month", "Current year", "Previous year", "All the time"}));
    // Each item carries its number as data; 8 is the value that getStandardIntervalDates turns
    // into an unlimited interval.
    QCOMPARE(standard->itemData(8).toInt(), 8);
    QCOMPARE(standard->currentIndex(), 0);
    QVERIFY(child<QRadioButton>(window, "radioButtonDateIntervalStandard")->isChecked());
    QCOMPARE(child<QDateEdit>(window, "dateEditDateIntervalFrom")->date(), QDate::currentDate());
    QCOMPARE(child<QDateEdit>(window, "dateEditDateIntervalTo")->date(), QDate::currentDate());
    QCOMPARE(child<QComboBox>(window, "comboBoxTypeOfInformation")->currentText(), QStringLiteral("Brigade - Work"));
    QCOMPARE(child<QComboBox>(window, "comboBoxTypeOfInformation")->count(), 7);
    auto *start = child<QComboBox>(window, "comboBoxStartShift");
    auto *duration = child<QComboBox>(window, "comboBoxDurationShift");
    // Start hours run from 0 to 23, so index and hour agree. Durations run from 1 to 24, so the
    // index is one less than the hours: index 23 carries 24. A shift of 24 hours from 00:00
    // therefore ends at 00:00 again.
    QCOMPARE(start->count(), 24);
    QCOMPARE(start->itemText(23), QStringLiteral("23:00"));
    QCOMPARE(start->currentText(), QStringLiteral("00:00"));
    QCOMPARE(duration->itemText(0), QStringLiteral("1 hour"));
    QCOMPARE(duration->itemText(1), QStringLiteral("2 hours"));
    QCOMPARE(duration->itemData(23).toInt(), 24);
    QCOMPARE(duration->currentText(), QStringLiteral("24 hours"));
    QCOMPARE(child<QLabel>(window, "labelShift")->text(), QStringLiteral("Shift 00:00 - 00:00 hours"));

    // Header and buttons before any chart is shown.
    for (const char *name : {"labelDate", "labelBrigade", "labelWork", "labelField", "labelCluster", "labelWell"})
        QCOMPARE(child<QLabel>(window, name)->text(), QStringLiteral("-"));
    for (const char *name : {"pushButtonMinimizeTree", "pushButtonShowWarning", "pushButtonShowWork",
                             "pushButtonShowGeo", "pushButtonShowDate", "pushButtonShowHour", "pushButtonShowGrid"}) {
        auto *button = child<QPushButton>(window, name);
        // isHidden reports an explicit hide. isVisible would be false for every child here,
        // because the window itself has not been shown, and so could not tell hidden buttons from
        // ordinary ones.
        QVERIFY2(button->isHidden(), name);
        QCOMPARE(button->size(), QSize(22, 22));
        QVERIFY(!button->toolTip().isEmpty());
    }
    QVERIFY(!child<QPushButton>(window, "pushButtonShowGrid")->icon().isNull());
    QCOMPARE(child<QPushButton>(window, "pushButtonDateOk")->toolTip(), QStringLiteral("Apply"));
    QVERIFY(child<QComboBox>(window, "comboBoxCameraNumber")->isHidden());
    QVERIFY(child<QLabel>(window, "labelCameraNumber")->isHidden());
    QVERIFY(!window.grid().sizeSelector() && !window.display().mediaPlayer() && window.grid().charts().isEmpty());
    // 60000 ms is one minute. The codes tree timer starts only after an operator's request has
    // been answered, and no server is connected here.
    QVERIFY(!child<QTimer>(window, "codesTreeTimer")->isActive() && child<QTimer>(window, "codesTreeTimer")->interval() == 60000);
    QVERIFY(!child<QTimer>(window, "chartChannelsTimer")->isActive() && child<QTimer>(window, "chartChannelsTimer")->interval() == 60000);
    QCOMPARE(window.display().productivityWeight(), 0.5);
    QCOMPARE(window.display().productivityDuration(), quint16(1200));

    // The log line, and the settings load once the event loop runs.
    QFile log(CLogger::logFilePath(CLogger::PublicDocuments));
    // The file is opened after the window was built, and failing to open it reports the path that
    // was tried.
    QVERIFY2(log.open(QIODevice::ReadOnly), qPrintable(log.fileName()));
    QVERIFY(QString::fromUtf8(log.readAll()).contains(QStringLiteral(": Archive was opened")));
    QVERIFY(log.fileName().contains(QStringLiteral("/OXT3Logs/OXT_")));
    settle(window);
    // Without a connected server nothing is asked for and nothing waits.
    QCOMPARE(window.codes().codesRequest().requestId, 0u);
    QCOMPARE(window.waitState(), int(CManagerWaitDialog::WaitIdle));
    QCOMPARE(child<QAction>(window, "actionExportBrigade")->text(), QStringLiteral("Export (brigade)"));
}

void tst_FormArchive::withoutConnectionsOffersNone()
{
    // QtTest runs the slots in declaration order, and no earlier one calls connectAll. The setup
    // connection has left the holder too, so this is the window without a single connection; moved
    // further down, the test would find servers listed.
    CFormArchive window;
    settle(window);
    auto *servers = child<QComboBox>(window, "comboBoxServerConnection");
    QCOMPARE(comboTexts(servers), QStringList{QStringLiteral("No available server connections")});
    QVERIFY(window.choice().currentConnectionGuid().isNull());
    QCOMPARE(treeText(window.choice().subdivisionModel()), QStringLiteral("- All -"));
    QCOMPARE(child<CTreeComboBox>(window, "subdivisionCombo")->currentText(), QStringLiteral("- All -"));
    // An empty filter list lets every row through, as subdivisionChoiceFiltersTheCodesTree shows;
    // it does not mean that nothing matches.
    QVERIFY(window.codes().proxyModel()->filterGuids.isEmpty());
    // The interval is kept under the group for no connection.
    child<QComboBox>(window, "comboBoxDateIntervalStandard")->setCurrentIndex(3);
    // The choice is written as soon as it is made, without waiting for the window to close.
    QCOMPARE(storedSettings().value(QStringLiteral("DatesInterval/StandartInterval")).toInt(), 3);
}

void tst_FormArchive::listsConnectedServersWithTheArchiveRightSorted()
{
    connectAll();
    CFormArchive window;
    settle(window);
    auto *servers = child<QComboBox>(window, "comboBoxServerConnection");
    // "C" logged in without the right to browse the archive.
    QCOMPARE(comboTexts(servers), (QStringList{"A", "B"}));
    QCOMPARE(servers->currentIndex(), 0);
    // The item data holds the connection's guid, which identifies the server even after it is
    // renamed or the list is sorted anew.
    QCOMPARE(servers->itemData(0).value<QUuid>(), m_a->guid());
    QCOMPARE(servers->itemData(1).value<QUuid>(), m_b->guid());
}

void tst_FormArchive::subdivisionChoiceFiltersTheCodesTree()
{
    connectAll();
    const QUuid north = addSubdivision(QStringLiteral("North"), QUuid());
    QVERIFY(!north.isNull());
    // The parent has to exist on the service before its child is sent. addSubdivision returns only
    // after the confirmation, so calling it level by level gives the chain North, North-1, Deep.
    const QUuid northOne = addSubdivision(QStringLiteral("North-1"), north);
    const QUuid northDeep = addSubdivision(QStringLiteral("Deep"), northOne);
    const QUuid south = addSubdivision(QStringLiteral("Aurora"), QUuid());
    QVERIFY(!northOne.isNull() && !northDeep.isNull() && !south.isNull());

    CFormArchive window;
    settle(window);
    auto *servers = child<QComboBox>(window, "comboBoxServerConnection");
    // Choosing another server loads that server's settings and asks for its codes again, hence the
    // second settle.
    servers->setCurrentIndex(servers->findText(QStringLiteral("B")));
    settle(window);
    // Sorted at every level, "- All -" in front.
    QString top;
    {
        // The lock lasts as long as this block. Only a copy of the name leaves it, and the
        // subdivision pointers are not used once the lock is gone.
        OXTClient::CMirrorLocker mirror(m_b->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
        for (COXTSubdivision *subdivision : mirror.storage()->system()->stuffHolder()->subdivisions()) {
            // The service has a top-level subdivision of its own whose name is not known here, so
            // it is found as the one that is not among those just added.
            if (subdivision->objectGuid() != north && subdivision->objectGuid() != south)
                top = subdivision->name();
        }
    }
    QStringList expected{QStringLiteral("Aurora"), QStringLiteral("North(North-1(Deep))"), top};
    // A branch is sorted by its whole text, which begins with the name of its top node, so the
    // nested part does not disturb the order of the top level. The model must put "- All -" in
    // front regardless of this order.
    std::sort(expected.begin(), expected.end(), [](const QString &a, const QString &b) { return a < b; });
    QCOMPARE(treeText(window.choice().subdivisionModel()), QStringLiteral("- All -, ") + expected.join(QStringLiteral(", ")));

    // Codes-tree rows by the first subdivision of their filter list.
    const QList<QUuid> rows{north, northOne, northDeep, south, QUuid()};
    for (const QUuid &guid : rows) {
        auto *item = new QStandardItem(guid.toString());
        // The proxy filters by the list of subdivisions stored under this role. The last row
        // carries a null guid, so it belongs to none of the subdivisions and shows only when the
        // filter is empty.
        item->setData(QVariant::fromValue(QList<QUuid>{guid}), Qt::UserRole + 5);
        window.codes().model()->appendRow(item);
    }
    QCOMPARE(window.codes().proxyModel()->rowCount(), rows.size());

    QModelIndex northIndex;
    // The lookup searches the levels below as well and reports through its return value whether
    // the node was found; the index is an output argument.
    QVERIFY(window.choice().findSubdivisionIndex(north, northIndex));
    child<CTreeComboBox>(window, "subdivisionCombo")->setCurrentModelIndex(northIndex);
    QCOMPARE(child<CTreeComboBox>(window, "subdivisionCombo")->currentText(), QStringLiteral("North"));
    // Choosing a node filters by that node and everything below it: North takes North-1 and Deep
    // along, so 3 of the 5 rows remain. The leaf Deep leaves just 1.
    QCOMPARE(window.codes().proxyModel()->filterGuids, (QList<QUuid>{north, northOne, northDeep}));
    QCOMPARE(window.codes().proxyModel()->rowCount(), 3);

    QModelIndex deepIndex;
    QVERIFY(window.choice().findSubdivisionIndex(northDeep, deepIndex));
    child<CTreeComboBox>(window, "subdivisionCombo")->setCurrentModelIndex(deepIndex);
    QCOMPARE(window.codes().proxyModel()->filterGuids, QList<QUuid>{northDeep});
    QCOMPARE(window.codes().proxyModel()->rowCount(), 1);

    // A refresh keeps the chosen node without recomputing the filter; a node
    // that is gone falls back to "- All -".
    window.codes().proxyModel()->filterGuids = {north};
    // The filter was set by hand to a value that the chosen node Deep would not give. If the
    // refresh recomputed it, the list would become Deep alone; finding North afterwards proves
    // that it was left untouched.
    window.choice().refreshSubdivisionCombo();
    QCOMPARE(child<CTreeComboBox>(window, "subdivisionCombo")->currentText(), QStringLiteral("Deep"));
    QCOMPARE(window.codes().proxyModel()->filterGuids, QList<QUuid>{north});
    QVERIFY(!window.choice().findSubdivisionIndex(QUuid::createUuid(), deepIndex));

    // Row 0 of the model is "- All -", which empties the filter and brings all 5 rows back.
    child<CTreeComboBox>(window, "subdivisionCombo")->setCurrentModelIndex(window.choice().subdivisionModel()->index(0, 0));
    QVERIFY(window.codes().proxyModel()->filterGuids.isEmpty());
    QCOMPARE(window.codes().proxyModel()->rowCount(), rows.size());
}

void tst_FormArchive::standardIntervals_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<uint>("index");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    // 2026-12-16 is a Wednesday.
    const QDate wednesday(2026, 12, 16);
    QTest::newRow("today") << wednesday << 0u << wednesday << wednesday;
    QTest::newRow("yesterday") << wednesday << 1u << QDate(2026, 12, 15) << QDate(2026, 12, 15);
    // Weeks run from Monday to Sunday and include days still to come: from the Wednesday the
    // interval reaches back to the 14th and forward to the 20th.
    QTest::newRow("current week, Wednesday") << wednesday << 2u << QDate(2026, 12, 14) << QDate(2026, 12, 20);
    // Sunday is the last day of its week, not the first of the next, so it gives the same seven
    // days as the Wednesday before it.
    QTest::newRow("current week, Sunday") << QDate(2026, 12, 20) << 2u << QDate(2026, 12, 14) << QDate(2026, 12, 20);
    // On a Monday the previous week ends the day before: the 7th to the 13th.
    QTest::newRow("previous week, Monday") << QDate(2026, 12, 14) << 3u << QDate(2026, 12, 7) << QDate(2026, 12, 13);
    QTest::newRow("current month") << wednesday << 4u << QDate(2026, 12, 1) << QDate(2026, 12, 31);
    // The last day of a month depends on the year; in a leap year February has to end on the 29th.
    // The row after this one reaches the same month from the other side, starting at 1 March.
    QTest::newRow("current month, leap February") << QDate(2028, 2, 10) << 4u << QDate(2028, 2, 1)
                                                  << QDate(2028, 2, 29);
    QTest::newRow("previous month, 1 March of a leap year") << QDate(2028, 3, 1) << 5u << QDate(2028, 2, 1)
                                                            << QDate(2028, 2, 29);
    QTest::newRow("current year") << wednesday << 6u << QDate(2026, 1, 1) << QDate(2026, 12, 31);
    QTest::newRow("previous year, into a leap year") << QDate(2029, 6, 1) << 7u << QDate(2028, 1, 1)
                                                     << QDate(2028, 12, 31);
    // The first of January is the case where a day, a month or a year back also changes the year,
    // so each of the three has a row.
    QTest::newRow("1 January, yesterday") << QDate(2027, 1, 1) << 1u << QDate(2026, 12, 31) << QDate(2026, 12, 31);
    QTest::newRow("1 January, previous month") << QDate(2027, 1, 1) << 5u << QDate(2026, 12, 1)
                                               << QDate(2026, 12, 31);
    QTest::newRow("1 January, previous year") << QDate(2029, 1, 1) << 7u << QDate(2028, 1, 1) << QDate(2028, 12, 31);
    // Two null dates stand for an interval without limits.
    QTest::newRow("all the time") << wednesday << 8u << QDate() << QDate();
    // An index outside 0 to 8 leaves both output dates as they came in. The expected dates are the
    // ones the test function fills in before the call.
    QTest::newRow("beyond the list") << wednesday << 9u << QDate(2001, 2, 3) << QDate(2001, 2, 4);
}

void tst_FormArchive::standardIntervals()
{
    QFETCH(QDate, today);
    QFETCH(uint, index);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    // The starting values are neither null nor part of any expected interval, so an output that
    // the function failed to write would show, also for "all the time", where both have to become
    // null.
    QDate gotFrom(2001, 2, 3);
    QDate gotTo(2001, 2, 4);
    getStandardIntervalDates(index, today, gotFrom, gotTo);
    QCOMPARE(gotFrom, from);
    QCOMPARE(gotTo, to);
}

void tst_FormArchive::customDatesStayInOrder()
{
    CFormArchive window;
    settle(window);
    auto *from = child<QDateEdit>(window, "dateEditDateIntervalFrom");
    auto *to = child<QDateEdit>(window, "dateEditDateIntervalTo");
    // The edit being changed wins: an end before the start pulls the start back to the same day,
    // and a start after the end pushes the end forward. The window opens with both at the current
    // date, which is why the first step already moves the start.
    to->setDate(QDate(2026, 3, 1));
    QCOMPARE(from->date(), QDate(2026, 3, 1));
    to->setDate(QDate(2026, 3, 10));
    from->setDate(QDate(2026, 3, 12));
    QCOMPARE(to->date(), QDate(2026, 3, 12));
    to->setDate(QDate(2026, 3, 10));
    QCOMPARE(from->date(), QDate(2026, 3, 10));
    from->setDate(QDate(2026, 3, 1));
    // A start of the 5th still lies before the end on the 10th, so the other edit keeps its date.
    from->setDate(QDate(2026, 3, 5));
    QCOMPARE(to->date(), QDate(2026, 3, 10));
    to->setDate(QDate(2026, 2, 20));
    QCOMPARE(from->date(), QDate(2026, 2, 20));

    QDate gotFrom;
    QDate gotTo;
    child<QComboBox>(window, "comboBoxDateIntervalStandard")->setCurrentIndex(1);
    // The radio buttons decide the source. The standard one is checked here, so "Yesterday" is
    // used and the dates in the edits are ignored until the custom button is checked.
    window.choice().getDateInterval(gotFrom, gotTo);
    QCOMPARE(gotFrom, QDate::currentDate().addDays(-1));
    child<QRadioButton>(window, "radioButtonDateIntevalCustom")->setChecked(true);
    window.choice().getDateInterval(gotFrom, gotTo);
    QCOMPARE(gotFrom, QDate(2026, 2, 20));
    QCOMPARE(gotTo, QDate(2026, 2, 20));

    // Neither chosen: the dates stay as they were.
    for (const char *name : {"radioButtonDateIntervalStandard", "radioButtonDateIntevalCustom"}) {
        // Qt does not let the checked button of an auto-exclusive group be unchecked. The
        // exclusivity has to go first, or the state with neither button checked could not be
        // reached.
        child<QRadioButton>(window, name)->setAutoExclusive(false);
        child<QRadioButton>(window, name)->setChecked(false);
    }
    QDate untouchedFrom;
    QDate untouchedTo;
    window.choice().getDateInterval(untouchedFrom, untouchedTo);
    QVERIFY(untouchedFrom.isNull() && untouchedTo.isNull());
}

void tst_FormArchive::intervalChangesSaveAndAskUnlessLoading()
{
    connectAll();
    CFormArchive window;
    settle(window);
    auto *standard = child<QComboBox>(window, "comboBoxDateIntervalStandard");
    auto *custom = child<QRadioButton>(window, "radioButtonDateIntevalCustom");
    const quint32 before = window.codes().codesRequest().requestId;

    // The operator picks "Current month": saved and asked for.
    standard->setCurrentIndex(4);
    // Requests are recognised by a growing number. Comparing with greater-than asks only that
    // something was requested, not how many requests one change causes.
    QVERIFY(window.codes().codesRequest().requestId > before);
    QCOMPARE(storedSettings().value(group(window) + "/StandartInterval").toInt(), 4);
    answered(window);

    // Custom dates by the radio button.
    quint32 asked = window.codes().codesRequest().requestId;
    // A radio button reacts to clicks on its indicator and text, not on its whole rectangle. The
    // click goes near the left edge, on the indicator, since the middle of a wide button may be
    // empty.
    QTest::mouseClick(custom, Qt::LeftButton, Qt::NoModifier, QPoint(6, custom->height() / 2));
    QVERIFY(custom->isChecked());
    QVERIFY(window.codes().codesRequest().requestId > asked);
    QCOMPARE(storedSettings().value(group(window) + "/CheckBoxStandart").toBool(), false);

    // While the settings load nothing is saved nor asked for.
    QFile::remove(window.choice().getSettingsPath());
    // The file was removed just before and the flag is raised by hand, so the changes below act as
    // if they came from a load. Any save would bring the file back, and any request would raise
    // the number.
    window.choice().setLoadingSettings(true);
    asked = window.codes().codesRequest().requestId;
    standard->setCurrentIndex(2);
    child<QRadioButton>(window, "radioButtonDateIntervalStandard")->setChecked(false);
    custom->setChecked(true);
    QCOMPARE(window.codes().codesRequest().requestId, asked);
    QVERIFY(!QFile::exists(window.choice().getSettingsPath()));
    // The standard combo still moves the choice to the standard interval.
    standard->setCurrentIndex(3);
    // The switch to the standard interval follows the combo box even during a load; only saving
    // and asking are held back.
    QVERIFY(child<QRadioButton>(window, "radioButtonDateIntervalStandard")->isChecked());
    // OK always saves.
    window.slotEditDateIntervalOK();
    // The button saves regardless of the loading flag, but the request stays suppressed, as the
    // unchanged number shows.
    QVERIFY(QFile::exists(window.choice().getSettingsPath()));
    QCOMPARE(window.codes().codesRequest().requestId, asked);
    window.choice().setLoadingSettings(false);
}

void tst_FormArchive::okAppliesTheCustomIntervalOnce()
{
    connectAll();
    CFormArchive window;
    settle(window);
    auto *ok = child<QPushButton>(window, "pushButtonDateOk");
    child<QDateEdit>(window, "dateEditDateIntervalFrom")->setDate(QDate(2026, 1, 5));
    // Editing a date only marks the interval as not applied. Nothing takes effect until the button
    // is pressed, which then also moves the choice to the custom interval.
    QVERIFY(!window.choice().isCustomIntervalApplied());
    quint32 asked = window.codes().codesRequest().requestId;
    QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(child<QRadioButton>(window, "radioButtonDateIntevalCustom")->isChecked());
    QVERIFY(window.choice().isCustomIntervalApplied());
    QVERIFY(window.codes().codesRequest().requestId > asked);
    // Pressed again without an edit: saved, nothing asked.
    asked = window.codes().codesRequest().requestId;
    // Without the file, its return after the click proves that the second press saved, while the
    // unchanged request number proves that it did not ask.
    QFile::remove(window.choice().getSettingsPath());
    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(window.codes().codesRequest().requestId, asked);
    QVERIFY(QFile::exists(window.choice().getSettingsPath()));
    // An edit makes the next press ask again.
    child<QDateEdit>(window, "dateEditDateIntervalTo")->setDate(QDate(2026, 1, 9));
    QVERIFY(!window.choice().isCustomIntervalApplied());
    QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(window.codes().codesRequest().requestId > asked);
}

void tst_FormArchive::shiftLabel_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("duration");
    QTest::addColumn<QString>("text");
    QTest::newRow("day") << 0 << 24 << QStringLiteral("Shift 00:00 - 00:00 hours");
    // The end is the start plus the duration, taken around the clock: 22 + 8 = 30, which is 06:00
    // of the next day. In the last row 23 + 1 = 24 shows as 00:00.
    QTest::newRow("night") << 22 << 8 << QStringLiteral("Shift 22:00 - 06:00 hours");
    QTest::newRow("morning") << 8 << 12 << QStringLiteral("Shift 08:00 - 20:00 hours");
    QTest::newRow("one hour") << 23 << 1 << QStringLiteral("Shift 23:00 - 00:00 hours");
}

void tst_FormArchive::shiftLabel()
{
    QFETCH(int, start);
    QFETCH(int, duration);
    QFETCH(QString, text);
    CFormArchive window;
    settle(window);
    child<QComboBox>(window, "comboBoxStartShift")->setCurrentIndex(start);
    // The list starts at one hour, so a duration of 8 hours has index 7.
    child<QComboBox>(window, "comboBoxDurationShift")->setCurrentIndex(duration - 1);
    QCOMPARE(child<QLabel>(window, "labelShift")->text(), text);
    // "Shift " is six characters long, so the five characters from position 6 are the start time,
    // such as 22:00.
    QCOMPARE(CArchiveWindowChoice::hourText(qint8(start)), text.mid(6, 5));
    // Hours outside 0 to 23 give an empty text; 24 is not taken as midnight.
    QVERIFY(CArchiveWindowChoice::hourText(24).isEmpty());
    QVERIFY(CArchiveWindowChoice::hourText(-1).isEmpty());
}

void tst_FormArchive::settingsRoundTripPerConnection()
{
    connectAll();
    {
        CFormArchive window;
        // The window is shown so that it has a real layout; the splitter states and the geometry
        // are among the values checked in the file later on.
        window.show();
        settle(window);
        auto *servers = child<QComboBox>(window, "comboBoxServerConnection");
        QCOMPARE(servers->currentText(), QStringLiteral("A"));
        // Connection A: custom dates, a night shift.
        child<QComboBox>(window, "comboBoxDateIntervalStandard")->setCurrentIndex(5);
        child<QDateEdit>(window, "dateEditDateIntervalTo")->setDate(QDate(2026, 4, 30));
        child<QDateEdit>(window, "dateEditDateIntervalFrom")->setDate(QDate(2026, 4, 2));
        // This comes last because choosing an entry in the standard combo box above moves the
        // choice back to the standard interval. The index 5 is stored all the same and has to
        // survive beside the custom dates.
        child<QRadioButton>(window, "radioButtonDateIntevalCustom")->setChecked(true);
        child<QComboBox>(window, "comboBoxStartShift")->setCurrentIndex(22);
        child<QComboBox>(window, "comboBoxDurationShift")->setCurrentIndex(7);
        window.display().setProductivityWeight(0.75);
        window.display().setProductivityDuration(900);
        window.display().setVideoHeightFactor(0.25);
        // While the window waits for an answer its interval and shift are not stored, so the wait
        // has to end before slotFinished saves them for A.
        answered(window);
        window.slotFinished();

        // Connection B: its own interval and shift, loaded when it is chosen.
        servers->setCurrentIndex(1);
        settle(window);
        // B has no stored group yet, so it gets the defaults rather than what the widgets held for
        // A.
        QVERIFY(child<QRadioButton>(window, "radioButtonDateIntervalStandard")->isChecked());
        QCOMPARE(child<QComboBox>(window, "comboBoxStartShift")->currentIndex(), 0);
        child<QComboBox>(window, "comboBoxDateIntervalStandard")->setCurrentIndex(2);
        child<QComboBox>(window, "comboBoxStartShift")->setCurrentIndex(8);
        child<QComboBox>(window, "comboBoxDurationShift")->setCurrentIndex(11);
        answered(window);
        // Closing saves what belongs to the current server, B, and the values that all servers
        // share.
        window.close();
    }

    QSettings settings = storedSettings();
    const QString a = m_a->guid().toString();
    const QString b = m_b->guid().toString();
    // The group name is the text form of the guid. A different form would leave the values stored
    // so far unread.
    QVERIFY(a.startsWith(QLatin1Char('{')) && a == a.toLower());
    QCOMPARE(settings.value(a + "/CheckBoxStandart").toBool(), false);
    QCOMPARE(settings.value(a + "/StandartInterval").toInt(), 5);
    QCOMPARE(settings.value(a + "/UserIntervalStart").toDate(), QDate(2026, 4, 2));
    QCOMPARE(settings.value(a + "/UserIntervalEnd").toDate(), QDate(2026, 4, 30));
    QCOMPARE(settings.value(a + "/ShiftStart").toInt(), 22);
    // The file holds the index in the combo box, not the hours: 7 stands for 8 hours.
    QCOMPARE(settings.value(a + "/ShiftDuration").toInt(), 7);
    QCOMPARE(settings.value(b + "/CheckBoxStandart").toBool(), true);
    QCOMPARE(settings.value(b + "/StandartInterval").toInt(), 2);
    QCOMPARE(settings.value(b + "/ShiftStart").toInt(), 8);
    QCOMPARE(settings.value(b + "/ShiftDuration").toInt(), 11);
    // These groups carry no connection guid; the analysis values, the splitter states and the
    // geometry are common to all servers. The keys have to be spelled exactly as they are here,
    // since stored files are read by them.
    QCOMPARE(settings.value("AnalysisProductivity/Weight").toDouble(), 0.75);
    QCOMPARE(settings.value("AnalysisProductivity/Duration").toInt(), 900);
    QCOMPARE(settings.value("VideoChartsSplitter/VideoWidgetrHeightFactor").toDouble(), 0.25);
    QVERIFY(!settings.value("SplitterCodesTreeAndChart/SplitterState").toByteArray().isEmpty());
    QVERIFY(!settings.value("ChartsEventsSplitter/ChartsEventsSplitterState").toByteArray().isEmpty());
    QVERIFY(!settings.value("Form/DialogGeometry").toByteArray().isEmpty());

    // A new window reads them back for each connection.
    CFormArchive window;
    // The first load of the new window takes A, the first server in the list, and the shift 22 + 8
    // hours appears as 22:00 to 06:00. B's values appear only once B is chosen.
    settle(window);
    QVERIFY(child<QRadioButton>(window, "radioButtonDateIntevalCustom")->isChecked());
    QCOMPARE(child<QDateEdit>(window, "dateEditDateIntervalFrom")->date(), QDate(2026, 4, 2));
    QCOMPARE(child<QDateEdit>(window, "dateEditDateIntervalTo")->date(), QDate(2026, 4, 30));
    QCOMPARE(child<QComboBox>(window, "comboBoxDateIntervalStandard")->currentIndex(), 5);
    QCOMPARE(child<QLabel>(window, "labelShift")->text(), QStringLiteral("Shift 22:00 - 06:00 hours"));
    QCOMPARE(window.display().productivityWeight(), 0.75);
    QCOMPARE(window.display().productivityDuration(), quint16(900));
    QCOMPARE(window.display().videoHeightFactor(), 0.25);
    child<QComboBox>(window, "comboBoxServerConnection")->setCurrentIndex(1);
    settle(window);
    QVERIFY(child<QRadioButton>(window, "radioButtonDateIntervalStandard")->isChecked());
    QCOMPARE(child<QComboBox>(window, "comboBoxDateIntervalStandard")->currentIndex(), 2);
    QCOMPARE(child<QLabel>(window, "labelShift")->text(), QStringLiteral("Shift 08:00 - 20:00 hours"));
}

void tst_FormArchive::firstRunGivesTheDefaults()
{
    {
        QSettings settings = storedSettings();
        // The block ends the life of the QSettings object, which writes the file before the window
        // reads it. This is the only key stored, so every other value below has to come from a
        // default.
        settings.setValue(QStringLiteral("CodesTreeSettings/StateShowAllWorksToggle"), true);
    }
    CFormArchive window;
    // Whatever the widgets held, a missing key gives the default.
    child<QPushButton>(window, "pushButtonShowHour")->setChecked(true);
    // These changes happen before the event loop runs the load. The load then has to overwrite
    // them with the defaults instead of leaving a widget alone when its key is missing.
    child<QComboBox>(window, "comboBoxStartShift")->setCurrentIndex(5);
    settle(window);
    QVERIFY(child<QRadioButton>(window, "radioButtonDateIntervalStandard")->isChecked());
    QCOMPARE(child<QComboBox>(window, "comboBoxDateIntervalStandard")->currentText(), QStringLiteral("Today"));
    QCOMPARE(child<QLabel>(window, "labelShift")->text(), QStringLiteral("Shift 00:00 - 00:00 hours"));
    for (const char *name : {"pushButtonShowGrid", "pushButtonShowDate", "pushButtonShowGeo", "pushButtonShowWork",
                             "pushButtonShowWarning"})
        QVERIFY2(child<QPushButton>(window, name)->isChecked(), name);
    // The hour markers are the one kind that is off by default, and the test had switched them on
    // beforehand.
    QVERIFY(!child<QPushButton>(window, "pushButtonShowHour")->isChecked());
    QCOMPARE(window.display().productivityWeight(), 0.5);
    QCOMPARE(window.display().productivityDuration(), quint16(1200));
    QCOMPARE(window.display().videoHeightFactor(), 0.0);
    QVERIFY(child<QAction>(window, "actionShowAllWorks")->isChecked());
}

void tst_FormArchive::storedValuesAreCheckedBeforeUse()
{
    QString connectionGroup;
    {
        // The group name depends on which server is current, so a short-lived window is asked for
        // it. It may leave a settings file behind, and that is removed before the prepared one is
        // written.
        CFormArchive probe;
        connectionGroup = group(probe);
    }
    QFile::remove(CManagerSavedGeometryDialog::formSettingsPath(QStringLiteral("FormArchive")));
    {
        QSettings settings = storedSettings();
        // The height factor is a share from 0 to 1: 1.7 becomes 1.0, and the -0.2 stored further
        // down becomes 0.0. A number out of range is moved to the nearer limit here.
        settings.setValue(QStringLiteral("VideoChartsSplitter/VideoWidgetrHeightFactor"), 1.7);
        settings.setValue(QStringLiteral("AnalysisProductivity/Weight"), QStringLiteral("heavy"));
        // The duration is a quint16, which ends at 65535; 70000 is replaced by the default 1200
        // rather than wrapped round to 4464. The weight that is not a number falls back to 0.5 in
        // the same way.
        settings.setValue(QStringLiteral("AnalysisProductivity/Duration"), 70000);
        // A text that is not a valid switch value reads as off, although a missing key would give
        // on.
        settings.setValue(QStringLiteral("ChartSettingsButton/ShowGridButton"), QStringLiteral("maybe"));
        // The list has nine entries, so 42 selects none of them and the first one, index 0, is
        // taken.
        settings.setValue(connectionGroup + "/StandartInterval", 42);
        // This value is valid and sits among the rejected ones of the same group, which shows that
        // each key is judged on its own: index 7 is still read as 8 hours.
        settings.setValue(connectionGroup + "/ShiftDuration", 7);
        settings.setValue(connectionGroup + "/UserIntervalStart", QStringLiteral("yesterday"));
    }
    {
        CFormArchive window;
        settle(window);
        QCOMPARE(window.display().videoHeightFactor(), 1.0);
        QCOMPARE(window.display().productivityWeight(), 0.5);
        QCOMPARE(window.display().productivityDuration(), quint16(1200));
        QVERIFY(!child<QPushButton>(window, "pushButtonShowGrid")->isChecked());
        QCOMPARE(child<QComboBox>(window, "comboBoxDateIntervalStandard")->currentIndex(), 0);
        QCOMPARE(child<QComboBox>(window, "comboBoxDurationShift")->currentText(), QStringLiteral("8 hours"));
        QCOMPARE(child<QDateEdit>(window, "dateEditDateIntervalFrom")->date(), QDate::currentDate());
    }
    // The temporary object writes the file when it is destroyed at the end of this statement,
    // before the next window is made.
    storedSettings().setValue(QStringLiteral("VideoChartsSplitter/VideoWidgetrHeightFactor"), -0.2);
    CFormArchive window;
    settle(window);
    QCOMPARE(window.display().videoHeightFactor(), 0.0);
}

void tst_FormArchive::closingWhileWaitingKeepsTheStoredInterval()
{
    CFormArchive window;
    window.show();
    settle(window);
    child<QComboBox>(window, "comboBoxDateIntervalStandard")->setCurrentIndex(6);
    QCOMPARE(storedSettings().value(group(window) + "/StandartInterval").toInt(), 6);
    // From here on the window counts as waiting for an answer, and nothing ends that wait before
    // it is closed.
    window.startWait();
    child<QComboBox>(window, "comboBoxStartShift")->setCurrentIndex(3);
    window.display().setProductivityWeight(0.9);
    window.close();
    QSettings settings = storedSettings();
    // The shared analysis value is saved even during the wait, while the shift of the connection
    // is not: the file gives 0 and not the 3 chosen above.
    QCOMPARE(settings.value(QStringLiteral("AnalysisProductivity/Weight")).toDouble(), 0.9);
    QCOMPARE(settings.value(group(window) + "/ShiftStart").toInt(), 0);
}

void tst_FormArchive::markerButtonsAreSavedWhenToggled()
{
    CFormArchive window;
    settle(window);
    const QStringList keys{"ShowGridButton", "ShowHourButton", "ShowDateButton", "ShowGeoButton", "ShowWorkButton",
                           "ShowWarningButton"};
    const QStringList buttons{"pushButtonShowGrid", "pushButtonShowHour", "pushButtonShowDate",
                              "pushButtonShowGeo",  "pushButtonShowWork", "pushButtonShowWarning"};
    for (int i = 0; i < keys.size(); ++i) {
        // Starting each round without a file makes the check of the groups meaningful: one toggle
        // must write its own group and no others.
        QFile::remove(window.choice().getSettingsPath());
        auto *button = child<QPushButton>(window, qPrintable(buttons[i]));
        // toggle changes the button whatever its state was, so the signal comes for buttons that
        // are on by default as well as for the one that is off.
        button->toggle();
        QSettings settings = storedSettings();
        QCOMPARE(settings.value(QStringLiteral("ChartSettingsButton/") + keys[i]).toBool(), button->isChecked());
        QCOMPARE(settings.childGroups(), QStringList{QStringLiteral("ChartSettingsButton")});
    }
    // While the display forces the warnings on, the operator's choice is kept.
    window.display().setWarningButtonForced(true, false);
    // The last round of the loop switched this button off and stored false. The button is now
    // checked while its state is forced, and the stored false has to stay.
    child<QPushButton>(window, "pushButtonShowWarning")->setChecked(true);
    QCOMPARE(storedSettings().value(QStringLiteral("ChartSettingsButton/ShowWarningButton")).toBool(), false);
}

void tst_FormArchive::acceptWithoutPlayerKeepsTheVideoShare()
{
    CFormArchive window;
    window.show();
    settle(window);
    window.display().setVideoHeightFactor(0.4);
    QSignalSpy finished(&window, &QDialog::finished);
    // There is no media player in this window, so there is no video height to measure, and the
    // factor set above has to go into the file unchanged.
    window.accept();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(window.display().videoHeightFactor(), 0.4);
    QCOMPARE(storedSettings().value(QStringLiteral("VideoChartsSplitter/VideoWidgetrHeightFactor")).toDouble(), 0.4);
}

void tst_FormArchive::keysDoNotCloseTheWindow()
{
    CFormArchive window;
    window.show();
    // Key events are sent once the window is really on the screen, so that focus and delivery work
    // as they do for an operator.
    QVERIFY(QTest::qWaitForWindowExposed(&window, OXTTest::kHangMs));
    settle(window);
    QSignalSpy finished(&window, &QDialog::finished);
    // A plain QDialog closes on Escape and lets Return press its default button. Keys that a child
    // widget does not use travel up to the dialog, so they are also sent to a date edit and a
    // combo box.
    QTest::keyClick(&window, Qt::Key_Escape);
    QTest::keyClick(child<QDateEdit>(window, "dateEditDateIntervalFrom"), Qt::Key_Return);
    QTest::keyClick(child<QComboBox>(window, "comboBoxTypeOfInformation"), Qt::Key_Escape);
    QVERIFY(window.isVisible());
    QCOMPARE(finished.count(), 0);
}

void tst_FormArchive::eventTabsFollowTheHeight()
{
    CFormArchive window;
    window.show();
    settle(window);
    auto *tabs = child<QTabWidget>(window, "tabWidgetEvents");
    QStringList texts;
    for (int i = 0; i < tabs->count(); ++i)
        texts << tabs->tabText(i);
    QCOMPARE(texts, (QStringList{"Events", "Works", "Time", "Analysis"}));
    tabs->resize(tabs->width(), 99);
    // The position is decided while painting, so each change of height is followed by a repaint
    // before it is checked.
    tabs->repaint();
    QCOMPARE(tabs->tabPosition(), QTabWidget::North);
    // On the left only where all four tabs fit one above the other.
    int length = 0;
    // With the tabs on top, the sum of their widths is the length of the whole row; turned to the
    // left side, the same length is needed as height.
    for (int i = 0; i < tabs->count(); ++i)
        length += tabs->tabBar()->tabRect(i).width();
    // This makes the next height, one less than the length, at least 100. The tabs then stay on
    // top because they do not fit, not because the widget is lower than in the first step.
    QVERIFY(length > 100);
    tabs->resize(tabs->width(), length - 1);
    tabs->repaint();
    QCOMPARE(tabs->tabPosition(), QTabWidget::North);
    // For example, a length of 240 keeps the tabs on top at a height of 239 and moves them to the
    // left at 244.
    tabs->resize(tabs->width(), length + 4);
    tabs->repaint();
    QCOMPARE(tabs->tabPosition(), QTabWidget::West);
    // The tab bar is laid out anew by later events, so the last tab's position is polled instead
    // of read at once.
    OXT_TRY_VERIFY_WITH_TIMEOUT(tabs->tabBar()->tabRect(tabs->count() - 1).bottom() < tabs->height(), OXTTest::kHangMs);
}

void tst_FormArchive::loadActionsHandTheWorkToTheMainWindow()
{
    CFormArchive window;
    settle(window);
    QSignalSpy arc(&window, &CFormArchive::signalLoadArc);
    QSignalSpy archive(&window, &CFormArchive::signalLoadArchiveReg);
    QSignalSpy video(&window, &CFormArchive::signalLoadVideoReg);
    QSignalSpy directory(&window, &CFormArchive::signalLoadDirectoryReg);
    QSignalSpy oxt3(&window, &CFormArchive::signalLoadOXT3);
    child<QAction>(window, "actionLoadArc")->trigger();
    child<QAction>(window, "actionLoadArchiveReg")->trigger();
    child<QAction>(window, "actionLoadVideoReg")->trigger();
    child<QAction>(window, "actionLoadDirectoryReg")->trigger();
    child<QAction>(window, "actionLoadOxt3")->trigger();
    child<QAction>(window, "actionLoadOxt3")->trigger();
    // One emission each from the four other actions. A sum of 4 leaves the share of each signal
    // open.
    QCOMPARE(arc.count() + archive.count() + video.count() + directory.count(), 4);
    QCOMPARE(oxt3.count(), 2);
    // Both emissions carry an argument that is an empty string, so no path is passed along.
    QVERIFY(oxt3.at(0).at(0).toString().isNull() && oxt3.at(1).at(0).toString().isEmpty());
}

void tst_FormArchive::followsConnectionsComingGoingAndRenamed()
{
    connectAll();
    CFormArchive window;
    settle(window);
    auto *servers = child<QComboBox>(window, "comboBoxServerConnection");
    QCOMPARE(comboTexts(servers), (QStringList{"A", "B"}));
    servers->setCurrentIndex(1);
    settle(window);
    // The value 6 is saved for B here and serves as a mark later: when B is taken up again, it has
    // to come back from the file.
    child<QComboBox>(window, "comboBoxStartShift")->setCurrentIndex(6);
    window.slotFinished();
    // A header text the display would show; clearing the display puts "-".
    auto *dateLabel = child<QLabel>(window, "labelDate");
    dateLabel->setText(QStringLiteral("02.03.2026"));

    // The other connection going away: the shown one stays, nothing reloads.
    quint32 asked = window.codes().codesRequest().requestId;
    // While B is shown, A leaving may change only the list. The request number and the label text
    // set by hand reveal any reload or clearing.
    m_a->disconnectFromServer();
    QVERIFY(waitState(m_a, CClientConnection::Disconnected));
    OXT_TRY_COMPARE_WITH_TIMEOUT(comboTexts(servers), QStringList{"B"}, kWaitMs);
    QCOMPARE(servers->currentText(), QStringLiteral("B"));
    QCOMPARE(window.codes().codesRequest().requestId, asked);
    QCOMPARE(dateLabel->text(), QStringLiteral("02.03.2026"));

    // It coming back: listed again, the current entry and display stay.
    m_a->connectToServer();
    QVERIFY(waitState(m_a, CClientConnection::Connected));
    OXT_TRY_COMPARE_WITH_TIMEOUT(comboTexts(servers), (QStringList{"A", "B"}), kWaitMs);
    QCOMPARE(servers->currentText(), QStringLiteral("B"));
    QCOMPARE(window.codes().codesRequest().requestId, asked);
    QVERIFY(!window.choice().isLoadingSettings());

    // A new name re-sorts and keeps the current entry.
    m_b->setName(QStringLiteral("0 B"));
    // A digit sorts before a letter, so "0 B" moves in front of A. The index of the current entry
    // changes with it, and yet no reload may follow.
    QCOMPARE(comboTexts(servers), (QStringList{"0 B", "A"}));
    QCOMPARE(servers->currentText(), QStringLiteral("0 B"));
    QCOMPARE(window.codes().codesRequest().requestId, asked);

    // The shown connection going away while another stays: the display is
    // cleared and the other one is taken up with its own settings.
    m_b->disconnectFromServer();
    QVERIFY(waitState(m_b, CClientConnection::Disconnected));
    OXT_TRY_COMPARE_WITH_TIMEOUT(comboTexts(servers), QStringList{"A"}, kWaitMs);
    // The dash shows that the display was cleared. The text is then set again to serve as the same
    // mark in the next step.
    QCOMPARE(dateLabel->text(), QStringLiteral("-"));
    dateLabel->setText(QStringLiteral("02.03.2026"));
    QVERIFY(window.codes().codesRequest().requestId > asked);
    QCOMPARE(window.choice().currentConnectionGuid(), m_a->guid());
    // A has no stored group in this test, so its start hour is the default 0 and not the 6 of B.
    QCOMPARE(child<QComboBox>(window, "comboBoxStartShift")->currentIndex(), 0);

    // The only one going away: no clearing, the list falls back.
    asked = window.codes().codesRequest().requestId;
    // With no other server to take over, the window keeps the header text and only the choices
    // fall back to their empty state.
    m_a->disconnectFromServer();
    QVERIFY(waitState(m_a, CClientConnection::Disconnected));
    OXT_TRY_COMPARE_WITH_TIMEOUT(comboTexts(servers), QStringList{"No available server connections"}, kWaitMs);
    QCOMPARE(dateLabel->text(), QStringLiteral("02.03.2026"));
    QCOMPARE(treeText(window.choice().subdivisionModel()), QStringLiteral("- All -"));

    // The first one coming up: taken up, its subdivisions and settings loaded.
    m_b->connectToServer();
    QVERIFY(waitState(m_b, CClientConnection::Connected));
    OXT_TRY_COMPARE_WITH_TIMEOUT(comboTexts(servers), QStringList{"0 B"}, kWaitMs);
    // More than one row means that the subdivisions of the server have joined "- All -". They may
    // arrive after the connection reports its state, so this is polled.
    OXT_TRY_VERIFY_WITH_TIMEOUT(window.choice().subdivisionModel()->rowCount() > 1, kWaitMs);
    QVERIFY(window.codes().codesRequest().requestId > asked);
    QCOMPARE(child<QComboBox>(window, "comboBoxStartShift")->currentIndex(), 6);
    QVERIFY(window.codes().proxyModel()->filterGuids.isEmpty());

    // A new name of the only entry reloads its settings too.
    asked = window.codes().codesRequest().requestId;
    // Compare the earlier renaming, where two servers were listed and the request number stayed
    // the same; with a single entry the rename leads to a new request.
    m_b->setName(QStringLiteral("B"));
    QCOMPARE(comboTexts(servers), QStringList{"B"});
    QVERIFY(window.codes().codesRequest().requestId > asked);
    // Both administrator connections have to be up again for the tests that follow, because
    // connectAll returns at once when they exist.
    m_a->connectToServer();
    QVERIFY(waitState(m_a, CClientConnection::Connected));
}

// Not a check: with OXT_ARCHIVE_LOOK_DIR set (under xvfb-run), saves the
// window as the operator sees it against the real services; with
// OXT_ARCHIVE_LOOK_RUSSIAN set, in Russian.
namespace {

// A codes info of one device with one (empty) day, as a service answer
// carries it.
// The debug lines printed while it lives, passed on to the test's own
// output as well.
class CDebugLines
{
public:
    CDebugLines()
    {
        // The list is set before the handler is installed, so the handler has a target from its
        // first call.
        s_lines = &m_lines;
        s_previous = qInstallMessageHandler(&CDebugLines::handle);
    }
    ~CDebugLines()
    {
        // The previous handler goes back first; after that no message can reach the list that is
        // about to disappear.
        qInstallMessageHandler(s_previous);
        s_lines = nullptr;
    }
    QStringList lines() const { return m_lines; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        // Only debug messages are collected. Messages of every type go on to the previous handler,
        // so warnings still reach QtTest.
        if (type == QtDebugMsg && s_lines)
            s_lines->append(text);
        if (s_previous)
            s_previous(type, context, text);
    }

    // A message handler is a plain function without an object, so its state has to be static. That
    // allows one live instance at a time: a second would redirect the lines and reset the pointer
    // when it ends.
    static inline QStringList *s_lines = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
    QStringList m_lines;
};

COXTDBKVT80ArchiveCodesInfo *codesInfo(const QUuid &device, const QDate &day = QDate())
{
    auto *info = new COXTDBKVT80ArchiveCodesInfo;
    info->setDeviceGuid(device);
    // Without a valid day, which is the default, the info names a device and holds no days. The
    // object is made with new and handed to the delivery; the tests do not delete it.
    if (day.isValid()) {
        auto *item = new COXTDBKVT80ArchiveCodesDateItem;
        item->setDate(day);
        info->insertDateItem(item);
    }
    return info;
}

} // namespace

void tst_FormArchive::codesAreAskedAndAnswered()
{
    connectAll();
    // The request leaves during the window's first load, so the spy has to exist before the window
    // does.
    QSignalSpy answers(CClientConnectionHolder::instance(),
                       &CClientConnectionHolder::signalConnectionGettedKvt80ArchiveCodesInfo);
    CFormArchive window;
    settle(window);

    // The settings load asked the current server (message 29) and waited.
    const quint32 asked = window.codes().codesRequest().requestId;
    // 0 is the number of a window that has not asked for anything yet, as the test without servers
    // shows.
    QVERIFY(asked != 0);
    QVERIFY(!window.codes().codesRequest().periodic);
    QCOMPARE(window.waitText(), QStringLiteral("Please, wait.\nNecessary information is collecting..."));
    QCOMPARE(window.waitTimeoutText(), QStringLiteral("Wait timeout is expired.\nNecessary information isn't collected."));

    // The service answers that request; an empty archive gives an empty
    // tree, the wait ends and the minute refresh runs.
    QVERIFY(child<QTimer>(window, "codesTreeTimer")->isActive());
    // The first argument of the signal is the connection and the second the request number. Only
    // the pair identifies this window's answer, so the whole list is searched for it.
    QVERIFY(std::any_of(answers.cbegin(), answers.cend(), [&](const QList<QVariant> &answer) {
        return answer.at(0).toUuid() == window.choice().currentConnectionGuid() && answer.at(1).toUInt() == asked;
    }));
    QCOMPARE(window.waitState(), int(CManagerWaitDialog::WaitIdle));
    QVERIFY(window.codes().codesInfos().isEmpty());
    QCOMPARE(window.codes().model()->rowCount(), 0);

    // The refresh timer asks again without waiting nor stopping itself.
    answers.clear();
    // Calling the slot directly saves the minute until the timer would fire. A periodic request
    // works in the background: the number grows, but the window stays idle and the timer keeps
    // running.
    window.slotUpdateCodesTreeTimerTimeout();
    QVERIFY(window.codes().codesRequest().requestId > asked);
    QVERIFY(window.codes().codesRequest().periodic);
    QCOMPARE(window.waitState(), int(CManagerWaitDialog::WaitIdle));
    OXT_TRY_VERIFY_WITH_TIMEOUT(!answers.isEmpty(), kWaitMs);
    QVERIFY(child<QTimer>(window, "codesTreeTimer")->isActive());

    // "All the time" asks with two null dates; the service answers it too.
    answers.clear();
    child<QComboBox>(window, "comboBoxDateIntervalStandard")->setCurrentIndex(8);
    // A request by the operator stops the refresh and shows the wait. The timer starts again once
    // the answer is in, so its restart is what the next step waits for.
    QVERIFY(!child<QTimer>(window, "codesTreeTimer")->isActive());
    QVERIFY(window.waitState() != int(CManagerWaitDialog::WaitIdle));
    OXT_TRY_VERIFY_WITH_TIMEOUT(child<QTimer>(window, "codesTreeTimer")->isActive(), kWaitMs);
    QCOMPARE(answers.last().at(1).toUInt(), window.codes().codesRequest().requestId);
}

void tst_FormArchive::refreshedAnswersReplaceOnlyWhenChanged()
{
    connectAll();
    CFormArchive window;
    settle(window);
    OXT_TRY_VERIFY_WITH_TIMEOUT(child<QTimer>(window, "codesTreeTimer")->isActive(), kWaitMs);
    const QUuid connection = window.choice().currentConnectionGuid();
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    const QDate day(2026, 3, 2);
    // A refresh of the window's own: once the service has answered it, the
    // answers below come under its id.
    QSignalSpy answers(CClientConnectionHolder::instance(),
                       &CClientConnectionHolder::signalConnectionGettedKvt80ArchiveCodesInfo);
    window.codes().requestArchiveCodes(true);
    const quint32 refresh = window.codes().codesRequest().requestId;
    QVERIFY(window.codes().codesRequest().periodic);
    // The service's real answer has to be through first. Coming later under the same number, it
    // would replace the answers delivered by hand below.
    OXT_TRY_VERIFY_WITH_TIMEOUT(!answers.isEmpty() && answers.last().at(1).toUInt() == refresh, kWaitMs);

    // A device not kept yet: changed, kept.
    CClientConnectionHolder::instance()->deliverArchiveCodesInfo(connection, refresh, {codesInfo(first, day)});
    QCOMPARE(window.codes().codesInfos().keys(), QList<QUuid>{first});
    // The pointer is remembered to tell apart an info that was kept from one with equal content
    // that was put in its place.
    COXTDBKVT80ArchiveCodesInfo *kept = window.codes().codesInfos().value(first);

    // The same again: unchanged, the kept info stays.
    CClientConnectionHolder::instance()->deliverArchiveCodesInfo(connection, refresh, {codesInfo(first, day), nullptr});
    // The delivered info is a new object with the same device and day, so the comparison goes by
    // content. The null entry in the list is skipped and does not count as a change.
    QCOMPARE(window.codes().codesInfos().value(first), kept);

    // Another day of the device: everything kept is replaced.
    CClientConnectionHolder::instance()->deliverArchiveCodesInfo(connection, refresh,
                                                     {codesInfo(first, day.addDays(1)), codesInfo(second, day)});
    QCOMPARE(window.codes().codesInfos().size(), 2);
    // The new infos were made while the kept one still existed, so they cannot share its address.
    // The old pointer is only compared here; it must not be used any more.
    QVERIFY(window.codes().codesInfos().value(first) != kept);
    QCOMPARE(window.codes().codesInfos().value(first)->getDates(), QList<QDate>{day.addDays(1)});
    QVERIFY(child<QTimer>(window, "codesTreeTimer")->isActive());

    // A kept device missing from the answer, or an empty answer: its days
    // are gone on the service, so the kept infos are replaced.
    CClientConnectionHolder::instance()->deliverArchiveCodesInfo(connection, refresh, {codesInfo(second, day)});
    // An answer describes everything the service has for the interval, not an addition to it; what
    // it leaves out disappears from the window.
    QCOMPARE(window.codes().codesInfos().keys(), QList<QUuid>{second});
    CClientConnectionHolder::instance()->deliverArchiveCodesInfo(connection, refresh, {});
    QVERIFY(window.codes().codesInfos().isEmpty());
    QVERIFY(child<QTimer>(window, "codesTreeTimer")->isActive());
}

void tst_FormArchive::staleAndLateAnswersAreDropped()
{
    connectAll();
    QSignalSpy answers(CClientConnectionHolder::instance(),
                       &CClientConnectionHolder::signalConnectionGettedKvt80ArchiveCodesInfo);
    CFormArchive window;
    settle(window);
    OXT_TRY_VERIFY_WITH_TIMEOUT(child<QTimer>(window, "codesTreeTimer")->isActive(), kWaitMs);
    const QUuid connection = window.choice().currentConnectionGuid();
    const quint32 current = window.codes().codesRequest().requestId;

    // An older request id, or another connection: dropped.
    QVERIFY(!window.codes().codesRequest().periodic);
    window.startWait();
    // One delivery has an older number on the right connection, the other the right number on an
    // unknown connection. Either mismatch is enough to drop the answer, and the wait started above
    // has to go on.
    CClientConnectionHolder::instance()->deliverArchiveCodesInfo(connection, current - 1, {codesInfo(QUuid::createUuid())});
    CClientConnectionHolder::instance()->deliverArchiveCodesInfo(QUuid::createUuid(), current, {codesInfo(QUuid::createUuid())});
    QVERIFY(window.codes().codesInfos().isEmpty());
    QVERIFY(window.waitState() != int(CManagerWaitDialog::WaitIdle));
    window.slotAfterWaitTimeout();

    // An operator's request whose wait ran out: the service's answer comes
    // too late and is dropped; the refresh stays stopped.
    answers.clear();
    window.codes().requestArchiveCodes(false);
    // The timeout is played by calling its slots right after the request. No event loop runs in
    // between, so the service's answer cannot arrive before the window has given up.
    window.slotBeforeWaitTimeout();
    window.slotWaitTimeout();
    QCOMPARE(window.waitState(), int(CManagerWaitDialog::WaitTimedOut));
    OXT_TRY_VERIFY_WITH_TIMEOUT(!answers.isEmpty(), kWaitMs);
    // The late answer has the number of the current request, so the number alone would let it
    // through; it is the expired wait that keeps it out of the tree.
    QCOMPARE(answers.last().at(1).toUInt(), window.codes().codesRequest().requestId);
    QVERIFY(!child<QTimer>(window, "codesTreeTimer")->isActive());
    QCOMPARE(window.codes().model()->rowCount(), 0);

}

void tst_FormArchive::codesTreeKeys()
{
    CFormArchive window;
    settle(window);
    OXT_TRY_COMPARE_WITH_TIMEOUT(window.waitState(), int(CManagerWaitDialog::WaitIdle), kWaitMs);
    // One group "B1 North" with a day holding one entry of work 5.
    auto *group = new QStandardItem;
    // A group is identified by its texts joined without a separator: "B1" and " North" give "B1
    // North". The blank belongs to the second text.
    group->setData(QStringList{"B1", " North"}, Qt::UserRole + 3);
    auto *placeholder = new QStandardItem;
    // An unopened group holds such a placeholder instead of its days. Here it stands beside a real
    // day, and the lookups have to pass over it.
    placeholder->setData(QStringLiteral("dummy"), Qt::UserRole + 4);
    auto *day = new QStandardItem(QStringLiteral("02.03.2026"));
    day->setData(QDate(2026, 3, 2), Qt::UserRole + 4);
    auto *entry = new QStandardItem;
    // The key of an entry is its codes joined together: work 5 and field 12 give "512". The code 5
    // alone, tried further down, must not find it.
    TMapKVT80CodeTypeString codes{{KVT80CodeWork, "5"}, {KVT80CodeField, "12"}};
    entry->setData(QVariant::fromValue(codes), Qt::UserRole + 2);
    day->appendRow(entry);
    group->appendRow(placeholder);
    group->appendRow(day);
    window.codes().model()->appendRow(group);

    const SCodesTreeKey groupKey(QStringLiteral("B1 North"));
    const SCodesTreeKey dayKey(QStringLiteral("B1 North"), QDate(2026, 3, 2));
    const SCodesTreeKey entryKey = dayKey.entryKey(QStringLiteral("512"));
    QCOMPARE(window.codes().keyOfCodesTreeItem(group), groupKey);
    QCOMPARE(window.codes().keyOfCodesTreeItem(day), dayKey);
    QCOMPARE(window.codes().keyOfCodesTreeItem(entry), entryKey);
    // Keys form the same three levels as the tree, entry, day and group, and the parent of a group
    // is the null key.
    QCOMPARE(entryKey.parentKey(), dayKey);
    QCOMPARE(dayKey.parentKey(), groupKey);
    QVERIFY(groupKey.parentKey().isNull());
    QCOMPARE(window.codes().findCodesTreeItem(groupKey), group);
    QCOMPARE(window.codes().findCodesTreeItem(dayKey), day);
    QCOMPARE(window.codes().findCodesTreeItem(entryKey), entry);
    // A null key finds nothing; it does not stand for the root of the tree.
    QVERIFY(!window.codes().findCodesTreeItem(SCodesTreeKey()));
    QVERIFY(!window.codes().findCodesTreeItem(dayKey.entryKey(QStringLiteral("5"))));
    QVERIFY(!window.codes().findCodesTreeItem(SCodesTreeKey(QStringLiteral("B2"))));

    // Restoring: a key of a gone group is skipped, of a gone day selects the
    // group, of a gone entry its day, a whole key its entry.
    window.codes().restoreCodesSelection({SCodesTreeKey(QStringLiteral("B2"), QDate(2026, 3, 2)),
                                  dayKey.entryKey(QStringLiteral("7"))});
    auto *tree = child<QTreeView>(window, "treeViewInfo");
    // Of the two keys, the first names a group that is gone and adds nothing. The second names a
    // missing entry of an existing day, so the day is selected instead, and its group is opened to
    // make it visible.
    QModelIndexList selected = window.codes().selectionModel()->selectedIndexes();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(window.codes().proxyModel()->mapToSource(selected.first()), day->index());
    QVERIFY(tree->isExpanded(window.codes().proxyModel()->mapFromSource(group->index())));
    // Restoring holds the selection for its own duration only and has to release it at the end.
    QVERIFY(!window.codes().isSelectionHeld());
    window.codes().selectionModel()->clear();
    window.codes().restoreCodesSelection({SCodesTreeKey(QStringLiteral("B1 North"), QDate(2026, 3, 9)), entryKey});
    // Both are selected, then the selection rule of the tree keeps one item
    // when no date item is among them: the last, the entry.
    selected = window.codes().selectionModel()->selectedIndexes();
    QCOMPARE(selected.size(), 1);
    QVERIFY(window.codes().selectionModel()->isSelected(window.codes().proxyModel()->mapFromSource(entry->index())));
    QVERIFY(tree->isExpanded(window.codes().proxyModel()->mapFromSource(day->index())));
}

namespace {

using OXTTest::recordedDay;

QString panelText(QTreeView *tree, const QModelIndex &index, const char *label)
{
    // A missing panel or label gives a text of its own, so a failed comparison shows that no panel
    // was there instead of crashing or looking like an empty label.
    QWidget *panel = tree->indexWidget(index);
    QLabel *text = panel ? panel->findChild<QLabel *>(QLatin1String(label)) : nullptr;
    return text ? text->text() : QStringLiteral("<no panel>");
}

} // namespace

void tst_FormArchive::prepareRecords()
{
    connectAll();
    // The device guid is the first thing obtained below, so its presence means that the directory
    // on connection A has already been filled. The entries stay on the service for all later
    // tests.
    if (!m_recordDevice.isNull())
        return;
    // Connection A's directory: a device, brigade 7 and work 3 in its first
    // subdivision.
    m_recordDevice = addDeviceThroughService(m_a, DeviceTypeKvt80Model14, kWaitMs);
    QVERIFY(!m_recordDevice.isNull());
    {
        // The name and guid are copied out while the lock is held; the subdivision pointer itself
        // does not leave the block.
        OXTClient::CMirrorLocker mirror(m_a->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
        COXTSubdivision *first = mirror.storage()->system()->stuffHolder()->subdivisions().first();
        m_recordSubdivision = first->objectGuid();
        m_recordSubdivisionName = first->name();
    }
    // Both spies are in place before either message is sent, because the two confirmations may
    // arrive in any order.
    QSignalSpy brigades(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionAddedBrigade);
    QSignalSpy works(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionAddedWork);
    auto *brigade = new COXTBrigade;
    brigade->setCode(QStringLiteral("7"));
    brigade->setName(QStringLiteral("Brigade 7"));
    COXTMessage *message = createAddBrigadeMessage(brigade, m_recordSubdivision);
    m_a->sendMessage(message);
    delete message;
    auto *work = new COXTWork;
    work->setCode(QStringLiteral("3"));
    work->setName(QStringLiteral("Drilling"));
    message = createAddWorkMessage(work, m_recordSubdivision);
    m_a->sendMessage(message);
    delete message;
    // The window looks names up in the directory, so brigade and work have to be there before an
    // answer is turned into a tree; otherwise the codes would show in angle brackets.
    OXT_TRY_VERIFY_WITH_TIMEOUT(!brigades.isEmpty() && !works.isEmpty(), kWaitMs);

}

void tst_FormArchive::answerWithRecords(CFormArchive &window, const QDate &day)
{
    auto *info = new COXTDBKVT80ArchiveCodesInfo;
    info->setDeviceGuid(m_recordDevice);
    // Each record lists the brigade and the work first and leaves the other three codes empty. The
    // first day has brigades 7 and 99 with the same work, the second day only brigade 7.
    info->insertDateItem(recordedDay(day, {{"7", "3", "", "", ""}, {"99", "3", "", "", ""}}));
    info->insertDateItem(recordedDay(day.addDays(1), {{"7", "3", "", "", ""}}));
    // The answer has to pass for that of an operator's request: it gets the current number, the
    // request is marked as not periodic, and a wait is started, since an answer to an expired wait
    // would be dropped.
    window.codes().setCodesRequest({window.codes().codesRequest().requestId, false});
    window.startWait();
    // The delivery works directly, without the event loop, so callers can check the tree as soon
    // as this returns.
    CClientConnectionHolder::instance()->deliverArchiveCodesInfo(m_a->guid(), window.codes().codesRequest().requestId, {info});
}

void tst_FormArchive::codesTreeGroupsTheRecords()
{
    prepareRecords();
    const QUuid device = m_recordDevice;
    const QString subdivisionName = m_recordSubdivisionName;
    const QUuid subdivision = m_recordSubdivision;
    CFormArchive window;
    window.show();
    settle(window);
    QCOMPARE(window.choice().currentConnectionGuid(), m_a->guid());
    auto *tree = child<QTreeView>(window, "treeViewInfo");

    // The answer: two days of brigade 7 and one of an unknown brigade.
    const QDate day(2026, 3, 2);
    answerWithRecords(window, day);
    QCOMPARE(window.codes().model()->rowCount(), 2);
    // The key of a group is its displayed texts run together, here the brigade name and the
    // subdivision name.
    QStandardItem *group = window.codes().findCodesTreeItem(SCodesTreeKey("Brigade 7" + subdivisionName));
    QVERIFY(group);
    // A code without an entry in the directory shows in angle brackets. Its subdivision is unknown
    // as well, so the key has no second part and the stored guid is null.
    QStandardItem *unknown = window.codes().findCodesTreeItem(SCodesTreeKey(QStringLiteral("<99>")));
    QVERIFY(unknown);
    QVERIFY(unknown->data(Qt::UserRole + 1).toUuid().isNull());
    QCOMPARE(group->data(Qt::UserRole + 1).toUuid(), subdivision);
    // Collapsed, one placeholder, the days in the store alone.
    QCOMPARE(group->rowCount(), 1);
    // The placeholder gives the group a child, so that the view offers to open it, while the days
    // are kept in the store and become items only on opening.
    QCOMPARE(group->child(0)->data(Qt::UserRole + 4).toString(), QStringLiteral("dummy"));
    QCOMPARE(window.codes().store().value("Brigade 7" + subdivisionName)->size(), 2);
    const QModelIndex groupIndex = window.codes().proxyModel()->mapFromSource(group->index());
    QVERIFY(!tree->isExpanded(groupIndex));
    QCOMPARE(panelText(tree, groupIndex, "labelTextLeftTop"), QStringLiteral("Brigade 7"));
    QCOMPARE(panelText(tree, groupIndex, "labelTextRightTop1"), subdivisionName);

    // Opening the group makes its days and entries.
    QVERIFY(OXTTest::openCodesGroup(window, group));
    // The placeholder is gone and the two items are the two days from the store.
    QCOMPARE(group->rowCount(), 2);
    QStandardItem *dayItem = window.codes().findCodesTreeItem(SCodesTreeKey("Brigade 7" + subdivisionName, day));
    QVERIFY(dayItem);
    QCOMPARE(dayItem->text(), QStringLiteral("02.03.2026"));
    QCOMPARE(dayItem->data(Qt::UserRole).toUuid(), device);
    QCOMPARE(dayItem->rowCount(), 1);
    QStandardItem *entry = dayItem->child(0);
    // The entry shows the work by its name and a dash for each of the three empty codes.
    QCOMPARE(entry->data(Qt::UserRole + 3).toStringList(), (QStringList{"Drilling", "-", "-", "-"}));
    tree->expand(window.codes().proxyModel()->mapFromSource(dayItem->index()));
    const QModelIndex entryIndex = window.codes().proxyModel()->mapFromSource(entry->index());
    QCOMPARE(panelText(tree, entryIndex, "labelTextLeftTop"), QStringLiteral("Drilling"));
    QCOMPARE(panelText(tree, entryIndex, "labelTextBottom1"), QStringLiteral("-"));
    QVERIFY(tree->indexWidget(entryIndex)->findChild<QLabel *>("labelTextRightTop1")->isHidden());
    // The entry key is just "3": the empty codes add nothing, and the brigade is left out because
    // the group already stands for it.
    QCOMPARE(window.codes().keyOfCodesTreeItem(entry), SCodesTreeKey("Brigade 7" + subdivisionName, day, "3"));

    // "Well": one group for the well, field and cluster texts.
    child<QComboBox>(window, "comboBoxTypeOfInformation")->setCurrentIndex(5);
    // All three records have no well, field or cluster, so they fall into one group with three
    // dashes, and brigades 7 and 99 are no longer kept apart. Its two days are the two recorded
    // days.
    QCOMPARE(window.codes().model()->rowCount(), 1);
    QCOMPARE(window.codes().model()->item(0)->data(Qt::UserRole + 3).toStringList(), (QStringList{"-", "-", "-"}));
    QVERIFY(OXTTest::openCodesGroup(window, window.codes().model()->item(0)));
    QCOMPARE(window.codes().model()->item(0)->rowCount(), 2);
    QStandardItem *wellEntry = window.codes().model()->item(0)->child(0)->child(0);
    QVERIFY(wellEntry);
    QCOMPARE(wellEntry->data(Qt::UserRole + 3).toStringList().size(), 3);

    // "Serial number": one group for the device, under its own subdivision,
    // though its first day lies under a named and an unnamed brigade; the
    // entries show brigade/work.
    child<QComboBox>(window, "comboBoxTypeOfInformation")->setCurrentIndex(6);
    // In this arrangement a group stands for a device, so the wording of the export action changes
    // with it.
    QCOMPARE(child<QAction>(window, "actionExportBrigade")->text(), QStringLiteral("Export (device)"));
    QCOMPARE(window.codes().model()->rowCount(), 1);
    QStandardItem *serialGroup = window.codes().model()->item(0);
    const QStringList serialTexts = serialGroup->data(Qt::UserRole + 3).toStringList();
    QCOMPARE(serialTexts.size(), 2);
    QCOMPARE(serialTexts.first().size(), 16);
    QCOMPARE(serialTexts.last(), subdivisionName);
    QCOMPARE(serialGroup->data(Qt::UserRole + 1).toUuid(), subdivision);
    QVERIFY(OXTTest::openCodesGroup(window, serialGroup));
    QCOMPARE(serialGroup->rowCount(), 2);
    QStandardItem *serialDay = window.codes().findCodesTreeItem(SCodesTreeKey(serialTexts.join(QString()), day));
    // The first day has one entry for each brigade, although both belong to the same device.
    QVERIFY(serialDay && serialDay->rowCount() == 2);
    tree->expand(window.codes().proxyModel()->mapFromSource(serialDay->index()));
    QStringList mainTexts;
    for (int row = 0; row < serialDay->rowCount(); ++row)
        mainTexts << panelText(tree, window.codes().proxyModel()->mapFromSource(serialDay->child(row)->index()),
                               "labelTextLeftTop");
    mainTexts.sort();
    // Work 3 has its name beside Brigade 7 but shows as <3> beside the unknown brigade, which has
    // no subdivision. The list is sorted first, so the order of the entries in the tree does not
    // matter here.
    QCOMPARE(mainTexts, (QStringList{"<99>/<3>", "Brigade 7/Drilling"}));

    // A type change while the settings load keeps the tree.
    window.choice().setLoadingSettings(true);
    child<QComboBox>(window, "comboBoxTypeOfInformation")->setCurrentIndex(0);
    QCOMPARE(window.codes().model()->rowCount(), 1);
    // The type was changed to "Brigade - Work", yet the group still has the 16-character text of
    // the device, so the tree was not rebuilt.
    QCOMPARE(window.codes().model()->item(0)->data(Qt::UserRole + 3).toStringList().first().size(), 16);
    window.choice().setLoadingSettings(false);
}

void tst_FormArchive::codesTreeSortsAndShowsAllWorks()
{
    prepareRecords();
    CFormArchive window;
    window.show();
    settle(window);
    auto *tree = child<QTreeView>(window, "treeViewInfo");
    const QDate day(2026, 3, 2);
    answerWithRecords(window, day);

    // By code: brigade 7 before 99; by name: "<99>" before "Brigade 7".
    auto firstGroupText = [&]() {
        // The text is read from the proxy's first row, because sorting happens in the proxy and
        // the model's own order says nothing about what is shown.
        return window.codes().proxyModel()->index(0, 0).data(Qt::UserRole + 3).toStringList().first();
    };
    QCOMPARE(firstGroupText(), QStringLiteral("Brigade 7"));
    child<QAction>(window, "actionSortByCodes")->trigger();
    // Triggering a checked action would normally uncheck it. Here the two actions act as a pair,
    // so the chosen one stays checked when it is triggered again.
    QVERIFY(child<QAction>(window, "actionSortByCodes")->isChecked() && !child<QAction>(window, "actionSortByNames")->isChecked());
    QCOMPARE(firstGroupText(), QStringLiteral("Brigade 7"));
    child<QAction>(window, "actionSortByNames")->trigger();
    QVERIFY(!child<QAction>(window, "actionSortByCodes")->isChecked() && child<QAction>(window, "actionSortByNames")->isChecked());
    QCOMPARE(window.codes().proxyModel()->sortRole(), int(Qt::UserRole + 7));
    // The character "<" has a lower code than the letter "B", so the unnamed brigade comes first
    // by name.
    QCOMPARE(firstGroupText(), QStringLiteral("<99>"));
    child<QAction>(window, "actionSortByNames")->trigger();
    QVERIFY(child<QAction>(window, "actionSortByNames")->isChecked());
    child<QAction>(window, "actionSortByCodes")->trigger();
    QCOMPARE(window.codes().proxyModel()->sortRole(), int(Qt::UserRole + 6));

    // "Show all works" opens the days of the opened groups and is saved.
    QStandardItem *group = window.codes().findCodesTreeItem(SCodesTreeKey("Brigade 7" + m_recordSubdivisionName));
    QStandardItem *unopened = window.codes().findCodesTreeItem(SCodesTreeKey(QStringLiteral("<99>")));
    QVERIFY(OXTTest::openCodesGroup(window, group));
    QCOMPARE(group->rowCount(), 2);
    child<QAction>(window, "actionShowAllWorks")->trigger();
    // Only groups that have been opened have day items to expand; the other group must keep its
    // placeholder, which the check after this loop confirms.
    for (int row = 0; row < 2; ++row)
        QVERIFY(tree->isExpanded(window.codes().proxyModel()->mapFromSource(group->child(row)->index())));
    QCOMPARE(unopened->child(0)->data(Qt::UserRole + 4).toString(), QStringLiteral("dummy"));
    QCOMPARE(storedSettings().value("CodesTreeSettings/StateShowAllWorksToggle").toBool(), true);
    // A group opened while it is on shows its days open.
    QVERIFY(OXTTest::openCodesGroup(window, unopened));
    QVERIFY(tree->isExpanded(window.codes().proxyModel()->mapFromSource(unopened->child(0)->index())));
    child<QAction>(window, "actionShowAllWorks")->trigger();
    // Switching the option off closes the days again, and the new state is stored at once.
    QVERIFY(!tree->isExpanded(window.codes().proxyModel()->mapFromSource(group->child(0)->index())));
    QCOMPARE(storedSettings().value("CodesTreeSettings/StateShowAllWorksToggle").toBool(), false);
}

void tst_FormArchive::codesTreeFoldsAwayAndBack()
{
    CFormArchive window;
    window.resize(1200, 800);
    window.show();
    settle(window);
    auto *button = child<QPushButton>(window, "pushButtonMinimizeTree");
    auto *treeSplitter = child<QSplitter>(window, "splitterCodesTreeAndChart");
    auto *charts = child<QSplitter>(window, "splitterChartAndEvents");
    // The sizes are taken before folding, to work out what the window has to remember for
    // unfolding.
    const QList<int> sizes = treeSplitter->sizes();

    window.slotTreeMinimizedModeChanged();
    QVERIFY(window.codes().isMinimized());
    QVERIFY(!treeSplitter->isVisible());
    QVERIFY(charts->isVisible() && charts->autoFillBackground());
    // Folding hides the splitter and everything in it, so the chart area is moved out and becomes
    // a direct child of the window; otherwise it would vanish with the tree.
    QCOMPARE(charts->parentWidget(), static_cast<QWidget *>(&window));
    QCOMPARE(button->toolTip(), QStringLiteral("Show codes tree"));
    QCOMPARE(button->text(), QString(QChar(0xF101)));
    const int grown = QGuiApplication::primaryScreen()->geometry().width() - window.width();
    // The second pane is remembered larger by the difference between screen and window width. With
    // a screen of 1600 and this window of 1200, 400 would be added to it.
    QCOMPARE(window.codes().savedSplitterSizes(), (QList<int>{sizes.at(0), sizes.at(1) + grown}));

    window.slotTreeMinimizedModeChanged();
    QVERIFY(!window.codes().isMinimized());
    QVERIFY(treeSplitter->isVisible());
    QCOMPARE(charts->parentWidget(), static_cast<QWidget *>(treeSplitter));
    // The chart area has to return to the end of the splitter, to the right of the tree; inserted
    // elsewhere, it would be matched with the wrong remembered size.
    QCOMPARE(treeSplitter->indexOf(charts), treeSplitter->count() - 1);
    QCOMPARE(button->toolTip(), QStringLiteral("Minimize codes tree"));
    QCOMPARE(button->text(), QString(QChar(0xF100)));
}

void tst_FormArchive::codesTreeMenuFitsTheItem()
{
    prepareRecords();
    CFormArchive window;
    window.resize(1200, 800);
    window.show();
    settle(window);
    QVERIFY(QTest::qWaitForWindowExposed(&window, OXTTest::kHangMs));
    auto *tree = child<QTreeView>(window, "treeViewInfo");
    answerWithRecords(window, QDate(2026, 3, 2));
    QStandardItem *group = window.codes().findCodesTreeItem(SCodesTreeKey("Brigade 7" + m_recordSubdivisionName));
    const QModelIndex groupIndex = window.codes().proxyModel()->mapFromSource(group->index());
    QVERIFY(OXTTest::openCodesGroup(window, group));
    const QModelIndex dayIndex = window.codes().proxyModel()->mapFromSource(group->child(0)->index());

    // The entries offered, read while the menu is open.
    auto offered = [&](const QPoint &pos) {
        QStringList shown;
        // The slot called below opens the menu and returns only when it closes, so the reading is
        // done by a timer that fires while the menu is open. It must be set before the call, and
        // it has to close the menu to let the test go on.
        QTimer::singleShot(50, &window, [&]() {
            for (QAction *action : child<QMenu>(window, "codesTreeMenu")->actions()) {
                if (!action->isSeparator() && action->isVisible())
                    shown << action->text();
            }
            for (QAction *action : child<QMenu>(window, "exportMenu")->actions()) {
                // An entry of the submenu counts only if the submenu itself is offered, since an
                // action can be visible inside a menu that nobody can open.
                if (action->isVisible() && child<QMenu>(window, "exportMenu")->menuAction()->isVisible())
                    shown << QStringLiteral("Export/") + action->text();
            }
            child<QMenu>(window, "codesTreeMenu")->close();
        });
        window.slotTreeViewInfoContextMenuRequested(pos);
        // The timer has run by the time the slot returns, so the list captured by reference is
        // complete.
        return shown;
    };
    const QStringList always{"Sort by code", "Sort by name", "Show all works", "Load data", "Event search"};
    // Three pixels above the lower edge there is no item, which gives the menu for empty space:
    // only the entries that need no item.
    QCOMPARE(offered(QPoint(5, tree->viewport()->height() - 3)), always);

    QStringList onGroup = offered(tree->visualRect(groupIndex).center());
    QCOMPARE(onGroup, (QStringList{"Sort by code", "Sort by name", "Show all works", "Load data", "Export",
                                   "Change codes", "Reload data", "Event search", "Delete", "Export/Export (brigade)"}));

    // One day selected, one server in the combo: no "On server".
    window.codes().selectionModel()->select(dayIndex, QItemSelectionModel::ClearAndSelect);
    // How many servers are listed depends on the tests that ran before, so the expectation is
    // taken from the combo box instead of being fixed.
    const bool oneServer = child<QComboBox>(window, "comboBoxServerConnection")->count() == 1;
    QStringList onDay = offered(tree->visualRect(dayIndex).center());
    QVERIFY(onDay.contains("Export/In file"));
    QVERIFY(onDay.contains("Delete"));
    QCOMPARE(onDay.contains("Export/On server"), !oneServer);
    // Two days selected: "On server" but no "Delete".
    window.codes().selectionModel()->select(window.codes().proxyModel()->mapFromSource(group->child(1)->index()),
                                       QItemSelectionModel::Select);
    onDay = offered(tree->visualRect(dayIndex).center());
    QVERIFY(onDay.contains("Export/On server") && onDay.contains("Export/In file"));
    QVERIFY(!onDay.contains("Delete"));

    // A "Well" group offers the "Export" submenu without entries.
    child<QComboBox>(window, "comboBoxTypeOfInformation")->setCurrentIndex(5);
    const QStringList onWell = offered(tree->visualRect(window.codes().proxyModel()->index(0, 0)).center());
    // "Export" itself is visible, but none of the names with the "Export/" prefix may be in the
    // list.
    QVERIFY(onWell.contains("Export") && !onWell.contains("Delete"));
    QVERIFY(std::none_of(onWell.cbegin(), onWell.cend(), [](const QString &t) { return t.startsWith("Export/"); }));
}

// An operator whose account may not load data on any connected server: the
// "Load data" entries of the codes tree's menu are disabled and say which
// right is missing, as the main window's are, rather than leading to a device
// choice with nothing in it. With a server that lets its account load, they
// are offered again.
void tst_FormArchive::loadEntriesSayWhichRightIsMissing()
{
    connectAll();
    const QList<CClientConnection *> others{m_a, m_b, m_reader};
    // Every server whose account may load data has to be gone, because one of them would be enough
    // to enable the entries.
    for (CClientConnection *connection : others) {
        connection->disconnectFromServer();
        QVERIFY(waitState(connection, CClientConnection::Disconnected));
    }
    CClientConnection *viewer =
        connectAsAccount(m_third, QStringLiteral("No loads"), kNoLoadsLogin, kNoLoadsPassword, kConnectMs);
    // A failed QVERIFY leaves the test at once, and the guard then still brings back the
    // connections that later tests rely on. It is set before viewer is checked and so has to cope
    // with null. The window is created after it and is therefore destroyed before it runs.
    auto restore = qScopeGuard([&others, viewer] {
        if (viewer) {
            viewer->disconnectFromServer();
            waitState(viewer, CClientConnection::Disconnected);
            CClientConnectionHolder::instance()->removeConnection(viewer->guid());
            viewer->deleteLater();
        }
        for (CClientConnection *connection : others) {
            // B is connected again in the course of the test, so only the connections that are
            // still down are started. The waiting is done in a second loop, so they can come up
            // side by side.
            if (connection->state() == CClientConnection::Disconnected)
                connection->connectToServer();
        }
        for (CClientConnection *connection : others)
            waitState(connection, CClientConnection::Connected);
    });
    QVERIFY(viewer);
    CFormArchive window;
    window.resize(1200, 800);
    window.show();
    settle(window);
    QCOMPARE(window.choice().currentConnectionGuid(), viewer->guid());
    auto *tree = child<QTreeView>(window, "treeViewInfo");
    const QList<QAction *> loads{child<QAction>(window, "actionLoadArc"), child<QAction>(window, "actionLoadOxt3"),
                                 child<QAction>(window, "actionLoadArchiveReg"),
                                 child<QAction>(window, "actionLoadVideoReg"),
                                 child<QAction>(window, "actionLoadDirectoryReg")};
    const auto openMenu = [&]() {
        // The menu blocks the call below; a timer with no delay closes it as soon as its event
        // loop runs. The states set for the menu remain on the actions and can be checked
        // afterwards.
        QTimer::singleShot(0, &window, [&]() { child<QMenu>(window, "codesTreeMenu")->close(); });
        window.slotTreeViewInfoContextMenuRequested(QPoint(5, tree->viewport()->height() - 3));
    };
    openMenu();
    QVERIFY(child<QMenu>(window, "loadDataMenu")->menuAction()->isVisible());
    const QString why = QStringLiteral("Your account lacks the right \"Load data\" on every connected server.");
    for (QAction *load : loads) {
        // The object name in the message tells which of the five entries failed.
        QVERIFY2(!load->isEnabled(), qPrintable(load->objectName()));
        QCOMPARE(load->toolTip(), why);
    }
    // QMenu does not show the tool tips of its actions unless this is switched on, and without it
    // the operator would not get to read the reason.
    QVERIFY(child<QMenu>(window, "loadDataMenu")->toolTipsVisible());
    QVERIFY(child<QMenu>(window, "loadFromRegistratorMenu")->toolTipsVisible());
    // The archive tab's codes menu offers the same loads, and says the same.
    CArchiveTabWidget tab;
    tab.resize(1000, 700);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab, kWaitMs));
    // The tab takes the one connected server as the window did.
    QVERIFY(OXTTest::waitFor([&]() { return child<QComboBox>(tab, "comboBoxServerConnection")->currentText() == viewer->name(); }, kWaitMs));
    auto *tabTree = child<QTreeView>(tab, "treeViewInfo");
    const QList<QAction *> tabLoads{child<QAction>(tab, "actionLoadArc"), child<QAction>(tab, "actionLoadOxt3"),
                                    child<QAction>(tab, "actionLoadArchiveReg"),
                                    child<QAction>(tab, "actionLoadVideoReg"),
                                    child<QAction>(tab, "actionLoadDirectoryReg")};
    bool tabMenuShown = false;
    const auto openTabMenu = [&]() {
        // The flag is cleared before each opening and set by the timer, so a menu that never
        // appeared cannot pass for one that did.
        tabMenuShown = false;
        QTimer::singleShot(0, &tab, [&]() {
            tabMenuShown = child<QMenu>(tab, "codesMenu")->isVisible();
            child<QMenu>(tab, "codesMenu")->close();
        });
        tab.slotTreeViewInfoContextMenuRequested(QPoint(5, tabTree->viewport()->height() - 3));
    };
    openTabMenu();
    QVERIFY(tabMenuShown);
    for (QAction *load : tabLoads) {
        QVERIFY2(!load->isEnabled(), qPrintable(load->objectName()));
        QCOMPARE(load->toolTip(), why);
    }
    QVERIFY(child<QMenu>(tab, "loadDataMenu")->toolTipsVisible());
    QVERIFY(child<QMenu>(tab, "loadFromRegistratorMenu")->toolTipsVisible());

    m_b->connectToServer();
    // The window still shows the server without the right. The entries depend on all connected
    // servers together, so B's administrator account is enough to enable them.
    QVERIFY(waitState(m_b, CClientConnection::Connected));
    openMenu();
    for (QAction *load : loads) {
        QVERIFY2(load->isEnabled(), qPrintable(load->objectName()));
        // The reason must not linger: once enabled, the tool tip is the plain text of the entry
        // again.
        QCOMPARE(load->toolTip(), load->text());
    }
    openTabMenu();
    for (QAction *load : tabLoads) {
        QVERIFY2(load->isEnabled(), qPrintable(load->objectName()));
        QCOMPARE(load->toolTip(), load->text());
    }
}

void tst_FormArchive::refreshKeepsTheShownTree()
{
    prepareRecords();
    CFormArchive window;
    window.show();
    settle(window);
    auto *tree = child<QTreeView>(window, "treeViewInfo");
    const QDate day(2026, 3, 2);
    answerWithRecords(window, day);
    const QString brigadeKey = "Brigade 7" + m_recordSubdivisionName;
    QStandardItem *group = window.codes().findCodesTreeItem(SCodesTreeKey(brigadeKey));
    QVERIFY(OXTTest::openCodesGroup(window, group));
    QStandardItem *dayItem = window.codes().findCodesTreeItem(SCodesTreeKey(brigadeKey, day));
    // The day is selected before the refresh, so the test can see whether the selection survives
    // it.
    window.codes().selectionModel()->select(window.codes().proxyModel()->mapFromSource(dayItem->index()),
                                       QItemSelectionModel::Select);

    auto refresh = [&](const QList<QStringList> &firstDay) {
        auto *info = new COXTDBKVT80ArchiveCodesInfo;
        info->setDeviceGuid(m_recordDevice);
        info->insertDateItem(recordedDay(day, firstDay));
        // The request is marked as periodic, which lets the answer in without a wait, as the
        // minute refresh does. Each call delivers one info with just the first day, so the second
        // day is missing from then on.
        window.codes().setCodesRequest({window.codes().codesRequest().requestId, true});
        CClientConnectionHolder::instance()->deliverArchiveCodesInfo(m_a->guid(), window.codes().codesRequest().requestId, {info});
    };

    // Entries leave the tree without a line on the program's output.
    CDebugLines debug;
    // The second day and brigade 99 are gone: their items and store entries
    // go, the opened group, its day and the selection stay.
    refresh({{"7", "3", "", "", ""}});
    QCOMPARE(window.codes().model()->rowCount(), 1);
    // The pointers are compared, not just the texts: the group and day items themselves have to
    // stay, because rebuilt ones would lose their expanded state and the selection.
    QCOMPARE(window.codes().findCodesTreeItem(SCodesTreeKey(brigadeKey)), group);
    QVERIFY(tree->isExpanded(window.codes().proxyModel()->mapFromSource(group->index())));
    QCOMPARE(group->rowCount(), 1);
    QCOMPARE(group->child(0), dayItem);
    QVERIFY(window.codes().selectionModel()->isSelected(window.codes().proxyModel()->mapFromSource(dayItem->index())));
    QVERIFY(!window.codes().store().contains(QStringLiteral("<99>")));
    QCOMPARE(window.codes().store().value(brigadeKey)->size(), 1);

    // A new record of the opened group shows at once under its day; blanks
    // around a code neither add nor remove anything.
    refresh({{"7", "3", "", "", ""}, {"7", "4", "", "", ""}, {"7 ", " 3", "", "", ""}});
    // The second entry is work 4. The third record has brigade "7 " and work " 3", which without
    // the blanks equals the first one, so there are two entries and not three.
    QCOMPARE(dayItem->rowCount(), 2);
    QCOMPARE(window.codes().model()->rowCount(), 1);
    const TMapKVT80CodeTypeString blanks{{KVT80CodeBrigade, " 7"}, {KVT80CodeWork, "3 "}, {KVT80CodeField, ""},
                                         {KVT80CodeCluster, ""}, {KVT80CodeWell, ""}};
    // The lookup ignores blanks around a code as well. All parts have to fit, though: another work
    // or another device is not found.
    QVERIFY(window.codes().isEntryShown(m_recordDevice, blanks, day));
    TMapKVT80CodeTypeString otherWork = blanks;
    otherWork.insert(KVT80CodeWork, QStringLiteral("5"));
    QVERIFY(!window.codes().isEntryShown(m_recordDevice, otherWork, day));
    QVERIFY(!window.codes().isEntryShown(QUuid::createUuid(), blanks, day));
    // In "Brigade - Work" the day's names follow the entries that stay.
    refresh({{"7", "4", "", "", ""}});
    QCOMPARE(dayItem->rowCount(), 1);
    // Position 1 holds the work names of the day. "Drilling" left with its last entry, and work 4
    // has no name in the directory, so its code stands in brackets.
    QCOMPARE(*window.codes().store().value(brigadeKey)->value(day)->names->at(1), QStringList{"<4>"});
    // Nothing left: the group goes.
    refresh({});
    // The answer still has the day, but no records in it. The last entry takes the day along, and
    // the day its group, from the tree and from the store.
    QCOMPARE(window.codes().model()->rowCount(), 0);
    QVERIFY(window.codes().store().isEmpty());
    // Collected since before the first refresh, this covers every removal made above.
    QCOMPARE(debug.lines(), QStringList());
}

void tst_FormArchive::removingRowsTakesTheListedOnes()
{
    CFormArchive window;
    settle(window);
    auto *group = new QStandardItem;
    auto *day = new QStandardItem(QStringLiteral("day"));
    for (int row = 0; row < 6; ++row)
        day->appendRow(new QStandardItem(QString::number(row)));
    group->appendRow(day);
    window.codes().model()->appendRow(group);
    // The row numbers refer to the rows as they are before the call. Taken away from the front one
    // by one, they would shift: after row 1 is gone, row 2 would already be the item "3", which
    // has to stay.
    window.codes().removeCodesTreeRows({{day->index(), {1, 2, 5}}});
    QStringList left;
    for (int row = 0; row < day->rowCount(); ++row)
        left << day->child(row)->text();
    QCOMPARE(left, (QStringList{"0", "3", "4"}));
    // Emptying the day takes the day and its group along.
    window.codes().removeCodesTreeRows({{day->index(), {0, 1, 2}}});
    // Only rows of the day were listed, so the removal has to move up by itself from an emptied
    // parent to the next one.
    QCOMPARE(window.codes().model()->rowCount(), 0);
}

void tst_FormArchive::serverChoiceShowsItsNameWhole_data()
{
    QTest::addColumn<bool>("russian");
    QTest::addColumn<QSize>("size");
    // The window as it opens on a 1600 x 1000 and on a 1280 x 800 screen.
    QTest::newRow("English, 1440 x 900") << false << QSize(1440, 900);
    QTest::newRow("Russian, 1440 x 900") << true << QSize(1440, 900);
    // Both sizes are nine tenths of their screens: 1280 x 800 gives 1152 x 720, as 1600 x 1000
    // gives 1440 x 900. The smaller one leaves the server box the least room.
    QTest::newRow("English, 1152 x 720") << false << QSize(1152, 720);
    QTest::newRow("Russian, 1152 x 720") << true << QSize(1152, 720);
}

// The chosen server's name shows whole in its box, to its last letter.
void tst_FormArchive::serverChoiceShowsItsNameWhole()
{
    QFETCH(bool, russian);
    QFETCH(QSize, size);
    // The object has to live to the end of the test, because the window's texts and the name below
    // are translated while it exists.
    const OXTTest::CProgramLanguage language(russian, {"oxtmanager_ru", "oxtcore_ru"});
    QVERIFY(language.loaded());
    connectAll();
    const QString name = m_a->name();
    m_a->setName(QObject::tr("Local connection", "mainformoxtmanager"));
    // The connection is shared with other tests, which look for it as "A"; the guard puts the name
    // back even when a check fails early.
    const auto restore = qScopeGuard([this, name]() { m_a->setName(name); });
    CFormArchive window;
    window.resize(size);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, kWaitMs));
    settle(window);
    auto *servers = child<QComboBox>(window, "comboBoxServerConnection");
    // The entry is looked up by its guid, since the name has just changed and depends on the
    // language.
    servers->setCurrentIndex(servers->findData(QVariant::fromValue(m_a->guid())));
    settle(window);
    QCOMPARE(servers->currentText(), m_a->name());
    // Layout changes still waiting in the event queue are carried out first, so the measured width
    // is the final one.
    QCoreApplication::processEvents();
    // The helper returns the text that does not fit, so an empty string means that the whole name
    // is visible.
    QCOMPARE(OXTTest::cutComboText(servers), QString());
}

void tst_FormArchive::look()
{
    const QString folder = qEnvironmentVariable("OXT_ARCHIVE_LOOK_DIR");
    // In an ordinary run the test is reported as skipped; it takes pictures and compares nothing.
    if (folder.isEmpty())
        QSKIP("OXT_ARCHIVE_LOOK_DIR not set");
    // The translators are declared before the window, so they outlive it and its texts stay
    // translated until it is gone.
    QTranslator qt;
    QTranslator manager;
    if (qEnvironmentVariableIsSet("OXT_ARCHIVE_LOOK_RUSSIAN")) {
        const QString translations = OXTTest::builtTranslationsFolder();
        QVERIFY(manager.load(QStringLiteral("oxtmanager_ru"), translations));
        if (OXTPlatform::loadTranslation(qt, QStringLiteral("qt_ru"), translations))
            QCoreApplication::installTranslator(&qt);
        QCoreApplication::installTranslator(&manager);
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }
    connectAll();
    CFormArchive window;
    window.setWindowTitle(QStringLiteral("Archive 3.0.153.1"));
    window.resize(1200, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, OXTTest::kHangMs));
    settle(window);
    // A short pause lets the remaining painting finish before the picture is taken.
    QTest::qWait(300);
    QVERIFY(window.grab().save(folder + QStringLiteral("/archive.png")));
    child<CTreeComboBox>(window, "subdivisionCombo")->showPopup();
    QTest::qWait(300);
    // The popup is a window of its own and would be missing from a picture of the archive window,
    // so the whole screen is taken here.
    QVERIFY(window.window()->screen()->grabWindow(0).save(folder + QStringLiteral("/archive-subdivisions.png")));
    child<CTreeComboBox>(window, "subdivisionCombo")->hidePopup();

    // The codes tree with records: one group open with its days and entries.
    prepareRecords();
    // The records are prepared only now, so the first two pictures show the window without them.
    answerWithRecords(window, QDate(2026, 3, 2));
    auto *tree = child<QTreeView>(window, "treeViewInfo");
    QStandardItem *group = window.codes().findCodesTreeItem(SCodesTreeKey("Brigade 7" + m_recordSubdivisionName));
    QVERIFY(group);
    QVERIFY(OXTTest::openCodesGroup(window, group));
    for (int row = 0; row < group->rowCount(); ++row)
        tree->expand(window.codes().proxyModel()->mapFromSource(group->child(row)->index()));
    QTest::qWait(300);
    QVERIFY(window.grab().save(folder + QStringLiteral("/archive-codes.png")));
}

// Widgets need a full application object, which this macro creates before the first test runs.
QTEST_MAIN(tst_FormArchive)
#include "tst_formarchive.moc"
