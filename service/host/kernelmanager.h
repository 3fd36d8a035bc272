#pragma once

#include <QAtomicInt>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QThreadPool>
#include <QElapsedTimer>
#include <QUuid>
#include <QVariantList>
#include <QSet>
#include <QVector>

#include <atomic>
#include <memory>

#include "dispatcher/kernelcontrol.h"
#include "host/interviewschedule.h"
#include "model/kernelinfo.h"

class QThread;
class QTimer;

namespace OXTCore {
class COXTMessage;
class CBaseKernel;
class CBaseKernelResponceAnalyzer;
class CKernelResponce;
class CKernelFinishSink;
} // namespace OXTCore

namespace OXTServer {

// The fixed order of kernel types per device type: higher runs first; a
// missing entry is 0.
class CKernelPriorityTable
{
public:
    static const CKernelPriorityTable *instance();
    int priority(int deviceType, int kernelType) const;

private:
    CKernelPriorityTable();
    QHash<int, QHash<int, int>> m_priorities;
};

bool isMainInterviewKernelType(int kernelType);
// The reads a main interview's analysis plans: the main-interview types but
// the main interview itself.
bool isArchiveReadKernelType(int kernelType);

// One kernel waiting in (or heading) a device's queue; owns both until the
// kernel is handed over to run, then the analyzer only.
struct CQueuedKernel
{
    int kernelType = 0;
    OXTCore::CBaseKernel *kernel = nullptr;
    OXTCore::CBaseKernelResponceAnalyzer *analyzer = nullptr;

    ~CQueuedKernel();
};

// The kernels of one device; the head runs while running is set.
struct CDeviceKernelQueue
{
    QUuid deviceGuid;
    int deviceType = 0;
    bool running = false;
    // The head handed over to run; the manager deletes it once its run is
    // over, and clears this then.
    OXTCore::CBaseKernel *runningKernel = nullptr;
    quint8 starvationCounter = 0;
    QList<CQueuedKernel *> kernels;

    ~CDeviceKernelQueue() { qDeleteAll(kernels); }
    bool holds(int kernelType) const;
    // Waiting, not running: reads still to be made.
    bool holdsWaitingArchiveRead() const;
    // Inserts by priority: a kernel passes the waiting ones of lower
    // priority, but after ten such jumps in a row one waiting kernel goes first.
    // A main interview passes the archive reads of its own priority.
    void insertByPriority(CQueuedKernel *queued);
};

// Schedules the polling of every device: per device one queue and at most
// one running kernel, different devices in parallel, in the pool or, when
// their connections never block, many to a shared kernel thread; no more
// run at once than the pool has threads. Lives in "KernelManagerThread";
// other threads use the forwarding methods.
class CKernelManager : public QObject, public IKernelControl
{
    Q_OBJECT

public:
    static CKernelManager *instance();

    CKernelManager();
    ~CKernelManager() override;

    // Where analyzers' messages go: to the sessions that see the device.
    // Without an audience they are dropped. The audience outlives the runs
    // that report to it: the host deletes the kernel manager first.
    void setDeviceAudience(IDeviceAudience &audience) { m_audience.store(&audience); }
    void clearDeviceAudience() { m_audience.store(nullptr); }

    void addDeviceMainInterviewer(const QUuid &deviceGuid, int intervalMs) override { emit signalAddDeviceMainInterviewer(deviceGuid, intervalMs); }
    void removeDeviceMainInterviewer(const QUuid &deviceGuid) override { emit signalRemoveDeviceMainInterviewer(deviceGuid); }
    void changeDeviceMainInterviewer(const QUuid &deviceGuid, int intervalMs) override { emit signalChangeDeviceMainInterviewer(deviceGuid, intervalMs); }
    void addDeviceTrendInterviewer(const QUuid &deviceGuid, int intervalMs) override { emit signalAddDeviceTrendInterviewer(deviceGuid, intervalMs); }
    void removeDeviceTrendInterviewer(const QUuid &deviceGuid) override { emit signalRemoveDeviceTrendInterviewer(deviceGuid); }
    void changeDeviceTrendInterviewer(const QUuid &deviceGuid, int intervalMs) override { emit signalChangeDeviceTrendInterviewer(deviceGuid, intervalMs); }
    void performKernel(const QUuid &deviceGuid, int kernelType, const QVariantList &parameters) override { emit signalPerformKernel(deviceGuid, kernelType, parameters); }
    void setMaxThreadCountInPool(quint16 count) override { emit signalSetMaxThreadCountInPool(count); }
    void setMaxArchiveReadBlocksInOneAnalize(quint16 count) override { emit signalSetMaxArchiveReadBlocksInOneAnalize(count); }
    void setMaxGetSectorDataRequestInOneTask(quint16 count) override { emit signalSetMaxGetSectorDataRequestInOneTask(count); }
    void setSaveArchiveData(bool save) override { emit signalSetSaveArchiveData(save); }
    void setWriteInterviewLogs(bool write) override { emit signalSetWriteInterviewLogs(write); }
    // Kernels whose connections never block run many to a thread, in up to
    // this many threads of their own (0: every kernel in the pool). Taken up
    // as new threads are needed; set before polling starts.
    void setSharedKernelThreadCount(int count) { emit signalSetSharedKernelThreadCount(count); }

    // Read in the manager's thread (tests).
    int sharedKernelThreadCount() const { return m_kernelThreadCount; }
    const CDeviceKernelQueue *queue(const QUuid &deviceGuid) const { return m_queues.value(deviceGuid, nullptr); }
    bool hasMainInterviewer(const QUuid &deviceGuid) const { return m_mainSchedule.contains(deviceGuid); }
    bool hasTrendInterviewer(const QUuid &deviceGuid) const { return m_trendSchedule.contains(deviceGuid); }
    QThreadPool *pool() { return m_pool; }
    // Kernels handed to the pool or started in a shared thread whose end has
    // not been taken up yet; readable from any thread.
    int runningKernelCount() const { return m_runningKernels.loadRelaxed(); }

signals:
    void signalAddDeviceMainInterviewer(const QUuid &deviceGuid, int intervalMs);
    void signalRemoveDeviceMainInterviewer(const QUuid &deviceGuid);
    void signalChangeDeviceMainInterviewer(const QUuid &deviceGuid, int intervalMs);
    void signalAddDeviceTrendInterviewer(const QUuid &deviceGuid, int intervalMs);
    void signalRemoveDeviceTrendInterviewer(const QUuid &deviceGuid);
    void signalChangeDeviceTrendInterviewer(const QUuid &deviceGuid, int intervalMs);
    void signalPerformKernel(const QUuid &deviceGuid, int kernelType, const QVariantList &parameters);
    void signalInitializeDeleting();
    void signalSetMaxThreadCountInPool(quint16 count);
    void signalSetMaxArchiveReadBlocksInOneAnalize(quint16 count);
    void signalSetMaxGetSectorDataRequestInOneTask(quint16 count);
    void signalSetSaveArchiveData(bool save);
    void signalSetWriteInterviewLogs(bool write);
    void signalSetSharedKernelThreadCount(int count);
    void signalBeforeDelete();

public slots:
    void slotAddDeviceMainInterviewer(const QUuid &deviceGuid, int intervalMs);
    void slotRemoveDeviceMainInterviewer(const QUuid &deviceGuid);
    void slotChangeDeviceMainInterviewer(const QUuid &deviceGuid, int intervalMs);
    void slotAddDeviceTrendInterviewer(const QUuid &deviceGuid, int intervalMs);
    void slotRemoveDeviceTrendInterviewer(const QUuid &deviceGuid);
    void slotChangeDeviceTrendInterviewer(const QUuid &deviceGuid, int intervalMs);
    void slotPerformKernel(const QUuid &deviceGuid, int kernelType, const QVariantList &parameters);
    void slotSetMaxThreadCountInPool(quint16 count);
    void slotSetMaxArchiveReadBlocksInOneAnalize(quint16 count) { m_maxArchiveReadBlocksInOneAnalize = count; }
    void slotSetMaxGetSectorDataRequestInOneTask(quint16 count) { m_maxGetSectorDataRequestInOneTask = count; }
    void slotSetSaveArchiveData(bool save) { m_saveArchiveData = save; }
    void slotSetWriteInterviewLogs(bool write) { m_writeInterviewLogs = write; }
    void slotSetSharedKernelThreadCount(int count);
    void slotInterviewerResponce(QVector<OXTCore::CKernelResponce *> responces);
    void slotMainIntreviewerTimeout();
    void slotTrendInterviewerTimeout();
    void slotInitilaizeDeleting() { deleteLater(); }

private:
    // The periodic interviews of one kind: the devices' turns and the one timer of them all.
    struct SInterviewers
    {
        CInterviewSchedule schedule;
        QTimer *timer = nullptr;
    };

    void interviewerResponces(OXTCore::CBaseKernel *kernel, const QVector<OXTCore::CKernelResponce *> &responces);
    bool enqueueKernel(const QUuid &deviceGuid, int kernelType, const QVariantList &parameters);
    CQueuedKernel *createQueuedKernel(const QUuid &deviceGuid, int kernelType, const QVariantList &parameters,
                                      int &deviceType);
    // Under the project's lock; without the write lock it stops, setting
    // storesVersion, where the factory would write to the project.
    CQueuedKernel *createQueuedKernelLocked(const QUuid &deviceGuid, int kernelType, const QVariantList &parameters,
                                            int &deviceType, bool writeLocked, bool &storesVersion);
    void startNextKernel(const QUuid &deviceGuid);
    // The shared kernel thread for the next kernel, started when needed; null
    // when kernels run only in the pool.
    QThread *nextKernelThread();
    // Hands waiting kernels to their shared threads while fewer run there
    // than the pool has threads.
    void startSharedKernels();
    void tick(const QUuid &deviceGuid, bool main);
    void addInterviewer(SInterviewers &interviewers, const QUuid &deviceGuid, int intervalMs, bool main);
    void removeInterviewer(SInterviewers &interviewers, const QUuid &deviceGuid, bool main);
    void changeInterviewer(SInterviewers &interviewers, const QUuid &deviceGuid, int intervalMs);
    void runDueInterviews(SInterviewers &interviewers, bool main);
    void rearm(SInterviewers &interviewers);
    void deleteQueueIfIdle(const QUuid &deviceGuid);
    void broadcast(const QUuid &deviceGuid, const QList<OXTCore::COXTMessage *> &messages);
    void shutdown();
    void stopKernel(OXTCore::CBaseKernel *kernel);
    void kernelFinished(OXTCore::CBaseKernel *kernel);
    void kernelLost(OXTCore::CBaseKernel *kernel);

    QElapsedTimer m_clock;
    SInterviewers m_main;
    SInterviewers m_trend;
    const CInterviewSchedule &m_mainSchedule = m_main.schedule;
    const CInterviewSchedule &m_trendSchedule = m_trend.schedule;
    // A pool whose kernels outlive the bounded wait at shutdown is left to
    // the process's end rather than waited for.
    QThreadPool *m_pool = new QThreadPool;
    // Looked up on every tick, run and end: hashed, since comparing two
    // QUuids orders their fields one by one.
    QHash<QUuid, CDeviceKernelQueue *> m_queues;
    // Every kernel handed to the pool and not yet deleted. A kernel is
    // deleted here, in the manager's thread, only after it reported the end
    // of its run, so a response still queued from it never meets a freed
    // kernel.
    QSet<OXTCore::CBaseKernel *> m_pooledKernels;
    std::shared_ptr<OXTCore::CKernelFinishSink> m_finishSink;
    QAtomicInt m_runningKernels;
    QVector<QThread *> m_kernelThreads;
    struct SSharedStart
    {
        OXTCore::CBaseKernel *kernel;
        QThread *thread;
    };
    QList<SSharedStart> m_sharedWaiting;
    // Main and trend interviews, started ahead of the others; see
    // startSharedKernels.
    QList<SSharedStart> m_sharedInterviews;
    int m_interviewsInARow = 0;
    int m_sharedRunning = 0;
    int m_kernelThreadCount = 0;
    int m_nextKernelThread = 0;
    quint16 m_maxArchiveReadBlocksInOneAnalize = 100;
    quint16 m_maxGetSectorDataRequestInOneTask = 1;
    bool m_saveArchiveData = true;
    bool m_writeInterviewLogs = true;
    std::atomic<IDeviceAudience *> m_audience{nullptr};
};

} // namespace OXTServer
