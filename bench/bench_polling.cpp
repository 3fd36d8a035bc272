// One service polling N simulated model 14 instruments over loopback TCP at a
// short interview period: main interviews per second, CPU time per interview
// and the process's peak memory, for N = 10, 100 and 500 at 200 ms and 500,
// 1 000 and 2 000 at 1 s (or the counts given, at the period given). The share of the asked
// interviews that were made is the figure's yardstick. Each row runs three
// times (BENCH_POLLING_RUNS=<n> for another count); the last lines give the
// min / median / max of every row.
//
//   bench_polling [seconds per count] [period ms] [count ...]
//
// The instruments answer in threads of their own, whose processor time is
// measured apart: the service's CPU per interview is the process's less the
// instruments', and both ends together are printed beside it. The kernel
// manager and the dispatcher run in their own threads as in the service.

#include <QAtomicInt>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWriteLocker>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "benchmemory.h"
#include "model/archivestate.h"
#include "dispatcher/serverdispatcher.h"
#include "host/kernelmanager.h"
#include "host/serverservice.h"
#include "archive/pendingarchivestorage.h"
#include "model/archivestateholder.h"
#include "model/connectioninfo.h"
#include "model/device.h"
#include "model/kernelinfo.h"
#include "model/serversettings.h"
#include "model/shareddatastorage.h"
#include "model/states.h"
#include "model/system.h"
#include "platform/timezone.h"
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

// The instruments are spread over a few threads, so that no one thread's
// loop looks at every socket at each wake-up (BENCH_POLLING_SIM_THREADS=<n>
// for another count, at most kMaxSimThreads).
constexpr int kMaxSimThreads = 32;
const int kSimThreads = qBound(1,
                               qEnvironmentVariableIsSet("BENCH_POLLING_SIM_THREADS")
                                   ? qEnvironmentVariableIntValue("BENCH_POLLING_SIM_THREADS")
                                   : 4,
                               kMaxSimThreads);

struct CSimThreads
{
    QThread threads[kMaxSimThreads];
    CSimFarm *farms[kMaxSimThreads] = {};

    void start()
    {
        for (int i = 0; i < kSimThreads; ++i) {
            farms[i] = new CSimFarm;
            farms[i]->moveToThread(&threads[i]);
            threads[i].start();
        }
    }

    void stop()
    {
        for (int i = 0; i < kSimThreads; ++i) {
            CSimFarm *farm = farms[i];
            QMetaObject::invokeMethod(farm, [farm] { delete farm; }, Qt::BlockingQueuedConnection);
            threads[i].quit();
            threads[i].wait();
        }
    }

    QList<quint16> create(int count)
    {
        QList<quint16> ports;
        for (int i = 0; i < kSimThreads; ++i) {
            CSimFarm *farm = farms[i];
            const int share = count / kSimThreads + (i < count % kSimThreads ? 1 : 0);
            QList<quint16> some;
            QMetaObject::invokeMethod(farm, [&some, farm, share] { some = farm->create(share); },
                                      Qt::BlockingQueuedConnection);
            if (some.size() != share)
                return {};
            ports += some;
        }
        return ports;
    }

    void clear()
    {
        for (int i = 0; i < kSimThreads; ++i) {
            CSimFarm *farm = farms[i];
            QMetaObject::invokeMethod(farm, [farm] { farm->clear(); }, Qt::BlockingQueuedConnection);
        }
    }

    int interviews() const
    {
        int sum = 0;
        for (int i = 0; i < kSimThreads; ++i)
            sum += farms[i]->interviews.loadAcquire();
        return sum;
    }

    int requests() const
    {
        int sum = 0;
        for (int i = 0; i < kSimThreads; ++i)
            sum += farms[i]->requests.loadAcquire();
        return sum;
    }

    // The processor time of the instruments' threads, each read in its own thread.
    double cpuSeconds()
    {
        double sum = 0;
        for (int i = 0; i < kSimThreads; ++i) {
            QMetaObject::invokeMethod(
                farms[i],
                [&sum] {
                    timespec now{};
                    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
                    sum += double(now.tv_sec) + double(now.tv_nsec) / 1e9;
                },
                Qt::BlockingQueuedConnection);
        }
        return sum;
    }
};

struct SRowFigures
{
    double share = 0;
    double serviceMs = 0;
    double simMs = 0;
    double bothMs = 0;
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

// Sleeps in the event loop, so that the wait itself costs no CPU. The timer
// is a precise one: a coarse one may end a 10 s window half a second late,
// and so take a burst of interviews more or less into it.
void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

SRowFigures runCount(int count, int seconds, quint32 periodMs, CSimThreads *sims, CKernelManager *kernels)
{
    const QList<quint16> ports = sims->create(count);
    if (ports.size() != count) {
        std::printf("N=%d: could not listen for every instrument\n", count);
        return {};
    }
    // The count of interviews runs on from the rows before: only this row's
    // part of it counts.
    const int interviewsAtStart = sims->interviews();
    const QList<QUuid> guids = addDevices(ports, periodMs);
    // Every device's interviews are due a whole number of periods after it
    // was added, and they were added together: the ticks come in bursts.
    QElapsedTimer sinceAdded;
    sinceAdded.start();
    for (const QUuid &guid : guids)
        kernels->addDeviceMainInterviewer(guid, int(periodMs));
    // The first interviews of all devices start together, and a device's
    // first interview reports every value as changed: measure the steady
    // state, from a second after this row's instruments made as many
    // interviews as they are (at most 60 s).
    QElapsedTimer firstRound;
    firstRound.start();
    while (sims->interviews() - interviewsAtStart < count && firstRound.elapsed() < 60000)
        waitMs(50);
    const qint64 firstRoundMs = firstRound.elapsed();
    // The window is a whole number of periods, and it begins half a period
    // after a burst's ticks: both its ends fall between bursts, so that
    // where it lies takes no burst more or less into it.
    const qint64 sinceAddedMs = sinceAdded.elapsed() + 1000;
    const qint64 halfPeriods = (2 * sinceAddedMs + periodMs - 1) / periodMs;
    waitMs(int(1000 + ((halfPeriods | 1) * periodMs + 1) / 2 - sinceAddedMs));
    const double simCpuBefore = sims->cpuSeconds();
    const double cpuBefore = cpuSeconds();
    const int interviewsBefore = sims->interviews();
    const int requestsBefore = sims->requests();
    QElapsedTimer clock;
    clock.start();
    // How many kernels run at once, looked at ten times a second.
    int poolSamples = 0;
    qint64 poolSum = 0;
    int poolMax = 0;
    QTimer poolWatch;
    QObject::connect(&poolWatch, &QTimer::timeout, [&] {
        const int active = kernels->runningKernelCount();
        ++poolSamples;
        poolSum += active;
        poolMax = qMax(poolMax, active);
    });
    poolWatch.start(100);
    waitMs(int(qMax<qint64>(1, (seconds * 1000 + periodMs / 2) / periodMs) * periodMs));
    const double elapsed = clock.elapsed() / 1000.0;
    const int interviews = sims->interviews() - interviewsBefore;
    const int requests = sims->requests() - requestsBefore;
    poolWatch.stop();
    const double cpu = cpuSeconds() - cpuBefore;
    const double simCpu = sims->cpuSeconds() - simCpuBefore;
    for (const QUuid &guid : guids)
        kernels->removeDeviceMainInterviewer(guid);
    QElapsedTimer drained;
    drained.start();
    while (kernels->runningKernelCount() > 0 && drained.elapsed() < 10000)
        waitMs(50);
    waitMs(200);
    removeDevices(guids);
    sims->clear();
    const double wanted = count * 1000.0 / periodMs;
    SRowFigures figures;
    figures.share = interviews / elapsed / wanted;
    if (interviews > 0) {
        figures.bothMs = cpu * 1000.0 / interviews;
        figures.simMs = simCpu * 1000.0 / interviews;
        figures.serviceMs = figures.bothMs - figures.simMs;
    }
    std::printf("N=%3d  period %4u ms: %8.1f interviews/s of %.0f asked for (%.3f), %8.1f requests/s, "
                "CPU per interview %.3f ms service, %.3f ms instruments, %.3f ms both, peak RSS %.1f MB\n",
                count, periodMs, interviews / elapsed, wanted, figures.share, requests / elapsed, figures.serviceMs,
                figures.simMs, figures.bothMs, OXTBench::peakResidentMb());
    std::printf("        kernels running: %.1f on average, %d at most (pool of %d and shared threads); "
                "as many interviews as instruments after %lld ms\n",
                poolSamples > 0 ? double(poolSum) / poolSamples : 0.0, poolMax, kernels->pool()->maxThreadCount(),
                firstRoundMs);
    std::fflush(stdout);
    return figures;
}

QString spread(std::vector<double> values, const char *format)
{
    if (values.empty())
        return QString();
    std::sort(values.begin(), values.end());
    const auto one = [format](double value) { return QString::asprintf(format, value); };
    return one(values.front()) + QStringLiteral(" / ") + one(values.at(values.size() / 2)) + QStringLiteral(" / ")
         + one(values.back());
}

} // namespace

int main(int argc, char *argv[])
{
    // The service's own choice of event loop, for every thread.
    CServerService::useQtEventLoops();
    // And its reading of the local time zone.
    OXTPlatform::keepLocalTimeZoneRead();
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
        rows = {{10, 200}, {100, 200}, {500, 200}, {500, 1000}, {1000, 1000}, {2000, 1000}};
    }

    CServerSharedDataStorage *data = CServerSharedDataStorage::instance();
    data->setSystem(COXTSystem::createDefault());
    data->setServerSettings(new COXTServerSettings);
    data->setArchiveStateHolder(new COXTArchiveStateHolder);
    COXTKVT80PendingArchiveStorage::instance()->setDatabaseThreshold(0x7FFFFFFF);

    // The service's threads: dispatcher, kernel manager, and the instruments' own.
    QThread dispatcherThread;
    QThread kernelThread;
    CServerDispatcher *dispatcher = CServerDispatcher::instance();
    dispatcher->moveToThread(&dispatcherThread);
    CKernelManager *kernels = CKernelManager::instance();
    kernels->setDeviceAudience(*dispatcher);
    dispatcher->setKernelControl(kernels, kernels);
    kernels->moveToThread(&kernelThread);
    CSimThreads sims;
    dispatcherThread.start();
    kernelThread.start();
    sims.start();
    dispatcher->start(QHostAddress::LocalHost, 0);
    // Polling alone: no interview journals, no archive hand-over.
    kernels->setWriteInterviewLogs(false);
    kernels->setSaveArchiveData(false);

    // For trying other pool sizes by hand; the service's default otherwise.
    const int poolSize = qEnvironmentVariableIntValue("BENCH_POLLING_POOL");
    if (poolSize > 0)
        kernels->pool()->setMaxThreadCount(poolSize);
    // BENCH_POLLING_SHARED=<n>: that many shared kernel threads (0: the pool alone).
    if (qEnvironmentVariableIsSet("BENCH_POLLING_SHARED"))
        kernels->setSharedKernelThreadCount(qEnvironmentVariableIntValue("BENCH_POLLING_SHARED"));
    const int runs = qMax(1, qEnvironmentVariableIsSet("BENCH_POLLING_RUNS")
                                 ? qEnvironmentVariableIntValue("BENCH_POLLING_RUNS") : 3);
    std::printf("bench_polling: %d s per count, %d runs, %d threads in the pool, %d instrument threads, %d cores\n",
                seconds, runs, kernels->pool()->maxThreadCount(), kSimThreads, QThread::idealThreadCount());
    QVector<QVector<SRowFigures>> figures(rows.size());
    for (int run = 0; run < runs; ++run) {
        for (int i = 0; i < rows.size(); ++i)
            figures[i].append(runCount(rows.at(i).first, seconds, rows.at(i).second, &sims, kernels));
    }
    std::printf("min / median / max of %d runs:\n", runs);
    for (int i = 0; i < rows.size(); ++i) {
        std::vector<double> share, service, sim, both;
        for (const SRowFigures &run : qAsConst(figures.at(i))) {
            share.push_back(run.share);
            service.push_back(run.serviceMs);
            sim.push_back(run.simMs);
            both.push_back(run.bothMs);
        }
        std::printf("N=%3d  period %4u ms: share of the asked %s; CPU per interview: service %s ms, "
                    "instruments %s ms, both %s ms\n",
                    rows.at(i).first, rows.at(i).second, qPrintable(spread(share, "%.2f")),
                    qPrintable(spread(service, "%.2f")), qPrintable(spread(sim, "%.2f")),
                    qPrintable(spread(both, "%.2f")));
    }
    std::fflush(stdout);

    sims.stop();
    QMetaObject::invokeMethod(kernels, [kernels] { delete kernels; }, Qt::BlockingQueuedConnection);
    kernelThread.quit();
    kernelThread.wait();
    QMetaObject::invokeMethod(dispatcher, [dispatcher] { delete dispatcher; }, Qt::BlockingQueuedConnection);
    dispatcherThread.quit();
    dispatcherThread.wait();
    return 0;
}
