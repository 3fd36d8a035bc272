// The archive tab as the operator uses it, against the real OXTService on
// loopback: the manager's connection goes through a relay that shows exactly
// the messages that reached the service.
#include "eventwait.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QVBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>
#include <QtTest>

#include "hangbound.h"
#include "builtfolders.h"
#include "../mainwindow/frametap.h"
#include "adminconnection.h"
#include "archive/archivetabwidget.h"
#include "archivetabmenu.h"
#include "archivetabrequests.h"
#include "archive/channeldisplaystate.h"
#include "archivecodesfixtures.h"
#include "charts/channelcurvedata.h"
#include "clientconnection.h"
#include "clientshareddata.h"
#include "connectionholder.h"
#include "mirrorlocker.h"
#include "modalsteps.h"
#include "model/device.h"
#include "model/mediainfo.h"
#include "model/messagefactory.h"
#include "model/stuff.h"
#include "model/system.h"
#include "passwordprotector.h"
#include "serviceprocess.h"
#include "state/chartdisplaystate.h"
#include "video/mediaplayerwidget.h"
#include "widgets/codessortfilterproxymodel.h"
#include "widgets/codesviewwidget.h"
#include "widgets/treecombobox.h"

using namespace OXTCore;
using namespace OXTGui;
using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTTest::recordedDay;

namespace {

// Upper limits for polling waits, which end as soon as their condition holds. Checks that
// something must not happen cannot poll for it, so they use a short fixed qWait instead.
constexpr int kWaitMs = OXTTest::kHangMs;
constexpr int kConnectMs = OXTTest::kHangMs;

// Returns the texts in row order, so a comparison checks both the entries and their sorting.
QStringList comboTexts(const QComboBox *combo)
{
    QStringList texts;
    for (int row = 0; row < combo->count(); ++row)
        texts << combo->itemText(row);
    return texts;
}

QString panelText(QTreeView *tree, const QModelIndex &index, int element)
{
    auto *panel = qobject_cast<CCodesViewWidget *>(tree->indexWidget(index));
    QLabel *label = panel ? panel->element(element) : nullptr;
    return label ? label->text() : QStringLiteral("<none>");
}

} // namespace

// Drives a fresh CArchiveTabWidget in each test, while the service, the relay and the two
// connections are shared by the whole run. Tests read the requests back from the relay and mostly
// hand the tab made-up answers through the connection holder, so the tree's content does not
// depend on what the service has stored.
class tst_ArchiveTabWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // Must stay ahead of the tests that call connectAll(). Qt Test runs the slots in the order of
    // their declaration, and the connections added to the holder stay there for the rest of the
    // run.
    void withoutConnectionsOffersNone();
    void opensAsTheOperatorFirstSeesIt();
    void settingsAreCheckedAndKept_data();
    void settingsAreCheckedAndKept();
    void intervalControlsAskTheService();
    void codesAnswerFillsTheTree();
    void refreshAndStaleAnswers();
    void numericCodesSortAsNumbers();
    void selectionsAskForChannels();
    void sortActionsStayExclusive();
    void loadActionsAreHandedOn();
    void contextMenuFitsTheRow();
    void deleteDateSendsOneListedDevice();
    void deleteBrigadeDeletesTheListedPairs();
    void exportNeedsAShownDay();
    void mediaFilesShowThePlayer();
    void chartStateCopyKeepsTwoMajorTicks();
    void look();

private:
    // Called at the start of each test that needs the service. The first call does the work and
    // later ones return at once, so the devices, the brigade and the work are added a single time.
    void connectAll();
    // The requests of that code this test sent (ids above the test's first);
    // those of earlier tests may still be on their way.
    QList<COXTMessage *> sent(int code) const
    {
        QList<COXTMessage *> found;
        // Parameter 0 is the request id only in messages such as 29 and 31. Code 48 carries the
        // device GUID there, so the deletion tests clear the relay first and read it directly
        // instead of coming through here.
        for (COXTMessage *message : m_tap->sentOfType(code)) {
            if (message->parameter<uint>(0) > m_firstId)
                found << message;
        }
        return found;
    }
    // Hands the tab the answer to its last codes request.
    void answer(CArchiveTabWidget &tab, const QList<COXTDBKVT80ArchiveCodesInfo *> &infos);
    // Makes a codes answer for one device, with one date item per pair. Each inner string list is
    // one record's codes, the brigade first and the work second: {"7", "3", "", "", ""} is brigade
    // 7 with work 3 and the other codes empty.
    COXTDBKVT80ArchiveCodesInfo *info(const QUuid &device, const QList<QPair<QDate, QList<QStringList>>> &days);
    // Brigade 7 on two days for the first device and on the first day for
    // the second.
    void fillTwoDevices(CArchiveTabWidget &tab);
    // Stands for the refresh timer's request, whose answer the test gives.
    static void refreshAsked(CArchiveTabWidget &tab)
    {
        // Calling the slot spares the minute's wait and gives the tab a new request to wait for.
        // Callers run answer() straight afterwards, without returning to the event loop, so the
        // test's answer is in place before the service's own can be read.
        tab.slotUpdateCodesTreeTimerTimeout();
    }
    // Returns the top item at a row as the operator sees it: the row is counted in the sorted and
    // filtered proxy and then mapped back to the model. The item belongs to the model, so the
    // pointer is dead once its row is removed or the tree is rebuilt.
    QStandardItem *top(CArchiveTabWidget &tab, int row = 0)
    {
        return tab.codesTree().model()->itemFromIndex(tab.codesTree().proxy()->mapToSource(tab.codesTree().proxy()->index(row, 0)));
    }
    void select(CArchiveTabWidget &tab, const QList<QStandardItem *> &items)
    {
        // One change, as a click with Ctrl held makes it.
        QItemSelection selection;
        // The items live in the source model but the view's selection works on proxy indexes, so
        // each one is mapped first.
        for (QStandardItem *item : items) {
            const QModelIndex index = tab.codesTree().proxy()->mapFromSource(item->index());
            selection.select(index, index);
        }
        // ClearAndSelect replaces the former selection in the same step. Selecting the rows one
        // after another would show the tab states in between, and each of those could send a
        // request of its own.
        tab.codesTree().selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    // Becomes APPDATA for the run, so the tab's settings file lies in here and not in the user's
    // profile. Members are destroyed in reverse order, so both folders outlast m_service.
    QTemporaryDir m_appData;
    QTemporaryDir m_files;
    CServiceProcess m_service;
    // Null until the first connectAll(), hence the checks in init(). Owned here and deleted by
    // hand once the connections are closed.
    CFrameTap *m_tap = nullptr;
    // Both connections are registered with the connection holder; this class only disconnects them
    // and does not delete them. They are null until connectAll() has run, and m_a doubles as the
    // mark that the set-up was done.
    CClientConnection *m_a = nullptr;
    CClientConnection *m_b = nullptr;
    // After connectAll(), m_device is the smaller of the two GUIDs. Tests rely on this when they
    // expect it as the first device row under a day.
    QUuid m_device;
    QUuid m_secondDevice;
    QString m_subdivisionName;
    // A fixed day, since no test needs the records to be recent. The media test's file name holds
    // 2026-03-04, which is this day plus two, so the two must be changed together.
    QDate m_day = QDate(2026, 3, 2);
    // The last request id taken before the current test; sent() counts just the ids above it.
    uint m_firstId = 0;
};

void tst_ArchiveTabWidget::initTestCase()
{
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Set before anything asks for the settings path: settingsAreCheckedAndKept() expects the file
    // below this folder.
    qputenv("APPDATA", m_appData.path().toUtf8());
    OXTClient::forgetPasswordKeys();
    // The service's log is the failure text, because a service that did not start leaves no other
    // trace in the test's output.
    QVERIFY2(m_service.start(), qPrintable(m_service.log()));
}

void tst_ArchiveTabWidget::cleanupTestCase()
{
    // Either pointer is null when no test that connects was run, for instance when a single test
    // was chosen on the command line.
    for (CClientConnection *connection : {m_a, m_b}) {
        if (connection)
            connection->disconnectFromServer();
    }
    // Lets the event loop carry out the disconnects while the relay still exists; A's traffic
    // passes through it, so it is deleted last.
    QTest::qWait(200);
    delete m_tap;
}

void tst_ArchiveTabWidget::init()
{
    // The tab reads this file when it is built, so a file left by an earlier test would change
    // splitters and the height factor. For a data-driven test this runs before each row.
    QFile::remove(CArchiveTabWidget::settingsFilePath());
    if (m_tap)
        m_tap->clear();
    // Takes an id from the generator the requests use, so what the tab sends from here on has a
    // higher one. Clearing the relay is not enough, because a message of the previous test may
    // arrive after the clear.
    m_firstId = OXTClient::CClientDbRequestIdGenerator::instance()->nextId();
}

void tst_ArchiveTabWidget::cleanup()
{
    // Removes dialog steps that were armed but did not run, as after a failed check or in the
    // export test, where no dialog is expected. One left over could answer a dialog of the next
    // test.
    qDeleteAll(OXTTest::pendingSteps()->children());
}

void tst_ArchiveTabWidget::connectAll()
{
    if (m_a)
        return;
    // "A" goes through the relay, "B" straight to the service.
    m_tap = new CFrameTap(m_service.clientsPort());
    auto *a = new CClientConnection;
    a->setName(QStringLiteral("A"));
    a->setHost(QStringLiteral("127.0.0.1"));
    // The relay's port, not the service's: this is what makes A's messages visible to the tests. B
    // is given no relay, so its traffic does not show up in the counts.
    a->setPort(m_tap->port());
    a->setLogin(CServiceProcess::adminLogin());
    a->setPassword(CServiceProcess::adminPassword());
    a->setConnectionTimeout(2000);
    CClientConnectionHolder::instance()->addConnection(a);
    a->connectToServer();
    QVERIFY(OXTTest::waitFor([a] { return a->state() == CClientConnection::Connected; }, kConnectMs));
    m_a = a;
    m_b = connectAsAdministrator(m_service, QStringLiteral("B"), kConnectMs);
    QVERIFY(m_b);

    m_device = addDeviceThroughService(m_a, DeviceTypeKvt80Model14, kWaitMs);
    m_secondDevice = addDeviceThroughService(m_a, DeviceTypeKvt80Model14, kWaitMs);
    QVERIFY(!m_device.isNull() && !m_secondDevice.isNull());
    // The tree files the devices in GUID order: the first device is listed first.
    if (m_secondDevice < m_device)
        std::swap(m_device, m_secondDevice);
    QUuid subdivision;
    {
        // The read lock lasts for this block only, so it is released before the messages below are
        // sent and waited for. The GUID and the name are copied out because the subdivision
        // belongs to the mirror and may be touched only under the lock.
        OXTClient::CMirrorLocker mirror(m_a->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
        COXTSubdivision *first = mirror.storage()->system()->stuffHolder()->subdivisions().first();
        subdivision = first->objectGuid();
        m_subdivisionName = first->name();
    }
    // The spies are set up before the messages go out, so that a quick notice from the service
    // cannot be missed.
    QSignalSpy brigades(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionAddedBrigade);
    QSignalSpy works(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionAddedWork);
    auto *brigade = new COXTBrigade;
    // Codes "7" and "3" are the ones fillTwoDevices() uses. With these entries in the project the
    // tree can show "Brigade 7" and "Drilling"; a brigade code without an entry would be shown as
    // "<9>" is in numericCodesSortAsNumbers().
    brigade->setCode(QStringLiteral("7"));
    brigade->setName(QStringLiteral("Brigade 7"));
    COXTMessage *message = createAddBrigadeMessage(brigade, subdivision);
    m_a->sendMessage(message);
    // Sending does not take the message over, so the caller deletes it.
    delete message;
    auto *work = new COXTWork;
    work->setCode(QStringLiteral("3"));
    work->setName(QStringLiteral("Drilling"));
    message = createAddWorkMessage(work, subdivision);
    m_a->sendMessage(message);
    delete message;
    // Tests look names up right after connecting, so the set-up ends only when both additions have
    // come back from the service.
    OXT_TRY_VERIFY_WITH_TIMEOUT(!brigades.isEmpty() && !works.isEmpty(), kWaitMs);
    // Drops the set-up's own messages, so the first test starts with an empty record.
    m_tap->clear();
}

COXTDBKVT80ArchiveCodesInfo *tst_ArchiveTabWidget::info(const QUuid &device,
                                                       const QList<QPair<QDate, QList<QStringList>>> &days)
{
    auto *codes = new COXTDBKVT80ArchiveCodesInfo;
    // The tab files the records by this GUID: it becomes the key in codesInfos() and the data of
    // the device rows.
    codes->setDeviceGuid(device);
    for (const auto &day : days)
        codes->insertDateItem(recordedDay(day.first, day.second));
    return codes;
}

void tst_ArchiveTabWidget::answer(CArchiveTabWidget &tab, const QList<COXTDBKVT80ArchiveCodesInfo *> &infos)
{
    // Uses the id of the tab's latest request, since an answer with another id is ignored. The tab
    // handles it before this call returns, which is why callers check the tree on the next line.
    CClientConnectionHolder::instance()->deliverArchiveCodesInfo(m_a->guid(), tab.codesTree().requestId(), infos);
}

void tst_ArchiveTabWidget::fillTwoDevices(CArchiveTabWidget &tab)
{
    // Gives three (day, device) pairs in all: two for m_device and one for m_secondDevice. The
    // brigade deletion test counts on exactly these three.
    const QStringList seven{"7", "3", "", "", ""};
    answer(tab, {info(m_device, {{m_day, {seven}}, {m_day.addDays(1), {seven}}}),
                 info(m_secondDevice, {{m_day, {seven}}})});
}

// ------------------------------------------------------------------ frame

void tst_ArchiveTabWidget::withoutConnectionsOffersNone()
{
    CArchiveTabWidget tab;
    auto *servers = OXTTest::child<QComboBox>(&tab, "comboBoxServerConnection");
    QCOMPARE(comboTexts(servers), QStringList{"No available server connections"});
    QVERIFY(tab.currentConnectionGuid().isNull());
    // Id 0 means that no codes request was made: without a connection there is nobody to ask.
    QCOMPARE(tab.codesTree().requestId(), 0u);
    // Row 0 is "Today". With a connection to this computer the tab opens on "All the time"
    // instead, as the next test shows.
    QCOMPARE(OXTTest::child<QComboBox>(&tab, "comboBoxDateIntervalStandard")->currentIndex(), 0);
}

void tst_ArchiveTabWidget::opensAsTheOperatorFirstSeesIt()
{
    connectAll();
    CArchiveTabWidget tab;
    // The refresh waits for the first answer.
    QVERIFY(!OXTTest::child<QTimer>(&tab, "codesRefreshTimer")->isActive());
    QCOMPARE(tab.objectName(), QStringLiteral("CArchiveTabWidget"));
    // Connections sorted by name; A's host is this computer, so the first
    // request covers all the time: message 29 with two null dates.
    QCOMPARE(comboTexts(OXTTest::child<QComboBox>(&tab, "comboBoxServerConnection")), (QStringList{"A", "B"}));
    QCOMPARE(tab.currentConnectionGuid(), m_a->guid());
    QCOMPARE(OXTTest::child<QComboBox>(&tab, "comboBoxDateIntervalStandard")->currentText(), QStringLiteral("All the time"));
    // The message travels through a socket and the relay, so the count is polled and not read
    // once.
    OXT_TRY_COMPARE_WITH_TIMEOUT(sent(29).size(), 1, kWaitMs);
    COXTMessage *codes = sent(29).first();
    QCOMPARE(codes->operation(), 20);
    // The tab keeps the id it sent; this is how it later tells its own answer from a stale one.
    QCOMPARE(codes->parameter<uint>(0), tab.codesTree().requestId());
    QVERIFY(codes->parameter<QDate>(1).isNull() && codes->parameter<QDate>(2).isNull());

    QCOMPARE(comboTexts(OXTTest::child<QComboBox>(&tab, "comboBoxDateIntervalStandard")),
             (QStringList{"Today", "Yesterday", "Current week", "Previous week", "Current month", "Previous month",
                          "Current year", "Previous year", "All the time"}));
    QCOMPARE(comboTexts(OXTTest::child<QComboBox>(&tab, "comboBoxTypeOfInformation")),
             (QStringList{"Brigade", "Cluster", "Field", "Well", "Work"}));
    // The entries are sorted by their text, so a row says nothing about the type. The type is the
    // item's data: 0 for Brigade, 1 for Work though it stands last, 4 for Well. The other tests
    // therefore choose entries with findData().
    QCOMPARE(OXTTest::child<QComboBox>(&tab, "comboBoxTypeOfInformation")->currentData().toInt(), 0);
    QVERIFY(OXTTest::child<QRadioButton>(&tab, "radioButtonDateIntervalStandard")->isChecked());
    QVERIFY(!OXTTest::child<QDateEdit>(&tab, "dateEditDateIntervalFrom")->isEnabled() && !OXTTest::child<QDateEdit>(&tab, "dateEditDateIntervalTo")->isEnabled());
    QCOMPARE(OXTTest::child<QDateEdit>(&tab, "dateEditDateIntervalFrom")->date(), QDate::currentDate());
    QVERIFY(!OXTTest::child<QPushButton>(&tab, "pushButtonDateOk")->isEnabled());
    QCOMPARE(OXTTest::child<QPushButton>(&tab, "pushButtonDateOk")->toolTip(), QStringLiteral("Apply"));
    QVERIFY(!OXTTest::child<QPushButton>(&tab, "pushButtonDateOk")->icon().isNull());
    // Both boxes start checked but cannot be used while nothing is shown on the plot.
    for (QCheckBox *box : {OXTTest::child<QCheckBox>(&tab, "checkBoxShowWork"), OXTTest::child<QCheckBox>(&tab, "checkBoxShowDate")}) {
        QVERIFY(box->isChecked());
        QVERIFY(!box->isEnabled());
    }
    QCOMPARE(OXTTest::child<QCheckBox>(&tab, "checkBoxShowWork")->toolTip(), QStringLiteral("Show all works on the plot"));
    QCOMPARE(OXTTest::child<QCheckBox>(&tab, "checkBoxShowDate")->toolTip(), QStringLiteral("Show all dates on the plot"));
    QCOMPARE(OXTTest::child<QGroupBox>(&tab, "groupBoxDateInterval")->title(), QStringLiteral("Interval of dates:"));
    QCOMPARE(OXTTest::child<QLabel>(&tab, "labelServerConnection")->text(), QStringLiteral("Server connection:"));
    for (QLabel *value : {OXTTest::child<QLabel>(&tab, "labelDate"), OXTTest::child<QLabel>(&tab, "labelBrigade"), OXTTest::child<QLabel>(&tab, "labelWork"), OXTTest::child<QLabel>(&tab, "labelField"), OXTTest::child<QLabel>(&tab, "labelCluster"),
                          OXTTest::child<QLabel>(&tab, "labelWell")})
        QCOMPARE(value->text(), QStringLiteral("-"));
    QVERIFY(OXTTest::child<QLabel>(&tab, "labelBrigadeHeader")->font().bold());
    QCOMPARE(OXTTest::child<QTabWidget>(&tab, "tabWidgetEvents")->tabText(0), QStringLiteral("Events"));
    QCOMPARE(tab.chartArea().eventsModel()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Event"));
    QVERIFY(OXTTest::child<QTreeView>(&tab, "treeViewInfo")->isHeaderHidden());
    QCOMPARE(OXTTest::child<QTreeView>(&tab, "treeViewInfo")->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(OXTTest::child<QScrollArea>(&tab, "scrollAreaChartsTable")->minimumHeight(), 200);
    QVERIFY(tab.chartArea().charts().isEmpty());
    QVERIFY(!tab.mediaPart().mediaPlayer());

    // The subdivision choice starts empty, with the project's tree below it.
    QCOMPARE(tab.codesTree().subdivisionModel()->item(0)->text(), QString());
    QVERIFY(tab.codesTree().subdivisionModel()->item(0)->data(Qt::UserRole).value<QUuid>().isNull());
    // One empty entry plus the single top subdivision of the service's project. The empty entry
    // carries a null GUID, which stands for no filter.
    QCOMPARE(tab.codesTree().subdivisionModel()->rowCount(), 2);
    QCOMPARE(tab.codesTree().subdivisionModel()->item(1)->text(), m_subdivisionName);

    // The codes menu.
    QStringList entries;
    // Separators have no text, so they are written as "|" to let the comparison check the grouping
    // too. "Delete" is there twice because one action deletes a day and the other a brigade; the
    // context menu shows at most the one that fits the row.
    for (QAction *action : tabCodesMenu(tab)->actions())
        entries << (action->isSeparator() ? QStringLiteral("|") : action->text());
    QCOMPARE(entries, (QStringList{"Sort by code", "Sort by name", "|", "Load data", "Export", "|", "Delete",
                                   "Delete"}));
    QStringList loads;
    for (QAction *action : tabCodesSubmenu(tab, QStringLiteral("Load data"))->actions())
        loads << action->text();
    QCOMPARE(loads, (QStringList{"Load archive from device", "Load archive OXT 3.0",
                                 "Load data from the registrator"}));
    // These are "Archive", "Video" and "Directory", which loadActionsAreHandedOn() triggers.
    QCOMPARE(tabCodesSubmenu(tab, QStringLiteral("Load data from the registrator"))->actions().size(), 3);
    QCOMPARE(OXTTest::child<QTimer>(&tab, "codesRefreshTimer")->interval(), 60000);
}

void tst_ArchiveTabWidget::settingsAreCheckedAndKept_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<double>("loaded");
    // A height factor is a share of the height, so it is kept between 0 and 1: 1.7 is cut to 1.0
    // and -0.2 raised to 0.0, while 0.25 passes unchanged. Text that is no number reads as 0.0.
    QTest::newRow("above one") << QVariant(1.7) << 1.0;
    QTest::newRow("below zero") << QVariant(-0.2) << 0.0;
    QTest::newRow("a quarter") << QVariant(0.25) << 0.25;
    QTest::newRow("not a number") << QVariant(QStringLiteral("tall")) << 0.0;
}

void tst_ArchiveTabWidget::settingsAreCheckedAndKept()
{
    QFETCH(QVariant, stored);
    QFETCH(double, loaded);
    QCOMPARE(CArchiveTabWidget::settingsFilePath(), m_appData.path() + QStringLiteral("/R-7092/ManagerSettings/TabArchive"));
    {
        // The block ends the QSettings object, whose destructor writes the file, before the tab
        // reads it.
        QSettings settings(CArchiveTabWidget::settingsFilePath(), QSettings::IniFormat);
        // The key's odd spelling is the one the tab reads and writes. Changing it here or there
        // alone would make the stored factor go unnoticed.
        settings.setValue(QStringLiteral("VideoChartsSplitter/VideoWidgetrHeightFactor"), stored);
        // An empty state is stored on purpose. The tab has to open in spite of it, and
        // saveSettings() has to replace it with a real one, which is checked further down.
        settings.setValue(QStringLiteral("ChartsEventsSplitter/ChartsEventsSplitterState"), QByteArray());
    }
    QByteArray codesState;
    {
        CArchiveTabWidget tab;
        tab.resize(1200, 800);
        QCOMPARE(tab.mediaPart().heightFactor(), loaded);
        OXTTest::child<QSplitter>(&tab, "splitterCodesTreeAndChart")->setSizes({300, 900});
        // Taken after setSizes(), so it is the state that saveSettings() has to write, byte for
        // byte.
        codesState = OXTTest::child<QSplitter>(&tab, "splitterCodesTreeAndChart")->saveState();
        tab.saveSettings();
    }
    QSettings settings(CArchiveTabWidget::settingsFilePath(), QSettings::IniFormat);
    // The checked value is what gets saved: a stored 1.7 comes back as 1.0, so a bad entry
    // corrects itself with the first save.
    QCOMPARE(settings.value(QStringLiteral("VideoChartsSplitter/VideoWidgetrHeightFactor")).toDouble(), loaded);
    QCOMPARE(settings.value(QStringLiteral("SplitterCodesTreeAndChart/SplitterState")).toByteArray(), codesState);
    QVERIFY(!settings.value(QStringLiteral("ChartsEventsSplitter/ChartsEventsSplitterState")).toByteArray().isEmpty());
    // A second tab shows that the state is also read back and not just written.
    CArchiveTabWidget again;
    QCOMPARE(OXTTest::child<QSplitter>(&again, "splitterCodesTreeAndChart")->saveState(), codesState);
}

void tst_ArchiveTabWidget::intervalControlsAskTheService()
{
    connectAll();
    CArchiveTabWidget tab;
    // The opening request is number 1. The counts below build on it: "Today" is 2, "Custom" 3, OK
    // 4, OK after a change 5 and the refresh 6, so a step added in between shifts those after it.
    OXT_TRY_COMPARE_WITH_TIMEOUT(sent(29).size(), 1, kWaitMs);

    // "Today" asks for today only.
    OXTTest::child<QComboBox>(&tab, "comboBoxDateIntervalStandard")->setCurrentIndex(0);
    OXT_TRY_COMPARE_WITH_TIMEOUT(sent(29).size(), 2, kWaitMs);
    QCOMPARE(sent(29).last()->parameter<QDate>(1), QDate::currentDate());
    QCOMPARE(sent(29).last()->parameter<QDate>(2), QDate::currentDate());

    // "Custom" asks at once with the edits' dates and enables them.
    QTest::mouseClick(OXTTest::child<QRadioButton>(&tab, "radioButtonDateIntevalCustom"), Qt::LeftButton);
    QVERIFY(OXTTest::child<QPushButton>(&tab, "pushButtonDateOk")->isEnabled() && OXTTest::child<QDateEdit>(&tab, "dateEditDateIntervalFrom")->isEnabled());
    QVERIFY(!OXTTest::child<QComboBox>(&tab, "comboBoxDateIntervalStandard")->isEnabled());
    OXT_TRY_COMPARE_WITH_TIMEOUT(sent(29).size(), 3, kWaitMs);

    // A from-date after the to-date moves the to-date; OK twice asks once.
    OXTTest::child<QDateEdit>(&tab, "dateEditDateIntervalTo")->setDate(QDate(2026, 3, 1));
    // 5 March lies after the 1 March set just before, so the to-date follows to 5 March. Moving
    // the from-date back to 2 March leaves the to-date alone, and OK then asks for 2 to 5 March.
    OXTTest::child<QDateEdit>(&tab, "dateEditDateIntervalFrom")->setDate(QDate(2026, 3, 5));
    QCOMPARE(OXTTest::child<QDateEdit>(&tab, "dateEditDateIntervalTo")->date(), QDate(2026, 3, 5));
    OXTTest::child<QDateEdit>(&tab, "dateEditDateIntervalFrom")->setDate(QDate(2026, 3, 2));
    QTest::mouseClick(OXTTest::child<QPushButton>(&tab, "pushButtonDateOk"), Qt::LeftButton);
    QTest::mouseClick(OXTTest::child<QPushButton>(&tab, "pushButtonDateOk"), Qt::LeftButton);
    OXT_TRY_COMPARE_WITH_TIMEOUT(sent(29).size(), 4, kWaitMs);
    // Gives a wrong second request time to reach the relay. Without the pause the count could
    // still be 4 merely because the message was on its way.
    QTest::qWait(200);
    QCOMPARE(sent(29).size(), 4);
    QCOMPARE(sent(29).last()->parameter<QDate>(1), QDate(2026, 3, 2));
    QCOMPARE(sent(29).last()->parameter<QDate>(2), QDate(2026, 3, 5));
    // A change of either date lets OK ask again.
    OXTTest::child<QDateEdit>(&tab, "dateEditDateIntervalTo")->setDate(QDate(2026, 3, 6));
    QTest::mouseClick(OXTTest::child<QPushButton>(&tab, "pushButtonDateOk"), Qt::LeftButton);
    OXT_TRY_COMPARE_WITH_TIMEOUT(sent(29).size(), 5, kWaitMs);
    // The service answers the tab's last request and the minute refresh runs.
    OXT_TRY_VERIFY_WITH_TIMEOUT(OXTTest::child<QTimer>(&tab, "codesRefreshTimer")->isActive(), kWaitMs);
    // The slot is called directly, as the timer would need a minute to do it.
    tab.slotUpdateCodesTreeTimerTimeout();
    OXT_TRY_COMPARE_WITH_TIMEOUT(sent(29).size(), 6, kWaitMs);
    // The request is marked as a refresh, which lets the tab update the rows it has instead of
    // starting anew.
    QVERIFY(tab.codesTree().isUpdateRequest());
}

// --------------------------------------------------------------- the tree

void tst_ArchiveTabWidget::codesAnswerFillsTheTree()
{
    connectAll();
    CArchiveTabWidget tab;
    // An active timer shows that the service's answer to the opening request has been handled.
    // Filling the tree earlier would be a race: that answer carries the same request id and could
    // replace the test's records.
    OXT_TRY_VERIFY_WITH_TIMEOUT(OXTTest::child<QTimer>(&tab, "codesRefreshTimer")->isActive(), kWaitMs);
    fillTwoDevices(tab);
    QTreeView *tree = OXTTest::child<QTreeView>(&tab, "treeViewInfo");

    // Brigade: one top row, two days, two device rows on the first day.
    QCOMPARE(tab.codesTree().model()->rowCount(), 1);
    QStandardItem *brigade = top(tab);
    // This role holds the names the row shows, first the brigade's or work's own and then its
    // subdivision. Elements 6 and 7 of the panel below show the same two.
    QCOMPARE(brigade->data(Qt::UserRole + 3).toStringList(), (QStringList{"Brigade 7", m_subdivisionName}));
    QCOMPARE(brigade->rowCount(), 2);
    QStandardItem *firstDay = brigade->child(0);
    QCOMPARE(firstDay->text(), m_day.toString(QStringLiteral("dd.MM.yyyy")));
    QCOMPARE(firstDay->rowCount(), 2);
    QCOMPARE(brigade->child(1)->rowCount(), 1);
    QVERIFY(tab.codesTree().codesInfos().contains(m_device) && tab.codesTree().codesInfos().contains(m_secondDevice));
    // The codes view names each row.
    const QModelIndex topIndex = tab.codesTree().proxy()->mapFromSource(brigade->index());
    QCOMPARE(panelText(tree, topIndex, 6), QStringLiteral("Brigade 7"));
    QCOMPARE(panelText(tree, topIndex, 7), m_subdivisionName);
    const QModelIndex deviceIndex = tab.codesTree().proxy()->mapFromSource(firstDay->child(0)->index());
    // Under a brigade the device row names the work, and under a work it names the brigade: the
    // top row already tells the other half.
    QCOMPARE(panelText(tree, deviceIndex, 6), QStringLiteral("Drilling"));

    // Work: the same records under the work.
    OXTTest::child<QComboBox>(&tab, "comboBoxTypeOfInformation")->setCurrentIndex(OXTTest::child<QComboBox>(&tab, "comboBoxTypeOfInformation")->findData(1));
    QCOMPARE(tab.codesTree().model()->rowCount(), 1);
    // top() is called again because the change of type rebuilds the rows, so the brigade pointer
    // from above must not be used any more.
    QCOMPARE(top(tab)->data(Qt::UserRole + 3).toStringList(), (QStringList{"Drilling", m_subdivisionName}));
    QCOMPARE(panelText(tree, tab.codesTree().proxy()->mapFromSource(top(tab)->child(0)->child(0)->index()), 6),
             QStringLiteral("Brigade 7"));
    // Well: an empty well code still gives rows, named by the geo lookup.
    OXTTest::child<QComboBox>(&tab, "comboBoxTypeOfInformation")->setCurrentIndex(OXTTest::child<QComboBox>(&tab, "comboBoxTypeOfInformation")->findData(4));
    QCOMPARE(tab.codesTree().model()->rowCount(), 1);
    // A well is told apart by three codes together, as the same well code may occur in another
    // field or cluster. Brigade and work rows need a single code.
    QCOMPARE(top(tab)->data(Qt::UserRole + 2).value<TMapKVT80CodeTypeString>().keys(),
             (QList<EKVT80CodeType>{KVT80CodeField, KVT80CodeCluster, KVT80CodeWell}));
    // No request was sent for the type change.
    QCOMPARE(sent(29).size(), 1);

    // The subdivision filter hides what lies in another subdivision.
    OXTTest::child<QComboBox>(&tab, "comboBoxTypeOfInformation")->setCurrentIndex(OXTTest::child<QComboBox>(&tab, "comboBoxTypeOfInformation")->findData(0));
    OXTTest::child<CTreeComboBox>(&tab, "subdivisionCombo")->setCurrentModelIndex(tab.codesTree().subdivisionModel()->index(1, 0));
    QCOMPARE(tab.codesTree().proxy()->rowCount(), 1);
    // The filter is set by hand to a GUID that no row has. As this is a plain field, the proxy
    // does not notice the change until invalidate() makes it filter again.
    tab.codesTree().proxy()->filterGuids = {QUuid::createUuid()};
    tab.codesTree().proxy()->invalidate();
    QCOMPARE(tab.codesTree().proxy()->rowCount(), 0);
    // Choosing the empty entry clears the filter, including the GUID set by hand, and the row
    // comes back.
    OXTTest::child<CTreeComboBox>(&tab, "subdivisionCombo")->setCurrentModelIndex(tab.codesTree().subdivisionModel()->index(0, 0));
    QCOMPARE(tab.codesTree().proxy()->rowCount(), 1);
}

void tst_ArchiveTabWidget::refreshAndStaleAnswers()
{
    connectAll();
    CArchiveTabWidget tab;
    OXT_TRY_VERIFY_WITH_TIMEOUT(OXTTest::child<QTimer>(&tab, "codesRefreshTimer")->isActive(), kWaitMs);
    fillTwoDevices(tab);
    // Kept across the refresh on purpose: the checks below go on using this item, so the refresh
    // has to prune the rows in place. Rebuilding the tree would delete the item and close the
    // opened row.
    QStandardItem *brigade = top(tab);
    OXTTest::child<QTreeView>(&tab, "treeViewInfo")->expand(tab.codesTree().proxy()->mapFromSource(brigade->index()));

    // A stale answer is not the tab's: nothing is kept of it.
    CClientConnectionHolder::instance()->deliverArchiveCodesInfo(m_a->guid(), tab.codesTree().requestId() + 1000,
                                                                 {info(m_device, {{m_day, {{"8", "3", "", "", ""}}}})});
    // Had the stale answer been taken, brigade 8 would have added a second top row.
    QCOMPARE(tab.codesTree().model()->rowCount(), 1);
    QCOMPARE(brigade->rowCount(), 2);

    // A refresh whose answer lost the second device and the first device's
    // second day prunes those rows and keeps the tree open; the timer keeps
    // its period.
    refreshAsked(tab);
    // Only the first device's first day is left, so the second day row and the second device's row
    // have to go: the brigade drops from two days to one, and that day from two devices to one.
    answer(tab, {info(m_device, {{m_day, {{"7", "3", "", "", ""}}}})});
    QCOMPARE(tab.codesTree().model()->rowCount(), 1);
    QCOMPARE(brigade->rowCount(), 1);
    QCOMPARE(brigade->child(0)->rowCount(), 1);
    QCOMPARE(brigade->child(0)->child(0)->data(Qt::UserRole).value<QUuid>(), m_device);
    QVERIFY(OXTTest::child<QTreeView>(&tab, "treeViewInfo")->isExpanded(tab.codesTree().proxy()->mapFromSource(brigade->index())));
    QCOMPARE(tab.codesTree().codesInfos().keys(), QList<QUuid>{m_device});
    QCOMPARE(OXTTest::child<QTimer>(&tab, "codesRefreshTimer")->interval(), 60000);

    // A refresh with nothing left empties the tree.
    refreshAsked(tab);
    // An answer without any record still counts as an answer: the last top row goes and the kept
    // records are cleared.
    answer(tab, {});
    QCOMPARE(tab.codesTree().model()->rowCount(), 0);
    QVERIFY(tab.codesTree().codesInfos().isEmpty());
}

void tst_ArchiveTabWidget::numericCodesSortAsNumbers()
{
    connectAll();
    CArchiveTabWidget tab;
    OXT_TRY_VERIFY_WITH_TIMEOUT(OXTTest::child<QTimer>(&tab, "codesRefreshTimer")->isActive(), kWaitMs);
    // Three brigades given out of order, with lists that stop after the work code. Sorting as text
    // would put "10" before "9".
    answer(tab, {info(m_device, {{m_day, {{"10", "3"}, {"A1", "3"}, {"9", "3"}}}})});
    QCOMPARE(tab.codesTree().model()->rowCount(), 3);
    QStringList order;
    // top() counts rows in the proxy, so this reads the displayed order and not the order of
    // insertion.
    for (int row = 0; row < 3; ++row)
        order << top(tab, row)->data(Qt::UserRole + 2).value<TMapKVT80CodeTypeString>().value(KVT80CodeBrigade);
    QCOMPARE(order, (QStringList{"9", "10", "A1"}));
    // Unknown brigades are named by their code.
    QCOMPARE(top(tab, 0)->data(Qt::UserRole + 3).toStringList().first(), QStringLiteral("<9>"));
}

void tst_ArchiveTabWidget::selectionsAskForChannels()
{
    connectAll();
    CArchiveTabWidget tab;
    OXT_TRY_VERIFY_WITH_TIMEOUT(OXTTest::child<QTimer>(&tab, "codesRefreshTimer")->isActive(), kWaitMs);
    fillTwoDevices(tab);
    QStandardItem *brigade = top(tab);
    QStandardItem *firstDay = brigade->child(0);
    QStandardItem *secondDay = brigade->child(1);
    QStandardItem *device = firstDay->child(0);
    const QUuid shown = device->data(Qt::UserRole).value<QUuid>();
    // From here on the relay holds just what the selections cause.
    m_tap->clear();

    // A device row asks for its day.
    QSignalSpy answers(CClientConnectionHolder::instance(),
                       &CClientConnectionHolder::signalConnectionGettedKvt80ArchiveChannelsInfo);
    select(tab, {device});
    OXT_TRY_COMPARE_WITH_TIMEOUT(sent(31).size(), 1, kWaitMs);
    COXTMessage *channels = sent(31).first();
    QCOMPARE(channels->operation(), 20);
    // The pending request keeps the id that was sent, so that the answer can be matched to it.
    QCOMPARE(channels->parameter<uint>(0), tab.chartArea().pendingRequest().requestId);
    QCOMPARE(channels->parameter<QUuid>(1), shown);
    // Dates travel as ISO text, here "2026-03-02", inside a list, since one request can cover
    // several days.
    QCOMPARE(channels->parameter<QStringList>(2), QStringList{m_day.toString(Qt::ISODate)});
    QCOMPARE(tab.chartArea().currentRequest().codes.value(KVT80CodeBrigade), QStringLiteral("7"));
    QCOMPARE(tab.chartArea().currentRequest().codes.value(KVT80CodeWork), QStringLiteral("3"));
    QVERIFY(!tab.chartArea().groupMode());
    // The service keeps no data of that day: its answer lists no date, so
    // it shows nothing and starts no refresh.
    OXT_TRY_VERIFY_WITH_TIMEOUT(!answers.isEmpty(), kWaitMs);
    QVERIFY(!OXTTest::child<QTimer>(&tab, "channelsRefreshTimer")->isActive());
    QVERIFY(tab.chartArea().charts().isEmpty());

    // The same row again asks again.
    tab.codesTree().selectionModel()->clear();
    select(tab, {device});
    OXT_TRY_COMPARE_WITH_TIMEOUT(sent(31).size(), 2, kWaitMs);

    // Two day rows whose first device is the same ask for both days at once.
    QCOMPARE(shown, m_device);
    // The days are given with the later one first, yet the request lists them in ascending order.
    select(tab, {secondDay, firstDay});
    OXT_TRY_COMPARE_WITH_TIMEOUT(sent(31).size(), 3, kWaitMs);
    QCOMPARE(sent(31).last()->parameter<QStringList>(2),
             (QStringList{m_day.toString(Qt::ISODate), m_day.addDays(1).toString(Qt::ISODate)}));
    QVERIFY(tab.chartArea().groupMode());
    const int before = sent(31).size();
    // A day row with a device row in the selection asks nothing; a top row
    // asks nothing.
    select(tab, {firstDay, device});
    select(tab, {brigade});
    QTest::qWait(200);
    QCOMPARE(sent(31).size(), before);
    QVERIFY(!OXTTest::child<QCheckBox>(&tab, "checkBoxShowWork")->isEnabled());

    // The channels refresh asks for the same record again.
    tab.slotUpdateChartChannelsTimeout();
    OXT_TRY_COMPARE_WITH_TIMEOUT(sent(31).size(), before + 1, kWaitMs);
    QVERIFY(tab.chartArea().pendingRequest().update);
}

// --------------------------------------------------------------- actions

void tst_ArchiveTabWidget::sortActionsStayExclusive()
{
    CArchiveTabWidget tab;
    QVERIFY(tabCodesAction(tab, QStringLiteral("Sort by code"))->isChecked() && !tabCodesAction(tab, QStringLiteral("Sort by name"))->isChecked());
    tabCodesAction(tab, QStringLiteral("Sort by name"))->trigger();
    QVERIFY(tabCodesAction(tab, QStringLiteral("Sort by name"))->isChecked() && !tabCodesAction(tab, QStringLiteral("Sort by code"))->isChecked());
    // UserRole + 7 is the role for sorting by name and UserRole + 6 the one for sorting by code.
    // The sorting follows the checked action, so both are checked together.
    QCOMPARE(tab.codesTree().proxy()->sortRole(), Qt::UserRole + 7);
    // The checked one cannot be unchecked.
    tabCodesAction(tab, QStringLiteral("Sort by name"))->trigger();
    QVERIFY(tabCodesAction(tab, QStringLiteral("Sort by name"))->isChecked());
    QCOMPARE(tab.codesTree().proxy()->sortRole(), Qt::UserRole + 7);
    tabCodesAction(tab, QStringLiteral("Sort by code"))->trigger();
    QVERIFY(tabCodesAction(tab, QStringLiteral("Sort by code"))->isChecked() && !tabCodesAction(tab, QStringLiteral("Sort by name"))->isChecked());
    QCOMPARE(tab.codesTree().proxy()->sortRole(), Qt::UserRole + 6);
}

void tst_ArchiveTabWidget::loadActionsAreHandedOn()
{
    CArchiveTabWidget tab;
    QSignalSpy arc(&tab, &CArchiveTabWidget::signalLoadArc);
    QSignalSpy archive(&tab, &CArchiveTabWidget::signalLoadArchiveReg);
    QSignalSpy video(&tab, &CArchiveTabWidget::signalLoadVideoReg);
    QSignalSpy directory(&tab, &CArchiveTabWidget::signalLoadDirectoryReg);
    QSignalSpy oxt3(&tab, &CArchiveTabWidget::signalLoadOXT3);
    // "Archive", "Video" and "Directory" come from the registrator submenu. The tab does no
    // loading itself: it only emits signals, so no connection is needed here.
    for (QAction *action : {tabCodesAction(tab, QStringLiteral("Load archive from device")), tabCodesAction(tab, QStringLiteral("Archive")), tabCodesAction(tab, QStringLiteral("Video")),
                            tabCodesAction(tab, QStringLiteral("Directory")), tabCodesAction(tab, QStringLiteral("Load archive OXT 3.0"))})
        action->trigger();
    QCOMPARE(arc.count() + archive.count() + video.count() + directory.count(), 4);
    QCOMPARE(oxt3.count(), 1);
    QCOMPARE(oxt3.first().first().toString(), QString());
}

void tst_ArchiveTabWidget::contextMenuFitsTheRow()
{
    connectAll();
    CArchiveTabWidget tab;
    // The window must be laid out and visible, since the rows' positions are used to decide where
    // the menu is opened.
    tab.resize(1200, 800);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab, OXTTest::kHangMs));
    OXT_TRY_VERIFY_WITH_TIMEOUT(OXTTest::child<QTimer>(&tab, "codesRefreshTimer")->isActive(), kWaitMs);
    fillTwoDevices(tab);
    QTreeView *tree = OXTTest::child<QTreeView>(&tab, "treeViewInfo");
    QStandardItem *brigade = top(tab);
    tree->expand(tab.codesTree().proxy()->mapFromSource(brigade->index()));
    // Opens the context menu at a position and returns the entries it offers. The step that reads
    // the menu is armed first, because the slot does not return until the menu has closed.
    auto shown = [&](const QPoint &pos) {
        QStringList visible;
        OXTTest::pickFromMenu(QString(), &visible);
        tab.slotTreeViewInfoContextMenuRequested(pos);
        return visible;
    };
    auto at = [&](QStandardItem *item) {
        // visualRect() gives viewport coordinates, which is what the slot takes. A row under a
        // collapsed parent has no rectangle, hence the expand() above.
        return tree->visualRect(tab.codesTree().proxy()->mapFromSource(item->index())).center();
    };
    QStandardItem *day = brigade->child(0);
    select(tab, {day});
    // Exporting needs day rows and deleting needs exactly one row: one day offers both, two days
    // only the export, and a brigade only the deletion.
    QCOMPARE(shown(at(day)), (QStringList{"Sort by code", "Sort by name", "Load data", "Export", "Delete"}));
    select(tab, {day, brigade->child(1)});
    QCOMPARE(shown(at(day)), (QStringList{"Sort by code", "Sort by name", "Load data", "Export"}));
    select(tab, {brigade});
    QCOMPARE(shown(at(brigade)), (QStringList{"Sort by code", "Sort by name", "Load data", "Delete"}));
    // Near the lower edge, below the last row, where no row is hit. The brigade is still selected,
    // so it is the position and not the selection that takes "Delete" away.
    QCOMPARE(shown(QPoint(5, tree->viewport()->height() - 5)), (QStringList{"Sort by code", "Sort by name", "Load data"}));
    // A work row is no brigade: it cannot be deleted whole.
    OXTTest::child<QComboBox>(&tab, "comboBoxTypeOfInformation")->setCurrentIndex(OXTTest::child<QComboBox>(&tab, "comboBoxTypeOfInformation")->findData(1));
    select(tab, {top(tab)});
    QCOMPARE(shown(at(top(tab))), (QStringList{"Sort by code", "Sort by name", "Load data"}));
}

void tst_ArchiveTabWidget::deleteDateSendsOneListedDevice()
{
    connectAll();
    CArchiveTabWidget tab;
    OXT_TRY_VERIFY_WITH_TIMEOUT(OXTTest::child<QTimer>(&tab, "codesRefreshTimer")->isActive(), kWaitMs);
    fillTwoDevices(tab);
    QStandardItem *day = top(tab)->child(0);
    QStandardItem *second = day->child(1);
    // Read before any deletion: the service's notice takes the row away.
    const QUuid firstListed = day->child(0)->data(Qt::UserRole).value<QUuid>();
    const QUuid secondListed = second->data(Qt::UserRole).value<QUuid>();
    // Code 48 has no request id to filter by, so earlier deletions are kept out by clearing.
    m_tap->clear();

    // Cancel sends nothing.
    select(tab, {day});
    QString asked;
    // Armed before the slot is called, as the message box blocks inside it until it is answered.
    OXTTest::answerBox(&asked, QMessageBox::Cancel);
    tab.slotActionDeleteDate();
    QCOMPARE(asked, QStringLiteral("Do you really want to delete data?"));

    // Nothing shown yet: the first device listed under the day, never a null one.
    OXTTest::answerBox(nullptr, QMessageBox::Yes);
    tab.slotActionDeleteDate();
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_tap->sentOfType(48).size(), 1, kWaitMs);
    COXTMessage *deleted = m_tap->sentOfType(48).first();
    // 0x200030 is the flag 0x200000 on top of 0x30, which is 48. sentOfType(48) finds the message
    // with or without the flag, so the full type is compared as well.
    QCOMPARE(deleted->messageType(), 0x200030);
    QCOMPARE(deleted->operation(), 26);
    QCOMPARE(deleted->parameter<QUuid>(0), firstListed);
    QCOMPARE(deleted->parameter<QDate>(1), m_day);

    // Choosing the day row shows its first device; with the second device
    // shown instead, the second one's day goes.
    QCOMPARE(tab.chartArea().currentRequest().deviceGuid, m_device);
    // Changes the shown device without a new selection. The day row stays selected, so the next
    // deletion shows that the shown device goes before the first one listed.
    changeCurrentRequest(tab.chartArea(), [&](SArchiveChannelsRequest &r) { r.deviceGuid = secondListed; });
    OXTTest::answerBox(nullptr, QMessageBox::Yes);
    tab.slotActionDeleteDate();
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_tap->sentOfType(48).size(), 2, kWaitMs);
    QCOMPARE(m_tap->sentOfType(48).last()->parameter<QUuid>(0), secondListed);
    // The rows go with the service's notices, not before: the emptied day
    // row goes too.
    OXT_TRY_COMPARE_WITH_TIMEOUT(top(tab)->rowCount(), 1, kWaitMs);
    // Both devices are gone from m_day, so the row that is left must be the following day, which
    // only m_device has.
    QCOMPARE(top(tab)->child(0)->data(Qt::UserRole + 4).toDate(), m_day.addDays(1));
}

void tst_ArchiveTabWidget::deleteBrigadeDeletesTheListedPairs()
{
    connectAll();
    CArchiveTabWidget tab;
    tab.show();
    // Shortens the pause between two deletions to 30 ms. The steps still run from the timer, so
    // the progress dialog can be seen in between.
    tab.setBrigadeDeletionStepMs(30);
    OXT_TRY_VERIFY_WITH_TIMEOUT(OXTTest::child<QTimer>(&tab, "codesRefreshTimer")->isActive(), kWaitMs);
    fillTwoDevices(tab);
    select(tab, {top(tab)});
    m_tap->clear();

    OXTTest::answerBox(nullptr, QMessageBox::Yes);
    tab.slotActionDeleteBrigade();
    // It runs from a timer: the progress shows while the GUI goes on.
    QVERIFY(OXTTest::child<QProgressDialog>(&tab, "brigadeDeletionProgress"));
    QCOMPARE(OXTTest::child<QProgressDialog>(&tab, "brigadeDeletionProgress")->windowTitle(), QStringLiteral("Data deleted"));
    // One step for each (day, device) pair, and fillTwoDevices() lists three.
    QCOMPARE(OXTTest::child<QProgressDialog>(&tab, "brigadeDeletionProgress")->maximum(), 3);
    // The brigade's notice is sent last, so its arrival means that all the pairs are through and
    // the progress dialog must be gone.
    OXT_TRY_VERIFY_WITH_TIMEOUT(!m_tap->sentOfType(49).isEmpty(), kWaitMs);
    QVERIFY(!OXTTest::child<QProgressDialog>(&tab, "brigadeDeletionProgress"));

    // Every listed (day, device) pair, as code 48 without the broadcast
    // flag, then the brigade's notice.
    QList<QPair<QDate, QUuid>> pairs;
    for (COXTMessage *message : m_tap->sentOfType(48)) {
        QCOMPARE(message->messageType(), 48);
        pairs << qMakePair(message->parameter<QDate>(1), message->parameter<QUuid>(0));
    }
    // The order in which the pairs are deleted is left open, so both lists are sorted before they
    // are compared.
    std::sort(pairs.begin(), pairs.end());
    QList<QPair<QDate, QUuid>> expected{{m_day, m_device}, {m_day, m_secondDevice}, {m_day.addDays(1), m_device}};
    std::sort(expected.begin(), expected.end());
    QCOMPARE(pairs, expected);
    // (The connection's own later code 49 without the flag is not the tab's.)
    COXTMessage *brigade = m_tap->sentOfType(49).first();
    // The same flag as for a day's deletion: 0x200000 plus 0x31, which is 49. The single pairs go
    // without it, and only this closing message has it.
    QCOMPARE(brigade->messageType(), 0x200031);
    QCOMPARE(brigade->operation(), 26);
    QCOMPARE(brigade->parameter<QString>(0), QStringLiteral("7"));
    // Index 3 means that three messages of code 48 came before the first 49: the notice may not
    // overtake a deletion.
    QCOMPARE(m_tap->sentTypes({48, 49}).indexOf(49), 3);
}

void tst_ArchiveTabWidget::exportNeedsAShownDay()
{
    // Nothing shown: no file dialog, no file (the export of a shown day is
    // tst_archivetabdisplay's).
    CArchiveTabWidget tab;
    tab.show();
    bool asked = false;
    // Should a file dialog open after all, it is rejected at once, so the test fails on the flag
    // instead of hanging in the dialog.
    OXTTest::whenShown<QFileDialog>([&asked](QFileDialog *dialog) {
        asked = true;
        dialog->reject();
    });
    // An export date alone must not be enough: no channels are shown, so there is nothing to
    // write.
    tab.chartArea().setExportDate(m_day);
    tab.slotActionExport();
    QTest::qWait(100);
    QVERIFY(!asked);
    QVERIFY(QDir(m_files.path()).entryList(QDir::Files).isEmpty());
}

// --------------------------------------------------------- the chart area

void tst_ArchiveTabWidget::mediaFilesShowThePlayer()
{
    connectAll();
    CArchiveTabWidget tab;
    tab.resize(1200, 900);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab, OXTTest::kHangMs));
    // Set before the player exists, because the splitter takes its first sizes from the factor
    // when the media list is built.
    tab.mediaPart().setHeightFactor(0.25);
    // Stands in for a selection of three days. The media list is built against this request: its
    // device must match, and its first date is where the files' times are counted from.
    changePendingRequest(tab.chartArea(), [&](SArchiveChannelsPendingRequest &p) {
        p.request.deviceGuid = m_device;
        p.request.dates = {m_day, m_day.addDays(1), m_day.addDays(2)};
    });

    // Three days with files on the third only.
    auto media = [&](bool withFiles) {
        auto *info = new COXTMediaInfo;
        info->setDeviceGuid(m_device);
        auto *third = new COXTMediaInfoDateItem;
        third->setDate(m_day.addDays(2));
        if (withFiles) {
            // Only the first name has the expected form with a time and a length. The second has
            // to be skipped, which is why one item is expected from two files.
            for (const QString &name : {QStringLiteral("2026-03-04T10.00.00_1_2_3_4_600.mp4"),
                                        QStringLiteral("not a media name.mp4")}) {
                auto *item = new COXTMediaInfoItem;
                item->setFilename(name);
                item->setCameraNumber(2);
                third->appendItem(item);
            }
        }
        info->insertDateItem(third);
        return info;
    };
    COXTMediaInfo *full = media(true);
    // Measured before the list is built, as the charts then move into a splitter and lose part of
    // this height to the player.
    const int areaHeight = OXTTest::child<QScrollArea>(&tab, "scrollAreaChartsTable")->height();
    tab.mediaPart().buildMediaList(full, false);
    // Deleted right after the call, so the checks that follow also show that the player works on
    // its own copy of the list.
    delete full;
    QVERIFY(tab.mediaPart().mediaPlayer() && tab.mediaPart().mediaSplitter() && tab.mediaPart().mediaFrame());
    // The player should get a quarter of the former height: 600 pixels would give 150. Ten pixels
    // are allowed for the splitter's handle and for minimum sizes.
    QVERIFY(qAbs(tab.mediaPart().mediaSplitter()->sizes().first() - int(areaHeight * 0.25)) <= 10);
    const SMediaFileInfoList files = tab.mediaPart().mediaPlayer()->mediaItems();
    QCOMPARE(files.size(), 1);
    // Seconds from midnight of the first requested day: two days are 172800 and ten o'clock adds
    // 36000, so the file starts at 208800. Days without files still count, which keeps the player
    // in step with the charts.
    QCOMPARE(files.first().start, qint64(2 * 86400 + 10 * 3600));
    // The last number in the file name is the length in seconds.
    QCOMPARE(files.first().length, 600);
    QVERIFY(files.first().filePath.endsWith(QStringLiteral("/R-7092/MediaArchive/0000000000000000/2/"
                                                            "2026-03-04T10.00.00_1_2_3_4_600.mp4"),
                                            Qt::CaseInsensitive));
    QVERIFY(tab.mediaPart().mediaSplitter()->isAncestorOf(OXTTest::child<QScrollArea>(&tab, "scrollAreaChartsTable")));

    // An update without files removes the player and gives the grid back.
    COXTMediaInfo *none = media(false);
    tab.mediaPart().buildMediaList(none, true);
    delete none;
    QVERIFY(!tab.mediaPart().mediaPlayer() && !tab.mediaPart().mediaSplitter() && !tab.mediaPart().mediaFrame());
    // The scroll area had been moved into the splitter. It must be back in the frame and its
    // layout, or it would vanish together with the splitter.
    QCOMPARE(OXTTest::child<QScrollArea>(&tab, "scrollAreaChartsTable")->parentWidget(), OXTTest::child<QFrame>(&tab, "frameChart"));
    QVERIFY(OXTTest::child<QVBoxLayout>(&tab, "verticalLayoutChartsArea")->indexOf(OXTTest::child<QScrollArea>(&tab, "scrollAreaChartsTable")) >= 0);
    // The factor outlives the player, so the next one opens at a usable height; 0 or 1 would leave
    // the player or the charts without room.
    QVERIFY(tab.mediaPart().heightFactor() > 0 && tab.mediaPart().heightFactor() < 1);
}

void tst_ArchiveTabWidget::chartStateCopyKeepsTwoMajorTicks()
{
    COXTFrontDisplayChannelState state;
    state.setColor(QColor(10, 20, 30));
    state.setColorTransparency(128);
    state.setAxisMaximum(42);
    state.setVisible(true);
    SChannelCurveData curve;
    // An axis needs a tick at either end, so 0 and 1 are raised to 2, while 5 is copied as it is.
    for (quint8 ticks : {quint8(0), quint8(1), quint8(5)}) {
        state.setAxisMajorTicksCount(ticks);
        copyChannelDisplayState(&curve, &state);
        QCOMPARE(curve.majorTicksCount, ticks < 2 ? quint8(2) : ticks);
    }
    // The transparency becomes the colour's alpha and is also kept as a field of its own.
    QCOMPARE(curve.color, QColor(10, 20, 30, 128));
    QCOMPARE(curve.transparency, quint8(128));
    QCOMPARE(curve.maximum, 42.0);
    QVERIFY(curve.visible);
    // A null on either side is allowed and must simply do nothing; the calls pass if they return.
    copyChannelDisplayState(nullptr, &state);
    copyChannelDisplayState(&curve, nullptr);
}

// Not a check: with OXT_SCREENSHOT_DIR set (under xvfb-run), keeps the tab as
// the operator sees it against the real service.
void tst_ArchiveTabWidget::look()
{
    if (qEnvironmentVariableIsEmpty("OXT_SCREENSHOT_DIR"))
        QSKIP("OXT_SCREENSHOT_DIR is not set");
    // With OXT_LOOK_RUSSIAN set, in Russian.
    QTranslator manager;
    const bool russian = qEnvironmentVariableIsSet("OXT_LOOK_RUSSIAN");
    if (russian) {
        QVERIFY(manager.load(QStringLiteral("oxtmanager_ru"),
                             OXTTest::builtTranslationsFolder()));
        // Installed before the tab is built, because its widgets take their texts when they are
        // created.
        QCoreApplication::installTranslator(&manager);
    }
    connectAll();
    CArchiveTabWidget tab;
    tab.resize(1400, 850);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab, OXTTest::kHangMs));
    OXT_TRY_VERIFY_WITH_TIMEOUT(OXTTest::child<QTimer>(&tab, "codesRefreshTimer")->isActive(), kWaitMs);
    fillTwoDevices(tab);
    OXTTest::child<QTreeView>(&tab, "treeViewInfo")->expandAll();
    // Leaves time for the expanded rows to be laid out and painted before the picture is taken.
    QTest::qWait(300);
    OXTTest::keepPicture(&tab, russian ? QStringLiteral("archive-tab-ru") : QStringLiteral("archive-tab"));
    // Does nothing when the translator was not installed. The translator is local to this
    // function, so it is taken out before it is destroyed.
    QCoreApplication::removeTranslator(&manager);
}

// Supplies main() with a QApplication, which widgets need. The moc file is included below because
// the class with Q_OBJECT is declared in this .cpp and not in a header.
QTEST_MAIN(tst_ArchiveTabWidget)
#include "tst_archivetabwidget.moc"
