/*
 * Checks the start and stop rules of the base connection and what two of its subclasses let
 * through. Signals are counted with spies, mostly right after the call that should emit them. The
 * instrument tests have no device: frames are put in through the shared interaction manager, and a
 * connection passes them on only while started and only when the sender matches its info.
 */
#include <QtTest>

#include "kernels/baseconnection.h"
#include "kernels/kvt80tcpconnection.h"
#include "model/connectioninfo.h"
#include "model/kvt80serialnumber.h"
#include "transport/kvt80tcpinteractionmanager.h"

using namespace OXTCore;

class tst_baseconnection : public QObject
{
    Q_OBJECT

private slots:
    void startStopOnce();
    void destructionReportsStop();
    void filesConnectionNeverAnswers();
    void kvt80TcpStartsWhileInstrumentOffline();
    void kvt80TcpFiltersForeignData_data();
    void kvt80TcpFiltersForeignData();
};

// Signals mark changes of state, not calls: a stop before the first start is silent, and the
// second start or stop in a row adds nothing.
void tst_baseconnection::startStopOnce()
{
    CBaseConnection connection(new COXTBaseConnectionInfo);
    QSignalSpy started(&connection, &CBaseConnection::signalStarted);
    QSignalSpy stopped(&connection, &CBaseConnection::signalStopped);
    connection.stop();
    QCOMPARE(stopped.count(), 0);
    connection.start();
    connection.start();
    QCOMPARE(started.count(), 1);
    QVERIFY(connection.isStarted());
    connection.stop();
    connection.stop();
    QCOMPARE(stopped.count(), 1);
}

void tst_baseconnection::destructionReportsStop()
{
    auto *connection = new CBaseConnection;
    connection->start();
    // Created after start(), as only the stop matters. The spy keeps its own count, so it can be
    // read once the connection is gone.
    QSignalSpy stopped(connection, &CBaseConnection::signalStopped);
    delete connection;
    QCOMPARE(stopped.count(), 1);
}

void tst_baseconnection::filesConnectionNeverAnswers()
{
    CKVT80FilesConnection connection(new COXTKVT80FilesConnectionInfo);
    QSignalSpy answers(&connection, &CBaseConnection::signalResponceGetted);
    connection.start();
    connection.send("request");
    // Runs the event loop for a moment, so that an answer posted for later would be counted too.
    QTest::qWait(20);
    QCOMPARE(answers.count(), 0);
}

void tst_baseconnection::kvt80TcpStartsWhileInstrumentOffline()
{
    auto *info = new COXTKVT80TcpConnectionInfo;
    info->setSerialNumber(new COXTKVT80SerialNumber);
    CKVT80TcpConnection connection(info);
    QSignalSpy started(&connection, &CBaseConnection::signalStarted);
    connection.start();
    // Starting means being ready to exchange data, not having reached the instrument, so it
    // succeeds with none present. The send below must simply return.
    QCOMPARE(started.count(), 1);
    connection.send("goes nowhere");
    connection.stop();
    QVERIFY(!connection.isStarted());
}

void tst_baseconnection::kvt80TcpFiltersForeignData_data()
{
    QTest::addColumn<bool>("useSerialNumber");
    QTest::addColumn<uint>("fromAddress");
    QTest::addColumn<quint64>("fromSerial");
    QTest::addColumn<bool>("passed");
    // Four 16-bit parts, highest first: 1, 2, 3 and 4, the same values the test sets as serial,
    // release, number and model.
    const quint64 serial = Q_UINT64_C(0x0001000200030004);
    QTest::newRow("serial matches") << true << 9u << serial << true;
    QTest::newRow("serial differs") << true << 9u << serial + 1 << false;
    // Just one criterion counts at a time. Here the serial is 0 and the frame still passes by its
    // address; in the next row the right serial does not help against address 8.
    QTest::newRow("address matches") << false << 9u << quint64(0) << true;
    QTest::newRow("address differs") << false << 8u << serial << false;
}

void tst_baseconnection::kvt80TcpFiltersForeignData()
{
    QFETCH(bool, useSerialNumber);
    QFETCH(uint, fromAddress);
    QFETCH(quint64, fromSerial);
    QFETCH(bool, passed);
    auto *info = new COXTKVT80TcpConnectionInfo;
    info->setNetAddress(9);
    info->setUseSerialNumber(useSerialNumber);
    auto *serial = new COXTKVT80SerialNumber;
    serial->setSerial(1);
    serial->setRelease(2);
    serial->setNumber(3);
    serial->setModel(4);
    info->setSerialNumber(serial);
    CKVT80TcpConnection connection(info);
    QSignalSpy answers(&connection, &CBaseConnection::signalResponceGetted);
    // Calls the slot directly, since a connection not yet started must drop even a frame from the
    // right sender. If it got through, the count below would be one too high.
    connection.slotInteractionDataReceived(QUuid::createUuid(), fromAddress, fromSerial, "before start");
    connection.start();
    CKVT80TcpInteractionManager::instance()->deliverFrame(QUuid::createUuid(), fromAddress, fromSerial, "bytes");
    QCOMPARE(answers.count(), passed ? 1 : 0);
    connection.stop();
    // The same sender as before, so an unchanged count shows that stop() ended the delivery.
    CKVT80TcpInteractionManager::instance()->deliverFrame(QUuid::createUuid(), fromAddress, fromSerial, "after stop");
    QCOMPARE(answers.count(), passed ? 1 : 0);
}

QTEST_GUILESS_MAIN(tst_baseconnection)
#include "tst_baseconnection.moc"
