// The archive tab's chart area: the media player over the chart grid while
// the shown days have video, the position markers that follow it, and the
// chart layout kept in the shown device's persisted client state.
#include "archivetabmedia.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

#include "archive/archivedisplaystate.h"
#include "archive/archivemediaarea.h"
#include "archive/archivetabchartarea.h"
#include "archive/archiveconnections.h"
#include "archive/archivetabwidgetui.h"
#include "charts/channelcurvedata.h"
#include "charts/channelschart.h"
#include "clientconnection.h"
#include "connectionholder.h"
#include "platform/folders.h"
#include "platform/mediafolders.h"
#include "mirrorlocker.h"
#include "model/corefunctions.h"
#include "model/device.h"
#include "model/kvt80serialnumber.h"
#include "model/mediainfo.h"
#include "model/states.h"
#include "model/system.h"
#include "state/chartdisplaystate.h"
#include "state/connectionfrontsystems.h"
#include "state/frontsystem.h"
#include "video/mediaplayerwidget.h"
#include "widgets/tablesizeselector.h"

namespace OXTGui {

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;

namespace {

// Where the player finds a device's file of a camera: the local copy's
// folder whatever the letter case of its name, else the folder a fetched
// copy is written to.
QString mediaFilePath(const QString &serialHex, int camera, const QString &fileName)
{
    const QString root = OXTPlatform::managerFolder();
    QString folder = OXTPlatform::findMediaFolder(root, serialHex, camera);
    if (folder.isEmpty())
        folder = OXTPlatform::mediaFolderForWriting(root, serialHex, camera);
    // Whether the file exists isn't checked, so the path may name a copy that has yet to be
    // fetched.
    return OXTPlatform::joinPath(folder, fileName);
}

constexpr int kTabLayoutMargin = 9;

} // namespace

// Keeps references, so the owner, the tab, the form and the chart area must outlive this object.
// The player and the widgets around it are made later, by showMediaPlayer. The media methods work
// on the chart area's pending request, while saveChartStates stores under the device of its
// current request.
CArchiveTabMedia::CArchiveTabMedia(IArchiveTabMediaOwner &owner, QWidget &tab, const SArchiveTabWidgetUi &form,
                                   const CArchiveTabChartArea &chartArea)
    : m_owner(owner)
    , m_tab(tab)
    , m_form(form)
    , m_chartArea(chartArea)
{
}

CArchiveTabMedia::~CArchiveTabMedia()
{
    // From the inside out: a Qt parent deletes its children, so deleting the frame first would
    // leave m_player and m_layout dangling for their own deletes. Members still null are no
    // problem for delete.
    delete m_player;
    delete m_layout;
    delete m_frame;
    delete m_splitter;
}

// Finds the device's serial number, lines the files of all requested days up on one time axis in
// seconds, and gives them to the player. With update an existing player stays and gets a new list;
// without it the player is removed first and made anew if there are files. Without media info, a
// connection or a serial number it returns early and leaves a present player as it is.
void CArchiveTabMedia::buildMediaList(OXTCore::COXTMediaInfo *mediaInfo, bool update)
{
    if (!mediaInfo)
        return;
    const QUuid connectionGuid = m_owner.currentConnectionGuid();
    CClientConnection *connection = connectedConnection(connectionGuid);
    if (!connection)
        return;
    const QUuid deviceGuid = m_chartArea.pendingRequest().request.deviceGuid;
    QString serialHex;
    {
        // The block ends the locker's life before the file and widget work. Only the hex text
        // leaves it; the pointers into the storage must not be used after it.
        OXTClient::CMirrorLocker mirror(connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
        OXTCore::COXTSystem *system = mirror.storage() ? mirror.storage()->system() : nullptr;
        OXTCore::COXTDevice *device =
            system && system->deviceHolder() ? system->deviceHolder()->device(deviceGuid) : nullptr;
        // The cast gives null for a device state of another type, and such a device gets no media
        // list.
        auto *state = device ? dynamic_cast<OXTCore::COXTKVT80DeviceState *>(device->deviceState()) : nullptr;
        if (!state || !state->serialNumber())
            return;
        serialHex = state->serialNumber()->toHex();
    }

    bool found = m_player != nullptr;
    if (m_player && !update) {
        hideMediaPlayer();
        found = false;
    }
    const QList<QDate> dates = m_chartArea.pendingRequest().request.dates;
    SMediaFileInfoList files;
    // Seconds from midnight of the first requested day to midnight of the day in hand.
    qint64 dayOffset = 0;
    for (const QDate &date : dates) {
        const OXTCore::COXTMediaInfoDateItem *day = mediaInfo->dateItem(date);
        // A day without media gives an empty list but still moves the offset on, so later files
        // keep their place.
        const QList<OXTCore::COXTMediaInfoItem *> items = day ? day->items() : QList<OXTCore::COXTMediaInfoItem *>();
        for (const OXTCore::COXTMediaInfoItem *item : items) {
            // The service names files; a name that could lead out of the
            // camera folder is no name of ours.
            if (!item || !OXTPlatform::isPlainMediaFileName(item->filename()))
                continue;
            const QString path = mediaFilePath(serialHex, item->cameraNumber(), item->filename());
            QDateTime start;
            uint number = 0;
            // Start and length come from the file name alone, so a name that doesn't parse can't
            // be placed and is left out.
            if (!OXTCore::parseMediaFileName(QFileInfo(path).fileName(), start, number))
                continue;
            // The player waits for the first usable file, so days without one don't bring it up,
            // and a player kept by update isn't made twice.
            if (files.isEmpty() && !found) {
                showMediaPlayer(connectionGuid, deviceGuid, qint16(dates.size()));
                found = true;
            }
            SMediaFileInfo file;
            file.filePath = QFileInfo(path).absoluteFilePath();
            // The day comes from the request and only the time of day from the name: a file of
            // 01:00:00 on the second day starts at 86400 + 3600 = 90000.
            file.start = dayOffset + QTime(0, 0).secsTo(start.time());
            file.length = int(number);
            file.cameraNumber = item->cameraNumber();
            files.append(file);
        }
        dayOffset += 86400;
    }
    // An update that finds no files any more takes the kept player away instead of leaving it with
    // its old list.
    if (!files.isEmpty() && m_player)
        m_player->setMediaItems(files);
    else if (files.isEmpty() && found)
        hideMediaPlayer();
}

// Makes whichever parts are missing, from the outside in, since each needs the one before as its
// parent. With all parts present it only sets the markers back to the first day's start, so
// dayCount matters just for a new player.
void CArchiveTabMedia::showMediaPlayer(const QUuid &connectionGuid, const QUuid &deviceGuid, qint16 dayCount)
{
    if (!m_frame) {
        m_frame = new QFrame(&m_tab);
        m_frame->setObjectName(QStringLiteral("mediaFrame"));
        m_frame->setFrameShape(QFrame::StyledPanel);
        m_frame->setFrameShadow(QFrame::Sunken);
    }
    if (!m_splitter) {
        m_splitter = new QSplitter(Qt::Vertical, &m_tab);
        m_splitter->setObjectName(QStringLiteral("mediaSplitter"));
        m_splitter->setChildrenCollapsible(false);
        QScrollArea *area = m_form.scrollAreaChartsTable;
        // Read while the grid still has the whole area, before the move into the splitter can
        // change it.
        const int h = area->height();
        m_form.verticalLayoutChartsArea->removeWidget(area);
        m_form.verticalLayoutChartsArea->addWidget(m_splitter);
        // The first widget of a vertical splitter is the upper one, so the player lies above the
        // grid.
        m_splitter->addWidget(m_frame);
        m_splitter->addWidget(area);
        // The splitter takes the grid's place at the grid's size.
        m_splitter->resize(area->size());
        // A height of 600 with a factor of 0.25 gives the player 150 and leaves the grid 450.
        const int m = int(h * m_heightFactor);
        m_splitter->setSizes({m, h - m});
    }
    if (!m_layout)
        m_layout = new QVBoxLayout(m_frame);
    if (!m_player) {
        m_player = new CMediaPlayerWidget(connectionGuid, deviceGuid, m_frame);
        // secsTo ignores milliseconds, so this is 86399, and two days give a duration of 172798.
        const int daySeconds = QTime(0, 0).secsTo(QTime(23, 59, 59, 999));
        m_player->setDuration(quint32(daySeconds * dayCount));
        m_layout->addWidget(m_player);
        // Called only for a new player, so the owner's slots aren't connected twice to the same
        // one.
        m_owner.listenToMediaPlayer(m_player);
    }
    const QList<QDate> dates = m_chartArea.pendingRequest().request.dates;
    // Without dates this is an invalid time, which the charts get all the same.
    const QDateTime start(dates.isEmpty() ? QDate() : dates.first(), QTime(0, 0));
    for (CChannelsChart *chart : m_chartArea.charts()) {
        chart->setPositionMarker(start);
        chart->setPositionMarkerVisible(true);
    }
}

void CArchiveTabMedia::hideMediaPlayer()
{
    const double share = removeArchiveMediaPlayer({m_frame, m_splitter, m_layout, m_player},
                                                  m_chartArea.charts(),
                                                  {m_form.scrollAreaChartsTable, m_form.frameChart,
                                                   m_form.verticalLayoutChartsArea, 0, true});
    // A negative share means there is none to keep; the earlier factor then stays for the next
    // showMediaPlayer.
    if (share >= 0)
        m_heightFactor = share;
}

// The seconds count from midnight of the first requested day, on the same axis as the file starts
// in buildMediaList: 90000 is 01:00 on the next day, if no clock change lies between.
void CArchiveTabMedia::movePositionMarkers(quint32 seconds)
{
    const QList<QDate> dates = m_chartArea.pendingRequest().request.dates;
    const QDateTime position = QDateTime(dates.isEmpty() ? QDate() : dates.first(), QTime(0, 0)).addSecs(seconds);
    for (CChannelsChart *chart : m_chartArea.charts())
        chart->setPositionMarker(position);
}

// Writes table size, splitter shares and each chart's look into the front device's state holder,
// reusing the entries it has and adding those it lacks. With no charts it returns at once, so a
// cleared grid doesn't overwrite what was stored.
void CArchiveTabMedia::saveChartStates()
{
    if (m_chartArea.charts().isEmpty())
        return;
    CClientConnection *connection = connectedConnection(m_owner.currentConnectionGuid());
    COXTFrontSystem *front = connection ? frontSystemOf(connection) : nullptr;
    COXTFrontDevice *device = front ? front->frontDevice(m_chartArea.currentRequest().deviceGuid) : nullptr;
    COXTFrontDisplayArchiveChartStateHolder *holder = device ? device->displayArchiveChartStateHolder() : nullptr;
    if (!holder)
        return;
    if (m_chartArea.tableSizeSelector())
        holder->setChartsTableSize(QPoint(m_chartArea.tableSizeSelector()->currentWidth(), m_chartArea.tableSizeSelector()->currentHeight()));

    const double height = m_form.scrollAreaChartsTableWidgetContents->height();
    const double width = m_form.scrollAreaChartsTableWidgetContents->width();
    // Stores shares of the whole instead of pixels, so they still fit an area of another size: 300
    // and 600 of 1200 become 0.25 and 0.5. They needn't add up to 1, and a whole of 0 gives 0 for
    // each size.
    auto fractions = [](const QList<int> &sizes, double whole) {
        QList<double> factors;
        for (int size : sizes)
            factors << (whole > 0 ? double(size) / whole : 0.0);
        return factors;
    };
    COXTFrontDisplayArchiveSplitterState *vertical = holder->displayArchiveVerticalSplitterState();
    if (!vertical) {
        vertical = new COXTFrontDisplayArchiveSplitterState;
        holder->setDisplayArchiveVerticalSplitterState(vertical);
    }
    vertical->setSizeFactors(fractions(m_chartArea.chartsSplitter() ? m_chartArea.chartsSplitter()->sizes() : QList<int>(), height));

    // A reference to the holder's own list, so appending here changes the stored state. Entries
    // past the present number of rows stay.
    QList<COXTFrontDisplayArchiveSplitterState *> &rows = holder->displayArchiveHorizontalSplitterStates();
    for (int i = 0; i < m_chartArea.rowSplitters().size(); ++i) {
        COXTFrontDisplayArchiveSplitterState *row = i < rows.size() ? rows.at(i) : nullptr;
        if (!row) {
            row = new COXTFrontDisplayArchiveSplitterState;
            rows.append(row);
        }
        row->setSizeFactors(fractions(m_chartArea.rowSplitters().at(i) ? m_chartArea.rowSplitters().at(i)->sizes() : QList<int>(), width));
    }

    QList<COXTFrontDisplayChartState *> &states = holder->displayChartStates();
    for (int i = 0; i < m_chartArea.charts().size(); ++i) {
        CChannelsChart *chart = m_chartArea.charts().at(i);
        if (!chart)
            continue;
        COXTFrontDisplayChartState *state = i < states.size() ? states.at(i) : nullptr;
        if (!state) {
            state = new COXTFrontDisplayChartState;
            // An empty place in the list is filled where it is, so the state keeps the index of
            // its chart.
            if (i < states.size())
                states[i] = state;
            else
                states.append(state);
        }
        state->setLegendVisible(chart->isLegendVisible());
        state->setLegendPosition(quint8(chart->legendLocation()));
        state->setOrientation(quint8(chart->chartOrientation()));
        const int count = chart->channelTitles().size();
        for (int channel = 0; channel < count; ++channel) {
            SChannelCurveData *curve = chart->channelDataAt(channel);
            if (!curve)
                continue;
            // Found by title and not by position, so a channel keeps its state when the order
            // changes; curves with equal titles share one.
            COXTFrontDisplayChannelState *channelState = state->displayChannelState(curve->title());
            if (!channelState) {
                channelState = new COXTFrontDisplayChannelState;
                channelState->setTitle(curve->title());
                state->addDisplayChannelState(channelState);
            }
            saveChannelDisplayState(channelState, curve);
        }
    }
}

void CArchiveTabMedia::setPlayerAlone(bool on)
{
    if (!m_player || !m_frame || !m_layout)
        return;
    QVBoxLayout *layout = m_form.verticalLayout_2;
    // The tab's layout holds the player directly only while it is alone, so a repeated call for
    // the same mode ends here.
    const bool alone = layout->indexOf(m_player) >= 0;
    if (on == alone)
        return;
    if (on) {
        m_owner.takeOutMainContent();
        m_layout->removeWidget(m_player);
        // A widget is hidden when its parent changes, which is why show() follows at the end.
        m_player->setParent(&m_tab);
        layout->addWidget(m_player);
        layout->setContentsMargins(0, 0, 0, 0);
    } else {
        // The player leaves the tab's layout before the owner puts the main content back, so the
        // two don't share it.
        layout->removeWidget(m_player);
        m_player->setParent(m_frame);
        m_layout->addWidget(m_player);
        m_owner.putBackMainContent();
        layout->setContentsMargins(kTabLayoutMargin, kTabLayoutMargin, kTabLayoutMargin, kTabLayoutMargin);
    }
    m_player->show();
}

void CArchiveTabMedia::leaveFullScreen()
{
    // Only the player's mode is switched here; the move between the layouts is the work of
    // setPlayerAlone.
    if (m_player && m_player->isFullScreenMode())
        m_player->setFullScreenMode(false);
}

void CArchiveTabMedia::keepHeightFactor()
{
    // Needs a splitter with some height, as it divides by it. A frame of 150 in a splitter of 600
    // gives 0.25, the factor showMediaPlayer multiplies by; otherwise the old factor stays.
    if (m_frame && m_splitter && m_splitter->height() > 0)
        m_heightFactor = double(m_frame->height()) / double(m_splitter->height());
}

} // namespace OXTGui
