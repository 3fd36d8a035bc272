/*
 * Checks how the Oracle connection pool starts, limits, reuses and retires its worker threads,
 * with a recording database in place of a real server. init() installs the factory of a fresh
 * database before a test builds its pool, and cleanup() takes it away again. Requests go in
 * through send(), answers come back by signal through the event loop, and their ids collect in
 * m_answers. The tests therefore wait with a timeout for counts to be reached.
 */
#include "eventwait.h"
#include <QtTest>

#include <memory>

#include "hangbound.h"
#include "archive/oracleconnector.h"
#include "archive/oraclepool.h"
#include "archive/oraclerecordingconnector.h"

using namespace OXTCore;

class tst_OraclePool : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void connectionLimitFromConfiguration_data();
    void connectionLimitFromConfiguration();
    void firstRequestStartsFirstThread();
    void oneConnectionRunsEverythingInOrder();
    void parallelUpToMaxCount();
    void idleConnectionIsRetired();
    void timeoutReachesLiveConnections();
    void destroyingDropsQueuedRequests();

private:
    std::unique_ptr<CDBConnectionPoolOracle> makePool(quint16 countConnections);
    void send(CDBConnectionPoolOracle *pool, int count);

    // Has to outlive the pool of the running test, whose connectors come from its factory. The
    // pools are local to the test functions, so they are gone before init() replaces this object.
    std::unique_ptr<CDBOracleRecordingDatabase> m_database;
    QList<int> m_answers;
};

void tst_OraclePool::init()
{
    m_database = std::make_unique<CDBOracleRecordingDatabase>();
    m_answers.clear();
    setOracleConnectorFactory(m_database->factory());
}

void tst_OraclePool::cleanup()
{
    setOracleConnectorFactory({});
}

std::unique_ptr<CDBConnectionPoolOracle> tst_OraclePool::makePool(quint16 countConnections)
{
    auto pool = std::make_unique<CDBConnectionPoolOracle>(QStringLiteral("h"), QStringLiteral("QOCI"),
                                                          QStringLiteral("XE"), QStringLiteral("u"),
                                                          QStringLiteral("p"), countConnections);
    connect(pool.get(), &CDBConnectionPoolOracle::signalSqlResponceOracle, this, [this](CDBSqlResponce *answer) {
        // The handler owns the answer: it keeps the id and deletes the object.
        m_answers.append(answer->requestId);
        delete answer;
    });
    return pool;
}

void tst_OraclePool::send(CDBConnectionPoolOracle *pool, int count)
{
    // Ids go on from the answers received so far: after one answer the next request gets id 2.
    // Sending again while answers are outstanding would repeat ids.
    for (int i = 0; i < count; ++i)
        pool->addSqlRequest(new CDBSqlRequest(m_answers.size() + i + 1, QStringLiteral("INSERT INTO X")));
}

void tst_OraclePool::connectionLimitFromConfiguration_data()
{
    QTest::addColumn<int>("countConnections");
    QTest::addColumn<int>("maxCount");
    // 0 selects the default of 10. The limit is kept in 8 bits, so 300 becomes 300 - 256 = 44, and
    // 256 becomes 0 and hence 10 as well.
    QTest::newRow("0") << 0 << 10;
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("300") << 300 << 44;
    QTest::newRow("256") << 256 << 10;
}

void tst_OraclePool::connectionLimitFromConfiguration()
{
    QFETCH(int, countConnections);
    QFETCH(int, maxCount);
    auto pool = makePool(quint16(countConnections));
    QCOMPARE(int(pool->maxCount()), maxCount);
    // Unlike in the constructor, 0 does not mean the default here but is raised to 1.
    pool->setMaxCount(0);
    QCOMPARE(int(pool->maxCount()), 1);
}

void tst_OraclePool::firstRequestStartsFirstThread()
{
    auto pool = makePool(0);
    pool->addSqlRequest(new CDBSqlRequest(1, QStringLiteral("SELECT * FROM KVT_CHANNELS")));
    QCOMPARE(pool->threadNames(), QStringList({"ConnectionOracle0"}));
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_answers, QList<int>({1}), OXTTest::kHangMs);
    QCOMPARE(m_database->connectionNames(), QStringList({"ConnectionOracle0"}));
    QVERIFY(pool->isIdle());
}

void tst_OraclePool::oneConnectionRunsEverythingInOrder()
{
    auto pool = makePool(1);
    send(pool.get(), 5);
    QCOMPARE(pool->threadCount(), 1);
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_answers.size(), 5, OXTTest::kHangMs);
    QCOMPARE(m_answers, QList<int>({1, 2, 3, 4, 5}));
    QCOMPARE(m_database->connectionNames(), QStringList({"ConnectionOracle0"}));
}

void tst_OraclePool::parallelUpToMaxCount()
{
    auto pool = makePool(0);
    m_database->hold();
    send(pool.get(), 15);
    QCOMPARE(pool->threadCount(), 10);
    QCOMPARE(pool->queuedCount(), 15);   // the new threads take theirs once they report
    // Ten threads take one request each, which leaves 15 - 10 = 5 while the database is held.
    OXT_TRY_COMPARE_WITH_TIMEOUT(pool->queuedCount(), 5, OXTTest::kHangMs);
    m_database->release();
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_answers.size(), 15, OXTTest::kHangMs);
    QCOMPARE(pool->threadCount(), 10);
    QVERIFY(pool->isIdle());
}

void tst_OraclePool::idleConnectionIsRetired()
{
    auto pool = makePool(0);
    pool->setUsingConnectionTimeout(50);
    send(pool.get(), 1);
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_answers.size(), 1, OXTTest::kHangMs);
    OXT_TRY_COMPARE_WITH_TIMEOUT(pool->threadCount(), 0, OXTTest::kHangMs);
    send(pool.get(), 1);
    // A name is never given twice, so no registration is shared.
    QCOMPARE(pool->threadNames(), QStringList({"ConnectionOracle1"}));
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_answers.size(), 2, OXTTest::kHangMs);
}

void tst_OraclePool::timeoutReachesLiveConnections()
{
    auto pool = makePool(0);
    send(pool.get(), 1);
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_answers.size(), 1, OXTTest::kHangMs);
    // The connection survives this pause under the default timeout, so its end further down comes
    // from the new value reaching a connection that already exists.
    QTest::qWait(100);
    QCOMPARE(pool->threadCount(), 1);
    pool->setUsingConnectionTimeout(30);
    QCOMPARE(pool->usingTimeout(), 30u);
    OXT_TRY_COMPARE_WITH_TIMEOUT(pool->threadCount(), 0, OXTTest::kHangMs);
}

void tst_OraclePool::destroyingDropsQueuedRequests()
{
    auto pool = makePool(1);
    m_database->hold();
    send(pool.get(), 3);
    // The single connection has taken one of the three requests; two still wait in the queue.
    OXT_TRY_COMPARE_WITH_TIMEOUT(pool->queuedCount(), 2, OXTTest::kHangMs);
    m_database->release();
    pool.reset();
    // Gives an answer still under way the chance to arrive, so that the empty list below means
    // something.
    QCoreApplication::processEvents();
    QVERIFY(m_database->statements().size() <= 1);
    QVERIFY(m_answers.isEmpty());
}

// The class with Q_OBJECT is defined in this .cpp, so the moc output has to be included after it.
QTEST_GUILESS_MAIN(tst_OraclePool)
#include "tst_oraclepool.moc"
