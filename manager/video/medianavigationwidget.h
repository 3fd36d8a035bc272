/*
 * Declares the bar between a user and a player: clicks and time line moves go out as signals,
 * while the player sets position, duration, intervals and play state. Position and duration are
 * read from the time line on each call, so there is no second copy to keep in step.
 */
#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace OXTGui {

class CPlaybackWidget;

// The navigation bar under the video: the time line above the buttons back,
// play/pause, forward, settings and full screen, and the position / duration
// label. Times are whole seconds.
class CMediaNavigationWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CMediaNavigationWidget(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CMediaNavigationWidget() override;

    quint32 position() const;
    quint32 duration() const;
    // The label and the step buttons are not touched here; they follow when the time line reports
    // the change.
    void setPosition(quint32 position);
    void setDuration(quint32 duration);

    // The start is signed because an interval may begin before second 0 of the time line.
    void addInterval(qint64 start, quint32 length);
    void removeInterval(qint64 start, quint32 length);
    void clearIntervals();

    int playState() const { return m_playState; }
    // 1 playing, 0 paused; other values are kept and change nothing else.
    void setPlayState(int state);
    // Covers play/pause, the time line and the two step buttons; settings and full screen stay
    // usable while a file loads.
    void setControlsEnabled(bool on);
    bool isFullScreenMode() const { return m_fullScreen; }
    void setFullScreenMode(bool on);

    CPlaybackWidget *timeLine() const { return m_timeLine; }
    QToolButton *backButton() const { return m_toolButtonBack; }
    QToolButton *playPauseButton() const { return m_toolButtonPlayPause; }
    QToolButton *forwardButton() const { return m_toolButtonFoward; }
    QToolButton *settingsButton() const { return m_toolButtonSettings; }
    QToolButton *fullScreenButton() const { return m_toolButtonFullScreen; }
    QLabel *durationLabel() const { return m_labelDuration; }

    // The label's text for that position and duration.
    static QString durationText(quint32 position, quint32 duration);

signals:
    // Tells of a move still under way; signalPositionChanged reports the position that then holds.
    void signalPositionMoved(uint position);
    void signalPositionChanged(uint position);
    void signalDurationChanged(uint duration);
    // Sent by a click and by setPlayState(1) alike.
    void signalPlay();
    void signalPause();
    void signalFullScreenModeChanged(bool on);
    void signalShowSettingsWidget(bool show);

public slots:
    void slotPositionChanged(uint position);
    void slotPositionMoved(uint position);
    void slotDurationChanged(uint newDuration);
    void slotPlayOrPauseButtonClicked(bool checked = false);
    void slotFowardButtonClicked(bool checked = false);
    void slotBackButtonClicked(bool checked = false);
    void slotFullScreenButtonClicked(bool checked = false);
    void slotSettingsButtonClicked(bool checked = false);

private:
    void setupForm();
    QToolButton *addToolButton(const char *name);
    void updateLabel(quint32 position);
    void updateStepButtons(bool on);

    QVBoxLayout *m_verticalLayoutMain = nullptr;
    QHBoxLayout *m_horizontalLayout = nullptr;
    QToolButton *m_toolButtonBack = nullptr;
    QToolButton *m_toolButtonPlayPause = nullptr;
    QToolButton *m_toolButtonFoward = nullptr;
    QLabel *m_labelDuration = nullptr;
    QToolButton *m_toolButtonSettings = nullptr;
    QToolButton *m_toolButtonFullScreen = nullptr;

    CPlaybackWidget *m_timeLine = nullptr;
    // Starts paused. The button reacts to 0 and 1 only, so with another value a click does
    // nothing.
    int m_playState = 0;
    // Seconds that one click on Back or Forward moves.
    quint32 m_step = 10;
    bool m_fullScreen = false;
};

} // namespace OXTGui
