#include "kernelharness.h"

#include <QWriteLocker>

#include "kernels/kernelfactory.h"
#include "model/archivestate.h"
#include "model/archivestateholder.h"
#include "model/connectioninfo.h"
#include "model/device.h"
#include "model/kernelinfo.h"
#include "model/shareddatastorage.h"
#include "model/system.h"

using namespace OXTCore;

QUuid installModel14Device(COXTKVT80Model14ArchiveState *archive)
{
    COXTSystem *system = COXTSystem::createDefault();
    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeKvt80Model14);
    device->afterDeserialize();
    const QUuid deviceGuid = device->objectGuid();
    const QUuid key = QUuid::createUuid();
    device->setArchiveStateGuid(key);
    QWriteLocker locker(CServerSharedDataStorage::lock());
    system->deviceHolder()->insertDevice(device);
    CServerSharedDataStorage::instance()->setSystem(system);
    auto *holder = new COXTArchiveStateHolder;
    holder->insertArchiveState(key, archive);
    CServerSharedDataStorage::instance()->setArchiveStateHolder(holder);
    return deviceGuid;
}

bool CKernelHarness::runModel14Kernel(const SModel14Interview &interview, EKernelType kind, const QVariantList &args,
                                      QList<SFollowUpKernel> &followUps)
{
    COXTTcpConnectionInfo connectionInfo;
    connectionInfo.setHostAddress(QStringLiteral("127.0.0.1"));
    connectionInfo.setPort(interview.port);
    connectionInfo.setConnectionTimeout(1000);
    COXTKVT80Model14KernelInfo info;
    info.setNetAddress(1);
    info.setTimeout(500);
    info.setSendAttempt(2);
    info.setAskGeoInformation(interview.askGeoInformation);
    CBaseKernel *kernel =
        createKernel(&info, interview.deviceGuid, kind, args, createConnection(&connectionInfo), QString());
    if (!kernel)
        return false;
    QScopedPointer<CBaseKernelResponceAnalyzer> analyzer(createResponceAnalyzer(&info, interview.deviceGuid));
    bool delivered = false;
    connect(kernel, &CBaseKernel::signalResponces, this, [&](QVector<CKernelResponce *> list) {
        const QList<COXTMessage *> messages = analyzer->analyzeResponces(list);
        if (interview.inspect)
            interview.inspect(messages);
        qDeleteAll(messages);
        delivered = true;
        emit kernel->signalStopWork();
    });
    m_pool.start(kernel);
    QElapsedTimer clock;
    clock.start();
    while (!kernel->isEventLoopRunning() && clock.elapsed() < OXTTest::kHangMs)
        QTest::qWait(1);
    if (!kernel->isEventLoopRunning())
        return false;
    kernel->moveToThread(kernel->workerThread());
    emit kernel->signalStartWork();
    while (!delivered && clock.elapsed() < OXTTest::kHangMs)
        QTest::qWait(1);
    m_pool.waitForDone(OXTTest::kHangMs);
    followUps = analyzer->followUpKernels();
    return delivered;
}

int CKernelHarness::interviewModel14(const SModel14Interview &interview, int maxKernels)
{
    QList<SFollowUpKernel> queue{{MainInterview, {}}};
    int kernels = 0;
    while (!queue.isEmpty() && kernels < maxKernels) {
        const SFollowUpKernel next = queue.takeFirst();
        QList<SFollowUpKernel> followUps;
        if (!runModel14Kernel(interview, next.kind, next.arguments, followUps))
            return -1;
        ++kernels;
        queue += followUps;
    }
    return kernels;
}
