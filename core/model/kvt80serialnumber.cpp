/*
 * Converts an instrument's identity between four 16-bit words and its byte, integer and hex forms.
 * toByteArray sets the word order, and the integer and hex forms are built from its result, so
 * they follow any change made there. fromByteArray is the reverse and keeps its own table of the
 * order, which has to match.
 */
#include "kvt80serialnumber.h"

#include "properties.h"

namespace OXTCore {

namespace {

// The low byte is kept: 0x1234 with 0xAB gives 0xAB34.
quint16 withHighByte(quint16 word, quint8 byte)
{
    return quint16((word & 0x00FF) | (quint16(byte) << 8));
}

// The high byte is kept: 0x1234 with 0xAB gives 0x12AB.
quint16 withLowByte(quint16 word, quint8 byte)
{
    return quint16((word & 0xFF00) | byte);
}

void appendBigEndian(QByteArray &bytes, quint16 word)
{
    bytes.append(char(word >> 8));
    bytes.append(char(word & 0xFF));
}

} // namespace

COXTKVT80SerialNumber::~COXTKVT80SerialNumber()
{
    deleteOwnedProperties(ClassID);
}

bool COXTKVT80SerialNumber::operator==(const COXTKVT80SerialNumber &other) const
{
    return m_model == other.m_model && m_number == other.m_number && m_release == other.m_release
           && m_serial == other.m_serial;
}

QByteArray COXTKVT80SerialNumber::toByteArray() const
{
    QByteArray bytes;
    bytes.reserve(8);
    appendBigEndian(bytes, m_serial);
    appendBigEndian(bytes, m_release);
    appendBigEndian(bytes, m_number);
    appendBigEndian(bytes, m_model);
    return bytes;
}

// Bytes are merged into the present words, so a short array changes only the front of the
// identity. Three bytes set the whole Serial and the high byte of Release; an empty array changes
// nothing, and bytes after the eighth are ignored.
void COXTKVT80SerialNumber::fromByteArray(const QByteArray &bytes)
{
    // Same order as the appends in toByteArray; if the two differ, a round trip swaps words.
    quint16 *words[4] = {&m_serial, &m_release, &m_number, &m_model};
    const int count = qMin(bytes.size(), 8);
    for (int i = 0; i < count; ++i) {
        quint16 &word = *words[i / 2];
        const quint8 byte = quint8(bytes.at(i));
        word = (i % 2 == 0) ? withHighByte(word, byte) : withLowByte(word, byte);
    }
}

// Serial ends up in the top 16 bits and Model in the lowest: Serial 1 with the other words 0 gives
// 0x0001000000000000.
quint64 COXTKVT80SerialNumber::toUInt64() const
{
    quint64 value = 0;
    const QByteArray bytes = toByteArray();
    // The cast to quint8 matters where char is signed: a byte 0xFF would otherwise widen to all
    // ones and overwrite the bytes already shifted in.
    for (char byte : bytes)
        value = (value << 8) | quint8(byte);
    return value;
}

QString COXTKVT80SerialNumber::toHex() const
{
    return QString::fromLatin1(toByteArray().toHex());
}

QString COXTKVT80SerialNumber::toUpperHex() const
{
    return toHex().toUpper();
}

// Copies the identity alone, so this object keeps its own ObjectGuid.
void COXTKVT80SerialNumber::copyWordsFrom(const COXTKVT80SerialNumber &other)
{
    m_model = other.m_model;
    m_number = other.m_number;
    m_release = other.m_release;
    m_serial = other.m_serial;
}

void COXTKVT80SerialNumber::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTKVT80SerialNumber>("COXTKVT80SerialNumber");
    addProperty(info, "Model", ModelPropertyId, &COXTKVT80SerialNumber::m_model, EChange::Yes);
    addProperty(info, "Number", NumberPropertyId, &COXTKVT80SerialNumber::m_number, EChange::Yes);
    addProperty(info, "Release", ReleasePropertyId, &COXTKVT80SerialNumber::m_release, EChange::Yes);
    addProperty(info, "Serial", SerialPropertyId, &COXTKVT80SerialNumber::m_serial, EChange::Yes);
    registerClassInfo(info);
}

OXT_REGISTER_CLASS(COXTKVT80SerialNumber)

} // namespace OXTCore
