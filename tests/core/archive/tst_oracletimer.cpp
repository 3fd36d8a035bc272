/*
 * Checks the timer that goes round the devices of the system and passes their pending archives to
 * the Oracle export. A round starts with collectDevicesForExport(), which queues the devices and
 * sets the interval; each tick then visits one of them, and a tick that finds the queue empty
 * starts the next round. The tests call the tick slot directly, so no real interval has to pass.
 * The devices live in a global shared storage, which init() fills with a new system before each
 * test, and startExport() has to run before a timer is built on the exporter.
 */
#include "eventwait.h"
#include <QFile>
#include <QReadWriteLock>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>
#include <memory>

#include "hangbound.h"
#include "archive/kvt80archivedata.h"
#include "archive/oracleconfig.h"
#include "archive/oracleexport.h"
#include "archive/oraclepool.h"
#include "archive/oraclerecordingconnector.h"
#include "archive/pendingarchivestorage.h"
#include "model/device.h"
#include "model/kvt80serialnumber.h"
#include "model/shareddatastorage.h"
#include "model/states.h"
#include "model/system.h"

using namespace OXTCore;

namespace {

COXTDevice *kvt80Device(quint16 serial, int type = DeviceTypeKvt80Model14)
{
    auto *device = new COXTDevice;
    device->setDeviceType(type);
    auto *state = COXTKVT80DeviceState::createDefault();
    auto *number = new COXTKVT80SerialNumber;
    number->setModel(14);
    number->setSerial(serial);
    state->setSerialNumber(number);
    device->setDeviceState(state);
    return device;
}

// The smallest archive that still leaves a trace: one channel and one code set but no data blocks.
// Exporting it makes the database see one ADDINTOLISTCODE call, which the tests wait for.
COXTKVT80ArchiveData *oneDay()
{
    auto *info = new COXTKVT80ArchiveDataChannelInfo;
    info->setId(0);
    info->setName("P");
    info->setDeviceChannelNumber(1);
    auto *codes = new COXTKVT80ArchiveDataCodesInfo;
    codes->setCodeValue(KVT80CodeBrigade, "1");
    auto *day = new COXTKVT80ArchiveDataDayItem;
    day->setDate(QDate(2024, 3, 5));
    day->addArchiveDataChannelInfo(info);
    day->addArchiveDataCodesInfo(codes);
    auto *archive = new COXTKVT80ArchiveData;
    archive->addArchiveDataDayItem(day);
    return archive;
}

} // namespace

class tst_OracleTimer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void interval_data();
    void interval();
    void disabledExportCollectsNothing();
    void visitsDevicesInReverseOrderAndRestarts();
    void zeroCheckTimeoutKeepsTimerStopped();
    void devicesAddedAndRemovedJoinAndLeaveAtTheNextRound();
    void deviceAddedWhileRunningIsExportedInTheNextRound();
    void handsArchiveWithSerialNumber();
    void deviceWithoutSerialDropsArchive();
    void smallExportCopyGoesOnOneTick();

private:
    bool startExport(const QByteArray &configuration);
    QList<QUuid> addDevices(int count);

    QTemporaryDir *m_dir = nullptr;
    std::unique_ptr<CDBOracleRecordingDatabase> m_database;
    // Created by startExport(). The timers in the tests hold a bare pointer to it; being local,
    // they are gone before cleanup() resets it.
    std::unique_ptr<COXTDatabaseOracle> m_exporter;
    QList<QUuid> m_taken;
};

void tst_OracleTimer::init()
{
    m_dir = new QTemporaryDir;
    m_database = std::make_unique<CDBOracleRecordingDatabase>();
    m_taken.clear();
    auto *system = COXTSystem::createDefault();
    CServerSharedDataStorage::instance()->setSystem(system);
}

void tst_OracleTimer::cleanup()
{
    // The exporter has to end before the database that its connectors use.
    m_exporter.reset();
    m_database.reset();
    setOracleConnectorFactory({});
    COXTConfigOracle::setFolder(QString());
    // The storage is a singleton and outlives the test, so the system is taken out of it here.
    CServerSharedDataStorage::instance()->setSystem(nullptr);
    delete m_dir;
}

// Writes the configuration and creates the exporter. A null array writes no file, which leaves the
// export disabled; the text {} writes a file without settings, which enables it with defaults.
// Returns false when the file cannot be opened or the start does not finish in time.
bool tst_OracleTimer::startExport(const QByteArray &configuration)
{
    if (!configuration.isNull()) {
        // The file object ends with this block, which closes and flushes it before the exporter
        // reads the configuration.
        QFile file(m_dir->filePath(QStringLiteral("ConfigurationOracle")));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(configuration);
    }
    COXTConfigOracle::setFolder(m_dir->path());
    setOracleConnectorFactory(m_database->factory());
    m_exporter = std::make_unique<COXTDatabaseOracle>();
    // A disabled exporter has nothing to wait for. Otherwise the requests made at start have to be
    // answered first.
    return !m_exporter->enabled() || OXTTest::waitFor([this] { return m_exporter->waiterCount() == 0; }, OXTTest::kHangMs);
}

QList<QUuid> tst_OracleTimer::addDevices(int count)
{
    COXTDeviceHolder *holder = CServerSharedDataStorage::instance()->system()->deviceHolder();
    for (int i = 0; i < count; ++i)
        holder->insertDevice(kvt80Device(quint16(0x100 + i)));
    // Returns the keys of the whole holder in its own order, not in the order of insertion. The
    // tests derive the expected order of visits from this list.
    return holder->devices().keys();
}

void tst_OracleTimer::interval_data()
{
    QTest::addColumn<int>("checkTimeout");
    QTest::addColumn<int>("devices");
    QTest::addColumn<int>("interval");
    // The check timeout in minutes is shared out among the devices, so that one round takes that
    // long: 2 * 60000 / 4 = 30000 ms.
    QTest::newRow("4 devices in 2 minutes") << 2 << 4 << 30000;
    QTest::newRow("3 devices in 1 minute") << 1 << 3 << 20000;
    // The largest whole number of minutes that fits for one device: 35791 * 60000 = 2147460000,
    // just below the limit of 2147483647. The next row would be 3932100000, so it is capped and
    // must not wrap to a negative interval.
    QTest::newRow("35791 minutes") << 35791 << 1 << 2147460000;
    QTest::newRow("beyond 32 bits is capped") << 65535 << 1 << std::numeric_limits<int>::max();
}

void tst_OracleTimer::interval()
{
    QFETCH(int, checkTimeout);
    QFETCH(int, devices);
    QFETCH(int, interval);
    QCOMPARE(COXTDBOracleTimer::intervalFor(quint16(checkTimeout), devices), interval);
}

void tst_OracleTimer::disabledExportCollectsNothing()
{
    // The null array means no configuration file, hence a disabled export.
    QVERIFY(startExport(QByteArray()));
    addDevices(2);
    COXTDBOracleTimer timer(m_exporter.get());
    timer.collectDevicesForExport();
    QCOMPARE(timer.queuedDeviceCount(), 0);
    QVERIFY(!timer.timer()->isActive());
}

void tst_OracleTimer::visitsDevicesInReverseOrderAndRestarts()
{
    QVERIFY(startExport("{\"checkTimeout\": 2}"));
    const QList<QUuid> devices = addDevices(4);
    COXTDBOracleTimer timer(m_exporter.get());
    timer.setPendingTaker([this](const QUuid &guid) -> COXTBaseArchiveData * {
        m_taken.append(guid);
        // No archive pending for the device. The visit still counts and the round goes on.
        return nullptr;
    });
    timer.collectDevicesForExport();
    QCOMPARE(timer.timer()->interval(), 30000);
    QVERIFY(timer.timer()->isActive());
    for (int i = 0; i < 4; ++i)
        timer.slotOracleTimerTimeout();
    // Devices are taken from the end of the queue, so the last key is visited first.
    QCOMPARE(m_taken, QList<QUuid>({devices.at(3), devices.at(2), devices.at(1), devices.at(0)}));
    // The pass is over: the next tick collects again, restarts and visits
    // the first device of the new pass.
    timer.slotOracleTimerTimeout();
    QCOMPARE(m_taken.size(), 5);
    QCOMPARE(m_taken.last(), devices.at(3));
    // Four devices were collected again and one of them was visited in the same tick, which leaves
    // 3.
    QCOMPARE(timer.queuedDeviceCount(), 3);
    QVERIFY(timer.timer()->isActive());
}

void tst_OracleTimer::zeroCheckTimeoutKeepsTimerStopped()
{
    // Without a checkTimeout the value is 0. The devices are still collected, but no interval can
    // be formed from it and the timer is not started.
    QVERIFY(startExport("{}"));
    addDevices(2);
    COXTDBOracleTimer timer(m_exporter.get());
    timer.collectDevicesForExport();
    QCOMPARE(timer.queuedDeviceCount(), 2);
    QVERIFY(!timer.timer()->isActive());
}

// A project that starts without devices still has its rounds; a device added
// while the service runs is visited in the round after it appeared, one
// removed is not visited any more.
void tst_OracleTimer::devicesAddedAndRemovedJoinAndLeaveAtTheNextRound()
{
    QVERIFY(startExport("{\"checkTimeout\": 1}"));
    COXTDBOracleTimer timer(m_exporter.get());
    timer.setPendingTaker([this](const QUuid &guid) -> COXTBaseArchiveData * {
        m_taken.append(guid);
        return nullptr;
    });
    timer.collectDevicesForExport();
    QVERIFY(timer.timer()->isActive());
    // An empty system counts like one device, so the timer keeps ticking at the full minute and
    // can notice devices that appear later.
    QCOMPARE(timer.timer()->interval(), 60000);
    const QList<QUuid> devices = addDevices(2);
    // The tick that collects them visits the first of them as well.
    timer.slotOracleTimerTimeout();
    QCOMPARE(timer.queuedDeviceCount(), 1);
    // Collecting two devices halves the interval, 60000 / 2 = 30000.
    QCOMPARE(timer.timer()->interval(), 30000);
    QCOMPARE(m_taken, QList<QUuid>{devices.at(1)});
    timer.slotOracleTimerTimeout();
    QCOMPARE(m_taken.size(), 2);
    // takeDevice() removes the device from the holder and leaves it to the caller, who deletes it.
    // The queue is empty at this point, so the next tick collects from what remains.
    delete CServerSharedDataStorage::instance()->system()->deviceHolder()->takeDevice(devices.first());
    timer.slotOracleTimerTimeout();
    QCOMPARE(timer.queuedDeviceCount(), 0);
    QCOMPARE(timer.timer()->interval(), 60000);
    // mid(2) skips the two visits of the previous round; what is left is the one device still
    // there.
    QCOMPARE(m_taken.mid(2), QList<QUuid>{devices.at(1)});
    QVERIFY(timer.timer()->isActive());
}

// A service running without devices: the one added meanwhile has its data
// in the export on the next tick, the first of the round after it appeared.
void tst_OracleTimer::deviceAddedWhileRunningIsExportedInTheNextRound()
{
    QVERIFY(startExport("{\"checkTimeout\": 1}"));
    COXTDBOracleTimer timer(m_exporter.get());
    timer.setPendingTaker([this](const QUuid &guid) -> COXTBaseArchiveData * {
        m_taken.append(guid);
        // A new archive for each call, as the timer takes it over.
        return oneDay();
    });
    timer.collectDevicesForExport();
    QVERIFY(timer.timer()->isActive());
    // The round without devices: its tick finds none.
    timer.slotOracleTimerTimeout();
    // An empty round must not call the taker at all.
    QVERIFY(m_taken.isEmpty());
    const QUuid added = addDevices(1).first();
    timer.slotOracleTimerTimeout();
    QCOMPARE(m_taken, QList<QUuid>{added});
    // The request runs on a pool thread, so the call shows up some time after the tick. Taking the
    // first statement below is valid because of this wait.
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_database->count(QStringLiteral("CALL ADDINTOLISTCODE(")), 1, OXTTest::kHangMs);
    const auto call = m_database->statementsStartingWith(QStringLiteral("CALL ADDINTOLISTCODE(")).first();
    auto *state = objectCast<COXTKVT80DeviceState>(
        CServerSharedDataStorage::instance()->system()->device(added)->deviceState());
    // The first bind is the serial number in hex, which ties the exported data to the very device
    // that was added.
    QCOMPARE(call.binds.first().value.toString(), QString::fromLatin1(state->serialNumber()->toByteArray().toHex()));
}

void tst_OracleTimer::handsArchiveWithSerialNumber()
{
    QVERIFY(startExport("{\"checkTimeout\": 1}"));
    const QList<QUuid> devices = addDevices(1);
    COXTDBOracleTimer timer(m_exporter.get());
    timer.setPendingTaker([](const QUuid &) -> COXTBaseArchiveData * { return oneDay(); });
    timer.collectDevicesForExport();
    timer.slotOracleTimerTimeout();
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_database->count(QStringLiteral("CALL ADDINTOLISTCODE(")), 1, OXTTest::kHangMs);
    const auto call = m_database->statementsStartingWith(QStringLiteral("CALL ADDINTOLISTCODE(")).first();
    auto *state = objectCast<COXTKVT80DeviceState>(
        CServerSharedDataStorage::instance()->system()->device(devices.first())->deviceState());
    QCOMPARE(call.binds.first().value.toString(), QString::fromLatin1(state->serialNumber()->toByteArray().toHex()));
    // 16 hex digits, that is a serial number of 8 bytes.
    QCOMPARE(call.binds.first().value.toString().size(), 16);
}

void tst_OracleTimer::deviceWithoutSerialDropsArchive()
{
    QVERIFY(startExport("{\"checkTimeout\": 1}"));
    // Has a device type but no state, and so no serial number under which its data could be
    // stored.
    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeKvt80Model14);
    CServerSharedDataStorage::instance()->system()->deviceHolder()->insertDevice(device);
    COXTDBOracleTimer timer(m_exporter.get());
    int taken = 0;
    timer.setPendingTaker([&taken](const QUuid &) -> COXTBaseArchiveData * {
        ++taken;
        return oneDay();
    });
    timer.collectDevicesForExport();
    timer.slotOracleTimerTimeout();
    // The archive is taken out of the pending storage before the missing serial number matters, so
    // it is given up and not kept for a later round.
    QCOMPARE(taken, 1);
    // Leaves time for a request to reach the database if one had been sent; without it the zero
    // count below would prove little.
    QTest::qWait(50);
    QCOMPARE(m_exporter->queuedDayCount(), 0);
    QCOMPARE(m_database->count(QStringLiteral("CALL")), 0);
}

// The timer as the service runs it, with its own taker: a device whose
// export copy holds fewer than countBlocks blocks, and which has been
// exported before, still reaches the export on its tick.
void tst_OracleTimer::smallExportCopyGoesOnOneTick()
{
    QVERIFY(startExport("{\"checkTimeout\": 1, \"countBlocks\": 1000}"));
    const QUuid device = addDevices(1).first();
    // A device exported just now, so neither its age nor the size of the copy gives a reason to
    // send it.
    CServerSharedDataStorage::instance()->system()->device(device)->setLastDtSendArchiveToOracle(
        QDateTime::currentDateTime());
    // Drops whatever an earlier user of the singleton left behind, so that the copy inserted below
    // is its only entry.
    COXTKVT80PendingArchiveStorage::destroyInstance();
    COXTKVT80PendingArchiveStorage *pending = COXTKVT80PendingArchiveStorage::instance();
    COXTKVT80ArchiveData *copy = oneDay();
    copy->setDeviceGuid(device);
    pending->pendingForExport().insert(device, copy);
    // No setPendingTaker() here: the built-in taker, which reads the pending storage, is what is
    // being tested.
    COXTDBOracleTimer timer(m_exporter.get());
    timer.collectDevicesForExport();
    timer.slotOracleTimerTimeout();
    // The copy leaves the storage during the tick itself, so no waiting is needed before this
    // check.
    QVERIFY(pending->pendingForExport().isEmpty());
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_database->count(QStringLiteral("CALL ADDINTOLISTCODE(")), 1, OXTTest::kHangMs);
    COXTKVT80PendingArchiveStorage::destroyInstance();
}

QTEST_GUILESS_MAIN(tst_OracleTimer)
#include "tst_oracletimer.moc"
