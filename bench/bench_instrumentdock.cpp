// The main window's instrument dock while a service tells it of the
// instruments of a large site, all at once: a scripted service on a thread
// of its own logs the window in to a project without devices and sends
// 20 000 instruments that connected (device candidates), each a message of
// its own, as the service does; then all of them go. For each, until the
// dock shows all of it: the GUI thread's processor time and the longest
// turn of its event loop. Min / median / max of the runs.
//
//   [xvfb-run -a env QT_QPA_PLATFORM=xcb] build/bench/bench_instrumentdock [candidates N] [runs N] [hidden]
//
// hidden closes the dock first: the rows are still kept, but no view lays
// them out.

#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <cstdio>

#include "benchmemory.h"
#include "benchservice.h"
#include "benchturns.h"
#include "benchwait.h"
#include "candidateburst.h"
#include "clientconnection.h"
#include "connectionholder.h"
#include "eventwait.h"
#include "mainwindow/mainform.h"

using OXTBench::CTurnProbe;
using OXTBench::SFigures;
using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;

namespace {

constexpr int kBoundMs = 10 * 60 * 1000;

struct SRun
{
    SFigures added;
    SFigures removed;
};

SRun runOnce(int candidates, bool hidden)
{
    SRun figures;
    OXTTest::CCandidateBurstService service;
    auto *window = new OXTGui::COXTManagerMainForm;
    window->resize(1600, 1000);
    window->show();
    if (hidden) {
        if (auto *dock = window->findChild<QDockWidget *>(QStringLiteral("dockWidgetKVT80TcpServerConnections")))
            dock->close();
    }
    CClientConnection *connection = service.connectClient();
    OXTBench::requireWait(
        OXTTest::waitFor([&] { return window->serverConnectionsCombo()->currentData().toUuid() == connection->guid(); },
                         60000),
        "the window's login to the scripted service");
    QStandardItemModel *rows = window->instrumentModel();
    CTurnProbe probe;
    QList<QUuid> guids;
    const QVector<QByteArray> added = OXTTest::CCandidateBurstService::candidateMessages(0, candidates, guids);
    const QVector<QByteArray> removed = OXTTest::CCandidateBurstService::removalMessages(guids);
    figures.added = OXTBench::measureUntil(
        probe, [&] { service.send(added); }, [&] { return rows->rowCount() >= candidates; },
        "every candidate listed", kBoundMs);
    figures.removed = OXTBench::measureUntil(
        probe, [&] { service.send(removed); }, [&] { return rows->rowCount() == 0; }, "every candidate gone",
        kBoundMs);
    window->close();
    delete window;
    CClientConnectionHolder::destroyInstance();
    return figures;
}

int benchMain(int argc, char **argv)
{
    QTemporaryDir appData;
    OXTBench::prepareManagerEnvironment(appData);
    QApplication app(argc, argv);
    const int candidates = OXTBench::argumentValue(app.arguments(), "candidates", 20000);
    const int runs = OXTBench::argumentValue(app.arguments(), "runs", 3);
    const bool hidden = app.arguments().contains(QLatin1String("hidden"));

    QVector<SRun> figures;
    for (int run = 0; run < runs; ++run)
        figures.append(runOnce(candidates, hidden));

    std::printf("the instrument dock of the main window on the %s platform, 1600 x 1000, the dock %s, %d runs; "
                "min / median / max\n",
                qPrintable(QGuiApplication::platformName()), hidden ? "closed" : "shown", runs);
    OXTBench::printScenario(qPrintable(QStringLiteral("%1 instruments connected at once:").arg(candidates)), figures,
                            &SRun::added, "", " (goal at most 100 ms)");
    OXTBench::printScenario(qPrintable(QStringLiteral("all %1 gone at once:").arg(candidates)), figures,
                            &SRun::removed, "", " (goal at most 100 ms)");
    OXTBench::printPeakResident();
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    return OXTBench::runBench([&] { return benchMain(argc, argv); });
}
