#include "bytestuffing.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstring>

#include <QtGlobal>

namespace OXTCore {

namespace ByteStuffing {

namespace {

#if defined(__SSE2__)
// The bytes of 16 that are 0xC0, 0xC1 or 0xDB, one bit each.
int specialMask16(const char *data)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data));
    const __m128i start = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(FrameStart));
    const __m128i end = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(FrameEnd));
    const __m128i escape = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(FrameEscape));
    return _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(start, end), escape));
}
#else
// The same, 8 bytes at a time: the high bit of each special byte.
quint64 specialBytes(const char *data)
{
    quint64 word;
    memcpy(&word, data, sizeof word);
    constexpr quint64 ones = 0x0101010101010101ULL;
    constexpr quint64 highs = 0x8080808080808080ULL;
    const quint64 startOrEnd = (word & 0xFEFEFEFEFEFEFEFEULL) ^ 0xC0C0C0C0C0C0C0C0ULL;
    const quint64 escape = word ^ 0xDBDBDBDBDBDBDBDBULL;
    return (((startOrEnd - ones) & ~startOrEnd) | ((escape - ones) & ~escape)) & highs;
}
#endif

// The position of the first byte that needs escaping, or size. Ordinary
// bytes are passed over many at a time.
int nextSpecial(const char *data, int size)
{
    int i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= size; i += 16) {
        if (const int mask = specialMask16(data + i))
            return i + __builtin_ctz(unsigned(mask));
    }
#else
    for (; i + 8 <= size; i += 8) {
        if (specialBytes(data + i))
            break;
    }
#endif
    while (i < size && !needsEscape(data[i]))
        ++i;
    return i;
}

// Long runs copied sixteen bytes at a time: the C library's copy of this
// system turns slow (ten times and more) on some processors for a
// destination that is not 32-byte aligned, as the data of a QByteArray is.
void copyRun(char *out, const char *data, int size)
{
#if defined(__SSE2__)
    constexpr int kLongRun = 1024;
    if (size >= kLongRun) {
        int i = 0;
        for (; i + 64 <= size; i += 64) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i + 16));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i + 32));
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i + 48));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), a);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i + 16), b);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i + 32), c);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i + 48), d);
        }
        memcpy(out + i, data + i, size_t(size - i));
        return;
    }
#endif
    memcpy(out, data, size_t(size));
}

char escapeCode(char byte)
{
    if (byte == FrameStart)
        return EscapedStart;
    if (byte == FrameEscape)
        return EscapedEscape;
    return EscapedEnd;
}

// The byte an escape code stands for, or 0 with ok false for an unknown one.
inline char decodedByte(char code, bool &ok)
{
    ok = true;
    if (code == EscapedStart)
        return FrameStart;
    if (code == EscapedEscape)
        return FrameEscape;
    if (code == EscapedEnd)
        return FrameEnd;
    ok = false;
    return 0;
}

} // namespace

char unescapedByte(char code, bool &ok)
{
    return decodedByte(code, ok);
}

int escapedSize(const char *data, int size)
{
    int result = size;
    int i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= size; i += 16) {
        // Special bytes are rare in real payloads; count them only when present.
        if (unsigned mask = unsigned(specialMask16(data + i))) {
            for (; mask; mask &= mask - 1)
                ++result;
        }
    }
#endif
    for (; i < size; ++i)
        result += needsEscape(data[i]) ? 1 : 0;
    return result;
}

// Runs of ordinary bytes are copied whole, so dense and sparse payloads both
// stay cheap.
char *writeEscaped(char *out, const char *data, int size)
{
    int i = 0;
    while (i < size) {
        const int run = nextSpecial(data + i, size - i);
        if (run > 0) {
            copyRun(out, data + i, run);
            out += run;
            i += run;
            continue;
        }
        // Special bytes that follow one another are escaped without a
        // search for the next one after each.
        do {
            *out++ = FrameEscape;
            *out++ = escapeCode(data[i]);
            ++i;
        } while (i < size && needsEscape(data[i]));
    }
    return out;
}

QByteArray escaped(const QByteArray &data)
{
    QByteArray result(escapedSize(data.constData(), data.size()), Qt::Uninitialized);
    writeEscaped(result.data(), data.constData(), data.size());
    return result;
}

void appendEscaped(QByteArray &target, char byte)
{
    if (needsEscape(byte))
        target.append(FrameEscape).append(escapeCode(byte));
    else
        target.append(byte);
}

QByteArray unescaped(const char *data, int size)
{
    QByteArray result(size, Qt::Uninitialized);
    result.resize(int(writeUnescaped(result.data(), data, size) - result.constData()));
    return result;
}

char *writeUnescaped(char *out, const char *data, int size)
{
    const char *end = data + size;
    while (data < end) {
        if (*data != FrameEscape) {
            const void *found = memchr(data, quint8(FrameEscape), size_t(end - data));
            const char *escape = found ? static_cast<const char *>(found) : end;
            copyRun(out, data, int(escape - data));
            out += escape - data;
            data = escape;
            continue;
        }
        // Escapes that follow one another are read without a search after each.
        do {
            bool known = false;
            const char byte = data + 1 < end ? decodedByte(data[1], known) : 0;
            *out++ = known ? byte : *data;
            data += known ? 2 : 1;
        } while (data < end && *data == FrameEscape);
    }
    return out;
}

} // namespace ByteStuffing

} // namespace OXTCore
