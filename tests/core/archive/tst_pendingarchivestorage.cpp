/*
 * Checks when the storage of pending archive copies gives one up, once for the database and once
 * for export. Each test starts from a new system with one device and a new storage whose export
 * settings are read from the fixture's fields. A test fills a pending copy through addBlocks(),
 * asks the storage for it, and then looks at the result, at the pending maps and at the send times
 * kept on the device. A copy that is handed over belongs to the test, which holds it in a
 * QScopedPointer.
 */
#include <QtTest>

#include "archive/archivedatablock.h"
#include "archive/kvt80archivedata.h"
#include "archive/pendingarchivestorage.h"
#include "model/device.h"
#include "model/shareddatastorage.h"
#include "model/system.h"

using namespace OXTCore;

class tst_pendingarchivestorage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void pendingObjectsAreCreated();
    void databaseAtThreshold_data();
    void databaseAtThreshold();
    void databaseAtRealSize();
    void firstExportAtOnce();
    void exportByBlockCount();
    void inactiveExportDiscards();
    void takeWithoutCopy();
    void lockIsRecursive();

private:
    COXTDevice *device() const;
    static void addBlocks(COXTKVT80ArchiveData *data, int count);

    QUuid m_deviceGuid;
    // The sinks set in init() read this and m_countBlocks at the time of the call, so a test can
    // change them after the storage is set up.
    bool m_exportActive = true;
    quint32 m_countBlocks = 3;
};

void tst_pendingarchivestorage::init()
{
    COXTSystem *system = COXTSystem::createDefault();
    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeKvt80Model14);
    device->afterDeserialize();
    m_deviceGuid = device->objectGuid();
    system->deviceHolder()->insertDevice(device);
    CServerSharedDataStorage::instance()->setSystem(system);
    // Drops an instance left from before, so that a threshold changed by one test or copies still
    // pending cannot reach the next.
    COXTKVT80PendingArchiveStorage::destroyInstance();
    m_exportActive = true;
    m_countBlocks = 3;
    COXTKVT80PendingArchiveStorage::SSinks sinks;
    sinks.exportActive = [this] { return m_exportActive; };
    sinks.exportCountBlocks = [this] { return m_countBlocks; };
    COXTKVT80PendingArchiveStorage::instance()->setSinks(sinks);
}

void tst_pendingarchivestorage::cleanup()
{
    COXTKVT80PendingArchiveStorage::destroyInstance();
    CServerSharedDataStorage::destroyInstance();
}

// Looks the device up by its guid in the shared system on each call, so the checks see the send
// times on the object held there.
COXTDevice *tst_pendingarchivestorage::device() const
{
    return CServerSharedDataStorage::instance()->system()->deviceHolder()->device(m_deviceGuid);
}

// Finds or makes one fixed day with one stream and appends to it, so repeated calls add up in the
// same stream. Calling it with 2 and then with 1 leaves three blocks, indexed 1, 2 and 3.
void tst_pendingarchivestorage::addBlocks(COXTKVT80ArchiveData *data, int count)
{
    auto *day = data->getDayItem(QDate(2024, 3, 15));
    if (!day) {
        day = new COXTKVT80ArchiveDataDayItem;
        day->setDate(QDate(2024, 3, 15));
        data->addArchiveDataDayItem(day);
    }
    auto *stream = day->stream(1);
    if (!stream) {
        stream = new COXTKVT80ArchiveDataStream;
        stream->setIndex(1);
        day->addArchiveDataStream(stream);
    }
    for (int i = 0; i < count; ++i) {
        auto *block = new COXTKVT80Model14ArchiveEventDataBlock;
        // The count is read before the block is added, so the first block gets index 1 and
        // numbering goes on across calls.
        block->setIndex(quint64(stream->blockCount()) + 1);
        stream->addArchiveDataBlock(block);
    }
}

void tst_pendingarchivestorage::pendingObjectsAreCreated()
{
    COXTKVT80PendingArchiveStorage *store = COXTKVT80PendingArchiveStorage::instance();
    QCOMPARE(store->databaseThreshold(), 409600u);
    COXTKVT80ArchiveData *data = store->pendingDatabaseData(m_deviceGuid);
    QVERIFY(data);
    QCOMPARE(data->deviceGuid(), m_deviceGuid);
    QCOMPARE(data->type(), 0);
    QCOMPARE(data->sourceType(), 0);
    QCOMPARE(store->pendingDatabaseData(m_deviceGuid), data);
    // The same guid has separate copies for the database and for export; taking or filling one
    // must not touch the other.
    QVERIFY(store->pendingExportData(m_deviceGuid) != data);
}

// The threshold is compared with the serialised size; a small threshold and
// one just above the data's size stand for 409 600 against 409 599 bytes.
void tst_pendingarchivestorage::databaseAtThreshold_data()
{
    QTest::addColumn<int>("delta");
    QTest::addColumn<bool>("handedOver");
    QTest::newRow("size = threshold") << 0 << true;
    QTest::newRow("size = threshold - 1") << 1 << false;
}

void tst_pendingarchivestorage::databaseAtThreshold()
{
    QFETCH(int, delta);
    QFETCH(bool, handedOver);
    COXTKVT80PendingArchiveStorage *store = COXTKVT80PendingArchiveStorage::instance();
    COXTKVT80ArchiveData *data = store->pendingDatabaseData(m_deviceGuid);
    addBlocks(data, 4);
    // The threshold is set from the measured size, so the test does not depend on how many bytes a
    // block takes. With delta 0 the size equals the threshold and is enough; with delta 1 it is
    // one byte short.
    store->setDatabaseThreshold(quint32(data->dataSize() + delta));
    QScopedPointer<COXTBaseArchiveData> taken(store->takeReadyForDatabase(m_deviceGuid));
    QCOMPARE(bool(taken), handedOver);
    QCOMPARE(device()->lastDtSendArchiveToSQLite().isValid(), handedOver);
    // A copy handed over leaves the pending map, and one refused must stay there to go on growing.
    QCOMPARE(store->pendingForDatabase().contains(m_deviceGuid), !handedOver);
}

void tst_pendingarchivestorage::databaseAtRealSize()
{
    COXTKVT80PendingArchiveStorage *store = COXTKVT80PendingArchiveStorage::instance();
    COXTKVT80ArchiveData *data = store->pendingDatabaseData(m_deviceGuid);
    addBlocks(data, 1);
    const qint64 one = data->dataSize();
    addBlocks(data, 1);
    const qint64 perBlock = data->dataSize() - one;
    QVERIFY(perBlock > 0);
    // Jumps close to the threshold in one step, stopping about two blocks short so the loop below
    // does the rest. If two blocks took 100 bytes and each further one 40, 409500 / 40 gives
    // 10237, less 2 is 10235, and the size becomes 409500; the loop then adds two blocks and stops
    // at 409580.
    addBlocks(data, int((409600 - data->dataSize()) / perBlock) - 2);
    // Just below the threshold the copy stays; the block that reaches it hands it over.
    while (data->dataSize() + perBlock < 409600) {
        addBlocks(data, 1);
        QVERIFY(!store->takeReadyForDatabase(m_deviceGuid));
    }
    QVERIFY(data->dataSize() < 409600);
    QVERIFY(!store->takeReadyForDatabase(m_deviceGuid));
    addBlocks(data, 1);
    QScopedPointer<COXTBaseArchiveData> taken(store->takeReadyForDatabase(m_deviceGuid));
    QVERIFY(taken);
    QVERIFY(taken->dataSize() >= 409600);
    QVERIFY(device()->lastDtSendArchiveToSQLite().isValid());
}

void tst_pendingarchivestorage::firstExportAtOnce()
{
    COXTKVT80PendingArchiveStorage *store = COXTKVT80PendingArchiveStorage::instance();
    // One block is below the limit of 3, so only the missing export time on the new device can
    // make the copy ready.
    addBlocks(store->pendingExportData(m_deviceGuid), 1);
    QScopedPointer<COXTBaseArchiveData> taken(store->takeReadyForExport(m_deviceGuid));
    QVERIFY(taken);
    QVERIFY(device()->lastDtSendArchiveToOracle().isValid());
}

void tst_pendingarchivestorage::exportByBlockCount()
{
    COXTKVT80PendingArchiveStorage *store = COXTKVT80PendingArchiveStorage::instance();
    const QDateTime stamp(QDate(2024, 1, 1), QTime(0, 0));
    // With a valid export time the first-export rule no longer applies, which leaves the block
    // count alone to decide.
    device()->setLastDtSendArchiveToOracle(stamp);
    COXTKVT80ArchiveData *data = store->pendingExportData(m_deviceGuid);
    addBlocks(data, 2);
    QVERIFY(!store->takeReadyForExport(m_deviceGuid));
    addBlocks(data, 1);
    QCOMPARE(COXTKVT80PendingArchiveStorage::countBlocks(*data), 3);
    QScopedPointer<COXTBaseArchiveData> taken(store->takeReadyForExport(m_deviceGuid));
    // The pointers are compared, not the contents: the storage gives out the pending object
    // itself. The cast is there because QCOMPARE wants both sides of one type.
    QCOMPARE(taken.data(), static_cast<COXTBaseArchiveData *>(data));
    QCOMPARE(device()->lastDtSendArchiveToOracle(), stamp);
}

void tst_pendingarchivestorage::inactiveExportDiscards()
{
    m_exportActive = false;
    COXTKVT80PendingArchiveStorage *store = COXTKVT80PendingArchiveStorage::instance();
    // Five blocks and no earlier export would each be enough for a hand-over, so the null result
    // can only come from the inactive export. The copy is dropped rather than kept for later.
    addBlocks(store->pendingExportData(m_deviceGuid), 5);
    QVERIFY(!store->takeReadyForExport(m_deviceGuid));
    QVERIFY(!store->pendingForExport().contains(m_deviceGuid));
    QVERIFY(!device()->lastDtSendArchiveToOracle().isValid());
}

void tst_pendingarchivestorage::takeWithoutCopy()
{
    COXTKVT80PendingArchiveStorage *store = COXTKVT80PendingArchiveStorage::instance();
    // Taking for a device with nothing pending gives null and must not create an entry on the way,
    // unlike pendingExportData().
    QVERIFY(!store->take(m_deviceGuid));
    QVERIFY(store->pendingForExport().isEmpty());
    COXTKVT80ArchiveData *data = store->pendingExportData(m_deviceGuid);
    QScopedPointer<COXTBaseArchiveData> taken(store->take(m_deviceGuid));
    QCOMPARE(taken.data(), static_cast<COXTBaseArchiveData *>(data));
}

void tst_pendingarchivestorage::lockIsRecursive()
{
    QReadWriteLock *lock = COXTKVT80PendingArchiveStorage::lockIfAlive();
    QVERIFY(lock);
    QCOMPARE(COXTKVT80PendingArchiveStorage::lockIfAlive(), lock);
    lock->lockForWrite();
    // A non-recursive lock would refuse this second write lock from the same thread. Trying it
    // makes the test fail in that case instead of blocking forever, and each successful lock needs
    // its own unlock.
    QVERIFY(lock->tryLockForWrite());
    lock->unlock();
    lock->unlock();
}

QTEST_GUILESS_MAIN(tst_pendingarchivestorage)
#include "tst_pendingarchivestorage.moc"
