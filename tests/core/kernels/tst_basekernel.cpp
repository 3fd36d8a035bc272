/*
 * Runs kernels against a scripted connection and checks how tasks are sent, resent, answered and
 * given up. The script says what comes back for each transmission, while SLinkLog keeps what was
 * sent, when, and how often the link was stopped. A kernel given to CKernelHarness has to finish
 * within the stated milliseconds, and copies of its responses are then compared with the log. The
 * last two tests put the kernel in a thread pool with a CKernelFinishSink instead, and check which
 * thread does the work and which one gets the kernel back.
 */
#include "eventwait.h"
#include <QtTest>

#include <QElapsedTimer>
#include <QMutex>

#include "kernelharness.h"
#include "scriptedconnection.h"
#include "kernels/baseconnection.h"
#include "kernels/basekernel.h"
#include "kernels/kernelfinishsink.h"
#include "model/kernelinfo.h"

using namespace OXTCore;

// A kernel that sends "Q<type>" and takes an answer only once "OK" is in the
// buffer; with acceptAnything it keeps the base check.
class CTestKernel : public CBaseKernel
{
    Q_OBJECT

public:
    CTestKernel(bool acceptAnything)
        : CBaseKernel(QUuid::createUuid(), MainInterview)
        , m_acceptAnything(acceptAnything)
    {
    }

protected:
    void sendTask(CKernelTask *task) override
    {
        // The task type is the whole content of a request, so the log shows which task was sent: a
        // version task goes out as "Q1", a time task as "Q4".
        const QByteArray request = "Q" + QByteArray::number(task->type());
        setLastRequest(request);
        sendRequest(request);
    }
    // Takes the buffer up to and including the first "OK" as the answer and leaves the rest:
    // "abcOKzz" gives "abcOK" and keeps "zz". Returning false leaves the buffer untouched, so
    // later pieces add to what has already come.
    bool checkResponce(QByteArray &answer) override
    {
        if (m_acceptAnything)
            return CBaseKernel::checkResponce(answer);
        const int at = receiveBuffer().indexOf("OK");
        if (at < 0)
            return false;
        // The answer has to be copied before the next line cuts the same bytes out of the buffer.
        answer = receiveBuffer().left(at + 2);
        receiveBuffer().remove(0, at + 2);
        return true;
    }

private:
    bool m_acceptAnything;
};

class tst_basekernel : public QObject
{
    Q_OBJECT

private slots:
    void emptyQueueStopsAtOnce();
    void nullTasksSkipped();
    void silentDeviceResentThenGivenUp_data();
    void silentDeviceResentThenGivenUp();
    void baseCheckClosesTaskOnce();
    void answerInParts();
    void lateAnswerAfterResendAccepted();
    void foreignAnswerIgnored();
    void failedStartGivesEmptyList();
    void droppedLinkEndsRun();
    void kernelInfoSetsInterval();
    void baseKernelSendsNothing();
    void noConnectionRunsNothing();
    void kernelThatDrivesItselfNeedsNoStartOrStop();
    void stoppedWhileWaitingHandsBackNoRunningTimer();

private:
    static COXTBaseKernelInfo *info(quint32 timeout, quint32 attempts)
    {
        auto *kernelInfo = new COXTBaseKernelInfo;
        kernelInfo->setTimeout(timeout);
        kernelInfo->setSendAttempt(attempts);
        return kernelInfo;
    }
    // Builds a kernel ready to run. The outer list of the script has one entry per transmission,
    // the inner list the pieces that come back for it; an empty script is a device that never
    // answers. The tests do not delete a kernel they have passed to the harness.
    static CTestKernel *kernel(SLinkLog &log, QList<QList<QByteArray>> script, bool acceptAnything = false,
                               quint32 attempts = 3, quint32 timeout = 60)
    {
        auto *result = new CTestKernel(acceptAnything);
        result->setKernelInfo(info(timeout, attempts));
        // The connection keeps writing through this pointer during the run, so the log must
        // outlive the kernel. The harness tests declare the log before the harness for that
        // reason.
        result->setConnection(new CScriptedConnection(&log, std::move(script)));
        return result;
    }
};

void tst_basekernel::emptyQueueStopsAtOnce()
{
    SLinkLog log;
    CKernelHarness harness;
    QList<SResponceCopy> responces;
    QVERIFY(harness.run(kernel(log, {}), 2000, responces));
    QVERIFY(responces.isEmpty());
    // A run with nothing to do still has to close its link, exactly once.
    QCOMPARE(log.stops, 1);
    QVERIFY(log.sent.isEmpty());
}

// Null entries before and between the real tasks must neither produce a response nor use up a
// script entry: four calls of addTask() give two responses, in queue order.
void tst_basekernel::nullTasksSkipped()
{
    SLinkLog log;
    CTestKernel *k = kernel(log, {{"OK"}, {"OK"}});
    k->addTask(nullptr);
    k->addTask(CKernelTask::createGetVersionTask());
    k->addTask(nullptr);
    k->addTask(CKernelTask::createGetTimeTask());
    CKernelHarness harness;
    QList<SResponceCopy> responces;
    QVERIFY(harness.run(k, 2000, responces));
    QCOMPARE(responces.size(), 2);
    QCOMPARE(responces.at(0).type, int(GetVersion));
    QCOMPARE(responces.at(1).type, int(GetTime));
    QVERIFY(responces.at(0).success && responces.at(1).success);
    QCOMPARE(responces.at(1).data, QByteArray("OK"));
}

// The last row fixes the lower limit: an attempt count of 0 still sends the request once, so a
// task cannot be given up unsent.
void tst_basekernel::silentDeviceResentThenGivenUp_data()
{
    QTest::addColumn<quint32>("sendAttempt");
    QTest::addColumn<int>("transmissions");
    QTest::newRow("three attempts") << 3u << 3;
    QTest::newRow("one attempt") << 1u << 1;
    QTest::newRow("zero means one") << 0u << 1;
}

// A silent device must not hold up the queue: the first task is sent the allowed number of times
// and fails with no data, then the second gets its own full set of attempts.
void tst_basekernel::silentDeviceResentThenGivenUp()
{
    QFETCH(quint32, sendAttempt);
    QFETCH(int, transmissions);
    SLinkLog log;
    CTestKernel *k = kernel(log, {}, false, sendAttempt, 60);
    k->addTask(CKernelTask::createGetTimeTask());
    k->addTask(CKernelTask::createGetCodesTask());
    CKernelHarness harness;
    QList<SResponceCopy> responces;
    // With three attempts the waits add up to 2 tasks * 3 * 60 ms = 360 ms, well inside the bound.
    QVERIFY(harness.run(k, 3000, responces));
    QCOMPARE(responces.size(), 2);
    QVERIFY(!responces.at(0).success);
    QVERIFY(responces.at(0).data.isEmpty());
    // For three attempts this is 6: entries 0 to 2 are "Q4" and entry 3 is the first "Q3". Resends
    // of one task are therefore never mixed with the next task.
    QCOMPARE(log.sent.size(), 2 * transmissions);
    for (int i = 0; i < transmissions; ++i)
        QCOMPARE(log.sent.at(i), QByteArray("Q4"));
    QCOMPARE(log.sent.at(transmissions), QByteArray("Q3"));
    // One Timeout apart, give or take the scheduler.
    for (int i = 1; i < transmissions; ++i)
        QVERIFY2(log.sentAt.at(i) - log.sentAt.at(i - 1) >= 55, qPrintable(QString::number(log.sentAt.at(i))));
}

// With the base check a task that got no bytes still ends as a success with empty data, after both
// of its transmissions have gone out. Callers that need a real answer have to override
// checkResponce(), as CTestKernel does by default.
void tst_basekernel::baseCheckClosesTaskOnce()
{
    SLinkLog log;
    CTestKernel *k = kernel(log, {}, true, 2, 40);
    k->addTask(CKernelTask::createGetVersionTask());
    k->addTask(CKernelTask::createGetCodesTask());
    CKernelHarness harness;
    QList<SResponceCopy> responces;
    QVERIFY(harness.run(k, 3000, responces));
    QCOMPARE(responces.size(), 2);
    QVERIFY(responces.at(0).success);
    QVERIFY(responces.at(0).data.isEmpty());
    // Two transmissions of each task: the second task was started once.
    QCOMPARE(log.sent, QList<QByteArray>({"Q1", "Q1", "Q3", "Q3"}));
}

// The "OK" is split between the second and the third piece, so it is found only if pieces are
// collected. After the third the buffer is "abcOKzz", the match is at 3, and the first 5 bytes
// become the answer.
void tst_basekernel::answerInParts()
{
    SLinkLog log;
    CTestKernel *k = kernel(log, {{"ab", "cO", "Kzz"}});
    k->addTask(CKernelTask::createGetVersionTask());
    CKernelHarness harness;
    QList<SResponceCopy> responces;
    QVERIFY(harness.run(k, 2000, responces));
    QCOMPARE(responces.size(), 1);
    QVERIFY(responces.at(0).success);
    QCOMPARE(responces.at(0).data, QByteArray("abcOK"));
    // Pieces that do not yet make an answer must not cause a resend.
    QCOMPARE(log.sent.size(), 1);
}

void tst_basekernel::lateAnswerAfterResendAccepted()
{
    SLinkLog log;
    // The first attempt's answer comes only after the resend has gone out.
    CTestKernel *k = kernel(log, {{"LATE:OK"}, {}}, false, 3, 100);
    k->addTask(CKernelTask::createGetVersionTask());
    CKernelHarness harness;
    QList<SResponceCopy> responces;
    QVERIFY(harness.run(k, 2000, responces));
    // A lower bound and not an exact count, as a third attempt is allowed and timing decides
    // whether it is used.
    QVERIFY(log.sent.size() >= 2);
    QVERIFY(responces.at(0).success);
    // checkResponce() would return any bytes in front of "OK" too, so this also shows that "LATE:"
    // is an instruction to the scripted connection and never reaches the buffer.
    QCOMPARE(responces.at(0).data, QByteArray("OK"));
}

// Bytes without "OK" do not count as an answer, nor do they stop the resends: both attempts are
// used and the task fails.
void tst_basekernel::foreignAnswerIgnored()
{
    SLinkLog log;
    CTestKernel *k = kernel(log, {{"noise"}, {"noise"}}, false, 2, 40);
    k->addTask(CKernelTask::createGetVersionTask());
    CKernelHarness harness;
    QList<SResponceCopy> responces;
    QVERIFY(harness.run(k, 2000, responces));
    QCOMPARE(log.sent.size(), 2);
    QVERIFY(!responces.at(0).success);
}

// When the link cannot be opened, the queued task gets no failed response of its own; the list is
// simply empty. Code that reads the responses must treat an empty list as a possible result.
void tst_basekernel::failedStartGivesEmptyList()
{
    SLinkLog log;
    auto *k = new CTestKernel(false);
    k->setKernelInfo(info(40, 1));
    // The third argument makes the start fail. The kernel() helper has no parameter for it, so
    // this kernel is put together by hand.
    k->setConnection(new CScriptedConnection(&log, {}, true));
    k->addTask(CKernelTask::createGetVersionTask());
    CKernelHarness harness;
    QList<SResponceCopy> responces;
    QVERIFY(harness.run(k, 2000, responces));
    QVERIFY(responces.isEmpty());
    QVERIFY(log.sent.isEmpty());
}

// The link is lost during the second of three tasks. That task is reported as failed, and the
// third is never started and has no response, so the list can be shorter than the queue.
void tst_basekernel::droppedLinkEndsRun()
{
    SLinkLog log;
    CTestKernel *k = kernel(log, {{"OK"}, {"DROP"}}, false, 3, 40);
    k->addTask(CKernelTask::createGetVersionTask());
    k->addTask(CKernelTask::createGetTimeTask());
    k->addTask(CKernelTask::createGetCodesTask());
    CKernelHarness harness;
    QList<SResponceCopy> responces;
    QVERIFY(harness.run(k, 2000, responces));
    QCOMPARE(responces.size(), 2);
    QVERIFY(responces.at(0).success);
    QVERIFY(!responces.at(1).success);
    // Three attempts were allowed, but a request whose link has dropped is not sent again.
    QCOMPARE(log.sent.size(), 2);
}

void tst_basekernel::kernelInfoSetsInterval()
{
    CBaseKernel k(QUuid::createUuid(), MainInterview);
    // The kernel lives on the stack, so nothing may delete it through the QRunnable flag.
    k.setAutoDelete(false);
    // The wait is 10000 ms until a kernel info is set; its timeout then replaces it.
    QCOMPARE(k.waitAnswerInterval(), 10000);
    QCOMPARE(k.objectName(), QStringLiteral("BaseKernelThread"));
    k.setKernelInfo(info(250, 2));
    QCOMPARE(k.waitAnswerInterval(), 250);
}

void tst_basekernel::baseKernelSendsNothing()
{
    SLinkLog log;
    auto *k = new CBaseKernel(QUuid::createUuid(), MainInterview);
    k->setConnection(new CScriptedConnection(&log, {}));
    k->addTask(CKernelTask::createGetVersionTask());
    k->addTask(CKernelTask::createGetTimeTask());
    CKernelHarness harness;
    QList<SResponceCopy> responces;
    // No kernel info is set, so one wait for an answer would take the default 10000 ms. Ending
    // within 2000 ms shows that tasks which send nothing fail without a wait.
    QVERIFY(harness.run(k, 2000, responces));
    QCOMPARE(responces.size(), 2);
    QVERIFY(!responces.at(0).success);
    QVERIFY(log.sent.isEmpty());
}

void tst_basekernel::noConnectionRunsNothing()
{
    CBaseKernel k(QUuid::createUuid(), MainInterview);
    k.setAutoDelete(false);
    // Called directly in this thread: without a connection run() has to return by itself, as an
    // event loop started here would block the test.
    k.run();
    QVERIFY(!k.isEventLoopRunning());
    QVERIFY(!k.workerThread());
}

// Handed to the pool with no thread, the kernel takes the pool thread, works
// there without a start, and ends its run once it has handed its responses
// over, without a stop; the sink then gives it back to this thread.
void tst_basekernel::kernelThatDrivesItselfNeedsNoStartOrStop()
{
    SLinkLog log;
    CTestKernel *k = kernel(log, {{"O", "K"}, {"OK"}});
    k->addTask(CKernelTask::createGetVersionTask());
    k->addTask(CKernelTask::createGetTimeTask());
    QThread *workThread = nullptr;
    QThread *deliveredIn = nullptr;
    QList<SResponceCopy> responces;
    // With this as context and the default connection type, the list is read in the test's thread,
    // although the signal comes from the pool thread.
    connect(k, &CBaseKernel::signalResponces, this, [&](QVector<CKernelResponce *> list) {
        for (CKernelResponce *responce : list)
            responces.append({responce->task()->type(), responce->success(), responce->data()});
    });
    // A direct connection runs the lambda in the thread that emits, which is what makes
    // currentThread() name the kernel's working thread here and in the next connect.
    connect(k->connection(), &CBaseConnection::signalStarted, k, [&] { workThread = QThread::currentThread(); },
            Qt::DirectConnection);
    connect(k, &CBaseKernel::signalResponces, k, [&] { deliveredIn = QThread::currentThread(); },
            Qt::DirectConnection);
    bool finished = false;
    QThread *endedIn = nullptr;
    auto sink = std::make_shared<CKernelFinishSink>(this, [&](CBaseKernel *ended) {
        endedIn = ended->thread();
        finished = true;
    });
    // The test still reads the kernel after the pool is done and deletes it at the end, so the
    // pool must not.
    k->setAutoDelete(false);
    k->setFinishSink(sink);
    k->setDrivesItself(true);
    // Qt lets an object be pulled into another thread only when it belongs to none, so the pool
    // thread could not take the kernel without this. It has to be called in the thread that owns
    // the kernel now.
    k->moveToThread(nullptr);
    QThreadPool pool;
    pool.start(k);
    OXT_TRY_VERIFY_WITH_TIMEOUT(finished, OXTTest::hangBound(5000));
    // The end can be reported while the pool thread is still leaving run(); the kernel must not be
    // deleted before that thread is out.
    QVERIFY(pool.waitForDone(OXTTest::hangBound(5000)));
    // A pool's run is not among the runs the owner counts (it would leave a
    // shutdown waiting for a report that never comes).
    QCOMPARE(sink->outstandingReports(), 0);
    QCOMPARE(endedIn, QThread::currentThread());
    QVERIFY(workThread && workThread != QThread::currentThread());
    QCOMPARE(deliveredIn, workThread);
    QCOMPARE(responces.size(), 2);
    QVERIFY(responces.at(0).success && responces.at(1).success);
    QCOMPARE(responces.at(0).data, QByteArray("OK"));
    QCOMPARE(log.sent, (QList<QByteArray>{"Q" + QByteArray::number(GetVersion), "Q" + QByteArray::number(GetTime)}));
    QCOMPARE(log.stops, 1);
    QVERIFY(!k->isEventLoopRunning());
    sink->close();
    delete k;
}

// The owner stops a kernel that still waits for an answer (a device removed,
// the service stopping). The kernel comes back to the owner's thread with no
// timer running: one still running would go on firing there, and the owner
// deletes the kernel as soon as it hears of the end.
void tst_basekernel::stoppedWhileWaitingHandsBackNoRunningTimer()
{
    SLinkLog log;
    // A silent device and a wait far longer than the test.
    CTestKernel *k = kernel(log, {}, false, 1, 600000);
    // The end callback deletes the kernel, so a pool that deleted it as well would free it twice.
    k->setAutoDelete(false);
    k->addTask(CKernelTask::createGetVersionTask());

    QObject owner;
    bool finished = false;
    bool inOwnersThread = false;
    QStringList runningTimers;
    auto sink = std::make_shared<CKernelFinishSink>(
        &owner,
        [&](CBaseKernel *done) {
            inOwnersThread = done->thread() == QThread::currentThread();
            // The search covers children at any depth and has to come before the delete. Intervals
            // are kept as text so that a failed comparison shows which timer was left running.
            for (QTimer *timer : done->findChildren<QTimer *>()) {
                if (timer->isActive())
                    runningTimers.append(QString::number(timer->interval()));
            }
            delete done;
            finished = true;
        },
        [](CBaseKernel *running) {
            // The move comes before the signal so that the work starts in the worker thread. Qt
            // also requires moveToThread() to be called from the thread the object is in at that
            // moment.
            running->moveToThread(running->workerThread());
            emit running->signalStartWork();
        });
    k->setFinishSink(sink);

    QThreadPool pool;
    pool.start(k);
    // The stop must hit a kernel that is waiting. Once the one request is in the log, the kernel
    // has sent it and has 600000 ms to wait.
    OXT_TRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // The worker thread appends to the same list, so it is read under the log's mutex
            // while the run goes on.
            QMutexLocker lock(&log.mutex);
            return log.sent.size() == 1;
        }(),
        OXTTest::kHangMs);
    emit k->signalStopWork();
    OXT_TRY_VERIFY_WITH_TIMEOUT(finished, OXTTest::kHangMs);
    sink->close();
    QVERIFY(pool.waitForDone(OXTTest::kHangMs));
    QVERIFY(inOwnersThread);
    QCOMPARE(runningTimers, QStringList());
    QCOMPARE(log.sent.size(), 1);
}

QTEST_GUILESS_MAIN(tst_basekernel)
#include "tst_basekernel.moc"
