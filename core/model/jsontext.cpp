#include "jsontext.h"

#include <QJsonParseError>

#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace OXTCore {

namespace {

// Qt's reader refuses deeper nesting; nothing below it needs scanning.
constexpr int kMaxScannedDepth = 1100;

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads the string that starts at text[at] == '"' and leaves at after its
// closing quote. With a value to fill, escapes are decoded to UTF-8, so that
// The four hex digits of a \u escape from from on.
bool readHexUnit(const char *data, int size, int from, ushort &unit)
{
    if (from + 4 > size)
        return false;
    unit = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = hexValue(data[from + i]);
        if (digit < 0)
            return false;
        unit = ushort(unit * 16 + digit);
    }
    return true;
}

// The escape whose backslash is at at: what it stands for, and at moved past
// it. False when the text ends inside it.
bool decodeEscape(const char *data, int size, int &at, QString &decoded)
{
    const char escaped = data[at + 1];
    at += 2;
    switch (escaped) {
    case 'b': decoded = QLatin1Char('\b'); break;
    case 'f': decoded = QLatin1Char('\f'); break;
    case 'n': decoded = QLatin1Char('\n'); break;
    case 'r': decoded = QLatin1Char('\r'); break;
    case 't': decoded = QLatin1Char('\t'); break;
    case 'u': {
        ushort unit = 0;
        if (!readHexUnit(data, size, at, unit))
            return false;
        at += 4;
        decoded = QChar(unit);
        // A pair of escapes spells one character outside the first plane,
        // the same as its four UTF-8 bytes written plainly.
        ushort low = 0;
        if (QChar::isHighSurrogate(unit) && at + 1 < size && data[at] == '\\' && data[at + 1] == 'u'
            && readHexUnit(data, size, at + 2, low) && QChar::isLowSurrogate(low)) {
            decoded += QChar(low);
            at += 6;
        }
        break;
    }
    default: decoded = QLatin1Char(escaped); break;
    }
    return true;
}

// "a" and "\u0061" are one key: a string without escapes is a view into the
// text, one with them is decoded into storage, which the view then shows.
// Without a value the string is only skipped. False when the text ends
// inside it.
bool readString(const QByteArray &text, int &at, std::string_view *value, std::string *storage)
{
    ++at;
    int plainStart = at;
    const int size = text.size();
    const char *data = text.constData();
    bool decoding = false;
    const auto takePlain = [&] {
        if (value)
            storage->append(data + plainStart, size_t(at - plainStart));
    };
    while (at < size) {
        // Straight to the next quote or escape.
        const char *found = jsonQuoteOrEscape(data + at, data + size);
        if (found == data + size)
            return false;
        if (*found == '"') {
            at = int(found - data);
            if (value) {
                // A key without escapes stays in the text, which outlives the scan.
                if (!decoding) {
                    *value = std::string_view(data + plainStart, size_t(at - plainStart));
                } else {
                    takePlain();
                    *value = *storage;
                }
            }
            ++at;
            return true;
        }
        at = int(found - data);
        if (value && !decoding) {
            storage->clear();
            decoding = true;
        }
        takePlain();
        if (at + 1 >= size)
            return false;
        QString decoded;
        if (!decodeEscape(data, size, at, decoded))
            return false;
        if (value) {
            const QByteArray utf8 = decoded.toUtf8();
            storage->append(utf8.constData(), size_t(utf8.size()));
        }
        plainStart = at;
    }
    return false;
}

// The bytes that end a number or a bare word, looked up rather than compared
// one by one: the scan passes every byte of a number through it.
struct SWordEnds
{
    bool ends[256] = {};
    constexpr SWordEnds()
    {
        for (const char c : {',', ']', '}', ':', '"', '{', '[', ' ', '\t', '\n', '\r'})
            ends[uchar(c)] = true;
    }
};
constexpr SWordEnds kWordEnds;

bool endsWord(char c)
{
    return kWordEnds.ends[uchar(c)];
}

// The keys of one object met so far whose value was an array or an object:
// only a repeat of one of them leaks. Most objects have a few; a set takes
// over past those, so that an object of many such keys stays linear.
class CContainerKeys
{
public:
    bool contains(std::string_view key) const
    {
        if (!m_set.empty())
            return m_set.count(key) != 0;
        return std::find(m_few.begin(), m_few.end(), key) != m_few.end();
    }
    // The key must outlive the scan (a view into the text, or into kept storage).
    void insert(std::string_view key)
    {
        if (m_set.empty() && m_few.size() < kFew) {
            m_few.push_back(key);
            return;
        }
        if (m_set.empty())
            m_set.insert(m_few.begin(), m_few.end());
        m_set.insert(key);
    }
    void clear()
    {
        m_few.clear();
        if (!m_set.empty())
            m_set.clear();
    }

private:
    static constexpr size_t kFew = 8;
    std::vector<std::string_view> m_few;
    std::unordered_set<std::string_view> m_set;
};

struct SScanFrame
{
    bool object = false;
    bool expectKey = false;
    CContainerKeys containerKeys;
};

enum class EScanResult { Clean, RepeatsContainerKey, TooManyEntries };

// One pass over the text, before any document exists: a repeated container
// key, and more than maxEntries elements in a top-level array (0: no bound),
// stop it at once.
class CJsonScan
{
public:
    CJsonScan(const QByteArray &text, int maxEntries)
        : m_text(text)
        , m_data(text.constData())
        , m_size(text.size())
        , m_maxEntries(maxEntries)
    {
    }

    EScanResult run();

private:
    // Each of these reads what starts at the scan's place; a result stops
    // the scan with it.
    std::optional<EScanResult> openContainer(bool object);
    void closeContainer();
    std::optional<EScanResult> separator();
    // A key of the object the scan is in, or a string value.
    std::optional<EScanResult> keyOrString();
    // A number, true, false or null.
    std::optional<EScanResult> word();
    // A value begins: true when it is the value of a key that repeats one
    // whose value was a container. A container's key is kept.
    bool valueStarts(bool container);
    SScanFrame *innermost() { return m_depth > 0 ? &m_frames[size_t(m_depth - 1)] : nullptr; }

    const QByteArray &m_text;
    const char *m_data;
    const int m_size;
    const int m_maxEntries;
    int m_at = 0;
    // Frames are kept for reuse as the scan goes in and out of containers.
    std::vector<SScanFrame> m_frames;
    int m_depth = 0;
    qint64 m_topLevelCommas = 0;
    // Set after a key's colon: the next value is that key's.
    bool m_valueOfKey = false;
    std::string_view m_key;
    // A key with escapes is decoded here; one kept as a container key is
    // copied into m_keptKeys, whose strings stay put as it grows.
    std::string m_decodedKey;
    std::deque<std::string> m_keptKeys;
};

EScanResult CJsonScan::run()
{
    while (m_at < m_size) {
        std::optional<EScanResult> stop;
        switch (m_data[m_at]) {
        case '{': stop = openContainer(true); break;
        case '[': stop = openContainer(false); break;
        case '}':
        case ']': closeContainer(); break;
        case ',': stop = separator(); break;
        case '"': stop = keyOrString(); break;
        case ':':
        case ' ':
        case '\t':
        case '\n':
        case '\r': ++m_at; break;
        default: stop = word(); break;
        }
        if (stop)
            return *stop;
    }
    return EScanResult::Clean;
}

bool CJsonScan::valueStarts(bool container)
{
    if (!m_valueOfKey || m_depth == 0)
        return false;
    m_valueOfKey = false;
    CContainerKeys &keys = innermost()->containerKeys;
    if (keys.contains(m_key))
        return true;
    if (container) {
        if (!m_decodedKey.empty() && m_key.data() == m_decodedKey.data()) {
            m_keptKeys.push_back(m_decodedKey);
            m_key = m_keptKeys.back();
        }
        keys.insert(m_key);
    }
    return false;
}

std::optional<EScanResult> CJsonScan::openContainer(bool object)
{
    if (valueStarts(true))
        return EScanResult::RepeatsContainerKey;
    if (m_depth >= kMaxScannedDepth)
        return EScanResult::Clean;
    if (size_t(m_depth) == m_frames.size())
        m_frames.emplace_back();
    SScanFrame &frame = m_frames[size_t(m_depth++)];
    frame.object = object;
    frame.expectKey = object;
    frame.containerKeys.clear();
    ++m_at;
    return std::nullopt;
}

void CJsonScan::closeContainer()
{
    if (m_depth > 0)
        --m_depth;
    ++m_at;
}

std::optional<EScanResult> CJsonScan::separator()
{
    SScanFrame *frame = innermost();
    if (frame && frame->object)
        frame->expectKey = true;
    else if (m_depth == 1 && m_maxEntries > 0 && ++m_topLevelCommas >= m_maxEntries)
        return EScanResult::TooManyEntries;
    ++m_at;
    return std::nullopt;
}

std::optional<EScanResult> CJsonScan::keyOrString()
{
    SScanFrame *frame = innermost();
    if (frame && frame->object && frame->expectKey) {
        if (!readString(m_text, m_at, &m_key, &m_decodedKey))
            return EScanResult::Clean;
        frame->expectKey = false;
        m_valueOfKey = true;
        return std::nullopt;
    }
    if (valueStarts(false))
        return EScanResult::RepeatsContainerKey;
    if (!readString(m_text, m_at, nullptr, nullptr))
        return EScanResult::Clean;
    return std::nullopt;
}

std::optional<EScanResult> CJsonScan::word()
{
    if (valueStarts(false))
        return EScanResult::RepeatsContainerKey;
    do
        ++m_at;
    while (m_at < m_size && !endsWord(m_data[m_at]));
    return std::nullopt;
}

EScanResult scanJsonText(const QByteArray &text, int maxEntries)
{
    return CJsonScan(text, maxEntries).run();
}

} // namespace

// Most strings of a graph are short (keys, GUIDs): sixteen bytes are looked
// at a time, without a library call per string.
const char *jsonQuoteOrEscape(const char *from, const char *end)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i escape = _mm_set1_epi8('\\');
    for (; end - from >= 16; from += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
        const int hits = _mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, escape)));
        if (hits)
            return from + __builtin_ctz(unsigned(hits));
    }
#endif
    for (; from < end; ++from) {
        if (*from == '"' || *from == '\\')
            return from;
    }
    return end;
}

bool jsonRepeatsContainerKey(const QByteArray &text)
{
    return scanJsonText(text, 0) == EScanResult::RepeatsContainerKey;
}

QJsonDocument parseJsonText(const QByteArray &text, QString *error, int maxEntries)
{
    switch (scanJsonText(text, maxEntries)) {
    case EScanResult::RepeatsContainerKey:
        if (error)
            *error = QStringLiteral("an object repeats a key whose first value is an array or an object");
        return QJsonDocument();
    case EScanResult::TooManyEntries:
        if (error)
            *error = QStringLiteral("the document holds more than %1 objects").arg(maxEntries);
        return QJsonDocument();
    case EScanResult::Clean:
        break;
    }
    QJsonParseError parseError;
    QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error)
            *error = parseError.errorString();
        return QJsonDocument();
    }
    return document;
}

} // namespace OXTCore
