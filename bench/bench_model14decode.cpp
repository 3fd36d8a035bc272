// Model 14 archive: record decoding in MB/s, and sectors read per minute from
// the simulated instrument over loopback TCP with the default settings.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThreadPool>

#include <cstdio>

#include "benchmemory.h"
#include "model/archivestate.h"
#include "kernels/basekernel.h"
#include "kernels/basekernelresponceanalyzer.h"
#include "kernels/kernelfactory.h"
#include "kernels/kvt80model14responceanalyzer.h"
#include "archive/pendingarchivestorage.h"
#include "model/archivedata.h"
#include "model/archivestateholder.h"
#include "model/connectioninfo.h"
#include "model/device.h"
#include "model/kernelinfo.h"
#include "model/message.h"
#include "model/shareddatastorage.h"
#include "model/states.h"
#include "model/system.h"
#include "siminstrument.h"
#include "simlinks.h"
#include "simmodel14.h"

using namespace OXTCore;
using namespace OXTSim;

namespace {

// The one device of both measurements, set by setUpDevice(); the analyzers and kernels are created
// for this guid.
QUuid g_deviceGuid;
// The device's archive state, also inserted into the holder and never deleted through this
// pointer. Both measurements use it, so the second starts with the sector counts the first has
// set.
COXTKVT80Model14ArchiveState *g_archive = nullptr;

// Must run before either measurement. The device and its archive state are tied by one key: the
// device carries it, and the holder files the state under it.
void setUpDevice()
{
    COXTSystem *system = COXTSystem::createDefault();
    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeKvt80Model14);
    device->afterDeserialize();
    g_deviceGuid = device->objectGuid();
    const QUuid key = QUuid::createUuid();
    device->setArchiveStateGuid(key);
    system->deviceHolder()->insertDevice(device);
    CServerSharedDataStorage::instance()->setSystem(system);
    auto *holder = new COXTArchiveStateHolder;
    g_archive = new COXTKVT80Model14ArchiveState;
    holder->insertArchiveState(key, g_archive);
    CServerSharedDataStorage::instance()->setArchiveStateHolder(holder);
    // The sinks own what they are given, so they delete it: the figures contain no database or
    // export work, and the decoded data does not pile up.
    COXTKVT80PendingArchiveStorage::SSinks sinks;
    sinks.toDatabase = [](COXTBaseArchiveData *data) { delete data; };
    sinks.toExport = [](COXTBaseArchiveData *data, const QString &, int) { delete data; };
    sinks.exportActive = [] { return false; };
    sinks.exportCountBlocks = [] { return 1000u; };
    COXTKVT80PendingArchiveStorage::instance()->setSinks(sinks);
}

// Writes one key frame and 299 delta records for each day from 1 January 2024, then closes the
// cluster; 400 days make 120 000 records. Record 5 of a day, for example, carries the pair 1 and
// 1005.
void fillRing(CSimModel14 &sim, int days)
{
    for (int day = 0; day < days; ++day) {
        const QDateTime start(QDate(2024, 1, 1).addDays(day), QTime(0, 0));
        sim.appendRecord(CSimModel14Records::keyFrameParameters(start, sim.codes, {1000, -25, 7, 0}));
        for (int i = 1; i < 300; ++i)
            sim.appendRecord(CSimModel14Records::deltaParameters(quint16(i), {{i % 4, 1000 + i}}, 4));
        sim.closeCluster();
    }
}

// Feeds the simulator's sectors straight to the analyzer, with no connection between them. The 8
// in the simulator, in the archive state and in the loop is the same cluster size and must be
// changed together.
double decodeMegabytesPerSecond()
{
    CSimInstrument instrument;
    CSimModel14 sim(&instrument, 4096, 8);
    fillRing(sim, 400);
    g_archive->setSectorsCount(4096);
    g_archive->setSectorsPerCluster(8);
    CKVT80Model14ResponceAnalyzer analyzer(g_deviceGuid);
    analyzer.setWriteInterviewLogs(false);
    COXTDevice *device = CServerSharedDataStorage::instance()->system()->deviceHolder()->device(g_deviceGuid);
    qint64 bytes = 0;
    QElapsedTimer clock;
    clock.start();
    // Takes whole clusters only: with the head at 20 the bases are 0 and 8, and the last four
    // sectors are left out. Building the clusters and copying the sectors are timed along with the
    // decoding.
    for (quint32 base = 0; base + 8 <= sim.head(); base += 8) {
        auto *cluster = new COXTKVT80Model14ArchiveCluster;
        cluster->setBaseSectorIndex(base);
        cluster->setCurrentSectorIndex(base);
        g_archive->addArchiveCluster(cluster);
        for (quint32 s = base; s < base + 8; ++s) {
            auto *sector = new COXTKVT80Model14ArchiveSector;
            sector->setIndex(s);
            sector->setData(sim.sectorData(s));
            // Counts the raw sector bytes that go in, not the size of the decoded records.
            bytes += sector->data().size();
            cluster->addSector(sector);
        }
        analyzer.analizeCluster(device, g_archive, cluster);
    }
    // Read before the clusters are cleared, so that freeing them is not timed.
    const double seconds = clock.nsecsElapsed() / 1e9;
    g_archive->clearArchiveClusters();
    return bytes / 1e6 / seconds;
}

// Runs one kernel on the pool against the simulator and hands back the follow-up kernels its
// analyzer asks for. False when no responses came within 30 s, counted from the kernel's start on
// the pool.
bool runKernel(QThreadPool &pool, quint16 port, EKernelType kind, const QVariantList &args,
               QList<SFollowUpKernel> &followUps)
{
    COXTTcpConnectionInfo connectionInfo;
    connectionInfo.setHostAddress(QStringLiteral("127.0.0.1"));
    connectionInfo.setPort(port);
    COXTKVT80Model14KernelInfo info;
    info.setNetAddress(1);
    CBaseKernel *kernel = createKernel(&info, g_deviceGuid, kind, args, createConnection(&connectionInfo), QString());
    QScopedPointer<CBaseKernelResponceAnalyzer> analyzer(createResponceAnalyzer(&info, g_deviceGuid));
    bool delivered = false;
    // Lives in the calling thread, so responses emitted in the worker's thread are queued to it
    // and analyzed here, while the loops below process events. Its end on return also cuts the
    // connection, whose lambda refers to locals.
    QObject receiver;
    QObject::connect(kernel, &CBaseKernel::signalResponces, &receiver, [&](QVector<CKernelResponce *> list) {
        qDeleteAll(analyzer->analyzeResponces(list));
        delivered = true;
        emit kernel->signalStopWork();
    });
    pool.start(kernel);
    QElapsedTimer clock;
    clock.start();
    while (!kernel->isEventLoopRunning() && clock.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    // Only the thread an object lives in may move it away, so this is done here, and before the
    // start signal, so that the kernel's slots run in the worker's thread.
    kernel->moveToThread(kernel->workerThread());
    emit kernel->signalStartWork();
    while (!delivered && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    pool.waitForDone(3000);
    followUps = analyzer->followUpKernels();
    return delivered;
}

// Repeats the main interview and its follow-ups until the time is up. Returns 0 when the link
// cannot listen or a kernel delivers nothing.
double sectorsPerMinute(int durationMs)
{
    CSimInstrument instrument;
    instrument.setAddress(1);
    CSimModel14 sim(&instrument, 4096, 8);
    fillRing(sim, 400);
    CSimTcpListenLink link(&instrument);
    if (!link.listen(QHostAddress::LocalHost, 0))
        return 0;
    g_archive->setFirstRead(true);
    QThreadPool pool;
    QElapsedTimer clock;
    clock.start();
    const int before = sim.sectorReads();
    while (clock.elapsed() < durationMs) {
        // First in, first out: follow-ups join the end and run in the order they were asked for.
        QList<SFollowUpKernel> queue{{MainInterview, {}}};
        while (!queue.isEmpty() && clock.elapsed() < durationMs) {
            const SFollowUpKernel next = queue.takeFirst();
            QList<SFollowUpKernel> followUps;
            if (!runKernel(pool, link.port(), next.kind, next.arguments, followUps))
                return 0;
            queue += followUps;
        }
    }
    // The time is checked only between kernels, so the last one may overrun; dividing by the time
    // really passed allows for that. 600 reads in 6000 ms give 6000 per minute.
    return (sim.sectorReads() - before) * 60000.0 / clock.elapsed();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    setUpDevice();
    std::printf("model 14 record decoding: %.1f MB/s\n", decodeMegabytesPerSecond());
    std::printf("model 14 sectors read from the simulator (loopback, defaults): %.0f per minute\n",
                sectorsPerMinute(5000));
    COXTKVT80PendingArchiveStorage::destroyInstance();
    CServerSharedDataStorage::destroyInstance();
    OXTBench::printPeakResident();
    return 0;
}
