/*
 * Runs the availability check kernel against a TCP server inside the test and looks at the
 * device's available flag. A device counts as available once a connection to it has been made,
 * whether or not it answers the probe byte. When a run yields no responces, analysing that empty
 * list must turn the flag off. The successful case lets the harness run the analyzer, while the
 * two negative cases pass the copied responces to the local analyze method afterwards.
 */
#include "eventwait.h"
#include <QtTest>

#include <QTcpServer>
#include <QTcpSocket>

#include "hangbound.h"
#include "reservedport.h"
#include "kernelharness.h"
#include "kernels/kvt80model14vckernel.h"
#include "kernels/tcpconnection.h"
#include "model/connectioninfo.h"
#include "model/device.h"
#include "model/kernelinfo.h"
#include "model/message.h"
#include "model/shareddatastorage.h"
#include "model/states.h"
#include "model/system.h"

using namespace OXTCore;

class tst_kvt80model14vckernel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void reachableCountsAvailable_data();
    void reachableCountsAvailable();
    void unreachableCountsUnavailable();
    void noTaskMarksUnavailable();

private:
    CKVT80Model14VCKernel *kernel(quint16 port, bool withTask = true, int answerTimeoutMs = 60);
    void analyze(const QList<SResponceCopy> &responces);

    QUuid m_deviceGuid;
    // Belongs to the device installed by init and is read directly by the tests to see the outcome
    // of an analysis.
    COXTBaseInterviewInfo *m_interviewInfo = nullptr;
};

void tst_kvt80model14vckernel::init()
{
    COXTSystem *system = COXTSystem::createDefault();
    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeKvt80Model14);
    device->afterDeserialize();
    m_deviceGuid = device->objectGuid();
    m_interviewInfo = device->interviewInfo();
    system->deviceHolder()->insertDevice(device);
    CServerSharedDataStorage::instance()->setSystem(system);
}

void tst_kvt80model14vckernel::cleanup()
{
    CServerSharedDataStorage::destroyInstance();
}

// Builds a kernel for the local host that sends its probe at most twice, waiting answerTimeoutMs
// after each. With the default 60 ms a silent device therefore costs about 120 ms. Without a task
// the kernel has nothing to perform, which is what noTaskMarksUnavailable needs.
CKVT80Model14VCKernel *tst_kvt80model14vckernel::kernel(quint16 port, bool withTask, int answerTimeoutMs)
{
    auto *info = new COXTKVT80Model14VCKernelInfo;
    info->setTimeout(answerTimeoutMs);
    info->setSendAttempt(2);
    auto *connectionInfo = new COXTTcpConnectionInfo;
    connectionInfo->setHostAddress(QStringLiteral("127.0.0.1"));
    connectionInfo->setPort(port);
    connectionInfo->setConnectionTimeout(500);
    auto *result = new CKVT80Model14VCKernel(m_deviceGuid, MainInterview);
    result->setKernelInfo(info);
    result->setConnection(new CTcpConnection(connectionInfo));
    if (withTask)
        result->addTask(CKernelTask::createGetArchiveStateTask());
    return result;
}

// The analysis on copies: the analyzer needs only types and outcomes.
void tst_kvt80model14vckernel::analyze(const QList<SResponceCopy> &responces)
{
    QVector<CKernelResponce *> list;
    for (const SResponceCopy &copy : responces) {
        auto *responce = new CKernelResponce(CKernelTask::createGetArchiveStateTask());
        responce->setSuccess(copy.success);
        responce->setData(copy.data);
        list.append(responce);
    }
    CKVT80Model14VCResponceAnalyzer analyzer(m_deviceGuid);
    // The messages are of no interest here; the analysis is run for its effect on the available
    // flag. An empty list is valid input and is the case both negative tests rely on.
    qDeleteAll(analyzer.analyzeResponces(list));
    qDeleteAll(list);
}

void tst_kvt80model14vckernel::reachableCountsAvailable_data()
{
    QTest::addColumn<QByteArray>("answer");
    // The answer's content is arbitrary, since a reply of any kind only ends the probing.
    QTest::newRow("answers") << QByteArray("\x05\x06");
    QTest::newRow("silent") << QByteArray();
}

void tst_kvt80model14vckernel::reachableCountsAvailable()
{
    QFETCH(QByteArray, answer);
    QTcpServer device;
    // Port 0 lets the system pick a free port, which serverPort reports to the kernel later.
    QVERIFY(device.listen(QHostAddress::LocalHost, 0));
    QByteArray probes;
    connect(&device, &QTcpServer::newConnection, &device, [&] {
        QTcpSocket *socket = device.nextPendingConnection();
        // The socket pointer is captured by value because the local variable is gone when data
        // arrives; probes and answer outlive the handler and are taken by reference.
        connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
            probes += socket->readAll();
            if (!answer.isEmpty())
                socket->write(answer);
        });
    });
    CKernelHarness harness;
    QList<SResponceCopy> responces;
    CKVT80Model14VCResponceAnalyzer analyzer(m_deviceGuid);
    QList<int> codes;
    // A device that answers is given time to, so that a loaded machine's
    // late answer is not taken for silence and probed again.
    QVERIFY(harness.run(kernel(device.serverPort(), true, answer.isEmpty() ? 60 : 5000), 3000, responces, &analyzer,
                        &codes));
    QCOMPARE(codes, QList<int>({4})); // Available became true
    QCOMPARE(responces.size(), 1);
    QVERIFY(responces.at(0).success);
    QVERIFY(responces.at(0).data.isEmpty()); // the base check takes the bytes without keeping them
    // An answered probe is sent once and an unanswered one twice, matching the two send attempts.
    // The bytes may still be on their way to the server when the run is over, so the comparison
    // waits for them.
    OXT_TRY_COMPARE_WITH_TIMEOUT(probes, QByteArray(answer.isEmpty() ? 2 : 1, '\x01'), OXTTest::kHangMs);
    QVERIFY(m_interviewInfo->available());
}

void tst_kvt80model14vckernel::unreachableCountsUnavailable()
{
    const quint16 port = OXTTest::reservedPort();
    // The flag is raised first so that finding it down afterwards proves that the analysis lowered
    // it.
    m_interviewInfo->setAvailable(true);
    CKernelHarness harness;
    QList<SResponceCopy> responces;
    QVERIFY(harness.run(kernel(port), 3000, responces));
    QVERIFY(responces.isEmpty());
    analyze(responces);
    QVERIFY(!m_interviewInfo->available());
}

void tst_kvt80model14vckernel::noTaskMarksUnavailable()
{
    QTcpServer device;
    QVERIFY(device.listen(QHostAddress::LocalHost, 0));
    m_interviewInfo->setAvailable(true);
    CKernelHarness harness;
    QList<SResponceCopy> responces;
    // The server is listening, so the empty responce list comes from the missing task and not from
    // a failed connection.
    QVERIFY(harness.run(kernel(device.serverPort(), false), 3000, responces));
    QVERIFY(responces.isEmpty());
    analyze(responces);
    QVERIFY(!m_interviewInfo->available());
}

QTEST_GUILESS_MAIN(tst_kvt80model14vckernel)
#include "tst_kvt80model14vckernel.moc"
