/*
 * Checks how the live display places frames, shows text and passes on double clicks. The first
 * case tests the frame arithmetic alone; the others show a CStreamPlayer and look at its label,
 * geometry or grabbed pixels. What is drawn comes from the decoder handed to the player's video,
 * so a running stream reaches the screen through the thread, its decoder and then the widget.
 * Texts and frames turn up some time after the call that causes them and are therefore polled for.
 */
#include "eventwait.h"
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

#include "hangbound.h"
#include "rtspserver.h"
#include "video/ffmpeg.h"
#include "video/rtspthread.h"
#include "video/streamplayer.h"

using namespace OXTGui;

// The live display as the operator sees it: letter-boxed frames of a real
// loopback stream, the decoder's status, the cell's messages.
class tst_StreamPlayer : public QObject
{
    Q_OBJECT

private slots:
    void letterBoxing_data();
    void letterBoxing();
    void emptyCellIsBlack();
    void messageHidesTheVideo();
    void connectingDecoderShowsItsStatus();
    void paintsTheStreamCentred();
    void doubleClickAsksForFullScreen();
};

void tst_StreamPlayer::letterBoxing_data()
{
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QSize>("widget");
    QTest::addColumn<QRect>("drawn");
    // The width limits: 400 * 720 / 1280 = 225 high, and the 175 left over are halved to 87.5, cut
    // to 87.
    QTest::newRow("wide frame, square widget") << QSize(1280, 720) << QSize(400, 400) << QRect(0, 87, 400, 225);
    // The height limits: 500 * 4 / 3 = 666.67 wide, cut to 666. The left edge is (1000 - 666.67) /
    // 2 = 166.67, cut to 166; taking it from the cut width would give 167.
    QTest::newRow("4:3 frame, wide widget") << QSize(640, 480) << QSize(1000, 500) << QRect(166, 0, 666, 500);
    QTest::newRow("same proportion") << QSize(320, 240) << QSize(640, 480) << QRect(0, 0, 640, 480);
}

void tst_StreamPlayer::letterBoxing()
{
    QFETCH(QSize, frame);
    QFETCH(QSize, widget);
    QFETCH(QRect, drawn);
    QCOMPARE(CVideo::frameRect(frame, widget), drawn);
}

void tst_StreamPlayer::emptyCellIsBlack()
{
    CStreamPlayer player;
    player.resize(200, 150);
    player.show();
    QVERIFY(QTest::qWaitForWindowExposed(&player, OXTTest::kHangMs));
    QCOMPARE(player.video()->geometry(), QRect(0, 0, 200, 150));
    const QImage shot = player.grab().toImage();
    QCOMPARE(QColor(shot.pixel(100, 75)), QColor(Qt::black));
    // Without a decoder or a message there is no text either, so the cell is plain black.
    QVERIFY(player.video()->label()->text().isEmpty());
}

void tst_StreamPlayer::messageHidesTheVideo()
{
    CStreamPlayer player;
    CFFmpeg decoder;
    player.video()->setDecoder(&decoder);
    // With false the given text takes the place of the decoder's status; the call with true
    // further down brings the status back.
    player.video()->setMessage(false, QStringLiteral("Camera is not available"));
    player.resize(300, 200);
    player.show();
    OXT_TRY_COMPARE_WITH_TIMEOUT(player.video()->label()->text(), QStringLiteral("Camera is not available"), OXTTest::kHangMs);
    QCOMPARE(player.video()->label()->styleSheet(), QStringLiteral("QLabel {color : white; font-size: 20px}"));
    QCOMPARE(player.video()->label()->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
    player.video()->setMessage(true, QString());
    // An unstarted decoder is at stage 0, whose marks begin with one bar in odd and even seconds
    // alike.
    OXT_TRY_VERIFY_WITH_TIMEOUT(player.video()->label()->text().startsWith(QStringLiteral("Connecting...\n| ")), OXTTest::kHangMs);
}

void tst_StreamPlayer::connectingDecoderShowsItsStatus()
{
    CStreamPlayer player;
    CFFmpeg decoder;
    player.video()->setDecoder(&decoder);
    player.resize(300, 200);
    player.show();
    OXT_TRY_VERIFY_WITH_TIMEOUT(player.video()->label()->text().startsWith(QStringLiteral("Connecting...")), OXTTest::kHangMs);
}

void tst_StreamPlayer::paintsTheStreamCentred()
{
    CRtspTestServer server;
    QVERIFY(server.start({QStringLiteral("cam")}, 0, QSize(320, 240)));
    CRtspThread thread(server.url(QStringLiteral("cam")));
    CStreamPlayer player;
    player.video()->setDecoder(thread.decoder());
    player.resize(400, 150);
    player.show();
    thread.start();
    OXT_TRY_VERIFY_WITH_TIMEOUT(player.video()->lastFrameRect().isValid(), OXTTest::kHangMs);
    // 320 x 240 scaled to the height of 150 is 200 wide, which leaves (400 - 200) / 2 = 100 on
    // each side.
    QCOMPARE(player.video()->lastFrameRect(), QRect(100, 0, 200, 150));
    QVERIFY(player.video()->label()->text().isEmpty());
    QCOMPARE(player.video()->aspectRatio(), 320.0 / 240.0);
    const QImage shot = player.grab().toImage();
    // x = 50 lies in the left band, and x = 105 is five pixels inside the frame, on the test
    // pattern's light first bar.
    QCOMPARE(QColor(shot.pixel(50, 75)), QColor(Qt::black));
    QVERIFY(qGray(shot.pixel(105, 10)) > 100);

    // The display lets go of the decoder before the thread stops, because the decoder does not
    // outlast the thread's run.
    player.video()->setDecoder(nullptr);
    thread.stopStream();
    QVERIFY(thread.wait(OXTTest::hangBound(5000)));
}

void tst_StreamPlayer::doubleClickAsksForFullScreen()
{
    CStreamPlayer player;
    player.resize(200, 150);
    player.show();
    QSignalSpy spy(&player, &CStreamPlayer::signalMouseDoubleClickEvent);
    // The click goes to the inner video widget, but the signal must come from the player around
    // it.
    QTest::mouseDClick(player.video(), Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
}

QTEST_MAIN(tst_StreamPlayer)
#include "tst_streamplayer.moc"
