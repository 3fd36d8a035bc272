#include <QtTest>

#include <QtEndian>

#include "archive/archivestate.h"
#include "kernels/kerneltask.h"
#include "kernels/kvt80model14responceanalyzer.h"
#include "kernels/pendingarchivestorage.h"
#include "model/archivestateholder.h"
#include "model/corefunctions.h"
#include "model/device.h"
#include "model/message.h"
#include "model/shareddatastorage.h"
#include "model/states.h"
#include "model/system.h"

using namespace OXTCore;

// The read plan, the ring's geometry and the reload search on answers made
// up by the test.
class tst_kvt80model14reading : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void firstReadPlan();
    void wrappedPlanStopsAtLimit();
    void tailNotAtClusterStart();
    void wrongStateLengthIgnored_data();
    void wrongStateLengthIgnored();
    void tailMoves_data();
    void tailMoves();
    void headInClusterZeroReference();
    void shortGetSectorMovesBack();
    void batches_data();
    void batches();
    void reloadFirstProbe();
    void reloadSearchCompletes();
    void reloadDropEndsStep();

private:
    QList<SFollowUpKernel> answer(CKernelTask *task, const QByteArray &data);
    static QByteArray stateAnswer(quint32 count, quint32 tail, quint32 head, quint16 perCluster);
    QList<quint32> plannedSectors(const QList<SFollowUpKernel> &followUps) const;
    QList<quint32> planOf(quint32 count, quint32 tail, quint32 head, quint32 perCluster);

    QUuid m_deviceGuid;
    COXTKVT80Model14ArchiveState *m_archive = nullptr;
    quint16 m_perTask = 1;
};

void tst_kvt80model14reading::init()
{
    COXTSystem *system = COXTSystem::createDefault();
    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeKvt80Model14);
    device->afterDeserialize();
    m_deviceGuid = device->objectGuid();
    const QUuid key = QUuid::createUuid();
    device->setArchiveStateGuid(key);
    system->deviceHolder()->insertDevice(device);
    CServerSharedDataStorage::instance()->setSystem(system);
    auto *holder = new COXTArchiveStateHolder;
    m_archive = new COXTKVT80Model14ArchiveState;
    holder->insertArchiveState(key, m_archive);
    CServerSharedDataStorage::instance()->setArchiveStateHolder(holder);
    m_perTask = 1;
}

void tst_kvt80model14reading::cleanup()
{
    COXTKVT80PendingArchiveStorage::destroyInstance();
    CServerSharedDataStorage::destroyInstance();
}

QByteArray tst_kvt80model14reading::stateAnswer(quint32 count, quint32 tail, quint32 head, quint16 perCluster)
{
    QByteArray data(40, '\0');
    qToLittleEndian(count, data.data());
    qToLittleEndian(tail, data.data() + 4);
    qToLittleEndian(head, data.data() + 8);
    qToLittleEndian(perCluster, data.data() + 12);
    return data;
}

QList<SFollowUpKernel> tst_kvt80model14reading::answer(CKernelTask *task, const QByteArray &data)
{
    auto *responce = new CKernelResponce(task);
    responce->setSuccess(true);
    responce->setData(data);
    CKVT80Model14ResponceAnalyzer analyzer(m_deviceGuid);
    analyzer.setWriteInterviewLogs(false);
    analyzer.setMaxGetSectorDataRequestInOneTask(m_perTask);
    qDeleteAll(analyzer.analyzeResponces({responce}));
    delete responce;
    return analyzer.followUpKernels();
}

QList<quint32> tst_kvt80model14reading::plannedSectors(const QList<SFollowUpKernel> &followUps) const
{
    QList<quint32> sectors;
    for (const SFollowUpKernel &followUp : followUps) {
        if (followUp.kind != ArchiveBlocksRead)
            continue;
        for (int i = 0; i < followUp.arguments.size(); i += 3)
            sectors << followUp.arguments.at(i).toUInt();
    }
    return sectors;
}

// A first read: the state answer asks for the reference sector, whose answer sends the plan.
QList<quint32> tst_kvt80model14reading::planOf(quint32 count, quint32 tail, quint32 head, quint32 perCluster)
{
    const QList<SFollowUpKernel> first = answer(CKernelTask::createGetArchiveStateTask(),
                                                stateAnswer(count, tail, head, quint16(perCluster)));
    if (first.size() != 1 || first.at(0).kind != ArchiveSectorRead)
        return {};
    const quint32 g = first.at(0).arguments.at(0).toUInt();
    QByteArray sector(8 + 512, '\x11');
    qToLittleEndian(g, sector.data());
    return plannedSectors(answer(CKernelTask::createGetSectorTask(g, 0, 512), sector));
}

void tst_kvt80model14reading::firstReadPlan()
{
    const QList<SFollowUpKernel> first =
        answer(CKernelTask::createGetArchiveStateTask(), stateAnswer(4096, 0, 21, 8));
    QCOMPARE(first.size(), 1);
    QCOMPARE(first.at(0).kind, ArchiveSectorRead);
    QCOMPARE(first.at(0).arguments, (QList<QVariant>{15u, 0u, 512u}));
    QVERIFY(!m_archive->firstRead());
    QCOMPARE(m_archive->currentArchiveIndex(), 1u);
    QByteArray sector(8 + 512, '\x11');
    qToLittleEndian(15u, sector.data());
    const QList<quint32> plan = plannedSectors(answer(CKernelTask::createGetSectorTask(15, 0, 512), sector));
    QList<quint32> expected{16, 17, 18, 19, 20};
    for (quint32 s = 8; s < 16; ++s)
        expected << s;
    for (quint32 s = 0; s < 8; ++s)
        expected << s;
    QCOMPARE(plan, expected);
    QCOMPARE(m_archive->crcSector(), 15u);
    QCOMPARE(m_archive->crc(), crc32(sector));
}

void tst_kvt80model14reading::wrappedPlanStopsAtLimit()
{
    const QList<quint32> plan = planOf(4096, 24, 5, 8);
    QCOMPARE(plan.size(), 100);
    QCOMPARE(plan.mid(0, 5), (QList<quint32>{0, 1, 2, 3, 4}));
    QCOMPARE(plan.at(5), 4088u);
    QCOMPARE(plan.at(13), 4080u);
    QCOMPARE(plan.last(), 4006u);
}

void tst_kvt80model14reading::tailNotAtClusterStart()
{
    QList<quint32> expected{48, 49};
    for (quint32 s = 40; s < 48; ++s)
        expected << s;
    for (quint32 s = 32; s < 40; ++s)
        expected << s;
    QCOMPARE(planOf(4096, 26, 50, 8), expected);
}

void tst_kvt80model14reading::wrongStateLengthIgnored_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("39") << 39;
    QTest::newRow("41") << 41;
}

void tst_kvt80model14reading::wrongStateLengthIgnored()
{
    QFETCH(int, size);
    QByteArray data = stateAnswer(4096, 0, 21, 8);
    data.resize(size);
    QVERIFY(answer(CKernelTask::createGetArchiveStateTask(), data).isEmpty());
    QCOMPARE(m_archive->sectorsCount(), 0u);
    QVERIFY(m_archive->firstRead());
}

void tst_kvt80model14reading::tailMoves_data()
{
    QTest::addColumn<quint32>("oldTail");
    QTest::addColumn<quint32>("oldHead");
    QTest::addColumn<quint32>("tail");
    QTest::addColumn<quint32>("head");
    QTest::addColumn<bool>("reset");
    QTest::addColumn<QList<quint32>>("stillRead");
    QTest::addColumn<QList<quint32>>("dropped");
    QTest::newRow("advance, head before tail") << 24u << 20u << 32u << 30u << false << QList<quint32>{40}
                                               << QList<quint32>{24, 31};
    QTest::newRow("advance, head far") << 24u << 20u << 32u << 100u << true << QList<quint32>{}
                                       << QList<quint32>{40};
    QTest::newRow("wrap to 0") << 4088u << 4080u << 0u << 4090u << false << QList<quint32>{40}
                               << QList<quint32>{4088, 4095};
    QTest::newRow("wrap to 8") << 4088u << 4080u << 8u << 3u << false << QList<quint32>{40}
                               << QList<quint32>{4088, 0, 7};
    QTest::newRow("wrap, head far") << 4088u << 4080u << 0u << 100u << true << QList<quint32>{}
                                    << QList<quint32>{40};
}

void tst_kvt80model14reading::tailMoves()
{
    QFETCH(quint32, oldTail);
    QFETCH(quint32, oldHead);
    QFETCH(quint32, tail);
    QFETCH(quint32, head);
    QFETCH(bool, reset);
    QFETCH(QList<quint32>, stillRead);
    QFETCH(QList<quint32>, dropped);
    m_archive->setFirstRead(false);
    m_archive->setSectorsCount(4096);
    m_archive->setSectorsPerCluster(8);
    m_archive->setCurrentTailSector(oldTail);
    m_archive->setCurrentHeadSector(oldHead);
    for (quint32 s : {0u, 7u, 24u, 31u, 40u, 4088u, 4095u})
        m_archive->addReadedSector(s);
    auto *cluster = new COXTKVT80Model14ArchiveCluster;
    cluster->setBaseSectorIndex(24);
    m_archive->addArchiveCluster(cluster);
    const quint32 index = m_archive->currentArchiveIndex();
    const QList<SFollowUpKernel> followUps =
        answer(CKernelTask::createGetArchiveStateTask(), stateAnswer(4096, tail, head, 8));
    QCOMPARE(m_archive->currentArchiveIndex(), reset ? index + 1 : index);
    for (quint32 s : stillRead)
        QVERIFY(m_archive->isSectorReaded(s));
    for (quint32 s : dropped)
        QVERIFY(!m_archive->isSectorReaded(s));
    if (oldTail == 24)
        QCOMPARE(m_archive->archiveCluster(24) == nullptr, true);
    QCOMPARE(followUps.size(), 1);
    QCOMPARE(followUps.at(0).kind, ArchiveCrcRead);
}

// With the head in cluster 0 of a wrapped ring the reference is the ring's
// last sector, not 0xFFFFFFFF.
void tst_kvt80model14reading::headInClusterZeroReference()
{
    const QList<SFollowUpKernel> first =
        answer(CKernelTask::createGetArchiveStateTask(), stateAnswer(4096, 24, 3, 8));
    QCOMPARE(first.size(), 1);
    QCOMPARE(first.at(0).arguments.at(0).toUInt(), 4095u);
}

void tst_kvt80model14reading::shortGetSectorMovesBack()
{
    m_archive->setSectorsCount(4096);
    m_archive->setSectorsPerCluster(8);
    m_archive->setCurrentTailSector(0);
    QList<SFollowUpKernel> followUps = answer(CKernelTask::createGetSectorTask(15, 0, 512), QByteArray(7, '\0'));
    QCOMPARE(followUps.size(), 1);
    QCOMPARE(followUps.at(0).kind, ArchiveSectorRead);
    QCOMPARE(followUps.at(0).arguments.at(0).toUInt(), 7u);
    // From cluster 0 of a wrapped ring the fallback goes to the ring's end.
    m_archive->setCurrentTailSector(24);
    followUps = answer(CKernelTask::createGetSectorTask(3, 0, 512), QByteArray(7, '\0'));
    QCOMPARE(followUps.at(0).arguments.at(0).toUInt(), 4095u);
}

void tst_kvt80model14reading::batches_data()
{
    QTest::addColumn<bool>("trends");
    QTest::addColumn<QList<int>>("sizes");
    QTest::newRow("3 per task") << false << QList<int>{3, 3, 1};
    QTest::newRow("trends watched") << true << QList<int>{1, 1, 1, 1, 1, 1, 1};
}

void tst_kvt80model14reading::batches()
{
    QFETCH(bool, trends);
    QFETCH(QList<int>, sizes);
    m_perTask = 3;
    objectCast<COXTKVT80DeviceState>(
        CServerSharedDataStorage::instance()->system()->deviceHolder()->device(m_deviceGuid)->deviceState())
        ->setTrendsWatched(trends);
    answer(CKernelTask::createGetArchiveStateTask(), stateAnswer(4096, 0, 7, 8));
    QByteArray sector(8 + 512, '\x11');
    qToLittleEndian(0u, sector.data());
    const QList<SFollowUpKernel> followUps = answer(CKernelTask::createGetSectorTask(0, 0, 512), sector);
    QList<int> actual;
    for (const SFollowUpKernel &followUp : followUps)
        actual << followUp.arguments.size() / 3;
    QCOMPARE(actual, sizes);
}

void tst_kvt80model14reading::reloadFirstProbe()
{
    m_archive->setFirstRead(false);
    m_archive->setSectorsCount(4096);
    m_archive->setSectorsPerCluster(8);
    m_archive->setCurrentTailSector(0);
    m_archive->setCurrentHeadSector(1000);
    m_archive->setDaysReloadList({{QDate(2024, 3, 3), QDate(2024, 3, 4)}});
    const QList<SFollowUpKernel> followUps =
        answer(CKernelTask::createGetArchiveStateTask(), stateAnswer(4096, 0, 1000, 8));
    QCOMPARE(followUps.size(), 2);
    QCOMPARE(followUps.at(1).kind, ArchiveReload);
    QCOMPARE(followUps.at(1).arguments, (QList<QVariant>{768u, 0u, 512u}));
}

void tst_kvt80model14reading::reloadSearchCompletes()
{
    m_archive->setFirstRead(false);
    m_archive->setSectorsCount(4096);
    m_archive->setSectorsPerCluster(8);
    for (quint32 s = 0; s < 1000; ++s)
        m_archive->addReadedSector(s);
    // One day per 10 clusters from 1 March on.
    TKVT80ArchiveDatesMap dates;
    for (quint16 c = 0; c <= 125; ++c)
        dates.insert(c, QDate(2024, 3, 1).addDays(c / 10));
    m_archive->setDatesMap(dates);
    m_archive->setDaysReloadList({{QDate(2024, 3, 5), QDate(2024, 3, 6)}});
    answer(CKernelTask::createGetArchiveStateTask(), stateAnswer(4096, 0, 1000, 8));
    QVERIFY(m_archive->daysReloadList().isEmpty());
    // Start: the last cluster before 5 March is 39; end: the last on or before 6 March is 59.
    QVERIFY(m_archive->isSectorReaded(39 * 8 - 1));
    QVERIFY(!m_archive->isSectorReaded(39 * 8));
    QVERIFY(!m_archive->isSectorReaded(60 * 8 - 1));
    QVERIFY(m_archive->isSectorReaded(60 * 8));
}

// A pair whose range lies before the tail is dropped alone; the next pair waits.
void tst_kvt80model14reading::reloadDropEndsStep()
{
    m_archive->setFirstRead(false);
    m_archive->setSectorsCount(4096);
    m_archive->setSectorsPerCluster(8);
    TKVT80ArchiveDatesMap dates;
    for (quint16 c = 0; c <= 125; ++c)
        dates.insert(c, QDate(2024, 3, 10));
    m_archive->setDatesMap(dates);
    m_archive->setDaysReloadList({{QDate(2024, 3, 1), QDate(2024, 3, 2)}, {QDate(2024, 3, 10), QDate(2024, 3, 10)}});
    answer(CKernelTask::createGetArchiveStateTask(), stateAnswer(4096, 0, 1000, 8));
    QCOMPARE(m_archive->daysReloadList().size(), 1);
    QCOMPARE(m_archive->daysReloadList().first().first, QDate(2024, 3, 10));
}

QTEST_GUILESS_MAIN(tst_kvt80model14reading)
#include "tst_kvt80model14reading.moc"
