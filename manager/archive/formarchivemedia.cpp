// The media player's slots: its position moves the charts' marker, its full
// screen takes the window, and the camera combo picks the files it plays.
#include "formarchive.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

#include "archive/archivemediaarea.h"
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

void CFormArchive::slotMediaPlayerWidgetPositionMoved(uint position)
{
    archiveDisplay.moveChartsPositionMarker(position);
}

void CFormArchive::slotMediaPlayerWidgetPositionChanged(uint position)
{
    archiveDisplay.moveChartsPositionMarker(position);
}

void CFormArchive::slotMediaPlayerFullScreenModeChanged(bool fullScreenMode)
{
    if (!mediaPlayer)
        return;
    QVBoxLayout *mainLayout = ui->verticalLayout_3;
    // The connection form sits inside the codes-tree side, so it leaves and
    // returns with the content.
    QWidget *content = chartGrid.mainContent();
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
