// Logins that come together to the real service program, as managers behind
// one address come after a service's restart. Each part has a service of its
// own:
// - connections: 40 of the manager's server connections, with its default
//   settings, to 127.0.0.1 at once: how many are connected after 1.5 s, 5 s
//   and 30 s, when the last one was, and how often the service closed one
//   during its login;
// - raw: 100 logins at once from one address, each a bare conversation that
//   tries once: how many were answered and how many closed;
// - processes: 40 oxt-manager-peer processes at once, each logging in as
//   the administrator: how many were ready after 1.5 s and 30 s.
// A manager's login past peers that fill the slots of connections without a
// login is bench_silentpeers' figure.
//   bench_loginbursts
//   BENCH_ONLY=connections|raw|processes runs one part.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "clientconnection.h"
#include "clientconversation.h"
#include "eventwait.h"
#include "managerburst.h"
#include "serviceprocess.h"

using namespace OXTCore;
using namespace OXTTest;
using OXTClient::CClientConnection;

namespace {

constexpr int kBurst = 40;
constexpr int kRawLogins = 100;
constexpr int kWatchMs = 30000;

bool startService(CServiceProcess &service)
{
    if (service.start())
        return true;
    std::fprintf(stderr, "the service did not start:\n%s\n", qPrintable(service.log()));
    return false;
}

bool connectionsPart()
{
    CServiceProcess service;
    if (!startService(service))
        return false;
    CManagerBurst burst(service.clientsPort(), kBurst);
    const auto allIn = [&burst] { return burst.countIn(CClientConnection::Connected) == kBurst; };
    QElapsedTimer since;
    since.start();
    burst.connectAll();
    (void)waitFor(allIn, 1500);
    const int atFirst = burst.countIn(CClientConnection::Connected);
    (void)waitFor(allIn, int(qMax<qint64>(0, 5000 - since.elapsed())));
    const int atFive = burst.countIn(CClientConnection::Connected);
    const bool all = waitFor(allIn, int(qMax<qint64>(0, kWatchMs - since.elapsed())));
    const qint64 last = since.elapsed();
    const int atEnd = burst.countIn(CClientConnection::Connected);
    burst.disconnectAll();
    (void)waitFor([&burst] { return burst.countIn(CClientConnection::Disconnected) == kBurst; }, kHangMs);
    std::printf("  connections: %d server connections with the manager's default settings at once: %d connected "
                "after 1.5 s, %d after 5 s, %d after %d s%s; closed during their login %d times, %d errors told\n",
                kBurst, atFirst, atFive, atEnd, kWatchMs / 1000,
                all ? qPrintable(QStringLiteral(" (the last after %1 ms)").arg(last)) : "", burst.closesDuringLogin(),
                int(burst.errors().size()));
    std::fflush(stdout);
    return service.stop() == 0;
}

bool rawPart()
{
    CServiceProcess service;
    if (!startService(service))
        return false;
    std::vector<std::unique_ptr<CClientConversation>> logins;
    for (int i = 0; i < kRawLogins; ++i) {
        logins.push_back(std::make_unique<CClientConversation>(service.clientsPort()));
        logins.back()->login(CServiceProcess::adminLogin(), CServiceProcess::adminPassword());
    }
    const auto settled = [&](int &answered, int &closed) {
        answered = 0;
        closed = 0;
        for (const auto &login : logins) {
            if (login->countOf(3) > 0)
                ++answered;
            else if (!login->isOpen())
                ++closed;
        }
        return answered + closed == kRawLogins;
    };
    int answered = 0;
    int closed = 0;
    (void)waitFor([&] { return settled(answered, closed); }, kWatchMs);
    std::printf("  raw: %d logins at once from one address, each tried once: %d answered, %d closed, %d neither "
                "within %d s\n",
                kRawLogins, answered, closed, kRawLogins - answered - closed, kWatchMs / 1000);
    std::fflush(stdout);
    logins.clear();
    return service.stop() == 0;
}

bool processesPart()
{
    CServiceProcess service;
    if (!startService(service))
        return false;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OXT_ADMIN_PASSWORD"), CServiceProcess::adminPassword());
    std::vector<std::unique_ptr<QProcess>> peers;
    std::vector<qint64> readyAfter(kBurst, -1);
    QElapsedTimer since;
    since.start();
    for (int i = 0; i < kBurst; ++i) {
        auto peer = std::make_unique<QProcess>();
        peer->setProcessEnvironment(environment);
        QProcess *process = peer.get();
        QObject::connect(process, &QProcess::readyReadStandardOutput, [process, i, &readyAfter, &since] {
            while (process->canReadLine()) {
                if (process->readLine().trimmed() == "ready" && readyAfter[size_t(i)] < 0)
                    readyAfter[size_t(i)] = since.elapsed();
            }
        });
        peer->start(QStringLiteral(OXT_MANAGER_PEER),
                    {QStringLiteral("--port"), QString::number(service.clientsPort()), QStringLiteral("--login"),
                     CServiceProcess::adminLogin()});
        peers.push_back(std::move(peer));
    }
    const auto readyBy = [&](qint64 ms) {
        return int(std::count_if(readyAfter.cbegin(), readyAfter.cend(), [ms](qint64 at) { return at >= 0 && at <= ms; }));
    };
    (void)waitFor([&] { return readyBy(kWatchMs) == kBurst; }, kWatchMs);
    const qint64 last = *std::max_element(readyAfter.cbegin(), readyAfter.cend());
    std::printf("  processes: %d oxt-manager-peer processes at once: %d ready after 1.5 s, %d after 5 s, %d after "
                "%d s%s\n",
                kBurst, readyBy(1500), readyBy(5000), readyBy(kWatchMs), kWatchMs / 1000,
                readyBy(kWatchMs) == kBurst ? qPrintable(QStringLiteral(" (the last after %1 ms)").arg(last)) : "");
    std::fflush(stdout);
    for (auto &peer : peers) {
        peer->write("quit\n");
        if (!peer->waitForFinished(5000))
            peer->kill();
        peer->waitForFinished(5000);
    }
    return service.stop() == 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    // The connections keep their front systems there.
    QTemporaryDir appData;
    qputenv("APPDATA", appData.path().toUtf8());
    const QByteArray only = qgetenv("BENCH_ONLY");
    const auto wanted = [&only](const char *part) { return only.isEmpty() || only == part; };
    std::printf("bench_loginbursts\n");
    bool ok = true;
    if (wanted("connections"))
        ok = connectionsPart() && ok;
    if (wanted("raw"))
        ok = rawPart() && ok;
    if (wanted("processes"))
        ok = processesPart() && ok;
    return ok ? 0 : 1;
}
