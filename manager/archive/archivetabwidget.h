#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QItemSelection>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include "archive/archivedirectorychange.h"
#include "archive/archiverequests.h"
#include "archive/archivetabdecoder.h"
#include "model/corefunctions.h"

class QAction;
class QFrame;
class QGroupBox;
class QPrinter;
class QItemSelectionModel;
class QMenu;
class QProgressDialog;
class QSplitter;
class QStandardItem;
class QStandardItemModel;
class QTimer;
class QVBoxLayout;

namespace OXTCore {
class COXTDBKVT80ArchiveCodesInfo;
class COXTDBKVT80ArchiveChannelsInfo;
class COXTMediaInfo;
class COXTSubdivision;
class COXTSystem;
} // namespace OXTCore

namespace OXTGui {

class CArhiveCodesSortFilterProxyModel;
class CChannelsChart;
class CMediaPlayerWidget;
class COXTFrontDisplayArchiveChartStateHolder;
class CTableSizeSelector;
class CTreeComboBox;
class ManagerSettingsArchive;
struct SArchiveTabWidgetUi;
struct SChannelCurveData;

// The archive viewer on the main window's "Archive" page: a server
// connection, an interval of dates, a type of information and a subdivision
// choose the codes tree (message 29); a row of the tree asks for the stored
// channel data of one device and one or more days (message 31), shown in the
// chart area with an optional media player above it. The main window creates
// it when the page opens and calls saveSettings before it deletes it.
class CArchiveTabWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CArchiveTabWidget(QWidget *parent = nullptr);
    ~CArchiveTabWidget() override;

    // Leaves every full-screen mode, keeps the shown device's chart states
    // and writes the INI settings.
    void saveSettings();
    static QString settingsFilePath();

    void fillServerConnections();
    // The chosen interval; both stay as given when no radio button is on.
    void intervalDates(QDate &from, QDate &to) const;
    QUuid currentConnectionGuid() const;

    // Requests and the codes tree.
    void sendCodesRequest(bool update);
    void sendChannelsRequest(bool update);
    void requestChannelsForDateItems(const QList<QStandardItem *> &dayRows);
    void buildCodesTree(bool update);
    void addCodesInfoItem(OXTCore::COXTSystem *system, const QUuid &deviceGuid, const QMap<int, QString> &codes,
                          const QDate &day, bool expandTop, bool expandDay, int selectMode);
    QStandardItem *findOrAddStuffTopItem(int type, const QUuid &subdivisionGuid,
                                         const OXTCore::TMapKVT80CodeTypeString &codes, const QStringList &names);
    QStandardItem *findOrAddGeoTopItem(int type, const QUuid &subdivisionGuid,
                                       const OXTCore::TMapKVT80CodeTypeString &codes, const QStringList &names);
    QStandardItem *findOrAddDateItem(QStandardItem *top, const QDate &day, const QUuid &subdivisionGuid);
    QStandardItem *findOrAddDeviceItem(QStandardItem *dayRow, int type, const QUuid &deviceGuid,
                                       const QUuid &subdivisionGuid, const OXTCore::TMapKVT80CodeTypeString &codes,
                                       const QStringList &names);
    static QWidget *createCodesViewWidget(int type, int mode, const QStringList &names);
    void refreshCodesIndexWidgets();
    bool containsDeviceItem(const QUuid &deviceGuid, const OXTCore::TMapKVT80CodeTypeString &codes,
                            const QDate &day) const;
    void removeStaleDeviceItems();
    void removeCodesTreeRows(const QMap<QModelIndex, QList<int>> &rows);
    // Whether the top and day rows are open and which of the three rows the
    // selected codes-model index is: {1, 2 or 3, true}, else {0, false}.
    void codesItemsViewState(QStandardItem *top, QStandardItem *day, QStandardItem *device,
                             const QModelIndex &selected, bool &topExpanded, bool &dayExpanded,
                             QPair<int, bool> &selection) const;
    QModelIndex selectedSourceIndex() const;
    void fillSubdivisions();
    void appendCodesTreeItems(OXTCore::COXTSubdivision *subdivision, QStandardItem *parent);
    // The header of the chart area: date, brigade, work, field, cluster, well.
    void setHeaderLabels(const QStringList &texts);

    // The media player and the persisted chart states.
    void buildMediaList(OXTCore::COXTMediaInfo *mediaInfo, bool update);
    void showMediaPlayer(const QUuid &connectionGuid, const QUuid &deviceGuid, qint16 dayCount);
    void hideMediaPlayer();
    void movePositionMarkers(quint32 seconds);
    void saveChartStates();

    // The display of a channels answer: the decoded days, the header above
    // the charts, the chart grid and the events table; and the day of the
    // shown record an export may write.
    void buildArchiveDisplay(OXTCore::COXTDBKVT80ArchiveChannelsInfo *info, bool update);
    void fillEventsTable(const QList<QDateTime> &times, const QStringList &texts);
    void buildChartGrid(const COXTFrontDisplayArchiveChartStateHolder *holder, const QDate &firstDate, int dayCount);
    void fillNewCharts(const COXTFrontDisplayArchiveChartStateHolder *holder, const QList<SChannelCurveData *> &curves);
    void updateCharts(const QList<SChannelCurveData *> &curves);
    // The complete stored day of the shown record for the clicked day row:
    // of the current connection, listing the shown device; else null.
    const SArchiveTabRecordDay *exportableDay(const QStandardItem *dayRow) const;

    // The tree and the display after the service's change notifications:
    // rows that depend on a changed directory object or device are filed
    // again under their current names, with their expansion and selection.
    void connectServerNotifications();
    void updateBrigadeCodes(OXTCore::COXTSystem *system, const QUuid &objectGuid, uint offset,
                            const QVariant &additionalInfo, const QVariant &oldValue);
    void updateWorkCodes(OXTCore::COXTSystem *system, const QUuid &objectGuid, uint offset,
                         const QVariant &additionalInfo, const QVariant &oldValue);
    void updateGeoObjectCodes(OXTCore::COXTSystem *system, const QUuid &objectGuid, uint offset,
                              const QVariant &additionalInfo, const QVariant &oldValue);
    void updateSubdivisionName(OXTCore::COXTSystem *system, const QUuid &objectGuid, uint offset);
    void updateDeviceSubdivision(OXTCore::COXTSystem *system, const QUuid &deviceGuid);
    void updateRowsByCodeMaps(OXTCore::COXTSystem *system, const TCodeMaps &maps);
    void updateRowsByStuffCodes(OXTCore::COXTSystem *system, int codeType, const QStringList &codes,
                                const QUuid &subdivisionGuid);
    void updateRowsOfSubdivision(OXTCore::COXTSystem *system, const QUuid &subdivisionGuid);
    void reselectSubdivision();
    // Empties the chart area; the request and the header labels stay.
    void clearArchiveDisplay();
    // Deletes the rows with their cells and charts, then any cell or chart
    // outside them, and empties the three lists.
    void deleteChartGrid();

    // The chart grid: a chart and its cell as the display builder makes
    // them, and a row splitter appended to the charts splitter.
    CChannelsChart *createGridChart();
    QGroupBox *createChartCell(CChannelsChart *chart, int index);
    QSplitter *createRowSplitter();

signals:
    void signalLoadArc();
    void signalLoadArchiveReg();
    void signalLoadVideoReg();
    void signalLoadDirectoryReg();
    void signalLoadOXT3(const QString &filePath);

public slots:
    void slotRadioButtonDataIntervalStandardToggled(bool checked);
    void slotRadioButtonDataIntervalCustomToggled(bool checked);
    void slotDateEditDateIntervalFromDateChanged(const QDate &date);
    void slotDateEditDateIntervalToDateChanged(const QDate &date);
    void slotEditDateIntervalOK();
    void slotDateIntervalStandardComboCurrentIndexChanged(int index);
    void slotServerConnectionComboCurrentIndexChanged(int index);
    void slotSubdivisionComboCurrentIndexChanged(int index);
    void slotTypeOfInformationComboCurrentIndexChanged(int index);
    void slotSelectionCodesModelSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
    void slotActionSortByCodes(bool checked);
    void slotActionSortByCodes();
    void slotActionSortByNames(bool checked);
    void slotActionSortByNames();
    void slotActionLoadArc();
    void slotActionLoadArchiveReg();
    void slotActionLoadVideoReg();
    void slotActionLoadDirectoryReg();
    void slotActionLoadOxt3();
    void slotTreeViewInfoContextMenuRequested(const QPoint &pos);
    void slotActionDeleteDate();
    void slotActionDeleteBrigade();
    void slotActionExport();
    void slotUpdateCodesTreeTimerTimeout();
    void slotUpdateChartChannelsTimeout();

    void slotConnectionGettedKvt80ArchiveCodesInfo(const QUuid &connectionGuid, uint clientDbRequestId,
                                                   const QList<OXTCore::COXTDBKVT80ArchiveCodesInfo *> &archiveCodesInfos);
    void slotConnectionGettedKvt80ArchiveChannelsInfo(const QUuid &connectionGuid, uint clientDbRequestId,
                                                      OXTCore::COXTDBKVT80ArchiveChannelsInfo *first,
                                                      OXTCore::COXTDBKVT80ArchiveChannelsInfo *second,
                                                      OXTCore::COXTMediaInfo *mediaInfo);
    void slotMediaPlayerWidgetPositionChanged(uint seconds);
    void slotMediaPlayerWidgetPositionMoved(uint seconds);
    void slotMediaPlayerFullScreenModeChanged(bool on);

    // Server change notifications.
    void slotConnectionSystemInitialized(const QUuid &connectionGuid);
    void slotConnectionSystemDeinitialized(const QUuid &connectionGuid);
    void slotConnectionChangedName(const QUuid &connectionGuid, const QString &name);
    void slotConnectionChangedOXTObject(const QUuid &connectionGuid, const QUuid &oxtObjectGuid, uint baseClassId,
                                        uint offset, const QVariant &additionalInfo, const QVariant &oldValue);
    void slotConnectionAddedBrigade(const QUuid &connectionGuid, const QUuid &brigadeGuid, const QUuid &subdivisionGuid);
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
    void slotConnectionAddedSubdivision(const QUuid &connectionGuid, const QUuid &subdivisionGuid,
                                        const QUuid &parentSubdivisionGuid);
    void slotConnectionRemovedSubdivision(const QUuid &connectionGuid, const QUuid &subdivisionGuid);
    void slotConnectionDeletedDevice(const QUuid &connectionGuid, const QUuid &deviceGuid);
    void slotConnectionDeletedData(const QUuid &connectionGuid, const QUuid &deviceGuid, const QDate &date);
    void slotConnectionDeletedBrigadeFromTree(const QUuid &connectionGuid, const QString &brigadeName);

    // The chart grid.
    void slotChartsTableSizeSelectorCurrentSizeChanged(uchar newWidth, uchar newHeight, uchar oldWidth,
                                                       uchar oldHeight);
    void slotHorizontalSplitterMoved(int pos, int index);
    void slotChartChangedCurrentPickerPosition(const QDateTime &dateTime);
    void slotChartChangedCurrentPickerActivity(bool active);
    void slotChartFullScreenModeChanged(bool fullScreenMode);
    void slotClickedSettings();
    void slotSettingsChannelChart(const QList<bool> &listChannelsVisible, const QMap<int, QVariant> &chartSettings,
                                  bool applyToAll);
    void slotClickedPrint();
    void slotPrint(QPrinter *printer);

public:
    // The days still to delete of a brigade deletion, one step per tick.
    struct SBrigadeDeletion
    {
        QUuid connectionGuid;
        QList<QPair<QDate, QUuid>> days;
        int done = 0;
        QString brigadeCode;
    };

    void loadSettings();
    void stepBrigadeDeletion();
    bool confirmDeletion();

    SArchiveTabWidgetUi *form = nullptr;
    CTreeComboBox *subdivisionCombo = nullptr;
    QStandardItemModel *subdivisionModel = nullptr;
    QStandardItemModel *eventsModel = nullptr;
    quint32 codesRequestId = 0;
    bool codesUpdate = false;
    SArchiveChannelsRequest currentRequest;
    SArchiveChannelsPendingRequest pendingChannelsRequest;
    bool customDatesApplied = false;
    QStandardItemModel *codesModel = nullptr;
    CArhiveCodesSortFilterProxyModel *codesProxy = nullptr;
    QItemSelectionModel *codesSelectionModel = nullptr;
    QMap<QUuid, OXTCore::COXTDBKVT80ArchiveCodesInfo *> codesInfos;
    QList<CChannelsChart *> charts;
    QMenu *codesMenu = nullptr;
    QMenu *loadDataMenu = nullptr;
    QMenu *registratorMenu = nullptr;
    bool sortingGuard = false;
    bool treeUpdateGuard = false;
    QAction *actionSortByCodes = nullptr;
    QAction *actionSortByNames = nullptr;
    QAction *actionLoadArchiveReg = nullptr;
    QAction *actionLoadArc = nullptr;
    QAction *actionLoadVideoReg = nullptr;
    QAction *actionLoadDirectoryReg = nullptr;
    QAction *actionDeleteDate = nullptr;
    QAction *actionDeleteBrigade = nullptr;
    QAction *actionExport = nullptr;
    QAction *actionLoadOxt3 = nullptr;
    QTimer *codesRefreshTimer = nullptr;
    QTimer *channelsRefreshTimer = nullptr;
    CTableSizeSelector *tableSizeSelector = nullptr;
    QSplitter *chartsSplitter = nullptr;
    QList<QSplitter *> rowSplitters;
    CMediaPlayerWidget *mediaPlayer = nullptr;
    QVBoxLayout *mediaLayout = nullptr;
    QFrame *mediaFrame = nullptr;
    QSplitter *mediaSplitter = nullptr;
    double mediaHeightFactor = 0;
    QList<int> fullScreenRowSizes;
    CChannelsChart *chartChosenForSettings = nullptr;
    ManagerSettingsArchive *lastSettingsDialog = nullptr;
    QStringList workCodes;
    bool groupMode = false;
    QList<QGroupBox *> chartCells;
    // The .oxt3 header of one day of the shown device; with the shown record
    // and the clicked day row, what the export writes.
    QByteArray exportBuffer;
    SArchiveTabRecord shownRecord;
    QDate exportDate;

    // The brigade deletion under way, stepped by its timer.
    SBrigadeDeletion brigadeDeletion;
    QTimer *brigadeDeletionTimer = nullptr;
    QPointer<QProgressDialog> brigadeDeletionProgress;
    // The pause between two deleted days of a brigade.
    int brigadeDeletionStepMs = 800;
};

} // namespace OXTGui
