/*
 * Feeds hand-made answers of a portable memory unit to the response analyzer and checks the
 * effects: the archive state, the change messages, the planned follow-up kernels and the archive
 * data waiting for the database. init builds a new device and archive state and places them in
 * process-wide singletons, which cleanup destroys again, so no test sees another's state. Each
 * test calls run with one task and one answer, then looks at the returned messages and at the
 * members that run and init have filled.
 */
#include <QtTest>

#include <QTemporaryDir>

#include "model/archivestate.h"
#include "archive/kvt80archivedata.h"
#include "kernels/kerneltask.h"
#include "kernels/memoryunitresponceanalyzer.h"
#include "archive/pendingarchivestorage.h"
#include "kvt80model7records.h"
#include "model/archivestateholder.h"
#include "model/changeinfo.h"
#include "model/device.h"
#include "model/kvt80serialnumber.h"
#include "model/message.h"
#include "model/serversettings.h"
#include "model/shareddatastorage.h"
#include "model/states.h"
#include "model/system.h"

using namespace OXTCore;
using namespace Model7Records;

class tst_memoryunitresponceanalyzer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void bounds_data();
    void bounds();
    void finishZeroKeepsState();
    void largeUnitPlansThousand();
    void sectorDecodedIntoDatabaseCopyOnly();
    void emptySectorMarksRead();
    void clearedPlansEverythingAgain();
    void version();

private:
    QList<COXTMessage *> run(CKernelTask *task, const QByteArray &data,
                             COXTPortableMemoryUnitResponceAnalyzer *analyzer = nullptr);
    COXTChangeInfo *change(const QList<COXTMessage *> &messages, int classId, int id) const;

    QTemporaryDir m_dataDir;
    // Set anew by init, which hands the device to the system's device holder; cleanup does not
    // delete it directly.
    COXTDevice *m_device = nullptr;
    COXTKVT80Model7ArchiveState *m_archive = nullptr;
    QVector<CKernelResponce *> m_responces;
    QList<COXTMessage *> m_messages;
    // Archive data passed to the database sink; the fixture owns it and frees it in cleanup.
    QList<COXTBaseArchiveData *> m_stored;
    // Follow-up kernels of the latest run only; the next run replaces them.
    QList<SFollowUpKernel> m_followUps;
};

void tst_memoryunitresponceanalyzer::initTestCase()
{
    // Set once before the first init, so that code reading the variable later gets a folder that
    // is removed together with the test object.
    qputenv("OXT_DATA_DIR", m_dataDir.path().toUtf8());
}

void tst_memoryunitresponceanalyzer::init()
{
    COXTSystem *system = COXTSystem::createDefault();
    m_device = new COXTDevice;
    m_device->setDeviceType(DeviceTypePortableMemoryUnit);
    m_device->afterDeserialize();
    m_device->setArchiveStateGuid(QUuid::createUuid());
    auto *state = objectCast<COXTKVT80DeviceState>(m_device->deviceState());
    // If this check fails, Qt Test skips the test function, so the tests may use the device state
    // without checking it again.
    QVERIFY(state && state->serialNumber());
    system->deviceHolder()->insertDevice(m_device);
    CServerSharedDataStorage::instance()->setSystem(system);
    CServerSharedDataStorage::instance()->setServerSettings(new COXTServerSettings);
    auto *holder = new COXTArchiveStateHolder;
    m_archive = new COXTKVT80Model7ArchiveState;
    // The archive state is filed under the same GUID that the device was given above; this is the
    // only tie between the two.
    holder->insertArchiveState(m_device->archiveStateGuid(), m_archive);
    CServerSharedDataStorage::instance()->setArchiveStateHolder(holder);
    COXTKVT80PendingArchiveStorage::SSinks sinks;
    // Both data sinks take ownership: this one keeps the object for cleanup, the export one
    // deletes it at once.
    sinks.toDatabase = [this](COXTBaseArchiveData *data) { m_stored.append(data); };
    sinks.toExport = [](COXTBaseArchiveData *data, const QString &, int) { delete data; };
    // With export reported as active, an empty export queue in the sector test cannot be explained
    // by export being switched off.
    sinks.exportActive = [] { return true; };
    sinks.exportCountBlocks = [] { return quint32(1); };
    COXTKVT80PendingArchiveStorage::instance()->setSinks(sinks);
}

void tst_memoryunitresponceanalyzer::cleanup()
{
    qDeleteAll(m_responces);
    m_responces.clear();
    qDeleteAll(m_messages);
    m_messages.clear();
    qDeleteAll(m_stored);
    m_stored.clear();
    COXTKVT80PendingArchiveStorage::destroyInstance();
    CServerSharedDataStorage::destroyInstance();
}

// Wraps the bytes in one successful response and analyzes it. The previous response is deleted
// first, so only the new answer is seen. Without a given analyzer a new one is made for the
// device's GUID, and its follow-ups are copied out before it goes out of scope. The returned
// messages stay owned by the fixture until cleanup, so callers must not delete them.
QList<COXTMessage *> tst_memoryunitresponceanalyzer::run(CKernelTask *task, const QByteArray &data,
                                                         COXTPortableMemoryUnitResponceAnalyzer *given)
{
    qDeleteAll(m_responces);
    m_responces.clear();
    auto *responce = new CKernelResponce(task);
    responce->setSuccess(true);
    responce->setData(data);
    m_responces.append(responce);
    COXTPortableMemoryUnitResponceAnalyzer own(m_device->objectGuid());
    COXTPortableMemoryUnitResponceAnalyzer *analyzer = given ? given : &own;
    const QList<COXTMessage *> messages = analyzer->analyzeResponces(m_responces);
    m_followUps = analyzer->followUpKernels();
    m_messages += messages;
    return messages;
}

// Searches all objects of all messages for a change info with this class id and field id, the
// latter compared with offset(). Returns nullptr when there is none, which tests use to show that
// a change was not reported. The result is valid only as long as the messages are.
COXTChangeInfo *tst_memoryunitresponceanalyzer::change(const QList<COXTMessage *> &messages, int classId,
                                                       int id) const
{
    for (COXTMessage *message : messages) {
        for (COXTObject *object : message->objects()) {
            auto *info = objectCast<COXTChangeInfo>(object);
            if (info && info->declaringClassId() == classId && info->offset() == id)
                return info;
        }
    }
    return nullptr;
}

void tst_memoryunitresponceanalyzer::bounds_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<quint32>("finish");
    // The finish sector is in the last two bytes, low byte first: 05 00 is 5, and 80 01 is 0x0180
    // = 384.
    QTest::newRow("5") << QByteArray::fromHex("00000500") << 5u;
    QTest::newRow("384") << QByteArray::fromHex("00008001") << 384u;
}

void tst_memoryunitresponceanalyzer::bounds()
{
    QFETCH(QByteArray, answer);
    QFETCH(quint32, finish);
    const QList<COXTMessage *> messages = run(CKernelTask::createGetMemoryBoundsTask(), answer);
    QCOMPARE(m_archive->currentSector(), finish);
    QCOMPARE(m_archive->sectorSize(), 512u);
    QVERIFY(change(messages, 55, 52));
    QVERIFY(change(messages, 50, 28));
    // Sectors are planned from the newest down, so the first argument equals the finish sector.
    // Both ends are included: a finish of 5 gives six sectors, 5 to 0, in a single kernel.
    QCOMPARE(m_followUps.first().kind, MemorySectorsRead);
    QCOMPARE(m_followUps.first().arguments.first().toUInt(), finish);
    if (finish == 5) {
        QCOMPARE(m_followUps.size(), 1);
        QCOMPARE(m_followUps.first().arguments, QList<QVariant>({5u, 4u, 3u, 2u, 1u, 0u}));
    }
}

// A finish of 0 does not overwrite the known current sector: 2 stays, no change is reported, and
// sectors 2, 1 and 0 are still planned. An answer of three bytes plans nothing.
void tst_memoryunitresponceanalyzer::finishZeroKeepsState()
{
    m_archive->setCurrentSector(2);
    const QList<COXTMessage *> messages = run(CKernelTask::createGetMemoryBoundsTask(), QByteArray::fromHex("0000 0000"));
    QCOMPARE(m_archive->currentSector(), 2u);
    QVERIFY(!change(messages, 55, 52));
    QCOMPARE(m_followUps.size(), 1);
    QCOMPARE(m_followUps.first().arguments, QList<QVariant>({2u, 1u, 0u}));
    run(CKernelTask::createGetMemoryBoundsTask(), QByteArray::fromHex("000000"));
    QVERIFY(m_followUps.isEmpty()); // a short answer is ignored
}

void tst_memoryunitresponceanalyzer::largeUnitPlansThousand()
{
    // dc 05 is 0x05DC = 1500. The plan stops at 1000 sectors, split into 10 kernels of 100: it
    // runs from 1500 down to 501 and leaves 500 to 0 out.
    run(CKernelTask::createGetMemoryBoundsTask(), QByteArray::fromHex("0000 dc05")); // 1500
    QCOMPARE(m_followUps.size(), 10);
    QCOMPARE(m_followUps.first().arguments.first().toUInt(), 1500u);
    QCOMPARE(m_followUps.last().arguments.last().toUInt(), 501u);
    for (const SFollowUpKernel &kernel : m_followUps)
        QCOMPARE(kernel.arguments.size(), 100);
}

void tst_memoryunitresponceanalyzer::sectorDecodedIntoDatabaseCopyOnly()
{
    m_archive->setCurrentSector(5);
    const QDateTime t(QDate(2024, 2, 3), QTime(4, 5, 6));
    // Two records one second apart on the same day, so both must end up as blocks of one stream.
    const QByteArray sector = channelRecord(t, {1, 2}, {1, 2}) + channelRecord(t.addSecs(1), {3, 4}, {1, 2});
    run(CKernelTask::createReadMemorySectorTask(3u), sector);
    QVERIFY(m_archive->isSectorReaded(3));
    // Once decoded, a sector below the current one is marked as read and its raw data is not kept
    // in the archive state.
    QVERIFY(!m_archive->archiveSector(3));
    COXTKVT80PendingArchiveStorage *store = COXTKVT80PendingArchiveStorage::instance();
    // The decoded data is still in the pending storage, under the device's GUID, so it is read
    // there and not from m_stored.
    auto *data = objectCast<COXTKVT80ArchiveData>(store->pendingForDatabase().value(m_device->objectGuid()));
    QVERIFY(data);
    QCOMPARE(data->getDayItem(t.date())->streams().first()->blockCount(), 2);
    QVERIFY(!store->pendingForExport().value(m_device->objectGuid()));

    // The last filled sector is kept and not marked.
    run(CKernelTask::createReadMemorySectorTask(5u), sector);
    // Sector 5 equals the current sector, while sector 3 lay below it; the same bytes are
    // therefore treated the opposite way.
    QVERIFY(!m_archive->isSectorReaded(5));
    QVERIFY(m_archive->archiveSector(5));
}

void tst_memoryunitresponceanalyzer::emptySectorMarksRead()
{
    m_archive->setCurrentSector(5);
    // An answer without data still counts as a finished read for sector 4, which lies below the
    // current sector 5.
    run(CKernelTask::createReadMemorySectorTask(4u), QByteArray());
    QVERIFY(m_archive->isSectorReaded(4));
}

void tst_memoryunitresponceanalyzer::clearedPlansEverythingAgain()
{
    m_archive->setCurrentSector(3);
    m_archive->setReadedSectorsMap({QPoint(0, 2)});
    const QList<COXTMessage *> messages = run(CKernelTask::createClearMemoryTask(), QByteArray());
    QVERIFY(m_archive->readedSectorsMap().isEmpty());
    QCOMPARE(m_archive->currentSector(), 0u);
    QVERIFY(change(messages, 55, 52));
    QVERIFY(change(messages, 50, 36));
    // After the clear no sector is marked as read and the current sector is 0, so a finish of 3
    // plans all four sectors, 3 to 0.
    run(CKernelTask::createGetMemoryBoundsTask(), QByteArray::fromHex("0000 0300"));
    QCOMPARE(m_followUps.first().arguments, QList<QVariant>({3u, 2u, 1u, 0u}));
}

void tst_memoryunitresponceanalyzer::version()
{
    auto *state = objectCast<COXTKVT80DeviceState>(m_device->deviceState());
    // The length is given because the text ends in zero bytes: 7 characters and 2 zeros make 9.
    // Without it the array would stop at the first zero, and the test would not show that the
    // zeros are cut off.
    const QList<COXTMessage *> messages = run(CKernelTask::createGetVersionTask(), QByteArray("PBP 1.0\0\0", 9));
    QCOMPARE(state->version(), QStringLiteral("PBP 1.0"));
    QVERIFY(change(messages, 41, 28));
    // For this unit the version goes to the device state, and the kernel info must stay untouched.
    QVERIFY(m_device->kernelInfo()->versionDevice().isEmpty());
}

QTEST_GUILESS_MAIN(tst_memoryunitresponceanalyzer)
#include "tst_memoryunitresponceanalyzer.moc"
