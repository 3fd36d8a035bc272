// A bound that several conversations share: a holder that asks for more
// than is left gets what is left and no more, and holders raising their
// shares from several threads at once never hold more than the bound
// together.

#include "transport/receivebudget.h"

#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <vector>

using namespace OXTCore;

class tst_ReceiveBudget : public QObject
{
    Q_OBJECT

private slots:
    void raiseTakesWhatIsLeft_data();
    void raiseTakesWhatIsLeft();
    void sharesFromManyThreadsStayWithinTheBound();
};

void tst_ReceiveBudget::raiseTakesWhatIsLeft_data()
{
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<qint64>("others");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("wanted");
    QTest::addColumn<qint64>("share");
    QTest::addColumn<qint64>("heldAfter");
    // Bound 100, others holding 30, this holder 10: 60 are left for it.
    QTest::newRow("room for all") << qint64(100) << qint64(30) << qint64(10) << qint64(50) << qint64(50) << qint64(80);
    QTest::newRow("exactly what is left") << qint64(100) << qint64(30) << qint64(10) << qint64(70) << qint64(70)
                                          << qint64(100);
    QTest::newRow("more than is left") << qint64(100) << qint64(30) << qint64(10) << qint64(200) << qint64(70)
                                       << qint64(100);
    QTest::newRow("nothing left") << qint64(100) << qint64(90) << qint64(10) << qint64(20) << qint64(10)
                                  << qint64(100);
    QTest::newRow("a smaller share") << qint64(100) << qint64(90) << qint64(10) << qint64(4) << qint64(4)
                                     << qint64(94);
}

void tst_ReceiveBudget::raiseTakesWhatIsLeft()
{
    QFETCH(qint64, limit);
    QFETCH(qint64, others);
    QFETCH(qint64, from);
    QFETCH(qint64, wanted);
    QFETCH(qint64, share);
    QFETCH(qint64, heldAfter);
    CReceiveBudget budget(limit);
    QVERIFY(budget.change(0, others));
    QVERIFY(budget.change(0, from));
    QCOMPARE(budget.raise(from, wanted), share);
    QCOMPARE(budget.held(), heldAfter);
}

// Eight holders in threads of their own raise their shares a byte at a
// time and give them back: at no moment do the shares pass the bound, and
// all are back at 0 in the end.
void tst_ReceiveBudget::sharesFromManyThreadsStayWithinTheBound()
{
    constexpr qint64 kLimit = 1000;
    constexpr int kHolders = 8;
    constexpr int kRounds = 20000;
    CReceiveBudget budget(kLimit);
    std::atomic<qint64> most{0};
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < kHolders; ++i) {
        threads.emplace_back(QThread::create([&budget, &most, i] {
            qint64 share = 0;
            for (int round = 0; round < kRounds; ++round) {
                share = (round + i) % 3 == 0 ? budget.raise(share, 0) : budget.raise(share, share + 1 + round % 300);
                qint64 seen = most.load();
                const qint64 held = budget.held();
                while (held > seen && !most.compare_exchange_weak(seen, held)) {
                }
            }
            budget.raise(share, 0);
        }));
        threads.back()->start();
    }
    for (auto &thread : threads)
        QVERIFY(thread->wait(60000));
    QVERIFY2(most.load() <= kLimit, qPrintable(QString::number(most.load())));
    QVERIFY(most.load() > kLimit / 2);
    QCOMPARE(budget.held(), qint64(0));
}

QTEST_GUILESS_MAIN(tst_ReceiveBudget)
#include "tst_receivebudget.moc"
