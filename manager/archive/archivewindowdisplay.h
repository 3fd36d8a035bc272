#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include "archive/archiverequests.h"
#include "archive/productivityanalysis.h"
#include "charts/printreportdata.h"
#include "model/corefunctions.h"
#include "video/mediafileinfo.h"

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QSplitter;
class QStandardItem;
class QStandardItemModel;
class QTreeView;
class QVBoxLayout;
class QWidget;

namespace OXTCore {
class COXTDBKVT80ArchiveChannelsInfo;
class COXTDBKVT80ArchiveCodesInfo;
class COXTDevice;
class COXTMediaInfo;
class COXTSubdivision;
} // namespace OXTCore

namespace OXTClient {
class CClientConnection;
} // namespace OXTClient

namespace OXTGui {

class CArchiveDisplayDecoder;
class CArchiveWindowGrid;
class CFormArchive;
class CMediaPlayerWidget;
class COXTFrontDisplayArchiveChartStateHolder;
struct SCodesStoreDay;

// The marker lines of the shown days: dates, works (with the work's names),
// geo objects and warnings (with the channel each stands for).
struct SArchiveDisplayMarkers
{
    QList<QDateTime> dateTimes;
    QList<QString> dateTexts;
    QList<QDateTime> workTimes;
    QStringList workNames;
    QList<QDateTime> geoTimes;
    QList<QString> geoTexts;
    QList<QDateTime> warningTimes;
    QList<QString> warningTexts;
    QList<quint16> warningChannelIds;
};

// The widgets of the display, built by the window.
struct SArchiveDisplayWidgets
{
    QWidget *window = nullptr;
    // The window's own layout, which the player takes in full screen.
    QVBoxLayout *windowLayout = nullptr;
    QTreeView *eventsView = nullptr;
    QTreeView *worksView = nullptr;
    QTreeView *timeView = nullptr;
    QTreeView *analysisView = nullptr;
    // The header: date, brigade, work, field, cluster, well.
    QList<QLabel *> headerLabels;
    // The marker buttons: date, work, geo, grid, hour, warning.
    QList<QPushButton *> markerButtons;
    QPushButton *warningButton = nullptr;
    QPushButton *minimizeTreeButton = nullptr;
    QComboBox *cameraCombo = nullptr;
    QLabel *cameraLabel = nullptr;
    // The chart grid and its place, which the player's splitter shares.
    QScrollArea *chartsArea = nullptr;
    QWidget *chartFrame = nullptr;
    QVBoxLayout *chartsAreaLayout = nullptr;
    // The model of the Events table, which the grid reads as well.
    QStandardItemModel *eventsModel = nullptr;
};

// What the display asks of the window it belongs to.
class IArchiveWindowDisplayOwner
{
public:
    virtual ~IArchiveWindowDisplayOwner() = default;

    // The window waits for the channels asked for; its refresh pauses meanwhile.
    virtual void waitForChannelsAnswer() = 0;
    virtual bool isWaitingForAnswer() const = 0;
    virtual bool archiveHasDataOn(const QUuid &deviceGuid, const QDate &date) const = 0;
    // The server connection chosen, and the shift's hours.
    virtual QUuid shownConnectionGuid() const = 0;
    virtual void chosenShiftHours(int &startHour, int &durationHours) const = 0;
    // The days to show, and the charts' state of those shown kept before them.
    virtual void showNewDays(const SArchiveChannelsRequest &request) = 0;
    // The codes tree: its selection kept before a new display, and the names
    // stored for one of its days.
    virtual void keepCodesSelection() = 0;
    virtual const SCodesStoreDay *storedDay(QStandardItem *dateItem) const = 0;
    // The header laid out again, and the codes tree shown again if it was
    // minimized: for an emptied display.
    virtual void repaintChartHeader() = 0;
    virtual void restoreMinimizedTree() = 0;
    // The type of information chosen: how the decode groups the codes.
    virtual int typeOfInformation() const = 0;
};

// The archive window's display of the shown days: the channels request of
// the tree selection, the decode of its answer into curves and markers, the
// Events, Works, Time and Analysis tables, the productivity of channel 0 and
// the archived media with its player.
class CArchiveWindowDisplay
{
public:
    // The window is the parent of the player and hears its signals; the
    // display builds, refreshes and empties the grid it is given.
    CArchiveWindowDisplay(CFormArchive &window, IArchiveWindowDisplayOwner &owner, CArchiveWindowGrid &grid,
                          const SArchiveDisplayWidgets &widgets);
    ~CArchiveWindowDisplay();
    CArchiveWindowDisplay(const CArchiveWindowDisplay &) = delete;
    CArchiveWindowDisplay &operator=(const CArchiveWindowDisplay &) = delete;

    QStandardItemModel *eventsModel() const { return m_widgets.eventsModel; }
    QStandardItemModel *worksModel() const { return m_worksModel; }
    QStandardItemModel *timeModel() const { return m_timeModel; }
    QStandardItemModel *analysisModel() const { return m_analysisModel; }
    // The days shown, with the window of hours around them, and whether
    // they were asked for as a shift's window rather than whole days.
    const SArchiveChannelsRequest &shownRequest() const { return m_shownRequest; }
    SArchiveChannelsRequest &shownRequest() { return m_shownRequest; }
    bool shiftWindowShown() const { return m_shiftWindowShown; }
    void setShiftWindowShown(bool shown) { m_shiftWindowShown = shown; }
    // The request of the days shown (or being asked for) and its answer's id.
    const SSentChannelsRequest &sentChannelsRequest() const { return m_sentChannelsRequest; }
    SSentChannelsRequest &sentChannelsRequest() { return m_sentChannelsRequest; }
    bool isRebuildQueued() const { return m_rebuildQueued; }
    // The device and days drawn last or chosen in the codes tree, for the
    // commands on them.
    const QUuid &shownDeviceGuid() const { return m_shownDeviceGuid; }
    const QList<QDate> &shownDates() const { return m_shownDates; }
    void setShownDevice(const QUuid &deviceGuid, const QList<QDate> &dates)
    {
        m_shownDeviceGuid = deviceGuid;
        m_shownDates = dates;
    }
    // The last channels answer, kept to draw the days again; whoever sets
    // another deletes the one before, the display deletes the last.
    OXTCore::COXTDBKVT80ArchiveChannelsInfo *keptChannelsInfo() const { return m_keptChannelsInfo; }
    void setKeptChannelsInfo(OXTCore::COXTDBKVT80ArchiveChannelsInfo *info) { m_keptChannelsInfo = info; }
    // The names the codes-tree selection gave, for a header without channels.
    const SArchiveSelectionNames &selectionNames() const { return m_selectionNames; }
    void setSelectionNames(const SArchiveSelectionNames &names) { m_selectionNames = names; }
    // The markers the last build decoded, which the grid draws.
    const SArchiveDisplayMarkers &markers() const { return m_markers; }
    SArchiveDisplayMarkers &markers() { return m_markers; }
    // What a chart's print takes besides the chart: the heading of the shown
    // days, their dates and copies of the four tables.
    const SPrintReportData &printReport() const { return m_printReport; }
    void setReportHeading(const QString &date, const QString &brigade, const QString &field, const QString &cluster,
                          const QString &well);
    void setReportDates(const QList<QDate> &dates) { m_printReport.dates = dates; }
    // A day without channels forces the warnings on; the operator's own
    // choice is kept meanwhile (and is what the settings store), and comes
    // back with the next day that has channels.
    bool warningButtonForced() const { return m_warningButtonForced; }
    bool warningButtonSavedState() const { return m_warningButtonSavedState; }
    void setWarningButtonForced(bool forced, bool savedState)
    {
        m_warningButtonForced = forced;
        m_warningButtonSavedState = savedState;
    }
    // The thresholds of the productivity analysis.
    double productivityWeight() const { return m_productivityWeight; }
    void setProductivityWeight(double weight) { m_productivityWeight = weight; }
    quint16 productivityDuration() const { return m_productivityDuration; }
    void setProductivityDuration(quint16 seconds) { m_productivityDuration = seconds; }
    CMediaPlayerWidget *mediaPlayer() const { return m_mediaPlayer; }
    // The files of one camera of the shown days; null for a camera without any.
    const QList<SMediaFileInfo> *cameraFiles(quint8 camera) const { return m_cameraFiles.value(camera, nullptr); }
    // The share of the charts area the player takes, kept in the settings.
    double videoHeightFactor() const { return m_videoHeightFactor; }
    void setVideoHeightFactor(double factor) { m_videoHeightFactor = factor; }
    // The player's share as it is on screen now, kept when the window closes.
    void keepVideoHeightFactor();
    void leavePlayerFullScreen();
    // The player takes the window in full screen, content leaves it meanwhile.
    void setPlayerFullScreen(bool fullScreenMode, QWidget *content);
    // The player plays the files of the camera the combo names.
    void showCameraFiles(const QString &cameraText);

    void clearArchiveDisplay();
    // The shown days are built again from what the window holds, once the
    // directory handling that asks for it has ended: the header and the
    // markers name brigades, works and places by the current directory.
    void rebuildAfterDirectoryChange(const QUuid &deviceGuid, const QList<QDate> &dates);
    // The operator changed the codes of days of a device (records with the
    // codes from get those of to; an empty code of to keeps the records'
    // own), and the commands went to the service. When the shown days are
    // among them, they wait to be asked for again under the new codes: as
    // soon as a codes answer holds records of those codes on them, so that
    // the header and the curves show the day's records: once no record
    // that the change re-codes is left on them. The change belongs to the
    // days it was made on: other days chosen, or the service's word that it
    // did not change them, forget it.
    void noteCodesChange(const QSet<QUuid> &devices, const QSet<QDate> &dates,
                         const OXTCore::TMapKVT80CodeTypeString &from, const OXTCore::TMapKVT80CodeTypeString &to);
    // After every codes answer: the days asked for again when the answer
    // shows the change; true while a noted change is still not seen (for a
    // while: then the minute's refresh goes on looking).
    bool followCodesChange(const QMap<QUuid, OXTCore::COXTDBKVT80ArchiveCodesInfo *> &codesInfos);
    void forgetCodesChange() { m_codesChange = SNotedCodesChange(); }
    // A note of the service: the codes of a day of a device were not
    // changed. It names the day and the device (noteNameOf).
    void codesChangeRefused(const QString &note);
    bool awaitsCodesChange() const { return m_codesChange.noted; }
    // The channels request of the codes-tree selection and its display.
    void requestChannelsForSelection(const QList<QStandardItem *> &dateItems);
    void requestArchiveChannels(bool periodic);
    // Decodes the shown days of info (the caller keeps it) into curves,
    // markers, events, the header, the tables and the grid.
    void buildArchiveDisplay(OXTCore::COXTDBKVT80ArchiveChannelsInfo *info, bool keepLoadedChannels,
                             bool loadGivenChannels, QList<quint16> channels);
    void clearMarkerLists();
    static OXTCore::TMapKVT80CodeTypeString codesOf(const QMap<int, QString> &codes);
    // The codes of a codes-tree entry with those of its group.
    static OXTCore::TMapKVT80CodeTypeString unitedCodes(const OXTCore::TMapKVT80CodeTypeString &entry,
                                                        const OXTCore::TMapKVT80CodeTypeString &group);
    // The media of the shown days and the player above the charts.
    void buildMediaList(OXTCore::COXTMediaInfo *mediaInfo, bool keepPlayer);
    void createMediaPlayer(const QUuid &connectionGuid, const QUuid &deviceGuid, int dateCount,
                           const QStringList &cameras);
    void removeMediaPlayer();
    void moveChartsPositionMarker(quint32 seconds);
    // The Events, Works, Time and Analysis tables.
    void fillEventsTable(const QList<QDateTime> &times, const QStringList &texts);
    // A work's duration is the time of the Time table's intervals between its
    // start and the next one.
    void fillWorksTable(const QList<QDateTime> &starts, const QDateTime &end, const QList<QDateTime> &timeBounds);
    void fillTimeTable(const QList<QDateTime> &bounds, const QList<bool> &startFlags, quint64 &total);
    void fillAnalysisTable(quint64 total, quint64 unproductive);
    // Empties the four tables and their copies in the report.
    void clearTables();
    // The productivity analysis of channel 0.
    void processChannelSample(SProductivityAnalysis &analysis, const QDateTime &time, double value, bool breakFlag);
    void accumulateUnproductiveTime(SProductivityAnalysis &analysis, const QDateTime &runStart, double runValue);

private:
    void showNoChannelsData(OXTCore::COXTSubdivision *subdivision, OXTCore::COXTDevice *device,
                            OXTClient::CClientConnection *connection);
    QSet<quint16> channelsToDecode(const CArchiveDisplayDecoder &decoder,
                                   const COXTFrontDisplayArchiveChartStateHolder *holder, bool keepLoadedChannels,
                                   bool loadGivenChannels, const QList<quint16> &channels) const;

    CFormArchive &m_window;
    IArchiveWindowDisplayOwner &m_owner;
    CArchiveWindowGrid &m_grid;
    SArchiveDisplayWidgets m_widgets;
    QStandardItemModel *m_worksModel = nullptr;
    QStandardItemModel *m_timeModel = nullptr;
    QStandardItemModel *m_analysisModel = nullptr;
    SArchiveChannelsRequest m_shownRequest;
    bool m_shiftWindowShown = false;
    QUuid m_shownDeviceGuid;
    QList<QDate> m_shownDates;
    OXTCore::COXTDBKVT80ArchiveChannelsInfo *m_keptChannelsInfo = nullptr;
    SSentChannelsRequest m_sentChannelsRequest;
    SArchiveSelectionNames m_selectionNames;
    SPrintReportData m_printReport;
    SArchiveDisplayMarkers m_markers;
    bool m_warningButtonForced = false;
    bool m_warningButtonSavedState = false;
    double m_productivityWeight = 0.5;
    quint16 m_productivityDuration = 1200;
    bool m_rebuildQueued = false;
    // The shown days under the codes an operator's change gave them, until
    // the codes answer shows them so.
    struct SNotedCodesChange
    {
        bool noted = false;
        SArchiveChannelsRequest request;
        // The codes the records are chosen by, and those they get.
        OXTCore::TMapKVT80CodeTypeString from;
        OXTCore::TMapKVT80CodeTypeString to;
        QString deviceName;
        bool shiftWindow = false;
        int looks = 0;
    };
    SNotedCodesChange m_codesChange;
    CMediaPlayerWidget *m_mediaPlayer = nullptr;
    QVBoxLayout *m_mediaLayout = nullptr;
    QFrame *m_mediaFrame = nullptr;
    QSplitter *m_mediaSplitter = nullptr;
    double m_videoHeightFactor = 0.0;
    QHash<quint8, QList<SMediaFileInfo> *> m_cameraFiles;
};

} // namespace OXTGui
