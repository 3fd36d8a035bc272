/*
 * Starts one real service process, stores hand-built archive days in it for five devices, and
 * checks what an archive window makes of the answers over a live connection. A test typically
 * fills the window's shown request, has the display send it, waits until the window stops waiting,
 * and then compares curves, markers, table rows and report texts with literal values. The service,
 * the connection and the five devices are shared by the tests, so a test that changes a device's
 * clock puts it back, and tests that need other days add a device of their own. Today's records,
 * the device clock and the list of sectors already read are written straight into the mirrored or
 * stored data, because they decide where a line ends or breaks. Some tests save pictures or
 * reports to a folder named in the environment.
 */
#include "builtfolders.h"
#include "programlanguage.h"
#include "eventwait.h"
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QRadioButton>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>
#include <cmath>
#include <QtTest>

#include <functional>

#include "platform/translations.h"
#include "hangbound.h"
#include "modalsteps.h"
#include "adminconnection.h"
#include "archive/analysisproductivity.h"
#include "archive/archiveeventtext.h"
#include "archive/dbarchiveinfo.h"
#include "archive/archivetabdecoder.h"
#include "archive/archivewindowexport.h"
#include "archive/formarchive.h"
#include "archive/formarchiveui.h"
#include "archivedayfixtures.h"
#include "timelabels.h"
#include "charts/channelcurve.h"
#include "charts/channelcurvedata.h"
#include "charts/managerprintdialog.h"
#include "../charts/pdfframe.h"
#include "clientconnection.h"
#include "connectionholder.h"
#include "mirrorlocker.h"
#include "model/device.h"
#include "model/kvt80serialnumber.h"
#include "model/mediainfo.h"
#include "model/archivestate.h"
#include "model/states.h"
#include "state/chartdisplaystate.h"
#include "state/connectionfrontsystems.h"
#include "state/frontsystem.h"
#include "video/mediaplayerwidget.h"
#include "widgets/codessortfilterproxymodel.h"

using namespace OXTCore;
using namespace OXTGui;
using namespace OXTTest;
using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;

namespace {

// Both limits are the shared hang bound. They say when a wait is given up, not how long an answer
// is expected to take, so a test must not measure anything by them.
constexpr int kWaitMs = OXTTest::kHangMs;
constexpr int kConnectMs = OXTTest::kHangMs;

// The fixed days decide the expected texts, so changing one means changing the rows that print it.
// kDay is stored for the model 14 and the model 7 device, the other four for one device each.
const QDate kDay(2024, 3, 4);
// Must stay the day right after kDay: the shift test starts at 22:00 on kDay and expects the
// samples of 01:00 and 02:00 here to fall inside its eight hours.
const QDate kNextDay(2024, 3, 5);
const QDate kEmptyDay(2024, 3, 6);
const QDate kOwnDay(2024, 3, 7);
const QDate kWorksDay(2024, 3, 8);

// Searches the charts in order and returns the data of the first curve with that name, or null
// when no curve matches or the matching one has no data. The data belongs to the curve, so a
// caller that makes the window load or rebuild curves has to look it up again.
SChannelCurveData *curveNamed(const CFormArchive &window, const QString &name)
{
    for (CChannelsChart *chart : window.grid().charts())
        for (CChannelCurve *curve : chart->channelCurves())
            if (curve->curveData() && curve->curveData()->name == name)
                return curve->curveData();
    return nullptr;
}

// Has to be called before the step that opens the modal window. The zero timer fires inside that
// window's own event loop, while the opening call is still blocked. If no modal window is up by
// then the answer is not run, and the test notices because the values it should have recorded stay
// empty. The function is taken and captured by value, so a temporary lambda may be passed.
void answerModal(std::function<void(QWidget *)> answer)
{
    QTimer::singleShot(0, [answer] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal)
            answer(modal);
    });
}

// The codes the stored records carry, in the form a request needs them. They match the list given
// to setCodes for the works day, 12, 3, 45, 6 and 789, and a request with other values would ask
// for other records.
TMapKVT80CodeTypeString recordedCodes()
{
    TMapKVT80CodeTypeString codes;
    codes.insert(KVT80CodeBrigade, QStringLiteral("12"));
    codes.insert(KVT80CodeWork, QStringLiteral("3"));
    codes.insert(KVT80CodeField, QStringLiteral("45"));
    codes.insert(KVT80CodeCluster, QStringLiteral("6"));
    codes.insert(KVT80CodeWell, QStringLiteral("789"));
    return codes;
}

} // namespace

// The archive window showing days a model 14 and a model 7 instrument
// recorded, as a real OXTService answers them: the channels request, the
// curves, markers and events, the tables, the thresholds, the media list and
// the display state.
class tst_FormArchiveDisplay : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs initTestCase first and cleanupTestCase last, and the slots between them in the
    // order they are declared. A slot whose name ends in _data supplies the rows for the slot of
    // the same name, which then runs once per row.
    void initTestCase();
    void cleanupTestCase();

    void eventTexts_data();
    void eventTexts();
    void tables();
    void model14DayBecomesCurvesEventsAndTables();
    void wholeDaysInTheTablesAndTheReport_data();
    void wholeDaysInTheTablesAndTheReport();
    void worksAddUpToTheTotal_data();
    void worksAddUpToTheTotal();
    void aStretchStillToBeReadIsAGap_data();
    void aStretchStillToBeReadIsAGap();
    void equalRefreshDoesNotRedraw();
    void loadingAChannelDecodesOnlyIt();
    void shiftAcrossMidnightAsksForTheNextDay();
    void treeSelectionAsksForTheEntry();
    void model7DayCutsAtItsFlags();
    void dayWithoutChannelsForcesTheWarning();
    void damagedDayEndsOnlyItself();
    void staleAnswersAreDropped();
    void thresholdsDialogRebuildsTheAnalysis();
    void analysisNamesShowWhole_data();
    void analysisNamesShowWhole();
    void mediaFilesBecomeCameraLists();
    void displayStateIsKept();
    void look();
    void weekReportInRussianStaysInsideItsFrame();
    void lookOverAWeek();
    void theTabListsTheWindowsEvents();
    void weekTimeLabelsStandApart_data();
    void weekTimeLabelsStandApart();

private:
    // A device with the week before today stored, as the first look's
    // instrument holds it, and a window showing it whole.
    void storeAWeek(QUuid &week, QList<QDate> &days);
    // The two week helpers return their results through reference parameters or the window itself:
    // QVERIFY leaves a function with a plain return, so a function that uses it must be void.
    void showAWeek(CFormArchive &window, const QUuid &week, const QList<QDate> &days);
    // A window on the service's connection showing that request.
    void request(CFormArchive &window, const QUuid &device, const QList<QDate> &days, int startHour = 0,
                 int hours = 24);
    // True when the window has stopped waiting within the bound and also keeps an answer. The
    // second half matters because the end of the wait alone does not prove that channel data
    // arrived.
    bool answered(CFormArchive &window);

    // Serves as APPDATA for the whole run. It is a member, so the folder is removed with the test
    // object, after cleanupTestCase has ended the service.
    QTemporaryDir m_appData;
    // Created in initTestCase and deleted in cleanupTestCase. It stays null if the setup stops
    // before that, and deleting null does nothing.
    CServiceProcess *m_service = nullptr;
    // Not deleted by this class. cleanupTestCase destroys the connection holder instead, after
    // which the pointer must not be used.
    CClientConnection *m_connection = nullptr;
    // Holds kDay and kNextDay and is used by more tests than the other devices. Extra days or
    // another clock left on it would change the rows those tests expect.
    QUuid m_model14;
    QUuid m_model7;
    // Its one stored day, kEmptyDay, has neither channels nor blocks, which is what makes the
    // window force its warning.
    QUuid m_empty;
    // A model 14 whose clock the tests set.
    QUuid m_clocked;
    // A model 14 whose day holds the works 3, 7, 5 and 3 again.
    QUuid m_works;
};

// Starts the service, connects as administrator, adds the five devices and stores their days. The
// tests compare against literal times and values that come from the loops below, so a changed
// step, start or value here has to be followed through to the expected rows.
void tst_FormArchiveDisplay::initTestCase()
{
    // Both environment changes come before the service object is created, so whatever reads them
    // from then on finds no session bus address and the temporary data folder.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("APPDATA", m_appData.path().toUtf8());
    m_service = new CServiceProcess;
    QVERIFY(m_service->start(20000));
    m_connection = connectAsAdministrator(*m_service, QStringLiteral("Archive server"), kConnectMs);
    QVERIFY(m_connection);
    m_model14 = addDeviceThroughService(m_connection, DeviceTypeKvt80Model14, kWaitMs);
    m_model7 = addDeviceThroughService(m_connection, DeviceTypeKvt80Model7, kWaitMs);
    m_empty = addDeviceThroughService(m_connection, DeviceTypeKvt80Model14, kWaitMs);
    m_clocked = addDeviceThroughService(m_connection, DeviceTypeKvt80Model14, kWaitMs);
    m_works = addDeviceThroughService(m_connection, DeviceTypeKvt80Model14, kWaitMs);
    // Besides existing in the service, each device needs an entry in the connection's front
    // system. Tests later ask frontDevice() of such a device for its chart state holder, which
    // would have nothing to return without this step.
    for (const QUuid &device : {m_model14, m_model7, m_empty, m_clocked, m_works}) {
        QVERIFY(!device.isNull());
        frontSystemOf(m_connection)->addFrontDevice(COXTFrontDevice::create(device));
    }

    // Model 14: Weight and Pressure every 10 minutes from 08:00 to 12:00, an
    // orderly switching-off at 10:00 (the lines are cut), a limit change and
    // a brigade code change that the next block completes.
    QList<COXTKVT80BaseArchiveDataBlock *> blocks;
    // Counts up over events and records alike, so block order is time order: 08:00, 08:10 and
    // 08:20 get offsets 1 to 3, the event of 08:25 gets 4 and the record of 08:30 gets 5.
    quint32 offset = 1;
    // From 480 to 720 minutes in steps of 10 makes 25 records. Weight is 200 plus the minute of
    // the hour in tenths, so it starts at 20.0 and runs up to 25.0 at ten to the hour, while
    // Pressure stays at 8.0.
    for (int minute = 8 * 60; minute <= 12 * 60; minute += 10) {
        if (minute == 8 * 60 + 30)
            blocks.append(eventBlock(blockIndex(1, offset++), msecsAt(8, 25), 0x000A, {1969}));
        // The switching-off carries the same time as the record of 10:00 and is stored just before
        // it. The expected intervals still end at 10:00 and start again at 10:10, so the record of
        // that moment does not open the new interval.
        if (minute == 10 * 60)
            blocks.append(eventBlock(blockIndex(1, offset++), msecsAt(10), 1, {11}));
        // The records before and after this event carry the same brigade code, which is why the
        // expected text reads from 12 to 12.
        if (minute == 10 * 60 + 30)
            blocks.append(eventBlock(blockIndex(1, offset++), msecsAt(10, 25), 7, {0}));
        blocks.append(parametersBlock(blockIndex(1, offset++), msecsAt(minute / 60, minute % 60),
                                      {{0, packedTenths(200 + minute % 60)}, {1, packedTenths(80)}}));
    }
    QVERIFY(storeDayInService(*m_service, m_model14, kDay,
                              storedDay(kDay, {channelInfo(0, "Weight", "W", "tf"), channelInfo(1, "Pressure", "P", "MPa")},
                                        blocks),
                              kWaitMs));
    // Just two records, at 01:00 and 02:00, with 15.0 and 16.0. Being an hour apart they make runs
    // longer than the default 1200 seconds, so this day has no productive time.
    QVERIFY(storeDayInService(*m_service, m_model14, kNextDay,
                              storedDay(kNextDay, {channelInfo(0, "Weight", "W", "tf"), channelInfo(1, "Pressure", "P", "MPa")},
                                        {parametersBlock(blockIndex(2, 1), msecsAt(1), {{0, packedTenths(150)}}),
                                         parametersBlock(blockIndex(2, 2), msecsAt(2), {{0, packedTenths(160)}})}),
                              kWaitMs));

    // Model 7: Weight every 10 minutes, a block flagged as a restart, and an
    // emergency switching-off.
    QList<COXTKVT80BaseArchiveDataBlock *> model7;
    // Six records from 09:00 to 09:50. The raw value 1000 of the first is shown as 10.0, and the
    // flag at i = 3 sits on the record of 09:30, the point where the test looks for a new segment.
    for (int i = 0; i < 6; ++i)
        model7.append(model7Common(blockIndex(1, quint32(i + 1)), msecsAt(9, i * 10), {{0, quint16(1000 + i)}},
                                   i == 3 ? (1 << 9) : 0));
    // Code 2 with the value 1 is the event that eventTexts expects as an emergency switching-off.
    // It lies at 09:55, after the last record.
    model7.append(model7Event(blockIndex(1, 20), msecsAt(9, 55), 2, 1));
    QVERIFY(storeDayInService(*m_service, m_model7, kDay, storedDay(kDay, {channelInfo(0, "Weight", "W", "t")}, model7),
                              kWaitMs));
    QVERIFY(storeDayInService(*m_service, m_empty, kEmptyDay, storedDay(kEmptyDay, {}, {}), kWaitMs));

    // The clocked model 14: Weight at 08:00, 08:10 and 08:20 of a past day,
    // and at the first ten seconds of today.
    QVERIFY(storeDayInService(*m_service, m_clocked, kOwnDay,
                              storedDay(kOwnDay, {channelInfo(0, "Weight", "W", "tf")},
                                        {parametersBlock(blockIndex(3, 1), msecsAt(8), {{0, packedTenths(100)}}),
                                         parametersBlock(blockIndex(3, 2), msecsAt(8, 10), {{0, packedTenths(110)}}),
                                         parametersBlock(blockIndex(3, 3), msecsAt(8, 20), {{0, packedTenths(120)}})}),
                              kWaitMs));
    // Weight every 10 minutes from 06:00 to 20:00 under work 3 until 09:20,
    // 7 from 09:30, 5 from 12:00 and 3 again from 16:00. The crew keys each
    // work in (the event before the record of the new work), and a limit is
    // changed at 08:00, 10:00 and 16:30.
    QList<COXTKVT80BaseArchiveDataBlock *> works;
    quint32 worksOffset = 1;
    // From 360 to 1200 minutes in steps of 10 makes 85 records. Where an event and a record share
    // a minute, the event is appended first and so gets the lower offset.
    for (int minute = 6 * 60; minute <= 20 * 60; minute += 10) {
        if (minute == 9 * 60 + 30 || minute == 12 * 60 || minute == 16 * 60)
            works.append(eventBlock(blockIndex(5, worksOffset++), msecsAt(minute / 60, minute % 60), 7, {1}));
        if (minute == 8 * 60 || minute == 10 * 60 || minute == 16 * 60 + 30)
            works.append(eventBlock(blockIndex(5, worksOffset++), msecsAt(minute / 60, minute % 60), 0x000A, {1969}));
        auto *block = parametersBlock(blockIndex(5, worksOffset++), msecsAt(minute / 60, minute % 60),
                                      {{0, packedTenths(100 + minute % 60)}});
        // The limits 09:30, 12:00 and 16:00 must be the same as those of the key events above. The
        // texts, such as the change from 3 to 7 at 09:30, come from the last record before the
        // event and the first one after it.
        const QByteArray work = minute < 9 * 60 + 30 ? "3" : minute < 12 * 60 ? "7" : minute < 16 * 60 ? "5" : "3";
        // Gives the codes in the order brigade, work, field, cluster, well. Only the work differs
        // between records, so the works table can split the day by nothing else.
        block->setCodes({"12", work, "45", "6", "789"});
        works.append(block);
    }
    QVERIFY(storeDayInService(*m_service, m_works, kWorksDay,
                              storedDay(kWorksDay, {channelInfo(0, "Weight", "W", "tf")}, works), kWaitMs));
    // Today's records lie at 00:00:00 and 00:00:10, so that they are in the past at almost any
    // time of the day. The tests that show them wait until 00:01 to cover the remaining case.
    const QDate today = QDate::currentDate();
    QVERIFY(storeDayInService(*m_service, m_clocked, today,
                              storedDay(today, {channelInfo(0, "Weight", "W", "tf")},
                                        {parametersBlock(blockIndex(4, 1), msecsAt(0), {{0, packedTenths(100)}}),
                                         parametersBlock(blockIndex(4, 2), msecsAt(0, 0, 10), {{0, packedTenths(110)}})}),
                              kWaitMs));
}

// The connections go first and the service they talk to afterwards. APPDATA is cleared last, so
// the process leaves no setting that points to a folder about to be removed.
void tst_FormArchiveDisplay::cleanupTestCase()
{
    CClientConnectionHolder::destroyInstance();
    delete m_service;
    qunsetenv("APPDATA");
}

// Sends one request without going through the codes tree and waits for its answer. The dates and
// the time window are separate: the days are what is fetched, the window is what is shown of them.
// The list of days must not be empty, since its first entry gives the start.
void tst_FormArchiveDisplay::request(CFormArchive &window, const QUuid &device, const QList<QDate> &days,
                                     int startHour, int hours)
{
    QCOMPARE(window.choice().currentConnectionGuid(), m_connection->guid());
    // The codes of the opening interval have come first, as before any
    // selection in the tree.
    QVERIFY(OXTTest::waitFor([&window] { return !window.choice().isLoadingSettings() && !window.isWaiting(); }, kWaitMs));
    SArchiveChannelsRequest request;
    request.deviceGuid = device;
    request.dates = days;
    request.codes = recordedCodes();
    request.windowBegin = QDateTime(days.first(), QTime(startHour, 0));
    // One second less than the span plus 999 ms gives its last millisecond. A start at 0 with 24
    // hours ends at 23:59:59.999 of the same day, and 96 hours end at that moment of the fourth
    // day, so the window does not touch the day after.
    request.windowEnd = QDateTime(days.first(), QTime(startHour, 0)).addSecs(hours * 3600 - 1).addMSecs(999);
    request.itemCount = 1;
    // shownRequest() gives access to the display's own request, so the assignment replaces what
    // the window shows. It has to be in place before requestArchiveChannels, which takes no
    // request of its own.
    window.display().shownRequest() = request;
    // With the shift window shown, the view covers every work of the brigade even though the codes
    // name work 3. The works test runs the same request with both settings to show the difference.
    window.display().setShiftWindowShown(true);
    window.display().requestArchiveChannels(false);
    // The window has to be waiting already when the call returns. Without this check, the wait
    // below could end at once on a request that was never sent.
    QVERIFY(window.isWaiting());
    QVERIFY(answered(window));
}

bool tst_FormArchiveDisplay::answered(CFormArchive &window)
{
    return OXTTest::waitFor([&window] { return !window.isWaiting(); }, kWaitMs) && window.display().keptChannelsInfo();
}

// One table serves both models: the first column picks the function, and the parameters are a list
// because the model 7 function takes exactly three values while the model 14 function takes the
// list as it is.
void tst_FormArchiveDisplay::eventTexts_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<uint>("code");
    QTest::addColumn<QList<quint32>>("params");
    QTest::addColumn<QString>("text");
    const QList<quint32> none;
    // The first parameter alone decides between the emergency text and the plain one, as the next
    // row with 0 shows.
    QTest::newRow("7: switching off, emergency") << 7 << 2u << QList<quint32>{1, 0, 0} << "Switching off the device (emergency)";
    QTest::newRow("7: switching off") << 7 << 2u << QList<quint32>{0, 0, 0} << "Switching off the device";
    // The same code has two forms. 17 is printed as a number, while 128 + 5 = 133, which has the
    // highest bit of the byte set, becomes a list of modules.
    QTest::newRow("7: system errors") << 7 << 6u << QList<quint32>{17, 0, 0} << "System errors: 17";
    QTest::newRow("7: modules") << 7 << 6u << QList<quint32>{128 + 5, 0, 0} << "System errors: MI-0, MI-1, MI-3";
    // The parameters are the channel, 3, and its new position, 2. The label function of the test
    // knows channel 2 only, so channel 3 appears in angle brackets.
    QTest::newRow("7: unknown channel") << 7 << 14u << QList<quint32>{3, 2, 0}
                                        << "Point position of channel <3> was changed to 2";
    // The last two parameters are the old and the new code, 12 and 15. When both are 0, as in the
    // next row, the text leaves the from and to part out.
    QTest::newRow("7: brigade from to") << 7 << 76u << QList<quint32>{0, 12, 15}
                                        << "Changing the brigade code from 12 to 15";
    QTest::newRow("7: brigade") << 7 << 76u << QList<quint32>{0, 0, 0} << "Changing the brigade code";
    // A code without a text of its own gives an empty string rather than a placeholder.
    QTest::newRow("7: unlisted") << 7 << 3u << QList<quint32>{0, 0, 0} << "";
    // Code 1 has several meanings depending on its parameter: 135 = 128 + 7 reports three modules,
    // whereas 11 in the next row is a normal switching-off.
    QTest::newRow("14: modules") << 14 << 1u << QList<quint32>{135} << "Error: MI1, MI2, MI3 do not work";
    QTest::newRow("14: normal off") << 14 << 1u << QList<quint32>{11} << "Switching off the device (normal)";
    // The high byte of the code is the channel, here 2, and the low byte 0x0A is the kind of
    // event. The parameter 1969 is shown as 12.3, which is why the stored days that use 1969 on
    // channel 0 read Weight by 12.3.
    QTest::newRow("14: lower limit") << 14 << 0x020Au << QList<quint32>{1969}
                                     << "Change of the lower limit value of channel Pressure by 12.3 tf";
    // The channel is 5 from the high byte of 0x0514, and it has no label. In the parameter 0x0603
    // the low byte gives relay 3, and the high byte carries the limit and the state.
    QTest::newRow("14: relay") << 14 << 0x0514u << QList<quint32>{0x0603}
                               << "Change the settings of the lock relay. Channel: <5>. Relay 3. Limit: higher limit. State: on";
    // No codes are passed by the test, so the text stops at the name of the code. With codes at
    // hand the same event reads from one value to another, as in the stored day.
    QTest::newRow("14: brigade, no codes") << 14 << 7u << QList<quint32>{0} << "Change settings: brigade code";
    QTest::newRow("14: overpull n=4") << 14 << 0x041Au << QList<quint32>{5} << "";
    QTest::newRow("14: acknowledge 2") << 14 << 0x001Du << QList<quint32>{2} << "";
    // The parameter is a bit mask: 0x9 has the bits 0 and 3 set and lists R0 and R3. A mask of 0
    // in the next row is written as a dash.
    QTest::newRow("14: relays") << 14 << 5u << QList<quint32>{0x9} << "Switching state lock relays. Relays in the on state: R0, R3";
    QTest::newRow("14: no relays") << 14 << 6u << QList<quint32>{0} << "Switching inversion relays. Inverted relays: -";
    // Each byte is printed with its lowest bit first, so 3 becomes 11000000. From the low end the
    // bytes are the lower limit 1, the higher limit 2, the lower alarm 3 and the higher alarm 4.
    // The text names them in another order, and the four different values show up any two that are
    // swapped.
    QTest::newRow("14: lock bits") << 14 << 0x020Eu << QList<quint32>{0x04030201}
                                   << "Change the settings of the lock relay: channel Pressure (lower: alarm 11000000, "
                                      "limit 10000000; higher: alarm 00100000, limit 01000000)";
    QTest::newRow("14: pin level") << 14 << 0x0103u << QList<quint32>{0}
                                   << "Entering correct PIN-code (level of drilling master)";
    // The table number is stored from zero and shown from one, so the parameter 1 gives table 2.
    QTest::newRow("14: calibration table") << 14 << 0x0208u << QList<quint32>{1}
                                           << "Saving calibration: channel Pressure, table 2";
    // An empty parameter list must give an empty text instead of reading a first element that is
    // not there.
    QTest::newRow("14: without params") << 14 << 2u << none << "";
}

// Calls the text functions directly, without a window or the service. The two label functions
// stand in for the channel names a window would supply: 2 is Pressure in tf, and another number
// comes back in angle brackets without a unit.
void tst_FormArchiveDisplay::eventTexts()
{
    QFETCH(int, model);
    QFETCH(uint, code);
    QFETCH(QList<quint32>, params);
    QFETCH(QString, text);
    SArchiveChannelLabels labels;
    labels.label = [](quint16 id) { return id == 2 ? QStringLiteral("Pressure") : QStringLiteral("<%1>").arg(id); };
    labels.unit = [](quint16 id) { return id == 2 ? QStringLiteral("tf") : QString(); };
    if (model == 7) {
        QCOMPARE(model7ArchiveEventText(quint16(code), quint16(params.value(0)), params.value(1),
                                        quint16(params.value(2)), labels),
                 text);
    } else {
        // Starts at -2, which the check below does not accept, so the comparison with -1 proves
        // that the function set the value itself rather than leaving it alone.
        int pending = -2;
        QCOMPARE(model14ArchiveEventText(code, params, {}, labels, pending), text);
        QCOMPARE(pending, -1);
    }
}

// Fills the tables directly with made-up times, so no request or stored day takes part. This pins
// down the format rules that the other tests rely on when they compare whole rows.
void tst_FormArchiveDisplay::tables()
{
    CFormArchive window;
    const QDateTime start(kDay, QTime(8, 0));
    window.display().markers().workNames = QStringList{"Drilling", "Tripping"};
    // Two works start at 08:00 and 09:00 and the last one ends 26 hours after its start. The hours
    // are not folded into days, so the row reads 26:00:00, and the date is left out of a row that
    // starts on the same day as the one above it.
    window.display().fillWorksTable({start, start.addSecs(3600)}, start.addSecs(3600 + 26 * 3600),
                                    {start, start.addSecs(3600 + 26 * 3600)});
    QCOMPARE(rowTexts(window.display().worksModel()), QStringList({"04.03.2024 | 08:00:00 | Drilling | 01:00:00",
                                                       " | 09:00:00 | Tripping | 26:00:00"}));
    // The report gets its durations from the same call, so filling the table is what keeps the two
    // equal.
    QCOMPARE(window.display().printReport().workDurations, QStringList({"01:00:00", "26:00:00"}));

    // The third event is exactly one day after the first. Its clock time is the same but the date
    // is new, and that alone brings the date column back.
    window.display().fillEventsTable({start, start.addSecs(60), start.addDays(1)}, {"A", "B", "C"});
    QCOMPARE(rowTexts(window.display().eventsModel()), QStringList({"04.03.2024 | 08:00:00 | A", " | 08:01:00 | B",
                                                        "05.03.2024 | 08:00:00 | C"}));

    quint64 total = 0;
    // The flags mark whether an interval begins or ends at each time. 08:00:00 to 08:00:10 is a
    // closed interval of 10 seconds, while the one begun at 08:00:20 has no end, so its end cells
    // stay empty and it adds nothing to the total of 10000 ms.
    window.display().fillTimeTable({start, start.addSecs(10), start.addSecs(20)}, {true, false, true}, total);
    QCOMPARE(rowTexts(window.display().timeModel()), QStringList({"08:00:00 | 04.03.2024 | 08:00:10 | 04.03.2024 | 00:00:10",
                                                      "08:00:20 |  |  |  | 00:00:00"}));
    QCOMPARE(total, quint64(10000));

    // Takes the total and the unproductive time in milliseconds and works out the rest: 10000 -
    // 4000 leaves 6 seconds of productive time.
    window.display().fillAnalysisTable(10000, 4000);
    QCOMPARE(rowTexts(window.display().analysisModel()), QStringList({"Total time | 00:00:10", "Productive time | 00:00:06",
                                                          "Unproductive time | 00:00:04"}));
    // Filling with empty lists clears the rows but must keep the three columns.
    window.display().fillEventsTable({}, {});
    QCOMPARE(window.display().eventsModel()->rowCount(), 0);
    QCOMPARE(window.display().eventsModel()->columnCount(), 3);
}

// Follows one stored day through everything the window derives from it: the curve, the markers,
// the four tables and the report. The expected figures can be checked against the loop in
// initTestCase.
void tst_FormArchiveDisplay::model14DayBecomesCurvesEventsAndTables()
{
    CFormArchive window;
    window.show();
    request(window, m_model14, {kDay});
    // The refresh timer must be running once a day is shown, since it is what asks the service for
    // newer data.
    QVERIFY(child<QTimer>(&window, "chartChannelsTimer")->isActive());

    SChannelCurveData *weight = curveNamed(window, QStringLiteral("Weight"));
    QVERIFY(weight);
    // 25 samples and the level runs to the switching-off and to the day's end.
    QVERIFY(weight->xValues.size() >= 25);
    QCOMPARE(weight->unit, QStringLiteral("tf"));
    QCOMPARE(weight->yValues.first(), 20.0);
    const double switchedOff = double(QDateTime(kDay, QTime(10, 0)).toMSecsSinceEpoch());
    // The gap is looked for right behind the point of 10:00. A gap index names the first point of
    // a new segment, not the last point before the break.
    QVERIFY(weight->xValues.contains(switchedOff));
    const int afterOff = weight->xValues.indexOf(switchedOff) + 1;
    QVERIFY(weight->gapIndexes.contains(afterOff));
    // For a past day the last value, recorded at 12:00, is held to the last millisecond of the
    // day.
    QCOMPARE(weight->xValues.last(), double(QDateTime(kDay, QTime(23, 59, 59, 999)).toMSecsSinceEpoch()));

    QCOMPARE(window.display().markers().dateTexts, QStringList{"04.03.2024"});
    QCOMPARE(window.display().markers().workTimes, QList<QDateTime>{QDateTime(kDay, QTime(8, 0))});
    // Nothing has given the work code 3 a name in this window, so it is shown in angle brackets.
    QCOMPARE(window.display().markers().workNames, QStringList{"<3>"});
    QCOMPARE(window.display().markers().geoTimes.size(), 1);

    const QStringList events = rowTexts(window.display().eventsModel());
    QCOMPARE(events, QStringList({"04.03.2024 | 08:25:00 | Change of the lower limit value of channel Weight by 12.3 tf",
                                  " | 10:00:00 | Switching off the device (normal)",
                                  " | 10:25:00 | Change settings: brigade code from 12 to 12"}));
    QCOMPARE(rowTexts(window.display().worksModel()), QStringList{"04.03.2024 | 08:00:00 | <3> | 15:49:59"});
    // The intervals 08:00 to 10:00 and 10:10 to 23:59:59 last 02:00:00 and 13:49:59, together
    // 15:49:59. The records every ten minutes give 2:00 + 1:50 = 3:50 of productive time, and the
    // value held from 12:00 to the end of the day makes up the 11:59:59.
    QCOMPARE(rowTexts(window.display().analysisModel()), QStringList({"Total time | 15:49:59", "Productive time | 03:50:00",
                                                          "Unproductive time | 11:59:59"}));
    QCOMPARE(rowTexts(window.display().timeModel()), QStringList({"08:00:00 | 04.03.2024 | 10:00:00 | 04.03.2024 | 02:00:00",
                                                      "10:10:00 |  | 23:59:59 |  | 13:49:59"}));
    // The report lists the same events.
    QCOMPARE(window.display().printReport().eventTexts,
             QStringList({"Change of the lower limit value of channel Weight by 12.3 tf",
                          "Switching off the device (normal)", "Change settings: brigade code from 12 to 12"}));
    QCOMPARE(window.display().printReport().eventTimes, QStringList({"08:25:00", "10:00:00", "10:25:00"}));
    QCOMPARE(child<QLabel>(&window, "labelDate")->text(), QStringLiteral("04.03.2024"));
}

void tst_FormArchiveDisplay::wholeDaysInTheTablesAndTheReport_data()
{
    QTest::addColumn<bool>("clocked");
    QTest::addColumn<QDate>("day");
    // A null time leaves the device's clock unset. The first two rows use it because their days
    // lie in the past and end at midnight whatever the clock would say.
    QTest::addColumn<QDateTime>("deviceTime");
    QTest::addColumn<QStringList>("timeRows");
    // Just the three values, in the order total, productive, unproductive. The test puts the
    // labels in front of them for the table and compares the bare values with the report.
    QTest::addColumn<QStringList>("analysis");
    // Holds exactly one row in each case, since the test takes the report's expected duration from
    // the first row alone.
    QTest::addColumn<QStringList>("works");
    // Where the Weight line ends.
    QTest::addColumn<QTime>("lineEnd");
    const QDate today = QDate::currentDate();
    const QString todayText = today.toString(QStringLiteral("dd.MM.yyyy"));

    // 08:00-12:00 every 10 minutes, switched off at 10:00 at the time of a
    // record: 08:00-10:00, then from 10:10 to the day's last moment. The runs
    // last 600 s but the held value's run 12:00-23:59:59.999.
    QTest::newRow("past day with a switching-off") << false << kDay << QDateTime()
        << QStringList{"08:00:00 | 04.03.2024 | 10:00:00 | 04.03.2024 | 02:00:00",
                       "10:10:00 |  | 23:59:59 |  | 13:49:59"}
        << QStringList{"15:49:59", "03:50:00", "11:59:59"}
        << QStringList{"04.03.2024 | 08:00:00 | <3> | 15:49:59"} << QTime(23, 59, 59, 999);
    // 01:00 and 02:00: one interval to the day's end, both runs above 1200 s.
    QTest::newRow("past day of two records") << false << kNextDay << QDateTime()
        << QStringList{"01:00:00 | 05.03.2024 | 23:59:59 | 05.03.2024 | 22:59:59"}
        << QStringList{"22:59:59", "00:00:00", "22:59:59"}
        << QStringList{"05.03.2024 | 01:00:00 | <3> | 22:59:59"} << QTime(23, 59, 59, 999);
    // The device's own day ends at its clock, 15:30: the runs 08:00-08:10
    // and 08:10-08:20 are productive, 08:20-15:30 (25 800 s) is not.
    QTest::newRow("the device's own day") << true << kOwnDay << QDateTime(kOwnDay, QTime(15, 30))
        << QStringList{"08:00:00 | 07.03.2024 | 15:30:00 | 07.03.2024 | 07:30:00"}
        << QStringList{"07:30:00", "00:20:00", "07:10:00"}
        << QStringList{"07.03.2024 | 08:00:00 | <3> | 07:30:00"} << QTime(15, 30);
    // Today on a device whose clock stands on yesterday: the last record.
    QTest::newRow("today, the clock on another day") << true << today << QDateTime(today.addDays(-1), QTime(22, 4))
        << QStringList{"00:00:00 | " + todayText + " | 00:00:10 | " + todayText + " | 00:00:10"}
        << QStringList{"00:00:10", "00:00:10", "00:00:00"}
        << QStringList{todayText + " | 00:00:00 | <3> | 00:00:10"} << QTime(0, 0, 10);
    // Today with the clock on today at 00:00:30: the line runs to it.
    QTest::newRow("today, the clock on today") << true << today << QDateTime(today, QTime(0, 0, 30))
        << QStringList{"00:00:00 | " + todayText + " | 00:00:30 | " + todayText + " | 00:00:30"}
        << QStringList{"00:00:30", "00:00:30", "00:00:00"}
        << QStringList{todayText + " | 00:00:00 | <3> | 00:00:30"} << QTime(0, 0, 30);
}

// Whole days as the Time, Analysis and Works tables and the report show
// them, by the rules of the analysis and of the day's end.
void tst_FormArchiveDisplay::wholeDaysInTheTablesAndTheReport()
{
    // Sets the device's clock in the mirror, shows one day, and checks the tables, the end of the
    // line and the report against the same expected rows. The clock must be in place before the
    // request, because the end of the line is worked out from it.
    QFETCH(bool, clocked);
    QFETCH(QDate, day);
    QFETCH(QDateTime, deviceTime);
    QFETCH(QStringList, timeRows);
    QFETCH(QStringList, analysis);
    QFETCH(QStringList, works);
    QFETCH(QTime, lineEnd);
    // Today's records lie in its first ten seconds; the clock of the last
    // row is half a minute into the day.
    QVERIFY(OXTTest::waitFor([] { return QTime::currentTime() >= QTime(0, 1); }, 70000));
    const QUuid device = clocked ? m_clocked : m_model14;
    {
        // The write lock lives in a block of its own, so it is given up before the window is
        // created and starts asking.
        OXTClient::CMirrorLocker mirror(m_connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Write);
        auto *state = dynamic_cast<COXTKVT80DeviceState *>(mirror.storage()->system()->device(device)->deviceState());
        QVERIFY(state && state->serialNumber());
        state->setDeviceTime(deviceTime);
    }
    CFormArchive window;
    window.show();
    request(window, device, {day});
    QCOMPARE(rowTexts(window.display().timeModel()), timeRows);
    const QStringList labels{"Total time", "Productive time", "Unproductive time"};
    QStringList analysisRows;
    for (int i = 0; i < 3; ++i)
        analysisRows << labels.at(i) + QStringLiteral(" | ") + analysis.at(i);
    QCOMPARE(rowTexts(window.display().analysisModel()), analysisRows);
    QCOMPARE(rowTexts(window.display().worksModel()), works);
    SChannelCurveData *weight = curveNamed(window, QStringLiteral("Weight"));
    QVERIFY(weight);
    QCOMPARE(weight->xValues.last(), double(QDateTime(day, lineEnd).toMSecsSinceEpoch()));

    // The report gets the same figures.
    const SPrintReportData &report = window.display().printReport();
    // The report keeps each column of the Time table in a list of its own. Joining them again in
    // the table's column order lets one expected row serve for both.
    QStringList reportRows;
    for (int i = 0; i < report.timeDurations.size(); ++i)
        reportRows << QStringList{report.timeStartTimes.value(i), report.timeStartDates.value(i),
                                  report.timeFinishTimes.value(i), report.timeFinishDates.value(i),
                                  report.timeDurations.value(i)}
                          .join(QStringLiteral(" | "));
    QCOMPARE(reportRows, timeRows);
    QCOMPARE(report.analysisValues, analysis);
    // Section 3 of a row split at the bars is the duration, after the date, the time and the name
    // of the work.
    QCOMPARE(report.workDurations, QStringList{works.first().section(QStringLiteral(" | "), 3)});
    {
        // Puts the clock back to unset. The devices are shared with other tests, and a clock left
        // on kOwnDay at 15:30 would make that day end early for them too.
        OXTClient::CMirrorLocker mirror(m_connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Write);
        auto *state = dynamic_cast<COXTKVT80DeviceState *>(mirror.storage()->system()->device(device)->deviceState());
        state->setDeviceTime(QDateTime());
    }
}

// The same stored day in two views. In the brigade's view 3:30, 2:30, 4:00 and 7:59:59 add up to
// 17:59:59, and in the view of work 3 the first and the last of them make 11:29:59.
void tst_FormArchiveDisplay::worksAddUpToTheTotal_data()
{
    QTest::addColumn<bool>("wholeBrigade");
    QTest::addColumn<QStringList>("timeRows");
    QTest::addColumn<QStringList>("works");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QStringList>("events");
    const QString limit = QStringLiteral(" | Change of the lower limit value of channel Weight by 12.3 tf");
    // The brigade's view sees every work: one interval from 06:00 to the
    // day's end, 3:30 + 2:30 + 4:00 + 7:59:59 of it, and every event.
    QTest::newRow("the brigade") << true
        << QStringList{"06:00:00 | 08.03.2024 | 23:59:59 | 08.03.2024 | 17:59:59"}
        << QStringList{"08.03.2024 | 06:00:00 | <3> | 03:30:00", " | 09:30:00 | <7> | 02:30:00",
                       " | 12:00:00 | <5> | 04:00:00", " | 16:00:00 | <3> | 07:59:59"}
        << "17:59:59"
        << QStringList{"08.03.2024 | 08:00:00" + limit, " | 09:30:00 | Change settings: work code from 3 to 7",
                       " | 10:00:00" + limit, " | 12:00:00 | Change settings: work code from 7 to 5",
                       " | 16:00:00 | Change settings: work code from 5 to 3", " | 16:30:00" + limit};
    // Work 3 alone: its two stretches, 06:00 to the record of work 7 at 09:30
    // and 16:00 to the day's end, each a row of its own, as long as the
    // brigade's view has them; the events of its stretches only (the key
    // that ends one belongs to the next work).
    QTest::newRow("work 3") << false
        << QStringList{"06:00:00 | 08.03.2024 | 09:30:00 | 08.03.2024 | 03:30:00",
                       "16:00:00 |  | 23:59:59 |  | 07:59:59"}
        << QStringList{"08.03.2024 | 06:00:00 | <3> | 03:30:00", " | 16:00:00 | <3> | 07:59:59"} << "11:29:59"
        << QStringList{"08.03.2024 | 08:00:00" + limit, " | 16:00:00 | Change settings: work code from 5 to 3",
                       " | 16:30:00" + limit};
}

// The Works table and the report's works add up to the Analysis total, in
// the brigade's view and in a view of one work, with the events of the view.
void tst_FormArchiveDisplay::worksAddUpToTheTotal()
{
    // Both rows send the same codes, with work 3 among them, so the shift flag alone decides
    // whether the window shows all the works or just that one.
    QFETCH(bool, wholeBrigade);
    QFETCH(QStringList, timeRows);
    QFETCH(QStringList, works);
    QFETCH(QString, total);
    QFETCH(QStringList, events);
    CFormArchive window;
    window.show();
    QVERIFY(OXTTest::waitFor([&window] { return !window.choice().isLoadingSettings() && !window.isWaiting(); }, kWaitMs));
    // As the tree's brigade row (the shift's window, any work) or its work
    // row (the whole day, the row's codes) asks.
    SArchiveChannelsRequest request;
    request.deviceGuid = m_works;
    request.dates = {kWorksDay};
    request.codes = recordedCodes();
    request.windowBegin = QDateTime(kWorksDay, QTime(0, 0));
    request.windowEnd = QDateTime(kWorksDay, QTime(23, 59, 59, 999));
    request.itemCount = 1;
    // The request is built here instead of through request(), because that helper sets the shift
    // flag to true in every case.
    window.display().shownRequest() = request;
    window.display().setShiftWindowShown(wholeBrigade);
    window.display().requestArchiveChannels(false);
    QVERIFY(answered(window));
    QCOMPARE(rowTexts(window.display().timeModel()), timeRows);
    QCOMPARE(rowTexts(window.display().worksModel()), works);
    QCOMPARE(rowTexts(window.display().analysisModel()).value(0), QStringLiteral("Total time | ") + total);
    // The expected durations are cut out of the expected rows, so the report is compared with the
    // same figures as the table and the two cannot drift apart in the test data.
    QStringList durations;
    for (const QString &row : works)
        durations << row.section(QStringLiteral(" | "), 3);
    QCOMPARE(window.display().printReport().workDurations, durations);
    QCOMPARE(rowTexts(window.display().eventsModel()), events);
}

void tst_FormArchiveDisplay::aStretchStillToBeReadIsAGap_data()
{
    QTest::addColumn<QDate>("date");
    // The times of the four records, and the device's clock (null: unknown).
    QTest::addColumn<QList<QTime>>("records");
    QTest::addColumn<QDateTime>("deviceTime");
    // Each point is a range of sectors, with x the first and y the last one, both included. {0, 9}
    // and {20, 63} therefore leave 10 to 19 unread.
    QTest::addColumn<QList<QPoint>>("readSectors");
    QTest::addColumn<quint32>("head");
    // Holds the indexes of the points that start a segment. With the points 08:00, 08:10, 09:00
    // and 09:10, index 2 means a break before 09:00, and index 4 one behind the fourth record.
    QTest::addColumn<QList<int>>("gapIndexes");
    QTest::addColumn<QStringList>("timeRows");
    // A row is the date, the time, the value and how long it lasts. The date is written in the
    // first row only, and a dash stands for a missing value or duration.
    QTest::addColumn<QStringList>("csvRows");
    const QDate past(2024, 3, 8);
    const QList<QTime> hours{QTime(8, 0), QTime(8, 10), QTime(9, 0), QTime(9, 10)};
    // Cluster 1 (sectors 8, 9) holds 08:00 and 08:10, cluster 3 (sectors 20,
    // 21) 09:00 and 09:10; cluster 2 between them (sectors 10 to 19) is not
    // stored.
    // Still to be read: the line stops at 08:10 and starts again at 09:00
    // (point 2; point 0 starts every line); Time has two intervals, the CSV
    // no value ("-") from just after 08:10 to 09:00, a row that ends where
    // the next begins. The value 12 then holds to the day's end
    // (14:59:59.999).
    QTest::newRow("sectors 10-19 still to be read")
        << past << hours << QDateTime() << QList<QPoint>{{0, 9}, {20, 63}} << 0u << QList<int>{0, 2}
        << QStringList{"08:00:00 | 08.03.2024 | 08:10:00 | 08.03.2024 | 00:10:00",
                       "09:00:00 |  | 23:59:59 |  | 14:59:59"}
        << QStringList{"08.03.2024;08:00:00;=\"10\";00:10:00;", ";08:10:00;=\"11\";00:00:00;",
                       ";08:10:00;=\"-\";00:50:00;", ";09:00:00;=\"12\";14:59:59;", ";23:59:59;=\"12\";-;"};
    // Read (lost, or gone from the ring): the stored blocks are joined as before.
    QTest::newRow("all read") << past << hours << QDateTime() << QList<QPoint>{{0, 63}} << 0u << QList<int>{0}
        << QStringList{"08:00:00 | 08.03.2024 | 23:59:59 | 08.03.2024 | 15:59:59"}
        << QStringList{"08.03.2024;08:00:00;=\"10\";00:10:00;", ";08:10:00;=\"11\";00:50:00;",
                       ";09:00:00;=\"12\";14:59:59;", ";23:59:59;=\"12\";-;"};
    // The ring's head at sector 30, sectors 22 on not read yet: what the
    // device recorded after 09:10 is not known, the line and Time end there
    // (the line in a gap, its last point the sample count), the CSV has no
    // value from it to the end.
    QTest::newRow("head sectors not read yet")
        << past << hours << QDateTime() << QList<QPoint>{{0, 21}} << 30u << QList<int>{0, 4}
        << QStringList{"08:00:00 | 08.03.2024 | 09:10:00 | 08.03.2024 | 01:10:00"}
        << QStringList{"08.03.2024;08:00:00;=\"10\";00:10:00;", ";08:10:00;=\"11\";00:50:00;",
                       ";09:00:00;=\"12\";00:10:00;", ";09:10:00;=\"-\";-;"};
    // An earlier day's last records in the head sector (which the service
    // never counts as read, and reads again at every poll): nothing of that
    // day is missing.
    QTest::newRow("an earlier day in the head sector")
        << past << hours << QDateTime() << QList<QPoint>{{0, 20}} << 21u << QList<int>{0}
        << QStringList{"08:00:00 | 08.03.2024 | 23:59:59 | 08.03.2024 | 15:59:59"}
        << QStringList{"08.03.2024;08:00:00;=\"10\";00:10:00;", ";08:10:00;=\"11\";00:50:00;",
                       ";09:00:00;=\"12\";14:59:59;", ";23:59:59;=\"12\";-;"};
    // Today, the records every 10 s in the head sector's cluster, the
    // device's clock 20 s past the last one read: those 20 s are not read
    // yet, not the last value held.
    const QDate today = QDate::currentDate();
    const QString todayText = today.toString(QStringLiteral("dd.MM.yyyy"));
    QTest::newRow("today, the head sector not read since")
        << today << QList<QTime>{QTime(0, 0), QTime(0, 0, 10), QTime(0, 0, 20), QTime(0, 0, 30)}
        << QDateTime(today, QTime(0, 0, 50)) << QList<QPoint>{{0, 20}} << 21u << QList<int>{0, 4}
        << QStringList{"00:00:00 | " + todayText + " | 00:00:30 | " + todayText + " | 00:00:30"}
        << QStringList{todayText + ";00:00:00;=\"10\";00:00:10;", ";00:00:10;=\"11\";00:00:10;",
                       ";00:00:20;=\"12\";00:00:10;", ";00:00:30;=\"-\";-;"};
}

// A model 14 day whose clusters the service is still reading: a stretch
// between two stored clusters whose sectors are not read yet is a gap in the
// curve, the Time table and the CSV, as a gap in the record is; so is one
// after the last record read.
void tst_FormArchiveDisplay::aStretchStillToBeReadIsAGap()
{
    // Each row runs the whole way again: it adds a device, stores the two clusters, tells the
    // mirror which sectors are read, sets the clock and then compares the curve, the Time table
    // and the CSV.
    QFETCH(QDate, date);
    QFETCH(QList<QTime>, records);
    QFETCH(QDateTime, deviceTime);
    QFETCH(QList<QPoint>, readSectors);
    QFETCH(quint32, head);
    QFETCH(QList<int>, gapIndexes);
    QFETCH(QStringList, timeRows);
    QFETCH(QStringList, csvRows);
    // Today's records lie in its first half minute.
    if (date == QDate::currentDate())
        QVERIFY(OXTTest::waitFor([] { return QTime::currentTime() >= QTime(0, 1); }, 70000));
    // A device of its own for each row, as four of the five rows use the same date and differ just
    // in what has been read.
    const QUuid device = addDeviceThroughService(m_connection, DeviceTypeKvt80Model14, kWaitMs);
    QVERIFY(!device.isNull());
    frontSystemOf(m_connection)->addFrontDevice(COXTFrontDevice::create(device));
    // Takes the record's number and gives its milliseconds since midnight, the form in which the
    // blocks want their time.
    const auto at = [&](int i) { return records.at(i).msecsSinceStartOfDay(); };
    // The scoped pointer owns the day, which is needed until its bytes have been handed to the
    // service. The two streams carry the sector numbers 8, 9 and 20, 21 that the ranges of the
    // table refer to. The values 10, 11, 12 and 12 make it visible which one a line holds.
    QScopedPointer<COXTKVT80ArchiveDataDayItem> d(
        day({channelInfo(0, "Weight", "W", "tf")},
            {stream(1, {parametersBlock(blockIndex(8, 0), at(0), {{0, packedTenths(100)}}),
                        parametersBlock(blockIndex(9, 0), at(1), {{0, packedTenths(110)}})}),
             stream(3, {parametersBlock(blockIndex(20, 0), at(2), {{0, packedTenths(120)}}),
                        parametersBlock(blockIndex(21, 0), at(3), {{0, packedTenths(120)}})})}));
    d->setDate(date);
    QVERIFY(storeDayInService(*m_service, device, date, d->channelsData(true), kWaitMs));
    // Describes a device of 64 sectors. This and the clock below must be in the mirror before the
    // window asks, or the line would be drawn as if nothing were outstanding.
    QVERIFY(setMirroredReadSectors(m_connection, device, 64, readSectors, head));
    {
        OXTClient::CMirrorLocker mirror(m_connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Write);
        auto *state = dynamic_cast<COXTKVT80DeviceState *>(mirror.storage()->system()->device(device)->deviceState());
        QVERIFY(state && state->serialNumber());
        state->setDeviceTime(deviceTime);
    }
    CFormArchive window;
    window.show();
    request(window, device, {date});
    SChannelCurveData *weight = curveNamed(window, QStringLiteral("Weight"));
    QVERIFY(weight);
    QCOMPARE(weight->gapIndexes, gapIndexes);
    QCOMPARE(rowTexts(window.display().timeModel()), timeRows);
    const QStringList csv = CArchiveWindowExport::chartCsvText({weight}).split(QLatin1Char('\n'));
    // The first line is the header and is skipped. The text ends with a line break, so splitting
    // it leaves one empty string at the end, which is added to the expected rows.
    QCOMPARE(csv.mid(1), csvRows + QStringList{QString()});
    QVERIFY2(csvRowsTile(csv).isEmpty(), qPrintable(csvRowsTile(csv)));
}

// Checks that a refresh with the same data keeps the new answer but leaves the picture alone. A
// rebuild would cost the user the current view, and it is detected by two traces: the address of
// the curve's data and a table emptied by hand.
void tst_FormArchiveDisplay::equalRefreshDoesNotRedraw()
{
    CFormArchive window;
    window.show();
    request(window, m_model14, {kDay});
    SChannelCurveData *shown = curveNamed(window, QStringLiteral("Weight"));
    QVERIFY(shown);
    OXTCore::COXTDBKVT80ArchiveChannelsInfo *kept = window.display().keptChannelsInfo();
    const int rows = window.display().eventsModel()->rowCount();
    // Empties the table behind the display's back. If the refresh rebuilt the view, the three
    // events would come back and the check at the end would see them.
    window.display().eventsModel()->removeRows(0, rows);

    // The spy must exist before the refresh is triggered, otherwise an answer could come in unseen
    // and the wait would run to its bound.
    QSignalSpy answers(CClientConnectionHolder::instance(),
                       &CClientConnectionHolder::signalConnectionGettedKvt80ArchiveChannelsInfo);
    // Calls the timer's slot directly, so the test does not have to wait for the refresh interval.
    window.slotUpdateChartChannelsTimeout();
    QVERIFY(answers.wait(kWaitMs));
    // The answer itself is replaced by the new one. The old pointer serves for this comparison
    // only and is not followed, because what it pointed to may be gone.
    QVERIFY(window.display().keptChannelsInfo() != kept);
    // Not rebuilt: the same records and the emptied table stays empty.
    QCOMPARE(curveNamed(window, QStringLiteral("Weight")), shown);
    QCOMPARE(window.display().eventsModel()->rowCount(), 0);
    QVERIFY(child<QTimer>(&window, "chartChannelsTimer")->isActive());
}

// Pressure exists as a curve after the request but has no samples until it is loaded. Loading must
// decode that channel alone and not fill the tables again.
void tst_FormArchiveDisplay::loadingAChannelDecodesOnlyIt()
{
    CFormArchive window;
    window.show();
    request(window, m_model14, {kDay});
    SChannelCurveData *pressure = curveNamed(window, QStringLiteral("Pressure"));
    QVERIFY(pressure);
    QVERIFY(pressure->xValues.isEmpty());
    // Puts one row into the events table that no decoding could produce. If it is still there
    // after loading, the events were not decoded a second time.
    window.display().fillEventsTable({}, {"kept"});
    window.slotLoadChannelData({1});
    // Looked up again, because loading may have put other data in the place of the earlier
    // pointer.
    pressure = curveNamed(window, QStringLiteral("Pressure"));
    QVERIFY(pressure);
    QVERIFY(pressure->xValues.size() >= 25);
    QCOMPARE(pressure->yValues.first(), 8.0);
    QCOMPARE(window.display().eventsModel()->rowCount(), 1);
    QCOMPARE(window.display().eventsModel()->item(0, 2)->text(), QStringLiteral("kept"));
}

// Takes a selected date through the shift boxes to the request. A shift from 22:00 for 8 hours
// needs a second day, and one from 08:00 for 16 hours ends at midnight and does not.
void tst_FormArchiveDisplay::shiftAcrossMidnightAsksForTheNextDay()
{
    CFormArchive window;
    window.show();
    QVERIFY(OXTTest::waitFor([&window] { return !window.choice().isLoadingSettings() && !window.isWaiting(); }, kWaitMs));
    // The device has data on the next day, as its codes answer says.
    auto *info = new COXTDBKVT80ArchiveCodesInfo;
    info->setDeviceGuid(m_model14);
    for (const QDate &date : {kDay, kNextDay}) {
        auto *item = new COXTDBKVT80ArchiveCodesDateItem;
        item->setDate(date);
        info->insertDateItem(item);
    }
    // Filled in by hand in place of the service's answer about codes. The next day is added to the
    // request on the strength of this entry.
    window.codes().codesInfos().insert(m_model14, info);

    // Build the request as a date item of the codes tree gives it.
    auto *group = new QStandardItem(QStringLiteral("12"));
    // The numbers are the item roles the codes tree reads: 256 is the device, 258 the codes and
    // 260 the date. The brigade code sits on the group and the other codes on the entry, so a
    // request has to gather them from both levels.
    group->setData(QVariant::fromValue(TMapKVT80CodeTypeString{{KVT80CodeBrigade, QStringLiteral("12")}}), 258);
    auto *date = new QStandardItem(kDay.toString());
    date->setData(kDay, 260);
    date->setData(m_model14, 256);
    auto *entry = new QStandardItem(QStringLiteral("3"));
    entry->setData(m_model14, 256);
    TMapKVT80CodeTypeString entryCodes = recordedCodes();
    entryCodes.remove(KVT80CodeBrigade);
    entry->setData(QVariant::fromValue(entryCodes), 258);
    date->appendRow(entry);
    group->appendRow(date);
    window.codes().model()->appendRow(group);

    // The item data of the boxes is the hour or the number of hours, so the index is found by
    // value. Both are set before the selection is passed on, which reads them to build the window.
    child<QComboBox>(&window, "comboBoxStartShift")->setCurrentIndex(child<QComboBox>(&window, "comboBoxStartShift")->findData(22));
    child<QComboBox>(&window, "comboBoxDurationShift")->setCurrentIndex(child<QComboBox>(&window, "comboBoxDurationShift")->findData(8));
    window.display().requestChannelsForSelection({date});
    QCOMPARE(window.display().shownRequest().dates, (QList<QDate>{kDay, kNextDay}));
    QCOMPARE(window.display().shownRequest().windowBegin, QDateTime(kDay, QTime(22, 0)));
    // 22:00 plus 8 hours is exactly 06:00 of the next day. This end is not reduced by a
    // millisecond, unlike one that falls on midnight.
    QCOMPARE(window.display().shownRequest().windowEnd, QDateTime(kNextDay, QTime(6, 0)));
    QVERIFY(window.display().shiftWindowShown());
    QCOMPARE(window.display().sentChannelsRequest().request.dates, (QList<QDate>{kDay, kNextDay}));
    QVERIFY(answered(window));
    // The next day's samples at 01:00 and 02:00 lie inside the window.
    SChannelCurveData *weight = curveNamed(window, QStringLiteral("Weight"));
    QVERIFY(weight);
    // The records of the first day, 08:00 to 12:00, lie before the window, so the first value is
    // the 15.0 recorded at 01:00 of the second day.
    QCOMPARE(weight->yValues.first(), 15.0);
    QCOMPARE(window.display().markers().dateTexts, (QStringList{"04.03.2024", "05.03.2024"}));

    // 08:00 for 16 hours ends at midnight: the next day is dropped and the
    // kept answer is drawn again without asking.
    const uint sentId = window.display().sentChannelsRequest().requestId;
    // The start is changed first, so the shift passes through 08:00 for 8 hours, which also stays
    // within the day. In the other order 22:00 for 16 hours would reach into the next day again.
    child<QComboBox>(&window, "comboBoxStartShift")->setCurrentIndex(child<QComboBox>(&window, "comboBoxStartShift")->findData(8));
    child<QComboBox>(&window, "comboBoxDurationShift")->setCurrentIndex(child<QComboBox>(&window, "comboBoxDurationShift")->findData(16));
    QCOMPARE(window.display().shownRequest().windowEnd, QDateTime(kDay, QTime(23, 59, 59, 999)));
    QCOMPARE(window.display().shownRequest().dates, QList<QDate>{kDay});
    // The unchanged request number shows that nothing was sent: the kept answer covers the shorter
    // window already.
    QCOMPARE(window.display().sentChannelsRequest().requestId, sentId);
    QVERIFY(!window.isWaiting());
}

// Selects hand-made items in the codes tree and checks which of them lead to a request. A group
// gives none, a date gives the shift's window, and an entry gives its whole day with its own
// codes.
void tst_FormArchiveDisplay::treeSelectionAsksForTheEntry()
{
    CFormArchive window;
    window.show();
    QVERIFY(OXTTest::waitFor([&window] { return !window.choice().isLoadingSettings() && !window.isWaiting(); }, kWaitMs));
    // Builds a group with one date and one entry below it, carrying the data the tree reads, and
    // returns the three in that order. The items belong to the model once the group is appended,
    // so the returned pointers are for looking up only.
    const auto addGroup = [&window](const QString &name, const QDate &date, const QUuid &device) {
        auto *group = new QStandardItem(name);
        group->setData(QVariant::fromValue(TMapKVT80CodeTypeString{{KVT80CodeBrigade, QStringLiteral("12")}}), 258);
        group->setData(QStringList{name}, 259);
        auto *day = new QStandardItem(date.toString());
        day->setData(date, 260);
        day->setData(device, 256);
        auto *entry = new QStandardItem(QStringLiteral("3"));
        entry->setData(device, 256);
        TMapKVT80CodeTypeString codes = recordedCodes();
        codes.remove(KVT80CodeBrigade);
        entry->setData(QVariant::fromValue(codes), 258);
        day->appendRow(entry);
        group->appendRow(day);
        window.codes().model()->appendRow(group);
        return QList<QStandardItem *>{group, day, entry};
    };
    const QList<QStandardItem *> first = addGroup(QStringLiteral("A"), kDay, m_model14);
    const QList<QStandardItem *> second = addGroup(QStringLiteral("B"), kDay, m_model7);
    // The selection works on the filtered tree, so an item of the source model has to be mapped
    // first. An item that the filter hides maps to an invalid index, for which the test is
    // skipped.
    const auto proxied = [&window](QStandardItem *item) { return window.codes().proxyModel()->mapFromSource(item->index()); };
    if (!proxied(first.at(2)).isValid())
        QSKIP("the tree's filter hides hand-made items");

    // A group alone asks for nothing.
    window.codes().selectionModel()->select(proxied(first.at(0)), QItemSelectionModel::ClearAndSelect);
    QVERIFY(!window.isWaiting());
    QCOMPARE(window.display().shownDates(), QList<QDate>());

    // Date items of two groups: the second drops out, the first is asked for.
    window.codes().selectionModel()->select(proxied(first.at(1)), QItemSelectionModel::ClearAndSelect);
    QVERIFY(answered(window));
    // Adds to the selection instead of replacing it. The two dates belong to different groups and
    // devices, so the tree must take the second one out again.
    window.codes().selectionModel()->select(proxied(second.at(1)), QItemSelectionModel::Select);
    QCOMPARE(window.codes().selectionModel()->selectedIndexes().size(), 1);
    QVERIFY(window.codes().selectionModel()->isSelected(proxied(first.at(1))));

    // The entry: one day, the whole day, its own and the group's codes.
    QVERIFY(OXTTest::waitFor([&window] { return !window.isWaiting(); }, kWaitMs));
    // The sent request is read straight after the selection, before the answer arrives, so the
    // checks below see what was asked and not what came back.
    window.codes().selectionModel()->select(proxied(first.at(2)), QItemSelectionModel::ClearAndSelect);
    QVERIFY(window.isWaiting());
    QCOMPARE(window.display().sentChannelsRequest().request.deviceGuid, m_model14);
    QCOMPARE(window.display().sentChannelsRequest().request.dates, QList<QDate>{kDay});
    QCOMPARE(window.display().sentChannelsRequest().request.windowEnd, QDateTime(kDay, QTime(23, 59, 59, 999)));
    QCOMPARE(window.display().sentChannelsRequest().request.codes.value(KVT80CodeWell), QStringLiteral("789"));
    // An entry stands for one work, so the display leaves the shift window and shows the whole
    // day.
    QVERIFY(!window.display().shiftWindowShown());
    QVERIFY(answered(window));
    QVERIFY(curveNamed(window, QStringLiteral("Weight")));
    QCOMPARE(window.codes().savedCodesSelection().keys.size(), 1);
}

// The line has exactly one point for each of the six stored records. A flag inside a record, and
// not just an event, is enough to start a new segment.
void tst_FormArchiveDisplay::model7DayCutsAtItsFlags()
{
    CFormArchive window;
    window.show();
    request(window, m_model7, {kDay});
    SChannelCurveData *weight = curveNamed(window, QStringLiteral("Weight"));
    QVERIFY(weight);
    QCOMPARE(weight->xValues.size(), 6);
    QCOMPARE(weight->yValues.first(), 10.0);
    // The block flagged at 09:30 starts a new segment.
    QVERIFY(weight->gapIndexes.contains(3));
    QCOMPARE(rowTexts(window.display().eventsModel()), QStringList{"04.03.2024 | 09:55:00 | Switching off the device (emergency)"});
}

// A day without channels presses the warning button on its own, and the next ordinary day must
// restore what the user had chosen. Both requests go through the same window, because the choice
// to be restored is kept there.
void tst_FormArchiveDisplay::dayWithoutChannelsForcesTheWarning()
{
    CFormArchive window;
    window.show();
    QVERIFY(OXTTest::waitFor([&window] { return !window.choice().isLoadingSettings(); }, kWaitMs));
    // The user's choice is off, so that a pressed button afterwards can only come from the
    // forcing, and a released one at the end shows that the choice was remembered.
    child<QPushButton>(&window, "pushButtonShowWarning")->setChecked(false);
    // The second of the five lists holds the names of the works. With no records to read a work
    // from, the marker has to take its name from here.
    window.display().setSelectionNames({{}, QStringList{"Drilling"}, {}, {}, {}});
    request(window, m_empty, {kEmptyDay});
    QVERIFY(window.display().warningButtonForced());
    QVERIFY(child<QPushButton>(&window, "pushButtonShowWarning")->isChecked());
    QCOMPARE(window.display().markers().warningTexts, QStringList{"No channels data"});
    // The warning belongs to no single channel. 65535, the largest value of the type, takes the
    // place of the channel number.
    QCOMPARE(window.display().markers().warningChannelIds, QList<quint16>{65535});
    QCOMPARE(window.display().markers().workNames, QStringList{"Drilling"});
    QCOMPARE(window.display().eventsModel()->rowCount(), 0);

    // A day with channels gives the operator's choice back.
    request(window, m_model14, {kDay});
    QVERIFY(!window.display().warningButtonForced());
    QVERIFY(!child<QPushButton>(&window, "pushButtonShowWarning")->isChecked());
}

// Shows four days in one window, the second of them cut short. Each day has two values of its own,
// so a missing or misplaced value tells which day it came from.
void tst_FormArchiveDisplay::damagedDayEndsOnlyItself()
{
    // Four days of a device of its own; the second is cut inside its last
    // block, as a day damaged on the disk.
    const QUuid device = addDeviceThroughService(m_connection, DeviceTypeKvt80Model14, kWaitMs);
    QVERIFY(!device.isNull());
    frontSystemOf(m_connection)->addFrontDevice(COXTFrontDevice::create(device));
    const QDate first(2024, 3, 20);
    QList<QDate> days;
    for (int d = 0; d < 4; ++d) {
        const QDate date = first.addDays(d);
        days.append(date);
        // The values are 10.0 and 10.5 on the first day, 11.0 and 11.5 on the second, and so on up
        // to 13.0 and 13.5.
        QByteArray blob = storedDay(date, {channelInfo(0, "Weight", "W", "tf")},
                                    {parametersBlock(blockIndex(1, 1), msecsAt(1), {{0, packedTenths(100 + 10 * d)}}),
                                     parametersBlock(blockIndex(1, 2), msecsAt(2), {{0, packedTenths(105 + 10 * d)}})});
        if (d == 1) {
            // The bytes are unpacked, shortened by three and packed again. The packing stays valid
            // this way, and the damage lies in the last block of the day rather than in the
            // container around it.
            QByteArray plain = qUncompress(blob);
            plain.chop(3);
            blob = qCompress(plain);
        }
        QVERIFY(storeDayInService(*m_service, device, date, blob, kWaitMs));
    }
    CFormArchive window;
    window.show();
    // 96 hours from midnight end with the last millisecond of the fourth day, so the window covers
    // all four.
    request(window, device, days, 0, 4 * 24);
    SChannelCurveData *weight = curveNamed(window, QStringLiteral("Weight"));
    QVERIFY(weight);
    // The damaged day keeps what came before the damage; the days after it
    // are all there.
    QVERIFY(weight->yValues.contains(10.0));
    QVERIFY(weight->yValues.contains(10.5));
    QVERIFY(weight->yValues.contains(11.0));
    QVERIFY(!weight->yValues.contains(11.5));
    for (double value : {12.0, 12.5, 13.0, 13.5})
        QVERIFY2(weight->yValues.contains(value), qPrintable(QString::number(value)));
    QCOMPARE(window.display().markers().dateTexts, QStringList({"20.03.2024", "21.03.2024", "22.03.2024", "23.03.2024"}));
}

// Delivers four answers, each wrong in one respect only, and expects the kept answer to stay the
// same object. An answer that was accepted would replace the pointer.
void tst_FormArchiveDisplay::staleAnswersAreDropped()
{
    CFormArchive window;
    window.show();
    request(window, m_model14, {kDay});
    OXTCore::COXTDBKVT80ArchiveChannelsInfo *kept = window.display().keptChannelsInfo();
    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    // Builds an answer with one empty date item. Its device and its date are what the window has
    // to compare with the request it sent.
    const auto answer = [](const QUuid &device, const QDate &date) {
        auto *info = new COXTDBKVT80ArchiveChannelsInfo;
        info->setDeviceGuid(device);
        auto *item = new COXTDBKVT80ArchiveChannelsDateItem;
        item->setDate(date);
        info->insertDateItem(item);
        return info;
    };
    const auto media = [](const QUuid &device) {
        auto *info = new COXTMediaInfo;
        info->setDeviceGuid(device);
        return info;
    };
    const uint id = window.display().sentChannelsRequest().requestId;
    // The number belongs to no request of this window, while the device, the date and the
    // connection are right.
    holder->deliverArchiveChannelsInfo(m_connection->guid(), id + 100, answer(m_model14, kDay), answer(m_model14, kDay),
                                       media(m_model14));
    // The number is right here, but the answer is about another device.
    holder->deliverArchiveChannelsInfo(m_connection->guid(), id, answer(m_model7, kDay), answer(m_model7, kDay),
                                       media(m_model7));
    // Number and device fit, but the day is not the one asked for.
    holder->deliverArchiveChannelsInfo(m_connection->guid(), id, answer(m_model14, kNextDay),
                                       answer(m_model14, kNextDay), media(m_model14));
    // Everything fits except the connection, which is a new identifier that no connection of this
    // test has.
    holder->deliverArchiveChannelsInfo(QUuid::createUuid(), id, answer(m_model14, kDay), answer(m_model14, kDay),
                                       media(m_model14));
    QCOMPARE(window.display().keptChannelsInfo(), kept);
}

// Opens the thresholds dialog through its action, has a bad value refused and a good one accepted,
// and then checks that the analysis was worked out again from the kept answer.
void tst_FormArchiveDisplay::thresholdsDialogRebuildsTheAnalysis()
{
    CFormArchive window;
    window.show();
    request(window, m_model14, {kDay});
    QCOMPARE(window.display().analysisModel()->item(2, 1)->text(), QStringLiteral("11:59:59"));

    // Defaults shown, a bad weight refused, then 25 tf and 60 s accepted.
    QString shownWeight;
    QString shownDuration;
    QString warning;
    // Queued before the action is triggered, since trigger() returns only after the dialog is
    // closed. The captured references stay valid for that reason: the locals they name outlive the
    // dialog.
    answerModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<CAnalysisProductivity *>(modal);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Analysis of productivity"));
        shownWeight = dialog->ui->lineEditWeight->text();
        shownDuration = dialog->ui->lineEditDuration->text();
        dialog->ui->lineEditWeight->clear();
        // A second answer is queued for the message box that the click below opens. It runs inside
        // the box's own event loop, and accepting the box lets the click return.
        answerModal([&](QWidget *box) {
            warning = qobject_cast<QMessageBox *>(box) ? qobject_cast<QMessageBox *>(box)->text() : QString();
            qobject_cast<QMessageBox *>(box)->accept();
        });
        QTest::mouseClick(dialog->ui->pushButtonOk, Qt::LeftButton);
        // The refused value must leave the dialog open, so that it can be corrected.
        QVERIFY(dialog->isVisible());
        QTest::keyClicks(dialog->ui->lineEditWeight, QStringLiteral("25"));
        dialog->ui->lineEditDuration->setText(QStringLiteral("60"));
        QTest::mouseClick(dialog->ui->pushButtonOk, Qt::LeftButton);
    });
    child<QAction>(&window, "actionAnalysis")->trigger();
    QCOMPARE(shownWeight, QStringLiteral("0,5"));
    QCOMPARE(shownDuration, QStringLiteral("1200"));
    QCOMPARE(warning, QStringLiteral("Incorrect value of weight."));
    // Read from the display and not from the dialog, which shows that the accepted values have
    // reached the window.
    QCOMPARE(window.display().productivityWeight(), 25.0);
    QCOMPARE(window.display().productivityDuration(), quint16(60));
    // Every run lasts 600 s or more, longer than 60 s: all of the data time
    // is unproductive now.
    QCOMPARE(rowTexts(window.display().analysisModel()), QStringList({"Total time | 15:49:59", "Productive time | 00:00:00",
                                                          "Unproductive time | 15:49:59"}));
}

void tst_FormArchiveDisplay::analysisNamesShowWhole_data()
{
    OXTTest::addLanguageRows();
}

// The Analysis table's parameter names have the room their texts need in
// the view's font, within the style's text margins.
void tst_FormArchiveDisplay::analysisNamesShowWhole()
{
    QFETCH(bool, russian);
    const OXTTest::CProgramLanguage language(russian);
    QVERIFY(language.loaded());
    CFormArchive window;
    window.show();
    request(window, m_model14, {kDay});
    auto *tabs = child<QTabWidget>(&window, "tabWidgetEvents");
    // The tab has to be the current one, because a hidden view is not laid out and the cell widths
    // measured below would mean nothing.
    tabs->setCurrentWidget(child<QWidget>(&window, "tabAnalysis"));
    auto *view = child<QTreeView>(&window, "treeViewAnalysis");
    QVERIFY(view->isVisible());
    QStandardItemModel *model = window.display().analysisModel();
    QCOMPARE(model->rowCount(), 3);
    if (russian)
        QCOMPARE(model->item(2, 0)->text(), QStringLiteral("Непроизводительное время"));
    // Item delegates leave the style's focus frame margin plus one pixel free on both sides of a
    // text, so the room for the text is the cell's width less twice this margin.
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    // Collects every name that does not fit, so that a failure lists all of them with the width
    // needed and the width there is.
    QStringList cut;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        // Rounded up, since a text that needs a fraction of a pixel more than its cell has is cut
        // as well.
        const int needed = int(std::ceil(QFontMetricsF(view->font()).horizontalAdvance(index.data().toString())));
        const int room = view->visualRect(index).width() - 2 * margin;
        if (needed > room)
            cut << QStringLiteral("%1 (%2 in %3)").arg(index.data().toString()).arg(needed).arg(room);
    }
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    OXTTest::keepPicture(&window, QStringLiteral("archive-analysis-") + QLatin1String(russian ? "ru" : "en"));
}

// Passes a hand-made list of files to the display and checks how names turn into entries for each
// camera. The player exists as long as there is a file to play and is removed when the list
// becomes empty.
void tst_FormArchiveDisplay::mediaFilesBecomeCameraLists()
{
    {
        OXTClient::CMirrorLocker mirror(m_connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Write);
        COXTDevice *device = mirror.storage()->system()->device(m_model14);
        QVERIFY(device);
        auto *state = dynamic_cast<COXTKVT80DeviceState *>(device->deviceState());
        // Sets a state if the device has none yet, so the test does not depend on an earlier one
        // having filled it in.
        if (!state) {
            state = new COXTKVT80DeviceState;
            device->setDeviceState(state);
        }
        auto *serial = new COXTKVT80SerialNumber;
        serial->setSerial(0x00A1);
        state->setSerialNumber(serial);
    }
    CFormArchive window;
    window.show();
    request(window, m_model14, {kDay});
    // Start times count from the first day of the sent request, so the second day is added here
    // without asking the service again.
    window.display().sentChannelsRequest().request.dates = {kDay, kNextDay};

    auto *media = new COXTMediaInfo;
    media->setDeviceGuid(m_model14);
    // Files of one day share a date item, which is looked up first and created for the first file
    // only.
    const auto addFile = [media](const QDate &date, quint8 camera, const QString &name) {
        COXTMediaInfoDateItem *item = media->dateItem(date);
        if (!item) {
            item = new COXTMediaInfoDateItem;
            item->setDate(date);
            media->insertDateItem(item);
        }
        auto *file = new COXTMediaInfoItem;
        file->setCameraNumber(camera);
        file->setFilename(name);
        item->appendItem(file);
    };
    const QString first = QStringLiteral("2024.03.04T10.00.00_1_0_0_0_600.mp4");
    addFile(kDay, 1, first);
    // A name that leads out of the camera folder is no name.
    addFile(kDay, 1, QStringLiteral("../2024.03.04T11.00.00_1_0_0_0_600.mp4"));
    addFile(kNextDay, 1, QStringLiteral("2024.03.05T10.00.00_1_0_0_0_600.mp4"));
    // This gives camera 2 a file with a name that cannot be read. The camera is still listed, but
    // its list is empty.
    addFile(kNextDay, 2, QStringLiteral("not a media name"));
    window.display().buildMediaList(media, false);
    QVERIFY(window.display().mediaPlayer());
    QVERIFY(child<QComboBox>(&window, "comboBoxCameraNumber")->isVisibleTo(&window));
    const QList<SMediaFileInfo> *camera1 = window.display().cameraFiles(1);
    QVERIFY(camera1);
    QCOMPARE(camera1->size(), 2);
    // Seconds from the start of the first day: 10:00 is 10 * 3600 = 36000, and 10:00 on the second
    // day is 86400 + 36000 = 122400. The length of 600 is the last number in the file's name.
    QCOMPARE(camera1->at(0).start, qint64(36000));
    QCOMPARE(camera1->at(1).start, qint64(122400));
    QCOMPARE(camera1->at(0).length, 600);
    QVERIFY(camera1->at(0).filePath.contains(QStringLiteral("/MediaArchive/")));
    QVERIFY(camera1->at(0).filePath.endsWith(QStringLiteral("/1/") + first));
    QVERIFY(window.display().cameraFiles(2)->isEmpty());

    // No file left: the player goes.
    auto *emptyMedia = new COXTMediaInfo;
    emptyMedia->setDeviceGuid(m_model14);
    window.display().buildMediaList(emptyMedia, true);
    QVERIFY(!window.display().mediaPlayer());
    QVERIFY(!child<QComboBox>(&window, "comboBoxCameraNumber")->isVisibleTo(&window));
    // buildMediaList leaves the lists with the caller, so the test deletes both after their last
    // use.
    delete media;
    delete emptyMedia;
}

// Saves the layout of the shown charts and reads it back from the front device. The channel's
// state is found by the curve's title, and the vertical splitter and one entry for each row
// splitter must have been stored.
void tst_FormArchiveDisplay::displayStateIsKept()
{
    CFormArchive window;
    window.resize(1400, 900);
    window.show();
    request(window, m_model14, {kDay});
    QVERIFY(!window.grid().charts().isEmpty());
    window.choice().saveChartsDisplayState();
    COXTFrontDisplayArchiveChartStateHolder *holder =
        frontSystemOf(m_connection)->frontDevice(m_model14)->displayArchiveChartStateHolder();
    QVERIFY(!holder->displayChartStates().isEmpty());
    const COXTFrontDisplayChannelState *weight =
        holder->displayChartStates().first()->displayChannelState(curveNamed(window, "Weight")->title());
    QVERIFY(weight);
    QVERIFY(weight->visible());
    QVERIFY(holder->displayArchiveVerticalSplitterState());
    QCOMPARE(holder->displayArchiveHorizontalSplitterStates().size(), window.grid().rowSplitters().size());
}

// Saves pictures to be looked at and compares nothing, so it is skipped unless a folder is named
// in the environment.
void tst_FormArchiveDisplay::look()
{
    if (qEnvironmentVariableIsEmpty("OXT_LOOK_FOLDER"))
        QSKIP("set OXT_LOOK_FOLDER to save the screenshot");
    // OXT_ARCHIVE_LOOK_RUSSIAN=1 OXT_BINARY_DIR=build: in Russian.
    QTranslator qt, manager, core;
    if (qEnvironmentVariableIsSet("OXT_ARCHIVE_LOOK_RUSSIAN"))
        QVERIFY(speakRussian(qt, manager, core));
    COXTFrontDisplayArchiveChartStateHolder *holder =
        frontSystemOf(m_connection)->frontDevice(m_model14)->displayArchiveChartStateHolder();
    // The size of the chart table is read from the device's stored state, so it is set before the
    // window is created.
    holder->setChartsTableSize(QPoint(2, 2));
    CFormArchive window;
    window.setWindowTitle(QStringLiteral("Archive"));
    window.resize(1500, 950);
    window.show();
    QVERIFY(OXTTest::waitFor([&window] { return !window.choice().isLoadingSettings() && !window.isWaiting(); }, kWaitMs));
    request(window, m_model14, {kDay});
    // Gives the layout and the drawing time to settle, because the picture shows the window as it
    // is at that moment.
    QTest::qWait(300);
    QVERIFY(window.grab().save(QDir(qEnvironmentVariable("OXT_LOOK_FOLDER")).filePath("archive-display.png")));
    // Today, still being recorded, on its Works tab.
    request(window, m_clocked, {QDate::currentDate()});
    child<QTabWidget>(&window, "tabWidgetEvents")->setCurrentIndex(1);
    QTest::qWait(300);
    QVERIFY(window.grab().save(QDir(qEnvironmentVariable("OXT_LOOK_FOLDER")).filePath("archive-today-works.png")));
}

// A week of a model 14 as its instrument records it, 07:00 to 19:00 every
// ten minutes with its events.
void tst_FormArchiveDisplay::storeAWeek(QUuid &week, QList<QDate> &days)
{
    week = addDeviceThroughService(m_connection, DeviceTypeKvt80Model14, kWaitMs);
    QVERIFY(!week.isNull());
    frontSystemOf(m_connection)->addFrontDevice(COXTFrontDevice::create(week));
    // With d from 0 to 6 the days run from seven days ago to yesterday. Today is left out, so
    // every day of the week is complete and its end does not depend on the clock.
    for (int d = 0; d < 7; ++d) {
        // The week before today, as the first look's instrument holds it.
        const QDate day = QDate::currentDate().addDays(d - 7);
        days << day;
        QList<COXTKVT80BaseArchiveDataBlock *> blocks;
        quint32 offset = 1;
        blocks.append(eventBlock(blockIndex(10 + d, offset++), msecsAt(7), 0, {0}));
        for (int minute = 7 * 60; minute <= 19 * 60; minute += 10) {
            // Hours since 07:00, used to give the curves a shape. At 07:00 on the first day the
            // weight is 150 and the pressure 80 + 25 = 105 tenths, that is 15.0 and 10.5, and each
            // further day lifts the weight by 1.0.
            const double phase = (minute - 7 * 60) / 60.0;
            const int weight = int(150 + 60 * std::sin(phase) + 10 * d);
            const int pressure = int(80 + 25 * std::cos(phase / 2));
            if (minute == 9 * 60)
                blocks.append(eventBlock(blockIndex(10 + d, offset++), msecsAt(9), 0x000A, {1969}));
            // The low byte 0x18 is the kind of event and the high byte 1 the channel, the second
            // one stored below. It occurs once a day, so a week must list seven of them.
            if (minute == 13 * 60)
                blocks.append(eventBlock(blockIndex(10 + d, offset++), msecsAt(13), 0x0118,
                                         {quint32(packedTenths(102)), quint32(packedTenths(98))}));
            // Falls on the days 0, 2, 4 and 6, so the days do not all have the same number of
            // events.
            if (minute == 15 * 60 && d % 2 == 0)
                blocks.append(eventBlock(blockIndex(10 + d, offset++), msecsAt(15), 7, {1}));
            // The records from 11:00 to 11:50 are marked as not calibrated for the weight, which
            // gives the week a stretch of that kind each day.
            const bool calibrated = !(minute >= 11 * 60 && minute < 12 * 60);
            blocks.append(parametersBlock(blockIndex(10 + d, offset++), msecsAt(minute / 60, minute % 60),
                                          {{0, packedTenths(weight, calibrated)}, {1, packedTenths(pressure)}}));
        }
        // One second after the last record, so the day closes with its switching-off and the
        // blocks stay in order of time.
        blocks.append(eventBlock(blockIndex(10 + d, offset++), msecsAt(19, 0, 1), 1, {11}));
        QVERIFY(storeDayInService(*m_service, week, day,
                                  storedDay(day, {channelInfo(0, "Вес на крюке", "", "т"),
                                                  channelInfo(1, "Давление на манифольде", "", "МПа")},
                                            blocks),
                                  kWaitMs));
    }
}

// The archive tab's decoding of the week the window shows lists the same
// events with the same texts: the limit events of every day included.
void tst_FormArchiveDisplay::theTabListsTheWindowsEvents()
{
    // Decodes the answer that the window keeps a second time with the tab's own decoder, using the
    // same request. Comparing whole lists of texts also catches an event that one side leaves out
    // or puts in another place.
    QUuid week;
    QList<QDate> days;
    storeAWeek(week, days);
    CFormArchive window;
    showAWeek(window, week, days);
    QVERIFY(window.display().keptChannelsInfo());
    CArchiveTabDecoder tab(window.display().shownRequest(), false);
    QCOMPARE(tab.run(window.display().keptChannelsInfo()), CArchiveTabDecoder::Decoded);
    QCOMPARE(tab.eventTexts, window.display().printReport().eventTexts);
    QCOMPARE(tab.eventTimes.size(), tab.eventTexts.size());
    // Each day's limit on the manifold pressure (kind 24, position 1).
    QCOMPARE(tab.eventTexts.filter(QStringLiteral("Exceeding the limit value on channel")).size(), days.size());
}

// A week's chart in a window of the width given: the time labels, each
// with its date, stand at least two characters apart.
void tst_FormArchiveDisplay::weekTimeLabelsStandApart_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("wide") << 1600;
    QTest::newRow("narrow") << 1100;
}

// Measures the gaps between the drawn time labels after resizing the window. The limit follows
// from the font of the axis, so it holds for other fonts and resolutions too.
void tst_FormArchiveDisplay::weekTimeLabelsStandApart()
{
    QFETCH(int, width);
    QUuid week;
    QList<QDate> days;
    storeAWeek(week, days);
    CFormArchive window;
    showAWeek(window, week, days);
    // showAWeek leaves the window 1600 wide, so the narrow row really shrinks it, and the chart
    // has to choose its labels anew.
    window.resize(width, 1000);
    QVERIFY(QTest::qWaitForWindowExposed(&window, kWaitMs));
    CChannelsChart *chart = window.grid().charts().value(0);
    QVERIFY(chart);
    const int twoCharacters = 2 * QFontMetrics(chart->plotWidget()->axisWidget(chart->chartAxes().timeAxis())->font())
                                      .averageCharWidth();
    // Laid out at the new width: the canvas has its size once the events settle.
    QStringList labels;
    // The condition is evaluated again until it holds or the bound is reached, and the labels are
    // cleared each time so that they describe the last attempt. The canvas must be more than 300
    // pixels narrower than the window: at 1100 it has to fall below 800, which the layout for 1600
    // would not pass.
    OXT_TRY_VERIFY_WITH_TIMEOUT(
        [&] {
            labels.clear();
            return chart->plotWidget()->canvas()->width() < width - 300
                   && smallestTimeLabelGap(chart, &labels) >= twoCharacters;
        }(),
        kWaitMs);
    // A gap needs two labels. This makes sure that the distance was not satisfied by an axis with
    // hardly any text on it.
    QVERIFY2(labels.size() >= 2, qPrintable(labels.join(QLatin1Char('|'))));
}

// Shows all the days at once, from the first midnight to the last millisecond of the last day. The
// number of items equals the number of days, whereas request() asks with one, so that helper does
// not fit here. The list of days must not be empty.
void tst_FormArchiveDisplay::showAWeek(CFormArchive &window, const QUuid &week, const QList<QDate> &days)
{
    frontSystemOf(m_connection)->frontDevice(week)->displayArchiveChartStateHolder()->setChartsTableSize(QPoint(1, 2));
    window.setWindowTitle(QStringLiteral("Archive"));
    window.resize(1600, 1000);
    window.show();
    QVERIFY(OXTTest::waitFor([&window] { return !window.choice().isLoadingSettings() && !window.isWaiting(); }, kWaitMs));
    SArchiveChannelsRequest request;
    request.deviceGuid = week;
    request.dates = days;
    request.codes = recordedCodes();
    request.windowBegin = QDateTime(days.first(), QTime(0, 0));
    request.windowEnd = QDateTime(days.last(), QTime(23, 59, 59, 999));
    request.itemCount = days.size();
    window.display().shownRequest() = request;
    window.display().setShiftWindowShown(true);
    window.display().requestArchiveChannels(false);
    QVERIFY(answered(window));
    // An answer without events would let the tests that compare lists of events pass on two empty
    // lists.
    QVERIFY(window.display().eventsModel()->rowCount() > 0);
}

// The report of a week in Russian, every table chosen: each word of each
// page stands inside the page frame and above the footer, and poppler
// renders the pages without a word on its standard error.
void tst_FormArchiveDisplay::weekReportInRussianStaysInsideItsFrame()
{
    QTranslator qt, manager, core;
    QVERIFY(speakRussian(qt, manager, core));
    // Takes the translators out and sets the locale back even when a check ends the test early.
    // Being declared after the translators and before the window, it runs when the window and the
    // dialog are gone and the translators still exist.
    const auto speakEnglish = qScopeGuard([&] {
        for (QTranslator *translator : {&qt, &manager, &core})
            QCoreApplication::removeTranslator(translator);
        QLocale::setDefault(QLocale::c());
    });
    QUuid week;
    QList<QDate> days;
    storeAWeek(week, days);
    CFormArchive window;
    showAWeek(window, week, days);
    QVERIFY(!window.grid().charts().isEmpty());
    QVERIFY(!window.display().printReport().timeDurations.isEmpty() && !window.display().printReport().workDurations.isEmpty());
    // The dialog gets the chart and the report data of the window, so the window has to stay alive
    // until the file is written.
    CManagerPrintDialog dialog(nullptr, window.grid().charts().first(), window.display().printReport());
    for (QCheckBox *table : {dialog.form().checkBoxTime, dialog.form().checkBoxWorks, dialog.form().checkBoxEvents,
                             dialog.form().checkBoxAnalysis})
        table->setChecked(true);
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("week.pdf"));
    if (!qEnvironmentVariableIsEmpty("OXT_LOOK_FOLDER")) {
        QObject::connect(&dialog, &CManagerPrintDialog::signalChartFileWritten, [](const QString &chart) {
            const QString kept = QDir(qEnvironmentVariable("OXT_LOOK_FOLDER")).filePath(QFileInfo(chart).fileName());
            // QFile::copy does not overwrite, so a picture left from an earlier run is removed
            // first.
            QFile::remove(kept);
            QFile::copy(chart, kept);
        });
    }
    QVERIFY(dialog.saveToPdf(file));
    // The pages are rendered at this resolution, and PDF positions count 72 points to the inch.
    // The factor 60 / 72 passed on below turns a word's position into pixels of the rendered page.
    const int dpi = 60;
    QStringList images;
    const QString errors = PdfFrame::renderPages(file, folder.path(), dpi, &images);
    // Kept to be looked at, when asked.
    if (!qEnvironmentVariableIsEmpty("OXT_LOOK_FOLDER")) {
        // Copied before the checks, so that the report is there to be looked at when one of them
        // fails.
        const QDir look(qEnvironmentVariable("OXT_LOOK_FOLDER"));
        QFile::remove(look.filePath(QStringLiteral("week-report.pdf")));
        QFile::copy(file, look.filePath(QStringLiteral("week-report.pdf")));
    }
    QVERIFY2(errors.isEmpty(), qPrintable(errors.left(600)));
    const QList<PdfFrame::SPage> pages = PdfFrame::pdfWords(file);
    QVERIFY(pages.size() >= 2);
    QCOMPARE(pages.size(), images.size());
    // These words stand below the frame by design and are exempt from the check. The number of the
    // page is added for each page in the loop.
    const QStringList footer = QCoreApplication::translate("ManagerPrintDialog", "OXT Manager ")
                                   .split(QLatin1Char(' '), Qt::SkipEmptyParts)
                               << QStringLiteral("3.0.153.1");
    QString words;
    for (int page = 0; page < pages.size(); ++page) {
        // The frame is found in the rendered picture and the words come from the PDF itself, so
        // both lists must describe the same pages in the same order. Their sizes are compared
        // above for that reason.
        const QStringList outside = PdfFrame::wordsOutsideFrame(
            pages.at(page), PdfFrame::findFrame(QImage(images.at(page))), dpi / 72.0,
            QStringList(footer) << QString::number(page + 1));
        QVERIFY2(outside.isEmpty(), qPrintable(QStringLiteral("page %1: %2").arg(page + 1).arg(outside.join("; "))));
        for (const PdfFrame::SWord &word : pages.at(page).words)
            words += word.text + QLatin1Char(' ');
    }
    // The analysis whole, with its values as the window shows them.
    QVERIFY2(words.contains(QStringLiteral("Производительное время")), qPrintable(words.right(400)));
    // The report's own values are searched for in the printed words, so the test needs no literal
    // figures for a week whose dates change with the day it runs on.
    for (const QString &value : qAsConst(window.display().printReport().analysisValues))
        QVERIFY2(words.contains(value), qPrintable(value));
}

// Under Xvfb with OXT_LOOK_FOLDER: the week shown at once; one picture for
// each of the Events, Works, Time and Analysis tabs.
// OXT_ARCHIVE_LOOK_RUSSIAN with OXT_BINARY_DIR: in Russian.
void tst_FormArchiveDisplay::lookOverAWeek()
{
    if (qEnvironmentVariableIsEmpty("OXT_LOOK_FOLDER"))
        QSKIP("set OXT_LOOK_FOLDER to save the screenshots");
    QTranslator qt, manager, core;
    if (qEnvironmentVariableIsSet("OXT_ARCHIVE_LOOK_RUSSIAN"))
        QVERIFY(speakRussian(qt, manager, core));
    QUuid week;
    QList<QDate> days;
    storeAWeek(week, days);
    CFormArchive window;
    showAWeek(window, week, days);
    const QDir folder(qEnvironmentVariable("OXT_LOOK_FOLDER"));
    const QStringList names{"archive-week-events.png", "archive-week-works.png", "archive-week-time.png",
                            "archive-week-analysis.png"};
    // The names follow the order of the tabs, and the loop ends with the shorter of the two, so an
    // additional tab gets no picture and a missing one is not asked for.
    for (int tab = 0; tab < child<QTabWidget>(&window, "tabWidgetEvents")->count() && tab < names.size(); ++tab) {
        child<QTabWidget>(&window, "tabWidgetEvents")->setCurrentIndex(tab);
        // Lets the newly chosen tab be laid out and drawn before the picture is taken.
        QTest::qWait(300);
        QVERIFY(window.grab().save(folder.filePath(names.at(tab))));
    }
    QCoreApplication::removeTranslator(&manager);
}

QTEST_MAIN(tst_FormArchiveDisplay)
#include "tst_formarchivedisplay.moc"
