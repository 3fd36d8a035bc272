/*
 * Runs interview kernels against a server on the loopback address and follows up the further
 * kernels they ask for. runKernel takes one kernel through its life: start in the pool, move to
 * the worker thread, analysis of the responses in the test's thread, stop. interview repeats this
 * over a queue, and the Model 14 variants only fill in the settings first. Two more functions make
 * devices, one placed in the shared storage and one left to the caller.
 */
#include "kernelharness.h"

#include <QWriteLocker>

#include "kernels/kernelfactory.h"
#include "model/archivestate.h"
#include "model/archivestateholder.h"
#include "model/connectioninfo.h"
#include "model/device.h"
#include "model/kernelinfo.h"
#include "model/shareddatastorage.h"
#include "model/states.h"
#include "model/system.h"

using namespace OXTCore;

// Stores the archive state under a new key that the device also carries, which links the two. Both
// the system and the archive state holder in the shared storage are replaced, so earlier contents
// are no longer reachable there.
QUuid installModel14Device(COXTKVT80Model14ArchiveState *archive)
{
    COXTSystem *system = COXTSystem::createDefault();
    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeKvt80Model14);
    device->afterDeserialize();
    const QUuid deviceGuid = device->objectGuid();
    const QUuid key = QUuid::createUuid();
    device->setArchiveStateGuid(key);
    // Held until the return, so a reader that takes the lock can't see the new system with the old
    // archive states.
    QWriteLocker locker(CServerSharedDataStorage::lock());
    system->deviceHolder()->insertDevice(device);
    CServerSharedDataStorage::instance()->setSystem(system);
    auto *holder = new COXTArchiveStateHolder;
    holder->insertArchiveState(key, archive);
    CServerSharedDataStorage::instance()->setArchiveStateHolder(holder);
    return deviceGuid;
}

namespace {

// Shared by the kernels run directly and the polled device, so both use the same net address and
// timing.
void setUpModel14Link(COXTKVT80Model14KernelInfo &info)
{
    info.setNetAddress(1);
    info.setTimeout(500);
    info.setSendAttempt(2);
}

void setUpLoopback(COXTTcpConnectionInfo &info, quint16 port)
{
    info.setHostAddress(QStringLiteral("127.0.0.1"));
    info.setPort(port);
    info.setConnectionTimeout(1000);
}

void setUpModel14(COXTKVT80Model14KernelInfo &info, const SModel14Interview &interview)
{
    setUpModel14Link(info);
    info.setAskGeoInformation(interview.askGeoInformation);
}

} // namespace

COXTDevice *newPolledModel14Device(const QUuid &subdivision, quint16 port)
{
    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeKvt80Model14);
    device->setSubDivisionGuid(subdivision);
    device->afterDeserialize();
    // No interview info is set here, so the device must already have one by this point;
    // afterDeserialize() therefore stays ahead of this line.
    device->interviewInfo()->setActive(true);
    device->interviewInfo()->setTimeout(300);
    auto *connection = new COXTTcpConnectionInfo;
    setUpLoopback(*connection, port);
    device->setConnectionInfo(connection);
    auto *kernelInfo = new COXTKVT80Model14KernelInfo;
    setUpModel14Link(*kernelInfo);
    device->setKernelInfo(kernelInfo);
    return device;
}

bool CKernelHarness::runModel14Kernel(const SModel14Interview &interview, EKernelType kind, const QVariantList &args,
                                      QList<SFollowUpKernel> &followUps)
{
    COXTKVT80Model14KernelInfo info;
    setUpModel14(info, interview);
    return runKernel(info, interview.deviceGuid, interview.port, kind, args, followUps, interview.inspect);
}

// True once responses have been delivered. followUps is replaced only after the kernel's event
// loop was seen running. Messages are deleted straight after inspect, which must copy what it
// wants to keep.
bool CKernelHarness::runKernel(COXTBaseKernelInfo &info, const QUuid &deviceGuid, quint16 port, EKernelType kind,
                               const QVariantList &args, QList<SFollowUpKernel> &followUps,
                               const std::function<void(const QList<COXTMessage *> &)> &inspect)
{
    COXTTcpConnectionInfo connectionInfo;
    setUpLoopback(connectionInfo, port);
    CBaseKernel *kernel = createKernel(&info, deviceGuid, kind, args, createConnection(&connectionInfo), QString());
    if (!kernel)
        return false;
    QScopedPointer<CBaseKernelResponceAnalyzer> analyzer(createResponceAnalyzer(&info, deviceGuid));
    bool delivered = false;
    // With this as the context, a signal from the worker thread is queued to the harness's thread,
    // and runs while waitFor processes events. That is why the lambda can use the locals by
    // reference.
    connect(kernel, &CBaseKernel::signalResponces, this, [&](QVector<CKernelResponce *> list) {
        const QList<COXTMessage *> messages = analyzer->analyzeResponces(list);
        if (inspect)
            inspect(messages);
        qDeleteAll(messages);
        delivered = true;
        emit kernel->signalStopWork();
    });
    m_pool.start(kernel);
    // One budget for both waits: if the start takes 10 of the 60 seconds, 50 remain for the
    // answer.
    QDeadlineTimer deadline(OXTTest::kHangMs);
    if (!OXTTest::waitFor([&]() { return kernel->isEventLoopRunning(); }, int(deadline.remainingTime())))
        return false;
    // An object can only be pushed from the thread it lives in, so this is done here. It has to
    // come before the start signal, so that the kernel's slots run in the worker thread.
    kernel->moveToThread(kernel->workerThread());
    emit kernel->signalStartWork();
    const bool answered =
        OXTTest::waitFor([&]() { return delivered; }, int(qMax<qint64>(0, deadline.remainingTime())));
    m_pool.waitForDone(OXTTest::kHangMs);
    followUps = analyzer->followUpKernels();
    return answered;
}

int CKernelHarness::interviewModel14(const SModel14Interview &interview, int maxKernels)
{
    COXTKVT80Model14KernelInfo info;
    setUpModel14(info, interview);
    return this->interview(info, interview.deviceGuid, interview.port, maxKernels, interview.inspect);
}

// Gives the number of kernels run, or -1 as soon as one fails, even after others succeeded.
// Reaching maxKernels is no failure; the rest of the queue is dropped.
int CKernelHarness::interview(COXTBaseKernelInfo &info, const QUuid &deviceGuid, quint16 port, int maxKernels,
                              const std::function<void(const QList<COXTMessage *> &)> &inspect)
{
    QList<SFollowUpKernel> queue{{MainInterview, {}}};
    int kernels = 0;
    while (!queue.isEmpty() && kernels < maxKernels) {
        const SFollowUpKernel next = queue.takeFirst();
        QList<SFollowUpKernel> followUps;
        if (!runKernel(info, deviceGuid, port, next.kind, next.arguments, followUps, inspect))
            return -1;
        ++kernels;
        // Follow-ups join at the end: if the main interview asks for A and B, and A for C, the
        // order is main, A, B, C and the result 4. With maxKernels 2 it stops after A.
        queue += followUps;
    }
    return kernels;
}
