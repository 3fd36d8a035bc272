#include "basekernel.h"

#include <QEventLoop>
#include <QThread>

#include "baseconnection.h"
#include "kernelfinishsink.h"

namespace OXTCore {

namespace {

const int registeredResponces = qRegisterMetaType<QVector<CKernelResponce *>>("QVector<CKernelResponce*>");
const int registeredQualified =
    qRegisterMetaType<QVector<CKernelResponce *>>("QVector<OXTCore::CKernelResponce*>");

} // namespace

CBaseKernel::CBaseKernel(const QUuid &deviceGuid, EKernelType kernelType, QObject *parent)
    : QObject(parent)
    , m_deviceGuid(deviceGuid)
    , m_kernelType(kernelType)
    , m_waitAnswerTimer(new QTimer(this))
{
    Q_UNUSED(registeredResponces)
    Q_UNUSED(registeredQualified)
    setObjectName(QStringLiteral("BaseKernelThread"));
    m_waitAnswerTimer->setInterval(10000);
    connect(m_waitAnswerTimer, &QTimer::timeout, this, &CBaseKernel::slotWaitResponceTimeout);
    connect(this, &CBaseKernel::signalStartWork, this, &CBaseKernel::slotStartWork);
    connect(this, &CBaseKernel::signalStopWork, this, &CBaseKernel::slotStopWork);
    // First of the receivers: whoever hands the responses over, the run
    // counts them handed over and, driving itself, ends.
    connect(this, &CBaseKernel::signalResponces, this, [this] {
        m_responcesDelivered = true;
        if (m_drivesItself)
            slotStopWork();
    });
}

CBaseKernel::~CBaseKernel()
{
    // The dying connection reports its stop; nobody may hear of responses
    // that are about to be deleted.
    if (m_connection) {
        disconnect(m_connection, nullptr, this, nullptr);
        delete m_connection;
    }
    delete m_kernelInfo;
    qDeleteAll(m_tasks);
    qDeleteAll(m_responces);
}

void CBaseKernel::setKernelInfo(COXTBaseKernelInfo *kernelInfo)
{
    delete m_kernelInfo;
    m_kernelInfo = kernelInfo;
    if (m_kernelInfo)
        m_waitAnswerTimer->setInterval(int(qMin<quint32>(m_kernelInfo->timeout(), INT_MAX)));
}

void CBaseKernel::setConnection(CBaseConnection *connection)
{
    if (m_connection && m_connection != connection)
        delete m_connection;
    m_connection = connection;
    if (!m_connection)
        return;
    m_connection->setParent(this);
    connect(m_connection, &CBaseConnection::signalStarted, this, &CBaseKernel::slotConnectionStarted);
    connect(m_connection, &CBaseConnection::signalFailedStart, this, &CBaseKernel::slotConnectionFailedStart);
    connect(m_connection, &CBaseConnection::signalStopped, this, &CBaseKernel::slotConnectionStoped);
    connect(m_connection, &CBaseConnection::signalResponceGetted, this, &CBaseKernel::slotResponceGetted);
}

void CBaseKernel::addTask(CKernelTask *task)
{
    m_tasks.append(task);
}

void CBaseKernel::run()
{
    // Handed over without a thread: only this one may take it.
    if (m_drivesItself && !thread())
        moveToThread(QThread::currentThread());
    if (m_connection) {
        m_workerThread = QThread::currentThread();
        m_eventLoop = new QEventLoop;
        // Raised from inside the loop, so a stop that comes once it is seen
        // running is never lost; the sink's owner hears of it at once.
        QMetaObject::invokeMethod(
            m_eventLoop,
            [this] {
                m_eventLoopRunning = true;
                if (std::shared_ptr<CKernelFinishSink> sink = m_finishSink)
                    sink->reportLoopRunning(this);
                if (m_drivesItself && thread() == QThread::currentThread())
                    slotStartWork();
            },
            Qt::QueuedConnection);
        m_eventLoop->exec();
        m_eventLoopRunning = false;
        delete m_eventLoop;
        m_eventLoop = nullptr;
    }
    // A stop may come while an answer is awaited. The timer is stopped here,
    // in the thread it runs in: moved to the owner's thread still running, it
    // would go on there, and Qt's hand-over of it would leak once the owner
    // deletes the kernel before its own loop takes the hand-over up.
    m_waitAnswerTimer->stop();
    // The kernel may be deleted as soon as the report is posted: nothing of
    // it is touched after that.
    if (std::shared_ptr<CKernelFinishSink> sink = m_finishSink)
        sink->report(this);
}

void CBaseKernel::startShared()
{
    if (m_runsShared)
        return;
    m_runsShared = true;
    m_drivesItself = true;
    m_workerThread = QThread::currentThread();
    m_eventLoopRunning = true;
    if (!m_connection) {
        endSharedRun();
        return;
    }
    m_connection->setRunsWithoutBlocking(true);
    slotStartWork();
}

void CBaseKernel::endSharedRun()
{
    if (m_sharedRunEnding)
        return;
    m_sharedRunEnding = true;
    m_waitAnswerTimer->stop();
    if (m_connection)
        disconnect(m_connection, nullptr, this, nullptr);
    // From the loop, not from inside the connection's or the timer's call
    // that ended the run: once reported, the kernel may be deleted.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_eventLoopRunning = false;
            if (std::shared_ptr<CKernelFinishSink> sink = m_finishSink)
                sink->report(this);
        },
        Qt::QueuedConnection);
}

void CBaseKernel::slotStartWork()
{
    if (m_connection)
        m_connection->start();
}

void CBaseKernel::slotStopWork()
{
    if (m_eventLoop)
        m_eventLoop->quit();
    else if (m_runsShared)
        endSharedRun();
}

void CBaseKernel::slotConnectionStarted()
{
    qDeleteAll(m_responces);
    m_responces.clear();
    startNextTask();
}

void CBaseKernel::slotConnectionFailedStart(QString)
{
    qDeleteAll(m_responces);
    m_responces.clear();
    deliverResponces();
}

void CBaseKernel::slotConnectionStoped()
{
    // A link lost in mid-run ends the run: no resend may touch the responses
    // once they are handed over.
    m_waitAnswerTimer->stop();
    deliverResponces();
}

void CBaseKernel::slotResponceGetted(QByteArray responce)
{
    m_receiveBuffer.append(responce);
    QByteArray answer;
    if (!checkResponce(answer) || m_responces.isEmpty())
        return;
    m_responces.last()->setSuccess(true);
    m_responces.last()->setData(answer);
    startNextTask();
}

void CBaseKernel::slotWaitResponceTimeout()
{
    m_waitAnswerTimer->stop();
    if (!m_kernelInfo) {
        startNextTask();
        return;
    }
    m_receiveBuffer.clear();
    if (m_attemptNumber < m_kernelInfo->sendAttempt()) {
        sendRequest(m_lastRequest);
        return;
    }
    // A check that takes an empty answer closes the task itself; otherwise
    // it is given up here, so the next task starts exactly once.
    const quint64 task = m_taskSerial;
    slotResponceGetted(QByteArray());
    if (task == m_taskSerial)
        startNextTask();
}

void CBaseKernel::startNextTask()
{
    if (m_waitAnswerTimer->isActive())
        m_waitAnswerTimer->stop();
    ++m_taskSerial;
    CKernelTask *task = takeNextTask();
    if (!task) {
        if (m_connection)
            m_connection->stop();
        return;
    }
    m_responces.append(new CKernelResponce(task));
    m_receiveBuffer.clear();
    m_attemptNumber = 0;
    m_lastRequest.clear();
    sendTask(task);
}

void CBaseKernel::sendTask(CKernelTask *)
{
    startNextTask();
}

void CBaseKernel::sendRequest(const QByteArray &request)
{
    if (!m_connection) {
        startNextTask();
        return;
    }
    ++m_attemptNumber;
    m_waitAnswerTimer->start();
    m_connection->send(request);
}

bool CBaseKernel::checkResponce(QByteArray &)
{
    return true;
}

CKernelTask *CBaseKernel::currentTask() const
{
    return m_responces.isEmpty() ? nullptr : m_responces.last()->task();
}

CKernelTask *CBaseKernel::takeNextTask()
{
    while (!m_tasks.isEmpty()) {
        if (CKernelTask *task = m_tasks.takeFirst())
            return task;
    }
    return nullptr;
}

// The responses stay the kernel's until it is deleted, after its run.
void CBaseKernel::deliverResponces()
{
    emit signalResponces(m_responces);
}

} // namespace OXTCore
