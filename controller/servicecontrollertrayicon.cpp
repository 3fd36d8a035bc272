/*
 * Shows in the tray whether the service runs and hands the user's commands to a worker that lives
 * in a thread of its own. Requests go out as queued calls by slot name and answers come back as
 * signals, so the GUI thread does not wait for the service while the icon is in use. The timer and
 * the opening of the menu both ask for a state; slotStateRead stores the answer, and icon, menu
 * and balloon follow from the stored flags. Exit takes the same road: the worker stops the service
 * first, and its answer ends the program.
 */
#include "servicecontrollertrayicon.h"

#include <QAction>
#include <QCoreApplication>
#include <QIcon>
#include <QMenu>
#include <QThread>
#include <QTimer>

#include "formabout.h"
#include "servicestateworker.h"

// The tray images live in this static library.
static void initTrayResources()
{
    // Q_INIT_RESOURCE declares a function and cannot be used inside a namespace, so this helper
    // stands outside OXTServerController.
    Q_INIT_RESOURCE(servercontroller);
}

namespace OXTServerController {

namespace {

// The text stays untranslated here; createActions looks it up in the context "Actions", which has
// to match the one in QT_TRANSLATE_NOOP.
struct SActionText
{
    const char *text;
    void (CServiceControllerTrayIcon::*slot)();
};

// Indexed by EAction, so the rows must keep the order of that enum: row 2 is ActionStart and has
// to hold "Start" with its slot.
const SActionText kActions[CServiceControllerTrayIcon::ActionCount] = {
    {QT_TRANSLATE_NOOP("Actions", "About..."), &CServiceControllerTrayIcon::slotActionAbout},
    {QT_TRANSLATE_NOOP("Actions", "Exit"), &CServiceControllerTrayIcon::slotActionExit},
    {QT_TRANSLATE_NOOP("Actions", "Start"), &CServiceControllerTrayIcon::slotActionServiceStart},
    {QT_TRANSLATE_NOOP("Actions", "Stop"), &CServiceControllerTrayIcon::slotActionServiceStop},
    {QT_TRANSLATE_NOOP("Actions", "Information..."), &CServiceControllerTrayIcon::slotActionServiceInfo},
};

const char kOkImage[] = ":/OXTServerControllerForm/Images/hepmet_ok.png";
const char kFailImage[] = ":/OXTServerControllerForm/Images/hepmet_fail.png";
const int kBalloonMs = 10000;

} // namespace

CServiceControllerTrayIcon::CServiceControllerTrayIcon(QObject *parent, const QString &programPath)
    : QSystemTrayIcon(parent)
    , m_thread(new QThread)
    , m_worker(new CServiceStateWorker(programPath))
{
    initTrayResources();
    // A QObject with a parent cannot change threads, so the worker is created without one.
    m_worker->moveToThread(m_thread);
    // The worker is deleted in its own thread once that ends, which is why the destructor does not
    // delete it.
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &CServiceStateWorker::stateRead, this, &CServiceControllerTrayIcon::slotStateRead);
    connect(m_worker, &CServiceStateWorker::stoppedForExit, this, &CServiceControllerTrayIcon::slotStoppedForExit);
    m_thread->start();

    createActions();
    buildMenu();
    setToolTip(QStringLiteral("OXT Сервер Агент") + QStringLiteral(" ") + QStringLiteral("3.0"));

    m_timer = new QTimer;
    m_timer->setInterval(CheckStateIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &CServiceControllerTrayIcon::slotTimerCheckStateTimeout);
    m_timer->start();

    // Until the first state is read the icon says "not running"; that first
    // state is shown without a balloon.
    setRunningIcon(false);
    updateServiceActions();
    // Asks at once; otherwise the first state would come 5 s later, with the timer.
    requestState();
    connect(this, &QSystemTrayIcon::activated, this, &CServiceControllerTrayIcon::slotActivated);
}

CServiceControllerTrayIcon::~CServiceControllerTrayIcon()
{
    // quit() takes effect after the slot the worker is in returns, so wait() can last as long as a
    // running stop. Deleting a QThread that still runs would end the program with a fatal error,
    // hence this order.
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
    // Null here when the dialog was closed before. The menus have no parent and setContextMenu
    // takes no ownership, so they are deleted by hand; the actions go with this object as its
    // children.
    delete m_about;
    delete m_subMenu;
    delete m_menu;
    delete m_timer;
}

QString CServiceControllerTrayIcon::actionToolTip(EAction which)
{
    switch (which) {
    case ActionAbout:
        return tr("About", "CServiceControllerTrayIcon");
    case ActionExit:
        return tr("Exit", "CServiceControllerTrayIcon");
    case ActionStart:
        return tr("Start", "CServiceControllerTrayIcon");
    case ActionStop:
        return tr("Stop", "CServiceControllerTrayIcon");
    default:
        return tr("Information", "CServiceControllerTrayIcon");
    }
}

void CServiceControllerTrayIcon::createActions()
{
    for (int i = 0; i < ActionCount; ++i) {
        auto *action = new QAction(QCoreApplication::translate("Actions", kActions[i].text), this);
        action->setToolTip(actionToolTip(EAction(i)));
        connect(action, &QAction::triggered, this, kActions[i].slot);
        m_actions[i] = action;
    }
    m_cannotStart = new QAction(cannotStartText(), this);
    m_cannotStart->setEnabled(false);
    m_cannotStart->setVisible(false);
}

void CServiceControllerTrayIcon::buildMenu()
{
    m_menu = new QMenu;
    m_subMenu = new QMenu(tr("OXT Server"));
    m_subMenu->addAction(m_actions[ActionStart]);
    m_subMenu->addAction(m_actions[ActionStop]);
    m_subMenu->addAction(m_cannotStart);
    m_subMenu->addSeparator();
    m_menu->addMenu(m_subMenu);
    m_menu->addSeparator();
    m_menu->addAction(m_actions[ActionAbout]);
    m_menu->addAction(m_actions[ActionExit]);
    setContextMenu(m_menu);
}

QString CServiceControllerTrayIcon::runningText()
{
    return tr("OXT Server is running now.", "CServiceControllerTrayIcon");
}

QString CServiceControllerTrayIcon::stoppedText()
{
    return tr("OXT Server is stopped.", "CServiceControllerTrayIcon");
}

QString CServiceControllerTrayIcon::cannotStartText()
{
    return tr("Cannot start: no service unit is installed (OXTService -i installs one)",
              "CServiceControllerTrayIcon");
}

void CServiceControllerTrayIcon::setRunningIcon(bool running)
{
    setIcon(QIcon(QLatin1String(running ? kOkImage : kFailImage)));
}

// One poll at a time: a slow systemctl must not pile requests up.
void CServiceControllerTrayIcon::requestState()
{
    if (m_pollPending || m_exiting)
        return;
    m_pollPending = true;
    // The slot is found by name at run time: a renamed worker slot would still compile here but no
    // longer be called.
    QMetaObject::invokeMethod(m_worker, "poll", Qt::QueuedConnection);
}

void CServiceControllerTrayIcon::slotTimerCheckStateTimeout()
{
    requestState();
}

// Runs in the GUI thread, where this object lives. With m_running false at the start, a first
// answer "running" changes the icon without a balloon; a second "running" changes nothing; a
// following "not running" changes the icon, shows the balloon and emits signalAnnounced.
void CServiceControllerTrayIcon::slotStateRead(bool installed, bool running)
{
    m_pollPending = false;
    m_installed = installed;
    const bool first = !m_known;
    m_known = true;
    const bool changed = running != m_running;
    m_running = running;
    updateServiceActions();
    // Emitted after the flags and the menu are up to date, so a receiver that asks
    // lastKnownRunning() or an action sees the new state.
    emit signalStateRead(installed, running);
    if (!changed && !first)
        return;
    setRunningIcon(running);
    if (first)
        return;
    const QString text = running ? runningText() : stoppedText();
    showMessage(tr("Information", "MessageBox"), text, QSystemTrayIcon::Information, kBalloonMs);
    emit signalAnnounced(text);
}

// Exactly one of Start and Stop is offered: Stop for a running service,
// installed or run in the foreground (its pid file names the process to
// stop, as Exit does), Start for one that is not running. A service without
// a unit (one that ran in the foreground and stopped) cannot be started from
// here: Start is disabled and the note says why, rather than a Start that
// does nothing.
void CServiceControllerTrayIcon::updateServiceActions()
{
    m_actions[ActionStop]->setVisible(m_running);
    m_actions[ActionStart]->setVisible(!m_running);
    // Exit has disabled the actions; a state that arrives late must not enable Start again.
    if (m_exiting)
        return;
    // Before the first answer m_installed is false merely because nothing has been read, so
    // m_known keeps the note hidden until then.
    const bool cannotStart = m_known && !m_running && !m_installed;
    m_actions[ActionStart]->setEnabled(!cannotStart);
    m_actions[ActionStart]->setToolTip(cannotStart ? cannotStartText() : actionToolTip(ActionStart));
    m_cannotStart->setVisible(cannotStart);
}

void CServiceControllerTrayIcon::slotActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason != QSystemTrayIcon::Context)
        return;
    updateServiceActions();
    // The menu follows the fresh state when it comes while the menu is open.
    requestState();
}

void CServiceControllerTrayIcon::slotActionServiceStart()
{
    // The flags may be older than the service's real state, so the worker asks again before it
    // starts anything. It ends with a poll, and the menu changes when that answer arrives.
    if (m_installed && !m_running && !m_exiting)
        QMetaObject::invokeMethod(m_worker, "startService", Qt::QueuedConnection);
}

void CServiceControllerTrayIcon::slotActionServiceStop()
{
    if (m_running && !m_exiting)
        QMetaObject::invokeMethod(m_worker, "stopService", Qt::QueuedConnection);
}

void CServiceControllerTrayIcon::slotActionServiceInfo()
{
}

void CServiceControllerTrayIcon::slotActionExit()
{
    if (m_exiting)
        return;
    // Not reset anywhere: from here on polls, starts and stops are refused while the queued
    // stopForExit waits for its turn in the worker.
    m_exiting = true;
    m_timer->stop();
    for (QAction *action : m_actions)
        action->setEnabled(false);
    QMetaObject::invokeMethod(m_worker, "stopForExit", Qt::QueuedConnection);
}

void CServiceControllerTrayIcon::slotStoppedForExit()
{
    emit signalExiting();
    QCoreApplication::exit(0);
}

void CServiceControllerTrayIcon::slotActionAbout()
{
    if (m_about) {
        // Setting a window state that is already set does nothing, so WindowActive is cleared
        // first and then set to bring the open dialog forward.
        m_about->setWindowState(m_about->windowState() & ~Qt::WindowActive);
        m_about->setWindowState(m_about->windowState() | Qt::WindowActive);
        return;
    }
    m_about = new CFormAbout(QStringLiteral("OXT Сервер Агент"),
                             QStringLiteral("Приложение отвечающее за управление и конфигурирование работы OXT "
                                            "Сервер. Приложение является частью OXT Системы"),
                             nullptr, Qt::WindowCloseButtonHint);
    // A window of its own, without a parent to take the icon from: the
    // program's helmet, as the tray shows it while the service runs.
    m_about->setWindowIcon(QIcon(QLatin1String(kOkImage)));
    connect(m_about, &QDialog::finished, this, &CServiceControllerTrayIcon::slotOpenDialogFinished);
    m_about->show();
}

void CServiceControllerTrayIcon::slotOpenDialogFinished(int result)
{
    Q_UNUSED(result)
    if (sender() != m_about)
        return;
    // The dialog is still emitting finished, so it cannot be deleted on the spot. Clearing the
    // pointer at once lets the next About create a new one.
    m_about->deleteLater();
    m_about = nullptr;
}

} // namespace OXTServerController
