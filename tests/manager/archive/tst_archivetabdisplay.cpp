// The archive tab's display of stored days, as the operator sees it against
// the real OXTService on loopback: the days the service keeps for a device
// row or for day rows of the codes tree come back in its answer and fill the
// chart grid, the header and the events table; the day's media reach the
// player; an export of a shown day is uploaded again through the main
// window's upload and read back by the service unchanged.
#include "eventwait.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStyle>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTranslator>
#include <QTreeView>
#include <QtTest>

#include "hangbound.h"
#include "builtfolders.h"
#include "adminconnection.h"
#include "archive/archivedaydecoding.h"
#include "archive/archiveeventtext.h"
#include "archive/archivetabevents.h"
#include "archive/archivetabwidget.h"
#include "archivetabmenu.h"
#include "archivetabrequests.h"
#include "archive/dbarchiveinfo.h"
#include "archive/oxt3file.h"
#include "archivedayfixtures.h"
#include "timelabels.h"
#include "charts/channelcurvedata.h"
#include "charts/channelschart.h"
#include "clientconnection.h"
#include "clientdispatcher.h"
#include "connectionholder.h"
#include "mirrorlocker.h"
#include "modalsteps.h"
#include "operatorscreens.h"
#include "programlanguage.h"
#include "model/archivestate.h"
#include "model/device.h"
#include "model/geoobjectsholder.h"
#include "model/kvt80serialnumber.h"
#include "model/mediainfo.h"
#include "model/messagefactory.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"
#include "servicearchivedays.h"
#include "state/chartdisplaystate.h"
#include "state/connectionfrontsystems.h"
#include "state/frontsystem.h"
#include "mainwindow/uploadsession.h"
#include "video/mediaplayerwidget.h"
#include "widgets/codessortfilterproxymodel.h"
#include "widgets/tablesizeselector.h"

using namespace OXTCore;
using namespace OXTGui;
using namespace OXTTest;
using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;

namespace {

constexpr int kWaitMs = OXTTest::kHangMs;
constexpr int kConnectMs = OXTTest::kHangMs;
// The roles under which the codes tree keeps its data: the date on a day row, the device and the
// codes on the rows below it. They must match the roles of the tree's model, or dayRow() and
// deviceRow() find nothing.
constexpr int kDateRole = Qt::UserRole + 4;
constexpr int kDeviceRole = Qt::UserRole;
constexpr int kCodesRole = Qt::UserRole + 2;

const QDate kFirstDay(2024, 3, 4);
// Seven days apart with nothing stored between, so a group of both dates shows how the chart
// closes up empty days.
const QDate kWeekLater(2024, 3, 11);
const QString kChannel = QStringLiteral("T_CHANNEL");
const QString kCodes = QStringLiteral("T_CODE");

// One parameters block of the model 14. The second serves as block index and as time within the
// hour; Pressure (channel 2) stays at 10 tenths. The weight 0x7FFFFFFF is passed on unpacked,
// because it stands for a missing value and not for a number of tenths.
COXTKVT80Model14ArchiveParametersDataBlock *parameters(int second, int weightTenths, const QByteArray &work = "3",
                                                       const QByteArray &brigade = "12", int hour = 10)
{
    auto *block = parametersBlock(quint64(second), msecsAt(hour, 0, second),
                                  {{1, weightTenths == 0x7FFFFFFF ? weightTenths : packedTenths(weightTenths)},
                                   {2, packedTenths(10)}});
    // The order is brigade, work, field, cluster, well. The header check looks the last three up
    // as "45", "6" and "789".
    block->setCodes({brigade, work, "45", "6", "789"});
    return block;
}

// The blocks in the order given: a stream keeps its blocks by Index.
QList<COXTKVT80BaseArchiveDataBlock *> inOrder(const QList<COXTKVT80BaseArchiveDataBlock *> &blocks)
{
    // The builders give blocks indexes such as 0 and 100 that do not follow the order of the list.
    // Renumbering from 0 makes the list's order the stored one, so an event stays between the
    // values it was written between.
    for (int i = 0; i < blocks.size(); ++i)
        blocks.at(i)->setIndex(quint64(i));
    return blocks;
}

// Ids 1 and 2 are the channels for which parameters() supplies values. Names and units come back
// in the event texts, as in "by 0.031 MPa".
QList<COXTKVT80ArchiveDataChannelInfo *> weightAndPressure()
{
    return {channelInfo(1, "Weight", "W", "tf"), channelInfo(2, "Pressure", "P", "MPa")};
}

// The first day of the model 14 device: values at 10:00:00..12 with a work
// change in between, and events the tab words. An event names its channel
// by the position of its value in the parameters blocks: 0 Weight (id 1),
// 1 Pressure (id 2).
QByteArray model14FirstDay()
{
    // The low byte of an event is its kind and, for the kinds that name a channel by position, the
    // next byte is that position: 0x010A is kind 10 on position 1, Pressure. Kind 4 takes the
    // channel's id from its parameter instead, here the unknown 9. The work change at 10:00:04
    // gets its new code from the block that follows, 15. The two events with the parameters 100
    // and 200 bring no row to the events table.
    return storedDay(kFirstDay, weightAndPressure(),
                     inOrder({parameters(0, 100), eventBlock(100, msecsAt(10, 0, 1), 0, {0}), parameters(1, 101),
                      eventBlock(101, msecsAt(10, 0, 2), 0x0203, {1}), parameters(2, 102),
                      eventBlock(102, msecsAt(10, 0, 3), 0x010A, {0x1F3}),
                      eventBlock(103, msecsAt(10, 0, 4), 7, {1}), parameters(5, 110, "15"), parameters(6, 103),
                      eventBlock(104, msecsAt(10, 0, 7), 4, {9}), eventBlock(105, msecsAt(10, 0, 7), 5, {3}),
                      parameters(8, 0x7FFFFFFF), parameters(9, 104),
                      eventBlock(108, msecsAt(10, 0, 9), 0x0018, {quint32(packedTenths(123)), quint32(packedTenths(120))}),
                      eventBlock(106, msecsAt(10, 0, 10), 0, {100, 200}),
                      eventBlock(107, msecsAt(10, 0, 12), 0, {100, 200}), parameters(12, 105),
                      eventBlock(109, msecsAt(10, 0, 12), 0x0119, {quint32(packedTenths(11))})}));
}

QByteArray model14WeekLater()
{
    // The event of kind 7 with parameter 0 is a change of the brigade code. Both blocks around it
    // carry brigade 12, so its text reads "from 12 to 12".
    return storedDay(kWeekLater, weightAndPressure(),
                     inOrder({parameters(0, 200, "3", "12", 9), eventBlock(200, msecsAt(9, 0, 1), 7, {0}),
                              parameters(2, 201, "3", "12", 9)}));
}

// The model 7 device's day: values at 08:00 with events between them.
QByteArray model7Day()
{
    // Raw weights are hundredths: 1234 is drawn as 12.34. Block 8 has bit 9 set and block 9 holds
    // the invalid value 0x7FFF; together with the clock change, event 8, they give the three
    // breaks that modelSevenDayBreaksAndWordsEvents() expects.
    QList<COXTKVT80BaseArchiveDataBlock *> blocks{
        model7Common(0, msecsAt(8, 0, 0), {{1, 1234}}),
        model7Event(1, msecsAt(8, 0, 1), 76, 0, 12, 0),
        model7Event(2, msecsAt(8, 0, 1), 27, 1, 2),
        model7Event(3, msecsAt(8, 0, 2), 23, 1, 1),
        model7Event(4, msecsAt(8, 0, 2), 7, 3),
        model7Event(5, msecsAt(8, 0, 3), 8, 5),
        model7Event(6, msecsAt(8, 0, 3), 60, 0),
        model7Common(7, msecsAt(8, 0, 4), {{1, 1300}}),
        model7Common(8, msecsAt(8, 0, 5), {{1, 1310}}, 1 << 9),
        model7Common(9, msecsAt(8, 0, 6), {{1, 0x7FFF}}),
        model7Common(10, msecsAt(8, 0, 7), {{1, 1320}}),
    };
    return storedDay(kFirstDay, {channelInfo(1, "Weight", "W", "tf")}, inOrder(blocks));
}

// The rows of a model: the texts of every column.
QList<QStringList> rowsOf(const QStandardItemModel *model)
{
    // Each cell must hold an item, since its text is read without a check for null.
    QList<QStringList> rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList texts;
        for (int column = 0; column < model->columnCount(); ++column)
            texts << model->item(row, column)->text();
        rows << texts;
    }
    return rows;
}

// The indexes of a curve's points that start a new line (broken) or are
// reached by a dotted segment.
QList<int> splits(const SChannelCurveData *curve)
{
    // These are the broken points. Points reached by a dotted segment are kept apart in
    // bridgeIndexes, which dayRowsShowAGroup() reads itself.
    return curve->gapIndexes;
}

// Turns a curve's x values into seconds since the given day's local midnight. A point on a
// following day goes past 86 400: 09:00 on the next day is 118 800.
QList<double> times(const SChannelCurveData *curve, const QDate &day)
{
    QList<double> seconds;
    const double midnight = double(QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch());
    for (double x : curve->xValues)
        seconds << (x - midnight) / 1000.0;
    return seconds;
}

} // namespace

// One service, one connection and three devices serve all cases; initTestCase() sets them up and
// cleanupTestCase() takes them down. init() brings the stored days and the chart state back to the
// same start, so a case may change both. A case then creates its own tab, usually fills the codes
// tree with open(), finds rows with dayRow() or deviceRow(), passes them to show() and reads the
// chart area.
class tst_ArchiveTabDisplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void eventTexts_data();
    void eventTexts();
    void deviceRowFillsGridHeaderAndEvents();
    void modelSevenDayBreaksAndWordsEvents();
    void dayRowsShowAGroup();
    void persistedGridAndUpdate();
    void answersAndBuildsThatFailChangeNothing();
    void manyDaysAreWalked();
    void mediaOfTheDayReachThePlayer();
    void exportIsUploadedAndReadBackEqual();
    void chartFillsItsAreaUnderAWholeHeader();
    void aStretchStillToBeReadBreaksTheLine();
    void eventTextsShowWhole_data();
    void eventTextsShowWhole();
    void look();

private:
    // A tab over the connection with the codes tree of every stored day.
    void open(CArchiveTabWidget &tab);
    // Both lookups return null when the tree has no such row. The items belong to the tree's
    // model, which a new codes answer fills again, so they are looked up anew for each use instead
    // of being kept.
    QStandardItem *dayRow(CArchiveTabWidget &tab, const QDate &date, const QUuid &device) const;
    QStandardItem *deviceRow(CArchiveTabWidget &tab, const QDate &date, const QUuid &device,
                             const QString &work) const;
    void select(CArchiveTabWidget &tab, const QList<QStandardItem *> &items);
    // Selects the rows and waits for the display of the service's answer.
    bool show(CArchiveTabWidget &tab, const QList<QStandardItem *> &items);
    // The model 14's first day and the week after as one group, the model
    // 7's days gone, in a tab of that size.
    bool showModel14Group(CArchiveTabWidget &tab, const QSize &size);
    // Finds a curve by channel name in the chart with that number, null if either is missing. The
    // curve belongs to the chart and must not be used after a display that replaces the charts.
    SChannelCurveData *curve(CArchiveTabWidget &tab, int chart, const QString &name) const;

    // Serves as APPDATA for the whole run, while the exported files go to m_files. Both folders
    // are removed with the test object.
    QTemporaryDir m_appData;
    QTemporaryDir m_files;
    CServiceProcess *m_service = nullptr;
    CClientConnection *m_connection = nullptr;
    QUuid m_model14;
    QUuid m_model7;
    // A second model 14 device for which init() stores nothing. Whatever turns up under it was put
    // there by the case itself.
    QUuid m_target;
    QString m_subdivisionName;
};

void tst_ArchiveTabDisplay::initTestCase()
{
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Fixes the local time for all that follows. Moscow has no clock changes in 2024, so times()
    // can treat each day as 86 400 seconds.
    qputenv("TZ", "Europe/Moscow");
    qputenv("APPDATA", m_appData.path().toUtf8());
    m_service = new CServiceProcess;
    QVERIFY(m_service->start(20000));
    m_connection = connectAsAdministrator(*m_service, QStringLiteral("Field server"), kConnectMs);
    QVERIFY(m_connection);
    m_model14 = addDeviceThroughService(m_connection, DeviceTypeKvt80Model14, kWaitMs);
    m_model7 = addDeviceThroughService(m_connection, DeviceTypeKvt80Model7, kWaitMs);
    m_target = addDeviceThroughService(m_connection, DeviceTypeKvt80Model14, kWaitMs);
    QVERIFY(!m_model14.isNull() && !m_model7.isNull() && !m_target.isNull());
    QUuid subdivision;
    {
        // The mirror is read under the lock, and id and name are copied out. The block ends the
        // lock before any message is sent.
        OXTClient::CMirrorLocker mirror(m_connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
        COXTSubdivision *first = mirror.storage()->system()->stuffHolder()->subdivisions().first();
        subdivision = first->objectGuid();
        m_subdivisionName = first->name();
    }
    // The spy must exist before the messages go out, or an early answer would be missed.
    QSignalSpy works(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionAddedWork);
    auto *brigade = new COXTBrigade;
    brigade->setCode(QStringLiteral("12"));
    brigade->setName(QStringLiteral("Brigade 12"));
    // The scoped pointer owns the message being sent; each reset() below frees the one before it.
    QScopedPointer<COXTMessage> message(createAddBrigadeMessage(brigade, subdivision));
    m_connection->sendMessage(message.data());
    // The two work codes of the model 14's first day. Their names are what the header shows for
    // them.
    for (const auto &work : {qMakePair(QStringLiteral("3"), QStringLiteral("Drilling")),
                             qMakePair(QStringLiteral("15"), QStringLiteral("Boring"))}) {
        auto *added = new COXTWork;
        added->setCode(work.first);
        added->setName(work.second);
        message.reset(createAddWorkMessage(added, subdivision));
        m_connection->sendMessage(message.data());
    }
    // Two works were sent, so two signals mean that both have come back and the header can name
    // them. The brigade's message went out ahead of them.
    OXT_TRY_COMPARE_WITH_TIMEOUT(works.size(), 2, kWaitMs);
}

void tst_ArchiveTabDisplay::cleanupTestCase()
{
    // The connections go first, while the service is still running; after that the service itself
    // is removed.
    CClientConnectionHolder::destroyInstance();
    delete m_service;
    qunsetenv("APPDATA");
}

// Every case starts from the same stored days.
void tst_ArchiveTabDisplay::init()
{
    // Settings kept by the tab of an earlier case must not shape the next one.
    QFile::remove(CArchiveTabWidget::settingsFilePath());
    CDbFile file(serviceDatabasePath(*m_service));
    // The tables are emptied directly in the service's database, so the case waits until the
    // service has created them.
    QVERIFY(OXTTest::waitFor([&file] { return file.schemaNames().contains(kChannel); }, kWaitMs));
    QVERIFY(file.exec(QStringLiteral("DELETE FROM T_CHANNEL")));
    QVERIFY(file.exec(QStringLiteral("DELETE FROM T_CODE")));
    QVERIFY(storeServiceDay(*m_service, kChannel, m_model14, kFirstDay, model14FirstDay()));
    QVERIFY(storeServiceDay(*m_service, kChannel, m_model14, kWeekLater, model14WeekLater()));
    QVERIFY(storeServiceDay(*m_service, kChannel, m_model7, kFirstDay, model7Day()));
    // Two code records on one day, works 3 and 15, give the model 14 two device rows under that
    // date. This is why deviceRow() also asks for the work code.
    QVERIFY(storeServiceDay(*m_service, kCodes, m_model14, kFirstDay,
                            codesDayData({{"12", "3", "45", "6", "789"}, {"12", "15", "45", "6", "789"}})));
    QVERIFY(storeServiceDay(*m_service, kCodes, m_model14, kWeekLater, codesDayData({{"12", "3", "45", "6", "789"}})));
    QVERIFY(storeServiceDay(*m_service, kCodes, m_model7, kFirstDay, codesDayData({{"12", "3", "45", "6", "789"}})));
    // A fresh chart state for every case.
    COXTFrontDevice *front = frontSystemOf(m_connection)->frontDevice(m_model14);
    QVERIFY(front && front->displayArchiveChartStateHolder());
    COXTFrontDisplayArchiveChartStateHolder *holder = front->displayArchiveChartStateHolder();
    // persistedGridAndUpdate() leaves a 3 x 2 grid and look() a 2 x 1 grid in the connection's
    // state, which outlives the tab. Without this reset the later cases would find more than one
    // cell.
    holder->setChartsTableSize(QPoint(1, 1));
    // The lists hold plain pointers, so the states are deleted first and the dangling pointers
    // cleared right after.
    qDeleteAll(holder->displayChartStates());
    holder->displayChartStates().clear();
    qDeleteAll(holder->displayArchiveHorizontalSplitterStates());
    holder->displayArchiveHorizontalSplitterStates().clear();
    holder->setDisplayArchiveVerticalSplitterState(nullptr);
}

void tst_ArchiveTabDisplay::cleanup()
{
    // Answers prepared for a menu or dialog that never came would otherwise act on the windows of
    // the next case.
    qDeleteAll(pendingSteps()->children());
}

void tst_ArchiveTabDisplay::open(CArchiveTabWidget &tab)
{
    tab.resize(1300, 900);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab, OXTTest::kHangMs));
    // A local service shows all the time; the codes answer fills the tree.
    OXT_TRY_VERIFY_WITH_TIMEOUT(OXTTest::child<QTimer>(&tab, "codesRefreshTimer")->isActive(), kWaitMs);
    // init() stores the model 7's codes last, and this row is the sign that the tree is filled.
    OXT_TRY_VERIFY_WITH_TIMEOUT(dayRow(tab, kFirstDay, m_model7), kWaitMs);
    // exportIsUploadedAndReadBackEqual() needs the rows' places on screen, and a row under a
    // collapsed parent has none.
    OXTTest::child<QTreeView>(&tab, "treeViewInfo")->expandAll();
}

// The tree has three levels: a top row, its days, and a row for each code record of a device. The
// result is the day row that has at least one record of the device below it.
QStandardItem *tst_ArchiveTabDisplay::dayRow(CArchiveTabWidget &tab, const QDate &date, const QUuid &device) const
{
    for (int t = 0; t < tab.codesTree().model()->rowCount(); ++t) {
        QStandardItem *top = tab.codesTree().model()->item(t);
        for (int d = 0; top && d < top->rowCount(); ++d) {
            QStandardItem *day = top->child(d);
            if (!day || day->data(kDateRole).toDate() != date)
                continue;
            // A day row with the right date but without the device does not end the search;
            // another top row may hold the same date.
            for (int r = 0; r < day->rowCount(); ++r) {
                if (day->child(r) && day->child(r)->data(kDeviceRole).value<QUuid>() == device)
                    return day;
            }
        }
    }
    return nullptr;
}

QStandardItem *tst_ArchiveTabDisplay::deviceRow(CArchiveTabWidget &tab, const QDate &date, const QUuid &device,
                                                const QString &work) const
{
    // If the day is missing, the null pointer ends the loop before its first step and the result
    // is null.
    QStandardItem *day = dayRow(tab, date, device);
    for (int r = 0; day && r < day->rowCount(); ++r) {
        QStandardItem *row = day->child(r);
        if (row->data(kDeviceRole).value<QUuid>() == device
            && row->data(kCodesRole).value<TMapKVT80CodeTypeString>().value(KVT80CodeWork) == work)
            return row;
    }
    return nullptr;
}

void tst_ArchiveTabDisplay::select(CArchiveTabWidget &tab, const QList<QStandardItem *> &items)
{
    QItemSelection selection;
    for (QStandardItem *item : items) {
        // The view and its selection model work on the sorted proxy, so the source index has to be
        // mapped first.
        const QModelIndex index = tab.codesTree().proxy()->mapFromSource(item->index());
        selection.select(index, index);
    }
    // All rows are selected in one call. Selecting them one by one would change the selection
    // several times, and with it what the tab asks the service for.
    tab.codesTree().selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool tst_ArchiveTabDisplay::show(CArchiveTabWidget &tab, const QList<QStandardItem *> &items)
{
    // The results of dayRow() and deviceRow() can be passed in unchecked: a row that was not found
    // makes the display fail instead of crashing in select().
    for (QStandardItem *item : items) {
        if (!item)
            return false;
    }
    // The spy is set up before the selection, because the selection sends the request.
    QSignalSpy answers(CClientConnectionHolder::instance(),
                       &CClientConnectionHolder::signalConnectionGettedKvt80ArchiveChannelsInfo);
    select(tab, items);
    // The selection has already made its request by now, so the pending id is that of these rows.
    // It is copied because the pending request may change while waiting.
    const uint id = tab.chartArea().pendingRequest().requestId;
    return OXTTest::waitFor([&] {
        // Other requests' answers arrive through the same signal; argument 1 is the request id and
        // tells them apart. Once the right answer is there, at least one chart must exist as well.
        for (const QList<QVariant> &answer : answers)
            if (answer.at(1).toUInt() == id)
                return true;
        return false;
    }, kWaitMs) && !tab.chartArea().charts().isEmpty();
}

SChannelCurveData *tst_ArchiveTabDisplay::curve(CArchiveTabWidget &tab, int chart, const QString &name) const
{
    // value() gives null for a chart number outside the list. The loop ends at the first null
    // entry of the chart, so no channel count is needed.
    CChannelsChart *c = tab.chartArea().charts().value(chart);
    for (int i = 0; c && c->channelDataAt(i); ++i) {
        if (c->channelDataAt(i)->name == name)
            return c->channelDataAt(i);
    }
    return nullptr;
}

// ------------------------------------------------------------------ texts

void tst_ArchiveTabDisplay::eventTexts_data()
{
    // The model selects the wording function. "row" says whether the event gets a row in the table
    // at all, which is not the same as having a text: a row may be empty.
    QTest::addColumn<int>("model");
    QTest::addColumn<uint>("event");
    QTest::addColumn<QList<uint>>("values");
    QTest::addColumn<bool>("row");
    QTest::addColumn<QString>("text");
    using L = QList<uint>;
    // Model 7: Tag1, Tag2, Tag3.
    QTest::newRow("7: brigade code from") << 7 << 76u << L{0, 12, 0} << true << "Changing the brigade code from 12";
    // The third value is the new code. In the row before it is 0 and the " to ..." part is left
    // out; here 15 is added.
    QTest::newRow("7: brigade code from to") << 7 << 76u << L{0, 12, 15} << true
                                             << "Changing the brigade code from 12 to 15";
    QTest::newRow("7: sensor x") << 7 << 27u << L{1, 2, 0} << true
                                 << "On channel Weight the sensor type was changed to x";
    // Table numbers are counted from 0 in the event and from 1 in the text, so 0 reads "1 table".
    QTest::newRow("7: table + 1") << 7 << 24u << L{1, 0, 0} << true << "Channel Weight calibrated to 1 table";
    // The event is known but there is no name for the relay, so the row stays, with an empty text.
    QTest::newRow("7: relay unnamed, empty row") << 7 << 7u << L{3, 0, 0} << true << "";
    // Channel 5 is not among the curves, and here the event gets no row at all, unlike the empty
    // row above.
    QTest::newRow("7: unknown channel") << 7 << 9u << L{5, 0, 0} << false << "";
    QTest::newRow("7: not listed") << 7 << 3u << L{0, 0, 0} << false << "";
    // The place has no name, and the text ends with the space that would have stood in front of
    // it.
    QTest::newRow("7: key selection, no place") << 7 << 205u << L{4, 0, 0} << true << "Key selection ";
    QTest::newRow("7: system errors") << 7 << 6u << L{17, 0, 0} << true << "System errors: 17";
    // Model 14: the parameters, worded as the archive window words them.
    QTest::newRow("14: PIN level 2") << 14 << 0x0203u << L{1} << true
                                     << "Entering correct PIN-code (level of specialist of the service KiP)";
    QTest::newRow("14: lower limit") << 14 << 0x000Au << L{0x1F3} << true
                                     << "Change of the lower limit value of channel Weight by 0.031 tf";
    // Position 5 belongs to no channel, so its number stands in angle brackets. The unit is
    // unknown too, which leaves the space at the end.
    QTest::newRow("14: limit, unknown channel") << 14 << 0x050Au << L{0x1F3} << true
                                                << "Change of the lower limit value of channel <5> by 0.031 ";
    // For the model 14 an empty text and "no row" are the same thing; eventTexts() derives one
    // from the other.
    QTest::newRow("14: no parameters") << 14 << 2u << L{} << false << "";
    // The parameter is a bit mask: 3 has bits 0 and 1 set, hence R0 and R1.
    QTest::newRow("14: relays listed") << 14 << 5u << L{3} << true
                                       << "Switching state lock relays. Relays in the on state: R0, R1";
    QTest::newRow("14: MI") << 14 << 1u << L{130} << true << "Error: MI2 does not work";
    QTest::newRow("14: error not listed") << 14 << 1u << L{20} << false << "";
    // eventTexts() passes no codes, so there is no "from 3 to 15" here, as there is in the display
    // of a whole day.
    QTest::newRow("14: work code unknown") << 14 << 7u << L{1} << true << "Change settings: work code";
    QTest::newRow("14: lock check") << 14 << 7u << L{19} << true
                                    << "Change settings: check locks for 3 sec. Checked relays: -";
    QTest::newRow("14: rotor") << 14 << 21u << L{2} << true << "Rotor selection 2";
    // This event gives the channel's id and not its position: 2 is Pressure, and 1 in the next row
    // is Weight. Pressure is named although it has no points.
    QTest::newRow("14: zero on a channel without points") << 14 << 4u << L{2} << true
                                                          << "Installation 0 on channel Pressure";
    QTest::newRow("14: zero on a drawn channel") << 14 << 4u << L{1} << true << "Installation 0 on channel Weight";
    QTest::newRow("14: anchor") << 14 << 100u << L{7} << true << "Anchor test (with pull 7)";
    // The limit, alarm and return of a channel (kinds 24, 23, 25, the
    // channel's position in the second byte): 12.3 past a limit of 12 tf.
    QTest::newRow("14: limit exceeded") << 14 << 0x0018u << L{uint(packedTenths(123)), uint(packedTenths(120))}
                                        << true << "Exceeding the limit value on channel Weight: 12.3tf (Limit: 12tf)";
    // 0x0117 is kind 23 on position 1. Values are packed tenths, so 155 reads 15.5, and no unit
    // follows because eventTexts() gives Pressure none.
    QTest::newRow("14: alarm exceeded") << 14 << 0x0117u << L{uint(packedTenths(155)), uint(packedTenths(150))}
                                        << true << "Exceeding the alarm value on channel Pressure: 15.5 (Alarm: 15)";
    QTest::newRow("14: back to normal") << 14 << 0x0019u << L{uint(packedTenths(118))} << true
                                        << "Channel (Weight) value returned to normal: 11.8tf";
}

void tst_ArchiveTabDisplay::eventTexts()
{
    QFETCH(int, model);
    QFETCH(uint, event);
    QFETCH(QList<uint>, values);
    QFETCH(bool, row);
    QFETCH(QString, text);
    // Weight has a unit and a point, Pressure has neither, so the rows also show what the texts do
    // with an incomplete channel.
    SChannelCurveData weight;
    weight.name = QStringLiteral("Weight");
    weight.unit = QStringLiteral("tf");
    weight.appendPoint(1, 2, false, false);
    SChannelCurveData pressure;
    pressure.name = QStringLiteral("Pressure");
    // The key is the channel id. The map points at the two local curves and owns nothing.
    const QMap<quint16, SChannelCurveData *> curves{{1, &weight}, {2, &pressure}};
    QString worded;
    bool given = false;
    if (model == 7) {
        // value() returns 0 for an index past the end, so a short list of values reads as zero
        // tags.
        given = archiveTabModel7EventText(quint16(event), quint16(values.value(0)), values.value(1),
                                          quint16(values.value(2)), curves, worded);
    } else {
        // The values of a day's parameters block name Weight then Pressure.
        CModel14ChannelPositions positions;
        // Position 0 stands for channel 1 and position 1 for channel 2, as in the stored days of
        // this test. A kind that names its channel by position is resolved through this table.
        positions.set(0, 1);
        positions.set(1, 2);
        int pending = -1;
        QList<quint32> parameters;
        for (uint v : values)
            parameters << v;
        worded = model14ArchiveEventText(event, parameters, {}, archiveChannelLabels(curves, true, &positions), pending);
        // The model 14 function returns only the text, so a non-empty one counts as a row given.
        given = !worded.isEmpty();
        // The text is finished at once. In a day's display a code change can still wait for the
        // next parameters block to bring the new code.
        QCOMPARE(pending, -1);
    }
    QCOMPARE(given, row);
    QCOMPARE(worded, text);
}

// ---------------------------------------------------------------- display

void tst_ArchiveTabDisplay::deviceRowFillsGridHeaderAndEvents()
{
    CArchiveTabWidget tab;
    open(tab);
    QVERIFY(show(tab, {deviceRow(tab, kFirstDay, m_model14, QStringLiteral("3"))}));
    // A device row asks for one record of one day; group mode belongs to day rows.
    QVERIFY(!tab.chartArea().groupMode());

    // The header: the record's codes by name.
    QString field;
    QString cluster;
    QString well;
    {
        OXTClient::CMirrorLocker mirror(m_connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
        // The names are looked up with the codes that parameters() writes into its blocks, not
        // spelled out, since they come from the service's own data.
        mirror.storage()->system()->geoObjectsHolder()->geoNamesByCodes("45", "6", "789", field, cluster, well);
    }
    QCOMPARE(OXTTest::child<QLabel>(&tab, "labelDate")->text(), QStringLiteral("04.03.2024"));
    QCOMPARE(OXTTest::child<QLabel>(&tab, "labelBrigade")->text(), QStringLiteral("Brigade 12 [%1]").arg(m_subdivisionName));
    QCOMPARE(OXTTest::child<QLabel>(&tab, "labelWork")->text(), QStringLiteral("Drilling"));
    QCOMPARE(OXTTest::child<QLabel>(&tab, "labelField")->text(), field);
    QCOMPARE(OXTTest::child<QLabel>(&tab, "labelCluster")->text(), cluster);
    QCOMPARE(OXTTest::child<QLabel>(&tab, "labelWell")->text(), well);

    // One cell (no state kept) with both channels, the first one drawn.
    QCOMPARE(tab.chartArea().charts().size(), 1);
    QCOMPARE(tab.chartArea().chartCells().size(), 1);
    QCOMPARE(tab.chartArea().rowSplitters().size(), 1);
    QCOMPARE(tab.chartArea().tableSizeSelector()->currentWidth(), uchar(1));
    QGroupBox *cell = tab.chartArea().chartCells().first();
    QVERIFY(cell->isVisible() && cell->title().isEmpty());
    QList<QPushButton *> buttons = cell->findChildren<QPushButton *>();
    QCOMPARE(buttons.size(), 2);
    QCOMPARE(buttons.at(0)->toolTip(), QStringLiteral("Settings"));
    QCOMPARE(buttons.at(1)->toolTip(), QStringLiteral("Print"));
    // "Tag" holds the number of the chart that the button belongs to; the check of the 3 x 2 grid
    // uses it to find the order of the cells.
    QCOMPARE(buttons.at(1)->property("Tag").toInt(), 0);
    SChannelCurveData *weight = curve(tab, 0, QStringLiteral("Weight"));
    SChannelCurveData *pressure = curve(tab, 0, QStringLiteral("Pressure"));
    QVERIFY(weight && pressure);
    // Without a kept state the first channel is drawn and the others wait, hidden but filled with
    // samples.
    QVERIFY(weight->visible && !pressure->visible);
    QCOMPARE(tab.chartArea().charts().first()->channelDataAt(0), weight);
    // The block of work 15 is not this record's; a missing value and a time
    // jump of 2 s break the line.
    QCOMPARE(times(weight, kFirstDay), (QList<double>{36000, 36001, 36002, 36006, 36009, 36012}));
    QCOMPARE(weight->yValues.first(), 10.0);
    // Point 3 is 10:00:06, after the block of work 15 at 10:00:05. Point 4 is 10:00:09, after the
    // missing value at 10:00:08. Point 5 is 10:00:12, the next value after 10:00:09.
    QCOMPARE(splits(weight), (QList<int>{3, 4, 5}));
    QCOMPARE(weight->precision, quint8(1));
    // Pressure has a value at 10:00:08, where Weight has none, so its line goes on through points
    // 4 and 5. Its seven points put 10:00:12 at index 6.
    QCOMPARE(splits(pressure), (QList<int>{3, 6}));

    // The events, the work change completed by the next parameters block.
    QCOMPARE(rowsOf(tab.chartArea().eventsModel()),
             (QList<QStringList>{
                 {"04.03.2024", "10:00:01", "Switching-on the device"},
                 {"", "10:00:02", "Entering correct PIN-code (level of specialist of the service KiP)"},
                 {"", "10:00:03", "Change of the lower limit value of channel Pressure by 0.031 MPa"},
                 {"", "10:00:04", "Change settings: work code from 3 to 15"},
                 {"", "10:00:07", "Installation 0 on channel <9>"},
                 {"", "10:00:07", "Switching state lock relays. Relays in the on state: R0, R1"},
                 {"", "10:00:09", "Exceeding the limit value on channel Weight: 12.3tf (Limit: 12tf)"},
                 {"", "10:00:12", "Channel (Pressure) value returned to normal: 1.1MPa"},
             }));
    // Next to its text a cell keeps the real value under Qt::UserRole + 1: the date in column 0
    // and the time in column 1.
    QCOMPARE(tab.chartArea().eventsModel()->item(0, 0)->data(Qt::UserRole + 1).toDate(), kFirstDay);
    QCOMPARE(tab.chartArea().eventsModel()->item(1, 1)->data(Qt::UserRole + 1).toTime(), QTime(10, 0, 2));
    QVERIFY(!tab.chartArea().eventsModel()->item(0, 2)->isEditable());
}

void tst_ArchiveTabDisplay::modelSevenDayBreaksAndWordsEvents()
{
    CArchiveTabWidget tab;
    open(tab);
    QVERIFY(show(tab, {deviceRow(tab, kFirstDay, m_model7, QStringLiteral("3"))}));
    SChannelCurveData *weight = curve(tab, 0, QStringLiteral("Weight"));
    QVERIFY(weight);
    // The clock change, bit 9 of the block and the invalid value break it.
    QCOMPARE(times(weight, kFirstDay), (QList<double>{28800, 28804, 28805, 28807}));
    // The raw 1234 in hundredths.
    QCOMPARE(weight->yValues.first(), 12.34);
    // 10:00 has no part in this day; the points are 08:00:00, 08:00:04 after the clock change,
    // 08:00:05 with bit 9 set, and 08:00:07 after the invalid value of 08:00:06, which has no
    // point itself.
    QCOMPARE(splits(weight), (QList<int>{1, 2, 3}));
    // Six events were stored and five have rows: the one with code 60 gets none, while the relay
    // without a name keeps an empty one.
    QCOMPARE(rowsOf(tab.chartArea().eventsModel()),
             (QList<QStringList>{
                 {"04.03.2024", "08:00:01", "Changing the brigade code from 12"},
                 {"", "08:00:01", "On channel Weight the sensor type was changed to x"},
                 {"", "08:00:02", "Channel Weight changed the calibration table for 2"},
                 {"", "08:00:02", ""},
                 {"", "08:00:03", "Changing the time in the device"},
             }));
}

// Returns a bool and writes a warning at each way out, because QVERIFY cannot be used in a
// function that returns a value. The caller checks the result with QVERIFY.
bool tst_ArchiveTabDisplay::showModel14Group(CArchiveTabWidget &tab, const QSize &size)
{
    CDbFile file(serviceDatabasePath(*m_service));
    // Deleting the code records is enough to take the model 7 out of the tree; its channel data
    // may stay.
    if (!file.exec(QStringLiteral("DELETE FROM T_CODE WHERE F_ID_DEVICE = (SELECT F_ID FROM T_DEVICE WHERE F_GUID = ?)"),
                   {m_model7.toString()})) {
        qWarning("the model 7's days could not be removed");
        return false;
    }
    // open() cannot be used here: it sets its own size and waits for the model 7's day, which has
    // just been removed.
    tab.resize(size);
    tab.show();
    if (!QTest::qWaitForWindowExposed(&tab, OXTTest::kHangMs)) {
        qWarning("the tab was never shown");
        return false;
    }
    if (!OXTTest::waitFor([&] { return dayRow(tab, kWeekLater, m_model14) != nullptr; }, kWaitMs)) {
        qWarning("the week's last day of the model 14 never came");
        return false;
    }
    // The group takes the device of the first day's first row: the tree is
    // asked again until the model 7's day has left it.
    tab.codesTree().sendCodesRequest(true);
    // True once the first day is in the tree and all its rows belong to the model 14. A day that
    // is missing for the moment, while the tree is filled again, counts as not yet.
    const auto onlyModel14 = [&] {
        QStandardItem *day = dayRow(tab, kFirstDay, m_model14);
        for (int r = 0; day && r < day->rowCount(); ++r) {
            if (day->child(r)->data(kDeviceRole).value<QUuid>() != m_model14)
                return false;
        }
        return day != nullptr;
    };
    if (!OXTTest::waitFor(onlyModel14, kWaitMs)) {
        qWarning("the model 7's day stayed in the tree");
        return false;
    }
    // A codes answer that fills the tree again between finding the rows and
    // selecting them leaves one of them: the rows are found and selected
    // again, as an operator would, until the group of both days is asked for.
    const QList<QDate> both{kFirstDay, kWeekLater};
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Without clearing, selecting rows that are still selected would change nothing, and the
        // tab would not ask again.
        if (attempt > 0)
            tab.codesTree().selectionModel()->clearSelection();
        OXTTest::child<QTreeView>(&tab, "treeViewInfo")->expandAll();
        // The rows are looked up anew on each attempt. A display alone is not enough: if one row
        // was lost, the request holds a single date and differs from both.
        if (show(tab, {dayRow(tab, kFirstDay, m_model14), dayRow(tab, kWeekLater, m_model14)})
            && tab.chartArea().pendingRequest().request.dates == both)
            return true;
    }
    // For the message only: each top row followed by its days, with the number of records after
    // the slash.
    QStringList tree;
    for (int t = 0; t < tab.codesTree().model()->rowCount(); ++t) {
        QStandardItem *top = tab.codesTree().model()->item(t);
        QStringList days;
        for (int d = 0; top && d < top->rowCount(); ++d)
            days << top->child(d)->text() + QLatin1Char('/') + QString::number(top->child(d)->rowCount());
        tree << top->text() + QStringLiteral(": ") + days.join(QLatin1Char(','));
    }
    qWarning("the group of both days was never shown: %s; asked %s", qPrintable(tree.join(QStringLiteral(" | "))),
             qPrintable(QVariant::fromValue(tab.chartArea().pendingRequest().request.dates).toString()));
    return false;
}

void tst_ArchiveTabDisplay::dayRowsShowAGroup()
{
    // Day rows of one device only: the model 7 device's day goes.
    CArchiveTabWidget tab;
    QVERIFY(showModel14Group(tab, QSize(1300, 900)));
    QVERIFY(tab.chartArea().groupMode());
    QCOMPARE(tab.chartArea().pendingRequest().request.dates, (QList<QDate>{kFirstDay, kWeekLater}));
    // Works 3, 15 and 3 again were met: each named once.
    QCOMPARE(tab.chartArea().workCodes(), (QStringList{"3", "15", "3"}));
    // The list of met works has 3 twice, since the work returned to it after 15; the header drops
    // the repeat. The second day starts with the same 3 and adds no entry.
    QCOMPARE(OXTTest::child<QLabel>(&tab, "labelWork")->text(), QStringLiteral("Drilling, Boring"));
    // For a group the label shows the first date only.
    QCOMPARE(OXTTest::child<QLabel>(&tab, "labelDate")->text(), QStringLiteral("04.03.2024"));
    // A week apart, drawn on two following chart days, the second joined by
    // a dotted segment.
    SChannelCurveData *weight = curve(tab, 0, QStringLiteral("Weight"));
    QVERIFY(weight);
    // A group is not limited to one work, so the block of work 15 at 10:00:05 (36 005) is drawn as
    // well. The 11th is placed on the day after the 4th: 09:00 is 86 400 + 32 400.
    QCOMPARE(times(weight, kFirstDay),
             (QList<double>{36000, 36001, 36002, 36005, 36006, 36009, 36012, 86400 + 32400, 86400 + 32402}));
    // Point 7 is the first one of the second day, after the seven of the first.
    QCOMPARE(weight->bridgeIndexes, QList<int>{7});
    // The events of the second day keep its real date.
    const QList<QStringList> rows = rowsOf(tab.chartArea().eventsModel());
    // Eight events of the first day and one of the second.
    QCOMPARE(rows.size(), 9);
    QCOMPARE(rows.at(8), (QStringList{"11.03.2024", "09:00:01", "Change settings: brigade code from 12 to 12"}));
    // The table keeps the 11th, although the chart draws that day directly after the 4th.
    QCOMPARE(tab.chartArea().eventsModel()->item(8, 0)->data(Qt::UserRole + 1).toDate(), kWeekLater);
}

void tst_ArchiveTabDisplay::persistedGridAndUpdate()
{
    // A kept 3 x 2 grid with row shares 0.7 and 0.3, and Pressure shown in
    // the second cell.
    COXTFrontDisplayArchiveChartStateHolder *holder =
        frontSystemOf(m_connection)->frontDevice(m_model14)->displayArchiveChartStateHolder();
    // Three columns and two rows, so six charts and two row splitters. The state belongs to the
    // connection's device, so it can be set before the tab exists.
    holder->setChartsTableSize(QPoint(3, 2));
    auto *rows = new COXTFrontDisplayArchiveSplitterState;
    rows->setSizeFactors({0.7, 0.3});
    holder->setDisplayArchiveVerticalSplitterState(rows);
    // States exist for the first two of the six cells only; the others have to be built without
    // one.
    for (int i = 0; i < 2; ++i)
        holder->displayChartStates().append(new COXTFrontDisplayChartState);
    // A channel state is matched by the title, which the curve puts together from name, symbol and
    // unit. This curve exists only to produce that title.
    SChannelCurveData pressure;
    pressure.name = QStringLiteral("Pressure");
    pressure.symbol = QStringLiteral("P");
    pressure.unit = QStringLiteral("MPa");
    auto *shown = new COXTFrontDisplayChannelState;
    shown->setTitle(pressure.title());
    shown->setVisible(true);
    holder->displayChartStates().at(1)->addDisplayChannelState(shown);

    CArchiveTabWidget tab;
    open(tab);
    // Tall enough for a third of it to hold a row of charts.
    tab.resize(1300, 1700);
    OXTTest::child<QSplitter>(&tab, "splitterChartAndEvents")->setSizes({1400, 200});
    // The height must be there before the rows are shared out, so the wait comes ahead of show().
    OXT_TRY_VERIFY_WITH_TIMEOUT(OXTTest::child<QWidget>(&tab, "scrollAreaChartsTableWidgetContents")->height() > 700, kWaitMs);
    QVERIFY(show(tab, {deviceRow(tab, kFirstDay, m_model14, QStringLiteral("3"))}));
    QCOMPARE(tab.chartArea().charts().size(), 6);
    QCOMPARE(tab.chartArea().rowSplitters().size(), 2);
    QList<int> tags;
    for (QGroupBox *cell : qAsConst(tab.chartArea().chartCells()))
        tags << cell->findChildren<QPushButton *>().first()->property("Tag").toInt();
    QCOMPARE(tags, (QList<int>{0, 1, 2, 3, 4, 5}));
    // The rows share the height 0.7 to 0.3, once the area is laid out.
    QSplitter *chartRows = tab.chartArea().chartsSplitter();
    OXT_TRY_VERIFY_WITH_TIMEOUT(chartRows->sizes().size() == 2 && chartRows->sizes().at(0) + chartRows->sizes().at(1) > 0, kWaitMs);
    const QList<int> heights = chartRows->sizes();
    // A deviation of up to 0.02 leaves room for whole pixels and the layout. The wait above makes
    // sure that the sum is not zero.
    QVERIFY2(qAbs(double(heights.at(0)) / (heights.at(0) + heights.at(1)) - 0.7) < 0.02,
             qPrintable(QStringLiteral("%1 %2").arg(heights.at(0)).arg(heights.at(1))));
    // Each cell holds all channels of the record; cells differ in which of them are visible.
    for (CChannelsChart *chart : qAsConst(tab.chartArea().charts()))
        QCOMPARE(chart->channelTitles().size(), 2);
    const QString pressureTitle = curve(tab, 1, QStringLiteral("Pressure"))->title();
    QVERIFY2(curve(tab, 1, QStringLiteral("Pressure"))->visible, qPrintable(pressureTitle));
    // The kept state names only Pressure, so Weight is hidden in cell 1. Cell 0 has an empty state
    // and shows Weight, as a cell without a state does.
    QVERIFY(!curve(tab, 1, QStringLiteral("Weight"))->visible);
    QVERIFY(curve(tab, 0, QStringLiteral("Weight"))->visible);
    // The cells of the last display are not left behind on the check boxes.
    QPointer<CChannelsChart> old = tab.chartArea().charts().first();
    QVERIFY(show(tab, {deviceRow(tab, kFirstDay, m_model7, QStringLiteral("3"))}));
    // The QPointer turns null when its chart is deleted: a new record replaces the charts instead
    // of filling them again.
    QVERIFY(!old);

    // An update of the shown record keeps the grid and its settings, gives
    // the channels new samples and files a new channel in title order.
    QVERIFY(show(tab, {deviceRow(tab, kFirstDay, m_model14, QStringLiteral("3"))}));
    QList<CChannelsChart *> charts = tab.chartArea().charts();
    // Changed on the curve directly, so that the check after the update can tell whether the
    // settings were kept.
    curve(tab, 1, QStringLiteral("Weight"))->color = QColor(1, 2, 3);
    // The new version of the day is added as a second row and the older one, with the smaller
    // F_ID, is deleted after it, so that the date has data throughout.
    QVERIFY(storeServiceDay(
        *m_service, kChannel, m_model14, kFirstDay,
        storedDay(kFirstDay, {channelInfo(1, "Weight", "W", "tf"), channelInfo(2, "Pressure", "P", "MPa"),
                              channelInfo(3, "Depth", "H", "m")},
                  {parametersBlock(0, msecsAt(11), {{1, packedTenths(300)}, {3, packedTenths(50)}})})));
    CDbFile file(serviceDatabasePath(*m_service));
    QVERIFY(file.exec(QStringLiteral("DELETE FROM T_CHANNEL WHERE F_ID = (SELECT MIN(F_ID) FROM T_CHANNEL "
                                     "WHERE F_DATE = ? AND F_ID_DEVICE = (SELECT F_ID FROM T_DEVICE WHERE F_GUID = ?))"),
                      {kFirstDay, m_model14.toString()}));
    QSignalSpy answers(CClientConnectionHolder::instance(),
                       &CClientConnectionHolder::signalConnectionGettedKvt80ArchiveChannelsInfo);
    tab.slotUpdateChartChannelsTimeout();
    // The timer's slot asks again for the shown record and marks the request as an update, which
    // makes the answer fill the existing charts.
    QVERIFY(tab.chartArea().pendingRequest().update);
    OXT_TRY_VERIFY_WITH_TIMEOUT(!answers.isEmpty(), kWaitMs);
    // The same chart objects as before: the lists compare pointers.
    QCOMPARE(tab.chartArea().charts(), charts);
    QCOMPARE(tab.chartArea().charts().at(1)->channelTitles().size(), 3);
    // Depth was stored last but comes first, because the channels are kept in the order of their
    // titles.
    QVERIFY(tab.chartArea().charts().at(1)->channelDataAt(0)->title().contains(QStringLiteral("Depth")));
    SChannelCurveData *depth = curve(tab, 1, QStringLiteral("Depth"));
    QVERIFY(depth && !depth->visible);
    QCOMPARE(curve(tab, 1, QStringLiteral("Weight"))->color, QColor(1, 2, 3));
    // 11:00 is 39 600 s. The samples of the first version are gone; an update replaces them and
    // does not append.
    QCOMPARE(times(curve(tab, 1, QStringLiteral("Weight")), kFirstDay), QList<double>{39600});
    // The new block has no value for Pressure, and the channel still keeps its setting.
    QVERIFY(curve(tab, 1, QStringLiteral("Pressure"))->visible);
}

void tst_ArchiveTabDisplay::answersAndBuildsThatFailChangeNothing()
{
    CArchiveTabWidget tab;
    open(tab);
    QVERIFY(show(tab, {deviceRow(tab, kFirstDay, m_model7, QStringLiteral("3"))}));
    // Copies of what is shown now. Charts are compared by pointer, so a rebuild with the same
    // content would be noticed too.
    const QList<CChannelsChart *> charts = tab.chartArea().charts();
    const QList<QStringList> events = rowsOf(tab.chartArea().eventsModel());
    const QByteArray header = tab.chartArea().exportBuffer();
    QCOMPARE(tab.chartArea().shownRecord().days.size(), 1);

    // Builds an answer as the service would send it: the device and one item for each day with its
    // stored bytes.
    auto answer = [&](const QList<QPair<QDate, QByteArray>> &days, const QUuid &device) {
        auto *info = new COXTDBKVT80ArchiveChannelsInfo;
        info->setDeviceGuid(device);
        for (const auto &day : days) {
            auto *item = new COXTDBKVT80ArchiveChannelsDateItem;
            item->setDate(day.first);
            item->setData(day.second);
            info->insertDateItem(item);
        }
        return info;
    };
    // All that a display changes together: charts, events, export header, date label and the
    // record that an export would take.
    auto unchanged = [&] {
        return tab.chartArea().charts() == charts && rowsOf(tab.chartArea().eventsModel()) == events && tab.chartArea().exportBuffer() == header
               && OXTTest::child<QLabel>(&tab, "labelDate")->text() == QStringLiteral("04.03.2024") && tab.chartArea().shownRecord().days.size() == 1
               && tab.chartArea().shownRecord().deviceGuid == m_model7;
    };
    // Answers that are not the pending request's are dropped: other dates,
    // another device, another request.
    auto deliver = [&](COXTDBKVT80ArchiveChannelsInfo *info, const QUuid &mediaDevice, uint id) {
        auto *media = new COXTMediaInfo;
        media->setDeviceGuid(mediaDevice);
        CClientConnectionHolder::instance()->deliverArchiveChannelsInfo(m_connection->guid(), id, info, nullptr, media);
    };
    const uint id = tab.chartArea().pendingRequest().requestId;
    // Request id and device are right, but the answer holds the 11th while the 4th was asked for.
    deliver(answer({{kWeekLater, model14WeekLater()}}, m_model7), m_model7, id);
    QVERIFY(unchanged());
    deliver(answer({{kFirstDay, model14FirstDay()}}, m_model14), m_model14, id);
    QVERIFY(unchanged());
    // Device and date match the request this time; the id of an earlier request alone is enough to
    // drop the answer.
    deliver(answer({{kFirstDay, model14FirstDay()}}, m_model7), m_model7, id - 1);
    QVERIFY(unchanged());

    // A build whose first date, or a later date, has no date item changes
    // nothing: charts, events, header and what an export writes.
    changePendingRequest(tab.chartArea(), [&](SArchiveChannelsPendingRequest &p) {
        p.request.deviceGuid = m_model14;
        p.request.dates = {kWeekLater, kWeekLater.addDays(1)};
    });
    // The request now names the 11th and 12th. This answer has neither, so the build fails at the
    // first date.
    QScopedPointer<COXTDBKVT80ArchiveChannelsInfo> noFirst(answer({{kFirstDay, model14FirstDay()}}, m_model14));
    tab.chartArea().buildArchiveDisplay(noFirst.data(), false);
    QVERIFY(unchanged());
    // Here the 11th is present and the 12th is missing. A display that replaced things day by day
    // would already have changed something by then.
    QScopedPointer<COXTDBKVT80ArchiveChannelsInfo> noLater(
        answer({{kWeekLater, model14WeekLater()}, {kFirstDay, model14FirstDay()}}, m_model14));
    tab.chartArea().buildArchiveDisplay(noLater.data(), false);
    QVERIFY(unchanged());

    // Damaged data of a later day: as in the archive window, what was read
    // of it is shown; that day cannot be exported.
    const QByteArray plain = qUncompress(model14FirstDay());
    // The bytes are shortened before they are packed again. Unpacking therefore succeeds and the
    // damage shows only in decoding, after a part has been read.
    const QByteArray damaged = qCompress(plain.left(plain.size() - 20));
    changePendingRequest(tab.chartArea(), [&](SArchiveChannelsPendingRequest &p) { p.request.dates = {kFirstDay, kWeekLater}; });
    QScopedPointer<COXTDBKVT80ArchiveChannelsInfo> partly(
        answer({{kFirstDay, model14FirstDay()}, {kWeekLater, damaged}}, m_model14));
    tab.chartArea().buildArchiveDisplay(partly.data(), false);
    QCOMPARE(tab.chartArea().shownRecord().deviceGuid, m_model14);
    QCOMPARE(tab.chartArea().shownRecord().days.size(), 2);
    QVERIFY(tab.chartArea().shownRecord().days.at(0).complete);
    // The damaged day is listed with what could be read and marked as incomplete; exportableDay()
    // goes by that mark.
    QVERIFY(!tab.chartArea().shownRecord().days.at(1).complete);
    QVERIFY(tab.chartArea().exportableDay(dayRow(tab, kFirstDay, m_model14)));
    QVERIFY(!tab.chartArea().exportableDay(dayRow(tab, kWeekLater, m_model14)));
    QVERIFY(curve(tab, 0, QStringLiteral("Weight"))->pointCount() > 6);
}

void tst_ArchiveTabDisplay::manyDaysAreWalked()
{
    // 130 days: every one decoded, the charts span them all.
    CArchiveTabWidget tab;
    open(tab);
    // A normal display first, so that charts and a pending request exist before the built answer
    // is put in.
    QVERIFY(show(tab, {deviceRow(tab, kFirstDay, m_model14, QStringLiteral("3"))}));
    auto *info = new COXTDBKVT80ArchiveChannelsInfo;
    info->setDeviceGuid(m_model14);
    QList<QDate> dates;
    for (int i = 0; i < 130; ++i) {
        const QDate date = kFirstDay.addDays(i);
        dates << date;
        auto *item = new COXTDBKVT80ArchiveChannelsDateItem;
        item->setDate(date);
        // One value a day at 12:00, the day's number in tenths: day 129 gives 12.9.
        item->setData(storedDay(date, weightAndPressure(), {parametersBlock(0, msecsAt(12), {{1, packedTenths(i)}})}));
        info->insertDateItem(item);
    }
    // The request must name the same dates as the answer, or the build would find a date without
    // an item and change nothing.
    changePendingRequest(tab.chartArea(), [&](SArchiveChannelsPendingRequest &p) { p.request.dates = dates; });
    tab.chartArea().buildArchiveDisplay(info, false);
    // The answer is gone before the checks, so the display must not point into it.
    delete info;
    SChannelCurveData *weight = curve(tab, 0, QStringLiteral("Weight"));
    QVERIFY(weight);
    QCOMPARE(weight->pointCount(), 130);
    QCOMPARE(weight->yValues.last(), 12.9);
    QCOMPARE(tab.chartArea().shownRecord().days.size(), 130);
    QCOMPARE(tab.chartArea().charts().first()->channelDataAt(0)->xValues.last(),
             double(QDateTime(kFirstDay.addDays(129), QTime(12, 0)).toMSecsSinceEpoch()));
}

void tst_ArchiveTabDisplay::mediaOfTheDayReachThePlayer()
{
    QString serialHex;
    {
        OXTClient::CMirrorLocker mirror(m_connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
        auto *state = objectCast<COXTKVT80DeviceState>(mirror.storage()->system()->device(m_model14)->deviceState());
        QVERIFY(state && state->serialNumber());
        // The serial number names the device's media folder. It is copied to a string here because
        // the state may be read under the lock only.
        serialHex = state->serialNumber()->toUpperHex();
    }
    const QString folder = m_service->serviceFolder(QStringLiteral("MediaArchive/%1/1").arg(serialHex));
    QVERIFY(QDir().mkpath(folder));
    // The name carries the start of the recording, 10:00:00 on the shown day, from which the
    // player gets its 36 000 s.
    const QString name = QStringLiteral("2024-03-04T10.00.00_a_b_c_d_600.mp4");
    QFile file(QDir(folder).filePath(name));
    // An empty file is enough, since the checks look at the list of files and play nothing.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // A failing check leaves the function early; the guard still removes the file, so the other
    // cases find no media for this day.
    const auto removeFile = qScopeGuard([&] { QFile::remove(file.fileName()); });

    CArchiveTabWidget tab;
    open(tab);
    QVERIFY(show(tab, {deviceRow(tab, kFirstDay, m_model14, QStringLiteral("3"))}));
    // The player is created when the day has media, and that answer may come after the charts.
    OXT_TRY_VERIFY_WITH_TIMEOUT(tab.mediaPart().mediaPlayer(), kWaitMs);
    const SMediaFileInfoList files = tab.mediaPart().mediaPlayer()->mediaItems();
    QCOMPARE(files.size(), 1);
    QVERIFY(files.first().filePath.endsWith(QStringLiteral("/1/") + name));
    QVERIFY(files.first().filePath.contains(QStringLiteral("/R-7092/MediaArchive/"), Qt::CaseInsensitive));
    QCOMPARE(files.first().start, qint64(36000));

    // A name that leads out of the camera folder is nobody's file.
    auto *media = new COXTMediaInfo;
    media->setDeviceGuid(m_model14);
    auto *day = new COXTMediaInfoDateItem;
    day->setDate(kFirstDay);
    // Each name would step out of the folder, with a slash, with a backslash or as the parent
    // itself. The first two have a well-formed time after the step, so the time cannot be the
    // reason for leaving them out.
    for (const QString &bad : {QStringLiteral("../2024-03-04T11.00.00_a_b_c_d_600.mp4"),
                               QStringLiteral("..\\2024-03-04T11.00.00_a_b_c_d_600.mp4"), QStringLiteral("..")}) {
        auto *item = new COXTMediaInfoItem;
        item->setFilename(bad);
        item->setCameraNumber(1);
        day->appendItem(item);
    }
    media->insertDateItem(day);
    tab.mediaPart().buildMediaList(media, true);
    delete media;
    // With all three names dropped the list is empty, and the player of the display before is
    // removed.
    QVERIFY(!tab.mediaPart().mediaPlayer());
}

void tst_ArchiveTabDisplay::exportIsUploadedAndReadBackEqual()
{
    CArchiveTabWidget tab;
    open(tab);
    QVERIFY(show(tab, {deviceRow(tab, kFirstDay, m_model14, QStringLiteral("3"))}));
    QTreeView *tree = OXTTest::child<QTreeView>(&tab, "treeViewInfo");
    // The menu slot takes a point in the view, so the middle of the row's rectangle stands for the
    // operator's click.
    auto at = [&](QStandardItem *item) {
        return tree->visualRect(tab.codesTree().proxy()->mapFromSource(item->index())).center();
    };
    // The menu of a day row: Export only where a complete day of the shown
    // record is listed.
    auto exportOffered = [&](QStandardItem *row, bool trigger) {
        bool enabled = false;
        // Must be set up before the slot is called: the slot opens the menu and comes back once it
        // is closed. By then the captured flag has been filled in.
        whenMenuShown([&enabled, &tab, trigger](QMenu *menu) {
            enabled = tabCodesAction(tab, QStringLiteral("Export"))->isVisible() && tabCodesAction(tab, QStringLiteral("Export"))->isEnabled();
            menu->close();
            // The action is triggered from the event loop and not from inside the menu's step,
            // because the export opens a file dialog of its own.
            if (trigger && enabled)
                QTimer::singleShot(0, tabCodesAction(tab, QStringLiteral("Export")), &QAction::trigger);
        });
        tab.slotTreeViewInfoContextMenuRequested(at(row));
        return enabled;
    };
    // Both devices have the 4th, and if the tree lists them under the same day row, an offered
    // Export is right for the model 14's sake.
    QVERIFY(!exportOffered(dayRow(tab, kFirstDay, m_model7), false) || dayRow(tab, kFirstDay, m_model7)
                                                                           == dayRow(tab, kFirstDay, m_model14));
    // The 11th is in the tree but not in the shown record, so there is nothing to export for it.
    QVERIFY(!exportOffered(dayRow(tab, kWeekLater, m_model14), false));

    // A folder that cannot be written is told, and no file claims success.
    QString told;
    // No file can be created under /proc, so the write is bound to fail. The answers for the
    // dialog and the message box are prepared first, because both block until they are answered.
    answerFileDialog(pendingSteps(), {QStringLiteral("/proc/day.oxt3")});
    answerBox(&told);
    QVERIFY(exportOffered(dayRow(tab, kFirstDay, m_model14), true));
    OXT_TRY_COMPARE_WITH_TIMEOUT(told, QStringLiteral("Error writing data to file"), kWaitMs);

    // Chosen without an ending; the file is looked for below with .oxt3 added.
    const QString chosen = m_files.filePath(QStringLiteral("day"));
    told.clear();
    answerFileDialog(pendingSteps(), {chosen});
    answerBox(&told);
    QVERIFY(exportOffered(dayRow(tab, kFirstDay, m_model14), true));
    OXT_TRY_COMPARE_WITH_TIMEOUT(told, QStringLiteral("Successfully saved data"), kWaitMs);

    // The archive window's layout: the header, then the day's record.
    QFile exported(chosen + QStringLiteral(".oxt3"));
    QVERIFY(exported.open(QIODevice::ReadOnly));
    const QByteArray bytes = exported.readAll();
    exported.close();
    COXTKVT80SerialNumber serial;
    {
        OXTClient::CMirrorLocker mirror(m_connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
        auto *state = objectCast<COXTKVT80DeviceState>(mirror.storage()->system()->device(m_model14)->deviceState());
        // The four parts of the serial number are copied while the lock is held and used for the
        // expected header afterwards.
        serial.setModel(state->serialNumber()->model());
        serial.setNumber(state->serialNumber()->number());
        serial.setRelease(state->serialNumber()->release());
        serial.setSerial(state->serialNumber()->serial());
    }
    QCOMPARE(bytes.left(Oxt3HeaderBytes), oxt3Header(serial.model(), serial.number(), serial.release(),
                                                     serial.serial(), 1, quint8(DeviceTypeKvt80Model14)));
    QByteArray body;
    QVERIFY(oxt3DayBody(model14FirstDay(), kFirstDay, body));
    // Compared as hex text, so that a mismatch is printed readably.
    QCOMPARE(bytes.mid(Oxt3HeaderBytes).toHex(), oxt3Record(body).toHex());

    // Uploaded again through the main window's upload for another device.
    CUploadSession session(&tab, m_connection, uint(bytes.size() / 102400 + 1));
    // An upload job for the file just written, aimed at the device that has no days of its own. It
    // takes all of the session's steps: the size divided by 102 400, plus one, so a small file
    // still has a step.
    CUploadSession::SJob job;
    job.kind = OXTClient::CClientDispatcher::UploadOxt3;
    job.paths = QStringList{exported.fileName()};
    job.deviceGuid = m_target;
    job.name = QStringLiteral("day.oxt3");
    job.steps = session.totalSteps();
    session.addJob(job);
    QSignalSpy finished(&session, &CUploadSession::signalFinished);
    session.start();
    QVERIFY(finished.wait(kWaitMs));
    QCOMPARE(finished.first().first().toInt(), int(CUploadSession::Completed));
    // A completed upload does not mean that the day is already in the database, so the case waits
    // for the blob to appear.
    QVERIFY(OXTTest::waitFor([&] { return !serviceDayBlobs(*m_service, kChannel, m_target, kFirstDay).isEmpty(); },
                            kWaitMs));
    QScopedPointer<COXTKVT80ArchiveDataDayItem> stored(
        readBack(uncompressBlob(serviceDayBlobs(*m_service, kChannel, m_target, kFirstDay).first())));
    QScopedPointer<COXTKVT80ArchiveDataDayItem> source(readBack(uncompressBlob(model14FirstDay())));
    QList<QByteArray> storedNames;
    for (const COXTKVT80ArchiveDataChannelInfo *info : stored->channelInfos())
        storedNames << info->getName();
    QCOMPARE(storedNames, (QList<QByteArray>{"Weight", "Pressure"}));
    // The names were compared above, so what is left are the streams with their blocks. Both sides
    // are read back and written uncompressed in the same way before they are compared.
    QCOMPARE(streamsPart(stored->channelsData(false)).toHex(), streamsPart(source->channelsData(false)).toHex());
}

// Not a check: with OXT_SCREENSHOT_DIR set (under xvfb-run), keeps the tab's
// grid and events table as the operator sees them against the real service.
// The tab at the size it has in a main window of 1024 x 640, showing the
// group of two days: its one cell takes the whole chart area (no scroll
// bar), the header names each work once and every heading and value whole,
// and the time labels stand apart.
void tst_ArchiveTabDisplay::chartFillsItsAreaUnderAWholeHeader()
{
    // The model 14's days alone, as in dayRowsShowAGroup.
    CArchiveTabWidget tab;
    QVERIFY(showModel14Group(tab, QSize(1024, 640)));
    QVERIFY(tab.chartArea().groupMode());
    auto *area = OXTTest::child<QScrollArea>(&tab, "scrollAreaChartsTable");
    QGroupBox *cell = tab.chartArea().chartCells().value(0);
    QVERIFY(cell);
    // Laid out once the answer's grid is shown.
    OXT_TRY_VERIFY_WITH_TIMEOUT(cell->isVisible() && cell->width() > 0, kWaitMs);
    // Lets waiting layout and show events run before the scroll bars and sizes are read.
    QTest::qWait(0);
    QVERIFY(!area->verticalScrollBar()->isVisible());
    QVERIFY(!area->horizontalScrollBar()->isVisible());
    // Equal sizes mean that the cell fills the viewport and leaves nothing to scroll.
    QCOMPARE(cell->size(), area->viewport()->size());

    // Works 3, 15 and 3 again: Drilling and Boring, once each.
    QCOMPARE(OXTTest::child<QLabel>(&tab, "labelWork")->text(), QStringLiteral("Drilling, Boring"));
    for (const char *name : {"labelDateHeader", "labelBrigadeHeader", "labelWorkHeader", "labelFieldHeader",
                             "labelClusterHeader", "labelWellHeader", "labelDate", "labelBrigade", "labelWork",
                             "labelField", "labelCluster", "labelWell"}) {
        QLabel *label = OXTTest::child<QLabel>(&tab, name);
        // The text is wrapped at the label's own width in a rectangle 65 536 px high, so the
        // result is the height it really needs and not the height it has.
        const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 1 << 16),
                                                               Qt::TextWordWrap, label->text());
        QVERIFY2(needed.width() <= label->width() && needed.height() <= label->height(),
                 qPrintable(QStringLiteral("%1 \"%2\" needs %3 x %4, has %5 x %6")
                                .arg(QLatin1String(name), label->text())
                                .arg(needed.width())
                                .arg(needed.height())
                                .arg(label->width())
                                .arg(label->height())));
    }
    CChannelsChart *chart = tab.chartArea().charts().first();
    // The smallest gap allowed between two time labels, taken from the axis font so that it holds
    // for any font size.
    const int twoCharacters = 2 * QFontMetrics(chart->plotWidget()->axisWidget(chart->chartAxes().timeAxis())->font())
                                      .averageCharWidth();
    QVERIFY(smallestTimeLabelGap(chart) >= twoCharacters);
}

// A day of the model 14 whose cluster between 08:10 and 09:00 (sectors 10
// to 19) the service has not read yet: the tab's line stops there, as at a
// gap in the record.
void tst_ArchiveTabDisplay::aStretchStillToBeReadBreaksTheLine()
{
    // A date that no other stored day uses. The case stores it for the target device, which has no
    // days after init().
    const QDate date(2024, 3, 6);
    // Weight in the first sector of each, codes 12/3/45/6/789.
    const auto inSector = [](quint32 sector, int hour, int minute, int weightTenths) {
        auto *block = parametersBlock(blockIndex(sector, 0), msecsAt(hour, minute), {{1, packedTenths(weightTenths)}});
        block->setCodes({"12", "3", "45", "6", "789"});
        return block;
    };
    // Two values before the unread sectors and two after them, each pair in its own stream:
    // sectors 8 and 9, then 20 and 21.
    QScopedPointer<COXTKVT80ArchiveDataDayItem> d(
        day(weightAndPressure(), {stream(1, {inSector(8, 8, 0, 100), inSector(9, 8, 10, 110)}),
                                  stream(3, {inSector(20, 9, 0, 120), inSector(21, 9, 10, 120)})}));
    d->setDate(date);
    QVERIFY(storeServiceDay(*m_service, kChannel, m_target, date, d->channelsData(true)));
    QVERIFY(storeServiceDay(*m_service, kCodes, m_target, date, codesDayData({{"12", "3", "45", "6", "789"}})));
    // Of 64 sectors, 0 to 9 and 20 to 63 are marked as read in the client's mirror, which leaves
    // 10 to 19 open. This must be done before the tab builds its display.
    QVERIFY(setMirroredReadSectors(m_connection, m_target, 64, {{0, 9}, {20, 63}}));
    CArchiveTabWidget tab;
    open(tab);
    // open() waits for the model 7's day only, so this device's row is waited for separately.
    OXT_TRY_VERIFY_WITH_TIMEOUT(deviceRow(tab, date, m_target, QStringLiteral("3")), kWaitMs);
    QVERIFY(show(tab, {deviceRow(tab, date, m_target, QStringLiteral("3"))}));
    SChannelCurveData *weight = curve(tab, 0, QStringLiteral("Weight"));
    QVERIFY(weight);
    // The ten-minute steps from 08:00 to 08:10 and from 09:00 to 09:10 stay joined; the break lies
    // between the two pairs.
    QCOMPARE(times(weight, date), (QList<double>{8 * 3600, 8 * 3600 + 600, 9 * 3600, 9 * 3600 + 600}));
    // The line goes on at 09:00 (point 2) after the stretch still to come.
    QCOMPARE(splits(weight), QList<int>{2});
}

void tst_ArchiveTabDisplay::eventTextsShowWhole_data()
{
    OXTTest::addTabRowsInBothLanguages();
}

// An event's text longer than its column goes on to further lines: none
// loses its end (a value and its limit), and none reaches past the view.
void tst_ArchiveTabDisplay::eventTextsShowWhole()
{
    QFETCH(bool, russian);
    QFETCH(QSize, size);
    // Created before the tab, so that the tab's texts and the event texts come out in the chosen
    // language. It has to live until the end of the case.
    const OXTTest::CProgramLanguage language(russian, {"oxtmanager_ru", "oxtcore_ru"});
    QVERIFY(language.loaded());
    CArchiveTabWidget tab;
    open(tab);
    QVERIFY(show(tab, {deviceRow(tab, kFirstDay, m_model14, QStringLiteral("3"))}));
    // Resized after the display is filled, so the rows have to find new heights for a text that is
    // already there.
    tab.resize(size);
    QCoreApplication::processEvents();
    auto *view = OXTTest::child<QTreeView>(&tab, "treeViewEvents");
    const QStandardItemModel *events = tab.chartArea().eventsModel();
    QVERIFY(events->rowCount() > 0);
    const QFontMetrics metrics = view->fontMetrics();
    // Qt's item views keep the focus frame margin plus one pixel free on both sides of a cell's
    // text.
    const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    // Lists the texts that do not fit, with their sizes; an empty result means that all of them
    // fit. The same text serves as the message on failure.
    const auto cut = [&]() {
        QStringList found;
        for (int row = 0; row < events->rowCount(); ++row) {
            const QModelIndex cell = view->model()->index(row, 2);
            const QString text = cell.data().toString();
            const QRect rect = view->visualRect(cell);
            // The line count below rounds up: 250 px of text in 100 px of room gives (250 + 99) /
            // 100 = 3 lines. It is the least that can be enough, since wrapping at words may need
            // more.
            const int room = rect.width() - margin;
            // Each line holds at most the room's width of the text.
            const int lines = (metrics.horizontalAdvance(text) + room - 1) / qMax(room, 1);
            // Two ways to lose text: the cell reaches past the right edge of the view, or it is
            // too low for its lines.
            if (rect.right() >= view->viewport()->width() || rect.height() < lines * metrics.lineSpacing())
                found.append(QStringLiteral("\"%1\" on %2 px of %3 x %4").arg(text).arg(lines * metrics.lineSpacing())
                                 .arg(rect.width()).arg(rect.height()));
        }
        return found.join(QLatin1Char('\n'));
    };
    // The rows take their heights as the view lays them out again.
    OXT_TRY_VERIFY2_WITH_TIMEOUT(cut().isEmpty(), qPrintable(cut()), kWaitMs);
    // An empty text needs no lines and would always fit, so at least the first row must have one.
    QVERIFY(!events->item(0, 2)->text().isEmpty());
}

void tst_ArchiveTabDisplay::look()
{
    // Skipped in a normal run, before anything is changed.
    if (qEnvironmentVariableIsEmpty("OXT_SCREENSHOT_DIR"))
        QSKIP("OXT_SCREENSHOT_DIR is not set");
    QTranslator manager;
    const bool russian = qEnvironmentVariableIsSet("OXT_LOOK_RUSSIAN");
    if (russian) {
        QVERIFY(manager.load(QStringLiteral("oxtmanager_ru"),
                             OXTTest::builtTranslationsFolder()));
        // Installed before the tab is created, so that its texts are translated from the start.
        QCoreApplication::installTranslator(&manager);
    }
    COXTFrontDisplayArchiveChartStateHolder *holder =
        frontSystemOf(m_connection)->frontDevice(m_model14)->displayArchiveChartStateHolder();
    holder->setChartsTableSize(QPoint(2, 1));
    CDbFile file(serviceDatabasePath(*m_service));
    // As in showModel14Group(): the group takes its device from the first row of the first day, so
    // the model 7 must not be listed there.
    QVERIFY(file.exec(QStringLiteral("DELETE FROM T_CODE WHERE F_ID_DEVICE = (SELECT F_ID FROM T_DEVICE WHERE F_GUID = ?)"),
                      {m_model7.toString()}));
    CArchiveTabWidget tab;
    tab.resize(1500, 950);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab, OXTTest::kHangMs));
    OXT_TRY_VERIFY_WITH_TIMEOUT(dayRow(tab, kWeekLater, m_model14), kWaitMs);
    OXTTest::child<QTreeView>(&tab, "treeViewInfo")->expandAll();
    QVERIFY(show(tab, {dayRow(tab, kFirstDay, m_model14), dayRow(tab, kWeekLater, m_model14)}));
    // Gives the layout and the charts time to be drawn before the picture is taken.
    QTest::qWait(300);
    keepPicture(&tab, russian ? QStringLiteral("archive-tab-display-ru") : QStringLiteral("archive-tab-display"));
    // The translator is a local object and must not stay installed after this case. If it was
    // never installed, the call does nothing.
    QCoreApplication::removeTranslator(&manager);
}

// The tab is a widget and needs a full application with a platform to draw on, unlike the display
// state test.
QTEST_MAIN(tst_ArchiveTabDisplay)
#include "tst_archivetabdisplay.moc"
