/*
 * Runs a small kernel against scripted connections and simulated instruments, and checks what goes
 * out on the wire and which answers are accepted. The kernel tests set a kernel info and a
 * connection, add tasks, and let CKernelHarness run the kernel and hand back copies of the
 * responces. The instrument is reached in two directions: the kernel dials a simulator that
 * listens, or the instrument dials a shared CKVT80TcpInteractionManager and the connection info
 * picks it there. That manager is a single instance that the listener tests reuse once it is
 * started. The last test leaves kernels out and drives connections directly in threads of their
 * own.
 */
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

    // The result is both the byte sent as the request and the command an answer has to carry:
    // while a serial number is pending, a frame with command 0x00 is refused.
    quint8 commandOfTask(int taskType) const override
    {
        return taskType == GetSerialNumber ? 0x01 : taskType == GetVersion ? 0x00 : NoCommand;
    }

protected:
    void sendTask(CKernelTask *task) override
    {
        // The payload is the command byte alone. With address 5, a serial number request goes out
        // as buildKvt80Frame(5, 01).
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
    void framesReachOnlyTheirOwnConnections();

private:
    static CKVT80TcpInteractionManager *startedListener();
    // The info type matters as much as its values: with this one requests are framed, while a
    // plain COXTBaseKernelInfo leaves them bare. With the default of 3 attempts an unanswered
    // request can go out three times; tests that expect silence pass smaller values to end sooner.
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
    // The scripted answer is a well-formed frame, so the failure checked below comes from the kind
    // of info and not from a missing answer.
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
    // The first payload byte repeats the command, and the rest is the data.
    const QByteArray versionAnswer = buildKvt80Frame(5, QByteArray::fromHex("00") + "V 2.1");
    const QByteArray serialAnswer = buildKvt80Frame(5, QByteArray::fromHex("01 0e00 0700 5600 3412"));
    // Both frames in one arrival while the serial is pending: the version
    // frame is consumed and refused, the serial frame waits for the next bytes.
    auto *k = new CIdentityKernel(QUuid::createUuid(), MainInterview);
    k->setKernelInfo(kernelInfo(5, 300, 1));
    // The single zero byte is the later arrival. It belongs to neither frame; its only work is to
    // make the kernel look again at the bytes it already holds.
    k->setConnection(new CScriptedConnection(&log, {{versionAnswer + serialAnswer, QByteArray(1, '\0')}}));
    k->addTask(CKernelTask::createGetSerialNumberTask());
    CKernelHarness harness;
    QList<SResponceCopy> responces;
    QVERIFY(harness.run(k, 2000, responces));
    // One request on the log shows that the refused version frame did not cause a second send.
    QCOMPARE(log.sent, QList<QByteArray>({buildKvt80Frame(5, QByteArray::fromHex("01"))}));
    QVERIFY(responces.at(0).success);
    // The data comes without the leading command byte 01.
    QCOMPARE(responces.at(0).data, QByteArray::fromHex("0e00 0700 5600 3412"));

    // Without a later arrival the waiting frame is never taken.
    SLinkLog quietLog;
    auto *quiet = new CIdentityKernel(QUuid::createUuid(), MainInterview);
    quiet->setKernelInfo(kernelInfo(5, 60, 1));
    quiet->setConnection(new CScriptedConnection(&quietLog, {{versionAnswer + serialAnswer}}));
    quiet->addTask(CKernelTask::createGetSerialNumberTask());
    // Emptied so that at(0) below can only be the responce of the second run.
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
        // The length is given because the text has zeros at its end: five characters and two zeros
        // make 7. Without it the array would stop at the first zero, and the comparison below
        // could not show that trailing zeros get through.
        answer = QByteArray("V 2.1\0\0", 7);
        return true;
    });
    CSimTcpListenLink listener(&sim);
    // Port 0 lets the system choose a free port, so the kernel has to ask the listener for the
    // real one.
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));

    auto *k = new CIdentityKernel(QUuid::createUuid(), MainInterview);
    k->setKernelInfo(kernelInfo(5));
    k->setConnection(new CTcpConnection(tcpInfo(listener.port())));
    k->addTask(CKernelTask::createGetSerialNumberTask());
    // Both tasks go through one run over the same connection, and the responces come back in the
    // order the tasks were added.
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
    // The simulator still takes and counts requests but sends no answer, so the connection itself
    // works and only the answers time out.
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
    // Three attempts mean three requests on the wire, yet the task ends in a failed responce with
    // no data.
    QCOMPARE(sim.requestCount(), 3);
}

void tst_kvt80basekernel::throughInstrumentListener_data()
{
    QTest::addColumn<bool>("useSerialNumber");
    QTest::addColumn<quint32>("connectionAddress");
    QTest::addColumn<bool>("reached");
    // The address 0 in this row matches no instrument, so success proves that the serial number
    // did the routing. The instrument has address 6, which the second row hits and the third, with
    // 7, misses.
    QTest::newRow("by serial number") << true << 0u << true;
    QTest::newRow("by connection address") << false << 6u << true;
    QTest::newRow("by another address") << false << 7u << false;
}

void tst_kvt80basekernel::throughInstrumentListener()
{
    QFETCH(bool, useSerialNumber);
    QFETCH(quint32, connectionAddress);
    QFETCH(bool, reached);
    CKVT80TcpInteractionManager *manager = startedListener();
    QVERIFY(manager);
    // Set up before the link starts, so the signal cannot be missed.
    QSignalSpy identified(manager, &CKVT80TcpInteractionManager::signalInteractionIdentifyed);
    CSimInstrument sim;
    sim.setAddress(6);
    sim.setSerialNumber({14, 7, 0x56, 0x4321});
    // Here the instrument is the TCP client: it dials the manager's server, and the kernel later
    // reaches it through that link.
    CSimTcpClientLink link(&sim, QStringLiteral("127.0.0.1"), manager->server()->serverPort());
    link.start();
    // The kernel has to wait for this: until the instrument is identified, there is no known
    // serial number or address to match the connection info against.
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
    // With a single attempt, the row that reaches no instrument ends after one timeout.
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

// Starts the shared manager on first use and returns it as it is afterwards. The state is read
// right after the signals, so the start has to be complete when emit returns; if it is not, the
// caller gets null and stops at its QVERIFY.
CKVT80TcpInteractionManager *tst_kvt80basekernel::startedListener()
{
    CKVT80TcpInteractionManager *manager = CKVT80TcpInteractionManager::instance();
    if (manager->state() != CKVT80TcpInteractionManager::Started) {
        // The timeout is set before the start so that it already holds for the first instrument
        // that dials in.
        emit manager->signalSetWaitAnswerTimeout(200);
        emit manager->signalStart(QHostAddress::LocalHost, 0);
    }
    return manager->state() == CKVT80TcpInteractionManager::Started ? manager : nullptr;
}

namespace {

// Counts the queued calls that reach an object in its own thread.
class CQueuedCallCounter : public QObject
{
public:
    // Atomic because it is raised in the connection's thread and read in the test's thread.
    std::atomic<int> calls{0};

protected:
    // Qt delivers a queued call to its receiver as a MetaCall event, so counting these events
    // counts such calls. Returning false lets the event go on to the object, which works as if
    // unwatched.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MetaCall)
            ++calls;
        return false;
    }
};

// A started connection in a thread of its own, as a kernel holds it.
struct SConnectionEnd
{
    QThread thread;
    CKVT80TcpConnection *connection = nullptr;
    CQueuedCallCounter counter;
    // Grows over the whole test and is touched in the test's thread alone.
    QByteArray received;
};

// Splits the bytes into the data parts of the frames that parse for this address, until no further
// frame is found. The bytes are taken by value because parsing uses them up; the caller's buffer
// stays whole and can be parsed again for another address.
QList<QByteArray> framesIn(quint32 netAddress, QByteArray bytes)
{
    QList<QByteArray> frames;
    QByteArray data;
    quint32 address = 0;
    quint8 command = 0;
    while (parseKvt80Frame(netAddress, bytes, data, address, command))
        frames.append(data);
    return frames;
}

} // namespace

// Two instruments dial the listener; the connections of two kernels and of a
// third whose instrument is absent run in threads of their own. Each frame
// reaches only the connection it belongs to, and the third is never even
// offered one, also after an instrument drops and dials again.
void tst_kvt80basekernel::framesReachOnlyTheirOwnConnections()
{
    CKVT80TcpInteractionManager *manager = startedListener();
    QVERIFY(manager);
    QSignalSpy identified(manager, &CKVT80TcpInteractionManager::signalInteractionIdentifyed);
    QSignalSpy removed(manager, &CKVT80TcpInteractionManager::signalInteractionRemoved);
    // There are three entries but two instruments, so the last serial number and address belong to
    // nobody.
    const quint16 serials[] = {0x1111, 0x2222, 0x3333};
    const quint32 addresses[] = {6, 7, 8};
    CSimInstrument sims[2];
    // Declared after the instruments, so the links are destroyed first and never outlive the
    // instrument they point to.
    QScopedPointer<CSimTcpClientLink> links[2];
    for (int i = 0; i < 2; ++i) {
        sims[i].setAddress(addresses[i]);
        sims[i].setSerialNumber({14, 7, 0x56, serials[i]});
        links[i].reset(new CSimTcpClientLink(&sims[i], QStringLiteral("127.0.0.1"), manager->server()->serverPort()));
        links[i]->start();
    }
    OXT_TRY_COMPARE_WITH_TIMEOUT(identified.count(), 2, OXTTest::kHangMs);

    // The first by serial number, the second by network address, the third
    // by the serial number of no instrument here.
    SConnectionEnd ends[3];
    for (int i = 0; i < 3; ++i) {
        auto *info = new COXTKVT80TcpConnectionInfo;
        // True for 0 and 2, so the middle connection alone is matched by its address, 7.
        info->setUseSerialNumber(i != 1);
        info->setNetAddress(addresses[i]);
        auto *serial = new COXTKVT80SerialNumber;
        serial->setModel(14);
        serial->setNumber(7);
        serial->setRelease(0x56);
        serial->setSerial(serials[i]);
        info->setSerialNumber(serial);
        SConnectionEnd &end = ends[i];
        end.connection = new CKVT80TcpConnection(info);
        end.connection->moveToThread(&end.thread);
        // Qt runs an event filter only if it lives in the same thread as the object it watches, so
        // the counter moves along with the connection.
        end.counter.moveToThread(&end.thread);
        // With this test object as context, the lambda runs in the test's thread although the
        // signal comes from another one. That is why the received bytes need no lock, and why they
        // arrive only while the test waits with its event loop running.
        connect(end.connection, &CBaseConnection::signalResponceGetted, this,
                [&end](const QByteArray &bytes) { end.received += bytes; });
        end.thread.start();
        QMetaObject::invokeMethod(
            end.connection,
            [&end] {
                end.connection->start();
                // The call that runs this lambda has already passed the filters, so it is not
                // counted itself.
                end.connection->installEventFilter(&end.counter);
            },
            Qt::BlockingQueuedConnection);
        QVERIFY(end.connection->isStarted());
    }
    const auto ask = [&](int i) {
        const QByteArray request = buildKvt80Frame(addresses[i], QByteArray(1, char(0x01)));
        CKVT80TcpConnection *connection = ends[i].connection;
        // The connection must be used in its own thread, so the send is queued there. The lambda
        // holds copies of the pointer and the request because it may run after ask has returned.
        QMetaObject::invokeMethod(connection, [connection, request] { connection->send(request); });
    };
    // Every frame a connection got is its own instrument's answer.
    const auto answered = [&](int i, int count) {
        const QList<QByteArray> frames = framesIn(addresses[i], ends[i].received);
        for (const QByteArray &frame : frames) {
            if (frame != sims[i].identificationData())
                return false;
        }
        // The same bytes are parsed for the other instrument's address too, and must give nothing.
        // 1 - i turns 0 into 1 and 1 into 0, so this check works for the first two connections
        // only.
        return frames.size() == count && framesIn(addresses[1 - i], ends[i].received).isEmpty();
    };

    for (int round = 0; round < 3; ++round) {
        ask(0);
        ask(1);
        // The buffers are not cleared between rounds, so after round 0 each holds one frame, and
        // after round 2 three.
        OXT_TRY_VERIFY_WITH_TIMEOUT(answered(0, round + 1) && answered(1, round + 1), OXTTest::kHangMs);
        // Dropping the link after the second round leaves one more round to prove that answers
        // still find the right connection over the new link.
        if (round == 1) {
            // The second instrument drops and dials again.
            links[1]->stop();
            // The old link has to be gone before the instrument dials again, or the two could
            // overlap.
            OXT_TRY_COMPARE_WITH_TIMEOUT(removed.count(), 1, OXTTest::kHangMs);
            links[1]->start();
            // Two first dials and one redial make 3. The next request waits for this, since it
            // needs the instrument to be known again.
            OXT_TRY_COMPARE_WITH_TIMEOUT(identified.count(), 3, OXTTest::kHangMs);
        }
    }
    QVERIFY(ends[2].received.isEmpty());
    // Says more than the empty buffer above: a frame handed to this connection and then dropped by
    // it would still have counted as a call.
    QCOMPARE(ends[2].counter.calls.load(), 0);
    // The frames came one call each, not one per started connection.
    QVERIFY2(ends[0].counter.calls.load() >= 1, "frames reached the connection without a queued call");

    for (SConnectionEnd &end : ends) {
        CKVT80TcpConnection *connection = end.connection;
        QMetaObject::invokeMethod(
            connection,
            [connection, &end] {
                // The filter is removed, the connection stopped and then deleted in the thread it
                // lives in. This has to come before quit, because the blocking call needs that
                // thread's event loop and would wait forever without it.
                connection->removeEventFilter(&end.counter);
                connection->stop();
                delete connection;
            },
            Qt::BlockingQueuedConnection);
        end.thread.quit();
        QVERIFY(end.thread.wait(OXTTest::kHangMs));
    }
    for (auto &link : links)
        link->stop();
}

// No window is needed, but the application object is: sockets, timers and queued signals depend on
// its event loop.
QTEST_GUILESS_MAIN(tst_kvt80basekernel)
#include "tst_kvt80basekernel.moc"
