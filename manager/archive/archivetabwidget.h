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

#include <functional>
#include <memory>

#include "archive/archivedirectorychange.h"
#include "archive/archiverequests.h"
#include "archive/archivetabchartarea.h"
#include "archive/archivetabcodestree.h"
#include "archive/archivetabdecoder.h"
#include "archive/archivetabmedia.h"
#include "archive/archivetabupkeep.h"
#include "model/corefunctions.h"

class QAction;
class QFrame;
class QGroupBox;
class QPrinter;
class QItemSelectionModel;
class QMenu;
class QProgressDialog;
class QPushButton;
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
class CArchiveTabWidget : public QWidget,
                          private IArchiveTabCodesOwner,
                          private IArchiveTabChartOwner,
                          private IArchiveTabMediaOwner,
                          private IArchiveTabUpkeepOwner
{
    Q_OBJECT

public:
    explicit CArchiveTabWidget(QWidget *parent = nullptr);
    ~CArchiveTabWidget() override;

    // Leaves every full-screen mode, keeps the shown device's chart states
    // and writes the INI settings.
    void saveSettings();
    static QString settingsFilePath();

    // The tab's parts, each with one job; the slots hand their work to them.
    CArchiveTabCodesTree &codesTree() const override { return *m_codesTree; }
    CArchiveTabChartArea &chartArea() const { return *m_chartArea; }
    CArchiveTabMedia &mediaPart() const { return *m_mediaPart; }

    void fillServerConnections();
    // The chosen interval; both stay as given when no radio button is on.
    void intervalDates(QDate &from, QDate &to) const override;
    QUuid currentConnectionGuid() const override;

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
    // The pause between two deleted days of a brigade.
    void setBrigadeDeletionStepMs(int ms) { brigadeDeletionStepMs = ms; }

private:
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

    // The construction, one group of the tab each, in this order.
    void buildActions();
    void buildCodesMenu();
    void buildSubdivisionCombo();
    void prepareIntervalAndHeader();
    void buildTimers();
    void wireForm();

    // What the parts ask of the tab.
    void showRecordHeader(const QStringList &texts) override;
    void saveChartStates() override;
    void hideMediaPlayer() override;
    void listenToGridChart(CChannelsChart *chart) override;
    void listenToCellButtons(QPushButton *settings, QPushButton *print) override;
    void listenToTableSize(CTableSizeSelector *selector, bool listen) override;
    void listenToRowSplitter(QSplitter *rowSplitter, bool listen) override;
    void listenToMediaPlayer(CMediaPlayerWidget *player) override;
    // The connection row and the codes tree with the charts leave the tab's
    // layout while one widget is shown alone, and come back after.
    void takeOutMainContent() override;
    void putBackMainContent() override;
    void reselectSubdivision() override;

    // Whether a notice is for the connection chosen in the tab.
    bool isCurrentConnection(const QUuid &connectionGuid) const;
    // Re-lists the connections keeping the chosen one; refilter tells from
    // whether the chosen one is still listed if the tab starts afresh.
    void relistConnections(const std::function<bool(bool)> &refilter);

    // The fixed layout the form builds; the parts get their widgets from it.
    SArchiveTabWidgetUi *form = nullptr;
    CTreeComboBox *subdivisionCombo = nullptr;
    QMenu *codesMenu = nullptr;
    QMenu *loadDataMenu = nullptr;
    QMenu *registratorMenu = nullptr;
    QAction *actionSortByCodes = nullptr;
    QAction *actionSortByNames = nullptr;
    QAction *actionLoadArchiveReg = nullptr;
    QAction *actionLoadArc = nullptr;
    QAction *actionLoadVideoReg = nullptr;
    QAction *actionLoadDirectoryReg = nullptr;
    QAction *actionExport = nullptr;
    QAction *actionLoadOxt3 = nullptr;
    // The minute refreshes, started by the full answers.
    QTimer *codesRefreshTimer = nullptr;
    QTimer *channelsRefreshTimer = nullptr;
    int brigadeDeletionStepMs = 800;
    bool customDatesApplied = false;
    bool sortingGuard = false;
    QAction *actionDeleteDate = nullptr;
    QAction *actionDeleteBrigade = nullptr;
    // The brigade deletion under way, stepped by its timer.
    SBrigadeDeletion brigadeDeletion;
    QTimer *brigadeDeletionTimer = nullptr;
    QPointer<QProgressDialog> brigadeDeletionProgress;
    std::unique_ptr<CArchiveTabCodesTree> m_codesTree;
    std::unique_ptr<CArchiveTabChartArea> m_chartArea;
    std::unique_ptr<CArchiveTabMedia> m_mediaPart;
    // The tree and the display after the service's change notices.
    CArchiveTabUpkeep upkeep{*this};
};

} // namespace OXTGui
