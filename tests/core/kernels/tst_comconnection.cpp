/*
 * Checks the serial connection step by step: finding a port, reporting a failed start, passing raw
 * bytes both ways, and at last a whole kernel run against the simulated instrument. The two port
 * names made by initTestCase() are shared by the later tests, which open the ends in turn.
 * Failures are expected as signals with a text, not as return values.
 */
#include "eventwait.h"
#include <QtTest>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtSerialPort/QSerialPortInfo>

#include "hangbound.h"
#include "kernelharness.h"
#include "kernels/comconnection.h"
#include "kernels/kvt80basekernel.h"
#include "transport/kvt80frame.h"
#include "model/connectioninfo.h"
#include "model/kernelinfo.h"
#include "siminstrument.h"
#include "simlinks.h"

using namespace OXTCore;
using namespace OXTSim;

class CSerialNumberKernel : public CKVT80BaseKernel
{
public:
    using CKVT80BaseKernel::CKVT80BaseKernel;
    // The one task this kernel can send has command 0x01. Other task types give NoCommand and are
    // not queued here.
    quint8 commandOfTask(int taskType) const override { return taskType == GetSerialNumber ? 0x01 : NoCommand; }

protected:
    void sendTask(CKernelTask *task) override
    {
        // The payload is just the command byte; buildFrame() wraps it into the frame that goes
        // over the line.
        const QByteArray request = buildFrame(QByteArray(1, char(commandOfTask(task->type()))));
        setLastRequest(request);
        sendRequest(request);
    }
};

// Serial connections over a pty pair made by socat: one end is the
// connection's port, the simulated instrument serves the other.
class tst_comconnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void portNames();
    void missingPortFails();
    void missingInfoFails();
    void exchangesBytes();
    void kernelReachesInstrument();

private:
    COXTComConnectionInfo *info(const QString &portName) const;

    QTemporaryDir m_dir;
    QProcess m_socat;
    QString m_connectionEnd;
    QString m_instrumentEnd;
};

void tst_comconnection::initTestCase()
{
    const QString socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
    // A skip in initTestCase() makes Qt Test leave out the test functions too, so none of them
    // runs without its ports.
    if (socat.isEmpty())
        QSKIP("socat is not installed");
    m_connectionEnd = m_dir.filePath(QStringLiteral("connection"));
    m_instrumentEnd = m_dir.filePath(QStringLiteral("instrument"));
    // Without raw and echo=0 the terminal layer could change control bytes or send the bytes back
    // to the writer. The link option gives each end a fixed name inside the temporary directory.
    m_socat.start(socat, {QStringLiteral("pty,raw,echo=0,link=") + m_connectionEnd,
                          QStringLiteral("pty,raw,echo=0,link=") + m_instrumentEnd});
    // start() returns before socat has made its links, so the tests have to wait for both names to
    // exist.
    OXT_TRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_connectionEnd) && QFile::exists(m_instrumentEnd), OXTTest::kHangMs);
}

void tst_comconnection::cleanupTestCase()
{
    m_socat.terminate();
    m_socat.waitForFinished(2000);
}

COXTComConnectionInfo *tst_comconnection::info(const QString &portName) const
{
    auto *result = new COXTComConnectionInfo;
    result->setPortName(portName);
    result->setBaudRate(9600);
    return result;
}

void tst_comconnection::portNames()
{
    // Blanks around the name are dropped, and a full path is accepted as well as a port name.
    QCOMPARE(CComConnection::findPort(QStringLiteral("  ") + m_connectionEnd + QStringLiteral(" ")), m_connectionEnd);
    QVERIFY(CComConnection::findPort(m_dir.filePath(QStringLiteral("absent"))).isEmpty());
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    // A machine may have no serial port of its own, so this part is conditional. The lower-case
    // name must come back in the spelling the system uses.
    if (!ports.isEmpty()) {
        const QString name = ports.first().portName();
        QCOMPARE(CComConnection::findPort(QStringLiteral(" ") + name.toLower() + QStringLiteral(" ")), name);
    }
}

void tst_comconnection::missingPortFails()
{
    CComConnection connection(info(QStringLiteral("COM77")));
    QSignalSpy failed(&connection, &CBaseConnection::signalFailedStart);
    connection.start();
    // Checked with no wait in between: start() reports a missing port before it returns.
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("No such port"));
}

void tst_comconnection::missingInfoFails()
{
    // An info of the wrong class counts as no info: the serial connection cannot use TCP settings
    // and says so instead of trying a port.
    CComConnection connection(new COXTTcpConnectionInfo);
    QSignalSpy failed(&connection, &CBaseConnection::signalFailedStart);
    connection.start();
    QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("No information about connection"));
}

void tst_comconnection::exchangesBytes()
{
    CComConnection connection(info(m_connectionEnd));
    QSignalSpy started(&connection, &CBaseConnection::signalStarted);
    QSignalSpy failed(&connection, &CBaseConnection::signalFailedStart);
    QSignalSpy answers(&connection, &CBaseConnection::signalResponceGetted);
    connection.start();
    // The message expression may be evaluated even when the check passes, so it must not touch
    // at(0) of an empty spy.
    QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.at(0).at(0).toString()));
    QCOMPARE(started.count(), 1);

    // Closed by its destructor at the end of the test, which frees this end for the simulated link
    // in kernelReachesInstrument().
    QSerialPort device(m_instrumentEnd);
    QVERIFY(device.open(QIODevice::ReadWrite));
    connection.send("ping");
    QByteArray got;
    // The expression is evaluated again on each try, so bytes that come in several pieces add up
    // in got until it reads "ping".
    OXT_TRY_COMPARE_WITH_TIMEOUT(got += device.readAll(), QByteArray("ping"), OXTTest::kHangMs);
    device.write("pong");
    OXT_TRY_VERIFY_WITH_TIMEOUT(!answers.isEmpty(), OXTTest::kHangMs);
    QCOMPARE(answers.at(0).at(0).toByteArray(), QByteArray("pong"));
    QSignalSpy stopped(&connection, &CBaseConnection::signalStopped);
    connection.stop();
    QCOMPARE(stopped.count(), 1);
}

// Runs the full path: the kernel frames a command, the connection writes it to the port, the
// simulator answers from the other end, and the kernel takes the payload out of the answer.
void tst_comconnection::kernelReachesInstrument()
{
    CSimInstrument sim;
    sim.setAddress(3);
    sim.setSerialNumber({14, 7, 0x56, 0x1234});
    CSimSerialLink link(&sim);
    QVERIFY2(link.open(m_instrumentEnd), qPrintable(link.errorString()));

    auto *kernelInfo = new COXTKVT80Model14KernelInfo;
    // This has to be the address given to the simulator above, as the two must agree for the
    // request to be answered.
    kernelInfo->setNetAddress(3);
    kernelInfo->setTimeout(500);
    // Two attempts of 500 ms make at most about one second of waiting, well within the 5000 ms
    // given to the harness.
    kernelInfo->setSendAttempt(2);
    auto *k = new CSerialNumberKernel(QUuid::createUuid(), MainInterview);
    k->setKernelInfo(kernelInfo);
    k->setConnection(new CComConnection(info(m_connectionEnd)));
    k->addTask(CKernelTask::createGetSerialNumberTask());
    CKernelHarness harness;
    QList<SResponceCopy> responces;
    QVERIFY(harness.run(k, 5000, responces));
    QCOMPARE(responces.size(), 1);
    QVERIFY(responces.at(0).success);
    // The response holds the bare identification data, without the frame around it.
    QCOMPARE(responces.at(0).data, sim.identificationData());
}

QTEST_GUILESS_MAIN(tst_comconnection)
#include "tst_comconnection.moc"
