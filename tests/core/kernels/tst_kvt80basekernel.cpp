#include "eventwait.h"
#include <QtTest>

#include "hangbound.h"
#include "kernelharness.h"
#include "kernels/kvt80basekernel.h"
#include "transport/kvt80frame.h"
#include "kernels/kvt80tcpconnection.h"
#include "kernels/tcpconnection.h"
#include "model/connectioninfo.h"
#include "model/kernelinfo.h"
#include "model/kvt80serialnumber.h"
#include "scriptedconnection.h"
#include "siminstrument.h"
#include "simlinks.h"
#include "transport/kvt80tcpinteractionmanager.h"

using namespace OXTCore;
using namespace OXTSim;

// Serial number and version, the two requests every model knows.
class CIdentityKernel : public CKVT80BaseKernel
{
public:
    using CKVT80BaseKernel::CKVT80BaseKernel;

    quint8 commandOfTask(int taskType) const override
    {
        return taskType == GetSerialNumber ? 0x01 : taskType == GetVersion ? 0x00 : NoCommand;
    }

protected:
    void sendTask(CKernelTask *task) override
    {
        const QByteArray request = buildFrame(QByteArray(1, char(commandOfTask(task->type()))));
        setLastRequest(request);
        sendRequest(request);
    }
};

class tst_kvt80basekernel : public QObject
{
    Q_OBJECT

private slots:
    void framesOnlyForKvt80Infos();
    void otherCommandRefusedNextWaits();
    void overTcpToSimulator();
    void silentInstrumentOverTcp();
    void throughInstrumentListener_data();
    void throughInstrumentListener();

private:
    static COXTKVT80Model14KernelInfo *kernelInfo(quint32 netAddress, quint32 timeout = 100, quint32 attempts = 3)
    {
        auto *info = new COXTKVT80Model14KernelInfo;
        info->setNetAddress(netAddress);
        info->setTimeout(timeout);
        info->setSendAttempt(attempts);
        return info;
    }
    static COXTTcpConnectionInfo *tcpInfo(quint16 port)
    {
        auto *info = new COXTTcpConnectionInfo;
        info->setHostAddress(QStringLiteral("127.0.0.1"));
        info->setPort(port);
        info->setConnectionTimeout(1000);
        return info;
    }
};

void tst_kvt80basekernel::framesOnlyForKvt80Infos()
{
    SLinkLog log;
    auto *bare = new CIdentityKernel(QUuid::createUuid(), MainInterview);
    auto *info = new COXTBaseKernelInfo;
    info->setTimeout(30);
    info->setSendAttempt(1);
    bare->setKernelInfo(info);
    bare->setConnection(new CScriptedConnection(&log, {{buildKvt80Frame(255, QByteArray::fromHex("00"))}}));
    bare->addTask(CKernelTask::createGetVersionTask());
    CKernelHarness harness;
    QList<SResponceCopy> responces;
    QVERIFY(harness.run(bare, 2000, responces));
    QCOMPARE(log.sent, QList<QByteArray>({QByteArray(1, '\0')})); // the bare payload
    QVERIFY(!responces.at(0).success);                             // and no answer taken
}

void tst_kvt80basekernel::otherCommandRefusedNextWaits()
{
    SLinkLog log;
    const QByteArray versionAnswer = buildKvt80Frame(5, QByteArray::fromHex("00") + "V 2.1");
    const QByteArray serialAnswer = buildKvt80Frame(5, QByteArray::fromHex("01 0e00 0700 5600 3412"));
    // Both frames in one arrival while the serial is pending: the version
    // frame is consumed and refused, the serial frame waits for the next bytes.
    auto *k = new CIdentityKernel(QUuid::createUuid(), MainInterview);
    k->setKernelInfo(kernelInfo(5, 300, 1));
    k->setConnection(new CScriptedConnection(&log, {{versionAnswer + serialAnswer, QByteArray(1, '\0')}}));
    k->addTask(CKernelTask::createGetSerialNumberTask());
    CKernelHarness harness;
    QList<SResponceCopy> responces;
    QVERIFY(harness.run(k, 2000, responces));
    QCOMPARE(log.sent, QList<QByteArray>({buildKvt80Frame(5, QByteArray::fromHex("01"))}));
    QVERIFY(responces.at(0).success);
    QCOMPARE(responces.at(0).data, QByteArray::fromHex("0e00 0700 5600 3412"));

    // Without a later arrival the waiting frame is never taken.
    SLinkLog quietLog;
    auto *quiet = new CIdentityKernel(QUuid::createUuid(), MainInterview);
    quiet->setKernelInfo(kernelInfo(5, 60, 1));
    quiet->setConnection(new CScriptedConnection(&quietLog, {{versionAnswer + serialAnswer}}));
    quiet->addTask(CKernelTask::createGetSerialNumberTask());
    responces.clear();
    QVERIFY(harness.run(quiet, 2000, responces));
    QVERIFY(!responces.at(0).success);
}

void tst_kvt80basekernel::overTcpToSimulator()
{
    CSimInstrument sim;
    sim.setAddress(5);
    sim.setSerialNumber({14, 7, 0x56, 0x1234});
    sim.setHandler(0x00, [](const QByteArray &, QByteArray &answer) {
        answer = QByteArray("V 2.1\0\0", 7);
        return true;
    });
    CSimTcpListenLink listener(&sim);
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));

    auto *k = new CIdentityKernel(QUuid::createUuid(), MainInterview);
    k->setKernelInfo(kernelInfo(5));
    k->setConnection(new CTcpConnection(tcpInfo(listener.port())));
    k->addTask(CKernelTask::createGetSerialNumberTask());
    k->addTask(CKernelTask::createGetVersionTask());
    CKernelHarness harness;
    QList<SResponceCopy> responces;
    QVERIFY(harness.run(k, 3000, responces));
    QCOMPARE(responces.size(), 2);
    QVERIFY(responces.at(0).success);
    QCOMPARE(responces.at(0).data, sim.identificationData());
    QVERIFY(responces.at(1).success);
    QCOMPARE(responces.at(1).data, QByteArray("V 2.1\0\0", 7));
}

void tst_kvt80basekernel::silentInstrumentOverTcp()
{
    CSimInstrument sim;
    sim.setAddress(5);
    sim.setSilent(true);
    CSimTcpListenLink listener(&sim);
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    auto *k = new CIdentityKernel(QUuid::createUuid(), MainInterview);
    k->setKernelInfo(kernelInfo(5, 60, 3));
    k->setConnection(new CTcpConnection(tcpInfo(listener.port())));
    k->addTask(CKernelTask::createGetSerialNumberTask());
    CKernelHarness harness;
    QList<SResponceCopy> responces;
    QVERIFY(harness.run(k, 3000, responces));
    QVERIFY(!responces.at(0).success);
    QVERIFY(responces.at(0).data.isEmpty());
    QCOMPARE(sim.requestCount(), 3);
}

void tst_kvt80basekernel::throughInstrumentListener_data()
{
    QTest::addColumn<bool>("useSerialNumber");
    QTest::addColumn<quint32>("connectionAddress");
    QTest::addColumn<bool>("reached");
    QTest::newRow("by serial number") << true << 0u << true;
    QTest::newRow("by connection address") << false << 6u << true;
    QTest::newRow("by another address") << false << 7u << false;
}

void tst_kvt80basekernel::throughInstrumentListener()
{
    QFETCH(bool, useSerialNumber);
    QFETCH(quint32, connectionAddress);
    QFETCH(bool, reached);
    CKVT80TcpInteractionManager *manager = CKVT80TcpInteractionManager::instance();
    if (manager->state() != CKVT80TcpInteractionManager::Started) {
        emit manager->signalSetWaitAnswerTimeout(200);
        emit manager->signalStart(QHostAddress::LocalHost, 0);
        QCOMPARE(manager->state(), int(CKVT80TcpInteractionManager::Started));
    }
    QSignalSpy identified(manager, &CKVT80TcpInteractionManager::signalInteractionIdentifyed);
    CSimInstrument sim;
    sim.setAddress(6);
    sim.setSerialNumber({14, 7, 0x56, 0x4321});
    CSimTcpClientLink link(&sim, QStringLiteral("127.0.0.1"), manager->server()->serverPort());
    link.start();
    OXT_TRY_COMPARE_WITH_TIMEOUT(identified.count(), 1, OXTTest::kHangMs);

    auto *connectionInfo = new COXTKVT80TcpConnectionInfo;
    connectionInfo->setUseSerialNumber(useSerialNumber);
    connectionInfo->setNetAddress(connectionAddress);
    auto *serial = new COXTKVT80SerialNumber;
    serial->setModel(14);
    serial->setNumber(7);
    serial->setRelease(0x56);
    serial->setSerial(0x4321);
    connectionInfo->setSerialNumber(serial);
    // The kernel's own address is 255: routing follows the connection info alone.
    auto *k = new CIdentityKernel(QUuid::createUuid(), MainInterview);
    k->setKernelInfo(kernelInfo(255, 100, 1));
    k->setConnection(new CKVT80TcpConnection(connectionInfo));
    k->addTask(CKernelTask::createGetSerialNumberTask());
    CKernelHarness harness;
    QList<SResponceCopy> responces;
    QVERIFY(harness.run(k, 3000, responces));
    QCOMPARE(responces.at(0).success, reached);
    if (reached)
        QCOMPARE(responces.at(0).data, sim.identificationData());
    link.stop();
}

QTEST_GUILESS_MAIN(tst_kvt80basekernel)
#include "tst_kvt80basekernel.moc"
