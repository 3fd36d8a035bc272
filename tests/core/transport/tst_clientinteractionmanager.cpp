/*
 * Runs CClientInteractionManager against loopback sockets and checks connecting, retrying,
 * stopping and the relaying of data and of connection loss. The other end is either CServiceEnd,
 * which answers through CInteraction objects, or a bare socket on which the test writes the frames
 * itself when it has to control the acknowledgements. Whatever crosses the socket arrives later,
 * so the tests wait for it with a time limit, while signals raised inside start() or stop() are
 * compared at once.
 */
#include "eventwait.h"
#include "hangbound.h"
#include "loopback.h"

#include "transport/clientinteractionmanager.h"
#include "transport/interaction.h"

#include <QElapsedTimer>
#include <QScopedPointer>
#include <QSignalSpy>
#include <QtTest>

using namespace OXTCore;
using namespace OXTTest;

namespace {

constexpr int kConnectWait = OXTTest::kHangMs;  // covers the 1 s pause before every attempt

// A listening service end whose accepted sockets each get a conversation.
class CServiceEnd : public QObject
{
public:
    // Port 0 lets the system pick a free port, which port() then reports. Each accepted socket
    // moves from the server to this object and goes with it.
    CServiceEnd()
    {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // Takes all waiting connections, since more than one may be pending when the signal is
            // handled.
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                socket->setParent(this);
                sockets << socket;
                auto *interaction = new CInteraction(socket, socket);
                interactions << interaction;
                connect(interaction, &CInteraction::signalCommandReceived, this,
                        [this](const QUuid &, const QByteArray &data) { received << data; });
            }
        });
    }
    quint16 port() const { return server.serverPort(); }

    QTcpServer server;
    // Both lists grow together, so the same index means the same connection. Entries are not taken
    // out when a connection closes, which lets a test still ask for the state of a closed socket.
    QList<QTcpSocket *> sockets;
    QList<CInteraction *> interactions;
    // Collects the data of all connections in one list, in the order of arrival.
    QList<QByteArray> received;
};

// Called before start() in the tests that use it, because the conversation made there takes its
// settings from the manager. The answer timeout is left alone; relaysLossAndRestoration() sets its
// own.
void useShortTimeouts(CClientInteractionManager &manager)
{
    manager.setConnectionTimeout(1000);
    manager.setReconnectTimeout(50);
    manager.setWaitWriteDataTimeout(500);
}

} // namespace

// Each test builds its own manager on the stack. Where a CServiceEnd is used it is declared first,
// so the manager is destroyed while the other end still exists.
class tst_ClientInteractionManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void defaults();
    void connectsAndCarriesMessages();
    void startWhileStartedDoesNothing();
    void retriesAgainstRefusedPortAndStops();
    void serverClosingEndsWithoutReconnect();
    void stopWhenStoppedEmitsNothing();
    void startAfterStopConnectsAgain();
    void relaysLossAndRestoration();
    void acknowledgesWhileTheManagerIsBusy();
    void takesAnAnswerAboveTheDefaultBound();

private:
    QTemporaryDir m_dir;
};

// Sets the folders before the first manager is built.
void tst_ClientInteractionManager::initTestCase()
{
    QVERIFY(m_dir.isValid());
    usePrivateFolders(m_dir);
}

// A null guid stands for "no conversation". The two sends at the end have no comparison after
// them: the test only asks that they return without a connection.
void tst_ClientInteractionManager::defaults()
{
    CClientInteractionManager manager;
    QCOMPARE(manager.state(), int(CInteractionManager::Stopped));
    QCOMPARE(manager.port(), quint16(1335));
    QCOMPARE(manager.address(), QHostAddress(QHostAddress::Any));
    QCOMPARE(manager.reconnectTimeout(), 60000);
    QCOMPARE(manager.waitAnswerTimeout(), 10000);
    QCOMPARE(manager.waitWriteDataTimeout(), 3000);
    QCOMPARE(manager.attemptsOfResendData(), quint16(3));
    QCOMPARE(manager.connectionTimeout(), 10000);
    QVERIFY(manager.interactionGuid().isNull());
    // Without a conversation the data goes nowhere.
    manager.send("nobody listens", QUuid(), true);
    manager.sendAll("nobody listens", false);
}

// Both signals must have come, in this order, by the time start() returns. A failed comparison
// inside a lambda leaves only the lambda, but the word is then not appended and the comparison of
// the order fails too.
void tst_ClientInteractionManager::connectsAndCarriesMessages()
{
    CServiceEnd service;
    CClientInteractionManager manager;
    useShortTimeouts(manager);
    QStringList order;
    connect(&manager, &CInteractionManager::signalStarted, [&](int port) {
        QCOMPARE(port, int(service.port()));
        order << "started";
    });
    connect(&manager, &CInteractionManager::signalInteractionAdded, [&](const QUuid &guid) {
        // The manager must already know the new conversation when it announces it, so that a
        // listener can use it at once.
        QCOMPARE(guid, manager.interactionGuid());
        order << "added";
    });
    QSignalSpy commands(&manager, &CInteractionManager::signalInteractionCommandReceived);

    manager.start(QHostAddress::LocalHost, service.port());
    QCOMPARE(order, (QStringList{"started", "added"}));
    QCOMPARE(manager.state(), int(CInteractionManager::Started));
    QCOMPARE(manager.restartCount(), quint16(0));
    QVERIFY(!manager.interactionGuid().isNull());
    QCOMPARE(manager.interaction()->waitWriteDataTimeout(), 500);

    // The guid may be null because this manager has a single conversation; send() and sendAll()
    // both use it, and the data arrives in the order sent.
    manager.send("to the service", QUuid(), true);
    manager.sendAll("to everybody", false);
    OXT_TRY_COMPARE_WITH_TIMEOUT(service.received, (QList<QByteArray>{"to the service", "to everybody"}), kConnectWait);
    // The list must have its entry before at(0) is used below.
    OXT_TRY_COMPARE_WITH_TIMEOUT(service.interactions.size(), 1, kConnectWait);
    service.interactions.at(0)->sendCommand("to the manager");
    OXT_TRY_COMPARE_WITH_TIMEOUT(commands.count(), 1, kConnectWait);
    QCOMPARE(commands.at(0).at(0).toUuid(), manager.interactionGuid());
    QCOMPARE(commands.at(0).at(1).toByteArray(), QByteArray("to the manager"));
}

void tst_ClientInteractionManager::startWhileStartedDoesNothing()
{
    CServiceEnd service;
    CClientInteractionManager manager;
    useShortTimeouts(manager);
    manager.start(QHostAddress::LocalHost, service.port());
    QCOMPARE(manager.state(), int(CInteractionManager::Started));
    const QUuid guid = manager.interactionGuid();
    QSignalSpy started(&manager, &CInteractionManager::signalStarted);
    // The other port makes a second start visible: had it been accepted, port() would no longer
    // match the service.
    manager.start(QHostAddress::LocalHost, service.port() + 1);
    QCOMPARE(started.count(), 0);
    QCOMPARE(manager.interactionGuid(), guid);
    QCOMPARE(manager.port(), service.port());
}

// A refused port does not end the run: the manager stays in Starting and tries again until it is
// stopped. The first attempt is made inside start(), so its failure is counted straight after.
void tst_ClientInteractionManager::retriesAgainstRefusedPortAndStops()
{
    const quint16 port = closedPort();
    CClientInteractionManager manager;
    useShortTimeouts(manager);
    QSignalSpy failed(&manager, &CInteractionManager::signalStartedFailed);
    QSignalSpy restarting(&manager, &CInteractionManager::signalRestarting);
    QSignalSpy stopped(&manager, &CInteractionManager::signalStopped);

    manager.start(QHostAddress::LocalHost, port);
    QCOMPARE(manager.state(), int(CInteractionManager::Starting));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toInt(), int(port));
    QVERIFY(!failed.at(0).at(1).toString().isEmpty());

    OXT_TRY_COMPARE_WITH_TIMEOUT(restarting.count(), 2, 2 * kConnectWait);
    QCOMPARE(restarting.at(0).at(0).toInt(), 1);
    QCOMPARE(restarting.at(1).at(0).toInt(), 2);
    QCOMPARE(manager.restartCount(), quint16(2));
    // One failure from start() and one from each of the two retries. The second retry has already
    // failed here, so announcing and attempting happen in the same turn of the event loop.
    QCOMPARE(failed.count(), 3);
    QCOMPARE(manager.state(), int(CInteractionManager::Starting));

    // A stop while a retry is armed: one signalStopped, and the retry does nothing.
    manager.stop();
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(manager.state(), int(CInteractionManager::Stopped));
    // Runs the event loop, without which no timer could fire and the unchanged counts would prove
    // nothing. 200 is four times the reconnect timeout of 50.
    QTest::qWait(200);
    QCOMPARE(restarting.count(), 2);
    QCOMPARE(failed.count(), 3);
    QCOMPARE(stopped.count(), 1);
}

// A close by the service ends the run: the removal is announced first, then the stop, and no retry
// follows.
void tst_ClientInteractionManager::serverClosingEndsWithoutReconnect()
{
    CServiceEnd service;
    CClientInteractionManager manager;
    useShortTimeouts(manager);
    manager.start(QHostAddress::LocalHost, service.port());
    // Kept now, because interactionGuid() is null once the conversation has been removed.
    const QUuid guid = manager.interactionGuid();
    // Waits until the service has accepted, as its socket is closed through the list below.
    OXT_TRY_COMPARE_WITH_TIMEOUT(service.sockets.size(), 1, kConnectWait);

    QStringList order;
    connect(&manager, &CInteractionManager::signalInteractionRemoved, [&](const QUuid &removed) {
        QCOMPARE(removed, guid);
        order << "removed";
    });
    connect(&manager, &CInteractionManager::signalStopped, [&] { order << "stopped"; });
    QSignalSpy restarting(&manager, &CInteractionManager::signalRestarting);
    QSignalSpy started(&manager, &CInteractionManager::signalStarted);

    service.sockets.at(0)->disconnectFromHost();
    OXT_TRY_COMPARE_WITH_TIMEOUT(order, (QStringList{"removed", "stopped"}), kConnectWait);
    QCOMPARE(manager.state(), int(CInteractionManager::Stopped));
    QVERIFY(manager.interactionGuid().isNull());
    QTest::qWait(200);
    QCOMPARE(restarting.count(), 0);
    QCOMPARE(started.count(), 0);
    // Seen from the service: no second connection came in, whatever the manager's own signals say.
    QCOMPARE(service.sockets.size(), 1);
}

// Each of these signals marks the end of something, so a manager that never ran must emit neither.
void tst_ClientInteractionManager::stopWhenStoppedEmitsNothing()
{
    CClientInteractionManager manager;
    QSignalSpy stopped(&manager, &CInteractionManager::signalStopped);
    QSignalSpy removed(&manager, &CInteractionManager::signalInteractionRemoved);
    manager.stop();
    QCOMPARE(stopped.count(), 0);
    QCOMPARE(removed.count(), 0);
}

// A stopped manager can be used again: it gets a conversation with a new guid and its restart
// count stands at 0.
void tst_ClientInteractionManager::startAfterStopConnectsAgain()
{
    CServiceEnd service;
    CClientInteractionManager manager;
    useShortTimeouts(manager);
    QSignalSpy removed(&manager, &CInteractionManager::signalInteractionRemoved);
    QSignalSpy stopped(&manager, &CInteractionManager::signalStopped);
    manager.start(QHostAddress::LocalHost, service.port());
    const QUuid first = manager.interactionGuid();
    manager.stop();
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(0).toUuid(), first);
    QCOMPARE(stopped.count(), 1);
    // The first wait makes sure there is an entry to read. Only then can the second wait for the
    // service's socket to notice the close.
    OXT_TRY_COMPARE_WITH_TIMEOUT(service.sockets.size(), 1, kConnectWait);
    OXT_TRY_COMPARE_WITH_TIMEOUT(service.sockets.at(0)->state(), QAbstractSocket::UnconnectedState, kConnectWait);

    manager.start(QHostAddress::LocalHost, service.port());
    QCOMPARE(manager.state(), int(CInteractionManager::Started));
    QCOMPARE(manager.restartCount(), quint16(0));
    QVERIFY(manager.interactionGuid() != first);
    manager.send("again", QUuid(), false);
    OXT_TRY_COMPARE_WITH_TIMEOUT(service.received, (QList<QByteArray>{"again"}), kConnectWait);
}

// Loss is reported when the resends go unanswered, and restoration when the acknowledgement comes
// after all. A bare socket is used because a CInteraction at the other end would acknowledge by
// itself.
void tst_ClientInteractionManager::relaysLossAndRestoration()
{
    // A service end that reads but does not acknowledge until told to.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    CClientInteractionManager manager;
    useShortTimeouts(manager);
    // With 40 for each wait and 2 attempts the loss is reported soon; with the default of 10000 it
    // would take far longer.
    manager.setWaitAnswerTimeout(40);
    manager.setAttemptsOfResendData(2);
    QSignalSpy lost(&manager, &CInteractionManager::signalInteractionLostConnection);
    QSignalSpy restored(&manager, &CInteractionManager::signalInteractionRestoreConnection);
    manager.start(QHostAddress::LocalHost, server.serverPort());
    QVERIFY(server.waitForNewConnection(kConnectWait));
    QScopedPointer<QTcpSocket> raw(server.nextPendingConnection());
    raw->setParent(nullptr);
    QCOMPARE(manager.interaction()->waitAnswerTimeout(), 40);
    QCOMPARE(manager.interaction()->attemptsOfResendData(), quint16(2));

    manager.send("unanswered", QUuid(), false);
    OXT_TRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, kConnectWait);
    QCOMPARE(lost.at(0).at(0).toUuid(), manager.interactionGuid());
    // The packet sent above is the first of this conversation and has number 1, so this late
    // acknowledgement answers it.
    raw->write(CInteraction::makeAckFrame(1));
    OXT_TRY_COMPARE_WITH_TIMEOUT(restored.count(), 1, kConnectWait);
    QCOMPARE(restored.at(0).at(0).toUuid(), manager.interactionGuid());
    raw->readAll();
}

// The conversation runs in a thread of its own: while this thread is still
// handling one message (a media chunk written to disk), the service's next
// packet is acknowledged at once, and delivered once this thread is free.
void tst_ClientInteractionManager::acknowledgesWhileTheManagerIsBusy()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    CClientInteractionManager manager;
    useShortTimeouts(manager);
    manager.start(QHostAddress::LocalHost, server.serverPort());
    QVERIFY(server.waitForNewConnection(kConnectWait));
    QScopedPointer<QTcpSocket> raw(server.nextPendingConnection());
    raw->setParent(nullptr);

    // The acknowledgement for packet 2, built beforehand so that the handler only has to look for
    // these bytes.
    const QByteArray secondAck = CInteraction::makeAckFrame(2);
    QByteArray acks;
    bool ackedWhileBusy = false;
    QList<QByteArray> handled;
    connect(&manager, &CInteractionManager::signalInteractionCommandReceived, this,
            [&](const QUuid &, const QByteArray &data) {
                // Noted before the wait below, so that a size of 1 after it means "first" has come
                // and "second" has not.
                handled << data;
                // Only the first message keeps this thread busy; the second is just noted.
                if (data != "first")
                    return;
                raw->write(CInteraction::makeDataFrame({2, "second"}));
                QElapsedTimer clock;
                clock.start();
                // Blocks this thread without its event loop, so an acknowledgement seen here must
                // come from another thread. The bytes are gathered over several reads, as a frame
                // may arrive in pieces or behind the one for packet 1.
                while (!acks.contains(secondAck) && clock.elapsed() < kConnectWait) {
                    if (raw->waitForReadyRead(20))
                        acks += raw->readAll();
                }
                // Both halves count: the acknowledgement has come, and "second" was not delivered
                // while the handler for "first" was still running.
                ackedWhileBusy = acks.contains(secondAck) && handled.size() == 1;
            });
    raw->write(CInteraction::makeDataFrame({1, "first"}));
    OXT_TRY_COMPARE_WITH_TIMEOUT(handled, (QList<QByteArray>{"first", "second"}), kConnectWait);
    QVERIFY(ackedWhileBusy);
}

// A login answer holds the whole project the account sees: more than the
// bound every other conversation keeps to, which the manager's own conversation
// with its service does not.
void tst_ClientInteractionManager::takesAnAnswerAboveTheDefaultBound()
{
    CServiceEnd service;
    CClientInteractionManager manager;
    useShortTimeouts(manager);
    QSignalSpy commands(&manager, &CInteractionManager::signalInteractionCommandReceived);
    QSignalSpy errors(&manager, &CInteractionManager::signalInteractionError);
    manager.start(QHostAddress::LocalHost, service.port());
    OXT_TRY_COMPARE_WITH_TIMEOUT(service.interactions.size(), 1, kConnectWait);
    // 4096 bytes above the bound, so keeping to it would make the transfer fail. The bytes are
    // left unset because the loop fills them all.
    QByteArray answer(kMaxReceiveBufferBytes + 4096, Qt::Uninitialized);
    // A repeating alphabet, so lost or shifted data shows: byte 4096 is 'o' (4096 % 26 is 14), and
    // dropping the first 4096 bytes would put that 'o' where 'a' belongs.
    for (int i = 0; i < answer.size(); ++i)
        answer[i] = char('a' + i % 26);
    service.interactions.at(0)->sendCommand(answer);
    OXT_TRY_COMPARE_WITH_TIMEOUT(commands.count(), 1, OXTTest::kHangMs);
    // The sizes are compared first, which reports both numbers; the content check after it only
    // says whether the bytes are equal.
    QCOMPARE(commands.at(0).at(1).toByteArray().size(), answer.size());
    QVERIFY(commands.at(0).at(1).toByteArray() == answer);
    QCOMPARE(errors.count(), 0);
}

// Provides an application object without a GUI, which the sockets and timers need for their event
// loop.
QTEST_GUILESS_MAIN(tst_ClientInteractionManager)
#include "tst_clientinteractionmanager.moc"
