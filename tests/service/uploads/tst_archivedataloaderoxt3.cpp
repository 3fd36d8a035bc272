/*
 * Builds binary uploads byte by byte, cuts them into packets and checks which days the loader
 * hands over. A file is a ten-byte header followed by items, each holding two lengths and one
 * compressed day. The helpers below make channels, blocks and whole days, which a CLoaderRun
 * passes to the loader while m_collector gathers one archive per day. Cuts at awkward places must
 * not change the result, a damaged day is left out on its own, and an impossible length ends the
 * upload. The collector is renewed around every test.
 */
#include <QTemporaryDir>
#include <QtTest>

#include "archivedataloaderfixtures.h"

#include "archive/kvt80archivedata.h"

using namespace OXTCore;
using namespace OXTTest;

namespace {

const QDate kDate(2024, 3, 5);
constexpr int kTenOClock = 10 * 3600 * 1000;

QList<SOxt3Channel> channels()
{
    SOxt3Channel pressure;
    pressure.code = 0;
    pressure.name = "Pressure";
    pressure.symbol = "P";
    pressure.measure = "MPa";
    SOxt3Channel unnamed; // three zero length bytes
    unnamed.code = 1;
    return {pressure, unnamed};
}

// The index is the key under which the block is later found in its stream, whatever its time. The
// packed values 2009 and 200 stand for 12.5 and 12.
QByteArray parametersBlock(quint64 index, int timeMs)
{
    COXTKVT80Model14ArchiveParametersDataBlock block;
    block.setIndex(index);
    block.setTime(QTime::fromMSecsSinceStartOfDay(timeMs));
    SKVT80BlockCodes codes;
    codes.brigade = "1";
    codes.work = "2";
    codes.field = "F";
    codes.cluster = "C";
    codes.well = "W";
    block.setCodes(codes);
    SKVT80Model14ChannelValue first;
    first.channelId = 0;
    first.packed = 2009;
    SKVT80Model14ChannelValue second;
    second.channelId = 1;
    second.packed = 200;
    block.setValues({first, second});
    return oxt3Block(block);
}

// One block of each model 7 kind, under keys 20 and 21. The negative second tag shows whether the
// sign survives reading.
QList<QByteArray> model7Blocks()
{
    COXTKVT80Model7ArchiveCommonDataBlock common;
    common.setIndex(20);
    common.setTime(QTime(11, 0));
    common.setEvents(3);
    SKVT80BlockCodes codes;
    codes.brigade = "7";
    common.setCodes(codes);
    SKVT80Model7ChannelValue value;
    value.channelId = 0;
    value.raw = 100;
    value.mode = 1;
    common.setValues({value});
    COXTKVT80Model7ArchiveEventsDataBlock events;
    events.setIndex(21);
    events.setTime(QTime(11, 1));
    events.setEvent(4);
    events.setTag1(5);
    events.setTag2(-6);
    events.setTag3(7);
    events.setBrigadeCode("B");
    return {oxt3Block(common), oxt3Block(events)};
}

// Stream 1 holds a parameters block under key 1 and an event one second later under key 2; stream
// 2 holds the model 7 blocks. Tests that count or look up blocks rely on these numbers.
QByteArray dayOf(const QDate &date, int timeMs = kTenOClock)
{
    SOxt3Stream stream;
    stream.index = 1;
    stream.blocks = {parametersBlock(1, timeMs), oxt3EventBlock(2, timeMs + 1000, 7, {1, 2, 3})};
    SOxt3Stream model7;
    model7.index = 2;
    model7.blocks = model7Blocks();
    return oxt3Day(channels(), date, {stream, model7});
}

// Gives null when the archive or the day is absent, so a missing day is not dereferenced here;
// callers that use the result directly need the day to exist.
const COXTKVT80ArchiveDataStream *streamOf(const COXTKVT80ArchiveData *archive, const QDate &date, qint32 index)
{
    const COXTKVT80ArchiveDataDayItem *day = archive ? archive->getDayItem(date) : nullptr;
    return day ? day->stream(index) : nullptr;
}

} // namespace

class tst_ArchiveDataLoaderOxt3 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void oneItemIsOneHandOver();
    void itemsAcrossPackets_data();
    void itemsAcrossPackets();
    void packetsComingLaterAreWaitedFor();
    void headerAloneEndsTheUpload();
    void unknownBlockTypeHasNoBody();
    void damagedItemsAreLeftOut_data();
    void damagedItemsAreLeftOut();
    void lengthBeyondAnyUploadEndsTheUpload();
    void trailingBytesEndTheUploadWithALogLine();

private:
    QTemporaryDir m_root;
    // Owned here and replaced for each test or data row, so archive counts do not carry over.
    CArchiveCollector *m_collector = nullptr;
};

void tst_ArchiveDataLoaderOxt3::initTestCase()
{
    pinTimeZone();
    useDataRoot(m_root.path());
}

void tst_ArchiveDataLoaderOxt3::init()
{
    m_collector = new CArchiveCollector;
}

void tst_ArchiveDataLoaderOxt3::cleanup()
{
    delete m_collector;
    m_collector = nullptr;
}

void tst_ArchiveDataLoaderOxt3::oneItemIsOneHandOver()
{
    CLoaderRun run(1);
    // The header arguments are the serial number, the day count and the device type, read back
    // below.
    run.oxt3Packets({oxt3Header(0x42, 1, 5) + oxt3ItemOfDay(dayOf(kDate))});
    QCOMPARE(run.allEnded.count(), 1);
    QCOMPARE(run.loader.serial(), quint16(0x42));
    QCOMPARE(run.loader.oxt3DayCount(), qint8(1));
    QCOMPARE(run.loader.oxt3DeviceType(), quint8(5));
    QCOMPARE(m_collector->archives.size(), 1);
    const COXTKVT80ArchiveData *archive = m_collector->archives.first();
    QCOMPARE(archive->sourceType(), int(COXTBaseArchiveData::SourceUploadedFile));
    const COXTKVT80ArchiveDataDayItem *day = archive->getDayItem(kDate);
    QVERIFY(day);
    QCOMPARE(day->channelInfos().size(), 2);
    QCOMPARE(day->channelInfos().value(0)->getSymbol(), QByteArray("P"));
    QCOMPARE(day->channelInfos().value(1)->getName(), QByteArray());
    // Two different sets of codes went in through setCodes(): the full one in stream 1 and the one
    // with only brigade "7" in stream 2.
    QCOMPARE(day->codesInfos().size(), 2);

    const COXTKVT80ArchiveDataStream *stream = streamOf(archive, kDate, 1);
    auto *parameters = objectCast<COXTKVT80Model14ArchiveParametersDataBlock>(stream->blocks().value(1));
    QVERIFY(parameters);
    QCOMPARE(parameters->time(), QTime(10, 0));
    QCOMPARE(parameters->codes().field, QByteArray("F"));
    QCOMPARE(parameters->values().size(), 2);
    QCOMPARE(parameters->values().at(0).packed, 2009);
    auto *event = objectCast<COXTKVT80Model14ArchiveEventDataBlock>(stream->blocks().value(2));
    QVERIFY(event);
    QCOMPARE(event->event(), 7);
    QCOMPARE(event->parameters(), (QList<quint32>{1, 2, 3}));

    const COXTKVT80ArchiveDataStream *model7 = streamOf(archive, kDate, 2);
    auto *common = objectCast<COXTKVT80Model7ArchiveCommonDataBlock>(model7->blocks().value(20));
    QVERIFY(common);
    QCOMPARE(common->events(), 3);
    QCOMPARE(common->values().at(0).raw, quint16(100));
    auto *events = objectCast<COXTKVT80Model7ArchiveEventsDataBlock>(model7->blocks().value(21));
    QVERIFY(events);
    QCOMPARE(events->tag2(), -6);
    QCOMPARE(events->brigadeCode(), QByteArray("B"));
}

void tst_ArchiveDataLoaderOxt3::itemsAcrossPackets_data()
{
    const QByteArray first = oxt3ItemOfDay(dayOf(kDate));
    const QByteArray second = oxt3ItemOfDay(dayOf(kDate.addDays(1)));
    // Offsets count from the start of the file. The header takes bytes 0 to 9, the first item's
    // two four-byte lengths take 10 to 17, and its body starts at 18.
    QTest::addColumn<QList<int>>("cuts");
    QTest::newRow("short header") << QList<int>{5};
    QTest::newRow("header ends a packet") << QList<int>{10};
    QTest::newRow("inside the length") << QList<int>{12};
    QTest::newRow("inside the body") << QList<int>{30};
    // The first packet ends exactly on an item boundary, so nothing is left over to join to the
    // next one.
    QTest::newRow("item ends a packet") << QList<int>{10 + first.size()};
    // Six bytes into the second item: its first length is complete and its second is cut in half.
    QTest::newRow("second length split") << QList<int>{10 + first.size() + 6};
    // Cuts the header twice, then each length of the first item, then ends one byte into the
    // second item, so unread bytes have to be carried over several packets.
    QTest::newRow("many small packets") << QList<int>{3, 7, 11, 15, 40, 10 + first.size() + 1};
}

void tst_ArchiveDataLoaderOxt3::itemsAcrossPackets()
{
    QFETCH(QList<int>, cuts);
    const QByteArray file = oxt3Header() + oxt3ItemOfDay(dayOf(kDate)) + oxt3ItemOfDay(dayOf(kDate.addDays(1)));
    const QList<QByteArray> packets = splitAt(file, cuts);
    // The packet count must match the number of pieces, since it tells the loader when the upload
    // is complete.
    CLoaderRun run(quint32(packets.size()));
    run.oxt3Packets(packets);
    QCOMPARE(run.allEnded.count(), 1);
    QCOMPARE(m_collector->archives.size(), 2);
    QVERIFY(m_collector->archives.at(0)->getDayItem(kDate));
    QVERIFY(m_collector->archives.at(1)->getDayItem(kDate.addDays(1)));
    QCOMPARE(streamOf(m_collector->archives.at(1), kDate.addDays(1), 1)->blockCount(), 2);
}

void tst_ArchiveDataLoaderOxt3::packetsComingLaterAreWaitedFor()
{
    const QList<QByteArray> packets = splitAt(oxt3Header() + oxt3ItemOfDay(dayOf(kDate)), {30});
    CLoaderRun run(2);
    run.oxt3Packets({packets.at(0)});
    // The pass over the first packet finishes, but the item is cut at byte 30 and one packet is
    // still due, so nothing is handed over yet.
    QCOMPARE(run.oxt3Ended.count(), 1);
    QVERIFY(m_collector->archives.isEmpty());
    run.add(1, packets.at(1));
    // Adding a packet is followed by an explicit call of the slot, which resumes with the kept
    // bytes and completes the item.
    run.loader.slotProcessDataOxt3();
    QCOMPARE(run.allEnded.count(), 1);
    QCOMPARE(m_collector->archives.size(), 1);
}

void tst_ArchiveDataLoaderOxt3::headerAloneEndsTheUpload()
{
    CLoaderRun run(1);
    run.oxt3Packets({oxt3Header()});
    QCOMPARE(run.allEnded.count(), 1);
    QVERIFY(m_collector->archives.isEmpty());
}

void tst_ArchiveDataLoaderOxt3::unknownBlockTypeHasNoBody()
{
    QByteArray unknown;
    QDataStream out(&unknown, QIODevice::WriteOnly);
    oxt3Stream(out);
    // Only the block head is written: index 8, type 9 and a time. The known event follows at once,
    // so a reader that skipped any further bytes for the unknown type would lose it.
    out << quint64(8) << quint8(9) << QTime(9, 0);
    SOxt3Stream stream;
    stream.index = 1;
    stream.blocks = {unknown, oxt3EventBlock(2, kTenOClock, 7, {4})};
    CLoaderRun run(1);
    run.oxt3Packets({oxt3Header() + oxt3ItemOfDay(oxt3Day(channels(), kDate, {stream}))});
    QCOMPARE(m_collector->archives.size(), 1);
    const COXTKVT80ArchiveDataStream *read = streamOf(m_collector->archives.first(), kDate, 1);
    // The unknown block is passed over without being stored; only the event under key 2 remains.
    QCOMPARE(read->blockCount(), 1);
    QCOMPARE(objectCast<COXTKVT80Model14ArchiveEventDataBlock>(read->blocks().value(2))->parameters(),
             QList<quint32>{4});
}

void tst_ArchiveDataLoaderOxt3::damagedItemsAreLeftOut_data()
{
    QTest::addColumn<QByteArray>("damaged");
    // The block claims 0x7FFFFFFF parameters but carries one, so the count has to be checked
    // against the bytes left before it is used.
    SOxt3Stream hugeEvent;
    hugeEvent.index = 1;
    hugeEvent.blocks = {oxt3EventBlock(2, kTenOClock, 7, {1}, 0x7FFFFFFF)};
    QTest::newRow("type 4 count beyond the data")
        << oxt3ItemOfDay(oxt3Day(channels(), kDate, {hugeEvent}));
    SOxt3Stream negative;
    negative.index = 1;
    negative.blocks = {oxt3EventBlock(2, kTenOClock, 7, {}, -1)};
    // The event is the last block of the last stream and has no parameters, so its count is the
    // final four bytes of the day.
    QByteArray negativeDay = oxt3Day(channels(), kDate, {negative});
    // -1 as the count stands for "as many as given": write it by hand.
    negativeDay.replace(negativeDay.size() - 4, 4, le32(0xFFFFFFFF));
    QTest::newRow("negative type 4 count") << oxt3ItemOfDay(negativeDay);
    // qCompress() puts the uncompressed size in front as four big-endian bytes. Overwriting them
    // claims about 2 GiB for a small body.
    QByteArray claimed = qCompress(dayOf(kDate), 1);
    qToBigEndian<quint32>(0x7FFFFFFF, claimed.data());
    QTest::newRow("uncompressed size beyond reason") << oxt3Item(claimed);
    QTest::newRow("not compressed") << oxt3Item(QByteArray(40, 'x'));
    // Only the second length, at offset 4, is changed; the first still matches the body, and the
    // item after it must still be found.
    QByteArray lengths = oxt3ItemOfDay(dayOf(kDate));
    qToLittleEndian<quint32>(3, lengths.data() + 4);
    QTest::newRow("the two lengths differ") << lengths;
    QByteArray streams = dayOf(kDate);
    QByteArray shortStreams;
    QDataStream out(&shortStreams, QIODevice::WriteOnly);
    oxt3Stream(out);
    // No channels, then a claim of 268435456 streams with none following the date.
    out << quint16(0) << quint32(0x10000000) << kDate;
    QTest::newRow("stream count beyond the data") << oxt3ItemOfDay(shortStreams);
    // The day is cut before it is compressed, so the item unpacks normally and the fault shows
    // only when its contents are read.
    QTest::newRow("cut day") << oxt3ItemOfDay(streams.left(streams.size() - 3));
    QList<SOxt3Channel> many;
    // The inclusive bound gives one channel more than the limit.
    for (int i = 0; i <= OXTServer::UploadMaxChannels; ++i)
        many.append(SOxt3Channel());
    QTest::newRow("too many channels") << oxt3ItemOfDay(oxt3Day(many, kDate, {}));
}

void tst_ArchiveDataLoaderOxt3::damagedItemsAreLeftOut()
{
    QFETCH(QByteArray, damaged);
    const CLogMark mark;
    CLoaderRun run(1);
    // An intact item for the following day comes after the damaged one, to show that the loader
    // finds its place again.
    run.oxt3Packets({oxt3Header() + damaged + oxt3ItemOfDay(dayOf(kDate.addDays(1)))});
    QCOMPARE(run.allEnded.count(), 1);
    // The damaged day is not handed over; the next one is.
    QCOMPARE(m_collector->archives.size(), 1);
    QVERIFY(m_collector->archives.first()->getDayItem(kDate.addDays(1)));
    QVERIFY2(mark.since().contains(QStringLiteral("day item skipped")), qPrintable(mark.since()));
}

void tst_ArchiveDataLoaderOxt3::lengthBeyondAnyUploadEndsTheUpload()
{
    const CLogMark mark;
    CLoaderRun run(2);
    // A length of 4294967280 cannot be stepped over to reach another item, so the upload ends at
    // the first packet although two were announced.
    run.oxt3Packets({oxt3Header() + le32(0xFFFFFFF0) + QByteArray(16, 'x')});
    QCOMPARE(run.allEnded.count(), 1);
    QVERIFY(m_collector->archives.isEmpty());
    QVERIFY2(mark.since().contains(QStringLiteral("too large")), qPrintable(mark.since()));
}

void tst_ArchiveDataLoaderOxt3::trailingBytesEndTheUploadWithALogLine()
{
    // Two spare bytes are only half of a length field, so they can never become an item.
    const QByteArray file = oxt3Header() + oxt3ItemOfDay(dayOf(kDate)) + QByteArray::fromHex("1000");
    const QList<QByteArray> packets = splitAt(file, {20});
    const CLogMark mark;
    // Both packets are present, so no more data is due for the leftover bytes: the upload ends
    // with a log line, and the day read before them is kept.
    CLoaderRun run(2);
    run.oxt3Packets(packets);
    QCOMPARE(run.allEnded.count(), 1);
    QCOMPARE(m_collector->archives.size(), 1);
    QVERIFY2(mark.since().contains(QStringLiteral("processDataStateOxt3")), qPrintable(mark.since()));
}

// Needs no GUI, only a QCoreApplication; the moc include below serves the Q_OBJECT class defined
// in this source file.
QTEST_GUILESS_MAIN(tst_ArchiveDataLoaderOxt3)
#include "tst_archivedataloaderoxt3.moc"
