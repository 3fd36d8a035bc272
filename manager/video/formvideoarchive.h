#pragma once

#include <QMediaPlayer>
#include <QSlider>
#include <QTime>

#include "widgets/managerdialog.h"

class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSplitter;
class QTimer;
class QVBoxLayout;

namespace OXTGui {


class CChannelsChart;
class CLabeledVideoWidget;

// A slider on which a left click outside the handle jumps to the clicked
// position; otherwise an ordinary slider with all its notifications.
class CPositionSlider : public QSlider
{
    Q_OBJECT

public:
    explicit CPositionSlider(Qt::Orientation orientation, QWidget *parent = nullptr);
    int valueAtPosition(const QPoint &position) const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

// The video archive window: plays the video files of one folder by time of
// day, with a sample channel chart below that follows the chosen time. The
// folder is the setting VideoArchive/VideoFolder of the form's settings file
// (default <APPDATA>/R-7092/VideoArchive). Files are named
// <anything>_<yyyy-MM-dd-hh-mm-ss>_<length in seconds>.<extension>.
//
// Opened by the main window with no parent, without blocking:
//     auto *window = new CFormVideoArchive(nullptr, Qt::WindowCloseButtonHint); window->show();
class CFormVideoArchive : public CManagerSavedGeometryDialog
{
    Q_OBJECT

public:
    explicit CFormVideoArchive(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CFormVideoArchive() override;

    QString formName() const override;
    // The configured folder of the window's video files.
    static QString configuredFolder();

    QString folder() const { return m_folder; }
    QMediaPlayer *player() const { return m_player; }
    CLabeledVideoWidget *video() const { return m_video; }
    CPositionSlider *slider() const { return m_slider; }
    CChannelsChart *chart() const { return m_chart; }
    QLabel *durationLabel() const { return m_labelDuration; }
    QPushButton *playPauseButton() const { return m_buttonPlayPause; }
    QSplitter *splitter() const { return m_splitter; }
    QTimer *positionTimer() const { return m_positionTimer; }
    bool isPlaying() const { return m_playing != 0; }
    // The offset (ms) still to be applied to the file just opened, or -1.
    qint64 pendingSeek() const { return m_pendingSeek; }
    QTime fileStart() const { return m_fileStart; }

public slots:
    void slotLoadSettings() override;
    void slotFinished() override;
    void slotPositionSliderValueChanged(int value);
    void slotPositionSliderMoved(int value);
    void slotMediaPlayerMediaStatusChanged(QMediaPlayer::MediaStatus status);
    void slotMediaPlayerStateChanged(QMediaPlayer::State state);
    void slotPlayOrPause();
    void slotPositionTimerTimeout();
    void slotMediaPlayerPositionChanged(qint64 position);

private:
    void buildForm();
    void updatePositionLabel();
    void followSlider();
    void lookUpFile(int value);
    void dropFile();
    bool holdsFile() const;
    void connectPlayerPosition(bool on);

    QVBoxLayout *m_layout = nullptr;
    QSplitter *m_splitter = nullptr;
    QFrame *m_frameVideo = nullptr;
    QFrame *m_frameChart = nullptr;
    QVBoxLayout *m_layoutVideo = nullptr;
    QVBoxLayout *m_layoutChart = nullptr;
    QHBoxLayout *m_layoutPositioning = nullptr;
    QPushButton *m_buttonPlayPause = nullptr;
    QLabel *m_labelDuration = nullptr;
    QPushButton *m_buttonClose = nullptr;

    QString m_folder;
    QMediaPlayer *m_player = nullptr;
    CLabeledVideoWidget *m_video = nullptr;
    CPositionSlider *m_slider = nullptr;
    CChannelsChart *m_chart = nullptr;
    qint64 m_pendingSeek = -1;
    int m_playing = 0;
    QTimer *m_positionTimer = nullptr;
    QTime m_fileStart;
    bool m_dragging = false;
    bool m_positionConnected = false;
};

} // namespace OXTGui
