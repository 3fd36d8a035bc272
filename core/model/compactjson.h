#pragma once

// Compact JSON text written straight from values, byte for byte as
// QJsonDocument::toJson(QJsonDocument::Compact) writes the same values held
// in a document: a graph's text is written without building the document
// first, most of whose time was spent making its values.

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QVector>

namespace OXTCore {

// A string: UTF-8 with '"', '\\' and the control characters escaped, and a
// UTF-16 unit no character is made of as "\uxxxx".
void appendJsonString(QByteArray &out, const QString &text);
// A string of characters that need no escape (base64, a GUID, digits).
void appendJsonPlainString(QByteArray &out, const QByteArray &text);
// A number as a document holds a double: a whole number below 2^64 in full,
// another one in its shortest form; "null" for one that is not finite.
void appendJsonNumber(QByteArray &out, double value);
inline void appendJsonInteger(QByteArray &out, qint32 value) { out.append(QByteArray::number(value)); }
inline void appendJsonBool(QByteArray &out, bool value) { out.append(value ? "true" : "false"); }
// Any value, through a document: for the few fields written by hand.
void appendJsonValue(QByteArray &out, const QJsonValue &value);

// One object of the text while its fields are written, each once its value
// is. It is written out as a QJsonObject keeps an object: its keys in order,
// a key written twice holding the value written last.
class CJsonEntryText
{
public:
    CJsonEntryText();
    // Appends the key's value to the returned text, until the next field.
    QByteArray &field(const QString &key);
    // Appends the object to out, and starts afresh.
    void writeTo(QByteArray &out);

private:
    struct SField
    {
        QString key;
        int from = 0;
        int to = 0;
    };

    void closeField();

    QByteArray m_values;
    QVector<SField> m_fields;
    QVector<int> m_order;
};

} // namespace OXTCore
