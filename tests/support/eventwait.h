#pragma once

// Waiting in a test's own thread for something to happen, woken by events.
//
// QTest::qWaitFor (and the QTRY_ macros, which loop over QTest::qWait) looks
// at its predicate, processes the events that are there, then sleeps 10 ms
// before it looks again. When the test's side of a conversation runs in the
// test's thread — its client sends a packet and waits for the answer before
// the next — every step of the conversation costs up to one such sleep.
// waitFor blocks in the event loop instead, so that an answer is taken as soon
// as it comes; a short timer still wakes it every few milliseconds, so a
// predicate on state no event announces (another thread's flag, a file, a
// process) is looked at as often as qWaitFor looks at it.

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QtTest/QTest>

namespace OXTTest {

// How often a wait looks at its predicate when no event wakes it.
constexpr int kWaitTickMs = 5;

// true once predicate() holds, false if it still does not hold at the end of
// timeoutMs; events of the calling thread are processed meanwhile, deferred
// deletes included. Like QTest::qWaitFor, it does not touch the event loop if
// the predicate holds already, and processes events at least once if not.
// tickMs: how often it looks when no event comes (kWaitTickMs but in its own
// test).
template <typename Predicate>
Q_REQUIRED_RESULT bool waitFor(Predicate predicate, int timeoutMs = 5000, int tickMs = kWaitTickMs)
{
    if (predicate())
        return true;
    // A thread without an event loop has nothing to wake it.
    if (!QAbstractEventDispatcher::instance())
        return QTest::qWaitFor(predicate, timeoutMs);

    // Both wake the blocking processEvents below: the tick for state that no
    // event announces, the end at the deadline (a negative bound has none, as
    // with qWaitFor). A single-shot timer is inactive once it has fired.
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.start(tickMs);
    QTimer end;
    end.setTimerType(Qt::PreciseTimer);
    end.setSingleShot(true);
    if (timeoutMs >= 0)
        end.start(timeoutMs);

    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (predicate())
            return true;
    } while (timeoutMs < 0 || end.isActive());
    return predicate();
}

} // namespace OXTTest

// QTRY_VERIFY / QTRY_COMPARE and their _WITH_TIMEOUT forms on top of waitFor:
// the same meaning and default bound (5 s), the same message on failure.
#define OXT_TRY_VERIFY_WITH_TIMEOUT(expr, timeout)                                   \
    do {                                                                             \
        (void)OXTTest::waitFor([&]() { return bool(expr); }, (timeout));             \
        QVERIFY(expr);                                                               \
    } while (false)

#define OXT_TRY_VERIFY(expr) OXT_TRY_VERIFY_WITH_TIMEOUT(expr, 5000)

#define OXT_TRY_VERIFY2_WITH_TIMEOUT(expr, message, timeout)                         \
    do {                                                                             \
        (void)OXTTest::waitFor([&]() { return bool(expr); }, (timeout));             \
        QVERIFY2(expr, message);                                                     \
    } while (false)

#define OXT_TRY_VERIFY2(expr, message) OXT_TRY_VERIFY2_WITH_TIMEOUT(expr, message, 5000)

#define OXT_TRY_COMPARE_WITH_TIMEOUT(actual, expected, timeout)                      \
    do {                                                                             \
        (void)OXTTest::waitFor([&]() { return (actual) == (expected); }, (timeout)); \
        QCOMPARE(actual, expected);                                                  \
    } while (false)

#define OXT_TRY_COMPARE(actual, expected) OXT_TRY_COMPARE_WITH_TIMEOUT(actual, expected, 5000)

// A wait in code that must carry on when it fails, such as the answer to a
// modal dialog, which must still close the dialog: a wait that ends without
// its condition fails the test at this line, with the message (made after
// the wait, so that it may tell what was seen), and the expression gives
// false. QVERIFY2 would return instead.
#define OXT_CHECK_WAIT(wait, message)                                                \
    [&]() -> bool {                                                                  \
        const bool oxtWaited = bool(wait);                                           \
        return QTest::qVerify(oxtWaited, #wait, (message), __FILE__, __LINE__);      \
    }()
