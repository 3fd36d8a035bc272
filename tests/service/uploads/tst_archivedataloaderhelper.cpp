/*
 * Drives the upload helper, which takes packets in any order, runs a loader in a thread of its own
 * and reports each upload's outcome by one of two signals, ended or stopped. SHelperRun ties a
 * helper to spies on both. Archive tests wait on the event loop, since the work is done in the
 * other thread, and then wait for the archives in m_collector; video tests check the signal and
 * the files right after the call. The tests share a data root and an idle timeout, and cleanup()
 * resets the timeout and clears the media folder between them.
 */
#include "eventwait.h"
#include <QTemporaryDir>
#include <QtTest>

#include "hangbound.h"
#include "archivedataloaderfixtures.h"

#include "archive/kvt80archivedata.h"
#include "platform/mediafolders.h"

using namespace OXTCore;
using namespace OXTTest;
using OXTServer::CArchiveDataLoaderHelper;
using OXTSim::CSimModel14Records;

namespace {

const QDateTime kTime(QDate(2024, 3, 5), QTime(10, 0));
constexpr int kWaitMs = OXTTest::kHangMs;

// With one channel the header and table take 32 + 32 = 64 bytes and the records follow. The cuts
// used below rest on this: 20 is inside the header, 40 and 50 inside the table, 80 inside the
// records.
QByteArray arcOfThreeRecords()
{
    SArcChannel channel;
    channel.title = QStringLiteral("Pressure, MPa");
    channel.number = 1;
    return arcFile({channel}, {CSimModel14Records::keyFrameParameters(kTime, arcCodes(), {1})
                               + CSimModel14Records::keyFrameParameters(kTime.addSecs(1), arcCodes(), {2})
                               + CSimModel14Records::keyFrameParameters(kTime.addSecs(2), arcCodes(), {3})});
}

// The spies are declared after the helper because members are built in that order and the spies
// need a finished helper to connect to. They are also destroyed before it.
struct SHelperRun
{
    SHelperRun(quint32 packetCount, const QUuid &device = QUuid::createUuid())
        : helper(7, device, packetCount, QStringLiteral("file.arc"), QUuid::createUuid())
        , ended(&helper, &CArchiveDataLoaderHelper::signalProcessAllDataEnded)
        , stopped(&helper, &CArchiveDataLoaderHelper::signalProcessDataStopped)
    {
    }
    // True for either outcome, so that a wrong one fails at once instead of running into the time
    // limit. A test must still check which of the two counts went up.
    bool waitEnd(int ms = kWaitMs)
    {
        return OXTTest::waitFor([&]() { return !ended.isEmpty() || !stopped.isEmpty(); }, ms);
    }

    CArchiveDataLoaderHelper helper;
    QSignalSpy ended;
    QSignalSpy stopped;
};

} // namespace

class tst_ArchiveDataLoaderHelper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void packetsWaitingAreFedLowestFirst();
    void loaderRunsInItsOwnThread();
    void cancelWhileIdleIsAnsweredAtOnce();
    void cancelDuringAStepIsAnsweredAfterIt();
    void jsonUploadEndsOnce();
    void oxt3UploadThroughTheHelper();
    void truncatedUploadEnds();
    void packetsOutsideTheUploadAreIgnored();
    void idleUploadTimesOut();
    void twoUploadsAtOnce();
    void videoOfOnePacketIsWritten();
    void videoPacketsAreWrittenInIndexOrder();
    void videoFolderComesFromTheDevice();
    void videoNamesThatArePathsAreRefused_data();
    void videoNamesThatArePathsAreRefused();
    void cancelledVideoLeavesNoFile();

private:
    // Where a video of the installed device belongs. The 3 must be the same number the tests pass
    // to addVideoPacket(), or they would look in another folder.
    QString videoFolder() const
    {
        return OXTPlatform::mediaFolderForWriting(mediaRootOf(m_root.path()), kSerialHex, 3);
    }

    QTemporaryDir m_root;
    CArchiveCollector *m_collector = nullptr;
    QUuid m_device;
};

void tst_ArchiveDataLoaderHelper::initTestCase()
{
    pinTimeZone();
    useDataRoot(m_root.path());
    // Only the video tests use this device, since their folder is derived from it; the other
    // uploads get a random id or ids of their own.
    m_device = installDevice();
}

void tst_ArchiveDataLoaderHelper::init()
{
    m_collector = new CArchiveCollector;
}

void tst_ArchiveDataLoaderHelper::cleanup()
{
    delete m_collector;
    m_collector = nullptr;
    // The timeout is static and outlives the helper that used it. Without this the 100 ms of
    // idleUploadTimesOut() would apply to the tests after it, even if that test failed halfway.
    CArchiveDataLoaderHelper::setIdleTimeout(OXTServer::UploadIdleTimeoutMs);
    // Tests count the files below this folder or expect none, so nothing may remain from an
    // earlier one.
    QDir(mediaRootOf(m_root.path())).removeRecursively();
}

void tst_ArchiveDataLoaderHelper::packetsWaitingAreFedLowestFirst()
{
    const QList<QByteArray> packets = splitAt(arcOfThreeRecords(), {20, 50, 80});
    SHelperRun run(4);
    // Packet 2 comes first and cannot be used until 0 and 1 are there. Three blocks at the end
    // show that the four pieces were joined as 0, 1, 2, 3.
    for (int index : {2, 0, 3, 1})
        run.helper.addArcPacket(uint(index), packets.at(index));
    QVERIFY(run.waitEnd());
    QCOMPARE(run.ended.count(), 1);
    QVERIFY(m_collector->waitFor(1));
    const COXTKVT80ArchiveDataDayItem *day = m_collector->archives.first()->getDayItem(kTime.date());
    QCOMPARE(day->stream(qint32(ArchiveUploadStreamIndexArc))->blockCount(), 3);
}

void tst_ArchiveDataLoaderHelper::loaderRunsInItsOwnThread()
{
    SHelperRun run(1);
    QThread *thread = run.helper.loader()->thread();
    // The thread a QObject belongs to is where its queued calls run, so the loader's work does not
    // hold up the caller.
    QVERIFY(thread != QThread::currentThread());
    QCOMPARE(thread->objectName(), QStringLiteral("ArchiveDataLoaderThread"));
    QVERIFY(thread->isRunning());
}

void tst_ArchiveDataLoaderHelper::cancelWhileIdleIsAnsweredAtOnce()
{
    SHelperRun run(2);
    run.helper.stop();
    // Checked without running the event loop: with no step under way, stop() itself sends the
    // answer.
    QCOMPARE(run.stopped.count(), 1);
    // Nothing more comes from a stopped upload.
    run.helper.stop();
    run.helper.addArcPacket(0, arcOfThreeRecords());
    // Gives a late signal from the second stop() or the refused packet time to arrive before the
    // counts are checked again.
    QTest::qWait(50);
    QCOMPARE(run.stopped.count(), 1);
    QCOMPARE(run.ended.count(), 0);
}

void tst_ArchiveDataLoaderHelper::cancelDuringAStepIsAnsweredAfterIt()
{
    const QList<QByteArray> packets = splitAt(arcOfThreeRecords(), {20});
    SHelperRun run(2);
    run.helper.addArcPacket(0, packets.at(0));
    // The helper counts as busy from the moment the packet is handed over. No events are processed
    // between these calls, so stop() meets a step that has not been answered yet.
    QVERIFY(!run.helper.isIdle());
    run.helper.stop();
    // The answer must not come from inside stop() here, since the loader may still be working in
    // its thread; it follows once the step is over.
    QCOMPARE(run.stopped.count(), 0);
    QVERIFY(run.waitEnd());
    QCOMPARE(run.stopped.count(), 1);
    QCOMPARE(run.ended.count(), 0);
}

void tst_ArchiveDataLoaderHelper::jsonUploadEndsOnce()
{
    const QJsonArray info{jsonChannel(QStringLiteral("P, MPa"), 1, 1)};
    SHelperRun run(2);
    // Each packet is a JSON document of its own with one reading. The readings are a day apart and
    // give two archives, but the upload as a whole ends once.
    run.helper.addJsonPacket(0, jsonFile(2, info, {jsonReading(kTime.toMSecsSinceEpoch(), {1.5})}));
    run.helper.addJsonPacket(1, jsonFile(2, info, {jsonReading(kTime.addDays(1).toMSecsSinceEpoch(), {2.5})}));
    QVERIFY(run.waitEnd());
    // waitEnd() returns at the first signal; the extra wait would let a second one show up.
    QTest::qWait(50);
    QCOMPARE(run.ended.count(), 1);
    QCOMPARE(run.stopped.count(), 0);
    QVERIFY(m_collector->waitFor(2));
}

void tst_ArchiveDataLoaderHelper::oxt3UploadThroughTheHelper()
{
    SOxt3Stream stream;
    stream.index = 1;
    stream.blocks = {oxt3EventBlock(1, 1000, 3, {1})};
    const QByteArray file = oxt3Header() + oxt3ItemOfDay(oxt3Day({}, kTime.date(), {stream}));
    const QList<QByteArray> packets = splitAt(file, {13});
    SHelperRun run(2);
    // The second piece is sent first and has to be kept until the piece with the start of the file
    // arrives.
    run.helper.addOxt3Packet(1, packets.at(1));
    run.helper.addOxt3Packet(0, packets.at(0));
    QVERIFY(run.waitEnd());
    QCOMPARE(run.ended.count(), 1);
    QVERIFY(m_collector->waitFor(1));
}

void tst_ArchiveDataLoaderHelper::truncatedUploadEnds()
{
    SHelperRun run(1);
    // 40 bytes are the header and 8 of the table's 32. As this is the only packet announced,
    // nothing can complete it, and the upload ends rather than stops.
    run.helper.addArcPacket(0, arcOfThreeRecords().left(40));
    QVERIFY(run.waitEnd());
    QCOMPARE(run.ended.count(), 1);
}

void tst_ArchiveDataLoaderHelper::packetsOutsideTheUploadAreIgnored()
{
    SHelperRun run(1);
    // With one packet announced, 0 is the only valid index. Index 5 must not start a step, even
    // though its bytes are a whole valid file.
    run.helper.addArcPacket(5, arcOfThreeRecords());
    QVERIFY(run.helper.isIdle());
    QVERIFY(!run.waitEnd(100));
}

void tst_ArchiveDataLoaderHelper::idleUploadTimesOut()
{
    // Set before the helper is made, so that its wait is short from the start.
    CArchiveDataLoaderHelper::setIdleTimeout(100);
    const CLogMark mark;
    SHelperRun run(2);
    run.helper.addArcPacket(0, arcOfThreeRecords().left(40));
    QVERIFY(run.waitEnd(OXTTest::kHangMs));
    // Packet 1 of 2 does not come. Running out of time is reported like a cancel, by stopped and
    // not by ended, and the log line tells the two apart.
    QCOMPARE(run.stopped.count(), 1);
    QVERIFY2(mark.since().contains(QStringLiteral("received nothing for 100 ms")), qPrintable(mark.since()));
}

void tst_ArchiveDataLoaderHelper::twoUploadsAtOnce()
{
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    SHelperRun one(1, first);
    SHelperRun two(1, second);
    QVERIFY(one.helper.loader()->thread() != two.helper.loader()->thread());
    one.helper.addArcPacket(0, arcOfThreeRecords());
    two.helper.addArcPacket(0, arcOfThreeRecords());
    QVERIFY(one.waitEnd());
    QVERIFY(two.waitEnd());
    QVERIFY(m_collector->waitFor(2));
    QSet<QUuid> devices;
    for (const COXTKVT80ArchiveData *archive : m_collector->archives)
        devices.insert(archive->deviceGuid());
    // Compared as sets because the two threads may finish in either order.
    QCOMPARE(devices, (QSet<QUuid>{first, second}));
    QVERIFY(m_collector->archives.at(0) != m_collector->archives.at(1));
}

void tst_ArchiveDataLoaderHelper::videoOfOnePacketIsWritten()
{
    SHelperRun run(1, m_device);
    run.helper.addVideoPacket(0, kVideoName, "video bytes", QByteArray::fromHex(kSerialHex.toLatin1()), 3);
    // No wait is needed: the file is written and the end reported before addVideoPacket() returns.
    QCOMPARE(run.ended.count(), 1);
    QFile file(QDir(videoFolder()).filePath(kVideoName));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("video bytes"));
    // One file in the whole media folder means that no partial or temporary file is left beside
    // the video.
    QCOMPARE(filesBelow(mediaRootOf(m_root.path())).size(), 1);
}

void tst_ArchiveDataLoaderHelper::videoPacketsAreWrittenInIndexOrder()
{
    SHelperRun run(3, m_device);
    const QByteArray id = QByteArray::fromHex(kSerialHex.toLatin1());
    run.helper.addVideoPacket(1, kVideoName, "-two-", id, 3);
    QCOMPARE(run.ended.count(), 0);
    run.helper.addVideoPacket(0, kVideoName, "one", id, 3);
    QCOMPARE(run.ended.count(), 0);
    // Packets 0 and 1 are both there, but the final name must not appear before the last packet,
    // so nobody finds half a video under it.
    QVERIFY(!QFile::exists(QDir(videoFolder()).filePath(kVideoName)));
    run.helper.addVideoPacket(2, kVideoName, "three", id, 3);
    QCOMPARE(run.ended.count(), 1);
    QFile file(QDir(videoFolder()).filePath(kVideoName));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("one-two-three"));
}

void tst_ArchiveDataLoaderHelper::videoFolderComesFromTheDevice()
{
    SHelperRun run(1, m_device);
    // Device id bytes that name another instrument, or try to climb, change nothing.
    run.helper.addVideoPacket(0, kVideoName, "x", "../../..", 3);
    // The file lies in the folder of the installed device's serial number, although the packet's
    // id bytes said something else.
    QCOMPARE(run.ended.count(), 1);
    QVERIFY(QFile::exists(QDir(videoFolder()).filePath(kVideoName)));
}

void tst_ArchiveDataLoaderHelper::videoNamesThatArePathsAreRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("climbing") << QStringLiteral("../../escape.mp4");
    // Points into the test's own data root, so a file written there would be found by the search
    // below.
    QTest::newRow("absolute") << QDir(m_root.path()).filePath(QStringLiteral("escape.mp4"));
    QTest::newRow("sub folder") << QStringLiteral("sub/escape.mp4");
    QTest::newRow("backslash") << QStringLiteral("..\\escape.mp4");
    QTest::newRow("dot dot") << QStringLiteral("..");
    QTest::newRow("empty") << QString();
    QTest::newRow("line break") << QStringLiteral("a\nb.mp4");
}

void tst_ArchiveDataLoaderHelper::videoNamesThatArePathsAreRefused()
{
    QFETCH(QString, name);
    const CLogMark mark;
    SHelperRun run(2, m_device);
    run.helper.addVideoPacket(0, name, "x", QByteArray::fromHex(kSerialHex.toLatin1()), 3);
    // Refused at the first packet: the upload ends at once.
    QCOMPARE(run.ended.count(), 1);
    // The first search covers the whole data root and catches a file that left the media folder.
    // The second also catches names without "escape" in them, such as the one with a line break.
    QVERIFY(filesBelow(m_root.path()).filter(QStringLiteral("escape")).isEmpty());
    QVERIFY(filesBelow(mediaRootOf(m_root.path())).isEmpty());
    QVERIFY2(mark.since().contains(QStringLiteral("refused file name")), qPrintable(mark.since()));
}

void tst_ArchiveDataLoaderHelper::cancelledVideoLeavesNoFile()
{
    {
        // The inner block destroys the helper before the folder is searched, so the check covers
        // what remains once the upload is gone entirely.
        SHelperRun run(2, m_device);
        run.helper.addVideoPacket(0, kVideoName, "half", QByteArray::fromHex(kSerialHex.toLatin1()), 3);
        run.helper.stop();
        QCOMPARE(run.stopped.count(), 1);
    }
    QVERIFY(filesBelow(mediaRootOf(m_root.path())).isEmpty());
}

// No GUI is needed, but the application object is: signals from the loader threads reach the test
// through its event loop.
QTEST_GUILESS_MAIN(tst_ArchiveDataLoaderHelper)
#include "tst_archivedataloaderhelper.moc"
