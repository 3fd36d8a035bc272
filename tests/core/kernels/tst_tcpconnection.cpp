/*
 * Starts, uses and stops a TCP connection object against loopback ports and checks the signals it
 * sends. start() gives its result before it returns, either signalStarted or signalFailedStart
 * with a text, so those counts are compared without waiting. Traffic and a drop by the peer arrive
 * later through the event loop and are waited for, with a QTcpServer in the test playing the
 * device.
 */
#include "eventwait.h"
#include <QtTest>

#include <QTcpServer>
#include <QTcpSocket>

#include "hangbound.h"
#include "kernels/tcpconnection.h"
#include "reservedport.h"
#include "model/connectioninfo.h"

using namespace OXTCore;

class tst_tcpconnection : public QObject
{
    Q_OBJECT

private slots:
    void missingInfoFailsStart();
    void refusedConnectionFailsWithSocketText();
    void exchangesBytes();
    void droppedLinkStops();

private:
    static COXTTcpConnectionInfo *info(quint16 port)
    {
        auto *result = new COXTTcpConnectionInfo;
        result->setHostAddress(QStringLiteral("127.0.0.1"));
        result->setPort(port);
        result->setConnectionTimeout(500);
        return result;
    }
};

void tst_tcpconnection::missingInfoFailsStart()
{
    // This info is of another class than COXTTcpConnectionInfo, and the connection must treat it
    // as if it had none.
    CTcpConnection connection(new COXTComConnectionInfo);
    QSignalSpy failed(&connection, &CBaseConnection::signalFailedStart);
    connection.start();
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("No information about connection"));
}

void tst_tcpconnection::refusedConnectionFailsWithSocketText()
{
    // The test depends on nothing listening on this port.
    CTcpConnection connection(info(OXTTest::reservedPort()));
    QSignalSpy failed(&connection, &CBaseConnection::signalFailedStart);
    connection.start();
    QCOMPARE(failed.count(), 1);
    QVERIFY(!failed.at(0).at(0).toString().isEmpty());
    QVERIFY(!connection.isStarted());
    // The failed socket is gone, so a second start tries again.
    connection.start();
    QCOMPARE(failed.count(), 2);
}

void tst_tcpconnection::exchangesBytes()
{
    QTcpServer device;
    QVERIFY(device.listen(QHostAddress::LocalHost, 0));
    CTcpConnection connection(info(device.serverPort()));
    QSignalSpy started(&connection, &CBaseConnection::signalStarted);
    QSignalSpy answers(&connection, &CBaseConnection::signalResponceGetted);
    connection.start();
    QCOMPARE(started.count(), 1);
    OXT_TRY_VERIFY_WITH_TIMEOUT(device.hasPendingConnections(), OXTTest::kHangMs);
    QTcpSocket *peer = device.nextPendingConnection();
    connection.send("ping");
    QByteArray got;
    // Each try appends what has arrived, since the four bytes may come in pieces.
    OXT_TRY_COMPARE_WITH_TIMEOUT(got += peer->readAll(), QByteArray("ping"), OXTTest::kHangMs);
    peer->write("pong");
    OXT_TRY_COMPARE_WITH_TIMEOUT(answers.count(), 1, OXTTest::kHangMs);
    QCOMPARE(answers.at(0).at(0).toByteArray(), QByteArray("pong"));
    // Created only now, so it counts just the signal from this stop().
    QSignalSpy stopped(&connection, &CBaseConnection::signalStopped);
    connection.stop();
    QCOMPARE(stopped.count(), 1);
}

void tst_tcpconnection::droppedLinkStops()
{
    QTcpServer device;
    QVERIFY(device.listen(QHostAddress::LocalHost, 0));
    CTcpConnection connection(info(device.serverPort()));
    connection.start();
    OXT_TRY_VERIFY_WITH_TIMEOUT(device.hasPendingConnections(), OXTTest::kHangMs);
    QTcpSocket *peer = device.nextPendingConnection();
    QSignalSpy stopped(&connection, &CBaseConnection::signalStopped);
    peer->close();
    OXT_TRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, OXTTest::kHangMs);
    QVERIFY(!connection.isStarted());
    connection.send("nothing"); // does nothing, and does not crash
    // The drop has already been reported, so stopping again must not send a second signal: the
    // count stays 1.
    connection.stop();
    QCOMPARE(stopped.count(), 1);
}

QTEST_GUILESS_MAIN(tst_tcpconnection)
#include "tst_tcpconnection.moc"
