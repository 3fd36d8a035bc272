/*
 * Checks how the kernel manager orders, starts and deletes the kernels that talk to devices. The
 * first tests work on a bare CDeviceKernelQueue and compare its kernel types from front to back.
 * The later ones put a device into the shared project, let a CKernelManager make a kernel for it,
 * and watch a listening socket, the threads of deletion or the stored version. Tests that set up a
 * project must destroy the shared storage at their end, and the factory row has to be registered
 * before the manager makes a kernel.
 */
#include "eventwait.h"
#include <QMutex>
#include <QReadLocker>
#include <QSemaphore>
#include <QThread>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include "cpuaffinity.h"
#include "hangbound.h"
#include "host/kernelmanager.h"
#include "kernels/basekernel.h"
#include "kernels/basekernelresponceanalyzer.h"
#include "kernels/kernelfactory.h"
#include "model/connectioninfo.h"
#include "model/device.h"
#include "model/shareddatastorage.h"
#include "model/states.h"
#include "model/system.h"

using namespace OXTCore;
using namespace OXTServer;

namespace {

// Only the type is set, which is all the ordering tests need; the caller takes over the new entry.
CQueuedKernel *queued(int kernelType)
{
    auto *entry = new CQueuedKernel;
    entry->kernelType = kernelType;
    return entry;
}

QList<int> types(const CDeviceKernelQueue &queue)
{
    QList<int> result;
    for (const CQueuedKernel *entry : queue.kernels)
        result.append(entry->kernelType);
    return result;
}

// Where the kernels of the double-handing family were deleted.
struct SDeletions
{
    // Guards the list, since a kernel's destructor may run in another thread than the test that
    // reads it.
    QMutex mutex;
    QList<QThread *> threads;
};

SDeletions &deletions()
{
    // Made at first use and kept until the program ends, so entries of one test are still there in
    // the next unless it clears them.
    static SDeletions all;
    return all;
}

// Hands its responses over twice, the second time while the manager may
// already be stopping it; a link that ends twice does the same.
class CDoubleHandingKernel : public CBaseKernel
{
public:
    using CBaseKernel::CBaseKernel;
    // Notes the thread that deletes the kernel; kernelsAreDeletedOnlyAfterTheirRun() compares it
    // with the manager's own.
    ~CDoubleHandingKernel() override
    {
        QMutexLocker locker(&deletions().mutex);
        deletions().threads.append(QThread::currentThread());
    }

    // Hands over as soon as the connection stands, without asking the instrument anything, so the
    // peer in the tests need only listen.
    void slotConnectionStarted() override
    {
        emit signalResponces(responces());
        emit signalResponces(responces());
    }
};

SKernelFactoryRow doubleHandingRow()
{
    SKernelFactoryRow row;
    // The row serves devices whose kernel info is a plain COXTBaseKernelInfo, the kind the tests
    // below give their device.
    row.kernelInfoClassId = COXTBaseKernelInfo::ClassID;
    row.copyInfo = [](const COXTBaseKernelInfo &info, const QString &) { return copyBaseKernelInfo(info); };
    row.newKernel = [](const QUuid &deviceGuid, EKernelType kind) -> CBaseKernel * {
        return new CDoubleHandingKernel(deviceGuid, kind);
    };
    row.queueTasks = [](CBaseKernel &kernel, const COXTBaseKernelInfo &, EKernelType, const QVariantList &) {
        // Gives every kernel a single task, whatever kind of kernel was asked for.
        kernel.addTask(CKernelTask::createGetVersionTask());
    };
    row.newAnalyzer = [](const QUuid &deviceGuid) -> CBaseKernelResponceAnalyzer * {
        return new CBaseKernelResponceAnalyzer(deviceGuid);
    };
    return row;
}

} // namespace

class tst_KernelManager : public QObject
{
    Q_OBJECT

private slots:
    void priorityInsert_data();
    void priorityInsert();
    void starvationLetsOneWaitingKernelGoFirst();
    void mainInterviewTypes();
    void nothingIsQueuedForUnknownOrUnpollableDevices();
    void interviewersComeAndGo();
    void sharedThreadsFollowTheUsableCores_data();
    void sharedThreadsFollowTheUsableCores();
    void changeWithoutTimerDoesNothing();
    void kernelsAreDeletedOnlyAfterTheirRun();
    void kernelStartsAsSoonAsItsLoopRuns();
    void versionIsStoredOnlyUnderTheWriteLock();
};

// The lists hold kernel types from front to back. Where a kernel runs, it is the first of the list
// and must stay there, whatever is added.
void tst_KernelManager::priorityInsert_data()
{
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<bool>("running");
    QTest::addColumn<QList<int>>("before");
    QTest::addColumn<int>("added");
    QTest::addColumn<QList<int>>("after");
    // The running 6 keeps its place and 2 goes ahead of both 9 and 1.
    QTest::newRow("model 7: brigade call passes both waiting")
        << int(DeviceTypeKvt80Model7) << true << QList<int>{6, 9, 1} << 2 << QList<int>{6, 2, 9, 1};
    // 3 passes 1 but not 9, so it lands between them.
    QTest::newRow("model 7: time setting between trend and main")
        << int(DeviceTypeKvt80Model7) << true << QList<int>{6, 9, 1} << 3 << QList<int>{6, 9, 3, 1};
    // 3 and 4 rank alike, so 4 stays behind the 3 that came earlier, yet both go before 1.
    QTest::newRow("equal priorities keep arrival order")
        << int(DeviceTypeKvt80Model14) << false << QList<int>{3, 1} << 4 << QList<int>{3, 4, 1};
    // With nothing running the first place is open too, so 9 goes in front of 1.
    QTest::newRow("idle queue: the head may be passed")
        << int(DeviceTypeKvt80Model7) << false << QList<int>{1} << 9 << QList<int>{9, 1};
    // This device type keeps plain arrival order: 2 goes last here, though it passes waiting
    // kernels on a model 7.
    QTest::newRow("memory unit: every kernel at the end")
        << int(DeviceTypePortableMemoryUnit) << false << QList<int>{11, 14} << 2 << QList<int>{11, 14, 2};
    QTest::newRow("empty queue") << int(DeviceTypeKvt80Model7) << false << QList<int>{} << 1 << QList<int>{1};
    QTest::newRow("model 14: a main interview passes the waiting archive reads")
        << int(DeviceTypeKvt80Model14) << true << QList<int>{6, 7, 6, 10} << 1 << QList<int>{6, 1, 7, 6, 10};
    // 1 passes the archive read 8 and stops behind the setting 3, which is the last entry it may
    // not overtake.
    QTest::newRow("model 7: ... but not a setting or a trend interview")
        << int(DeviceTypeKvt80Model7) << true << QList<int>{6, 9, 3, 8} << 1 << QList<int>{6, 9, 3, 1, 8};
    QTest::newRow("model 7: a read queued after a main interview waits behind it")
        << int(DeviceTypeKvt80Model7) << true << QList<int>{7, 1} << 6 << QList<int>{7, 1, 6};
}

void tst_KernelManager::priorityInsert()
{
    QFETCH(int, deviceType);
    QFETCH(bool, running);
    QFETCH(QList<int>, before);
    QFETCH(int, added);
    QFETCH(QList<int>, after);
    CDeviceKernelQueue queue;
    queue.deviceType = deviceType;
    // Appended directly and not through insertByPriority(), so that the starting order is exactly
    // the one of the row.
    for (int type : before)
        queue.kernels.append(queued(type));
    queue.running = running;
    queue.insertByPriority(queued(added));
    QCOMPARE(types(queue), after);
}

// A waiting kernel may be passed ten times in a row; the next arrival then has to queue behind it,
// and the count starts again.
void tst_KernelManager::starvationLetsOneWaitingKernelGoFirst()
{
    CDeviceKernelQueue queue;
    queue.deviceType = DeviceTypeKvt80Model7;
    queue.running = true;
    queue.kernels = {queued(6), queued(1)};
    // Each round turns 6, 1 into 6, 2, 1 and takes the 2 out again, so the same 1 is passed every
    // time and the counter reaches 10.
    for (int i = 0; i < 10; ++i) {
        queue.insertByPriority(queued(2));
        delete queue.kernels.takeAt(1);  // the one that jumped runs next
    }
    QCOMPARE(int(queue.starvationCounter), 10);
    // The eleventh 2 would go ahead of 1 by priority, but now lands behind it and sets the counter
    // back to 0.
    queue.insertByPriority(queued(2));
    QCOMPARE(types(queue), (QList<int>{6, 1, 2}));
    QCOMPARE(int(queue.starvationCounter), 0);
}

// Archive reads are also main interview types; type 1 is a main interview without being an archive
// read, and 2, 3, 9 and 15 are neither.
void tst_KernelManager::mainInterviewTypes()
{
    for (int type : {1, 6, 7, 8, 10})
        QVERIFY(isMainInterviewKernelType(type));
    for (int type : {2, 3, 9, 15})
        QVERIFY(!isMainInterviewKernelType(type));
    for (int type : {6, 7, 8, 10})
        QVERIFY(isArchiveReadKernelType(type));
    for (int type : {1, 2, 3, 9, 15})
        QVERIFY(!isArchiveReadKernelType(type));
}

void tst_KernelManager::nothingIsQueuedForUnknownOrUnpollableDevices()
{
    QTemporaryDir dir;
    // Points the data folder at a temporary one, so that the test works apart from the data of an
    // installed service.
    qputenv("OXT_DATA_DIR", dir.path().toUtf8());
    CServerSharedDataStorage::instance()->setSystem(COXTSystem::createDefault());
    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeKvt80Model7);
    device->setInterviewInfo(new COXTBaseInterviewInfo);
    CServerSharedDataStorage::instance()->system()->deviceHolder()->insertDevice(device);
    CKernelManager manager;
    // A device the project does not know: the call must come back without making anything of it.
    manager.slotPerformKernel(QUuid::createUuid(), 3, {});
    // No kernel or connection info: the factory cannot serve it; logged and skipped.
    manager.slotPerformKernel(device->objectGuid(), 3, {});
    QVERIFY(!manager.queue(device->objectGuid()));
    CServerSharedDataStorage::destroyInstance();
}

void tst_KernelManager::interviewersComeAndGo()
{
    CKernelManager manager;
    const QUuid device = QUuid::createUuid();
    manager.slotAddDeviceMainInterviewer(device, 50);
    manager.slotAddDeviceTrendInterviewer(device, 50);
    QVERIFY(manager.hasMainInterviewer(device));
    QVERIFY(manager.hasTrendInterviewer(device));
    // Adding a second time replaces the first interviewer: the single removal below is enough to
    // leave none.
    manager.slotAddDeviceMainInterviewer(device, 70);
    QVERIFY(manager.hasMainInterviewer(device));
    manager.slotRemoveDeviceMainInterviewer(device);
    manager.slotRemoveDeviceTrendInterviewer(device);
    QVERIFY(!manager.hasMainInterviewer(device));
    // Adding and removing interviewers makes no queue by itself.
    QVERIFY(!manager.queue(device));
}

void tst_KernelManager::sharedThreadsFollowTheUsableCores_data()
{
    QTest::addColumn<int>("cores");
    QTest::addColumn<int>("threads");
    // Two at least, so that a kernel that waits on a slow link leaves the others a thread.
    QTest::newRow("one core") << 1 << 2;
    QTest::newRow("three cores") << 3 << 3;
    QTest::newRow("four cores") << 4 << 4;
}

// A process given a slice of the machine (taskset, a cpuset) runs as many
// shared kernel threads as it has cores there, not as the machine has.
void tst_KernelManager::sharedThreadsFollowTheUsableCores()
{
    QFETCH(int, cores);
    QFETCH(int, threads);
    int counted = 0;
    {
        // The narrowing has to be in force when the manager is made, and lasts only to the end of
        // this block, so the comparison after it runs without it.
        OXTTest::CNarrowedAffinity narrowed(cores);
        if (!narrowed.ok())
            QSKIP("this process may not run on as many cores as the row needs");
        CKernelManager manager;
        counted = manager.sharedKernelThreadCount();
    }
    QCOMPARE(counted, threads);
}

// Changing the period must not add an interviewer for a device that has none; only the add slots
// do that.
void tst_KernelManager::changeWithoutTimerDoesNothing()
{
    CKernelManager manager;
    const QUuid device = QUuid::createUuid();
    manager.slotChangeDeviceMainInterviewer(device, 10);
    QVERIFY(!manager.hasMainInterviewer(device));
}

// A kernel that hands over twice is stopped after the first; the second
// handing reaches the manager after the pool thread may have ended the run.
// Had the pool deleted the kernel, that second handing would come from freed
// memory; the manager deletes it itself, in its own thread, once the run is over.
void tst_KernelManager::kernelsAreDeletedOnlyAfterTheirRun()
{
    registerKernelFactoryRow(doubleHandingRow());
    QTcpServer peer;
    // Port 0 lets the system choose a free port, which the connection info below reads back
    // through serverPort().
    QVERIFY(peer.listen(QHostAddress::LocalHost, 0));
    QTemporaryDir dir;
    qputenv("OXT_DATA_DIR", dir.path().toUtf8());
    CServerSharedDataStorage::instance()->setSystem(COXTSystem::createDefault());
    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeKvt80Model7);
    // No interview info is set by hand in this test, so this call has to come before
    // interviewInfo() is used below.
    device->afterDeserialize();
    auto *connection = new COXTTcpConnectionInfo;
    connection->setHostAddress(QStringLiteral("127.0.0.1"));
    connection->setPort(peer.serverPort());
    connection->setConnectionTimeout(1000);
    device->setConnectionInfo(connection);
    device->setKernelInfo(new COXTBaseKernelInfo);
    device->interviewInfo()->setActive(true);
    CServerSharedDataStorage::instance()->system()->deviceHolder()->insertDevice(device);
    const QUuid guid = device->objectGuid();
    {
        QMutexLocker locker(&deletions().mutex);
        // The list is shared by the whole program, so deletions noted earlier must not count
        // towards the five awaited here.
        deletions().threads.clear();
    }
    auto *manager = new CKernelManager;
    // Every tick starts a kernel once the last one handed over.
    manager->slotAddDeviceMainInterviewer(guid, 20);
    // Takes the lock for each look, as kernels may be deleted while the test waits.
    const auto deleted = [] {
        QMutexLocker locker(&deletions().mutex);
        return deletions().threads.size();
    };
    // Five deletions mean that several kernels have gone through start, double handing and end,
    // not just one lucky run.
    OXT_TRY_VERIFY_WITH_TIMEOUT(deleted() >= 5, OXTTest::kHangMs);
    manager->slotRemoveDeviceMainInterviewer(guid);
    // Deleted before the list is read, so that kernels it deletes as it goes are checked as well.
    delete manager;
    QMutexLocker locker(&deletions().mutex);
    // The manager was made in this thread, so every kernel must have been deleted here and none in
    // a pool thread.
    for (QThread *thread : qAsConst(deletions().threads))
        QCOMPARE(thread, QThread::currentThread());
    // The mutex is not recursive: it is let go before the teardown, where a kernel's destructor
    // would wait for it forever.
    locker.unlock();
    CServerSharedDataStorage::destroyInstance();
}

// A kernel's work begins when its loop reports that it runs, not when a timer
// of the manager looks again: with only posted events delivered, and no timer
// firing, the kernel still reaches its instrument.
void tst_KernelManager::kernelStartsAsSoonAsItsLoopRuns()
{
    registerKernelFactoryRow(doubleHandingRow());
    QTcpServer peer;
    QVERIFY(peer.listen(QHostAddress::LocalHost, 0));
    QTemporaryDir dir;
    qputenv("OXT_DATA_DIR", dir.path().toUtf8());
    CServerSharedDataStorage::instance()->setSystem(COXTSystem::createDefault());
    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeKvt80Model7);
    device->afterDeserialize();
    auto *connection = new COXTTcpConnectionInfo;
    connection->setHostAddress(QStringLiteral("127.0.0.1"));
    connection->setPort(peer.serverPort());
    connection->setConnectionTimeout(1000);
    device->setConnectionInfo(connection);
    device->setKernelInfo(new COXTBaseKernelInfo);
    device->interviewInfo()->setActive(true);
    CServerSharedDataStorage::instance()->system()->deviceHolder()->insertDevice(device);
    const QUuid guid = device->objectGuid();

    auto *manager = new CKernelManager;
    // Asks for one kernel directly, without an interviewer, so no periodic turn is involved.
    manager->slotPerformKernel(guid, MainInterview, {});
    // The queue counts as running at once, before the kernel's loop has reported anything.
    QVERIFY(manager->queue(guid) && manager->queue(guid)->running);
    QElapsedTimer clock;
    clock.start();
    bool reached = false;
    // sendPostedEvents() delivers queued signals but fires no timers, so a start that hung on a
    // timer of the manager would never come. Each round waits up to 10 ms for the connection, for
    // about ten seconds in all.
    while (!reached && clock.elapsed() < 10000) {
        QCoreApplication::sendPostedEvents();
        reached = peer.waitForNewConnection(10);
    }
    QVERIFY(reached);
    delete manager;
    CServerSharedDataStorage::destroyInstance();
}

// Making a kernel stores the device's version in a base kernel info of the
// project: never while another thread reads the project.
void tst_KernelManager::versionIsStoredOnlyUnderTheWriteLock()
{
    QTemporaryDir dir;
    qputenv("OXT_DATA_DIR", dir.path().toUtf8());
    CServerSharedDataStorage::instance()->setSystem(COXTSystem::createDefault());
    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeKvt80Model7);
    auto *interview = new COXTBaseInterviewInfo;
    interview->setActive(true);
    device->setInterviewInfo(interview);
    device->setKernelInfo(new COXTBaseKernelInfo);
    auto *connection = new COXTTcpConnectionInfo;
    connection->setHostAddress(QStringLiteral("127.0.0.1"));
    device->setConnectionInfo(connection);
    auto *state = new COXTBaseDeviceState;
    // The kernel info starts without this version; making a kernel is what carries "v3" over from
    // the state to the info.
    state->setVersion(QStringLiteral("v3"));
    device->setDeviceState(state);
    CServerSharedDataStorage::instance()->system()->deviceHolder()->insertDevice(device);
    // Points into the project itself, not at a copy, so the reader sees any change made while it
    // holds the lock.
    COXTBaseKernelInfo *info = device->kernelInfo();

    QSemaphore reading;
    QString seenFirst;
    QString seenLast;
    QThread *reader = QThread::create([&] {
        QReadLocker locker(CServerSharedDataStorage::lock());
        seenFirst = info->versionDevice();
        // Released only once the read lock is held and the first value taken, so the manager is
        // sure to start while the project is being read.
        reading.release();
        // Keeps the lock long enough for the manager to reach the point of storing. A store that
        // did not wait would fall into this pause and show in seenLast.
        QThread::msleep(150);
        seenLast = info->versionDevice();
    });
    reader->start();
    QVERIFY(reading.tryAcquire(1, 60000));
    CKernelManager manager;
    manager.slotPerformKernel(device->objectGuid(), MainInterview, {});
    // The reader must have ended before seenLast is compared, as nothing else orders the two
    // threads here.
    QVERIFY(reader->wait(60000));
    delete reader;
    // Both halves matter: the version did not change under the reader, and it was stored after all
    // once the lock was free.
    QCOMPARE(seenLast, seenFirst);
    QCOMPARE(info->versionDevice(), QStringLiteral("v3"));
    CServerSharedDataStorage::destroyInstance();
}

QTEST_GUILESS_MAIN(tst_KernelManager)
#include "tst_kernelmanager.moc"
