// Transport on loopback: round trips of 1 KB messages and MB/s of
// 102 400-byte packets between two conversations, each next to a raw
// QTcpSocket stop-and-wait ping-pong of the same sizes, in the same run.
// A conversation's round trip is a packet and its acknowledgement; the raw
// counterpart answers each message with as many bytes as an acknowledgement.
// A request answered by a 1 KB packet (four frames against the raw two) is
// shown as well. Each ratio is taken over alternating pairs of runs. Also: cutting 10 000 frames out of one read, and frame
// encoding and decoding of a payload that needs every byte escaped.
//
// Usage: bench_transport [round trips] [packets]

#include "benchmemory.h"
#include "rawpingpong.h"
#include "platform/allocator.h"
#include "transport/interaction.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <QVector>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace OXTCore;
using namespace OXTBench;

namespace {

constexpr int kMessageSize = 1024;
constexpr int kPacketSize = 102400;
constexpr int kRawAckSize = 12;  // as large as an acknowledgement frame

// ---------------------------------------------------------------- conversations

// The near end sends, the far end answers with the answer size (0: the
// acknowledgement alone); the next send follows each answer.
double conversationRun(int rounds, int sendSize, int answerSize)
{
    SPair pair = connectedPair();
    auto *far = new CInteraction(pair.far);
    QObject::connect(far, &CInteraction::signalCommandReceived, far,
                     [far, answerSize](const QUuid &, const QByteArray &) {
                         if (answerSize > 0)
                             far->sendCommand(QByteArray(answerSize, 'b'));
                     });
    CInteraction near(pair.near);
    CFarEnd farEnd(far, pair.far);

    const QByteArray payload(sendSize, 'a');
    QEventLoop loop;
    int done = 0;
    if (answerSize > 0) {
        QObject::connect(&near, &CInteraction::signalCommandReceived, &loop, [&](const QUuid &, const QByteArray &) {
            if (++done >= rounds)
                loop.quit();
            else
                near.sendCommand(payload);
        });
    } else {
        // Stop-and-wait: queued packets leave one per acknowledgement.
        // A conversation that was cut ends the run too, with a word, instead
        // of leaving it waiting for ever.
        QObject::connect(&near, &CInteraction::signalInteractionError, &loop, [&](const QString &error) {
            std::fprintf(stderr, "conversation cut: %s\n", qPrintable(error));
            loop.quit();
        });
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if ((!near.hasPendingPacket() && near.queuedPacketCount() == 0)
                || pair.near->state() != QAbstractSocket::ConnectedState)
                loop.quit();
        });
        poll.start(1);
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < rounds; ++i)
            near.sendCommand(payload);
        loop.exec();
        const double elapsed = seconds(clock);
        delete pair.near;
        return elapsed;
    }
    QElapsedTimer clock;
    clock.start();
    near.sendCommand(payload);
    loop.exec();
    const double elapsed = seconds(clock);
    delete pair.near;
    return elapsed;
}

// ---------------------------------------------------------------- in one read

double manyFramesInOneRead(int count)
{
    SPair pair = connectedPair();
    CInteraction receiver(pair.near);
    int delivered = 0;
    QEventLoop loop;
    QObject::connect(&receiver, &CInteraction::signalCommandReceived, &loop, [&](const QUuid &, const QByteArray &) {
        if (++delivered == count)
            loop.quit();
    });
    QByteArray burst;
    for (int i = 1; i <= count; ++i) {
        CInteractionPacket packet;
        packet.id = quint32(i);
        packet.data = QByteArray(64, 'p');
        burst += CInteraction::makeDataFrame(packet);
    }
    // The acknowledgements are read and thrown away by the sender's side.
    QObject::connect(pair.far, &QIODevice::readyRead, pair.far, [&] { pair.far->readAll(); });
    QElapsedTimer clock;
    clock.start();
    pair.far->write(burst);
    loop.exec();
    const double elapsed = seconds(clock);
    delete pair.far;
    delete pair.near;
    return elapsed;
}

void worstCaseEscaping()
{
    CInteractionPacket packet;
    packet.id = 0xC0C0C0C0;
    packet.data = QByteArray(kPacketSize, char(0xC0));
    const int rounds = 200;
    QElapsedTimer clock;
    clock.start();
    qint64 sizes = 0;
    for (int i = 0; i < rounds; ++i) {
        const QByteArray frame = CInteraction::makeDataFrame(packet);
        QByteArray body = CInteraction::unescapeData(frame.mid(1, frame.size() - 2));
        sizes += frame.size() + (CInteraction::checkAndRemoveCrc(body) ? 0 : 1);
    }
    const double elapsed = seconds(clock);
    std::printf("worst-case escaping: %d-byte payload of 0xC0 -> %lld-byte frame; encode+decode %.1f MB/s\n",
                kPacketSize, sizes / rounds, double(kPacketSize) * rounds / elapsed / 1e6);
}

constexpr int kPairs = 7;

double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

void report(const char *what, double conversation, double raw, const char *unit, QVector<double> ratios)
{
    std::sort(ratios.begin(), ratios.end());
    std::printf("%-34s conversation %10.1f %s   raw ping-pong %10.1f %s   ratio of pairs %.2f / %.2f / %.2f "
                "(min / median / max of %d)\n",
                what, conversation, unit, raw, unit, ratios.first(), median(ratios), ratios.last(),
                int(ratios.size()));
}

} // namespace

int main(int argc, char **argv)
{
    // Both ends run here, with the programs' allocator settings.
    OXTPlatform::tuneAllocator();
    QCoreApplication app(argc, argv);
    QTemporaryDir logs;
    qputenv("OXT_DATA_DIR", logs.path().toUtf8());
    qputenv("OXT_PUBLIC_DOCS", logs.path().toUtf8());
    const int rounds = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
    const int packets = argc > 2 ? QByteArray(argv[2]).toInt() : 2000;

    // Warm-up, so that both sides start from the same state of the machine.
    conversationRun(500, kMessageSize, kMessageSize);
    rawRun(500, kMessageSize, kMessageSize);

    // Each figure comes from pairs of runs, the conversation and its raw
    // counterpart one after the other (the first of a pair alternating), so
    // that a busy machine weighs on both sides of each ratio alike. The rates
    // are the medians of each side; the ratio is that of each pair, as
    // min / median / max over the pairs.
    auto pairs = [](const char *what, double amount, const char *unit, const std::function<double()> &conversation,
                    const std::function<double()> &raw) {
        QVector<double> conversationRates;
        QVector<double> rawRates;
        QVector<double> ratios;
        for (int i = 0; i < kPairs; ++i) {
            double c = 0;
            double r = 0;
            if (i % 2 == 0) {
                c = conversation();
                r = raw();
            } else {
                r = raw();
                c = conversation();
            }
            conversationRates.append(amount / c);
            rawRates.append(amount / r);
            ratios.append(r / c);
        }
        report(what, median(conversationRates), median(rawRates), unit, ratios);
    };
    pairs("round trips/s, 1 KB packets:", rounds, "/s  ", [&] { return conversationRun(rounds, kMessageSize, 0); },
          [&] { return rawRun(rounds, kMessageSize, kRawAckSize); });
    pairs("1 KB request, 1 KB answer, /s:", rounds, "/s  ",
          [&] { return conversationRun(rounds, kMessageSize, kMessageSize); },
          [&] { return rawRun(rounds, kMessageSize, kMessageSize); });
    pairs("102 400-byte packets, MB/s:", double(packets) * kPacketSize / 1e6, "MB/s",
          [&] { return conversationRun(packets, kPacketSize, 0); },
          [&] { return rawRun(packets, kPacketSize, kRawAckSize); });

    const int burst = 10000;
    const double burstTime = manyFramesInOneRead(burst);
    std::printf("%d frames of 64 bytes in one write: %.1f ms (%.0f frames/s, each acknowledged)\n", burst,
                burstTime * 1e3, burst / burstTime);
    worstCaseEscaping();
    OXTBench::printPeakResident();
    return 0;
}
