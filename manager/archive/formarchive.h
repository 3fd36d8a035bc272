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

#include "archive/archivecommandhelpers.h"
#include "archive/archiverequests.h"
#include "archive/archivewindowchoice.h"
#include "archive/archivewindowcodestree.h"
#include "archive/archivewindowdisplay.h"
#include "archive/archivewindowexport.h"
#include "archive/archivewindowgrid.h"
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
struct SCodesTreeRefreshParts;
struct SCodesTreeWalkParts;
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
class CFormArchive : public CManagerWaitDialog,
                     private IArchiveWindowChoiceOwner,
                     private IArchiveWindowDisplayOwner,
                     private IArchiveWindowGridOwner,
                     private IArchiveWindowCodesTreeOwner,
                     private IArchiveChosenRows,
                     private IArchiveRunOwner
{
    Q_OBJECT

public:
    explicit CFormArchive(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CFormArchive() override;

    bool eventFilter(QObject *watched, QEvent *event) override;
    QString formName() const override;
    // The size the window opens at on a screen of that free room, until it
    // keeps one of its own: most of the room, never below the form's size.
    static QSize openingSize(const QSize &available);

    // The window's parts, each with one job, for what is driven through a
    // part's own interface rather than the window's widgets.
    CArchiveWindowChoice &choice() const { return *intervalChoice; }
    CArchiveWindowCodesTree &codes() { return codesTree; }
    const CArchiveWindowCodesTree &codes() const { return codesTree; }
    CArchiveWindowGrid &grid() { return chartGrid; }
    const CArchiveWindowGrid &grid() const { return chartGrid; }
    CArchiveWindowDisplay &display() const { return *archiveDisplay; }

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
    // The window's parts, each with one job; the slots hand their work to them.
    CArchiveWindowChoice *intervalChoice = nullptr;
    CArchiveWindowCodesTree codesTree{*this};
    CArchiveWindowGrid chartGrid{*this};
    CArchiveWindowDisplay *archiveDisplay = nullptr;
    CArchiveWindowExport exporter{*this};

    // The window's own state.
    SDialogArchiveUi *ui = nullptr;
    QStandardItemModel *eventsModel = nullptr;
    QStandardItemModel *codesModel = nullptr;
    CArhiveCodesSortFilterProxyModel *codesProxyModel = nullptr;
    QItemSelectionModel *codesSelectionModel = nullptr;
    QMenu *codesTreeMenu = nullptr;
    QMenu *loadDataMenu = nullptr;
    QMenu *loadFromRegistratorMenu = nullptr;
    QMenu *analysisMenu = nullptr;
    QMenu *exportMenu = nullptr;
    bool sortActionsUpdating = false;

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
    QVariant anchorGroupKeyParts;
    QVariant anchorDeviceGuid;
    CAnalysisProductivity *analysisDialog = nullptr;

    // What the choice asks of the window.
    QString choiceSettingsPath() const override;
    const SArchiveChannelsRequest &shownChannelsRequest() const override;
    bool shiftMovesShownDays() const override;
    bool archiveHasDataOn(const QUuid &deviceGuid, const QDate &date) const override;
    void showShiftedDays(const SArchiveChannelsRequest &request, bool ask) override;
    SArchiveChartsLayout chartsLayout() const override;
    // What the display asks of the window.
    void waitForChannelsAnswer() override;
    bool isWaitingForAnswer() const override;
    void repaintChartHeader() override;
    void restoreMinimizedTree() override;
    QUuid shownConnectionGuid() const override;
    void chosenShiftHours(int &startHour, int &durationHours) const override;
    void showNewDays(const SArchiveChannelsRequest &request) override;
    void keepCodesSelection() override;
    const SCodesStoreDay *storedDay(QStandardItem *dateItem) const override;

    CTreeComboBox *subdivisionCombo = nullptr;

    // What the chart grid reads and lays out of the window's state.
    SArchiveWindowMarkers windowMarkers() const override;
    bool shiftWindowShown() const override;
    bool warningsForced() const override;
    bool codesTreeMinimized() const override;
    int typeOfInformation() const override;
    void setReportHeading(const QString &date, const QString &brigade, const QString &field, const QString &cluster,
                          const QString &well) override;

    // What the codes tree asks of the window.
    QUuid chosenConnectionGuid() const override;
    void chosenDateInterval(QDate &from, QDate &to) const override;
    void waitForCodes() override;
    void codesSelectionRestored() override;
    void showEntryHeader(const QString &date, const QString &brigade, const QString &work, const QString &field,
                         const QString &cluster, const QString &well) override;

    int chartIndexOfSender() const;

    // The directory upkeep: the chosen connection, and what the codes tree's
    // walks and refreshes work on.
    bool isCurrentConnection(const QUuid &connectionGuid) const;
    SCodesTreeWalkParts codesTreeWalkParts();
    SCodesTreeRefreshParts codesTreeRefreshParts();

    void buildActionsAndMenus();
    void buildTableModels();
    void prepareButtons();
    void fillCombos();
    void wireConnections();

    // The steps of a new choice in the codes tree.
    void narrowCodesSelection(QModelIndexList &selected);
    void chooseGroupForExport(QStandardItem *group);
    void requestSelectedDays(QStandardItem *day, const QModelIndexList &selected, int type);
    void requestSelectedEntry(QStandardItem *entry);

    // What the deletion and export runs and the commands read of the window.
    QWidget *runWindow() override;
    QList<QStandardItem *> chosenCodesItems() const override;
    const QMap<QDate, SCodesStoreDay *> *storedDaysOfGroup(QStandardItem *group) const override;
};

} // namespace OXTGui
