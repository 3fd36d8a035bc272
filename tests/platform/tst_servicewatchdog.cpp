// The service's watchdog pings against real threads: it pings while every
// watched event loop turns and withholds the pings while one of them hangs.

#include "eventwait.h"
#include "hangbound.h"
#include "platform/servicewatchdog.h"

#include <QAbstractEventDispatcher>
#include <QSemaphore>
#include <QThread>
#include <QtTest>

using namespace OXTPlatform;

namespace {

// Every wait below is a multiple of this, so five intervals are 50 ms and ten are 100 ms.
constexpr int kIntervalMs = 10;

// A thread with a running event loop, quit and joined at the end.
struct SLoopThread
{
    SLoopThread()
    {
        thread.start();
        // The dispatcher is null until the new thread has set it up, and hang() needs it as its
        // target.
        while (!QAbstractEventDispatcher::instance(&thread))
            QThread::msleep(1);
    }
    ~SLoopThread()
    {
        // wait() has no time limit and quit() cannot end a loop blocked in gate.acquire(), so each
        // hang() needs its release() before this runs.
        thread.quit();
        thread.wait();
    }
    // Blocks the thread's event loop until release(); returns once it is blocked.
    void hang()
    {
        // The dispatcher lives in the started thread, so the queued call blocks that thread; the
        // QThread object itself belongs to the thread that created it.
        QMetaObject::invokeMethod(QAbstractEventDispatcher::instance(&thread),
                                  [this] {
                                      entered.release();
                                      gate.acquire();
                                  },
                                  Qt::QueuedConnection);
        entered.acquire();
    }
    void release() { gate.release(); }

    QThread thread;
    QSemaphore entered;
    QSemaphore gate;
};

} // namespace

class tst_ServiceWatchdog : public QObject
{
    Q_OBJECT

private slots:
    void pingsWhileEveryThreadTurns();
    void anUnwellThreadWithholdsThePings_data();
    void anUnwellThreadWithholdsThePings();
    void stopEndsThePings();
};

void tst_ServiceWatchdog::pingsWhileEveryThreadTurns()
{
    SLoopThread first;
    SLoopThread second;
    int pings = 0;
    // Declared after the threads and the counter its callbacks refer to, so it is destroyed before
    // them.
    CServiceWatchdog watchdog(kIntervalMs, [&pings] { ++pings; },
                              [&] { return QList<QThread *>{&first.thread, &second.thread}; });
    watchdog.start();
    OXT_TRY_VERIFY_WITH_TIMEOUT(pings >= 5, OXTTest::kHangMs);
}

void tst_ServiceWatchdog::anUnwellThreadWithholdsThePings_data()
{
    QTest::addColumn<bool>("hangs");
    QTest::newRow("its event loop hangs") << true;
    QTest::newRow("it has ended") << false;
}

void tst_ServiceWatchdog::anUnwellThreadWithholdsThePings()
{
    QFETCH(bool, hangs);
    SLoopThread healthy;
    SLoopThread unwell;
    int pings = 0;
    CServiceWatchdog watchdog(kIntervalMs, [&pings] { ++pings; },
                              [&] { return QList<QThread *>{&healthy.thread, &unwell.thread}; });
    watchdog.start();
    // Pings must be flowing first, or the silence checked later would prove nothing.
    OXT_TRY_VERIFY_WITH_TIMEOUT(pings >= 2, OXTTest::kHangMs);
    if (hangs) {
        unwell.hang();
    } else {
        unwell.thread.quit();
        QVERIFY(unwell.thread.wait(OXTTest::kHangMs));
    }
    QTest::qWait(5 * kIntervalMs);
    // A probe answered just before may still give one late ping.
    const int before = pings;
    // Ten intervals leave room for about ten pings, of which at most one may come.
    QTest::qWait(10 * kIntervalMs);
    QVERIFY2(pings <= before + 1, qPrintable(QStringLiteral("%1 pings while unwell").arg(pings - before)));
    if (hangs) {
        unwell.release();
        // With at most one late ping counted so far, reaching three takes at least two new ones
        // after the release.
        OXT_TRY_VERIFY_WITH_TIMEOUT(pings >= before + 3, OXTTest::kHangMs);
    }
}

void tst_ServiceWatchdog::stopEndsThePings()
{
    int pings = 0;
    // With no threads to watch, the pings must still come.
    CServiceWatchdog watchdog(kIntervalMs, [&pings] { ++pings; }, [] { return QList<QThread *>(); });
    watchdog.start();
    OXT_TRY_VERIFY_WITH_TIMEOUT(pings >= 2, OXTTest::kHangMs);
    watchdog.stop();
    // Unlike above, no late ping is tolerated: the count must stay exactly as it was when stop()
    // returned.
    const int before = pings;
    QTest::qWait(5 * kIntervalMs);
    QCOMPARE(pings, before);
}

QTEST_GUILESS_MAIN(tst_ServiceWatchdog)
#include "tst_servicewatchdog.moc"
