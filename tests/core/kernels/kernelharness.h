#pragma once

// The least of the kernel manager that a kernel needs to run: a pool, the move
// into the worker thread once its event loop runs, the hand-over of the
// responses, and the stop.
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

#include "kernels/basekernel.h"

struct SResponceCopy
{
    int type = 0;
    bool success = false;
    QByteArray data;
};

class CKernelHarness : public QObject
{


public:
    // Runs the kernel to its end and copies its responses; the pool deletes it.
    // False when it did not deliver within the time.
    bool run(OXTCore::CBaseKernel *kernel, int timeoutMs, QList<SResponceCopy> &responces)
    {
        bool delivered = false;
        connect(kernel, &OXTCore::CBaseKernel::signalResponces, this,
                [&](QVector<OXTCore::CKernelResponce *> list) {
                    for (OXTCore::CKernelResponce *responce : list)
                        responces.append({responce->task()->type(), responce->success(), responce->data()});
                    delivered = true;
                    emit kernel->signalStopWork();
                });
        m_pool.start(kernel);
        QElapsedTimer clock;
        clock.start();
        while (!kernel->isEventLoopRunning() && clock.elapsed() < timeoutMs)
            QTest::qWait(5);
        if (!kernel->isEventLoopRunning())
            return false;
        kernel->moveToThread(kernel->workerThread());
        emit kernel->signalStartWork();
        while (!delivered && clock.elapsed() < timeoutMs)
            QTest::qWait(5);
        m_pool.waitForDone(timeoutMs);
        return delivered;
    }

private:
    QThreadPool m_pool;
};
