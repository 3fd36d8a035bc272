// Merging a new day into a stored day blob without turning the stored day
// into objects: stored blocks are copied as bytes, new ones serialised.

#include "archivedaymerge.h"

#include <algorithm>
#include <new>

#include <QBuffer>
#include <QMutex>
#include <QScopeGuard>
#include <QSet>
#include <QThread>

#include "archiveblobcompression.h"
#include "archiveblockstream.h"
#include "kvt80archivedata.h"
#include "model/logger.h"

namespace OXTCore {

namespace {

// The merge's output buffer, reserved once: 64 MiB. The fuzz targets'
// sanitizer build reserves less: AddressSanitizer maps and poisons the whole
// reservation on every merge, which held that fuzz target to a few inputs a
// second. What the merge writes is the same either way.
#ifdef OXT_MERGE_BUFFER_RESERVE
constexpr int kMergeBufferReserve = OXT_MERGE_BUFFER_RESERVE;
#else
constexpr int kMergeBufferReserve = 0x4000000;
#endif
// Compression levels of qCompress: -1 is zlib's default balance, 1 its fastest setting.
constexpr int kMergedChannelsLevel = -1;
constexpr int kMergedCodesLevel = 1;
constexpr int kCompressAttempts = 3;
// Waited after every failed attempt, the last included. The channels mutex is held meanwhile, so
// three failures block other merges for 1.5 seconds.
constexpr unsigned long kCompressRetryMs = 500;
// Bits 40 to 63 of a block's Index, the part that the merge moves when both sides number the same
// blocks differently.
constexpr quint64 kHighIndexMask = 0xFFFFFF;
constexpr int kHighIndexShift = 40;

QByteArray defaultCompressor(const QByteArray &data, int level)
{
    return qCompress(data, level);
}

// compressMerged compares this with defaultCompressor: the default goes the way of pieces and
// cache, while any other function gets the whole blob.
TArchiveCompressor &compressor()
{
    static TArchiveCompressor current = &defaultCompressor;
    return current;
}

// Held for the whole of mergedChannelsData and not just around the cache calls, because the cached
// parent found at its start is still used when the result is compressed.
QMutex &getChannelsDataMutex()
{
    static QMutex mutex;
    return mutex;
}

// The last merged blobs of the days in progress, used under getChannelsDataMutex.
constexpr qint64 kMergedBlobCacheBytes = 128 * 1024 * 1024;

CPiecewiseBlobCache &mergedBlobCache()
{
    static CPiecewiseBlobCache cache(kMergedBlobCacheBytes);
    return cache;
}

bool ok(const QDataStream &stream)
{
    return stream.status() == QDataStream::Ok;
}

// The fixed version keeps the bytes, such as those of a QTime, the same whichever Qt the program
// runs with. Output is little-endian in both merges; the input's order follows from the stored
// version.
void prepareStream(QDataStream &stream, QDataStream::ByteOrder order)
{
    stream.setVersion(QDataStream::Qt_5_2);
    stream.setByteOrder(order);
}

void logMain(const QString &text)
{
    CLogger::instance()->writeLog(text, CLogger::Main);
}

// Writes value at a position noted earlier and returns to the end.
template <class T>
void patchAt(QDataStream &out, qint64 position, T value)
{
    // T must be as wide as the placeholder written at that position, or the bytes after it would
    // be overwritten. The device must stand at its end on entry, as that is where writing goes on.
    QIODevice *device = out.device();
    const qint64 end = device->pos();
    device->seek(position);
    out << value;
    device->seek(end);
}

quint32 highIndexBits(quint64 index)
{
    return quint32((index >> kHighIndexShift) & kHighIndexMask);
}

quint64 highIndexOffset(quint32 to, quint32 from)
{
    // The difference wraps within 24 bits, so it also leads downwards: from 5 to 2 it is 0xFFFFFD,
    // and 5 + 0xFFFFFD = 0x1000002, whose top bit falls out of the 64-bit Index and leaves 2.
    return quint64((to - from) & kHighIndexMask) << kHighIndexShift;
}

// The stored blob as plain bytes. ok is false when non-empty stored data does
// not decompress: that row is damaged and must not be replaced.
QByteArray storedPlainBlob(const QByteArray &data, bool compressed, bool &ok)
{
    // Empty data is no damage but the sign that no row is stored, so it comes back empty with ok
    // still true.
    ok = true;
    if (!compressed || data.isEmpty())
        return data;
    const QByteArray plain = uncompressBlob(data);
    ok = !plain.isEmpty();
    return plain;
}

// ------------------------------------------------------------ channels

struct SChannelMerge
{
    // From an id of the new day to the id in the merged blob. It may hold entries that change
    // nothing, as when the first new channel is 0 and gets 0.
    TKVT80ChannelMap channelMap;
    // New-day ids whose stored channel has the same number. They need no map entry, but are kept
    // so that collectNewChannels does not take them for new channels.
    QSet<quint16> sameIds;
    QList<COXTKVT80ArchiveDataChannelInfo *> stored;        // owned
    // Pointers into the day item, not owned; their order is that in which they are written and got
    // their ids.
    QList<const COXTKVT80ArchiveDataChannelInfo *> added;

    ~SChannelMerge() { qDeleteAll(stored); }
};

bool readStoredChannels(QDataStream &in, const COXTKVT80ArchiveDataDayItem &day, SChannelMerge &merge)
{
    quint16 count = 0;
    in >> count;
    // Tested against the bytes left, so a damaged count fails here and not after a long loop.
    if (!countFits(in, count, kMinStoredChannelInfoBytes))
        return false;
    for (int i = 0; i < count; ++i) {
        COXTKVT80ArchiveDataChannelInfo *info = COXTKVT80ArchiveDataChannelInfo::readFromStream(in);
        if (!info)
            return false;
        // Handed over before anything else is done with it, so the destructor of SChannelMerge
        // frees it on every way out.
        merge.stored.append(info);
        // A channel is the same when name, symbol and measure agree; its number plays no part.
        // Stored id 4 with the day's id 2 gives the entry 2 -> 4, since stored blocks are copied
        // as bytes and their ids cannot change.
        const COXTKVT80ArchiveDataChannelInfo *same =
            day.findArchiveDataChannelInfo(info->getName(), info->getSymbol(), info->getMeasure());
        if (!same)
            continue;
        if (same->id() == info->id())
            merge.sameIds.insert(info->id());
        else
            merge.channelMap.insert(same->id(), info->id());
    }
    return true;
}

// New channels continue after the stored ones. A stored row of an older
// version may hold Ids beyond its count; such Ids are never given twice.
void collectNewChannels(const COXTKVT80ArchiveDataDayItem &day, SChannelMerge &merge)
{
    QSet<quint16> storedIds;
    for (const COXTKVT80ArchiveDataChannelInfo *info : qAsConst(merge.stored))
        storedIds.insert(info->id());
    // With stored ids 0, 1 and 5 the count is 3, so three new channels get 3, 4 and 6: the loop
    // below steps over 5.
    quint16 nextId = quint16(merge.stored.size());
    for (const COXTKVT80ArchiveDataChannelInfo *info : day.channelInfos()) {
        // Channels matched by readStoredChannels are passed over. An id that occurs twice in the
        // day is added once, as the first one has put it into the map.
        if (!info || merge.sameIds.contains(info->id()) || merge.channelMap.contains(info->id()))
            continue;
        while (storedIds.contains(nextId))
            ++nextId;
        merge.channelMap.insert(info->id(), nextId++);
        merge.added.append(info);
    }
}

void writeChannels(QDataStream &out, const SChannelMerge &merge)
{
    out << quint16(merge.stored.size() + merge.added.size());
    // Stored channels first, under their old ids, then the new ones through the map, in the order
    // in which they were numbered.
    for (const COXTKVT80ArchiveDataChannelInfo *info : merge.stored)
        info->writeToStream(out);
    for (const COXTKVT80ArchiveDataChannelInfo *info : merge.added)
        info->writeToStreamRemapped(out, merge.channelMap);
}

// ------------------------------------------------------------ streams

QList<const COXTKVT80ArchiveDataStream *> newStreamsInOrder(const COXTKVT80ArchiveDataDayItem &day)
{
    QList<const COXTKVT80ArchiveDataStream *> streams;
    for (const COXTKVT80ArchiveDataStream *stream : day.streams()) {
        if (stream)
            streams.append(stream);
    }
    // Compared as unsigned because mergeSameIndex compares that way; another order would make it
    // miss equal indexes. The stable sort keeps streams of equal Index in the day's order.
    std::stable_sort(streams.begin(), streams.end(), [](const auto *a, const auto *b) {
        return quint32(a->index()) < quint32(b->index());
    });
    return streams;
}

// Merges two sequences of streams, the stored ones read forward from m_in and the sorted new ones.
// Each turn of run() writes one stream and moves past the stored one, the new one or both. While
// m_haveStored is set, m_storedIndex has been read and m_in stands at that stream's block count,
// which is where the helpers expect it.
class CStreamMerge
{
public:
    CStreamMerge(QDataStream &out, QDataStream &in, const COXTKVT80ArchiveDataDayItem &day,
                 const TKVT80ChannelMap &channelMap, bool upload, bool withLog)
        : m_out(out), m_in(in), m_channelMap(channelMap), m_upload(upload), m_withLog(withLog),
          m_newStreams(newStreamsInOrder(day))
    {
    }

    bool run(quint32 storedCount);

private:
    void step(int number) const
    {
        if (m_withLog)
            logMain(QStringLiteral("DEBUG: %1").arg(number));
    }
    quint32 nextCounter() { return m_counter++; }
    // Streams in the arc range are numbered afresh in the order of writing; others keep their
    // Index. Each call for an arc stream uses up a number, so call it once per stream written.
    quint32 storedIndexForWrite(quint32 o) { return isArcRangeStreamIndex(o) ? nextCounter() : o; }
    const COXTKVT80ArchiveDataStream *currentNew() const
    {
        return m_newPosition < m_newStreams.size() ? m_newStreams.at(m_newPosition) : nullptr;
    }

    void writeStored();
    void writeNew(const COXTKVT80ArchiveDataStream *stream);
    void mergeSameIndex(const COXTKVT80ArchiveDataStream *stream);
    void mergeJsonStreams(const COXTKVT80ArchiveDataStream *stream);
    bool mergeByKeys(const COXTKVT80ArchiveDataStream *stream);
    // Moves nothing in m_in: the stream's blocks must have been read by then, or the next Index
    // would be taken from the middle of them.
    void advanceStored() { m_haveStored = false; }
    void advanceNew() { ++m_newPosition; }

    QDataStream &m_out;
    QDataStream &m_in;
    const TKVT80ChannelMap &m_channelMap;
    const bool m_upload;
    const bool m_withLog;
    const QList<const COXTKVT80ArchiveDataStream *> m_newStreams;
    int m_newPosition = 0;
    bool m_haveStored = false;
    // Has a meaning only while m_haveStored is set; afterwards it still holds the previous
    // stream's Index.
    quint32 m_storedIndex = 0;
    quint32 m_counter = ArchiveUploadStreamIndexArc;
};

bool CStreamMerge::run(quint32 storedCount)
{
    // The number of merged streams is known only at the end, so a zero holds its place until
    // patchAt fills it in.
    const qint64 countPosition = m_out.device()->pos();
    m_out << quint32(0);
    step(15);
    quint32 storedLeft = storedCount;
    quint32 written = 0;
    step(16);
    for (;;) {
        if (!m_haveStored && storedLeft > 0) {
            m_in >> m_storedIndex;
            --storedLeft;
            m_haveStored = true;
        }
        if (!ok(m_in))
            return false;
        const COXTKVT80ArchiveDataStream *stream = currentNew();
        step(17);
        // Both sides are used up. Until then the side that is left is written alone by the first
        // two branches below.
        if (!m_haveStored && !stream)
            break;
        const quint32 o = m_storedIndex;
        if (!m_haveStored) {
            writeNew(stream);
            advanceNew();
        } else if (!stream) {
            writeStored();
            advanceStored();
        } else if (!m_upload && !isArcRangeStreamIndex(o)) {
            step(18);
            mergeSameIndex(stream);
        } else if (m_upload && o == ArchiveUploadStreamIndexJson && quint32(stream->index()) == o) {
            step(19);
            mergeJsonStreams(stream);
        } else {
            step(20);
            const bool merged = mergeByKeys(stream);
            step(21);
            if (!merged)
                return false;
        }
        // Holds for every branch, as each puts exactly one stream out, even where two were merged
        // into it or one was dropped.
        ++written;
        step(22);
        // writeStored, mergeSameIndex and mergeJsonStreams return nothing, so damage met in them
        // is looked for in the status of m_in.
        if (!ok(m_in))
            return false;
    }
    step(23);
    patchAt(m_out, countPosition, written);
    return true;
}

void CStreamMerge::writeStored()
{
    m_out << storedIndexForWrite(m_storedIndex);
    copyStoredArchiveDataBlocks(m_out, m_in);
}

void CStreamMerge::writeNew(const COXTKVT80ArchiveDataStream *stream)
{
    const quint32 u = quint32(stream->index());
    // Channel ids go through the map, while the blocks' own indexes stay as they are. Only the
    // stream's Index may change, and that only in the arc range.
    stream->writeToStreamRemapped(m_out, m_channelMap, isArcRangeStreamIndex(u) ? nextCounter() : u);
}

// Device streams are matched by Index.
void CStreamMerge::mergeSameIndex(const COXTKVT80ArchiveDataStream *stream)
{
    const quint32 o = m_storedIndex;
    const quint32 u = quint32(stream->index());
    // Stored 1 and 3 with new 2 and 3 come out as 1, 2 and one merged 3.
    if (o < u) {
        writeStored();
        advanceStored();
    } else if (o > u) {
        writeNew(stream);
        advanceNew();
    } else {
        m_out << o;
        // Equal stream indexes mean one numbering on both sides, so neither side's blocks are
        // moved.
        mergeStoredArchiveDataBlocks(m_out, m_in, stream, m_channelMap, 0, 0);
        advanceStored();
        advanceNew();
    }
}

// Instrument JSON uploads are ordered by the time of their first block; a new
// stream starting when a stored one does is the same upload again.
void CStreamMerge::mergeJsonStreams(const COXTKVT80ArchiveDataStream *stream)
{
    // Leaves m_in where it was, so if the new stream goes first, the stored one can be compared
    // again on the next turn.
    const int ts = peekStoredStreamFirstBlockTime(m_in);
    const int td = stream->firstBlockTime();
    if (ts > td) {
        writeNew(stream);
        advanceNew();
        return;
    }
    writeStored();
    advanceStored();
    // The new stream is skipped whole, without comparing blocks; the stored copy stands for both.
    if (ts == td)
        advanceNew();
}

bool CStreamMerge::mergeByKeys(const COXTKVT80ArchiveDataStream *stream)
{
    const quint32 o = m_storedIndex;
    const bool storedInArc = isArcRangeStreamIndex(o);
    const qint64 indexPosition = m_out.device()->pos();
    // Provisional: which Index the stream gets depends on how the merge below ends, so the
    // position is noted and patched afterwards.
    m_out << o;
    bool matched = false;
    const EStoredStreamMerge result =
        mergeStoredArchiveDataStreams(m_out, m_in, stream, m_channelMap, storedInArc, m_upload, matched);
    if (result == EStoredStreamMerge::Failed)
        return false;

    // A stored stream outside the arc range keeps its Index, whatever the result was.
    quint32 finalIndex = o;
    if (storedInArc) {
        // The stream written is the new one only when the new blocks went out
        // in place of the unread stored stream, or matched device data.
        const bool newIndex = !m_upload && result != EStoredStreamMerge::CopiedStored;
        finalIndex = newIndex ? quint32(stream->index()) : nextCounter();
    }
    patchAt(m_out, indexPosition, finalIndex);

    // Each side moves on only if its stream was used. After WroteNew the stored stream is still
    // unread and m_haveStored stays set, so the next turn meets it again without reading another
    // Index.
    switch (result) {
    case EStoredStreamMerge::Matched:
        advanceStored();
        advanceNew();
        break;
    case EStoredStreamMerge::CopiedStored:
        advanceStored();
        // An upload's unmatched stream meets the next stored stream. For device
        // data only an empty new stream gets here: it has nothing left to write.
        if (!m_upload)
            advanceNew();
        break;
    case EStoredStreamMerge::WroteNew:
        advanceNew();
        break;
    case EStoredStreamMerge::Failed:
        break;
    }
    return true;
}

// The default compression is done in pieces, reusing those of the stored
// blob (parent, when it is kept) that the merge copied unchanged.
QByteArray compressMerged(const QByteArray &blob, int attempts, const SPiecewiseBlob *parent,
                          const QVector<SStoredCopyRun> &runs)
{
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        try {
            // A replaced compressor gets the blob in one go; parent, runs and the cache are left
            // out of it.
            if (compressor() != &defaultCompressor)
                return compressor()(blob, kMergedChannelsLevel);
            SPiecewiseBlob made = compressInPieces(blob, parent, runs);
            // Thrown so that an empty result goes through the same wait, log entry and retry as an
            // exception.
            if (made.packed.isEmpty())
                throw std::bad_alloc();
            // Taken before the move on the next line, after which made must not be read.
            const QByteArray packed = made.packed;
            mergedBlobCache().keep(std::move(made), parent);
            return packed;
        } catch (...) {
            QThread::msleep(kCompressRetryMs);
            logMain(QStringLiteral("try qCompress: %1").arg(attempt));
        }
    }
    // Empty after the last attempt, which the caller of getChannelsData cannot tell from damaged
    // stored data.
    return QByteArray();
}

void logDamagedStoredData(const char *function, const QDate &date, const QString &what)
{
    logMain(QStringLiteral("%1: the stored %2 of %3 are damaged; the merge is aborted and the stored row kept")
                .arg(QLatin1String(function), what, date.toString(QStringLiteral("dd.MM.yyyy"))));
}

} // namespace

// Null brings the default back.
void setArchiveMergeCompressor(TArchiveCompressor function)
{
    compressor() = function ? function : &defaultCompressor;
}

// ------------------------------------------------------------ stream helpers

int peekStoredStreamFirstBlockTime(QDataStream &in)
{
    QIODevice *device = in.device();
    const qint64 position = device->pos();
    qint32 count = 0;
    quint64 index = 0;
    quint8 type = 0;
    quint32 time = 0;
    in >> count;
    if (count > 0)
        in >> index >> type >> time;
    // The status is not reset after a failed read, so a damaged stream yields 0 here and run()
    // still stops at its next check.
    const bool read = ok(in) && count > 0;
    device->seek(position);
    // All bits set is how a null QTime is streamed. It counts as 0, like an empty stream, which
    // matches timeOfDayMs() of a block without a time.
    return read && time != 0xFFFFFFFFu ? int(time) : 0;
}

namespace {

// The stored blocks and the new stream's blocks written interleaved by Index,
// a block present on both sides as the stored copy. nextStored(index) reads
// the next stored block's Index (false: damaged), writeStored writes that
// block; the number of blocks written, or -1.
template <class NextStored, class WriteStored>
qint32 interleaveBlocks(QDataStream &out, qint32 storedLeft, const COXTKVT80ArchiveDataStream *newStream,
                        const TKVT80ChannelMap &channelMap, quint64 storedIndexOffset, quint64 newIndexOffset,
                        NextStored nextStored, WriteStored writeStored)
{
    const QMap<quint64, COXTKVT80BaseArchiveDataBlock *> &blocks = newStream->blocks();
    auto it = blocks.constBegin();
    bool haveStored = false;
    quint64 storedIndex = 0;
    qint32 written = 0;
    for (;;) {
        if (!haveStored && storedLeft > 0) {
            if (!nextStored(storedIndex))
                return -1;
            // Moved before the comparison, so both sides are compared in the final numbering.
            storedIndex += storedIndexOffset;
            --storedLeft;
            haveStored = true;
        }
        while (it != blocks.constEnd() && !it.value())
            ++it;
        const bool haveNew = it != blocks.constEnd();
        if (!haveStored && !haveNew)
            break;
        // The 0 is never compared: without a new block the test below takes the stored one first.
        const quint64 newIndex = haveNew ? it.value()->index() + newIndexOffset : 0;
        // A tie goes to the stored block and the new one is skipped. Stored 10 and 12 with new 11
        // and 12 give 10, 11 and the stored 12, so 3 are written.
        if (haveStored && (!haveNew || storedIndex <= newIndex)) {
            if (!writeStored(storedIndex, false))
                return -1;
            if (haveNew && storedIndex == newIndex)
                ++it;
            haveStored = false;
        } else {
            // Stored blocks held back as a run must go out before the new block, or the order by
            // Index would break.
            writeStored(0, true);
            it.value()->writeToStreamRemapped(out, channelMap, newIndexOffset);
            ++it;
        }
        ++written;
    }
    // The last run has no new block after it to push it out, so it is written here.
    writeStored(0, true);
    return written;
}

} // namespace

bool mergeStoredArchiveDataBlocks(QDataStream &out, QDataStream &in, const COXTKVT80ArchiveDataStream *newStream,
                                  const TKVT80ChannelMap &channelMap, quint64 storedIndexOffset,
                                  quint64 newIndexOffset)
{
    if (!newStream)
        return copyStoredArchiveDataBlocks(out, in);
    SStoredBytes bytes;
    // Raw copying needs one byte order on both sides and stored bytes that can be reached
    // directly. Otherwise the slower way further down reads and writes field by field.
    if (in.byteOrder() == out.byteOrder() && storedBytesOf(in, bytes)) {
        // Stored bytes read in place: a run of kept stored blocks goes out as
        // one copy (flushed, by a write with flush set, before anything else).
        CStoredBytesCursor cursor(bytes.data, bytes.size, in.byteOrder() == QDataStream::BigEndian);
        cursor.setPosition(bytes.position);
        const qint32 storedLeft = cursor.read<qint32>();
        if (!cursor.countFits(storedLeft, kMinStoredBlockBytes)) {
            in.setStatus(QDataStream::ReadCorruptData);
            return false;
        }
        const qint64 countPosition = out.device()->pos();
        out << qint32(0);
        SStoredBlockView stored;
        // Start and end of the stored bytes not yet written; a negative start means that none are
        // waiting.
        qint64 runBegin = -1;
        qint64 runEnd = -1;
        const qint32 written = interleaveBlocks(
            out, storedLeft, newStream, channelMap, storedIndexOffset, newIndexOffset,
            [&](quint64 &index) {
                const bool read = readStoredBlock(cursor, stored);
                index = stored.index;
                return read;
            },
            [&](quint64 index, bool flush) {
                // With no offset even the Index bytes can stay, so the run just grows. Its blocks
                // lie side by side in the stored data, as any new block in between flushes it
                // first.
                if (!flush && storedIndexOffset == 0) {
                    runBegin = runBegin < 0 ? stored.begin : runBegin;
                    runEnd = stored.end;
                    return true;
                }
                if (runBegin >= 0)
                    copyStoredBytes(out, bytes, runBegin, runEnd);
                runBegin = -1;
                if (!flush) {
                    out << index;
                    // The first 8 bytes of a stored block are its Index, which has just been
                    // written with the offset; the rest is copied unchanged.
                    copyStoredBytes(out, bytes, stored.begin + 8, stored.end);
                }
                return true;
            });
        if (written < 0) {
            in.setStatus(QDataStream::ReadCorruptData);
            return false;
        }
        // The cursor has read past the device without moving it, so the device is set behind these
        // blocks, where the next stream begins.
        bytes.device->seek(cursor.position());
        patchAt(out, countPosition, written);
        return true;
    }
    qint32 storedLeft = 0;
    in >> storedLeft;
    if (!countFits(in, storedLeft, kMinStoredBlockBytes))
        return false;
    const qint64 countPosition = out.device()->pos();
    out << qint32(0);
    const qint32 written = interleaveBlocks(
        out, storedLeft, newStream, channelMap, storedIndexOffset, newIndexOffset,
        [&](quint64 &index) {
            in >> index;
            // A failed read is not noticed here but by the copy of the block or by the last test
            // of the status.
            return true;
        },
        [&](quint64 index, bool flush) {
            // Nothing is ever held back on this way, so there is nothing to flush.
            if (flush)
                return true;
            out << index;
            return copyStoredArchiveDataBlock(out, in, false, 0);
        });
    if (written < 0)
        return false;
    patchAt(out, countPosition, written);
    return ok(in);
}

// On entry the input stands at the stored stream's block count. After Matched and CopiedStored it
// stands behind the stream; after WroteNew it is back where it was, with the stored stream still
// to be handled.
EStoredStreamMerge mergeStoredArchiveDataStreams(QDataStream &out, QDataStream &in,
                                                 const COXTKVT80ArchiveDataStream *newStream,
                                                 const TKVT80ChannelMap &channelMap, bool storedIndexInArcRange,
                                                 bool upload, bool &matched)
{
    matched = false;
    auto copied = [&] {
        return copyStoredArchiveDataBlocks(out, in) ? EStoredStreamMerge::CopiedStored : EStoredStreamMerge::Failed;
    };
    if (!newStream || newStream->blocks().isEmpty())
        return copied();

    QIODevice *device = in.device();
    const qint64 position = device->pos();
    TStoredBlockIndex storedBlocks;
    const bool indexed = indexStoredArchiveDataBlocks(in, storedBlocks);
    // Building the index has consumed the blocks, and each way on from here needs the input at
    // their start again.
    device->seek(position);
    if (!indexed)
        return EStoredStreamMerge::Failed;

    // The first block found on both sides settles it: its two numberings give one offset for the
    // whole stream, and the remaining keys are not looked at.
    for (const COXTKVT80BaseArchiveDataBlock *block : newStream->blocks()) {
        if (!block)
            continue;
        auto found = storedBlocks.constFind(block->key());
        if (found == storedBlocks.constEnd())
            continue;
        matched = true;
        const quint32 newHigh = highIndexBits(block->index());
        const quint32 storedHigh = highIndexBits(found.value().index);
        // Device readings move the stored copy to the new sector numbering;
        // uploads move the new blocks to the stored numbering.
        const quint64 storedOffset = upload ? 0 : highIndexOffset(newHigh, storedHigh);
        const quint64 newOffset = upload ? highIndexOffset(storedHigh, newHigh) : 0;
        return mergeStoredArchiveDataBlocks(out, in, newStream, channelMap, storedOffset, newOffset)
                   ? EStoredStreamMerge::Matched
                   : EStoredStreamMerge::Failed;
    }
    // Without a common block the stored stream is kept, except for device data meeting an arc
    // stream: there the new stream is written first and the stored one waits.
    if (upload || !storedIndexInArcRange)
        return copied();
    newStream->writeBlocksRemapped(out, channelMap);
    return EStoredStreamMerge::WroteNew;
}

// ------------------------------------------------------------ day item

QByteArray COXTKVT80ArchiveDataDayItem::mergedChannelsData(int sourceType, int storedVersion,
                                                           const QByteArray &storedData, bool storedCompressed,
                                                           bool compress, bool withLog) const
{
    QMutexLocker locker(&getChannelsDataMutex());
    // A stored row that is the last merge of its day is at hand decompressed.
    const SPiecewiseBlob *parent =
        storedCompressed && storedVersion != 0 ? mergedBlobCache().find(storedData) : nullptr;
    bool storedOk = true;
    // The cached plain form saves decompressing the row again. storedOk stays true in that case.
    const QByteArray stored = parent ? parent->plain : storedPlainBlob(storedData, storedCompressed, storedOk);
    // Must exist before any copying starts: the runs it holds at the end tell compressMerged which
    // pieces of parent can be reused.
    CStoredCopyRecorder recorder;
    if (!storedOk) {
        logDamagedStoredData("getChannelsData", m_date, QStringLiteral("channels data"));
        return QByteArray();
    }

    QByteArray result;
    result.reserve(kMergeBufferReserve);
    QBuffer outBuffer(&result);
    outBuffer.open(QIODevice::WriteOnly);
    QDataStream out(&outBuffer);
    prepareStream(out, QDataStream::LittleEndian);
    QDataStream in(stored);
    prepareStream(in, byteOrderOfVersion(storedVersion));

    // No stored row: the day is written as if the row held nothing.
    const bool haveStored = !stored.isEmpty();
    SChannelMerge channels;
    bool merged = !haveStored || readStoredChannels(in, *this, channels);
    if (merged) {
        // The channels come first in the blob, and the map must be complete before the streams, as
        // their blocks are written through it.
        collectNewChannels(*this, channels);
        writeChannels(out, channels);
        quint32 storedStreams = 0;
        if (haveStored) {
            in >> storedStreams;
            merged = countFits(in, storedStreams, kMinStoredStreamBytes);
        }
        if (merged) {
            CStreamMerge streams(out, in, *this, channels.channelMap, sourceType == COXTBaseArchiveData::SourceUploadedFile,
                                 withLog);
            merged = streams.run(storedStreams);
        }
    }
    if (!merged || in.status() != QDataStream::Ok) {
        logDamagedStoredData("getChannelsData", m_date, QStringLiteral("channels data"));
        // Empty means that nothing was merged; a caller must not store it over the existing row.
        return QByteArray();
    }
    outBuffer.close();

    if (!compress) {
        if (withLog)
            logMain(QStringLiteral("DEBUG: 25"));
        // Gives back the unused rest of the large reserve, which would otherwise live as long as
        // the returned array.
        result.squeeze();
        return result;
    }
    if (withLog)
        logMain(QStringLiteral("DEBUG: 24"));
    // The logging form makes a single attempt, the plain one up to three.
    return compressMerged(result, withLog ? 1 : kCompressAttempts, parent, recorder.runs());
}

QByteArray COXTKVT80ArchiveDataDayItem::getChannelsData(int sourceType, int storedVersion,
                                                        const QByteArray &storedData, bool storedCompressed,
                                                        bool compress) const
{
    return mergedChannelsData(sourceType, storedVersion, storedData, storedCompressed, compress, false);
}

QByteArray COXTKVT80ArchiveDataDayItem::getChannelsDataForLog(int sourceType, int storedVersion,
                                                              const QByteArray &storedData, bool storedCompressed,
                                                              bool compress) const
{
    logMain(QStringLiteral("DEBUG: start getChannelsData()"));
    return mergedChannelsData(sourceType, storedVersion, storedData, storedCompressed, compress, true);
}

// Keeps the stored codes that the day lacks and then adds all of the day's: stored A and B with
// the day's B and C give A, B, C. It uses no cache and so takes no mutex.
QByteArray COXTKVT80ArchiveDataDayItem::getCodesData(int storedVersion, const QByteArray &storedData,
                                                     bool storedCompressed, bool compress) const
{
    bool storedOk = true;
    const QByteArray stored = storedPlainBlob(storedData, storedCompressed, storedOk);
    QList<COXTKVT80ArchiveDataCodesInfo *> kept;
    // Frees the kept records on both returns, including the one for damaged data.
    auto release = qScopeGuard([&] { qDeleteAll(kept); });
    if (storedOk && !stored.isEmpty()) {
        QDataStream in(stored);
        prepareStream(in, byteOrderOfVersion(storedVersion));
        quint16 count = 0;
        in >> count;
        storedOk = countFits(in, count, 1);
        for (int i = 0; storedOk && i < count; ++i) {
            COXTKVT80ArchiveDataCodesInfo *info = COXTKVT80ArchiveDataCodesInfo::readFromStream(in);
            storedOk = info != nullptr;
            // The day's own record will be written for these codes, so the stored one is dropped
            // to avoid a duplicate.
            if (info && findArchiveDataCodesInfo(info->codeValues()))
                delete info;
            else if (info)
                kept.append(info);
        }
    }
    if (!storedOk) {
        logDamagedStoredData("getCodesData", m_date, QStringLiteral("codes data"));
        return QByteArray();
    }

    QByteArray result;
    {
        QBuffer buffer(&result);
        buffer.open(QIODevice::WriteOnly);
        QDataStream out(&buffer);
        prepareStream(out, QDataStream::LittleEndian);
        // Null entries are left out of the count because the loop below skips them; otherwise a
        // reader would expect more records than there are.
        int dayInfos = 0;
        for (const COXTKVT80ArchiveDataCodesInfo *info : codesInfos())
            dayInfos += info ? 1 : 0;
        out << quint16(kept.size() + dayInfos);
        for (const COXTKVT80ArchiveDataCodesInfo *info : qAsConst(kept))
            info->writeToStream(out);
        for (const COXTKVT80ArchiveDataCodesInfo *info : codesInfos()) {
            if (info)
                info->writeToStream(out);
        }
    }
    return compress ? qCompress(result, kMergedCodesLevel) : result;
}

} // namespace OXTCore
