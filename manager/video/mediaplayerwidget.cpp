/*
 * Plays a list of recorded files as one time line. A changed navigation position leads to
 * lookUpPosition, which finds the item covering that second and then seeks in the open file, opens
 * another, requests a missing one from the server or, in a gap, lets a timer step the position.
 * While a file plays, the player's reports move the navigation instead, with the lookup cut off.
 * The play state is kept by the navigation bar; m_currentIndex and m_loading tell whether a file
 * is in charge and whether it is still being opened.
 */
#include "mediaplayerwidget.h"

#include <QDir>
#include <QFileInfo>
#include <QMediaContent>
#include <QScopedPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QVideoWidget>

#include "clientconnection.h"
#include "clientshareddata.h"
#include "connectionholder.h"
#include "labeledvideowidget.h"
#include "medianavigationwidget.h"
#include "mediasettingswidget.h"
#include "playbackwidget.h"
#include "model/logger.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "platform/mediafolders.h"

namespace OXTGui {

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;

namespace {

// At normal speed a gap is walked at one time line second per real second.
constexpr int kGapStepMs = 1000;
constexpr int kWaitForFileMs = 60000;
// Retries after a player error. With the first attempt, a file that keeps failing is opened four
// times for one lookup.
constexpr quint8 kRepeats = 3;
constexpr int kPanelMargin = 3;

QString notAvailableText()
{
    return QObject::tr("For this time moment data is not available.", "MediaPlayerWidget");
}

QString requestingText()
{
    return QObject::tr("Loading data from server...", "MediaPlayerWidget");
}

QString unableText()
{
    return QObject::tr("Unable to load data from server.", "MediaPlayerWidget");
}

QString couldNotText()
{
    return QObject::tr("Could not load data from server.", "MediaPlayerWidget");
}

QString loadingText()
{
    return QObject::tr("Loading...", "MediaPlayerWidget");
}

void writeLog(const QString &text)
{
    OXTCore::CLogger::instance()->writeLog(text);
}

} // namespace

CMediaPlayerWidget::CMediaPlayerWidget(const QUuid &connectionGuid, const QUuid &deviceGuid, QWidget *parent,
                                       Qt::WindowFlags flags)
    : QWidget(parent, flags)
    , m_connectionGuid(connectionGuid)
    , m_deviceGuid(deviceGuid)
    , m_layout(new QVBoxLayout(this))
    , m_video(new CLabeledVideoWidget(this))
    , m_navigation(new CMediaNavigationWidget(this))
    , m_player(new QMediaPlayer(this, QMediaPlayer::VideoSurface))
    , m_gapTimer(new QTimer(this))
    , m_waitTimer(new QTimer(this))
{
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_video->setMinimumHeight(200);
    m_video->setSizePolicy(m_video->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    m_layout->addWidget(m_video);
    m_layout->addWidget(m_navigation);
    m_player->setVideoOutput(m_video->videoWidget());
    m_gapTimer->setInterval(kGapStepMs);
    m_waitTimer->setInterval(kWaitForFileMs);

    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &CMediaPlayerWidget::slotMediaPlayerMediaStatusChanged);
    connect(m_player, QOverload<QMediaPlayer::Error>::of(&QMediaPlayer::error), this,
            &CMediaPlayerWidget::slotMediaPlayerError);
    connect(m_gapTimer, &QTimer::timeout, this, &CMediaPlayerWidget::slotMediaPositionTimerTimeout);
    connect(m_navigation, &CMediaNavigationWidget::signalPlay, this, &CMediaPlayerWidget::slotNavigationPlay);
    connect(m_navigation, &CMediaNavigationWidget::signalPause, this, &CMediaPlayerWidget::slotNavigationPause);
    connect(m_navigation, &CMediaNavigationWidget::signalPositionChanged, this,
            &CMediaPlayerWidget::slotNavigationPositionChanged);
    connect(m_navigation, &CMediaNavigationWidget::signalPositionMoved, this,
            &CMediaPlayerWidget::slotNavigationPositionMoved);
    connect(m_navigation, &CMediaNavigationWidget::signalFullScreenModeChanged, this,
            &CMediaPlayerWidget::signalFullScreenModeChanged);
    connect(m_navigation, &CMediaNavigationWidget::signalShowSettingsWidget, this,
            &CMediaPlayerWidget::slotNavigationShowSettingsWidget);
    connect(m_waitTimer, &QTimer::timeout, this, &CMediaPlayerWidget::slotWaitResponceMediaFileTimer);
    // The holder is a shared instance, so its signals can concern other connections, devices or
    // requests; the slots compare the ids.
    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    connect(holder, &CClientConnectionHolder::signalConnectionGetMediaFile, this,
            &CMediaPlayerWidget::slotConnectionGetMediaFileMessage);
    connect(holder, &CClientConnectionHolder::signalConnectionNoMediaFile, this,
            &CMediaPlayerWidget::slotConnectionNoMediaFileMessage);
    connect(m_video, &CLabeledVideoWidget::signalDoubleClick, this,
            &CMediaPlayerWidget::slotLabeledVideoWidgetDoubleClicked);

    // No items are set yet, so this just shows the caption for missing data.
    lookUpPosition(true);
}

CMediaPlayerWidget::~CMediaPlayerWidget()
{
    // The signals are cut first, so that stopping the player cannot call slots of a widget that is
    // being destroyed. The player is then deleted while its video surface still exists.
    m_player->disconnect(this);
    m_player->stop();
    delete m_settingsPanel;
    delete m_player;
}

// ------------------------------------------------------------ owners

void CMediaPlayerWidget::setDuration(quint32 duration)
{
    m_navigation->setDuration(duration);
}

void CMediaPlayerWidget::setMediaItems(const SMediaFileInfoList &items)
{
    m_items = items;
    m_navigation->clearIntervals();
    // A negative length is drawn as 0, because the cast to unsigned would turn it into a huge
    // interval.
    for (const SMediaFileInfo &item : qAsConst(m_items))
        m_navigation->addInterval(item.start, quint32(qMax(0, item.length)));
    // While playing without a file no lookup is needed here: the next position change searches the
    // new list. In the other cases the current position is looked up at once.
    if (!hasCurrentFile()) {
        m_navigation->update();
        m_navigation->timeLine()->update();
        m_navigation->timeLine()->lineWidget()->update();
        if (isPlaying())
            return;
    }
    lookUpPosition(true);
}

bool CMediaPlayerWidget::isFullScreenMode() const
{
    return m_navigation->isFullScreenMode();
}

void CMediaPlayerWidget::setFullScreenMode(bool on)
{
    m_navigation->setFullScreenMode(on);
}

// ------------------------------------------------------------ helpers

bool CMediaPlayerWidget::isPlaying() const
{
    return m_navigation->playState() == 1;
}

bool CMediaPlayerWidget::hasCurrentFile() const
{
    // Also false for an index left over from a longer list, so m_items may be indexed once this
    // holds.
    return m_currentIndex >= 0 && m_currentIndex < m_items.size();
}

void CMediaPlayerWidget::showCaption(const QString &text)
{
    m_video->setCaption(text);
    m_video->setCaptionVisible(true);
}

void CMediaPlayerWidget::hideCaption()
{
    m_video->setCaptionVisible(false);
    m_video->setCaption(QString());
}

void CMediaPlayerWidget::connectPlayerPosition()
{
    // Both slotNavigationPlay and the step after buffering connect this; a second connection would
    // handle each report twice.
    connect(m_player, &QMediaPlayer::positionChanged, this, &CMediaPlayerWidget::slotMediaPlayerPositionChanged,
            Qt::UniqueConnection);
}

void CMediaPlayerWidget::disconnectPlayerPosition()
{
    disconnect(m_player, &QMediaPlayer::positionChanged, this, &CMediaPlayerWidget::slotMediaPlayerPositionChanged);
}

// For positions that do not come from the user. The navigation's signal is cut off meanwhile,
// since its slot would start a lookup: at 5400 ms of a file starting at 0 the bar gets second 5,
// and the lookup would seek back to 5000 ms. As that slot does not run, the owner is told from
// here.
void CMediaPlayerWidget::settlePositionQuietly(quint32 position)
{
    disconnect(m_navigation, &CMediaNavigationWidget::signalPositionChanged, this,
               &CMediaPlayerWidget::slotNavigationPositionChanged);
    m_navigation->setPosition(position);
    emit signalPositionChanged(position);
    connect(m_navigation, &CMediaNavigationWidget::signalPositionChanged, this,
            &CMediaPlayerWidget::slotNavigationPositionChanged);
}

void CMediaPlayerWidget::stopQuietly()
{
    // Both are cleared before the player is emptied, so that the status changes this causes are
    // not taken for a step of a load. The caption is left as the caller set it.
    m_loading = false;
    m_currentIndex = -1;
    disconnectPlayerPosition();
    m_player->setMedia(QMediaContent());
    disconnect(m_navigation, &CMediaNavigationWidget::signalPause, this, &CMediaPlayerWidget::slotNavigationPause);
    // This emits signalPause even when already paused, hence the disconnect around it.
    m_navigation->setPlayState(0);
    connect(m_navigation, &CMediaNavigationWidget::signalPause, this, &CMediaPlayerWidget::slotNavigationPause);
    m_gapTimer->stop();
    // Lifts the lock that openFile or requestFile may have put on the controls.
    m_navigation->setControlsEnabled(true);
}

QString CMediaPlayerWidget::localFile(const SMediaFileInfo &item)
{
    // Returns the absolute path of an existing file or an empty string, which lookUpPosition
    // answers with a request to the server.
    const QFileInfo file(item.filePath);
    if (file.isFile())
        return file.absoluteFilePath();
    // <root>/MediaArchive/<serial>/<camera>/<name>: the serial's folder may
    // be spelt in another letter case than the owner wrote it.
    const QFileInfo camera(file.absolutePath());
    // Each step drops one path component: for MediaArchive/0a1b/2/x the camera folder is 2, the
    // serial folder 0a1b and the archive folder MediaArchive.
    const QFileInfo serial(camera.absolutePath());
    const QFileInfo archive(serial.absolutePath());
    if (archive.fileName().compare(QLatin1String("MediaArchive"), Qt::CaseInsensitive) != 0)
        return QString();
    bool numbered = false;
    // A camera folder that is not a number cannot be searched for, so the file counts as missing.
    const int cameraNumber = camera.fileName().toInt(&numbered);
    if (!numbered)
        return QString();
    const QString folder = OXTPlatform::findMediaFolder(archive.absolutePath(), serial.fileName(), cameraNumber);
    if (folder.isEmpty())
        return QString();
    // The folder can exist without this file in it, so the file itself is tested again.
    const QFileInfo found(QDir(folder).filePath(file.fileName()));
    return found.isFile() ? found.absoluteFilePath() : QString();
}

// ------------------------------------------------------------ position lookup

void CMediaPlayerWidget::lookUpPosition(bool resetRetries)
{
    // Decides in a fixed order: gap, missing file, another file, seek in the open file.
    // resetRetries is false only after a player error, so that repeated errors use up the count
    // instead of renewing it.
    const qint64 position = m_navigation->position();
    // Right for a gap as it stands; the branches for a found item replace or hide it.
    showCaption(notAvailableText());
    int index = -1;
    // The first match in list order wins where items overlap. An item starting at 100 with length
    // 60 covers 100 to 159; second 160 is no longer its own.
    for (int i = 0; i < m_items.size() && index < 0; ++i) {
        if (m_items.at(i).covers(position))
            index = i;
    }
    if (index < 0) {
        leaveFile();
        // The timer's own step also ends up here, and starting it again each time would begin its
        // interval anew.
        if (!m_gapTimer->isActive() && isPlaying())
            m_gapTimer->start();
        return;
    }
    const SMediaFileInfo &item = m_items.at(index);
    // From time line seconds to milliseconds inside the file: second 130 in an item that starts at
    // 100 gives 30000.
    const qint64 offsetMs = (position - item.start) * 1000;
    const QString path = localFile(item);
    if (path.isEmpty()) {
        requestFile(index);
        return;
    }
    hideCaption();
    if (resetRetries)
        m_retriesLeft = kRepeats;
    // Opening goes through the whole load sequence, so a move within the file already set is only
    // a seek.
    if (m_player->media().request().url() != QUrl::fromLocalFile(path)) {
        openFile(index, path, offsetMs);
        return;
    }
    // The same file may stand at another index of a replaced list.
    m_currentIndex = index;
    m_player->setPosition(offsetMs);
}

void CMediaPlayerWidget::leaveFile()
{
    // A walk through a gap calls this at each second, so it returns at once when there is no file
    // to leave.
    if (!hasCurrentFile())
        return;
    if (isPlaying())
        disconnectPlayerPosition();
    m_currentIndex = -1;
    m_loading = false;
    m_player->setMedia(QMediaContent());
}

void CMediaPlayerWidget::openFile(int index, const QString &path, qint64 offsetMs)
{
    // Neither the old file's reports nor the gap timer may move the bar while the new file loads.
    if (isPlaying()) {
        disconnectPlayerPosition();
        m_gapTimer->stop();
    }
    // Set before setMedia, because the status slot treats changes as part of a load only while
    // m_loading is true and compares the file's length with m_pendingSeek.
    m_pendingSeek = offsetMs;
    m_currentIndex = index;
    m_loading = true;
    m_player->setMedia(QUrl::fromLocalFile(path));
    // Released after buffering, after an error, or when the file proves shorter than the wanted
    // position.
    m_navigation->setControlsEnabled(false);
}

void CMediaPlayerWidget::requestFile(int index)
{
    const SMediaFileInfo &item = m_items.at(index);
    const QString fileName = QFileInfo(item.filePath).fileName();
    // The name is set only during the lookup that follows an arrived file. If that file is still
    // not found locally, another request would bring the same result and go on without end.
    if (!m_arrivedFileName.isEmpty() && m_arrivedFileName == fileName) {
        writeLog(QStringLiteral("CMediaPlayerWidget::requestFile: the downloaded file %1 is not at %2")
                     .arg(fileName, item.filePath));
        showCaption(couldNotText());
        stopQuietly();
        return;
    }
    CClientConnection *connection = CClientConnectionHolder::instance()->getConnection(m_connectionGuid);
    if (!connection || connection->state() != CClientConnection::Connected) {
        showCaption(unableText());
        stopQuietly();
        return;
    }
    showCaption(requestingText());
    // The gap timer would otherwise walk on and ask again every second.
    m_gapTimer->stop();
    // A new id for each request lets the failure slots ignore late answers to earlier ones.
    m_requestId = OXTClient::CClientDbRequestIdGenerator::instance()->nextId();
    // Connected here because the connection is looked up for each request; the unique flag keeps
    // repeated requests from stacking connections.
    connect(connection, &CClientConnection::signalDispatcherMediaFileFailed, this,
            &CMediaPlayerWidget::slotConnectionMediaFileFailed, Qt::UniqueConnection);
    // The scoped pointer keeps ownership and deletes the message on return, so sendMessage must
    // not need it afterwards.
    QScopedPointer<OXTCore::COXTMessage> request(
        OXTCore::createGetMediaFileMessage(m_requestId, m_deviceGuid, fileName, item.cameraNumber));
    connection->sendMessage(request.data());
    m_navigation->setControlsEnabled(false);
    // Gives the server 60 seconds; for a timer already running, the time starts anew.
    m_waitTimer->start();
}

void CMediaPlayerWidget::failRequest()
{
    // The timer repeats, so without the stop it would report the failure again a minute later.
    m_waitTimer->stop();
    showCaption(couldNotText());
    stopQuietly();
}

// ------------------------------------------------------------ the player

void CMediaPlayerWidget::takeMeasuredDuration()
{
    if (!hasCurrentFile())
        return;
    SMediaFileInfo &item = m_items[m_currentIndex];
    // Rounded down to whole seconds: 59900 ms count as 59.
    const qint64 seconds = m_player->duration() / 1000;
    if (seconds == item.duration)
        return;
    // The old interval has to go before the duration is overwritten, since effectiveLength changes
    // with it. A nominal 60 measured as 57 shortens the drawn interval by three seconds.
    m_navigation->removeInterval(item.start, quint32(item.effectiveLength()));
    item.duration = seconds;
    m_navigation->addInterval(item.start, quint32(qMax<qint64>(0, seconds)));
    m_navigation->timeLine()->lineWidget()->update();
}

void CMediaPlayerWidget::slotMediaPlayerMediaStatusChanged(QMediaPlayer::MediaStatus status)
{
    // Outside a load only the end of a file during playback matters; the lookup then finds the
    // next file or a gap.
    if (!m_loading) {
        if (status == QMediaPlayer::EndOfMedia && isPlaying()) {
            // The last reported second may still lie inside the file: move
            // to its end, so that the lookup goes on past it.
            if (hasCurrentFile()) {
                const SMediaFileInfo &item = m_items.at(m_currentIndex);
                // With start 100 and length 60 the end is 160, which covers() rejects, while the
                // last reported 159 would find the same file again.
                const qint64 end = qMax<qint64>(0, item.start + item.effectiveLength());
                if (end > m_navigation->position())
                    settlePositionQuietly(quint32(qMin<qint64>(end, m_navigation->duration())));
            }
            lookUpPosition(true);
        }
        return;
    }
    switch (status) {
    case QMediaPlayer::LoadingMedia:
        showCaption(loadingText());
        break;
    case QMediaPlayer::LoadedMedia:
        hideCaption();
        takeMeasuredDuration();
        if (m_player->duration() > m_pendingSeek) {
            // Started even if the bar is paused; the step after buffering pauses the player again
            // at the wanted position.
            m_player->play();
        } else {
            // The file is shorter than the position asked for.
            m_loading = false;
            m_navigation->setControlsEnabled(true);
            // The item now carries its measured length. With 57400 ms measured and 58000 ms wanted
            // it is 57 seconds long, so the lookup no longer picks it.
            lookUpPosition(true);
        }
        break;
    case QMediaPlayer::BufferedMedia:
        // Deferred to the event loop, so the seek comes after the player has finished reporting
        // this status.
        QTimer::singleShot(0, this, &CMediaPlayerWidget::slotMediaPlayerActionsAfterBuffered);
        break;
    default:
        break;
    }
}

void CMediaPlayerWidget::slotMediaPlayerActionsAfterBuffered()
{
    // The load may have been given up between the status change and this call.
    if (!m_loading)
        return;
    if (isPlaying()) {
        // The seek comes before the reports are connected, so that a report from the start of the
        // file does not pull the bar back there.
        m_player->setPosition(m_pendingSeek);
        connectPlayerPosition();
    } else {
        m_player->pause();
        m_player->setPosition(m_pendingSeek);
    }
    // From now on an end of media counts as the real end of the file.
    m_loading = false;
    m_navigation->setControlsEnabled(true);
}

void CMediaPlayerWidget::slotMediaPlayerPositionChanged(qint64 position)
{
    if (!hasCurrentFile())
        return;
    // Start 100 and 30500 ms in the file give second 130; start -30 and 10000 ms give -20, which
    // is shown as 0.
    const qint64 start = m_items.at(m_currentIndex).start;
    // A file may start before the first shown midnight.
    const qint64 second = qMax<qint64>(0, start + position / 1000);
    const quint32 duration = m_navigation->duration();
    // A file may run past the shown span, so playback stops at the end of the time line.
    if (second > qint64(duration) && isPlaying()) {
        // Goes first: its signalPause pauses the player and disconnects the reports, so the seek
        // that follows is not reported back here.
        m_navigation->setPlayState(0);
        // Back to file time: a duration of 86400 and a start of 86300 give 100000 ms.
        m_player->setPosition((qint64(duration) - start) * 1000);
        settlePositionQuietly(duration);
        return;
    }
    // During a move by the user the reports would pull the bar away from the chosen place.
    if (m_userMoving)
        return;
    settlePositionQuietly(quint32(second));
}

void CMediaPlayerWidget::slotMediaPlayerError(QMediaPlayer::Error)
{
    // Read before stopQuietly empties the player.
    const QString text = m_player->errorString();
    writeLog(QStringLiteral("CMediaPlayerWidget::slotMediaPlayerError: %1").arg(text));
    showCaption(text);
    stopQuietly();
    if (m_retriesLeft > 0) {
        --m_retriesLeft;
        // stopQuietly has removed the media, so this lookup opens the file anew instead of only
        // seeking in it.
        lookUpPosition(false);
    }
}

void CMediaPlayerWidget::slotMediaPositionTimerTimeout()
{
    if (m_userMoving)
        return;
    // Uses the ordinary signal path on purpose: slotNavigationPositionChanged looks up each new
    // second, so a file is opened as soon as the walk reaches it. At the end, setPlayState(0) also
    // stops this timer through slotNavigationPause.
    if (m_navigation->position() < m_navigation->duration())
        m_navigation->setPosition(m_navigation->position() + 1);
    else
        m_navigation->setPlayState(0);
}

// ------------------------------------------------------------ navigation

void CMediaPlayerWidget::slotNavigationPlay()
{
    // In a gap the timer takes the player's place and moves the position.
    if (!hasCurrentFile()) {
        m_gapTimer->start();
        return;
    }
    m_player->play();
    connectPlayerPosition();
}

void CMediaPlayerWidget::slotNavigationPause()
{
    // Stops whichever of the two moves the position, the player or the gap timer.
    if (hasCurrentFile()) {
        m_player->pause();
        disconnectPlayerPosition();
    } else {
        m_gapTimer->stop();
    }
}

void CMediaPlayerWidget::slotNavigationPositionMoved(uint position)
{
    // Holds until the position is reported as changed; till then player reports and gap steps are
    // ignored.
    m_userMoving = true;
    emit signalPositionMoved(position);
}

void CMediaPlayerWidget::slotNavigationPositionChanged(uint position)
{
    m_userMoving = false;
    emit signalPositionChanged(position);
    lookUpPosition(true);
}

// ------------------------------------------------------------ settings

void CMediaPlayerWidget::slotNavigationShowSettingsWidget(bool showFlag)
{
    // The panel is rebuilt for each opening. The pointer is reset because placeSettingsPanel tests
    // it on each resize and the destructor deletes it.
    delete m_settingsPanel;
    m_settingsPanel = nullptr;
    if (!showFlag)
        return;
    m_settingsPanel = new CMediaSettingsWidget(this);
    placeSettingsPanel();
    m_settingsPanel->show();
    m_settingsPanel->raise();
    QVideoWidget *surface = m_video->videoWidget();
    // The present values are filled in before the signals are connected, so that this does not
    // write them back to the player and the surface.
    m_settingsPanel->setSpeed(m_player->playbackRate());
    m_settingsPanel->setBrightness(surface->brightness());
    m_settingsPanel->setContrast(surface->contrast());
    m_settingsPanel->setHue(surface->hue());
    m_settingsPanel->setSaturation(surface->saturation());
    connect(m_settingsPanel, &CMediaSettingsWidget::signalSpeedChanged, this,
            &CMediaPlayerWidget::slotSettingsSpeedChanged);
    connect(m_settingsPanel, &CMediaSettingsWidget::signalBrightnessChanged, this,
            &CMediaPlayerWidget::slotSettingsBrightnessChanged);
    connect(m_settingsPanel, &CMediaSettingsWidget::signalContrastChanged, this,
            &CMediaPlayerWidget::slotSettingsContrastChanged);
    connect(m_settingsPanel, &CMediaSettingsWidget::signalHueChanged, this,
            &CMediaPlayerWidget::slotSettingsHueChanged);
    connect(m_settingsPanel, &CMediaSettingsWidget::signalSaturationChanged, this,
            &CMediaPlayerWidget::slotSettingsSaturationChanged);
}

void CMediaPlayerWidget::placeSettingsPanel()
{
    if (!m_settingsPanel)
        return;
    const QSize size = m_settingsPanel->size();
    // Bottom right corner above the bar: a 640 x 480 widget with a 200 x 150 panel, a bar 40 high
    // and no spacing gives x 437 and y 287.
    const int x = width() - size.width() - kPanelMargin;
    const int y = height() - size.height() - m_navigation->height() - m_layout->spacing() - kPanelMargin;
    m_settingsPanel->setGeometry(x, y, size.width(), size.height());
}

void CMediaPlayerWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The panel is not in the layout, so it has to be moved along by hand.
    placeSettingsPanel();
}

void CMediaPlayerWidget::slotSettingsSpeedChanged(double speed)
{
    // Also keeps the division below from meeting 0.
    if (speed <= 0)
        return;
    m_player->setPlaybackRate(speed);
    // A stopped timer must stay stopped, or the position would move while paused or while a file
    // plays.
    const bool running = m_gapTimer->isActive();
    // At speed 2 the step comes every 500 ms, so gaps pass at the same pace as files.
    m_gapTimer->setInterval(int(1000 / speed));
    if (running)
        m_gapTimer->start();
}

void CMediaPlayerWidget::slotSettingsBrightnessChanged(int brightness)
{
    // The surface keeps the value, and a panel opened later reads it back from there.
    m_video->videoWidget()->setBrightness(brightness);
}

void CMediaPlayerWidget::slotSettingsContrastChanged(int contrast)
{
    m_video->videoWidget()->setContrast(contrast);
}

void CMediaPlayerWidget::slotSettingsHueChanged(int hue)
{
    m_video->videoWidget()->setHue(hue);
}

void CMediaPlayerWidget::slotSettingsSaturationChanged(int saturation)
{
    m_video->videoWidget()->setSaturation(saturation);
}

// ------------------------------------------------------------ media files

void CMediaPlayerWidget::slotWaitResponceMediaFileTimer()
{
    writeLog(QStringLiteral("CMediaPlayerWidget::slotWaitResponceMediaFileTimer: no answer to media request %1")
                 .arg(m_requestId));
    failRequest();
}

void CMediaPlayerWidget::slotConnectionGetMediaFileMessage(const QUuid &connectionGuid, uint clientDbRequestId,
                                                           const QUuid &deviceGuid, const QString &filename, uchar)
{
    m_waitTimer->stop();
    // Only an answer that matches connection, device and request id may mark the name as arrived,
    // since requestFile ends the attempt on that mark.
    const bool ours = connectionGuid == m_connectionGuid && deviceGuid == m_deviceGuid
        && clientDbRequestId == m_requestId;
    if (ours)
        m_arrivedFileName = filename;
    lookUpPosition(true);
    // The mark holds for this one lookup; left set, it would block a later request for the same
    // file.
    m_arrivedFileName.clear();
}

void CMediaPlayerWidget::slotConnectionNoMediaFileMessage(const QUuid &connectionGuid, uint clientDbRequestId,
                                                          const QUuid &deviceGuid, const QString &)
{
    // Answers for another connection or device, or to an earlier request, must not stop the
    // present one.
    if (connectionGuid != m_connectionGuid || deviceGuid != m_deviceGuid || clientDbRequestId != m_requestId)
        return;
    failRequest();
}

void CMediaPlayerWidget::slotConnectionMediaFileFailed(uint clientDbRequestId, const QUuid &deviceGuid,
                                                       const QString &filename, const QString &text)
{
    // A null device id is accepted, in which case the request id alone decides.
    if (clientDbRequestId != m_requestId || (!deviceGuid.isNull() && deviceGuid != m_deviceGuid))
        return;
    writeLog(QStringLiteral("CMediaPlayerWidget: the media file %1 was not received: %2").arg(filename, text));
    failRequest();
}

void CMediaPlayerWidget::slotLabeledVideoWidgetDoubleClicked()
{
    // Goes through the navigation bar, so its icon and flag follow and the owner gets the same
    // signal as after a click on the button.
    m_navigation->setFullScreenMode(!m_navigation->isFullScreenMode());
}

} // namespace OXTGui
