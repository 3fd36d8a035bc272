#include "eventwait.h"
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>

#include "hangbound.h"
#include "noticerelay.h"

using namespace OXTClient;

namespace {

constexpr int kWaitMs = OXTTest::kHangMs;

// What a posting thread does, step by step: a plain notice, or a GUID for a
// batch of a kind.
struct SStep
{
    int kind = -1; // -1: a plain notice
    int index = 0;
};

QUuid guidOf(int index)
{
    return QUuid(uint(index + 1), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

int indexOf(const QUuid &guid)
{
    return int(guid.data1) - 1;
}

// The steps of a table row: each of `count` steps is plain when
// index % plainEvery == 0, else a GUID of kind index % kinds.
QVector<SStep> stepsOf(int count, int kinds, int plainEvery)
{
    QVector<SStep> steps;
    for (int i = 0; i < count; ++i)
        steps.append({plainEvery > 0 && i % plainEvery == 0 ? -1 : i % kinds, i});
    return steps;
}

// The batches the steps make when all of them wait at once, counted by hand
// from the steps: a run of consecutive GUIDs of one kind, cut every `limit`.
int batchesOf(const QVector<SStep> &steps, int limit)
{
    int batches = 0;
    int run = 0;
    int kind = -2;
    for (const SStep &step : steps) {
        if (step.kind < 0) {
            kind = -2;
            run = 0;
            continue;
        }
        if (step.kind != kind || run == limit) {
            ++batches;
            run = 0;
            kind = step.kind;
        }
        ++run;
    }
    return batches;
}

// The notices of a relay as they run in the test's thread.
struct SLog
{
    QVector<int> order;
    int batches = 0;
    QVector<int> batchSizes;
};

void post(CNoticeRelay *relay, const QVector<SStep> &steps, SLog *log)
{
    for (const SStep &step : steps) {
        const int index = step.index;
        if (step.kind < 0) {
            relay->post([log, index] { log->order.append(index); });
            continue;
        }
        relay->postToBatch(step.kind, guidOf(index), [log](const QVector<QUuid> &guids) {
            ++log->batches;
            log->batchSizes.append(guids.size());
            for (const QUuid &guid : guids)
                log->order.append(indexOf(guid));
        });
    }
}

QVector<int> upTo(int count)
{
    QVector<int> expected;
    for (int i = 0; i < count; ++i)
        expected.append(i);
    return expected;
}

// Busy for a while in wall time, as a costly notice is.
void busyFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
    }
}

} // namespace

class tst_NoticeRelay : public QObject
{
    Q_OBJECT

private slots:
    void noticesWaitingTogetherRunInTheirOrderBatched_data();
    void noticesWaitingTogetherRunInTheirOrderBatched();
    void noticesPostedWhileOthersRunKeepTheirOrder();
    void aNoticeOfADestroyedRelayNeverRuns();
    void costlyNoticesLeaveTurnsBetweenThem();
    void aNoticeThatRunsAnEventLoopLetsTheNextRun();
    void aNoticeInTheRelaysOwnThreadRunsAtOnce();
};

void tst_NoticeRelay::noticesWaitingTogetherRunInTheirOrderBatched_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("kinds");
    QTest::addColumn<int>("plainEvery");

    QTest::newRow("one kind alone, past the limit") << 1000 << 1 << 0;
    QTest::newRow("one kind, a plain notice now and then") << 1000 << 1 << 97;
    QTest::newRow("two kinds in turn: no batch joins") << 400 << 2 << 0;
    QTest::newRow("plain notices alone") << 300 << 1 << 1;
}

// Posted from another thread while the test's thread is busy: when it
// delivers, every notice waits at once.
void tst_NoticeRelay::noticesWaitingTogetherRunInTheirOrderBatched()
{
    QFETCH(int, count);
    QFETCH(int, kinds);
    QFETCH(int, plainEvery);
    const QVector<SStep> steps = stepsOf(count, kinds, plainEvery);

    CNoticeRelay relay;
    SLog log;
    QThread *poster = QThread::create([&] { post(&relay, steps, &log); });
    poster->start();
    QVERIFY(poster->wait(kWaitMs));
    delete poster;
    QVERIFY(log.order.isEmpty());

    OXT_TRY_COMPARE_WITH_TIMEOUT(log.order.size(), count, kWaitMs);
    QCOMPARE(log.order, upTo(count));
    QCOMPARE(log.batches, batchesOf(steps, CNoticeRelay::BatchLimit));
    for (int size : qAsConst(log.batchSizes))
        QVERIFY(size <= CNoticeRelay::BatchLimit);
}

// The test's thread delivers while the other posts.
void tst_NoticeRelay::noticesPostedWhileOthersRunKeepTheirOrder()
{
    constexpr int kCount = 20000;
    const QVector<SStep> steps = stepsOf(kCount, 2, 13);
    CNoticeRelay relay;
    SLog log;
    QThread *poster = QThread::create([&] { post(&relay, steps, &log); });
    poster->start();
    OXT_TRY_COMPARE_WITH_TIMEOUT(log.order.size(), kCount, kWaitMs);
    QVERIFY(poster->wait(kWaitMs));
    delete poster;
    QCOMPARE(log.order, upTo(kCount));
}

void tst_NoticeRelay::aNoticeOfADestroyedRelayNeverRuns()
{
    auto ran = std::make_shared<std::atomic<int>>(0);
    auto *relay = new CNoticeRelay;
    QThread *poster = QThread::create([relay, ran] {
        relay->post([ran] { ++*ran; });
        relay->postToBatch(0, guidOf(1), [ran](const QVector<QUuid> &) { ++*ran; });
    });
    poster->start();
    QVERIFY(poster->wait(kWaitMs));
    delete poster;
    delete relay;

    // Everything posted to this thread before the marker has been delivered
    // once the marker runs.
    bool marked = false;
    QObject context;
    QMetaObject::invokeMethod(&context, [&marked] { marked = true; }, Qt::QueuedConnection);
    OXT_TRY_VERIFY_WITH_TIMEOUT(marked, kWaitMs);
    QCoreApplication::processEvents();
    QCOMPARE(ran->load(), 0);
}

// Each notice costs more than a delivery's slice: the event loop takes a
// turn after each, here a timer started before any of them ran.
void tst_NoticeRelay::costlyNoticesLeaveTurnsBetweenThem()
{
    constexpr int kCount = 5;
    CNoticeRelay relay;
    int ran = 0;
    QThread *poster = QThread::create([&] {
        for (int i = 0; i < kCount; ++i)
            relay.post([&ran] {
                busyFor(CNoticeRelay::SliceMs + 2);
                ++ran;
            });
    });
    poster->start();
    QVERIFY(poster->wait(kWaitMs));
    delete poster;

    int ranAtTheTimer = -1;
    QTimer::singleShot(0, &relay, [&] { ranAtTheTimer = ran; });
    OXT_TRY_COMPARE_WITH_TIMEOUT(ran, kCount, kWaitMs);
    QVERIFY2(ranAtTheTimer >= 0 && ranAtTheTimer < kCount, qPrintable(QString::number(ranAtTheTimer)));
}

// As with a modal dialog opened by a notice: the notices after it still run.
void tst_NoticeRelay::aNoticeThatRunsAnEventLoopLetsTheNextRun()
{
    CNoticeRelay relay;
    QEventLoop *nested = nullptr;
    bool secondRanInTheLoop = false;
    bool firstDone = false;
    QThread *poster = QThread::create([&] {
        relay.post([&] {
            QEventLoop loop;
            nested = &loop;
            QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
            loop.exec();
            nested = nullptr;
            firstDone = true;
        });
        relay.post([&] {
            secondRanInTheLoop = nested != nullptr;
            if (nested)
                nested->quit();
        });
    });
    poster->start();
    QVERIFY(poster->wait(kWaitMs));
    delete poster;
    OXT_TRY_VERIFY_WITH_TIMEOUT(firstDone, 2 * kWaitMs);
    QVERIFY(secondRanInTheLoop);
}

void tst_NoticeRelay::aNoticeInTheRelaysOwnThreadRunsAtOnce()
{
    CNoticeRelay relay;
    int ran = 0;
    relay.post([&ran] { ++ran; });
    QCOMPARE(ran, 1);
    QVector<QUuid> told;
    relay.postToBatch(0, guidOf(7), [&told](const QVector<QUuid> &guids) { told = guids; });
    QCOMPARE(told, QVector<QUuid>{guidOf(7)});
}

QTEST_GUILESS_MAIN(tst_NoticeRelay)
#include "tst_noticerelay.moc"
