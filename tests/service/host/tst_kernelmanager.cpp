#include <QTemporaryDir>
#include <QtTest>

#include "host/kernelmanager.h"
#include "model/device.h"
#include "model/shareddatastorage.h"
#include "model/states.h"
#include "model/system.h"

using namespace OXTCore;
using namespace OXTServer;

namespace {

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
    void changeWithoutTimerDoesNothing();
};

void tst_KernelManager::priorityInsert_data()
{
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<bool>("running");
    QTest::addColumn<QList<int>>("before");
    QTest::addColumn<int>("added");
    QTest::addColumn<QList<int>>("after");
    QTest::newRow("model 7: brigade call passes both waiting")
        << int(DeviceTypeKvt80Model7) << true << QList<int>{6, 9, 1} << 2 << QList<int>{6, 2, 9, 1};
    QTest::newRow("model 7: time setting between trend and main")
        << int(DeviceTypeKvt80Model7) << true << QList<int>{6, 9, 1} << 3 << QList<int>{6, 9, 3, 1};
    QTest::newRow("equal priorities keep arrival order")
        << int(DeviceTypeKvt80Model14) << false << QList<int>{3, 1} << 4 << QList<int>{3, 4, 1};
    QTest::newRow("idle queue: the head may be passed")
        << int(DeviceTypeKvt80Model7) << false << QList<int>{1} << 9 << QList<int>{9, 1};
    QTest::newRow("memory unit: every kernel at the end")
        << int(DeviceTypePortableMemoryUnit) << false << QList<int>{11, 14} << 2 << QList<int>{11, 14, 2};
    QTest::newRow("empty queue") << int(DeviceTypeKvt80Model7) << false << QList<int>{} << 1 << QList<int>{1};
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
    for (int type : before)
        queue.kernels.append(queued(type));
    queue.running = running;
    queue.insertByPriority(queued(added));
    QCOMPARE(types(queue), after);
}

void tst_KernelManager::starvationLetsOneWaitingKernelGoFirst()
{
    CDeviceKernelQueue queue;
    queue.deviceType = DeviceTypeKvt80Model7;
    queue.running = true;
    queue.kernels = {queued(6), queued(1)};
    for (int i = 0; i < 10; ++i) {
        queue.insertByPriority(queued(2));
        delete queue.kernels.takeAt(1);  // the one that jumped runs next
    }
    QCOMPARE(int(queue.starvationCounter), 10);
    queue.insertByPriority(queued(2));
    QCOMPARE(types(queue), (QList<int>{6, 1, 2}));
    QCOMPARE(int(queue.starvationCounter), 0);
}

void tst_KernelManager::mainInterviewTypes()
{
    for (int type : {1, 6, 7, 8, 10})
        QVERIFY(isMainInterviewKernelType(type));
    for (int type : {2, 3, 9, 15})
        QVERIFY(!isMainInterviewKernelType(type));
}

void tst_KernelManager::nothingIsQueuedForUnknownOrUnpollableDevices()
{
    QTemporaryDir dir;
    qputenv("OXT_DATA_DIR", dir.path().toUtf8());
    CServerSharedDataStorage::instance()->setSystem(COXTSystem::createDefault());
    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeKvt80Model7);
    device->setInterviewInfo(new COXTBaseInterviewInfo);
    CServerSharedDataStorage::instance()->system()->deviceHolder()->insertDevice(device);
    CKernelManager manager;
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
    manager.slotAddDeviceMainInterviewer(device, 70);
    QVERIFY(manager.hasMainInterviewer(device));
    manager.slotRemoveDeviceMainInterviewer(device);
    manager.slotRemoveDeviceTrendInterviewer(device);
    QVERIFY(!manager.hasMainInterviewer(device));
    QVERIFY(!manager.queue(device));
}

void tst_KernelManager::changeWithoutTimerDoesNothing()
{
    CKernelManager manager;
    const QUuid device = QUuid::createUuid();
    manager.slotChangeDeviceMainInterviewer(device, 10);
    QVERIFY(!manager.hasMainInterviewer(device));
}

QTEST_GUILESS_MAIN(tst_KernelManager)
#include "tst_kernelmanager.moc"
