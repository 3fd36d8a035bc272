/*
 * Builds and parses link frames whose last payload byte makes the 8-bit sum of all unescaped bytes
 * zero. Building passes address, payload and checksum through one helper that escapes and sums;
 * parsing cuts a frame from the caller's buffer, unescapes it, tests it and only then splits it.
 * Nothing is kept between calls: the caller appends received bytes and calls again.
 */
#include "kvt80frame.h"

#include "model/kernelinfo.h"

namespace OXTCore {

namespace {

bool usesLongAddress(quint32 netAddress)
{
    return netAddress > Kvt80BroadcastAddress;
}

void appendAddress(QByteArray &body, quint8 &sum, quint32 netAddress)
{
    if (!usesLongAddress(netAddress)) {
        appendKvt80StuffedByte(body, sum, quint8(netAddress));
        return;
    }
    // Two FF bytes mark the long form and the address follows low byte first: 0x12345678 goes as
    // FF FF 78 56 34 12, all six counted in the sum.
    appendKvt80StuffedByte(body, sum, 0xFF);
    appendKvt80StuffedByte(body, sum, 0xFF);
    for (int shift = 0; shift < 32; shift += 8)
        appendKvt80StuffedByte(body, sum, quint8(netAddress >> shift));
}

// Drops the tail of an older frame so that the first C0 leads the buffer.
void dropTailBeforeStart(QByteArray &buffer)
{
    for (;;) {
        const int start = buffer.indexOf(Kvt80FrameStart);
        const int end = buffer.indexOf(Kvt80FrameEnd);
        // Cuts only when an end byte precedes the first start: 12 C1 C0 05 becomes C0 05.
        if (start <= 0 || end < 0 || end > start)
            return;
        buffer.remove(0, start);
    }
}

QByteArray unstuffed(const QByteArray &body, quint8 &sum)
{
    const QByteArray result = ByteStuffing::unescaped(body);
    sum = 0;
    for (const char byte : result)
        sum = quint8(sum + quint8(byte));
    return result;
}

bool acceptable(quint32 netAddress, const QByteArray &payload, quint8 sum)
{
    if (!payload.isEmpty() && sum != 0)
        return false;
    // The shortest payload is address, command and checksum, 3 bytes, or 8 with the six-byte
    // address. split indexes without checks and relies on this, and an empty payload is refused
    // here too.
    if (payload.size() < (usesLongAddress(netAddress) ? 8 : 3))
        return false;
    return netAddress >= Kvt80BroadcastAddress || quint8(payload.at(0)) == netAddress;
}

// Splits an accepted payload into address, command and data.
void split(quint32 netAddress, QByteArray payload, QByteArray &data, quint32 &address, quint8 &command)
{
    if (usesLongAddress(netAddress)) {
        address = 0;
        for (int i = 0; i < 4; ++i)
            address |= quint32(quint8(payload.at(2 + i))) << (8 * i);
        payload.remove(0, 6);
    } else {
        address = quint8(payload.at(0));
        payload.remove(0, 1);
    }
    payload.chop(1);
    command = quint8(payload.at(0));
    data = payload.mid(1);
}

} // namespace

void appendKvt80StuffedByte(QByteArray &target, quint8 &sum, quint8 byte)
{
    sum = quint8(sum + byte);
    ByteStuffing::appendEscaped(target, char(byte));
}

QByteArray buildKvt80Frame(quint32 netAddress, const QByteArray &payload)
{
    QByteArray frame(1, Kvt80FrameStart);
    quint8 sum = 0;
    appendAddress(frame, sum, netAddress);
    for (const char byte : payload)
        appendKvt80StuffedByte(frame, sum, quint8(byte));
    // The checksum byte may itself need escaping but must not change the sum, hence the throwaway
    // one. For address 255 and command 01 the sum wraps to 0, so the checksum is 0.
    quint8 ignored = 0;
    appendKvt80StuffedByte(frame, ignored, quint8(0 - sum));
    frame.append(Kvt80FrameEnd);
    return frame.size() > Kvt80MaxFrameSize ? QByteArray() : frame;
}

QByteArray buildKvt80Frame(const COXTKVT80BaseKernelInfo &info, const QByteArray &payload)
{
    return buildKvt80Frame(info.netAddress(), payload);
}

bool parseKvt80Frame(quint32 netAddress, QByteArray &buffer, QByteArray &data, quint32 &address,
                     quint8 &command)
{
    for (;;) {
        dropTailBeforeStart(buffer);
        const int start = buffer.indexOf(Kvt80FrameStart);
        const int end = buffer.indexOf(Kvt80FrameEnd, start + 1);
        if (start < 0 || end < 0)
            return false;
        const QByteArray body = buffer.mid(start + 1, end - start - 1);
        // A frame is consumed before it is tested, so a rejected one cannot block those behind it.
        buffer.remove(0, end + 1);
        quint8 sum = 0;
        const QByteArray payload = unstuffed(body, sum);
        if (!acceptable(netAddress, payload, sum))
            continue;
        split(netAddress, payload, data, address, command);
        return true;
    }
}

bool parseKvt80Frame(const COXTKVT80BaseKernelInfo &info, QByteArray &buffer, QByteArray &data,
                     quint32 &address, quint8 &command)
{
    return parseKvt80Frame(info.netAddress(), buffer, data, address, command);
}

} // namespace OXTCore
