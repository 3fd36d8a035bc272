// The display builder: a channels answer (or the kept one) becomes curves,
// markers, events, the header, the four tables and the chart grid; and the
// display emptied, or built again after a directory change.
#include "archive/archivewindowdisplay.h"

#include <algorithm>
#include <optional>

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

#include "archive/archivedirectorychange.h"
#include "archive/archivedisplaydecoder.h"
#include "archive/codesstore.h"
#include "archive/dbarchiveinfo.h"
#include "archive/formarchive.h"
#include "charts/channelcurve.h"
#include "charts/channelcurvedata.h"
#include "devices/connectedmirror.h"
#include "model/device.h"
#include "model/logger.h"
#include "model/states.h"
#include "model/stuff.h"
#include "state/chartdisplaystate.h"
#include "state/frontsystem.h"
#include "video/mediaplayerwidget.h"
#include "widgets/colorgenerator.h"
#include "widgets/tablesizeselector.h"

namespace OXTGui {

namespace {

// A count of exactly 1000 is still drawn; from 1001 on, the answer is handled like one without
// channels.
constexpr int kMaxDisplayedChannels = 1000;
// The codes answers, a second apart, that a change is looked for in before
// only the minute's refresh looks for it.
constexpr int kCodesChangeLooks = 20;

// A record that "Change codes" still has to re-code: it has every code the
// records are chosen by, and not yet every code they get.
bool stillToBeRecoded(const OXTCore::TMapKVT80CodeTypeString &record, const OXTCore::TMapKVT80CodeTypeString &from,
                      const OXTCore::TMapKVT80CodeTypeString &to)
{
    // A record that the change does not choose never holds the wait up, whatever codes it has.
    if (!matchesCodeMap(record, from))
        return false;
    // An empty code in to leaves the record's own in place, so it proves nothing and is skipped.
    // Both sides are trimmed: with "7" in to, a record holding "7 " counts as re-coded, while one
    // lacking that code yields an empty string and counts as still waiting.
    for (auto it = to.cbegin(); it != to.cend(); ++it) {
        if (!it.value().isEmpty() && record.value(it.key()).trimmed() != it.value().trimmed())
            return true;
    }
    return false;
}

} // namespace

// The three models made here have no parent, so the destructor deletes them. The events model
// comes in with the widgets and is not deleted by this class.
CArchiveWindowDisplay::CArchiveWindowDisplay(CFormArchive &window, IArchiveWindowDisplayOwner &owner,
                                             CArchiveWindowGrid &grid, const SArchiveDisplayWidgets &widgets)
    : m_window(window)
    , m_owner(owner)
    , m_grid(grid)
    , m_widgets(widgets)
    , m_worksModel(new QStandardItemModel)
    , m_timeModel(new QStandardItemModel)
    , m_analysisModel(new QStandardItemModel)
{
}

CArchiveWindowDisplay::~CArchiveWindowDisplay()
{
    // The player goes first and the splitter last. A QObject deleted before its parent takes
    // itself out of the parent's children, whereas a parent deleted first would delete its
    // children too and leave the pointers here dangling.
    delete m_mediaPlayer;
    delete m_mediaLayout;
    delete m_mediaFrame;
    delete m_mediaSplitter;
    // The hash owns the lists it points to; cameraFiles() only lends them out.
    qDeleteAll(m_cameraFiles);
    delete m_worksModel;
    delete m_timeModel;
    delete m_analysisModel;
    delete m_keptChannelsInfo;
}

// The lists of one kind are read by common index, as with the time, text and channel id of a
// warning, so they have to be emptied together.
void CArchiveWindowDisplay::clearMarkerLists()
{
    m_markers.dateTimes.clear();
    m_markers.dateTexts.clear();
    m_markers.workTimes.clear();
    m_markers.workNames.clear();
    m_markers.geoTimes.clear();
    m_markers.geoTexts.clear();
    m_markers.warningTimes.clear();
    m_markers.warningTexts.clear();
    m_markers.warningChannelIds.clear();
}

// With both flags false the days are displayed afresh: the tree selection is kept, the saved chart
// state chooses the channels and the tables are filled. keepLoadedChannels decodes again what the
// charts already show, and loadGivenChannels decodes just the channels passed in and leaves the
// tables alone. The device and days come from the sent request, not from info, so that request
// must belong to info when this is called.
void CArchiveWindowDisplay::buildArchiveDisplay(OXTCore::COXTDBKVT80ArchiveChannelsInfo *info, bool keepLoadedChannels,
                                       bool loadGivenChannels, QList<quint16> channels)
{
    traceBuildStage("4");
    if (!info)
        return;
    if (!keepLoadedChannels && !loadGivenChannels)
        m_owner.keepCodesSelection();

    // Held in an optional so that it can be given up before the method ends, ahead of the tables
    // and the chart panel.
    std::optional<CConnectedMirror> mirror;
    mirror.emplace(m_owner.shownConnectionGuid());
    if (!mirror->isValid())
        return;
    OXTCore::COXTSystem *system = mirror->system();
    OXTClient::CClientConnection *connection = mirror->connection();
    const QUuid deviceGuid = m_sentChannelsRequest.request.deviceGuid;
    // Set before the device is looked up, so the commands on the shown days follow the request
    // even when a check below ends the build.
    setShownDevice(deviceGuid, m_sentChannelsRequest.request.dates);
    OXTCore::COXTDevice *device = system->device(deviceGuid);
    COXTFrontDevice *frontDevice = mirror->frontSystem()->frontDevice(deviceGuid);
    OXTCore::COXTSubdivision *subdivision =
        device && system->stuffHolder() ? system->stuffHolder()->findSubdivision(device->subDivisionGuid()) : nullptr;
    COXTFrontDisplayArchiveChartStateHolder *holder =
        frontDevice ? frontDevice->displayArchiveChartStateHolder() : nullptr;
    // Leaving here comes before the marker lists are cleared and the grid is touched, so the
    // previous charts stay.
    if (!device || !frontDevice || !subdivision || !holder)
        return;
    // A device that has not told its serial number yet has no clock either:
    // its days are drawn as if its time were unknown.
    auto *state = dynamic_cast<OXTCore::COXTKVT80DeviceState *>(device->deviceState());
    const QDateTime deviceTime = state && state->serialNumber() ? state->deviceTime() : QDateTime();

    CArchiveDisplayDecoder decoder(*this, m_owner.typeOfInformation(), m_markers, subdivision, system->geoObjectsHolder(), deviceTime);
    decoder.unreadStretches = CUnreadArchiveStretches::ofDevice(device);
    const int channelCount = decoder.readFirstChannelCount(info);
    // A negative count ends the build with nothing redrawn, unlike a count of 0, which replaces
    // the display with the warning below.
    if (channelCount < 0)
        return;
    // The decoder was given these same lists, and the warning for missing channels is appended to
    // them, so markers of the previous build must be gone before either adds its own.
    clearMarkerLists();
    CColorGenerator::instance()->reset();

    if (channelCount == 0 || channelCount > kMaxDisplayedChannels) {
        OXTCore::CLogger::instance()->writeLog(
            QStringLiteral("No channel data error. Repair failed. channelsCount == %1").arg(channelCount), 2);
        // This uses the device and the connection, so it has to run before the mirror is reset.
        showNoChannelsData(subdivision, device, connection);
        mirror.reset();
        clearTables();
        m_grid.createChartPanel(false, false, holder, QMap<quint16, SChannelCurveData *>(), QSet<quint16>());
        return;
    }

    // The display before this one had no channels: its panel was built without curves and its
    // tables were emptied. There is nothing loaded to keep or to add to, so both flags are
    // dropped, which makes the saved chart state choose the channels and the tables fill again.
    if (m_warningButtonForced) {
        m_widgets.warningButton->setChecked(m_warningButtonSavedState);
        keepLoadedChannels = false;
        loadGivenChannels = false;
    }
    // Cleared only after setChecked, so a slot run by the button's toggled signal still finds the
    // state marked as forced.
    m_warningButtonForced = false;
    decoder.readChannels(info);

    // Needs the curves that readChannels has just made, as their titles are what the charts and
    // the saved state are matched by. The result must be set before decodeDates runs.
    const QSet<quint16> decoded = channelsToDecode(decoder, holder, keepLoadedChannels, loadGivenChannels, channels);
    decoder.decodedChannels = decoded;

    if (!decoder.decodeDates(info))
        return;

    // Built while the mirror is still held, since the header takes the device and the connection.
    m_grid.buildChartHeader(subdivision, decoder.currentCodes.isEmpty() ? OXTCore::TMapKVT80CodeTypeString()
                                                                 : codesOf(decoder.currentCodes),
                     decoder.brigadeNames, decoder.fieldNames, decoder.clusterNames, decoder.wellNames, device,
                     connection);
    mirror.reset();

    // Given channels only add curves to days already on screen, so the tables of those days stay
    // as they are.
    if (!loadGivenChannels) {
        fillEventsTable(decoder.eventTimes, decoder.eventTexts);
        fillWorksTable(decoder.workStarts, decoder.analysis.lastSample.time, decoder.analysis.intervalBounds);
        fillTimeTable(decoder.analysis.intervalBounds, decoder.analysis.intervalStartFlags,
                      decoder.analysis.totalDataTime);
        fillAnalysisTable(decoder.analysis.totalDataTime, decoder.analysis.unproductiveTime);
    }
    traceBuildStage("4.5");
    // The ids returned are those whose curve data the grid has taken over. They are removed from
    // the decoder so that it no longer holds data that the grid now uses.
    const QSet<quint16> taken = m_grid.createChartPanel(keepLoadedChannels, loadGivenChannels, holder, decoder.curves, decoded);
    for (quint16 id : taken)
        decoder.curves.remove(id);
}

// The warning marker in place of the channels, and the chart's header with
// the names the choice in the tree gave.
void CArchiveWindowDisplay::showNoChannelsData(OXTCore::COXTSubdivision *subdivision, OXTCore::COXTDevice *device,
                                               OXTClient::CClientConnection *connection)
{
    // Saved only on the first day without channels. If the operator had the button off, a second
    // such day in a row would otherwise save the forced "on" and lose the choice.
    if (!m_warningButtonForced)
        m_warningButtonSavedState = m_widgets.warningButton->isChecked();
    // Set before setChecked, because toggled is emitted inside that call and a slot should already
    // see the state as forced.
    m_warningButtonForced = true;
    m_widgets.warningButton->setChecked(true);
    // One entry goes to each of the three warning lists, which keeps their indexes in step.
    m_markers.warningTimes.append(m_shownRequest.windowBegin);
    m_markers.warningTexts.append(QObject::tr("No channels data", "FormArchive"));
    m_markers.warningChannelIds.append(65535);
    m_markers.workNames = m_selectionNames.works;
    m_grid.buildChartHeader(subdivision, OXTCore::TMapKVT80CodeTypeString(), m_selectionNames.brigades,
                                 m_selectionNames.fields, m_selectionNames.clusters, m_selectionNames.wells, device,
                                 connection);
}

// The channels whose samples are decoded: those the charts already show,
// those asked for, or those the saved chart state shows, with channel 0.
QSet<quint16> CArchiveWindowDisplay::channelsToDecode(const CArchiveDisplayDecoder &decoder,
                                                      const COXTFrontDisplayArchiveChartStateHolder *holder,
                                                      bool keepLoadedChannels, bool loadGivenChannels,
                                                      const QList<quint16> &channels) const
{
    // Channels are known by id; a chart's curve is matched by its title.
    QHash<QString, quint16> idByTitle;
    // Where two channels share a title, the later insert replaces the earlier, so the title leads
    // to one id only.
    for (auto it = decoder.curves.constBegin(); it != decoder.curves.constEnd(); ++it)
        idByTitle.insert(it.value()->title(), it.key());
    QSet<quint16> decoded;
    if (keepLoadedChannels) {
        for (CChannelsChart *chart : qAsConst(m_grid.charts()))
            for (CChannelCurve *curve : chart->channelCurves()) {
                const SChannelCurveData *data = curve ? curve->curveData() : nullptr;
                // A curve counts only if its samples were loaded and this answer still has a
                // channel of that title; others are left out without a word.
                if (data && data->dataLoaded && idByTitle.contains(data->title()))
                    decoded.insert(idByTitle.value(data->title()));
            }
        // With both flags set, the given channels replace the set gathered from the charts instead
        // of joining it.
        if (loadGivenChannels)
            decoded = QSet<quint16>(channels.begin(), channels.end());
    } else if (loadGivenChannels) {
        decoded = QSet<quint16>(channels.begin(), channels.end());
    } else {
        // One chart showing a channel is enough for it to be decoded, and the set absorbs repeats
        // from other charts.
        for (const COXTFrontDisplayChartState *chartState : holder->displayChartStates()) {
            if (!chartState)
                continue;
            for (auto it = decoder.curves.constBegin(); it != decoder.curves.constEnd(); ++it) {
                const COXTFrontDisplayChannelState *channelState =
                    chartState->displayChannelState(it.value()->title());
                if (channelState && channelState->visible())
                    decoded.insert(it.key());
            }
        }
        // Added even if no chart shows it, because the productivity analysis works on the samples
        // of channel 0.
        decoded.insert(0);
    }
    return decoded;
}

OXTCore::TMapKVT80CodeTypeString CArchiveWindowDisplay::codesOf(const QMap<int, QString> &codes)
{
    OXTCore::TMapKVT80CodeTypeString result;
    for (auto it = codes.constBegin(); it != codes.constEnd(); ++it)
        result.insert(OXTCore::EKVT80CodeType(it.key()), it.value());
    return result;
}

void CArchiveWindowDisplay::rebuildAfterDirectoryChange(const QUuid &deviceGuid, const QList<QDate> &dates)
{
    const SArchiveChannelsRequest &shown = m_sentChannelsRequest.request;
    // Nothing to do while a rebuild is already queued, without a kept answer or charts to redraw,
    // or when another device is shown.
    if (m_rebuildQueued || !m_keptChannelsInfo || m_grid.charts().isEmpty() || shown.deviceGuid != deviceGuid)
        return;
    const bool shownDay = std::any_of(dates.cbegin(), dates.cend(),
                                      [&](const QDate &date) { return shown.dates.contains(date); });
    if (!shownDay)
        return;
    // Queued: the handling holds the mirror's lock, and one change may
    // touch many entries.
    m_rebuildQueued = true;
    // The window is the context object, so the call is dropped if the window is destroyed first.
    QTimer::singleShot(0, &m_window, [this] {
        // Lowered before the build, so a change that arrives later can queue another one. The
        // conditions are then tested again, as the kept answer may be gone by now; while an answer
        // is awaited, that answer will bring the display up to date.
        m_rebuildQueued = false;
        if (m_keptChannelsInfo && !m_owner.isWaitingForAnswer())
            buildArchiveDisplay(m_keptChannelsInfo, true, false, {0});
    });
}

void CArchiveWindowDisplay::noteCodesChange(const QSet<QUuid> &devices, const QSet<QDate> &dates,
                                            const OXTCore::TMapKVT80CodeTypeString &from,
                                            const OXTCore::TMapKVT80CodeTypeString &to)
{
    const SArchiveChannelsRequest &shown = m_shownRequest;
    if (!devices.contains(shown.deviceGuid)
        || std::none_of(shown.dates.cbegin(), shown.dates.cend(), [&](const QDate &date) { return dates.contains(date); }))
        return;
    // Only records with every given code of from are changed.
    for (auto it = from.cbegin(); it != from.cend(); ++it) {
        // If the shown days were chosen by code "5" and the change is for records with "7", none
        // of the shown records is touched. A kind of code that the request does not choose by
        // cannot rule the change out.
        if (!it.value().isEmpty() && shown.codes.contains(it.key()) && shown.codes.value(it.key()) != it.value())
            return;
    }
    SArchiveChannelsRequest request = shown;
    for (auto it = to.cbegin(); it != to.cend(); ++it) {
        // Only kinds the request already chooses by are replaced. A request for A = "5" with a
        // change to A = "7", B = "3" becomes A = "7"; adding B would narrow the choice of records.
        if (!it.value().isEmpty() && shown.codes.contains(it.key()))
            request.codes.insert(it.key(), it.value());
    }
    // A later change overwrites one still being waited for, and its count of looks starts from 0.
    m_codesChange.noted = true;
    m_codesChange.request = request;
    m_codesChange.from = from;
    m_codesChange.to = to;
    m_codesChange.shiftWindow = m_shiftWindowShown;
    m_codesChange.looks = 0;
    CConnectedMirror mirror(m_owner.shownConnectionGuid());
    m_codesChange.deviceName =
        OXTCore::noteNameOf(mirror.isValid() ? mirror.system()->device(shown.deviceGuid) : nullptr);
}

bool CArchiveWindowDisplay::followCodesChange(const QMap<QUuid, OXTCore::COXTDBKVT80ArchiveCodesInfo *> &codesInfos)
{
    if (!m_codesChange.noted)
        return false;
    const SArchiveChannelsRequest &request = m_codesChange.request;
    // Other days or another device are shown by now, and asking again for the old ones would take
    // the operator away from them.
    if (m_shownRequest.deviceGuid != request.deviceGuid || m_shownRequest.dates != request.dates) {
        forgetCodesChange();
        return false;
    }
    // Without codes for this device, no day yields a record, so shown stays false and the wait
    // goes on.
    const OXTCore::COXTDBKVT80ArchiveCodesInfo *info = codesInfos.value(request.deviceGuid, nullptr);
    // Seen once the days hold records of the new codes and none of those
    // the change re-codes: records of the new codes may have been there
    // before it.
    bool shown = false;
    bool recoded = true;
    for (const QDate &date : request.dates) {
        const OXTCore::COXTDBKVT80ArchiveCodesDateItem *day = info ? info->getDateItem(date) : nullptr;
        for (const OXTCore::TMapKVT80CodeTypeString &codes : recordedDayCodes(day)) {
            QMap<int, QString> byKind;
            for (auto it = codes.cbegin(); it != codes.cend(); ++it)
                byKind.insert(it.key(), it.value());
            // Tested with the request that carries the new codes and with the window kind stored
            // when the change was noted.
            if (archiveRecordShown(request.codes, byKind, m_codesChange.shiftWindow, m_owner.typeOfInformation()))
                shown = true;
            if (stillToBeRecoded(codes, m_codesChange.from, m_codesChange.to))
                recoded = false;
        }
    }
    // The first 20 answers without the change return true and the 21st returns false. The change
    // stays noted even then, so later answers are still checked.
    if (!shown || !recoded)
        return ++m_codesChange.looks <= kCodesChangeLooks;
    // A shift moved meanwhile keeps its window.
    const bool shiftWindow = m_codesChange.shiftWindow;
    // Request refers into m_codesChange, so its codes, like the shift flag above, must be copied
    // out before forgetCodesChange resets that structure.
    m_shownRequest.codes = request.codes;
    forgetCodesChange();
    m_shiftWindowShown = shiftWindow;
    requestArchiveChannels(false);
    return false;
}

void CArchiveWindowDisplay::codesChangeRefused(const QString &note)
{
    const QList<QDate> &dates = m_codesChange.request.dates;
    // The empty name needs its own test, as QString::contains finds an empty string in every note
    // and any refusal would then match.
    if (!m_codesChange.noted || m_codesChange.deviceName.isEmpty() || !note.contains(m_codesChange.deviceName))
        return;
    // One of the request's days named in the note is enough to drop the whole change. The day is
    // looked for with leading zeros and a four-digit year, so the note must write it the same way.
    if (std::any_of(dates.cbegin(), dates.cend(), [&](const QDate &date) {
            return note.contains(date.toString(QStringLiteral("dd.MM.yyyy")));
        }))
        forgetCodesChange();
}

// Empties what is on screen only: the kept channels answer and the shown request are not reset
// here.
void CArchiveWindowDisplay::clearArchiveDisplay()
{
    for (QLabel *label : qAsConst(m_widgets.headerLabels))
        label->setText(QStringLiteral("-"));
    m_owner.repaintChartHeader();
    m_grid.hideSizeSelector();
    m_widgets.minimizeTreeButton->hide();
    m_owner.restoreMinimizedTree();
    for (QPushButton *button : qAsConst(m_widgets.markerButtons))
        button->hide();
    // The player's splitter shares the place of the chart grid, so the player is removed before
    // the grid is cleared.
    removeMediaPlayer();
    clearTables();
    m_grid.clearGrid();
}

} // namespace OXTGui
