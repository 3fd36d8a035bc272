/*
 * Feeds made-up instrument answers to CKVT80Model14ResponceAnalyzer and checks what it asks for
 * next, what it notes in the archive state and which records it decodes. answer() is the way in
 * for these tests: it wraps a task and its data in a response, runs a fresh analyzer over it and
 * returns the follow-up kernels. What one answer leaves for the next is therefore held outside the
 * analyzer object: in m_archive, in the pending store and in the counts of failed sector reads.
 * The decoding tests call keepDecodedPending() before their first read and collect the results
 * with decodedKeys(), apart from the one on the skipped hour, which looks into the pending store
 * itself.
 */
#include <QtTest>

#include <QFile>
#include <QtEndian>

#include "kernelharness.h"
#include "model/archivestate.h"
#include "archive/kvt80archivedata.h"
#include "kernels/kerneltask.h"
#include "kernels/kvt80model14responceanalyzer.h"
#include "archive/pendingarchivestorage.h"
#include "model/archivestateholder.h"
#include "model/corefunctions.h"
#include "model/device.h"
#include "model/logger.h"
#include "model/message.h"
#include "model/shareddatastorage.h"
#include "model/states.h"
#include "model/system.h"
#include "siminstrument.h"
#include "simmodel14.h"
#include "zonescope.h"

using namespace OXTCore;

using TSectorReads = QList<QPair<quint32, QByteArray>>;
using TBlockKeys = QSet<quint64>;

namespace {

// What the sinks were handed; what the hand-over kept of it.
QSet<quint64> s_handedKeys;

// Puts the sector in the upper 32 bits and the offset in the lower, the form in which the streams
// key their blocks: sector 1, offset 16 gives 0x100000010.
quint64 recordKey(quint32 sector, int offset)
{
    return (quint64(sector) << 32) | quint32(offset);
}

// A log that cannot be opened reads as empty, so a test started before the first log line simply
// counts from 0.
QString todaysLog()
{
    QFile file(CLogger::logFilePath(CLogger::Main));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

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
    void lostSectorKeepsItsNeighbours();
    void keyFrameInSkippedHour();
    void decoderRecovers_data();
    void decoderRecovers();

private:
    QList<SFollowUpKernel> answer(CKernelTask *task, const QByteArray &data);
    static QByteArray sectorAnswer(quint32 sector, const QByteArray &data, bool damaged = false);
    QSet<quint64> decodedKeys() const;
    static void keepDecodedPending();
    static QByteArray stateAnswer(quint32 count, quint32 tail, quint32 head, quint16 perCluster);
    QList<quint32> plannedSectors(const QList<SFollowUpKernel> &followUps) const;
    QList<quint32> planOf(quint32 count, quint32 tail, quint32 head, quint32 perCluster);

    QUuid m_deviceGuid;
    // Made anew in init() and installed with the device. The tests prepare the archive through
    // this pointer and read back through it what the analyzer changed.
    COXTKVT80Model14ArchiveState *m_archive = nullptr;
    quint16 m_perTask = 1;
};

// Qt Test runs init() and cleanup() around each data row too, so no row sees the sectors or dates
// of the row before.
void tst_kvt80model14reading::init()
{
    m_archive = new COXTKVT80Model14ArchiveState;
    m_deviceGuid = installModel14Device(m_archive);
    m_perTask = 1;
}

void tst_kvt80model14reading::cleanup()
{
    COXTKVT80PendingArchiveStorage::destroyInstance();
    CServerSharedDataStorage::destroyInstance();
}

// The 40 bytes hold, little-endian, the sector count at 0, the tail at 4, the head at 8 and the
// sectors per cluster at 12. qToLittleEndian() writes as many bytes as its argument type has, so
// perCluster must stay a quint16 to fill two.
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
    // A new analyzer for each answer, with the batch size taken from m_perTask. A test that wants
    // larger batches sets the member before it calls answer().
    CKVT80Model14ResponceAnalyzer analyzer(m_deviceGuid);
    analyzer.setWriteInterviewLogs(false);
    analyzer.setMaxGetSectorDataRequestInOneTask(m_perTask);
    // The analyzer's results are freed at once; the tests look at the follow-ups and at the shared
    // state instead.
    qDeleteAll(analyzer.analyzeResponces({responce}));
    delete responce;
    return analyzer.followUpKernels();
}

// Builds the answer to a block read: the sector number at 0, two zero bytes, the checksum at 6,
// then the data. The checksum covers the data alone. A damaged answer keeps its data and gets the
// checksum XORed with 0x5A5A, which can never equal the right one.
QByteArray tst_kvt80model14reading::sectorAnswer(quint32 sector, const QByteArray &data, bool damaged)
{
    QByteArray answer(8, '\0');
    qToLittleEndian(sector, answer.data());
    const quint16 crc = quint16(OXTSim::CSimModel14Records::crc16Modbus(data) ^ (damaged ? 0x5A5A : 0));
    qToLittleEndian(crc, answer.data() + 6);
    return answer + data;
}

// Decoded data stays in the pending store, where the test looks at it.
void tst_kvt80model14reading::keepDecodedPending()
{
    COXTKVT80PendingArchiveStorage::SSinks sinks;
    s_handedKeys.clear();
    // The sink owns the data it is given and must delete it. It notes the block keys first, so
    // that data which leaves the pending store during a test still counts as decoded.
    sinks.toDatabase = [](COXTBaseArchiveData *data) {
        if (auto *kvt80 = objectCast<COXTKVT80ArchiveData>(data)) {
            for (const COXTKVT80ArchiveDataDayItem *day : kvt80->dayItems())
                for (const COXTKVT80ArchiveDataStream *stream : day->streams())
                    for (quint64 key : stream->blocks().keys())
                        s_handedKeys.insert(key);
        }
        delete data;
    };
    sinks.toExport = [](COXTBaseArchiveData *data, const QString &, int) { delete data; };
    sinks.exportActive = [] { return false; };
    sinks.exportCountBlocks = [] { return 10u; };
    COXTKVT80PendingArchiveStorage::instance()->setSinks(sinks);
}

// Joins the keys the sink has seen with those still in the store, so the result does not depend on
// whether a hand-over took place in between.
QSet<quint64> tst_kvt80model14reading::decodedKeys() const
{
    QSet<quint64> keys = s_handedKeys;
    const auto *data = objectCast<COXTKVT80ArchiveData>(
        COXTKVT80PendingArchiveStorage::instance()->pendingForDatabase().value(m_deviceGuid, nullptr));
    if (!data)
        return keys;
    for (const COXTKVT80ArchiveDataDayItem *day : data->dayItems())
        for (const COXTKVT80ArchiveDataStream *stream : day->streams())
            for (quint64 key : stream->blocks().keys())
                keys.insert(key);
    return keys;
}

QList<quint32> tst_kvt80model14reading::plannedSectors(const QList<SFollowUpKernel> &followUps) const
{
    QList<quint32> sectors;
    for (const SFollowUpKernel &followUp : followUps) {
        if (followUp.kind != ArchiveBlocksRead)
            continue;
        // Arguments come in threes, sector, offset and length, and a batch holds several such
        // triples.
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
    // Without this single request for a sector there is no reference to answer, and the empty list
    // makes the caller's comparison fail.
    if (first.size() != 1 || first.at(0).kind != ArchiveSectorRead)
        return {};
    const quint32 g = first.at(0).arguments.at(0).toUInt();
    // 8 bytes of head and 512 of data, filled with 0x11; just the sector number is then written
    // in. The checksum field keeps its filler, and the answer to a sector request still brings the
    // plan.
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
    // Head 21 lies in cluster 2, which starts at 16. The reference is the last sector of the
    // cluster before it, 15.
    QCOMPARE(first.at(0).arguments, (QList<QVariant>{15u, 0u, 512u}));
    QVERIFY(!m_archive->firstRead());
    QCOMPARE(m_archive->currentArchiveIndex(), 1u);
    QByteArray sector(8 + 512, '\x11');
    qToLittleEndian(15u, sector.data());
    const QList<quint32> plan = plannedSectors(answer(CKernelTask::createGetSectorTask(15, 0, 512), sector));
    // The cluster being written comes first, from its start up to but not including the head. Full
    // clusters follow from new to old, each read forwards, down to the tail at 0.
    QList<quint32> expected{16, 17, 18, 19, 20};
    for (quint32 s = 8; s < 16; ++s)
        expected << s;
    for (quint32 s = 0; s < 8; ++s)
        expected << s;
    QCOMPARE(plan, expected);
    QCOMPARE(m_archive->crcSector(), 15u);
    // The checksum kept for the reference is taken over the whole answer of 520 bytes, head
    // included.
    QCOMPARE(m_archive->crc(), crc32(sector));
}

void tst_kvt80model14reading::wrappedPlanStopsAtLimit()
{
    // Head 5 lies before tail 24, so the ring has wrapped: after sectors 0 to 4 the plan goes on
    // with the last cluster, at 4088.
    const QList<quint32> plan = planOf(4096, 24, 5, 8);
    QCOMPARE(plan.size(), 100);
    QCOMPARE(plan.mid(0, 5), (QList<quint32>{0, 1, 2, 3, 4}));
    QCOMPARE(plan.at(5), 4088u);
    QCOMPARE(plan.at(13), 4080u);
    // The limit of 100 cuts inside a cluster. After 5 sectors and 11 clusters of 8, from 4088 down
    // to 4008, there is room for 7 more: 4000 to 4006.
    QCOMPARE(plan.last(), 4006u);
}

void tst_kvt80model14reading::tailNotAtClusterStart()
{
    QList<quint32> expected{48, 49};
    for (quint32 s = 40; s < 48; ++s)
        expected << s;
    for (quint32 s = 32; s < 40; ++s)
        expected << s;
    // Tail 26 lies inside the cluster from 24 to 31. That cluster is left out as a whole, even
    // though 26 to 31 are past the tail.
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
    // A valid answer made one byte too short or too long. It must leave the state untouched, or
    // the first read would be used up by it.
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
    // The tail moves 8 sectors and the head 10. The cluster the tail has left, 24 to 31, is
    // forgotten, and sector 40 stays read.
    QTest::newRow("advance, head before tail") << 24u << 20u << 32u << 30u << false << QList<quint32>{40}
                                               << QList<quint32>{24, 31};
    // Same tail, but the head has moved 80 sectors, from 20 to 100. The read sectors no longer
    // count, so even 40 is dropped and a new archive index begins.
    QTest::newRow("advance, head far") << 24u << 20u << 32u << 100u << true << QList<quint32>{}
                                       << QList<quint32>{40};
    QTest::newRow("wrap to 0") << 4088u << 4080u << 0u << 4090u << false << QList<quint32>{40}
                               << QList<quint32>{4088, 4095};
    // Over the ring's end the tail passes two clusters, 4088 to 4095 and 0 to 7, and both are
    // dropped. The head moves 19 sectors, from 4080 to 3.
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
    // Sectors from both sides of the ring's end, so that each row finds some to drop; 40 lies in
    // none of the clusters the tail leaves and shows whether the archive was reset.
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
    // The cluster at base 24 was added above. It must go together with its sectors in the two rows
    // where the tail leaves it.
    if (oldTail == 24)
        QCOMPARE(m_archive->archiveCluster(24) == nullptr, true);
    // With the first read over, a state answer leads to a checksum read in each row, whether the
    // archive was reset or not.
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
    // Seven bytes are less than the 8-byte head. The search then moves to the last sector of the
    // cluster before: 15 is in cluster 1, so 7 is asked for next.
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
    // While trends are watched the batch size of 3 is ignored and each sector gets a kernel of its
    // own.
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
    // Tail 0 and head 7 leave sectors 0 to 6 to read. Seven sectors in batches of 3 make 3, 3 and
    // 1.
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
    // No dates are known for any cluster yet, so the search for these days cannot be settled from
    // the map and has to read a sector.
    m_archive->setDaysReloadList({{QDate(2024, 3, 3), QDate(2024, 3, 4)}});
    const QList<SFollowUpKernel> followUps =
        answer(CKernelTask::createGetArchiveStateTask(), stateAnswer(4096, 0, 1000, 8));
    QCOMPARE(followUps.size(), 2);
    QCOMPARE(followUps.at(1).kind, ArchiveReload);
    // 768 = 96 * 8 is the first sector of a cluster between tail and head. The probe comes second
    // in the list, as a read of its own kind.
    QCOMPARE(followUps.at(1).arguments, (QList<QVariant>{768u, 0u, 512u}));
}

void tst_kvt80model14reading::reloadSearchCompletes()
{
    m_archive->setFirstRead(false);
    m_archive->setSectorsCount(4096);
    m_archive->setSectorsPerCluster(8);
    // All sectors below the head count as read, so those the reload wants again stand out as
    // unread.
    for (quint32 s = 0; s < 1000; ++s)
        m_archive->addReadedSector(s);
    // One day per 10 clusters from 1 March on.
    TKVT80ArchiveDatesMap dates;
    // Runs up to and including 125, the cluster that holds head 1000. With a date for each cluster
    // the whole search can finish on one state answer.
    for (quint16 c = 0; c <= 125; ++c)
        dates.insert(c, QDate(2024, 3, 1).addDays(c / 10));
    m_archive->setDatesMap(dates);
    m_archive->setDaysReloadList({{QDate(2024, 3, 5), QDate(2024, 3, 6)}});
    answer(CKernelTask::createGetArchiveStateTask(), stateAnswer(4096, 0, 1000, 8));
    QVERIFY(m_archive->daysReloadList().isEmpty());
    // Start: the last cluster before 5 March is 39; end: the last on or before 6 March is 59.
    QVERIFY(m_archive->isSectorReaded(39 * 8 - 1));
    // Sectors 312 to 479 become unread. Cluster 39 is dated 4 March but belongs to the range, and
    // the checks on both sides pin its exact ends.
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
    // All clusters carry 10 March, so the first pair, 1 to 2 March, is older than anything in the
    // ring.
    for (quint16 c = 0; c <= 125; ++c)
        dates.insert(c, QDate(2024, 3, 10));
    m_archive->setDatesMap(dates);
    m_archive->setDaysReloadList({{QDate(2024, 3, 1), QDate(2024, 3, 2)}, {QDate(2024, 3, 10), QDate(2024, 3, 10)}});
    // One state answer settles one pair. The second pair would match the dates, yet it must still
    // be in the list afterwards.
    answer(CKernelTask::createGetArchiveStateTask(), stateAnswer(4096, 0, 1000, 8));
    QCOMPARE(m_archive->daysReloadList().size(), 1);
    QCOMPARE(m_archive->daysReloadList().first().first, QDate(2024, 3, 10));
}

// Sector 1 times out, sectors 2 to 6 arrive, sector 4 fails its checksum
// three times and is given up: only sector 4 is lost. Sectors 2 and 3 wait
// for sector 1 and decode with it; the walk goes on behind sector 4.
void tst_kvt80model14reading::lostSectorKeepsItsNeighbours()
{
    using namespace OXTSim;
    // The failure counts are shared by all analyzers and outlive them. Counts left by another test
    // would give sector 4 up too early.
    CKVT80Model14ResponceAnalyzer::clearSectorReadFailures();
    keepDecodedPending();
    CSimInstrument instrument;
    CSimModel14 sim(&instrument, 64, 8);
    sim.appendRecord(CSimModel14Records::keyFrameParameters(QDateTime(QDate(2024, 3, 14), QTime(8, 0)), sim.codes,
                                                            {1000, -25}));
    // Adds records until the head reaches 7, which fills sectors 0 to 6. The channel alternates
    // with i % 2 and the values differ.
    for (int i = 1; sim.head() < 7; ++i)
        sim.appendRecord(CSimModel14Records::deltaParameters(quint16(i), {{i % 2, 1000 + i}}, 2));
    m_archive->setSectorsCount(64);
    m_archive->setSectorsPerCluster(8);
    m_archive->setCurrentTailSector(0);
    m_archive->setCurrentHeadSector(sim.head());
    m_archive->setFirstRead(false);

    auto read = [&](quint32 sector, bool damaged) {
        answer(CKernelTask::createReadArchiveBlockTask(sector, 0u, 512u),
               sectorAnswer(sector, sim.sectorData(sector), damaged));
    };
    read(0, false);
    // Sector 1 is passed over here, as after a timeout. Sectors 2 and 3 cannot be decoded yet, as
    // the bytes between them and sector 0 are not there.
    for (quint32 sector : {2u, 3u, 5u, 6u})
        read(sector, false);
    for (int i = 0; i < 3; ++i)
        read(4, true);
    // A sector that was given up counts as read, so that it is not asked for again.
    QVERIFY(m_archive->isSectorReaded(4));
    // Closes the gap last: now the walk can run from sector 0 through 3.
    read(1, false);

    const QSet<quint64> decoded = decodedKeys();
    int before = 0;
    int after = 0;
    for (const CSimModel14::SWritten &written : sim.writtenRecords()) {
        const quint64 key = (quint64(written.sector) << 32) | quint32(written.offset);
        // The sector of the record's last byte. A 10-byte record at offset 508 of sector 3 gives
        // 517 / 512 = 1 and so ends in sector 4, which makes it a lost one.
        const quint32 end = written.sector + quint32(written.offset + written.record.size() - 1) / 512;
        if (end < 4) {
            QVERIFY2(decoded.contains(key), qPrintable(QStringLiteral("sector %1 offset %2")
                                                           .arg(written.sector)
                                                           .arg(written.offset)));
            ++before;
        } else if (written.sector <= 4 && end >= 4) {
            // A record that touches sector 4 at all, also one that merely begins or ends there,
            // must not come out.
            QVERIFY(!decoded.contains(key));
        } else if (end < 7 && decoded.contains(key)) {
            // Behind the lost sector the walk has to find a record's start again, so the test asks
            // for some records from there and not for all.
            ++after;
        }
    }
    // Keeps the loop from passing without having checked anything.
    QVERIFY(before > 0);
    QVERIFY(after > 0);
}

// A key frame stamped in the hour that local time skips still times the
// delta records after it.
void tst_kvt80model14reading::keyFrameInSkippedHour()
{
    using namespace OXTSim;
    // In Berlin the clock jumps from 2:00 to 3:00 on 31 March 2024, so 2:30 does not exist there.
    // The zone must be set before the QDateTime below is made.
    OXTTest::CZoneScope zone("Europe/Berlin");
    keepDecodedPending();
    CSimInstrument instrument;
    CSimModel14 sim(&instrument, 64, 8);
    const QDate date(2024, 3, 31);
    sim.appendRecord(CSimModel14Records::keyFrameParameters(QDateTime(date, QTime(2, 30)), sim.codes, {1000, -25}));
    // The delta stamps 10, 20 and 30 come out as 1, 2 and 3 seconds after the key frame, so one
    // step is a tenth of a second.
    for (int i = 1; i <= 3; ++i)
        sim.appendRecord(CSimModel14Records::deltaParameters(quint16(i * 10), {{0, 1000 + i}}, 2));
    sim.closeCluster();
    m_archive->setSectorsCount(64);
    m_archive->setSectorsPerCluster(8);
    m_archive->setCurrentHeadSector(sim.head());
    m_archive->setFirstRead(false);
    answer(CKernelTask::createReadArchiveBlockTask(0u, 0u, 512u), sectorAnswer(0, sim.sectorData(0)));

    const auto *data = objectCast<COXTKVT80ArchiveData>(
        COXTKVT80PendingArchiveStorage::instance()->pendingForDatabase().value(m_deviceGuid, nullptr));
    QVERIFY(data);
    QCOMPARE(data->dayItems().keys(), QList<QDate>{date});
    QList<QTime> times;
    for (const COXTKVT80ArchiveDataStream *stream : data->dayItems().first()->streams())
        for (const COXTKVT80BaseArchiveDataBlock *block : stream->blocks())
            times.append(block->time());
    // The blocks must keep 2:30 as written. Times moved to 3:30, or blocks without a time, would
    // mean the stamp had gone through local time.
    QCOMPARE(times, (QList<QTime>{QTime(2, 30), QTime(2, 30, 1), QTime(2, 30, 2), QTime(2, 30, 3)}));
}

// The decoder's ways back after a damaged record, and its hand-over of
// days it cannot date; each row reads sectors of one cluster in the given
// order and lists the blocks that must come out, no more and no fewer.
void tst_kvt80model14reading::decoderRecovers_data()
{
    using namespace OXTSim;
    QTest::addColumn<TSectorReads>("reads");
    QTest::addColumn<TBlockKeys>("expected");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<quint32>("threshold");

    const QDateTime start(QDate(2024, 3, 14), QTime(8, 0));
    // The records wholly inside sectors up to last, but the left-out ones.
    auto keysOf = [](const CSimModel14 &sim, quint32 last, const QList<int> &leftOut) {
        TBlockKeys keys;
        const QList<CSimModel14::SWritten> written = sim.writtenRecords();
        for (int i = 0; i < written.size(); ++i) {
            const quint32 end = written.at(i).sector + quint32(written.at(i).offset + written.at(i).record.size() - 1) / 512;
            if (end <= last && !leftOut.contains(i))
                keys.insert(recordKey(written.at(i).sector, written.at(i).offset));
        }
        return keys;
    };
    auto readsOf = [](const CSimModel14 &sim, QList<quint32> sectors) {
        TSectorReads reads;
        for (quint32 sector : sectors)
            reads.append({sector, sim.sectorData(sector)});
        return reads;
    };
    const QList<quint32> cluster{0, 1, 2, 3, 4, 5, 6, 7};
    {
        CSimInstrument instrument;
        CSimModel14 sim(&instrument, 64, 8);
        sim.appendRecord(CSimModel14Records::keyFrameParameters(start, sim.codes, {1000, -25}));
        for (int i = 1; i < 40; ++i)
            sim.appendRecord(CSimModel14Records::deltaParameters(quint16(i), {{i % 2, 1000 + i}}, 2));
        sim.closeCluster();
        // The length of record 5 is still right, so the walk can step over it to record 6. That is
        // why the log shows tryCount = 0 and one key is missing.
        QVERIFY(sim.corruptRecord(5));
        QTest::newRow("checksum damaged, the record after it intact")
            << readsOf(sim, cluster) << keysOf(sim, 7, {5}) << QStringLiteral(" | tryCount = 0") << 0u;
    }
    {
        // Record 3 is 10 bytes long; its length field is damaged, so the
        // record after it is found by the scan, five positions on.
        CSimInstrument instrument;
        CSimModel14 sim(&instrument, 64, 8);
        sim.appendRecord(CSimModel14Records::keyFrameParameters(start, sim.codes, {1000, -25}));
        for (int i = 1; i < 3; ++i)
            sim.appendRecord(CSimModel14Records::deltaParameters(quint16(i), {{0, 1000 + i}}, 2));
        // Two values make this record 10 bytes long, which the check below confirms. The try count
        // expected at the end of the row rests on that size.
        sim.appendRecord(CSimModel14Records::deltaParameters(3, {{0, 1000}, {1, 5000}}, 2));
        QCOMPARE(sim.writtenRecords().last().record.size(), 10);
        for (int i = 4; i < 30; ++i)
            sim.appendRecord(CSimModel14Records::deltaParameters(quint16(i), {{i % 2, 1000 + i}}, 2));
        sim.closeCluster();
        QVERIFY(sim.corruptRecord(3, 0));
        // The scan starts 6 bytes after the damaged record's start and counts from 1, so a record
        // 10 bytes on is found at try 10 - 6 + 1 = 5.
        QTest::newRow("length damaged, next record at p + 10")
            << readsOf(sim, cluster) << keysOf(sim, 7, {3}) << QStringLiteral(" | tryCount = 5") << 0u;
    }
    {
        // A damaged run longer than 2047 bytes: searched through only when the
        // bytes were collected from sector 0 alone.
        const QByteArray first = CSimModel14Records::keyFrameParameters(start, {}, {1});
        const QByteArray second = CSimModel14Records::keyFrameParameters(start.addSecs(60), {}, {2});
        QByteArray run(2500, char(0xFF));
        // The first two bytes give the run a length field of 16, little-endian, while the rest
        // stays 0xFF.
        run[0] = 16;
        run[1] = 0;
        const QByteArray bytes = first + run + second + QByteArray(2, '\0');
        // The second key frame begins right behind the run. Its key is split by 512 although all
        // the bytes arrive in one answer: the walk counts sectors on from the one that was read.
        const int at = first.size() + run.size();
        const quint64 secondKey = recordKey(quint32(at / 512), at % 512);
        // The same count as in the row before: 2500 bytes to the next record give 2500 - 6 + 1 =
        // 2495 tries.
        QTest::newRow("long damaged run read from sector 0")
            << TSectorReads{{0, bytes}} << TBlockKeys{recordKey(0, 0), secondKey}
            << QStringLiteral(" | tryCount = %1").arg(at - first.size() - 6 + 1) << 0u;
        // From sector 8 the same bytes yield the first key frame alone, and the empty log line
        // says that no retry may be logged.
        QTest::newRow("long damaged run read from sector 8")
            << TSectorReads{{8, bytes}} << TBlockKeys{recordKey(8, 0)} << QString() << 0u;
    }
    {
        // Deltas before the cluster's first key frame, and a key frame past
        // 2049, have no day the store can take: handed over without them.
        CSimInstrument instrument;
        CSimModel14 sim(&instrument, 64, 8);
        // These become records 0 to 2 and have no key frame before them to take a day from.
        for (int i = 0; i < 3; ++i)
            sim.appendRecord(CSimModel14Records::deltaParameters(quint16(i), {{0, 1000 + i}}, 2));
        sim.appendRecord(CSimModel14Records::keyFrameParameters(start, sim.codes, {1000, -25}));
        for (int i = 1; i < 4; ++i)
            sim.appendRecord(CSimModel14Records::deltaParameters(quint16(i), {{0, 1000 + i}}, 2));
        sim.appendRecord(CSimModel14Records::keyFrameParameters(QDateTime(QDate(2050, 1, 1), QTime(8, 0)), sim.codes,
                                                                {1000, -25}));
        sim.appendRecord(CSimModel14Records::deltaParameters(1, {{0, 7}}, 2));
        sim.closeCluster();
        // Record 3 is the good key frame, with its deltas at 4 to 6. Record 7 is the key frame of
        // 2050, and 8 the delta timed by it. The threshold of 1 is for the hand-over to the
        // database, which logs the date error.
        QTest::newRow("undated records handed over without them")
            << readsOf(sim, cluster) << keysOf(sim, 7, {0, 1, 2, 7, 8})
            << QStringLiteral("ERROR DATE (addArchiveData) Brigade: ") << 1u;
    }
    {
        CSimInstrument instrument;
        CSimModel14 sim(&instrument, 64, 8);
        sim.appendRecord(CSimModel14Records::keyFrameParameters(start, sim.codes, {1000, -25}));
        for (int i = 1; sim.head() < 3; ++i)
            sim.appendRecord(CSimModel14Records::deltaParameters(quint16(i), {{i % 2, 100000 * i}}, 2));
        // Sectors 0 and 1 alone are read. A record lying across their border must come out whole,
        // while one running on into sector 2 is not expected yet, and its missing end must not be
        // logged as damage.
        QTest::newRow("records crossing a sector's end")
            << readsOf(sim, {0, 1}) << keysOf(sim, 1, {}) << QString() << 0u;
    }
}

void tst_kvt80model14reading::decoderRecovers()
{
    // QFETCH is a macro and would split a type such as QPair<quint32, QByteArray> at its comma, so
    // the columns use the aliases from the top.
    QFETCH(TSectorReads, reads);
    QFETCH(TBlockKeys, expected);
    QFETCH(QString, logLine);
    QFETCH(quint32, threshold);
    CKVT80Model14ResponceAnalyzer::clearSectorReadFailures();
    keepDecodedPending();
    // A row with 0 leaves the store's own threshold in place.
    if (threshold)
        COXTKVT80PendingArchiveStorage::instance()->setDatabaseThreshold(threshold);
    // Head 63 in a ring of 64 keeps all the sectors these rows read behind the head.
    m_archive->setSectorsCount(64);
    m_archive->setSectorsPerCluster(8);
    m_archive->setCurrentHeadSector(63);
    m_archive->setFirstRead(false);
    // Remembers how much was logged already, so that lines from earlier rows cannot satisfy or
    // break the checks below.
    const int logged = todaysLog().size();
    for (const auto &read : reads)
        answer(CKernelTask::createReadArchiveBlockTask(read.first, 0u, 512u), sectorAnswer(read.first, read.second));
    const QSet<quint64> decoded = decodedKeys();
    // Compared before the sets themselves, because two numbers make a clearer failure message than
    // two sets of keys.
    QCOMPARE(decoded.size(), expected.size());
    QCOMPARE(decoded, expected);
    const QString log = todaysLog().mid(logged);
    // The log file is shared with every test program running beside this
    // one (an upload's "processDataStateArc. sn: … | tryCount = 0" came in
    // between once): no retry of the cluster walk these reads drive.
    if (logLine.isEmpty())
        QVERIFY2(!log.contains(QStringLiteral("analizeCluster. sn: ")), qPrintable(log));
    else
        QVERIFY2(log.contains(logLine), qPrintable(log));
}

QTEST_GUILESS_MAIN(tst_kvt80model14reading)
#include "tst_kvt80model14reading.moc"
