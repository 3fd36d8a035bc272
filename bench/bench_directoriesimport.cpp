// The manager's import of a directories file of wells into the real service,
// as the manager makes and sends it (one message a well, all sent at once)
// over the real connection: first into an empty project, then as many more
// into the project that holds the first. For each: the time until the
// connection's mirror has every well (the service tells every session of
// each), the time a well took in its first 250, the service's peak resident
// memory and its change journal's largest size, and whether the link held.
// Then the time a well took among the first 250 added to the full project,
// against the first 250 added to the empty one, and the same of the two
// imports whole.
//
//   [OXT_SERVICE=program] taskset -c 0,1 build/bench/bench_directoriesimport [wells] [bound in s]
//
// Goals: the import into an empty project of 20 000 wells under 2 minutes on
// two cores, the service under 150 MB, the link held, and a well among 20 000
// at most 1.5 times one among 250.

#include <QApplication>
#include <QBitArray>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include "benchmemory.h"
#include "benchservice.h"
#include "benchwait.h"
#include "clientconnection.h"
#include "connectionholder.h"
#include "mainwindow/directoriesimport.h"
#include "mirrorlocker.h"
#include "model/message.h"
#include "model/system.h"
#include "processmemory.h"

using OXTClient::CClientConnection;
using OXTClient::CMirrorLocker;

namespace {

constexpr int kFirst = 250;

QByteArray directoriesFile(int wells, int first)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Directories>\n <ObjectDirectory>\n";
    for (int i = first; i < first + wells; ++i)
        xml += "  <Well Code=\"W" + QByteArray::number(i) + "\">Well " + QByteArray::number(i) + "</Well>\n";
    return xml + " </ObjectDirectory>\n</Directories>\n";
}

struct SImport
{
    int told = 0;
    double seconds = 0;
    double firstMsPerWell = 0;
    double peakMb = 0;
    double journalMb = 0;
    bool linkHeld = true;
};

SImport importWells(CClientConnection *connection, CServiceProcess &service, int wells, int first, int boundS)
{
    SImport result;
    QByteArray text = directoriesFile(wells, first);
    QBuffer file(&text);
    file.open(QIODevice::ReadOnly);
    QBitArray groups(3);
    groups.setBit(OXTGui::DirectoriesGeoObjects);
    OXTGui::SDirectoriesImport import;
    {
        CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
        import = OXTGui::readDirectoriesFile(&file, groups, *mirror.storage()->system());
    }
    int told = 0;
    QElapsedTimer clock;
    const auto counted = QObject::connect(connection, &CClientConnection::signalDispatcherAddedWell, connection,
                                          [&] {
                                              if (++told == kFirst)
                                                  result.firstMsPerWell = clock.nsecsElapsed() / 1e6 / kFirst;
                                          });
    const auto dropped = QObject::connect(connection, &CClientConnection::signalChangedConnectionState, connection,
                                          [&] {
                                              if (connection->state() != CClientConnection::Connected)
                                                  result.linkHeld = false;
                                          });
    const QString journal = service.serviceFolder(QStringLiteral("Configurations/ServerConfigurationJournal"));
    OXTTest::resetPeak(service.processId());
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&] {
        result.journalMb = qMax(result.journalMb, QFileInfo(journal).size() / 1e6);
    });
    sample.start(200);
    clock.start();
    OXTGui::sendDirectoriesImport(connection, import);
    while (told < int(import.messages.size()) && result.linkHeld && clock.elapsed() < boundS * 1000LL) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        result.linkHeld = result.linkHeld && connection->state() == CClientConnection::Connected;
    }
    result.seconds = clock.nsecsElapsed() / 1e9;
    result.told = told;
    result.peakMb = OXTTest::statusBytes(service.processId(), "VmHWM:") / 1e6;
    QObject::disconnect(counted);
    QObject::disconnect(dropped);
    return result;
}

void printImport(const char *what, int wells, const SImport &import)
{
    std::printf("%s: %d of %d wells told in %.1f s (%.1f ms a well; the first %d: %.2f ms a well)\n", what,
                import.told, wells, import.seconds, import.seconds * 1000 / qMax(1, import.told), kFirst,
                import.firstMsPerWell);
    std::printf("  the service's peak resident memory %.1f MB (goal under 150 MB), its journal at most %.1f MB, "
                "the link %s\n",
                import.peakMb, import.journalMb, import.linkHeld ? "held" : "LOST");
    std::fflush(stdout);
}

int benchMain(int argc, char **argv)
{
    QTemporaryDir appData;
    OXTBench::prepareManagerEnvironment(appData);
    QApplication app(argc, argv);
    const int wells = argc > 1 ? qMax(kFirst, QString::fromLocal8Bit(argv[1]).toInt()) : 20000;
    const int boundS = argc > 2 ? qMax(1, QString::fromLocal8Bit(argv[2]).toInt()) : 1200;
    const QString program = qEnvironmentVariable("OXT_SERVICE");
    CServiceProcess service(program.isEmpty() ? QStringLiteral(OXT_SERVICE_BINARY) : program);
    CClientConnection *connection = OXTBench::connectToNewService(service);
    if (!connection)
        return 1;
    const SImport empty = importWells(connection, service, wells, 0, boundS);
    printImport("into an empty project", wells, empty);
    if (!empty.linkHeld || empty.told < wells) {
        std::printf("the import into the project of %d wells is not run: the first did not end\n", empty.told);
        OXTClient::CClientConnectionHolder::destroyInstance();
        service.stop();
        return 1;
    }
    const SImport full = importWells(connection, service, wells, wells, boundS);
    printImport(qPrintable(QStringLiteral("into a project of %1 wells").arg(empty.told)), wells, full);
    std::printf("a well among the first %d into %d against the first %d into none: %.2f (goal at most 1.5); "
                "a well of the second import against one of the first: %.2f\n",
                kFirst, empty.told, kFirst, full.firstMsPerWell / qMax(1e-9, empty.firstMsPerWell),
                full.seconds / qMax(1, full.told) / qMax(1e-9, empty.seconds / qMax(1, empty.told)));
    OXTBench::printPeakResident("the bench, the manager's side");
    OXTClient::CClientConnectionHolder::destroyInstance();
    service.stop();
    return empty.told == wells && full.told == wells && empty.linkHeld && full.linkHeld ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    return OXTBench::runBench([&] { return benchMain(argc, argv); });
}
