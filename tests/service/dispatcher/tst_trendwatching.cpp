/*
 * Checks how clients' trend watches become polling requests to the kernel manager. Clients logged
 * in to a test bed send watch messages, the dispatcher's trend handler keeps the watchers of each
 * device with their periods, and signal spies record the add, change and remove requests that
 * follow. The expected period is the shortest one still wanted. Some tests call the handler or the
 * table directly where a socket would add nothing. init() gives each test a fresh bed, device and
 * spies, and cleanup() takes them down in a fixed order because running kernels use the bed's
 * project.
 */
#include "eventwait.h"
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "hangbound.h"
#include "devicetestbed.h"
#include "dispatcher/trendwatchtable.h"
#include "dispatcher/trendhandler.h"
#include "host/kernelmanager.h"
#include "model/accountoperations.h"
#include "model/logger.h"
#include "model/messagefactory.h"

using namespace OXTCore;
using namespace OXTServer;
using namespace OXTTest;

namespace {

constexpr int kWaitMs = OXTTest::kHangMs;

// Gives a braced list the element type QVariant, so that a data row can mix counts, periods and
// the device placeholder.
QVariantList params(std::initializer_list<QVariant> values)
{
    return QVariantList(values);
}

// Appends the parameters just as given. A row can therefore send counts that do not match the
// values behind them.
COXTMessage *watchMessage(const QVariantList &parameters)
{
    auto *message = new COXTMessage(28, OperationBrowseTrends);
    for (const QVariant &value : parameters)
        message->appendParameter(value);
    return message;
}

COXTMessage *jsonWatchMessage(const QByteArray &json)
{
    auto *message = new COXTMessage(102, OperationBrowseTrends);
    message->setParameterWeb(QString::fromUtf8(json));
    return message;
}

// Reads the whole log on each call. If the file cannot be opened the result is empty, so a
// contains() check fails and a count() gives 0.
QString extendedLog()
{
    QFile file(CLogger::logFilePath(1));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Answers false for an unknown device and for one without a KVT-80 state, as well as for one that
// nobody watches. A negated check says something only while the device is known to exist.
bool trendsWatched(const QUuid &deviceGuid)
{
    QReadLocker locker(CServerSharedDataStorage::lock());
    const COXTDevice *device = CDeviceTestBed::system()->device(deviceGuid);
    const auto *state = device ? objectCast<COXTKVT80DeviceState>(device->deviceState()) : nullptr;
    return state && state->trendsWatched();
}

} // namespace

class tst_TrendWatching : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void clampedPeriod_data();
    void clampedPeriod();
    void minimumPeriod_data();
    void minimumPeriod();

    void workedSequence();
    void watchOnlyShortensNewPeriodMovesBothWays();
    void parameterCounts_data();
    void parameterCounts();
    void jsonRequest_data();
    void jsonRequest();
    void departedClientsWatchesEnd();
    void departedClientOfDeletedDevice();
    void disconnectingClientsEndTheirWatches();
    void deviceOutsideScopeIsNotWatched();
    void deviceWithoutKvt80StateIsWatchedWithoutLine();
    void deviceTexts_data();
    void deviceTexts();

private:
    void clearSpies();
    // Null unless exactly one client watches the device.
    QUuid onlyWatcher(const QUuid &deviceGuid) const;

    QTemporaryDir m_dataDir;
    CDeviceTestBed *m_bed = nullptr;
    QUuid m_device;
    // The serial as the log lines spell it; tests search the log for it.
    QString m_serialText;
    QUuid m_otherSubdivision;
    // The spies are tied to the kernel manager that cleanup() deletes, so they are made anew for
    // each test.
    QSignalSpy *m_added = nullptr;
    QSignalSpy *m_changed = nullptr;
    QSignalSpy *m_removed = nullptr;
};

void tst_TrendWatching::initTestCase()
{
    // Must be set before init() starts the first bed.
    qputenv("OXT_DATA_DIR", m_dataDir.path().toUtf8());
}

void tst_TrendWatching::init()
{
    m_bed = new CDeviceTestBed;
    QVERIFY(m_bed->start({makeRightsAccount(QStringLiteral("alpha"), {OperationBrowseTrends}),
                          makeRightsAccount(QStringLiteral("beta"), {OperationBrowseTrends})}));
    m_otherSubdivision = CDeviceTestBed::addSubdivision(QStringLiteral("Second"));
    COXTDevice *device =
        CDeviceTestBed::addKvt80Device(DeviceTypeKvt80Model14, CDeviceTestBed::topSubdivision()->objectGuid(), 5);
    auto *state = objectCast<COXTKVT80DeviceState>(device->deviceState());
    state->serialNumber()->setModel(14);
    state->serialNumber()->setNumber(0x56);
    state->serialNumber()->setRelease(7);
    // The log is shared with other runs: each run's device has a serial of its own.
    state->serialNumber()->setSerial(quint16(0x1000 + QRandomGenerator::global()->bounded(0xE000)));
    // Taken only after all four parts of the number are set, because the text is a copy and does
    // not follow later changes.
    m_serialText = state->serialNumber()->toUpperHex();
    state->setBrigadeCode(QStringLiteral("7"));
    m_device = device->objectGuid();
    CKernelManager *kernels = CKernelManager::instance();
    // Attached before a test logs anyone in, so the first request cannot slip past.
    m_added = new QSignalSpy(kernels, &CKernelManager::signalAddDeviceTrendInterviewer);
    m_changed = new QSignalSpy(kernels, &CKernelManager::signalChangeDeviceTrendInterviewer);
    m_removed = new QSignalSpy(kernels, &CKernelManager::signalRemoveDeviceTrendInterviewer);
}

void tst_TrendWatching::cleanup()
{
    // The spies watch the kernel manager and therefore go before it.
    delete m_added;
    delete m_changed;
    delete m_removed;
    m_added = m_changed = m_removed = nullptr;
    // The kernels still running (a video unit's trend poll starting its HTTP
    // requester) are stopped with the kernel manager, after the dispatcher
    // that drives it and before the project they read goes; the next test's
    // bed makes a new manager.
    m_bed->stopServing();
    delete CKernelManager::instance();
    delete m_bed;
    m_bed = nullptr;
}

// Kernels still running in the pool (a video unit's trend poll) must end
// before the process takes down what they use.
void tst_TrendWatching::cleanupTestCase()
{
    delete CKernelManager::instance();
}

// Lets a test that has built up its watches start counting from zero, so that a count of 1
// afterwards means one new request.
void tst_TrendWatching::clearSpies()
{
    m_added->clear();
    m_changed->clear();
    m_removed->clear();
}

// Returns a null QUuid when the device has no entry, no watchers or several. Callers use it while
// a single client watches, to learn the key under which the server filed that client.
QUuid tst_TrendWatching::onlyWatcher(const QUuid &deviceGuid) const
{
    const STrendWatchEntry *entry = m_bed->dispatcher->trends().trendWatchTable().find(deviceGuid);
    return entry && entry->watchers.size() == 1 ? entry->watchers.firstKey() : QUuid();
}

void tst_TrendWatching::clampedPeriod_data()
{
    QTest::addColumn<uint>("requested");
    QTest::addColumn<uint>("used");
    QTest::newRow("zero") << 0u << 100u;
    QTest::newRow("below the minimum") << 99u << 100u;
    QTest::newRow("minimum") << 100u << 100u;
    QTest::newRow("ordinary") << 5000u << 5000u;
    // A Qt timer takes its interval as a signed int. 0xFFFFFFFF would turn into -1 there, so
    // periods are capped at 0x7FFFFFFF, the largest int.
    QTest::newRow("beyond a timer's range") << 0xFFFFFFFFu << 0x7FFFFFFFu;
}

void tst_TrendWatching::clampedPeriod()
{
    QFETCH(uint, requested);
    QFETCH(uint, used);
    QCOMPARE(CTrendWatchTable::clampedPeriod(requested), used);
    // The interval used for polling has to agree with the period the table reports, hence the same
    // expected value for both.
    QCOMPARE(pollingInterval(requested), int(used));
}

void tst_TrendWatching::minimumPeriod_data()
{
    QTest::addColumn<QList<uint>>("periods");
    QTest::addColumn<uint>("minimum");
    // Without watchers the answer is the largest uint, a value that no real period exceeds.
    QTest::newRow("no watchers") << QList<uint>{} << 0xFFFFFFFFu;
    QTest::newRow("one") << QList<uint>{5000} << 5000u;
    QTest::newRow("smallest wins") << QList<uint>{5000, 2000, 3000} << 2000u;
}

void tst_TrendWatching::minimumPeriod()
{
    QFETCH(QList<uint>, periods);
    QFETCH(uint, minimum);
    CTrendWatchTable table;
    // A table of the test's own, apart from the dispatcher's. entry() makes the record on first
    // use, so find() succeeds below even in the row without periods.
    STrendWatchEntry &entry = table.entry(m_device);
    for (uint period : periods)
        entry.watchers.insert(QUuid::createUuid(), period);
    QCOMPARE(entry.minimumPeriod(), minimum);
    QCOMPARE(table.find(m_device)->deviceGuid, m_device);
    // Looking up an unknown device gives null; unlike entry(), find() is the call that can miss.
    QVERIFY(!table.find(QUuid::createUuid()));
}

// 5000, then 2000 by a second client, back to 5000 when it leaves, removed
// when the first leaves too.
void tst_TrendWatching::workedSequence()
{
    CClientConversation *a = m_bed->login(QStringLiteral("alpha"));
    CClientConversation *b = m_bed->login(QStringLiteral("beta"));
    QVERIFY(a && b);
    // The three lists hold the watches to start, the devices to stop watching, and the periods to
    // set.
    a->send(createWatchTrendsMessage({{m_device, 5000}}, {}, {}));
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_added->count(), 1, kWaitMs);
    // first() leaves the record in the spy, so the count at the end of the test can show that the
    // device was added only once.
    QCOMPARE(m_added->first(), (QVariantList{m_device, 5000}));
    QVERIFY(trendsWatched(m_device));
    // The text goes on with " [" because the device stands in a subdivision, whose name follows
    // the serial in brackets.
    QVERIFY(extendedLog().contains(QStringLiteral("alpha |  |  Start watching Trends. Device: ") + m_serialText + QStringLiteral(" [")));

    b->send(createWatchTrendsMessage({{m_device, 2000}}, {}, {}));
    // The device is already polled, so the second watcher causes a change and not another add: the
    // shorter of 5000 and 2000 is 2000.
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_changed->count(), 1, kWaitMs);
    // takeFirst() empties the spy, so the next wait for a count of 1 needs a new signal.
    QCOMPARE(m_changed->takeFirst(), (QVariantList{m_device, 2000}));

    // With beta gone only alpha's 5000 is left, and the period rises again.
    b->send(createWatchTrendsMessage({}, {m_device}, {}));
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_changed->count(), 1, kWaitMs);
    QCOMPARE(m_changed->takeFirst(), (QVariantList{m_device, 5000}));
    QVERIFY(extendedLog().contains(QStringLiteral("beta |  |  Stop watching Trends. Device: ") + m_serialText + QStringLiteral(" [")));
    QVERIFY(m_removed->isEmpty());

    a->send(createWatchTrendsMessage({}, {m_device}, {}));
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_removed->count(), 1, kWaitMs);
    QCOMPARE(m_removed->first().first().toUuid(), m_device);
    // The flag on the device state falls only with the last watcher.
    QVERIFY(!trendsWatched(m_device));
    QCOMPARE(m_added->count(), 1);
    QVERIFY(m_changed->isEmpty());
    // The entry stays, empty.
    QVERIFY(m_bed->dispatcher->trends().trendWatchTable().find(m_device)->watchers.isEmpty());
}

// A repeated watch from the same client keeps the shorter period: 2000 followed by 5000 stays at
// 2000 and no request goes out. The third list replaces the period instead, so 5000 lengthens it
// and 1500 then shortens it, each with one change.
void tst_TrendWatching::watchOnlyShortensNewPeriodMovesBothWays()
{
    CClientConversation *a = m_bed->login(QStringLiteral("alpha"));
    QVERIFY(a);
    a->send(createWatchTrendsMessage({{m_device, 2000}}, {}, {}));
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_added->count(), 1, kWaitMs);
    a->send(createWatchTrendsMessage({{m_device, 5000}}, {}, {}));
    // Nothing is expected to arrive, so there is no event to wait for, only a stretch of time to
    // let pass.
    QTest::qWait(kQuietMs);
    QVERIFY(m_changed->isEmpty());
    a->send(createWatchTrendsMessage({}, {}, {{m_device, 5000}}));
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_changed->count(), 1, kWaitMs);
    QCOMPARE(m_changed->takeFirst(), (QVariantList{m_device, 5000}));
    a->send(createWatchTrendsMessage({}, {}, {{m_device, 1500}}));
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_changed->count(), 1, kWaitMs);
    QCOMPARE(m_changed->takeFirst(), (QVariantList{m_device, 1500}));
}

void tst_TrendWatching::parameterCounts_data()
{
    QTest::addColumn<QVariantList>("parameters");
    QTest::addColumn<int>("addedPeriod"); // -1: nothing added
    // Qt Test runs the data function before init() makes the row's device, so the rows hold a
    // placeholder that the test replaces.
    const QString device = QStringLiteral("device");
    QTest::newRow("three empty lists") << params({0, 0, 0}) << -1;
    QTest::newRow("two parameters") << params({0, 0}) << -1;
    // The counts of the second and third lists are absent; the message is still taken, with those
    // lists as empty.
    QTest::newRow("one watch, lists cut short") << params({1, device, 3000}) << 3000;
    QTest::newRow("period zero is clamped") << params({1, device, 0, 0, 0}) << 100;
    // The count claims 0x7FFFFFFF watches but only one pair follows. Reading has to end with the
    // parameters, and the one complete pair counts.
    QTest::newRow("count beyond the message") << params({0x7FFFFFFF, device, 3000}) << 3000;
    // A negative count is treated as an empty list.
    QTest::newRow("negative counts") << params({-5, -1, -7}) << -1;
}

void tst_TrendWatching::parameterCounts()
{
    QFETCH(QVariantList, parameters);
    QFETCH(int, addedPeriod);
    for (QVariant &value : parameters) {
        if (value == QVariant(QStringLiteral("device")))
            value = QVariant(m_device);
    }
    CClientConversation *a = m_bed->login(QStringLiteral("alpha"));
    QVERIFY(a);
    // Measures the row with the huge count: a loop that ran through all the claimed entries would
    // show up in the time.
    QElapsedTimer clock;
    clock.start();
    a->send(watchMessage(parameters));
    // A negative period marks the rows that must not start any polling.
    if (addedPeriod < 0) {
        QTest::qWait(kQuietMs);
        QVERIFY(m_added->isEmpty());
        return;
    }
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_added->count(), 1, kWaitMs);
    QCOMPARE(m_added->first(), (QVariantList{m_device, addedPeriod}));
    QVERIFY(clock.elapsed() < kWaitMs);
}

void tst_TrendWatching::jsonRequest_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("watched");
    QTest::newRow("one braced GUID") << QByteArray(R"({"RequiredGuids": ["DEVICE"]})") << true;
    // One entry that is not a string spoils the whole list: the valid GUID beside it is not
    // watched either.
    QTest::newRow("a number in the list") << QByteArray(R"({"RequiredGuids": ["DEVICE", 5]})") << false;
    QTest::newRow("no JSON") << QByteArray("RequiredGuids") << false;
    QTest::newRow("a list that is no array") << QByteArray(R"({"RequiredGuids": "DEVICE"})") << false;
}

void tst_TrendWatching::jsonRequest()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, watched);
    // QUuid::toString() writes the GUID with braces, the form the row's name speaks of. In the row
    // without the placeholder this changes nothing.
    json.replace("DEVICE", m_device.toString().toUtf8());
    CClientConversation *a = m_bed->login(QStringLiteral("alpha"));
    QVERIFY(a);
    a->send(jsonWatchMessage(json));
    if (!watched) {
        QTest::qWait(kQuietMs);
        QVERIFY(m_added->isEmpty());
        return;
    }
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_added->count(), 1, kWaitMs);
    // The JSON request names no period, and 1000 is used for it.
    QCOMPARE(m_added->first(), (QVariantList{m_device, 1000}));
    a->send(jsonWatchMessage(R"({"UnnecessaryGuids": [")" + m_device.toString().toUtf8() + R"("]})"));
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_removed->count(), 1, kWaitMs);
}

// The disconnect handling: a client that watched with the shortest period
// raises the period; the last one ends the polling.
void tst_TrendWatching::departedClientsWatchesEnd()
{
    CClientConversation *a = m_bed->login(QStringLiteral("alpha"));
    QVERIFY(a);
    a->send(createWatchTrendsMessage({{m_device, 5000}}, {}, {}));
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_added->count(), 1, kWaitMs);
    // Read while alpha is still the sole watcher; once beta watches too, onlyWatcher() would
    // return null.
    const QUuid alpha = onlyWatcher(m_device);
    QVERIFY(!alpha.isNull());
    CClientConversation *b = m_bed->login(QStringLiteral("beta"));
    QVERIFY(b);
    b->send(createWatchTrendsMessage({{m_device, 2000}}, {}, {}));
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_changed->count(), 1, kWaitMs);
    clearSpies();
    QUuid beta;
    // The test does not know the server's keys for its clients, so beta is found as the one that
    // is not alpha.
    for (const QUuid &watcher : m_bed->dispatcher->trends().trendWatchTable().find(m_device)->watchers.keys()) {
        if (watcher != alpha)
            beta = watcher;
    }
    const QString stopLine = QStringLiteral("Stop watching Trends. Device: ") + m_serialText;
    // The log may hold lines from earlier steps, so the count before is kept and compared, not an
    // absolute number.
    const int linesBefore = extendedLog().count(stopLine);

    // Called directly, so the request is already in the spy when the call returns and no wait is
    // needed.
    m_bed->dispatcher->trends().removeTrendWatcher(beta);
    QCOMPARE(m_changed->count(), 1);
    QCOMPARE(m_changed->first(), (QVariantList{m_device, 5000}));
    // Removing a watcher that has already gone changes nothing: the count stays at 1.
    m_bed->dispatcher->trends().removeTrendWatcher(beta);
    QCOMPARE(m_changed->count(), 1);
    // alpha was the last one, so this time the polling is removed and not changed.
    m_bed->dispatcher->trends().removeTrendWatcher(alpha);
    QCOMPARE(m_removed->count(), 1);
    QVERIFY(!trendsWatched(m_device));
    // Leaving is not journaled as a stop.
    QCOMPARE(extendedLog().count(stopLine), linesBefore);
}

// The watch outlives its device in the table. When the watcher leaves, the polling must still be
// removed, although there is no device left whose state could be updated.
void tst_TrendWatching::departedClientOfDeletedDevice()
{
    CClientConversation *a = m_bed->login(QStringLiteral("alpha"));
    QVERIFY(a);
    a->send(createWatchTrendsMessage({{m_device, 3000}}, {}, {}));
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_added->count(), 1, kWaitMs);
    const QUuid alpha = onlyWatcher(m_device);
    {
        QWriteLocker locker(CServerSharedDataStorage::lock());
        // The pointer is fetched before the removal, after which the system no longer finds the
        // device. The test then deletes the object itself.
        COXTDevice *device = CDeviceTestBed::system()->device(m_device);
        CDeviceTestBed::system()->removeDevice(m_device);
        delete device;
    }
    m_bed->dispatcher->trends().removeTrendWatcher(alpha);
    QCOMPARE(m_removed->count(), 1);
    QVERIFY(m_bed->dispatcher->trends().trendWatchTable().find(m_device)->watchers.isEmpty());
}

// Through the real disconnect: the shortest watcher leaves, then the last.
void tst_TrendWatching::disconnectingClientsEndTheirWatches()
{
    CClientConversation *a = m_bed->login(QStringLiteral("alpha"));
    CClientConversation *b = m_bed->login(QStringLiteral("beta"));
    QVERIFY(a && b);
    a->send(createWatchTrendsMessage({{m_device, 5000}}, {}, {}));
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_added->count(), 1, kWaitMs);
    b->send(createWatchTrendsMessage({{m_device, 2000}}, {}, {}));
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_changed->count(), 1, kWaitMs);
    clearSpies();
    // The conversation leaves the bed's list before it is deleted, so that the bed is not left
    // with a dangling pointer.
    m_bed->clients.removeOne(b);
    delete b;
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_changed->count(), 1, kWaitMs);
    // The periods were 5000 and 2000; without beta's 2000 the shortest is 5000.
    QCOMPARE(m_changed->first(), (QVariantList{m_device, 5000}));
    QVERIFY(trendsWatched(m_device));
    m_bed->clients.removeOne(a);
    delete a;
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_removed->count(), 1, kWaitMs);
    QVERIFY(!trendsWatched(m_device));
}

// Replaces the bed by one with a single account, so that first() below can only be alpha. alpha is
// bound to the subdivision First while the device stands in Second, and the same message also
// names a device that does not exist.
void tst_TrendWatching::deviceOutsideScopeIsNotWatched()
{
    m_bed->stop();
    delete m_bed;
    m_bed = new CDeviceTestBed;
    QVERIFY(m_bed->start({makeRightsAccount(QStringLiteral("alpha"), {OperationBrowseTrends})}));
    const QUuid first = CDeviceTestBed::addSubdivision(QStringLiteral("First"));
    const QUuid second = CDeviceTestBed::addSubdivision(QStringLiteral("Second"));
    {
        // The scope is set before alpha logs in and sends its request.
        QWriteLocker locker(CServerSharedDataStorage::lock());
        CServerSharedDataStorage::instance()->accountHolder()->userDefinedAccounts().first()->setSubdivisionGuid(first);
    }
    m_device = CDeviceTestBed::addKvt80Device(DeviceTypeKvt80Model14, second, 5)->objectGuid();
    CClientConversation *a = m_bed->login(QStringLiteral("alpha"));
    QVERIFY(a);
    a->send(createWatchTrendsMessage({{m_device, 3000}, {QUuid::createUuid(), 3000}}, {}, {}));
    QTest::qWait(kQuietMs);
    QVERIFY(m_added->isEmpty());
    // A refused watch leaves no entry at all, unlike a watch that was taken and ended, whose empty
    // entry stays.
    QCOMPARE(m_bed->dispatcher->trends().trendWatchTable().count(), 0);
}

void tst_TrendWatching::deviceWithoutKvt80StateIsWatchedWithoutLine()
{
    COXTDevice *video = nullptr;
    {
        QWriteLocker locker(CServerSharedDataStorage::lock());
        video = new COXTDevice;
        video->setDeviceType(DeviceTypeVideoreg11);
        video->setSubDivisionGuid(CDeviceTestBed::topSubdivision()->objectGuid());
        video->afterDeserialize();
        CDeviceTestBed::system()->deviceHolder()->insertDevice(video);
    }
    const QUuid videoGuid = video->objectGuid();
    CClientConversation *a = m_bed->login(QStringLiteral("alpha"));
    QVERIFY(a);
    const QString startLine = QStringLiteral("Start watching Trends. Device: ");
    // Counts from before the request, since the log can already hold such lines.
    const int lines = extendedLog().count(startLine);
    const int deviceLines = extendedLog().count(startLine + m_serialText);
    a->send(createWatchTrendsMessage({{videoGuid, 3000}, {m_device, 4000}}, {}, {}));
    // The test waits for both requests and does not rely on their order.
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_added->count(), 2, kWaitMs);
    // Both are polled; only the KVT-80 device has texts for a line.
    QCOMPARE(extendedLog().count(startLine + m_serialText), deviceLines + 1);
    QVERIFY(extendedLog().count(startLine) >= lines + 1);
    // The video unit's polling is ended here by hand, so that it does not go on into the teardown.
    CKernelManager::instance()->slotRemoveDeviceTrendInterviewer(videoGuid);
}

void tst_TrendWatching::deviceTexts_data()
{
    QTest::addColumn<bool>("inSubdivision");
    QTest::addColumn<QStringList>("texts");
    // The subdivision's name follows the serial in brackets. Brigade code 7, set in init(), is
    // resolved to the brigade's trimmed name; work code 3 has no name and appears as <3>; what is
    // not set at all appears as a dash.
    QTest::newRow("with subdivision") << true << QStringList{"SERIAL [Top]", "Crew seven", "<3>", "-", "-", "-"};
    // Without a subdivision there is no list of brigades to look the code up in, so it appears as
    // <7>, and the brackets are missing.
    QTest::newRow("without subdivision") << false << QStringList{"SERIAL", "<7>", "<3>", "-", "-", "-"};
}

void tst_TrendWatching::deviceTexts()
{
    QFETCH(bool, inSubdivision);
    QFETCH(QStringList, texts);
    texts[0].replace(QStringLiteral("SERIAL"), m_serialText);
    {
        QWriteLocker locker(CServerSharedDataStorage::lock());
        COXTSubdivision *top = CDeviceTestBed::topSubdivision();
        top->setName(QStringLiteral("Top"));
        auto *brigade = new COXTBrigade;
        // The spaces around the name are deliberate: the expected text has none.
        brigade->setName(QStringLiteral(" Crew seven "));
        brigade->setCode(QStringLiteral("7"));
        top->insertBrigade(brigade);
        COXTDevice *device = CDeviceTestBed::system()->device(m_device);
        objectCast<COXTKVT80DeviceState>(device->deviceState())->setWorkCode(QStringLiteral("3"));
        if (!inSubdivision)
            device->setSubDivisionGuid(QUuid());
    }
    QString device, brigade, work, field, cluster, well;
    // The texts come back through the reference arguments. The return value is false when the
    // device was found and true when it was not, as the last check shows.
    QVERIFY(!m_bed->dispatcher->trends().deviceTexts(m_device, device, brigade, work, field, cluster, well));
    QCOMPARE((QStringList{device, brigade, work, field, cluster, well}), texts);
    QVERIFY(m_bed->dispatcher->trends().deviceTexts(QUuid::createUuid(), device, brigade, work, field, cluster, well));
}

QTEST_GUILESS_MAIN(tst_TrendWatching)
#include "tst_trendwatching.moc"
