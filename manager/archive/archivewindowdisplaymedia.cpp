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
#include "archive/formarchiveui.h"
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

void CArchiveWindowDisplay::buildMediaList(OXTCore::COXTMediaInfo *mediaInfo, bool keepPlayer)
{
    if (!mediaInfo)
        return;
    const QUuid connectionGuid = w.intervalChoice->currentConnectionGuid();
    QString serialHex;
    {
        CConnectedMirror mirror(connectionGuid);
        if (!mirror.isValid())
            return;
        OXTCore::COXTDevice *device = mirror.system()->device(w.sentChannelsRequest.request.deviceGuid);
        auto *state = device ? dynamic_cast<OXTCore::COXTKVT80DeviceState *>(device->deviceState()) : nullptr;
        if (!state || !state->serialNumber())
            return;
        serialHex = state->serialNumber()->toHex().toLower();
    }

    bool havePlayer = w.mediaPlayer != nullptr;
    if (havePlayer && !keepPlayer) {
        removeMediaPlayer();
        havePlayer = false;
    }

    const QList<QDate> dates = w.sentChannelsRequest.request.dates;
    const QDate firstDate = dates.value(0);
    const QString root = OXTPlatform::managerFolder();
    QSet<quint8> metThisBuild;
    int fileCount = 0;
    for (int i = 0; i < dates.size(); ++i) {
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
            if (!metThisBuild.contains(camera)) {
                metThisBuild.insert(camera);
                delete w.cameraFiles.take(camera);
                w.cameraFiles.insert(camera, new QList<SMediaFileInfo>);
            }
        }
        for (OXTCore::COXTMediaInfoItem *item : dateItem->items()) {
            if (!item || !OXTPlatform::isPlainMediaFileName(item->filename()))
                continue;
            QDateTime parsedStart;
            uint parsedLength = 0;
            if (!OXTCore::parseMediaFileName(item->filename(), parsedStart, parsedLength))
                continue;
            if (fileCount == 0 && !havePlayer) {
                createMediaPlayer(connectionGuid, w.sentChannelsRequest.request.deviceGuid, dates.size(), cameraTexts);
                havePlayer = true;
            }
            QString folder = OXTPlatform::findMediaFolder(root, serialHex, item->cameraNumber());
            if (folder.isEmpty())
                folder = OXTPlatform::mediaFolderForWriting(root, serialHex, item->cameraNumber());
            SMediaFileInfo record;
            record.filePath = QFileInfo(QDir(folder), item->filename()).absoluteFilePath();
            record.cameraNumber = item->cameraNumber();
            record.length = int(parsedLength);
            record.start = dayOffset + QDateTime(firstDate, QTime(0, 0)).secsTo(QDateTime(firstDate, parsedStart.time()));
            record.duration = -1;
            w.cameraFiles.value(item->cameraNumber())->append(record);
            ++fileCount;
        }
    }

    if (fileCount > 0 && w.mediaPlayer) {
        const quint8 camera = quint8(w.ui->comboBoxCameraNumber->currentText().toUInt());
        QList<SMediaFileInfo> *files = w.cameraFiles.value(camera, nullptr);
        w.mediaPlayer->setMediaItems(files ? *files : SMediaFileInfoList());
    } else if (fileCount == 0 && w.mediaPlayer) {
        removeMediaPlayer();
    }
}

void CArchiveWindowDisplay::createMediaPlayer(const QUuid &connectionGuid, const QUuid &deviceGuid, int dateCount,
                                     const QStringList &cameras)
{
    if (!w.mediaFrame) {
        w.mediaFrame = new QFrame(&w);
        w.mediaFrame->setFrameShape(QFrame::StyledPanel);
        w.mediaFrame->setFrameShadow(QFrame::Sunken);
    }
    if (!w.mediaSplitter) {
        w.mediaSplitter = new QSplitter(Qt::Vertical);
        w.mediaSplitter->setChildrenCollapsible(false);
        const int h = w.ui->scrollAreaChartsTable->height();
        const int index = w.ui->verticalLayoutChartsArea->indexOf(w.ui->scrollAreaChartsTable);
        w.ui->verticalLayoutChartsArea->removeWidget(w.ui->scrollAreaChartsTable);
        w.ui->verticalLayoutChartsArea->insertWidget(index < 0 ? w.ui->verticalLayoutChartsArea->count() : index,
                                                   w.mediaSplitter, 1);
        w.mediaSplitter->addWidget(w.mediaFrame);
        w.mediaSplitter->addWidget(w.ui->scrollAreaChartsTable);
        const int v = int(h * w.videoHeightFactor);
        w.mediaSplitter->setSizes({v, h - v});
    }
    if (!w.mediaLayout) {
        w.mediaLayout = new QVBoxLayout(w.mediaFrame);
        w.mediaLayout->setContentsMargins(0, 0, 0, 0);
        w.ui->comboBoxCameraNumber->blockSignals(true);
        w.ui->comboBoxCameraNumber->clear();
        w.ui->comboBoxCameraNumber->addItems(cameras);
        w.ui->comboBoxCameraNumber->blockSignals(false);
        w.ui->comboBoxCameraNumber->show();
        w.ui->labelCameraNumber->show();
    }
    if (!w.mediaPlayer) {
        w.mediaPlayer = new CMediaPlayerWidget(connectionGuid, deviceGuid, w.mediaFrame);
        w.mediaPlayer->setDuration(quint32(86399) * quint32(qMax<qint16>(0, qint16(dateCount))));
        w.mediaLayout->addWidget(w.mediaPlayer);
        QObject::connect(w.mediaPlayer, &CMediaPlayerWidget::signalPositionMoved, &w,
                &CFormArchive::slotMediaPlayerWidgetPositionMoved);
        QObject::connect(w.mediaPlayer, &CMediaPlayerWidget::signalPositionChanged, &w,
                &CFormArchive::slotMediaPlayerWidgetPositionChanged);
        QObject::connect(w.mediaPlayer, &CMediaPlayerWidget::signalFullScreenModeChanged, &w,
                &CFormArchive::slotMediaPlayerFullScreenModeChanged);
    }
    const QDateTime start(w.sentChannelsRequest.request.dates.value(0), QTime(0, 0));
    for (CChannelsChart *chart : qAsConst(w.charts)) {
        chart->setPositionMarker(start);
        chart->setPositionMarkerVisible(true);
    }
}

void CArchiveWindowDisplay::removeMediaPlayer()
{
    const double share = removeArchiveMediaPlayer({w.mediaFrame, w.mediaSplitter, w.mediaLayout, w.mediaPlayer},
                                                  w.charts,
                                                  {w.ui->scrollAreaChartsTable, w.ui->frameChart,
                                                   w.ui->verticalLayoutChartsArea, 1, false});
    if (share >= 0)
        w.videoHeightFactor = qBound(0.0, share, 1.0);
    qDeleteAll(w.cameraFiles);
    w.cameraFiles.clear();
    w.ui->comboBoxCameraNumber->hide();
    w.ui->labelCameraNumber->hide();
}

void CArchiveWindowDisplay::moveChartsPositionMarker(quint32 seconds)
{
    const QDate first = w.sentChannelsRequest.request.dates.value(0);
    const QDateTime t = first.isValid() ? QDateTime(first, QTime(0, 0)).addSecs(seconds) : QDateTime();
    for (CChannelsChart *chart : qAsConst(w.charts))
        chart->setPositionMarker(t);
}

} // namespace OXTGui
