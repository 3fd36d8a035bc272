/*
 * Turns address, command and data into one link frame and recovers such frames from a byte stream
 * that may split or damage them. Encoding runs each byte through put, which sums and escapes it.
 * Reading goes the other way: feed only stores bytes, and takeFrame cuts a body between
 * delimiters, then has decode unescape and check it. Callers repeat takeFrame until it returns
 * false.
 */
#include "simframe.h"

namespace OXTSim {

namespace {

constexpr quint8 Start = 0xC0;
constexpr quint8 End = 0xC1;
constexpr quint8 Escape = 0xDB;

void put(QByteArray &out, quint8 &sum, quint8 byte)
{
    // The sum takes the byte before escaping, matching decode, which sums after unescaping.
    sum = quint8(sum + byte);
    if (byte == Start || byte == End || byte == Escape) {
        out.append(char(Escape));
        out.append(char(byte == Start ? 0xDC : byte == End ? 0xDE : 0xDD));
    } else {
        out.append(char(byte));
    }
}

QByteArray unescape(const QByteArray &body)
{
    QByteArray plain;
    for (int i = 0; i < body.size(); ++i) {
        const quint8 byte = quint8(body.at(i));
        // An escape in last place sees 0 here and is kept as a plain byte, as is one before an
        // unknown code.
        const quint8 next = i + 1 < body.size() ? quint8(body.at(i + 1)) : 0;
        if (byte == Escape && (next == 0xDC || next == 0xDD || next == 0xDE)) {
            plain.append(char(next == 0xDC ? Start : next == 0xDD ? Escape : End));
            ++i;
        } else {
            plain.append(char(byte));
        }
    }
    return plain;
}

} // namespace

QByteArray encodeSimFrame(quint32 address, bool longAddress, quint8 command, const QByteArray &data)
{
    QByteArray out(1, char(Start));
    quint8 sum = 0;
    if (longAddress || address > 0xFF) {
        put(out, sum, 0xFF);
        put(out, sum, 0xFF);
        for (int i = 0; i < 4; ++i)
            put(out, sum, quint8(address >> (8 * i)));
    } else {
        put(out, sum, quint8(address));
    }
    put(out, sum, command);
    for (const char byte : data)
        put(out, sum, quint8(byte));
    // The checksum makes the whole sum zero modulo 256: address 1, command 1 and no data sum to 2,
    // so it is FE and the frame is C0 01 01 FE C1. It still needs escaping.
    quint8 unused = 0;
    put(out, unused, quint8(-sum));
    out.append(char(End));
    return out;
}

void CSimFrameReader::feed(const QByteArray &bytes)
{
    m_pending.append(bytes);
}

bool CSimFrameReader::takeFrame(SSimFrame &frame)
{
    for (;;) {
        const int start = m_pending.indexOf(char(Start));
        if (start < 0) {
            m_pending.clear();
            return false;
        }
        m_pending.remove(0, start);
        // A second start before the end means the first frame was cut off.
        const int end = m_pending.indexOf(char(End));
        const int restart = m_pending.indexOf(char(Start), 1);
        if (restart > 0 && (end < 0 || restart < end)) {
            m_pending.remove(0, restart);
            continue;
        }
        // The unfinished frame stays in m_pending until a later feed brings its end.
        if (end < 0)
            return false;
        const QByteArray body = m_pending.mid(1, end - 1);
        m_pending.remove(0, end + 1);
        if (decode(body, frame))
            return true;
    }
}

bool CSimFrameReader::decode(const QByteArray &body, SSimFrame &frame)
{
    const QByteArray plain = unescape(body);
    quint8 sum = 0;
    for (const char byte : plain)
        sum = quint8(sum + quint8(byte));
    if (sum != 0 || plain.size() < 3)
        return false;
    // Eight bytes are the shortest long form: two FF, four of address, command and checksum.
    frame.longAddress = plain.size() >= 8 && quint8(plain.at(0)) == 0xFF && quint8(plain.at(1)) == 0xFF;
    int at = 1;
    if (frame.longAddress) {
        frame.address = 0;
        for (int i = 0; i < 4; ++i)
            frame.address |= quint32(quint8(plain.at(2 + i))) << (8 * i);
        at = 6;
    } else {
        frame.address = quint8(plain.at(0));
    }
    frame.command = quint8(plain.at(at));
    frame.data = plain.mid(at + 1, plain.size() - at - 2);
    return true;
}

} // namespace OXTSim
