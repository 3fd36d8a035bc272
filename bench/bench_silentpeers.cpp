// How long a manager's login takes while peers keep the clients port's
// slots for connections without a login full: they connect from a few
// loopback addresses, send nothing and connect again as soon as they are
// closed. The real service program, on loopback.
//
//   bench_silentpeers [peers] [addresses] [logins]
//
// Defaults: 1 000 peers from 5 addresses, 10 logins one after the other,
// each on a connection of its own. It prints, for each login, the time to
// the connection and to the login's answer, then min / median / max of
// both, and the peers' connections a second meanwhile. The service program
// is taken from OXT_SERVICE (or ../bin/OXTService next to this program).

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTcpSocket>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <sys/resource.h>

#include "clientconversation.h"
#include "eventwait.h"
#include "serviceprocess.h"
#include "silentpeers.h"

using namespace OXTTest;

namespace {

int argument(const QStringList &arguments, int index, int fallback)
{
    bool ok = false;
    const int value = arguments.value(index).toInt(&ok);
    return ok && value > 0 ? value : fallback;
}

void raiseFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

QString spread(std::vector<qint64> values)
{
    if (values.empty())
        return QStringLiteral("-");
    std::sort(values.begin(), values.end());
    return QStringLiteral("%1 / %2 / %3 ms").arg(values.front()).arg(values.at(values.size() / 2)).arg(values.back());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    raiseFileLimit();
    const QStringList arguments = app.arguments();
    const int peerCount = argument(arguments, 1, 1000);
    const int addressCount = argument(arguments, 2, 5);
    const int logins = argument(arguments, 3, 10);
    QString program = qEnvironmentVariable("OXT_SERVICE");
    if (program.isEmpty())
        program = QDir(app.applicationDirPath()).filePath(QStringLiteral("../bin/OXTService"));
    CServiceProcess service(QDir::cleanPath(program));
    if (!service.start()) {
        std::printf("the service did not start:\n%s\n", qPrintable(service.log()));
        return 2;
    }
    const QString run = QStringLiteral("127.%1.%2.")
                            .arg(QRandomGenerator::global()->bounded(1, 255))
                            .arg(QRandomGenerator::global()->bounded(1, 255));
    QStringList addresses;
    for (int i = 1; i <= addressCount; ++i)
        addresses.append(run + QString::number(i));
    CSilentPeers peers(addresses, peerCount, service.clientsPort());
    // The slots are full and the peers keep coming.
    if (!OXTTest::waitFor([&] { return peers.connects >= 4 * peerCount; }, 120000)) {
        std::printf("the peers connected only %lld times\n", peers.connects);
        return 2;
    }
    std::vector<qint64> connectedAfter;
    std::vector<qint64> answeredAfter;
    int unanswered = 0;
    QElapsedTimer whole;
    whole.start();
    const qint64 connectsBefore = peers.connects;
    for (int i = 0; i < logins; ++i) {
        QElapsedTimer took;
        took.start();
        CClientConversation manager(service.clientsPort());
        const qint64 connected = took.elapsed();
        manager.login(CServiceProcess::adminLogin(), CServiceProcess::adminPassword());
        const bool answered = manager.isConnected() && manager.waitFor(3, 30000);
        const qint64 elapsed = took.elapsed();
        std::printf("login %d: connected after %lld ms, %s after %lld ms\n", i + 1, connected,
                    answered ? "answered" : "not answered", elapsed);
        if (!answered) {
            ++unanswered;
            continue;
        }
        connectedAfter.push_back(connected);
        answeredAfter.push_back(elapsed);
    }
    const double seconds = qMax<qint64>(1, whole.elapsed()) / 1000.0;
    std::printf("%d peers from %d addresses: %d of %d logins answered; connected after %s, answered after %s; the "
                "peers connected %.0f times a second meanwhile\n",
                peerCount, addressCount, logins - unanswered, logins, qPrintable(spread(connectedAfter)),
                qPrintable(spread(answeredAfter)), (peers.connects - connectsBefore) / seconds);
    peers.stop();
    return service.stop() == 0 && unanswered == 0 ? 0 : 1;
}
