#include "eventwait.h"
#include "hangbound.h"
#include "loopback.h"

#include "transport/multithreadtcpserver.h"
#include "transport/tcpsocketthread.h"

#include <QAbstractEventDispatcher>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <vector>

using namespace OXTCore;
using namespace OXTTest;

namespace {

constexpr int kWait = OXTTest::kHangMs;

// A server under test with the client ends of its connections.
class CServerRig
{
public:
    explicit CServerRig(quint8 perThread = 2)
        : server(QThread::HighestPriority)
        , newConnections(&server, &CMultiThreadTcpServer::newConnection)
    {
        server.setCountForOneThread(perThread);
        server.listen(QHostAddress::LocalHost, 0);
    }
    ~CServerRig()
    {
        server.stop();
    }

    // Connects one client and returns the server's socket for it.
    QTcpSocket *connectOne()
    {
        const int before = newConnections.count();
        clients.emplace_back(new QTcpSocket);
        clients.back()->connectToHost(QHostAddress::LocalHost, server.serverPort());
        if (!clients.back()->waitForConnected(kWait))
            return nullptr;
        if (!OXTTest::waitFor([&] { return newConnections.count() > before; }, kWait))
            return nullptr;
        return server.nextPendingConnection();
    }
    QList<int> socketsPerThread() const
    {
        QList<int> counts;
        for (CTcpSocketThread *thread : server.socketThreads())
            counts << thread->socketCount();
        return counts;
    }

    CMultiThreadTcpServer server;
    QSignalSpy newConnections;
    std::vector<std::unique_ptr<QTcpSocket>> clients;
};

// Notes, as each connection has been taken, whether every socket thread has
// its event loop: the loop's wake-up descriptor is then open, and a count
// of the process's descriptors sees it.
class CLoopNotingServer : public CMultiThreadTcpServer
{
public:
    QList<bool> loopsMade;

protected:
    void incomingConnection(qintptr socketDescriptor) override
    {
        CMultiThreadTcpServer::incomingConnection(socketDescriptor);
        for (CTcpSocketThread *thread : socketThreads())
            loopsMade.append(QAbstractEventDispatcher::instance(thread) != nullptr);
    }
};

} // namespace

class tst_MultiThreadTcpServer : public QObject
{
    Q_OBJECT

private slots:
    void fiveConnectionsUseThreeThreads();
    void newConnectionAfterIncomingConnectionReturned();
    void pendingPeersFollowThePendingSockets();
    void emptiedThreadIsDeletedAndRoomReused();
    void removingOneOfTwoKeepsThread();
    void quickRemovalsOnOneThread();
    void unknownSocketIgnored();
    void stopEndsEverything();
    void aNewThreadRunsItsLoopBeforeItTakesASocket();
};

void tst_MultiThreadTcpServer::fiveConnectionsUseThreeThreads()
{
    CServerRig rig;
    QCOMPARE(rig.server.countForOneThread(), quint8(2));
    QList<QTcpSocket *> sockets;
    for (int i = 0; i < 5; ++i) {
        QTcpSocket *socket = rig.connectOne();
        QVERIFY(socket);
        sockets << socket;
    }
    QCOMPARE(rig.newConnections.count(), 5);
    QVERIFY(!rig.server.hasPendingConnections());
    QCOMPARE(rig.server.nextPendingConnection(), nullptr);
    QCOMPARE(rig.socketsPerThread(), (QList<int>{2, 2, 1}));
    const QList<CTcpSocketThread *> threads = rig.server.socketThreads();
    for (int i = 0; i < 5; ++i) {
        CTcpSocketThread *thread = threads.at(i / 2);
        QCOMPARE(sockets.at(i)->thread(), static_cast<QThread *>(thread));
        QCOMPARE(thread->socketAt(i % 2), sockets.at(i));
        QVERIFY(thread->isRunning());
        QCOMPARE(thread->priority(), QThread::HighestPriority);
    }
    QCOMPARE(threads.at(0)->socketAt(2), nullptr);
    QCOMPARE(threads.at(0)->socketAt(-1), nullptr);
}

void tst_MultiThreadTcpServer::newConnectionAfterIncomingConnectionReturned()
{
    CServerRig rig;
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, rig.server.serverPort());
    QVERIFY(client.waitForConnected(kWait));
    // Accepting happens in the server's loop; the signal follows on a later turn.
    QVERIFY(rig.server.waitForNewConnection(kWait));
    QVERIFY(rig.server.hasPendingConnections());
    QCOMPARE(rig.newConnections.count(), 0);
    OXT_TRY_COMPARE_WITH_TIMEOUT(rig.newConnections.count(), 1, kWait);
    QTest::qWait(20);
    QCOMPARE(rig.newConnections.count(), 1);
    client.abort();
}

// The peers of the sockets accepted and not yet handed out, in their order:
// one handed out and one removed before it was leave the third.
void tst_MultiThreadTcpServer::pendingPeersFollowThePendingSockets()
{
    CServerRig rig;
    const QList<QHostAddress> peers{QHostAddress(QStringLiteral("127.0.0.2")), QHostAddress(QStringLiteral("127.0.0.3")),
                                    QHostAddress(QStringLiteral("127.0.0.4"))};
    for (const QHostAddress &peer : peers) {
        rig.clients.emplace_back(new QTcpSocket);
        QVERIFY(rig.clients.back()->bind(peer));
        rig.clients.back()->connectToHost(QHostAddress::LocalHost, rig.server.serverPort());
        QVERIFY(rig.clients.back()->waitForConnected(kWait));
    }
    QVERIFY(rig.server.pendingPeers().isEmpty());
    QVERIFY(OXTTest::waitFor([&] { return rig.server.pendingConnectionCount() == 3; }, kWait));
    QCOMPARE(rig.server.pendingPeers(), peers);
    QVERIFY(rig.server.nextPendingConnection());
    QCOMPARE(rig.server.pendingPeers(), peers.mid(1));
    // Two sockets a thread: the third is the second thread's first.
    QCOMPARE(rig.socketsPerThread(), (QList<int>{2, 1}));
    rig.server.removeSocket(rig.server.socketThreads().at(1)->socketAt(0));
    QCOMPARE(rig.server.pendingPeers(), peers.mid(1, 1));
    QVERIFY(rig.server.nextPendingConnection());
    QVERIFY(rig.server.pendingPeers().isEmpty());
    QCOMPARE(rig.server.nextPendingConnection(), nullptr);
}

void tst_MultiThreadTcpServer::emptiedThreadIsDeletedAndRoomReused()
{
    CServerRig rig;
    QList<QTcpSocket *> sockets;
    for (int i = 0; i < 5; ++i)
        sockets << rig.connectOne();
    QPointer<CTcpSocketThread> first = rig.server.socketThreads().at(0);
    CTcpSocketThread *third = rig.server.socketThreads().at(2);

    rig.server.removeSocket(sockets.at(0));
    OXT_TRY_COMPARE_WITH_TIMEOUT(first->socketCount(), 1, kWait);
    rig.server.removeSocket(sockets.at(1));
    QVERIFY(first.isNull());
    QCOMPARE(rig.socketsPerThread(), (QList<int>{2, 1}));
    // The removed connections are closed for their clients.
    OXT_TRY_COMPARE_WITH_TIMEOUT(rig.clients.at(0)->state(), QAbstractSocket::UnconnectedState, kWait);
    OXT_TRY_COMPARE_WITH_TIMEOUT(rig.clients.at(1)->state(), QAbstractSocket::UnconnectedState, kWait);

    QTcpSocket *sixth = rig.connectOne();
    QCOMPARE(sixth->thread(), static_cast<QThread *>(third));
    QCOMPARE(rig.socketsPerThread(), (QList<int>{2, 2}));
    rig.connectOne();
    QCOMPARE(rig.socketsPerThread(), (QList<int>{2, 2, 1}));
}

void tst_MultiThreadTcpServer::removingOneOfTwoKeepsThread()
{
    CServerRig rig;
    QTcpSocket *a = rig.connectOne();
    QTcpSocket *b = rig.connectOne();
    CTcpSocketThread *thread = rig.server.socketThreads().at(0);
    rig.server.removeSocket(b);
    OXT_TRY_COMPARE_WITH_TIMEOUT(thread->socketCount(), 1, kWait);
    OXT_TRY_VERIFY_WITH_TIMEOUT(!thread->isBusy(), kWait);
    QCOMPARE(thread->socketAt(0), a);
    QVERIFY(thread->isRunning());
    QCOMPARE(rig.server.socketThreads().size(), 1);
    OXT_TRY_COMPARE_WITH_TIMEOUT(rig.clients.at(1)->state(), QAbstractSocket::UnconnectedState, kWait);
    QCOMPARE(rig.clients.at(0)->state(), QAbstractSocket::ConnectedState);
}

void tst_MultiThreadTcpServer::quickRemovalsOnOneThread()
{
    CServerRig rig(3);
    QTcpSocket *a = rig.connectOne();
    QTcpSocket *b = rig.connectOne();
    QTcpSocket *c = rig.connectOne();
    CTcpSocketThread *thread = rig.server.socketThreads().at(0);
    QCOMPARE(thread->socketCount(), 3);
    // The second request is computed only after the first has been carried out.
    rig.server.removeSocket(a);
    rig.server.removeSocket(b);
    OXT_TRY_COMPARE_WITH_TIMEOUT(thread->socketCount(), 1, kWait);
    QCOMPARE(thread->socketAt(0), c);
    OXT_TRY_COMPARE_WITH_TIMEOUT(rig.clients.at(0)->state(), QAbstractSocket::UnconnectedState, kWait);
    OXT_TRY_COMPARE_WITH_TIMEOUT(rig.clients.at(1)->state(), QAbstractSocket::UnconnectedState, kWait);
    QCOMPARE(rig.clients.at(2)->state(), QAbstractSocket::ConnectedState);
}

void tst_MultiThreadTcpServer::unknownSocketIgnored()
{
    CServerRig rig;
    rig.connectOne();
    QTcpSocket stranger;
    rig.server.removeSocket(&stranger);
    rig.server.removeSocket(nullptr);
    QCOMPARE(rig.socketsPerThread(), (QList<int>{1}));
}

void tst_MultiThreadTcpServer::stopEndsEverything()
{
    CServerRig rig;
    for (int i = 0; i < 3; ++i)
        rig.connectOne();
    // One accepted socket still waits to be taken when the server stops.
    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, rig.server.serverPort());
    QVERIFY(late.waitForConnected(kWait));
    OXT_TRY_COMPARE_WITH_TIMEOUT(rig.newConnections.count(), 4, kWait);
    QVERIFY(rig.server.hasPendingConnections());

    rig.server.stop();
    QVERIFY(!rig.server.isListening());
    QVERIFY(rig.server.socketThreads().isEmpty());
    QVERIFY(!rig.server.hasPendingConnections());
    QCOMPARE(rig.server.nextPendingConnection(), nullptr);
    for (const auto &client : rig.clients)
        OXT_TRY_COMPARE_WITH_TIMEOUT(client->state(), QAbstractSocket::UnconnectedState, kWait);
    OXT_TRY_COMPARE_WITH_TIMEOUT(late.state(), QAbstractSocket::UnconnectedState, kWait);
}

// The reserve of descriptors counts what is open: a thread started for a
// connection and not yet run by the system holds no descriptor yet, and a
// burst of connections that starts many such threads would pass the count
// and leave them none. Each thread is running its loop once its first
// connection has been taken.
void tst_MultiThreadTcpServer::aNewThreadRunsItsLoopBeforeItTakesASocket()
{
    constexpr int kConnections = 12;
    CLoopNotingServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < kConnections; ++i) {
        clients.emplace_back(new QTcpSocket);
        clients.back()->connectToHost(QHostAddress::LocalHost, server.serverPort());
    }
    OXT_TRY_COMPARE_WITH_TIMEOUT(server.pendingConnectionCount(), kConnections, kWait);
    QCOMPARE(server.socketThreads().size(), kConnections / 2);
    QVERIFY2(!server.loopsMade.contains(false), qPrintable(QString::number(server.loopsMade.count(false))));
    server.stop();
}

QTEST_GUILESS_MAIN(tst_MultiThreadTcpServer)
#include "tst_multithreadtcpserver.moc"
