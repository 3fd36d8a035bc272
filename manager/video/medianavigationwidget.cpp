/*
 * Puts buttons and a time text around a time line that holds the position, the duration and the
 * intervals. Steps and the owner's settings go to the time line, whose signals come back to the
 * slots here, refresh the label and are passed on to the owner. The play state and the full screen
 * flag live in this widget, and signals announce them. Nothing is played here; the owner has to
 * act on the signals.
 */
#include "medianavigationwidget.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

#include "playbackwidget.h"

namespace OXTGui {

namespace {

const char kIconPlay[] = ":/OXTManager/Images/media_play.png";
const char kIconPause[] = ":/OXTManager/Images/media_pause.png";
const char kIconForward[] = ":/OXTManager/Images/media_foward.png";
const char kIconBack[] = ":/OXTManager/Images/media_back.png";
const char kIconFullScreen[] = ":/OXTManager/Images/media_fullscreen.png";
const char kIconExitFullScreen[] = ":/OXTManager/Images/media_exit_fullscreen.png";
const char kIconSettings[] = ":/OXTManager/Images/media_settings.png";

QIcon icon(const char *path)
{
    return QIcon(QString::fromLatin1(path));
}

QString twoDigits(quint32 value)
{
    // Two is a minimum width: 7 gives 07, while 123 stays 123.
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// 3725 seconds give 01:02:05 with hours but 02:05 without, since minutes are taken modulo 60. A
// caller must ask for hours once a value can reach 3600.
QString timeText(quint32 seconds, bool withHours)
{
    QString text;
    if (withHours)
        text = twoDigits(seconds / 3600) + QLatin1Char(':');
    return text + twoDigits(seconds / 60 % 60) + QLatin1Char(':') + twoDigits(seconds % 60);
}

} // namespace

CMediaNavigationWidget::CMediaNavigationWidget(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    // Has to run first: the layouts, the label and the buttons used below are created there.
    setupForm();
    m_timeLine = new CPlaybackWidget(this);
    // Index 0 puts the time line above the button row that setupForm has already added.
    m_verticalLayoutMain->insertWidget(0, m_timeLine);

    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(QStringLiteral("#1b1b1b")));
    setPalette(palette);
    // A child widget does not paint the window colour of its palette unless this is set.
    setAutoFillBackground(true);

    updateLabel(position());
    m_toolButtonPlayPause->setIcon(icon(kIconPlay));
    m_toolButtonFoward->setIcon(icon(kIconForward));
    m_toolButtonBack->setIcon(icon(kIconBack));
    m_toolButtonFullScreen->setIcon(icon(kIconFullScreen));
    m_toolButtonSettings->setIcon(icon(kIconSettings));
    updateStepButtons(true);

    connect(m_timeLine, &CPlaybackWidget::signalPositionChanged, this, &CMediaNavigationWidget::slotPositionChanged);
    connect(m_timeLine, &CPlaybackWidget::signalPositionMoved, this, &CMediaNavigationWidget::slotPositionMoved);
    connect(m_timeLine, &CPlaybackWidget::signalDurationChanged, this, &CMediaNavigationWidget::slotDurationChanged);
    connect(m_toolButtonPlayPause, &QToolButton::clicked, this, &CMediaNavigationWidget::slotPlayOrPauseButtonClicked);
    connect(m_toolButtonFoward, &QToolButton::clicked, this, &CMediaNavigationWidget::slotFowardButtonClicked);
    connect(m_toolButtonBack, &QToolButton::clicked, this, &CMediaNavigationWidget::slotBackButtonClicked);
    connect(m_toolButtonFullScreen, &QToolButton::clicked, this, &CMediaNavigationWidget::slotFullScreenButtonClicked);
    connect(m_toolButtonSettings, &QToolButton::clicked, this, &CMediaNavigationWidget::slotSettingsButtonClicked);
}

CMediaNavigationWidget::~CMediaNavigationWidget()
{
    delete m_timeLine;
}

QToolButton *CMediaNavigationWidget::addToolButton(const char *name)
{
    auto *button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    m_horizontalLayout->addWidget(button);
    return button;
}

void CMediaNavigationWidget::setupForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("WidgetMediaNavigation"));
    resize(400, 27);
    setWindowTitle(QCoreApplication::translate("WidgetMediaNavigation", "Form"));
    m_verticalLayoutMain = new QVBoxLayout(this);
    m_verticalLayoutMain->setObjectName(QStringLiteral("verticalLayoutMain"));
    m_verticalLayoutMain->setSpacing(2);
    m_verticalLayoutMain->setContentsMargins(0, 0, 0, 2);
    m_horizontalLayout = new QHBoxLayout;
    m_horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    m_horizontalLayout->setSpacing(3);
    m_horizontalLayout->addItem(new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    m_toolButtonBack = addToolButton("toolButtonBack");
    m_toolButtonPlayPause = addToolButton("toolButtonPlayPause");
    m_toolButtonFoward = addToolButton("toolButtonFoward");
    for (QToolButton *button : {m_toolButtonBack, m_toolButtonPlayPause, m_toolButtonFoward})
        button->setMinimumSize(23, 23);
    m_labelDuration = new QLabel(this);
    m_labelDuration->setObjectName(QStringLiteral("labelDuration"));
    m_horizontalLayout->addWidget(m_labelDuration);
    m_horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_toolButtonSettings = addToolButton("toolButtonSettings");
    m_toolButtonSettings->setCheckable(true);
    m_toolButtonFullScreen = addToolButton("toolButtonFullScreen");
    m_horizontalLayout->addItem(new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    m_verticalLayoutMain->addLayout(m_horizontalLayout);
    QMetaObject::connectSlotsByName(this);
}

quint32 CMediaNavigationWidget::position() const
{
    return m_timeLine->position();
}

quint32 CMediaNavigationWidget::duration() const
{
    return m_timeLine->duration();
}

void CMediaNavigationWidget::setPosition(quint32 position)
{
    m_timeLine->setPosition(position);
}

void CMediaNavigationWidget::setDuration(quint32 duration)
{
    m_timeLine->setDuration(duration);
}

void CMediaNavigationWidget::addInterval(qint64 start, quint32 length)
{
    m_timeLine->addInterval(start, length);
}

void CMediaNavigationWidget::removeInterval(qint64 start, quint32 length)
{
    m_timeLine->removeInterval(start, length);
}

void CMediaNavigationWidget::clearIntervals()
{
    m_timeLine->clearIntervals();
}

// The state is stored before the signal goes out, so a receiver that asks playState() sees the new
// value. The signal is sent even if the state was the same before: setPlayState(0) on a paused bar
// still emits signalPause.
void CMediaNavigationWidget::setPlayState(int state)
{
    m_playState = state;
    if (state == 1) {
        m_toolButtonPlayPause->setIcon(icon(kIconPause));
        emit signalPlay();
    } else if (state == 0) {
        m_toolButtonPlayPause->setIcon(icon(kIconPlay));
        emit signalPause();
    }
}

void CMediaNavigationWidget::setControlsEnabled(bool on)
{
    m_toolButtonPlayPause->setEnabled(on);
    m_timeLine->setEnabled(on);
    // Switching on still respects the ends of the range, so Back stays off at position 0.
    updateStepButtons(on);
}

// With a duration of 60, position 0 leaves only Forward on and position 60 only Back. With both at
// 0, neither is on.
void CMediaNavigationWidget::updateStepButtons(bool on)
{
    m_toolButtonBack->setEnabled(on && position() != 0);
    m_toolButtonFoward->setEnabled(on && position() < duration());
}

// Runs the button's own slot, so that flag, icon and signal change together. Asking for the mode
// already set sends nothing.
void CMediaNavigationWidget::setFullScreenMode(bool on)
{
    if (on != m_fullScreen)
        slotFullScreenButtonClicked();
}

// The duration alone decides about hours, so both halves have the same form: 75 of 7200 reads
// 00:01:15 / 02:00:00, 75 of 600 reads 01:15 / 10:00.
QString CMediaNavigationWidget::durationText(quint32 position, quint32 duration)
{
    const bool withHours = duration / 3600 != 0;
    return QStringLiteral("<span style=' font-weight: bold; color:#e6e6e6;'>") + timeText(position, withHours)
        + QStringLiteral("</span><span style=' font-weight: bold; color:#949494;'> / ") + timeText(duration, withHours)
        + QStringLiteral("</span>");
}

void CMediaNavigationWidget::updateLabel(quint32 position)
{
    m_labelDuration->setText(durationText(position, duration()));
}

void CMediaNavigationWidget::slotPositionChanged(uint position)
{
    updateLabel(position);
    // While the player holds the controls back, the step buttons stay off too.
    updateStepButtons(m_toolButtonPlayPause->isEnabled());
    // Sent last: a receiver may set another position from its slot, and writing the label after
    // that would bring the older time back.
    emit signalPositionChanged(position);
}

void CMediaNavigationWidget::slotPositionMoved(uint position)
{
    // During a move only the label follows; the step buttons wait for slotPositionChanged.
    updateLabel(position);
    emit signalPositionMoved(position);
}

void CMediaNavigationWidget::slotDurationChanged(uint newDuration)
{
    // The position half is rewritten too, because a new duration can switch the hours on or off.
    updateLabel(position());
    emit signalDurationChanged(newDuration);
}

void CMediaNavigationWidget::slotPlayOrPauseButtonClicked(bool)
{
    if (m_playState == 1) {
        m_toolButtonPlayPause->setIcon(icon(kIconPlay));
        m_playState = 0;
        emit signalPause();
        // Without this return the state, now 0, would pass the next test and playback would start
        // again.
        return;
    }
    if (m_playState == 0) {
        // At the end nothing is left to play, so the click is ignored; this includes position and
        // duration both being 0.
        if (position() == duration())
            return;
        m_toolButtonPlayPause->setIcon(icon(kIconPause));
        m_playState = 1;
        emit signalPlay();
    }
}

void CMediaNavigationWidget::slotFowardButtonClicked(bool)
{
    m_timeLine->setPosition(position() + m_step);
}

void CMediaNavigationWidget::slotBackButtonClicked(bool)
{
    // The values are unsigned, so a plain subtraction near the start would wrap to a huge number.
    // From 25 the step leads to 15, from 7 to 0.
    m_timeLine->setPosition(position() > m_step ? position() - m_step : 0);
}

void CMediaNavigationWidget::slotFullScreenButtonClicked(bool)
{
    // The button is not checkable, so this flag is the only record of the mode and the slot's
    // argument is not used.
    m_fullScreen = !m_fullScreen;
    m_toolButtonFullScreen->setIcon(icon(m_fullScreen ? kIconExitFullScreen : kIconFullScreen));
    emit signalFullScreenModeChanged(m_fullScreen);
}

void CMediaNavigationWidget::slotSettingsButtonClicked(bool)
{
    // This button is checkable and has already toggled when clicked arrives, so its state says
    // whether the panel is now wanted.
    emit signalShowSettingsWidget(m_toolButtonSettings->isChecked());
}

} // namespace OXTGui
