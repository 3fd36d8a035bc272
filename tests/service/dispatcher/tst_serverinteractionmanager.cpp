#include "eventwait.h"
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include "hangbound.h"
#include "dispatcher/serverinteractionmanager.h"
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

private:
    QList<CClient *> connectClients(int count);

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
    QSignalSpy received(m_manager, &CServerInteractionManager::signalInteractionCommandReceived);
    // Each sent at once, before the listener has accepted and announced its
    // socket: the first frame must not wait for the sender's resend.
    constexpr int count = 20;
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

QTEST_GUILESS_MAIN(tst_ServerInteractionManager)
#include "tst_serverinteractionmanager.moc"
