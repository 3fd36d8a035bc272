// Saves and loads a configuration of 1 000 KVT-80 model 14 devices whose
// archive states are full (read sectors, dates, clusters with sectors), as the
// service does it; prints the times, the file size and how long each save
// holds the project lock. Then the change journal: how long a change holds
// the project's write lock for its line (built and synced to the disk) with
// that many devices, for a setting changed, a device added and a device
// deleted; and a well added to a directory of 250 and of 20 000 wells, as the
// handler adds it: its checks and insert, its line, the line's bytes, against
// the whole directory's text (which a line held before); and a journal of
// 300 MB opened and applied: its time and the memory it takes.
//
//   bench_configuration [devices] [journal lines of each kind] [read sectors of each device] [MB of a journal opened]
//
// (20 000 devices of 4 096 read sectors make a text larger than Qt's 2 GiB:
// `bench_configuration 20000 20 256` is the large site.)

#include "benchdevices.h"
#include "archive/archivereadcoverage.h"
#include "benchmemory.h"
#include "model/archivestate.h"
#include "accounts/builtinaccounts.h"
#include "dispatcher/changejournal.h"
#include "dispatcher/directoryhandler.h"
#include "dispatcher/projectdevices.h"
#include "host/serverconfiguration.h"
#include "model/archivestateholder.h"
#include "model/changeinfo.h"
#include "model/jsongraph.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "model/serversettings.h"
#include "model/channel.h"
#include "model/connectioninfo.h"
#include "model/geoobject.h"
#include "model/geoobjectsholder.h"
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
#include <QWriteLocker>

#include <QVector>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

using namespace OXTCore;
using namespace OXTServer;

namespace {

constexpr int kDefaultDevices = 1000;
constexpr int kDefaultJournalLines = 50;
constexpr int kDefaultJournalMegabytes = 300;
constexpr int kChannels = 16;
constexpr int kDefaultReadSectors = 4096;
// Set from the command line before the project is made.
int s_readSectors = kDefaultReadSectors;
constexpr int kClusters = 8;
constexpr int kSectorsPerCluster = 32;
constexpr int kRounds = 3;

COXTKVT80Model14ArchiveState *fullArchiveState(int index)
{
    auto *state = new COXTKVT80Model14ArchiveState;
    state->setSectorsCount(16384);
    state->setSectorsPerCluster(kSectorsPerCluster);
    const quint32 head = quint32(s_readSectors + index % 64);
    state->setCurrentHeadSector(head);
    for (int s = 0; s < s_readSectors; ++s)
        state->addReadedSector(quint32(s));
    for (int c = 0; c < s_readSectors / kSectorsPerCluster; ++c)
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

void installProject(int devices)
{
    createDefaults();
    COXTSystem *system = COXTSystem::createDefault();
    for (int i = 0; i < devices; ++i)
        system->deviceHolder()->insertDevice(newDevice(i));
    CServerSharedDataStorage *storage = CServerSharedDataStorage::instance();
    storage->setSystem(system);
    storage->separateArchiveStates(system);
}

double ms(qint64 ns) { return ns / 1e6; }

void printSpread(const char *what, QVector<double> values)
{
    std::sort(values.begin(), values.end());
    std::printf("  %-24s%8.2f / %.2f / %.2f ms (min / median / max)\n", what, values.first(),
                values.at(values.size() / 2), values.last());
}

// Each change as a handler makes it, applied under the write lock; what is
// timed is its line built and synced, which the change now holds the lock
// for on top of what it did before.
QVector<double> timeJournalLines(int lines, const std::function<void(int)> &change,
                                 const std::function<void(int)> &record)
{
    QVector<double> held;
    for (int i = 0; i < lines; ++i) {
        QWriteLocker locker(CServerSharedDataStorage::lock());
        change(i);
        QElapsedTimer timer;
        timer.start();
        record(i);
        held.append(ms(timer.nsecsElapsed()));
    }
    return held;
}

// The journal at the folder follows the project saved there, as after a
// start.
void followSavedProject(const QString &folder)
{
    CChangeJournal *journal = CChangeJournal::instance();
    journal->close();
    journal->open(QDir(folder).filePath(CChangeJournal::fileName()));
    const QString file = QDir(folder).filePath(QStringLiteral("ServerConfiguration"));
    SJournalSave save = journal->mark();
    saveConfiguration(file);
    save.project = CServerSharedDataStorage::instance()->system()->objectGuid();
    save.identity = CChangeJournal::savedIdentity(file);
    journal->noteSaving(save);
    journal->forgetThrough(save);
}

void benchJournal(const QString &folder, int lines)
{
    CChangeJournal *journal = CChangeJournal::instance();
    followSavedProject(folder);
    CServerSharedDataStorage *storage = CServerSharedDataStorage::instance();
    COXTServerSettings *settings = storage->serverSettings();
    QList<COXTChangeInfo *> changes;
    const QVector<double> setting = timeJournalLines(
        lines,
        [&](int i) {
            changes.append(new COXTChangeInfo(settings->objectGuid(), COXTServerSettings::ClassID,
                                              COXTServerSettings::ConfigMaxBackupsCountPropertyId, 10 + i % 5));
            applyChangeInfo(changes.last());
        },
        [&](int i) { journal->recordChanges({changes.at(i)}); });
    qDeleteAll(changes);
    QList<QUuid> added;
    QList<COXTMessage *> told;
    const QVector<double> addition = timeJournalLines(
        lines,
        [&](int i) {
            // As a manager adds it: nothing of its archive read yet.
            COXTDevice *device = OXTBench::newBenchDevice(1000000 + i, kChannels);
            device->afterDeserialize();
            added.append(device->objectGuid());
            insertDeviceWithNewArchiveState(storage->system()->deviceHolder(), storage->archiveStateHolder(), device);
            told.append(createAddDeviceMessage(objectFromJsonAs<COXTDevice>(objectToJson(device), ReadPlain)));
        },
        [&](int i) { journal->recordTold(told.at(i)); });
    qDeleteAll(told);
    told.clear();
    const QVector<double> deletion = timeJournalLines(
        lines,
        [&](int i) {
            removeDeviceWithArchiveState(storage->system(), storage->archiveStateHolder(), added.at(i));
            told.append(createDeleteDeviceMessage({added.at(i)}));
        },
        [&](int i) { journal->recordTold(told.at(i)); });
    qDeleteAll(told);
    std::printf("change journal, %d lines of each kind: the write lock a change holds longer for its line, "
                "built and synced\n",
                lines);
    printSpread("a setting changed", setting);
    printSpread("a device added", addition);
    printSpread("a device deleted", deletion);
    QElapsedTimer timer;
    timer.start();
    SJournalSave save = journal->mark();
    save.project = storage->system()->objectGuid();
    save.identity = QByteArrayLiteral("bench");
    journal->forgetThrough(save);
    std::printf("  the lines cut by a save   %8.2f ms (no lock)\n", ms(timer.nsecsElapsed()));
    journal->close();
}

struct SWellFigures
{
    QVector<double> applied;
    QVector<double> line;
    qint64 lineBytes = 0;
    qint64 directoryBytes = 0;
};

// Wells added one at a time to a directory of `wells`, each as the handler
// adds it from its message and then journals the message as told.
SWellFigures benchWells(const QString &folder, int wells, int lines)
{
    CServerSharedDataStorage *storage = CServerSharedDataStorage::instance();
    {
        QWriteLocker locker(CServerSharedDataStorage::lock());
        auto *holder = new COXTGeoObjectsHolder;
        for (int i = 0; i < wells; ++i) {
            auto *well = new COXTWell;
            well->setCode(QStringLiteral("W%1").arg(i));
            well->setName(QStringLiteral("Well %1").arg(i));
            holder->insertWell(well);
        }
        storage->system()->setGeoObjectsHolder(holder);
    }
    followSavedProject(folder);
    CChangeJournal *journal = CChangeJournal::instance();
    const QString path = QDir(folder).filePath(CChangeJournal::fileName());
    SWellFigures figures;
    const qint64 before = QFileInfo(path).size();
    for (int i = 0; i < lines; ++i) {
        auto *well = new COXTWell;
        well->setCode(QStringLiteral("A%1").arg(i));
        well->setName(QStringLiteral("Added well %1").arg(i));
        // As it arrives: decoded from the bytes the manager sent.
        const std::unique_ptr<COXTMessage> sent(createAddWellMessage(well, QUuid(), 0));
        const QByteArray command = objectToJson(sent.get());
        std::unique_ptr<COXTMessage> told(COXTMessage::decode(command));
        QWriteLocker locker(CServerSharedDataStorage::lock());
        QElapsedTimer timer;
        timer.start();
        replayDirectoryEdit(told.get());
        figures.applied.append(ms(timer.nsecsElapsed()));
        timer.restart();
        journal->recordTold(told.get(), command);
        figures.line.append(ms(timer.nsecsElapsed()));
    }
    figures.lineBytes = (QFileInfo(path).size() - before) / qMax(1, lines);
    figures.directoryBytes = objectToJson(storage->system()->geoObjectsHolder()).size();
    journal->close();
    return figures;
}

// A journal of well-formed lines, as a long stretch without a save leaves
// it, opened and applied as at a start: the time and what the process's
// memory grew by meanwhile. Its lines switch the polling of a device the
// project does not hold, so that applying them changes nothing.
void benchLargeJournal(const QString &folder, int megabytes)
{
    CServerSharedDataStorage *storage = CServerSharedDataStorage::instance();
    followSavedProject(folder);
    const QString path = QDir(folder).filePath(CChangeJournal::fileName());
    const QString file = QDir(folder).filePath(QStringLiteral("ServerConfiguration"));
    const QByteArray project = storage->system()->objectGuid().toString().toLatin1();
    quint64 sequence = CChangeJournal::instance()->lastSequence();
    CChangeJournal::instance()->close();
    {
        QFile journal(path);
        journal.open(QIODevice::WriteOnly | QIODevice::Append);
        const QByteArray tail = ",\"project\":\"" + project + "\",\"interview\":{\"active\":true,\"device\":\""
                              + QUuid::createUuid().toString().toLatin1() + "\"}}\n";
        QByteArray chunk;
        while (journal.size() < qint64(megabytes) * 1000 * 1000) {
            chunk.clear();
            for (int i = 0; i < 10000; ++i)
                chunk += "{\"seq\":" + QByteArray::number(++sequence) + tail;
            journal.write(chunk);
        }
    }
    const double sizeMb = QFileInfo(path).size() / 1e6;
    OXTBench::resetPeakResident();
    const double before = OXTBench::residentMb();
    QElapsedTimer timer;
    timer.start();
    CChangeJournal *journal = CChangeJournal::instance();
    journal->open(path);
    const double opened = ms(timer.nsecsElapsed());
    int applied = 0;
    {
        QWriteLocker locker(CServerSharedDataStorage::lock());
        applied = journal->replay(storage->system()->objectGuid(), CChangeJournal::savedIdentity(file));
    }
    std::printf("change journal of %.1f MB (%d lines): opened in %.0f ms, applied in %.0f ms more (%d changed the "
                "project); the process grew by %.1f MB at most\n",
                sizeMb, journal->count(), opened, ms(timer.nsecsElapsed()) - opened, applied,
                OXTBench::peakResidentSinceResetMb() - before);
    journal->close();
    QFile::remove(path);
}

void printWells(const QString &folder, int lines)
{
    std::printf("change journal, a well added %d times to a directory of 250 and of 20 000 wells\n", lines);
    double medians[2] = {0, 0};
    int at = 0;
    for (int wells : {250, 20000}) {
        SWellFigures figures = benchWells(folder, wells, lines);
        std::printf("  %5d wells: applied (the handler's checks and insert)\n", wells);
        printSpread("    per well", figures.applied);
        std::printf("  %5d wells: its line, built and synced\n", wells);
        printSpread("    per well", figures.line);
        std::sort(figures.applied.begin(), figures.applied.end());
        std::sort(figures.line.begin(), figures.line.end());
        medians[at++] = figures.applied.at(figures.applied.size() / 2) + figures.line.at(figures.line.size() / 2);
        std::printf("  %5d wells: %lld bytes a line, against %lld bytes of the whole directory\n", wells,
                    static_cast<long long>(figures.lineBytes), static_cast<long long>(figures.directoryBytes));
    }
    std::printf("  the median change at 20 000 wells against 250: %.2f (goal at most 1.5)\n",
                medians[1] / qMax(1e-9, medians[0]));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("OXT_DATA_DIR", dir.path().toUtf8());
    SBuiltInAccountSettings accounts;
    accounts.administratorPassword = QStringLiteral("bench");
    installBuiltInAccounts(accounts, dir.path(), 1000);
    const int deviceCount = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : kDefaultDevices;
    const int journalLines = argc > 2 ? qMax(1, QString::fromLocal8Bit(argv[2]).toInt()) : kDefaultJournalLines;
    if (argc > 3)
        s_readSectors = qMax(kSectorsPerCluster, QString::fromLocal8Bit(argv[3]).toInt());
    const int journalMegabytes = argc > 4 ? qMax(1, QString::fromLocal8Bit(argv[4]).toInt()) : kDefaultJournalMegabytes;
    installProject(deviceCount);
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
                deviceCount, s_readSectors, kClusters, kRounds);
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
    benchJournal(dir.path(), journalLines);
    printWells(dir.path(), journalLines);
    benchLargeJournal(dir.path(), journalMegabytes);
    OXTBench::printPeakResident();
    CServerSharedDataStorage::destroyInstance();
    uninstallBuiltInAccounts();
    return devices == deviceCount && states == deviceCount ? 0 : 1;
}
