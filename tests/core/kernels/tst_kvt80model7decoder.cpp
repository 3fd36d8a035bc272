/*
 * Checks the archive decoder from packed sectors up to stored day data. A sector is first
 * decompressed, then walked in format 1 (a key record followed by patches) or format 2 (whole
 * records), which yields raw records with their offsets. A raw record is parsed into a structure
 * and applied to the archive data, where it is filed by day, stream and a key made of sector and
 * offset. The last tests take the combined path through the pending archive storage, which passes
 * its database copy on when it reaches a size threshold. Sectors remember how far they were read,
 * so several tests depend on walking the same sector object again.
 */
#include <QtTest>

#include "kernels/kvt80model7decoder.h"
#include "kvt80model7records.h"
#include "zonescope.h"
#include "archive/pendingarchivestorage.h"
#include "archive/kvt80archivedata.h"
#include "archive/archivedatablock.h"
#include "simlz.h"
#include "threadcputimer.h"
#include "model/device.h"
#include "model/shareddatastorage.h"
#include "model/system.h"

using namespace OXTCore;
using namespace Model7Records;

namespace {

// Base time of most records here. It lies early enough that the longest series, 16 000 records at
// 2 s, still ends on the same day, at 22:38:48.
const QDateTime T0(QDate(2024, 5, 17), QTime(13, 45, 30));

// One call of the walk's sink: the record bytes as they stood at that moment and the offset they
// were reported under. For a format 1 delta that is the patched record with the offset of the
// delta.
struct SSeen
{
    QByteArray record;
    quint16 offset;
};

// Collects what a walk reports. The sector is taken by reference because the walk advances its
// read position, and a second call on the same object continues from there. The optional flag
// receives the walk's own result, false when it was stopped by damaged data.
QList<SSeen> walk(COXTKVT80Model7ArchiveSector &sector, int format, bool *clean = nullptr)
{
    QList<SSeen> seen;
    auto sink = [&](const QByteArray &record, quint16 offset) { seen.append({record, offset}); };
    const bool end = format == 2 ? CKVT80Model7ArchiveDecoder::walkFormat2Sector(sector, sink)
                                 : CKVT80Model7ArchiveDecoder::walkFormat1Sector(sector, sink);
    if (clean)
        *clean = end;
    return seen;
}

QList<quint16> offsets(const QList<SSeen> &seen)
{
    QList<quint16> list;
    for (const SSeen &s : seen)
        list.append(s.offset);
    return list;
}

} // namespace

class tst_kvt80model7decoder : public QObject
{
    Q_OBJECT

private slots:
    void decompress_data();
    void decompress();
    void compressorRoundTrip();
    void recordTime();
    void archiveTimesAcrossZoneChanges();
    void parse_data();
    void parse();
    void compactEvents_data();
    void compactEvents();
    void format2Incremental();
    void format2StopsAtBadRecord();
    void format1KeyAndDeltas();
    void format1ReadTwice();
    void format1BadPatchEndsSector();
    void format1PatchedLengthRejected();
    void applyChannelRecord();
    void unknownChannelCode();
    void codesInfos();
    void channelIdsStayForTheDay();
    void eventRecordBlock();
    void sameRecordTwiceOverwrites();
    void recordInSkippedHour_data();
    void recordInSkippedHour();
    void decodingADayCostsTheSameARecord();
};

// Packed input starts with the output size n as a little-endian word. If n exceeds the input size,
// flag bytes follow, read from the lowest bit: 0 stands for a literal byte, 1 for a two-byte copy.
// The copy length is the first byte shifted right by two, plus 3, and the distance comes with the
// second byte. The invalid rows also keep n above the input size, or they would be taken as
// stored.
void tst_kvt80model7decoder::decompress_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("output");
    // One byte cannot even hold the size word.
    QTest::newRow("too short") << QByteArray::fromHex("05") << false << QByteArray();
    // n at most the input size: taken as stored, from byte 0.
    QTest::newRow("stored") << QByteArray::fromHex("0400aabb") << true << QByteArray::fromHex("0400aabb");
    QTest::newRow("stored prefix") << QByteArray::fromHex("0300aabbcc") << true << QByteArray::fromHex("0300aa");
    // Flags 02 mean one literal, then a copy. 0x18 gives (24 >> 2) + 3 = 9 bytes from 1 back, so
    // together with the literal there are ten letters.
    QTest::newRow("run") << QByteArray::fromHex("0a00 02 61 1801") << true << QByteArray("aaaaaaaaaa");
    // "ab" then copy 6 bytes from 2 back: overlapping source.
    QTest::newRow("overlap") << QByteArray::fromHex("0800 04 6162 0c02") << true << QByteArray("abababab");
    // The tokens produce 2 + 6 = 8 bytes while n asks for 9.
    QTest::newRow("short output") << QByteArray::fromHex("0900 04 6162 0c02") << false << QByteArray();
    // Only two bytes have been written when the copy wants to go 3 back.
    QTest::newRow("before start") << QByteArray::fromHex("0800 04 6162 0c03") << false << QByteArray();
    QTest::newRow("distance 0") << QByteArray::fromHex("0800 04 6162 0c00") << false << QByteArray();
    QTest::newRow("missing second byte") << QByteArray::fromHex("0800 04 6162 0c") << false << QByteArray();
    // 0x10 gives (16 >> 2) + 3 = 7 bytes, and 2 + 7 = 9 would overrun the 8 announced.
    QTest::newRow("longer than n") << QByteArray::fromHex("0800 04 6162 1002") << false << QByteArray();
}

void tst_kvt80model7decoder::decompress()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, ok);
    QFETCH(QByteArray, output);
    QByteArray result;
    QCOMPARE(CKVT80Model7ArchiveDecoder::decompressSector(input, result), ok);
    // After a failure the content of result is not examined, so callers cannot count on it.
    if (ok)
        QCOMPARE(result, output);
}

void tst_kvt80model7decoder::compressorRoundTrip()
{
    QByteArray plain;
    for (int i = 0; i < 40; ++i)
        plain += channelRecord(T0.addSecs(i * 10), {quint16(100 + i), 200, 300}, {1, 2, 3});
    const QByteArray packed = OXTSim::simLzCompress(plain);
    // Requiring less than half the size makes sure that copy tokens were really used; input kept
    // as stored would pass the round trip without testing them.
    QVERIFY(packed.size() < plain.size() / 2);
    QByteArray result;
    QVERIFY(CKVT80Model7ArchiveDecoder::decompressSector(packed, result));
    QCOMPARE(result, plain);
}

void tst_kvt80model7decoder::recordTime()
{
    const QByteArray record = channelRecord(T0, {1}, {1});
    QCOMPARE(CKVT80Model7ArchiveDecoder::recordTime(record), T0);
}

// Parsed records get their local time with the zone's offset worked out once
// per hour: the same instant and wall clock as a local time, also on the days
// the clocks change, and the same invalid time in the hour the clocks skip.
void tst_kvt80model7decoder::archiveTimesAcrossZoneChanges()
{
    // A null array means the variable was not set at all, which the end of the test must tell
    // apart from an empty value.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    // The wall clock times are carried as UTC because UTC has no gaps: 02:30 on 31 March does not
    // exist in Berlin, yet it has to be written into a record. The first three times surround that
    // gap, the October ones lie around the hour that occurs twice, and the two in July share an
    // hour, so the second can use the offset worked out for the first.
    for (const QDateTime &wall : {QDateTime(QDate(2024, 3, 31), QTime(1, 59, 58), Qt::UTC),
                                  QDateTime(QDate(2024, 3, 31), QTime(2, 30, 0), Qt::UTC),
                                  QDateTime(QDate(2024, 3, 31), QTime(3, 0, 0), Qt::UTC),
                                  QDateTime(QDate(2024, 10, 27), QTime(2, 30, 0), Qt::UTC),
                                  QDateTime(QDate(2024, 10, 27), QTime(3, 10, 0), Qt::UTC),
                                  QDateTime(QDate(2024, 7, 1), QTime(12, 0, 0), Qt::UTC),
                                  QDateTime(QDate(2024, 7, 1), QTime(12, 0, 2), Qt::UTC)}) {
        SKVT80Model7Record record;
        QVERIFY(CKVT80Model7ArchiveDecoder::parseRecord(channelRecord(wall, {1}, {1}), record));
        // Built from the same date and time as a local time, this is the reference value. For the
        // skipped hour it is invalid, and then the parsed time has to be invalid too.
        const QDateTime local(wall.date(), wall.time());
        QCOMPARE(record.time.isValid(), local.isValid());
        if (!local.isValid())
            continue;
        QCOMPARE(record.time, local);
        QCOMPARE(record.time.date(), wall.date());
        QCOMPARE(record.time.time(), wall.time());
    }
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
}

void tst_kvt80model7decoder::parse_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("kind");
    QTest::newRow("channel") << channelRecord(T0, {1, 2}, {1, 2}) << true << int(SKVT80Model7Record::Channel);
    QTest::newRow("extended") << extendedRecord(T0, {1, 2}, {1, 2}, {}) << true
                              << int(SKVT80Model7Record::ExtendedChannel);
    QTest::newRow("event") << eventRecord(T0, 7, 1, 2, 3, 12) << true << int(SKVT80Model7Record::Event);
    // Byte 0 is the record length and byte 1 the channel count. The record is sealed after both
    // are set, so that a wrong checksum is not the reason for its rejection; length 33 simply does
    // not fit two channels.
    QByteArray odd(33, '\0');
    odd[0] = char(33);
    odd[1] = char(2);
    seal(odd, 0x80);
    QTest::newRow("N 2 length 33") << odd << false << int(SKVT80Model7Record::Ignored);
    QByteArray longer = channelRecord(T0, {1}, {1});
    longer[0] = char(60); // claims more bytes than there are
    QTest::newRow("length past bytes") << longer << false << int(SKVT80Model7Record::Ignored);
    // The length byte 0x14 says 20, which is the true size, so this record is not refused for
    // claiming more bytes than it has.
    QTest::newRow("short") << QByteArray(20, '\x14') << false << int(SKVT80Model7Record::Ignored);
}

void tst_kvt80model7decoder::parse()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ok);
    QFETCH(int, kind);
    SKVT80Model7Record record;
    QCOMPARE(CKVT80Model7ArchiveDecoder::parseRecord(bytes, record), ok);
    // A refused record has to report the kind Ignored as well as the false result.
    QCOMPARE(int(record.kind), kind);
}

// Squeezes the used status bits together: bits 0 and 4 land in bits 0 and 1, and bits 8 to 14 move
// down by four. For 0x0311 the low part gives 0x03 and 0x0300 becomes 0x30, together 0x33.
void tst_kvt80model7decoder::compactEvents_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("events");
    QTest::newRow("0x0311") << 0x0311 << 0x33;
    QTest::newRow("none") << 0 << 0;
    QTest::newRow("bits 1-3, 5-7 and 15 dropped") << 0x80EE << 0;
    QTest::newRow("bits 8-14") << 0x7F00 << 0x7F0;
}

void tst_kvt80model7decoder::compactEvents()
{
    QFETCH(int, status);
    QFETCH(int, events);
    QCOMPARE(CKVT80Model7ArchiveDecoder::compactEvents(quint16(status)), events);
}

void tst_kvt80model7decoder::format2Incremental()
{
    const QByteArray r1 = channelRecord(T0, {1}, {1});
    // The last argument tells whether the record is a key record; r2 is not one and r3 is, which
    // the last check of this test relies on.
    const QByteArray r2 = channelRecord(T0.addSecs(1), {2}, {1}, 0, {}, false);
    const QByteArray r3 = channelRecord(T0.addSecs(2), {3}, {1}, 0, {}, true);
    COXTKVT80Model7ArchiveSector sector;
    sector.setData(r1 + r2);
    bool clean = false;
    QCOMPARE(offsets(walk(sector, 2, &clean)), QList<quint16>({0, quint16(r1.size())}));
    QVERIFY(clean);
    // The read position stops behind r2. Setting longer data keeps it, so the next walk starts
    // exactly at r3.
    QCOMPARE(int(sector.currentOffset()), r1.size() + r2.size());
    // The sector grows: only the new record is decoded.
    sector.setData(r1 + r2 + r3);
    const QList<SSeen> seen = walk(sector, 2, &clean);
    QCOMPARE(offsets(seen), QList<quint16>({quint16(r1.size() + r2.size())}));
    QCOMPARE(seen.at(0).record, r3);
    // The key offset moves to r3, the newest key record, and is not merely the end of the previous
    // walk.
    QCOMPARE(int(sector.lastKeyBlockOffset()), r1.size() + r2.size());
}

void tst_kvt80model7decoder::format2StopsAtBadRecord()
{
    const QByteArray r1 = channelRecord(T0, {1}, {1});
    QByteArray bad = channelRecord(T0, {2}, {1});
    bad[7] = char(bad.at(7) + 1); // checksum no longer fits
    COXTKVT80Model7ArchiveSector sector;
    // A sound record follows the damaged one to show that the walk ends at the bad checksum and
    // does not search for the next good record.
    sector.setData(r1 + bad + r1);
    bool clean = true;
    QCOMPARE(walk(sector, 2, &clean).size(), 1);
    QVERIFY(!clean);
}

void tst_kvt80model7decoder::format1KeyAndDeltas()
{
    const QByteArray key = channelRecord(T0, {100, 200}, {1, 2});
    // Delta 1 patches the first raw value and ends; delta 2 patches the
    // second raw value and the data ends after it.
    const QByteArray d1 = patch(6, QByteArray::fromHex("6500")) + QByteArray(1, char(0x3F));
    // Patching one byte is enough to turn 200 into 201, since the high byte stays the same.
    const QByteArray d2 = patch(8, QByteArray::fromHex("c9"));
    COXTKVT80Model7ArchiveSector sector;
    sector.setData(key + d1 + d2);
    const QList<SSeen> seen = walk(sector, 1);
    // A delta is reported under its own place in the sector and not under that of the key record
    // it changes.
    QCOMPARE(offsets(seen), QList<quint16>({0, quint16(key.size()), quint16(key.size() + d1.size())}));
    SKVT80Model7Record record;
    QVERIFY(CKVT80Model7ArchiveDecoder::parseRecord(seen.at(1).record, record));
    QCOMPARE(record.raws, QVector<quint16>({101, 200}));
    QVERIFY(CKVT80Model7ArchiveDecoder::parseRecord(seen.at(2).record, record));
    // Patches add up: the third record still has the 101 written by the first delta. Applying a
    // delta to the original key record would give 100 here.
    QCOMPARE(record.raws, QVector<quint16>({101, 201}));
}

void tst_kvt80model7decoder::format1ReadTwice()
{
    const QByteArray key = channelRecord(T0, {100, 200}, {1, 2});
    const QByteArray d1 = patch(6, QByteArray::fromHex("6500")) + QByteArray(1, char(0x3F));
    const QByteArray d2 = patch(8, QByteArray::fromHex("c9")) + QByteArray(1, char(0x3F));
    const QByteArray d3 = patch(6, QByteArray::fromHex("66")) + QByteArray(1, char(0x3F));
    // This delta has no end marker because the data stops after it. That makes it an open record
    // which may still grow, unlike d1 to d3, which are closed by 0x3F.
    const QByteArray d4 = patch(8, QByteArray::fromHex("ca"));
    COXTKVT80Model7ArchiveSector sector;
    sector.setData(key + d1 + d2);
    QCOMPARE(walk(sector, 1).size(), 3);
    // Two more delta records: only they are decoded, the last ending the data.
    sector.setData(key + d1 + d2 + d3 + d4);
    const int d3At = key.size() + d1.size() + d2.size();
    // The previous walk ended on a closed delta, so nothing before d3 comes up again.
    QCOMPARE(offsets(walk(sector, 1)), QList<quint16>({quint16(d3At), quint16(d3At + d3.size())}));
    // The last one ends the data and is decoded again, in its latest state.
    QCOMPARE(offsets(walk(sector, 1)), QList<quint16>({quint16(d3At + d3.size())}));
    // A new key record after the deltas' end marker.
    const QByteArray key2 = channelRecord(T0.addSecs(60), {5, 6}, {1, 2});
    sector.setData(key + d1 + d2 + d3 + d4 + QByteArray(1, char(0xFF)) + key2);
    const QList<SSeen> seen = walk(sector, 1);
    // The added 1 is the end marker 0xFF. Here it is followed by a key record, whereas 0x3F was
    // followed by another delta.
    QCOMPARE(offsets(seen).last(), quint16(d3At + d3.size() + d4.size() + 1));
    QCOMPARE(seen.last().record, key2);
}

void tst_kvt80model7decoder::format1BadPatchEndsSector()
{
    const QByteArray key = channelRecord(T0, {100}, {1});
    // A 4-byte patch at position 26 would pass the 28-byte record.
    const QByteArray bad = patch(26, QByteArray::fromHex("01020304"));
    COXTKVT80Model7ArchiveSector sector;
    // The zero bytes behind the patch keep the data from running out there, so the walk has to
    // stop because of the patch itself.
    sector.setData(key + bad + QByteArray(8, '\0'));
    bool clean = true;
    // The delta is not reported at all; the sink sees the key record and nothing of the
    // half-applied change.
    QCOMPARE(offsets(walk(sector, 1, &clean)), QList<quint16>({0}));
    QVERIFY(!clean);
}

void tst_kvt80model7decoder::format1PatchedLengthRejected()
{
    const QByteArray key = channelRecord(T0, {100}, {1});
    // The delta rewrites the length and channel count: its layout would
    // reach past the working copy and must not be decoded.
    const QByteArray d1 = patch(0, QByteArray::fromHex("4408")) + QByteArray(1, char(0x3F));
    COXTKVT80Model7ArchiveSector sector;
    sector.setData(key + d1);
    const QList<SSeen> seen = walk(sector, 1);
    // The walk still hands the patched record on. It is parseRecord that has to refuse it, so code
    // using the sink must check its result before relying on the fields.
    QCOMPARE(seen.size(), 2);
    SKVT80Model7Record record;
    QVERIFY(!CKVT80Model7ArchiveDecoder::parseRecord(seen.at(1).record, record));
}

void tst_kvt80model7decoder::applyChannelRecord()
{
    // Supplies names for channel codes and answers false for codes it does not know. The lookup is
    // shared by the whole process, which is why the test removes it at its end.
    setKVT80ChannelLookup([](quint32 code, SKVT80ChannelText &text) {
        if (code != 1)
            return false;
        text = {"Pressure", "P", "MPa"};
        return true;
    });
    COXTKVT80ArchiveData data;
    SKVT80Model7Record record;
    QVERIFY(CKVT80Model7ArchiveDecoder::parseRecord(
        channelRecord(T0, {quint16(-1234)}, {1}, 0x0311, {}, true, true, 2), record));
    // The last three arguments are stream 3, sector 7 and offset 48. The block key below packs the
    // sector into the upper 32 bits and the offset into the lower ones.
    QVERIFY(CKVT80Model7ArchiveDecoder::applyRecord(&data, record, 3, 7, 48));
    COXTKVT80ArchiveDataDayItem *day = data.getDayItem(T0.date());
    QVERIFY(day);
    QVERIFY(day->stream(3));
    auto *block = objectCast<COXTKVT80Model7ArchiveCommonDataBlock>(
        day->stream(3)->blocks().value((quint64(7) << 32) | 48));
    QVERIFY(block);
    QCOMPARE(block->time(), T0.time());
    // The block stores the compacted form of the status word 0x0311, not the word itself.
    QCOMPARE(block->events(), 0x33);
    QCOMPARE(block->codes().brigade, QByteArray("12"));
    QCOMPARE(block->codes().cluster, QByteArray("5"));
    QCOMPARE(block->codes().well, QByteArray("6"));
    QCOMPARE(block->codes().work, QByteArray("3"));
    QCOMPARE(block->codes().field, QByteArray("4"));
    QCOMPARE(block->values().size(), 1);
    // The raw value stays an unsigned 16-bit pattern, 64302 for -1234. Its sign can only be
    // recovered with the signed flag in the mode, whose low bits hold the 2 decimals: 0x20 + 2 =
    // 0x22.
    QCOMPARE(block->values().at(0).raw, quint16(-1234));
    QCOMPARE(int(block->values().at(0).mode), 0x22); // signed flag in bit 5
    QCOMPARE(day->channelInfos().value(0)->getName(), QByteArray("Pressure"));
    QCOMPARE(day->channelInfos().value(0)->getMeasure(), QByteArray("MPa"));
    setKVT80ChannelLookup(nullptr);
}

void tst_kvt80model7decoder::unknownChannelCode()
{
    COXTKVT80ArchiveData data;
    SKVT80Model7Record record;
    QVERIFY(CKVT80Model7ArchiveDecoder::parseRecord(channelRecord(T0, {5}, {17}), record));
    QVERIFY(CKVT80Model7ArchiveDecoder::applyRecord(&data, record, 0, 0, 0));
    const COXTKVT80ArchiveDataChannelInfo *info = data.getDayItem(T0.date())->channelInfos().value(0);
    QVERIFY(info);
    // A code without a known text is named by its number in angle brackets, so that the channel
    // can still be told from others.
    QCOMPARE(info->getName(), QByteArray("<17>"));
    QVERIFY(info->getSymbol().isEmpty());
}

void tst_kvt80model7decoder::codesInfos()
{
    COXTKVT80ArchiveData data;
    SKVT80Model7Record record;
    QVERIFY(CKVT80Model7ArchiveDecoder::parseRecord(channelRecord(T0, {5}, {1}), record));
    CKVT80Model7ArchiveDecoder::applyRecord(&data, record, 0, 0, 0);
    QVERIFY(CKVT80Model7ArchiveDecoder::parseRecord(channelRecord(T0.addSecs(5), {6}, {1}), record));
    CKVT80Model7ArchiveDecoder::applyRecord(&data, record, 0, 0, 28);
    // The second record carries the same codes as the first, so the day keeps a single entry for
    // both.
    QCOMPARE(data.getDayItem(T0.date())->codesInfos().size(), 1);
    SCodes other;
    other.well = 77;
    QVERIFY(CKVT80Model7ArchiveDecoder::parseRecord(channelRecord(T0.addSecs(9), {6}, {1}, 0, other), record));
    CKVT80Model7ArchiveDecoder::applyRecord(&data, record, 0, 0, 56);
    QCOMPARE(data.getDayItem(T0.date())->codesInfos().size(), 2);
    // Changing just the well code is enough for a second entry. Index 4 reads the well from it, as
    // the value 77 shows.
    QCOMPARE(data.getDayItem(T0.date())->codesInfos().at(1)->getCodeValue(4), QByteArray("77"));
}

void tst_kvt80model7decoder::channelIdsStayForTheDay()
{
    COXTKVT80ArchiveData data;
    SKVT80Model7Record record;
    QVERIFY(CKVT80Model7ArchiveDecoder::parseRecord(channelRecord(T0, {1, 2}, {10, 20}), record));
    CKVT80Model7ArchiveDecoder::applyRecord(&data, record, 0, 0, 0);
    // The same two channels come in reverse order. Ids were given out by first appearance, code 10
    // getting 0 and code 20 getting 1, and they must follow the code and not the place in the
    // record.
    QVERIFY(CKVT80Model7ArchiveDecoder::parseRecord(channelRecord(T0.addSecs(1), {3, 4}, {20, 10}), record));
    CKVT80Model7ArchiveDecoder::applyRecord(&data, record, 0, 0, 32);
    const COXTKVT80ArchiveDataDayItem *day = data.getDayItem(T0.date());
    QCOMPARE(day->channelInfos().size(), 2);
    auto *block = objectCast<COXTKVT80Model7ArchiveCommonDataBlock>(day->stream(0)->blocks().value(32));
    QCOMPARE(block->values().at(0).channelId, quint16(1)); // code 20 kept its Id
    QCOMPARE(block->values().at(1).channelId, quint16(0));
}

void tst_kvt80model7decoder::eventRecordBlock()
{
    COXTKVT80ArchiveData data;
    SKVT80Model7Record record;
    // 70000 does not fit in 16 bits, so the test would notice if the second tag were cut to the
    // width of the other two.
    QVERIFY(CKVT80Model7ArchiveDecoder::parseRecord(eventRecord(T0, 9, 1, 70000, 3, 42), record));
    QVERIFY(CKVT80Model7ArchiveDecoder::applyRecord(&data, record, 1, 2, 3));
    auto *block = objectCast<COXTKVT80Model7ArchiveEventsDataBlock>(
        data.getDayItem(T0.date())->stream(1)->blocks().value((quint64(2) << 32) | 3));
    QVERIFY(block);
    QCOMPARE(block->event(), quint16(9));
    QCOMPARE(block->tag1(), quint16(1));
    QCOMPARE(block->tag2(), 70000);
    QCOMPARE(block->tag3(), quint16(3));
    QCOMPARE(block->brigadeCode(), QByteArray("42"));
    QCOMPARE(block->time(), T0.time());
}

void tst_kvt80model7decoder::sameRecordTwiceOverwrites()
{
    COXTKVT80ArchiveData data;
    SKVT80Model7Record record;
    QVERIFY(CKVT80Model7ArchiveDecoder::parseRecord(channelRecord(T0, {1}, {1}), record));
    CKVT80Model7ArchiveDecoder::applyRecord(&data, record, 0, 4, 0);
    QVERIFY(CKVT80Model7ArchiveDecoder::parseRecord(channelRecord(T0, {2}, {1}), record));
    // Stream, sector and offset are the same as before, so the block key is too. Reading a place
    // again replaces its block instead of adding one, and the later value wins.
    CKVT80Model7ArchiveDecoder::applyRecord(&data, record, 0, 4, 0);
    const COXTKVT80ArchiveDataStream *stream = data.getDayItem(T0.date())->stream(0);
    QCOMPARE(stream->blockCount(), 1);
    QCOMPARE(objectCast<COXTKVT80Model7ArchiveCommonDataBlock>(stream->blocks().first())->values().at(0).raw,
             quint16(2));
}

// The instrument's clock knows no clock change: a record stamped in the hour
// that local time skips is filed under its date and time of day.
void tst_kvt80model7decoder::recordInSkippedHour_data()
{
    QTest::addColumn<QTime>("time");
    QTest::newRow("skipped hour") << QTime(2, 30);
    QTest::newRow("hour before") << QTime(1, 30);
}

void tst_kvt80model7decoder::recordInSkippedHour()
{
    QFETCH(QTime, time);
    // The zone has to be in force before the record is built and parsed, since both work with
    // local times.
    OXTTest::CZoneScope zone("Europe/Berlin");
    const QDate date(2024, 3, 31);
    const QByteArray bytes = channelRecord(QDateTime(date, time), {5}, {17});
    SKVT80Model7Record record;
    QVERIFY(CKVT80Model7ArchiveDecoder::parseRecord(bytes, record));
    COXTKVT80ArchiveData data;
    QVERIFY(CKVT80Model7ArchiveDecoder::applyRecord(&data, record, 0, 0, 0));
    // For 02:30 the parsed time is no valid local time, so the day can only be found if the record
    // was filed by its own date.
    QVERIFY(data.getDayItem(date));

    COXTKVT80PendingArchiveStorage::SSinks sinks;
    // Whoever receives the data from a sink owns it, hence the deletes.
    sinks.toDatabase = [](COXTBaseArchiveData *done) { delete done; };
    sinks.toExport = [](COXTBaseArchiveData *done, const QString &, int) { delete done; };
    sinks.exportActive = [] { return false; };
    sinks.exportCountBlocks = [] { return 10u; };
    COXTKVT80PendingArchiveStorage::instance()->setSinks(sinks);
    const QUuid device = QUuid::createUuid();
    SKVT80Model7HandOver how;
    how.deviceGuid = device;
    how.exportCopy = false;
    how.writeInterviewLogs = false;
    CKVT80Model7ArchiveDecoder::decodeIntoPending(bytes, 1, 2, 0, how);
    // The same record now goes through decodeIntoPending, with stream 1, sector 2 and offset 0.
    // With exportCopy off, the database copy is the one to look in.
    const auto *pending = objectCast<COXTKVT80ArchiveData>(
        COXTKVT80PendingArchiveStorage::instance()->pendingForDatabase().value(device, nullptr));
    QVERIFY(pending);
    COXTKVT80ArchiveDataDayItem *day = pending->getDayItem(date);
    QVERIFY(day && day->stream(1));
    const COXTKVT80BaseArchiveDataBlock *block = day->stream(1)->blocks().value(quint64(2) << 32, nullptr);
    QVERIFY(block);
    // The time of day must survive unchanged, 02:30 included, and not be moved to the next
    // existing hour.
    QCOMPARE(block->time(), time);
    COXTKVT80PendingArchiveStorage::destroyInstance();
}

// A day decoded record by record into the database copy, as a poll reads
// it: each record costs about the same, since the copy's exact size (a walk
// over all its blocks) is only taken once the records' running bound may
// have reached the hand-over size; four times the records cost about four
// times the processor time, not sixteen. The copy still goes to the
// database at the first record that brings it to that size.
void tst_kvt80model7decoder::decodingADayCostsTheSameARecord()
{
    COXTSystem *system = COXTSystem::createDefault();
    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeKvt80Model7);
    device->afterDeserialize();
    const QUuid guid = device->objectGuid();
    system->deviceHolder()->insertDevice(device);
    CServerSharedDataStorage::instance()->setSystem(system);
    QList<COXTBaseArchiveData *> handedOver;
    COXTKVT80PendingArchiveStorage::SSinks sinks;
    // Collecting the data instead of deleting it lets the test count the hand-overs and measure
    // the size; it then has to free them itself.
    sinks.toDatabase = [&handedOver](COXTBaseArchiveData *data) { handedOver << data; };
    sinks.exportActive = [] { return false; };
    // Each run starts from an empty database copy: a new store.
    auto freshStore = [&sinks](quint32 threshold) {
        COXTKVT80PendingArchiveStorage::destroyInstance();
        COXTKVT80PendingArchiveStorage *store = COXTKVT80PendingArchiveStorage::instance();
        store->setSinks(sinks);
        store->setDatabaseThreshold(threshold);
    };
    SKVT80Model7HandOver how;
    how.deviceGuid = guid;
    how.exportCopy = false;
    how.logAddInDb = false;
    how.writeInterviewLogs = false;
    // A record every 2 s of three channels, 64 records a sector, each in a
    // place of its own.
    QVector<QByteArray> records;
    // The values differ from record to record; products past 65535 simply wrap in the 16-bit cast.
    for (int i = 0; i < 16000; ++i)
        records << channelRecord(T0.addSecs(2 * i), {quint16(i), quint16(7 * i), quint16(i / 3)}, {1, 2, 6});
    auto decode = [&](int count) {
        // With the largest possible threshold no hand-over takes place, so the copy keeps growing
        // and the timing shows whether its size slows down later records.
        freshStore(std::numeric_limits<quint32>::max());
        OXTTest::CThreadCpuTimer cpu;
        cpu.start();
        for (int i = 0; i < count; ++i)
            CKVT80Model7ArchiveDecoder::decodeIntoPending(records.at(i), 1, quint32(i / 64), quint16(32 * (i % 64)), how);
        return cpu.elapsedMs();
    };
    decode(4000); // the allocator's first growth stays out of the figures
    const qint64 quarter = decode(4000), whole = decode(16000);
    qInfo("4 000 records: %lld ms, 16 000 records: %lld ms", quarter, whole);
    QVERIFY(handedOver.isEmpty());
    // Linear cost gives a factor of about 4 and quadratic cost about 16, so 8 separates them with
    // room for noise. The floor of 10 ms keeps a tiny quarter from setting an unfair limit: at 2
    // ms the bound is 80 ms, not 16.
    QVERIFY2(whole <= 8 * qMax<qint64>(quarter, 10), qPrintable(QStringLiteral("%1 ms, %2 ms").arg(quarter).arg(whole)));

    // Hand-over at the first record that brings the copy to the size.
    const quint32 threshold = 50000;
    freshStore(threshold);
    int at = 0;
    while (handedOver.isEmpty() && at < records.size()) {
        CKVT80Model7ArchiveDecoder::decodeIntoPending(records.at(at), 1, quint32(at / 64), quint16(32 * (at % 64)), how);
        // Counted up after decoding, at ends as the number of records used, the last of them
        // having index at - 1.
        ++at;
    }
    QCOMPARE(handedOver.size(), 1);
    // Guards against a hand-over after a handful of records, with which the comparison below would
    // say little.
    QVERIFY2(at > 100, qPrintable(QString::number(at)));
    QVERIFY(handedOver.first()->dataSize() >= threshold);
    COXTKVT80ArchiveData shorter;
    // Rebuilds the copy without its last record, using the same keys: for at = 200 it takes
    // indexes 0 to 198. Being below the threshold shows that the hand-over came at the first
    // possible record and not some records late.
    for (int i = 0; i + 1 < at; ++i) {
        SKVT80Model7Record record;
        QVERIFY(CKVT80Model7ArchiveDecoder::parseRecord(records.at(i), record));
        QVERIFY(CKVT80Model7ArchiveDecoder::applyRecord(&shorter, record, 1, quint32(i / 64), quint32(32 * (i % 64))));
    }
    QVERIFY2(shorter.dataSize() < threshold, qPrintable(QString::number(at)));
    // The sink kept the handed-over data, so the test releases it before taking down the store and
    // the shared storage.
    qDeleteAll(handedOver);
    COXTKVT80PendingArchiveStorage::destroyInstance();
    CServerSharedDataStorage::destroyInstance();
}

QTEST_GUILESS_MAIN(tst_kvt80model7decoder)
#include "tst_kvt80model7decoder.moc"
