#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QItemSelection>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include "archive/archiverequests.h"
#include "archive/productivityanalysis.h"
#include "charts/channelschart.h"
#include "charts/printreportdata.h"
#include "model/corefunctions.h"
#include "video/mediafileinfo.h"
#include "widgets/managerwaitdialog.h"

class QAction;
class QFrame;
class QGroupBox;
class QItemSelectionModel;
class QMenu;
class QPrinter;
class QSplitter;
class QStandardItem;
class QStandardItemModel;
class QTimer;
class QVBoxLayout;

namespace OXTClient {
class CClientConnection;
}

namespace OXTCore {
class COXTDBKVT80ArchiveChannelsInfo;
class COXTDBKVT80ArchiveCodesInfo;
class COXTDevice;
class COXTMediaInfo;
class COXTSubdivision;
class COXTSystem;
} // namespace OXTCore

namespace OXTGui {

class CAnalysisProductivity;
class COXTFrontDisplayArchiveChartStateHolder;
class CArhiveCodesSortFilterProxyModel;
class CManagerPrintDialog;
class CMediaPlayerWidget;
class CTableSizeSelector;
class CTreeComboBox;
class ManagerSettingsArchive;
struct SChannelCurveData;
struct SCodesStoreDay;
struct SDialogArchiveUi;

// One line of the debug trace a request leaves on its way to the charts:
// "Build channel chart", the time and the stage.
void traceBuildStage(const char *stage);

// The archive window: the operator picks a server connection, a subdivision,
// an interval of dates and a shift; the window asks that server for the
// archive codes of the interval, shows them as a codes tree, and draws the
// channel data of the days chosen in it as a grid of charts over the Events,
// Works, Time and Analysis tables. Non-modal, one at a time, no parent:
//
//     auto *window = new CFormArchive(nullptr, flags);
//     window->setWindowTitle(...);
//     window->show();
//
// The main window connects the load signals to its uploads and deletes the
// window once it has finished.
class CFormArchive : public CManagerWaitDialog
{
    Q_OBJECT

public:
    explicit CFormArchive(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CFormArchive() override;

    bool eventFilter(QObject *watched, QEvent *event) override;
    QString formName() const override;

    // The window's INI file (the dialog geometry lives there too).
    QString getSettingsPath() const;

    // Interval and shift.
    void getDateInterval(QDate &from, QDate &to) const;
    static QString hourText(qint8 hour);
    void updateShiftLabel();

    // Server connection and subdivision choice.
    void fillServerConnectionCombo();
    void fillSubdivisionCombo();
    void addSubdivisionItem(OXTCore::COXTSubdivision *subdivision, QStandardItem *parent);
    bool findSubdivisionIndex(const QUuid &guid, QModelIndex &index, QStandardItem *parent = nullptr) const;
    static void collectSubdivisionGuids(OXTCore::COXTSubdivision *subdivision, QList<QUuid> &guids,
                                        const QUuid &chosenGuid, bool inside);
    void refreshCodesTreeItemWidgets(const QList<QUuid> &subdivisionGuids);
    void refreshSubdivisionCombo();
    // The GUID of the current server connection item; null for "No available
    // server connections".
    QUuid currentConnectionGuid() const;

    // What the codes tree, the channels request and the display give.
    QWidget *createCodesViewWidget(int typeOfInformation, int level, const QStringList &texts);
    void clearArchiveDisplay();
    // The shown days are built again from what the window holds, once the
    // directory handling that asks for it has ended: the header and the
    // markers name brigades, works and places by the current directory.
    void rebuildAfterDirectoryChange(const QUuid &deviceGuid, const QList<QDate> &dates);
    bool directoryRebuildQueued = false;
    void requestArchiveCodes(bool periodic);
    // Files the infos of an answer under their devices (the window owns them).
    void keepCodesInfos(const QList<OXTCore::COXTDBKVT80ArchiveCodesInfo *> &infos);
    // The codes tree.
    int currentTypeOfInformation() const;
    void buildCodesTree(bool refresh);
    void addCodesEntry(OXTCore::COXTSystem *system, QUuid deviceGuid, OXTCore::TMapKVT80CodeTypeString codes, QDate date,
                       bool expandGroup, bool expandDate, int selectLevel);
    QStandardItem *findOrAddGroupItem(int type, QUuid subdivisionGuid, OXTCore::TMapKVT80CodeTypeString groupCodes,
                                      QStringList groupTexts);
    QStandardItem *findOrAddGeoGroupItem(int type, QUuid subdivisionGuid, OXTCore::TMapKVT80CodeTypeString groupCodes,
                                         QStringList groupTexts);
    QStandardItem *findOrAddDateItem(QStandardItem *group, QDate date, QUuid subdivisionGuid, QUuid deviceGuid);
    QStandardItem *findOrAddEntryItem(QStandardItem *dateItem, int type, QUuid deviceGuid, QUuid subdivisionGuid,
                                      OXTCore::TMapKVT80CodeTypeString entryCodes, QStringList entryTexts);
    void fillGroupItem(QStandardItem *group);
    // Frees every group, day and entry of the codes store.
    void clearCodesStore();
    // The refresh of a shown tree and the removals it shares with the
    // directory upkeep.
    bool isEntryShown(QUuid deviceGuid, OXTCore::TMapKVT80CodeTypeString codes, QDate date) const;
    void pruneCodesTree();
    void removeCodesTreeRows(QMap<QModelIndex, QList<int>> rowsByDateItem);
    void dropCodesEntries(QList<SCodesTreeKey> keys);
    void restoreCodesSelection(const QList<SCodesTreeKey> &keys);
    SCodesTreeKey keyOfCodesTreeItem(QStandardItem *item) const;
    QStandardItem *findCodesTreeItem(const SCodesTreeKey &key) const;
    void applyShiftToRequest();
    void saveChartsDisplayState();

    // The channels request of the codes-tree selection and its display.
    void requestChannelsForSelection(const QList<QStandardItem *> &dateItems);
    void requestArchiveChannels(bool periodic);
    void shiftHours(int &startHour, int &durationHours) const;
    // Decodes the shown days of info (the caller keeps it) into curves,
    // markers, events, the header, the tables and the grid.
    void buildArchiveDisplay(OXTCore::COXTDBKVT80ArchiveChannelsInfo *info, bool keepLoadedChannels,
                             bool loadGivenChannels, QList<quint16> channels);
    void saveCodesSelection();
    void clearMarkerLists();
    static OXTCore::TMapKVT80CodeTypeString codesOf(const QMap<int, QString> &codes);
    // The media of the shown days and the player above the charts.
    void buildMediaList(OXTCore::COXTMediaInfo *mediaInfo, bool keepPlayer);
    void createMediaPlayer(const QUuid &connectionGuid, const QUuid &deviceGuid, int dateCount,
                           const QStringList &cameras);
    void removeMediaPlayer();
    void moveChartsPositionMarker(quint32 seconds);
    // The Events, Works, Time and Analysis tables.
    void fillEventsTable(const QList<QDateTime> &times, const QStringList &texts);
    void fillWorksTable(const QList<QDateTime> &starts, const QDateTime &end);
    void fillTimeTable(const QList<QDateTime> &bounds, const QList<bool> &startFlags, quint64 &total);
    void fillAnalysisTable(quint64 total, quint64 unproductive);
    // The device's serial number as 16 upper-case hex digits, or its GUID
    // text when it has no KVT-80 serial number.
    static QString deviceSerialText(OXTCore::COXTDevice *device);

    // The chart grid. createChartPanel takes over the records it places or
    // merges and returns their channel ids; every other record of curves
    // stays the caller's. With keepLoaded or loadGiven it refreshes the
    // charts there are (only the decoded channels), else it builds the grid
    // anew from the device's stored layout (chartStateHolder may be null).
    QSet<quint16> createChartPanel(bool keepLoaded, bool loadGiven,
                                   COXTFrontDisplayArchiveChartStateHolder *chartStateHolder,
                                   QMap<quint16, SChannelCurveData *> curves, QSet<quint16> decodedChannels);
    // The six marker button states in the order addChannel takes them:
    // grid, every hour, dates, geo objects, works, warnings.
    QList<bool> markerFlags() const;

    // The chart area header.
    void buildChartHeader(OXTCore::COXTSubdivision *deviceSubdivision, OXTCore::TMapKVT80CodeTypeString codes,
                          QStringList brigades, QStringList fields, QStringList clusters, QStringList wells,
                          OXTCore::COXTDevice *device, OXTClient::CClientConnection *connection);
    void setHeaderTexts(QString date, QString brigade, QString work, QString field, QString cluster, QString well);
    void adjustHeaderWidths();
    static QString formatDateList(QList<QDate> dates);
    static QString joinNames(QStringList names);
    // Hours, minutes and seconds of a span of milliseconds, "00:00:05",
    // hours unbounded ("25:01:01"); a negative span reads "00:00:00".
    static QString durationText(qint64 milliseconds);

    // The productivity analysis of channel 0.
    void processChannelSample(SProductivityAnalysis &analysis, const QDateTime &time, double value, bool breakFlag);
    void accumulateUnproductiveTime(SProductivityAnalysis &analysis, const QDateTime &runStart, double runValue);

    // The CSV export of a chart's visible curves.
    static void alignCurvesForExport(const QList<SChannelCurveData *> &curves, QList<quint64> &rowTimes,
                                     QList<QList<double>> &columns);
    // The whole file text (line ends "\n"; the writer makes them CR LF).
    static QString chartCsvText(const QList<SChannelCurveData *> &curves);
    // The error box of a file that could not be written.
    void showWriteErrorMessage(const QString &reason);

    // Members, in the order the window's parts rely on.
    TCodesStore codesStore;
    SDialogArchiveUi *ui = nullptr;
    CTreeComboBox *subdivisionCombo = nullptr;
    QStandardItemModel *subdivisionModel = nullptr;
    QStandardItemModel *eventsModel = nullptr;
    QStandardItemModel *worksModel = nullptr;
    QStandardItemModel *timeModel = nullptr;
    QStandardItemModel *analysisModel = nullptr;
    SArchiveCodesRequest codesRequest;
    SArchiveChannelsRequest channelsRequest;
    SSentChannelsRequest sentChannelsRequest;
    SArchiveSelectionNames selectionNames;
    bool customIntervalApplied = false;
    QStandardItemModel *codesModel = nullptr;
    CArhiveCodesSortFilterProxyModel *codesProxyModel = nullptr;
    QItemSelectionModel *codesSelectionModel = nullptr;
    SSavedCodesSelection savedCodesSelection;
    QMap<QUuid, OXTCore::COXTDBKVT80ArchiveCodesInfo *> codesInfos;
    QList<CChannelsChart *> charts;
    QMenu *codesTreeMenu = nullptr;
    QMenu *loadDataMenu = nullptr;
    QMenu *loadFromRegistratorMenu = nullptr;
    QMenu *analysisMenu = nullptr;
    QMenu *exportMenu = nullptr;
    bool sortActionsUpdating = false;
    bool selectionUpdating = false;
    bool treeMinimized = false;
    QList<int> savedTreeSplitterSizes;

    // The 17 actions, made in one loop in this order.
    QAction *actionSortByCodes = nullptr;
    QAction *actionSortByNames = nullptr;
    QAction *actionShowAllWorks = nullptr;
    QAction *actionLoadArchiveReg = nullptr;
    QAction *actionLoadArc = nullptr;
    QAction *actionLoadVideoReg = nullptr;
    QAction *actionLoadDirectoryReg = nullptr;
    QAction *actionDeleteDate = nullptr;
    QAction *actionDeleteBrigade = nullptr;
    QAction *actionExport = nullptr;
    QAction *actionExportBrigade = nullptr;
    QAction *actionExportOnServer = nullptr;
    QAction *actionLoadOxt3 = nullptr;
    QAction *actionAnalysis = nullptr;
    QAction *actionEventSearch = nullptr;
    QAction *actionChangeCodes = nullptr;
    QAction *actionReloadData = nullptr;

    QTimer *codesTreeTimer = nullptr;
    QTimer *chartChannelsTimer = nullptr;
    bool settingsLoading = false;
    int lastChartFrameWidth = 0;
    CTableSizeSelector *tableSizeSelector = nullptr;
    QSplitter *gridSplitter = nullptr;
    QList<QSplitter *> rowSplitters;
    CMediaPlayerWidget *mediaPlayer = nullptr;
    QVBoxLayout *mediaLayout = nullptr;
    QFrame *mediaFrame = nullptr;
    QSplitter *mediaSplitter = nullptr;
    double videoHeightFactor = 0.0;
    QList<int> fullScreenRowSizes;
    bool shiftWindowRequest = false;
    QVariant anchorGroupKeyParts;
    QVariant anchorDeviceGuid;
    QList<QDateTime> dateMarkerTimes;
    QList<QDateTime> workMarkerTimes;
    QStringList displayedWorkNames;
    QList<QDateTime> geoMarkerTimes;
    QList<QDateTime> warningMarkerTimes;
    QList<QString> dateMarkerTexts;
    QList<QString> geoMarkerTexts;
    QList<QString> warningMarkerTexts;
    QList<quint16> warningChannelIds;
    QList<QDate> selectedDates;
    QUuid selectedDeviceGuid;
    // Guarded: a nested event loop (a dialog's exec) may see the grid rebuilt.
    QPointer<ManagerSettingsArchive> settingsDialog;
    QPointer<CChannelsChart> settingsChart;
    QList<QGroupBox *> chartCells;
    CAnalysisProductivity *analysisDialog = nullptr;
    double productivityWeight = 0.5;
    quint16 productivityDuration = 1200;
    QPointer<CManagerPrintDialog> printDialog;
    OXTCore::COXTDBKVT80ArchiveChannelsInfo *shownChannelsInfo = nullptr;
    QHash<quint8, QList<SMediaFileInfo> *> cameraFiles;
    SPrintReportData printReport;
    bool warningButtonForced = false;
    bool warningButtonSavedState = false;

signals:
    void signalLoadArc();
    void signalLoadArchiveReg();
    void signalLoadVideoReg();
    void signalLoadDirectoryReg();
    void signalLoadOXT3(const QString &filePath);
    // Declared for the main window's pop-up; the window never emits it.
    void signalConnectionPopUpMessage(const QUuid &connectionGuid, const QString &text);

public slots:
    void slotLoadSettings() override;
    void slotFinished() override;

    // Interval, shift, combos and codes tree.
    void slotRadioButtonDataIntervalStandardToggled(bool checked);
    void slotRadioButtonDataIntervalCustomToggled(bool checked);
    void slotDateEditDateIntervalFromDateChanged(const QDate &date);
    void slotDateEditDateIntervalToDateChanged(const QDate &date);
    void slotEditDateIntervalOK();
    void slotServerConnectionComboCurrentIndexChanged(int index);
    void slotTypeOfInformationComboCurrentIndexChanged(int index);
    void slotDateIntervalStandardComboCurrentIndexChanged(int index);
    void slotSubdivisionComboCurrentIndexChanged(int index);
    void slotSelectionCodesModelSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
    void slotStartShiftComboCurrentIndexChanged(int index);
    void slotDurationShiftComboCurrentIndexChanged(int index);
    void slotTreeViewInfoContextMenuRequested(const QPoint &pos);
    void slotTreeViewAnalysisContextMenuRequested(const QPoint &pos);
    void slotTreeViewInfoExpandedItem(const QModelIndex &index);
    void slotTreeMinimizedModeChanged();

    // Actions.
    void slotActionSortByCodes(bool checked);
    void slotActionSortByCodes();
    void slotActionSortByNames(bool checked);
    void slotActionSortByNames();
    void slotActionShowAllWorks();
    void slotActionLoadArc();
    void slotActionLoadArchiveReg();
    void slotActionLoadVideoReg();
    void slotActionLoadDirectoryReg();
    void slotActionLoadOxt3();
    void slotActionDeleteDate();
    void slotActionDeleteBrigade();
    void slotActionExport();
    void slotActionExportBrigade();
    void slotActionExportOnServer();
    void slotActionAnalysis();
    void slotActionEventSearch();
    void slotActionChangeCodes();
    void slotActionReloadData();

    // Server connections (the connection holder's signals).
    void slotConnectionGettedKvt80ArchiveCodesInfo(const QUuid &connectionGuid, uint clientDbRequestId,
                                                   const QList<OXTCore::COXTDBKVT80ArchiveCodesInfo *> &archiveCodesInfos);
    void slotConnectionGettedKvt80ArchiveChannelsInfo(const QUuid &connectionGuid, uint clientDbRequestId,
                                                      OXTCore::COXTDBKVT80ArchiveChannelsInfo *archiveChannelsInfo,
                                                      OXTCore::COXTDBKVT80ArchiveChannelsInfo *archiveChannelsInfo2,
                                                      OXTCore::COXTMediaInfo *mediaInfo);
    void slotConnectionGettedKvt80ArchiveChannelsInfoForExport(const QUuid &connectionGuid, uint clientDbRequestId,
                                                               OXTCore::COXTDBKVT80ArchiveChannelsInfo *archiveChannelsInfo,
                                                               bool forServer);
    void slotConnectionSystemDeinitialized(const QUuid &connectionGuid);
    void slotConnectionSystemInitialized(const QUuid &connectionGuid);
    void slotConnectionChangedName(const QUuid &connectionGuid, const QString &name);
    void slotConnectionChangedOXTObject(const QUuid &connectionGuid, const QUuid &oxtObjectGuid, uint baseClassId,
                                        uint offset, const QVariant &additionalInfo, const QVariant &oldValue);
    void slotConnectionAddedBrigade(const QUuid &connectionGuid, const QUuid &brigadeGuid, const QUuid &subdivisionGuid);
    void slotConnectionAddedWork(const QUuid &connectionGuid, const QUuid &workGuid, const QUuid &subdivisionGuid);
    void slotConnectionRemovedBrigade(const QUuid &connectionGuid, const QUuid &brigadeGuid,
                                      const QUuid &subdivisionGuid, const QString &brigadeCode);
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

    // Timers, charts and media.
    void slotUpdateCodesTreeTimerTimeout();
    void slotUpdateChartChannelsTimeout();
    void slotChartsTableSizeSelectorCurrentSizeChanged(quint8 newWidth, quint8 newHeight, quint8 oldWidth,
                                                       quint8 oldHeight);
    void slotHorizontalSplitterMoved(int pos, int index);
    void slotUpdateHeaderBecauseRepaint();
    void slotUpdateTabEvents();
    void slotChartChangedCurrentPickerPosition(const QDateTime &dateTime);
    void slotChartChangedCurrentPickerActivity(bool active);
    void slotLoadChannelData(const QList<quint16> &index);
    void slotMediaPlayerWidgetPositionMoved(uint position);
    void slotMediaPlayerWidgetPositionChanged(uint position);
    void slotMediaPlayerFullScreenModeChanged(bool fullScreenMode);
    void slotComboBoxCameraNumberTextChanged(const QString &text);
    void slotChartFullScreenModeChanged(bool fullScreenMode);
    void slotClickedSettings();
    void slotClickedPrint();
    void slotClickedExcel();
    void slotSettingsChannelChart(const QList<bool> &listChannelsVisible, const OXTGui::TMapChartSettings &chartSettings,
                                  bool applyToAll);
    void slotPrint(QPrinter *p);
    void slotSaveChartSettingsButton();

    void accept() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Grid steps.
    void buildChartGrid(COXTFrontDisplayArchiveChartStateHolder *chartStateHolder);
    QSet<quint16> fillNewCharts(COXTFrontDisplayArchiveChartStateHolder *chartStateHolder,
                                const QMap<quint16, SChannelCurveData *> &curves,
                                const QSet<quint16> &decodedChannels);
    QSet<quint16> refreshCharts(bool loadGiven, const QMap<quint16, SChannelCurveData *> &curves,
                                const QSet<quint16> &decodedChannels);
    CChannelsChart *createGridChart();
    void connectChart(CChannelsChart *chart);
    void connectMarkerButtons(CChannelsChart *chart);
    void addWindowMarkers(CChannelsChart *chart);
    QGroupBox *createChartCell(CChannelsChart *chart, int index, bool forceEnabled);
    QSplitter *createRowSplitter();
    static void styleLastHandle(QSplitter *splitter);
    void deleteGridChart(CChannelsChart *chart);
    void deleteGridCell(QGroupBox *cell);
    // A cell whose button runs a dialog: a rebuild meanwhile leaves it (and
    // its chart) to the dialog, and it is deleted once the dialog has ended.
    void holdCellForDialog(int index);
    void releaseCellOfDialog();
    QWidget *mainContent() const;
    int chartIndexOfSender() const;
    QDateTime chartIntervalEnd() const;
    void sendArchiveRequestLog(int type, const QString &brigadeFull, const QString &serialFull,
                               const QString &brigadeName, const QString &workText, const QString &fieldText,
                               const QString &clusterText, const QString &wellText, const QString &dateText,
                               OXTClient::CClientConnection *connection);
    QPointer<QGroupBox> dialogCell;

    void buildActionsAndMenus();
    void buildTableModels();
    void prepareButtons();
    void fillCombos();
    void wireConnections();
    // The settings group of the current server connection.
    QString connectionSettingsGroup() const;
    // Refills the subdivision combo without running its slot.
    void refillSubdivisionComboQuietly();
};

} // namespace OXTGui
