#pragma once

#include <QAtomicInt>
#include <QMutex>
#include <QObject>

#include <functional>

namespace OXTCore {

class CBaseKernel;

// Where pooled kernels report that their event loop runs and that their run
// is over. The end is reported as the very last thing the run does, after the
// kernel has handed itself back to the receiver's thread, so the receiver may
// delete it as soon as the report arrives and nobody else ever deletes a
// kernel that may still be running. The loop's report comes from inside the
// loop, so the receiver can move the kernel there and start it at once.
// The owner closes the sink before it goes away; a kernel that ends after
// that is left to the process's end.
class CKernelFinishSink
{
public:
    using THandler = std::function<void(CBaseKernel *)>;

    CKernelFinishSink(QObject *receiver, THandler finished, THandler loopRunning = THandler());

    // Called in the kernel's own thread; the handlers run in the receiver's.
    void report(CBaseKernel *kernel);
    // The owner counts each kernel it hands over to run among the kernels of
    // a thread of its own (runsShared); each report of such a run takes one
    // off, even after the close, so that a shutdown can wait for the runs
    // that report from those threads. A pool's runs are not counted: the
    // pool's own wait covers them.
    void expectReport() { m_outstanding.fetchAndAddRelaxed(1); }
    int outstandingReports() const { return m_outstanding.loadAcquire(); }
    void reportLoopRunning(CBaseKernel *kernel);
    void close();

private:
    QMutex m_mutex;
    QAtomicInt m_outstanding;
    QObject *m_receiver;
    THandler m_handler;
    THandler m_loopRunningHandler;
};

} // namespace OXTCore
