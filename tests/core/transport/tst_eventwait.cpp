// The tests' wait for a condition: woken by the events that make it hold, by
// its tick for state that no event announces, and by its deadline; usable
// inside itself.

#include "eventwait.h"
#include "hangbound.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <thread>

using namespace OXTTest;

namespace {

// Answers each byte it reads with the same byte, in a thread of its own.
class CEchoThread : public QThread
{
public:
    ~CEchoThread() override
    {
        quit();
        wait();
    }
    quint16 port() const { return m_port; }
    bool startListening()
    {
        start();
        return OXTTest::waitFor([this]() { return m_port.load() != 0; }, kHangMs);
    }

protected:
    void run() override
    {
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost))
            return;
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&server]() {
            QTcpSocket *peer = server.nextPendingConnection();
            QObject::connect(peer, &QTcpSocket::readyRead, peer, [peer]() { peer->write(peer->readAll()); });
            QObject::connect(peer, &QTcpSocket::disconnected, peer, &QObject::deleteLater);
        });
        m_port = server.serverPort();
        exec();
    }

private:
    std::atomic<quint16> m_port{0};
};

} // namespace

class tst_EventWait : public QObject
{
    Q_OBJECT

private slots:
    void holdingPredicateProcessesNoEvents();
    void wakesOnSocketData();
    void seesAnotherThreadsFlagWithinItsTick();
    void endsAtItsDeadline_data();
    void endsAtItsDeadline();
    void deletesDeferredObjects();
    void waitsInsideAnotherWait();
    void tryMacrosWaitForTheirCondition();
};

// As with QTest::qWaitFor: nothing queued is delivered when there is nothing
// to wait for.
void tst_EventWait::holdingPredicateProcessesNoEvents()
{
    bool fired = false;
    QTimer::singleShot(0, this, [&fired]() { fired = true; });
    QVERIFY(OXTTest::waitFor([]() { return true; }, kHangMs));
    QVERIFY(!fired);
    QVERIFY(OXTTest::waitFor([&fired]() { return fired; }, kHangMs));
}

// Round trips through a peer in another thread, each waited for with a tick
// as long as the bound: only the socket's own events can end these waits in
// time.
void tst_EventWait::wakesOnSocketData()
{
    CEchoThread echo;
    QVERIFY(echo.startListening());
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, echo.port());
    QVERIFY(OXTTest::waitFor([&socket]() { return socket.state() == QAbstractSocket::ConnectedState; }, kHangMs,
                             kHangMs));
    QByteArray answers;
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&]() { answers += socket.readAll(); });
    const QByteArray asked = QByteArrayLiteral("0123456789abcdefghij");
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < asked.size(); ++i) {
        socket.write(asked.mid(i, 1));
        QVERIFY2(OXTTest::waitFor([&]() { return answers.size() == i + 1; }, kHangMs, kHangMs),
                 qPrintable(QStringLiteral("answer %1 of %2").arg(i + 1).arg(asked.size())));
    }
    QCOMPARE(answers, asked);
    QVERIFY2(clock.elapsed() < kHangMs, qPrintable(QString::number(clock.elapsed())));
    socket.disconnectFromHost();
}

// A plain flag that another thread sets announces nothing to this thread's
// event loop: the tick is what finds it.
void tst_EventWait::seesAnotherThreadsFlagWithinItsTick()
{
    std::atomic<bool> flag{false};
    std::atomic<bool> waiting{false};
    std::thread setter([&]() {
        while (!waiting.load())
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        flag = true;
    });
    waiting = true;
    const bool seen = OXTTest::waitFor([&flag]() { return flag.load(); }, kHangMs);
    setter.join();
    QVERIFY(seen);
}

void tst_EventWait::endsAtItsDeadline_data()
{
    QTest::addColumn<int>("tickMs");
    QTest::newRow("ticking") << kWaitTickMs;
    QTest::newRow("no tick before the deadline") << kHangMs;
}

// false at the deadline, not before it and not only at the next tick.
void tst_EventWait::endsAtItsDeadline()
{
    QFETCH(int, tickMs);
    constexpr int boundMs = 200;
    int looked = 0;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!OXTTest::waitFor(
        [&looked]() {
            ++looked;
            return false;
        },
        boundMs, tickMs));
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(elapsed >= boundMs, qPrintable(QString::number(elapsed)));
    QVERIFY2(elapsed < kHangMs, qPrintable(QString::number(elapsed)));
    QVERIFY(looked >= 2);
}

void tst_EventWait::deletesDeferredObjects()
{
    QPointer<QObject> object = new QObject;
    object->deleteLater();
    QVERIFY(OXTTest::waitFor([&object]() { return object.isNull(); }, kHangMs));
}

// A wait started from an event that another wait delivers: each ends on its
// own condition, the inner one first.
void tst_EventWait::waitsInsideAnotherWait()
{
    bool innerDone = false;
    bool innerHeld = false;
    bool outerDone = false;
    QStringList order;
    QTimer::singleShot(0, this, [&]() {
        QTimer::singleShot(10, this, [&]() { innerDone = true; });
        innerHeld = OXTTest::waitFor([&innerDone]() { return innerDone; }, kHangMs);
        order << QStringLiteral("inner");
        QTimer::singleShot(10, this, [&]() { outerDone = true; });
    });
    QVERIFY(OXTTest::waitFor([&outerDone]() { return outerDone; }, kHangMs));
    order << QStringLiteral("outer");
    QVERIFY(innerHeld);
    QCOMPARE(order, (QStringList{QStringLiteral("inner"), QStringLiteral("outer")}));
    // An inner wait that runs out leaves the outer one waiting on.
    bool late = false;
    bool innerGaveUp = false;
    QTimer::singleShot(0, this, [&]() {
        innerGaveUp = !OXTTest::waitFor([]() { return false; }, 50);
        QTimer::singleShot(10, this, [&late]() { late = true; });
    });
    QVERIFY(OXTTest::waitFor([&late]() { return late; }, kHangMs));
    QVERIFY(innerGaveUp);
}

void tst_EventWait::tryMacrosWaitForTheirCondition()
{
    int count = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&count]() { ++count; });
    ticker.start(1);
    OXT_TRY_VERIFY(count >= 3);
    OXT_TRY_VERIFY_WITH_TIMEOUT(count >= 6, kHangMs);
    OXT_TRY_VERIFY2_WITH_TIMEOUT(count >= 9, "nine ticks", kHangMs);
    ticker.stop();
    const int reached = count;
    OXT_TRY_COMPARE(count, reached);
    QTimer::singleShot(1, this, [&count]() { count = -1; });
    OXT_TRY_COMPARE_WITH_TIMEOUT(count, -1, kHangMs);
}

QTEST_GUILESS_MAIN(tst_EventWait)
#include "tst_eventwait.moc"
