// What one long subdivision name costs the main window: a service built on
// the protocol (a scripted one) answers the login with a project of one
// subdivision whose name has 89, 4 096 or 1 048 576 characters, and the
// window of 1280 x 800, maximised as the operator has it, lists it in its
// devices tab's filter. Each case runs in a process of its own.
//
// bench_subdivisionfilter [89 | 4096 | 1048576]
//
// For each: the GUI thread's processor time from the moment the service's
// system is known until the window has laid itself out and painted, the
// window's width after it, and the resident memory before the login and
// its peak. Offscreen unless QT_QPA_PLATFORM names another platform.

#include "benchcputime.h"
#include "benchmemory.h"
#include "benchoffscreen.h"
#include "clientconnection.h"
#include "connectionholder.h"
#include "eventwait.h"
#include "mainwindow/mainform.h"
#include "mainwindow/managerstartup.h"
#include "platform/folders.h"
#include "scriptedservice.h"
#include "serviceprocess.h"
#include "subdivisionloginanswer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;

namespace {


// The events the login brought handled, with the layouts and paints they ask for.
void settle()
{
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

int runCase(int length)
{
    QTemporaryDir appData;
    qputenv("APPDATA", appData.path().toUtf8());
    CScriptedService service;
    service.setLoginAnswer(OXTTest::subdivisionLoginAnswer(OXTTest::longSubdivisionName(length)));
    {
        auto *connection = new CClientConnection;
        connection->setName(QStringLiteral("Scripted"));
        connection->setHost(QStringLiteral("127.0.0.1"));
        connection->setPort(service.port());
        connection->setLogin(CServiceProcess::adminLogin());
        connection->setPassword(CServiceProcess::adminPassword());
        connection->setAutoConnection(true);
        connection->setAskPassword(false);
        CClientConnectionHolder::instance()->addConnection(connection);
        QDir().mkpath(OXTPlatform::managerFolder(QStringLiteral("ManagerData")));
        CClientConnectionHolder::instance()->saveConnections(OXTGui::connectionsFilePath());
        CClientConnectionHolder::destroyInstance();
    }
    // Before the window's own: the time counts from the moment the system is known.
    double known = -1;
    QObject::connect(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionSystemInitialized,
                     [&known]() { known = OXTBench::threadCpuMs(); });
    QPointer<OXTGui::COXTManagerMainForm> window = new OXTGui::COXTManagerMainForm;
    window->show();
    window->setWindowState(Qt::WindowNoState);
    window->setGeometry(QRect(0, 0, 1280, 800));
    settle();
    const double before = OXTBench::residentMb();
    window->autoConnect();
    if (!OXTTest::waitFor([&known] { return known >= 0; }, 60000)) {
        std::printf("%d characters: the login did not come\n", length);
        return 1;
    }
    settle();
    const double busyMs = OXTBench::threadCpuMs() - known;
    std::printf("%d characters: GUI thread %.0f ms after the system was known; window %d px wide; resident %.1f MB "
                "before the login, peak %.1f MB\n",
                length, busyMs, window->width(), before, OXTBench::peakResidentMb());
    std::fflush(stdout);
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    OXTBench::drawOffscreenUnlessAsked();
    if (argc > 1) {
        QApplication app(argc, argv);
        return runCase(QString::fromLocal8Bit(argv[1]).toInt());
    }
    int failures = 0;
    for (const char *length : {"89", "4096", "1048576"}) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QString::fromLocal8Bit(argv[0]), {QString::fromLatin1(length)});
        if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            std::printf("%s characters: the case failed (exit %d)\n", length, child.exitCode());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
