#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QtEndian>

class QTextCodec;

namespace OXTCore {

// Fields of the instruments' binary records and of their archive files:
// little-endian integers, the packed date and Windows-1251 texts. Positions
// are not checked: the caller has checked the size.

inline quint16 u16At(const QByteArray &bytes, int at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

inline quint32 u24At(const QByteArray &bytes, int at)
{
    return quint8(bytes.at(at)) | (quint8(bytes.at(at + 1)) << 8) | (quint32(quint8(bytes.at(at + 2))) << 16);
}

inline quint32 u32At(const QByteArray &bytes, int at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

// The instruments' 16-bit date: years since 2000 in the top seven bits, then
// the month in four and the day in five. Invalid when the word is no date.
inline QDate packedDate(quint16 word)
{
    return QDate(2000 + (word >> 9), (word >> 5) & 0x0F, word & 0x1F);
}

// The Windows-1251 codec, looked up once; null where Qt lacks it.
QTextCodec *windows1251Codec();
// Windows-1251 bytes as text (Latin-1 without the codec), and back.
QString fromWindows1251(const QByteArray &bytes);
QByteArray toWindows1251(const QString &text);
// A fixed-width text field, up to its first zero byte.
QString fromWindows1251UpToZero(const QByteArray &field);

} // namespace OXTCore
