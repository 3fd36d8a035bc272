#include "eventwait.h"
#include "hangbound.h"
#include "loopback.h"

#include "model/corefunctions.h"
#include "transport/interaction.h"

#include <QElapsedTimer>
#include <QScopedPointer>
#include <QSignalSpy>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QtEndian>
#include <QtTest>

using namespace OXTCore;
using namespace OXTTest;


namespace {

constexpr int kShortWait = OXTTest::kHangMs;  // upper bound for things that happen at once

QByteArray dataFrame(quint32 id, const QByteArray &payload)
{
    CInteractionPacket packet;
    packet.id = id;
    packet.data = payload;
    return CInteraction::makeDataFrame(packet);
}

struct SFrame
{
    quint32 id = 0;
    QByteArray data;
};

// The frames in bytes a peer received (complete ones only, CRC checked).
QList<SFrame> framesIn(const QByteArray &wire)
{
    QList<SFrame> frames;
    int from = 0;
    for (;;) {
        const int start = wire.indexOf(char(0xC0), from);
        const int end = start < 0 ? -1 : wire.indexOf(char(0xC1), start);
        if (end < 0)
            return frames;
        QByteArray body = CInteraction::unescapeData(wire.mid(start + 1, end - start - 1));
        from = end + 1;
        if (!CInteraction::checkAndRemoveCrc(body) || CInteraction::takeFrameKind(body) != 1)
            continue;
        SFrame frame;
        frame.id = CInteraction::takePacketId(body);
        frame.data = body;
        frames.append(frame);
    }
}

// One interaction on a client socket, and the raw server end of the same
// connection, which the test writes crafted bytes to and reads from.
class CRawPeer
{
public:
    CRawPeer()
    {
        const auto pair = connectedPair();
        client.reset(pair.first);
        raw.reset(pair.second);
        if (!client || !raw)
            return;
        interaction.reset(new CInteraction(client.data()));
        QObject::connect(raw.data(), &QIODevice::readyRead, [this] { received += raw->readAll(); });
        QObject::connect(client.data(), &QIODevice::bytesWritten, [this](qint64 n) { clientBytesWritten += n; });
    }
    ~CRawPeer()
    {
        interaction.reset();
        if (client)
            client->abort();
        if (raw)
            raw->abort();
    }
    bool isValid() const { return interaction != nullptr; }
    void write(const QByteArray &bytes)
    {
        raw->write(bytes);
        raw->flush();
    }
    int framesReceived() const { return received.count(char(0xC1)); }
    // Lets the event loop run, so that nothing more arrives unnoticed.
    static void settle(int ms = 100) { QTest::qWait(ms); }

    QScopedPointer<QTcpSocket> client;
    QScopedPointer<QTcpSocket> raw;
    QScopedPointer<CInteraction> interaction;
    QByteArray received;
    qint64 clientBytesWritten = 0;
};

} // namespace

class tst_Interaction : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void ackFrames_data();
    void ackFrames();
    void dataFrameLayout();
    void escaping_data();
    void escaping();
    void unescapeLeavesUnknownSequences_data();
    void unescapeLeavesUnknownSequences();
    void frameFieldHelpers();
    void queueOrder();

    void exchangeBetweenTwoEndpoints();
    void highestPriorityJumpsTheQueue();
    void twoDataFramesAndAckInOneRead();
    void aFrameIsOneWriteCall();
    void repeatOfLastIdIsDropped();
    void badCrcIsDropped();
    void frameSplitOverReads();
    void dataFrameBytesCountAsTheyCome();
    void strayEndAndShortFrames();
    void ackForAnotherIdLeavesPacketPending();
    void lostAndRestoredConnection();
    void stuckInClosingState();
    void waitAnswerTimeoutChangeRestartsTimer();
    void requestsFromAnotherThread();
    void oversizedReceiveBufferDropped();
    void silentPeerIsCutOffAtTheQueueBound();
    void acknowledgingPeerTakesMoreThanTheBound_data();
    void acknowledgingPeerTakesMoreThanTheBound();
    void deliveryBoundHoldsThePeerBack();
    void acknowledgementsAreReadPastTheDeliveryBound_data();
    void acknowledgementsAreReadPastTheDeliveryBound();
    void refillMarkReportsTheQueueEarly_data();
    void refillMarkReportsTheQueueEarly();

private:
    QTemporaryDir m_dir;
};

void tst_Interaction::initTestCase()
{
    QVERIFY(m_dir.isValid());
    usePrivateFolders(m_dir);
}

void tst_Interaction::ackFrames_data()
{
    QTest::addColumn<quint32>("id");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("id 1") << 1u << bytes({0xC0, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0xFB, 0xA5, 0xB8, 0x85, 0xC1});
    QTest::newRow("id 192 escapes its last byte")
        << 192u << bytes({0xC0, 0x00, 0x01, 0x00, 0x00, 0x00, 0xDB, 0xDC, 0x17, 0xC6, 0x4A, 0xA3, 0xC1});
}

void tst_Interaction::ackFrames()
{
    QFETCH(quint32, id);
    QFETCH(QByteArray, frame);
    QCOMPARE(CInteraction::makeAckFrame(id).toHex(' '), frame.toHex(' '));
}

void tst_Interaction::dataFrameLayout()
{
    const QByteArray frame = dataFrame(0x01020304, "AB");
    QCOMPARE(frame.size(), 2 + 12);
    QCOMPARE(frame.front(), char(0xC0));
    QCOMPARE(frame.back(), char(0xC1));
    QByteArray body = CInteraction::unescapeData(frame.mid(1, frame.size() - 2));
    QCOMPARE(body.left(8).toHex(), QByteArray("000101020304" "4142"));
    QVERIFY(CInteraction::checkAndRemoveCrc(body));
    QCOMPARE(body.size(), 8);
}

void tst_Interaction::escaping_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("escaped");
    QTest::newRow("nothing special") << bytes({0x01, 0x02, 0xDC}) << bytes({0x01, 0x02, 0xDC});
    QTest::newRow("start byte") << bytes({0xC0}) << bytes({0xDB, 0xDC});
    QTest::newRow("escape byte") << bytes({0xDB}) << bytes({0xDB, 0xDD});
    QTest::newRow("end byte") << bytes({0xC1}) << bytes({0xDB, 0xDE});
    QTest::newRow("escape before its codes") << bytes({0xDB, 0xDC, 0xDB, 0xDE}) << bytes({0xDB, 0xDD, 0xDC, 0xDB, 0xDD, 0xDE});
    QTest::newRow("all three") << bytes({0xC1, 0x00, 0xC0, 0xDB}) << bytes({0xDB, 0xDE, 0x00, 0xDB, 0xDC, 0xDB, 0xDD});
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("special bytes one after another, in the middle and at the end")
        << bytes({0x41, 0xC0, 0xC0, 0xC1, 0xDB, 0xDB, 0x42, 0xC1, 0xC0})
        << bytes({0x41, 0xDB, 0xDC, 0xDB, 0xDC, 0xDB, 0xDE, 0xDB, 0xDD, 0xDB, 0xDD, 0x42, 0xDB, 0xDE, 0xDB, 0xDC});
    QTest::newRow("start bytes only, past a block of 16")
        << QByteArray(40, char(0xC0)) << QByteArray("\xDB\xDC").repeated(40);
    // Long runs between special bytes, around the length from which runs are
    // copied in blocks, with the escaped form made byte by byte.
    for (const int size : {1023, 1024, 1087, 4096 + 17, 137000}) {
        QByteArray plain(size, Qt::Uninitialized);
        QByteArray escaped;
        for (int i = 0; i < size; ++i) {
            const int pick = i % 1500 == 1499 ? 0xC0 : i == size - 1 ? 0xDB : (i * 7 + 3) % 192;
            plain[i] = char(pick);
            if (pick == 0xC0)
                escaped.append(char(0xDB)).append(char(0xDC));
            else if (pick == 0xDB)
                escaped.append(char(0xDB)).append(char(0xDD));
            else
                escaped.append(char(pick));
        }
        QTest::newRow(qPrintable(QStringLiteral("long runs, %1 bytes").arg(size))) << plain << escaped;
    }
}

void tst_Interaction::escaping()
{
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, escaped);
    QCOMPARE(CInteraction::escapeData(plain).toHex(' '), escaped.toHex(' '));
    QCOMPARE(CInteraction::unescapeData(escaped).toHex(' '), plain.toHex(' '));
}

void tst_Interaction::unescapeLeavesUnknownSequences_data()
{
    QTest::addColumn<QByteArray>("escaped");
    QTest::addColumn<QByteArray>("plain");
    QTest::newRow("escape and other byte") << bytes({0xDB, 0x41}) << bytes({0xDB, 0x41});
    QTest::newRow("escape as last byte") << bytes({0x41, 0xDB}) << bytes({0x41, 0xDB});
    QTest::newRow("escape, escape code") << bytes({0xDB, 0xDB, 0xDC}) << bytes({0xDB, 0xC0});
    QTest::newRow("escapes in a row, one unknown, one last")
        << bytes({0xDB, 0xDC, 0xDB, 0x41, 0xDB, 0xDE, 0xDB}) << bytes({0xC0, 0xDB, 0x41, 0xC1, 0xDB});
}

void tst_Interaction::unescapeLeavesUnknownSequences()
{
    QFETCH(QByteArray, escaped);
    QFETCH(QByteArray, plain);
    QCOMPARE(CInteraction::unescapeData(escaped).toHex(' '), plain.toHex(' '));
}

void tst_Interaction::frameFieldHelpers()
{
    QByteArray body = CInteraction::unescapeData(CInteraction::makeAckFrame(7).mid(1, 10));
    QByteArray corrupt = body;
    corrupt[2] = char(corrupt[2] ^ 0x40);
    QVERIFY(!CInteraction::checkAndRemoveCrc(corrupt));
    QVERIFY(CInteraction::checkAndRemoveCrc(body));
    QCOMPARE(CInteraction::takeFrameKind(body), quint16(1));
    QCOMPARE(CInteraction::takePacketId(body), 7u);
    QVERIFY(body.isEmpty());
}

void tst_Interaction::queueOrder()
{
    CInteractionPacketQueue queue;
    QCOMPARE(queue.dequeue(), nullptr);
    auto make = [](quint32 id) {
        auto *p = new CInteractionPacket;
        p->id = id;
        return p;
    };
    queue.enqueue(make(1), false);
    queue.enqueue(make(2), false);
    queue.enqueue(make(3), true);
    queue.enqueue(make(4), true);
    QList<quint32> order;
    while (CInteractionPacket *p = queue.dequeue()) {
        order << p->id;
        delete p;
    }
    QCOMPARE(order, (QList<quint32>{4, 3, 1, 2}));
    queue.enqueue(make(5), false);
    queue.clear();
    QVERIFY(queue.isEmpty());
}

void tst_Interaction::exchangeBetweenTwoEndpoints()
{
    const auto pair = connectedPair();
    QScopedPointer<QTcpSocket> socketA(pair.first), socketB(pair.second);
    QVERIFY(socketA && socketB);
    CInteraction a(socketA.data()), b(socketB.data());
    QList<QByteArray> atB, atA;
    connect(&b, &CInteraction::signalCommandReceived, [&](const QUuid &guid, const QByteArray &data) {
        QCOMPARE(guid, b.interactionGuid());
        atB << data;
    });
    connect(&a, &CInteraction::signalCommandReceived, [&](const QUuid &, const QByteArray &data) { atA << data; });

    // 200 packets, so that id 192 (0xC0 in its last byte) is among them; the
    // payloads carry the special bytes too.
    QList<QByteArray> sent;
    for (int i = 1; i <= 200; ++i) {
        const QByteArray payload = QByteArray::number(i) + bytes({0xC0, 0xC1, 0xDB, 0xDB, 0xDC});
        sent << payload;
        a.sendCommand(payload);
    }
    b.sendCommand("reply one");
    b.sendCommand("reply two");
    OXT_TRY_COMPARE_WITH_TIMEOUT(atB.size(), 200, OXTTest::kHangMs);
    QCOMPARE(atB, sent);
    OXT_TRY_COMPARE_WITH_TIMEOUT(atA, (QList<QByteArray>{"reply one", "reply two"}), kShortWait);
    OXT_TRY_VERIFY_WITH_TIMEOUT(!a.hasPendingPacket() && !b.hasPendingPacket(), kShortWait);
    QCOMPARE(b.lastReceivedPacketId(), 200u);
    QVERIFY(a.interactionGuid() != b.interactionGuid());
    QVERIFY(!a.isWaitAnswerTimerActive());
}

void tst_Interaction::highestPriorityJumpsTheQueue()
{
    CRawPeer peer;
    QVERIFY(peer.isValid());
    peer.interaction->sendCommand("first");
    peer.interaction->sendCommand("normal");
    peer.interaction->sendCommand("urgent one", true);
    peer.interaction->sendCommand("urgent two", true);
    QCOMPARE(peer.interaction->pendingPacketId(), 1u);
    QCOMPARE(peer.interaction->queuedPacketCount(), 3);

    QList<SFrame> order;
    for (int i = 0; i < 4; ++i) {
        OXT_TRY_COMPARE_WITH_TIMEOUT(framesIn(peer.received).size(), i + 1, kShortWait);
        const SFrame frame = framesIn(peer.received).last();
        order << frame;
        peer.write(CInteraction::makeAckFrame(frame.id));
    }
    QCOMPARE(order.at(0).data, QByteArray("first"));
    QCOMPARE(order.at(1).data, QByteArray("urgent two"));
    QCOMPARE(order.at(1).id, 4u);
    QCOMPARE(order.at(2).data, QByteArray("urgent one"));
    QCOMPARE(order.at(3).data, QByteArray("normal"));
    QCOMPARE(order.at(3).id, 2u);
    OXT_TRY_VERIFY_WITH_TIMEOUT(!peer.interaction->hasPendingPacket(), kShortWait);
}

void tst_Interaction::twoDataFramesAndAckInOneRead()
{
    CRawPeer peer;
    QVERIFY(peer.isValid());
    peer.interaction->sendCommand("out");
    OXT_TRY_COMPARE_WITH_TIMEOUT(peer.framesReceived(), 1, kShortWait);
    const qint64 afterOwnPacket = peer.clientBytesWritten;

    QList<QByteArray> delivered;
    QList<qint64> writtenAtDelivery;
    connect(peer.interaction.data(), &CInteraction::signalCommandReceived, [&](const QUuid &, const QByteArray &d) {
        delivered << d;
        writtenAtDelivery << peer.clientBytesWritten - afterOwnPacket;
    });
    peer.write(dataFrame(1, "x") + dataFrame(2, "y") + CInteraction::makeAckFrame(1));
    OXT_TRY_COMPARE_WITH_TIMEOUT(delivered.size(), 2, kShortWait);
    QCOMPARE(delivered, (QList<QByteArray>{"x", "y"}));
    // Each data frame was acknowledged (12 bytes) before it was handed on.
    QCOMPARE(writtenAtDelivery, (QList<qint64>{12, 24}));
    QVERIFY(!peer.interaction->hasPendingPacket());
    QVERIFY(!peer.interaction->isWaitAnswerTimerActive());
    OXT_TRY_COMPARE_WITH_TIMEOUT(peer.framesReceived(), 3, kShortWait);
    const QList<SFrame> acks = framesIn(peer.received).mid(1);
    QCOMPARE(acks.at(0).id, 1u);
    QCOMPARE(acks.at(1).id, 2u);
    QVERIFY(acks.at(0).data.isEmpty());
}

// The write calls this thread has made so far, as the kernel counts them
// (send calls may not count); -1 where it does not tell.
static qint64 writeCallsOfThisThread()
{
    QFile io(QStringLiteral("/proc/thread-self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("syscw:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

// A frame sent while nothing waits in the socket costs one write call, not
// the socket's notifier switched on and off around it (each switch a wake-up
// of the event loop, a write call of its own).
void tst_Interaction::aFrameIsOneWriteCall()
{
    CRawPeer peer;
    QVERIFY(peer.isValid());
    peer.interaction->sendCommand("first");
    OXT_TRY_COMPARE_WITH_TIMEOUT(peer.framesReceived(), 1, kShortWait);
    peer.write(CInteraction::makeAckFrame(1));
    OXT_TRY_VERIFY_WITH_TIMEOUT(!peer.interaction->hasPendingPacket(), kShortWait);

    const qint64 before = writeCallsOfThisThread();
    if (before < 0)
        QSKIP("this system does not count a thread's write calls");
    peer.interaction->sendCommand("second");
    const qint64 calls = writeCallsOfThisThread() - before;
    QVERIFY2(calls <= 1, qPrintable(QString::number(calls)));
    OXT_TRY_COMPARE_WITH_TIMEOUT(peer.framesReceived(), 2, kShortWait);
    const QList<SFrame> frames = framesIn(peer.received);
    QCOMPARE(frames.at(1).id, 2u);
    QCOMPARE(frames.at(1).data, QByteArray("second"));
    QCOMPARE(peer.clientBytesWritten, qint64(peer.received.size()));
}

void tst_Interaction::repeatOfLastIdIsDropped()
{
    CRawPeer peer;
    QVERIFY(peer.isValid());
    QSignalSpy received(peer.interaction.data(), &CInteraction::signalCommandReceived);
    peer.write(dataFrame(5, "a") + dataFrame(5, "a") + dataFrame(6, "b"));
    OXT_TRY_COMPARE_WITH_TIMEOUT(received.count(), 2, kShortWait);
    peer.write(dataFrame(6, "b"));
    CRawPeer::settle();
    QCOMPARE(received.count(), 2);
    QCOMPARE(received.at(0).at(1).toByteArray(), QByteArray("a"));
    QCOMPARE(received.at(1).at(1).toByteArray(), QByteArray("b"));
    const QList<SFrame> acks = framesIn(peer.received);
    QCOMPARE(acks.size(), 2);
    QCOMPARE(acks.at(0).id, 5u);
    QCOMPARE(acks.at(1).id, 6u);
}

void tst_Interaction::badCrcIsDropped()
{
    CRawPeer peer;
    QVERIFY(peer.isValid());
    QSignalSpy received(peer.interaction.data(), &CInteraction::signalCommandReceived);
    QByteArray bad = dataFrame(7, "bad");
    bad[bad.size() - 2] = char(bad.at(bad.size() - 2) ^ 0x01);
    QByteArray kindTwo = bytes({0x00, 0x02, 0x00, 0x00, 0x00, 0x09, 0x41});
    const quint32 crc = crc32(kindTwo);
    kindTwo.append(char(crc >> 24)).append(char(crc >> 16)).append(char(crc >> 8)).append(char(crc));
    const QByteArray wrongKind = char(0xC0) + CInteraction::escapeData(kindTwo) + char(0xC1);
    peer.write(bad + wrongKind + dataFrame(8, "good"));
    OXT_TRY_COMPARE_WITH_TIMEOUT(received.count(), 1, kShortWait);
    QCOMPARE(received.at(0).at(1).toByteArray(), QByteArray("good"));
    OXT_TRY_COMPARE_WITH_TIMEOUT(peer.framesReceived(), 1, kShortWait);
    QCOMPARE(framesIn(peer.received).at(0).id, 8u);
}

void tst_Interaction::frameSplitOverReads()
{
    CRawPeer peer;
    QVERIFY(peer.isValid());
    QSignalSpy received(peer.interaction.data(), &CInteraction::signalCommandReceived);
    const QByteArray frame = dataFrame(3, QByteArray(3000, 'z'));
    peer.write(frame.left(10));
    CRawPeer::settle(50);
    peer.write(frame.mid(10, 2000));
    CRawPeer::settle(50);
    QCOMPARE(received.count(), 0);
    QCOMPARE(peer.framesReceived(), 0);
    peer.write(frame.mid(2010));
    OXT_TRY_COMPARE_WITH_TIMEOUT(received.count(), 1, kShortWait);
    QCOMPARE(received.at(0).at(1).toByteArray(), QByteArray(3000, 'z'));
}

// The bytes of a data frame count as they come, before it ends; those of
// acknowledgements and of bytes outside any frame never do. A frame: its
// start byte, the 6 bytes of kind and id, the data, 4 bytes of CRC, its end
// byte; nothing here needs escaping but perhaps the CRC, which is counted
// unescaped.
void tst_Interaction::dataFrameBytesCountAsTheyCome()
{
    CRawPeer peer;
    QVERIFY(peer.isValid());
    QSignalSpy received(peer.interaction.data(), &CInteraction::signalCommandReceived);
    CInteraction *interaction = peer.interaction.data();
    QCOMPARE(interaction->receivedDataBytes(), 0);
    // An acknowledgement (of no packet of this side's) and stray bytes.
    peer.write(CInteraction::makeAckFrame(77) + bytes({0x11, 0x22}));
    const QByteArray frame = dataFrame(3, QByteArray(3000, 'z'));
    // 9 bytes held of a frame yet: no more than an acknowledgement holds.
    peer.write(frame.left(10));
    CRawPeer::settle(50);
    QCOMPARE(interaction->receivedDataBytes(), 0);
    peer.write(frame.mid(10, 2000));
    OXT_TRY_COMPARE_WITH_TIMEOUT(interaction->receivedDataBytes(), qint64(6 + 2003), kShortWait);
    QCOMPARE(received.count(), 0);
    peer.write(frame.mid(2010) + CInteraction::makeAckFrame(78));
    OXT_TRY_COMPARE_WITH_TIMEOUT(received.count(), 1, kShortWait);
    QCOMPARE(interaction->receivedDataBytes(), qint64(6 + 3000 + 4));
}

void tst_Interaction::strayEndAndShortFrames()
{
    CRawPeer peer;
    QVERIFY(peer.isValid());
    QSignalSpy received(peer.interaction.data(), &CInteraction::signalCommandReceived);
    // Bytes before a stray end byte, a frame too short to be anything, and
    // bytes that never had a start byte, each followed by a good frame.
    peer.write(bytes({0x11, 0x22, 0xC1}));
    CRawPeer::settle(30);
    peer.write(dataFrame(1, "one") + bytes({0xC0, 0x01, 0x02, 0xC1}) + dataFrame(2, "two"));
    OXT_TRY_COMPARE_WITH_TIMEOUT(received.count(), 2, kShortWait);
    peer.write(bytes({0x33, 0x44}));
    CRawPeer::settle(30);
    peer.write(dataFrame(3, "three"));
    OXT_TRY_COMPARE_WITH_TIMEOUT(received.count(), 3, kShortWait);
    QCOMPARE(received.at(0).at(1).toByteArray(), QByteArray("one"));
    QCOMPARE(received.at(1).at(1).toByteArray(), QByteArray("two"));
    QCOMPARE(received.at(2).at(1).toByteArray(), QByteArray("three"));
}

void tst_Interaction::ackForAnotherIdLeavesPacketPending()
{
    CRawPeer peer;
    QVERIFY(peer.isValid());
    peer.interaction->sendCommand("wait for me");
    OXT_TRY_COMPARE_WITH_TIMEOUT(peer.framesReceived(), 1, kShortWait);
    peer.write(CInteraction::makeAckFrame(99));
    CRawPeer::settle(50);
    QVERIFY(peer.interaction->hasPendingPacket());
    QVERIFY(peer.interaction->isWaitAnswerTimerActive());
    peer.write(CInteraction::makeAckFrame(1));
    OXT_TRY_VERIFY_WITH_TIMEOUT(!peer.interaction->hasPendingPacket(), kShortWait);
    QVERIFY(!peer.interaction->isWaitAnswerTimerActive());
}

void tst_Interaction::lostAndRestoredConnection()
{
    CRawPeer peer;
    QVERIFY(peer.isValid());
    CInteraction *interaction = peer.interaction.data();
    interaction->setWaitAnswerTimeout(40);
    interaction->setAttemptsOfResendData(3);
    QSignalSpy lost(interaction, &CInteraction::signalLostConnection);
    QSignalSpy restored(interaction, &CInteraction::signalRestoreConnection);
    QSignalSpy stuck(interaction, &CInteraction::signalInteractionWasStuckInClosingState);
    int attemptAtLoss = -1;
    connect(interaction, &CInteraction::signalLostConnection, [&] { attemptAtLoss = interaction->attemptNumber(); });

    interaction->sendCommand("never acknowledged");
    OXT_TRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, kShortWait);
    // The third tick: three writes had gone unanswered.
    QCOMPARE(attemptAtLoss, 3);
    OXT_TRY_VERIFY_WITH_TIMEOUT(peer.framesReceived() >= 6, kShortWait);
    QCOMPARE(lost.count(), 1);
    QVERIFY(interaction->isConnectionLost());
    for (const SFrame &frame : framesIn(peer.received)) {
        QCOMPARE(frame.id, 1u);
        QCOMPARE(frame.data, QByteArray("never acknowledged"));
    }

    peer.write(CInteraction::makeAckFrame(1));
    OXT_TRY_COMPARE_WITH_TIMEOUT(restored.count(), 1, kShortWait);
    QVERIFY(!interaction->isConnectionLost());
    QVERIFY(!interaction->isWaitAnswerTimerActive());
    const int framesAfterAck = peer.framesReceived();
    CRawPeer::settle(150);
    QCOMPARE(peer.framesReceived(), framesAfterAck);
    QCOMPARE(restored.count(), 1);
    QCOMPARE(lost.count(), 1);
    QCOMPARE(stuck.count(), 0);
}

void tst_Interaction::stuckInClosingState()
{
    CRawPeer peer;
    QVERIFY(peer.isValid());
    // The peer reads nothing more, so a large packet cannot leave the
    // client's buffers and the closing socket stays closing.
    peer.raw->disconnect();
    peer.raw->setReadBufferSize(1024);
    CInteraction *interaction = peer.interaction.data();
    interaction->setWaitWriteDataTimeout(20);
    interaction->setWaitAnswerTimeout(60);
    QSignalSpy stuck(interaction, &CInteraction::signalInteractionWasStuckInClosingState);
    QSignalSpy lost(interaction, &CInteraction::signalLostConnection);

    const int payloadSize = 48 * 1024 * 1024;
    interaction->sendCommand(QByteArray(payloadSize, 'q'));
    QVERIFY(interaction->hasPendingPacket());
    peer.client->disconnectFromHost();
    QCOMPARE(peer.client->state(), QAbstractSocket::ClosingState);
    const qint64 unsentAtClose = peer.client->bytesToWrite();
    QVERIFY(unsentAtClose > 0);

    OXT_TRY_COMPARE_WITH_TIMEOUT(stuck.count(), 1, kShortWait);
    QTest::qWait(300);  // several more ticks
    QCOMPARE(stuck.count(), 1);
    QCOMPARE(lost.count(), 0);
    QVERIFY(interaction->isConnectionLost());
    // No resend: nothing was added to what waits to be written.
    QVERIFY(peer.client->bytesToWrite() <= unsentAtClose);
}

void tst_Interaction::waitAnswerTimeoutChangeRestartsTimer()
{
    CRawPeer peer;
    QVERIFY(peer.isValid());
    CInteraction *interaction = peer.interaction.data();
    QCOMPARE(interaction->waitAnswerTimeout(), 10000);
    interaction->sendCommand("resend me");
    OXT_TRY_COMPARE_WITH_TIMEOUT(peer.framesReceived(), 1, kShortWait);
    QVERIFY(interaction->isWaitAnswerTimerActive());
    interaction->setWaitAnswerTimeout(30);
    QCOMPARE(interaction->waitAnswerTimeout(), 30);
    QVERIFY(interaction->isWaitAnswerTimerActive());
    // Resent long before the old 10 s interval would have run out.
    OXT_TRY_VERIFY_WITH_TIMEOUT(peer.framesReceived() >= 2, kShortWait);
}

void tst_Interaction::requestsFromAnotherThread()
{
    const auto pair = connectedPair();
    QVERIFY(pair.first && pair.second);
    QScopedPointer<QTcpSocket> raw(pair.second);
    QThread worker;
    QTcpSocket *client = pair.first;
    auto *interaction = new CInteraction(client);
    client->moveToThread(&worker);
    interaction->moveToThread(&worker);
    connect(&worker, &QThread::finished, interaction, &QObject::deleteLater);
    connect(&worker, &QThread::finished, client, &QObject::deleteLater);
    worker.start();

    QByteArray wire;
    connect(raw.data(), &QIODevice::readyRead, [&] { wire += raw->readAll(); });
    interaction->setWaitWriteDataTimeout(500);
    interaction->sendCommand("from the main thread");
    OXT_TRY_COMPARE_WITH_TIMEOUT(framesIn(wire).size(), 1, kShortWait);
    QCOMPARE(framesIn(wire).at(0).data, QByteArray("from the main thread"));

    // Filled in the worker's thread: the ack may reach the wire before the
    // command is handed on.
    QMutex deliveredLock;
    QList<QThread *> deliveredIn;
    const auto delivered = [&] {
        QMutexLocker locker(&deliveredLock);
        return deliveredIn;
    };
    connect(interaction, &CInteraction::signalCommandReceived, interaction,
            [&] {
                QMutexLocker locker(&deliveredLock);
                deliveredIn << QThread::currentThread();
            },
            Qt::DirectConnection);
    raw->write(CInteraction::makeAckFrame(1) + dataFrame(1, "to the worker"));
    OXT_TRY_COMPARE_WITH_TIMEOUT(framesIn(wire).size(), 2, kShortWait);
    OXT_TRY_COMPARE_WITH_TIMEOUT(delivered().size(), 1, kShortWait);
    QCOMPARE(delivered(), (QList<QThread *>{&worker}));
    worker.quit();
    QVERIFY(worker.wait(kShortWait));
}

void tst_Interaction::oversizedReceiveBufferDropped()
{
    CRawPeer peer;
    QVERIFY(peer.isValid());
    QSignalSpy errors(peer.interaction.data(), &CInteraction::signalInteractionError);
    QSignalSpy received(peer.interaction.data(), &CInteraction::signalCommandReceived);
    // A start byte and then more than the limit without an end byte.
    const QByteArray chunk(4 * 1024 * 1024, 'x');
    peer.raw->write(bytes({0xC0}));
    for (int written = 0; written <= kMaxReceiveBufferBytes; written += chunk.size())
        peer.raw->write(chunk);
    OXT_TRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, OXTTest::kHangMs);
    QVERIFY(errors.at(0).at(0).toString().contains(QString::number(kMaxReceiveBufferBytes)));
    OXT_TRY_COMPARE_WITH_TIMEOUT(peer.raw->bytesToWrite(), 0, OXTTest::kHangMs);
    // The conversation goes on with what comes next.
    peer.write(dataFrame(1, "after the flood"));
    OXT_TRY_COMPARE_WITH_TIMEOUT(received.count(), 1, kShortWait);
    QCOMPARE(received.at(0).at(1).toByteArray(), QByteArray("after the flood"));
    QCOMPARE(errors.count(), 1);
}

// A peer that acknowledges nothing holds one packet in flight; all else
// queues. Once that packet has waited a whole wait-answer interval with more
// than the bound behind it, the queue is dropped and the connection closed,
// and nothing is sent after that.
void tst_Interaction::silentPeerIsCutOffAtTheQueueBound()
{
    CRawPeer peer;
    QVERIFY(peer.isValid());
    CInteraction *interaction = peer.interaction.data();
    interaction->slotSetWaitAnswerTimeout(200);
    QSignalSpy errors(interaction, &CInteraction::signalInteractionError);
    QSignalSpy stopped(interaction, &CInteraction::signalInteractionStoped);
    const QByteArray mebibyte(1024 * 1024, 'm');
    const int overBound = int(kMaxQueuedSendBytes / mebibyte.size()) + 1;
    // The first goes out and waits; the rest just fill the queue, past the
    // bound, before the first interval has run out.
    for (int i = 0; i <= overBound; ++i)
        interaction->slotSendCommand(mebibyte);
    QCOMPARE(interaction->queuedPacketCount(), overBound);
    QCOMPARE(errors.count(), 0);
    QCOMPARE(peer.client->state(), QAbstractSocket::ConnectedState);

    OXT_TRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, kShortWait);
    QVERIFY(errors.at(0).at(0).toString().contains(QString::number(kMaxQueuedSendBytes + mebibyte.size())));
    QCOMPARE(interaction->queuedPacketCount(), 0);
    OXT_TRY_COMPARE_WITH_TIMEOUT(peer.raw->state(), QAbstractSocket::UnconnectedState, kShortWait);
    QCOMPARE(stopped.count(), 1);
    interaction->slotSendCommand("after the cut");
    QCOMPARE(interaction->queuedPacketCount(), 1);
}

// A peer that acknowledges is never cut: neither for one payload above the
// bound nor for more than the bound queued at once; and the sender hears
// when its queue has drained.
void tst_Interaction::acknowledgingPeerTakesMoreThanTheBound_data()
{
    QTest::addColumn<int>("packets");
    QTest::addColumn<int>("packetBytes");
    QTest::newRow("one payload of 70 MiB") << 1 << 70 * 1024 * 1024;
    QTest::newRow("80 packets of 1 MiB queued at once") << 80 << 1024 * 1024;
}

void tst_Interaction::acknowledgingPeerTakesMoreThanTheBound()
{
    QFETCH(int, packets);
    QFETCH(int, packetBytes);
    const auto pair = connectedPair();
    QScopedPointer<QTcpSocket> socketA(pair.first), socketB(pair.second);
    QVERIFY(socketA && socketB);
    auto *b = new CInteraction(socketB.data());
    QThread farThread;
    socketB->setParent(nullptr);
    socketB->moveToThread(&farThread);
    b->moveToThread(&farThread);
    QAtomicInt receivedCount;
    QAtomicInt intact(1);
    connect(b, &CInteraction::signalCommandReceived, b, [&](const QUuid &, const QByteArray &data) {
        const int index = receivedCount.fetchAndAddOrdered(1);
        if (data.size() != packetBytes || data.at(0) != char(index) || data.at(data.size() - 1) != char(0xC0))
            intact.storeRelaxed(0);
    });
    farThread.start();
    CInteraction a(socketA.data());
    QSignalSpy errors(&a, &CInteraction::signalInteractionError);
    QSignalSpy drained(&a, &CInteraction::signalSendQueueDrained);
    for (int i = 0; i < packets; ++i) {
        QByteArray payload(packetBytes, 'p');
        payload[packetBytes / 2] = char(0xDB);
        payload[0] = char(i);
        payload[packetBytes - 1] = char(0xC0);
        a.slotSendCommand(payload);
    }
    OXT_TRY_COMPARE_WITH_TIMEOUT(receivedCount.loadAcquire(), packets, 60000);
    OXT_TRY_VERIFY_WITH_TIMEOUT(!a.hasPendingPacket(), kShortWait);
    QCOMPARE(intact.loadAcquire(), 1);
    QCOMPARE(errors.count(), 0);
    QCOMPARE(socketA->state(), QAbstractSocket::ConnectedState);
    OXT_TRY_COMPARE_WITH_TIMEOUT(drained.count(), 1, kShortWait);
    QMetaObject::invokeMethod(b, [b] { delete b; }, Qt::BlockingQueuedConnection);
    QMetaObject::invokeMethod(socketB.data(), [&socketB] { socketB.reset(); }, Qt::BlockingQueuedConnection);
    farThread.quit();
    farThread.wait();
}

namespace {

// Two conversations over loopback: b hands over at most two packets it has
// not handled, and a has ten packets of 512 KiB on their way to it.
struct SBoundedReceiver
{
    static constexpr int kPacketBytes = 512 * 1024;
    QScopedPointer<QTcpSocket> socketA, socketB;
    QScopedPointer<CInteraction> a, b;
    QList<QByteArray> atB;
    QList<QByteArray> sent;

    SBoundedReceiver()
    {
        const auto pair = connectedPair();
        socketA.reset(pair.first);
        socketB.reset(pair.second);
        if (!isValid())
            return;
        a.reset(new CInteraction(socketA.data()));
        b.reset(new CInteraction(socketB.data()));
        b->setDeliveryBound(2 * kPacketBytes);
        QObject::connect(b.data(), &CInteraction::signalCommandReceived,
                         [this](const QUuid &, const QByteArray &data) { atB << data; });
        for (int i = 0; i < 10; ++i) {
            sent << QByteArray(kPacketBytes, char('a' + i));
            a->sendCommand(sent.last());
        }
    }
    ~SBoundedReceiver()
    {
        b.reset();
        a.reset();
    }
    bool isValid() const { return socketA && socketB; }
    // b handles each packet as it comes, until all have come.
    bool handleEachAsItComes()
    {
        int handled = 0;
        while (handled < sent.size()) {
            if (!OXTTest::waitFor([this, handled] { return atB.size() > handled; }, kShortWait))
                return false;
            for (; handled < atB.size(); ++handled)
                b->commandHandled(atB.at(handled).size());
        }
        return true;
    }
};

} // namespace

// A receiver that bounds what it was handed and has not handled stops
// reading past the bound, and so acknowledging: the peer's next packets wait.
// Once it has handled enough, reading goes on; nothing is lost or doubled.
void tst_Interaction::deliveryBoundHoldsThePeerBack()
{
    SBoundedReceiver pair;
    QVERIFY(pair.isValid());
    CInteraction &a = *pair.a;
    CInteraction &b = *pair.b;
    const QList<QByteArray> &atB = pair.atB;
    const QList<QByteArray> &sent = pair.sent;
    const qint64 packetBytes = SBoundedReceiver::kPacketBytes;
    int handled = 0;
    for (const int held : {3, 6, 9, 10}) {
        // Past the bound (three packets hold more than it) nothing more comes.
        OXT_TRY_COMPARE_WITH_TIMEOUT(atB.size(), held, kShortWait);
        QTest::qWait(100);
        QCOMPARE(atB.size(), held);
        QCOMPARE(b.unhandledBytes(), qint64(held - handled) * packetBytes);
        if (held < 10)
            QVERIFY(a.hasPendingPacket() || a.queuedPacketCount() > 0);
        for (; handled < held; ++handled)
            b.commandHandled(atB.at(handled).size());
    }
    QCOMPARE(atB, sent);
    QCOMPARE(b.unhandledBytes(), qint64(0));
    OXT_TRY_VERIFY_WITH_TIMEOUT(!a.hasPendingPacket(), kShortWait);
}

void tst_Interaction::acknowledgementsAreReadPastTheDeliveryBound_data()
{
    QTest::addColumn<int>("resendMs");  // 0: answered before the peer resends
    QTest::addColumn<int>("answers");   // one after each of as many resends
    QTest::newRow("not resent") << 0 << 1;
    QTest::newRow("resent every 300 ms") << 300 << 4;
    QTest::newRow("resent once after 10 s, the manager's wait") << 10000 << 1;
}

// A receiver past its delivery bound that handles more only once its own
// packet is acknowledged (the service serves a session whose answers wait
// for their acknowledgements no further) still reads the peer's
// acknowledgement behind the packet it keeps back, and the peer resends
// that packet each time it has waited its interval: the copies are not kept
// again. Each of the receiver's packets is acknowledged, it handles the
// rest, and every packet arrives once and in order.
void tst_Interaction::acknowledgementsAreReadPastTheDeliveryBound()
{
    QFETCH(int, resendMs);
    QFETCH(int, answers);
    SBoundedReceiver pair;
    QVERIFY(pair.isValid());
    CInteraction &a = *pair.a;
    CInteraction &b = *pair.b;
    const QList<QByteArray> &atB = pair.atB;
    if (resendMs > 0)
        a.slotSetWaitAnswerTimeout(uint(resendMs));
    QList<QByteArray> atA;
    connect(&a, &CInteraction::signalCommandReceived, [&](const QUuid &, const QByteArray &data) { atA << data; });
    // Three packets pass the bound: the fourth is kept back, unacknowledged.
    OXT_TRY_COMPARE_WITH_TIMEOUT(atB.size(), 3, kShortWait);
    OXT_TRY_VERIFY_WITH_TIMEOUT(a.hasPendingPacket() && a.queuedPacketCount() == 6, kShortWait);
    const quint32 kept = a.pendingPacketId();
    for (int i = 0; i < answers; ++i) {
        // A resend leaves before the answer: the answer's acknowledgement comes behind it.
        const int attempt = a.attemptNumber();
        if (resendMs > 0)
            OXT_TRY_VERIFY_WITH_TIMEOUT(a.attemptNumber() > attempt, kShortWait + resendMs);
        const QByteArray answer = QByteArray("answer ") + QByteArray::number(i);
        b.sendCommand(answer);
        OXT_TRY_COMPARE_WITH_TIMEOUT(atA.size(), i + 1, kShortWait);
        QCOMPARE(atA.last(), answer);
        OXT_TRY_VERIFY2_WITH_TIMEOUT(!b.hasPendingPacket(),
                                     qPrintable(QStringLiteral("answer %1 unacknowledged").arg(i)), kShortWait);
    }
    QCOMPARE(a.pendingPacketId(), kept);
    QCOMPARE(atB.size(), 3);
    QVERIFY(pair.handleEachAsItComes());
    OXT_TRY_VERIFY_WITH_TIMEOUT(!a.hasPendingPacket() && a.queuedPacketCount() == 0, kShortWait);
    CRawPeer::settle();
    QCOMPARE(atB, pair.sent);
    QCOMPARE(b.unhandledBytes(), qint64(0));
    QCOMPARE(a.socket()->state(), QAbstractSocket::ConnectedState);
}

void tst_Interaction::refillMarkReportsTheQueueEarly_data()
{
    QTest::addColumn<int>("mark");
    QTest::addColumn<QList<int>>("reportedAt");  // packets outstanding at each report
    // Six packets, three more queued at the first report.
    QTest::newRow("no mark: only the empty queue") << 0 << QList<int>{0, 0};
    QTest::newRow("mark 2") << 2 << QList<int>{2, 2, 0};
    QTest::newRow("mark above the queue") << 10 << QList<int>{0, 0};
}

// A sender with a refill mark hears of its queue once as acknowledgements
// bring it down to the mark, and again when nothing is left; the packets it
// queues on the first report go out in order after the others.
void tst_Interaction::refillMarkReportsTheQueueEarly()
{
    QFETCH(int, mark);
    QFETCH(QList<int>, reportedAt);
    CRawPeer peer;
    QVERIFY(peer.isValid());
    CInteraction &sender = *peer.interaction;
    sender.setRefillMark(mark);
    QList<int> reports;
    connect(&sender, &CInteraction::signalSendQueueDrained, [&] {
        reports.append(sender.outstandingPacketCount());
        if (reports.size() == 1) {
            for (int i = 0; i < 3; ++i)
                sender.slotSendCommand(QByteArray("more ") + QByteArray::number(i));
        }
    });
    for (int i = 0; i < 6; ++i)
        sender.slotSendCommand(QByteArray("packet ") + QByteArray::number(i));
    for (int id = 1; id <= 9; ++id) {
        OXT_TRY_COMPARE_WITH_TIMEOUT(peer.framesReceived(), id, kShortWait);
        peer.write(CInteraction::makeAckFrame(quint32(id)));
    }
    OXT_TRY_VERIFY2_WITH_TIMEOUT(sender.outstandingPacketCount() == 0 && reports.size() == reportedAt.size(), qPrintable(QStringLiteral("%1 outstanding, reports %2").arg(sender.outstandingPacketCount()).arg(reports.size())), kShortWait);
    CRawPeer::settle(50);
    QCOMPARE(reports, reportedAt);
    const QList<SFrame> frames = framesIn(peer.received);
    QCOMPARE(frames.size(), 9);
    for (int i = 0; i < frames.size(); ++i) {
        QCOMPARE(frames.at(i).id, quint32(i + 1));
        QCOMPARE(frames.at(i).data, i < 6 ? QByteArray("packet ") + QByteArray::number(i)
                                          : QByteArray("more ") + QByteArray::number(i - 6));
    }
}

QTEST_GUILESS_MAIN(tst_Interaction)
#include "tst_interaction.moc"
