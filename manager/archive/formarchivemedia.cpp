// The archived media of the shown days: per-camera file lists, the player
// above the chart grid, and the charts' position marker following it.
#include "formarchive.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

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

void CFormArchive::buildMediaList(OXTCore::COXTMediaInfo *mediaInfo, bool keepPlayer)
{
    if (!mediaInfo)
        return;
    const QUuid connectionGuid = currentConnectionGuid();
    QString serialHex;
    {
        CConnectedMirror mirror(connectionGuid);
        if (!mirror.isValid())
            return;
        OXTCore::COXTDevice *device = mirror.system()->device(sentChannelsRequest.request.deviceGuid);
        auto *state = device ? dynamic_cast<OXTCore::COXTKVT80DeviceState *>(device->deviceState()) : nullptr;
        if (!state || !state->serialNumber())
            return;
        serialHex = state->serialNumber()->toHex().toLower();
    }

    bool havePlayer = mediaPlayer != nullptr;
    if (havePlayer && !keepPlayer) {
        removeMediaPlayer();
        havePlayer = false;
    }

    const QList<QDate> dates = sentChannelsRequest.request.dates;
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
                delete cameraFiles.take(camera);
                cameraFiles.insert(camera, new QList<SMediaFileInfo>);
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
                createMediaPlayer(connectionGuid, sentChannelsRequest.request.deviceGuid, dates.size(), cameraTexts);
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
            cameraFiles.value(item->cameraNumber())->append(record);
            ++fileCount;
        }
    }

    if (fileCount > 0 && mediaPlayer) {
        const quint8 camera = quint8(ui->comboBoxCameraNumber->currentText().toUInt());
        QList<SMediaFileInfo> *files = cameraFiles.value(camera, nullptr);
        mediaPlayer->setMediaItems(files ? *files : SMediaFileInfoList());
    } else if (fileCount == 0 && mediaPlayer) {
        removeMediaPlayer();
    }
}

void CFormArchive::createMediaPlayer(const QUuid &connectionGuid, const QUuid &deviceGuid, int dateCount,
                                     const QStringList &cameras)
{
    if (!mediaFrame) {
        mediaFrame = new QFrame(this);
        mediaFrame->setFrameShape(QFrame::StyledPanel);
        mediaFrame->setFrameShadow(QFrame::Sunken);
    }
    if (!mediaSplitter) {
        mediaSplitter = new QSplitter(Qt::Vertical);
        mediaSplitter->setChildrenCollapsible(false);
        const int h = ui->scrollAreaChartsTable->height();
        const int index = ui->verticalLayoutChartsArea->indexOf(ui->scrollAreaChartsTable);
        ui->verticalLayoutChartsArea->removeWidget(ui->scrollAreaChartsTable);
        ui->verticalLayoutChartsArea->insertWidget(index < 0 ? ui->verticalLayoutChartsArea->count() : index,
                                                   mediaSplitter, 1);
        mediaSplitter->addWidget(mediaFrame);
        mediaSplitter->addWidget(ui->scrollAreaChartsTable);
        const int v = int(h * videoHeightFactor);
        mediaSplitter->setSizes({v, h - v});
    }
    if (!mediaLayout) {
        mediaLayout = new QVBoxLayout(mediaFrame);
        mediaLayout->setContentsMargins(0, 0, 0, 0);
        ui->comboBoxCameraNumber->blockSignals(true);
        ui->comboBoxCameraNumber->clear();
        ui->comboBoxCameraNumber->addItems(cameras);
        ui->comboBoxCameraNumber->blockSignals(false);
        ui->comboBoxCameraNumber->show();
        ui->labelCameraNumber->show();
    }
    if (!mediaPlayer) {
        mediaPlayer = new CMediaPlayerWidget(connectionGuid, deviceGuid, mediaFrame);
        mediaPlayer->setDuration(quint32(86399) * quint32(qMax<qint16>(0, qint16(dateCount))));
        mediaLayout->addWidget(mediaPlayer);
        connect(mediaPlayer, &CMediaPlayerWidget::signalPositionMoved, this,
                &CFormArchive::slotMediaPlayerWidgetPositionMoved);
        connect(mediaPlayer, &CMediaPlayerWidget::signalPositionChanged, this,
                &CFormArchive::slotMediaPlayerWidgetPositionChanged);
        connect(mediaPlayer, &CMediaPlayerWidget::signalFullScreenModeChanged, this,
                &CFormArchive::slotMediaPlayerFullScreenModeChanged);
    }
    const QDateTime start(sentChannelsRequest.request.dates.value(0), QTime(0, 0));
    for (CChannelsChart *chart : qAsConst(charts)) {
        chart->setPositionMarker(start);
        chart->setPositionMarkerVisible(true);
    }
}

void CFormArchive::removeMediaPlayer()
{
    if (mediaFrame && mediaSplitter && mediaSplitter->height() > 0)
        videoHeightFactor = qBound(0.0, double(mediaFrame->height()) / double(mediaSplitter->height()), 1.0);
    for (CChannelsChart *chart : qAsConst(charts))
        chart->setPositionMarkerVisible(false);
    if (mediaPlayer) {
        if (mediaPlayer->isFullScreenMode())
            mediaPlayer->setFullScreenMode(false);
        delete mediaPlayer;
        mediaPlayer = nullptr;
    }
    delete mediaLayout;
    mediaLayout = nullptr;
    delete mediaFrame;
    mediaFrame = nullptr;
    if (mediaSplitter) {
        ui->scrollAreaChartsTable->setParent(ui->frameChart);
        delete mediaSplitter;
        mediaSplitter = nullptr;
        ui->verticalLayoutChartsArea->addWidget(ui->scrollAreaChartsTable, 1);
    }
    qDeleteAll(cameraFiles);
    cameraFiles.clear();
    ui->comboBoxCameraNumber->hide();
    ui->labelCameraNumber->hide();
}

void CFormArchive::moveChartsPositionMarker(quint32 seconds)
{
    const QDate first = sentChannelsRequest.request.dates.value(0);
    const QDateTime t = first.isValid() ? QDateTime(first, QTime(0, 0)).addSecs(seconds) : QDateTime();
    for (CChannelsChart *chart : qAsConst(charts))
        chart->setPositionMarker(t);
}

void CFormArchive::slotMediaPlayerWidgetPositionMoved(uint position)
{
    moveChartsPositionMarker(position);
}

void CFormArchive::slotMediaPlayerWidgetPositionChanged(uint position)
{
    moveChartsPositionMarker(position);
}

void CFormArchive::slotMediaPlayerFullScreenModeChanged(bool fullScreenMode)
{
    if (!mediaPlayer)
        return;
    QVBoxLayout *mainLayout = ui->verticalLayout_3;
    // The connection form sits inside the codes-tree side, so it leaves and
    // returns with the content.
    QWidget *content = mainContent();
    if (fullScreenMode) {
        if (mainLayout->indexOf(mediaPlayer) >= 0)
            return;
        mainLayout->removeWidget(content);
        content->hide();
        mediaLayout->removeWidget(mediaPlayer);
        mediaPlayer->setParent(this);
        mainLayout->addWidget(mediaPlayer);
        mediaPlayer->show();
        mainLayout->setContentsMargins(0, 0, 0, 0);
    } else {
        if (mainLayout->indexOf(mediaPlayer) < 0)
            return;
        mainLayout->removeWidget(mediaPlayer);
        mediaPlayer->setParent(mediaFrame);
        mediaLayout->addWidget(mediaPlayer);
        mediaPlayer->show();
        mainLayout->addWidget(content);
        content->show();
        mainLayout->setContentsMargins(9, 9, 9, 9);
    }
}

void CFormArchive::slotComboBoxCameraNumberTextChanged(const QString &text)
{
    if (text.isEmpty() || !mediaPlayer)
        return;
    const quint8 camera = quint8(text.toUInt());
    QList<SMediaFileInfo> *files = cameraFiles.value(camera, nullptr);
    mediaPlayer->setMediaItems(files ? *files : SMediaFileInfoList());
}

} // namespace OXTGui
