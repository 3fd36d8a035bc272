/*
 * Ties a media player to a slider that counts the seconds of one day. A click, a finished drag or
 * a timer tick changes the slider value, which moves the chart marker and has lookUpFile search
 * for the file covering that second. While a file is open, the player's position reports move the
 * slider in turn; in a gap without a file a one-second timer does so while play is on. The state
 * flags and the pending seek keep these sources from driving each other in a loop.
 */
#include "formvideoarchive.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QSpacerItem>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

#include "charts/channelschart.h"
#include "labeledvideowidget.h"
#include "platform/folders.h"
#include "widgets/screenfit.h"

namespace OXTGui {

namespace {

// Translation context of the form's texts, also used as the dialog's object name.
const char kFormContext[] = "DialogVideoArchive";

QString formText(const char *text)
{
    return QCoreApplication::translate(kFormContext, text);
}

QString noDataText()
{
    return QCoreApplication::translate("CFormVideoArchive", "For this time moment data is not available.");
}

// The chart needs full dates while the slider holds a time of day, so slider seconds are added to
// this fixed midnight. Files are matched by time of day alone, so this date has no effect on which
// file plays.
QDateTime sampleDayStart()
{
    return QDateTime(QDate(2015, 1, 23), QTime(0, 0, 0));
}

// 24 * 3600 - 1, that is 23:59:59; one second more would wrap round to 00.00.00 in timeOfDay.
constexpr int kLastSecond = 86399;

// For example, 3725 gives 01.02.05.
QString timeOfDay(int seconds)
{
    return QTime(0, 0).addSecs(seconds).toString(QStringLiteral("hh.mm.ss"));
}

} // namespace

// The slider

CPositionSlider::CPositionSlider(Qt::Orientation orientation, QWidget *parent)
    : QSlider(orientation, parent)
{
}

// Maps a click so that the handle's centre lands under the mouse: half the handle is taken off the
// position and a whole handle off the travel. With a groove of 210 pixels starting at 0, a handle
// of 10 and a range of 0 to 100, a click at 105 is 100 of 200, so the value is 50. Clicks beyond
// either end give the minimum or maximum.
int CPositionSlider::valueAtPosition(const QPoint &position) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    if (orientation() == Qt::Horizontal)
        return QStyle::sliderValueFromPosition(minimum(), maximum(), position.x() - groove.x() - handle.width() / 2,
                                               groove.width() - handle.width(), option.upsideDown);
    return QStyle::sliderValueFromPosition(minimum(), maximum(), position.y() - groove.y() - handle.height() / 2,
                                           groove.height() - handle.height(), option.upsideDown);
}

void CPositionSlider::mousePressEvent(QMouseEvent *event)
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    if (event->button() == Qt::LeftButton && !handle.contains(event->pos())) {
        // setValue emits valueChanged even with tracking off, so a click takes the same path as a
        // finished drag. The base class is not called for it, so no drag or page step starts.
        setValue(valueAtPosition(event->pos()));
        event->accept();
        return;
    }
    QSlider::mousePressEvent(event);
}

// The window

QString CFormVideoArchive::configuredFolder()
{
    // The method is static, so it names the form's settings file itself instead of asking
    // settingsPath() of an instance.
    QSettings settings(formSettingsPath(QStringLiteral("FormVideoArchive")), QSettings::IniFormat);
    const QString folder = settings.value(QStringLiteral("VideoArchive/VideoFolder")).toString();
    if (!folder.isEmpty())
        return folder;
    return OXTPlatform::joinPath(OXTPlatform::appDataRoot(), QStringLiteral("R-7092/VideoArchive"));
}

CFormVideoArchive::CFormVideoArchive(QWidget *parent, Qt::WindowFlags flags)
    : CManagerSavedGeometryDialog(parent, flags)
{
    // Must come first: the layouts and the button used below are created there.
    buildForm();
    m_folder = configuredFolder();

    m_player = new QMediaPlayer(this);
    m_video = new CLabeledVideoWidget;
    m_video->setMinimumHeight(200);
    m_player->setVideoOutput(m_video->videoWidget());
    m_layoutVideo->addWidget(m_video);

    m_buttonPlayPause->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));

    m_slider = new CPositionSlider(Qt::Horizontal);
    m_slider->setRange(0, kLastSecond);
    m_slider->setValue(0);
    // Without tracking, a drag emits sliderMoved on the way and valueChanged at its end, so files
    // are not searched and opened for each second passed over.
    m_slider->setTracking(false);
    // Index 1 lies between the play button and the time label that buildForm added.
    m_layoutPositioning->insertWidget(1, m_slider);

    m_chart = new CChannelsChart(0, 2, nullptr, Qt::WindowFlags());
    m_chart->setMinimumHeight(200);
    m_chart->setTimeInterval(sampleDayStart(), sampleDayStart().addSecs(600));
    m_layoutChart->addWidget(m_chart);

    m_positionTimer = new QTimer;
    m_positionTimer->setInterval(1000);

    updatePositionLabel();
    // The chart keeps its time axis and draws nothing: no instrument recorded
    // a channel for this window, and invented values would read as measured.
    lookUpFile(m_slider->value());

    connect(m_slider, &QSlider::valueChanged, this, &CFormVideoArchive::slotPositionSliderValueChanged);
    connect(m_slider, &QSlider::sliderMoved, this, &CFormVideoArchive::slotPositionSliderMoved);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &CFormVideoArchive::slotMediaPlayerMediaStatusChanged);
    connect(m_player, &QMediaPlayer::stateChanged, this, &CFormVideoArchive::slotMediaPlayerStateChanged);
    connect(m_buttonPlayPause, &QPushButton::clicked, this, &CFormVideoArchive::slotPlayOrPause);
    connect(m_positionTimer, &QTimer::timeout, this, &CFormVideoArchive::slotPositionTimerTimeout);
}

CFormVideoArchive::~CFormVideoArchive()
{
    // The timer has no parent, so nothing else would delete it.
    delete m_positionTimer;
    delete m_chart;
    delete m_slider;
    // The player lets go of the video widget before that widget is deleted. The cast picks one
    // overload of setVideoOutput; a bare nullptr would be ambiguous.
    m_player->setVideoOutput(static_cast<QVideoWidget *>(nullptr));
    delete m_player;
    delete m_video;
}

void CFormVideoArchive::buildForm()
{
    setObjectName(QLatin1String(kFormContext));
    setWindowTitle(formText("Video archive"));
    resizeWithinScreen(this, QSize(800, 600));
    setMinimumSizeWithinScreen(this, QSize(600, 600));

    m_layout = new QVBoxLayout(this);
    m_layout->setObjectName(QStringLiteral("verticalLayout"));
    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName(QStringLiteral("splitterVideoAndChart"));
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

    m_frameVideo = new QFrame(m_splitter);
    m_frameVideo->setObjectName(QStringLiteral("frameVideo"));
    m_frameVideo->setFrameShape(QFrame::Box);
    m_frameVideo->setFrameShadow(QFrame::Raised);
    m_frameVideo->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_layoutVideo = new QVBoxLayout(m_frameVideo);
    m_layoutVideo->setObjectName(QStringLiteral("verticalLayoutVideo"));

    m_frameChart = new QFrame(m_splitter);
    m_frameChart->setObjectName(QStringLiteral("frameChart"));
    m_frameChart->setFrameShape(QFrame::Box);
    m_frameChart->setFrameShadow(QFrame::Raised);
    m_frameChart->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_layoutChart = new QVBoxLayout(m_frameChart);
    m_layoutChart->setObjectName(QStringLiteral("verticalLayoutChart"));

    m_splitter->addWidget(m_frameVideo);
    m_splitter->addWidget(m_frameChart);
    m_layout->addWidget(m_splitter);

    m_layoutPositioning = new QHBoxLayout;
    m_layoutPositioning->setObjectName(QStringLiteral("horizontalLayoutPositioning"));
    m_buttonPlayPause = new QPushButton(this);
    m_buttonPlayPause->setObjectName(QStringLiteral("pushButtonPlayPause"));
    m_labelDuration = new QLabel(this);
    m_labelDuration->setObjectName(QStringLiteral("labelDuration"));
    m_layoutPositioning->addWidget(m_buttonPlayPause);
    m_layoutPositioning->addWidget(m_labelDuration);
    m_layout->addLayout(m_layoutPositioning);

    auto *buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_buttonClose = new QPushButton(formText("Close"), this);
    m_buttonClose->setObjectName(QStringLiteral("pushButtonClose"));
    buttons->addWidget(m_buttonClose);
    m_layout->addLayout(buttons);
    connect(m_buttonClose, &QPushButton::clicked, this, &QDialog::accept);
}

QString CFormVideoArchive::formName() const
{
    return QStringLiteral("FormVideoArchive");
}

void CFormVideoArchive::slotLoadSettings()
{
    CManagerSavedGeometryDialog::slotLoadSettings();
    QSettings settings(settingsPath(), QSettings::IniFormat);
    const QByteArray state = settings.value(QStringLiteral("SplitterVideoAndChart/SplitterState")).toByteArray();
    // With no saved state, as on the first run, the splitter keeps its default sizes.
    if (!state.isEmpty())
        m_splitter->restoreState(state);
}

void CFormVideoArchive::slotFinished()
{
    CManagerSavedGeometryDialog::slotFinished();
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("SplitterVideoAndChart/SplitterState"), m_splitter->saveState());
}

void CFormVideoArchive::updatePositionLabel()
{
    // Uses sliderPosition() and not value(), because with tracking off value() stays at the old
    // second during a drag. At 36125 the text is "10.02.05 / 23.59.59".
    m_labelDuration->setText(timeOfDay(m_slider->sliderPosition()) + QStringLiteral(" / ") + timeOfDay(m_slider->maximum()));
}

void CFormVideoArchive::followSlider()
{
    m_chart->setPickerMarkerPosition(sampleDayStart().addSecs(m_slider->sliderPosition()));
    updatePositionLabel();
}

// False at the start and after dropFile, which sets empty media. Decides whether the player or the
// timer moves the time on.
bool CFormVideoArchive::holdsFile() const
{
    return !m_player->media().isNull();
}

// Repeated calls with the same state do nothing. A second connect to the same slot would make it
// run twice for each position report.
void CFormVideoArchive::connectPlayerPosition(bool on)
{
    if (on == m_positionConnected)
        return;
    if (on)
        connect(m_player, &QMediaPlayer::positionChanged, this, &CFormVideoArchive::slotMediaPlayerPositionChanged);
    else
        disconnect(m_player, &QMediaPlayer::positionChanged, this, &CFormVideoArchive::slotMediaPlayerPositionChanged);
    m_positionConnected = on;
}

// Closes the file and, when play is on, hands the clock to the timer, so the slider keeps running
// through the gap.
void CFormVideoArchive::dropFile()
{
    // Cut off before the media changes, so that a position report caused by the change cannot move
    // the slider.
    connectPlayerPosition(false);
    m_player->setMedia(QMediaContent());
    m_pendingSeek = -1;
    if (!m_positionTimer->isActive() && m_playing)
        m_positionTimer->start();
}

// Finds the file covering the given second of the day and opens it or seeks in it. The first match
// in name order wins, so with overlapping recordings the later name is not reached.
void CFormVideoArchive::lookUpFile(int value)
{
    const QDir folder(m_folder);
    if (m_folder.isEmpty() || !folder.exists()) {
        m_video->setCaption(noDataText());
        m_video->setCaptionVisible(true);
        if (holdsFile())
            dropFile();
        return;
    }
    const QFileInfoList files = folder.entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo &file : files) {
        // The name is cut at its first dot and split at underscores:
        // cam_2015-01-23-10-00-00_600.avi gives cam, the start time and 600. The start must be the
        // second part, so a prefix holding an underscore makes the file be skipped.
        const QStringList parts = file.fileName().section(QLatin1Char('.'), 0, 0).split(QLatin1Char('_'));
        if (parts.size() < 3)
            continue;
        const QDateTime begin = QDateTime::fromString(parts.at(1), QStringLiteral("yyyy-MM-dd-hh-mm-ss"));
        if (!begin.isValid())
            continue;
        bool ok = false;
        const int length = parts.at(2).toInt(&ok, 10);
        if (!ok)
            continue;
        // The date is ignored. A start at 10:00:00 gives 36000, and with a length of 600 the file
        // covers 36000 to 36599; the end second belongs to the next file.
        const int start = QTime(0, 0).secsTo(begin.time());
        if (value < start || value >= start + length)
            continue;

        // Slider second 36125 in that file gives 125000 ms.
        const qint64 offset = qint64(value - start) * 1000;
        const QUrl url = QUrl::fromLocalFile(file.absoluteFilePath());
        // Media is set only for a different file; setting it again for each slider step would
        // reload the file.
        if (m_player->media().request().url() != url) {
            connectPlayerPosition(false);
            m_player->setMedia(url);
            connectPlayerPosition(true);
            m_pendingSeek = offset;
            m_fileStart = begin.time();
            // From here the player's positions move the slider; with the timer still running it
            // would be moved twice.
            if (m_positionTimer->isActive() && m_playing)
                m_positionTimer->stop();
            m_video->setCaption(QString());
            m_video->setCaptionVisible(false);
            // Loads the file; it runs only when play is on.
            if (m_playing)
                m_player->play();
            else
                m_player->pause();
        } else {
            // The file is already open, so the seek goes straight to the player and an older
            // waiting offset is dropped.
            m_pendingSeek = -1;
            m_player->setPosition(offset);
        }
        return;
    }
    if (holdsFile()) {
        dropFile();
        m_video->setCaption(noDataText());
        m_video->setCaptionVisible(true);
    }
}

void CFormVideoArchive::slotMediaPlayerMediaStatusChanged(QMediaPlayer::MediaStatus status)
{
    // The file just opened starts at the slider time once it can seek.
    if (m_pendingSeek >= 0 && (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia
                               || status == QMediaPlayer::BufferingMedia)) {
        const qint64 offset = m_pendingSeek;
        // Cleared before the seek, because slotMediaPlayerPositionChanged ignores reports as long
        // as an offset is pending, and that would include the one this seek causes.
        m_pendingSeek = -1;
        m_player->setPosition(offset);
    }
}

void CFormVideoArchive::slotMediaPlayerStateChanged(QMediaPlayer::State state)
{
    Q_UNUSED(state)
}

// Toggles play. m_playing holds the user's choice across files and gaps, while either the player
// or the timer does the running, depending on holdsFile().
void CFormVideoArchive::slotPlayOrPause()
{
    if (!m_playing) {
        // At 23:59:59 there is nothing left to play, so play does not start.
        if (m_slider->value() >= m_slider->maximum())
            return;
        m_playing = 1;
        m_buttonPlayPause->setIcon(style()->standardIcon(QStyle::SP_MediaPause));
        if (!holdsFile())
            m_positionTimer->start();
        else
            m_player->play();
    } else {
        m_playing = 0;
        m_buttonPlayPause->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
        if (holdsFile())
            m_player->pause();
        else if (m_positionTimer->isActive())
            m_positionTimer->stop();
    }
}

void CFormVideoArchive::slotPositionTimerTimeout()
{
    // The user holds the slider; a tick would pull it out from under the mouse.
    if (m_dragging)
        return;
    if (m_slider->value() >= m_slider->maximum()) {
        // Toggling from playing to paused also stops this timer when no file is open.
        if (m_playing)
            slotPlayOrPause();
        return;
    }
    // Emits valueChanged, so each tick searches the files again; once one covers the new second,
    // lookUpFile opens it and stops the timer.
    m_slider->setValue(m_slider->value() + 1);
}

void CFormVideoArchive::slotMediaPlayerPositionChanged(qint64 position)
{
    // Until the file has jumped to the slider time its positions say nothing.
    if (m_pendingSeek >= 0)
        return;
    const int fileStartSecs = QTime(0, 0).secsTo(m_fileStart);
    // A file starting at 36000 with position 125400 gives 36125; the fraction of a second is
    // dropped.
    const qint64 secs = fileStartSecs + position / 1000;
    // Happens with a file that runs past midnight. Started at 23:50:00 (85800), it is paused once
    // it reaches 86400 and set back to 599000 ms, the last second of the day.
    if (secs > m_slider->maximum() && m_playing) {
        slotPlayOrPause();
        m_player->setPosition(qint64(m_slider->maximum() - fileStartSecs) * 1000);
        return;
    }
    if (m_dragging)
        return;
    // The slider now follows the player. With the slot connected, setValue would reach lookUpFile
    // and seek the player back to a whole second on its own report.
    disconnect(m_slider, &QSlider::valueChanged, this, &CFormVideoArchive::slotPositionSliderValueChanged);
    m_slider->setValue(int(qMin<qint64>(secs, m_slider->maximum())));
    // Done by hand, since the slot that normally updates the marker and the label is disconnected
    // here.
    followSlider();
    connect(m_slider, &QSlider::valueChanged, this, &CFormVideoArchive::slotPositionSliderValueChanged);
}

void CFormVideoArchive::slotPositionSliderMoved(int value)
{
    Q_UNUSED(value)
    m_dragging = true;
    // During a drag just the marker and the label follow; the raised flag keeps the timer and the
    // player from moving the slider until slotPositionSliderValueChanged lowers it.
    followSlider();
}

// Reached by a click, a finished drag and a timer tick, but not by the player's own reports, which
// disconnect it first.
void CFormVideoArchive::slotPositionSliderValueChanged(int value)
{
    m_dragging = false;
    followSlider();
    lookUpFile(value);
}

} // namespace OXTGui
