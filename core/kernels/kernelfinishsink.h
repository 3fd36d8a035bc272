#pragma once

#include <QMutex>
#include <QObject>

#include <functional>

namespace OXTCore {

class CBaseKernel;

// Where pooled kernels report that their run is over. The kernel reports as
// the very last thing its run does, after it has handed itself back to the
// receiver's thread, so the receiver may delete it as soon as the report
// arrives and nobody else ever deletes a kernel that may still be running.
// The owner closes the sink before it goes away; a kernel that ends after
// that is left to the process's end.
class CKernelFinishSink
{
public:
    using THandler = std::function<void(CBaseKernel *)>;

    CKernelFinishSink(QObject *receiver, THandler handler);

    // Called in the kernel's own thread; the handler runs in the receiver's.
    void report(CBaseKernel *kernel);
    void close();

private:
    QMutex m_mutex;
    QObject *m_receiver;
    THandler m_handler;
};

} // namespace OXTCore
