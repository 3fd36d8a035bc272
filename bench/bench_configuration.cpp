// Saves and loads a configuration of 1 000 KVT-80 model 14 devices whose
// archive states are full (read sectors, dates, clusters with sectors), as the
// service does it; prints the times, the file size and how long each save
// holds the project lock.

#include "benchdevices.h"
#include "archive/archivereadcoverage.h"
#include "benchmemory.h"
#include "model/archivestate.h"
#include "accounts/builtinaccounts.h"
#include "host/serverconfiguration.h"
#include "model/archivestateholder.h"
#include "model/channel.h"
#include "model/connectioninfo.h"
#include "model/device.h"
#include "model/kernelinfo.h"
#include "model/kvt80serialnumber.h"
#include "model/shareddatastorage.h"
#include "model/states.h"
#include "model/system.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <QVector>

#include <algorithm>
#include <cstdio>

using namespace OXTCore;
using namespace OXTServer;

namespace {

constexpr int kDevices = 1000;
constexpr int kChannels = 16;
constexpr int kReadSectors = 4096;
constexpr int kClusters = 8;
constexpr int kSectorsPerCluster = 32;
constexpr int kRounds = 3;

COXTKVT80Model14ArchiveState *fullArchiveState(int index)
{
    auto *state = new COXTKVT80Model14ArchiveState;
    state->setSectorsCount(16384);
    state->setSectorsPerCluster(kSectorsPerCluster);
    const quint32 head = quint32(kReadSectors + index % 64);
    state->setCurrentHeadSector(head);
    for (int s = 0; s < kReadSectors; ++s)
        state->addReadedSector(quint32(s));
    for (int c = 0; c < kReadSectors / kSectorsPerCluster; ++c)
        state->insertDate(quint16(c), QDate(2024, 1, 1).addDays(c));
    for (int c = 0; c < kClusters; ++c) {
        auto *cluster = new COXTKVT80Model14ArchiveCluster;
        const quint32 base = head - quint32((c + 1) * kSectorsPerCluster);
        cluster->setBaseSectorIndex(base);
        cluster->setCurrentSectorIndex(base + 3);
        cluster->setLastChannelValues(QList<qint32>{1, 2, 3, 4, 5, 6, 7, 8});
        auto *sector = new COXTKVT80Model14ArchiveSector;
        sector->setIndex(base + 3);
        sector->setData(QByteArray(512, char(index)));
        cluster->addSector(sector);
        state->addArchiveCluster(cluster);
    }
    return state;
}

COXTDevice *newDevice(int index)
{
    COXTDevice *device = OXTBench::newBenchDevice(index, kChannels);
    device->setArchiveState(fullArchiveState(index));
    return device;
}

void installProject()
{
    createDefaults();
    COXTSystem *system = COXTSystem::createDefault();
    for (int i = 0; i < kDevices; ++i)
        system->deviceHolder()->insertDevice(newDevice(i));
    CServerSharedDataStorage *storage = CServerSharedDataStorage::instance();
    storage->setSystem(system);
    storage->separateArchiveStates(system);
}

double ms(qint64 ns) { return ns / 1e6; }

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("OXT_DATA_DIR", dir.path().toUtf8());
    SBuiltInAccountSettings accounts;
    accounts.administratorPassword = QStringLiteral("bench");
    installBuiltInAccounts(accounts, dir.path(), 1000);
    installProject();
    const QString file = QDir(dir.path()).filePath(QStringLiteral("ServerConfiguration"));

    SConfigurationSaveStats best;
    double bestSave = 1e300;
    QVector<double> lockHeld;
    for (int round = 0; round < kRounds; ++round) {
        SConfigurationSaveStats stats;
        QElapsedTimer timer;
        timer.start();
        if (!saveConfiguration(file, &stats)) {
            std::printf("save failed\n");
            return 1;
        }
        const double elapsed = ms(timer.nsecsElapsed());
        lockHeld.append(ms(stats.writeLockNs));
        if (elapsed < bestSave) {
            bestSave = elapsed;
            best = stats;
        }
    }

    // With the Oracle export on, a save also takes every device's read
    // state for the export's journal, under the same hold of the lock.
    double bestCoveredLock = 1e300;
    int covered = 0;
    for (int round = 0; round < kRounds; ++round) {
        SConfigurationSaveStats stats;
        CArchiveReadCoverage coverage;
        covered = coverage.deviceCount();
        if (!saveConfiguration(file, &stats, &coverage)) {
            std::printf("save with the read states failed\n");
            return 1;
        }
        bestCoveredLock = qMin(bestCoveredLock, ms(stats.writeLockNs));
        covered = coverage.deviceCount();
    }

    double bestLoad = 1e300;
    int devices = 0;
    int states = 0;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        if (!loadConfiguration(file)) {
            std::printf("load failed\n");
            return 1;
        }
        bestLoad = qMin(bestLoad, ms(timer.nsecsElapsed()));
        CServerSharedDataStorage *storage = CServerSharedDataStorage::instance();
        devices = storage->system()->deviceHolder()->devices().size();
        states = storage->archiveStateHolder()->count();
    }

    std::printf("configuration of %d model 14 devices, %d read sectors and %d clusters each (best of %d)\n",
                kDevices, kReadSectors, kClusters, kRounds);
    std::printf("file size                 %12lld bytes\n", static_cast<long long>(QFileInfo(file).size()));
    std::printf("save                      %12.1f ms\n", bestSave);
    std::printf("  write lock held         %12.1f ms (prepare, copy and restore; goal at most 50 ms)\n",
                ms(best.writeLockNs));
    std::sort(lockHeld.begin(), lockHeld.end());
    std::printf("  write lock, all saves   %12.1f / %.1f / %.1f ms (min / median / max)\n", lockHeld.first(),
                lockHeld.at(lockHeld.size() / 2), lockHeld.last());
    std::printf("    of which copying      %12.1f ms (the project's values)\n", ms(best.copyNs));
    std::printf("  write lock, export on   %12.1f ms (and the read states of %d instruments for the export)\n",
                bestCoveredLock, covered);
    std::printf("  text built, no lock     %12.1f ms (from the copy)\n", ms(best.documentNs));
    std::printf("  file written, no lock   %12.1f ms\n", ms(best.fileNs));
    std::printf("load                      %12.1f ms; %d devices, %d full states read back\n", bestLoad, devices,
                states);
    OXTBench::printPeakResident();
    CServerSharedDataStorage::destroyInstance();
    uninstallBuiltInAccounts();
    return devices == kDevices && states == kDevices ? 0 : 1;
}
