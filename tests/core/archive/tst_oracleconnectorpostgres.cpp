// The real Oracle connector against a real database server: a private
// PostgreSQL server with the central database's stand-in schema, reached
// through Qt's PostgreSQL driver. What a recorder cannot show: the named
// binds and their types as the server stores them, the ids the procedures
// answer, batches that leave all their rows or none, and a server that goes
// away and comes back.

#include "eventwait.h"
#include "hangbound.h"
#include <QFile>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <memory>

#include "archive/oracleconfig.h"
#include "archive/oracleconnector.h"
#include "archive/oraclepool.h"
#include "oraclestandin.h"

using namespace OXTCore;
using namespace OXTTest;

namespace {

// The placeholder names tie this text to channelRequest(), which adds one bind for each of them
// under the same spelling. A name changed in one place must be changed in the other. The last
// placeholder receives the id the procedure answers.
const QString ChannelCall = QStringLiteral("CALL CHANNEL(:code_, :num_, :name_, :symbol_, :measure_, :id_channel)");
const QString ListcodeCall = QStringLiteral(
    "CALL ADDINTOLISTCODE(:deviceSerialNumber_, :channelId_, :pdt_, :brig_, :work_, :field_, :well_, :cluster_, "
    ":idListcode)");
// Takes three binds for a row of four columns, since the sequence supplies the row's own id. The
// package call below takes the same three names, which lets valueBatch() serve both texts.
const QString ValueInsert = QStringLiteral(
    "INSERT INTO CHANNELS_VALUES VALUES(CHANNELS_VALUES_SEQ.NEXTVAL, :listcode_id, :date_time, :val)");
const QString ValuePackage = QStringLiteral("BEGIN PACK_DATA.ADD_VALUES_FROM_OXT3(:listcode_id, :date_time, :val); END;");
// Here :parameter3 stands last, after :devType, while eventBatch() binds it fifth. The binds are
// matched by name, so one list of binds fits this text and the package call.
const QString EventInsert = QStringLiteral(
    "INSERT INTO EVENTS VALUES(EVENTS_SEQ.NEXTVAL, :listcode_id, :type, :parameter1, :parameter2, :pdt, :devType, "
    ":parameter3)");
const QString EventPackage = QStringLiteral(
    "BEGIN PACK_DATA.ADD_EVENTS_FROM_OXT3(:listcode_id, :type, :parameter1, :parameter2, :parameter3, :pdt, "
    ":devType); END;");

// The 250 ms are there to show that fractions of a second survive the way into the database. The
// rows of valueBatch() and eventBatch() are counted from this moment.
const QDateTime Time(QDate(2024, 3, 5), QTime(10, 20, 30, 250));

// Yields "pg" and 12 hex digits of a fresh UUID, the Id128 form having no braces or dashes. It
// names connections, and it makes the wrong password of one test a text that no other log line
// contains.
QString uniqueName()
{
    return QStringLiteral("pg") + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// Parameter type 1 marks an input. For a batch the value is a QVariantList with one entry per row,
// otherwise a single value.
void bindIn(CDBSqlRequest &request, const char *name, const QVariant &value)
{
    request.bindValues.append(new CDBSqlBindValue(1, value, QString::fromLatin1(name)));
}

// Parameter type 2 marks an output, and the int 0 gives the bind a type before the call. The tests
// read the answer from the rows that performQuery() fills, through idOf(), and not from this bind.
void bindOut(CDBSqlRequest &request, const char *name)
{
    request.bindValues.append(new CDBSqlBindValue(2, QVariant(int(0)), QString::fromLatin1(name)));
}

// The tests pass the result to performQuery() with get() on a temporary, so the request lives
// until that full expression ends and is deleted right after it. Keep the unique_ptr in a variable
// if the request is needed for longer.
std::unique_ptr<CDBSqlRequest> channelRequest(int code, int number, const QString &name, const QString &measure)
{
    auto request = std::make_unique<CDBSqlRequest>(1, ChannelCall);
    bindIn(*request, ":code_", code);
    bindIn(*request, ":num_", number);
    bindIn(*request, ":name_", name);
    bindIn(*request, ":symbol_", QStringLiteral("_"));
    bindIn(*request, ":measure_", measure);
    bindOut(*request, ":id_channel");
    return request;
}

std::unique_ptr<CDBSqlRequest> listcodeRequest(quint64 channelId, const QString &well)
{
    auto request = std::make_unique<CDBSqlRequest>(2, ListcodeCall);
    bindIn(*request, ":deviceSerialNumber_", QStringLiteral("1234005600070e00"));
    bindIn(*request, ":channelId_", QVariant(channelId));
    bindIn(*request, ":pdt_", QStringLiteral("05.03.2024"));
    // 4000000000 is above 2147483647, the largest signed 32-bit number, so a bind narrowed to a
    // signed int on its way would be noticed when bindsArriveWithTheirTypes() reads it back.
    bindIn(*request, ":brig_", QVariant(quint32(4000000000u)));
    bindIn(*request, ":work_", QVariant(quint32(3)));
    bindIn(*request, ":field_", QStringLiteral("Поле"));
    bindIn(*request, ":well_", well);
    bindIn(*request, ":cluster_", QStringLiteral("_"));
    bindOut(*request, ":idListcode");
    return request;
}

// Builds a batch by columns: entry k of the three lists makes row k, so the lists must have equal
// lengths. The number of list codes given sets the number of rows.
std::unique_ptr<CDBSqlRequest> valueBatch(const QString &sql, const QVariantList &listcodes)
{
    auto request = std::make_unique<CDBSqlRequest>(3, sql);
    request->batch = true;
    QVariantList times;
    QVariantList values;
    for (int k = 0; k < listcodes.size(); ++k) {
        times.append(Time.addMSecs(k * 1500));
        // Three rows get 1234.5678, -2.5 and 1236.5678, at 0, 1500 and 3000 ms after Time. The
        // negative one in the middle checks the sign, and the different values show whether rows
        // were mixed up.
        values.append(k == 1 ? -2.5 : 1234.5678 + k);
    }
    bindIn(*request, ":listcode_id", listcodes);
    bindIn(*request, ":date_time", times);
    bindIn(*request, ":val", values);
    return request;
}

// Bound in the package's order, which is not the table's.
std::unique_ptr<CDBSqlRequest> eventBatch(const QString &sql, quint64 listcode)
{
    auto request = std::make_unique<CDBSqlRequest>(4, sql);
    request->batch = true;
    // The second event has list code 0, that is, none. The events table takes such a row, whereas
    // a value that refers to an unknown list code is refused, as failingBatchLeavesNoRow() shows.
    bindIn(*request, ":listcode_id", QVariantList{QVariant(listcode), QVariant(quint64(0))});
    bindIn(*request, ":type", QVariantList{23, 170});
    bindIn(*request, ":parameter1", QVariantList{11.0, 1.0});
    bindIn(*request, ":parameter2", QVariantList{2.91, 0.0});
    bindIn(*request, ":parameter3", QVariantList{0.5, 0.0});
    bindIn(*request, ":pdt", QVariantList{Time, Time.addSecs(1)});
    bindIn(*request, ":devType", QVariantList{14, 7});
    return request;
}

// Reads the first column of the last row, where a procedure's answer stands. No rows, an empty row
// or a value that is no number all give 0, so callers take 0 as "no id".
quint64 idOf(const TOracleRows &rows)
{
    return rows.isEmpty() || rows.last().isEmpty() ? 0 : rows.last().first().toULongLong();
}

} // namespace

// Runs the connector against one server shared by the whole class. initTestCase() starts it,
// init() puts schema, configuration and dump file back before each test, and the tests make their
// own connectors.
class tst_OracleConnectorPostgres : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void channelTableReadsAsTheExportExpects();
    void proceduresAnswerTheirIds();
    void bindsArriveWithTheirTypes();
    void batchesStoreEveryRow_data();
    void batchesStoreEveryRow();
    void failingBatchLeavesNoRow();
    void missingProcedureIsLoggedAndAnswered();
    void wrongPasswordIsLoggedWithoutIt();
    void restartedServerIsReachedAgain();
    void requestWaitsInItsConnectionWhileServerIsAway();

private:
    // An empty password means the server's own one, so that only the test of a refused login has
    // to pass something.
    std::unique_ptr<CDBConnectorOracle> connector(const QString &password = QString());
    // A channel and a list code of it; the list code's id.
    quint64 listcode();
    bool configure(int vng);
    QString dumpText() const;

    // Declared before m_db and therefore destroyed after it: the folder given to startWithFolder()
    // outlives the object that runs the server in it.
    QTemporaryDir m_dir;
    COracleStandIn m_db;
};

// A machine without a usable PostgreSQL skips the class, because QSKIP in initTestCase() skips
// every test function. A server that is there but does not start is a failure instead.
void tst_OracleConnectorPostgres::initTestCase()
{
    const QString reason = COracleStandIn::unavailableReason();
    if (!reason.isEmpty())
        QSKIP(qPrintable(reason));
    QVERIFY2(m_db.startWithFolder(m_dir.path()), qPrintable(m_db.error()));
}

// A test that stops the server may fail before it starts it again, hence the check whether it
// runs. The fresh schema makes the ids predictable (101 for the first channel, 5001 for the first
// list code), and configure(1) undoes the vng 0 of a batch test.
void tst_OracleConnectorPostgres::init()
{
    QVERIFY2(m_db.server().isRunning() || m_db.server().start(), qPrintable(m_db.error()));
    QVERIFY2(m_db.resetSchema(), qPrintable(m_db.error()));
    QVERIFY(configure(1));
    // The result is ignored on purpose: most tests leave no dump, and then there is nothing to
    // remove. Without this an old dump would fail the tests that expect an empty dumpText().
    QFile::remove(m_dir.filePath(QStringLiteral("Insert.txt")));
}

void tst_OracleConnectorPostgres::cleanupTestCase()
{
    COXTConfigOracle::setFolder(QString());
}

// Rewrites the configuration in m_dir, with the dump path pointing there too, which is where
// dumpText() looks. The batch test calls this before it makes its connector.
bool tst_OracleConnectorPostgres::configure(int vng)
{
    return COracleStandIn::writeConfiguration(
        m_dir.path(), m_db.configuration({{QStringLiteral("vng"), vng}, {QStringLiteral("path"), m_dir.path()}}));
}

// The host is the folder of the server's Unix socket. Every connector gets a connection name of
// its own, because Qt keeps its database connections by name and a second one under the same name
// would replace the first.
std::unique_ptr<CDBConnectorOracle> tst_OracleConnectorPostgres::connector(const QString &password)
{
    CPostgresServer &server = m_db.server();
    return std::make_unique<CDBConnectorOracle>(server.socketFolder(), QStringLiteral("QPSQL"), server.databaseName(),
                                                server.userName(), password.isEmpty() ? server.password() : password,
                                                uniqueName());
}

// Answers 0 when either call fails. A helper with a return value cannot use QVERIFY, which returns
// without one, so the callers check the id themselves. The channel is code 1, number 0, and the
// connector is gone when the function returns.
quint64 tst_OracleConnectorPostgres::listcode()
{
    auto db = connector();
    TOracleRows rows;
    if (!db->performQuery(channelRequest(1, 0, QStringLiteral("Вес"), QStringLiteral("т")).get(), rows))
        return 0;
    const quint64 channel = idOf(rows);
    // Without this the channel's id could be read as the list code's, should the second call
    // succeed but add no row.
    rows.clear();
    return db->performQuery(listcodeRequest(channel, QStringLiteral("W1")).get(), rows) ? idOf(rows) : 0;
}

// A missing file reads as an empty text, so isEmpty() in the tests means that nothing was dumped.
QString tst_OracleConnectorPostgres::dumpText() const
{
    QFile file(m_dir.filePath(QStringLiteral("Insert.txt")));
    return file.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(file.readAll()) : QString();
}

// Six columns per channel: id, code, number, name, symbol, measure.
void tst_OracleConnectorPostgres::channelTableReadsAsTheExportExpects()
{
    QVERIFY(m_db.server().exec(QStringLiteral(
        "INSERT INTO kvt_channels VALUES (7, 3, 2, 'Давление', '_', 'МПа'), (8, 7, 0, 'Вес', 'W', 'т')")));
    auto db = connector();
    CDBSqlRequest request(1, QStringLiteral("SELECT * FROM KVT_CHANNELS"));
    TOracleRows rows;
    QVERIFY2(db->performQuery(&request, rows), qPrintable(db->lastError()));
    QCOMPARE(rows.size(), 2);
    // The SELECT has no ORDER BY and the server may answer in any order, so the rows are put in
    // order of their id, 7 before 8, before they are compared by position.
    std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first().toInt() < b.first().toInt(); });
    QCOMPARE(rows.at(0).size(), 6);
    QCOMPARE(rows.at(0).at(0).toULongLong(), 7ull);
    QCOMPARE(rows.at(0).at(1).toInt(), 3);
    QCOMPARE(rows.at(0).at(2).toInt(), 2);
    QCOMPARE(rows.at(0).at(3).toString(), QStringLiteral("Давление"));
    QCOMPARE(rows.at(1).at(5).toString(), QStringLiteral("т"));
}

// The output value comes back as the last row, whatever the driver does
// with output binds; an equal list code keeps its id, a channel its own.
void tst_OracleConnectorPostgres::proceduresAnswerTheirIds()
{
    auto db = connector();
    TOracleRows rows;
    QVERIFY2(db->performQuery(channelRequest(3, 2, QStringLiteral("Давление"), QStringLiteral("МПа")).get(), rows),
             qPrintable(db->lastError()));
    QCOMPARE(rows.size(), 1);
    const quint64 pressure = idOf(rows);
    QCOMPARE(pressure, 101ull);   // the stand-in's channel sequence starts at 101
    rows.clear();
    QVERIFY(db->performQuery(channelRequest(7, 0, QStringLiteral("Вес"), QStringLiteral("т")).get(), rows));
    QCOMPARE(idOf(rows), 102ull);
    rows.clear();
    // The same code and number as the first call: the answer must be 101 again and not 103.
    QVERIFY(db->performQuery(channelRequest(3, 2, QStringLiteral("Давление"), QStringLiteral("МПа")).get(), rows));
    QCOMPARE(idOf(rows), pressure);

    rows.clear();
    QVERIFY2(db->performQuery(listcodeRequest(pressure, QStringLiteral("W1")).get(), rows), qPrintable(db->lastError()));
    QCOMPARE(rows.size(), 1);
    const quint64 first = idOf(rows);
    QCOMPARE(first, 5001ull);
    rows.clear();
    QVERIFY(db->performQuery(listcodeRequest(pressure, QStringLiteral("W1")).get(), rows));
    QCOMPARE(idOf(rows), first);
    rows.clear();
    QVERIFY(db->performQuery(listcodeRequest(pressure, QStringLiteral("W2")).get(), rows));
    QCOMPARE(idOf(rows), 5002ull);
    // Three calls, two rows: W1 was asked for twice and stored once, W2 added the second row.
    QCOMPARE(m_db.count(QStringLiteral("listcodes")), 2);
}

// Sends the procedures' binds through the connector but reads the tables through the server
// helper, so what is compared is what was stored. The text "05.03.2024" must arrive as 5 March and
// not 3 May, and the Cyrillic names must come back unchanged.
void tst_OracleConnectorPostgres::bindsArriveWithTheirTypes()
{
    QVERIFY(listcode() != 0);
    QCOMPARE(m_db.channelRows(), QStringList{QStringLiteral("1.0|Вес|_|т")});
    const QVector<QVariantList> rows = m_db.server().rows(QStringLiteral(
        "SELECT device_serial_number, to_char(pdt, 'YYYY-MM-DD'), brig, work, field, well, cluster FROM listcodes"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().at(0).toString(), QStringLiteral("1234005600070e00"));
    QCOMPARE(rows.first().at(1).toString(), QStringLiteral("2024-03-05"));
    QCOMPARE(rows.first().at(2).toULongLong(), 4000000000ull);
    QCOMPARE(rows.first().at(3).toInt(), 3);
    QCOMPARE(rows.first().at(4).toString(), QStringLiteral("Поле"));
    QCOMPARE(rows.first().at(5).toString(), QStringLiteral("W1"));
    QCOMPARE(rows.first().at(6).toString(), QStringLiteral("_"));
}

// The request texts and the vng setting have to agree, so they are paired here: vng 1 with the
// plain inserts, vng 0 with the package calls. Both rows expect the same stored tables.
void tst_OracleConnectorPostgres::batchesStoreEveryRow_data()
{
    QTest::addColumn<int>("vng");
    QTest::addColumn<QString>("values");
    QTest::addColumn<QString>("events");
    QTest::newRow("plain inserts, row-wise") << 1 << ValueInsert << EventInsert;
    QTest::newRow("package, column-wise") << 0 << ValuePackage << EventPackage;
}

void tst_OracleConnectorPostgres::batchesStoreEveryRow()
{
    QFETCH(int, vng);
    QFETCH(QString, values);
    QFETCH(QString, events);
    const quint64 id = listcode();
    QVERIFY(id != 0);
    // Comes after listcode(), which still ran under the vng 1 of init(), and before the connector
    // whose batches are tested.
    QVERIFY(configure(vng));
    auto db = connector();
    TOracleRows rows;
    QVERIFY2(db->performQuery(valueBatch(values, {QVariant(id), QVariant(id), QVariant(id)}).get(), rows),
             qPrintable(db->lastError()));
    QVERIFY2(db->performQuery(eventBatch(events, id).get(), rows), qPrintable(db->lastError()));
    // The parts are serial number, channel code and number, date, brigade, work, field, cluster
    // and well. The cluster "_" stands before the well W1, the other way round than in the
    // procedure's binds.
    const QString listcodePart = QStringLiteral("1234005600070e00|1.0|05.03.2024|4000000000|3|Поле|_|W1");
    QCOMPARE(m_db.valueRows(), QStringList({listcodePart + QStringLiteral("|2024-03-05 10:20:30.250|1234.567800"),
                                            listcodePart + QStringLiteral("|2024-03-05 10:20:31.750|-2.500000"),
                                            listcodePart + QStringLiteral("|2024-03-05 10:20:33.250|1236.567800")}));
    // The event without a list code shows a bare 0 in place of the list code's parts. It is
    // expected first although it was sent second and is one second later.
    QCOMPARE(m_db.eventRows(),
             QStringList({QStringLiteral("0|170|1.000000|0.000000|0.000000|2024-03-05 10:20:31.250|7"),
                          listcodePart + QStringLiteral("|23|11.000000|2.910000|0.500000|2024-03-05 10:20:30.250|14")}));
}

// The second row refers to no list code: the server refuses it, and the
// first row does not stay behind either.
void tst_OracleConnectorPostgres::failingBatchLeavesNoRow()
{
    const quint64 id = listcode();
    QVERIFY(id != 0);
    // A list code no other test refuses, so that the log line is this one's.
    const quint64 missing = 1000000 + QRandomGenerator::global()->bounded(1000000000u);
    auto db = connector();
    TOracleRows rows;
    const COracleLogTail log;
    QVERIFY(!db->performQuery(valueBatch(ValueInsert, {QVariant(id), QVariant(missing)}).get(), rows));
    // The server was reached and refused the rows, so this counts as a failed request and not as
    // an absent database. That difference decides here that the rows are dumped.
    QVERIFY(!db->databaseUnreachable());
    QVERIFY(db->lastError().contains(QStringLiteral("listcode")));
    QCOMPARE(m_db.count(QStringLiteral("channels_values")), 0);
    QCOMPARE(log.lines({QStringLiteral(" performQuery()-query.execBatch(): "), QString::number(missing)}).size(), 1);
    // Both rows are dumped, the good one included, since neither was stored. The dumped text names
    // CHANNELS_VALUES1, not the table of ValueInsert.
    QCOMPARE(dumpText().count(QStringLiteral("INSERT INTO CHANNELS_VALUES1 VALUES(CHANNELS_VALUES_SEQ.NEXTVAL, ")), 2);
}

void tst_OracleConnectorPostgres::missingProcedureIsLoggedAndAnswered()
{
    // The change lasts until the next init(), which resets the schema.
    QVERIFY(m_db.server().exec(QStringLiteral("DROP FUNCTION addintolistcode")));
    auto db = connector();
    TOracleRows rows;
    const COracleLogTail log;
    QVERIFY(!db->performQuery(listcodeRequest(101, QStringLiteral("W1")).get(), rows));
    QVERIFY(!db->databaseUnreachable());
    QVERIFY2(db->lastError().contains(QStringLiteral("addintolistcode")), qPrintable(db->lastError()));
    QVERIFY(!log.lines({QStringLiteral(" performQuery()-query.prepare(): "), QStringLiteral("addintolistcode")})
                 .isEmpty());
    // A failed procedure call leaves no dump, in contrast to the refused value batch of the test
    // before.
    QVERIFY(dumpText().isEmpty());
    QVERIFY(rows.isEmpty());
}

void tst_OracleConnectorPostgres::wrongPasswordIsLoggedWithoutIt()
{
    // The random part makes the last check exact: a log line containing this text could come from
    // this login alone.
    const QString wrong = QStringLiteral("wrong") + uniqueName();
    auto db = connector(wrong);
    TOracleRows rows;
    const COracleLogTail log;
    QVERIFY(!db->performQuery(listcodeRequest(101, QStringLiteral("W1")).get(), rows));
    // Kept to be sent again, like any request whose database cannot be opened.
    QVERIFY(db->databaseUnreachable());
    QVERIFY2(db->lastError().contains(QStringLiteral("password authentication failed")), qPrintable(db->lastError()));
    QCOMPARE(log.lines({QStringLiteral(" open()._sqlDb.open(): "), QStringLiteral("password authentication failed"),
                        m_db.server().socketFolder()})
                 .size(),
             1);
    QVERIFY(log.lines({wrong}).isEmpty());
}

// While the server is away a request fails as unreachable and is neither
// dumped nor half-done; once it is back the same connector reaches it again.
void tst_OracleConnectorPostgres::restartedServerIsReachedAgain()
{
    const quint64 id = listcode();
    QVERIFY(id != 0);
    auto db = connector();
    TOracleRows rows;
    // Sent first so that the connector already holds an open connection when the server stops. The
    // test is about losing a connection, not about a first opening that fails.
    QVERIFY(db->performQuery(valueBatch(ValueInsert, {QVariant(id)}).get(), rows));
    QVERIFY(m_db.server().stop());
    QVERIFY(!db->performQuery(valueBatch(ValueInsert, {QVariant(id), QVariant(id)}).get(), rows));
    QVERIFY(db->databaseUnreachable());
    QVERIFY(dumpText().isEmpty());
    QVERIFY2(m_db.server().start(), qPrintable(m_db.error()));
    QVERIFY2(db->performQuery(valueBatch(ValueInsert, {QVariant(id), QVariant(id)}).get(), rows),
             qPrintable(db->lastError()));
    QVERIFY(!db->databaseUnreachable());
    // One row from before the stop, none from the request that met no server, two from the one
    // sent after the restart.
    QCOMPARE(m_db.count(QStringLiteral("channels_values")), 3);
}

// A connection of the export's pool keeps a request that met no server and
// answers it once the server has taken it, exactly once.
void tst_OracleConnectorPostgres::requestWaitsInItsConnectionWhileServerIsAway()
{
    const quint64 id = listcode();
    QVERIFY(id != 0);
    setOracleConnectorFactory(COracleStandIn::factory());
    CPostgresServer &server = m_db.server();
    CDBConnectionPoolOracle pool(server.socketFolder(), QStringLiteral("QOCI"), server.databaseName(),
                                 server.userName(), server.password(), 1);
    QList<bool> answers;
    // The receiver owns the answer and deletes it. With this object as the context, an answer
    // emitted in another thread is delivered through the test thread's event loop, which the
    // waiting macros below keep running.
    connect(&pool, &CDBConnectionPoolOracle::signalSqlResponceOracle, this, [&answers](CDBSqlResponce *answer) {
        answers.append(answer->success);
        delete answer;
    });
    QVERIFY(server.stop());
    const COracleLogTail log;
    // release() hands the request to the pool, which needs it long after this statement.
    pool.addSqlRequest(valueBatch(ValueInsert, {QVariant(id), QVariant(id)}).release());
    // The logged failure proves that the request did meet the stopped server. Without this wait
    // the checks below could pass before anything was tried.
    OXT_TRY_VERIFY_WITH_TIMEOUT(!log.lines({QStringLiteral(" open()._sqlDb.open(): "), server.socketFolder()}).isEmpty(),
                             OXTTest::kHangMs);
    QVERIFY(answers.isEmpty());
    QVERIFY(!pool.isIdle());
    QVERIFY2(server.start(), qPrintable(m_db.error()));
    // The connection tries again after 1.5 s, 3 s, 6 s ... at most 30 s apart.
    OXT_TRY_COMPARE_WITH_TIMEOUT(answers, QList<bool>{true}, 60000);
    // Two rows and not four: the batch was repeated until it was taken, but stored once.
    QCOMPARE(m_db.count(QStringLiteral("channels_values")), 2);
    QVERIFY(pool.isIdle());
    setOracleConnectorFactory({});
}

// Runs the tests under a QCoreApplication, which gives them an event loop without a display. The
// moc include after it is needed because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_OracleConnectorPostgres)
#include "tst_oracleconnectorpostgres.moc"
