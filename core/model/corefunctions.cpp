/*
 * Collects free helpers that mostly stand alone: the sort key of archive blocks, CRC-16 and
 * CRC-32, parsing of file names, folder walks, size display and byte strings with a length byte.
 * They keep no state between calls beyond constant tables and one cached processor test. The name
 * parsers report failure by their return value. The byte string functions report it through the
 * status of the input stream, so a caller must test that before using what was read.
 */
#include "corefunctions.h"

#include "kvt80serialnumber.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QObject>
#include <QSet>

#include <zlib.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include <array>
#include <limits>
#include <tuple>

namespace OXTCore {

// ------------------------------------------------------------- block key

SKVT80ArchiveDataBlockKey::SKVT80ArchiveDataBlockKey(int timeOfDayMs, quint8 high, quint32 low, quint8 blockType)
    : timeOfDay(timeOfDayMs)
    , indexHigh(high)
    , indexLow(low)
    , type(blockType)
{
}

// Keeps the low 40 bits of the index, split into 8 and 32: 0x0123456789 becomes high 0x01 and low
// 0x23456789.
SKVT80ArchiveDataBlockKey SKVT80ArchiveDataBlockKey::fromIndex(quint64 index, int timeOfDayMs, int blockType)
{
    return SKVT80ArchiveDataBlockKey(timeOfDayMs, quint8(index >> 32), quint32(index), quint8(blockType));
}

SKVT80ArchiveDataBlockKey SKVT80ArchiveDataBlockKey::fromBlock(quint64 index, const QTime &time, int blockType)
{
    // Milliseconds since midnight, so 01:00:00.500 gives 3600500. An invalid time counts as
    // midnight.
    const int ms = time.isValid() ? QTime(0, 0).msecsTo(time) : 0;
    return fromIndex(index, ms, blockType);
}

SKVT80ArchiveDataBlockKey SKVT80ArchiveDataBlockKey::fromBlock(quint64 index, const QDateTime &time, int blockType)
{
    // The date is dropped: blocks of different days with the same time, index and type have equal
    // keys.
    return fromBlock(index, time.isValid() ? time.time() : QTime(), blockType);
}

namespace {

// Both operators compare through this tuple, so they cannot disagree on what is equal. Time of day
// comes first, then the index with its high part before the low one, which gives numeric order,
// then the type. A field added to the key must be added here too.
auto keyTuple(const SKVT80ArchiveDataBlockKey &k)
{
    return std::make_tuple(k.timeOfDay, k.indexHigh, k.indexLow, k.type);
}

} // namespace

bool operator<(const SKVT80ArchiveDataBlockKey &a, const SKVT80ArchiveDataBlockKey &b)
{
    return keyTuple(a) < keyTuple(b);
}

bool operator==(const SKVT80ArchiveDataBlockKey &a, const SKVT80ArchiveDataBlockKey &b)
{
    return keyTuple(a) == keyTuple(b);
}

// ------------------------------------------------------------- checksums

namespace {

// Entry i is the remainder left after pushing the byte i through eight shifts, lowest bit first.
// With 0xA001, entry 1 is 0xC0C1. The casts bring the result back to T after C++ has widened a
// 16-bit operand to int.
template <class T>
constexpr std::array<T, 256> reflectedCrcTable(T polynomial)
{
    std::array<T, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        T value = T(i);
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? T((value >> 1) ^ polynomial) : T(value >> 1);
        table[i] = value;
    }
    return table;
}

constexpr auto s_crc16Table = reflectedCrcTable<quint16>(0xA001);

} // namespace

quint16 crc16Modbus(const char *data, int size)
{
    // The register starts with all bits set and is not inverted at the end, so empty input returns
    // 0xFFFF.
    quint16 crc = 0xFFFF;
    for (int i = 0; i < size; ++i)
        crc = quint16((crc >> 8) ^ s_crc16Table[(crc ^ quint8(data[i])) & 0xFF]);
    return crc;
}

quint16 crc16Modbus(const QByteArray &data)
{
    return crc16Modbus(data.constData(), data.size());
}

namespace {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Carry-less multiplication folds 64 bytes at a time (four lanes of 16),
// then to 16, then Barrett-reduces to 32 bits: the same IEEE checksum at
// many times zlib's speed. The constants are powers of x modulo the
// reflected polynomial, the last pair the polynomial and its Barrett factor.
// Takes the checksum register as it stands (not inverted), at least 64
// bytes, a multiple of 16.
inline __m128i load(const uchar *at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
}

// Multiplies the high half of x by the high constant and the low half by the low one, then mixes
// in the next block. The result stands for everything folded so far, moved on by the distance the
// constants were made for.
__attribute__((target("pclmul,sse4.1"))) inline __m128i fold(__m128i x, __m128i k, __m128i next)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x11), _mm_clmulepi64_si128(x, k, 0x00)), next);
}

__attribute__((target("pclmul,sse4.1"))) quint32 foldedCrc32(quint32 crc, const uchar *data, qsizetype size)
{
    alignas(16) static const quint64 k1k2[] = {0x0154442bd4, 0x01c6e41596};
    alignas(16) static const quint64 k3k4[] = {0x01751997d0, 0x00ccaa009e};
    alignas(16) static const quint64 k5k0[] = {0x0163cd6124, 0x0000000000};
    alignas(16) static const quint64 poly[] = {0x01db710641, 0x01f7011641};
    // Mixing the register into the first four bytes has the same effect as continuing from the
    // earlier data.
    __m128i x1 = _mm_xor_si128(load(data), _mm_cvtsi32_si128(int(crc)));
    __m128i x2 = load(data + 16);
    __m128i x3 = load(data + 32);
    __m128i x4 = load(data + 48);
    __m128i k = _mm_load_si128(reinterpret_cast<const __m128i *>(k1k2));
    data += 64;
    size -= 64;
    // Each lane takes every fourth block. The first 64 bytes are already loaded, so 256 bytes take
    // three rounds.
    for (; size >= 64; data += 64, size -= 64) {
        x1 = fold(x1, k, load(data));
        x2 = fold(x2, k, load(data + 16));
        x3 = fold(x3, k, load(data + 32));
        x4 = fold(x4, k, load(data + 48));
    }
    k = _mm_load_si128(reinterpret_cast<const __m128i *>(k3k4));
    // The new constants move by one block of 16 bytes. The lanes must be joined in data order, x2
    // before x3 before x4, as each fold moves x1 past exactly one block.
    x1 = fold(x1, k, x2);
    x1 = fold(x1, k, x3);
    x1 = fold(x1, k, x4);
    for (; size >= 16; data += 16, size -= 16)
        x1 = fold(x1, k, load(data));
    // 128 bits to 64, then Barrett's reduction to 32.
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    // Selector 0x10 multiplies the low half of x1 by the high constant; the upper half is then
    // shifted down and mixed in.
    x2 = _mm_clmulepi64_si128(x1, k, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
    k = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(k5k0));
    x2 = _mm_srli_si128(x1, 4);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x00), x2);
    k = _mm_load_si128(reinterpret_cast<const __m128i *>(poly));
    // The first product, with the Barrett factor, yields the quotient. The second multiplies it by
    // the polynomial, and the XOR cancels all but the remainder, which is left in the second
    // 32-bit lane.
    x2 = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x10), low32);
    x2 = _mm_clmulepi64_si128(x2, k, 0x00);
    x1 = _mm_xor_si128(x1, x2);
    return quint32(_mm_extract_epi32(x1, 1));
}

// Both features are required because the fold functions are compiled for them and would stop with
// an illegal instruction elsewhere. The answer is worked out once and kept.
bool canFoldCrc32()
{
    static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return can;
}
#endif

} // namespace

// zlib's CRC-32 for short pieces and processors without carry-less
// multiplication; the fold above for the long frames of the transport.
quint32 crc32Update(quint32 crc, const char *data, qsizetype size)
{
    // Nothing to add leaves the checksum as it is. Start with 0 and pass each result to the next
    // call to checksum data that comes in pieces.
    if (size <= 0)
        return crc;
    auto *bytes = reinterpret_cast<const uchar *>(data);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    // Must not fall below 64, which the fold loads without checking.
    constexpr qsizetype kFoldFrom = 256;
    if (size >= kFoldFrom && canFoldCrc32()) {
        // Rounded down to whole blocks of 16: of 1000 bytes 992 are folded and the last 8 go to
        // zlib below.
        const qsizetype folded = size & ~qsizetype(15);
        // zlib takes and returns the register inverted while the fold works on it as it stands,
        // hence an inversion on each side.
        crc = ~foldedCrc32(~crc, bytes, folded);
        bytes += folded;
        size -= folded;
    }
#endif
    while (size > 0) {
        // zlib's length is a 32-bit uInt, so longer data goes in pieces, each continuing from the
        // checksum so far.
        const uInt piece = uInt(qMin<qsizetype>(size, std::numeric_limits<int>::max()));
        // The leading :: picks zlib's function; without it the crc32 of this namespace would be
        // found.
        crc = quint32(::crc32(uLong(crc), bytes, piece));
        bytes += piece;
        size -= piece;
    }
    return crc;
}

quint32 crc32(const char *data, int size)
{
    return crc32Update(0, data, size);
}

quint32 crc32(const QByteArray &data)
{
    return crc32(data.constData(), data.size());
}

QString sha1Hash(const QString &text)
{
    return QString::fromUtf8(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1));
}

// ------------------------------------------------------------- file names

namespace {

// Cuts at the last dot only, so "a.b.txt" gives "a.b".
QString withoutExtension(const QString &name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

// Reads the parts first to last, both included; the caller must have checked that they exist.
// Values read before a failing part stay in the list.
bool parseUnsignedParts(const QStringList &parts, int first, int last, QVector<uint> &values)
{
    for (int i = first; i <= last; ++i) {
        bool ok = false;
        const uint value = parts.at(i).toUInt(&ok, 10);
        if (!ok)
            return false;
        values.append(value);
    }
    return true;
}

// Model numbers in use are below 256 and land in the high byte.
quint16 modelWord(uint model)
{
    // For model 80 the masked term is 0 and the result is 20480, or 0x5000.
    return quint16(model * 256 + (model & 0xFF00));
}

} // namespace

bool serialNumberFromFileName(const QString &fileName, COXTKVT80SerialNumber *serial)
{
    if (!serial)
        return false;
    // Empty parts are kept so that positions stay fixed. "a_80_1_2_345_b.dat" gives model 80,
    // number 1, release 2 and serial 345; the first and last parts are not looked at.
    const QStringList parts = withoutExtension(fileName).split(QLatin1Char('_'), Qt::KeepEmptyParts);
    if (parts.size() != 6)
        return false;
    QVector<uint> values;
    if (!parseUnsignedParts(parts, 1, 4, values))
        return false;
    // Set only after all four numbers have parsed, so a name that fails leaves the object
    // unchanged.
    serial->setModel(modelWord(values.at(0)));
    serial->setNumber(quint16(values.at(1)));
    serial->setRelease(quint16(values.at(2)));
    serial->setSerial(quint16(values.at(3)));
    return true;
}

bool parseMediaFileName(const QString &fileName, QDateTime &dateTime, uint &number)
{
    // The name must hold exactly one capital T, extension included, with the date before it and
    // the time after it.
    const QStringList halves = fileName.split(QLatin1Char('T'), Qt::KeepEmptyParts);
    if (halves.size() != 2)
        return false;
    const QStringList parts = withoutExtension(halves.at(1)).split(QLatin1Char('_'), Qt::KeepEmptyParts);
    if (parts.size() != 6)
        return false;
    // Date and time are joined and each dot becomes a dash, so either separator in the name ends
    // up matching the one format below.
    QString stamp = halves.at(0) + QLatin1Char('.') + parts.at(0);
    stamp.replace(QLatin1Char('.'), QLatin1Char('-'));
    dateTime = QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-dd-hh-mm-ss"));
    bool ok = false;
    // The sixth part is the number. Both outputs may already have been changed when false is
    // returned, so use them only on true.
    number = parts.at(5).toUInt(&ok, 10);
    return ok && dateTime.isValid();
}

// ------------------------------------------------------------- file lists

namespace {

// Canonical paths of the folders being walked: a link back to one of them
// would otherwise recurse without end.
void appendFilesBelow(const QString &folderPath, QStringList &files, QSet<QString> &ancestors)
{
    const QDir dir(folderPath);
    if (!dir.exists())
        return;
    const QString canonical = dir.canonicalPath();
    // The set holds just the chain of folders from the start to here, not all those visited. A
    // folder reached by two separate links is therefore listed twice, while a link back up the
    // chain ends here.
    if (ancestors.contains(canonical))
        return;
    ancestors.insert(canonical);

    // Not the canonical path: files found through a link are listed under the link's name.
    const QString absolute = dir.absolutePath();
    const QStringList names = dir.entryList(QDir::Files);
    for (const QString &name : names)
        files.append(absolute + QLatin1Char('/') + name);
    // Without NoDotAndDotDot the walk would climb through ".." into the parent of the starting
    // folder.
    const QStringList subfolders = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : subfolders)
        appendFilesBelow(absolute + QLatin1Char('/') + name, files, ancestors);
    // Taken out on the way back, so that a sibling leading to the same folder is still walked.
    ancestors.remove(canonical);
}

} // namespace

// Files of a folder come before those of its subfolders. A folder that does not exist gives an
// empty list.
QStringList recursiveFileList(const QString &folderPath)
{
    QStringList files;
    QSet<QString> ancestors;
    appendFilesBelow(folderPath, files, ancestors);
    return files;
}

// ------------------------------------------------------------- sizes and names

double sizeInUnits(quint64 bytes, int &unit)
{
    // Each limit belongs to the larger unit: 1023 bytes stay in unit 0, 1024 are unit 1. Unit 3 is
    // the last, so larger sizes just give larger numbers.
    if (bytes < (quint64(1) << 10))
        unit = 0;
    else if (bytes < (quint64(1) << 20))
        unit = 1;
    else if (bytes < (quint64(1) << 30))
        unit = 2;
    else
        unit = 3;
    // For 1536 bytes the unit is 1 and the shift 10: the whole part is 1, the remainder 512 of
    // 1024, and the result 1.5. In unit 0 the mask is 0 and the division is by 1.
    const int shift = unit * 10;
    const quint64 remainder = bytes & ((quint64(1) << shift) - 1);
    return double(bytes >> shift) + double(remainder) / double(quint64(1) << shift);
}

// Takes the unit number that sizeInUnits() sets. The second argument of tr() only tells equal
// texts apart; translations must carry the same one to be found.
QString sizeUnitName(int unit)
{
    switch (unit) {
    case 0: return QObject::tr("b.", "CoreFunctions");
    case 1: return QObject::tr("Kb.", "CoreFunctions");
    case 2: return QObject::tr("Mb.", "CoreFunctions");
    case 3: return QObject::tr("Gb.", "CoreFunctions");
    default: return QString();
    }
}

// An unknown code type gives an empty string, not an error.
QString codeTypeName(int codeType)
{
    switch (codeType) {
    case KVT80CodeBrigade: return QObject::tr("Brigade", "KVT80ArchiveDataEnum");
    case KVT80CodeWork: return QObject::tr("Work", "KVT80ArchiveDataEnum");
    case KVT80CodeField: return QObject::tr("Field", "KVT80ArchiveDataEnum");
    case KVT80CodeCluster: return QObject::tr("Cluster", "KVT80ArchiveDataEnum");
    case KVT80CodeWell: return QObject::tr("Well", "KVT80ArchiveDataEnum");
    default: return QString();
    }
}

// ------------------------------------------------------------- byte strings

namespace {

constexpr int s_maxPrefixedLength = 255;

// The length byte; -1 when the stream could not deliver it.
int readLengthByte(QDataStream &stream)
{
    quint8 length = 0;
    stream >> length;
    return stream.status() == QDataStream::Ok ? int(length) : -1;
}

// A short raw read leaves ReadPastEnd behind; the byte strings report it as
// corrupt data, the status their readers test for.
void markCorrupt(QDataStream &stream)
{
    // QDataStream ignores setStatus() once an error is recorded, so the old status has to be
    // cleared first.
    stream.resetStatus();
    stream.setStatus(QDataStream::ReadCorruptData);
}

bool hasAvailable(QDataStream &stream, int count)
{
    return stream.device() && stream.device()->bytesAvailable() >= count;
}

} // namespace

QByteArray readLengthPrefixedBytes(QDataStream &stream)
{
    QByteArray bytes;
    readLengthPrefixedBytesInto(stream, bytes);
    // A partial string is dropped here. An empty result can also be a valid string of length 0;
    // only the status tells them apart.
    if (stream.status() != QDataStream::Ok)
        return QByteArray();
    return bytes;
}

void readLengthPrefixedBytesInto(QDataStream &stream, QByteArray &bytes)
{
    const int length = readLengthByte(stream);
    if (length < 0) {
        bytes.clear();
        return;
    }
    // Zero-filled, so a short read leaves no stale bytes behind what arrived.
    bytes.fill('\0', length);
    // If 5 bytes are announced and 3 arrive, the array has 5 bytes, the last two zero, and the
    // stream is marked corrupt. Unlike readLengthPrefixedBytes(), the partial data stays with the
    // caller.
    const int read = length > 0 ? stream.readRawData(bytes.data(), length) : 0;
    if (read != length)
        markCorrupt(stream);
}

void skipLengthPrefixedBytes(QDataStream &stream)
{
    const int length = readLengthByte(stream);
    // A length of 0 needs no skip, and for -1 the stream already carries its error.
    if (length > 0 && stream.skipRawData(length) != length)
        markCorrupt(stream);
}

void copyLengthPrefixedBytes(QDataStream &in, QDataStream &out)
{
    const int length = readLengthByte(in);
    if (length < 0)
        return;
    // Checked before the length byte goes out, so a short input leaves the output untouched.
    if (!hasAvailable(in, length)) {
        // The status is still Ok at this point, so it can be set without a reset. The length byte
        // has already been taken from the input.
        in.setStatus(QDataStream::ReadCorruptData);
        return;
    }
    out << quint8(length);
    copyRawBytes(in, out, length);
}

void copyRawBytes(QDataStream &in, QDataStream &out, int count)
{
    // A count of 0 passes this test but still needs a device on the input. An error recorded
    // earlier is kept, not replaced.
    if (count < 0 || !hasAvailable(in, count)) {
        in.setStatus(QDataStream::ReadCorruptData);
        return;
    }
    if (count == 0)
        return;
    // Everything is read before anything is written, so the output gets either all the bytes or
    // none.
    QByteArray buffer(count, '\0');
    if (in.readRawData(buffer.data(), count) != count) {
        markCorrupt(in);
        return;
    }
    out.writeRawData(buffer.constData(), count);
}

void writeLengthPrefixedBytes(QDataStream &stream, const QByteArray &bytes)
{
    // Longer input is cut without notice: 300 bytes are written as the length 255 and the first
    // 255 bytes. The length byte matches what follows it, so a reader stays in step.
    const int length = qMin(bytes.size(), s_maxPrefixedLength);
    stream << quint8(length);
    if (length > 0)
        stream.writeRawData(bytes.constData(), length);
}

} // namespace OXTCore
