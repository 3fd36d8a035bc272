#pragma once

#include <QElapsedTimer>
#include <QFont>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPoint>
#include <QScopedPointer>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <QVector>
#include <QWidget>

#include "devices/cellrunswidths.h"
#include "devices/deferreditemrelease.h"
#include "devices/devicecellsupdater.h"
#include "devices/devicerowcells.h"
#include "devices/devicerowsmodel.h"
#include "model/corefunctions.h"
#include "state/fullchanneladdressfortrends.h"

class QAction;
class QKeyEvent;
class QMenu;
class QModelIndex;
class QStandardItem;
class QStandardItemModel;
class QTimer;
class QVBoxLayout;

namespace OXTClient {
class CClientConnection;
} // namespace OXTClient

namespace OXTCore {
class COXTChannelHolder;
class COXTDevice;
class COXTGeoObjectsHolder;
class COXTStuffHolder;
class COXTSystem;
} // namespace OXTCore

namespace OXTGui {

class CAlarmSound;
class CDeviceConnectionsSortFilterProxyModel;
class CDevicesConnectionsTreeView;
class COXTFrontDevice;
class COXTFrontSystem;

// The devices tab: every device of every connected server as a row of live
// cells (brigade, geo-objects, work, archive, device, signalling, GPS, video,
// device connection) with a channels row under it, following the servers'
// broadcasts. Property changes are applied in batches, at the refresh timer's
// tick or as soon as 300 are waiting; an alarm sounds when a device's
// signalling goes into alarm.
//
// The source model holds two rows per device: the device row at an even row
// and its channels row after it. Column 0 of both carries the connection and
// device GUIDs.
class CDeviceConnectionsWidget : public QWidget
{
    Q_OBJECT

public:
    // The columns not sized by the operator grow to the cells of those rows
    // and columns, or to those cells of one column: after cells changed with
    // the model's notices held back.
    void fitColumns(int firstRow, int lastRow, int firstColumn, int lastColumn);
    void fitCells(int column, const QVector<const QStandardItem *> &cells);
    // The rows of those devices that are in view, changed with the model's
    // notices held back, are told to the view, which shows them anew.
    void showChangedRows(const QVector<QPair<QUuid, QUuid>> &devices);
    enum EColumn {
        ColumnChannels = 0,
        ColumnServerConnection,
        ColumnBrigade,
        ColumnField,
        ColumnCluster,
        ColumnWell,
        ColumnWork,
        ColumnArchive,
        ColumnDevice,
        ColumnSignaling,
        ColumnGps,
        ColumnVideo,
        ColumnDeviceConnection,
        ColumnCount
    };
    enum ERole {
        ConnectionGuidRole = Qt::UserRole,
        DeviceGuidRole = Qt::UserRole + 1,
        SortKeyRole = Qt::UserRole + 2,
        DrawInfoRole = Qt::UserRole + 3,
        // The signalling state the Signaling cell shows, and whether the
        // alarm of a row built in alarm is still to be sounded.
        SignalingStateRole = Qt::UserRole + 4,
        AlarmPendingRole = Qt::UserRole + 5,
        // Column 0 of a device row: the suffix of its sort keys.
        SortSuffixRole = Qt::UserRole + 6,
        // The Device and Archive cells: the runs of their text.
        CellRunsRole = DeviceRowCells::CellRunsRole,
    };
    enum ECommandAction {
        ActionChannels,
        ActionAddDevice,
        ActionProperties,
        ActionInterview,
        ActionCallBrigade,
        ActionSetCodes,
        ActionSetTime,
        ActionChannelsSettings,
        ActionDelete,
        ActionClearData,
        ActionHidden,
        CommandActionCount
    };
    // A flush is due once this many changes wait.
    static constexpr int BatchLimit = 300;
    static constexpr int DefaultRefreshIntervalMs = 5000;

    explicit CDeviceConnectionsWidget(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CDeviceConnectionsWidget() override;

    CDeviceRowsModel *model() const { return m_model; }
    CDeviceConnectionsSortFilterProxyModel *proxy() const { return m_proxy; }
    CDevicesConnectionsTreeView *treeView() const { return m_treeView; }
    QMenu *contextMenu() const { return m_contextMenu; }
    QMenu *columnsMenu() const { return m_columnsMenu; }
    QMenu *deviceMenu() const { return m_deviceMenu; }
    QAction *commandAction(ECommandAction action) const { return m_commandActions.value(action, nullptr); }
    const QMap<QString, QAction *> &columnActions() const { return m_columnActions; }
    QTimer *refreshTimer() const { return m_refreshTimer; }
    // Rows of a large listing whose cells have not widened their columns yet,
    // those of the devices still to be listed among them.
    int rowsToFit() const { return qMax(0, m_fitTo - m_fitFrom + 1) + 2 * devicesToList(); }
    // The devices being listed or added whose rows are not in the table yet.
    int devicesToList() const;
    CAlarmSound *alarmSound() const { return m_alarmSound; }
    int pendingChanges() const { return m_updater->pendingChanges(); }
    // Rows of dropped connections still waiting to be freed.
    CDeferredItemRelease *itemRelease() const { return m_itemRelease; }

    // Guids of the subdivisions listed; empty lists every device. Takes
    // effect at the next rebuild.
    QSet<QUuid> &subdivisionFilter() { return *m_subdivisionFilter; }
    bool showHiddenDevices() const { return m_showHiddenDevices; }
    void setShowHiddenDevices(bool show) { m_showHiddenDevices = show; }
    bool soundAlarmEnabled() const { return m_soundAlarmEnabled; }
    void setSoundAlarmEnabled(bool on) { m_soundAlarmEnabled = on; }

    // Among columns 1 to 12 the visible one leftmost on screen; -1 when all
    // are hidden.
    int leftmostVisibleColumn() const;

    // Plays the alarm once when the sound alarm is on, restarting it.
    void playAlarmSound();
    void stopAlarmSound();

    // Rows.
    void fillConnectedRows();
    void fillConnectionRows(OXTClient::CClientConnection *connection);
    void rebuildConnectedRows();
    // The item in that column of the device's row, or null.
    QStandardItem *findDeviceItem(const QUuid &connectionGuid, const QUuid &deviceGuid, int column) const;

    // Refreshes the Signaling cell and the channels row of one device; the
    // caller holds the connection's read lock.
    void updateSignaling(const QUuid &connectionGuid, const OXTCore::COXTSystem *system, const QUuid &deviceGuid);
    // The tool tips of a Signaling cell and of a chip, made when shown from
    // the device as the connection's mirror holds it now; empty when the
    // connection, the device or the channel is gone.
    static QString signalingToolTip(const QUuid &connectionGuid, const QUuid &deviceGuid);
    static QString channelToolTip(const QUuid &connectionGuid, const QUuid &deviceGuid, quint16 code);

    // "<%APPDATA%>/R-7092/ManagerSettings/DevicesConnectionsWidget".
    static QString settingsFilePath();
    // The header layout, restored when the tab is made and saved when it or
    // the main window closes.
    void loadSettings();
    void saveSettings();
    // The connection and device GUIDs of the selected row; null when none.
    QPair<QUuid, QUuid> selectedDevice() const;
    // The devices of every selected row, by connection GUID.
    QMap<QUuid, QList<QUuid>> selectedDevices() const;
    // Readies the shared menu for a right-click on that row (an invalid
    // index: the empty area); false when no menu is to be shown.
    bool prepareRowMenu(const QModelIndex &proxyIndex);
    void prepareHeaderMenu();
    // Writes the devices' statistics of the tab's subdivision filter and opens the file.
    void exportStatistics();

signals:
    void signalOpenTrend(OXTGui::SFullChannelAddressForTrends channelAddress);

public slots:
    // Menus, columns and device commands.
    void slotTreeViewDevicesConnectionsContextMenuRequested(const QPoint &pos);
    void slotTreeViewHeaderDevicesConnectionsContextMenuRequested(const QPoint &pos);
    void slotTreeViewHeaderSortIndicatorChanged(int logicalIndex, Qt::SortOrder order);
    void slotTreeViewHorizontalBarValueChanged(int value);
    void slotTreeViewHeaderSectionResized(int logicalIndex, int oldSize, int newSize);
    void slotActionShowColumn();
    void slotActionShowChannelsRow();
    void slotActionAddDevice();
    void slotActionDeviceProperties();
    void slotActionInterview(bool checked);
    void slotActionInterview();
    void slotActionCallBrigade();
    void slotActionSetCodes();
    void slotActionSetTime();
    void slotActionChannelsSettings();
    void slotActionDeleteDevice();
    void slotActionClearData();
    void slotActionHidden();
    void slotOpenTrend(int row, QString channelName);
    void slotChangedDeviceIcon(const QUuid &connectionGuid, const QUuid &deviceGuid, int iconIndex);

    // Connections.
    void slotConnectionSystemInitialized(const QUuid &connectionGuid);
    void slotConnectionSystemDeinitialized(const QUuid &connectionGuid);
    void slotConnectionChangedName(const QUuid &connectionGuid, const QString &name);
    void slotConnectionAddedDevice(const QUuid &connectionGuid, const QUuid &deviceGuid);
    void slotConnectionDeletedDevice(const QUuid &connectionGuid, const QUuid &deviceGuid);
    void slotConnectionAddedBrigade(const QUuid &connectionGuid, const QUuid &brigadeGuid,
                                    const QUuid &subdivisionGuid);
    void slotConnectionRemovedBrigade(const QUuid &connectionGuid, const QUuid &brigadeGuid,
                                      const QUuid &subdivisionGuid, const QString &brigadeCode);
    void slotConnectionAddedWork(const QUuid &connectionGuid, const QUuid &workGuid, const QUuid &subdivisionGuid);
    void slotConnectionRemovedWork(const QUuid &connectionGuid, const QUuid &workGuid, const QUuid &subdivisionGuid,
                                   const QString &workCode);
    void slotConnectionAddedField(const QUuid &connectionGuid, const QUuid &fieldGuid);
    void slotConnectionRemovedField(const QUuid &connectionGuid, const QUuid &fieldGuid, const QString &fieldCode);
    void slotConnectionAddedCluster(const QUuid &connectionGuid, const QUuid &clusterGuid, const QUuid &fieldGuid);
    void slotConnectionRemovedCluster(const QUuid &connectionGuid, const QUuid &clusterGuid,
                                      const QString &clusterCode, const QUuid &fieldGuid);
    void slotConnectionAddedWell(const QUuid &connectionGuid, const QUuid &wellGuid, const QUuid &parentGuid);
    void slotConnectionRemovedWell(const QUuid &connectionGuid, const QUuid &wellGuid, const QString &wellCode,
                                   const QUuid &fieldGuid, const QUuid &clusterGuid);
    void slotConnectionSettedCodesIndicatingAbsenceOfGeoObject(const QUuid &connectionGuid,
                                                                OXTCore::EKVT80CodeType codeType,
                                                                const QStringList &oldCodesIndicatingAbsence);
    void slotConnectionChangedOXTObject(const QUuid &connectionGuid, const QUuid &oxtObjectGuid, uint baseClassId,
                                        uint offset, const QVariant &additionalInfo, const QVariant &oldValue);
    void slotConnectionChangedCameraHolder(const QUuid &connectionGuid, const QUuid &deviceGuid);
    void slotConnectionChangedInterviewState(const QUuid &connectionGuid, const QUuid &deviceGuid);

    // Signalling and its cadence.
    void slotConnectionChangedChannelHolder(const QUuid &connectionGuid, const QUuid &deviceGuid);
    void slotUpdateTimerTimeout();
    void slotSpeedSliderValueChanged(int value);

protected:
    // The menu key over the rows, as X11 delivers it: a keyboard context menu.
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The tab's own keys (P, Delete, the menu key); every other key goes on
    // to the window.
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct SForm
    {
        QVBoxLayout *verticalLayoutMain = nullptr;
    };

    // Construction.
    void setupForm();
    void createCommandActions();
    void createContextMenu();
    void setupModel();
    void setupTreeView();
    void connectSignals();
    void createColumnActions();

    // Column widths that fit titles and cells while nothing else set them.
    void connectColumnFitting();
    // Follows the mouse button on the header: a width changed while it is
    // down is the operator's.
    void watchHeaderPress(const QEvent *event);
    QList<int> operatorWidthColumns() const;
    struct SFitting;
    void fitColumnTo(SFitting &fitting, int column, const QVector<const QStandardItem *> &cells);
    void followFittingFonts();
    int titleWidth(int column) const;
    int textWidth(SFitting &fitting, bool richText, const QString &text);
    void fitAllColumns();
    // A large listing is fitted a slice of rows at a time, a turn of the
    // event loop each after the first: every rich cell is a text layout.
    void fitInsertedRows(int first, int last);
    void fitPendingRows();
    void followRowsToFit(bool inserted, int first, int last);
    // The next slice of fitting waits for the view: its layout and its
    // paint after rows joined, its paint after a column widened.
    enum EFitWait { FitAtOnce, FitAfterLayoutAndPaint, FitAfterPaint };
    void fitAfter(EFitWait wait);
    void followViewForFitting(bool painted);

    // Rows.
    void startListing(OXTClient::CClientConnection *connection);
    void listSlice();
    void joinListedRows();
    // The listing under way goes, with the rows it made.
    void dropListing();
    void nextListing();
    // A listing passes the cells its rows share.
    void addDeviceRows(const OXTCore::COXTDevice *device, const COXTFrontDevice *frontDevice,
                       const OXTCore::COXTStuffHolder *stuff, const OXTCore::COXTGeoObjectsHolder *geo,
                       const QString &connectionName, const QUuid &connectionGuid,
                       DeviceRowCells::CListingCells *shared = nullptr);
    void addVideoUnitRows(const OXTCore::COXTDevice *device, const QString &connectionName,
                          const QUuid &connectionGuid);
    // Appends the channels row under the device row appended last.
    void addChannelsRow(const CChannelsItemDelegate::SChannelInfoList &list, const QUuid &connectionGuid,
                        const QUuid &deviceGuid);
    bool passesSubdivisionFilter(const OXTCore::COXTDevice *device) const;
    void removeConnectionRows(const QUuid &connectionGuid);

    // Sorting and filtering follow the data: at once, or once at the end
    // of a flush.
    void invalidateProxy();

    // A device is listed once for each connection: its rows are found by
    // the key cell of its device row, kept as its rows come and go.
    bool isListed(const QUuid &connectionGuid, const QUuid &deviceGuid) const;
    class CKeptSelection;
    // The rows of the devices added one at a time since the last turn join
    // the table, each connection's in one insertion (see CDeviceRowsModel):
    // at the end of the burst of notices they came in, or as soon as the
    // table changes otherwise or one of them is looked for. Only the model
    // and the proxy change, so a lookup may make them join.
    void insertAddedRows() const;
    // The devices added since first make their rows.
    void makeAddedRows(qint64 budgetMs);
    void joinAddedRows() const;
    void endAddedBurst();
    // How long the rows of a device added now wait to join the table.
    int addedRowsDelayMs();
    // The cells the rows of a burst of added devices share, made in the
    // view's present font.
    DeviceRowCells::CListingCells *addedCells();
    void removeDeletedRows();
    void removeDeviceRowsOf(QStandardItemModel *rows, QVector<int> &deviceRows);
    static bool sameRowKind(const QStandardItemModel *rows, int first, int second);
    // tell: the rows' new contents are told at once.
    void moveDeviceRows(QStandardItemModel *rows, int from, int to, bool tell);
    static void removeRowsFromTheBottom(QStandardItemModel *rows, const QVector<int> &deviceRows);
    // Forgets the deleted devices among those rows, which go whole.
    void dropRowsToRemove(const QStandardItemModel *rows);

    SForm *m_form = nullptr;
    CDeviceRowsModel *m_model = nullptr;
    CDeviceConnectionsSortFilterProxyModel *m_proxy = nullptr;
    CDevicesConnectionsTreeView *m_treeView = nullptr;
    QMenu *m_contextMenu = nullptr;
    QMenu *m_columnsMenu = nullptr;
    QMenu *m_deviceMenu = nullptr;
    QMap<QString, QAction *> m_columnActions;
    QSet<QUuid> *m_subdivisionFilter = nullptr;
    bool m_showHiddenDevices = false;
    bool m_soundAlarmEnabled = true;
    CAlarmSound *m_alarmSound = nullptr;
    QList<QAction *> m_commandActions;
    CDeviceCellsUpdater *m_updater = nullptr;
    QTimer *m_refreshTimer = nullptr;
    CDeferredItemRelease *m_itemRelease = nullptr;

    // Columns whose width the operator dragged: fitting leaves them alone.
    QSet<int> m_operatorWidths;
    // Columns fitted once already.
    QSet<int> m_fittedColumns;
    // The widths fitting measured, by text, in the fonts they were measured in.
    QHash<QString, int> m_richWidths;
    QHash<QString, int> m_plainWidths;
    CCellRunsWidths m_runsWidths;
    QFont m_widthsFont;
    QFont m_widthsDocumentFont;
    // The titles' widths, measured once in a turn of fitting slices.
    QHash<int, int> *m_turnTitleWidths = nullptr;
    bool m_fittingColumns = false;
    // Source rows still to fit, none while m_fitFrom > m_fitTo.
    int m_fitFrom = 0;
    int m_fitTo = -1;
    QTimer *m_fitTimer = nullptr;
    EFitWait m_fitWait = FitAtOnce;
    // The slice of fitting under way widened a column.
    bool m_widened = false;
    bool m_headerPressed = false;
    // Properties is open: the menu key that X11 sends after its context
    // menu event opens no second one.
    bool m_showingProperties = false;
    // By connection and device GUID.
    QHash<QPair<QUuid, QUuid>, QStandardItem *> m_rowIndex;
    // The key cells of the deleted devices whose rows are still to go.
    QHash<QPair<QUuid, QUuid>, QStandardItem *> m_rowsToRemove;
    QTimer *m_removalTimer = nullptr;
    QTimer *m_addTimer = nullptr;
    // The rows of the burst are made: they join the table at the add timer.
    bool m_joiningAdded = false;
    QScopedPointer<DeviceRowCells::CListingCells> m_addedCells;
    QFont m_addedCellsFont;
    // Rows are moving into others' places, or changed rows are told to the
    // view: their cells were fitted already.
    bool m_movingRows = false;
    // The connection being listed a slice at a time, and those waiting.
    struct SListing
    {
        QUuid connectionGuid;
        QString connectionName;
        QFont font;
        QList<QUuid> devices;
        int next = 0;
        // Every row is made; they join the table at the next slice.
        bool made = false;
        DeviceRowCells::CListingCells shared;
    };
    QScopedPointer<SListing> m_listing;
    QList<QUuid> m_listingsWaiting;
    QTimer *m_listingTimer = nullptr;
    // When rows added one at a time last joined the table, and the devices
    // added since whose rows are still to be made, in the order they came.
    QElapsedTimer m_addedRowsJoined;
    // Since when devices have kept coming, a join apart at most.
    QElapsedTimer m_addedBurst;
    QVector<QPair<QUuid, QUuid>> m_devicesAdded;
    QSet<QPair<QUuid, QUuid>> m_devicesAddedSet;
};

} // namespace OXTGui
