// The display state of a dropped connection of 20 000 devices: how long the
// GUI thread is held by the drop when the front system is written there
// against handing it to the registry's writer, and how long until the writer
// has it on disk; then the same for the main window's save of a connection
// that stays, written on the GUI thread (as it was) against copied there and
// written by the writer. Three runs of each, min / median / max.
//
// bench_frontsystemdrop [devices] [runs] [copy | drop]
//
// With "copy", only the copy of the main window's save is timed, runs
// times, for a closer look at it. With "drop", a dropped link's front system
// of that many devices no operator touched (100 000 by the count):
// the file written and the memory the process keeps after the write, beside
// what it held before the front system was loaded.

#include "benchcputime.h"
#include "model/device.h"
#include "model/system.h"
#include "state/connectionfrontsystems.h"
#include "state/deviceicons.h"
#include "state/frontsystem.h"
#include "state/frontsystemsregistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

using namespace OXTCore;
using OXTBench::threadCpuMs;
using namespace OXTGui;

namespace {

struct SFigures
{
    std::vector<double> values;

    void add(double value) { values.push_back(value); }
    QString text() const
    {
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        if (sorted.empty())
            return QStringLiteral("-");
        return QStringLiteral("%1 / %2 / %3 ms")
            .arg(sorted.front(), 0, 'f', 1)
            .arg(sorted.at(sorted.size() / 2), 0, 'f', 1)
            .arg(sorted.back(), 0, 'f', 1);
    }
};

double elapsedMs(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// The resident set now, in MB.
double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// Each run: the front system loaded for the system, then dropped as a link
// that ends and written by the registry's writer.
int measureDrop(const COXTSystem *system, int devices, int runs)
{
    CFrontSystemsRegistry *registry = CFrontSystemsRegistry::instance();
    const QString file = CFrontSystemsRegistry::frontSystemFilePath(system->objectGuid());
    std::printf("front system of %d devices no operator touched, dropped and written, %d runs\n", devices, runs);
    for (int run = 0; run < runs; ++run) {
        const double before = residentMb();
        const QUuid link = QUuid::createUuid();
        registry->loadFrontSystem(link, system);
        const double loaded = residentMb();
        QElapsedTimer timer;
        timer.start();
        CConnectionFrontSystems().saveFrontSystem(link, true);
        registry->waitForWrites();
        const double onDisk = elapsedMs(timer);
        const double after = residentMb();
        std::printf("  resident before the load %.1f MB, loaded %.1f MB, after the write %.1f MB (%+.1f MB kept); "
                    "file %.3f MB, on disk in %.1f ms\n",
                    before, loaded, after, after - before, QFileInfo(file).size() / 1e6, onDisk);
        std::fflush(stdout);
    }
    CFrontSystemsRegistry::destroy();
    CDeviceIconsSingleton::destroy();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const int devices = arguments.size() > 1 ? arguments.at(1).toInt() : 20000;
    const int runs = arguments.size() > 2 ? arguments.at(2).toInt() : 3;
    const bool copyOnly = arguments.size() > 3 && arguments.at(3) == QLatin1String("copy");
    const bool dropOnly = arguments.size() > 3 && arguments.at(3) == QLatin1String("drop");

    QTemporaryDir appData;
    qputenv("APPDATA", QFile::encodeName(appData.path()));

    std::unique_ptr<COXTSystem> system(COXTSystem::createDefault());
    for (int i = 0; i < devices; ++i) {
        auto *device = new COXTDevice;
        device->setDeviceType(1 + i % 4);
        system->deviceHolder()->insertDevice(device);
    }
    if (dropOnly)
        return measureDrop(system.get(), devices, runs);
    const QString file = CFrontSystemsRegistry::frontSystemFilePath(system->objectGuid());

    SFigures written;
    SFigures handedOver;
    SFigures onDisk;
    SFigures keptWritten;
    SFigures keptCopied;
    SFigures keptOnDisk;
    qint64 size = 0;
    CFrontSystemsRegistry *registry = CFrontSystemsRegistry::instance();
    if (copyOnly) {
        const QUuid kept = QUuid::createUuid();
        registry->loadFrontSystem(kept, system.get());
        SFigures cpu;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer timer;
            timer.start();
            const double cpuStart = threadCpuMs();
            registry->saveFrontSystemLater(kept);
            keptCopied.add(elapsedMs(timer));
            cpu.add(threadCpuMs() - cpuStart);
            registry->waitForWrites();
        }
        CFrontSystemsRegistry::destroy();
        CDeviceIconsSingleton::destroy();
        std::printf("front system of %d devices copied for the writer (GUI thread), %d runs: %s, its CPU %s\n",
                    devices, runs, qPrintable(keptCopied.text()), qPrintable(cpu.text()));
        return 0;
    }
    for (int run = 0; run < runs; ++run) {
        // The old drop: serialised and written on the GUI thread.
        const QUuid link = QUuid::createUuid();
        registry->loadFrontSystem(link, system.get());
        QElapsedTimer timer;
        timer.start();
        registry->saveFrontSystem(link, true);
        written.add(elapsedMs(timer));
        size = QFileInfo(file).size();

        // The drop now: handed to the writer.
        const QUuid later = QUuid::createUuid();
        registry->loadFrontSystem(later, system.get());
        QFile::remove(file);
        timer.restart();
        CConnectionFrontSystems().saveFrontSystem(later, true);
        handedOver.add(elapsedMs(timer));
        registry->waitForWrites();
        onDisk.add(elapsedMs(timer));
        if (QFileInfo(file).size() != size)
            std::printf("the file written later differs in size: %lld against %lld bytes\n",
                        static_cast<long long>(QFileInfo(file).size()), static_cast<long long>(size));

        // The main window's save of a link that stays, as it was: written on
        // the GUI thread; then copied there and written by the writer.
        const QUuid kept = QUuid::createUuid();
        registry->loadFrontSystem(kept, system.get());
        timer.restart();
        registry->saveFrontSystem(kept, false);
        keptWritten.add(elapsedMs(timer));
        QFile saved(file);
        const QByteArray savedBytes = saved.open(QIODevice::ReadOnly) ? saved.readAll() : QByteArray();
        saved.close();
        QFile::remove(file);
        timer.restart();
        registry->saveFrontSystemLater(kept);
        keptCopied.add(elapsedMs(timer));
        registry->waitForWrites();
        keptOnDisk.add(elapsedMs(timer));
        QFile copied(file);
        if (!copied.open(QIODevice::ReadOnly) || copied.readAll() != savedBytes)
            std::printf("the copy's file differs from the one written on the GUI thread\n");
        registry->removeFrontSystem(kept);
    }
    CFrontSystemsRegistry::destroy();
    CDeviceIconsSingleton::destroy();

    std::printf("front system of %d devices dropped, %d runs (min / median / max), file %.1f MB\n", devices, runs,
                size / 1e6);
    std::printf("  written on the GUI thread:        %s\n", qPrintable(written.text()));
    std::printf("  handed to the writer (GUI thread): %s\n", qPrintable(handedOver.text()));
    std::printf("  until the writer has it on disk:  %s\n", qPrintable(onDisk.text()));
    std::printf("front system of %d devices saved, its link staying\n", devices);
    std::printf("  written on the GUI thread:        %s\n", qPrintable(keptWritten.text()));
    std::printf("  copied for the writer (GUI thread): %s (goal under 100 ms)\n", qPrintable(keptCopied.text()));
    std::printf("  until the writer has it on disk:  %s\n", qPrintable(keptOnDisk.text()));
    return 0;
}
