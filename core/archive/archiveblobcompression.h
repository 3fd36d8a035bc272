#pragma once

#include <QByteArray>
#include <QVector>

namespace OXTCore {

// Stored bytes that a merge copied to its output unchanged.
struct SStoredCopyRun
{
    qint64 from = 0;     // position in the stored plain blob
    qint64 to = 0;       // position in the merged plain blob
    qint64 length = 0;
};

// While it lives, the merge on this thread notes each unchanged copy here.
class CStoredCopyRecorder
{
public:
    CStoredCopyRecorder();
    ~CStoredCopyRecorder();
    CStoredCopyRecorder(const CStoredCopyRecorder &) = delete;
    CStoredCopyRecorder &operator=(const CStoredCopyRecorder &) = delete;

    // Adds to the recorder of this thread, if there is one; a run that
    // continues the last one on both sides lengthens it.
    static void note(qint64 from, qint64 to, qint64 length);
    const QVector<SStoredCopyRun> &runs() const { return m_runs; }

private:
    CStoredCopyRecorder *m_previous;
    QVector<SStoredCopyRun> m_runs;
};

// One piece of a compressed blob: a raw deflate run of its own, started with
// an empty window and ended on a byte boundary, so it can be carried into
// another zlib stream as it is.
struct SCompressedPiece
{
    qint64 plainBegin = 0;
    qint64 plainLength = 0;
    int packedBegin = 0;   // in the compressed blob
    int packedLength = 0;
    quint32 adler = 1;     // Adler-32 of the piece's plain bytes
};

// A plain blob with its compressed form and the pieces that form is made of.
struct SPiecewiseBlob
{
    QByteArray plain;
    QByteArray packed;
    QVector<SCompressedPiece> pieces;
    // Blobs merged one from the other share a lineage; generation counts the merges.
    quint64 lineage = 0;
    quint64 generation = 0;

    qint64 bytes() const { return qint64(plain.size()) + packed.size(); }
};

// plain in qCompress form (a big-endian uint32 size, then a zlib stream at
// the default level), built of pieces. The pieces of previous whose plain
// bytes the runs carried over unchanged go in as they are; only the rest is
// compressed. Any zlib reader, qUncompress included, reads it back as plain.
// Empty when memory runs out.
SPiecewiseBlob compressInPieces(const QByteArray &plain, const SPiecewiseBlob *previous,
                                const QVector<SStoredCopyRun> &runs);

// The last merged blobs of the days still receiving data, so that the next
// merge of such a day neither decompresses it nor compresses again what it
// kept. Bounded by bytes; the least recently used blob goes first. Not
// locked: its user serialises the calls.
class CPiecewiseBlobCache
{
public:
    explicit CPiecewiseBlobCache(qint64 maxBytes) : m_maxBytes(maxBytes) {}

    // The blob whose compressed form is exactly packed, or null.
    const SPiecewiseBlob *find(const QByteArray &packed);
    // Keeps blob, merged from parent (null for a blob merged from one not
    // kept). Of a lineage only the last two generations stay: the newest
    // blob, and its parent, which may still be the stored row when the
    // newest went to a reader rather than into the store.
    void keep(SPiecewiseBlob blob, const SPiecewiseBlob *parent);
    void clear() { m_blobs.clear(); }
    int count() const { return m_blobs.size(); }

private:
    qint64 m_maxBytes;
    quint64 m_lineages = 0;
    QVector<SPiecewiseBlob> m_blobs;   // most recently used last
};

} // namespace OXTCore
