#include "archiveblockstream.h"

#include <QIODevice>
#include <QtEndian>

#include "archivedatablock.h"
#include "kvt80archivedata.h"

namespace OXTCore {

namespace {

bool ok(const QDataStream &stream)
{
    return stream.status() == QDataStream::Ok;
}

void markCorrupt(QDataStream &in)
{
    if (in.status() == QDataStream::Ok)
        in.setStatus(QDataStream::ReadCorruptData);
}

bool skipBytes(QDataStream &in, qint64 count)
{
    if (count <= 0)
        return ok(in);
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
    T value = 0;
    in >> value;
    if (ok(in))
        out << value;
    return value;
}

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
    if (data.size() < 4)
        return QByteArray();
    const quint32 claimed = qFromBigEndian<quint32>(data.constData());
    if (claimed > kMaxPlainBlobBytes)
        return QByteArray();
    return qUncompress(data);
}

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
    const qint64 position = in.device()->pos();
    quint64 index = 0;
    quint8 type = 0;
    quint32 time = 0;
    in >> index >> type >> time;
    if (!ok(in))
        return false;
    map.insert(SKVT80ArchiveDataBlockKey::fromIndex(index, int(time), type), SStoredBlockPosition{position, index});
    return skipBody(in, type);
}

bool indexStoredArchiveDataBlocks(QDataStream &in, TStoredBlockIndex &map)
{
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
    copyNumber<quint32>(in, out);
    return ok(in) && copyBody(in, out, type);
}

bool copyStoredArchiveDataBlocks(QDataStream &out, QDataStream &in)
{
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
