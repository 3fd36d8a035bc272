#include "eventwait.h"
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <QElapsedTimer>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <memory>
#include <vector>

#include "hangbound.h"
#include "dispatcher/serverinteractionmanager.h"
#include "model/jsongraph.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "transport/interaction.h"
#include "transport/tcpsocketthread.h"

using namespace OXTCore;
using namespace OXTServer;

namespace {

// A client end that records the frames it receives.
class CClient : public QObject
{
public:
    explicit CClient(quint16 port)
    {
        m_interaction = new CInteraction(&m_socket, this);
        connect(m_interaction, &CInteraction::signalCommandReceived, this,
                [this](const QUuid &, const QByteArray &data) { received.append(data); });
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        m_socket.waitForConnected(OXTTest::kHangMs);
    }
    ~CClient() override { m_socket.abort(); }
    void send(const QByteArray &data) { m_interaction->sendCommand(data); }
    void close() { m_socket.disconnectFromHost(); }

    QList<QByteArray> received;

private:
    QTcpSocket m_socket;
    CInteraction *m_interaction = nullptr;
};

// A client end on a bare socket: it writes what the test gives it and
// acknowledges each packet it receives only after a pause, one at a time, as
// a manager on a slow link does.
class CSlowClient : public QObject
{
public:
    CSlowClient(quint16 port, int ackDelayMs)
        : m_ackDelayMs(ackDelayMs)
    {
        connect(&m_socket, &QIODevice::readyRead, this, [this] { read(); });
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        m_socket.waitForConnected(OXTTest::kHangMs);
    }
    ~CSlowClient() override { m_socket.abort(); }
    void send(const QByteArray &data) { m_socket.write(frame(data)); }
    // The next packet's frame.
    QByteArray frame(const QByteArray &data)
    {
        CInteractionPacket packet;
        packet.id = ++m_sent;
        packet.data = data;
        return CInteraction::makeDataFrame(packet);
    }
    QTcpSocket &socket() { return m_socket; }

    int received = 0;

private:
    void read()
    {
        m_buffer += m_socket.readAll();
        for (;;) {
            const int start = m_buffer.indexOf(char(CInteraction::FrameStart));
            const int end = m_buffer.indexOf(char(CInteraction::FrameEnd), start + 1);
            if (start < 0 || end < 0)
                return;
            const QByteArray body = CInteraction::unescapeData(m_buffer.mid(start + 1, end - start - 1));
            m_buffer.remove(0, end + 1);
            if (body.size() <= CInteraction::AckBodySize)
                continue;
            ++received;
            const quint32 id = qFromBigEndian<quint32>(body.constData() + 2);
            QTimer::singleShot(m_ackDelayMs, this, [this, id] { m_socket.write(CInteraction::makeAckFrame(id)); });
        }
    }

    QTcpSocket m_socket;
    QByteArray m_buffer;
    quint32 m_sent = 0;
    int m_ackDelayMs = 0;
};

// The sockets no longer connected.
int closedCount(const std::vector<std::unique_ptr<QTcpSocket>> &sockets)
{
    return int(std::count_if(sockets.cbegin(), sockets.cend(), [](const std::unique_ptr<QTcpSocket> &socket) {
        return socket->state() != QAbstractSocket::ConnectedState;
    }));
}

} // namespace

class tst_ServerInteractionManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void fiveClientsUseThreeThreads();
    void framesReachTheManager();
    void framesOfTwoSocketsInOneThread();
    void broadcastsReachOnlyLoggedInClients();
    void startTwiceAndStopTwice();
    void failedListenIsRetried();
    void framesInProgressAreBounded_data();
    void framesInProgressAreBounded();
    void broadcastsDoNotHoldASessionsRequestsBack();
    void connectionsNotYetAnnouncedCountAgainstTheCapOfTheirAddress();
    void theOldestSilentConnectionOfABurstMakesRoom();

private:
    QList<CClient *> connectClients(int count);
    // A new manager in place of init()'s, listening with these bounds.
    void restartWith(const SLoginBounds &bounds);

    CServerInteractionManager *m_manager = nullptr;
    QList<CClient *> m_clients;
};

void tst_ServerInteractionManager::init()
{
    m_manager = new CServerInteractionManager;
    QSignalSpy started(m_manager, &CServerInteractionManager::signalStarted);
    m_manager->start(QHostAddress::LocalHost, 0);
    QCOMPARE(started.count(), 1);
    QCOMPARE(m_manager->state(), int(CInteractionManager::Started));
}

void tst_ServerInteractionManager::cleanup()
{
    qDeleteAll(m_clients);
    m_clients.clear();
    delete m_manager;
    m_manager = nullptr;
}

void tst_ServerInteractionManager::restartWith(const SLoginBounds &bounds)
{
    delete m_manager;
    m_manager = new CServerInteractionManager;
    m_manager->setLoginBounds(bounds);
    m_manager->start(QHostAddress::LocalHost, 0);
}

QList<CClient *> tst_ServerInteractionManager::connectClients(int count)
{
    QSignalSpy added(m_manager, &CServerInteractionManager::signalInteractionAdded);
    QList<CClient *> clients;
    for (int i = 0; i < count; ++i)
        clients.append(new CClient(m_manager->server()->serverPort()));
    m_clients += clients;
    [&] { OXT_TRY_COMPARE_WITH_TIMEOUT(added.count(), count, OXTTest::kHangMs); }();
    return clients;
}

void tst_ServerInteractionManager::fiveClientsUseThreeThreads()
{
    QList<CClient *> clients = connectClients(5);
    QCOMPARE(m_manager->interactionGuids().size(), 5);
    QCOMPARE(m_manager->server()->socketThreads().size(), 3);
    QSignalSpy removed(m_manager, &CServerInteractionManager::signalInteractionRemoved);
    clients.last()->close();
    OXT_TRY_COMPARE_WITH_TIMEOUT(removed.count(), 1, OXTTest::kHangMs);
    QCOMPARE(m_manager->server()->socketThreads().size(), 2);
    QCOMPARE(m_manager->interactionGuids().size(), 4);
}

void tst_ServerInteractionManager::framesReachTheManager()
{
    // Each sent at once, before the listener has accepted and announced its
    // socket: the first frame must not wait for the sender's resend. All
    // come from one address, which may hold them all before their logins.
    constexpr int count = 20;
    SLoginBounds bounds;
    bounds.maxWithoutLoginPerAddress = count;
    restartWith(bounds);
    QSignalSpy received(m_manager, &CServerInteractionManager::signalInteractionCommandReceived);
    for (int i = 0; i < count; ++i) {
        auto *client = new CClient(m_manager->server()->serverPort());
        m_clients.append(client);
        client->send("first " + QByteArray::number(i));
    }
    OXT_TRY_COMPARE_WITH_TIMEOUT(received.count(), count, OXTTest::kHangMs);
    QSet<QByteArray> frames;
    for (const QList<QVariant> &arguments : received) {
        QVERIFY(m_manager->interactionGuids().contains(arguments.at(0).toUuid()));
        frames.insert(arguments.at(1).toByteArray());
    }
    QCOMPARE(frames.size(), count);
    QVERIFY(!m_manager->peerAddress(m_manager->interactionGuids().first()).isEmpty());
}

void tst_ServerInteractionManager::framesOfTwoSocketsInOneThread()
{
    QSignalSpy received(m_manager, &CServerInteractionManager::signalInteractionCommandReceived);
    connectClients(1).first()->send("one");
    OXT_TRY_COMPARE_WITH_TIMEOUT(received.count(), 1, OXTTest::kHangMs);
    auto *second = new CClient(m_manager->server()->serverPort());
    m_clients.append(second);
    second->send("two");
    OXT_TRY_COMPARE_WITH_TIMEOUT(received.count(), 2, OXTTest::kHangMs);
    QCOMPARE(m_manager->server()->socketThreads().size(), 1);
}

void tst_ServerInteractionManager::broadcastsReachOnlyLoggedInClients()
{
    QList<CClient *> clients = connectClients(2);
    const QList<QUuid> guids = m_manager->interactionGuids();
    m_manager->setLoggedIn(guids.first(), true);
    m_manager->sendAll("all", false);
    m_manager->send("nullguid", QUuid(), true);
    m_manager->send("direct", guids.last(), false);
    int logged = 0;
    int direct = 0;
    const auto count = [&]() {
        logged = 0;
        direct = 0;
        for (CClient *client : clients) {
            if (client->received == QList<QByteArray>{"all", "nullguid"})
                ++logged;
            if (client->received == QList<QByteArray>{"direct"})
                ++direct;
        }
        return logged == 1 && direct == 1;
    };
    // The three arrive in their time; then nothing more may follow.
    QVERIFY2(OXTTest::waitFor(count, OXTTest::kHangMs), "no client got \"all\" and \"nullguid\" and another \"direct\"");
    QTest::qWait(150);
    count();
    QCOMPARE(logged, 1);
    QCOMPARE(direct, 1);
}

void tst_ServerInteractionManager::startTwiceAndStopTwice()
{
    const quint16 port = m_manager->server()->serverPort();
    QSignalSpy started(m_manager, &CServerInteractionManager::signalStarted);
    m_manager->start(QHostAddress::LocalHost, 0);
    QCOMPARE(started.count(), 0);
    QCOMPARE(m_manager->server()->serverPort(), port);
    QSignalSpy stopped(m_manager, &CServerInteractionManager::signalStopped);
    m_manager->stop();
    m_manager->stop();
    QCOMPARE(stopped.count(), 1);
}

void tst_ServerInteractionManager::failedListenIsRetried()
{
    QTcpServer occupier;
    QVERIFY(occupier.listen(QHostAddress::LocalHost, 0));
    CServerInteractionManager manager;
    manager.setReconnectTimeout(20);
    QSignalSpy failed(&manager, &CServerInteractionManager::signalStartedFailed);
    QSignalSpy restarting(&manager, &CServerInteractionManager::signalRestarting);
    manager.start(QHostAddress::LocalHost, occupier.serverPort());
    QCOMPARE(failed.count(), 1);
    QCOMPARE(manager.state(), int(CInteractionManager::Starting));
    OXT_TRY_VERIFY_WITH_TIMEOUT(restarting.count() >= 2, OXTTest::kHangMs);
    QCOMPARE(restarting.at(0).at(0).toInt(), 1);
    QCOMPARE(restarting.at(1).at(0).toInt(), 2);
    manager.stop();
    QCOMPARE(manager.state(), int(CInteractionManager::Stopped));
}

namespace {

// The largest message a manager whose rights are all small requests might
// send, with room to spare: an upload packet of a video file, 100 KiB of
// data in its envelope.
int uploadPacketMessageBytes()
{
    const QScopedPointer<COXTMessage> packet(createUploadVideoPacketMessage(
        1, 0, QStringLiteral("Camera 1 2026-12-24 18.00.00.mp4"), QByteArray(102400, 'v'), QByteArray(8, 's'), 1));
    return objectToJson(packet.data()).size();
}

} // namespace

void tst_ServerInteractionManager::framesInProgressAreBounded_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<bool>("mayUpload");
    QTest::addColumn<bool>("onlySmallMessages");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("connections");
    QTest::addColumn<int>("closed");
    QTest::addColumn<int>("frameTimeLimitMs");
    // Bounds of the rows: 16 KiB a frame and 40 KiB in all without a login,
    // 1 MiB for an account that may not upload, 8 MiB for one that may, and
    // a frame of 256 KiB for an account whose rights send only small messages.
    QTest::newRow("a login's size before login") << false << false << false << 15 * 1024 << 1 << 0 << 0;
    QTest::newRow("more before login") << false << false << false << 17 * 1024 << 1 << 1 << 0;
    QTest::newRow("all without login together") << false << false << false << 15 * 1024 << 3 << 1 << 0;
    QTest::newRow("one account together") << true << false << false << 600 * 1024 << 2 << 1 << 0;
    QTest::newRow("an account that uploads") << true << true << false << 600 * 1024 << 2 << 0 << 0;
    QTest::newRow("a frame past its time") << true << true << false << 1024 << 1 << 1 << 300;
    QTest::newRow("an upload packet's size for small messages")
        << true << false << true << uploadPacketMessageBytes() << 2 << 0 << 0;
    QTest::newRow("more than small messages take") << true << false << true << 300 * 1024 << 1 << 1 << 0;
    QTest::newRow("the same for an account that edits") << true << false << false << 300 * 1024 << 1 << 0 << 0;
}

// Each connection sends a frame but for its end byte; those past a bound
// are closed, and the others' frames arrive once they end. Where the
// connections share a bound, one of them passes it, whichever is read last,
// and the others then fit.
void tst_ServerInteractionManager::framesInProgressAreBounded()
{
    QFETCH(bool, loggedIn);
    QFETCH(bool, mayUpload);
    QFETCH(bool, onlySmallMessages);
    QFETCH(int, bytes);
    QFETCH(int, connections);
    QFETCH(int, closed);
    QFETCH(int, frameTimeLimitMs);
    delete m_manager;
    m_manager = new CServerInteractionManager;
    SReceiveBounds bounds;
    bounds.withoutLoginBytes = 40 * 1024;
    bounds.accountBytesWithoutUploads = 1024 * 1024;
    bounds.accountBytes = 8 * 1024 * 1024;
    if (frameTimeLimitMs > 0)
        bounds.frameTimeLimitMs = frameTimeLimitMs;
    m_manager->setReceiveBounds(bounds);
    // Only the frames' bounds close connections here, not the wait for a login.
    SLoginBounds waits;
    waits.loginTimeoutMs = waits.silentTimeoutMs = 10 * OXTTest::kHangMs;
    m_manager->setLoginBounds(waits);
    m_manager->start(QHostAddress::LocalHost, 0);
    QSignalSpy received(m_manager, &CServerInteractionManager::signalInteractionCommandReceived);
    QSignalSpy added(m_manager, &CServerInteractionManager::signalInteractionAdded);
    std::vector<std::unique_ptr<CSlowClient>> clients;
    for (int i = 0; i < connections; ++i)
        clients.push_back(std::make_unique<CSlowClient>(m_manager->server()->serverPort(), 0));
    QVERIFY(OXTTest::waitFor([&] { return added.count() == connections; }, OXTTest::kHangMs));
    const QUuid account = QUuid::createUuid();
    if (loggedIn) {
        for (const QUuid &guid : m_manager->interactionGuids()) {
            m_manager->setSessionAccount(guid, account, mayUpload, onlySmallMessages);
            m_manager->setLoggedIn(guid, true);
        }
        // A small frame first: the bounds are in force in the sockets' threads once it came.
        for (auto &client : clients)
            client->send("first");
        QVERIFY(OXTTest::waitFor([&] { return received.count() == connections; }, OXTTest::kHangMs));
        received.clear();
    }
    for (auto &client : clients) {
        const QByteArray frame = client->frame(QByteArray(bytes, 'a'));
        client->socket().write(frame.left(frame.size() - 1));
    }
    const auto closedNow = [&] {
        return int(std::count_if(clients.cbegin(), clients.cend(), [](const std::unique_ptr<CSlowClient> &client) {
            return client->socket().state() != QAbstractSocket::ConnectedState;
        }));
    };
    if (closed > 0)
        QVERIFY(OXTTest::waitFor([&] { return closedNow() == closed; }, OXTTest::kHangMs));
    else
        QTest::qWait(300);
    QCOMPARE(closedNow(), closed);
    for (auto &client : clients) {
        if (client->socket().state() == QAbstractSocket::ConnectedState)
            client->socket().write(QByteArray(1, char(CInteraction::FrameEnd)));
    }
    QVERIFY(OXTTest::waitFor([&] { return received.count() == connections - closed; }, OXTTest::kHangMs));
    if (frameTimeLimitMs > 0)
        return;
    QTest::qWait(100);
    QCOMPARE(received.count(), connections - closed);
}

// A session acknowledges a packet every 100 ms; another session's 200
// changes are broadcast to it meanwhile. Its own request, sent once more
// than 64 of those wait for it, is still handed over at once: only the
// answers to its own requests hold it back.
void tst_ServerInteractionManager::broadcastsDoNotHoldASessionsRequestsBack()
{
    constexpr int kChanges = 200;
    constexpr int kFairnessMs = 2000;
    const quint16 port = m_manager->server()->serverPort();
    QSignalSpy added(m_manager, &CServerInteractionManager::signalInteractionAdded);
    CSlowClient slow(port, 100);
    QVERIFY(OXTTest::waitFor([&] { return added.count() == 1; }, OXTTest::kHangMs));
    const QUuid slowGuid = m_manager->interactionGuids().first();
    m_manager->setLoggedIn(slowGuid, true);
    CClient busy(port);
    QVERIFY(OXTTest::waitFor([&] { return added.count() == 2; }, OXTTest::kHangMs));
    QElapsedTimer sinceAsked;
    qint64 handedAfter = -1;
    // The dispatcher's part: a change goes to every logged-in session, a
    // request is answered to its sender.
    connect(m_manager, &CServerInteractionManager::signalInteractionCommandReceived, this,
            [&](const QUuid &guid, const QByteArray &data) {
                if (guid != slowGuid) {
                    m_manager->sendAll(data, false);
                    return;
                }
                if (data == "29") {
                    handedAfter = sinceAsked.elapsed();
                    m_manager->send("answer of 29", slowGuid, false);
                }
            });
    for (int i = 0; i < kChanges; ++i)
        busy.send("change " + QByteArray::number(i));
    QVERIFY(OXTTest::waitFor([&] { return m_manager->outstandingPacketCount(slowGuid) > 64; }, OXTTest::kHangMs));
    sinceAsked.start();
    slow.send("29");
    QVERIFY(OXTTest::waitFor([&] { return handedAfter >= 0; }, OXTTest::kHangMs));
    qInfo("the request was handed over after %lld ms, %d packets waiting for the session", handedAfter,
          m_manager->outstandingPacketCount(slowGuid));
    QVERIFY2(handedAfter < kFairnessMs, qPrintable(QString::number(handedAfter)));
    disconnect(m_manager, &CServerInteractionManager::signalInteractionCommandReceived, this, nullptr);
}

// Two connections without login per address: three that connect before the
// listener's thread turns to them are taken in in one go, and the third is
// refused although the first two have not been announced yet (and so cannot
// make room).
void tst_ServerInteractionManager::connectionsNotYetAnnouncedCountAgainstTheCapOfTheirAddress()
{
    SLoginBounds bounds;
    bounds.maxWithoutLoginPerAddress = 2;
    bounds.loginTimeoutMs = bounds.silentTimeoutMs = 10 * OXTTest::kHangMs;
    // Without the grace, in which young connections pass their address's
    // cap, the cap alone decides.
    bounds.youngGraceMs = 0;
    restartWith(bounds);
    QSignalSpy added(m_manager, &CServerInteractionManager::signalInteractionAdded);
    // The system completes each connection before the listener accepts it,
    // and this thread's loop does not run until all three are there.
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < 3; ++i) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        sockets.back()->connectToHost(QHostAddress::LocalHost, m_manager->server()->serverPort());
        QVERIFY(sockets.back()->waitForConnected(OXTTest::kHangMs));
    }
    QCOMPARE(added.count(), 0);
    const auto closed = [&sockets] { return closedCount(sockets); };
    QVERIFY2(OXTTest::waitFor([&] { return added.count() + closed() == 3; }, OXTTest::kHangMs),
             qPrintable(QStringLiteral("%1 announced, %2 closed").arg(added.count()).arg(closed())));
    QCOMPARE(added.count(), 2);
    QCOMPARE(sockets.at(2)->state(), QAbstractSocket::UnconnectedState);
    QTest::qWait(100);
    QCOMPARE(added.count(), 2);
    QCOMPARE(closed(), 1);
}

// Eight silent connections per address, taken in as one burst, and so
// announced within a millisecond or two: the ninth and the tenth close the
// first and the second of them, in the order they came.
void tst_ServerInteractionManager::theOldestSilentConnectionOfABurstMakesRoom()
{
    constexpr int kPerAddress = 8;
    SLoginBounds bounds;
    bounds.maxWithoutLoginPerAddress = kPerAddress;
    bounds.loginTimeoutMs = bounds.silentTimeoutMs = 10 * OXTTest::kHangMs;
    // Past the grace: connections taken in within one millisecond, all of
    // them silent, are as old as each other by the clock.
    bounds.youngGraceMs = 0;
    restartWith(bounds);
    QSignalSpy added(m_manager, &CServerInteractionManager::signalInteractionAdded);
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    const auto connectOne = [&] {
        sockets.push_back(std::make_unique<QTcpSocket>());
        sockets.back()->connectToHost(QHostAddress::LocalHost, m_manager->server()->serverPort());
        return sockets.back()->waitForConnected(OXTTest::kHangMs);
    };
    for (int i = 0; i < kPerAddress; ++i)
        QVERIFY(connectOne());
    QVERIFY(OXTTest::waitFor([&] { return added.count() == kPerAddress; }, OXTTest::kHangMs));
    const auto closed = [&sockets] { return closedCount(sockets); };
    for (int newcomer = 0; newcomer < 2; ++newcomer) {
        QVERIFY(connectOne());
        QVERIFY(OXTTest::waitFor([&] { return added.count() == kPerAddress + newcomer + 1; }, OXTTest::kHangMs));
        QVERIFY(OXTTest::waitFor([&] { return closed() == newcomer + 1; }, OXTTest::kHangMs));
        QCOMPARE(sockets.at(std::size_t(newcomer))->state(), QAbstractSocket::UnconnectedState);
    }
    QTest::qWait(100);
    QCOMPARE(closed(), 2);
}

QTEST_GUILESS_MAIN(tst_ServerInteractionManager)
#include "tst_serverinteractionmanager.moc"
