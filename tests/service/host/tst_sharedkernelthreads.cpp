#include "eventwait.h"
#include <QtTest>

#include <QReadLocker>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "hangbound.h"
#include "host/kernelmanager.h"
#include "archive/pendingarchivestorage.h"
#include "kernels/basekernel.h"
#include "model/archivestate.h"
#include "model/archivestateholder.h"
#include "model/connectioninfo.h"
#include "model/device.h"
#include "model/kernelinfo.h"
#include "model/serversettings.h"
#include "model/shareddatastorage.h"
#include "model/states.h"
#include "model/system.h"
#include "siminstrument.h"
#include "simlinks.h"
#include "simmodel7.h"
#include "simulateddevice.h"

using namespace OXTCore;
using namespace OXTServer;
using namespace OXTSim;
using OXTTest::SSimulatedDevice;

// Kernels whose connections never block run many to a thread: what each
// kernel may do to the others of its thread, and what the manager's rules
// still hold there, with the simulator over loopback.

namespace {

const QDateTime Start(QDate(2024, 6, 1), QTime(8, 0, 0));
constexpr int kWaitMs = OXTTest::kHangMs;


// A listener whose queue of connections is full: a further connect waits
// unanswered, as to a host that is away.
class CFullListener
{
public:
    CFullListener()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), size) != 0 || ::listen(m_listener, 0) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            return;
        m_port = ntohs(address.sin_port);
        // The one place of the queue is taken and never accepted.
        m_filler.connectToHost(QHostAddress::LocalHost, m_port);
        if (!m_filler.waitForConnected(kWaitMs))
            m_port = 0;
    }
    ~CFullListener() { ::close(m_listener); }

    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    quint16 m_port = 0;
    QTcpSocket m_filler;
};

} // namespace

class tst_SharedKernelThreads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void devicesKeepOneKernelAtATime_data();
    void devicesKeepOneKernelAtATime();
    void interviewsGoAheadOfOtherDevicesReads();
    void aWaitingConnectLeavesTheOthersPolled();
    void kernelEndsWhenItsConnectionDrops();
    void stopEndsAKernelWaitingForItsAnswer();

private:
    // A model 7 device on the port, in the project set up by init().
    QUuid addDevice(quint32 address, quint16 port, int connectMs, int answerMs, int periodMs);
    void setUpProject();

    QTemporaryDir m_dataDir;
};

void tst_SharedKernelThreads::initTestCase()
{
    qputenv("OXT_DATA_DIR", m_dataDir.path().toUtf8());
}

void tst_SharedKernelThreads::cleanup()
{
    COXTKVT80PendingArchiveStorage::destroyInstance();
    CServerSharedDataStorage::destroyInstance();
}

void tst_SharedKernelThreads::setUpProject()
{
    CServerSharedDataStorage::instance()->setSystem(COXTSystem::createDefault());
    CServerSharedDataStorage::instance()->setServerSettings(new COXTServerSettings);
    CServerSharedDataStorage::instance()->setArchiveStateHolder(new COXTArchiveStateHolder);
    COXTKVT80PendingArchiveStorage::instance()->setDatabaseThreshold(0x7FFFFFFF);
}

QUuid tst_SharedKernelThreads::addDevice(quint32 address, quint16 port, int connectMs, int answerMs, int periodMs)
{
    QWriteLocker locker(CServerSharedDataStorage::lock());
    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeKvt80Model7);
    device->afterDeserialize();
    device->setArchiveStateGuid(QUuid::createUuid());
    auto *connection = new COXTTcpConnectionInfo;
    connection->setHostAddress(QStringLiteral("127.0.0.1"));
    connection->setPort(port);
    connection->setConnectionTimeout(quint32(connectMs));
    device->setConnectionInfo(connection);
    auto *kernelInfo = new COXTKVT80Model7KernelInfo;
    kernelInfo->setNetAddress(address);
    kernelInfo->setTimeout(quint32(answerMs));
    kernelInfo->setSendAttempt(1);
    device->setKernelInfo(kernelInfo);
    device->interviewInfo()->setActive(true);
    device->interviewInfo()->setTimeout(quint32(periodMs));
    CServerSharedDataStorage::instance()->system()->deviceHolder()->insertDevice(device);
    CServerSharedDataStorage::instance()->archiveStateHolder()->insertArchiveState(device->archiveStateGuid(),
                                                                                 new COXTKVT80Model7ArchiveState);
    return device->objectGuid();
}

void tst_SharedKernelThreads::devicesKeepOneKernelAtATime_data()
{
    QTest::addColumn<int>("sharedThreads");
    QTest::addColumn<int>("poolThreads");
    QTest::newRow("pool alone") << 0 << 100;
    QTest::newRow("one shared thread") << 1 << 100;
    QTest::newRow("three shared threads") << 3 << 100;
    QTest::newRow("two at once in three shared threads") << 3 << 2;
}

// Six devices polled every 40 ms: each is interviewed again and again with
// its follow-ups, never by two kernels at once, and no more kernels run at
// once than the pool has threads.
void tst_SharedKernelThreads::devicesKeepOneKernelAtATime()
{
    QFETCH(int, sharedThreads);
    QFETCH(int, poolThreads);
    setUpProject();
    auto *manager = new CKernelManager;
    manager->slotSetSharedKernelThreadCount(sharedThreads);
    manager->slotSetMaxThreadCountInPool(quint16(poolThreads));
    std::vector<std::unique_ptr<SSimulatedDevice>> sims;
    QList<QUuid> guids;
    int mostAtOnce = 0;
    for (quint32 i = 0; i < 6; ++i) {
        sims.emplace_back(new SSimulatedDevice(10 + i, Start));
        QVERIFY(sims.back()->link.listen(QHostAddress::LocalHost, 0));
        // Read while a kernel is running, in the middle of its work.
        sims.back()->onRequest = [&mostAtOnce, manager] {
            mostAtOnce = qMax(mostAtOnce, manager->runningKernelCount());
        };
        guids.append(addDevice(10 + i, sims.back()->link.port(), kWaitMs, kWaitMs, 40));
    }
    for (const QUuid &guid : qAsConst(guids))
        manager->slotAddDeviceMainInterviewer(guid, 40);
    const auto allInterviewed = [&sims](int times) {
        for (const auto &sim : sims) {
            if (sim->interviews < times || sim->model.readCount() == 0)
                return false;
        }
        return true;
    };
    OXT_TRY_VERIFY_WITH_TIMEOUT(allInterviewed(4), kWaitMs);
    for (const QUuid &guid : qAsConst(guids))
        manager->slotRemoveDeviceMainInterviewer(guid);
    // Every run ends at once when stopped: the shutdown does not sit out its
    // 30 s bound waiting for a report that never comes.
    QElapsedTimer deleting;
    deleting.start();
    delete manager;
    QVERIFY2(deleting.elapsed() < 20000, qPrintable(QString::number(deleting.elapsed())));
    for (const auto &sim : sims) {
        QVERIFY(sim->speakers.size() >= 4);
        QVERIFY2(sim->oneKernelAtATime(), qPrintable(QString::number(sim->speakers.size())));
    }
    QVERIFY(mostAtOnce >= 1);
    QVERIFY2(mostAtOnce <= poolThreads, qPrintable(QString::number(mostAtOnce)));
}

// One kernel at a time. Three devices read archives of 400 sectors, one a
// kernel, when twelve more are asked for their first interview at once:
// the interviews go ahead of the reads waiting (those of the two readers
// whose kernel is not running), but after ten in a row a read goes.
void tst_SharedKernelThreads::interviewsGoAheadOfOtherDevicesReads()
{
    constexpr int kReaders = 3;
    constexpr int kPolled = 12;
    setUpProject();
    auto *manager = new CKernelManager;
    manager->slotSetSharedKernelThreadCount(1);
    manager->slotSetMaxThreadCountInPool(1);
    manager->slotSetMaxArchiveReadBlocksInOneAnalize(400);
    std::vector<std::unique_ptr<SSimulatedDevice>> readers;
    std::vector<std::unique_ptr<SSimulatedDevice>> polled;
    // What the instruments were asked, in order: 'r' a reader's sector, 'i'
    // a polled device's interview, '|' the moment the twelve were asked for.
    QString asked;
    QList<QUuid> guids;
    for (quint32 i = 0; i < kReaders; ++i) {
        readers.emplace_back(new SSimulatedDevice(60 + i, Start));
        readers.back()->model.buildRing(1, 400, 512, 399, false, Start);
        QVERIFY(readers.back()->link.listen(QHostAddress::LocalHost, 0));
        connect(&readers.back()->instrument, &CSimInstrument::requestReceived, this,
                [&asked](quint8 command) {
                    if (command == CSimModel7::CommandReadMemory)
                        asked.append(QLatin1Char('r'));
                });
        guids.append(addDevice(60 + i, readers.back()->link.port(), kWaitMs, kWaitMs, 3600000));
    }
    for (quint32 i = 0; i < kPolled; ++i) {
        polled.emplace_back(new SSimulatedDevice(70 + i, Start));
        QVERIFY(polled.back()->link.listen(QHostAddress::LocalHost, 0));
        connect(&polled.back()->instrument, &CSimInstrument::requestReceived, this, [&asked](quint8 command) {
            if (command == CSimInstrument::CommandGetSerialNumber)
                asked.append(QLatin1Char('i'));
        });
        guids.append(addDevice(70 + i, polled.back()->link.port(), kWaitMs, kWaitMs, 3600000));
    }
    for (int i = 0; i < kReaders; ++i)
        manager->slotAddDeviceMainInterviewer(guids.at(i), 3600000);
    const auto allReading = [&readers] {
        for (const auto &reader : readers) {
            if (reader->model.readCount() < 2)
                return false;
        }
        return true;
    };
    OXT_TRY_VERIFY_WITH_TIMEOUT(allReading(), kWaitMs);
    asked.append(QLatin1Char('|'));
    for (int i = kReaders; i < kReaders + kPolled; ++i)
        manager->slotAddDeviceMainInterviewer(guids.at(i), 3600000);
    OXT_TRY_COMPARE_WITH_TIMEOUT(int(asked.count(QLatin1Char('i'))), kPolled, kWaitMs);
    // The reader's kernel running then may still ask for its sector.
    QString after = asked.mid(asked.indexOf(QLatin1Char('|')) + 1);
    if (after.startsWith(QLatin1Char('r')))
        after.remove(0, 1);
    const QString seen = QStringLiteral("asked after the twelve came: %1").arg(after.left(40));
    QVERIFY2(after.startsWith(QLatin1Char('i')), qPrintable(seen));
    QVERIFY2(after.startsWith(QStringLiteral("iiiiiiiiiir")), qPrintable(seen));
    for (const QUuid &guid : qAsConst(guids))
        manager->slotRemoveDeviceMainInterviewer(guid);
    delete manager;
    for (const auto &reader : readers)
        QVERIFY(reader->oneKernelAtATime());
}

// A device whose host does not answer the connect keeps its kernel waiting
// up to its ConnectionTimeout; the other device of the same thread is polled
// meanwhile, and the waiting kernel ends at its time-out, not before.
void tst_SharedKernelThreads::aWaitingConnectLeavesTheOthersPolled()
{
    constexpr int kConnectMs = 3000;
    CFullListener away;
    QVERIFY(away.port() != 0);
    SSimulatedDevice sim(21, Start);
    QVERIFY(sim.link.listen(QHostAddress::LocalHost, 0));
    setUpProject();
    const QUuid silent = addDevice(20, away.port(), kConnectMs, kWaitMs, 50);
    const QUuid polled = addDevice(21, sim.link.port(), kWaitMs, kWaitMs, 50);
    auto *manager = new CKernelManager;
    manager->slotSetSharedKernelThreadCount(1);
    QElapsedTimer clock;
    clock.start();
    manager->slotAddDeviceMainInterviewer(silent, 50);
    const CBaseKernel *waiting = manager->queue(silent) ? manager->queue(silent)->runningKernel : nullptr;
    QVERIFY(waiting);
    manager->slotAddDeviceMainInterviewer(polled, 50);
    // Interviewed three times while the first kernel still waits for its connect.
    OXT_TRY_VERIFY_WITH_TIMEOUT(sim.interviews >= 3 || manager->queue(silent)->runningKernel != waiting, kWaitMs);
    QVERIFY2(manager->queue(silent)->runningKernel == waiting,
             qPrintable(QStringLiteral("%1 interviews before the waiting connect ended after %2 ms")
                            .arg(sim.interviews)
                            .arg(clock.elapsed())));
    OXT_TRY_VERIFY_WITH_TIMEOUT(manager->queue(silent)->runningKernel != waiting, kWaitMs);
    QVERIFY2(clock.elapsed() >= kConnectMs - 100, qPrintable(QString::number(clock.elapsed())));
    {
        QReadLocker locker(CServerSharedDataStorage::lock());
        QVERIFY(!CServerSharedDataStorage::instance()->system()->device(silent)->interviewInfo()->available());
        QVERIFY(CServerSharedDataStorage::instance()->system()->device(polled)->interviewInfo()->available());
    }
    manager->slotRemoveDeviceMainInterviewer(silent);
    manager->slotRemoveDeviceMainInterviewer(polled);
    delete manager;
}

// An instrument that hangs up in the middle of an interview ends that
// kernel at once, long before its answer time-out: the device's next
// interviews follow on their timer.
void tst_SharedKernelThreads::kernelEndsWhenItsConnectionDrops()
{
    QTcpServer dropping;
    QVERIFY(dropping.listen(QHostAddress::LocalHost, 0));
    int dropped = 0;
    connect(&dropping, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket *socket = dropping.nextPendingConnection()) {
            connect(socket, &QIODevice::readyRead, socket, [&dropped, socket] {
                ++dropped;
                socket->abort();
                socket->deleteLater();
            });
        }
    });
    setUpProject();
    // The answer time-out alone would end each kernel after the whole bound.
    const QUuid guid = addDevice(30, dropping.serverPort(), kWaitMs, 2 * kWaitMs, 50);
    auto *manager = new CKernelManager;
    manager->slotSetSharedKernelThreadCount(1);
    manager->slotAddDeviceMainInterviewer(guid, 50);
    OXT_TRY_VERIFY_WITH_TIMEOUT(dropped >= 3, kWaitMs);
    {
        QReadLocker locker(CServerSharedDataStorage::lock());
        QVERIFY(!CServerSharedDataStorage::instance()->system()->device(guid)->interviewInfo()->available());
    }
    manager->slotRemoveDeviceMainInterviewer(guid);
    delete manager;
}

// The manager's end stops a kernel of a shared thread that waits for an
// answer: it does not wait for the kernel's answer time-out, nor for its own
// bound on the wait for running kernels.
void tst_SharedKernelThreads::stopEndsAKernelWaitingForItsAnswer()
{
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    int asked = 0;
    connect(&silent, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket *socket = silent.nextPendingConnection())
            connect(socket, &QIODevice::readyRead, socket, [&asked, socket] {
                socket->readAll();
                ++asked;
            });
    });
    setUpProject();
    const QUuid guid = addDevice(40, silent.serverPort(), kWaitMs, 2 * kWaitMs, 50);
    auto *manager = new CKernelManager;
    manager->slotSetSharedKernelThreadCount(1);
    manager->slotAddDeviceMainInterviewer(guid, 50);
    OXT_TRY_VERIFY_WITH_TIMEOUT(asked >= 1, kWaitMs);
    QCOMPARE(manager->runningKernelCount(), 1);
    QElapsedTimer clock;
    clock.start();
    delete manager;
    // The manager leaves kernels still running after 30 s to the process's end.
    QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
}

QTEST_GUILESS_MAIN(tst_SharedKernelThreads)
#include "tst_sharedkernelthreads.moc"
