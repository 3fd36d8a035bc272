/*
 * Declares the window that ties together the manager's docks, tabs, menus, uploads and child
 * windows. Much of it is a front: inline getters reach through the part pointers, and slots take
 * signals from the connection holder and pass them to the part concerned. Those pointers are null
 * until the constructor sets them and the getters do not check them, so the getters are meant for
 * a fully built window. Child windows are watched through QPointer, because they can go away by
 * themselves, while the archive tab is a plain pointer that must be cleared by hand.
 */
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QUuid>
#include <QVariant>
#include <QVector>

#include "clientconnection.h"
#include "connectionsdock.h"
#include "mainformactions.h"
#include "mainformtabs.h"
#include "instrumentdock.h"
#include "uploads.h"

// Types used here only by pointer or reference can stay forward-declared. The headers of the parts
// are included instead, because the inline getters below call their methods.
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QSpacerItem;
class QSettings;
class QSortFilterProxyModel;
class QStandardItem;
class QStandardItemModel;
class QThread;
class QTimer;
class QTreeView;

namespace OXTCore {
class COXTKVT80DeviceCandidate;
} // namespace OXTCore

namespace OXTGui {

class CThreadGarbageCollector;
class CClikingSlider;
class CArchiveTabWidget;
class CFormArchive;
class CFormVideoArchive;
class CFormVideoPanel;
class CFormTrends;
class CFormSingleTrends;
class CTrendsTabWidget;
class CTreeComboBox;
struct SFullChannelAddressForTrends;

class CConnectionsTree;
class CDeviceConnectionsWidget;
class CFormSelectDevice;
class CGraphicsWidget;
class CPopUpNotification;
class CUpdateChecker;
class CUploadProcessingWatch;
class CUploadSession;
struct SMainFormUi;

// The manager's main window: the tabs, the server-connections dock with its
// live connection states, the instrument dock, the menus and their commands.
// It deletes itself when closed and saves the connections and front systems
// on the way out.
class COXTManagerMainForm : public QMainWindow
{
    Q_OBJECT

public:
    using EConnectionState = OXTClient::CClientConnection::EConnectionState;

    // The actions, in the order the window keeps them.
    enum EAction {
        // Values count up from 0, so ActionStartWindowIsMain is 27 and ActionCount, the number of
        // actions, is 30. They serve as indexes for action(): a new one goes before ActionCount,
        // and one put in the middle shifts all that follow.
        ActionConfigurateConnections, ActionEnableSoundAlarm, ActionDirectories, ActionArchive, ActionTrends,
        ActionSingleTrends, ActionHideDevices, ActionDevicesConnectionsTab, ActionMapTab, ActionArchiveTab,
        ActionTrendsTab, ActionVideoArchive, ActionVideoPanel, ActionAddDevice, ActionCopySerialNumber,
        ActionUsers, ActionServerSettings, ActionCheckUpdate, ActionLoadArchiveReg, ActionLoadArc,
        ActionLoadVideoReg, ActionLoadDirectoryReg, ActionLoadOxt3Archive, ActionLoadDirectories, ActionAbout,
        ActionHelp, ActionReportError, ActionStartWindowIsMain, ActionStartWindowIsTrends,
        ActionStartWindowIsArchive, ActionCount
    };
    using SReconnectCountdown = CMainFormConnectionsDock::SReconnectCountdown;
    // Column numbers from 0 (name) to 6 (automatic reconnection), which makes
    // ConnectionsColumnCount 7. The instrument dock has its own column enum, also starting at 0,
    // so a number from one must not be used with the other's model.
    enum EConnectionsColumn {
        ColumnName, ColumnState, ColumnHost, ColumnPort, ColumnLogin, ColumnAutoConnection, ColumnAutoReconnection,
        ConnectionsColumnCount
    };

    // The window must be created with new, since it is set to delete itself on closing; one on the
    // stack would be destroyed twice.
    explicit COXTManagerMainForm(QWidget *parent = nullptr);
    // Does more than free memory: it saves the connections and front systems and waits for the
    // front systems' writes, so it can block for a while.
    ~COXTManagerMainForm() override;

    // "<%APPDATA%>/R-7092/ManagerSettings/FormsSettings/OXTManagerMainForm".
    static QString settingsFilePath();

    // Connects every connection marked for it, asking first for the password
    // of those that say so. Once, after the window is shown.
    void autoConnect() { m_connectionsDock->autoConnect(); }
    // Static, so it needs neither a window nor its dock; the destructor calls it after deleting
    // the dock.
    static void saveConnectionsAndFrontSystems() { CMainFormConnectionsDock::saveConnectionsAndFrontSystems(); }

    // The index is an EAction value, from 0 to ActionCount - 1.
    QAction *action(int index) const { return m_actionsPart->action(index); }
    QMenu *instrumentMenu() const { return m_actionsPart->instrumentMenu(); }
    CMainFormConnectionsDock *connectionsDock() const { return m_connectionsDock; }
    QStandardItemModel *connectionsModel() const { return m_connectionsDock->model(); }
    CConnectionsTree *connectionsTree() const { return m_connectionsDock->connectionsTree(); }
    // A reference rather than a copy: it must not be kept past the connections dock, which the
    // window's destructor deletes.
    const QList<SReconnectCountdown> &reconnectCountdowns() const { return m_connectionsDock->countdowns(); }
    bool rowsUpdateTimerActive() const { return m_connectionsDock->rowsUpdateTimerActive(); }
    // Tells whether the collector's own timer is running; false when there is no collector.
    bool poolCleanerActive() const;
    // How many threads the collector counts now, or 0 when there is no collector.
    int garbageCount() const;
    CPopUpNotification *popUpNotification() const { return m_popUp; }
    // May be null, so callers check it first, as keyPressEvent does.
    CDeviceConnectionsWidget *devicesWidget() const { return m_devicesWidget; }
    CGraphicsWidget *mapWidget() const { return m_mapWidget; }
    CArchiveTabWidget *archiveTab() const { return m_archiveTab; }
    CMainFormTabs *tabs() const { return m_tabs; }
    QWidget *devicesPage() const { return m_tabs->page(CMainFormTabs::DevicesTab); }
    QWidget *mapPage() const { return m_tabs->page(CMainFormTabs::MapTab); }
    QWidget *archivePage() const { return m_tabs->page(CMainFormTabs::ArchiveTab); }
    QWidget *trendsPage() const { return m_tabs->page(CMainFormTabs::TrendsTab); }
    // The trends tab's grid, null while the tab is hidden; the group trends
    // window, null while closed.
    CTrendsTabWidget *trendsTab() const;
    // Defined outside the class because reading a QPointer needs the full type, which is only
    // forward-declared here. The same holds for the other getters of windows kept that way.
    CFormTrends *trendsWindow() const;
    // The single-device trends window, null while closed.
    CFormSingleTrends *singleTrendsWindow() const;
    CUpdateChecker *updateChecker() const { return m_updateChecker; }
    // The devices tab's bar, null while the tab is hidden.
    CClikingSlider *speedSlider() const { return m_tabs->speedSlider(); }
    CTreeComboBox *subdivisionFilter() const { return m_tabs->subdivisionFilter(); }
    QStandardItemModel *subdivisionModel() const { return m_tabs->subdivisionModel(); }
    // The instrument dock: its service combo box, its rows and its tree.
    CMainFormInstrumentDock *instrumentDock() const { return m_instrumentDock; }
    QComboBox *serverConnectionsCombo() const { return m_instrumentDock->combo(); }
    QStandardItemModel *instrumentModel() const { return m_instrumentDock->model(); }
    QTreeView *instrumentTree() const { return m_instrumentDock->tree(); }
    // The modeless windows, null while closed.
    CFormArchive *archiveWindow() const;
    CFormVideoArchive *videoArchiveWindow() const;
    CFormVideoPanel *videoPanel() const;
    // Uploads: the one running (null when none), the open video device form,
    // and the wait for the service's processed notices.
    CMainFormUploads *uploads() const { return m_uploads; }
    // The uploads part is created near the end of the constructor, after the settings are loaded,
    // so code run from loadSettings cannot use these getters yet.
    CUploadSession *uploadSession() const { return m_uploads->session(); }
    CFormSelectDevice *videoDeviceForm() const { return m_uploads->videoDeviceForm(); }
    CUploadProcessingWatch *uploadProcessingWatch() { return m_uploads->processingWatch(); }

signals:
    // The connection name comes first here, then the brigade and the channel.
    void signalSendChannelToTrend(const QString &connectionName, const QString &brigadeName,
                                  const QString &channelName);
    // The brigade name comes first here, the reverse of the signal above. Both arguments are
    // QString, so swapping them still compiles.
    void signalShowChannel(const QString &brigadeName, const QString &connectionName);

public slots:
    // Only stores the number. The slotStartWindowIs... slots call it and then also move the check
    // mark in the menu; calling it alone leaves the mark where it was.
    void saveStartWindow(int window);
    // Passes the threads on to the collector. It needs the collector to exist, which holds from
    // the constructor until the child windows are gone.
    void slotGetGarbage(const QList<QThread *> &garbage);
    void slotPoolCleanerTimeout();
    void slotUpdateMainTabWidgetIndex();
    void addTabTest();

    // Server connections.
    void slotConnectionChangedState(const QUuid &connectionGuid, OXTClient::CClientConnection::EConnectionState newState,
                                    OXTClient::CClientConnection::EConnectionState oldState,
                                    const QString &additionalInfo);
    void slotServerConnectionRowsUpdateTimeout();
    void slotConnectionError(const QUuid &connectionGuid, const QString &error);
    // Finds its connection through sender(), so it works only as the target of a signal from a
    // client connection, not as a plain call or through a lambda.
    void slotAutoReconnectToServer();

    // Commands.
    void slotAtcionConfigurateConnections(bool checked);
    void slotAtcionEnableSoundAlarm();
    void slotActionDirectories();
    void slotActionArchive();
    void slotActionTrends();
    void slotActionSingleTrends();
    void slotActionHideDevices();
    void slotActionDevicesConnectionsTab();
    void slotActionMapTab();
    void slotActionArchiveTab();
    void slotActionTrendsTab();
    void slotActionVideoArchive();
    void slotActionVideoPanel();
    void slotActionAddDevice();
    void slotActionCopySerialNumber();
    void slotActionUsers();
    void slotActionServerSettings();
    void slotActionCheckUpdate();
    void slotActionLoadArchiveReg();
    void slotActionLoadArc();
    void slotActionLoadVideoReg();
    void slotActionLoadDirectoryReg();
    void slotActionLoadOxt3Archive();
    void slotActionLoadDirectories();
    void slotActionAbout();
    void slotActionHelp();
    void slotActionReportError();
    void slotStartWindowIsMain();
    void slotStartWindowIsTrends();
    void slotStartWindowIsArchive();
    // Started by a single-shot timer one day after the window is built.
    void slotTimerFormUpdate();
    void slotShowPopUpNotification(const QUuid &connectionGuid, const QString &nameData);
    void slotShowPopUpNotificationArchiveIsFullyDownloaded(const QUuid &connectionGuid, const QString &nameData);
    void slotOpenDialogFinished(int result);
    void slotActionLoadOxt3ArchiveFile(const QString &filePath);
    void slotLoadVideoReg();
    void slotOpenTrendChannel(const OXTGui::SFullChannelAddressForTrends &channelAddress);

    // Instrument dock and connected-systems selectors.
    void slotComboBoxServerConnectionsIndexChanged(int index);
    void slotTreeViewKVT80TcpServerConnectionsContextMenuRequested(const QPoint &pos);
    void slotTreeItemPress(QStandardItem *item);
    void slotEnableDeviceInterview();
    void slotConnectionSystemInitialized(const QUuid &connectionGuid);
    void slotConnectionSystemDeinitialized(const QUuid &connectionGuid);
    void slotConnectionChangedName(const QUuid &connectionGuid, const QString &name);
    // The second id names the conversation the instrument came on; the instrument dock keeps its
    // rows by that id.
    void slotConnectionAddedKvt80DeviceCandidate(const QUuid &connectionGuid, const QUuid &interactionGuid);
    void slotConnectionRemovedKvt80DeviceCandidate(const QUuid &connectionGuid, const QUuid &interactionGuid);
    void slotConnectionChangedOXTObject(const QUuid &connectionGuid, const QUuid &objectGuid, uint baseClassId,
                                        uint offset, const QVariant &additionalInfo, const QVariant &oldValue);

protected:
    // Saves the window settings on every close request; the connections are saved later, in the
    // destructor.
    void closeEvent(QCloseEvent *event) override;
    // F1 opens the help; Ctrl+P and Ctrl+T act on the devices widget and need it to exist.
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Building.
    void connectHolderSignals();
    void startUpdateCheck();
    void addApplicationFonts();
    // Creates the thread collector as well as the daily timer, so the constructor calls it before
    // building the uploads part.
    void createTimers();

    // Window settings.
    void loadSettings();
    void saveSettings();
    // Works on settings the caller has already opened, so they are not opened a second time.
    void restoreTabs(QSettings &settings);
    void restoreStartWindow(int window);
    int checkedStartWindow() const;
    // The audible alert as stored, where something can sound; elsewhere off
    // and disabled, saying why.
    void restoreSoundAlarm(bool stored);

    // Instrument dock and selectors.
    void refreshSelectors();
    void rebuildSelectorsKeepingService(bool deinitialized);

    // Tabs.

    SMainFormUi *ui = nullptr;
    // Set in the constructor and used unchecked by the getters and slots above, so it must stay
    // non-null until the destructor.
    CMainFormConnectionsDock *m_connectionsDock = nullptr;
    CMainFormInstrumentDock *m_instrumentDock = nullptr;
    // Worker threads handed over (stream threads, converters), freed once finished.
    CThreadGarbageCollector *m_threadCollector = nullptr;
    // While false, the constructor fits the connection columns to their contents; true keeps the
    // widths the operator left.
    bool m_connectionsHeaderRestored = false;
    // Passed to the instrument dock at each fitting: false lets all its columns follow their
    // texts.
    bool m_instrumentHeaderRestored = false;
    // Also passed at each fitting: when true, the instrument dock may grow but not shrink below
    // its restored width.
    bool m_windowStateRestored = false;
    // A default QUuid is null, so this id and the two after it start out naming nothing.
    QUuid m_selectedConnectionGuid;
    QUuid m_selectedDeviceGuid;
    QUuid m_pressedSubdivisionGuid;
    CUpdateChecker *m_updateChecker = nullptr;
    // Created on the constructor's last line, so it is null throughout the rest of the building.
    CPopUpNotification *m_popUp = nullptr;
    CMainFormActions *m_actionsPart = nullptr;
    CDeviceConnectionsWidget *m_devicesWidget = nullptr;
    CGraphicsWidget *m_mapWidget = nullptr;
    // A plain pointer that does not clear itself. Whoever deletes the tab must set this to null,
    // because the destructor saves and deletes whatever non-null value it finds.
    CArchiveTabWidget *m_archiveTab = nullptr;
    CMainFormTabs *m_tabs = nullptr;
    // QPointer turns null when its window is deleted, so a window that deletes itself on closing
    // leaves no dangling pointer, and the destructor can delete these without asking which are
    // open.
    QPointer<CFormArchive> m_formArchive;
    QPointer<CFormVideoArchive> m_formVideoArchive;
    QPointer<CFormVideoPanel> m_formVideoPanel;
    QPointer<CFormTrends> m_formTrends;
    QPointer<CFormSingleTrends> m_formSingleTrends;
    QPointer<CTrendsTabWidget> m_trendsTab;
    CMainFormUploads *m_uploads = nullptr;
};

} // namespace OXTGui
