#include "kernelmanager.h"

#include <QElapsedTimer>
#include <QReadLocker>
#include <QWriteLocker>
#include <QReadWriteLock>
#include <QThread>
#include <QTimer>

#include "kernels/baseconnection.h"
#include "kernels/basekernel.h"
#include "kernels/basekernelresponceanalyzer.h"
#include "kernels/kernelfactory.h"
#include "kernels/kernelfinishsink.h"
#include "kernels/kvt80baseresponceanalyzer.h"
#include "model/device.h"
#include "model/logger.h"
#include "model/message.h"
#include "model/shareddatastorage.h"
#include "model/states.h"
#include "model/system.h"
#include "platform/processors.h"

namespace OXTServer {

using namespace OXTCore;

namespace {

constexpr int kDefaultPoolThreads = 100;
// Threads that each run many kernels whose connections never block.
constexpr int kMaxSharedKernelThreads = 8;
// How often the shutdown looks again at kernels whose loop had not started.
constexpr int kShutdownPollMs = 100;
// How long the shutdown waits for kernels still in the pool.
constexpr int kShutdownWaitMs = 30000;
constexpr quint8 kStarvationLimit = 10;

QString deviceVersion(const COXTDevice *device)
{
    return device->deviceState() ? device->deviceState()->version() : QString();
}

void logRefusal(const QUuid &deviceGuid, int kernelType, const char *what)
{
    CLogger::instance()->writeLog(QStringLiteral("CKernelManager::enqueueKernel: ") + QLatin1String(what)
                                      + QStringLiteral(" for kernel type ") + QString::number(kernelType)
                                      + QStringLiteral(", device ") + deviceGuid.toString(),
                                  CLogger::Main);
}

} // namespace

// ------------------------------------------------------------ priorities

const CKernelPriorityTable *CKernelPriorityTable::instance()
{
    static const CKernelPriorityTable table;
    return &table;
}

CKernelPriorityTable::CKernelPriorityTable()
{
    // Both models alike, but model 7 alone calls its brigade and model 14
    // alone reads its channel table as a kernel of its own.
    const QHash<int, int> common = {
        {MainInterview, 2},     {TimeSetting, 3},    {ChannelsSetting, 3},
        {CodesSetting, 3},      {ArchiveBlocksRead, 2}, {ArchiveCrcRead, 2},
        {ArchiveSectorRead, 2}, {TrendInterview, 4},    {ArchiveReload, 3},
    };
    QHash<int, int> model7 = common;
    model7.insert(BrigadeCall, 5);
    QHash<int, int> model14 = common;
    model14.insert(ChannelsTableRead, 2);
    m_priorities.insert(DeviceTypeKvt80Model7, model7);
    m_priorities.insert(DeviceTypeKvt80Model14, model14);
}

int CKernelPriorityTable::priority(int deviceType, int kernelType) const
{
    return m_priorities.value(deviceType).value(kernelType, 0);
}

bool isMainInterviewKernelType(int kernelType)
{
    return kernelType == MainInterview || isArchiveReadKernelType(kernelType);
}

bool isArchiveReadKernelType(int kernelType)
{
    return kernelType == ArchiveBlocksRead || kernelType == ArchiveCrcRead || kernelType == ArchiveSectorRead
        || kernelType == ChannelsTableRead;
}

CQueuedKernel::~CQueuedKernel()
{
    delete kernel;
    delete analyzer;
}

bool CDeviceKernelQueue::holds(int kernelType) const
{
    for (const CQueuedKernel *queued : kernels) {
        if (queued->kernelType == kernelType)
            return true;
    }
    return false;
}

bool CDeviceKernelQueue::holdsWaitingArchiveRead() const
{
    for (int i = running ? 1 : 0; i < kernels.size(); ++i) {
        if (isArchiveReadKernelType(kernels.at(i)->kernelType))
            return true;
    }
    return false;
}

namespace {

// The priority, doubled, with one more for a main interview of a device
// type that has priorities: the live values do not wait behind a backlog of
// archive reads of the same priority, which the interview's own reads join.
int queueRank(const CKernelPriorityTable *table, int deviceType, int kernelType)
{
    const int priority = table->priority(deviceType, kernelType);
    return 2 * priority + (kernelType == MainInterview && priority > 0 ? 1 : 0);
}

} // namespace

void CDeviceKernelQueue::insertByPriority(CQueuedKernel *queued)
{
    const CKernelPriorityTable *table = CKernelPriorityTable::instance();
    const int priority = queueRank(table, deviceType, queued->kernelType);
    const int first = running ? 1 : 0;
    for (int i = kernels.size() - 1; i >= first; --i) {
        if (queueRank(table, deviceType, kernels.at(i)->kernelType) >= priority) {
            kernels.insert(i + 1, queued);
            return;
        }
    }
    const bool waiting = kernels.size() > first;
    if (waiting && starvationCounter >= kStarvationLimit) {
        starvationCounter = 0;
        kernels.insert(first + 1, queued);
        return;
    }
    if (waiting)
        ++starvationCounter;
    kernels.insert(first, queued);
}

// ------------------------------------------------------------ manager

namespace {
// Forgotten when the stop deletes it, so that a later start makes a new one.
CKernelManager *s_kernelManager = nullptr;
} // namespace

CKernelManager *CKernelManager::instance()
{
    if (!s_kernelManager)
        s_kernelManager = new CKernelManager;
    return s_kernelManager;
}

CKernelManager::CKernelManager()
    : m_finishSink(std::make_shared<CKernelFinishSink>(this, [this](CBaseKernel *kernel) { kernelFinished(kernel); }))
{
    qRegisterMetaType<QVector<OXTCore::CKernelResponce *>>("QVector<OXTCore::CKernelResponce*>");
    m_pool->setMaxThreadCount(kDefaultPoolThreads);
    // More shared threads than the cores the process may use only add their
    // wake-ups and hand-overs to every interview.
    m_kernelThreadCount = qBound(2, OXTPlatform::usableProcessorCount(), kMaxSharedKernelThreads);
    m_clock.start();
    for (SInterviewers *interviewers : {&m_main, &m_trend}) {
        // Children: they go to the manager's thread with it.
        interviewers->timer = new QTimer(this);
        interviewers->timer->setSingleShot(true);
        interviewers->timer->setTimerType(Qt::PreciseTimer);
    }
    connect(m_main.timer, &QTimer::timeout, this, &CKernelManager::slotMainIntreviewerTimeout);
    connect(m_trend.timer, &QTimer::timeout, this, &CKernelManager::slotTrendInterviewerTimeout);
    connect(this, &CKernelManager::signalAddDeviceMainInterviewer, this, &CKernelManager::slotAddDeviceMainInterviewer);
    connect(this, &CKernelManager::signalRemoveDeviceMainInterviewer, this,
            &CKernelManager::slotRemoveDeviceMainInterviewer);
    connect(this, &CKernelManager::signalChangeDeviceMainInterviewer, this,
            &CKernelManager::slotChangeDeviceMainInterviewer);
    connect(this, &CKernelManager::signalAddDeviceTrendInterviewer, this,
            &CKernelManager::slotAddDeviceTrendInterviewer);
    connect(this, &CKernelManager::signalRemoveDeviceTrendInterviewer, this,
            &CKernelManager::slotRemoveDeviceTrendInterviewer);
    connect(this, &CKernelManager::signalChangeDeviceTrendInterviewer, this,
            &CKernelManager::slotChangeDeviceTrendInterviewer);
    connect(this, &CKernelManager::signalPerformKernel, this, &CKernelManager::slotPerformKernel);
    connect(this, &CKernelManager::signalInitializeDeleting, this, &QObject::deleteLater);
    connect(this, &CKernelManager::signalSetMaxThreadCountInPool, this, &CKernelManager::slotSetMaxThreadCountInPool);
    connect(this, &CKernelManager::signalSetMaxArchiveReadBlocksInOneAnalize, this,
            &CKernelManager::slotSetMaxArchiveReadBlocksInOneAnalize);
    connect(this, &CKernelManager::signalSetMaxGetSectorDataRequestInOneTask, this,
            &CKernelManager::slotSetMaxGetSectorDataRequestInOneTask);
    connect(this, &CKernelManager::signalSetSaveArchiveData, this, &CKernelManager::slotSetSaveArchiveData);
    connect(this, &CKernelManager::signalSetWriteInterviewLogs, this, &CKernelManager::slotSetWriteInterviewLogs);
    connect(this, &CKernelManager::signalSetSharedKernelThreadCount, this,
            &CKernelManager::slotSetSharedKernelThreadCount);
}

CKernelManager::~CKernelManager()
{
    if (s_kernelManager == this)
        s_kernelManager = nullptr;
    shutdown();
    emit signalBeforeDelete();
}

// Also the most kernels running at once in the shared threads.
void CKernelManager::slotSetMaxThreadCountInPool(quint16 count)
{
    m_pool->setMaxThreadCount(count);
    startSharedKernels();
}

// ------------------------------------------------------------ queueing

// A kernel the factory refuses is logged and skipped: the device's
// availability is the analyzers' to judge, from answers only.
CQueuedKernel *CKernelManager::createQueuedKernel(const QUuid &deviceGuid, int kernelType,
                                                  const QVariantList &parameters, int &deviceType)
{
    // The project is only read, unless the factory is to store the device's
    // version in a plain base kernel info: then the whole is done again under
    // the write lock.
    {
        QReadLocker locker(CServerSharedDataStorage::lock());
        bool storesVersion = false;
        CQueuedKernel *queued = createQueuedKernelLocked(deviceGuid, kernelType, parameters, deviceType, false,
                                                         storesVersion);
        if (!storesVersion)
            return queued;
    }
    QWriteLocker locker(CServerSharedDataStorage::lock());
    bool storesVersion = false;
    return createQueuedKernelLocked(deviceGuid, kernelType, parameters, deviceType, true, storesVersion);
}

CQueuedKernel *CKernelManager::createQueuedKernelLocked(const QUuid &deviceGuid, int kernelType,
                                                        const QVariantList &parameters, int &deviceType,
                                                        bool writeLocked, bool &storesVersion)
{
    const COXTSystem *system = CServerSharedDataStorage::instance()->system();
    COXTDevice *device = system ? system->device(deviceGuid) : nullptr;
    if (!device || !device->interviewInfo())
        return nullptr;
    if (kernelType == MainInterview && !device->interviewInfo()->active())
        return nullptr;
    if (!device->kernelInfo() || !device->connectionInfo()) {
        logRefusal(deviceGuid, kernelType, "no kernel or connection info");
        return nullptr;
    }
    if (!writeLocked && createKernelStoresVersion(device->kernelInfo(), deviceVersion(device))) {
        storesVersion = true;
        return nullptr;
    }
    CBaseConnection *connection = createConnection(device->connectionInfo());
    if (!connection) {
        logRefusal(deviceGuid, kernelType, "no connection");
        return nullptr;
    }
    CBaseKernel *kernel = createKernel(device->kernelInfo(), deviceGuid, EKernelType(kernelType), parameters,
                                       connection, deviceVersion(device));
    if (!kernel) {
        logRefusal(deviceGuid, kernelType, "the kernel factory refused the job");
        return nullptr;
    }
    CBaseKernelResponceAnalyzer *analyzer = createResponceAnalyzer(device->kernelInfo(), deviceGuid);
    if (!analyzer) {
        logRefusal(deviceGuid, kernelType, "no response analyzer");
        delete kernel;
        return nullptr;
    }
    if (auto *kvt80 = qobject_cast<CKVT80BaseResponceAnalyzer *>(analyzer)) {
        kvt80->setMaxArchiveReadBlocksInOneAnalize(m_maxArchiveReadBlocksInOneAnalize);
        kvt80->setMaxGetSectorDataRequestInOneTask(m_maxGetSectorDataRequestInOneTask);
        kvt80->setSaveArchiveData(m_saveArchiveData);
        kvt80->setWriteInterviewLogs(m_writeInterviewLogs);
    }
    deviceType = device->deviceType();
    auto *queued = new CQueuedKernel;
    queued->kernelType = kernelType;
    queued->kernel = kernel;
    queued->analyzer = analyzer;
    return queued;
}

bool CKernelManager::enqueueKernel(const QUuid &deviceGuid, int kernelType, const QVariantList &parameters)
{
    int deviceType = 0;
    CQueuedKernel *queued = createQueuedKernel(deviceGuid, kernelType, parameters, deviceType);
    if (!queued)
        return false;
    CDeviceKernelQueue *queue = m_queues.value(deviceGuid, nullptr);
    if (!queue) {
        queue = new CDeviceKernelQueue;
        queue->deviceGuid = deviceGuid;
        queue->deviceType = deviceType;
        m_queues.insert(deviceGuid, queue);
    }
    queue->insertByPriority(queued);
    return true;
}

void CKernelManager::startNextKernel(const QUuid &deviceGuid)
{
    CDeviceKernelQueue *queue = m_queues.value(deviceGuid, nullptr);
    if (!queue || queue->running || queue->kernels.isEmpty())
        return;
    queue->running = true;
    const int kernelType = queue->kernels.first()->kernelType;
    CBaseKernel *kernel = queue->kernels.first()->kernel;
    // From here the pool runs the kernel; kernelFinished deletes it.
    queue->kernels.first()->kernel = nullptr;
    queue->runningKernel = kernel;
    kernel->setFinishSink(m_finishSink);
    m_pooledKernels.insert(kernel);
    // Its responses are taken up with the report of its end, the one event
    // a run sends here.
    kernel->setDrivesItself(true);
    if (QThread *shared = kernel->connection() && kernel->connection()->canRunWithoutBlocking()
                              ? nextKernelThread()
                              : nullptr) {
        // Among the other kernels of that thread: no thread of its own to
        // wake for each answer. As many run at once as the pool has threads;
        // the others wait their turn in order, the interviews ahead.
        (kernelType == MainInterview || kernelType == TrendInterview ? m_sharedInterviews : m_sharedWaiting)
            .append({kernel, shared});
        startSharedKernels();
        return;
    }
    kernel->setAutoDelete(false);
    // The pool thread takes the kernel and starts its work as soon as its
    // loop runs, and the loop ends when the responses are handed over: no
    // start or stop has to be posted across, each a wake-up of that thread.
    kernel->moveToThread(nullptr);
    m_runningKernels.fetchAndAddRelaxed(1);
    m_pool->start(kernel, 0);
}

// The live values do not wait behind the archive reads of every other
// device, as they would when all instruments close a cluster at once; but
// after ten interviews in a row one other kernel goes, so that the reads
// move on while the interviews alone would fill the places.
void CKernelManager::startSharedKernels()
{
    while (m_sharedRunning < m_pool->maxThreadCount()
           && !(m_sharedInterviews.isEmpty() && m_sharedWaiting.isEmpty())) {
        const bool other = m_sharedInterviews.isEmpty()
                        || (!m_sharedWaiting.isEmpty() && m_interviewsInARow >= kStarvationLimit);
        m_interviewsInARow = other ? 0 : m_interviewsInARow + 1;
        const SSharedStart next = (other ? m_sharedWaiting : m_sharedInterviews).takeFirst();
        ++m_sharedRunning;
        m_runningKernels.fetchAndAddRelaxed(1);
        m_finishSink->expectReport();
        next.kernel->moveToThread(next.thread);
        QMetaObject::invokeMethod(next.kernel, &CBaseKernel::startShared, Qt::QueuedConnection);
    }
}

QThread *CKernelManager::nextKernelThread()
{
    if (m_kernelThreadCount <= 0)
        return nullptr;
    if (m_kernelThreads.size() < m_kernelThreadCount) {
        auto *thread = new QThread;
        thread->setObjectName(QStringLiteral("KernelThread"));
        thread->start();
        m_kernelThreads.append(thread);
        return thread;
    }
    m_nextKernelThread = (m_nextKernelThread + 1) % m_kernelThreads.size();
    return m_kernelThreads.at(m_nextKernelThread);
}

void CKernelManager::slotSetSharedKernelThreadCount(int count)
{
    m_kernelThreadCount = qMax(0, count);
}

// The run of a pooled kernel is over: it handed over its responses, or it
// ended without (no connection, or stopped at shutdown). Only now are they
// analysed and is it deleted.
void CKernelManager::kernelFinished(CBaseKernel *kernel)
{
    if (!m_pooledKernels.remove(kernel))
        return;
    m_runningKernels.fetchAndSubRelaxed(1);
    if (kernel->runsShared()) {
        --m_sharedRunning;
        startSharedKernels();
    }
    if (kernel->hasDeliveredResponces())
        interviewerResponces(kernel, kernel->responces());
    else
        kernelLost(kernel);
    CDeviceKernelQueue *queue = m_queues.value(kernel->deviceGuid(), nullptr);
    if (queue && queue->runningKernel == kernel)
        queue->runningKernel = nullptr;
    delete kernel;
}

// A kernel ended without handing over responses: the device's queue goes on
// with its next kernel.
void CKernelManager::kernelLost(CBaseKernel *kernel)
{
    const QUuid deviceGuid = kernel->deviceGuid();
    CDeviceKernelQueue *queue = m_queues.value(deviceGuid, nullptr);
    if (!queue || !queue->running || queue->kernels.isEmpty() || queue->runningKernel != kernel)
        return;
    queue->running = false;
    queue->runningKernel = nullptr;
    delete queue->kernels.takeFirst();
    deleteQueueIfIdle(deviceGuid);
    startNextKernel(deviceGuid);
}

void CKernelManager::slotPerformKernel(const QUuid &deviceGuid, int kernelType, const QVariantList &parameters)
{
    const CDeviceKernelQueue *queue = m_queues.value(deviceGuid, nullptr);
    if (queue && queue->holds(kernelType))
        return;
    if (enqueueKernel(deviceGuid, kernelType, parameters))
        startNextKernel(deviceGuid);
}

// ------------------------------------------------------------ results

// The values of a device reach only the sessions that see it.
void CKernelManager::broadcast(const QUuid &deviceGuid, const QList<COXTMessage *> &messages)
{
    IDeviceAudience *audience = m_audience.load();
    for (COXTMessage *message : messages) {
        if (audience)
            audience->sendToDeviceAudience(message, deviceGuid);
        delete message;
    }
}

void CKernelManager::slotInterviewerResponce(QVector<CKernelResponce *> responces)
{
    interviewerResponces(qobject_cast<CBaseKernel *>(sender()), responces);
}

void CKernelManager::interviewerResponces(CBaseKernel *kernel, const QVector<CKernelResponce *> &responces)
{
    CDeviceKernelQueue *queue = kernel ? m_queues.value(kernel->deviceGuid(), nullptr) : nullptr;
    if (!queue || !queue->running || queue->kernels.isEmpty() || queue->runningKernel != kernel)
        return;
    const QUuid deviceGuid = queue->deviceGuid;
    queue->running = false;
    queue->runningKernel = nullptr;
    CQueuedKernel *finished = queue->kernels.takeFirst();
    // A kernel that drives itself has ended its loop already.
    if (finished->analyzer) {
        broadcast(deviceGuid, finished->analyzer->analyzeResponces(responces));
        if (!kernel->drivesItself())
            emit kernel->signalStopWork();
        // A main interview made while the reads an earlier one planned still
        // wait plans from what has been read, so the same sectors again: its
        // reads are left to the first interview after those, which plans
        // from the read map as every interview does.
        const bool readsWaiting = finished->kernelType == MainInterview && queue->holdsWaitingArchiveRead();
        for (const SFollowUpKernel &followUp : finished->analyzer->followUpKernels()) {
            if (!(readsWaiting && isArchiveReadKernelType(followUp.kind)))
                enqueueKernel(deviceGuid, followUp.kind, followUp.arguments);
        }
    } else if (!kernel->drivesItself()) {
        emit kernel->signalStopWork();
    }
    delete finished;
    deleteQueueIfIdle(deviceGuid);
    startNextKernel(deviceGuid);
}

void CKernelManager::deleteQueueIfIdle(const QUuid &deviceGuid)
{
    CDeviceKernelQueue *queue = m_queues.value(deviceGuid, nullptr);
    if (queue && queue->kernels.isEmpty() && !m_mainSchedule.contains(deviceGuid)
        && !m_trendSchedule.contains(deviceGuid)) {
        m_queues.remove(deviceGuid);
        delete queue;
    }
}

// ------------------------------------------------------------ interviewers

void CKernelManager::tick(const QUuid &deviceGuid, bool main)
{
    const CDeviceKernelQueue *queue = m_queues.value(deviceGuid, nullptr);
    // One main interview at a time, running or waiting; the reads it
    // planned do not hold the next one back.
    if (queue && queue->holds(main ? int(MainInterview) : int(TrendInterview)))
        return;
    if (enqueueKernel(deviceGuid, main ? int(MainInterview) : int(TrendInterview), {}))
        startNextKernel(deviceGuid);
}

void CKernelManager::slotMainIntreviewerTimeout()
{
    runDueInterviews(m_main, true);
}

void CKernelManager::slotTrendInterviewerTimeout()
{
    runDueInterviews(m_trend, false);
}

void CKernelManager::runDueInterviews(SInterviewers &interviewers, bool main)
{
    for (const QUuid &deviceGuid : interviewers.schedule.takeDue(m_clock.elapsed()))
        tick(deviceGuid, main);
    rearm(interviewers);
}

void CKernelManager::rearm(SInterviewers &interviewers)
{
    const qint64 next = interviewers.schedule.nextDueMs();
    if (next < 0) {
        interviewers.timer->stop();
        return;
    }
    interviewers.timer->start(int(qBound<qint64>(0, next - m_clock.elapsed(), INT_MAX)));
}

void CKernelManager::addInterviewer(SInterviewers &interviewers, const QUuid &deviceGuid, int intervalMs, bool main)
{
    if (interviewers.schedule.contains(deviceGuid))
        removeInterviewer(interviewers, deviceGuid, main);
    interviewers.schedule.add(deviceGuid, intervalMs, m_clock.elapsed());
    rearm(interviewers);
    tick(deviceGuid, main);
}

void CKernelManager::removeInterviewer(SInterviewers &interviewers, const QUuid &deviceGuid, bool main)
{
    if (interviewers.schedule.contains(deviceGuid)) {
        interviewers.schedule.remove(deviceGuid);
        rearm(interviewers);
    }
    CDeviceKernelQueue *queue = m_queues.value(deviceGuid, nullptr);
    if (!queue)
        return;
    const int first = queue->running ? 1 : 0;
    for (int i = queue->kernels.size() - 1; i >= first; --i) {
        const int type = queue->kernels.at(i)->kernelType;
        if (main ? isMainInterviewKernelType(type) : type == TrendInterview)
            delete queue->kernels.takeAt(i);
    }
    deleteQueueIfIdle(deviceGuid);
}

void CKernelManager::changeInterviewer(SInterviewers &interviewers, const QUuid &deviceGuid, int intervalMs)
{
    if (!interviewers.schedule.contains(deviceGuid))
        return;
    interviewers.schedule.change(deviceGuid, intervalMs, m_clock.elapsed());
    rearm(interviewers);
}

void CKernelManager::slotAddDeviceMainInterviewer(const QUuid &deviceGuid, int intervalMs)
{
    addInterviewer(m_main, deviceGuid, intervalMs, true);
}

void CKernelManager::slotRemoveDeviceMainInterviewer(const QUuid &deviceGuid)
{
    removeInterviewer(m_main, deviceGuid, true);
}

void CKernelManager::slotChangeDeviceMainInterviewer(const QUuid &deviceGuid, int intervalMs)
{
    changeInterviewer(m_main, deviceGuid, intervalMs);
}

void CKernelManager::slotAddDeviceTrendInterviewer(const QUuid &deviceGuid, int intervalMs)
{
    addInterviewer(m_trend, deviceGuid, intervalMs, false);
}

void CKernelManager::slotRemoveDeviceTrendInterviewer(const QUuid &deviceGuid)
{
    removeInterviewer(m_trend, deviceGuid, false);
}

void CKernelManager::slotChangeDeviceTrendInterviewer(const QUuid &deviceGuid, int intervalMs)
{
    changeInterviewer(m_trend, deviceGuid, intervalMs);
}

// ------------------------------------------------------------ shutdown

// Ends a kernel's loop in the thread that runs it.
// Every kernel here drives itself: it is never moved for the stop, which
// reaches it queued in its thread, or does nothing once its run is over.
void CKernelManager::stopKernel(CBaseKernel *kernel)
{
    if (!kernel || !m_pooledKernels.contains(kernel) || !kernel->isEventLoopRunning())
        return;
    emit kernel->signalStopWork();
}

// A kernel whose loop had not started when the pool was drained is ended as
// soon as its loop runs, so that the wait for the pool finishes.
void CKernelManager::shutdown()
{
    for (SInterviewers *interviewers : {&m_main, &m_trend}) {
        interviewers->schedule.clear();
        if (interviewers->timer->thread() == QThread::currentThread())
            interviewers->timer->stop();
    }
    m_pool->clear();
    m_sharedWaiting.clear();
    m_sharedInterviews.clear();
    qDeleteAll(m_queues);
    m_queues.clear();
    // Each kernel is stopped once, as soon as its loop is seen running; the
    // report of its end is not waited for here.
    QSet<CBaseKernel *> stopped;
    const auto stopRunning = [this, &stopped] {
        for (CBaseKernel *kernel : qAsConst(m_pooledKernels)) {
            if (!stopped.contains(kernel) && kernel->isEventLoopRunning()) {
                stopped.insert(kernel);
                stopKernel(kernel);
            }
        }
    };
    stopRunning();
    QElapsedTimer waited;
    waited.start();
    // The shared threads' kernels report from those threads' loops.
    for (;;) {
        const bool poolDone = m_pool->waitForDone(kShutdownPollMs);
        if (poolDone && m_finishSink->outstandingReports() == 0)
            break;
        if (poolDone)
            QThread::msleep(kShutdownPollMs / 10);
        stopRunning();
        if (waited.elapsed() >= kShutdownWaitMs) {
            CLogger::instance()->writeLog(
                QStringLiteral("CKernelManager::shutdown: %1 kernels still running after %2 ms, left to end with the process")
                    .arg(m_pool->activeThreadCount() + m_finishSink->outstandingReports())
                    .arg(waited.elapsed()),
                CLogger::Main);
            // Deleting the pool or a kernel thread would wait for them
            // without a limit; the kernels still there are never deleted.
            m_finishSink->close();
            m_pooledKernels.clear();
            m_kernelThreads.clear();
            m_pool = nullptr;
            return;
        }
    }
    // Every run is over, reported or not yet: the kernels are ours to delete,
    // those the drained pool never ran too.
    m_finishSink->close();
    for (QThread *thread : qAsConst(m_kernelThreads)) {
        thread->quit();
        thread->wait();
        delete thread;
    }
    m_kernelThreads.clear();
    qDeleteAll(m_pooledKernels);
    m_pooledKernels.clear();
    delete m_pool;
    m_pool = nullptr;
}

} // namespace OXTServer
