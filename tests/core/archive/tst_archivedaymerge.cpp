/*
 * Checks how a day's new archive data is merged into the row already stored for it. Most tests
 * build small days in memory, serialize one as the stored row, merge the other into it and read
 * the result back, comparing stream layouts, channel Ids or whole byte arrays. The source
 * argument, Device or Upload, and the two flags for a compressed input and output select the path
 * through the merge. Later tests cover damaged rows, memory use, the log, compression retries and
 * the piecewise blobs with their cache. The log file, the compressor hook and the address space
 * limit are process-wide, so tests that touch them depend on order.
 */
#include "threadcputimer.h"
#include "archivefixtures.h"

#include "archive/archiveblobcompression.h"
#include "model/logger.h"

#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

#include <sys/resource.h>

using namespace OXTCore;
using namespace OXTTest;

namespace {

constexpr int Device = 0;
constexpr int Upload = 1;

// What the main log gained while the object lived.
class CLogTail
{
public:
    // The size is taken before the tested call, so a log line left by an earlier test cannot
    // satisfy a check. A log file that does not exist yet counts as size 0.
    CLogTail() : m_path(CLogger::logFilePath(CLogger::Main)) { m_start = QFile(m_path).size(); }
    QString text() const
    {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        file.seek(qMax<qint64>(0, m_start));
        return QString::fromUtf8(file.readAll());
    }

private:
    QString m_path;
    qint64 m_start = 0;
};

// Each pair is a block index and an event number. The time comes from the low 16 bits of the index
// in steps of 10 ms: index 3 with a base of 1000 gives 1030.
QList<COXTKVT80BaseArchiveDataBlock *> events(const QList<QPair<quint64, int>> &indexAndEvent, int msecsBase = 0)
{
    QList<COXTKVT80BaseArchiveDataBlock *> blocks;
    for (const auto &entry : indexAndEvent)
        blocks.append(eventBlock(entry.first, msecsBase + int(entry.first & 0xFFFF) * 10, entry.second));
    return blocks;
}

// The cast is unchecked, so the stream may hold event blocks only. Events come out in the order of
// blocks(), which is keyed by block index.
QList<int> eventsOf(const COXTKVT80ArchiveDataStream *s)
{
    QList<int> result;
    for (const COXTKVT80BaseArchiveDataBlock *block : s->blocks())
        result.append(static_cast<const COXTKVT80Model14ArchiveEventDataBlock *>(block)->event());
    return result;
}

// Plain bytes in and plain bytes out: the first flag says whether the stored row is compressed,
// the second whether the result shall be. A null result means that the merge was refused.
QByteArray merged(const COXTKVT80ArchiveDataDayItem &d, int source, const QByteArray &stored, int version = 1)
{
    return d.getChannelsData(source, version, stored, false, false);
}


// A piece of device or upload data: "stream:first second:count[:channel names]",
// parameter records of the named channels (Ids 0, 1, ... in that order).
COXTKVT80ArchiveDataDayItem *pieceOf(const QString &layout)
{
    const QStringList parts = layout.split(QLatin1Char(':'));
    // Base 0 accepts both "1" and "0x0FFFFFFF", so upload streams can be named in the same layout
    // strings as device streams.
    const qint32 index = qint32(parts.at(0).toUInt(nullptr, 0));
    const int first = parts.at(1).toInt();
    const int count = parts.at(2).toInt();
    const QStringList names = parts.size() > 3 ? parts.at(3).split(QLatin1Char(',')) : QStringList{"A", "B"};
    QList<COXTKVT80ArchiveDataChannelInfo *> channels;
    for (int c = 0; c < names.size(); ++c)
        channels.append(channelInfo(quint16(c), names.at(c).toUtf8()));
    QList<COXTKVT80BaseArchiveDataBlock *> blocks;
    for (int second = first; second < first + count; ++second) {
        QList<QPair<quint16, qint32>> values;
        // The value depends only on the second and the channel's position in the list, so pieces
        // that overlap in time and name the same channels carry identical records. Second 700 at
        // position 1 gives 2800 << 4, which is 44800.
        for (int c = 0; c < names.size(); ++c)
            values.append({quint16(c), qint32(((second * (c + 3)) % 9000) << 4)});
        // Three records share a sector, 160 apart, so indexes rise with time: second 700 lands in
        // sector 233 at offset 160.
        blocks.append(parametersBlock(blockIndex(quint32(second / 3), quint32(second % 3) * 160), second * 1000, values));
    }
    return day(channels, {stream(index, blocks)});
}

// While it lives, the process may map only what it maps now and the headroom
// more: a large allocation fails at once instead of being granted untouched.
class CAddressSpaceBound
{
public:
    // When the mapped size or the present limit cannot be read, nothing is changed and isSet()
    // stays false. A test has to check that, or it would run without any bound.
    explicit CAddressSpaceBound(qint64 headroom)
    {
        const qint64 mapped = mappedBytes();
        if (mapped <= 0 || getrlimit(RLIMIT_AS, &m_saved) != 0)
            return;
        rlimit bounded = m_saved;
        // Only the soft limit is lowered, and not above the hard one, since setrlimit rejects a
        // soft limit over the hard limit. Leaving the hard limit alone is what lets the destructor
        // raise the soft one again.
        bounded.rlim_cur = qMin<rlim_t>(m_saved.rlim_max, rlim_t(mapped + headroom));
        m_set = setrlimit(RLIMIT_AS, &bounded) == 0;
    }
    ~CAddressSpaceBound()
    {
        // Without a successful setrlimit there is nothing to undo, and m_saved may still be all
        // zeros.
        if (m_set)
            setrlimit(RLIMIT_AS, &m_saved);
    }
    bool isSet() const { return m_set; }

private:
    // Reads the process's virtual size from /proc, where it is given in kB: "VmSize: 2048 kB"
    // becomes 2097152 bytes. Returns 0 if the file or the line is absent, which the constructor
    // takes as a failure.
    static qint64 mappedBytes()
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmSize:"))
                return line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
        return 0;
    }

    rlimit m_saved{};
    bool m_set = false;
};

// Stands in for the merge's compressor and fails as if memory had run out on each call.
QByteArray throwingCompressor(const QByteArray &, int)
{
    throw std::bad_alloc();
}

} // namespace

// Qt Test pairs a slot with the one of the same name ending in _data and runs it once for each row
// added there.
class tst_ArchiveDayMerge : public QObject
{
    Q_OBJECT

private slots:
    void intoEmptyStoredEqualsChannelsData();
    void channelsRenumbered();
    void newChannelIdAvoidsStoredIds();
    void deviceStreamsMergeByIndex();
    void sameArcUploadTwice();
    void jsonUploadsOrderedByStart_data();
    void jsonUploadsOrderedByStart();
    void deviceReadingShiftsStoredUpload();
    void emptyNewStreamWritesStoredOnce();
    void bigEndianRowReencoded();
    void codesMerged();
    void damagedStoredRowKept_data();
    void damagedStoredRowKept();
    void damagedCodesRowKept();
    void overstatedSizeHeaderTakesNoMoreMemory();
    void stepLogOfForLog();
    void compressionRetries();
    void handOversReadBackAsPlainMerges_data();
    void handOversReadBackAsPlainMerges();
    void piecesCarriedOver_data();
    void piecesCarriedOver();
    void blobCacheBounds();
};

void tst_ArchiveDayMerge::intoEmptyStoredEqualsChannelsData()
{
    // Both days are alike except for the index of the second stream, so the day built with
    // 0x0FFFFFFF shows what the upload merge should write for 0x10000005.
    auto build = [](qint32 arcIndex) {
        return day({channelInfo(0, "A"), channelInfo(1, "B")},
                   {stream(3, {parametersBlock(blockIndex(1, 0), 1000, {{0, 5}, {1, 6}})}),
                    stream(arcIndex, events({{blockIndex(2, 4), 9}}))});
    };
    QScopedPointer<COXTKVT80ArchiveDataDayItem> d(build(0x10000005));
    QScopedPointer<COXTKVT80ArchiveDataDayItem> renumbered(build(0x0FFFFFFF));
    QCOMPARE(merged(*d, Upload, QByteArray()), renumbered->channelsData(false));
    // The new index belongs to the written bytes only; the day that was merged keeps its own.
    QCOMPARE(d->stream(0x10000005)->index(), 0x10000005);
    const QByteArray compressed = d->getChannelsData(Upload, 1, QByteArray(), true, true);
    // qCompress puts a four-byte length before the zlib data, so the zlib header starts at byte 4.
    // 789C is the header zlib writes at its default level.
    QCOMPARE(compressed.mid(4, 2), hex("789C"));
    QCOMPARE(qUncompress(compressed), renumbered->channelsData(false));
}

void tst_ArchiveDayMerge::channelsRenumbered()
{
    QScopedPointer<COXTKVT80ArchiveDataDayItem> stored(
        day({channelInfo(0, "A"), channelInfo(1, "B")}, {stream(1, {parametersBlock(1, 0, {{0, 1}, {1, 2}})})}));
    QScopedPointer<COXTKVT80ArchiveDataDayItem> d(
        day({channelInfo(0, "B"), channelInfo(1, "C")}, {stream(2, {parametersBlock(1, 0, {{0, 10}, {1, 20}})})}));
    // Channels are matched by name, not by Id. B has Id 0 in the new day but 1 in the stored row,
    // and C is new and gets 2, so the new values 10 and 20 must move from Ids 0 and 1 to 1 and 2.
    const QByteArray result = merged(*d, Device, stored->channelsData(false));
    QScopedPointer<COXTKVT80ArchiveDataDayItem> read(readBack(result));
    QCOMPARE(read->channelInfos().size(), 3);
    QCOMPARE(read->channelInfos().value(0)->getName(), QByteArray("A"));
    QCOMPARE(read->channelInfos().value(1)->getName(), QByteArray("B"));
    QCOMPARE(read->channelInfos().value(2)->getName(), QByteArray("C"));
    auto *block = static_cast<COXTKVT80Model14ArchiveParametersDataBlock *>(read->stream(2)->blocks().first());
    QCOMPARE(block->values().at(0).channelId, quint16(1));
    QCOMPARE(block->values().at(0).packed, 10);
    QCOMPARE(block->values().at(1).channelId, quint16(2));
    auto *storedBlock = static_cast<COXTKVT80Model14ArchiveParametersDataBlock *>(read->stream(1)->blocks().first());
    QCOMPARE(storedBlock->values().at(1).channelId, quint16(1));
    // The renumbering must not reach back into the day that was merged.
    QCOMPARE(d->channelInfos().value(0)->id(), quint16(0));
}

// A stored row of an older version whose Ids are not 0 to n-1: a new
// channel never gets an Id that a stored channel holds.
void tst_ArchiveDayMerge::newChannelIdAvoidsStoredIds()
{
    QScopedPointer<COXTKVT80ArchiveDataDayItem> stored(day({channelInfo(0, "A"), channelInfo(2, "B")}, {}));
    QScopedPointer<COXTKVT80ArchiveDataDayItem> d(
        day({channelInfo(0, "C")}, {stream(1, {parametersBlock(1, 0, {{0, 10}})})}));
    QScopedPointer<COXTKVT80ArchiveDataDayItem> read(readBack(merged(*d, Device, stored->channelsData(false))));
    // Two channels are stored, so taking the count as the next Id would give 2, which B holds. The
    // Id above the highest stored one, 3, is expected.
    QCOMPARE(read->channelInfos().keys(), (QList<quint16>{0, 2, 3}));
    QCOMPARE(read->channelInfos().value(3)->getName(), QByteArray("C"));
    auto *block = static_cast<COXTKVT80Model14ArchiveParametersDataBlock *>(read->stream(1)->blocks().first());
    QCOMPARE(block->values().at(0).channelId, quint16(3));
}

void tst_ArchiveDayMerge::deviceStreamsMergeByIndex()
{
    QScopedPointer<COXTKVT80ArchiveDataDayItem> stored(
        day({}, {stream(5, events({{1, 101}, {3, 103}, {5, 105}})), stream(7, events({{1, 71}}))}));
    QScopedPointer<COXTKVT80ArchiveDataDayItem> d(
        day({}, {stream(4, events({{1, 41}})), stream(5, events({{2, 202}, {3, 203}, {6, 206}}))}));
    // Stream 5 exists on both sides and is merged block by block: indexes 1, 3, 5 and 2, 3, 6 give
    // five blocks. Index 3 is in both, and the stored event 103 wins over the new 203. Streams 4
    // and 7 exist on one side only and go in whole.
    const QByteArray result = merged(*d, Device, stored->channelsData(false));
    QCOMPARE(streamLayout(result), (QList<QPair<quint32, int>>{{4, 1}, {5, 5}, {7, 1}}));
    QScopedPointer<COXTKVT80ArchiveDataDayItem> read(readBack(result));
    QCOMPARE(eventsOf(read->stream(5)), (QList<int>{101, 202, 103, 105, 206}));
}

void tst_ArchiveDayMerge::sameArcUploadTwice()
{
    // sectorHigh fills the sector bits above the lowest eight, which are the bits of the block
    // index from 40 up. The event times come from the low bits, so uploads with different
    // sectorHigh values still carry the same records at the same times.
    auto upload = [](bool extra, quint32 sectorHigh) {
        QList<QPair<quint64, int>> blocks;
        for (quint32 i = 0; i < 4; ++i)
            blocks.append({blockIndex((sectorHigh << 8) | i, 16 * i), int(i)});
        if (extra)
            blocks.append({blockIndex((sectorHigh << 8) | 9, 0), 99});
        return day({}, {stream(qint32(ArchiveUploadStreamIndexArc), events(blocks))});
    };
    QScopedPointer<COXTKVT80ArchiveDataDayItem> first(upload(false, 1));
    const QByteArray stored = merged(*first, Upload, QByteArray());
    QScopedPointer<COXTKVT80ArchiveDataDayItem> again(upload(false, 1));
    QCOMPARE(streamLayout(merged(*again, Upload, stored)), (QList<QPair<quint32, int>>{{0x0FFFFFFF, 4}}));
    // The same records numbered from other high sector bits, and one more.
    QScopedPointer<COXTKVT80ArchiveDataDayItem> shifted(upload(true, 7));
    const QByteArray result = merged(*shifted, Upload, stored);
    QCOMPARE(streamLayout(result), (QList<QPair<quint32, int>>{{0x0FFFFFFF, 5}}));
    QScopedPointer<COXTKVT80ArchiveDataDayItem> read(readBack(result));
    // The four repeated records are recognised despite the other numbering, and the added fifth
    // takes over the stored upload's high bits, 1 instead of 7.
    for (const COXTKVT80BaseArchiveDataBlock *block : read->stream(qint32(ArchiveUploadStreamIndexArc))->blocks())
        QCOMPARE(quint32(block->index() >> 40), quint32(1));
}

void tst_ArchiveDayMerge::jsonUploadsOrderedByStart_data()
{
    QTest::addColumn<int>("newStart");
    QTest::addColumn<QList<int>>("blockCounts");
    // The stored upload has two blocks and the new one three, so the counts tell which was written
    // and in what order. With equal starts the new one is dropped, although it has a block more.
    QTest::newRow("same start: stored kept") << 1000 << QList<int>{2};
    QTest::newRow("earlier start: new first") << 500 << QList<int>{3, 2};
    QTest::newRow("later start: stored first") << 2000 << QList<int>{2, 3};
}

void tst_ArchiveDayMerge::jsonUploadsOrderedByStart()
{
    QFETCH(int, newStart);
    QFETCH(QList<int>, blockCounts);
    const qint32 json = qint32(ArchiveUploadStreamIndexJson);
    QScopedPointer<COXTKVT80ArchiveDataDayItem> stored(day({}, {stream(json, events({{0, 1}, {1, 2}}, 1000))}));
    QScopedPointer<COXTKVT80ArchiveDataDayItem> d(day({}, {stream(json, events({{0, 1}, {1, 2}, {2, 3}}, newStart))}));
    const QList<QPair<quint32, int>> layout = streamLayout(merged(*d, Upload, stored->channelsData(false)));
    QList<int> counts;
    for (const auto &entry : layout) {
        // Uploads with different starts stay separate streams under the same index, even though
        // their block indexes overlap.
        QCOMPARE(entry.first, ArchiveUploadStreamIndexJson);
        counts.append(entry.second);
    }
    QCOMPARE(counts, blockCounts);
}

void tst_ArchiveDayMerge::deviceReadingShiftsStoredUpload()
{
    auto blocks = [](quint32 high) {
        return events({{blockIndex((high << 8) | 5, 0), 1}, {blockIndex((high << 8) | 5, 40), 2}});
    };
    QScopedPointer<COXTKVT80ArchiveDataDayItem> stored(day({}, {stream(qint32(ArchiveUploadStreamIndexArc), blocks(1))}));
    QScopedPointer<COXTKVT80ArchiveDataDayItem> d(day({}, {stream(2, blocks(2))}));
    // Here the device's numbering wins: the stored upload holds the same two records under high
    // bits 1, and the result is a single stream 2 with high bits 2. The upload stream disappears
    // because it has no records of its own left.
    const QByteArray result = merged(*d, Device, stored->channelsData(false));
    QCOMPARE(streamLayout(result), (QList<QPair<quint32, int>>{{2, 2}}));
    QScopedPointer<COXTKVT80ArchiveDataDayItem> read(readBack(result));
    QCOMPARE(quint32(read->stream(2)->blocks().firstKey() >> 40), quint32(2));
}

// A new stream without blocks against a stored upload stream: the stored
// stream is written once and the stored streams after it stay in step.
void tst_ArchiveDayMerge::emptyNewStreamWritesStoredOnce()
{
    QScopedPointer<COXTKVT80ArchiveDataDayItem> stored(
        day({}, {stream(qint32(ArchiveUploadStreamIndexArc), events({{1, 1}, {2, 2}})), stream(0x20000000, events({{3, 3}}))}));
    QScopedPointer<COXTKVT80ArchiveDataDayItem> d(day({}, {stream(7, {})}));
    const QByteArray result = merged(*d, Device, stored->channelsData(false));
    // Stream 7 leaves no entry, as it has no blocks. A stored stream written twice would show up
    // here as a repeated entry.
    QCOMPARE(streamLayout(result), (QList<QPair<quint32, int>>{{0x0FFFFFFF, 2}, {0x20000000, 1}}));
}

void tst_ArchiveDayMerge::bigEndianRowReencoded()
{
    QScopedPointer<COXTKVT80ArchiveDataDayItem> old(
        day({channelInfo(0, "A"), channelInfo(1, "B")},
            {stream(3, {parametersBlock(blockIndex(1, 0), 1000, {{0, -5}, {1, 6}}), eventBlock(9, 0, 4, {7})})}));
    const QByteArray bigEndian = bytesOf([&](QDataStream &out) { old->writeChannelsBlob(out); }, QDataStream::BigEndian);
    // If both byte orders gave the same bytes, the comparison below would prove nothing.
    QVERIFY(bigEndian != old->channelsData(false));
    COXTKVT80ArchiveDataDayItem empty;
    // The row is passed as version 0, where the other tests pass 1. Merging an empty day adds
    // nothing, so the output has to be the stored content in the present encoding.
    QCOMPARE(empty.getChannelsData(Device, 0, qCompress(bigEndian), true, false), old->channelsData(false));
}

void tst_ArchiveDayMerge::codesMerged()
{
    auto info = [](const QByteArray &brigade) {
        auto *codes = new COXTKVT80ArchiveDataCodesInfo;
        codes->setCodeValues({{0, brigade}, {1, "w"}});
        return codes;
    };
    COXTKVT80ArchiveDataDayItem stored;
    stored.addArchiveDataCodesInfo(info("X"));
    stored.addArchiveDataCodesInfo(info("Y"));
    COXTKVT80ArchiveDataDayItem d;
    d.addArchiveDataCodesInfo(info("Y"));
    d.addArchiveDataCodesInfo(info("Z"));
    // Y is on both sides and must come out once, with the stored entries before the new one.
    const QByteArray result = d.getCodesData(1, stored.codesData(true), true, true);
    // Codes are compressed at another zlib level than channels data, whose header is 789C.
    QCOMPARE(result.mid(4, 2), hex("7801"));
    COXTKVT80ArchiveDataDayItem read;
    read.setCodesData(1, result, true);
    QList<QByteArray> brigades;
    for (const COXTKVT80ArchiveDataCodesInfo *codes : read.codesInfos())
        brigades.append(codes->getCodeValue(0));
    QCOMPARE(brigades, (QList<QByteArray>{"X", "Y", "Z"}));
}

void tst_ArchiveDayMerge::damagedStoredRowKept_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("compressed");
    // Here the count is FFFF with only four bytes after it. A reader that believed such a count
    // would loop or reserve memory far beyond the row.
    QTest::newRow("channel count beyond the data") << hex("FFFF 0000 00000000") << false;
    QTest::newRow("stream count beyond the data") << hex("0000 FFFFFFFF 01000000") << false;
    QTest::newRow("block count beyond the data") << hex("0000 01000000 05000000 FFFFFF7F") << false;
    QTest::newRow("block body cut") << hex("0000 01000000 05000000 01000000 0100000000000000 04 00000000 0700") << false;
    QTest::newRow("unknown block type")
        << hex("0000 01000000 05000000 02000000 0100000000000000 09 00000000 0200000000000000 00 00000000") << false;
    // The length is given because the literal contains zero bytes, at which the constructor would
    // otherwise stop: four bytes and seven letters make 11.
    QTest::newRow("not a compressed blob") << QByteArray("\x00\x00\x10\x00garbage", 11) << true;
    // mid(4) removes the true length and keeps intact zlib data, so the claimed 2147483647 bytes
    // are the only thing wrong with the row.
    QTest::newRow("size header beyond any day") << hex("7FFFFFFF") + qCompress(hex("0000 00000000")).mid(4) << true;
}

void tst_ArchiveDayMerge::damagedStoredRowKept()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, compressed);
    QScopedPointer<COXTKVT80ArchiveDataDayItem> d(day({channelInfo(0, "A")}, {stream(5, events({{1, 1}}))}));
    CLogTail log;
    OXTTest::CThreadCpuTimer timer;
    timer.start();
    const QByteArray result = d->getChannelsData(Device, 1, stored, compressed, true);
    // The time limit catches a merge that does find the damage, but only after running through an
    // absurd count.
    QVERIFY2(timer.elapsedMs() < 1000, qPrintable(QString::number(timer.elapsedMs())));
    // Null is the signal to keep the stored row, so isNull() is checked and not isEmpty(), which
    // would also accept an empty array.
    QVERIFY(result.isNull());
    QVERIFY(log.text().contains(QStringLiteral("merge is aborted and the stored row kept")));
}

void tst_ArchiveDayMerge::damagedCodesRowKept()
{
    COXTKVT80ArchiveDataDayItem d;
    QVERIFY(d.getCodesData(1, hex("FFFF 01"), false, true).isNull());
    QVERIFY(d.getCodesData(1, hex("0100 03 0001"), false, true).isNull());
    // An empty stored row is not damage: the result is a valid blob without codes instead of null.
    QCOMPARE(d.getCodesData(1, QByteArray(), false, false), hex("0000"));
}

// A stored row's size header claims more than its few bytes can hold: the
// merge reads it as the true header would, without reserving the claim.
void tst_ArchiveDayMerge::overstatedSizeHeaderTakesNoMoreMemory()
{
    // The event number also serves as the block index, so days made with 1 and 2 have no block in
    // common and both survive the merge.
    auto codesDay = [](const QByteArray &brigade, const QByteArray &channel, int event) {
        auto *made = day({channelInfo(0, channel)}, {stream(5, events({{quint64(event), event}}))});
        auto *codes = new COXTKVT80ArchiveDataCodesInfo;
        codes->setCodeValues({{1, brigade}});
        made->addArchiveDataCodesInfo(codes);
        return made;
    };
    QScopedPointer<COXTKVT80ArchiveDataDayItem> d(codesDay("12", "A", 1));
    QScopedPointer<COXTKVT80ArchiveDataDayItem> stored(codesDay("34", "B", 2));
    const QByteArray channels = qCompress(stored->channelsData(false));
    const QByteArray codes = qCompress(bytesOf([&stored](QDataStream &out) { stored->writeCodesBlob(out); }));
    // 496 MiB: under the bound of any day, a thousand times what the bytes hold.
    const QByteArray claim = hex("1F000000");
    // The expected results are made from the true headers before the bound is in force.
    const QByteArray channelsMerged = d->getChannelsData(Device, 1, channels, true, false);
    const QByteArray codesMerged = d->getCodesData(1, codes, true, false);
    QVERIFY(!channelsMerged.isNull());
    QVERIFY(!codesMerged.isNull());
    // More than the merge's own output buffer, far less than the claim.
    CAddressSpaceBound bound(160 << 20);
    QVERIFY(bound.isSet());
    // The claim replaces only the four length bytes. Reserving its 496 MiB would fail under the
    // 160 MiB of headroom.
    QCOMPARE(d->getChannelsData(Device, 1, claim + channels.mid(4), true, false), channelsMerged);
    QCOMPARE(d->getCodesData(1, claim + codes.mid(4), true, false), codesMerged);
}

void tst_ArchiveDayMerge::stepLogOfForLog()
{
    QScopedPointer<COXTKVT80ArchiveDataDayItem> d(day({}, {stream(5, events({{1, 1}}))}));
    QScopedPointer<COXTKVT80ArchiveDataDayItem> stored(day({}, {stream(5, events({{2, 2}}))}));
    CLogTail log;
    // The variant for the log must return the same bytes as the ordinary merge and differ only in
    // the step lines it writes.
    const QByteArray result = d->getChannelsDataForLog(Device, 1, stored->channelsData(true), true, false);
    QCOMPARE(result, d->getChannelsData(Device, 1, stored->channelsData(true), true, false));
    const QString text = log.text();
    for (const char *line : {"DEBUG: start getChannelsData()", "DEBUG: 15", "DEBUG: 16", "DEBUG: 17", "DEBUG: 18",
                             "DEBUG: 22", "DEBUG: 23", "DEBUG: 25"})
        QVERIFY2(text.contains(QLatin1String(line)), line);
    QVERIFY(!text.contains(QLatin1String("DEBUG: 24")));
}

void tst_ArchiveDayMerge::compressionRetries()
{
    QScopedPointer<COXTKVT80ArchiveDataDayItem> d(day({}, {stream(5, events({{1, 1}}))}));
    setArchiveMergeCompressor(&throwingCompressor);
    CLogTail log;
    // Three tries are made, and when the last one fails too the result is null.
    const QByteArray result = d->getChannelsData(Device, 1, QByteArray(), false, true);
    // The hook is reset before the first check, because a failing QVERIFY leaves the function at
    // once and later tests would then run with the throwing compressor.
    setArchiveMergeCompressor(nullptr);
    QVERIFY(result.isNull());
    const QString text = log.text();
    QVERIFY(text.contains(QLatin1String("try qCompress: 1")));
    QVERIFY(text.contains(QLatin1String("try qCompress: 2")));
    QVERIFY(text.contains(QLatin1String("try qCompress: 3")));
    QVERIFY(!text.contains(QLatin1String("try qCompress: 4")));
    QVERIFY(!d->getChannelsData(Device, 1, QByteArray(), false, true).isEmpty());
}

void tst_ArchiveDayMerge::handOversReadBackAsPlainMerges_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<QStringList>("pieces");
    QTest::newRow("device appends to one stream")
        << Device << QStringList{"1:0:700", "1:700:900", "1:1600:50", "1:1650:3000", "1:4650:1"};
    QTest::newRow("device pieces of two passes") << Device << QStringList{"1:0:500", "2:500:500", "1:1000:300", "2:1300:800"};
    // The third piece covers seconds 1000 to 2499 and so overlaps the first, which starts at 2000;
    // the repeated records must not be doubled.
    QTest::newRow("older records come later") << Device << QStringList{"1:2000:600", "1:0:700", "1:1000:1500", "1:2600:10"};
    // The piece with "C,A" numbers C as 0 and A as 1, while A is stored as 0 and C as 2, so both
    // of its Ids have to be translated.
    QTest::newRow("a channel added later")
        << Device << QStringList{"1:0:600", "1:600:600:A,B,C", "1:1200:600:C,A", "1:1800:900:A,B,C,D"};
    QTest::newRow("ARC uploads") << Upload << QStringList{"0x0FFFFFFF:0:800", "0x0FFFFFFF:800:800", "0x0FFFFFFF:0:1600"};
}

// Each hand-over stored as the SQLite store does it (the row in, the merged
// and compressed row out) reads back as the same merge of plain bytes.
void tst_ArchiveDayMerge::handOversReadBackAsPlainMerges()
{
    QFETCH(int, source);
    QFETCH(QStringList, pieces);
    QByteArray storedRow;
    QByteArray storedPlain;
    for (const QString &layout : pieces) {
        QScopedPointer<COXTKVT80ArchiveDataDayItem> piece(pieceOf(layout));
        // The first row is empty and is passed as not compressed; from then on the row is the
        // compressed output of the step before.
        storedRow = piece->getChannelsData(source, 1, storedRow, !storedRow.isEmpty(), true);
        storedPlain = merged(*piece, source, storedPlain);
        QVERIFY(!storedRow.isEmpty());
        // Compared after each piece, so a difference shows at the hand-over that caused it and not
        // only at the end.
        QCOMPARE(qUncompress(storedRow), storedPlain);
    }
}

void tst_ArchiveDayMerge::piecesCarriedOver_data()
{
    QTest::addColumn<int>("headBytes");
    QTest::addColumn<int>("shift");
    QTest::addColumn<bool>("runsTrue");
    QTest::newRow("counts rewritten, records appended") << 40 << 0 << true;
    QTest::newRow("a channel inserted before the records") << 40 << 23 << true;
    QTest::newRow("runs that do not match the bytes") << 40 << 0 << false;
}

// A blob made of pieces decompresses with qUncompress to its plain bytes, and
// the pieces of a previous blob that a copy run carried over go in unchanged.
void tst_ArchiveDayMerge::piecesCarriedOver()
{
    QFETCH(int, headBytes);
    QFETCH(int, shift);
    QFETCH(bool, runsTrue);
    QByteArray previousPlain;
    // The i / 1000 term shifts the pattern every 1000 bytes, so the data does not simply repeat
    // every 256 bytes.
    for (int i = 0; i < 700000; ++i)
        previousPlain.append(char((i * 7 + i / 1000) & 0xFF));
    const SPiecewiseBlob previous = compressInPieces(previousPlain, nullptr, {});
    // The last row expects two pieces fewer than there were, so with two or less it could pass
    // without anything carried over.
    QVERIFY(previous.pieces.size() > 2);
    QCOMPARE(qUncompress(previous.packed), previousPlain);

    // The new blob has a rewritten head, longer by shift, then the old bytes from headBytes on,
    // then 5000 appended bytes. With a shift of 23 the old byte 40 is found at 63.
    QByteArray plain = QByteArray(headBytes + shift, 'h') + previousPlain.mid(headBytes) + QByteArray(5000, 't');
    if (!runsTrue)
        plain[headBytes + 300000] = char(plain.at(headBytes + 300000) ^ 1);
    // A run gives the old offset, the new offset and the length. In the last row it still claims
    // the whole stretch although one byte in it was changed, so the claim must be checked against
    // the bytes.
    const QVector<SStoredCopyRun> runs{{headBytes, headBytes + shift, previousPlain.size() - headBytes}};
    const SPiecewiseBlob made = compressInPieces(plain, &previous, runs);
    QCOMPARE(qUncompress(made.packed), plain);
    int carried = 0;
    for (const SCompressedPiece &piece : made.pieces) {
        for (const SCompressedPiece &old : previous.pieces) {
            // A piece counts as carried over when its plain range has merely moved by shift and
            // its packed bytes are identical.
            carried += old.plainLength == piece.plainLength && old.plainBegin + shift == piece.plainBegin
                       && made.packed.mid(piece.packedBegin, piece.packedLength)
                              == previous.packed.mid(old.packedBegin, old.packedLength);
        }
    }
    // All but the first piece, which holds the rewritten head; one less
    // where a byte differs from what the runs claim.
    QCOMPARE(carried, previous.pieces.size() - (runsTrue ? 1 : 2));
}

void tst_ArchiveDayMerge::blobCacheBounds()
{
    // The same fill and length give the same packed bytes, so a blob can be built again to serve
    // as the key for find().
    auto blob = [](char fill, int bytes) { return compressInPieces(QByteArray(bytes, fill), nullptr, {}); };
    CPiecewiseBlobCache cache(300000);
    cache.keep(blob('a', 100000), nullptr);
    // The key is held outside the cache, so the entry can still be asked for after it has been
    // dropped.
    const QByteArray firstPacked = blob('a', 100000).packed;
    const SPiecewiseBlob *first = cache.find(firstPacked);
    QVERIFY(first);
    // A lineage keeps its newest two generations.
    cache.keep(blob('b', 1000), first);
    const SPiecewiseBlob *second = cache.find(blob('b', 1000).packed);
    QVERIFY(second);
    // The second argument of keep() names the blob this one was made from. With a, b and c in one
    // line, keeping c must push out a, well before the limit of 300000 bytes matters.
    cache.keep(blob('c', 1000), second);
    QCOMPARE(cache.count(), 2);
    QVERIFY(!cache.find(firstPacked));
    QVERIFY(cache.find(blob('b', 1000).packed));
    // The bytes bound lets the least recently used go first.
    cache.keep(blob('d', 150000), nullptr);
    cache.keep(blob('e', 150000), nullptr);
    QVERIFY(!cache.find(blob('d', 150000).packed));
    QVERIFY(cache.find(blob('e', 150000).packed));
    QVERIFY(!cache.find(QByteArray("not a kept blob")));
}

// Runs the tests without a GUI application. The .moc include is needed because the Q_OBJECT class
// is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_ArchiveDayMerge)
#include "tst_archivedaymerge.moc"
