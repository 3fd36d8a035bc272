#pragma once

// The least of the kernel manager that a kernel needs to run: a pool, the move
// into the worker thread once its event loop runs, the hand-over of the
// responses, and the stop.
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

#include <functional>

#include "eventwait.h"
#include "hangbound.h"
#include "kernels/basekernel.h"
#include "kernels/basekernelresponceanalyzer.h"
#include "model/message.h"

struct SResponceCopy
{
    int type = 0;
    bool success = false;
    QByteArray data;
};

namespace OXTCore {
class COXTBaseKernelInfo;
class COXTDevice;
class COXTKVT80Model14ArchiveState;
}

// Installs a project of one model 14 device with the archive state given in
// the service's shared storage, which owns both; the device's GUID.
QUuid installModel14Device(OXTCore::COXTKVT80Model14ArchiveState *archive);

// A model 14 device as a manager adds it to the subdivision: reached over TCP
// on the loopback port, net address 1, polled every 300 ms. The caller owns it.
OXTCore::COXTDevice *newPolledModel14Device(const QUuid &subdivision, quint16 port);

// A model 14 instrument listening on the loopback port, and what an interview
// of it is told: the messages of every kernel's analysis go to inspect (when
// set) before they are deleted.
struct SModel14Interview
{
    QUuid deviceGuid;
    quint16 port = 0;
    bool askGeoInformation = false;
    std::function<void(const QList<OXTCore::COXTMessage *> &)> inspect;
};

class CKernelHarness : public QObject
{
public:
    // Runs the kernel to its end and copies its responses; the pool deletes it.
    // With an analyzer, the responses are analysed in this thread before the
    // kernel is stopped, as the kernel manager does; the codes of the messages
    // are kept and the messages deleted. False when nothing came within the
    // time, which only bounds a hang (see hangbound.h).
    bool run(OXTCore::CBaseKernel *kernel, int timeoutMs, QList<SResponceCopy> &responces,
             OXTCore::CBaseKernelResponceAnalyzer *analyzer = nullptr, QList<int> *messageCodes = nullptr)
    {
        timeoutMs = OXTTest::hangBound(timeoutMs);
        bool delivered = false;
        connect(kernel, &OXTCore::CBaseKernel::signalResponces, this,
                [&](QVector<OXTCore::CKernelResponce *> list) {
                    for (OXTCore::CKernelResponce *responce : list)
                        responces.append({responce->task()->type(), responce->success(), responce->data()});
                    if (analyzer) {
                        const QList<OXTCore::COXTMessage *> messages = analyzer->analyzeResponces(list);
                        for (OXTCore::COXTMessage *message : messages) {
                            if (messageCodes)
                                messageCodes->append(message->code());
                            delete message;
                        }
                    }
                    delivered = true;
                    emit kernel->signalStopWork();
                });
        m_pool.start(kernel);
        QDeadlineTimer deadline(timeoutMs);
        if (!OXTTest::waitFor([&]() { return kernel->isEventLoopRunning(); }, int(deadline.remainingTime())))
            return false;
        kernel->moveToThread(kernel->workerThread());
        emit kernel->signalStartWork();
        const bool answered =
            OXTTest::waitFor([&]() { return delivered; }, int(qMax<qint64>(0, deadline.remainingTime())));
        m_pool.waitForDone(timeoutMs);
        return answered;
    }

    // Runs one model 14 kernel of the kind to its end and analyses its
    // responses as the kernel manager does; the analyser's follow-up kernels
    // are handed back. False when it did not start or answered nothing in time.
    bool runModel14Kernel(const SModel14Interview &interview, OXTCore::EKernelType kind, const QVariantList &args,
                          QList<OXTCore::SFollowUpKernel> &followUps);
    // A main interview and every follow-up, one kernel at a time, at most
    // maxKernels: how many ran, or -1 when one failed.
    int interviewModel14(const SModel14Interview &interview, int maxKernels);
    // The same for any KVT-80 device reached over loopback TCP on the port,
    // with the kernel info given (its net address among it).
    bool runKernel(OXTCore::COXTBaseKernelInfo &info, const QUuid &deviceGuid, quint16 port,
                   OXTCore::EKernelType kind, const QVariantList &args, QList<OXTCore::SFollowUpKernel> &followUps,
                   const std::function<void(const QList<OXTCore::COXTMessage *> &)> &inspect = {});
    int interview(OXTCore::COXTBaseKernelInfo &info, const QUuid &deviceGuid, quint16 port, int maxKernels,
                  const std::function<void(const QList<OXTCore::COXTMessage *> &)> &inspect = {});

private:
    QThreadPool m_pool;
};
