#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <QList>
#include <QMap>
#include <QTime>
#include <QtEndian>

#include "archivedatablock.h"
#include "model/corefunctions.h"

namespace OXTCore {

class COXTKVT80BaseArchiveDataBlock;
class COXTKVT80ArchiveDataStream;

// Where a stored block lies in its blob, and its Index.
struct SStoredBlockPosition
{
    qint64 position = 0;
    quint64 index = 0;
};
using TStoredBlockIndex = QMap<SKVT80ArchiveDataBlockKey, SStoredBlockPosition>;

// Least stream sizes, used to bound counts read from a stored blob by the
// bytes that remain in it.
constexpr qint64 kMinStoredBlockBytes = 13;
constexpr qint64 kMinStoredStreamBytes = 8;     // Index and block count
constexpr qint64 kMinStoredChannelInfoBytes = 5;

// The plain bytes of a qCompress'ed blob, or an empty array when they cannot
// be had: damaged data, or a size header beyond any day this system writes
// (qUncompress would allocate what the header claims). A header claiming
// more than the compressed bytes can hold reserves only what they can.
QByteArray uncompressBlob(const QByteArray &data);

// A new block read from the stream (the caller owns it), or null for a type
// 1 or 3 body that failed and for an unknown Type.
COXTKVT80BaseArchiveDataBlock *readArchiveDataBlock(QDataStream &in);
// A new stream. Reading stops at the first block that cannot be read; the
// blocks before it are kept and the stream status tells the caller.
COXTKVT80ArchiveDataStream *readArchiveDataStream(QDataStream &in, bool withIndex);

// Field readers for parsers that walk a channels blob themselves; 0 or empty
// when nothing can be read.
quint64 readUInt64(QDataStream &in);
quint32 readUInt32(QDataStream &in);
quint16 readUInt16(QDataStream &in);
quint8 readUInt8(QDataStream &in);
QTime readTime(QDataStream &in);
QByteArray readShortByteArray(QDataStream &in);
QList<quint32> readUInt32List(QDataStream &in);

// True while a count read from the stream fits in the bytes that remain;
// otherwise the status becomes ReadCorruptData.
bool countFits(QDataStream &in, qint64 count, qint64 minElementBytes);

// Stored-block helpers: they walk stored bytes without building objects. Each
// returns false, with the input status no longer Ok, when the stored data is
// short or holds a block type this system does not write.
bool indexStoredArchiveDataBlock(QDataStream &in, TStoredBlockIndex &map);
bool indexStoredArchiveDataBlocks(QDataStream &in, TStoredBlockIndex &map);
bool copyStoredArchiveDataBlock(QDataStream &out, QDataStream &in, bool withIndex, quint64 indexOffset);
bool copyStoredArchiveDataBlocks(QDataStream &out, QDataStream &in);

// A read position in plain stored bytes: numbers come in the blob's byte
// order straight from memory, with no device in between. A read past the end
// fails the cursor for good and gives zeros.
class CStoredBytesCursor
{
public:
    CStoredBytesCursor(const char *data, qint64 size, bool bigEndian)
        : m_data(data), m_size(size), m_bigEndian(bigEndian)
    {
    }

    bool ok() const { return m_ok; }
    void fail() { m_ok = false; }
    bool bigEndian() const { return m_bigEndian; }
    qint64 position() const { return m_position; }
    void setPosition(qint64 position) { m_position = qBound<qint64>(0, position, m_size); }
    qint64 remaining() const { return m_size - m_position; }
    const char *data() const { return m_data; }

    template <class T>
    T read()
    {
        if (!take(qint64(sizeof(T))))
            return T(0);
        const char *at = m_data + m_position - qint64(sizeof(T));
        return m_bigEndian ? qFromBigEndian<T>(at) : qFromLittleEndian<T>(at);
    }
    // count bytes, passed over; null when fewer remain.
    const char *skip(qint64 count)
    {
        return take(count) ? m_data + m_position - count : nullptr;
    }
    // A length-prefixed string in place: its bytes and length.
    bool readShortBytes(const char *&bytes, quint8 &length)
    {
        length = read<quint8>();
        bytes = skip(length);
        return m_ok;
    }
    // True while count elements of minElementBytes fit in what remains; the
    // cursor fails otherwise.
    bool countFits(qint64 count, qint64 minElementBytes)
    {
        if (count < 0 || count * minElementBytes > remaining())
            m_ok = false;
        return m_ok;
    }

private:
    bool take(qint64 count)
    {
        if (!m_ok || count < 0 || count > m_size - m_position) {
            m_ok = false;
            return false;
        }
        m_position += count;
        return true;
    }

    const char *m_data;
    qint64 m_size;
    qint64 m_position = 0;
    bool m_bigEndian;
    bool m_ok = true;
};

// One stored block as it lies in a blob: its header, its fixed fields and
// where its strings and records are, without copying anything.
struct SStoredBlockView
{
    qint64 begin = 0;   // the Index's first byte
    qint64 end = 0;     // just past the body
    quint64 index = 0;
    quint8 type = 0;
    quint32 time = 0;   // raw: ms since midnight, 0xFFFFFFFF for a null time
    quint32 number = 0; // type 1 Events, type 2 Tag2, type 4 Event
    quint16 event = 0;  // type 2
    quint16 tag1 = 0;
    quint16 tag3 = 0;
    const char *codes[5] = {};   // type 1 and 3: brigade, work, field, cluster, well; type 2: brigade
    quint8 codeLengths[5] = {};
    const char *records = nullptr;   // type 1 and 3 value records, type 4 parameters
    int recordCount = 0;

    int recordBytes() const { return type == 1 ? 5 : type == 3 ? 6 : type == 4 ? 4 : 0; }
    QByteArray code(int kind) const { return QByteArray(codes[kind], codeLengths[kind]); }
    // Value record i of a type 1 (model 7) or type 3 (model 14) block.
    SKVT80Model7ChannelValue model7Value(int i, bool bigEndian) const
    {
        const char *at = records + 5 * i;
        SKVT80Model7ChannelValue v;
        v.channelId = bigEndian ? qFromBigEndian<quint16>(at) : qFromLittleEndian<quint16>(at);
        v.raw = bigEndian ? qFromBigEndian<quint16>(at + 2) : qFromLittleEndian<quint16>(at + 2);
        v.mode = quint8(at[4]);
        return v;
    }
    SKVT80Model14ChannelValue model14Value(int i, bool bigEndian) const
    {
        const char *at = records + 6 * i;
        SKVT80Model14ChannelValue v;
        v.channelId = bigEndian ? qFromBigEndian<quint16>(at) : qFromLittleEndian<quint16>(at);
        v.packed = bigEndian ? qFromBigEndian<qint32>(at + 2) : qFromLittleEndian<qint32>(at + 2);
        return v;
    }
};

// Reads the block at the cursor. False, with the cursor failed, when the block
// is short or of a Type this system does not write.
bool readStoredBlock(CStoredBytesCursor &in, SStoredBlockView &block);

// The bytes a stream reads, when it reads a memory buffer: stored blocks can
// then be walked and copied in place.
struct SStoredBytes
{
    QIODevice *device = nullptr;
    const char *data = nullptr;
    qint64 size = 0;
    qint64 position = 0;
};
// False for another device, or a stream whose status is not Ok.
bool storedBytesOf(QDataStream &in, SStoredBytes &bytes);
// Writes the stored bytes [from, to) to out as they are, notes them with the
// thread's copy recorder, and moves the stored device to `to`.
void copyStoredBytes(QDataStream &out, const SStoredBytes &bytes, qint64 from, qint64 to);

// Code strings as blocks carry them: a code equal to the last one of its kind
// shares that one's bytes, as the blocks of a day mostly carry the same codes.
class CSharedBlockCodes
{
public:
    const QByteArray &code(int kind, const char *bytes, int length);
    // All five codes of the block, brigade to well.
    const SKVT80BlockCodes &codes(const SStoredBlockView &view);

private:
    QByteArray &last(int kind);

    SKVT80BlockCodes m_last;
};

// A new block object from a stored block (the caller owns it).
COXTKVT80BaseArchiveDataBlock *newArchiveDataBlock(const SStoredBlockView &view, bool bigEndian,
                                                   CSharedBlockCodes &codes);

// Walks a plain channels blob: the channel infos, then each stream's Index and
// blocks in stored order. Returns false at the first thing that cannot be
// read; what was visited before it stays visited.
class CStoredChannelsWalker
{
public:
    virtual ~CStoredChannelsWalker() = default;
    bool walk(const char *data, qint64 size, bool bigEndian);

protected:
    virtual void channel(quint16 id, const QByteArray &name, const QByteArray &symbol, const QByteArray &measure) = 0;
    // False skips the stream's blocks.
    virtual bool stream(quint32 index, qint32 blockCount) = 0;
    virtual void block(const SStoredBlockView &block, bool bigEndian) = 0;
    // The stream's blocks have all been read (or reading stopped in it).
    virtual void streamEnd() {}
};

} // namespace OXTCore
