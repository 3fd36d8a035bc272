#include "jsontext.h"

#include <QHash>
#include <QJsonParseError>
#include <QVector>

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
// closing quote. Escapes are decoded, so that "a" and "\u0061" are one key.
// False when the text ends inside it.
bool readString(const QByteArray &text, int &at, QString &value)
{
    value.clear();
    ++at;
    int plainStart = at;
    const int size = text.size();
    while (at < size) {
        const char c = text.at(at);
        if (c == '"') {
            value += QString::fromUtf8(text.constData() + plainStart, at - plainStart);
            ++at;
            return true;
        }
        if (c != '\\') {
            ++at;
            continue;
        }
        value += QString::fromUtf8(text.constData() + plainStart, at - plainStart);
        if (at + 1 >= size)
            return false;
        const char escaped = text.at(at + 1);
        at += 2;
        switch (escaped) {
        case 'b': value += QLatin1Char('\b'); break;
        case 'f': value += QLatin1Char('\f'); break;
        case 'n': value += QLatin1Char('\n'); break;
        case 'r': value += QLatin1Char('\r'); break;
        case 't': value += QLatin1Char('\t'); break;
        case 'u': {
            if (at + 4 > size)
                return false;
            int unit = 0;
            for (int i = 0; i < 4; ++i) {
                const int digit = hexValue(text.at(at + i));
                if (digit < 0)
                    return false;
                unit = unit * 16 + digit;
            }
            value += QChar(ushort(unit));
            at += 4;
            break;
        }
        default: value += QLatin1Char(escaped); break;
        }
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
    QString key;
    // Key -> whether its value was an array or an object.
    QHash<QString, bool> keys;
};

} // namespace

bool jsonRepeatsContainerKey(const QByteArray &text)
{
    QVector<SScanFrame> frames;
    // Set after a key's colon: the next value is that key's.
    bool valueOfKey = false;
    QString key;
    const int size = text.size();
    int at = 0;
    const auto valueStarts = [&](bool container) -> bool {
        if (!valueOfKey || frames.isEmpty())
            return false;
        valueOfKey = false;
        QHash<QString, bool> &keys = frames.last().keys;
        auto it = keys.find(key);
        if (it != keys.end())
            return it.value();
        keys.insert(key, container);
        return false;
    };
    while (at < size) {
        const char c = text.at(at);
        switch (c) {
        case '{':
        case '[':
            if (valueStarts(true))
                return true;
            if (frames.size() >= kMaxScannedDepth)
                return false;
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
            ++at;
            break;
        case ':':
            ++at;
            break;
        case '"': {
            QString value;
            if (!readString(text, at, value))
                return false;
            if (!frames.isEmpty() && frames.last().object && frames.last().expectKey) {
                frames.last().expectKey = false;
                key = value;
                valueOfKey = true;
            } else if (valueStarts(false)) {
                return true;
            }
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
                return true;
            do
                ++at;
            while (at < size && !endsWord(text.at(at)));
            break;
        }
    }
    return false;
}

QJsonDocument parseJsonText(const QByteArray &text, QString *error)
{
    if (jsonRepeatsContainerKey(text)) {
        if (error)
            *error = QStringLiteral("an object repeats a key whose first value is an array or an object");
        return QJsonDocument();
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
