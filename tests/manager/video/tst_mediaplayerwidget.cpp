/*
 * Drives the archive media player with mouse actions and checks its index, caption, timers, play
 * state and signals against clips on this computer and on a running service. One service, a
 * connected and an idle connection, and one device are set up for the whole run; the media folders
 * are emptied before each test and the player is deleted after it. A typical test calls
 * makePlayer, setMediaItems and seekTo, then waits with ready until the clip is loaded. Tests that
 * need the service silent pause it, and some emit the holder's signals themselves.
 */
#include "eventwait.h"
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QVideoWidget>
#include <QtTest>

#include <cmath>
#include <csignal>

#include "hangbound.h"
#include "clientconnection.h"
#include "connectionholder.h"
#include "mirrorlocker.h"
#include "model/device.h"
#include "model/kvt80serialnumber.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"
#include "passwordprotector.h"
#include "platform/folders.h"
#include "platform/mediafolders.h"
#include "serviceprocess.h"
#include "video/labeledvideowidget.h"
#include "video/medianavigationwidget.h"
#include "video/mediaplayerwidget.h"
#include "video/mediasettingswidget.h"
#include "mousedrag.h"
#include "video/playbackwidget.h"
#include "widgets/clikingslider.h"

using namespace OXTCore;
using OXTClient::CMirrorLocker;
using namespace OXTGui;
using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;

namespace {

constexpr int kWaitMs = OXTTest::kHangMs;   // the service's start and the first login
constexpr int kMediaMs = 30000;   // loading a clip, fetching it from the service
// Hexadecimal text of eight bytes. It is used in two forms: as the folder name in the media
// archive and, decoded, as the device's serial number.
const char kSerial[] = "123400560007000E";
// A 600-pixel time line over 120 seconds: 5 pixels a second.
constexpr int kWidth = 600;
constexpr quint32 kDuration = 120;

// The captions the player sets itself: a second that no item covers, a request under way, a
// connection that is not connected, and a request that ended without a usable file.
QString notAvailable() { return QStringLiteral("For this time moment data is not available."); }
QString requesting() { return QStringLiteral("Loading data from server..."); }
QString unable() { return QStringLiteral("Unable to load data from server."); }
QString couldNot() { return QStringLiteral("Could not load data from server."); }

// A file name as the service's media archive names them.
QString mediaName(int number)
{
    return QStringLiteral("2024-03-15T10.00.00_1_2_3_4_%1.mp4").arg(number);
}

// QFile::copy neither creates folders nor replaces an existing file, hence the two steps before
// it.
bool copyFile(const QString &from, const QString &to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    QFile::remove(to);
    return QFile::copy(from, to);
}

// Gives an empty array for a file that cannot be opened, the same as for an empty file.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}


} // namespace

// The archive media player as an operator uses it, against the real service
// holding H.264 clips that the test makes with ffmpeg.
class tst_MediaPlayerWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void emptyPlayerSaysNotAvailable();
    void localFileStandsAtTheSoughtSecond();
    void shorterFileCorrectsItsInterval();
    void gapIsBridgedAtTheChosenSpeed();
    void playingPastTheEndPausesAtTheDuration();
    void overlappingItemsPlayTheEarlierOne();
    void serialFolderInAnotherCaseIsFound();
    void draggedMarkerIsNotMovedByThePlayer();
    void missingFileIsFetchedFromTheService();
    void fileTheServiceLacksEndsTheWait();
    void disconnectedConnectionCannotLoad();
    void answersForOthersAreIgnored();
    void downloadForAnotherDeviceAsksAgain();
    void unansweredRequestTimesOut();
    void downloadThatLandsElsewhereIsNotFetchedAgain();
    void brokenFileEndsWithThePlayersError();
    void settingsPanelSetsSpeedAndPicture();
    void doubleClickSwitchesFullScreen();

private:
    QString makeClip(const QString &name, int seconds, const QString &pattern);
    QString localPath(const QString &name, const QString &serial = QString::fromLatin1(kSerial), int camera = 1) const;
    QString servicePath(const QString &name) const;
    SMediaFileInfo item(const QString &name, qint64 start, int length, const QString &clip = QString(),
                        bool onService = false) const;
    CMediaPlayerWidget *makePlayer(const QUuid &connectionGuid = QUuid());
    // Drags the marker to that second and lets go, as the operator does.
    void seekTo(quint32 second);
    bool ready(int index) const;
    void pauseService(bool paused);

    QTemporaryDir m_appData;
    QTemporaryDir m_clips;
    CServiceProcess *m_service = nullptr;
    // Both connections are added to the connection holder and are not deleted here;
    // cleanupTestCase destroys the holder.
    CClientConnection *m_connection = nullptr;
    CClientConnection *m_idle = nullptr;
    // Identifies the device that initTestCase adds through the service; each player is built for
    // it.
    QUuid m_device;
    QString m_clip4;
    QString m_clip6;
    CMediaPlayerWidget *m_player = nullptr;
    // Remembers whether the service is held, so pauseService acts on a change alone and cleanup
    // can always call it.
    bool m_servicePaused = false;
};

// The pattern names one of ffmpeg's generated sources, so no video file is needed as input. 4
// seconds at 10 frames a second give 40 frames. On failure ffmpeg's output is printed and an empty
// path returned, which initTestCase checks.
QString tst_MediaPlayerWidget::makeClip(const QString &name, int seconds, const QString &pattern)
{
    const QString path = m_clips.filePath(name);
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("%1=duration=%2:size=320x240:rate=10").arg(pattern).arg(seconds),
                  QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
                  QStringLiteral("yuv420p"), QStringLiteral("-y"), path});
    if (!ffmpeg.waitForFinished(OXTTest::kHangMs) || ffmpeg.exitCode() != 0) {
        qWarning() << ffmpeg.readAll();
        return QString();
    }
    return path;
}

void tst_MediaPlayerWidget::initTestCase()
{
    // Changed before ffmpeg and the service are started, so that they run with the same
    // environment as the test.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("APPDATA", m_appData.path().toUtf8());
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty(), "the ffmpeg program is needed");
    m_clip4 = makeClip(QStringLiteral("bars4.mp4"), 4, QStringLiteral("testsrc"));
    m_clip6 = makeClip(QStringLiteral("pattern6.mp4"), 6, QStringLiteral("testsrc2"));
    QVERIFY(!m_clip4.isEmpty() && !m_clip6.isEmpty());

    OXTClient::forgetPasswordKeys();
    m_service = new CServiceProcess;
    QVERIFY2(m_service->start(), qPrintable(m_service->log()));
    m_connection = new CClientConnection;
    m_connection->setName(QStringLiteral("Media"));
    m_connection->setHost(QStringLiteral("127.0.0.1"));
    // The port is asked of the service, which therefore has to be started first.
    m_connection->setPort(m_service->clientsPort());
    m_connection->setLogin(CServiceProcess::adminLogin());
    m_connection->setPassword(CServiceProcess::adminPassword());
    m_connection->setConnectionTimeout(2000);
    // The player gets just a connection's identifier, so the connection must be known to the
    // holder before a player is built.
    CClientConnectionHolder::instance()->addConnection(m_connection);
    m_connection->connectToServer();
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_connection->state(), CClientConnection::Connected, kWaitMs);
    // A configured connection that is not connected.
    m_idle = new CClientConnection;
    // connectToServer is never called for this one, so it stays unconnected.
    m_idle->setHost(QStringLiteral("127.0.0.2"));
    CClientConnectionHolder::instance()->addConnection(m_idle);

    // Set up before the message is sent, so the signal cannot be missed.
    QSignalSpy added(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionAddedDevice);
    QUuid subdivision;
    {
        // The read lock is held for this block alone. It is released before the message goes out
        // and the test waits for the new device, so the wait does not block on it.
        CMirrorLocker mirror(m_connection->interactionGuid(), CMirrorLocker::EMode::Read);
        QVERIFY(mirror.storage());
        subdivision = mirror.storage()->system()->stuffHolder()->subdivisions().firstKey();
    }
    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeKvt80Model14);
    device->setSubDivisionGuid(subdivision);
    device->afterDeserialize();
    // The state object is used after the device type is set and afterDeserialize has run. fromHex
    // turns the text into the eight raw bytes.
    objectCast<COXTKVT80DeviceState>(device->deviceState())
        ->serialNumber()
        ->fromByteArray(QByteArray::fromHex(kSerial));
    m_device = device->objectGuid();
    QScopedPointer<COXTMessage> message(createAddDeviceMessage(device));
    m_connection->sendMessage(message.data());
    // From here on the device is known to the connection, and the tests can ask for its files.
    OXT_TRY_COMPARE_WITH_TIMEOUT(added.count(), 1, kWaitMs);
}

void tst_MediaPlayerWidget::cleanupTestCase()
{
    // The connections go while the service still runs, and the service is stopped after them. The
    // pointer is null if initTestCase failed early; deleting null does nothing.
    CClientConnectionHolder::destroyInstance();
    if (m_service)
        m_service->stop();
    delete m_service;
}

void tst_MediaPlayerWidget::init()
{
    // The tests reuse the same file names, so a clip left by an earlier test, copied or
    // downloaded, would be found where it should be missing.
    QDir(OXTPlatform::mediaArchiveRoot(OXTPlatform::managerFolder())).removeRecursively();
    QDir(OXTPlatform::mediaArchiveRoot(m_service->serviceFolder())).removeRecursively();
}

void tst_MediaPlayerWidget::cleanup()
{
    delete m_player;
    m_player = nullptr;
    // Done here and not in the tests, because a failed check leaves a test early and the next one
    // would meet a service that does not answer.
    pauseService(false);
}

void tst_MediaPlayerWidget::pauseService(bool paused)
{
    // Nothing to do when the service is already in that state or has no process.
    if (paused == m_servicePaused || m_service->processId() <= 0)
        return;
    // Recorded before the attempt: if the check below fails and returns, cleanup still tries to
    // resume the service.
    m_servicePaused = paused;
    if (paused)
        QVERIFY(m_service->pause());
    else
        m_service->resume();
}

// Builds root/serial/camera/name under the manager's media archive. Other values for serial or
// camera let a test name a folder where the file does not lie.
QString tst_MediaPlayerWidget::localPath(const QString &name, const QString &serial, int camera) const
{
    const QString folder = QDir(OXTPlatform::mediaArchiveRoot(OXTPlatform::managerFolder()))
                               .filePath(serial + QLatin1Char('/') + QString::number(camera));
    return QDir(folder).filePath(name);
}

QString tst_MediaPlayerWidget::servicePath(const QString &name) const
{
    return QDir(OXTPlatform::mediaFolderForWriting(m_service->serviceFolder(), QString::fromLatin1(kSerial), 1))
        .filePath(name);
}

// An item of the list the archive windows give; its clip lies on this
// computer, or only on the service.
SMediaFileInfo tst_MediaPlayerWidget::item(const QString &name, qint64 start, int length, const QString &clip,
                                           bool onService) const
{
    // The path always points to this computer, also when the clip is put on the service: the
    // player looks there first, and a download is expected there. The length is the nominal one;
    // the real one is measured by the player. Without a clip no file is made anywhere.
    SMediaFileInfo info;
    info.filePath = localPath(name);
    info.start = start;
    info.length = length;
    info.cameraNumber = 1;
    if (!clip.isEmpty())
        copyFile(clip, onService ? servicePath(name) : info.filePath);
    return info;
}

// A null identifier stands for the connected connection. Null is returned when the window does not
// appear, so callers wrap the call in QVERIFY; m_player is set even then, and cleanup deletes it.
CMediaPlayerWidget *tst_MediaPlayerWidget::makePlayer(const QUuid &connectionGuid)
{
    m_player = new CMediaPlayerWidget(connectionGuid.isNull() ? m_connection->guid() : connectionGuid, m_device);
    m_player->resize(kWidth, 400);
    m_player->setDuration(kDuration);
    m_player->show();
    if (!QTest::qWaitForWindowExposed(m_player, OXTTest::kHangMs))
        return nullptr;
    return m_player;
}

// The target column is rounded up, as a column rounded down can stand for the second before. With
// a duration of 112, second 110 lies at 589.3 pixels: column 590 gives 110, column 589 would give
// 109. A failed check in here returns from this helper alone; the test goes on, but is marked as
// failed.
void tst_MediaPlayerWidget::seekTo(quint32 second)
{
    CPlaybackWidget *line = m_player->navigationWidget()->timeLine();
    // The column is worked out from the real width; a line narrower than the player would change
    // the pixels a second has.
    QCOMPARE(line->width(), kWidth);
    const QPoint marker = line->markerWidget()->geometry().center();
    // The press is on the marker itself, so that the following move drags it.
    QTest::mousePress(line, Qt::LeftButton, Qt::NoModifier, marker);
    // The first pixel column that stands for that second.
    const int x = int(std::ceil(double(second) * line->width() / line->duration()));
    const QPoint to(x, 8);
    dragMove(line, to);
    // The player takes the new position at the release; during the drag it sends no position
    // signal.
    QTest::mouseRelease(line, Qt::LeftButton, Qt::NoModifier, to);
    QCOMPARE(line->position(), second);
}

// True when the given item is open, the controls are released, no caption covers the picture and
// the media is loaded. Both media states count, since a loaded clip may or may not have been
// buffered yet.
bool tst_MediaPlayerWidget::ready(int index) const
{
    return m_player->currentIndex() == index && m_player->navigationWidget()->playPauseButton()->isEnabled()
        && !m_player->labeledVideoWidget()->captionLabel()->isVisible()
        && (m_player->mediaPlayer()->mediaStatus() == QMediaPlayer::BufferedMedia
            || m_player->mediaPlayer()->mediaStatus() == QMediaPlayer::LoadedMedia);
}

// Macros, so that a wait that evaluates its condition again reads the caption afresh.
#define CAPTION() (m_player->labeledVideoWidget()->caption())
#define CAPTION_SHOWN() (m_player->labeledVideoWidget()->captionLabel()->isVisible())

// ------------------------------------------------------------ files on this computer

void tst_MediaPlayerWidget::emptyPlayerSaysNotAvailable()
{
    QVERIFY(makePlayer());
    QVERIFY(CAPTION_SHOWN());
    QCOMPARE(CAPTION(), notAvailable());
    // -1 stands for no item under the position.
    QCOMPARE(m_player->currentIndex(), -1);
    QCOMPARE(m_player->navigationWidget()->duration(), kDuration);
    QVERIFY(m_player->labeledVideoWidget()->minimumHeight() >= 200);
}

void tst_MediaPlayerWidget::localFileStandsAtTheSoughtSecond()
{
    QVERIFY(makePlayer());
    // Covers seconds 10 to 13, so second 12 is 2000 ms into the clip.
    m_player->setMediaItems({item(mediaName(4), 10, 4, m_clip4)});
    QCOMPARE(m_player->navigationWidget()->timeLine()->lineWidget()->intervals().size(), 1);
    QSignalSpy settled(m_player, &CMediaPlayerWidget::signalPositionChanged);
    seekTo(12);
    QCOMPARE(settled.count(), 1);
    QCOMPARE(settled.first().at(0).toUInt(), 12u);
    // The button is off from the start of loading; this is checked before events are handled, so
    // the load cannot have ended yet.
    QVERIFY(!m_player->navigationWidget()->playPauseButton()->isEnabled());
    OXT_TRY_VERIFY_WITH_TIMEOUT(ready(0), kMediaMs);
    QCOMPARE(m_player->navigationWidget()->playState(), 0);
    OXT_TRY_VERIFY_WITH_TIMEOUT(qAbs(m_player->mediaPlayer()->position() - 2000) < 300, kMediaMs);
    QCOMPARE(m_player->mediaPlayer()->state(), QMediaPlayer::PausedState);
    // Measured by the player; here it agrees with the nominal length.
    QCOMPARE(m_player->mediaItems().first().duration, 4);
    // 0 means that the service was never asked, as the file is on this computer.
    QCOMPARE(m_player->requestId(), 0u);
    QCOMPARE(m_player->navigationWidget()->position(), 12u);
}

// A file of nominal length 10 that measures 4 seconds: its interval on the
// time line shrinks, and a second past its real end is a gap.
void tst_MediaPlayerWidget::shorterFileCorrectsItsInterval()
{
    QVERIFY(makePlayer());
    m_player->setMediaItems({item(mediaName(10), 40, 10, m_clip4)});
    // Inside the nominal 40 to 49, so the file is opened. Measuring gives 4 seconds, the item
    // shrinks to 40 to 43, and second 47 turns into a gap.
    seekTo(47);
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_player->mediaItems().first().duration, 4, kMediaMs);
    OXT_TRY_COMPARE_WITH_TIMEOUT(CAPTION(), notAvailable(), kMediaMs);
    QVERIFY(CAPTION_SHOWN());
    QCOMPARE(m_player->currentIndex(), -1);
    QVERIFY(m_player->navigationWidget()->playPauseButton()->isEnabled());
    const auto intervals = m_player->navigationWidget()->timeLine()->lineWidget()->intervals();
    QCOMPARE(intervals.size(), 1);
    QCOMPARE(intervals.first()->start, 40);
    // The end is exclusive, 40 + 4.
    QCOMPARE(intervals.first()->end, 44);
    // Within the measured length it plays.
    seekTo(42);
    OXT_TRY_VERIFY_WITH_TIMEOUT(ready(0), kMediaMs);
}

// Play pressed in a gap: the position walks one second a tick (at speed 2,
// every 500 ms) to the next file, which then plays from its start.
void tst_MediaPlayerWidget::gapIsBridgedAtTheChosenSpeed()
{
    QVERIFY(makePlayer());
    m_player->setMediaItems({item(mediaName(4), 20, 4, m_clip4), item(mediaName(6), 30, 6, m_clip6)});
    // The items cover 20 to 23 and 30 to 35, so second 26 is in the gap between them.
    seekTo(26);
    QCOMPARE(CAPTION(), notAvailable());
    QTest::mouseClick(m_player->navigationWidget()->settingsButton(), Qt::LeftButton);
    QVERIFY(m_player->settingsWidget());
    // Entry 3 stands for speed 2, so a tick takes 1000 / 2 = 500 ms.
    m_player->settingsWidget()->speedComboBox()->setCurrentIndex(3);
    QCOMPARE(m_player->gapTimer()->interval(), 500);
    QTest::mouseClick(m_player->navigationWidget()->settingsButton(), Qt::LeftButton);
    QVERIFY(!m_player->settingsWidget());

    QSignalSpy settled(m_player, &CMediaPlayerWidget::signalPositionChanged);
    QStringList captions;
    // The caption is noted at the moment of each signal; read after the wait it would show just
    // the last state.
    connect(m_player, &CMediaPlayerWidget::signalPositionChanged, this,
            [&](uint) { captions.append(CAPTION_SHOWN() ? CAPTION() : QString()); });
    QTest::mouseClick(m_player->navigationWidget()->playPauseButton(), Qt::LeftButton);
    QCOMPARE(m_player->navigationWidget()->playState(), 1);
    QVERIFY(m_player->gapTimer()->isActive());
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_player->currentIndex(), 1, kMediaMs);
    QList<uint> steps;
    for (const QList<QVariant> &call : settled)
        steps.append(call.at(0).toUInt());
    // Three ticks through the gap, then second 30, which opens the next file. Later steps come
    // from the player and are left out.
    QCOMPARE(steps.mid(0, 4), (QList<uint>{27, 28, 29, 30}));
    // The caption at second 30 is not compared, as the file is being opened at that moment.
    QCOMPARE(captions.mid(0, 3), (QStringList{notAvailable(), notAvailable(), notAvailable()}));
    // With a file open the player's position leads, so the gap timer has to be off.
    QVERIFY(!m_player->gapTimer()->isActive());
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_player->mediaPlayer()->state(), QMediaPlayer::PlayingState, kMediaMs);
    OXT_TRY_VERIFY_WITH_TIMEOUT(m_player->navigationWidget()->position() >= 31, kMediaMs);
    QVERIFY(!CAPTION_SHOWN());
}

void tst_MediaPlayerWidget::playingPastTheEndPausesAtTheDuration()
{
    QVERIFY(makePlayer());
    m_player->setMediaItems({item(mediaName(6), 110, 6, m_clip6)});
    // Cuts into the clip, which covers 110 to 115: playing must stop after two seconds, at 112,
    // although the file goes on.
    m_player->setDuration(112);
    QCOMPARE(m_player->navigationWidget()->duration(), 112u);
    seekTo(110);
    OXT_TRY_VERIFY_WITH_TIMEOUT(ready(0), kMediaMs);
    QTest::mouseClick(m_player->navigationWidget()->playPauseButton(), Qt::LeftButton);
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_player->navigationWidget()->playState(), 0, kMediaMs);
    QCOMPARE(m_player->navigationWidget()->position(), 112u);
    // The player stands where the time line ends: 112 - 110 = 2 seconds, paused and not stopped.
    OXT_TRY_VERIFY_WITH_TIMEOUT(qAbs(m_player->mediaPlayer()->position() - 2000) < 300, kMediaMs);
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_player->mediaPlayer()->state(), QMediaPlayer::PausedState, kMediaMs);
}

void tst_MediaPlayerWidget::overlappingItemsPlayTheEarlierOne()
{
    QVERIFY(makePlayer());
    // Second 53 lies in both items, 50 to 55 and 52 to 55; the one that starts earlier must win.
    m_player->setMediaItems({item(mediaName(6), 50, 6, m_clip6), item(mediaName(4), 52, 4, m_clip4)});
    seekTo(53);
    OXT_TRY_VERIFY_WITH_TIMEOUT(ready(0), kMediaMs);
    QCOMPARE(m_player->mediaPlayer()->media().request().url(), QUrl::fromLocalFile(localPath(mediaName(6))));
}

void tst_MediaPlayerWidget::serialFolderInAnotherCaseIsFound()
{
    QVERIFY(makePlayer());
    SMediaFileInfo info = item(mediaName(4), 10, 4, m_clip4);
    // The serial ends in a letter, so its lower-case form is a different name where file names are
    // case-sensitive. The next check makes sure that the path as given does not exist.
    info.filePath = localPath(mediaName(4), QString::fromLatin1(kSerial).toLower());
    QVERIFY(!QFileInfo::exists(info.filePath));
    m_player->setMediaItems({info});
    seekTo(11);
    OXT_TRY_VERIFY_WITH_TIMEOUT(ready(0), kMediaMs);
    // No request was sent, so the clip was found on this computer despite the other spelling.
    QCOMPARE(m_player->requestId(), 0u);
}

void tst_MediaPlayerWidget::draggedMarkerIsNotMovedByThePlayer()
{
    QVERIFY(makePlayer());
    m_player->setMediaItems({item(mediaName(6), 0, 6, m_clip6)});
    // Second 0 lies in the file, which loads at once.
    OXT_TRY_VERIFY_WITH_TIMEOUT(ready(0), kMediaMs);
    seekTo(1);
    OXT_TRY_VERIFY_WITH_TIMEOUT(ready(0), kMediaMs);
    QTest::mouseClick(m_player->navigationWidget()->playPauseButton(), Qt::LeftButton);
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_player->mediaPlayer()->state(), QMediaPlayer::PlayingState, kMediaMs);
    CPlaybackWidget *line = m_player->navigationWidget()->timeLine();
    QSignalSpy settled(m_player, &CMediaPlayerWidget::signalPositionChanged);
    QTest::mousePress(line, Qt::LeftButton, Qt::NoModifier, line->markerWidget()->geometry().center());
    // 80 * 600 / 120 = 400, the column of second 80, far outside the clip.
    dragMove(line, QPoint(80 * kWidth / int(kDuration), 8));
    QCOMPARE(line->position(), 80u);
    const qint64 before = m_player->mediaPlayer()->position();
    // More than a second of playing on gives the player reason to move the marker while it is
    // held; it must stay at 80 and no position may be signalled.
    OXT_TRY_VERIFY_WITH_TIMEOUT(m_player->mediaPlayer()->position() > before + 1200, kMediaMs);
    QCOMPARE(line->position(), 80u);
    QCOMPARE(settled.count(), 0);
    QTest::mouseRelease(line, Qt::LeftButton, Qt::NoModifier, QPoint(80 * kWidth / int(kDuration), 8));
    QCOMPARE(settled.count(), 1);
    QCOMPARE(settled.first().at(0).toUInt(), 80u);
    // The release leaves the file for a gap. Playing goes on there, now by the gap timer.
    QCOMPARE(m_player->currentIndex(), -1);
    QVERIFY(m_player->gapTimer()->isActive());
}

// ------------------------------------------------------------ files from the service

void tst_MediaPlayerWidget::missingFileIsFetchedFromTheService()
{
    QVERIFY(makePlayer());
    // The clip lies on the service alone, which the next check confirms.
    const SMediaFileInfo info = item(mediaName(6), 60, 6, m_clip6, true);
    QVERIFY(!QFileInfo::exists(info.filePath));
    m_player->setMediaItems({info});
    seekTo(63);
    const quint32 request = m_player->requestId();
    // 0 would mean that no request was sent.
    QVERIFY(request != 0);
    QCOMPARE(CAPTION(), requesting());
    QVERIFY(CAPTION_SHOWN());
    QVERIFY(!m_player->navigationWidget()->playPauseButton()->isEnabled());
    // The time line is locked as well, so the position cannot leave the file being fetched.
    QVERIFY(!m_player->navigationWidget()->timeLine()->isEnabled());
    QVERIFY(m_player->waitTimer()->isActive());
    QCOMPARE(m_player->waitTimer()->interval(), 60000);
    OXT_TRY_VERIFY_WITH_TIMEOUT(ready(0), kMediaMs);
    QVERIFY(!m_player->waitTimer()->isActive());
    // The same number as before: one request was enough, and the downloaded file was opened
    // without another.
    QCOMPARE(m_player->requestId(), request);
    QCOMPARE(contents(info.filePath), contents(servicePath(mediaName(6))));
    // Second 63 less the start at 60. The sought position has survived the download.
    OXT_TRY_VERIFY_WITH_TIMEOUT(qAbs(m_player->mediaPlayer()->position() - 3000) < 300, kMediaMs);
    QCOMPARE(m_player->navigationWidget()->playState(), 0);
}

void tst_MediaPlayerWidget::fileTheServiceLacksEndsTheWait()
{
    QVERIFY(makePlayer());
    // No clip is given, so the file is neither here nor on the service, which can only answer that
    // it has none.
    m_player->setMediaItems({item(mediaName(5), 60, 5)});
    seekTo(61);
    QCOMPARE(CAPTION(), requesting());
    OXT_TRY_COMPARE_WITH_TIMEOUT(CAPTION(), couldNot(), kMediaMs);
    QVERIFY(CAPTION_SHOWN());
    QVERIFY(!m_player->waitTimer()->isActive());
    QCOMPARE(m_player->navigationWidget()->playState(), 0);
    // A failed load must give the controls back, so the operator can seek elsewhere.
    QVERIFY(m_player->navigationWidget()->playPauseButton()->isEnabled());
    QCOMPARE(m_player->currentIndex(), -1);
}

void tst_MediaPlayerWidget::disconnectedConnectionCannotLoad()
{
    QVERIFY(makePlayer(m_idle->guid()));
    m_player->setMediaItems({item(mediaName(6), 60, 6, m_clip6, true)});
    // A gap, where playing needs no file. It starts the gap timer, so the later checks show that
    // the failed load stops a running playback.
    seekTo(30);
    QTest::mouseClick(m_player->navigationWidget()->playPauseButton(), Qt::LeftButton);
    QVERIFY(m_player->gapTimer()->isActive());
    seekTo(62);
    QCOMPARE(CAPTION(), unable());
    QVERIFY(CAPTION_SHOWN());
    // Without a connection no request is even sent, and the wait timer does not start.
    QCOMPARE(m_player->requestId(), 0u);
    QCOMPARE(m_player->navigationWidget()->playState(), 0);
    QVERIFY(!m_player->gapTimer()->isActive());
    QVERIFY(!m_player->waitTimer()->isActive());
    QVERIFY(m_player->navigationWidget()->playPauseButton()->isEnabled());
}

void tst_MediaPlayerWidget::answersForOthersAreIgnored()
{
    QVERIFY(makePlayer());
    m_player->setMediaItems({item(mediaName(5), 60, 5)});
    // A held service cannot answer, so the player hears just the signals emitted below.
    pauseService(true);
    seekTo(61);
    const quint32 request = m_player->requestId();
    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    const QString name = mediaName(5);
    // Each of these three answers is wrong in one field: the request number, the device, then the
    // connection. The wait has to go on after them all.
    emit holder->signalConnectionNoMediaFile(m_connection->guid(), request + 100, m_device, name);
    emit holder->signalConnectionNoMediaFile(m_connection->guid(), request, QUuid::createUuid(), name);
    emit holder->signalConnectionNoMediaFile(m_idle->guid(), request, m_device, name);
    QVERIFY(m_player->waitTimer()->isActive());
    QCOMPARE(CAPTION(), requesting());
    // All fields match now, and the wait ends within the emit, so the checks need no waiting.
    emit holder->signalConnectionNoMediaFile(m_connection->guid(), request, m_device, name);
    QVERIFY(!m_player->waitTimer()->isActive());
    QCOMPARE(CAPTION(), couldNot());
    QVERIFY(m_player->navigationWidget()->playPauseButton()->isEnabled());
}

// A download for another player stops this one's wait, and the player, still
// missing its own file, asks for it again.
void tst_MediaPlayerWidget::downloadForAnotherDeviceAsksAgain()
{
    QVERIFY(makePlayer());
    m_player->setMediaItems({item(mediaName(5), 60, 5)});
    pauseService(true);
    seekTo(61);
    const quint32 first = m_player->requestId();
    // Another device, another file and a request number that was never given out.
    emit CClientConnectionHolder::instance()->signalConnectionGetMediaFile(
        m_connection->guid(), first + 50, QUuid::createUuid(), mediaName(9), 1);
    // Request numbers grow, so a larger one shows that a new request went out.
    QVERIFY(m_player->requestId() > first);
    QVERIFY(m_player->waitTimer()->isActive());
    QCOMPARE(CAPTION(), requesting());
    // The service now answers. It has no such file, so the repeated request ends with the error
    // caption.
    pauseService(false);
    OXT_TRY_COMPARE_WITH_TIMEOUT(CAPTION(), couldNot(), kMediaMs);
}

void tst_MediaPlayerWidget::unansweredRequestTimesOut()
{
    QVERIFY(makePlayer());
    m_player->setMediaItems({item(mediaName(5), 60, 5)});
    // Shortened from 60000 ms, and before seekTo, which starts the timer.
    m_player->waitTimer()->setInterval(300);
    pauseService(true);
    seekTo(61);
    QCOMPARE(CAPTION(), requesting());
    OXT_TRY_COMPARE_WITH_TIMEOUT(CAPTION(), couldNot(), kMediaMs);
    QVERIFY(!m_player->waitTimer()->isActive());
    QCOMPARE(m_player->navigationWidget()->playState(), 0);
}

// The owner named a folder the download does not land in (camera 7 where the
// item's camera is 1): the player says so instead of fetching it again.
void tst_MediaPlayerWidget::downloadThatLandsElsewhereIsNotFetchedAgain()
{
    QVERIFY(makePlayer());
    SMediaFileInfo info = item(mediaName(4), 60, 4, m_clip4, true);
    // The service keeps the clip under camera 1 and the download lands there, while the item
    // expects it under camera 7.
    info.filePath = localPath(mediaName(4), QString::fromLatin1(kSerial), 7);
    m_player->setMediaItems({info});
    QSignalSpy arrived(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionGetMediaFile);
    seekTo(61);
    const quint32 request = m_player->requestId();
    OXT_TRY_COMPARE_WITH_TIMEOUT(arrived.count(), 1, kMediaMs);
    QCOMPARE(CAPTION(), couldNot());
    QVERIFY(QFileInfo::exists(localPath(mediaName(4))));
    // Leaves time for a second download to show itself; the counts and the request number below
    // must not have moved.
    QTest::qWait(300);
    QCOMPARE(arrived.count(), 1);
    QCOMPARE(m_player->requestId(), request);
    QVERIFY(!m_player->waitTimer()->isActive());
}

// A file that cannot be decoded: the player's error text, and three repeats.
void tst_MediaPlayerWidget::brokenFileEndsWithThePlayersError()
{
    QVERIFY(makePlayer());
    // No clip is given; the file is written by hand below.
    SMediaFileInfo info = item(mediaName(4), 10, 4);
    QDir().mkpath(QFileInfo(info.filePath).absolutePath());
    QFile broken(info.filePath);
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArray(50000, '\x5a'));
    // Closing writes the buffered bytes out before the player opens the file.
    broken.close();
    m_player->setMediaItems({info});
    // error is both a getter and a signal of QMediaPlayer, so the overload has to be named.
    QSignalSpy errors(m_player->mediaPlayer(), QOverload<QMediaPlayer::Error>::of(&QMediaPlayer::error));
    seekTo(11);
    // The first attempt and three repeats. The pause that follows shows that a fifth does not
    // come.
    OXT_TRY_COMPARE_WITH_TIMEOUT(errors.count(), 4, kMediaMs);
    QTest::qWait(300);
    QCOMPARE(errors.count(), 4);
    QVERIFY(CAPTION_SHOWN());
    QVERIFY(!CAPTION().isEmpty());
    // The error text comes from the media backend, so its wording is not fixed here; it just must
    // not be one of the player's own captions.
    for (const QString &text : {notAvailable(), requesting(), unable(), couldNot(), QStringLiteral("Loading...")})
        QVERIFY(CAPTION() != text);
    QCOMPARE(m_player->navigationWidget()->playState(), 0);
    QCOMPARE(m_player->currentIndex(), -1);
    QVERIFY(m_player->navigationWidget()->playPauseButton()->isEnabled());
}

// ------------------------------------------------------------ settings and full screen

void tst_MediaPlayerWidget::settingsPanelSetsSpeedAndPicture()
{
    QVERIFY(makePlayer());
    QToolButton *button = m_player->navigationWidget()->settingsButton();
    QTest::mouseClick(button, Qt::LeftButton);
    CMediaSettingsWidget *panel = m_player->settingsWidget();
    QVERIFY(panel);
    QVERIFY(panel->isVisible());
    const QRect geometry = panel->geometry();
    // QRect::right() is the last column inside, x + width - 1. With a width of 600 and a margin of
    // 3 that is 596. The bottom edge follows the same sum above the navigation bar.
    QCOMPARE(geometry.right(), m_player->width() - 3 - 1);
    QCOMPARE(geometry.bottom(), m_player->height() - m_player->navigationWidget()->height() - 3 - 1);
    QCOMPARE(panel->speedComboBox()->currentIndex(), 1);

    panel->speedComboBox()->setCurrentIndex(0);
    // A tick stands for one second of the archive, so half speed takes 1000 / 0.5 = 2000 ms.
    QCOMPARE(m_player->gapTimer()->interval(), 2000);
    QCOMPARE(m_player->mediaPlayer()->playbackRate(), 0.5);
    panel->speedComboBox()->setCurrentIndex(2);
    // 1000 / 1.5 is 666.67, cut to whole milliseconds.
    QCOMPARE(m_player->gapTimer()->interval(), 666);
    CClikingSlider *brightness = panel->brightnessSlider();
    // A click at the right end takes the slider straight to its top value, which the video widget
    // gets at once.
    QTest::mouseClick(brightness, Qt::LeftButton, Qt::NoModifier, QPoint(brightness->width(), brightness->height() / 2));
    QCOMPARE(m_player->labeledVideoWidget()->videoWidget()->brightness(), 100);

    m_player->resize(700, 450);
    // The open panel moves with the player's edge when the player is resized.
    QCOMPARE(panel->geometry().right(), 700 - 3 - 1);

    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!m_player->settingsWidget());
    // Shown again, it starts from what the player has.
    QTest::mouseClick(button, Qt::LeftButton);
    // The panel is a new one after it was hidden, so speed and brightness must come from the
    // player and not from the old panel.
    QCOMPARE(m_player->settingsWidget()->speedComboBox()->currentIndex(), 2);
    QCOMPARE(m_player->settingsWidget()->brightnessSlider()->value(), 100);
}

void tst_MediaPlayerWidget::doubleClickSwitchesFullScreen()
{
    QVERIFY(makePlayer());
    QSignalSpy fullScreen(m_player, &CMediaPlayerWidget::signalFullScreenModeChanged);
    // Sent to the video widget, the part an operator would double-click, and not to the player
    // around it.
    QTest::mouseDClick(m_player->labeledVideoWidget()->videoWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    QCOMPARE(fullScreen.count(), 1);
    QCOMPARE(fullScreen.first().at(0).toBool(), true);
    QVERIFY(m_player->isFullScreenMode());
    // Leaving through the setter sends the signal as well, with false.
    m_player->setFullScreenMode(false);
    QCOMPARE(fullScreen.count(), 2);
    QCOMPARE(fullScreen.last().at(0).toBool(), false);
}

QTEST_MAIN(tst_MediaPlayerWidget)
#include "tst_mediaplayerwidget.moc"
