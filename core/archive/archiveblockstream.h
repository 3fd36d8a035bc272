#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QList>
#include <QMap>
#include <QTime>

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
// (qUncompress would allocate what the header claims).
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

} // namespace OXTCore
