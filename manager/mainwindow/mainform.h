#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QUuid>
#include <QVariant>
#include <QVector>

#include "clientconnection.h"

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
        ActionConfigurateConnections, ActionEnableSoundAlarm, ActionDirectories, ActionArchive, ActionTrends,
        ActionSingleTrends, ActionHideDevices, ActionDevicesConnectionsTab, ActionMapTab, ActionArchiveTab,
        ActionTrendsTab, ActionVideoArchive, ActionVideoPanel, ActionAddDevice, ActionCopySerialNumber,
        ActionUsers, ActionServerSettings, ActionCheckUpdate, ActionLoadArchiveReg, ActionLoadArc,
        ActionLoadVideoReg, ActionLoadDirectoryReg, ActionLoadOxt3Archive, ActionLoadDirectories, ActionAbout,
        ActionHelp, ActionReportError, ActionStartWindowIsMain, ActionStartWindowIsTrends,
        ActionStartWindowIsArchive, ActionCount
    };
    // The countdown of one connection waiting to reconnect after an error.
    struct SReconnectCountdown
    {
        QUuid connectionGuid;
        int state = 0;
        int start = 0;
        uint countdown = 0;
        QString text;
    };
    enum EConnectionsColumn {
        ColumnName, ColumnState, ColumnHost, ColumnPort, ColumnLogin, ColumnAutoConnection, ColumnAutoReconnection,
        ConnectionsColumnCount
    };

    explicit COXTManagerMainForm(QWidget *parent = nullptr);
    ~COXTManagerMainForm() override;

    // "<%APPDATA%>/R-7092/ManagerSettings/FormsSettings/OXTManagerMainForm".
    static QString settingsFilePath();

    // Connects every connection marked for it, asking first for the password
    // of those that say so. Once, after the window is shown.
    void autoConnect();
    void saveConnectionsAndFrontSystems();

    QAction *action(int index) const { return m_actions.value(index); }
    QMenu *instrumentMenu() const { return m_instrumentMenu; }
    QStandardItemModel *connectionsModel() const { return m_connectionsModel; }
    CConnectionsTree *connectionsTree() const { return m_connectionsTree; }
    const QList<SReconnectCountdown> &reconnectCountdowns() const { return m_countdowns; }
    bool rowsUpdateTimerActive() const;
    bool poolCleanerActive() const;
    int garbageCount() const;
    CPopUpNotification *popUpNotification() const { return m_popUp; }
    CDeviceConnectionsWidget *devicesWidget() const { return m_devicesWidget; }
    CGraphicsWidget *mapWidget() const { return m_mapWidget; }
    CArchiveTabWidget *archiveTab() const { return m_archiveTab; }
    QWidget *devicesPage() const;
    QWidget *mapPage() const;
    QWidget *archivePage() const;
    QWidget *trendsPage() const;
    // The trends tab's grid, null while the tab is hidden; the group trends
    // window, null while closed.
    CTrendsTabWidget *trendsTab() const;
    CFormTrends *trendsWindow() const;
    // The single-device trends window, null while closed.
    CFormSingleTrends *singleTrendsWindow() const;
    CUpdateChecker *updateChecker() const { return m_updateChecker; }
    // The devices tab's bar, null while the tab is hidden.
    CClikingSlider *speedSlider() const { return m_speedSlider; }
    CTreeComboBox *subdivisionFilter() const { return m_subdivisionFilter; }
    QStandardItemModel *subdivisionModel() const { return m_subdivisionModel; }
    // The instrument dock: its service combo box, its rows and its tree.
    QComboBox *serverConnectionsCombo() const;
    QStandardItemModel *instrumentModel() const;
    QTreeView *instrumentTree() const;
    // The modeless windows, null while closed.
    CFormArchive *archiveWindow() const;
    CFormVideoArchive *videoArchiveWindow() const;
    CFormVideoPanel *videoPanel() const;
    // Uploads: the one running (null when none), the open video device form,
    // and the wait for the service's processed notices.
    CUploadSession *uploadSession() const;
    CFormSelectDevice *videoDeviceForm() const;
    CUploadProcessingWatch *uploadProcessingWatch();

    // The text the state column shows for a connection, with its countdown
    // entry (or none) at that second of the countdown clock.
    static QString connectionStateText(const OXTClient::CClientConnection *connection,
                                       const SReconnectCountdown *entry, int now);

signals:
    void signalSendChannelToTrend(const QString &connectionName, const QString &brigadeName,
                                  const QString &channelName);
    void signalShowChannel(const QString &brigadeName, const QString &connectionName);

public slots:
    void saveStartWindow(int window);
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
    void slotConnectionAddedKvt80DeviceCandidate(const QUuid &connectionGuid, const QUuid &interactionGuid);
    void slotConnectionRemovedKvt80DeviceCandidate(const QUuid &connectionGuid, const QUuid &interactionGuid);
    void slotConnectionChangedOXTObject(const QUuid &connectionGuid, const QUuid &objectGuid, uint baseClassId,
                                        uint offset, const QVariant &additionalInfo, const QVariant &oldValue);

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Building.
    void createActions();
    void createMenus();
    void createConnectionsModel();
    void createInstrumentModel();
    void connectHolderSignals();
    void startUpdateCheck();
    void addApplicationFonts();
    void createTimers();

    // Window settings.
    void loadSettings();
    void saveSettings();
    void restoreTabs(QSettings &settings);
    void fitInstrumentColumns();
    void restoreStartWindow(int window);

    // Server connections.
    void loadServerConnections();
    void fillConnectionsModel();
    void appendConnectionRow(const OXTClient::CClientConnection *connection);
    void createLocalConnection();
    bool confirmPassword(const OXTClient::CClientConnection *connection);
    QList<int> connectionRows(const QUuid &connectionGuid) const;
    void setStateCell(int row, const OXTClient::CClientConnection *connection);
    SReconnectCountdown *countdownEntry(const QUuid &connectionGuid);
    void removeCountdownEntry(const QUuid &connectionGuid);
    int countdownClock() const;
    void reconnectOnServerDrop(OXTClient::CClientConnection *connection);

    // Uploads.
    bool uploadBusy();
    CUploadSession *beginUploadSession(OXTClient::CClientConnection *connection, uint totalSteps,
                                       const QString &doneText);
    void uploadPacketFile(OXTClient::CClientConnection *connection, int kind, const QString &path,
                          const QUuid &deviceGuid, const QString &doneText);
    void sendVideoFiles(const QStringList &files);

    // Instrument dock and selectors.
    void addCandidateRow(const OXTCore::COXTKVT80DeviceCandidate *candidate);
    int instrumentRow(const QUuid &interactionGuid) const;
    int selectedInstrumentRow() const;
    QUuid currentDockConnectionGuid() const;
    void refreshSelectors();
    void refreshSubdivisionFilter();
    void rebuildSelectorsKeepingService(bool deinitialized);

    // Tabs.
    void showTab(QWidget *page, const QString &iconPath, const QString &title);
    void hideTab(QWidget *page);
    void buildDevicesBar(int updateTime);
    void deleteDevicesBar();
    // Brings the window to the front; false when there is none.
    static bool raiseWindow(QWidget *window);
    void checkStartWindowAction(int index);

    SMainFormUi *ui = nullptr;
    QStandardItemModel *m_connectionsModel = nullptr;
    CConnectionsTree *m_connectionsTree = nullptr;
    QTimer *m_rowsUpdateTimer = nullptr;
    QElapsedTimer m_countdownClock;
    QList<SReconnectCountdown> m_countdowns;
    QStandardItemModel *m_instrumentModel = nullptr;
    QSortFilterProxyModel *m_instrumentProxy = nullptr;
    // Worker threads handed over (stream threads, converters), freed once finished.
    CThreadGarbageCollector *m_threadCollector = nullptr;
    QUuid m_autoReconnectGuid;
    int m_tabIndexToRestore = 0;
    bool m_connectionsHeaderRestored = false;
    bool m_instrumentHeaderRestored = false;
    bool m_windowStateRestored = false;
    QUuid m_selectedConnectionGuid;
    QUuid m_selectedDeviceGuid;
    QUuid m_pressedSubdivisionGuid;
    CUpdateChecker *m_updateChecker = nullptr;
    CPopUpNotification *m_popUp = nullptr;
    QList<QMenu *> m_menus;
    QMenu *m_instrumentMenu = nullptr;
    QVector<QAction *> m_actions;
    CDeviceConnectionsWidget *m_devicesWidget = nullptr;
    CGraphicsWidget *m_mapWidget = nullptr;
    CArchiveTabWidget *m_archiveTab = nullptr;
    QLabel *m_labelUpdateRate = nullptr;
    CClikingSlider *m_speedSlider = nullptr;
    QSpacerItem *m_devicesBarSpacer = nullptr;
    QLabel *m_labelSubdivisions = nullptr;
    CTreeComboBox *m_subdivisionFilter = nullptr;
    QStandardItemModel *m_subdivisionModel = nullptr;
    QPointer<CFormArchive> m_formArchive;
    QPointer<CFormVideoArchive> m_formVideoArchive;
    QPointer<CFormVideoPanel> m_formVideoPanel;
    QPointer<CFormTrends> m_formTrends;
    QPointer<CFormSingleTrends> m_formSingleTrends;
    QPointer<CTrendsTabWidget> m_trendsTab;
    QPointer<CUploadSession> m_uploadSession;
    QPointer<CFormSelectDevice> m_videoDeviceForm;
    CUploadProcessingWatch *m_processingWatch = nullptr;
};

} // namespace OXTGui
