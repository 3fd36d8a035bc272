/*
 * Builds compact JSON by appending straight to a byte array the caller passes in. The value
 * functions each append one value and no separator around it. An object goes through
 * CJsonEntryText: field() opens a key and hands out the shared value buffer, the caller appends
 * one value there, and writeTo() adds braces, colons and commas. Since every field shares that
 * buffer and is known only by its offsets, a value must be finished before the next field() call.
 */
#include "compactjson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace OXTCore {

namespace {

const char kHexDigits[] = "0123456789abcdef";

void appendUnitEscape(QByteArray &out, ushort unit)
{
    const char escape[6] = {'\\', 'u', kHexDigits[(unit >> 12) & 0xF], kHexDigits[(unit >> 8) & 0xF],
                            kHexDigits[(unit >> 4) & 0xF], kHexDigits[unit & 0xF]};
    // The array has no closing zero, so the length has to be passed.
    out.append(escape, 6);
}

void appendAscii(QByteArray &out, ushort unit)
{
    if (unit >= 0x20 && unit != '"' && unit != '\\') {
        out.append(char(unit));
        return;
    }
    switch (unit) {
    case '"':
        out.append("\\\"", 2);
        return;
    case '\\':
        out.append("\\\\", 2);
        return;
    case '\b':
        out.append("\\b", 2);
        return;
    case '\f':
        out.append("\\f", 2);
        return;
    case '\n':
        out.append("\\n", 2);
        return;
    case '\r':
        out.append("\\r", 2);
        return;
    case '\t':
        out.append("\\t", 2);
        return;
    default:
        appendUnitEscape(out, unit);
        return;
    }
}

} // namespace

void appendJsonString(QByteArray &out, const QString &text)
{
    out.reserve(out.size() + text.size() + 2);
    out.append('"');
    const ushort *unit = reinterpret_cast<const ushort *>(text.constData());
    const ushort *const end = unit + text.size();
    while (unit < end) {
        // A run of plain ASCII goes as it is.
        const ushort *run = unit;
        while (run < end && *run >= 0x20 && *run < 0x80 && *run != '"' && *run != '\\')
            ++run;
        if (run > unit) {
            const int length = int(run - unit);
            const int at = out.size();
            // The pointer is taken after the resize, which may move the buffer.
            out.resize(at + length);
            char *to = out.data() + at;
            for (int i = 0; i < length; ++i)
                to[i] = char(unit[i]);
            unit = run;
            continue;
        }
        const ushort c = *unit++;
        if (c < 0x80) {
            appendAscii(out, c);
        } else if (c < 0x800) {
            // Two UTF-8 bytes: U+00E9 gives C3 A9.
            out.append(char(0xC0 | (c >> 6)));
            out.append(char(0x80 | (c & 0x3F)));
        } else if (!QChar::isSurrogate(c)) {
            // Three UTF-8 bytes: U+20AC gives E2 82 AC.
            out.append(char(0xE0 | (c >> 12)));
            out.append(char(0x80 | ((c >> 6) & 0x3F)));
            out.append(char(0x80 | (c & 0x3F)));
        } else if (QChar::isHighSurrogate(c) && unit < end && QChar::isLowSurrogate(*unit)) {
            // Two units become one code point and four bytes: D83D DE00 is U+1F600, written F0 9F
            // 98 80. The low half is consumed here, so the loop does not meet it again alone.
            const uint code = QChar::surrogateToUcs4(c, *unit++);
            out.append(char(0xF0 | (code >> 18)));
            out.append(char(0x80 | ((code >> 12) & 0x3F)));
            out.append(char(0x80 | ((code >> 6) & 0x3F)));
            out.append(char(0x80 | (code & 0x3F)));
        } else {
            // Half of a pair alone is no character.
            appendUnitEscape(out, c);
        }
    }
    out.append('"');
}

void appendJsonPlainString(QByteArray &out, const QByteArray &text)
{
    out.append('"');
    out.append(text);
    out.append('"');
}

void appendJsonNumber(QByteArray &out, double value)
{
    if (!std::isfinite(value)) {
        out.append("null", 4);
        return;
    }
    // A whole number a double holds exactly is written as an integer (-0 as
    // 0); a larger whole number below 2^64 in full, from its shortest
    // digits; any other number in its shortest form.
    if (value == std::floor(value) && std::fabs(value) < 18446744073709551616.0) {
        // Up to 2^53 the cast to qint64 is exact and loses the sign of -0. Above it the 'f' format
        // avoids an exponent: 1e19 is written as 1 and nineteen zeros, while 1e20 is past the
        // limit and becomes 1e+20.
        if (std::fabs(value) <= 9007199254740992.0)
            out.append(QByteArray::number(qint64(value)));
        else
            out.append(QByteArray::number(value, 'f', QLocale::FloatingPointShortest));
        return;
    }
    out.append(QByteArray::number(value, 'g', QLocale::FloatingPointShortest));
}

void appendJsonValue(QByteArray &out, const QJsonValue &value)
{
    // A document's root must be an array or an object, so the value is wrapped in an array and the
    // two brackets are cut off again: of "[true]" four bytes are copied.
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    out.append(text.constData() + 1, text.size() - 2);
}

CJsonEntryText::CJsonEntryText()
{
    m_values.reserve(1024);
}

QByteArray &CJsonEntryText::field(const QString &key)
{
    closeField();
    // An end of -1 marks the field as still open; closeField() fills it in.
    m_fields.append({key, m_values.size(), -1});
    return m_values;
}

// Does nothing when there is no field or the last one is already closed, so both field() and
// writeTo() can call it freely.
void CJsonEntryText::closeField()
{
    if (!m_fields.isEmpty() && m_fields.last().to < 0)
        m_fields.last().to = m_values.size();
}

void CJsonEntryText::writeTo(QByteArray &out)
{
    closeField();
    m_order.resize(m_fields.size());
    for (int i = 0; i < m_order.size(); ++i)
        m_order[i] = i;
    // Few fields: kept in order as they come, a later one of a key after
    // the earlier.
    for (int i = 1; i < m_order.size(); ++i) {
        // Only indexes are moved. The strict comparison keeps equal keys in writing order: keys b,
        // a, b give the order 1, 0, 2.
        const int moved = m_order.at(i);
        int j = i;
        while (j > 0 && m_fields.at(moved).key < m_fields.at(m_order.at(j - 1)).key) {
            m_order[j] = m_order.at(j - 1);
            --j;
        }
        m_order[j] = moved;
    }
    out.append('{');
    bool first = true;
    for (int i = 0; i < m_order.size(); ++i) {
        const SField &field = m_fields.at(m_order.at(i));
        // Equal keys are neighbours after the sort, so skipping all but the last of them keeps the
        // value written last.
        if (i + 1 < m_order.size() && m_fields.at(m_order.at(i + 1)).key == field.key)
            continue;
        // The index cannot tell whether a comma is due, as the first entries may have been
        // skipped.
        if (!first)
            out.append(',');
        first = false;
        appendJsonString(out, field.key);
        out.append(':');
        out.append(m_values.constData() + field.from, field.to - field.from);
    }
    out.append('}');
    // The room stays for the next object.
    m_values.resize(0);
    m_fields.resize(0);
}

} // namespace OXTCore
