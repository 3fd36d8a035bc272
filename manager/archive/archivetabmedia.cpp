// The archive tab's chart area: the media player over the chart grid while
// the shown days have video, the position markers that follow it, and the
// chart layout kept in the shown device's persisted client state.
#include "archivetabwidget.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

#include "archive/archivedisplaystate.h"
#include "archive/archivemediaarea.h"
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
    return OXTPlatform::joinPath(folder, fileName);
}

} // namespace

void CArchiveTabMedia::buildMediaList(OXTCore::COXTMediaInfo *mediaInfo, bool update)
{
    if (!mediaInfo)
        return;
    const QUuid connectionGuid = w.currentConnectionGuid();
    CClientConnection *connection = connectedConnection(connectionGuid);
    if (!connection)
        return;
    const QUuid deviceGuid = w.pendingChannelsRequest.request.deviceGuid;
    QString serialHex;
    {
        OXTClient::CMirrorLocker mirror(connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
        OXTCore::COXTSystem *system = mirror.storage() ? mirror.storage()->system() : nullptr;
        OXTCore::COXTDevice *device =
            system && system->deviceHolder() ? system->deviceHolder()->device(deviceGuid) : nullptr;
        auto *state = device ? dynamic_cast<OXTCore::COXTKVT80DeviceState *>(device->deviceState()) : nullptr;
        if (!state || !state->serialNumber())
            return;
        serialHex = state->serialNumber()->toHex();
    }

    bool found = w.mediaPlayer != nullptr;
    if (w.mediaPlayer && !update) {
        hideMediaPlayer();
        found = false;
    }
    const QList<QDate> dates = w.pendingChannelsRequest.request.dates;
    SMediaFileInfoList files;
    qint64 dayOffset = 0;
    for (const QDate &date : dates) {
        const OXTCore::COXTMediaInfoDateItem *day = mediaInfo->dateItem(date);
        const QList<OXTCore::COXTMediaInfoItem *> items = day ? day->items() : QList<OXTCore::COXTMediaInfoItem *>();
        for (const OXTCore::COXTMediaInfoItem *item : items) {
            // The service names files; a name that could lead out of the
            // camera folder is no name of ours.
            if (!item || !OXTPlatform::isPlainMediaFileName(item->filename()))
                continue;
            const QString path = mediaFilePath(serialHex, item->cameraNumber(), item->filename());
            QDateTime start;
            uint number = 0;
            if (!OXTCore::parseMediaFileName(QFileInfo(path).fileName(), start, number))
                continue;
            if (files.isEmpty() && !found) {
                showMediaPlayer(connectionGuid, deviceGuid, qint16(dates.size()));
                found = true;
            }
            SMediaFileInfo file;
            file.filePath = QFileInfo(path).absoluteFilePath();
            file.start = dayOffset + QTime(0, 0).secsTo(start.time());
            file.length = int(number);
            file.cameraNumber = item->cameraNumber();
            files.append(file);
        }
        dayOffset += 86400;
    }
    if (!files.isEmpty() && w.mediaPlayer)
        w.mediaPlayer->setMediaItems(files);
    else if (files.isEmpty() && found)
        hideMediaPlayer();
}

void CArchiveTabMedia::showMediaPlayer(const QUuid &connectionGuid, const QUuid &deviceGuid, qint16 dayCount)
{
    if (!w.mediaFrame) {
        w.mediaFrame = new QFrame(&w);
        w.mediaFrame->setObjectName(QStringLiteral("mediaFrame"));
        w.mediaFrame->setFrameShape(QFrame::StyledPanel);
        w.mediaFrame->setFrameShadow(QFrame::Sunken);
    }
    if (!w.mediaSplitter) {
        w.mediaSplitter = new QSplitter(Qt::Vertical, &w);
        w.mediaSplitter->setObjectName(QStringLiteral("mediaSplitter"));
        w.mediaSplitter->setChildrenCollapsible(false);
        QScrollArea *area = w.form->scrollAreaChartsTable;
        const int h = area->height();
        w.form->verticalLayoutChartsArea->removeWidget(area);
        w.form->verticalLayoutChartsArea->addWidget(w.mediaSplitter);
        w.mediaSplitter->addWidget(w.mediaFrame);
        w.mediaSplitter->addWidget(area);
        // The splitter takes the grid's place at the grid's size.
        w.mediaSplitter->resize(area->size());
        const int m = int(h * w.mediaHeightFactor);
        w.mediaSplitter->setSizes({m, h - m});
    }
    if (!w.mediaLayout)
        w.mediaLayout = new QVBoxLayout(w.mediaFrame);
    if (!w.mediaPlayer) {
        w.mediaPlayer = new CMediaPlayerWidget(connectionGuid, deviceGuid, w.mediaFrame);
        const int daySeconds = QTime(0, 0).secsTo(QTime(23, 59, 59, 999));
        w.mediaPlayer->setDuration(quint32(daySeconds * dayCount));
        w.mediaLayout->addWidget(w.mediaPlayer);
        QObject::connect(w.mediaPlayer, &CMediaPlayerWidget::signalPositionChanged, &w,
                &CArchiveTabWidget::slotMediaPlayerWidgetPositionChanged);
        QObject::connect(w.mediaPlayer, &CMediaPlayerWidget::signalPositionMoved, &w,
                &CArchiveTabWidget::slotMediaPlayerWidgetPositionMoved);
        QObject::connect(w.mediaPlayer, &CMediaPlayerWidget::signalFullScreenModeChanged, &w,
                &CArchiveTabWidget::slotMediaPlayerFullScreenModeChanged);
    }
    const QList<QDate> dates = w.pendingChannelsRequest.request.dates;
    const QDateTime start(dates.isEmpty() ? QDate() : dates.first(), QTime(0, 0));
    for (CChannelsChart *chart : qAsConst(w.charts)) {
        chart->setPositionMarker(start);
        chart->setPositionMarkerVisible(true);
    }
}

void CArchiveTabMedia::hideMediaPlayer()
{
    const double share = removeArchiveMediaPlayer({w.mediaFrame, w.mediaSplitter, w.mediaLayout, w.mediaPlayer},
                                                  w.charts,
                                                  {w.form->scrollAreaChartsTable, w.form->frameChart,
                                                   w.form->verticalLayoutChartsArea, 0, true});
    if (share >= 0)
        w.mediaHeightFactor = share;
}

void CArchiveTabMedia::movePositionMarkers(quint32 seconds)
{
    const QList<QDate> dates = w.pendingChannelsRequest.request.dates;
    const QDateTime position = QDateTime(dates.isEmpty() ? QDate() : dates.first(), QTime(0, 0)).addSecs(seconds);
    for (CChannelsChart *chart : qAsConst(w.charts))
        chart->setPositionMarker(position);
}

void CArchiveTabWidget::slotMediaPlayerWidgetPositionChanged(uint seconds)
{
    mediaPart.movePositionMarkers(seconds);
}

void CArchiveTabWidget::slotMediaPlayerWidgetPositionMoved(uint seconds)
{
    mediaPart.movePositionMarkers(seconds);
}

void CArchiveTabMedia::saveChartStates()
{
    if (w.charts.isEmpty())
        return;
    CClientConnection *connection = connectedConnection(w.currentConnectionGuid());
    COXTFrontSystem *front = connection ? frontSystemOf(connection) : nullptr;
    COXTFrontDevice *device = front ? front->frontDevice(w.currentRequest.deviceGuid) : nullptr;
    COXTFrontDisplayArchiveChartStateHolder *holder = device ? device->displayArchiveChartStateHolder() : nullptr;
    if (!holder)
        return;
    if (w.tableSizeSelector)
        holder->setChartsTableSize(QPoint(w.tableSizeSelector->currentWidth(), w.tableSizeSelector->currentHeight()));

    const double height = w.form->scrollAreaChartsTableWidgetContents->height();
    const double width = w.form->scrollAreaChartsTableWidgetContents->width();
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
    vertical->setSizeFactors(fractions(w.chartsSplitter ? w.chartsSplitter->sizes() : QList<int>(), height));

    QList<COXTFrontDisplayArchiveSplitterState *> &rows = holder->displayArchiveHorizontalSplitterStates();
    for (int i = 0; i < w.rowSplitters.size(); ++i) {
        COXTFrontDisplayArchiveSplitterState *row = i < rows.size() ? rows.at(i) : nullptr;
        if (!row) {
            row = new COXTFrontDisplayArchiveSplitterState;
            rows.append(row);
        }
        row->setSizeFactors(fractions(w.rowSplitters.at(i) ? w.rowSplitters.at(i)->sizes() : QList<int>(), width));
    }

    QList<COXTFrontDisplayChartState *> &states = holder->displayChartStates();
    for (int i = 0; i < w.charts.size(); ++i) {
        CChannelsChart *chart = w.charts.at(i);
        if (!chart)
            continue;
        COXTFrontDisplayChartState *state = i < states.size() ? states.at(i) : nullptr;
        if (!state) {
            state = new COXTFrontDisplayChartState;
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

} // namespace OXTGui
