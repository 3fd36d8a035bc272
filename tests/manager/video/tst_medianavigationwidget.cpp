/*
 * Checks how the navigation bar's play state, position, duration and full screen mode change, and
 * which signals go with each change, by clicking its buttons and calling its setters. init shows a
 * new bar for each test and data row and cleanup deletes it, so a test can count on the starting
 * values: paused, position 0, duration 600. Where a test first brings the bar into a certain
 * state, its spies are created after that, so they count just the step under test. Icons are
 * compared by their pixels.
 */
#include <QLabel>
#include "hangbound.h"
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include "video/medianavigationwidget.h"
#include "video/playbackwidget.h"

using namespace OXTGui;

namespace {

// QIcon has no comparison of its own, so icons are drawn at one fixed size and compared as images.
QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(16, 16).toImage();
}

// A path that cannot be loaded gives a null image, and two null images are equal.
// iconsComeFromTheResources therefore checks first that each picture really loads.
bool showsIcon(const QToolButton *button, const char *path)
{
    return iconImage(button->icon()) == iconImage(QIcon(QString::fromLatin1(path)));
}

// The play button shows what the next click does: the play picture while paused, the pause picture
// while playing. The full screen button follows the same rule.
const char kPlay[] = ":/OXTManager/Images/media_play.png";
const char kPause[] = ":/OXTManager/Images/media_pause.png";
const char kFullScreen[] = ":/OXTManager/Images/media_fullscreen.png";
const char kExitFullScreen[] = ":/OXTManager/Images/media_exit_fullscreen.png";

} // namespace

// The navigation bar under the archive video, driven through its buttons.
class tst_MediaNavigationWidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsPausedAtZero();
    void iconsComeFromTheResources();
    void labelShowsPositionAndDuration_data();
    void labelShowsPositionAndDuration();
    void playAndPause();
    void playAtTheEndDoesNothing();
    void otherPlayStatesAreOnlyStored();
    void stepButtons_data();
    void stepButtons();
    void backAtZeroEmitsNothing();
    void shorterDurationMovesThePositionAfterItsSignal();
    void zeroDurationIsIgnored();
    void fullScreenModeChangesOnce();
    void settingsButtonReportsItsState();
    void disabledControlsKeepSettingsAndFullScreen();

private:
    // Has no parent widget, so cleanup must delete it.
    CMediaNavigationWidget *m_bar = nullptr;
};

void tst_MediaNavigationWidget::init()
{
    m_bar = new CMediaNavigationWidget;
    m_bar->resize(400, 45);
    m_bar->show();
    // Once the window is exposed its layout has been applied, so the geometry checks and the
    // clicks meet real positions.
    QVERIFY(QTest::qWaitForWindowExposed(m_bar, OXTTest::kHangMs));
}

void tst_MediaNavigationWidget::cleanup()
{
    delete m_bar;
    m_bar = nullptr;
}

void tst_MediaNavigationWidget::startsPausedAtZero()
{
    QCOMPARE(m_bar->playState(), 0);
    QCOMPARE(m_bar->position(), 0u);
    QCOMPARE(m_bar->duration(), 600u);
    QVERIFY(!m_bar->isFullScreenMode());
    // At position 0 there is nothing to step back to, while 600 seconds lie ahead.
    QVERIFY(!m_bar->backButton()->isEnabled());
    QVERIFY(m_bar->forwardButton()->isEnabled());
    QVERIFY(m_bar->playPauseButton()->isEnabled());
    QVERIFY(m_bar->settingsButton()->isCheckable());
    QCOMPARE(m_bar->objectName(), QStringLiteral("WidgetMediaNavigation"));
    // The time line sits above the row of buttons.
    auto *layout = qobject_cast<QVBoxLayout *>(m_bar->layout());
    // The cast gives null for another kind of layout; the check stops the test before the pointer
    // is used.
    QVERIFY(layout);
    QCOMPARE(layout->itemAt(0)->widget(), m_bar->timeLine());
    QVERIFY(m_bar->timeLine()->geometry().bottom() < m_bar->playPauseButton()->geometry().top());
    QCOMPARE(m_bar->palette().color(QPalette::Window), QColor(QStringLiteral("#1b1b1b")));
}

void tst_MediaNavigationWidget::iconsComeFromTheResources()
{
    // Resource paths must match to the letter, so media_foward.png has to keep this spelling here
    // and in the resources. The failure message names the path that did not load.
    for (const char *path : {kPlay, kPause, kFullScreen, kExitFullScreen, ":/OXTManager/Images/media_foward.png",
                             ":/OXTManager/Images/media_back.png", ":/OXTManager/Images/media_settings.png"})
        QVERIFY2(!QIcon(QString::fromLatin1(path)).pixmap(16, 16).isNull(), path);
    QVERIFY(showsIcon(m_bar->playPauseButton(), kPlay));
    QVERIFY(showsIcon(m_bar->fullScreenButton(), kFullScreen));
    QVERIFY(showsIcon(m_bar->forwardButton(), ":/OXTManager/Images/media_foward.png"));
    QVERIFY(showsIcon(m_bar->backButton(), ":/OXTManager/Images/media_back.png"));
    QVERIFY(showsIcon(m_bar->settingsButton(), ":/OXTManager/Images/media_settings.png"));
}

void tst_MediaNavigationWidget::labelShowsPositionAndDuration_data()
{
    QTest::addColumn<uint>("duration");
    QTest::addColumn<uint>("position");
    QTest::addColumn<QString>("positionText");
    QTest::addColumn<QString>("durationText");
    // 65 seconds are one minute and five seconds; with a duration of ten minutes neither text has
    // an hours part.
    QTest::newRow("minutes") << 600u << 65u << "01:05" << "10:00";
    // 3725 = 3600 + 2 * 60 + 5, hence 01:02:05.
    QTest::newRow("hours") << 7200u << 3725u << "01:02:05" << "02:00:00";
    // The duration decides the format of both texts: position 0 is written with hours because the
    // duration needs them.
    QTest::newRow("a day") << 86399u << 0u << "00:00:00" << "23:59:59";
}

void tst_MediaNavigationWidget::labelShowsPositionAndDuration()
{
    QFETCH(uint, duration);
    QFETCH(uint, position);
    QFETCH(QString, positionText);
    QFETCH(QString, durationText);
    // The duration goes first, because position 3725 lies beyond the starting duration of 600.
    m_bar->setDuration(duration);
    m_bar->setPosition(position);
    // The whole rich text is compared, so a change of a colour or a space in the label has to be
    // repeated here.
    const QString expected = QStringLiteral("<span style=' font-weight: bold; color:#e6e6e6;'>") + positionText
        + QStringLiteral("</span><span style=' font-weight: bold; color:#949494;'> / ") + durationText
        + QStringLiteral("</span>");
    QCOMPARE(m_bar->durationLabel()->text(), expected);
}

void tst_MediaNavigationWidget::playAndPause()
{
    QSignalSpy play(m_bar, &CMediaNavigationWidget::signalPlay);
    QSignalSpy pause(m_bar, &CMediaNavigationWidget::signalPause);
    QTest::mouseClick(m_bar->playPauseButton(), Qt::LeftButton);
    QCOMPARE(m_bar->playState(), 1);
    QVERIFY(showsIcon(m_bar->playPauseButton(), kPause));
    QCOMPARE(play.count(), 1);
    QTest::mouseClick(m_bar->playPauseButton(), Qt::LeftButton);
    QCOMPARE(m_bar->playState(), 0);
    QVERIFY(showsIcon(m_bar->playPauseButton(), kPlay));
    QCOMPARE(pause.count(), 1);
    // The setter sends the signal just as a click does; the count of 2 includes the first click.
    m_bar->setPlayState(1);
    QCOMPARE(play.count(), 2);
    QVERIFY(showsIcon(m_bar->playPauseButton(), kPause));
}

void tst_MediaNavigationWidget::playAtTheEndDoesNothing()
{
    // Equal to the starting duration, so nothing is left to play and the click must leave state
    // and icon alone.
    m_bar->setPosition(600);
    QSignalSpy play(m_bar, &CMediaNavigationWidget::signalPlay);
    QTest::mouseClick(m_bar->playPauseButton(), Qt::LeftButton);
    QCOMPARE(play.count(), 0);
    QCOMPARE(m_bar->playState(), 0);
    QVERIFY(showsIcon(m_bar->playPauseButton(), kPlay));
}

void tst_MediaNavigationWidget::otherPlayStatesAreOnlyStored()
{
    QSignalSpy play(m_bar, &CMediaNavigationWidget::signalPlay);
    QSignalSpy pause(m_bar, &CMediaNavigationWidget::signalPause);
    // Neither 0 (paused) nor 1 (playing): the value is kept, but no signal goes out and the icon
    // stays as it was.
    m_bar->setPlayState(2);
    QCOMPARE(m_bar->playState(), 2);
    QCOMPARE(play.count() + pause.count(), 0);
    QVERIFY(showsIcon(m_bar->playPauseButton(), kPlay));
}

void tst_MediaNavigationWidget::stepButtons_data()
{
    QTest::addColumn<uint>("from");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<uint>("to");
    QTest::addColumn<bool>("backEnabled");
    QTest::addColumn<bool>("forwardEnabled");
    // A step is ten seconds. Going back from 7 stops at 0; the values are unsigned, so a plain 7 -
    // 10 would wrap round to a huge number.
    QTest::newRow("back from 7") << 7u << false << 0u << false << true;
    QTest::newRow("back from 300") << 300u << false << 290u << true << true;
    // 595 + 10 would be 605, beyond the duration, so the step ends at 600 and the forward button
    // goes off.
    QTest::newRow("forward from 595") << 595u << true << 600u << true << false;
    QTest::newRow("forward from 0") << 0u << true << 10u << true << true;
}

void tst_MediaNavigationWidget::stepButtons()
{
    QFETCH(uint, from);
    QFETCH(bool, forward);
    QFETCH(uint, to);
    QFETCH(bool, backEnabled);
    QFETCH(bool, forwardEnabled);
    // Moves the bar before the spy exists, so the one signal counted below comes from the click.
    m_bar->setPosition(from);
    QSignalSpy changed(m_bar, &CMediaNavigationWidget::signalPositionChanged);
    QTest::mouseClick(forward ? m_bar->forwardButton() : m_bar->backButton(), Qt::LeftButton);
    QCOMPARE(m_bar->position(), to);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).toUInt(), to);
    QCOMPARE(m_bar->backButton()->isEnabled(), backEnabled);
    QCOMPARE(m_bar->forwardButton()->isEnabled(), forwardEnabled);
}

void tst_MediaNavigationWidget::backAtZeroEmitsNothing()
{
    QSignalSpy changed(m_bar, &CMediaNavigationWidget::signalPositionChanged);
    // Called directly, since the back button is disabled at 0 and a click would not reach the
    // slot.
    m_bar->slotBackButtonClicked();
    QCOMPARE(m_bar->position(), 0u);
    QCOMPARE(changed.count(), 0);
}

void tst_MediaNavigationWidget::shorterDurationMovesThePositionAfterItsSignal()
{
    m_bar->setPosition(450);
    QStringList order;
    // Both signals write to one list, which shows their order; two separate spies would give just
    // their counts. The connections are direct, so the list is complete when setDuration returns.
    connect(m_bar, &CMediaNavigationWidget::signalDurationChanged, this,
            [&](uint d) { order.append(QStringLiteral("duration %1").arg(d)); });
    connect(m_bar, &CMediaNavigationWidget::signalPositionChanged, this,
            [&](uint p) { order.append(QStringLiteral("position %1").arg(p)); });
    m_bar->setDuration(300);
    // Position 450 no longer fits into 300 and is moved to the new end. The duration is announced
    // first, so a receiver of the position already knows the range it belongs to.
    QCOMPARE(order, (QStringList{QStringLiteral("duration 300"), QStringLiteral("position 300")}));
    QVERIFY(m_bar->durationLabel()->text().contains(QStringLiteral(">05:00<")));
}

void tst_MediaNavigationWidget::zeroDurationIsIgnored()
{
    QSignalSpy changed(m_bar, &CMediaNavigationWidget::signalDurationChanged);
    // Zero is refused without a signal, and the earlier duration stays in force.
    m_bar->setDuration(0);
    QCOMPARE(m_bar->duration(), 600u);
    QCOMPARE(changed.count(), 0);
}

void tst_MediaNavigationWidget::fullScreenModeChangesOnce()
{
    QSignalSpy changed(m_bar, &CMediaNavigationWidget::signalFullScreenModeChanged);
    m_bar->setFullScreenMode(true);
    // Repeats the current mode, which must not send the signal again.
    m_bar->setFullScreenMode(true);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).toBool(), true);
    QVERIFY(showsIcon(m_bar->fullScreenButton(), kExitFullScreen));
    QTest::mouseClick(m_bar->fullScreenButton(), Qt::LeftButton);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.last().at(0).toBool(), false);
    QVERIFY(showsIcon(m_bar->fullScreenButton(), kFullScreen));
}

void tst_MediaNavigationWidget::settingsButtonReportsItsState()
{
    QSignalSpy shown(m_bar, &CMediaNavigationWidget::signalShowSettingsWidget);
    // The button is checkable, so each click flips it, and the signal carries the new state: first
    // true, then false.
    QTest::mouseClick(m_bar->settingsButton(), Qt::LeftButton);
    QTest::mouseClick(m_bar->settingsButton(), Qt::LeftButton);
    QCOMPARE(shown.count(), 2);
    QCOMPARE(shown.at(0).at(0).toBool(), true);
    QCOMPARE(shown.at(1).at(0).toBool(), false);
}

void tst_MediaNavigationWidget::disabledControlsKeepSettingsAndFullScreen()
{
    // Away from both ends, so the two step buttons are enabled to begin with and their going off
    // is due to setControlsEnabled.
    m_bar->setPosition(100);
    m_bar->setControlsEnabled(false);
    QVERIFY(!m_bar->playPauseButton()->isEnabled());
    QVERIFY(!m_bar->timeLine()->isEnabled());
    QVERIFY(!m_bar->backButton()->isEnabled());
    QVERIFY(!m_bar->forwardButton()->isEnabled());
    QVERIFY(m_bar->settingsButton()->isEnabled());
    QVERIFY(m_bar->fullScreenButton()->isEnabled());
    QSignalSpy changed(m_bar, &CMediaNavigationWidget::signalPositionChanged);
    // A click on the disabled time line must not move the position.
    QTest::mouseClick(m_bar->timeLine(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 8));
    QCOMPARE(changed.count(), 0);
    m_bar->setControlsEnabled(true);
    // Position 100 still allows a step either way, so both buttons come back.
    QVERIFY(m_bar->backButton()->isEnabled());
    QVERIFY(m_bar->forwardButton()->isEnabled());
}

QTEST_MAIN(tst_MediaNavigationWidget)
#include "tst_medianavigationwidget.moc"
