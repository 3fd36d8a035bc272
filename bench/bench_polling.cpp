// One service polling N simulated model 14 instruments over loopback TCP at a
// short interview period: main interviews per second, CPU time per interview
// and the process's peak memory, for N = 10, 100 and 500 at 200 ms and 500 at
// 1 s (or the counts given, at the period given). The share of the asked
// interviews that were made is the figure's yardstick.
//
//   bench_polling [seconds per count] [period ms] [count ...]
//
// The instruments answer in a thread of their own, so the CPU figure holds
// both ends of every conversation; the kernel manager and the dispatcher run
// in their own threads as in the service.

#include <QAtomicInt>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWriteLocker>

#include <sys/resource.h>

#include <cstdio>

#include "benchmemory.h"
#include "model/archivestate.h"
#include "dispatcher/serverdispatcher.h"
#include "host/kernelmanager.h"
#include "archive/pendingarchivestorage.h"
#include "model/archivestateholder.h"
#include "model/connectioninfo.h"
#include "model/device.h"
#include "model/kernelinfo.h"
#include "model/serversettings.h"
#include "model/shareddatastorage.h"
#include "model/states.h"
#include "model/system.h"
#include "siminstrument.h"
#include "simlinks.h"
#include "simmodel14.h"

using namespace OXTCore;
using namespace OXTServer;
using namespace OXTSim;

namespace {

// The simulated instruments, each on a listening port of its own.
class CSimFarm : public QObject
{
public:
    QAtomicInt interviews;
    QAtomicInt requests;

    QList<quint16> create(int count)
    {
        QList<quint16> ports;
        for (int i = 0; i < count; ++i) {
            auto *instrument = new CSimInstrument(this);
            instrument->setAddress(1);
            new CSimModel14(instrument, 64, 8, instrument);
            auto *link = new CSimTcpListenLink(instrument, instrument);
            if (!link->listen(QHostAddress::LocalHost, 0))
                return {};
            connect(instrument, &CSimInstrument::requestReceived, this, [this](quint8 command) {
                requests.fetchAndAddRelaxed(1);
                if (command == CSimInstrument::CommandGetSerialNumber)
                    interviews.fetchAndAddRelaxed(1);
            });
            ports.append(link->port());
        }
        return ports;
    }

    void clear() { qDeleteAll(findChildren<CSimInstrument *>(QString(), Qt::FindDirectChildrenOnly)); }
};

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
         + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void raiseFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

QList<QUuid> addDevices(const QList<quint16> &ports, quint32 periodMs)
{
    QWriteLocker locker(CServerSharedDataStorage::lock());
    CServerSharedDataStorage *data = CServerSharedDataStorage::instance();
    QList<QUuid> guids;
    for (quint16 port : ports) {
        auto *device = new COXTDevice;
        device->setDeviceType(DeviceTypeKvt80Model14);
        device->afterDeserialize();
        auto *connection = new COXTTcpConnectionInfo;
        connection->setHostAddress(QStringLiteral("127.0.0.1"));
        connection->setPort(port);
        connection->setConnectionTimeout(2000);
        device->setConnectionInfo(connection);
        auto *kernelInfo = new COXTKVT80Model14KernelInfo;
        kernelInfo->setNetAddress(1);
        kernelInfo->setTimeout(2000);
        kernelInfo->setSendAttempt(1);
        device->setKernelInfo(kernelInfo);
        device->interviewInfo()->setActive(true);
        device->interviewInfo()->setTimeout(periodMs);
        device->setArchiveStateGuid(QUuid::createUuid());
        data->archiveStateHolder()->insertArchiveState(device->archiveStateGuid(), new COXTKVT80Model14ArchiveState);
        data->system()->deviceHolder()->insertDevice(device);
        guids.append(device->objectGuid());
    }
    return guids;
}

void removeDevices(const QList<QUuid> &guids)
{
    QWriteLocker locker(CServerSharedDataStorage::lock());
    CServerSharedDataStorage *data = CServerSharedDataStorage::instance();
    for (const QUuid &guid : guids) {
        COXTDevice *device = data->system()->device(guid);
        if (!device)
            continue;
        data->archiveStateHolder()->removeArchiveState(device->archiveStateGuid());
        data->system()->removeDevice(guid);
        delete device;
    }
}

// Sleeps in the event loop, so that the wait itself costs no CPU.
void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void runCount(int count, int seconds, quint32 periodMs, CSimFarm *farm, CKernelManager *kernels)
{
    QList<quint16> ports;
    QMetaObject::invokeMethod(farm, [&] { ports = farm->create(count); }, Qt::BlockingQueuedConnection);
    if (ports.size() != count) {
        std::printf("N=%d: could not listen for every instrument\n", count);
        return;
    }
    const QList<QUuid> guids = addDevices(ports, periodMs);
    for (const QUuid &guid : guids)
        kernels->addDeviceMainInterviewer(guid, int(periodMs));
    // The first interviews of all devices start together; measure the steady state.
    waitMs(1000);
    const int interviewsBefore = farm->interviews.loadAcquire();
    const int requestsBefore = farm->requests.loadAcquire();
    const double cpuBefore = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    // How full the kernel pool is, looked at ten times a second.
    int poolSamples = 0;
    qint64 poolSum = 0;
    int poolMax = 0;
    QTimer poolWatch;
    QObject::connect(&poolWatch, &QTimer::timeout, [&] {
        const int active = kernels->pool()->activeThreadCount();
        ++poolSamples;
        poolSum += active;
        poolMax = qMax(poolMax, active);
    });
    poolWatch.start(100);
    waitMs(seconds * 1000);
    poolWatch.stop();
    const double elapsed = clock.elapsed() / 1000.0;
    const int interviews = farm->interviews.loadAcquire() - interviewsBefore;
    const int requests = farm->requests.loadAcquire() - requestsBefore;
    const double cpu = cpuSeconds() - cpuBefore;
    for (const QUuid &guid : guids)
        kernels->removeDeviceMainInterviewer(guid);
    waitMs(500);
    kernels->pool()->waitForDone(10000);
    waitMs(200);
    removeDevices(guids);
    QMetaObject::invokeMethod(farm, [farm] { farm->clear(); }, Qt::BlockingQueuedConnection);
    const double wanted = count * 1000.0 / periodMs;
    std::printf("N=%3d  period %4u ms: %8.1f interviews/s of %.0f asked for (%.3f), %8.1f requests/s, "
                "%.3f ms CPU per interview, peak RSS %.1f MB\n",
                count, periodMs, interviews / elapsed, wanted, interviews / elapsed / wanted, requests / elapsed,
                interviews > 0 ? cpu * 1000.0 / interviews : 0.0, OXTBench::peakResidentMb());
    std::printf("        kernels running in the pool: %.1f on average, %d at most, of %d\n",
                poolSamples > 0 ? double(poolSum) / poolSamples : 0.0, poolMax, kernels->pool()->maxThreadCount());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    raiseFileLimit();
    QTemporaryDir dataDir;
    qputenv("OXT_DATA_DIR", dataDir.path().toUtf8());
    const QStringList args = app.arguments();
    const int seconds = args.size() > 1 ? qMax(1, args.at(1).toInt()) : 10;
    // Rows of instruments and period; a period given applies to every count.
    QList<QPair<int, quint32>> rows;
    if (args.size() > 2) {
        const quint32 periodMs = quint32(qMax(1, args.at(2).toInt()));
        for (int i = 3; i < args.size(); ++i)
            rows.append({args.at(i).toInt(), periodMs});
        if (rows.isEmpty())
            rows = {{10, periodMs}, {100, periodMs}, {500, periodMs}};
    } else {
        rows = {{10, 200}, {100, 200}, {500, 200}, {500, 1000}};
    }

    CServerSharedDataStorage *data = CServerSharedDataStorage::instance();
    data->setSystem(COXTSystem::createDefault());
    data->setServerSettings(new COXTServerSettings);
    data->setArchiveStateHolder(new COXTArchiveStateHolder);
    COXTKVT80PendingArchiveStorage::instance()->setDatabaseThreshold(0x7FFFFFFF);

    // The service's threads: dispatcher, kernel manager, and the instruments' own.
    QThread dispatcherThread;
    QThread kernelThread;
    QThread simThread;
    CServerDispatcher *dispatcher = CServerDispatcher::instance();
    dispatcher->moveToThread(&dispatcherThread);
    CKernelManager *kernels = CKernelManager::instance();
    kernels->setDispatcher(dispatcher);
    dispatcher->setKernelControl(kernels, kernels);
    kernels->moveToThread(&kernelThread);
    auto *farm = new CSimFarm;
    farm->moveToThread(&simThread);
    dispatcherThread.start();
    kernelThread.start();
    simThread.start();
    dispatcher->start(QHostAddress::LocalHost, 0);
    // Polling alone: no interview journals, no archive hand-over.
    kernels->setWriteInterviewLogs(false);
    kernels->setSaveArchiveData(false);

    // For trying other pool sizes by hand; the service's default otherwise.
    const int poolSize = qEnvironmentVariableIntValue("BENCH_POLLING_POOL");
    if (poolSize > 0)
        kernels->pool()->setMaxThreadCount(poolSize);
    std::printf("bench_polling: %d s per count, %d threads in the pool, %d cores\n", seconds,
                kernels->pool()->maxThreadCount(), QThread::idealThreadCount());
    for (const auto &row : qAsConst(rows))
        runCount(row.first, seconds, row.second, farm, kernels);

    QMetaObject::invokeMethod(farm, [farm] { delete farm; }, Qt::BlockingQueuedConnection);
    simThread.quit();
    simThread.wait();
    QMetaObject::invokeMethod(kernels, [kernels] { delete kernels; }, Qt::BlockingQueuedConnection);
    kernelThread.quit();
    kernelThread.wait();
    QMetaObject::invokeMethod(dispatcher, [dispatcher] { delete dispatcher; }, Qt::BlockingQueuedConnection);
    dispatcherThread.quit();
    dispatcherThread.wait();
    return 0;
}
