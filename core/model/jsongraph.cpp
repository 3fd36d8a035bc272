#include "jsongraph.h"
#include "jsontext.h"

#include "message.h"
#include "variantcodec.h"
#include "object.h"

#include <QJsonParseError>
#include <QtEndian>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include <cstring>
#include <limits>

namespace OXTCore {

namespace {

const QString kClassId = QStringLiteral("ClassID");
const QString kClassName = QStringLiteral("ClassName");
const QString kRootObject = QStringLiteral("RootObject");
const QString kParameterWeb = QStringLiteral("ParameterWeb");

const SClassInfo *entryClass(const QJsonObject &entry)
{
    const QJsonValue id = entry.value(QLatin1String("ClassID"));
    return id.isDouble() ? findClassInfo(id.toInt()) : nullptr;
}

COXTObject *createForReader(const SClassInfo *info, const QUuid &guid)
{
    COXTObject *object = nullptr;
    {
        SReaderCreationScope scope;
        object = info->factory();
    }
    object->setObjectGuid(guid);
    return object;
}

// ------------------------------------------------------------ base64

// The same text as QByteArray::toBase64, the same bytes as
// QByteArray::fromBase64 for the texts it accepts, without a pass per
// character through QString.

const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Length(int bytes)
{
    return (bytes + 2) / 3 * 4;
}

// Two characters for each 12 bits, four 24-bit values for each four digits:
// a lookup per two characters on the way out, one per character on the way in.
struct SBase64Tables
{
    char pairs[4096][2];
    // A digit shifted to its place in the 24 bits of its group; 1 << 24 and
    // up for a character outside the alphabet.
    quint32 shifted[4][256];
    SBase64Tables()
    {
        for (int i = 0; i < 4096; ++i) {
            pairs[i][0] = kBase64Alphabet[i >> 6];
            pairs[i][1] = kBase64Alphabet[i & 63];
        }
        for (auto &table : shifted) {
            for (quint32 &value : table)
                value = 0xFF000000u;
        }
        for (int i = 0; i < 64; ++i) {
            const uchar c = uchar(kBase64Alphabet[i]);
            shifted[0][c] = quint32(i) << 18;
            shifted[1][c] = quint32(i) << 12;
            shifted[2][c] = quint32(i) << 6;
            shifted[3][c] = quint32(i);
        }
    }
};

const SBase64Tables &base64Tables()
{
    static const SBase64Tables tables;
    return tables;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define OXT_BASE64_SSSE3 1
// Twelve bytes to sixteen characters and back with byte shuffles: the
// bytes are spread into four 6-bit fields per three, and the fields are
// turned into characters by adding an offset per range (A-Z, a-z, 0-9, +,
// /); on the way in, two nibble tables flag any character outside the
// alphabet, and a block holding one is left to the plain loop.
bool hasSsse3()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

// Whole blocks of twelve bytes while sixteen can be read; the bytes done.
__attribute__((target("ssse3"))) int writeBase64Blocks(char *&out, const uchar *in, int size)
{
    const __m128i spread = _mm_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1);
    const __m128i offsets = _mm_setr_epi8(65, 71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0);
    int i = 0;
    for (; i + 16 <= size; i += 12, out += 16) {
        __m128i v = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i)), spread);
        const __m128i high = _mm_mulhi_epu16(_mm_and_si128(v, _mm_set1_epi32(0x0FC0FC00)), _mm_set1_epi32(0x04000040));
        const __m128i low = _mm_mullo_epi16(_mm_and_si128(v, _mm_set1_epi32(0x003F03F0)), _mm_set1_epi32(0x01000010));
        v = _mm_or_si128(high, low);
        __m128i range = _mm_subs_epu8(v, _mm_set1_epi8(51));
        range = _mm_sub_epi8(range, _mm_cmpgt_epi8(v, _mm_set1_epi8(25)));
        v = _mm_add_epi8(v, _mm_shuffle_epi8(offsets, range));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), v);
    }
    return i;
}

// Whole blocks of sixteen characters while sixteen bytes can be written and
// the block is all alphabet; the characters done.
__attribute__((target("ssse3"))) int readBase64Blocks(const uchar *in, int size, uchar *&out, const uchar *outEnd)
{
    const __m128i lowTable = _mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                                           0x1B, 0x1B, 0x1B, 0x1A);
    const __m128i highTable = _mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                                            0x10, 0x10, 0x10, 0x10);
    const __m128i rolls = _mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i mask2F = _mm_set1_epi8(0x2F);
    const __m128i pack = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    int i = 0;
    for (; i + 16 <= size && outEnd - out >= 16; i += 16, out += 12) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        const __m128i highNibbles = _mm_and_si128(_mm_srli_epi32(v, 4), mask2F);
        const __m128i lowNibbles = _mm_and_si128(v, mask2F);
        const __m128i flags = _mm_and_si128(_mm_shuffle_epi8(lowTable, lowNibbles), _mm_shuffle_epi8(highTable, highNibbles));
        if (_mm_movemask_epi8(_mm_cmpgt_epi8(flags, _mm_setzero_si128())) != 0)
            break;
        const __m128i roll = _mm_shuffle_epi8(rolls, _mm_add_epi8(_mm_cmpeq_epi8(v, mask2F), highNibbles));
        v = _mm_add_epi8(v, roll);
        v = _mm_madd_epi16(_mm_maddubs_epi16(v, _mm_set1_epi32(0x01400140)), _mm_set1_epi32(0x00011000));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_shuffle_epi8(v, pack));
    }
    return i;
}

// The same steps on twenty-four bytes and thirty-two characters at a time.
bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// Each load starts four bytes before its block, so that both halves of the
// register hold their twelve bytes where the shuffle finds them: the first
// block goes by sixteen. The bytes done.
__attribute__((target("avx2"))) int writeBase64BlocksAvx2(char *&out, const uchar *in, int size)
{
    if (size < 40)
        return 0;
    int i = writeBase64Blocks(out, in, 16);
    const __m256i spread = _mm256_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1, 14, 15, 13, 14, 11,
                                           12, 10, 11, 8, 9, 7, 8, 5, 6, 4, 5);
    const __m256i offsets = _mm256_setr_epi8(65, 71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0, 65, 71,
                                             -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0);
    for (; i + 28 <= size; i += 24, out += 32) {
        __m256i v = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + i - 4)), spread);
        const __m256i high = _mm256_mulhi_epu16(_mm256_and_si256(v, _mm256_set1_epi32(0x0FC0FC00)),
                                                _mm256_set1_epi32(0x04000040));
        const __m256i low = _mm256_mullo_epi16(_mm256_and_si256(v, _mm256_set1_epi32(0x003F03F0)),
                                               _mm256_set1_epi32(0x01000010));
        v = _mm256_or_si256(high, low);
        __m256i range = _mm256_subs_epu8(v, _mm256_set1_epi8(51));
        range = _mm256_sub_epi8(range, _mm256_cmpgt_epi8(v, _mm256_set1_epi8(25)));
        v = _mm256_add_epi8(v, _mm256_shuffle_epi8(offsets, range));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), v);
    }
    return i;
}

// Each half packs its twelve bytes to its front, and a permutation closes the
// gap between them; a store writes thirty-two bytes, so it needs that room.
__attribute__((target("avx2"))) int readBase64BlocksAvx2(const uchar *in, int size, uchar *&out, const uchar *outEnd)
{
    const __m256i lowTable = _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                                              0x1B, 0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                              0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m256i highTable = _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10,
                                               0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08,
                                               0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    const __m256i rolls = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19, 4, -65,
                                           -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i mask2F = _mm256_set1_epi8(0x2F);
    const __m256i pack = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6, 5, 4,
                                          10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i gather = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
    int i = 0;
    for (; i + 32 <= size && outEnd - out >= 32; i += 32, out += 24) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + i));
        const __m256i highNibbles = _mm256_and_si256(_mm256_srli_epi32(v, 4), mask2F);
        const __m256i lowNibbles = _mm256_and_si256(v, mask2F);
        const __m256i flags = _mm256_and_si256(_mm256_shuffle_epi8(lowTable, lowNibbles),
                                               _mm256_shuffle_epi8(highTable, highNibbles));
        if (_mm256_movemask_epi8(_mm256_cmpgt_epi8(flags, _mm256_setzero_si256())) != 0)
            break;
        const __m256i roll = _mm256_shuffle_epi8(rolls, _mm256_add_epi8(_mm256_cmpeq_epi8(v, mask2F), highNibbles));
        v = _mm256_add_epi8(v, roll);
        v = _mm256_madd_epi16(_mm256_maddubs_epi16(v, _mm256_set1_epi32(0x01400140)), _mm256_set1_epi32(0x00011000));
        v = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, pack), gather);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), v);
    }
    return i;
}
#endif

char *writeBase64(char *out, const char *in, int size)
{
    const auto &pairs = base64Tables().pairs;
    const auto *bytes = reinterpret_cast<const uchar *>(in);
    int i = 0;
#ifdef OXT_BASE64_SSSE3
    if (hasAvx2())
        i = writeBase64BlocksAvx2(out, bytes, size);
    if (hasSsse3())
        i += writeBase64Blocks(out, bytes + i, size - i);
#endif
    for (; i + 3 <= size; i += 3) {
        const quint32 v = quint32(bytes[i]) << 16 | quint32(bytes[i + 1]) << 8 | bytes[i + 2];
        std::memcpy(out, pairs[v >> 12], 2);
        std::memcpy(out + 2, pairs[v & 0xFFF], 2);
        out += 4;
    }
    if (i < size) {
        const quint32 v = quint32(bytes[i]) << 16 | (i + 1 < size ? quint32(bytes[i + 1]) << 8 : 0);
        out[0] = kBase64Alphabet[v >> 18];
        out[1] = kBase64Alphabet[(v >> 12) & 63];
        out[2] = i + 1 < size ? kBase64Alphabet[(v >> 6) & 63] : '=';
        out[3] = '=';
        out += 4;
    }
    return out;
}

// Decodes a text of the alphabet, '=' only at its end; false for any other
// text (QByteArray::fromBase64 then says what it holds).
bool readBase64(const char *text, int size, QByteArray &out)
{
    while (size > 0 && text[size - 1] == '=')
        --size;
    const auto &shifted = base64Tables().shifted;
    const auto *in = reinterpret_cast<const uchar *>(text);
    const int groups = size / 4;
    const int rest = size % 4;
    out.resize(groups * 3 + (rest > 1 ? rest - 1 : 0));
    auto *o = reinterpret_cast<uchar *>(out.data());
    quint32 bad = 0;
    int g = 0;
#ifdef OXT_BASE64_SSSE3
    const uchar *outEnd = o + out.size();
    if (hasAvx2()) {
        const int done = readBase64BlocksAvx2(in, groups * 4, o, outEnd);
        in += done;
        g = done / 4;
    }
    if (hasSsse3()) {
        const int done = readBase64Blocks(in, (groups - g) * 4, o, outEnd);
        in += done;
        g += done / 4;
    }
#endif
    for (; g < groups; ++g, in += 4, o += 3) {
        const quint32 v = shifted[0][in[0]] | shifted[1][in[1]] | shifted[2][in[2]] | shifted[3][in[3]];
        bad |= v;
        o[0] = uchar(v >> 16);
        o[1] = uchar(v >> 8);
        o[2] = uchar(v);
    }
    if (rest > 1) {
        const quint32 v = shifted[0][in[0]] | shifted[1][in[1]] | (rest > 2 ? shifted[2][in[2]] : 0);
        bad |= v;
        o[0] = uchar(v >> 16);
        if (rest > 2)
            o[1] = uchar(v >> 8);
    } else if (rest == 1) {
        bad |= shifted[0][in[0]];
    }
    return bad < (1u << 24);
}

QByteArray base64Bytes(const QByteArray &text)
{
    QByteArray bytes;
    if (!readBase64(text.constData(), text.size(), bytes))
        bytes = QByteArray::fromBase64(text);
    return bytes;
}

// A streamed variant holding a byte array: type, null flag and length, then
// the bytes. Nine bytes, twelve base64 characters.
constexpr int kByteArrayHeaderBytes = 9;
constexpr int kByteArrayHeaderChars = 12;

QByteArray byteArrayVariantHeader(int size)
{
    QByteArray header(kByteArrayHeaderBytes, Qt::Uninitialized);
    qToBigEndian<quint32>(QMetaType::QByteArray, header.data());
    header[4] = 0;
    qToBigEndian<quint32>(quint32(size), header.data() + 5);
    return header;
}

QVariant base64Variant(const QByteArray &text)
{
    if (text.size() > kByteArrayHeaderChars) {
        QByteArray header;
        if (readBase64(text.constData(), kByteArrayHeaderChars, header)) {
            const quint32 type = qFromBigEndian<quint32>(header.constData());
            const quint32 length = qFromBigEndian<quint32>(header.constData() + 5);
            QByteArray data;
            if (type == QMetaType::QByteArray && header.at(4) == 0
                && readBase64(text.constData() + kByteArrayHeaderChars, text.size() - kByteArrayHeaderChars, data)
                && quint32(data.size()) == length)
                return QVariant(data);
        }
    }
    return variantFromBytes(base64Bytes(text));
}

// ------------------------------------------------------------ long texts

const char kEscapedMarker[] = "\\u0001";
constexpr int kEscapedMarkerSize = 6;

bool holdsEscapedMarker(const char *data, int size)
{
    const char *end = data + size;
    for (const char *at = data; at < end;) {
        const void *found = std::memchr(at, '\\', size_t(end - at));
        if (!found)
            return false;
        at = static_cast<const char *>(found);
        if (end - at >= kEscapedMarkerSize && std::memcmp(at, kEscapedMarker, kEscapedMarkerSize) == 0)
            return true;
        ++at;
    }
    return false;
}

// True when every byte is printable ASCII other than a backslash: such a
// text reads as its own characters, one each.
bool plainAscii(const char *data, int size)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i below = _mm_set1_epi8(0x20);
    const __m128i del = _mm_set1_epi8(0x7F);
    const __m128i backslash = _mm_set1_epi8('\\');
    __m128i bad = _mm_setzero_si128();
    for (; i + 16 <= size; i += 16) {
        // Bytes from 0x80 up are negative, so below 0x20 too.
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        bad = _mm_or_si128(bad, _mm_cmplt_epi8(bytes, below));
        bad = _mm_or_si128(bad, _mm_cmpeq_epi8(bytes, del));
        bad = _mm_or_si128(bad, _mm_cmpeq_epi8(bytes, backslash));
    }
    if (_mm_movemask_epi8(bad))
        return false;
#endif
    for (; i < size; ++i) {
        const uchar c = uchar(data[i]);
        if (c < 0x20 || c >= 0x7F || c == '\\')
            return false;
    }
    return true;
}

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Cuts every long plain text under a "Value" key out of a JSON text, leaving
// a marker in its place, so that the parser walks only the rest. False when
// nothing was cut, or when the text itself holds the marker character.
bool cutLongTexts(const QByteArray &text, QByteArray &reduced, QVector<QByteArray> &cut)
{
    const char *data = text.constData();
    const int size = text.size();
    if (std::memchr(data, 1, size_t(size)) || holdsEscapedMarker(data, size))
        return false;
    int copied = 0;
    // The text before the current one, as [start, end) between its quotes.
    int lastStart = -1;
    int lastEnd = -1;
    for (int at = 0; at < size;) {
        // Between two strings lie a few bytes of structure.
        while (at < size && data[at] != '"')
            ++at;
        if (at == size)
            break;
        const int start = at + 1;
        // The closing quote is the first one no backslash escapes.
        const char *close = data + start;
        for (;;) {
            close = jsonQuoteOrEscape(close, data + size);
            if (close == data + size || *close == '"')
                break;
            if (data + size - close < 2) {
                close = data + size;
                break;
            }
            close += 2;
        }
        if (close == data + size)
            break;
        const int end = int(close - data);
        if (end - start >= kDirectBytesThreshold && lastEnd - lastStart == 5
            && std::memcmp(data + lastStart, "Value", 5) == 0) {
            // Only a colon and blanks between "Value" and this text: a key and its value.
            int between = lastEnd + 1;
            while (between < start - 1 && isJsonSpace(data[between]))
                ++between;
            bool colon = between < start - 1 && data[between] == ':';
            if (colon) {
                ++between;
                while (between < start - 1 && isJsonSpace(data[between]))
                    ++between;
                colon = between == start - 1;
            }
            if (colon && plainAscii(data + start, end - start)) {
                if (reduced.isEmpty())
                    reduced.reserve(size / 8 + 256);
                reduced.append(data + copied, start - copied);
                reduced.append(kEscapedMarker, kEscapedMarkerSize);
                reduced.append(QByteArray::number(cut.size()));
                cut.append(QByteArray::fromRawData(data + start, end - start));
                copied = end;
            }
        }
        lastStart = start;
        lastEnd = end;
        at = end + 1;
    }
    if (cut.isEmpty())
        return false;
    reduced.append(data + copied, size - copied);
    return true;
}

} // namespace

QByteArray base64Text(const QByteArray &bytes)
{
    QByteArray text(base64Length(bytes.size()), Qt::Uninitialized);
    writeBase64(text.data(), bytes.constData(), bytes.size());
    return text;
}

bool bytesOfBase64(const QByteArray &text, QByteArray &bytes)
{
    return readBase64(text.constData(), text.size(), bytes);
}

QString dateTimeToText(const QDateTime &value)
{
    thread_local QDateTime lastValue;
    thread_local QString lastText;
    if (value != lastValue || value.timeSpec() != lastValue.timeSpec() || lastText.isNull()) {
        lastText = value.toString(Qt::TextDate);
        lastValue = value;
    }
    return lastText;
}

QDateTime dateTimeFromText(const QString &text)
{
    thread_local QString lastText;
    thread_local QDateTime lastValue;
    if (text != lastText || lastText.isNull()) {
        lastValue = QDateTime::fromString(text, Qt::TextDate);
        lastText = text;
    }
    return lastValue;
}

// ------------------------------------------------------------------ writing

namespace {

// The keys every entry starts with. Qt converts each key it inserts into a
// string of its own; an entry that starts as a copy of these takes them, and
// their values, in one copy when its first property is written.
QJsonObject entryHead(const SClassInfo *info, bool root)
{
    QJsonObject head;
    head.insert(kClassId, info->classId);
    head.insert(kClassName, info->className);
    head.insert(kRootObject, root);
    return head;
}

// Kept per class (by its id and name, which a later record of the same id
// would have to match) for the entries that are not the root: most of them.
QJsonObject cachedEntryHead(const SClassInfo *info)
{
    struct SHead
    {
        QString className;
        QJsonObject head;
    };
    thread_local QHash<int, SHead> heads;
    auto it = heads.find(info->classId);
    if (it == heads.end() || it->className != info->className)
        it = heads.insert(info->classId, SHead{info->className, entryHead(info, false)});
    return it->head;
}

} // namespace

QJsonObject SJsonWriteContext::buildEntry(const COXTObject *object, bool root)
{
    const SClassInfo *info = object->classInfo();
    QJsonObject entry = root ? entryHead(info, true) : cachedEntryHead(info);
    if (root) {
        if (const COXTMessage *message = objectCast<COXTMessage>(object))
            entry.insert(kParameterWeb, message->parameterWeb());
    }
    // Most derived class first, so that a key a base class writes wins.
    int steps = 0;
    for (const SClassInfo *cls = info; cls && steps < 256; cls = cls->baseClassInfo(), ++steps) {
        for (const SPropertyInfo *property : cls->properties)
            property->writer(*this, entry, object);
    }
    return entry;
}

QJsonObject SJsonWriteContext::buildEntry(const SJsonObjectCopy &copy, bool root)
{
    QJsonObject entry = root ? entryHead(copy.info, true) : cachedEntryHead(copy.info);
    if (root && copy.message)
        entry.insert(kParameterWeb, copy.parameterWeb);
    for (const SJsonFieldCopy *field : copy.fields)
        field->write(*this, entry);
    return entry;
}

// ------------------------------------------------------------ compact text

CJsonEntryText &SJsonWriteContext::openEntry()
{
    if (entryDepth == int(openEntries.size()))
        openEntries.push_back(std::make_unique<CJsonEntryText>());
    return *openEntries[size_t(entryDepth++)];
}

void SJsonWriteContext::closeEntry(CJsonEntryText &entry)
{
    --entryDepth;
    if (entriesWritten++ > 0)
        text->append(',');
    entry.writeTo(*text);
}

namespace {

void writeEntryHead(CJsonEntryText &entry, const SClassInfo *info, bool root)
{
    appendJsonInteger(entry.field(kClassId), info->classId);
    appendJsonString(entry.field(kClassName), info->className);
    appendJsonBool(entry.field(kRootObject), root);
}

// What a hand-written writer writes, as text: its fields through a document.
void writeFieldsText(const QJsonObject &fields, CJsonEntryText &entry)
{
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        appendJsonValue(entry.field(it.key()), it.value());
}

} // namespace

void SJsonWriteContext::writeEntryText(const COXTObject *object, bool root)
{
    const SClassInfo *info = object->classInfo();
    CJsonEntryText &entry = openEntry();
    writeEntryHead(entry, info, root);
    if (root) {
        if (const COXTMessage *message = objectCast<COXTMessage>(object))
            appendJsonValue(entry.field(kParameterWeb), message->parameterWeb());
    }
    // Most derived class first, so that a key a base class writes wins.
    int steps = 0;
    for (const SClassInfo *cls = info; cls && steps < 256; cls = cls->baseClassInfo(), ++steps) {
        for (const SPropertyInfo *property : cls->properties) {
            if (property->textWriter) {
                property->textWriter(*this, entry, object);
            } else {
                QJsonObject fields;
                property->writer(*this, fields, object);
                writeFieldsText(fields, entry);
            }
        }
    }
    closeEntry(entry);
}

void SJsonWriteContext::writeEntryText(const SJsonObjectCopy &copy, bool root)
{
    CJsonEntryText &entry = openEntry();
    writeEntryHead(entry, copy.info, root);
    if (root && copy.message)
        appendJsonValue(entry.field(kParameterWeb), copy.parameterWeb);
    for (const SJsonFieldCopy *field : copy.fields)
        field->writeText(*this, entry);
    closeEntry(entry);
}

void SJsonFieldCopy::writeText(SJsonWriteContext &ctx, CJsonEntryText &entry) const
{
    QJsonObject fields;
    write(ctx, fields);
    writeFieldsText(fields, entry);
}

// ------------------------------------------------------------ references and values

QJsonValue SJsonWriteContext::writeReference(const COXTObject *object)
{
    return referenceGuid(object);
}

QString SJsonWriteContext::referenceGuid(const COXTObject *object)
{
    // One lookup both asks whether the entry is written and marks it so.
    const auto insertedNow = [this](const QUuid &guid) {
        const int before = written.size();
        written.insert(guid);
        return written.size() != before;
    };
    if (!object)
        return QUuid().toString();
    if (copies) {
        const SJsonObjectCopy *copy = copies->value(object);
        if (!copy)
            return QUuid().toString();
        if (copy->info && insertedNow(copy->guid)) {
            if (text)
                writeEntryText(*copy, false);
            else
                output.append(buildEntry(*copy, false));
        }
        return copy->guid.toString();
    }
    const QUuid guid = object->objectGuid();
    if (object->classInfo() && insertedNow(guid)) {
        const_cast<COXTObject *>(object)->beforeSerialize();
        if (text)
            writeEntryText(object, false);
        else
            output.append(buildEntry(object, false));
    }
    return guid.toString();
}

QJsonValue SJsonWriteContext::writeBytes(const QByteArray &data)
{
    return QString::fromLatin1(base64Text(data));
}

QJsonValue SJsonWriteContext::writeVariant(const QVariant &value)
{
    return variantToBase64(value);
}

void SJsonWriteContext::writeBytesText(const QByteArray &data, QByteArray &out)
{
    out.append('"');
    const int at = out.size();
    out.resize(at + base64Length(data.size()));
    writeBase64(out.data() + at, data.constData(), data.size());
    out.append('"');
}

void SJsonWriteContext::writeVariantText(const QVariant &value, QByteArray &out)
{
    // A long byte array goes into the text without a stream of its own: its
    // header and its bytes encode apart, the header a whole number of groups.
    if (value.userType() == QMetaType::QByteArray) {
        const QByteArray data = value.toByteArray();
        if (data.size() >= kDirectBytesThreshold) {
            const QByteArray header = byteArrayVariantHeader(data.size());
            Q_ASSERT(header.size() % 3 == 0);
            out.append('"');
            const int at = out.size();
            out.resize(at + base64Length(header.size()) + base64Length(data.size()));
            char *o = writeBase64(out.data() + at, header.constData(), header.size());
            writeBase64(o, data.constData(), data.size());
            out.append('"');
            return;
        }
    }
    appendJsonPlainString(out, variantToBase64(value).toLatin1());
}

namespace {

QJsonDocument writeDocument(const COXTObject *root, SJsonWriteContext &ctx)
{
    if (!root || !root->classInfo())
        return QJsonDocument();
    const_cast<COXTObject *>(root)->beforeSerialize();
    ctx.written.insert(root->objectGuid());
    const QJsonObject entry = ctx.buildEntry(root, true);
    ctx.output.append(entry);
    return QJsonDocument(ctx.output);
}

} // namespace

QJsonDocument objectToJsonDocument(const COXTObject *root)
{
    SJsonWriteContext ctx;
    return writeDocument(root, ctx);
}

namespace {

// A property without a typed copy (a hand-written writer) keeps what it writes.
struct SWrittenFieldCopy final : SJsonFieldCopy
{
    QJsonObject written;
    void write(SJsonWriteContext &, QJsonObject &entry) const override
    {
        for (auto it = written.constBegin(); it != written.constEnd(); ++it)
            entry.insert(it.key(), it.value());
    }
};

} // namespace

SJsonObjectCopy::~SJsonObjectCopy()
{
    for (SJsonFieldCopy *field : fields)
        field->~SJsonFieldCopy();
}

// The address without its low bits, which an allocator's alignment leaves
// the same, folded once: objects made one after the other lie close in
// memory and take slots close in the table, which a walk of the graph
// meets in much the same order.
size_t CJsonObjectCopies::slotOf(const COXTObject *object) const
{
    const quint64 address = quint64(reinterpret_cast<quintptr>(object)) >> 4;
    return size_t(address ^ (address >> m_bits)) & (m_slots.size() - 1);
}

const SJsonObjectCopy *CJsonObjectCopies::value(const COXTObject *object) const
{
    if (m_slots.empty() || !object)
        return nullptr;
    const size_t mask = m_slots.size() - 1;
    for (size_t i = slotOf(object);; i = (i + 1) & mask) {
        const SSlot &slot = m_slots[i];
        if (slot.object == object)
            return slot.copy;
        if (!slot.object)
            return nullptr;
    }
}

const SJsonObjectCopy *&CJsonObjectCopies::insert(const COXTObject *object, bool &inserted)
{
    if ((m_size + 1) * 10 > m_slots.size() * 7)
        grow();
    const size_t mask = m_slots.size() - 1;
    for (size_t i = slotOf(object);; i = (i + 1) & mask) {
        SSlot &slot = m_slots[i];
        if (slot.object == object) {
            inserted = false;
            return slot.copy;
        }
        if (!slot.object) {
            slot.object = object;
            ++m_size;
            inserted = true;
            return slot.copy;
        }
    }
}

void CJsonObjectCopies::grow()
{
    std::vector<SSlot> old;
    old.swap(m_slots);
    const size_t size = old.empty() ? 1024 : old.size() * 2;
    m_slots.assign(size, SSlot());
    m_bits = 0;
    for (size_t bits = size; bits > 1; bits >>= 1)
        ++m_bits;
    const size_t mask = size - 1;
    for (const SSlot &slot : old) {
        if (!slot.object)
            continue;
        size_t i = slotOf(slot.object);
        while (m_slots[i].object)
            i = (i + 1) & mask;
        m_slots[i] = slot;
    }
}

CJsonGraphSnapshot::CJsonGraphSnapshot(const COXTObject *root, const SPropertyInfo *aside)
    : m_root(root)
    , m_aside(aside)
{
    if (root)
        copyFrom(root);
}

void CJsonGraphSnapshot::copyAside(const COXTObject *object)
{
    if (object)
        copyFrom(object);
}

const CJsonGraphSnapshot::SClassPlan &CJsonGraphSnapshot::planOf(const COXTObject *object)
{
    const int classId = object->classId();
    if (const SClassPlan *known = m_planOfClass.value(classId, nullptr))
        return *known;
    auto plan = std::make_unique<SClassPlan>();
    plan->info = findClassInfo(classId);
    int steps = 0;
    for (const SClassInfo *cls = plan->info; cls && steps < 256; cls = cls->baseClassInfo(), ++steps) {
        plan->message = plan->message || cls->classId == COXTMessage::ClassID;
        for (const SPropertyInfo *property : cls->properties) {
            if (property == m_aside)
                plan->aside = int(plan->properties.size());
            plan->properties.push_back(property);
            plan->owning.push_back(property->deleter ? 1 : 0);
        }
    }
    m_planOfClass.insert(classId, plan.get());
    m_plans.push_back(std::move(plan));
    return *m_plans.back();
}

SJsonObjectCopy *CJsonGraphSnapshot::copyObject(const COXTObject *object, const SClassPlan &plan)
{
    void *place = m_arena.allocate(sizeof(SJsonObjectCopy), alignof(SJsonObjectCopy));
    auto *copy = new (place) SJsonObjectCopy(&m_arena);
    m_order.push_back(copy);
    copy->object = object;
    copy->guid = object->objectGuid();
    copy->info = plan.info;
    if (!copy->info)
        return copy;
    const_cast<COXTObject *>(object)->beforeSerialize();
    if (plan.message) {
        copy->message = true;
        copy->parameterWeb = static_cast<const COXTMessage *>(object)->parameterWeb();
    }
    copy->fields.reserve(plan.properties.size());
    for (const SPropertyInfo *property : plan.properties) {
        if (property->copy) {
            copy->fields.push_back(property->copy(object, m_arena));
            continue;
        }
        auto *written = static_cast<SWrittenFieldCopy *>(placeFieldCopy<SWrittenFieldCopy>(m_arena));
        SJsonWriteContext scratch;
        property->writer(scratch, written->written, object);
        copy->fields.push_back(written);
    }
    return copy;
}

namespace {

// The first copy of each object goes into the table.
void addCopies(CJsonObjectCopies &table, const std::vector<SJsonObjectCopy *> &copies)
{
    for (const SJsonObjectCopy *copy : copies) {
        bool inserted = false;
        const SJsonObjectCopy *&place = table.insert(copy->object, inserted);
        if (inserted)
            place = copy;
    }
}

} // namespace

void CJsonGraphSnapshot::startTable()
{
    m_tableStarted = true;
    addCopies(m_copies, m_order);
}

// Each object is copied when first met; what it refers to is met from a
// stack of its own, so that a deep chain of references cannot exhaust the
// thread's. Until the table is started, only owning references have been
// met: no object can have been met before.
void CJsonGraphSnapshot::copyFrom(const COXTObject *start)
{
    struct SPending
    {
        const SJsonObjectCopy *copy;
        const SClassPlan *plan;
    };
    std::vector<SPending> pending;
    bool owningField = true;
    const SJsonFieldCopy::Visit meet = [&](const COXTObject *object) {
        // A graph whose owners run in a circle would be copied for ever.
        if (!m_tableStarted && (!owningField || m_order.size() >= size_t(kMaxJsonDocumentObjects)))
            startTable();
        const SClassPlan &plan = planOf(object);
        if (!m_tableStarted) {
            pending.push_back({copyObject(object, plan), &plan});
            return;
        }
        bool inserted = false;
        const SJsonObjectCopy *&place = m_copies.insert(object, inserted);
        if (!inserted)
            return;
        // Copying touches the arena only, never the table: the place holds.
        const SJsonObjectCopy *copy = copyObject(object, plan);
        place = copy;
        pending.push_back({copy, &plan});
    };
    meet(start);
    while (!pending.empty()) {
        const SPending next = pending.back();
        pending.pop_back();
        const std::pmr::vector<SJsonFieldCopy *> &fields = next.copy->fields;
        for (size_t i = 0; i < fields.size(); ++i) {
            if (int(i) == next.plan->aside)
                continue;
            owningField = next.plan->owning[i] != 0;
            fields[i]->references(meet);
        }
    }
}

CJsonGraphSnapshot::~CJsonGraphSnapshot()
{
    for (SJsonObjectCopy *copy : m_order)
        copy->~SJsonObjectCopy();
}

// The table the writer finds copies in, made here, off the copying thread,
// when copying needed none; and the root's copy, null when it has none.
const SJsonObjectCopy *CJsonGraphSnapshot::writtenRoot(CJsonObjectCopies &made,
                                                       const CJsonObjectCopies *&copies) const
{
    if (!m_tableStarted)
        addCopies(made, m_order);
    copies = m_tableStarted ? &m_copies : &made;
    const SJsonObjectCopy *root = copies->value(m_root);
    return root && root->info ? root : nullptr;
}

QJsonDocument CJsonGraphSnapshot::document() const
{
    CJsonObjectCopies made;
    const CJsonObjectCopies *copies = nullptr;
    const SJsonObjectCopy *root = writtenRoot(made, copies);
    if (!root)
        return QJsonDocument();
    SJsonWriteContext ctx;
    ctx.copies = copies;
    ctx.written.insert(root->guid);
    ctx.output.append(ctx.buildEntry(*root, true));
    return QJsonDocument(ctx.output);
}

QByteArray CJsonGraphSnapshot::compactText() const
{
    CJsonObjectCopies made;
    const CJsonObjectCopies *copies = nullptr;
    const SJsonObjectCopy *root = writtenRoot(made, copies);
    if (!root)
        return QByteArray();
    QByteArray text(1, '[');
    SJsonWriteContext ctx;
    ctx.copies = copies;
    ctx.text = &text;
    ctx.written.insert(root->guid);
    ctx.writeEntryText(*root, true);
    text.append(']');
    // A large text may have grown by half again; its tail is given back.
    text.squeeze();
    return text;
}

void visitObjectGraph(const COXTObject *root, const std::function<void(const COXTObject *)> &visit)
{
    if (!root || !root->classInfo())
        return;
    QSet<QUuid> seen{root->objectGuid()};
    // Depth first without recursion: a deep chain of references cannot
    // exhaust the stack.
    QVector<const COXTObject *> pending{root};
    const SPropertyInfo::Visit meet = [&](const COXTObject *referenced) {
        if (referenced->classInfo() && !seen.contains(referenced->objectGuid())) {
            seen.insert(referenced->objectGuid());
            pending.append(referenced);
        }
    };
    while (!pending.isEmpty()) {
        const COXTObject *object = pending.takeLast();
        visit(object);
        int steps = 0;
        for (const SClassInfo *cls = object->classInfo(); cls && steps < 256; cls = cls->baseClassInfo(), ++steps) {
            for (const SPropertyInfo *property : cls->properties) {
                if (property->references)
                    property->references(object, meet);
            }
        }
    }
}

QByteArray objectToJson(const COXTObject *root)
{
    if (!root || !root->classInfo())
        return QJsonDocument().toJson(QJsonDocument::Compact);
    const_cast<COXTObject *>(root)->beforeSerialize();
    QByteArray text(1, '[');
    SJsonWriteContext ctx;
    ctx.text = &text;
    ctx.written.insert(root->objectGuid());
    ctx.writeEntryText(root, true);
    text.append(']');
    return text;
}

QByteArray objectToJsonIndented(const COXTObject *root)
{
    return objectToJsonDocument(root).toJson(QJsonDocument::Indented);
}

QByteArray objectToJsonBinary(const COXTObject *root)
{
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    return objectToJsonDocument(root).toBinaryData();
    QT_WARNING_POP
}

// ------------------------------------------------------------------ reading

const QByteArray *SJsonReadContext::longText(const QJsonValue &value) const
{
    if (longTexts.isEmpty() || !value.isString())
        return nullptr;
    const QString marker = value.toString();
    if (marker.size() < 2 || marker.at(0) != QChar(1))
        return nullptr;
    bool ok = false;
    const int index = marker.midRef(1).toInt(&ok);
    return ok && index >= 0 && index < longTexts.size() ? &longTexts.at(index) : nullptr;
}

QString SJsonReadContext::text(const QJsonValue &value) const
{
    if (const QByteArray *cut = longText(value))
        return QString::fromLatin1(*cut);
    return value.toString();
}

QByteArray SJsonReadContext::bytes(const QJsonValue &value) const
{
    if (const QByteArray *cut = longText(value))
        return base64Bytes(*cut);
    return QByteArray::fromBase64(value.toString().toLatin1());
}

QVariant SJsonReadContext::variant(const QJsonValue &value) const
{
    if (const QByteArray *cut = longText(value))
        return base64Variant(*cut);
    return variantFromBase64(value.toString());
}

void SJsonReadContext::fail(const QString &text)
{
    if (!failed)
        error = text;
    failed = true;
}

void SJsonReadContext::readProperties(COXTObject *object, const QJsonObject &entry)
{
    int steps = 0;
    for (const SClassInfo *cls = object->classInfo(); cls && steps < 256; cls = cls->baseClassInfo(), ++steps) {
        for (const SPropertyInfo *property : cls->properties) {
            if (failed)
                return;
            property->reader(*this, entry, object);
        }
    }
}

void SJsonReadContext::deleteGraph(COXTObject *root)
{
    // The root frees what it owns, and each owned object what it owns in
    // turn; what only shared references reached has no owner to free it.
    delete root;
    for (SEntryState &state : states) {
        if (state.object && state.object != root && !state.owned)
            delete state.object;
        state.object = nullptr;
    }
}

COXTObject *SJsonReadContext::resolveReference(const QJsonValue &value, int expectedClassId, bool owning, bool &ok)
{
    ok = value.isString();
    if (!ok || failed)
        return nullptr;
    const QUuid guid(text(value));
    if (guid.isNull())
        return nullptr;
    const auto it = entries.constFind(guid);
    if (it == entries.constEnd())
        return nullptr;
    const int index = it.value();
    SEntryState &state = states[size_t(index)];
    if (state.rejected)
        return nullptr;

    COXTObject *object = state.object;
    if (!object) {
        const QJsonObject entry = document.at(index).toObject();
        const SClassInfo *info = entryClass(entry);
        if (!info) {
            state.rejected = true;
            return nullptr;
        }
        if (depth >= kMaxJsonReferenceDepth) {
            fail(QStringLiteral("references nest deeper than %1 objects").arg(kMaxJsonReferenceDepth));
            return nullptr;
        }
        object = createForReader(info, guid);
        if (!isKindOf(object, expectedClassId)) {
            // The field cannot hold this class: the entry is no object of the graph.
            delete object;
            state.rejected = true;
            return nullptr;
        }
        state.object = object;
        state.owned = owning;
        ++depth;
        readProperties(object, entry);
        --depth;
        // states is sized once before the root is read: state still holds.
        if (failed) {
            if (owning) {
                state.object = nullptr;
                state.owned = false;
                delete object;
            }
            return nullptr;
        }
        if (flags & ReadCallAfterDeserialize)
            object->afterDeserialize();
        return object;
    }

    if (!isKindOf(object, expectedClassId))
        return nullptr;
    if (owning) {
        // An object has one owner; a second owning reference (or one to the
        // root) would free it twice.
        if (state.owned)
            return nullptr;
        state.owned = true;
    }
    return object;
}

namespace {

COXTObject *readGraph(SJsonReadContext &ctx, const QJsonDocument &document, int flags, QString *error)
{
    auto failWith = [error](const QString &text) -> COXTObject * {
        if (error)
            *error = text;
        return nullptr;
    };
    if (!document.isArray())
        return failWith(QStringLiteral("the document is not an array of objects"));

    ctx.flags = flags;
    ctx.document = document.array();
    if (ctx.document.size() > kMaxJsonDocumentObjects)
        return failWith(QStringLiteral("the document holds more than %1 objects").arg(kMaxJsonDocumentObjects));

    ctx.entries.reserve(ctx.document.size());
    QUuid rootGuid;
    bool haveRoot = false;
    QJsonValue parameterWeb;
    for (int i = 0; i < ctx.document.size(); ++i) {
        const QJsonValue value = ctx.document.at(i);
        if (!value.isObject())
            continue;
        const QJsonObject entry = value.toObject();
        const QJsonValue guidValue = entry.value(QLatin1String("ObjectGuid"));
        if (!guidValue.isString())
            continue;
        const QUuid guid(ctx.text(guidValue));
        // One lookup: a GUID met before keeps its first entry.
        const int known = ctx.entries.size();
        int &index = ctx.entries[guid];
        if (ctx.entries.size() == known)
            continue;
        index = i;
        const auto web = entry.constFind(QLatin1String("ParameterWeb"));
        if (web != entry.constEnd())
            parameterWeb = web.value();
        if (entry.value(QLatin1String("RootObject")).toBool()) {
            rootGuid = guid;
            haveRoot = true;
        }
    }
    if (!haveRoot || rootGuid.isNull())
        return failWith(QStringLiteral("the document has no root object"));

    const int rootIndex = ctx.entries.value(rootGuid);
    const QJsonObject rootEntry = ctx.document.at(rootIndex).toObject();
    const SClassInfo *info = entryClass(rootEntry);
    if (!info)
        return failWith(QStringLiteral("the root object's class is unknown"));

    COXTObject *root = createForReader(info, rootGuid);
    ctx.states.resize(size_t(ctx.document.size()));
    ctx.states[size_t(rootIndex)] = {root, true, false};
    ctx.readProperties(root, rootEntry);
    if (ctx.failed) {
        ctx.deleteGraph(root);
        return failWith(ctx.error);
    }
    if (flags & ReadCallAfterDeserialize)
        root->afterDeserialize();
    if (COXTMessage *message = objectCast<COXTMessage>(root)) {
        if (rootEntry.contains(QLatin1String("ParameterWeb")) && parameterWeb.isString())
            message->setParameterWeb(ctx.text(parameterWeb));
    }
    return root;
}

COXTObject *readDocument(SJsonReadContext &ctx, const QJsonDocument &document, int flags, QString *error,
                         SJsonReadReport *report)
{
    COXTObject *root = readGraph(ctx, document, flags, error);
    if (report)
        report->droppedReferences = root ? ctx.droppedReferences : 0;
    return root;
}

} // namespace

COXTObject *objectFromJsonDocument(const QJsonDocument &document, int flags, QString *error, SJsonReadReport *report)
{
    SJsonReadContext ctx;
    return readDocument(ctx, document, flags, error, report);
}

COXTObject *objectFromJson(const QByteArray &bytes, int flags, QString *error, SJsonReadReport *report)
{
    // Long texts (a media chunk's bytes, say) are read straight from the
    // bytes; the parser walks the rest.
    SJsonReadContext ctx;
    QByteArray reduced;
    const bool cut = bytes.size() >= kDirectBytesThreshold && cutLongTexts(bytes, reduced, ctx.longTexts);
    QString parseError;
    const QJsonDocument document = parseJsonText(cut ? reduced : bytes, &parseError, kMaxJsonDocumentObjects);
    if (document.isNull()) {
        if (error)
            *error = parseError;
        return nullptr;
    }
    return readDocument(ctx, document, flags, error, report);
}

} // namespace OXTCore
