/*
 * Feeds hand-built arc files to the archive loader and checks the channels, blocks and end signals
 * that come out. Each test joins a header, a channel table and clusters of records into bytes,
 * cuts them into packets and passes them to a CLoaderRun, whose signal counts tell whether the
 * loader waits, has finished a cluster or has finished the upload. Finished archives arrive in
 * m_collector, which init() makes anew before every test, so counts start at zero. Blocks are
 * looked up by their byte position in the cluster, and the tests compute that position from the
 * sizes of the records before them.
 */
#include <QTemporaryDir>
#include <QtTest>

#include "archivedataloaderfixtures.h"

#include "archive/kvt80archivedata.h"
#include "model/channel.h"

using namespace OXTCore;
using namespace OXTTest;
using OXTServer::CArchiveDataLoader;
using OXTSim::CSimModel14Records;

namespace {

const QDateTime kTime(QDate(2024, 3, 5), QTime(10, 0));

// Two channels whose device numbers (3 and 4) differ from their places in the table (0 and 1), so
// a mix-up of the two shows. The text after the comma in a title is expected back as the unit of
// measure.
QList<SArcChannel> twoChannels()
{
    SArcChannel pressure;
    pressure.title = QStringLiteral("Давление, МПа");
    // 0x0A is binary 1010; its low three bits are 010, so the decoded row must show 2 decimals and
    // not 10.
    pressure.point = 0x0A; // only the low three bits are the decimals
    pressure.number = 3;
    SArcChannel temperature;
    temperature.title = QStringLiteral("Temp, C");
    temperature.point = 1;
    temperature.number = 4;
    return {pressure, temperature};
}

QByteArray keyParameters(const QDateTime &time, const QList<qint32> &values)
{
    return CSimModel14Records::keyFrameParameters(time, arcCodes(), values);
}

// A key frame, a delta of channel 1, a delta event and a key-frame event.
QByteArray fourRecords()
{
    // The delta times 50 and 60 are tenths of a second counted from the key frame: the delta lands
    // at 10:00:05 and its event at 10:00:06. The last event carries a full time of its own.
    return keyParameters(kTime, {100, 200}) + CSimModel14Records::deltaParameters(50, {{1, 250}}, 2)
           + CSimModel14Records::deltaEvent(60, 7, {1, 2})
           + CSimModel14Records::keyFrameEvent(kTime.addSecs(10), 9, {3});
}

// Block key for a byte offset inside a cluster: the number of the 512-byte sector goes in the high
// half, the offset within that sector in the low half. Offset 600 gives sector 1 and rest 88, so
// the key is (1 << 32) | 88. Keys sort in the same order as offsets.
quint64 indexAt(int position)
{
    return (quint64(position >> 9) << 32) | quint32(position & 0x1FF);
}

// Null when there is no archive or no item for that day, so a test can check the result before
// using it.
COXTKVT80ArchiveDataStream *arcStream(const COXTKVT80ArchiveData *archive, const QDate &date)
{
    const COXTKVT80ArchiveDataDayItem *day = archive ? archive->getDayItem(date) : nullptr;
    return day ? day->stream(qint32(ArchiveUploadStreamIndexArc)) : nullptr;
}

} // namespace

class tst_ArchiveDataLoaderArc : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void headerAndTableAcrossPackets_data();
    void headerAndTableAcrossPackets();
    void recordsAreDecoded();
    void secondKeyFrameReplacesTheLastFullSet();
    void fullClusterEndingTheLastPacketEndsTheUpload();
    void zeroLeaderSkipsTheRestOfTheCluster();
    void corruptedRecordResumesAtTheNextOne();
    void titleOfTwentyEightBytesIsReadWhole();
    void missingPacketWaits();
    void truncatedFileEndsWithALogLine_data();
    void truncatedFileEndsWithALogLine();
    void channelCountBeyondTheCapEndsTheUpload();
    void fileWithoutRecordsEnds();
    void recordsBeforeTheFirstAbsoluteTimeAreLeftOut();
    void leaderPastTheDataEndsTheCluster();

private:
    QTemporaryDir m_root;
    CArchiveCollector *m_collector = nullptr;
};

void tst_ArchiveDataLoaderArc::initTestCase()
{
    // kTime names no zone and is therefore local time; with a pinned zone the expected days and
    // times do not depend on the machine's setting.
    pinTimeZone();
    useDataRoot(m_root.path());
}

void tst_ArchiveDataLoaderArc::init()
{
    // Made before the test body so that it is in place when the loader hands over its first
    // archive.
    m_collector = new CArchiveCollector;
}

void tst_ArchiveDataLoaderArc::cleanup()
{
    // The archives a test looks at come from the collector, so it goes only after the test body
    // has returned and its locals are gone. Setting null keeps a stale pointer from reaching the
    // next test.
    delete m_collector;
    m_collector = nullptr;
}

void tst_ArchiveDataLoaderArc::headerAndTableAcrossPackets_data()
{
    QTest::addColumn<QList<int>>("cuts");
    // The cuts are byte offsets in the file. The header takes 32 bytes and each channel 32 more,
    // so with two channels the table ends at 32 + 2 * 32 = 96 and the first record starts there.
    QTest::newRow("one packet") << QList<int>{};
    QTest::newRow("header split") << QList<int>{5};
    QTest::newRow("header ends a packet") << QList<int>{32};
    QTest::newRow("table split") << QList<int>{40, 70};
    QTest::newRow("table ends a packet") << QList<int>{96};
    // The first cut leaves a single byte of the first record in the packet that completes the
    // table, the second falls 14 bytes into the records.
    QTest::newRow("records split") << QList<int>{97, 110};
}

void tst_ArchiveDataLoaderArc::headerAndTableAcrossPackets()
{
    QFETCH(QList<int>, cuts);
    const QList<QByteArray> packets = splitAt(arcFile(twoChannels(), {fourRecords()}), cuts);
    CLoaderRun run(quint32(packets.size()));
    run.arcPackets(packets);
    // However the file is cut, the upload must end once and give the same header, table and four
    // blocks as the uncut file in the first row.
    QCOMPARE(run.allEnded.count(), 1);
    QCOMPARE(run.loader.model(), quint16(14));
    QCOMPARE(run.loader.number(), quint16(1));
    QCOMPARE(run.loader.release(), quint16(2));
    QCOMPARE(run.loader.serial(), quint16(0x1234));
    QCOMPARE(run.loader.headerText(), QStringLiteral("KVT-80"));
    QCOMPARE(run.loader.channelCount(), quint16(2));
    const QList<OXTServer::SUploadChannel> rows = run.loader.uploadChannels();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).Name, QStringLiteral("Давление"));
    QCOMPARE(rows.at(0).Measure, QStringLiteral("МПа"));
    QCOMPARE(rows.at(0).Point, short(2));
    QCOMPARE(rows.at(0).Number, 3);
    QCOMPARE(rows.at(1).Number, 4);
    // Index 1 is the place in the table; the code found there is the device's channel number, 4.
    QCOMPARE(run.loader.channelHolder()->channelAt(1)->code(), quint32(4));
    QCOMPARE(m_collector->archives.size(), 1);
    QCOMPARE(arcStream(m_collector->archives.first(), kTime.date())->blockCount(), 4);
}

void tst_ArchiveDataLoaderArc::recordsAreDecoded()
{
    CLoaderRun run(1);
    run.arcPackets({arcFile(twoChannels(), {fourRecords()})});
    QCOMPARE(m_collector->archives.size(), 1);
    const COXTKVT80ArchiveData *archive = m_collector->archives.first();
    QCOMPARE(archive->deviceGuid(), run.loader.deviceGuid());
    QCOMPARE(archive->sourceType(), int(COXTBaseArchiveData::SourceUploadedFile));
    const COXTKVT80ArchiveDataStream *stream = arcStream(archive, kTime.date());
    QVERIFY(stream);

    // Rebuilding the same records gives their encoded sizes, so the offsets below follow the
    // encoder and need no fixed numbers. They must match the arguments in fourRecords().
    const int keySize = keyParameters(kTime, {100, 200}).size();
    const int deltaSize = CSimModel14Records::deltaParameters(50, {{1, 250}}, 2).size();
    const int eventSize = CSimModel14Records::deltaEvent(60, 7, {1, 2}).size();

    // The lookup finds a block only under its exact key, so this also proves that the first record
    // was filed at offset 0.
    auto *key = objectCast<COXTKVT80Model14ArchiveParametersDataBlock>(stream->blocks().value(indexAt(0)));
    QVERIFY(key);
    QCOMPARE(key->time(), kTime.time());
    QCOMPARE(key->codes().brigade, QByteArray("12"));
    QCOMPARE(key->codes().work, QByteArray("34"));
    QCOMPARE(key->codes().field, QByteArray("F2"));
    QCOMPARE(key->codes().cluster, QByteArray("K1"));
    QCOMPARE(key->codes().well, QByteArray("W7"));
    QCOMPARE(packedOf(key), (QList<qint32>{100, 200}));

    auto *delta = objectCast<COXTKVT80Model14ArchiveParametersDataBlock>(stream->blocks().value(indexAt(keySize)));
    QVERIFY(delta);
    QCOMPARE(delta->time(), kTime.time().addSecs(5));
    // The delta record is built without codes; they are carried over from the key frame before it.
    QCOMPARE(delta->codes().cluster, QByteArray("K1"));
    // The delta changes channel 1 only: 200 becomes 250, while 100 is filled in from the key
    // frame.
    QCOMPARE(packedOf(delta), (QList<qint32>{100, 250}));

    auto *deltaEvent =
        objectCast<COXTKVT80Model14ArchiveEventDataBlock>(stream->blocks().value(indexAt(keySize + deltaSize)));
    QVERIFY(deltaEvent);
    QCOMPARE(deltaEvent->event(), 7);
    QCOMPARE(deltaEvent->parameters(), (QList<quint32>{1, 2}));
    // Six seconds after the key frame, not eleven: delta times do not add up, each counts from the
    // last absolute time.
    QCOMPARE(deltaEvent->time(), kTime.time().addSecs(6));

    auto *keyEvent = objectCast<COXTKVT80Model14ArchiveEventDataBlock>(
        stream->blocks().value(indexAt(keySize + deltaSize + eventSize)));
    QVERIFY(keyEvent);
    QCOMPARE(keyEvent->event(), 9);
    QCOMPARE(keyEvent->time(), kTime.time().addSecs(10));

    const COXTKVT80ArchiveDataDayItem *day = archive->getDayItem(kTime.date());
    QCOMPARE(day->channelInfos().size(), 2);
    QCOMPARE(day->channelInfos().value(0)->getName(), QStringLiteral("Давление").toUtf8());
    QCOMPARE(day->channelInfos().value(0)->deviceChannelNumber(), quint16(3));
    // The codes repeat through the day's records but are stored once.
    QCOMPARE(day->codesInfos().size(), 1);
}

// A later key frame starts a new full set: it and the deltas after it hold
// its values only, never the earlier frame's appended.
void tst_ArchiveDataLoaderArc::secondKeyFrameReplacesTheLastFullSet()
{
    const QByteArray first = keyParameters(kTime, {100, 200});
    const QByteArray second = keyParameters(kTime.addSecs(20), {300, 400});
    CLoaderRun run(1);
    // The delta changes channel 0 after the second key frame, so the full set {300, 400} becomes
    // {350, 400}. A set that kept the first frame's values would show 100 and 200 or hold four
    // entries.
    run.arcPackets({arcFile(twoChannels(), {first + second + CSimModel14Records::deltaParameters(10, {{0, 350}}, 2)})});
    QCOMPARE(m_collector->archives.size(), 1);
    const COXTKVT80ArchiveDataStream *stream = arcStream(m_collector->archives.first(), kTime.date());
    QVERIFY(stream);
    auto *key = objectCast<COXTKVT80Model14ArchiveParametersDataBlock>(stream->blocks().value(indexAt(first.size())));
    QVERIFY(key);
    QCOMPARE(packedOf(key), (QList<qint32>{300, 400}));
    auto *delta = objectCast<COXTKVT80Model14ArchiveParametersDataBlock>(
        stream->blocks().value(indexAt(first.size() + second.size())));
    QVERIFY(delta);
    QCOMPARE(packedOf(delta), (QList<qint32>{350, 400}));
}

void tst_ArchiveDataLoaderArc::fullClusterEndingTheLastPacketEndsTheUpload()
{
    const QByteArray file = arcFile(twoChannels(), {fourRecords()}, true);
    // Header and table first, then the cluster of exactly 0x20000 bytes as the end of the file.
    QList<QByteArray> packets{file.left(96)};
    // 0x20000 is 131072 bytes, so this gives packets of 102400 and 28672 bytes. The cluster spans
    // two packets and its last byte is also the last byte of the upload.
    packets.append(splitEvery(file.mid(96), 102400));
    CLoaderRun run(quint32(packets.size()));
    run.arcPackets(packets);
    QCOMPARE(run.allEnded.count(), 1);
    // A cluster that fills up exactly at the end of the file is reported by the end of the upload
    // alone, yet its archive is still handed over.
    QCOMPARE(run.clusterEnded.count(), 0);
    QCOMPARE(m_collector->archives.size(), 1);
}

void tst_ArchiveDataLoaderArc::zeroLeaderSkipsTheRestOfTheCluster()
{
    const QByteArray first = keyParameters(kTime, {1, 2});
    const QByteArray skipped = keyParameters(kTime.addSecs(60), {3, 4});
    const QByteArray second = keyParameters(kTime.addSecs(120), {5, 6});
    CLoaderRun run(1);
    // Two zero bytes stand where the next record's length would be. The valid record behind them
    // must not be read, and reading goes on at the next cluster, which holds the record of 10:02.
    run.arcPackets({arcFile(twoChannels(), {first + QByteArray(2, '\0') + skipped, second})});
    QCOMPARE(run.allEnded.count(), 1);
    // Two clusters but one signal: the first announces its own end, the last is covered by the end
    // of the upload.
    QCOMPARE(run.clusterEnded.count(), 1);
    QCOMPARE(m_collector->archives.size(), 2);
    const COXTKVT80ArchiveDataStream *one = arcStream(m_collector->archives.at(0), kTime.date());
    QCOMPARE(one->blockCount(), 1);
    QCOMPARE(one->blocks().first()->time(), kTime.time());
    // Every cluster starts its own archive, so indices begin again.
    const COXTKVT80ArchiveDataStream *two = arcStream(m_collector->archives.at(1), kTime.date());
    QCOMPARE(two->blockCount(), 1);
    QCOMPARE(two->blocks().firstKey(), indexAt(0));
    QCOMPARE(two->blocks().first()->time(), kTime.time().addSecs(120));
}

void tst_ArchiveDataLoaderArc::corruptedRecordResumesAtTheNextOne()
{
    const QByteArray good = keyParameters(kTime, {1, 2});
    QByteArray damaged = keyParameters(kTime.addSecs(1), {3, 4});
    // XOR with a nonzero value is sure to change the byte, so the record keeps its length but no
    // longer passes as intact.
    damaged[damaged.size() - 1] = char(damaged.at(damaged.size() - 1) ^ 0x55);
    const QByteArray next = keyParameters(kTime.addSecs(2), {5, 6});
    const CLogMark mark;
    CLoaderRun run(1);
    run.arcPackets({arcFile(twoChannels(), {good + damaged + next})});
    QCOMPARE(m_collector->archives.size(), 1);
    const COXTKVT80ArchiveDataStream *stream = arcStream(m_collector->archives.first(), kTime.date());
    QCOMPARE(stream->blockCount(), 2);
    QVERIFY(stream->blocks().contains(indexAt(0)));
    // The damaged record leaves a gap. The one after it keeps the key of its real offset, and does
    // not move up into the free place.
    QVERIFY(!stream->blocks().contains(indexAt(good.size())));
    QVERIFY(stream->blocks().contains(indexAt(good.size() + damaged.size())));
    // The number in the log is built in hexadecimal from the header: serial 1234, release 2,
    // number 1 and model E, which is 14.
    QVERIFY2(mark.since().contains(QStringLiteral("processDataStateArc. sn: 123421E | tryCount = 0")),
             qPrintable(mark.since()));
}

void tst_ArchiveDataLoaderArc::titleOfTwentyEightBytesIsReadWhole()
{
    SArcChannel channel;
    // Twenty-six letters and two digits fill the title field to its last byte, leaving no room for
    // a terminator. Reading must stop at 28 bytes, or the bytes that follow the title would join
    // the name. Without a comma the measure stays empty.
    channel.rawTitle = "ABCDEFGHIJKLMNOPQRSTUVWXYZ01";
    channel.number = 9;
    CLoaderRun run(1);
    run.arcPackets({arcFile({channel}, {keyParameters(kTime, {1})})});
    QCOMPARE(run.loader.uploadChannels().first().Name, QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ01"));
    QVERIFY(run.loader.uploadChannels().first().Measure.isEmpty());
    QCOMPARE(run.loader.uploadChannels().first().Number, 9);
}

void tst_ArchiveDataLoaderArc::missingPacketWaits()
{
    // Packet 0 ends inside the 32-byte header and packet 1 holds the rest of it, so with only
    // packets 0 and 2 present the loader can do nothing but wait. It must not join packet 2 to
    // packet 0.
    const QList<QByteArray> packets = splitAt(arcFile(twoChannels(), {fourRecords()}), {20, 100});
    CLoaderRun run(3);
    run.add(0, packets.at(0));
    run.add(2, packets.at(2));
    run.arc();
    QCOMPARE(run.dataEnded.count(), 1);
    QCOMPARE(run.allEnded.count(), 0);
    run.add(1, packets.at(1));
    // One more step after the gap is closed runs through packets 1 and 2 to the end.
    run.arc();
    QCOMPARE(run.allEnded.count(), 1);
    QCOMPARE(m_collector->archives.size(), 1);
}

void tst_ArchiveDataLoaderArc::truncatedFileEndsWithALogLine_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("step");
    // 20 bytes stop inside the 32-byte header; 70 hold the header and one whole channel, then stop
    // 6 bytes into the second.
    QTest::newRow("half a header") << 20 << QStringLiteral("processHeaderStateArc");
    QTest::newRow("half a table") << 70 << QStringLiteral("processChannelsStateArc");
}

void tst_ArchiveDataLoaderArc::truncatedFileEndsWithALogLine()
{
    QFETCH(int, size);
    QFETCH(QString, step);
    // The cut at 10 makes two packets. After the first the loader may still hope for more; after
    // the second none can come, so the missing bytes must end the upload instead of leaving it
    // waiting.
    const QList<QByteArray> packets = splitAt(arcFile(twoChannels(), {fourRecords()}).left(size), {10});
    const CLogMark mark;
    CLoaderRun run(quint32(packets.size()));
    run.arcPackets(packets);
    QCOMPARE(run.allEnded.count(), 1);
    QCOMPARE(run.dataEnded.count(), 1); // the first packet alone waited
    QVERIFY2(mark.since().contains(step), qPrintable(mark.since()));
    QVERIFY(m_collector->archives.isEmpty());
}

void tst_ArchiveDataLoaderArc::channelCountBeyondTheCapEndsTheUpload()
{
    const CLogMark mark;
    // Two packets are announced and one is sent. The end must therefore come from the count in the
    // header, without waiting for a table of that size.
    CLoaderRun run(2);
    run.arcPackets({arcHeader(14, 1, 2, 3, quint16(OXTServer::UploadMaxChannels + 1))});
    QCOMPARE(run.allEnded.count(), 1);
    QVERIFY2(mark.since().contains(QStringLiteral("channel count")), qPrintable(mark.since()));
}

void tst_ArchiveDataLoaderArc::fileWithoutRecordsEnds()
{
    const CLogMark mark;
    CLoaderRun run(1);
    run.arcPackets({arcFile(twoChannels(), {})});
    QCOMPARE(run.allEnded.count(), 1);
    QVERIFY(m_collector->archives.isEmpty());
    // A file that stops right after its table is complete, so the record step has nothing to
    // complain about in the log.
    QVERIFY(!mark.since().contains(QStringLiteral("processDataStateArc")));
}

void tst_ArchiveDataLoaderArc::recordsBeforeTheFirstAbsoluteTimeAreLeftOut()
{
    // A delta with no key frame before it has no time to count from and no full set to change, so
    // it gives no block and no day of its own.
    const QByteArray early = CSimModel14Records::deltaParameters(10, {{0, 5}}, 2);
    CLoaderRun run(1);
    run.arcPackets({arcFile(twoChannels(), {early + keyParameters(kTime, {1, 2})})});
    QCOMPARE(m_collector->archives.size(), 1);
    const COXTKVT80ArchiveData *archive = m_collector->archives.first();
    QCOMPARE(archive->dayItems().size(), 1);
    QCOMPARE(arcStream(archive, kTime.date())->blockCount(), 1);
    // The skipped record still takes up its bytes: the key frame is filed at the offset behind it,
    // not at 0.
    QVERIFY(arcStream(archive, kTime.date())->blocks().contains(indexAt(early.size())));
}

void tst_ArchiveDataLoaderArc::leaderPastTheDataEndsTheCluster()
{
    const QByteArray good = keyParameters(kTime, {1, 2});
    // A leader claiming 0x100 bytes where only a few follow; the search must stay inside.
    const QByteArray tail = QByteArray::fromHex("0001aabbccdd");
    CLoaderRun run(1);
    run.arcPackets({arcFile(twoChannels(), {good + tail})});
    QCOMPARE(run.allEnded.count(), 1);
    QCOMPARE(m_collector->archives.size(), 1);
    QCOMPARE(arcStream(m_collector->archives.first(), kTime.date())->blockCount(), 1);
}

QTEST_GUILESS_MAIN(tst_ArchiveDataLoaderArc)
#include "tst_archivedataloaderarc.moc"
