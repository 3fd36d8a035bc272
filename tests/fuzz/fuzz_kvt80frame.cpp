// KVT-80 link frames as an instrument answers: every frame is taken out of
// the received bytes, and a built frame parses back to what was built.

#include "fuzzsupport.h"
#include "transport/kvt80frame.h"

using namespace OXTCore;

namespace {

// The first input byte picks a link address from this table, and the bytes after it are used
// twice: as a received stream, from which frames are taken until the parser finds no more, and as
// a payload that is framed and parsed back. The parser shortens the buffer it is given, and both
// checks rely on that.
const quint32 kAddresses[] = {1, 7, 254, Kvt80BroadcastAddress, 256, 0x12345678u, 0xFFFFFFFFu, 0};

quint32 addressOf(const QByteArray &input)
{
    // The modulo keeps the index inside the eight entries: byte 3 gives the broadcast address, and
    // byte 9 wraps round to 7.
    return input.isEmpty() ? 1 : kAddresses[quint8(input.at(0)) % (sizeof(kAddresses) / sizeof(kAddresses[0]))];
}

void parseAll(quint32 netAddress, QByteArray buffer, const QByteArray &input)
{
    QByteArray data;
    quint32 address = 0;
    quint8 command = 0;
    int frames = 0;
    int before = buffer.size();
    while (parseKvt80Frame(netAddress, buffer, data, address, command)) {
        // A frame that leaves the buffer as long as before could be found again forever, so this
        // check also guards the loop.
        if (buffer.size() >= before)
            OXTFuzz::fail("parsing a frame consumed nothing", input);
        before = buffer.size();
        if (++frames > input.size())
            OXTFuzz::fail("more frames than bytes", input);
    }
}

void checkRoundTrip(quint32 netAddress, const QByteArray &payload, const QByteArray &input)
{
    if (payload.isEmpty())
        return;
    QByteArray frame = buildKvt80Frame(netAddress, payload);
    // An empty frame means the builder gave nothing for this address and payload, which is not
    // counted as a failure.
    if (frame.isEmpty())
        return;
    if (frame.size() > Kvt80MaxFrameSize)
        OXTFuzz::fail("frame over the largest size", input);
    QByteArray data;
    quint32 address = 0;
    quint8 command = 0;
    if (!parseKvt80Frame(netAddress, frame, data, address, command))
        OXTFuzz::fail("built frame not parsed", input);
    // The first payload byte comes back as the command and the rest as data: 21 01 02 gives
    // command 0x21 and data 01 02.
    if (address != netAddress || command != quint8(payload.at(0)) || data != payload.mid(1) || !frame.isEmpty())
        OXTFuzz::fail("built frame parsed to something else", input);
}

} // namespace

void fuzzInitialize() {}

void fuzzOne(const QByteArray &input)
{
    const quint32 netAddress = addressOf(input);
    parseAll(netAddress, input.mid(1), input);
    checkRoundTrip(netAddress, input.mid(1, Kvt80MaxFrameSize), input);
}

QList<QByteArray> fuzzSeeds()
{
    QList<QByteArray> seeds;
    const QByteArray payload("\x21\x01\x02\xC0\xC1\xDB", 6);
    // The leading bytes 0, 3, 5 and 1 select address 1, broadcast, 0x12345678 and 7. The last seed
    // puts a frame cut to five bytes before a whole one.
    seeds << (QByteArray(1, char(0)) + buildKvt80Frame(1, payload))
          << (QByteArray(1, char(3)) + "\xC1" + buildKvt80Frame(7, payload) + buildKvt80Frame(9, payload))
          << (QByteArray(1, char(5)) + buildKvt80Frame(0x12345678u, QByteArray("\x10", 1)))
          << (QByteArray(1, char(1)) + buildKvt80Frame(7, payload).left(5) + buildKvt80Frame(7, payload));
    return seeds;
}
