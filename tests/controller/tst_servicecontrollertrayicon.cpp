// The tray controller against the real OXTService program: run in the
// foreground, or "installed" with a stand-in systemctl first on PATH that
// starts and stops the real program as systemd would.

#include "eventwait.h"
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

#include "hangbound.h"
#include "builtfolders.h"
#include "standinsystemctl.h"
#include "formabout.h"
#include "servicecontrollertrayicon.h"
#include "serviceprocess.h"

using OXTServerController::CFormAbout;
using OXTServerController::CServiceControllerTrayIcon;

namespace {

// kServiceMs bounds starting and stopping the real program, kWaitMs the tray's state reads and its
// windows. Both have the same value today, but either can be changed alone.
constexpr int kWaitMs = OXTTest::kHangMs;
constexpr int kServiceMs = OXTTest::kHangMs;

// Records its arguments; "is-active" asks the pid file the service writes,
// "start" runs the real program in the foreground mode, detached, and
// "stop" ends it with SIGTERM and waits for it.
const char kStandInSystemctl[] = R"sh(#!/bin/sh
echo "$*" >> "$OXT_TEST_SYSTEMCTL_LOG"
pidfile="$OXT_DATA_DIR/R-7092/OXTService.pid"
alive() { [ -f "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null; }
case "$1" in
  is-active) alive && exit 0; exit 3 ;;
  start) setsid "$OXT_TEST_SERVICE" -e </dev/null >/dev/null 2>&1 & exit 0 ;;
  stop) alive || exit 0
        pid="$(cat "$pidfile")"; kill -TERM "$pid"
        while kill -0 "$pid" 2>/dev/null; do sleep 0.1; done ;;
esac
exit 0
)sh";

// QImage's == fails on images of different formats, so this and shown() both convert to ARGB32
// before a comparison. A path that does not load gives a null image, which equals no drawn icon.
QImage image(const QString &path)
{
    return QImage(path).convertToFormat(QImage::Format_ARGB32);
}

// QIcon scales a larger picture down to the size asked for but never a smaller one up. So a
// comparison with image() works for picture files of at most 32 by 32 pixels.
QImage shown(const QIcon &icon)
{
    return icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// Each case builds its own tray, but all of them share the three folders and the process
// environment that initTestCase() sets up. Qt Test runs init() and cleanup() around every case, so
// a case starts with no unit installed and an empty call log.
class tst_ServiceControllerTrayIcon : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void menuAndTexts();
    void notInstalledSaysWhyItCannotStart();
    void foregroundServiceIsSeenAndItsStopAnnounced();
    void foregroundServiceIsStoppedFromTheMenu();
    void installedServiceIsStartedAndStopped();
    void timerPollsByItself();
    void exitStopsARunningService();
    void aboutOpensOnce();
    void look();

private:
    // Polls until the tray knows the state (a poll may be under way).
    bool waitForState(CServiceControllerTrayIcon &tray, bool running, int timeoutMs)
    {
        // Each check asks for a state read at once instead of waiting for the tray's own 5000 ms
        // timer. stateKnown() comes first: before the first read, a "not running" would only be a
        // starting value and would end a wait for "stopped" too early.
        return OXTTest::waitFor(
            [&]() {
                tray.slotTimerCheckStateTimeout();
                return tray.stateKnown() && tray.lastKnownRunning() == running;
            },
            timeoutMs);
    }
    QString systemctlCalls() const
    {
        QFile file(m_bin.filePath(QStringLiteral("calls")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    void install(bool on)
    {
        const QString unit = m_units.filePath(QStringLiteral("oxt-service.service"));
        if (on) {
            QFile file(unit);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[Service]\n");
        } else {
            // The result is ignored because init() calls this when there is usually no unit to
            // remove.
            QFile::remove(unit);
        }
    }
    // A foreground run on the data folder the tray looks at.
    CServiceProcess *startForeground()
    {
        // The caller owns the result and gets null when the program did not start in time. The
        // data root must be set before start() and be the folder in OXT_DATA_DIR, or the tray
        // would look for the service elsewhere.
        auto *service = new CServiceProcess;
        service->setDataRoot(m_data.path());
        if (!service->start(kServiceMs)) {
            delete service;
            return nullptr;
        }
        return service;
    }

    QTemporaryDir m_bin;
    QTemporaryDir m_units;
    QTemporaryDir m_data;
};

// All of this must be set before the first tray or service is made, since child processes inherit
// the environment as it is when they start.
void tst_ServiceControllerTrayIcon::initTestCase()
{
    // Closing the About dialog, the last open window, would otherwise ask the application to quit
    // in the middle of the run.
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY(installStandInSystemctl(m_bin.path(), kStandInSystemctl));
    // The script's "start" runs the program named here with nothing but -e, so the ports, the
    // password and the data folder can reach it only through the environment.
    qputenv("OXT_TEST_SERVICE", OXT_SERVICE_BINARY);
    qputenv("OXT_SYSTEMD_UNIT_DIR", m_units.path().toUtf8());
    qputenv("OXT_DATA_DIR", m_data.path().toUtf8());
    const quint16 clients = CServiceProcess::reservedPort();
    qputenv("OXT_CLIENTS_PORT", QByteArray::number(clients));
    qputenv("OXT_KVT80_PORT", QByteArray::number(CServiceProcess::reservedPort()));
    qputenv("OXT_ADMIN_PASSWORD", CServiceProcess::adminPassword().toUtf8());
}

// The log is removed here rather than in cleanup(), so calls made while the previous case was
// being cleaned up do not count in this one. A case that needs a unit installs it itself.
void tst_ServiceControllerTrayIcon::init()
{
    QFile::remove(m_bin.filePath(QStringLiteral("calls")));
    install(false);
}

// Qt Test calls this after a failed case too. execute() blocks until the program has ended, and
// its exit code is ignored because most cases leave no service to stop.
void tst_ServiceControllerTrayIcon::cleanup()
{
    // Nothing of a case may run on into the next.
    QProcess::execute(QStringLiteral(OXT_SERVICE_BINARY), {QStringLiteral("-t")});
}

// Everything here is checked straight after construction, without waiting for a state read. No
// translator is installed, so the texts are those in the source.
void tst_ServiceControllerTrayIcon::menuAndTexts()
{
    CServiceControllerTrayIcon tray(nullptr, QStringLiteral(OXT_SERVICE_BINARY));
    QCOMPARE(tray.toolTip(), QStringLiteral("OXT Сервер Агент 3.0"));
    QCOMPARE(tray.contextMenu(), tray.menu());
    const QList<QAction *> items = tray.menu()->actions();
    QCOMPARE(items.size(), 4);
    QCOMPARE(items.at(0)->menu(), tray.serviceMenu());
    QCOMPARE(tray.serviceMenu()->title(), QStringLiteral("OXT Server"));
    QVERIFY(items.at(1)->isSeparator());
    QCOMPARE(items.at(2)->text(), QStringLiteral("About..."));
    QCOMPARE(items.at(3)->text(), QStringLiteral("Exit"));
    const QList<QAction *> service = tray.serviceMenu()->actions();
    QCOMPARE(service.size(), 4);
    QCOMPARE(service.at(0)->text(), QStringLiteral("Start"));
    QCOMPARE(service.at(1)->text(), QStringLiteral("Stop"));
    // The note is a lasting entry of the submenu that is shown or hidden, not added and removed.
    QCOMPARE(service.at(2), tray.cannotStartNote());
    QVERIFY(!service.at(2)->isEnabled());
    QVERIFY(service.at(3)->isSeparator());
    // Information is in neither menu, as the entries checked above fill both; the action can still
    // be reached through action().
    QCOMPARE(tray.action(CServiceControllerTrayIcon::ActionInformation)->text(), QStringLiteral("Information..."));
    QCOMPARE(tray.action(CServiceControllerTrayIcon::ActionStop)->toolTip(), QStringLiteral("Stop"));
    QCOMPARE(tray.stateTimer()->interval(), 5000);
    QVERIFY(tray.stateTimer()->isActive());
}

// Stopped, and no unit installed (a service that ran in the foreground and
// stopped): nothing here can start it. Start is there but disabled, and the
// line under it says why; a trigger that still came would do nothing.
void tst_ServiceControllerTrayIcon::notInstalledSaysWhyItCannotStart()
{
    CServiceControllerTrayIcon tray(nullptr, QStringLiteral(OXT_SERVICE_BINARY));
    // The spy is made before the first state read, so the zero at the end also shows that finding
    // the service stopped at the outset is not announced.
    QSignalSpy announced(&tray, &CServiceControllerTrayIcon::signalAnnounced);
    OXT_TRY_VERIFY_WITH_TIMEOUT(tray.stateKnown(), kWaitMs);
    QVERIFY(!tray.lastKnownInstalled());
    QVERIFY(!tray.lastKnownRunning());
    QCOMPARE(shown(tray.icon()), image(QStringLiteral(":/OXTServerControllerForm/Images/hepmet_fail.png")));
    // Emitting the signal stands for the user's right click, so no system tray has to be present.
    emit tray.activated(QSystemTrayIcon::Context);
    QAction *start = tray.action(CServiceControllerTrayIcon::ActionStart);
    QVERIFY(start->isVisible());
    QVERIFY(!start->isEnabled());
    QVERIFY(!tray.action(CServiceControllerTrayIcon::ActionStop)->isVisible());
    const QString why = QStringLiteral("Cannot start: no service unit is installed (OXTService -i installs one)");
    QAction *note = tray.cannotStartNote();
    QVERIFY(note && note->isVisible() && !note->isEnabled());
    QCOMPARE(note->text(), why);
    QCOMPARE(start->toolTip(), why);
    QVERIFY(tray.serviceMenu()->actions().contains(note));
    // Installed: Start is offered again, and the note goes.
    install(true);
    // waitForState() cannot be used here: the service is stopped before and after, and only the
    // installed state changes.
    QVERIFY(OXTTest::waitFor(
        [&]() {
            tray.slotTimerCheckStateTimeout();
            return tray.lastKnownInstalled();
        },
        kWaitMs));
    emit tray.activated(QSystemTrayIcon::Context);
    QVERIFY(start->isVisible() && start->isEnabled());
    QCOMPARE(start->toolTip(), QStringLiteral("Start"));
    QVERIFY(!note->isVisible());
    install(false);
    QVERIFY(OXTTest::waitFor(
        [&]() {
            tray.slotTimerCheckStateTimeout();
            return !tray.lastKnownInstalled();
        },
        kWaitMs));
    // The slot is called directly because trigger() on a disabled QAction does nothing and would
    // never get this far.
    tray.slotActionServiceStart();
    QTest::qWait(1000);
    // Together with the wait above, a service started by mistake has about two seconds to show up.
    // This wait has to time out for the case to pass.
    QVERIFY(!waitForState(tray, true, 1000));
    QVERIFY(!systemctlCalls().contains(QStringLiteral("start")));
    QVERIFY(!QFile::exists(m_data.filePath(QStringLiteral("R-7092/OXTService.pid"))));
    QCOMPARE(announced.count(), 0);
}

void tst_ServiceControllerTrayIcon::foregroundServiceIsSeenAndItsStopAnnounced()
{
    CServiceControllerTrayIcon tray(nullptr, QStringLiteral(OXT_SERVICE_BINARY));
    OXT_TRY_VERIFY_WITH_TIMEOUT(tray.stateKnown(), kWaitMs);
    QSignalSpy announced(&tray, &CServiceControllerTrayIcon::signalAnnounced);
    QScopedPointer<CServiceProcess> service(startForeground());
    QVERIFY(service);
    QVERIFY(waitForState(tray, true, kWaitMs));
    // waitForState() may have read the state many times by now. A count of one shows that a change
    // is announced, not each read.
    QCOMPARE(announced.count(), 1);
    QCOMPARE(announced.first().first().toString(), QStringLiteral("OXT Server is running now."));
    QCOMPARE(shown(tray.icon()), image(QStringLiteral(":/OXTServerControllerForm/Images/hepmet_ok.png")));
    // Not installed, run by hand: it is running, so Stop is offered.
    emit tray.activated(QSystemTrayIcon::Context);
    QVERIFY(tray.action(CServiceControllerTrayIcon::ActionStop)->isVisible());
    QVERIFY(!tray.action(CServiceControllerTrayIcon::ActionStart)->isVisible());
    // The service stops by itself.
    QCOMPARE(service->stop(), 0);
    // The tray had no part in this stop and learns of it only by reading the state.
    QVERIFY(waitForState(tray, false, kWaitMs));
    QCOMPARE(announced.count(), 2);
    QCOMPARE(announced.last().first().toString(), QStringLiteral("OXT Server is stopped."));
    QCOMPARE(shown(tray.icon()), image(QStringLiteral(":/OXTServerControllerForm/Images/hepmet_fail.png")));
}

// A service run in the foreground (tools/first-look.sh runs it so) is not
// installed; the menu offers Stop for it, not a Start that would do nothing,
// and Stop ends it.
void tst_ServiceControllerTrayIcon::foregroundServiceIsStoppedFromTheMenu()
{
    CServiceControllerTrayIcon tray(nullptr, QStringLiteral(OXT_SERVICE_BINARY));
    OXT_TRY_VERIFY_WITH_TIMEOUT(tray.stateKnown(), kWaitMs);
    QAction *start = tray.action(CServiceControllerTrayIcon::ActionStart);
    QAction *stop = tray.action(CServiceControllerTrayIcon::ActionStop);
    QVERIFY(start->isVisible());
    QScopedPointer<CServiceProcess> service(startForeground());
    QVERIFY(service);
    QVERIFY(waitForState(tray, true, kWaitMs));
    QVERIFY(!tray.lastKnownInstalled());
    emit tray.activated(QSystemTrayIcon::Context);
    QVERIFY(stop->isVisible());
    QVERIFY(!start->isVisible());
    // Made after the tray has seen the service running, so the stop is the only announcement
    // counted: one here, against two in the case before.
    QSignalSpy announced(&tray, &CServiceControllerTrayIcon::signalAnnounced);
    stop->trigger();
    // The process itself is waited for, not just the tray's view of it. NormalExit rules out death
    // by a signal, so the program must have handled the request and returned 0.
    QVERIFY(service->process().waitForFinished(kServiceMs));
    QCOMPARE(service->process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(service->process().exitCode(), 0);
    QVERIFY(waitForState(tray, false, kWaitMs));
    QCOMPARE(announced.count(), 1);
    QCOMPARE(announced.first().first().toString(), QStringLiteral("OXT Server is stopped."));
    // With no unit installed, the stop must reach the service without going through systemctl.
    QVERIFY(!systemctlCalls().contains(QStringLiteral("stop")));
    emit tray.activated(QSystemTrayIcon::Context);
    QVERIFY(start->isVisible());
    QVERIFY(!stop->isVisible());
    // Stopped and without a unit: Start cannot start it again, and says so.
    QVERIFY(!start->isEnabled());
    QVERIFY(tray.cannotStartNote()->isVisible());
}

void tst_ServiceControllerTrayIcon::installedServiceIsStartedAndStopped()
{
    install(true);
    CServiceControllerTrayIcon tray(nullptr, QStringLiteral(OXT_SERVICE_BINARY));
    OXT_TRY_VERIFY_WITH_TIMEOUT(tray.stateKnown(), kWaitMs);
    QVERIFY(tray.lastKnownInstalled());
    QVERIFY(!tray.lastKnownRunning());
    QSignalSpy announced(&tray, &CServiceControllerTrayIcon::signalAnnounced);
    emit tray.activated(QSystemTrayIcon::Context);
    QVERIFY(tray.action(CServiceControllerTrayIcon::ActionStart)->isVisible());
    tray.action(CServiceControllerTrayIcon::ActionStart)->trigger();
    // The script's "start" puts the program in the background and exits 0 at once. The tray can
    // see it running only later, when the pid file names a live process and "is-active" exits 0
    // instead of 3.
    QVERIFY(waitForState(tray, true, kServiceMs));
    QVERIFY(systemctlCalls().contains(QStringLiteral("start oxt-service")));
    QCOMPARE(announced.count(), 1);
    emit tray.activated(QSystemTrayIcon::Context);
    QVERIFY(tray.action(CServiceControllerTrayIcon::ActionStop)->isVisible());
    QVERIFY(!tray.action(CServiceControllerTrayIcon::ActionStart)->isVisible());

    tray.action(CServiceControllerTrayIcon::ActionStop)->trigger();
    QVERIFY(waitForState(tray, false, kServiceMs));
    QVERIFY(systemctlCalls().contains(QStringLiteral("stop oxt-service")));
    QCOMPARE(announced.count(), 2);
    QCOMPARE(announced.last().first().toString(), QStringLiteral("OXT Server is stopped."));
    // The script never deletes the pid file, so its absence shows that the program removed it on
    // its way out.
    QVERIFY(!QFile::exists(m_data.filePath(QStringLiteral("R-7092/OXTService.pid"))));
}

void tst_ServiceControllerTrayIcon::timerPollsByItself()
{
    CServiceControllerTrayIcon tray(nullptr, QStringLiteral(OXT_SERVICE_BINARY));
    OXT_TRY_VERIFY_WITH_TIMEOUT(tray.stateKnown(), kWaitMs);
    // Made after the first read, and nothing here calls the slot, so the next read can come only
    // from the timer. The wait allows one full interval plus the usual margin.
    QSignalSpy reads(&tray, &CServiceControllerTrayIcon::signalStateRead);
    QVERIFY(reads.wait(CServiceControllerTrayIcon::CheckStateIntervalMs + OXTTest::kHangMs));
}

void tst_ServiceControllerTrayIcon::exitStopsARunningService()
{
    QScopedPointer<CServiceProcess> service(startForeground());
    QVERIFY(service);
    CServiceControllerTrayIcon tray(nullptr, QStringLiteral(OXT_SERVICE_BINARY));
    QVERIFY(waitForState(tray, true, kWaitMs));
    // wait() counts only signals that arrive after it begins, so signalExiting has to come from
    // the event loop and not from inside trigger().
    QSignalSpy exiting(&tray, &CServiceControllerTrayIcon::signalExiting);
    tray.action(CServiceControllerTrayIcon::ActionExit)->trigger();
    // Stopping the service takes a while, and Start must not be usable in the meantime.
    QVERIFY(!tray.action(CServiceControllerTrayIcon::ActionStart)->isEnabled());
    QVERIFY(exiting.wait(kServiceMs));
    // The event loop above may already have noticed the end of the process, and waitForFinished()
    // returns false for one that is no longer running. So the state is asked first.
    QVERIFY(service->process().state() == QProcess::NotRunning || service->process().waitForFinished(kWaitMs));
    QCOMPARE(service->process().exitCode(), 0);
}

void tst_ServiceControllerTrayIcon::aboutOpensOnce()
{
    CServiceControllerTrayIcon tray(nullptr, QStringLiteral(OXT_SERVICE_BINARY));
    tray.action(CServiceControllerTrayIcon::ActionAbout)->trigger();
    // A QPointer turns null when the dialog is deleted, which is how the deletion is seen below.
    QPointer<CFormAbout> about = tray.aboutDialog();
    QVERIFY(about && about->isVisible());
    QCOMPARE(about->windowTitle(), QStringLiteral("About"));
    // The window manager shows the program's helmet on it.
    QCOMPARE(about->windowIcon().pixmap(16, 16).toImage(),
             QIcon(QStringLiteral(":/OXTServerControllerForm/Images/hepmet_ok.png")).pixmap(16, 16).toImage());
    // Two empty icons would have passed the comparison above, so the icon must also be shown to
    // exist.
    QVERIFY(!about->windowIcon().isNull());
    QCOMPARE(about->findChild<QLabel *>(QStringLiteral("labelName"))->text(), QStringLiteral("OXT Сервер Агент"));
    QVERIFY(about->findChild<QLabel *>(QStringLiteral("labelName"))->font().bold());
    QVERIFY(about->findChild<QLabel *>(QStringLiteral("labelDescription"))->text().startsWith(
        QStringLiteral("Приложение отвечающее за управление")));
    QCOMPARE(about->width(), 400);
    // Equal limits mean a fixed height, whatever its value, which depends on the fonts.
    QCOMPARE(about->minimumHeight(), about->maximumHeight());
    tray.action(CServiceControllerTrayIcon::ActionAbout)->trigger();
    QCOMPARE(tray.aboutDialog(), about.data());
    const QWidgetList windows = QApplication::topLevelWidgets();
    QCOMPARE(std::count_if(windows.begin(), windows.end(),
                           [](QWidget *w) { return qobject_cast<CFormAbout *>(w) != nullptr && w->isVisible(); }),
             1);
    QTest::mouseClick(about->findChild<QPushButton *>(QStringLiteral("pushButtonClose")), Qt::LeftButton);
    // The tray lets go of the dialog at once, while the object itself may be deleted later from
    // the event loop; hence the wait on the next check.
    QVERIFY(!tray.aboutDialog());
    OXT_TRY_VERIFY_WITH_TIMEOUT(about.isNull(), kWaitMs);
    // The program goes on: a new About opens.
    tray.action(CServiceControllerTrayIcon::ActionAbout)->trigger();
    QVERIFY(tray.aboutDialog());
}

// Not a check: with OXT_SCREENSHOT_DIR set (under Xvfb), the service's
// submenu of a service stopped without a unit, as the tray opens it
// (OXT_BINARY_DIR=build: in Russian).
void tst_ServiceControllerTrayIcon::look()
{
    const QString folder = qEnvironmentVariable("OXT_SCREENSHOT_DIR");
    if (folder.isEmpty())
        QSKIP("OXT_SCREENSHOT_DIR is not set");
    // Installed before the tray is built, since a text fetched by tr() stays in the language it
    // was fetched in. It must outlive the tray's use of it and is removed at the end.
    QTranslator russian;
    if (!qEnvironmentVariableIsEmpty("OXT_BINARY_DIR")) {
        QVERIFY(russian.load(QStringLiteral("oxtservercontroller_ru"), OXTTest::builtTranslationsFolder()));
        QCoreApplication::installTranslator(&russian);
    }
    CServiceControllerTrayIcon tray(nullptr, QStringLiteral(OXT_SERVICE_BINARY));
    OXT_TRY_VERIFY_WITH_TIMEOUT(tray.stateKnown(), kWaitMs);
    emit tray.activated(QSystemTrayIcon::Context);
    // popup() returns at once, where exec() would block until the menu closed and leave no chance
    // to take the picture.
    tray.menu()->popup(QPoint(40, 40));
    QVERIFY(QTest::qWaitForWindowExposed(tray.menu(), kWaitMs));
    tray.serviceMenu()->popup(tray.menu()->geometry().topRight());
    QVERIFY(QTest::qWaitForWindowExposed(tray.serviceMenu(), kWaitMs));
    // save() returns false when the folder does not exist, which fails the case: the folder is not
    // created here.
    QVERIFY(tray.menu()->grab().save(folder + QStringLiteral("/tray-menu.png")));
    QVERIFY(tray.serviceMenu()->grab().save(folder + QStringLiteral("/tray-service-menu.png")));
    tray.serviceMenu()->hide();
    tray.menu()->hide();
    QCoreApplication::removeTranslator(&russian);
}

// Menus and dialogs need a QApplication, which QTEST_MAIN creates when Qt Widgets is in use.
QTEST_MAIN(tst_ServiceControllerTrayIcon)
#include "tst_servicecontrollertrayicon.moc"
