#pragma once

#include <QByteArray>
#include <QObject>
#include <QRunnable>
#include <QTimer>
#include <QUuid>
#include <QVector>

#include <atomic>
#include <memory>

#include "kerneltask.h"
#include "model/kernelinfo.h"

class QEventLoop;
class QThread;

namespace OXTCore {

class CBaseConnection;
class CKernelFinishSink;

// One short polling job for one device: sends its queued tasks one after the
// other over its connection, waits for each answer with a time-out and a
// bounded number of resends, and hands all responses over at the end. It
// never interprets answers; an analyzer does, in the scheduler's thread.
class CBaseKernel : public QObject, public QRunnable
{
    Q_OBJECT

public:
    CBaseKernel(const QUuid &deviceGuid, EKernelType kernelType, QObject *parent = nullptr);
    ~CBaseKernel() override;

    QUuid deviceGuid() const { return m_deviceGuid; }
    EKernelType kernelType() const { return m_kernelType; }
    COXTBaseKernelInfo *kernelInfo() const { return m_kernelInfo; }
    CBaseConnection *connection() const { return m_connection; }
    const QVector<CKernelTask *> &tasks() const { return m_tasks; }
    const QVector<CKernelResponce *> &responces() const { return m_responces; }
    int waitAnswerInterval() const { return m_waitAnswerTimer->interval(); }

    // Both take ownership; used before the kernel is pooled.
    void setKernelInfo(COXTBaseKernelInfo *kernelInfo);
    void setConnection(CBaseConnection *connection);
    void addTask(CKernelTask *task);

    // Runs the kernel's event loop in the pool thread until slotStopWork,
    // then reports to the finish sink, if it has one, as its last step.
    void run() override;
    // Set before the kernel is pooled without auto-deletion: the sink's
    // owner deletes the kernel once it hears the run is over.
    void setFinishSink(std::shared_ptr<CKernelFinishSink> sink) { m_finishSink = std::move(sink); }
    bool isEventLoopRunning() const { return m_eventLoopRunning; }
    QThread *workerThread() const { return m_workerThread; }
    // Set before the kernel is pooled, by a scheduler that then hands it to
    // the pool with no thread of its own (moveToThread(nullptr)): run takes
    // it into the pool thread, its work starts as soon as its loop runs, and
    // the loop ends once the responses are handed over. The scheduler then
    // neither moves it, nor emits signalStartWork or signalStopWork, and no
    // wake-up of the pool thread is spent on either.
    void setDrivesItself(bool drivesItself) { m_drivesItself = drivesItself; }
    // The other way to run: among other kernels in the event loop of the
    // thread the kernel lives in, which its connection must never block
    // (canRunWithoutBlocking). Called in that thread, instead of run(): the
    // kernel drives itself, and the end of its run is reported to the finish
    // sink from that loop once its responses are handed over or at
    // slotStopWork. Nothing of the kernel is touched after the report.
    void startShared();
    bool runsShared() const { return m_runsShared; }
    bool drivesItself() const { return m_drivesItself; }
    // True once the run handed its responses over (signalResponces); read
    // by the sink's owner after the report of the run's end.
    bool hasDeliveredResponces() const { return m_responcesDelivered; }

signals:
    void signalStartWork();
    void signalStopWork();
    // Once per run, in task order; the kernel keeps ownership.
    void signalResponces(QVector<OXTCore::CKernelResponce *> responces);

public slots:
    void slotStartWork();
    void slotStopWork();
    virtual void slotConnectionStarted();
    virtual void slotConnectionFailedStart(QString error);
    virtual void slotConnectionStoped();
    virtual void slotResponceGetted(QByteArray responce);
    virtual void slotWaitResponceTimeout();

protected:
    virtual void startNextTask();
    // Builds the request for the task and sends it; the base has none and moves on.
    virtual void sendTask(CKernelTask *task);
    virtual void sendRequest(const QByteArray &request);
    // True with the answer when the buffer holds one for the current task.
    // The base accepts anything, even nothing.
    virtual bool checkResponce(QByteArray &answer);

    QByteArray &receiveBuffer() { return m_receiveBuffer; }
    const QByteArray &lastRequest() const { return m_lastRequest; }
    void setLastRequest(const QByteArray &request) { m_lastRequest = request; }
    quint32 attemptNumber() const { return m_attemptNumber; }
    // The task being served, or null.
    CKernelTask *currentTask() const;

private:
    CKernelTask *takeNextTask();
    void deliverResponces();
    // A shared run is over: nothing more reaches the kernel, and the report
    // follows from the loop.
    void endSharedRun();

    QEventLoop *m_eventLoop = nullptr;
    QUuid m_deviceGuid;
    EKernelType m_kernelType;
    COXTBaseKernelInfo *m_kernelInfo = nullptr;
    CBaseConnection *m_connection = nullptr;
    QVector<CKernelTask *> m_tasks;
    QVector<CKernelResponce *> m_responces;
    QByteArray m_receiveBuffer;
    QTimer *m_waitAnswerTimer;
    quint32 m_attemptNumber = 0;
    quint64 m_taskSerial = 0; // counts startNextTask calls
    QByteArray m_lastRequest;
    std::atomic<QThread *> m_workerThread{nullptr};
    std::atomic<bool> m_eventLoopRunning{false};
    bool m_drivesItself = false;
    bool m_responcesDelivered = false;
    bool m_runsShared = false;
    bool m_sharedRunEnding = false;
    std::shared_ptr<CKernelFinishSink> m_finishSink;
};

} // namespace OXTCore
