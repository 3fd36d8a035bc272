/*
 * Drives the video archive window through its slider, buttons and settings, and checks which clip
 * its player opens and at which offset. Real clips are encoded once with ffmpeg, with start and
 * length in their names, next to files whose names must not match. The window takes its folder
 * from the settings file, so setFolder has to run before a window is constructed; init does that
 * ahead of every test. Each test builds its own window; shared are just the clips and the settings
 * file. The last test saves a screenshot, and only on request.
 */
#include "builtfolders.h"
#include "eventwait.h"
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

#include "hangbound.h"
#include "charts/channelschart.h"
#include "video/formvideoarchive.h"
#include "video/labeledvideowidget.h"

using namespace OXTGui;

namespace {

constexpr int kWaitMs = OXTTest::kHangMs;
const char kNoData[] = "For this time moment data is not available.";

// Encodes a 160x120 test pattern at 10 frames a second, so 30 seconds give 300 frames. The result
// is false when ffmpeg cannot be started, runs past the limit or exits with an error; -y lets it
// overwrite a file of the same name.
bool makeClip(const QString &path, int seconds)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                  QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("testsrc=duration=%1:size=160x120:rate=10").arg(seconds), QStringLiteral("-c:v"),
                  QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                  QStringLiteral("-y"), path});
    return ffmpeg.waitForFinished(OXTTest::kHangMs) && ffmpeg.exitCode() == 0;
}

// Second of the day, the unit of the window's slider: 8, 0, 12 gives 28812, and 23, 59, 59 gives
// 86399, the slider's maximum.
int secondsOf(int h, int m, int s)
{
    return h * 3600 + m * 60 + s;
}

// Reads the name from the media the player was given, not from what it has loaded so far. Without
// media the URL is empty and so is the name, which the tests use as the sign that no file is open.
QString playing(const CFormVideoArchive &window)
{
    return window.player()->media().request().url().fileName();
}

} // namespace

// The video archive window as the operator uses it, on a folder of real
// clips named by their start and length.
class tst_FormVideoArchive : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs initTestCase once, and init before each test and again before each row of a
    // data-driven one.
    void initTestCase();
    void init();
    void layout();
    void missingFolderShowsNoData();
    void looksUpTheFileByTimeOfDay_data();
    void looksUpTheFileByTimeOfDay();
    void newFileStartsAtTheSliderTime();
    void sameFileJumps();
    void leavingTheFileDropsIt();
    void pausedWindowOpensTheFilePaused();
    void playPassesFromAGapIntoTheNextFile();
    void playAtTheDaysEndDoesNothing();
    void splitterStateIsKept();
    void look();

private:
    void setFolder(const QString &folder);

    QTemporaryDir m_appData;
    QTemporaryDir m_videos;
};

// A failed QVERIFY returns at once, and QtTest then runs none of the tests, so they may take the
// clips for granted.
void tst_FormVideoArchive::initTestCase()
{
    // The environment is changed before ffmpeg is started and before the first window exists, so
    // both see the new values.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("APPDATA", m_appData.path().toUtf8());
    // Covers 08:00:00 to 08:00:29; the end, start plus length, no longer belongs to the clip.
    QVERIFY(makeClip(m_videos.filePath("cam_2015-01-23-08-00-00_30.mp4"), 30));
    // Covers 08:00:20 - 08:00:49 too, but comes later in name order.
    QVERIFY(makeClip(m_videos.filePath("dcam_2015-01-23-08-00-20_30.mp4"), 30));
    // Another date, the same time of day counts.
    QVERIFY(makeClip(m_videos.filePath("cam_2019-06-01-09-00-00_20.mp4"), 20));
    // One name without any time, one without the time of day, one with month 13 and one whose
    // length is not a number. The last would cover 10:00:05 if it were accepted, which a lookup
    // row checks.
    for (const char *name : {"notes.txt", "cam_2015-01-23_30.mp4", "cam_2015-13-23-08-00-00_30.mp4",
                             "cam_2015-01-23-10-00-00_long.mp4"}) {
        QFile file(m_videos.filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a video");
    }
}

// Needed before every test, since missingFolderShowsNoData leaves the settings pointing to a
// folder that does not exist.
void tst_FormVideoArchive::init()
{
    setFolder(m_videos.path());
}

void tst_FormVideoArchive::setFolder(const QString &folder)
{
    // The local QSettings object writes its changes to the INI file at the latest when it is
    // destroyed on return, so a window built after the call finds the new folder.
    QSettings settings(CManagerSavedGeometryDialog::formSettingsPath(QStringLiteral("FormVideoArchive")),
                       QSettings::IniFormat);
    settings.setValue(QStringLiteral("VideoArchive/VideoFolder"), folder);
}

void tst_FormVideoArchive::layout()
{
    CFormVideoArchive window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Video archive"));
    // 600 x 600, or lower on a screen without room for it (the offscreen one is 800 x 600).
    QCOMPARE(window.minimumWidth(), 600);
    QVERIFY(window.minimumHeight() == 600
            || (window.minimumHeight() < 600
                && window.minimumHeight() < QGuiApplication::primaryScreen()->availableGeometry().height()));
    QCOMPARE(window.folder(), m_videos.path());
    QCOMPARE(window.durationLabel()->text(), QStringLiteral("00.00.00 / 23.59.59"));
    QCOMPARE(window.slider()->minimum(), 0);
    // One step a second: 24 * 3600 - 1 = 86399, shown as 23.59.59.
    QCOMPARE(window.slider()->maximum(), 86399);
    // Without tracking, a drag reports its value on release and not at each step on the way, so
    // passing over clips does not open them one after the other. A setValue call, as used in these
    // tests, still reports at once.
    QVERIFY(!window.slider()->hasTracking());
    QVERIFY(window.playPauseButton()->text().isEmpty());
    // No instrument recorded a channel for the window: nothing is drawn.
    QCOMPARE(window.chart()->channelTitles(), QStringList());
    QVERIFY(!window.splitter()->childrenCollapsible());
    QCOMPARE(window.findChild<QPushButton *>(QStringLiteral("pushButtonClose"))->text(), QStringLiteral("Close"));
    // The slider starts at second 0, and the earliest clip begins at 08:00:00.
    QVERIFY(playing(window).isEmpty());

    window.slider()->setValue(43200);
    QCOMPARE(window.durationLabel()->text(), QStringLiteral("12.00.00 / 23.59.59"));

    // The spy has to exist before the click, as the dialog finishes within it. Closing counts as
    // accepting, not as rejecting.
    QSignalSpy finished(&window, &QDialog::finished);
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("pushButtonClose")), Qt::LeftButton);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(window.result(), int(QDialog::Accepted));
}

void tst_FormVideoArchive::missingFolderShowsNoData()
{
    // Replaces the folder that init has just written, and must come before the window is
    // constructed.
    setFolder(m_videos.filePath("no-such-folder"));
    CFormVideoArchive window;
    QCOMPARE(window.video()->caption(), QLatin1String(kNoData));
    // In the usual folder this second lies inside a clip, so an empty name here is due to the
    // missing folder.
    window.slider()->setValue(secondsOf(8, 0, 5));
    QVERIFY(playing(window).isEmpty());
}

void tst_FormVideoArchive::looksUpTheFileByTimeOfDay_data()
{
    QTest::addColumn<int>("second");
    QTest::addColumn<QString>("file");
    QTest::newRow("first second") << secondsOf(8, 0, 0) << "cam_2015-01-23-08-00-00_30.mp4";
    // 08:00:25 lies in both clips, 08:00:00 to 08:00:29 and 08:00:20 to 08:00:49; "cam" sorts
    // before "dcam" and wins.
    QTest::newRow("overlap: first in name order") << secondsOf(8, 0, 25) << "cam_2015-01-23-08-00-00_30.mp4";
    // 30 seconds after 08:00:00 the first clip is over, which leaves the overlapping one.
    QTest::newRow("second file") << secondsOf(8, 0, 30) << "dcam_2015-01-23-08-00-20_30.mp4";
    // 08:00:20 plus 30 seconds is 08:00:50, the first second outside the second clip.
    QTest::newRow("just after") << secondsOf(8, 0, 50) << "";
    // The last second of the 20-second clip from 09:00:00; its date differs from that of the other
    // clips.
    QTest::newRow("date does not count") << secondsOf(9, 0, 19) << "cam_2019-06-01-09-00-00_20.mp4";
    QTest::newRow("names that do not fit") << secondsOf(10, 0, 5) << "";
}

void tst_FormVideoArchive::looksUpTheFileByTimeOfDay()
{
    QFETCH(int, second);
    QFETCH(QString, file);
    CFormVideoArchive window;
    window.slider()->setValue(second);
    // Compared without a wait: the lookup is finished when setValue returns, and it works on a
    // window that was never shown.
    QCOMPARE(playing(window), file);
    if (file.isEmpty())
        QVERIFY(window.video()->caption().isEmpty() || window.video()->caption() == QLatin1String(kNoData));
    else
        QVERIFY(window.video()->caption().isEmpty());
}

void tst_FormVideoArchive::newFileStartsAtTheSliderTime()
{
    CFormVideoArchive window;
    window.show();
    window.slider()->setValue(secondsOf(8, 0, 12));
    QCOMPARE(playing(window), QStringLiteral("cam_2015-01-23-08-00-00_30.mp4"));
    QCOMPARE(window.fileStart(), QTime(8, 0, 0));
    // 08:00:12 less the clip's start at 08:00:00 is 12 seconds, or 12000 ms. The jump is kept
    // until the media is loaded; -1 means that none is waiting.
    QCOMPARE(window.pendingSeek(), qint64(12000));
    // Once loaded the file jumps to the slider time, and the slider stays.
    OXT_TRY_COMPARE_WITH_TIMEOUT(window.pendingSeek(), qint64(-1), kWaitMs);
    OXT_TRY_VERIFY_WITH_TIMEOUT(qAbs(window.player()->position() - 12000) < 1500, kWaitMs);
    QCOMPARE(window.slider()->value(), secondsOf(8, 0, 12));
}

void tst_FormVideoArchive::sameFileJumps()
{
    CFormVideoArchive window;
    window.show();
    window.slider()->setValue(secondsOf(8, 0, 5));
    // The first jump has to be over, so that the next value meets a loaded file and tests a jump
    // within it.
    OXT_TRY_COMPARE_WITH_TIMEOUT(window.pendingSeek(), qint64(-1), kWaitMs);
    // The overlapping clip starts at this very second, but the open one still comes first in name
    // order and stays.
    window.slider()->setValue(secondsOf(8, 0, 20));
    QCOMPARE(playing(window), QStringLiteral("cam_2015-01-23-08-00-00_30.mp4"));
    OXT_TRY_VERIFY_WITH_TIMEOUT(qAbs(window.player()->position() - 20000) < 1500, kWaitMs);
}

void tst_FormVideoArchive::leavingTheFileDropsIt()
{
    CFormVideoArchive window;
    window.slider()->setValue(secondsOf(8, 0, 5));
    QVERIFY(!playing(window).isEmpty());
    // An hour before the first clip, so the open file has to be given up and the caption has to
    // say so.
    window.slider()->setValue(secondsOf(7, 0, 0));
    QVERIFY(playing(window).isEmpty());
    QCOMPARE(window.video()->caption(), QLatin1String(kNoData));
}

void tst_FormVideoArchive::pausedWindowOpensTheFilePaused()
{
    CFormVideoArchive window;
    window.show();
    window.slider()->setValue(secondsOf(8, 0, 3));
    OXT_TRY_COMPARE_WITH_TIMEOUT(window.pendingSeek(), qint64(-1), kWaitMs);
    // An unwanted start cannot be waited for as a condition, so the test gives it 300 ms to show
    // itself.
    QTest::qWait(300);
    QVERIFY(window.player()->state() != QMediaPlayer::PlayingState);
    QVERIFY(!window.isPlaying());
}

void tst_FormVideoArchive::playPassesFromAGapIntoTheNextFile()
{
    CFormVideoArchive window;
    window.show();
    // A short interval lets the window cross the three seconds up to 08:00:00 quickly.
    window.positionTimer()->setInterval(50);
    window.slider()->setValue(secondsOf(7, 59, 57));
    QVERIFY(playing(window).isEmpty());
    QTest::mouseClick(window.playPauseButton(), Qt::LeftButton);
    QVERIFY(window.isPlaying());
    QVERIFY(window.positionTimer()->isActive());
    OXT_TRY_COMPARE_WITH_TIMEOUT(playing(window), QStringLiteral("cam_2015-01-23-08-00-00_30.mp4"), kWaitMs);
    // The timer moves the position only in a gap. Once a file is open the player's own position
    // leads, and a running timer would push the slider as well.
    QVERIFY(!window.positionTimer()->isActive());
    OXT_TRY_COMPARE_WITH_TIMEOUT(window.player()->state(), QMediaPlayer::PlayingState, kWaitMs);
    // The slider follows the player.
    OXT_TRY_VERIFY_WITH_TIMEOUT(window.slider()->value() >= secondsOf(8, 0, 1), kWaitMs);
    // isPlaying changes within the click, while the player reaches its paused state later and has
    // to be waited for.
    QTest::mouseClick(window.playPauseButton(), Qt::LeftButton);
    QVERIFY(!window.isPlaying());
    OXT_TRY_COMPARE_WITH_TIMEOUT(window.player()->state(), QMediaPlayer::PausedState, kWaitMs);
}

void tst_FormVideoArchive::playAtTheDaysEndDoesNothing()
{
    CFormVideoArchive window;
    // The slider's maximum: no second is left to play into, so the click must change neither the
    // play state nor the timer.
    window.slider()->setValue(86399);
    QTest::mouseClick(window.playPauseButton(), Qt::LeftButton);
    QVERIFY(!window.isPlaying());
    QVERIFY(!window.positionTimer()->isActive());
}

void tst_FormVideoArchive::splitterStateIsKept()
{
    // Declared outside the block, so the value outlives the first window, which is gone before the
    // settings are read.
    QByteArray saved;
    {
        CFormVideoArchive window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, OXTTest::kHangMs));
        QTest::qWait(50);
        // Sizes are set after the window is exposed and laid out, as a later resize would share
        // out the space anew. The splitter scales 150 and 300 to the room it has, so its saved
        // state is compared and not these numbers.
        window.splitter()->setSizes({150, 300});
        saved = window.splitter()->saveState();
        window.accept();
    }
    QSettings settings(CManagerSavedGeometryDialog::formSettingsPath(QStringLiteral("FormVideoArchive")),
                       QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("SplitterVideoAndChart/SplitterState")).toByteArray(), saved);
    CFormVideoArchive again;
    again.show();
    OXT_TRY_COMPARE_WITH_TIMEOUT(again.splitter()->saveState(), saved, kWaitMs);
}

// OXT_VIDEO_LOOK_DIR=<folder> xvfb-run -a build/tests/bin/tst_formvideoarchive look:
// the window playing a file from 00:04:00, saved as video-archive.png
// (OXT_VIDEO_LOOK_RUSSIAN=1 OXT_BINARY_DIR=build: in Russian).
void tst_FormVideoArchive::look()
{
    const QString folder = qEnvironmentVariable("OXT_VIDEO_LOOK_DIR");
    if (folder.isEmpty())
        QSKIP("OXT_VIDEO_LOOK_DIR is not set");
    // Declared before the window, so the translators outlive it; one that is destroyed is removed
    // from the application.
    QTranslator manager, core;
    if (qEnvironmentVariableIntValue("OXT_VIDEO_LOOK_RUSSIAN") == 1) {
        const QString translations = OXTTest::builtTranslationsFolder();
        QVERIFY(manager.load(QStringLiteral("oxtmanager_ru"), translations));
        QVERIFY(core.load(QStringLiteral("oxtcore_ru"), translations));
        QCoreApplication::installTranslator(&manager);
        QCoreApplication::installTranslator(&core);
    }
    // Drops geometry and splitter state saved by earlier tests, so the picture shows the default
    // layout.
    QFile::remove(CManagerSavedGeometryDialog::formSettingsPath(QStringLiteral("FormVideoArchive")));
    setFolder(m_videos.path());
    QTemporaryDir videos;
    // Covers 00:03:00 to 00:04:59, so the slider's 00:04:00 lies 60 seconds into the clip.
    QVERIFY(makeClip(videos.filePath("cam_2015-01-23-00-03-00_120.mp4"), 120));
    setFolder(videos.path());
    QCursor::setPos(0, 0);
    CFormVideoArchive window;
    window.resize(900, 700);
    window.move(100, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, OXTTest::kHangMs));
    window.slider()->setValue(secondsOf(0, 4, 0));
    // Play is pressed after the jump is done, so the picture shows the sought part and not the
    // clip's start.
    OXT_TRY_COMPARE_WITH_TIMEOUT(window.pendingSeek(), qint64(-1), kWaitMs);
    QTest::mouseClick(window.playPauseButton(), Qt::LeftButton);
    QTest::qWait(2500);
    QDir().mkpath(folder);
    // The video sink draws on the screen, so the shot is taken from there.
    const QRect frame = window.frameGeometry();
    const QPixmap shot = window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    QVERIFY(shot.save(folder + QStringLiteral("/video-archive.png")));
}

QTEST_MAIN(tst_FormVideoArchive)
#include "tst_formvideoarchive.moc"
