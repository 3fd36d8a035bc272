#include "eventwait.h"
#include "hangbound.h"
#include "loopback.h"

#include "transport/interaction.h"
#include "transport/multithreadtcpserver.h"
#include "transport/tcpsocketthread.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace OXTCore;
using namespace OXTTest;

namespace {

// Bounds a hang; every wait ends at its event.
constexpr int kWait = OXTTest::kHangMs;
// A conversation held up by its neighbour is not answered until that
// neighbour goes; one served on its own is answered in milliseconds, and in
// seconds on a loaded machine.
constexpr int kPromptMs = 20000;
// Under ThreadSanitizer every memory access is checked and the large frames
// take seconds to build: the exchanges still run, for their races, but their
// times say nothing of blocking.
#if defined(__SANITIZE_THREAD__)
constexpr bool kTimed = false;
#else
constexpr bool kTimed = true;
#endif

// Each accepted socket owns a conversation that echoes every command back.
class CEchoServer : public CMultiThreadTcpServer
{
public:
    CEchoServer() : CMultiThreadTcpServer(QThread::NormalPriority) {}

protected:
    QTcpSocket *createSocket() override
    {
        auto *socket = new QTcpSocket;
        auto *interaction = new CInteraction(socket, socket);
        QObject::connect(interaction, &CInteraction::signalCommandReceived, interaction,
                         [interaction](const QUuid &, const QByteArray &data) { interaction->sendCommand(data); });
        return socket;
    }
};

// A client end with its own conversation, in the test's thread.
struct SClient
{
    SClient()
        : socket(new QTcpSocket)
        , interaction(new CInteraction(socket.get()))
        , received(interaction.get(), &CInteraction::signalCommandReceived)
    {
    }
    ~SClient() { interaction.reset(); }

    std::unique_ptr<QTcpSocket> socket;
    std::unique_ptr<CInteraction> interaction;
    QSignalSpy received;
};

} // namespace

class tst_SharedSocketThread : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void bothConversationsAnswerPromptly_data();
    void bothConversationsAnswerPromptly();
    void stalledPeerDoesNotHoldUpItsNeighbour();

private:
    bool connectTo(QTcpSocket *socket);

    QTemporaryDir m_dir;
    CEchoServer m_server;
};

void tst_SharedSocketThread::initTestCase()
{
    usePrivateFolders(m_dir);
    m_server.setCountForOneThread(2);
    QVERIFY(m_server.listen(QHostAddress::LocalHost, 0));
}

bool tst_SharedSocketThread::connectTo(QTcpSocket *socket)
{
    QSignalSpy accepted(&m_server, &CMultiThreadTcpServer::newConnection);
    socket->connectToHost(QHostAddress::LocalHost, m_server.serverPort());
    if (!socket->waitForConnected(kWait) || !accepted.wait(kWait))
        return false;
    m_server.nextPendingConnection();
    return true;
}

void tst_SharedSocketThread::bothConversationsAnswerPromptly_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("small commands") << 64;
    QTest::newRow("answers larger than the socket buffers") << 8 * 1024 * 1024;
}

// Two clients on one socket thread, one command each, several rounds.
void tst_SharedSocketThread::bothConversationsAnswerPromptly()
{
    QFETCH(int, size);
    // Earlier threads are full: both land on one new thread.
    const int threadsBefore = m_server.socketThreads().size();
    SClient first;
    SClient second;
    QVERIFY(connectTo(first.socket.get()));
    QVERIFY(connectTo(second.socket.get()));
    QCOMPARE(m_server.socketThreads().size(), threadsBefore + 1);
    const QByteArray payload(size, 'p');
    for (int round = 1; round <= 3; ++round) {
        QElapsedTimer clock;
        clock.start();
        first.interaction->sendCommand(payload + "1");
        second.interaction->sendCommand(payload + "2");
        OXT_TRY_VERIFY_WITH_TIMEOUT(first.received.count() == round && second.received.count() == round, kWait);
        QVERIFY2(!kTimed || clock.elapsed() < kPromptMs, qPrintable(QString("round %1: %2 ms").arg(round).arg(clock.elapsed())));
        QCOMPARE(second.received.last().at(1).toByteArray(), payload + "2");
    }
}

// A peer that reads nothing while the service writes a large answer to it:
// the other conversation of the same thread goes on being served.
void tst_SharedSocketThread::stalledPeerDoesNotHoldUpItsNeighbour()
{
    const int threadsBefore = m_server.socketThreads().size();
    QTcpSocket stalled;
    stalled.setReadBufferSize(1024);
    stalled.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    QVERIFY(connectTo(&stalled));
    SClient neighbour;
    QVERIFY(connectTo(neighbour.socket.get()));
    QCOMPARE(m_server.socketThreads().size(), threadsBefore + 1);

    CInteractionPacket packet;
    packet.id = 1;
    packet.data = QByteArray(32 * 1024 * 1024, 's');
    stalled.write(CInteraction::makeDataFrame(packet));
    // The service has it all once the echo starts filling the stalled socket.
    OXT_TRY_VERIFY_WITH_TIMEOUT(stalled.bytesToWrite() == 0, kWait);
    OXT_TRY_VERIFY_WITH_TIMEOUT(stalled.bytesAvailable() > 0, kWait);

    for (int round = 1; round <= 3; ++round) {
        QElapsedTimer clock;
        clock.start();
        neighbour.interaction->sendCommand("ping");
        OXT_TRY_VERIFY_WITH_TIMEOUT(neighbour.received.count() == round, kWait);
        QVERIFY2(!kTimed || clock.elapsed() < kPromptMs, qPrintable(QString("round %1: %2 ms").arg(round).arg(clock.elapsed())));
    }
}

QTEST_GUILESS_MAIN(tst_SharedSocketThread)
#include "tst_sharedsocketthread.moc"
