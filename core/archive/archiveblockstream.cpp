/*
 * Reads, indexes, skips and copies archive blocks in their stored binary form, and builds block
 * objects from them. One route walks number by number through QDataStream; the other reads the
 * bytes in place when the device is a QBuffer. The in-place route touches neither map nor output
 * until the whole run has been read, so on damage the stream route starts again from the same
 * position and sets the status. In-place copies are noted for CStoredCopyRecorder, whose runs let
 * compressInPieces reuse pieces. copyBody, skipBody and readStoredBlock spell out the same body
 * layouts and must change together.
 */
#include "archiveblockstream.h"

#include <QIODevice>
#include <QtEndian>

#include <cstring>

#include "archiveblobcompression.h"
#include "archivedatablock.h"
#include "kvt80archivedata.h"
#include "model/objectcreation.h"

namespace OXTCore {

namespace {

bool ok(const QDataStream &stream)
{
    return stream.status() == QDataStream::Ok;
}

// Keeps an earlier failure, such as a read past the end, as the status the caller sees.
void markCorrupt(QDataStream &in)
{
    if (in.status() == QDataStream::Ok)
        in.setStatus(QDataStream::ReadCorruptData);
}

bool skipBytes(QDataStream &in, qint64 count)
{
    if (count <= 0)
        return ok(in);
    // The bytes left are compared first, so a count larger than the input fails before it is
    // narrowed to int.
    if (in.device()->bytesAvailable() < count || in.skipRawData(int(count)) != count) {
        markCorrupt(in);
        return false;
    }
    return ok(in);
}

// A number read in the input's byte order and written in the output's.
template <class T>
T copyNumber(QDataStream &in, QDataStream &out)
{
    // Nothing is written when the read fails. The returned number does not show a failure, so
    // callers look at the status of in before they use it as a count or a type.
    T value = 0;
    in >> value;
    if (ok(in))
        out << value;
    return value;
}

// The five codes of a block, each with its length in front, in the order CSharedBlockCodes::last
// gives them: brigade, work, field, cluster, well.
bool copyCodes(QDataStream &in, QDataStream &out)
{
    for (int i = 0; i < 5 && ok(in); ++i)
        copyLengthPrefixedBytes(in, out);
    return ok(in);
}

bool sameByteOrder(const QDataStream &a, const QDataStream &b)
{
    return a.byteOrder() == b.byteOrder();
}

// count records of recordBytes: one raw run when the orders agree, else
// field by field through copyRecord.
template <class CopyRecord>
bool copyRecords(QDataStream &in, QDataStream &out, int count, int recordBytes, CopyRecord copyRecord)
{
    // With equal orders the bytes mean the same on both sides, so the fields need not be told
    // apart. Otherwise copyRecord must read and write exactly recordBytes, or the following block
    // is read out of step.
    if (sameByteOrder(in, out)) {
        copyRawBytes(in, out, count * recordBytes);
        return ok(in);
    }
    if (!countFits(in, count, recordBytes))
        return false;
    for (int i = 0; i < count && ok(in); ++i)
        copyRecord();
    return ok(in);
}

// A 16-bit count and its records: 2 + 2 + 1 = 5 bytes for model 7, 2 + 4 = 6 bytes otherwise. The
// count is in the output before the records are checked, so after false the output holds an
// unfinished block.
bool copyValuesBody(QDataStream &in, QDataStream &out, bool model7)
{
    const quint16 count = copyNumber<quint16>(in, out);
    if (!ok(in))
        return false;
    if (model7) {
        return copyRecords(in, out, count, 5, [&] {
            copyNumber<quint16>(in, out);
            copyNumber<quint16>(in, out);
            copyNumber<quint8>(in, out);
        });
    }
    return copyRecords(in, out, count, 6, [&] {
        copyNumber<quint16>(in, out);
        copyNumber<quint32>(in, out);
    });
}

// Copies what follows index, type and time. The type decides the layout, as the stored form
// carries no body length.
bool copyBody(QDataStream &in, QDataStream &out, quint8 type)
{
    switch (type) {
    case COXTKVT80BaseArchiveDataBlock::BaseBlock:
        return ok(in);
    case COXTKVT80BaseArchiveDataBlock::Model7CommonBlock:
        copyNumber<quint32>(in, out);
        return ok(in) && copyCodes(in, out) && copyValuesBody(in, out, true);
    case COXTKVT80BaseArchiveDataBlock::Model7EventsBlock:
        copyNumber<quint16>(in, out);
        copyNumber<quint16>(in, out);
        copyNumber<quint32>(in, out);
        copyNumber<quint16>(in, out);
        if (ok(in))
            copyLengthPrefixedBytes(in, out);
        return ok(in);
    case COXTKVT80BaseArchiveDataBlock::Model14ParametersBlock:
        return copyCodes(in, out) && copyValuesBody(in, out, false);
    case COXTKVT80BaseArchiveDataBlock::Model14EventBlock: {
        copyNumber<quint32>(in, out);
        const quint8 count = copyNumber<quint8>(in, out);
        if (!ok(in))
            return false;
        return copyRecords(in, out, count, 4, [&] { copyNumber<quint32>(in, out); });
    }
    default:
        // The body length of an unknown type is unknown: the rest cannot be read.
        markCorrupt(in);
        return false;
    }
}

// Follows the layouts of copyBody without output, so that the input stands at the next block.
// Fixed fields are skipped in one step, such as the 2 + 2 + 4 + 2 = 10 bytes of a
// Model7EventsBlock.
bool skipBody(QDataStream &in, quint8 type)
{
    switch (type) {
    case COXTKVT80BaseArchiveDataBlock::BaseBlock:
        return ok(in);
    case COXTKVT80BaseArchiveDataBlock::Model7CommonBlock:
    case COXTKVT80BaseArchiveDataBlock::Model14ParametersBlock: {
        const bool model7 = type == COXTKVT80BaseArchiveDataBlock::Model7CommonBlock;
        if (model7 && !skipBytes(in, 4))
            return false;
        for (int i = 0; i < 5 && ok(in); ++i)
            skipLengthPrefixedBytes(in);
        quint16 count = 0;
        in >> count;
        // 100 model 7 records are 500 bytes. The product is taken in 64 bits and compared with the
        // bytes left before anything is skipped.
        return ok(in) && skipBytes(in, qint64(count) * (model7 ? 5 : 6));
    }
    case COXTKVT80BaseArchiveDataBlock::Model7EventsBlock:
        if (!skipBytes(in, 10))
            return false;
        skipLengthPrefixedBytes(in);
        return ok(in);
    case COXTKVT80BaseArchiveDataBlock::Model14EventBlock: {
        if (!skipBytes(in, 4))
            return false;
        quint8 count = 0;
        in >> count;
        return ok(in) && skipBytes(in, qint64(count) * 4);
    }
    default:
        markCorrupt(in);
        return false;
    }
}

// Creates the object for the type and lets it read its body. Null means an unknown type or a
// failed readBody; for the two event types the result of readBody is not looked at here, so the
// caller must check the status of in as well.
COXTKVT80BaseArchiveDataBlock *newBlockWithBody(QDataStream &in, quint8 type)
{
    switch (type) {
    case COXTKVT80BaseArchiveDataBlock::BaseBlock:
        return new COXTKVT80BaseArchiveDataBlock;
    case COXTKVT80BaseArchiveDataBlock::Model7CommonBlock: {
        auto *block = new COXTKVT80Model7ArchiveCommonDataBlock;
        if (block->readBody(in))
            return block;
        delete block;
        return nullptr;
    }
    case COXTKVT80BaseArchiveDataBlock::Model7EventsBlock: {
        auto *block = new COXTKVT80Model7ArchiveEventsDataBlock;
        block->readBody(in);
        return block;
    }
    case COXTKVT80BaseArchiveDataBlock::Model14ParametersBlock: {
        auto *block = new COXTKVT80Model14ArchiveParametersDataBlock;
        if (block->readBody(in))
            return block;
        delete block;
        return nullptr;
    }
    case COXTKVT80BaseArchiveDataBlock::Model14EventBlock: {
        auto *block = new COXTKVT80Model14ArchiveEventDataBlock;
        block->readBody(in);
        return block;
    }
    default:
        return nullptr;
    }
}

} // namespace

QByteArray uncompressBlob(const QByteArray &data)
{
    constexpr quint32 kMaxPlainBlobBytes = 0x20000000;
    // Deflate never packs more than 1032 bytes into one.
    constexpr qint64 kMaxDeflateRatio = 1032;
    if (data.size() < 4)
        return QByteArray();
    const quint32 claimed = qFromBigEndian<quint32>(data.constData());
    // Claims above 512 MiB are refused before any memory is reserved for them.
    if (claimed > kMaxPlainBlobBytes)
        return QByteArray();
    // A damaged header may claim more than the stream can hold; qUncompress
    // would reserve all of it up front. It grows its buffer while the stream
    // goes on, so a smaller claim gives the same bytes.
    const qint64 mostPlain = qint64(data.size() - 4) * kMaxDeflateRatio;
    if (claimed <= mostPlain)
        return qUncompress(data);
    // A blob of 1004 bytes has 1000 bytes of stream, at most 1 032 000 plain bytes; a claim of 5
    // 000 000 is lowered to that. The change is made in a copy, so data stays as it was, and the
    // limit fits 32 bits because it is below the claim.
    QByteArray bounded = data;
    qToBigEndian<quint32>(quint32(mostPlain), bounded.data());
    return qUncompress(bounded);
}

// Checks a stored count before a loop relies on it: 1000 elements of at least 10 bytes need 10 000
// bytes left. A negative count or a stream without a device is refused in the same way, and the
// status turns corrupt.
bool countFits(QDataStream &in, qint64 count, qint64 minElementBytes)
{
    if (count < 0 || !in.device() || count * minElementBytes > in.device()->bytesAvailable()) {
        markCorrupt(in);
        return false;
    }
    return ok(in);
}

// ------------------------------------------------------------ readers

COXTKVT80BaseArchiveDataBlock *readArchiveDataBlock(QDataStream &in)
{
    quint64 index = 0;
    quint8 type = 0;
    QTime time;
    in >> index >> type >> time;
    COXTKVT80BaseArchiveDataBlock *block = newBlockWithBody(in, type);
    if (block) {
        block->setIndex(index);
        block->setTime(time);
    }
    return block;
}

// Returns an object in every case, owned by the caller. After damage it holds the blocks read
// before it, and the status of in tells that it is incomplete. Without withIndex no index is read
// and it is set to 0.
COXTKVT80ArchiveDataStream *readArchiveDataStream(QDataStream &in, bool withIndex)
{
    auto *stream = new COXTKVT80ArchiveDataStream;
    quint32 index = 0;
    if (withIndex)
        in >> index;
    stream->setIndex(qint32(index));
    qint32 count = 0;
    in >> count;
    if (!countFits(in, count, kMinStoredBlockBytes))
        return stream;
    for (qint32 i = 0; i < count; ++i) {
        COXTKVT80BaseArchiveDataBlock *block = readArchiveDataBlock(in);
        // A block that failed, or that ran past the end, is not used; an
        // unknown body length leaves the rest of the stream unreadable.
        if (!block || !ok(in)) {
            delete block;
            markCorrupt(in);
            break;
        }
        stream->addArchiveDataBlock(block);
    }
    return stream;
}

// Like the readers below, gives a neutral value on failure: 0, or a null time. A stored 0 looks
// the same, so the status has to tell them apart.
quint64 readUInt64(QDataStream &in)
{
    quint64 value = 0;
    in >> value;
    return ok(in) ? value : 0;
}

quint32 readUInt32(QDataStream &in)
{
    quint32 value = 0;
    in >> value;
    return ok(in) ? value : 0;
}

quint16 readUInt16(QDataStream &in)
{
    quint16 value = 0;
    in >> value;
    return ok(in) ? value : 0;
}

quint8 readUInt8(QDataStream &in)
{
    quint8 value = 0;
    in >> value;
    return ok(in) ? value : 0;
}

QTime readTime(QDataStream &in)
{
    QTime time;
    in >> time;
    return ok(in) ? time : QTime();
}

QByteArray readShortByteArray(QDataStream &in)
{
    return readLengthPrefixedBytes(in);
}

// The count is one byte, so at most 255 values. A failed count gives an empty list, and input that
// ends early gives the values read whole.
QList<quint32> readUInt32List(QDataStream &in)
{
    QList<quint32> values;
    const quint8 count = readUInt8(in);
    for (int i = 0; i < count && ok(in); ++i) {
        quint32 value = 0;
        in >> value;
        if (ok(in))
            values.append(value);
    }
    return values;
}

// ------------------------------------------------------------ stored blocks

bool indexStoredArchiveDataBlock(QDataStream &in, TStoredBlockIndex &map)
{
    // The position of the block's index field, where a later copy of the whole block has to start.
    const qint64 position = in.device()->pos();
    quint64 index = 0;
    quint8 type = 0;
    quint32 time = 0;
    in >> index >> type >> time;
    if (!ok(in))
        return false;
    // The time is taken as the raw number; a null time, stored as 0xFFFFFFFF, becomes -1 in the
    // key. The entry is made before the body is skipped, so map may hold this block even when
    // false is returned.
    map.insert(SKVT80ArchiveDataBlockKey::fromIndex(index, int(time), type), SStoredBlockPosition{position, index});
    return skipBody(in, type);
}

bool indexStoredArchiveDataBlocks(QDataStream &in, TStoredBlockIndex &map)
{
    SStoredBytes bytes;
    if (storedBytesOf(in, bytes)) {
        CStoredBytesCursor cursor(bytes.data, bytes.size, in.byteOrder() == QDataStream::BigEndian);
        cursor.setPosition(bytes.position);
        const qint32 count = cursor.read<qint32>();
        // Collected apart from map, so an attempt that fails halfway leaves no entries behind for
        // the walk below.
        TStoredBlockIndex found;
        SStoredBlockView view;
        bool read = cursor.countFits(count, kMinStoredBlockBytes);
        for (qint32 i = 0; i < count && read; ++i) {
            read = readStoredBlock(cursor, view);
            if (read)
                found.insert(SKVT80ArchiveDataBlockKey::fromIndex(view.index, int(view.time), view.type),
                             SStoredBlockPosition{view.begin, view.index});
        }
        if (read) {
            for (auto it = found.constBegin(); it != found.constEnd(); ++it)
                map.insert(it.key(), it.value());
            // The cursor has not moved the device. QDataStream reads from the device's position,
            // so the seek puts in after the last block, as the walk would.
            bytes.device->seek(cursor.position());
            return true;
        }
        // Damaged: the walk below gives the status it always gave.
    }
    qint32 count = 0;
    in >> count;
    if (!countFits(in, count, kMinStoredBlockBytes))
        return false;
    for (qint32 i = 0; i < count; ++i) {
        if (!indexStoredArchiveDataBlock(in, map))
            return false;
    }
    return true;
}

// Copies one block from the position of in. Without withIndex the input must stand at the type,
// and no index is written. Otherwise the offset is added: index 7 with offset 1000 is written as
// 1007.
bool copyStoredArchiveDataBlock(QDataStream &out, QDataStream &in, bool withIndex, quint64 indexOffset)
{
    if (withIndex) {
        quint64 index = 0;
        in >> index;
        if (!ok(in))
            return false;
        out << quint64(index + indexOffset);
    }
    const quint8 type = copyNumber<quint8>(in, out);
    // The time goes over as a raw number, which keeps the mark of a null time.
    copyNumber<quint32>(in, out);
    return ok(in) && copyBody(in, out, type);
}

bool copyStoredArchiveDataBlocks(QDataStream &out, QDataStream &in)
{
    SStoredBytes bytes;
    // Raw bytes can be taken over only when both streams use one byte order; otherwise the numbers
    // have to be converted below.
    if (sameByteOrder(in, out) && storedBytesOf(in, bytes)) {
        CStoredBytesCursor cursor(bytes.data, bytes.size, in.byteOrder() == QDataStream::BigEndian);
        cursor.setPosition(bytes.position);
        const qint32 count = cursor.read<qint32>();
        SStoredBlockView view;
        // This first pass just finds where the last block ends and that all of them are whole.
        // Nothing is written before that, so a failed attempt leaves out unchanged for the copy
        // below.
        bool read = cursor.countFits(count, kMinStoredBlockBytes);
        for (qint32 i = 0; i < count && read; ++i)
            read = readStoredBlock(cursor, view);
        if (read) {
            out << count;
            // The blocks start after the 4 bytes of the count. With a count of 0 the range is
            // empty, and the call just moves the input past the count.
            copyStoredBytes(out, bytes, bytes.position + 4, cursor.position());
            return true;
        }
        // Damaged: the copy below gives the status it always gave.
    }
    qint32 count = 0;
    in >> count;
    if (!countFits(in, count, kMinStoredBlockBytes))
        return false;
    out << count;
    for (qint32 i = 0; i < count; ++i) {
        if (!copyStoredArchiveDataBlock(out, in, true, 0))
            return false;
    }
    return true;
}

} // namespace OXTCore

namespace OXTCore {

// ------------------------------------------------------------ stored bytes in place

namespace {

bool readStoredCodes(CStoredBytesCursor &in, SStoredBlockView &block)
{
    for (int kind = 0; kind < 5 && in.ok(); ++kind)
        in.readShortBytes(block.codes[kind], block.codeLengths[kind]);
    return in.ok();
}

bool readStoredRecords(CStoredBytesCursor &in, SStoredBlockView &block, int count)
{
    block.recordCount = count;
    // recordBytes() depends on the type, so readStoredBlock must have set that first. The records
    // stay where they are; the view keeps a pointer to them.
    block.records = in.skip(qint64(count) * block.recordBytes());
    return in.ok();
}

} // namespace

// Fills the view from the cursor, with pointers into the blob rather than copies, so the blob must
// outlive the view's use. Views are reused from block to block: a field that the type does not
// store keeps the value of an earlier block, so readers must go by type.
bool readStoredBlock(CStoredBytesCursor &in, SStoredBlockView &block)
{
    block.begin = in.position();
    block.index = in.read<quint64>();
    block.type = in.read<quint8>();
    block.time = in.read<quint32>();
    block.records = nullptr;
    block.recordCount = 0;
    if (!in.ok())
        return false;
    bool read = false;
    switch (block.type) {
    case COXTKVT80BaseArchiveDataBlock::BaseBlock:
        read = true;
        break;
    case COXTKVT80BaseArchiveDataBlock::Model7CommonBlock:
        // number holds a different field for each type that sets it: the events of a
        // Model7CommonBlock, tag2 of a Model7EventsBlock and the event of a Model14EventBlock.
        block.number = in.read<quint32>();
        // The && fixes the order: the count is read after the five codes, as it is stored.
        read = readStoredCodes(in, block) && readStoredRecords(in, block, in.read<quint16>());
        break;
    case COXTKVT80BaseArchiveDataBlock::Model7EventsBlock:
        block.event = in.read<quint16>();
        block.tag1 = in.read<quint16>();
        block.number = in.read<quint32>();
        block.tag3 = in.read<quint16>();
        read = in.readShortBytes(block.codes[0], block.codeLengths[0]);
        break;
    case COXTKVT80BaseArchiveDataBlock::Model14ParametersBlock:
        read = readStoredCodes(in, block) && readStoredRecords(in, block, in.read<quint16>());
        break;
    case COXTKVT80BaseArchiveDataBlock::Model14EventBlock:
        block.number = in.read<quint32>();
        read = readStoredRecords(in, block, in.read<quint8>());
        break;
    default:
        // The body length of an unknown type is unknown: the rest cannot be read.
        in.fail();
        break;
    }
    block.end = in.position();
    return read && in.ok();
}

// Gives direct access when the input is a healthy QBuffer; with another device callers fall back
// to the stream. The pointer leads into the buffer's own array and holds until that array is
// changed.
bool storedBytesOf(QDataStream &in, SStoredBytes &bytes)
{
    auto *buffer = qobject_cast<QBuffer *>(in.device());
    if (!buffer || in.status() != QDataStream::Ok)
        return false;
    const QByteArray &data = buffer->data();
    bytes.device = buffer;
    bytes.data = data.constData();
    bytes.size = data.size();
    bytes.position = buffer->pos();
    return true;
}

void copyStoredBytes(QDataStream &out, const SStoredBytes &bytes, qint64 from, qint64 to)
{
    if (to > from) {
        // Noted before the write, while the output's position is still the start of the copy.
        // Without a living recorder the note does nothing.
        CStoredCopyRecorder::note(from, out.device()->pos(), to - from);
        out.writeRawData(bytes.data + from, int(to - from));
    }
    bytes.device->seek(to);
}

QByteArray &CSharedBlockCodes::last(int kind)
{
    switch (kind) {
    case 0:
        return m_last.brigade;
    case 1:
        return m_last.work;
    case 2:
        return m_last.field;
    case 3:
        return m_last.cluster;
    default:
        return m_last.well;
    }
}

// Keeps the last code of each kind and replaces it when the bytes differ. Blocks in a row with the
// same well can thus share one QByteArray buffer instead of each holding its own. Lengths are
// compared first, so memcmp is not called for an empty code.
const QByteArray &CSharedBlockCodes::code(int kind, const char *bytes, int length)
{
    QByteArray &last = this->last(kind);
    if (last.size() != length || (length > 0 && memcmp(last.constData(), bytes, size_t(length)) != 0))
        last = QByteArray(bytes, length);
    return last;
}

// All five kinds are brought up to date, since an event block may have changed the brigade alone.
// The result refers to m_last, which the next call overwrites.
const SKVT80BlockCodes &CSharedBlockCodes::codes(const SStoredBlockView &view)
{
    for (int kind = 0; kind < 5; ++kind)
        code(kind, view.codes[kind], view.codeLengths[kind]);
    return m_last;
}

namespace {

QTime storedTime(quint32 raw)
{
    // 0xFFFFFFFF marks a null time; other values are milliseconds since midnight, so 3 600 000 is
    // 01:00.
    return raw == 0xFFFFFFFFu ? QTime() : QTime::fromMSecsSinceStartOfDay(int(raw));
}

// The records go over as one run where the blob's order is the host's.
template <class V, class Read>
void fillValues(QVector<V> &values, const SStoredBlockView &view, bool bigEndian, Read read)
{
    values.resize(view.recordCount);
    if (!bigEndian && Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        // Needs V laid out exactly like the stored record, 5 or 6 bytes without padding, because
        // sizeof(V) sets the length. A field added to V, or its order changed, breaks this copy
        // while the loop below may still work.
        memcpy(static_cast<void *>(values.data()), view.records, size_t(view.recordCount) * sizeof(V));
        return;
    }
    for (int i = 0; i < view.recordCount; ++i)
        values[i] = read(i);
}

} // namespace

// Builds the same kinds of objects as newBlockWithBody, but from a view that has been read
// already. The caller owns the result; an unknown type gives null. bigEndian must be the order of
// the blob the view points into, since the records are still raw bytes.
COXTKVT80BaseArchiveDataBlock *newArchiveDataBlock(const SStoredBlockView &view, bool bigEndian,
                                                   CSharedBlockCodes &codes)
{
    // Lives until the function returns, so it spans every creation in the switch.
    SUnregisteredCreationScope unregistered;
    COXTKVT80BaseArchiveDataBlock *made = nullptr;
    switch (view.type) {
    case COXTKVT80BaseArchiveDataBlock::BaseBlock:
        made = new COXTKVT80BaseArchiveDataBlock;
        break;
    case COXTKVT80BaseArchiveDataBlock::Model7CommonBlock: {
        auto *block = new COXTKVT80Model7ArchiveCommonDataBlock;
        block->setEvents(qint32(view.number));
        block->setCodes(codes.codes(view));
        fillValues(block->valuesRef(), view, bigEndian, [&](int i) { return view.model7Value(i, bigEndian); });
        made = block;
        break;
    }
    case COXTKVT80BaseArchiveDataBlock::Model7EventsBlock: {
        auto *block = new COXTKVT80Model7ArchiveEventsDataBlock;
        block->setEvent(view.event);
        block->setTag1(view.tag1);
        block->setTag2(qint32(view.number));
        block->setTag3(view.tag3);
        // An event block stores one code, which readStoredBlock puts at place 0, the brigade's.
        block->setBrigadeCode(codes.code(0, view.codes[0], view.codeLengths[0]));
        made = block;
        break;
    }
    case COXTKVT80BaseArchiveDataBlock::Model14ParametersBlock: {
        auto *block = new COXTKVT80Model14ArchiveParametersDataBlock;
        block->setCodes(codes.codes(view));
        fillValues(block->valuesRef(), view, bigEndian, [&](int i) { return view.model14Value(i, bigEndian); });
        made = block;
        break;
    }
    case COXTKVT80BaseArchiveDataBlock::Model14EventBlock: {
        auto *block = new COXTKVT80Model14ArchiveEventDataBlock;
        block->setEvent(qint32(view.number));
        QList<quint32> parameters;
        parameters.reserve(view.recordCount);
        for (int i = 0; i < view.recordCount; ++i) {
            const char *at = view.records + 4 * i;
            // The records can start at any address; these functions read from unaligned memory,
            // which a cast to quint32 pointer would not allow everywhere.
            parameters.append(bigEndian ? qFromBigEndian<quint32>(at) : qFromLittleEndian<quint32>(at));
        }
        block->setParameters(parameters);
        made = block;
        break;
    }
    default:
        return nullptr;
    }
    made->setIndex(view.index);
    made->setTime(storedTime(view.time));
    return made;
}

// Goes through a channels blob once: the channel descriptions, then the streams with their blocks,
// reporting through channel, stream, block and streamEnd. On false the calls made so far stand, so
// a receiver has to drop or accept partial results itself.
bool CStoredChannelsWalker::walk(const char *data, qint64 size, bool bigEndian)
{
    CStoredBytesCursor in(data, size, bigEndian);
    const quint16 channelCount = in.read<quint16>();
    if (!in.countFits(channelCount, kMinStoredChannelInfoBytes))
        return false;
    for (int i = 0; i < channelCount; ++i) {
        const quint16 id = in.read<quint16>();
        const char *texts[3] = {};
        quint8 lengths[3] = {};
        for (int t = 0; t < 3 && in.ok(); ++t)
            in.readShortBytes(texts[t], lengths[t]);
        if (!in.ok())
            return false;   // the rest of the blob is out of step
        // The texts are copied out of the blob, so the receiver may keep them after it is gone.
        channel(id, QByteArray(texts[0], lengths[0]), QByteArray(texts[1], lengths[1]),
                QByteArray(texts[2], lengths[2]));
    }
    const quint32 streamCount = in.read<quint32>();
    if (!in.countFits(streamCount, kMinStoredStreamBytes))
        return false;
    SStoredBlockView view;
    for (quint32 i = 0; i < streamCount && in.ok(); ++i) {
        const quint32 index = in.read<quint32>();
        const qint32 blockCount = in.read<qint32>();
        // Called before the block count is checked; a refused count therefore still goes through
        // streamEnd, and each stream call has exactly one streamEnd.
        const bool wanted = stream(index, blockCount);
        if (!in.countFits(blockCount, kMinStoredBlockBytes)) {
            streamEnd();
            return false;
        }
        for (qint32 b = 0; b < blockCount; ++b) {
            // Blocks of an unwanted stream are read as well, because a block's end is known only
            // after its body has been followed. The one view is filled again for the next block,
            // so block() must take what it needs during the call.
            if (!readStoredBlock(in, view)) {
                streamEnd();
                return false;
            }
            if (wanted)
                block(view, bigEndian);
        }
        streamEnd();
    }
    return in.ok();
}

} // namespace OXTCore
