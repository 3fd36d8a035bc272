/*
 * Tests a pool of SQLite connections through its public calls and its answer signal. A test hands
 * over requests marked with ids, waits in the event loop until CAnswers has collected the expected
 * number of answers, and then looks them up by id or by order of arrival. Checks on thread and
 * queue counts right after addSqlRequest run before the event loop turns, so they see what the
 * call itself did. init gives each test its own folder and pool, and cleanup deletes the pool
 * before the folder that holds its database.
 */
#include "eventwait.h"
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "hangbound.h"
#include "archive/dbconnectionpool.h"

using namespace OXTCore;

namespace {

// Collects the pool's answers; owns them.
class CAnswers : public QObject
{
public:
    explicit CAnswers(CDBConnectionPool *pool)
    {
        // With this collector as context, the lambda runs in the collector's thread and the
        // connection ends with the collector, so the list needs no lock and no answer reaches a
        // destroyed object.
        connect(pool, &CDBConnectionPool::signalSqlResponce, this,
                [this](CDBSqlResponce *responce) { list.append(responce); });
    }
    ~CAnswers() override { qDeleteAll(list); }
    CDBSqlResponce *byId(int id) const
    {
        for (CDBSqlResponce *responce : list) {
            if (responce->requestId == id)
                return responce;
        }
        return nullptr;
    }
    QList<CDBSqlResponce *> list;
};

// The values are bound in list order, one for each question mark. Byte arrays go through addBinary
// so that blobs are told apart from plain values.
CDBSqlRequest *request(int id, const QString &sql, const QVariantList &values = {})
{
    auto *r = new CDBSqlRequest(id, sql);
    for (const QVariant &value : values) {
        if (value.type() == QVariant::ByteArray)
            r->addBinary(value.toByteArray());
        else
            r->addValue(value);
    }
    return r;
}

// A statement that keeps a connection busy for a while.
const char kSlow[] = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 300000) "
                     "SELECT count(*) FROM c";

} // namespace

class tst_DbConnectionPool : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void answersSelectWithBoundValues();
    void secondRequestStartsSecondConnection();
    void maxCountOneQueuesOnOneConnection();
    void failingStatementAnswersFailure_data();
    void failingStatementAnswersFailure();
    void idleConnectionIsRetired();
    void changedTimeoutReachesLiveConnection();
    void retiredNamesAreNotReused();
    void destroyingPoolDropsQueuedRequests();
    void concurrentWritersDoNotLock();

private:
    CDBConnectionPool *newPool();

    QTemporaryDir *m_dir = nullptr;
    // A test may destroy the pool early, but must then set this to null, because cleanup deletes
    // it again.
    CDBConnectionPool *m_pool = nullptr;
};

void tst_DbConnectionPool::init()
{
    m_dir = new QTemporaryDir;
    m_pool = newPool();
}

void tst_DbConnectionPool::cleanup()
{
    delete m_pool;
    m_pool = nullptr;
    delete m_dir;
}

CDBConnectionPool *tst_DbConnectionPool::newPool()
{
    return new CDBConnectionPool(QStringLiteral("localhost"), QStringLiteral("QSQLITE"), m_dir->filePath("OXTDB"),
                                 QString(), QString());
}

void tst_DbConnectionPool::answersSelectWithBoundValues()
{
    CAnswers answers(m_pool);
    // One connection keeps the three statements in sequence; with more, the insert could run
    // before the table exists.
    m_pool->setMaxCount(1);
    m_pool->addSqlRequest(request(1, "CREATE TABLE T (A INTEGER, B BLOB)"));
    // The length is given because the first byte is zero: without it the constructor would stop
    // there and the blob would be empty. The 8 bytes are 00, 01, ff, a space and the four letters.
    const QByteArray blob("\x00\x01\xff blob", 8);
    m_pool->addSqlRequest(request(2, "INSERT INTO T (A, B) VALUES (?, ?)", {7, blob}));
    m_pool->addSqlRequest(request(3, "SELECT A, B FROM T WHERE A = ?", {7}));
    OXT_TRY_COMPARE_WITH_TIMEOUT(answers.list.size(), 3, OXTTest::kHangMs);
    CDBSqlResponce *select = answers.byId(3);
    QVERIFY(select && select->success);
    QCOMPARE(select->rows.size(), 1);
    QCOMPARE(select->rows.first().size(), 2);
    QCOMPARE(select->rows.first().at(0).toInt(), 7);
    QCOMPARE(select->rows.first().at(1).toByteArray(), blob);
    QVERIFY(answers.byId(1)->rows.isEmpty());
    QVERIFY(answers.byId(1)->errorText.isEmpty());
}

void tst_DbConnectionPool::secondRequestStartsSecondConnection()
{
    CAnswers answers(m_pool);
    m_pool->addSqlRequest(request(1, kSlow));
    m_pool->addSqlRequest(request(2, kSlow));
    // No answer has been awaited yet, so the first connection is still taken and the second
    // request must start another one.
    QCOMPARE(m_pool->threadNames(), (QStringList{"Connection0", "Connection1"}));
    OXT_TRY_COMPARE_WITH_TIMEOUT(answers.list.size(), 2, OXTTest::kHangMs);
    QVERIFY(answers.byId(1)->success);
    // The recursion starts at 1 and adds rows while x is below 300000, so the last row is 300000
    // and so is the count.
    QCOMPARE(answers.byId(2)->rows.first().first().toInt(), 300000);
}

void tst_DbConnectionPool::maxCountOneQueuesOnOneConnection()
{
    CAnswers answers(m_pool);
    m_pool->setMaxCount(1);
    m_pool->addSqlRequest(request(1, kSlow));
    m_pool->addSqlRequest(request(2, "SELECT 2"));
    QCOMPARE(m_pool->threadCount(), 1);
    // Both wait until the new connection exists.
    QCOMPARE(m_pool->queuedCount(), 2);
    OXT_TRY_COMPARE_WITH_TIMEOUT(answers.list.size(), 2, OXTTest::kHangMs);
    // Read by position, not by id, to check the order in which the answers came.
    QCOMPARE(answers.list.at(0)->requestId, 1);
    QCOMPARE(answers.list.at(1)->requestId, 2);
    QCOMPARE(m_pool->threadCount(), 1);
}

void tst_DbConnectionPool::failingStatementAnswersFailure_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("values");
    QTest::newRow("prepare fails") << "SELEKT nothing" << QVariantList();
    QTest::newRow("unknown table") << "SELECT * FROM T_NONE" << QVariantList();
    QTest::newRow("with bound value") << "INSERT INTO T_NONE VALUES (?)" << QVariantList{1};
}

void tst_DbConnectionPool::failingStatementAnswersFailure()
{
    QFETCH(QString, sql);
    QFETCH(QVariantList, values);
    CAnswers answers(m_pool);
    m_pool->addSqlRequest(request(9, sql, values));
    OXT_TRY_COMPARE_WITH_TIMEOUT(answers.list.size(), 1, OXTTest::kHangMs);
    QVERIFY(!answers.list.first()->success);
    QVERIFY(!answers.list.first()->errorText.isEmpty());
    QCOMPARE(answers.list.first()->execTime, qint64(0));
    // A failing connection stays and serves the next request.
    m_pool->addSqlRequest(request(10, "SELECT 1"));
    OXT_TRY_COMPARE_WITH_TIMEOUT(answers.list.size(), 2, OXTTest::kHangMs);
    QVERIFY(answers.byId(10)->success);
    QCOMPARE(m_pool->threadCount(), 1);
}

void tst_DbConnectionPool::idleConnectionIsRetired()
{
    CAnswers answers(m_pool);
    // Long enough that a loaded machine still sees the thread between the
    // answer and its retirement.
    m_pool->setUsingConnectionTimeout(1000);
    m_pool->addSqlRequest(request(1, "SELECT 1"));
    OXT_TRY_COMPARE_WITH_TIMEOUT(answers.list.size(), 1, OXTTest::kHangMs);
    QCOMPARE(m_pool->threadCount(), 1);
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_pool->threadCount(), 0, OXTTest::kHangMs);
}

void tst_DbConnectionPool::changedTimeoutReachesLiveConnection()
{
    CAnswers answers(m_pool);
    m_pool->setUsingConnectionTimeout(600000);
    m_pool->addSqlRequest(request(1, "SELECT 1"));
    OXT_TRY_COMPARE_WITH_TIMEOUT(answers.list.size(), 1, OXTTest::kHangMs);
    QTest::qWait(150);
    // The thread has to outlive the wait under the long timeout; otherwise its later end would say
    // nothing about the new value.
    QCOMPARE(m_pool->threadCount(), 1);
    // No request follows, so the new value has to reach a connection that is already idle.
    m_pool->setUsingConnectionTimeout(50);
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_pool->threadCount(), 0, OXTTest::kHangMs);
}

void tst_DbConnectionPool::retiredNamesAreNotReused()
{
    CAnswers answers(m_pool);
    m_pool->setUsingConnectionTimeout(50);
    m_pool->addSqlRequest(request(1, "SELECT 1"));
    OXT_TRY_COMPARE_WITH_TIMEOUT(answers.list.size(), 1, OXTTest::kHangMs);
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_pool->threadCount(), 0, OXTTest::kHangMs);
    m_pool->addSqlRequest(request(2, "SELECT 2"));
    // Numbering goes on after Connection0 has gone, although the pool was empty.
    QCOMPARE(m_pool->threadNames(), QStringList{"Connection1"});
    OXT_TRY_COMPARE_WITH_TIMEOUT(answers.list.size(), 2, OXTTest::kHangMs);
    QVERIFY(answers.byId(2)->success);
}

void tst_DbConnectionPool::destroyingPoolDropsQueuedRequests()
{
    CAnswers answers(m_pool);
    m_pool->setMaxCount(1);
    for (int id = 1; id <= 5; ++id)
        m_pool->addSqlRequest(request(id, kSlow));
    QCOMPARE(m_pool->queuedCount(), 5);
    delete m_pool;
    m_pool = nullptr;
    // Lets the event loop deliver whatever might still be under way; without it the list would be
    // empty for lack of delivery alone.
    QTest::qWait(50);
    QVERIFY(answers.list.isEmpty());
}

void tst_DbConnectionPool::concurrentWritersDoNotLock()
{
    CAnswers answers(m_pool);
    m_pool->setMaxCount(1);
    m_pool->addSqlRequest(request(1, "CREATE TABLE T (A INTEGER, B BLOB)"));
    // The table must exist before more connections are allowed, since inserts on several
    // connections run in no fixed order.
    OXT_TRY_COMPARE_WITH_TIMEOUT(answers.list.size(), 1, OXTTest::kHangMs);
    m_pool->setMaxCount(5);
    const int count = 300;
    const QByteArray blob(20000, 'x');
    for (int id = 2; id < 2 + count; ++id)
        m_pool->addSqlRequest(request(id, "INSERT INTO T (A, B) VALUES (?, ?)", {id, blob}));
    QCOMPARE(m_pool->threadCount(), 5);
    OXT_TRY_COMPARE_WITH_TIMEOUT(answers.list.size(), 1 + count, OXTTest::kHangMs);
    // One answer belongs to the table and 300 to the inserts. A writer refused by a locked
    // database would show up here with its error text.
    for (const CDBSqlResponce *responce : qAsConst(answers.list))
        QVERIFY2(responce->success, qPrintable(responce->errorText));
}

QTEST_GUILESS_MAIN(tst_DbConnectionPool)
#include "tst_dbconnectionpool.moc"
