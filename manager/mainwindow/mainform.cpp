/*
 * Builds the manager's main window, passes incoming signals to the parts that own the work, and
 * takes the window down in a fixed order. The constructor lays out the widgets, creates the parts
 * around them, restores the settings and loads the connections, and only then subscribes to the
 * connection holder. Closing has two stages: closeEvent saves the window settings while the
 * widgets still exist, then the destructor removes the child windows, frees the thread collector
 * and saves the connections. A chosen start window does not wait for closing but goes to the
 * settings file at once.
 */
#include "mainform.h"

#include "video/threadcollector.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QFontDatabase>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QThread>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>

#include "connectionholder.h"
#include "mainformui.h"
#include "managerstartup.h"
#include "admin/connectionstree.h"
#include "devices/deviceconnectionswidget.h"
#include "admin/adminwindows.h"
#include "archive/archivetabwidget.h"
#include "archive/formarchive.h"
#include "video/formvideoarchive.h"
#include "video/formvideopanel.h"
#include "map/graphicswidget.h"
#include "trends/formsingletrends.h"
#include "trends/formtrends.h"
#include "state/frontsystemsregistry.h"
#include "trends/trendstabwidget.h"
#include "widgets/managerdialog.h"
#include "widgets/popupnotification.h"
#include "widgets/screenfit.h"

namespace OXTGui {

using OXTClient::CClientConnectionHolder;

namespace {

// 24 h * 60 min * 60 s * 1000 ms = 86400000, one day; it fits the int that the timer takes (at
// most 2147483647).
constexpr int kFormUpdateIntervalMs = 86400000;

} // namespace

COXTManagerMainForm::COXTManagerMainForm(QWidget *parent)
    : QMainWindow(parent)
    , ui(new SMainFormUi)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowState(Qt::WindowMaximized);

    // The parts are handed ui or widget pointers read from it, so setupUi has to run before them,
    // and loadSettings after them.
    m_actionsPart = new CMainFormActions(this, ui);
    m_tabs = new CMainFormTabs(this, ui);
    m_connectionsDock = new CMainFormConnectionsDock(this, ui->treeViewServerConnections);
    m_instrumentDock = new CMainFormInstrumentDock(this, ui->comboBoxServerConnections,
                                                   ui->treeViewKVT80TcpServerConnections,
                                                   ui->dockWidgetKVT80TcpServerConnections);
    // This replaces the whole option set, so Qt's default animated docks are switched off and only
    // tabbing is left.
    setDockOptions(QMainWindow::AllowTabbedDocks);

    // Added before the connect below: the first item of an empty combo box becomes current at
    // once, and that change from -1 to 0 must not reach the slot during building. Its null id
    // marks it as no connection.
    ui->comboBoxServerConnections->addItem(QObject::tr("No available server connections", "stdafx"),
                                           QVariant::fromValue(QUuid()));
    connect(ui->comboBoxServerConnections, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &COXTManagerMainForm::slotComboBoxServerConnectionsIndexChanged);

    // The three restored flags keep their false defaults until this call, so the column fitting
    // that reads them comes after it.
    loadSettings();
    // Its normal size, for when it is restored, within a smaller screen too.
    fitWindowToScreen(this);
    m_connectionsDock->loadConnections();
    if (!m_connectionsHeaderRestored)
        m_connectionsDock->fitColumns();
    // A serial number or address that comes later widens its column and
    // the dock, whatever was restored: no text of the dock is cut.
    m_instrumentDock->fitColumns(m_windowStateRestored, m_instrumentHeaderRestored);
    // The lambda captures this, not the flags, so each insertion reads their current values.
    // Changing the text of an existing row does not come through here.
    connect(m_instrumentDock->model(), &QStandardItemModel::rowsInserted, this,
            [this]() { m_instrumentDock->fitColumns(m_windowStateRestored, m_instrumentHeaderRestored); });
    // Connected after the connections are loaded, so signals emitted straight from that loading do
    // not run this window's slots.
    connectHolderSignals();
    startUpdateCheck();
    addApplicationFonts();
    createTimers();
    // Takes the collector pointer by value, so createTimers must already have created it; earlier,
    // this would pass null.
    m_uploads = new CMainFormUploads(this, m_threadCollector);
    m_popUp = new CPopUpNotification(this);
}

COXTManagerMainForm::~COXTManagerMainForm()
{
    // The modeless windows still open go first: the video panel hands its
    // stream threads over as it closes. An open archive tab keeps its layout.
    if (m_archiveTab) {
        m_archiveTab->saveSettings();
        delete m_archiveTab;
        m_archiveTab = nullptr;
    }
    // The archive window is closed as the operator closes it, so that it
    // writes its settings (the productivity thresholds among them), and then
    // deleted; its end no longer reaches this window's slots.
    if (QDialog *archive = m_formArchive.data()) {
        // Drops only the connections from the archive window to this one; its other connections
        // still work while close() saves.
        disconnect(archive, nullptr, this, nullptr);
        archive->close();
        // The pointer is still good after close(): a Qt widget set to delete itself on closing
        // only posts its deletion, and deleting it here cancels that.
        delete archive;
    }
    // These pointers clear themselves when their window is deleted, so for a window already gone
    // this deletes null, which does nothing.
    delete m_formVideoArchive.data();
    delete m_formVideoPanel.data();
    delete m_formTrends.data();
    delete m_formSingleTrends.data();
    // slotGetGarbage uses the collector without a null check, so it has to outlive the windows
    // deleted above.
    delete m_threadCollector;
    m_threadCollector = nullptr;
    // The save below is a static method, so it can still run with this dock gone.
    delete m_connectionsDock;
    m_connectionsDock = nullptr;
    delete m_actionsPart;
    m_actionsPart = nullptr;
    // The window goes with the program: its save is on disk when it is gone.
    saveConnectionsAndFrontSystems();
    CFrontSystemsRegistry::instance()->waitForWrites();
    delete ui;
    ui = nullptr;
}

QString COXTManagerMainForm::settingsFilePath()
{
    return CManagerSavedGeometryDialog::formSettingsPath(QStringLiteral("OXTManagerMainForm"));
}


// ------------------------------------------------------------ building

void COXTManagerMainForm::connectHolderSignals()
{
    using H = CClientConnectionHolder;
    using W = COXTManagerMainForm;
    // Each line connects without a uniqueness check, so a second call would make every slot run
    // twice per signal. The links end by themselves when this window is destroyed.
    H *holder = H::instance();
    connect(holder, &H::signalConnectinonError, this, &W::slotConnectionError);
    connect(holder, &H::signalChangedConnectionState, this, &W::slotConnectionChangedState);
    connect(holder, &H::signalConnectionSystemInitialized, this, &W::slotConnectionSystemInitialized);
    connect(holder, &H::signalConnectionSystemDeinitialized, this, &W::slotConnectionSystemDeinitialized);
    connect(holder, &H::signalConnectionChangedName, this, &W::slotConnectionChangedName);
    connect(holder, &H::signalConnectionAddedKvt80DeviceCandidate, this, &W::slotConnectionAddedKvt80DeviceCandidate);
    connect(holder, &H::signalConnectionRemovedKvt80DeviceCandidate, this,
            &W::slotConnectionRemovedKvt80DeviceCandidate);
    connect(holder, &H::signalConnectionChangedOXTObject, this, &W::slotConnectionChangedOXTObject);
    connect(holder, &H::signalConnectionArchiveIsFullyDownloaded, this,
            &W::slotShowPopUpNotificationArchiveIsFullyDownloaded);
    connect(holder, &H::signalConnectionPopUpMessage, this, &W::slotShowPopUpNotification);
}

// The update check runs from the event loop, never inside this constructor,
// and only when its address (a setting, empty by default) names a server.
void COXTManagerMainForm::startUpdateCheck()
{
    m_updateChecker = new CUpdateChecker(this, this);
    m_updateChecker->start();
}

void COXTManagerMainForm::addApplicationFonts()
{
    // The fonts come from the resources built into the program and are registered for the whole
    // application, not just this window.
    QFontDatabase::addApplicationFont(QStringLiteral(":/OXTManager/Fonts/fontawesome-webfont.ttf"));
    QFontDatabase::addApplicationFont(QStringLiteral(":/OXTManager/Fonts/icofont.ttf"));
}

void COXTManagerMainForm::createTimers()
{
    m_threadCollector = new CThreadGarbageCollector;
    // Fires once, a day after building; it repeats only if it is armed again. With this as its
    // context it does not fire after the window is gone.
    QTimer::singleShot(kFormUpdateIntervalMs, this, &COXTManagerMainForm::slotTimerFormUpdate);
}

// ------------------------------------------------------------ closing, keys

void COXTManagerMainForm::closeEvent(QCloseEvent *event)
{
    // Saved before the base class accepts the event, since acceptance leads to the window's
    // deletion.
    saveSettings();
    QMainWindow::closeEvent(event);
}

void COXTManagerMainForm::keyPressEvent(QKeyEvent *event)
{
    // The keypad flag is masked out so that the comparisons below see only real modifiers. They
    // are exact: Ctrl+P matches, Ctrl+Shift+P does not.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_F1 && modifiers == Qt::NoModifier) {
        slotActionHelp();
        return;
    }
    // Without the devices widget the Ctrl shortcuts do nothing. Keys that match nothing end here
    // too, as the base class is not called.
    if (modifiers != Qt::ControlModifier || !m_devicesWidget)
        return;
    if (event->key() == Qt::Key_P) {
        m_devicesWidget->exportStatistics();
    } else if (event->key() == Qt::Key_T) {
        // Stopping comes first, so pressing Ctrl+T while the alarm sounds ends that one before
        // starting another.
        m_devicesWidget->stopAlarmSound();
        m_devicesWidget->playAlarmSound();
    }
}

// ------------------------------------------------------------ worker threads handed over

void COXTManagerMainForm::slotGetGarbage(const QList<QThread *> &garbage)
{
    m_threadCollector->slotGetGarbage(garbage);
}

void COXTManagerMainForm::slotPoolCleanerTimeout()
{
    m_threadCollector->slotPoolCleanerTimeout();
}

bool COXTManagerMainForm::poolCleanerActive() const
{
    // Null-checked because the destructor clears the pointer; the answer is then false, and
    // garbageCount gives 0.
    return m_threadCollector && m_threadCollector->timer()->isActive();
}

int COXTManagerMainForm::garbageCount() const
{
    return m_threadCollector ? m_threadCollector->count() : 0;
}

// ------------------------------------------------------------ start window

void COXTManagerMainForm::saveStartWindow(int window)
{
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    // The slash splits group from key: choosing trends writes StartWindow=2 under [MainSettings].
    // The local QSettings writes its changes out when it is destroyed on return.
    settings.setValue(QStringLiteral("MainSettings/StartWindow"), window);
}

void COXTManagerMainForm::slotStartWindowIsMain()
{
    // The numbers 1, 2 and 3 are kept on disk, so renumbering them would change the meaning of
    // files already saved.
    saveStartWindow(1);
    m_actionsPart->checkStartWindow(ActionStartWindowIsMain);
}

void COXTManagerMainForm::slotStartWindowIsTrends()
{
    saveStartWindow(2);
    m_actionsPart->checkStartWindow(ActionStartWindowIsTrends);
}

void COXTManagerMainForm::slotStartWindowIsArchive()
{
    saveStartWindow(3);
    m_actionsPart->checkStartWindow(ActionStartWindowIsArchive);
}

// ------------------------------------------------------------ tabs

void COXTManagerMainForm::slotUpdateMainTabWidgetIndex()
{
    m_tabs->selectIndexToRestore();
}

void COXTManagerMainForm::addTabTest()
{
    // The count is read before the tab is added: with four tabs the new one is "Tab #5". The tab
    // widget takes ownership of the page.
    ui->tabWidgetMain->addTab(new QWidget, QStringLiteral("Tab #%1").arg(ui->tabWidgetMain->count() + 1));
}

} // namespace OXTGui

namespace OXTGui {

// ------------------------------------------------------------ server connections

void COXTManagerMainForm::slotConnectionChangedState(const QUuid &connectionGuid, EConnectionState newState,
                                                     EConnectionState oldState, const QString &additionalInfo)
{
    Q_UNUSED(oldState)
    m_connectionsDock->changeState(connectionGuid, newState, additionalInfo);
}

void COXTManagerMainForm::slotServerConnectionRowsUpdateTimeout()
{
    m_connectionsDock->updateCountdownRows();
}

void COXTManagerMainForm::slotConnectionError(const QUuid &connectionGuid, const QString &error)
{
    m_connectionsDock->reportError(connectionGuid, error);
}

void COXTManagerMainForm::slotAutoReconnectToServer()
{
    // sender() is set only while a signal is being delivered. A direct call, or a sender of
    // another class, passes null to the dock.
    m_connectionsDock->autoReconnect(qobject_cast<OXTClient::CClientConnection *>(sender()));
}

} // namespace OXTGui
