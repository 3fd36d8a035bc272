// Compressed channels blobs made of independently compressed pieces: a merge
// that keeps most of a stored day compresses only what it wrote anew.

#include "archiveblobcompression.h"

#include <QtEndian>

#include <cstring>
#include <new>

#include <zlib.h>

namespace OXTCore {

namespace {

// The innermost living recorder of this thread, or null when copies are not being noted. Merges on
// other threads have their own.
thread_local CStoredCopyRecorder *t_recorder = nullptr;

// The first piece of fresh bytes is kept small: the counts a later merge
// rewrites sit at the start of what it writes anew.
constexpr qint64 kFirstPieceBytes = 4096;
// A piece is carried over whole or compressed again whole, so this size bounds what one changed
// byte costs, while each new piece starts without earlier bytes to refer back to.
constexpr qint64 kPieceBytes = 256 * 1024;
// zlib header of a default-level stream (deflate, 32 KiB window), and the
// empty final block with fixed codes that closes the stream.
constexpr char kZlibHeader[2] = {char(0x78), char(0x9C)};
constexpr char kFinalBlock[2] = {char(0x03), char(0x00)};

// One zlib state used for piece after piece: a reset is cheaper than setting up a new stream. It
// cannot be copied because zlib's inner state belongs to this one z_stream.
class CDeflater
{
public:
    CDeflater()
    {
        // Zeroed allocator fields make zlib use its own malloc and free.
        memset(&m_stream, 0, sizeof(m_stream));
        // Negative window bits give raw deflate without header or checksum; compressInPieces
        // writes those once for the whole blob.
        m_ready = deflateInit2(&m_stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY)
                  == Z_OK;
    }
    ~CDeflater()
    {
        if (m_ready)
            deflateEnd(&m_stream);
    }
    CDeflater(const CDeflater &) = delete;
    CDeflater &operator=(const CDeflater &) = delete;

    // Appends the piece compressed on its own; false when zlib fails.
    bool piece(const char *data, qint64 length, QByteArray &out)
    {
        if (!m_ready || deflateReset(&m_stream) != Z_OK)
            return false;
        // deflateBound does not count the empty block that a sync flush adds, so 16 bytes are put
        // on top.
        const qint64 bound = qint64(deflateBound(&m_stream, uLong(length))) + 16;
        const int start = out.size();
        out.resize(int(start + bound));
        m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
        m_stream.avail_in = uInt(length);
        m_stream.next_out = reinterpret_cast<Bytef *>(out.data() + start);
        m_stream.avail_out = uInt(bound);
        // Z_SYNC_FLUSH ends on a byte boundary without marking a final block, so another piece can
        // follow directly.
        const int result = deflate(&m_stream, Z_SYNC_FLUSH);
        // A full output buffer may mean that the flush was cut short, so it counts as a failure
        // too. The output then goes back to its old length.
        if (result != Z_OK || m_stream.avail_in != 0 || m_stream.avail_out == 0) {
            out.resize(start);
            return false;
        }
        out.resize(int(start + bound - m_stream.avail_out));
        return true;
    }

private:
    z_stream m_stream;
    bool m_ready = false;
};

// Cuts plain[begin, end) into pieces and appends them to the blob. A gap of 600 000 bytes gives
// 4096, 262 144, 262 144 and 71 616; an empty gap adds nothing and succeeds.
bool compressFresh(CDeflater &deflater, const QByteArray &plain, qint64 begin, qint64 end, SPiecewiseBlob &blob)
{
    qint64 at = begin;
    while (at < end) {
        const qint64 length = qMin(end - at, at == begin ? kFirstPieceBytes : kPieceBytes);
        SCompressedPiece piece;
        piece.plainBegin = at;
        piece.plainLength = length;
        piece.packedBegin = blob.packed.size();
        if (!deflater.piece(plain.constData() + at, length, blob.packed))
            return false;
        piece.packedLength = blob.packed.size() - piece.packedBegin;
        // Kept with the piece so that a later merge can add it to the blob's checksum without
        // reading the plain bytes again.
        piece.adler = quint32(adler32(1, reinterpret_cast<const Bytef *>(plain.constData() + at), uInt(length)));
        blob.pieces.append(piece);
        at += length;
    }
    return true;
}

// Where a piece of previous lies in plain, or -1: inside a run, at or after
// from, and with the same bytes.
qint64 carriedPosition(const SCompressedPiece &piece, const SPiecewiseBlob &previous, const QByteArray &plain,
                       const QVector<SStoredCopyRun> &runs, int &run, qint64 from)
{
    // run is kept between calls, so pieces and runs must both come in rising order of their old
    // position. A run that ends before this piece does cannot hold a later piece either and is
    // passed for good.
    const qint64 end = piece.plainBegin + piece.plainLength;
    while (run < runs.size() && runs.at(run).from + runs.at(run).length < end)
        ++run;
    if (run >= runs.size() || runs.at(run).from > piece.plainBegin)
        return -1;
    // With a run from 100 to 140 of length 5000, a piece that began at 200 now begins at 240.
    const qint64 at = piece.plainBegin - runs.at(run).from + runs.at(run).to;
    if (at < from || at + piece.plainLength > plain.size() || end > previous.plain.size())
        return -1;
    // The noted runs alone are not relied on: a piece whose plain bytes differ would decompress to
    // the old content.
    if (memcmp(plain.constData() + at, previous.plain.constData() + piece.plainBegin, size_t(piece.plainLength)) != 0)
        return -1;
    return at;
}

} // namespace

CStoredCopyRecorder::CStoredCopyRecorder() : m_previous(t_recorder)
{
    // A nested recorder takes the notes until it is destroyed, then the outer one gets them again;
    // recorders must therefore end in reverse order of their creation.
    t_recorder = this;
}

CStoredCopyRecorder::~CStoredCopyRecorder()
{
    t_recorder = m_previous;
}

void CStoredCopyRecorder::note(qint64 from, qint64 to, qint64 length)
{
    CStoredCopyRecorder *recorder = t_recorder;
    if (!recorder || length <= 0)
        return;
    QVector<SStoredCopyRun> &runs = recorder->m_runs;
    if (!runs.isEmpty()) {
        SStoredCopyRun &last = runs.last();
        // Joining matters because a piece is carried only when it lies inside one run. Notes (0,
        // 0, 100) and (100, 100, 50) become one run of 150; a further (150, 170, 30) starts a new
        // one, as its target has moved.
        if (last.from + last.length == from && last.to + last.length == to) {
            last.length += length;
            return;
        }
    }
    runs.append(SStoredCopyRun{from, to, length});
}

SPiecewiseBlob compressInPieces(const QByteArray &plain, const SPiecewiseBlob *previous,
                                const QVector<SStoredCopyRun> &runs)
{
    SPiecewiseBlob blob;
    try {
        CDeflater deflater;
        blob.packed.reserve(plain.size() / 4 + 64);
        char size[4];
        qToBigEndian<quint32>(quint32(plain.size()), size);
        blob.packed.append(size, 4).append(kZlibHeader, 2);
        // Everything in plain before this position is already in packed. Pieces go in without gap
        // or overlap, in the order of the plain bytes.
        qint64 written = 0;
        if (previous) {
            int run = 0;
            for (const SCompressedPiece &piece : previous->pieces) {
                const qint64 at = carriedPosition(piece, *previous, plain, runs, run, written);
                if (at < 0)
                    continue;
                if (!compressFresh(deflater, plain, written, at, blob))
                    return SPiecewiseBlob();
                SCompressedPiece carried = piece;
                carried.plainBegin = at;
                carried.packedBegin = blob.packed.size();
                blob.packed.append(previous->packed.constData() + piece.packedBegin, piece.packedLength);
                blob.pieces.append(carried);
                written = at + piece.plainLength;
            }
        }
        if (!compressFresh(deflater, plain, written, plain.size(), blob))
            return SPiecewiseBlob();
        // 1 is the Adler-32 of no bytes. The pieces' sums are combined in order with their
        // lengths, so an empty plain gives 12 bytes in all: size, header, final block and a
        // checksum of 1.
        uLong adler = 1;
        for (const SCompressedPiece &piece : qAsConst(blob.pieces))
            adler = adler32_combine(adler, piece.adler, z_off_t(piece.plainLength));
        char check[4];
        qToBigEndian<quint32>(quint32(adler), check);
        blob.packed.append(kFinalBlock, 2).append(check, 4);
        // Kept as it is: a merge's buffer is reserved large, but only the
        // pages it wrote are memory in use.
        blob.plain = plain;
        return blob;
    } catch (const std::bad_alloc &) {
        return SPiecewiseBlob();
    }
}

// ------------------------------------------------------------ cache

const SPiecewiseBlob *CPiecewiseBlobCache::find(const QByteArray &packed)
{
    // Searched from the newest end. Equal data pointers mean a shared QByteArray, which saves the
    // comparison of the bytes.
    for (int i = m_blobs.size() - 1; i >= 0; --i) {
        const QByteArray &candidate = m_blobs.at(i).packed;
        if (candidate.size() != packed.size()
            || (candidate.constData() != packed.constData()
                && memcmp(candidate.constData(), packed.constData(), size_t(packed.size())) != 0))
            continue;
        // A hit moves to the end as the most recently used. The returned pointer leads into
        // m_blobs, so it holds until the next find, keep or clear.
        if (i != m_blobs.size() - 1)
            m_blobs.append(m_blobs.takeAt(i));
        return &m_blobs.last();
    }
    return nullptr;
}

// parent may point into m_blobs, so its fields are read before anything is removed. With a new
// generation 5, generations up to 3 of the lineage go and 4 stays, even when the new blob is then
// too large to keep.
void CPiecewiseBlobCache::keep(SPiecewiseBlob blob, const SPiecewiseBlob *parent)
{
    if (parent) {
        blob.lineage = parent->lineage;
        blob.generation = parent->generation + 1;
        for (int i = m_blobs.size() - 1; i >= 0; --i) {
            const SPiecewiseBlob &kept = m_blobs.at(i);
            if (kept.lineage == blob.lineage && kept.generation + 1 < blob.generation)
                m_blobs.removeAt(i);
        }
    } else {
        blob.lineage = ++m_lineages;
    }
    if (blob.bytes() > m_maxBytes || blob.packed.isEmpty())
        return;
    qint64 total = blob.bytes();
    for (const SPiecewiseBlob &kept : qAsConst(m_blobs))
        total += kept.bytes();
    while (!m_blobs.isEmpty() && total > m_maxBytes) {
        total -= m_blobs.first().bytes();
        m_blobs.removeFirst();
    }
    m_blobs.append(std::move(blob));
}

} // namespace OXTCore
