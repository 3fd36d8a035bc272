#pragma once

#include <QMediaPlayer>
#include <QUuid>
#include <QWidget>

#include "mediafileinfo.h"

class QTimer;
class QVBoxLayout;

namespace OXTGui {

class CLabeledVideoWidget;
class CMediaNavigationWidget;
class CMediaSettingsWidget;

// Plays the recorded video of one device of one server connection, in step
// with the archive charts. The owner gives the shown interval's length and
// its video files; the player plays the file covering the position, bridges
// the stretches without video, fetches files missing on this computer from
// the service, and reports every settled position (seconds from midnight of
// the first shown day).
class CMediaPlayerWidget : public QWidget
{
    Q_OBJECT

public:
    CMediaPlayerWidget(const QUuid &connectionGuid, const QUuid &deviceGuid, QWidget *parent = nullptr,
                       Qt::WindowFlags flags = Qt::WindowFlags());
    ~CMediaPlayerWidget() override;

    void setDuration(quint32 duration);
    void setMediaItems(const SMediaFileInfoList &items);
    bool isFullScreenMode() const;
    void setFullScreenMode(bool on);

    const SMediaFileInfoList &mediaItems() const { return m_items; }
    int currentIndex() const { return m_currentIndex; }
    quint32 requestId() const { return m_requestId; }
    CLabeledVideoWidget *labeledVideoWidget() const { return m_video; }
    CMediaNavigationWidget *navigationWidget() const { return m_navigation; }
    CMediaSettingsWidget *settingsWidget() const { return m_settingsPanel; }
    QMediaPlayer *mediaPlayer() const { return m_player; }
    QTimer *gapTimer() const { return m_gapTimer; }
    QTimer *waitTimer() const { return m_waitTimer; }

    // The local file of an item: its path, or the same file in a media
    // folder whose serial is spelt in another letter case; empty when absent.
    static QString localFile(const SMediaFileInfo &item);

signals:
    void signalPositionMoved(uint position);
    void signalPositionChanged(uint position);
    void signalFullScreenModeChanged(bool on);

public slots:
    void slotMediaPlayerMediaStatusChanged(QMediaPlayer::MediaStatus status);
    void slotMediaPlayerPositionChanged(qint64 position);
    void slotMediaPlayerError(QMediaPlayer::Error error);
    void slotMediaPositionTimerTimeout();
    void slotMediaPlayerActionsAfterBuffered();
    void slotNavigationPlay();
    void slotNavigationPause();
    void slotNavigationPositionMoved(uint position);
    void slotNavigationPositionChanged(uint position);
    void slotNavigationShowSettingsWidget(bool showFlag);
    void slotSettingsSpeedChanged(double speed);
    void slotSettingsBrightnessChanged(int brightness);
    void slotSettingsContrastChanged(int contrast);
    void slotSettingsHueChanged(int hue);
    void slotSettingsSaturationChanged(int saturation);
    void slotWaitResponceMediaFileTimer();
    void slotConnectionGetMediaFileMessage(const QUuid &connectionGuid, uint clientDbRequestId,
                                           const QUuid &deviceGuid, const QString &filename, uchar cameraNumber);
    void slotConnectionNoMediaFileMessage(const QUuid &connectionGuid, uint clientDbRequestId,
                                          const QUuid &deviceGuid, const QString &filename);
    void slotLabeledVideoWidgetDoubleClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void slotConnectionMediaFileFailed(uint clientDbRequestId, const QUuid &deviceGuid, const QString &filename,
                                       const QString &text);

private:
    bool isPlaying() const;
    bool hasCurrentFile() const;
    void showCaption(const QString &text);
    void hideCaption();
    void connectPlayerPosition();
    void disconnectPlayerPosition();
    // Sets the bar's position without running a lookup, and reports it.
    void settlePositionQuietly(quint32 position);
    void stopQuietly();
    void lookUpPosition(bool resetRetries);
    void leaveFile();
    void openFile(int index, const QString &path, qint64 offsetMs);
    void requestFile(int index);
    void failRequest();
    void takeMeasuredDuration();
    void placeSettingsPanel();

    QUuid m_connectionGuid;
    QUuid m_deviceGuid;
    QVBoxLayout *m_layout = nullptr;
    CLabeledVideoWidget *m_video = nullptr;
    CMediaNavigationWidget *m_navigation = nullptr;
    QMediaPlayer *m_player = nullptr;
    SMediaFileInfoList m_items;
    QTimer *m_gapTimer = nullptr;
    bool m_loading = false;
    qint64 m_pendingSeek = -1;
    int m_currentIndex = -1;
    bool m_userMoving = false;
    quint8 m_retriesLeft = 3;
    CMediaSettingsWidget *m_settingsPanel = nullptr;
    quint32 m_requestId = 0;
    QTimer *m_waitTimer = nullptr;
    // The file our last request fetched, while the lookup after its arrival
    // runs: not finding it then means it landed elsewhere, and asking again
    // would only fetch it again.
    QString m_arrivedFileName;
};

} // namespace OXTGui
