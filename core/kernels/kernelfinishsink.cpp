#include "kernelfinishsink.h"

#include <QMutexLocker>
#include <QThread>

#include "basekernel.h"

namespace OXTCore {

CKernelFinishSink::CKernelFinishSink(QObject *receiver, THandler finished, THandler loopRunning)
    : m_receiver(receiver)
    , m_handler(std::move(finished))
    , m_loopRunningHandler(std::move(loopRunning))
{
}

void CKernelFinishSink::reportLoopRunning(CBaseKernel *kernel)
{
    QMutexLocker locker(&m_mutex);
    if (!m_receiver || !m_loopRunningHandler)
        return;
    // Posted before the end's report of the same kernel, so it arrives first.
    THandler handler = m_loopRunningHandler;
    QMetaObject::invokeMethod(
        m_receiver, [handler, kernel] { handler(kernel); }, Qt::QueuedConnection);
}

void CKernelFinishSink::report(CBaseKernel *kernel)
{
    // Held while posting: the receiver cannot be closed, and so cannot be
    // deleted, between the check and the post.
    QMutexLocker locker(&m_mutex);
    // Only a run in a thread of the owner's counts (expectReport); a pool's
    // runs are waited for through the pool. Read before the post, after
    // which the kernel may be gone.
    const bool counted = kernel->runsShared();
    if (!m_receiver) {
        if (counted)
            m_outstanding.fetchAndSubOrdered(1);
        return;
    }
    // A kernel that reached its loop lives in the pool thread, which goes on
    // to other work; its owner's thread takes it back.
    if (kernel->thread() == QThread::currentThread())
        kernel->moveToThread(m_receiver->thread());
    THandler handler = m_handler;
    QMetaObject::invokeMethod(
        m_receiver, [handler, kernel] { handler(kernel); }, Qt::QueuedConnection);
    // Last: the owner waiting for this figure may delete the kernel next.
    if (counted)
        m_outstanding.fetchAndSubOrdered(1);
}

void CKernelFinishSink::close()
{
    QMutexLocker locker(&m_mutex);
    m_receiver = nullptr;
}

} // namespace OXTCore
