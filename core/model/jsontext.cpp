#include "jsontext.h"

#include <QSet>
#include <QJsonParseError>
#include <QVector>

#include <cstring>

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
// "a" and "\u0061" are one key; without one the string is only skipped.
// False when the text ends inside it.
bool readString(const QByteArray &text, int &at, QByteArray *value)
{
    if (value)
        value->clear();
    ++at;
    int plainStart = at;
    const int size = text.size();
    const char *data = text.constData();
    const auto takePlain = [&] {
        if (value)
            value->append(data + plainStart, at - plainStart);
    };
    const auto readUnit = [&](int from, ushort &unit) {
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
    };
    while (at < size) {
        // Straight to the next quote or escape.
        const char *quote = static_cast<const char *>(std::memchr(data + at, '"', size_t(size - at)));
        const int end = quote ? int(quote - data) : size;
        const char *escape = static_cast<const char *>(std::memchr(data + at, '\\', size_t(end - at)));
        if (!escape) {
            if (!quote)
                return false;
            at = end;
            // A key without escapes stays in the text, which outlives the scan.
            if (value && value->isEmpty())
                *value = QByteArray::fromRawData(data + plainStart, at - plainStart);
            else
                takePlain();
            ++at;
            return true;
        }
        at = int(escape - data);
        takePlain();
        if (at + 1 >= size)
            return false;
        const char escaped = data[at + 1];
        at += 2;
        QString decoded;
        switch (escaped) {
        case 'b': decoded = QLatin1Char('\b'); break;
        case 'f': decoded = QLatin1Char('\f'); break;
        case 'n': decoded = QLatin1Char('\n'); break;
        case 'r': decoded = QLatin1Char('\r'); break;
        case 't': decoded = QLatin1Char('\t'); break;
        case 'u': {
            ushort unit = 0;
            if (!readUnit(at, unit))
                return false;
            at += 4;
            decoded = QChar(unit);
            // A pair of escapes spells one character outside the first plane,
            // the same as its four UTF-8 bytes written plainly.
            ushort low = 0;
            if (QChar::isHighSurrogate(unit) && at + 1 < size && data[at] == '\\' && data[at + 1] == 'u'
                && readUnit(at + 2, low) && QChar::isLowSurrogate(low)) {
                decoded += QChar(low);
                at += 6;
            }
            break;
        }
        default: decoded = QLatin1Char(escaped); break;
        }
        if (value)
            value->append(decoded.toUtf8());
        plainStart = at;
    }
    return false;
}

bool endsWord(char c)
{
    return c == ',' || c == ']' || c == '}' || c == ':' || c == '"' || c == '{' || c == '[' || c == ' '
        || c == '\t' || c == '\n' || c == '\r';
}

struct SScanFrame
{
    bool object = false;
    bool expectKey = false;
    // The keys met so far whose value was an array or an object: only a
    // repeat of one of them leaks.
    QSet<QByteArray> containerKeys;
};

enum class EScanResult { Clean, RepeatsContainerKey, TooManyEntries };

// One pass over the text, before any document exists: a repeated container
// key, and more than maxEntries elements in a top-level array (0: no bound),
// stop it at once.
EScanResult scanJsonText(const QByteArray &text, int maxEntries)
{
    QVector<SScanFrame> frames;
    qint64 topLevelCommas = 0;
    // Set after a key's colon: the next value is that key's.
    bool valueOfKey = false;
    QByteArray key;
    const int size = text.size();
    int at = 0;
    const auto valueStarts = [&](bool container) -> bool {
        if (!valueOfKey || frames.isEmpty())
            return false;
        valueOfKey = false;
        QSet<QByteArray> &keys = frames.last().containerKeys;
        if (!keys.isEmpty() && keys.contains(key))
            return true;
        if (container)
            keys.insert(key);
        return false;
    };
    while (at < size) {
        const char c = text.at(at);
        switch (c) {
        case '{':
        case '[':
            if (valueStarts(true))
                return EScanResult::RepeatsContainerKey;
            if (frames.size() >= kMaxScannedDepth)
                return EScanResult::Clean;
            frames.append(SScanFrame());
            frames.last().object = c == '{';
            frames.last().expectKey = c == '{';
            ++at;
            break;
        case '}':
        case ']':
            if (!frames.isEmpty())
                frames.removeLast();
            ++at;
            break;
        case ',':
            if (!frames.isEmpty() && frames.last().object)
                frames.last().expectKey = true;
            else if (frames.size() == 1 && maxEntries > 0 && ++topLevelCommas >= maxEntries)
                return EScanResult::TooManyEntries;
            ++at;
            break;
        case ':':
            ++at;
            break;
        case '"': {
            if (!frames.isEmpty() && frames.last().object && frames.last().expectKey) {
                if (!readString(text, at, &key))
                    return EScanResult::Clean;
                frames.last().expectKey = false;
                valueOfKey = true;
                break;
            }
            if (valueStarts(false))
                return EScanResult::RepeatsContainerKey;
            if (!readString(text, at, nullptr))
                return EScanResult::Clean;
            break;
        }
        case ' ':
        case '\t':
        case '\n':
        case '\r':
            ++at;
            break;
        default:
            // A number, true, false or null.
            if (valueStarts(false))
                return EScanResult::RepeatsContainerKey;
            do
                ++at;
            while (at < size && !endsWord(text.at(at)));
            break;
        }
    }
    return EScanResult::Clean;
}

} // namespace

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
