// Transport frames as a peer sends them: the bytes go through a real
// conversation (cut into reads of varying size), and the frame forms are
// checked to round-trip.

#include <QTcpSocket>
#include <QtEndian>

#include "fuzzsupport.h"
#include "transport/interaction.h"

using namespace OXTCore;

namespace {

// A connected socket without a network: reads come from a buffer, writes are
// counted and dropped.
class CFeedSocket : public QTcpSocket
{
public:
    CFeedSocket()
    {
        setOpenMode(QIODevice::ReadWrite | QIODevice::Unbuffered);
        setSocketState(QAbstractSocket::ConnectedState);
    }
    ~CFeedSocket() override { setSocketState(QAbstractSocket::UnconnectedState); }

    void offer(const QByteArray &bytes) { m_pending += bytes; }
    qint64 bytesAvailable() const override { return m_pending.size() - m_readAt; }
    qint64 written() const { return m_written; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = qMin<qint64>(maxSize, m_pending.size() - m_readAt);
        memcpy(data, m_pending.constData() + m_readAt, size_t(count));
        m_readAt += int(count);
        return count;
    }
    qint64 writeData(const char *, qint64 size) override
    {
        m_written += size;
        return size;
    }

private:
    QByteArray m_pending;
    int m_readAt = 0;
    qint64 m_written = 0;
};

void checkFrameRoundTrip(quint32 id, const QByteArray &payload, const QByteArray &input)
{
    if (CInteraction::unescapeData(CInteraction::escapeData(payload)) != payload)
        OXTFuzz::fail("escape/unescape", input);
    CInteractionPacket packet;
    packet.id = id;
    packet.data = payload;
    const QByteArray frame = CInteraction::makeDataFrame(packet);
    if (frame.size() < 2 || frame.front() != CInteraction::FrameStart || frame.back() != CInteraction::FrameEnd)
        OXTFuzz::fail("frame bounds", input);
    const QByteArray inner = frame.mid(1, frame.size() - 2);
    if (inner.contains(CInteraction::FrameStart) || inner.contains(CInteraction::FrameEnd))
        OXTFuzz::fail("frame byte inside a frame", input);
    QByteArray body = CInteraction::unescapeData(inner);
    if (!CInteraction::checkAndRemoveCrc(body) || CInteraction::takeFrameKind(body) != CInteraction::FrameKind
        || CInteraction::takePacketId(body) != id || body != payload)
        OXTFuzz::fail("data frame decode", input);
}

// The bytes as one peer's stream: the first byte chooses the read size.
void feedConversation(const QByteArray &input)
{
    if (input.isEmpty())
        return;
    const int chunk = 1 + quint8(input.at(0)) * 4;
    const QByteArray stream = input.mid(1);
    CFeedSocket socket;
    CInteraction interaction(&socket);
    int received = 0;
    QObject::connect(&interaction, &CInteraction::signalCommandReceived, [&received](const QUuid &, const QByteArray &) {
        ++received;
    });
    // One packet in flight, so that acknowledgements in the input are matched too.
    interaction.slotSendCommand(QByteArrayLiteral("pending"));
    for (int at = 0; at < stream.size(); at += chunk) {
        socket.offer(stream.mid(at, chunk));
        interaction.slotReadComingData();
    }
    interaction.slotReadComingData();
}

} // namespace

void fuzzInitialize() {}

void fuzzOne(const QByteArray &input)
{
    feedConversation(input);
    const quint32 id = input.size() >= 4 ? qFromBigEndian<quint32>(input.constData()) : 0;
    checkFrameRoundTrip(id, input, input);
    // The input read as one frame body, whatever it holds.
    QByteArray body = CInteraction::unescapeData(input);
    if (CInteraction::checkAndRemoveCrc(body)) {
        CInteraction::takeFrameKind(body);
        CInteraction::takePacketId(body);
    }
}

QList<QByteArray> fuzzSeeds()
{
    QList<QByteArray> seeds;
    CInteractionPacket packet;
    packet.id = 2;
    packet.data = QByteArrayLiteral("{\"ClassName\":\"COXTMessage\"}");
    const QByteArray data = CInteraction::makeDataFrame(packet);
    const QByteArray ack = CInteraction::makeAckFrame(1);
    packet.id = 3;
    packet.data = QByteArray("\xC0\xC1\xDB\xDC\xDD\xDE", 6);
    const QByteArray escaped = CInteraction::makeDataFrame(packet);
    seeds << (QByteArray(1, char(0xFF)) + data) << (QByteArray(1, char(0)) + data + ack)
          << (QByteArray(1, char(1)) + ack + escaped + data) << (QByteArray(1, char(2)) + "noise" + data + data)
          << (QByteArray(1, char(3)) + data.left(data.size() / 2) + escaped);
    return seeds;
}
