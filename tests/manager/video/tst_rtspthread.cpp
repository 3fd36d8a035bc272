/*
 * Runs a decoder and its stream thread against loopback servers and checks what they show at each
 * stage. A case takes the decoder from an unstarted CRtspThread, starts the thread and then polls
 * the decoder's status or image until the expected state appears. The image is read under the
 * decoder's mutex, because the thread works on it at the same time. A started thread must be
 * stopped and waited for before it is destroyed, which SStopGuard ensures when a check returns
 * early. The failure waits are static settings of CFFmpeg, so they are shortened before each case
 * and restored at the end.
 */
#include "eventwait.h"
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include "hangbound.h"
#include "reservedport.h"
#include "rtspserver.h"
#include "video/ffmpeg.h"
#include "video/rtspthread.h"

namespace {

constexpr int kWaitMs = OXTTest::kHangMs;

// The stream's frame once the decoder has one, else a null image.
QImage currentImage(CFFmpeg *decoder)
{
    // The lock is held until the return value has been built, so the stream thread cannot replace
    // the frame between the test for an image and the copy.
    QMutexLocker locker(&decoder->mutex());
    // copy() detaches the pixels from the decoder's buffer, so the caller can read them after the
    // lock is gone.
    return decoder->hasImage() ? decoder->image().copy() : QImage();
}

bool hasImage(CFFmpeg *decoder)
{
    QMutexLocker locker(&decoder->mutex());
    return decoder->hasImage();
}

// A loopback port on which nothing listens.
quint16 closedPort()
{
    return OXTTest::reservedPort();
}

// Returns false if the thread is still running when the time is up; stopStream() itself only asks
// for the stop.
bool stopAndWait(CRtspThread *thread, int timeoutMs)
{
    thread->stopStream();
    return thread->wait(ulong(timeoutMs));
}

// Stops the thread when the case ends, failed or not.
struct SStopGuard
{
    CRtspThread *thread;
    // Declared after the thread in each case, so it runs before the thread's own destructor: Qt
    // aborts the program when a running QThread is destroyed. If the case has already stopped the
    // thread, the second stop is harmless and wait() returns at once.
    ~SStopGuard()
    {
        thread->stopStream();
        thread->wait(10000);
    }
};

// Accepts every connection and closes it at once, counting them.
class CClosingServer : public QTcpServer
{
public:
    int accepted = 0;
    CClosingServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several pending connections, so the queue is
            // emptied until it returns null.
            while (QTcpSocket *socket = nextPendingConnection()) {
                ++accepted;
                socket->close();
                // The socket is deleted later from the event loop, as closing it may still leave
                // events for it.
                socket->deleteLater();
            }
        });
    }
};

} // namespace

// The decoder and its stream thread against a real RTSP server on loopback.
class tst_RtspThread : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each data row too, so a case that sets longer waits does not slow
    // the next one.
    void init() { CFFmpeg::setFailureWaits(400, 600); }
    void cleanupTestCase() { CFFmpeg::setFailureWaits(15000, 30000); }

    void connectingMarks_data();
    void connectingMarks();
    void failedStepTexts();
    void playsTheStream_data();
    void playsTheStream();
    void unansweredUrlShowsTheOpenFailureAndRetries();
    void onlyRtspIsOpened();
    void lostStreamReopens();
    void stopDuringAFailureWaitEndsTheThread_data();
    void stopDuringAFailureWaitEndsTheThread();
    void unstartedThreadOwnsItsDecoder();
};

void tst_RtspThread::connectingMarks_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<qint64>("msecs");
    QTest::addColumn<QString>("marks");
    // The bars number the stage plus one, with one more on even seconds, which makes the last bar
    // blink. At stage 0, 1001 ms is second 1 and gives one bar; 2001 ms is second 2 and gives two.
    QTest::newRow("idle, odd second") << 0 << qint64(1001) << "| . . . . . . . ";
    QTest::newRow("idle, even second") << 0 << qint64(2001) << "| | . . . . . . ";
    QTest::newRow("opening, even second") << 1 << qint64(4000) << "| | | . . . . . ";
    // Whole seconds count, without rounding: 5999 ms is second 5, odd, so stage 1 shows 1 + 1 = 2
    // bars.
    QTest::newRow("opening, odd second") << 1 << qint64(5999) << "| | . . . . . . ";
    // Eight marks are the limit: stage 7 already fills them on an odd second, and the even second
    // adds no ninth.
    QTest::newRow("converting") << 7 << qint64(3000) << "| | | | | | | | ";
    QTest::newRow("converting, even second") << 7 << qint64(2000) << "| | | | | | | | ";
}

void tst_RtspThread::connectingMarks()
{
    QFETCH(int, stage);
    QFETCH(qint64, msecs);
    QFETCH(QString, marks);
    QCOMPARE(cameraConnectingText(stage, msecs), QStringLiteral("Connecting...\n") + marks);
}

void tst_RtspThread::failedStepTexts()
{
    CFFmpeg decoder;
    const QStringList texts{QStringLiteral("Unable to open the input stream\nor read the header"),
                            QStringLiteral("Unable to get stream info"), QStringLiteral("Unable to find video stream"),
                            QStringLiteral("Unsupported codec"), QStringLiteral("Unable to open codec")};
    // A stage reads as progress until the error is set, and then as that step's failure. Stages
    // count from 1 and the list from 0, so stage 3 gives texts.at(2), the missing video stream.
    for (int stage = 1; stage <= 5; ++stage) {
        SCameraStatus status;
        status.setStage(stage);
        QVERIFY(status.text().startsWith(QStringLiteral("Connecting...")));
        status.setError();
        QCOMPARE(status.text(), texts.at(stage - 1));
    }
    SCameraStatus idle;
    idle.setError();
    QVERIFY2(idle.text().startsWith(QStringLiteral("Connecting...")), "an error at stage 0 shows no step text");
    QVERIFY(decoder.statusText().startsWith(QStringLiteral("Connecting...\n| ")));
}

void tst_RtspThread::playsTheStream_data()
{
    QTest::addColumn<QString>("mount");
    QTest::newRow("video only") << "cam";
    QTest::newRow("audio stream first") << "cam-audiofirst";
}

void tst_RtspThread::playsTheStream()
{
    QFETCH(QString, mount);
    // Declared before the thread, so the server outlives it even when a check fails.
    CRtspTestServer server;
    QVERIFY(server.start({mount}, 0, QSize(320, 240)));
    CRtspThread thread(server.url(mount));
    SStopGuard guard{&thread};
    QCOMPARE(thread.getUrl(), server.url(mount));
    CFFmpeg *decoder = thread.decoder();
    thread.start();
    OXT_TRY_VERIFY_WITH_TIMEOUT(hasImage(decoder), kWaitMs);
    const QImage image = currentImage(decoder);
    QCOMPARE(image.size(), QSize(320, 240));
    QCOMPARE(image.format(), QImage::Format_RGB888);
    // The test pattern's first bar is light grey, far from black.
    QVERIFY(qGray(image.pixel(10, 10)) > 100);
    // A playing stream has passed the five steps that can fail with a text of their own, so its
    // stage is at least 6.
    QVERIFY(decoder->status().stage.load() >= 6);
    QVERIFY(!decoder->status().error.load());
    QVERIFY(stopAndWait(&thread, kWaitMs));
    QVERIFY(thread.isFinished());
    // The thread gives up its decoder when it ends, so the pointer taken before the start is not
    // used after this point.
    QVERIFY(!thread.decoder());
}

void tst_RtspThread::unansweredUrlShowsTheOpenFailureAndRetries()
{
    CClosingServer camera;
    QVERIFY(camera.listen(QHostAddress::LocalHost));
    CRtspThread thread(QStringLiteral("rtsp://127.0.0.1:%1/none").arg(camera.serverPort()));
    SStopGuard guard{&thread};
    CFFmpeg *decoder = thread.decoder();
    thread.start();
    OXT_TRY_VERIFY_WITH_TIMEOUT(decoder->status().error.load(), kWaitMs);
    // The server accepts the connection and drops it, so the failure belongs to the first step,
    // opening the stream.
    QCOMPARE(decoder->status().stage.load(), 1);
    QCOMPARE(decoder->statusText(), QStringLiteral("Unable to open the input stream\nor read the header"));
    // After each wait the decoder closes and tries again.
    OXT_TRY_VERIFY_WITH_TIMEOUT(camera.accepted >= 3, kWaitMs);
    QVERIFY(thread.isRunning());
    QVERIFY(stopAndWait(&thread, kWaitMs));
}

void tst_RtspThread::onlyRtspIsOpened()
{
    // An existing local file, this test's own source, stands in for a URL with another scheme; it
    // must fail at stage 1.
    const QString file = QFINDTESTDATA("tst_rtspthread.cpp");
    CRtspThread thread(QStringLiteral("file://") + file);
    SStopGuard guard{&thread};
    CFFmpeg *decoder = thread.decoder();
    thread.start();
    OXT_TRY_VERIFY_WITH_TIMEOUT(decoder->status().error.load(), kWaitMs);
    QCOMPARE(decoder->status().stage.load(), 1);
    QVERIFY(stopAndWait(&thread, kWaitMs));
}

void tst_RtspThread::lostStreamReopens()
{
    // The second server takes the first one's port: reserved, so that nothing
    // else takes it in between.
    const quint16 port = OXTTest::reservedPort();
    // On the heap, so that the case can end the server while the thread is still playing from it.
    auto *server = new CRtspTestServer;
    QVERIFY(server->start({QStringLiteral("cam")}, port));
    const QString url = server->url(QStringLiteral("cam"));
    CRtspThread thread(url);
    SStopGuard guard{&thread};
    CFFmpeg *decoder = thread.decoder();
    thread.start();
    OXT_TRY_VERIFY_WITH_TIMEOUT(hasImage(decoder), kWaitMs);

    delete server;
    OXT_TRY_VERIFY_WITH_TIMEOUT(!hasImage(decoder), kWaitMs);
    // Either text is right here: the thread may be trying again or sitting in its wait after a
    // failed try.
    QVERIFY(decoder->statusText().startsWith(QStringLiteral("Connecting...")) || decoder->status().error.load());

    CRtspTestServer again;
    QVERIFY(again.start({QStringLiteral("cam")}, port));
    // Twice the usual time, since the thread may first have to finish a failure wait before it
    // opens the stream again.
    OXT_TRY_VERIFY_WITH_TIMEOUT(hasImage(decoder), 2 * kWaitMs);
    QVERIFY(stopAndWait(&thread, kWaitMs));
}

void tst_RtspThread::stopDuringAFailureWaitEndsTheThread_data()
{
    QTest::addColumn<QString>("host");
    // Refused at once: the thread sits in its wait before the next try.
    QTest::newRow("closed port") << QStringLiteral("127.0.0.1:%1").arg(closedPort());
    // Never answered (or unreachable at once, as the network has it).
    QTest::newRow("unroutable address") << QStringLiteral("10.255.255.1:554");
}

// Replaces the short waits from init() with long ones, so a stop that merely sat out the wait
// would take up to 15 s and fail the limit of one second. The closed port row waits for the error
// first, to be sure that the failure has happened; the other row may be stopped while still
// connecting.
void tst_RtspThread::stopDuringAFailureWaitEndsTheThread()
{
    QFETCH(QString, host);
    // The program's own waits: 15 s after a failed step, 30 s after a failed decoder.
    CFFmpeg::setFailureWaits(15000, 30000);
    CRtspThread thread(QStringLiteral("rtsp://%1/none").arg(host));
    SStopGuard guard{&thread};
    thread.start();
    OXT_TRY_VERIFY_WITH_TIMEOUT(thread.decoder()->status().stage.load() >= 1, kWaitMs);
    if (QTest::currentDataTag() == QLatin1String("closed port"))
        OXT_TRY_VERIFY_WITH_TIMEOUT(thread.decoder()->status().error.load(), kWaitMs);
    QElapsedTimer stopping;
    stopping.start();
    thread.stopStream();
    // The stop ends the wait: the window that asked never waits for it.
    QVERIFY(thread.wait(OXTTest::hangBound(1000)));
    // wait() above has its own bound against a hang; the one-second promise is measured here.
    QVERIFY2(stopping.elapsed() < 1000, qPrintable(QString::number(stopping.elapsed())));
}

void tst_RtspThread::unstartedThreadOwnsItsDecoder()
{
    auto *thread = new CRtspThread(QStringLiteral("rtsp://127.0.0.1:1/x"));
    QVERIFY(thread->decoder());
    // The count starts at 0, not 1, and release() returns what is left: 2 retains, then 1, then 0.
    // Reaching 0 does not delete the thread, so the case deletes it itself.
    QCOMPARE(int(thread->referenceCount()), 0);
    thread->retain();
    thread->retain();
    QCOMPARE(int(thread->release()), 1);
    QCOMPARE(int(thread->release()), 0);
    delete thread;
}

QTEST_GUILESS_MAIN(tst_RtspThread)
#include "tst_rtspthread.moc"
