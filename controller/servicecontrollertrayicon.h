#pragma once

#include <QPointer>
#include <QSystemTrayIcon>

#include "formabout.h"

class QAction;
class QMenu;
class QThread;
class QTimer;

namespace OXTServerController {

class CServiceStateWorker;

// The tray icon of the machine that runs the service: whether it runs, a
// balloon on every change, and a menu to start and stop it. The state is
// polled every 5 000 ms in a worker thread; the menu offers what the last
// poll allows. Only an installed unit can be started from here: without
// one, Start is disabled and a line under it says why.
class CServiceControllerTrayIcon : public QSystemTrayIcon
{
    Q_OBJECT

public:
    static constexpr int CheckStateIntervalMs = 5000;
    enum EAction { ActionAbout, ActionExit, ActionStart, ActionStop, ActionInformation, ActionCount };

    // programPath: the service program started without a unit (by default
    // OXTService beside this program).
    explicit CServiceControllerTrayIcon(QObject *parent = nullptr, const QString &programPath = QString());
    ~CServiceControllerTrayIcon() override;

    QAction *action(EAction which) const { return m_actions[which]; }
    QMenu *menu() const { return m_menu; }
    QMenu *serviceMenu() const { return m_subMenu; }
    // The disabled line that tells why Start cannot start the service.
    QAction *cannotStartNote() const { return m_cannotStart; }
    QTimer *stateTimer() const { return m_timer; }
    CFormAbout *aboutDialog() const { return m_about; }
    bool lastKnownRunning() const { return m_running; }
    bool lastKnownInstalled() const { return m_installed; }
    // True once a first state has been read.
    bool stateKnown() const { return m_known; }

    static QString actionToolTip(EAction which);
    static QString runningText();
    static QString stoppedText();
    static QString cannotStartText();

public slots:
    void slotActionAbout();
    void slotActionExit();
    void slotActionServiceStart();
    void slotActionServiceStop();
    void slotActionServiceInfo();
    void slotOpenDialogFinished(int result);
    void slotActivated(QSystemTrayIcon::ActivationReason reason);
    void slotTimerCheckStateTimeout();

signals:
    // Every state read, announced or not.
    void signalStateRead(bool installed, bool running);
    // A change of the running state, with the balloon's text.
    void signalAnnounced(const QString &text);
    // Exit has stopped the service (when it ran) and ends the program.
    void signalExiting();

private slots:
    void slotStateRead(bool installed, bool running);
    void slotStoppedForExit();

private:
    void createActions();
    void buildMenu();
    void updateServiceActions();
    void setRunningIcon(bool running);
    void requestState();

    QAction *m_actions[ActionCount] = {};
    QAction *m_cannotStart = nullptr;
    QMenu *m_menu = nullptr;
    QMenu *m_subMenu = nullptr;
    QTimer *m_timer = nullptr;
    QThread *m_thread = nullptr;
    CServiceStateWorker *m_worker = nullptr;
    QPointer<CFormAbout> m_about;
    bool m_running = false;
    bool m_installed = false;
    bool m_known = false;
    bool m_pollPending = false;
    bool m_exiting = false;
};

} // namespace OXTServerController
