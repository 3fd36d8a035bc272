#pragma once

#include <QByteArray>

namespace OXTCore {

// Byte stuffing of the frames on our links, the managers' transport and the
// instruments' link alike: a frame runs from FrameStart to FrameEnd, and the
// three special bytes inside it are sent as FrameEscape and a code.
namespace ByteStuffing {

constexpr char FrameStart = char(0xC0);
constexpr char FrameEnd = char(0xC1);
constexpr char FrameEscape = char(0xDB);
constexpr char EscapedStart = char(0xDC);
constexpr char EscapedEscape = char(0xDD);
constexpr char EscapedEnd = char(0xDE);

inline bool needsEscape(char byte)
{
    return byte == FrameStart || byte == FrameEnd || byte == FrameEscape;
}

// The size of the escaped form of size bytes at data.
int escapedSize(const char *data, int size);
// Writes the escaped form of data at out; returns the position after it.
// out must hold escapedSize(data, size) bytes.
char *writeEscaped(char *out, const char *data, int size);
QByteArray escaped(const QByteArray &data);
// Appends one byte, escaped when it must be.
void appendEscaped(QByteArray &target, char byte);

// The byte an escape code stands for, or 0 with ok false for an unknown code.
char unescapedByte(char code, bool &ok);

// The bytes the escaped range stands for. An unknown sequence, or an escape as
// the last byte, stays as it is.
QByteArray unescaped(const char *data, int size);
// Writes them at out, which must hold size bytes; returns the position after them.
char *writeUnescaped(char *out, const char *data, int size);
inline QByteArray unescaped(const QByteArray &data)
{
    return unescaped(data.constData(), data.size());
}

} // namespace ByteStuffing

} // namespace OXTCore
