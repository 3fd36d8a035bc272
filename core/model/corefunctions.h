#pragma once

#include <QDataStream>
#include <QDateTime>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QTime>

namespace OXTCore {

class COXTKVT80SerialNumber;

// The code kinds an instrument records.
enum EKVT80CodeType {
    KVT80CodeBrigade = 0,
    KVT80CodeWork = 1,
    KVT80CodeField = 2,
    KVT80CodeCluster = 3,
    KVT80CodeWell = 4,
};

using TMapKVT80CodeTypeString = QMap<EKVT80CodeType, QString>;

// The sort key of a stored archive data block; keys compare field by field
// in declaration order.
struct SKVT80ArchiveDataBlockKey
{
    int timeOfDay = 0;      // milliseconds since midnight of the block's time
    quint8 indexHigh = 0;   // bits 32 to 39 of the block's index
    quint32 indexLow = 0;   // bits 0 to 31 of the block's index
    quint8 type = 0;        // block type (1 to 4)

    SKVT80ArchiveDataBlockKey() = default;
    SKVT80ArchiveDataBlockKey(int timeOfDayMs, quint8 high, quint32 low, quint8 blockType);

    // From a block's 64-bit index, its time of day in ms and its type.
    static SKVT80ArchiveDataBlockKey fromIndex(quint64 index, int timeOfDayMs, int blockType);
    // From a block object's fields; a null time counts as midnight.
    static SKVT80ArchiveDataBlockKey fromBlock(quint64 index, const QTime &time, int blockType);
    static SKVT80ArchiveDataBlockKey fromBlock(quint64 index, const QDateTime &time, int blockType);
};

bool operator<(const SKVT80ArchiveDataBlockKey &a, const SKVT80ArchiveDataBlockKey &b);
bool operator==(const SKVT80ArchiveDataBlockKey &a, const SKVT80ArchiveDataBlockKey &b);
inline bool operator!=(const SKVT80ArchiveDataBlockKey &a, const SKVT80ArchiveDataBlockKey &b) { return !(a == b); }
inline bool operator>(const SKVT80ArchiveDataBlockKey &a, const SKVT80ArchiveDataBlockKey &b) { return b < a; }
inline bool operator<=(const SKVT80ArchiveDataBlockKey &a, const SKVT80ArchiveDataBlockKey &b) { return !(b < a); }
inline bool operator>=(const SKVT80ArchiveDataBlockKey &a, const SKVT80ArchiveDataBlockKey &b) { return !(a < b); }

// CRC-16/MODBUS: reflected 0xA001, initial 0xFFFF, no final XOR.
// An instrument's time stamp: a calendar date and a time of day, judged
// apart. A local QDateTime in the hour a clock change skips is not
// isValid(), yet the instrument recorded it.
inline bool hasDateAndTime(const QDateTime &stamp)
{
    return stamp.date().isValid() && stamp.time().isValid();
}

quint16 crc16Modbus(const QByteArray &data);
quint16 crc16Modbus(const char *data, int size);
// CRC-32 (IEEE): reflected 0xEDB88320, initial and final XOR 0xFFFFFFFF.
quint32 crc32(const QByteArray &data);
quint32 crc32(const char *data, int size);
// The checksum of the bytes before, carried on over these (crc32(a + b) ==
// crc32Update(crc32(a), b)); 0 starts it.
quint32 crc32Update(quint32 crc, const char *data, qsizetype size);

// The login's password digest: the 20 raw SHA-1 bytes read as UTF-8 text.
QString sha1Hash(const QString &text);

// Upload names "<x>_<model>_<number>_<release>_<serial>_<y>.<ext>".
bool serialNumberFromFileName(const QString &fileName, COXTKVT80SerialNumber *serial);
// Media names "yyyy-MM-ddThh.mm.ss_<a>_<b>_<c>_<d>_<number>.<ext>".
bool parseMediaFileName(const QString &fileName, QDateTime &dateTime, uint &number);

// Absolute paths of every file below the folder, its own files first.
QStringList recursiveFileList(const QString &folderPath);

// A byte count in display units: unit 0 bytes, 1 Kb, 2 Mb, 3 Gb.
double sizeInUnits(quint64 bytes, int &unit);
QString sizeUnitName(int unit);
QString codeTypeName(int codeType);

// Short byte strings in data streams: one length byte, then that many bytes.
QByteArray readLengthPrefixedBytes(QDataStream &stream);
void readLengthPrefixedBytesInto(QDataStream &stream, QByteArray &bytes);
void skipLengthPrefixedBytes(QDataStream &stream);
void copyLengthPrefixedBytes(QDataStream &in, QDataStream &out);
void copyRawBytes(QDataStream &in, QDataStream &out, int count);
void writeLengthPrefixedBytes(QDataStream &stream, const QByteArray &bytes);

} // namespace OXTCore

Q_DECLARE_METATYPE(OXTCore::EKVT80CodeType)
Q_DECLARE_METATYPE(OXTCore::TMapKVT80CodeTypeString)
