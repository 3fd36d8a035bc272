// The archived media of the shown days: per-camera file lists, the player
// above the chart grid, and the charts' position marker following it.
#include "archive/archivewindowdisplay.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

#include "archive/archivemediaarea.h"
#include "archive/formarchive.h"
#include "devices/connectedmirror.h"
#include "model/corefunctions.h"
#include "model/device.h"
#include "model/kvt80serialnumber.h"
#include "model/mediainfo.h"
#include "model/states.h"
#include "model/system.h"
#include "platform/folders.h"
#include "platform/mediafolders.h"
#include "video/mediaplayerwidget.h"

namespace OXTGui {

// Device and dates come from m_sentChannelsRequest, so mediaInfo has to belong to that request.
// The player is created at the first usable file and removed if there is none; in between, the
// files are sorted into one list per camera.
void CArchiveWindowDisplay::buildMediaList(OXTCore::COXTMediaInfo *mediaInfo, bool keepPlayer)
{
    if (!mediaInfo)
        return;
    const QUuid connectionGuid = m_owner.shownConnectionGuid();
    QString serialHex;
    {
        // The mirror lives for this block alone. The serial number is copied out as text, so that
        // nothing reached through the mirror is used after its destruction.
        CConnectedMirror mirror(connectionGuid);
        if (!mirror.isValid())
            return;
        OXTCore::COXTDevice *device = mirror.system()->device(m_sentChannelsRequest.request.deviceGuid);
        auto *state = device ? dynamic_cast<OXTCore::COXTKVT80DeviceState *>(device->deviceState()) : nullptr;
        if (!state || !state->serialNumber())
            return;
        serialHex = state->serialNumber()->toHex().toLower();
    }

    bool havePlayer = m_mediaPlayer != nullptr;
    // removeMediaPlayer() also deletes the file lists. With keepPlayer both stay, and the lists
    // are replaced camera by camera below.
    if (havePlayer && !keepPlayer) {
        removeMediaPlayer();
        havePlayer = false;
    }

    const QList<QDate> dates = m_sentChannelsRequest.request.dates;
    const QDate firstDate = dates.value(0);
    const QString root = OXTPlatform::managerFolder();
    QSet<quint8> metThisBuild;
    int fileCount = 0;
    for (int i = 0; i < dates.size(); ++i) {
        // The offset follows the position in the list of dates, not the calendar: the third date,
        // i = 2, starts at 172800 seconds even if days are missing before it. A date without media
        // is skipped but still takes up its 86400 seconds.
        const qint64 dayOffset = 86400LL * i;
        OXTCore::COXTMediaInfoDateItem *dateItem = mediaInfo->dateItem(dates.at(i));
        if (!dateItem || dateItem->items().isEmpty())
            continue;
        QList<quint8> cameras;
        for (OXTCore::COXTMediaInfoItem *item : dateItem->items())
            if (item && !cameras.contains(item->cameraNumber()))
                cameras.append(item->cameraNumber());
        std::sort(cameras.begin(), cameras.end());
        QStringList cameraTexts;
        for (quint8 camera : cameras) {
            cameraTexts.append(QString::number(camera));
            // A camera's old list is replaced once per build, on the first day the camera appears.
            // If camera 2 has files on two days, the first day makes the new list and the second
            // appends to it.
            if (!metThisBuild.contains(camera)) {
                metThisBuild.insert(camera);
                delete m_cameraFiles.take(camera);
                m_cameraFiles.insert(camera, new QList<SMediaFileInfo>);
            }
        }
        for (OXTCore::COXTMediaInfoItem *item : dateItem->items()) {
            // The name is checked before it is joined to a folder path below. A name that gives no
            // start time is skipped too, as the file could not be placed on the time axis.
            if (!item || !OXTPlatform::isPlainMediaFileName(item->filename()))
                continue;
            QDateTime parsedStart;
            uint parsedLength = 0;
            if (!OXTCore::parseMediaFileName(item->filename(), parsedStart, parsedLength))
                continue;
            if (fileCount == 0 && !havePlayer) {
                createMediaPlayer(connectionGuid, m_sentChannelsRequest.request.deviceGuid, dates.size(), cameraTexts);
                havePlayer = true;
            }
            QString folder = OXTPlatform::findMediaFolder(root, serialHex, item->cameraNumber());
            // With no folder found, the path is built in the folder meant for writing, so the
            // record still has a full path.
            if (folder.isEmpty())
                folder = OXTPlatform::mediaFolderForWriting(root, serialHex, item->cameraNumber());
            SMediaFileInfo record;
            record.filePath = QFileInfo(QDir(folder), item->filename()).absoluteFilePath();
            record.cameraNumber = item->cameraNumber();
            record.length = int(parsedLength);
            // Seconds from midnight of the first date. Only the time of day is taken from the file
            // name, the day comes from dayOffset: a file of 01:30:00 on the second listed date
            // starts at 86400 + 5400 = 91800.
            record.start = dayOffset + QDateTime(firstDate, QTime(0, 0)).secsTo(QDateTime(firstDate, parsedStart.time()));
            record.duration = -1;
            // The list is there: the camera loop above went through the same items and made one
            // for each camera number it met.
            m_cameraFiles.value(item->cameraNumber())->append(record);
            ++fileCount;
        }
    }

    if (fileCount > 0 && m_mediaPlayer) {
        const quint8 camera = quint8(m_widgets.cameraCombo->currentText().toUInt());
        QList<SMediaFileInfo> *files = m_cameraFiles.value(camera, nullptr);
        m_mediaPlayer->setMediaItems(files ? *files : SMediaFileInfoList());
    } else if (fileCount == 0 && m_mediaPlayer) {
        // This is reached when a player was kept but the new media information has no usable file.
        removeMediaPlayer();
    }
}

// Frame, splitter, layout and player are each made only where the pointer is still null, in this
// order because each later part is placed in or around an earlier one. The position markers are
// reset on every call.
void CArchiveWindowDisplay::createMediaPlayer(const QUuid &connectionGuid, const QUuid &deviceGuid, int dateCount,
                                     const QStringList &cameras)
{
    if (!m_mediaFrame) {
        m_mediaFrame = new QFrame(m_widgets.window);
        m_mediaFrame->setFrameShape(QFrame::StyledPanel);
        m_mediaFrame->setFrameShadow(QFrame::Sunken);
    }
    if (!m_mediaSplitter) {
        m_mediaSplitter = new QSplitter(Qt::Vertical);
        m_mediaSplitter->setChildrenCollapsible(false);
        // Height and index are read while the charts area is still in the layout; after
        // removeWidget() the index would be -1. The splitter then takes over that place.
        const int h = m_widgets.chartsArea->height();
        const int index = m_widgets.chartsAreaLayout->indexOf(m_widgets.chartsArea);
        m_widgets.chartsAreaLayout->removeWidget(m_widgets.chartsArea);
        m_widgets.chartsAreaLayout->insertWidget(index < 0 ? m_widgets.chartsAreaLayout->count() : index,
                                                   m_mediaSplitter, 1);
        m_mediaSplitter->addWidget(m_mediaFrame);
        m_mediaSplitter->addWidget(m_widgets.chartsArea);
        // A height of 800 with a factor of 0.25 gives the video 200 and the charts 600.
        const int v = int(h * m_videoHeightFactor);
        m_mediaSplitter->setSizes({v, h - v});
    }
    if (!m_mediaLayout) {
        m_mediaLayout = new QVBoxLayout(m_mediaFrame);
        m_mediaLayout->setContentsMargins(0, 0, 0, 0);
        // Refilling the box would signal a change of camera for each step, before the player
        // exists.
        m_widgets.cameraCombo->blockSignals(true);
        m_widgets.cameraCombo->clear();
        m_widgets.cameraCombo->addItems(cameras);
        m_widgets.cameraCombo->blockSignals(false);
        m_widgets.cameraCombo->show();
        m_widgets.cameraLabel->show();
    }
    if (!m_mediaPlayer) {
        m_mediaPlayer = new CMediaPlayerWidget(connectionGuid, deviceGuid, m_mediaFrame);
        m_mediaPlayer->setDuration(quint32(86399) * quint32(qMax<qint16>(0, qint16(dateCount))));
        m_mediaLayout->addWidget(m_mediaPlayer);
        QObject::connect(m_mediaPlayer, &CMediaPlayerWidget::signalPositionMoved, &m_window,
                &CFormArchive::slotMediaPlayerWidgetPositionMoved);
        QObject::connect(m_mediaPlayer, &CMediaPlayerWidget::signalPositionChanged, &m_window,
                &CFormArchive::slotMediaPlayerWidgetPositionChanged);
        QObject::connect(m_mediaPlayer, &CMediaPlayerWidget::signalFullScreenModeChanged, &m_window,
                &CFormArchive::slotMediaPlayerFullScreenModeChanged);
    }
    // Midnight of the first date is also the zero point of the files' start seconds.
    const QDateTime start(m_sentChannelsRequest.request.dates.value(0), QTime(0, 0));
    for (CChannelsChart *chart : qAsConst(m_grid.charts())) {
        chart->setPositionMarker(start);
        chart->setPositionMarkerVisible(true);
    }
}

void CArchiveWindowDisplay::removeMediaPlayer()
{
    // The returned share of the video is kept for the next createMediaPlayer(); a negative one
    // leaves the last factor in force.
    const double share = removeArchiveMediaPlayer({m_mediaFrame, m_mediaSplitter, m_mediaLayout, m_mediaPlayer},
                                                  m_grid.charts(),
                                                  {m_widgets.chartsArea, m_widgets.chartFrame,
                                                   m_widgets.chartsAreaLayout, 1, false});
    if (share >= 0)
        m_videoHeightFactor = qBound(0.0, share, 1.0);
    // m_cameraFiles owns its lists. qDeleteAll() frees them but leaves the pointers in the
    // container, so clear() must follow.
    qDeleteAll(m_cameraFiles);
    m_cameraFiles.clear();
    m_widgets.cameraCombo->hide();
    m_widgets.cameraLabel->hide();
}

// The seconds run from midnight of the first requested date: 91800 puts the marker at 01:30 on the
// next day. Without a valid first date the charts get an invalid time.
void CArchiveWindowDisplay::moveChartsPositionMarker(quint32 seconds)
{
    const QDate first = m_sentChannelsRequest.request.dates.value(0);
    const QDateTime t = first.isValid() ? QDateTime(first, QTime(0, 0)).addSecs(seconds) : QDateTime();
    for (CChannelsChart *chart : qAsConst(m_grid.charts()))
        chart->setPositionMarker(t);
}


// A camera without a list empties the player instead of leaving the files of the camera before.
void CArchiveWindowDisplay::showCameraFiles(const QString &cameraText)
{
    if (cameraText.isEmpty() || !m_mediaPlayer)
        return;
    const quint8 camera = quint8(cameraText.toUInt());
    QList<SMediaFileInfo> *files = m_cameraFiles.value(camera, nullptr);
    m_mediaPlayer->setMediaItems(files ? *files : SMediaFileInfoList());
}

void CArchiveWindowDisplay::keepVideoHeightFactor()
{
    // The casts keep the fraction: a frame of 200 in a splitter of 800 gives 0.25, where integer
    // division would give 0.
    if (m_mediaFrame && m_mediaSplitter)
        m_videoHeightFactor = double(m_mediaFrame->height()) / double(m_mediaSplitter->height());
}

void CArchiveWindowDisplay::leavePlayerFullScreen()
{
    if (m_mediaPlayer && m_mediaPlayer->isFullScreenMode())
        m_mediaPlayer->setFullScreenMode(false);
}

// The player and the content take turns in the window's layout. Whether the player is already in
// that layout tells the current state, so a repeated call for the same mode changes nothing.
void CArchiveWindowDisplay::setPlayerFullScreen(bool fullScreenMode, QWidget *content)
{
    if (!m_mediaPlayer)
        return;
    QVBoxLayout *mainLayout = m_widgets.windowLayout;
    if (fullScreenMode) {
        if (mainLayout->indexOf(m_mediaPlayer) >= 0)
            return;
        mainLayout->removeWidget(content);
        // Taking a widget out of a layout does not hide it, so the content has to be hidden
        // separately.
        content->hide();
        m_mediaLayout->removeWidget(m_mediaPlayer);
        m_mediaPlayer->setParent(m_widgets.window);
        mainLayout->addWidget(m_mediaPlayer);
        // setParent() hides a widget, so the player must be shown again after each move.
        m_mediaPlayer->show();
        mainLayout->setContentsMargins(0, 0, 0, 0);
    } else {
        if (mainLayout->indexOf(m_mediaPlayer) < 0)
            return;
        mainLayout->removeWidget(m_mediaPlayer);
        m_mediaPlayer->setParent(m_mediaFrame);
        m_mediaLayout->addWidget(m_mediaPlayer);
        m_mediaPlayer->show();
        mainLayout->addWidget(content);
        content->show();
        mainLayout->setContentsMargins(9, 9, 9, 9);
    }
}

} // namespace OXTGui
