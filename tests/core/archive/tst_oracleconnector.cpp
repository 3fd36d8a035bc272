/*
 * Runs CDBConnectorOracle on a SQLite file through the QSQLITE driver and checks its results, its
 * log and its dump of failed inserts. initTestCase() prepares the shared folder with the settings
 * file and the database; each test then makes a connector with a connection name of its own.
 * Oracle statements that SQLite cannot run serve to provoke failures. Failed plain inserts are
 * expected as SQL text in Insert.txt, which the tests that compare it delete first.
 */
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <memory>

#include "archive/oracleconfig.h"
#include "archive/oracleconnector.h"
#include "oraclestandin.h"

using namespace OXTCore;
using OXTTest::oracleLogLinesWith;

namespace {

// Serves as connection name, table name and log marker. The leading "t" keeps it a valid SQL
// identifier where the hex digits might start with a number, and the random part keeps a search of
// the log from finding lines of other tests or runs.
QString uniqueName()
{
    return QStringLiteral("t") + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// In a batch each bind value holds a column, and the entries at one position in the three lists
// make a row. The lists must therefore be equally long. The numbers are chosen for the dump: one
// short, one endless fraction and one with seven digits.
CDBSqlRequest *valueBatch(const QString &sql)
{
    auto *request = new CDBSqlRequest(1, sql);
    request->batch = true;
    const QDateTime t(QDate(2024, 3, 5), QTime(10, 20, 30));
    request->bindValues.append(new CDBSqlBindValue(1, QVariantList{quint64(5001), quint64(5002), quint64(5003)},
                                                   QStringLiteral(":listcode_id")));
    request->bindValues.append(new CDBSqlBindValue(1, QVariantList{t, t.addSecs(1), t.addSecs(2)},
                                                   QStringLiteral(":date_time")));
    request->bindValues.append(new CDBSqlBindValue(1, QVariantList{1.5, 2.0 / 3.0, 1234567.0}, QStringLiteral(":val")));
    return request;
}

// Two rows of seven columns. :parameter3 is added before :pdt and :devType although the statement
// names it last, so the values can only land in the right place if they are matched by name.
CDBSqlRequest *eventBatch(const QString &sql)
{
    auto *request = new CDBSqlRequest(2, sql);
    request->batch = true;
    const QDateTime t(QDate(2024, 3, 5), QTime(1, 2, 3));
    auto add = [request](const char *name, const QVariantList &values) {
        request->bindValues.append(new CDBSqlBindValue(1, values, QString::fromLatin1(name)));
    };
    add(":listcode_id", {quint64(7), quint64(0)});
    add(":type", {23, 170});
    add(":parameter1", {11.0, 1.0});
    add(":parameter2", {2.91, 0.0});
    add(":parameter3", {0.5, 0.0});
    add(":pdt", {t, t});
    add(":devType", {14, 7});
    return request;
}

} // namespace

class tst_OracleConnector : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void dumpLines_data();
    void dumpLines();
    void missingDriverLogsClearLine();
    void failingStatementLogsOneLine();
    void failedBatchInsertIsDumped();
    void failedEventInsertIsDumpedAsEvents();
    void packageBatchIsNotDumped();
    void runsStatementsAndBatches();
    void reconnectsWhenConnectionIsDead();
    void passwordNeverLogged();

private:
    std::unique_ptr<CDBConnectorOracle> sqliteConnector(const QString &password = QString());
    QString dumpText() const;

    // One folder for the whole run, holding the settings file, the database and Insert.txt.
    QTemporaryDir m_dir;
    QString m_databaseFile;
};

void tst_OracleConnector::initTestCase()
{
    QFile config(m_dir.filePath(QStringLiteral("ConfigurationOracle")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    // "path" is the folder in which the tests look for Insert.txt. The file is closed before any
    // connector is made, so the settings are on disk by then.
    config.write(QJsonDocument(QJsonObject{{QStringLiteral("path"), m_dir.path()}, {QStringLiteral("vng"), 1}}).toJson());
    config.close();
    COXTConfigOracle::setFolder(m_dir.path());
    m_databaseFile = m_dir.filePath(QStringLiteral("oracle.sqlite"));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("setup"));
    db.setDatabaseName(m_databaseFile);
    QVERIFY(db.open());
    // The connector reads CHANNELS to find out whether its connection is alive. SQLite has no
    // ROWNUM of its own as Oracle does, hence the ordinary column of that name.
    QVERIFY(QSqlQuery(db).exec(QStringLiteral("CREATE TABLE CHANNELS (ID INTEGER, ROWNUM INTEGER)")));
    QVERIFY(QSqlQuery(db).exec(QStringLiteral("INSERT INTO CHANNELS VALUES (1, 1)")));
    QVERIFY(QSqlQuery(db).exec(QStringLiteral("CREATE TABLE T (A INTEGER, B TEXT)")));
}

void tst_OracleConnector::cleanupTestCase()
{
    // Closes the connection before the folder with the database file is removed along with the
    // test object.
    QSqlDatabase::database(QStringLiteral("setup")).close();
    COXTConfigOracle::setFolder(QString());
}

std::unique_ptr<CDBConnectorOracle> tst_OracleConnector::sqliteConnector(const QString &password)
{
    // The connector is returned without a connect(): performQuery() opens the connection when it
    // needs one. The fresh name matters because Qt keeps connections in one process-wide list by
    // name.
    return std::make_unique<CDBConnectorOracle>(QStringLiteral("localhost"), QStringLiteral("QSQLITE"), m_databaseFile,
                                                QStringLiteral("u"), password, uniqueName());
}

QString tst_OracleConnector::dumpText() const
{
    QFile file(m_dir.filePath(QStringLiteral("Insert.txt")));
    // A missing file reads as empty text, so a test can check that nothing was dumped without
    // asking whether the file exists.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Only plain INSERT statements give lines, one for each row of the batch: three values or two
// events. A package block or a CALL gives none, even though it carries the same values.
void tst_OracleConnector::dumpLines_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("events");
    QTest::addColumn<int>("lines");
    QTest::newRow("value insert") << "INSERT INTO CHANNELS_VALUES VALUES(CHANNELS_VALUES_SEQ.NEXTVAL, :listcode_id, "
                                     ":date_time, :val)"
                                  << false << 3;
    QTest::newRow("event insert") << "INSERT INTO EVENTS VALUES(EVENTS_SEQ.NEXTVAL, :listcode_id, :type, :parameter1, "
                                     ":parameter2, :pdt, :devType, :parameter3)"
                                  << true << 2;
    QTest::newRow("value package") << "BEGIN PACK_DATA.ADD_VALUES_FROM_OXT3(:listcode_id, :date_time, :val); END;"
                                   << false << 0;
    QTest::newRow("call") << "CALL CHANNEL(:code_, :num_, :name_, :symbol_, :measure_, :id_channel)" << false << 0;
}

void tst_OracleConnector::dumpLines()
{
    QFETCH(QString, sql);
    QFETCH(bool, events);
    QFETCH(int, lines);
    std::unique_ptr<CDBSqlRequest> request(events ? eventBatch(sql) : valueBatch(sql));
    QCOMPARE(IDBConnectorOracle::insertDumpLines(request.get()).size(), lines);
}

void tst_OracleConnector::missingDriverLogsClearLine()
{
    // The test needs the driver to be absent; with it installed, connect() would try to reach a
    // server.
    if (QSqlDatabase::isDriverAvailable(QStringLiteral("QOCI")))
        QSKIP("an Oracle driver is installed here");
    QVERIFY(!oracleConnectorsAvailable(QStringLiteral("QOCI")));
    const QString name = uniqueName();
    CDBConnectorOracle connector(QStringLiteral("h"), QStringLiteral("QOCI"), QStringLiteral("XE"), QStringLiteral("u"),
                                 QStringLiteral("p"), name);
    QVERIFY(!connector.connect());
    QVERIFY(connector.lastError().contains(QStringLiteral("QOCI")));
    const QStringList lines = oracleLogLinesWith(QStringLiteral(" connect()._sqlDb.isValid(): Qt SQL driver \"QOCI\""));
    QVERIFY(!lines.isEmpty());
    // A log line starts with date and time, as in "05.03.2024 10:20:30 connect()". The last match
    // is taken because the log may hold lines of earlier runs.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d connect\\(\\)")).match(lines.last()).hasMatch());
    CDBSqlRequest request(1, QStringLiteral("SELECT 1 FROM DUAL"));
    TOracleRows rows;
    // performQuery() must return false here too, without a usable connection to run on.
    QVERIFY(!connector.performQuery(&request, rows));
}

void tst_OracleConnector::failingStatementLogsOneLine()
{
    auto connector = sqliteConnector();
    // No table has this random name, so SQLite refuses the statement when it is prepared, and the
    // name in the error text leads to the log line.
    const QString table = uniqueName();
    CDBSqlRequest request(1, QStringLiteral("SELECT * FROM ") + table);
    TOracleRows rows;
    QVERIFY(!connector->performQuery(&request, rows));
    QVERIFY(connector->lastError().contains(table));
    // Exactly one line: a failure must not be reported again on its way up to the caller.
    QCOMPARE(oracleLogLinesWith(table).size(), 1);
    QVERIFY(oracleLogLinesWith(table).first().contains(QStringLiteral(" performQuery()-query.prepare(): ")));
    QVERIFY(rows.isEmpty());
}

void tst_OracleConnector::failedBatchInsertIsDumped()
{
    auto connector = sqliteConnector();
    // Earlier tests may have left lines here, and the comparison below is with the whole file.
    QFile::remove(m_dir.filePath(QStringLiteral("Insert.txt")));
    std::unique_ptr<CDBSqlRequest> request(valueBatch(
        QStringLiteral("INSERT INTO CHANNELS_VALUES VALUES(CHANNELS_VALUES_SEQ.NEXTVAL, :listcode_id, :date_time, :val)")));
    TOracleRows rows;
    QVERIFY(!connector->performQuery(request.get(), rows));
    // The dump names CHANNELS_VALUES1, not the table of the statement. Numbers have six
    // significant digits, so 2/3 becomes 0.666667 and 1234567 becomes 1.23457e+06. Dates are
    // written with to_date and an explicit format, which makes the line independent of the
    // session's date settings.
    QCOMPARE(dumpText(),
             QStringLiteral("INSERT INTO CHANNELS_VALUES1 VALUES(CHANNELS_VALUES_SEQ.NEXTVAL, 5001, to_date('05.03.2024 "
                            "10:20:30', 'dd.mm.yyyy HH24:MI:SS'), 1.5)\n"
                            "INSERT INTO CHANNELS_VALUES1 VALUES(CHANNELS_VALUES_SEQ.NEXTVAL, 5002, to_date('05.03.2024 "
                            "10:20:31', 'dd.mm.yyyy HH24:MI:SS'), 0.666667)\n"
                            "INSERT INTO CHANNELS_VALUES1 VALUES(CHANNELS_VALUES_SEQ.NEXTVAL, 5003, to_date('05.03.2024 "
                            "10:20:32', 'dd.mm.yyyy HH24:MI:SS'), 1.23457e+06)\n"));
}

void tst_OracleConnector::failedEventInsertIsDumpedAsEvents()
{
    auto connector = sqliteConnector();
    QFile::remove(m_dir.filePath(QStringLiteral("Insert.txt")));
    std::unique_ptr<CDBSqlRequest> request(eventBatch(
        QStringLiteral("INSERT INTO EVENTS VALUES(EVENTS_SEQ.NEXTVAL, :listcode_id, :type, :parameter1, :parameter2, "
                       ":pdt, :devType, :parameter3)")));
    TOracleRows rows;
    QVERIFY(!connector->performQuery(request.get(), rows));
    // Here the table name stays as it is. The values follow the order of the placeholders in the
    // statement, so 0.5 and 0 from :parameter3 come last, and whole numbers lose their decimals:
    // 11.0 is written as 11.
    QCOMPARE(dumpText(),
             QStringLiteral("INSERT INTO EVENTS VALUES(EVENTS_SEQ.NEXTVAL, 7, 23, 11, 2.91, to_date('05.03.2024 01:02:03', "
                            "'dd.mm.yyyy HH24:MI:SS'), 14, 0.5)\n"
                            "INSERT INTO EVENTS VALUES(EVENTS_SEQ.NEXTVAL, 0, 170, 1, 0, to_date('05.03.2024 01:02:03', "
                            "'dd.mm.yyyy HH24:MI:SS'), 7, 0)\n"));
}

// The batch fails like the plain inserts and carries the same three rows; what keeps it out of
// Insert.txt is that it is a package call.
void tst_OracleConnector::packageBatchIsNotDumped()
{
    auto connector = sqliteConnector();
    QFile::remove(m_dir.filePath(QStringLiteral("Insert.txt")));
    std::unique_ptr<CDBSqlRequest> request(
        valueBatch(QStringLiteral("BEGIN PACK_DATA.ADD_VALUES_FROM_OXT3(:listcode_id, :date_time, :val); END;")));
    TOracleRows rows;
    QVERIFY(!connector->performQuery(request.get(), rows));
    QVERIFY(dumpText().isEmpty());
}

void tst_OracleConnector::runsStatementsAndBatches()
{
    auto connector = sqliteConnector();
    // The two lists become the rows (1, x), (2, y) and (3, z).
    CDBSqlRequest batch(1, QStringLiteral("INSERT INTO T VALUES(:a, :b)"));
    batch.batch = true;
    batch.bindValues.append(new CDBSqlBindValue(1, QVariantList{1, 2, 3}, QStringLiteral(":a")));
    batch.bindValues.append(new CDBSqlBindValue(1, QVariantList{"x", "y", "z"}, QStringLiteral(":b")));
    TOracleRows rows;
    QVERIFY2(connector->performQuery(&batch, rows), qPrintable(connector->lastError()));
    QVERIFY(connector->lastError().isEmpty());
    CDBSqlRequest select(2, QStringLiteral("SELECT A, B FROM T WHERE A >= :from ORDER BY A"));
    // A single value instead of a list, for a request that is not a batch. With 2 as the lower
    // bound, two of the three rows come back, in the order of A.
    select.bindValues.append(new CDBSqlBindValue(1, 2, QStringLiteral(":from")));
    QVERIFY(connector->performQuery(&select, rows));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0), QVector<QVariant>({2, QStringLiteral("y")}));
    QCOMPARE(rows.at(1).at(1).toString(), QStringLiteral("z"));
}

void tst_OracleConnector::reconnectsWhenConnectionIsDead()
{
    auto connector = sqliteConnector();
    CDBSqlRequest first(1, QStringLiteral("SELECT COUNT(*) FROM T"));
    TOracleRows rows;
    // Opens the connection, so that the next request meets one that was working before.
    QVERIFY(connector->performQuery(&first, rows));
    // The liveness table goes away (as with a restarted server): the next
    // request registers and opens the connection again, then runs.
    QSqlDatabase setup = QSqlDatabase::database(QStringLiteral("setup"));
    // Done through the setup connection, outside the connector. T stays in place, so the second
    // statement can still run once the connection is open again.
    QVERIFY(QSqlQuery(setup).exec(QStringLiteral("ALTER TABLE CHANNELS RENAME TO CHANNELS_OLD")));
    CDBSqlRequest second(2, QStringLiteral("SELECT COUNT(*) FROM T"));
    rows.clear();
    const bool ok = connector->performQuery(&second, rows);
    // The name is restored before the result is checked; a failing check would leave the function
    // and the later tests without their table.
    QVERIFY(QSqlQuery(setup).exec(QStringLiteral("ALTER TABLE CHANNELS_OLD RENAME TO CHANNELS")));
    // The request succeeds although CHANNELS was still away while it ran: after reopening, the
    // connector goes on without insisting on that table.
    QVERIFY2(ok, qPrintable(connector->lastError()));
    QCOMPARE(rows.size(), 1);
}

void tst_OracleConnector::passwordNeverLogged()
{
    // A random password cannot turn up in the line by chance, so finding it would mean that it was
    // really written.
    const QString password = QStringLiteral("pw") + uniqueName();
    auto connector = sqliteConnector(password);
    const QString marker = uniqueName();
    // Calls the log directly with a text that repeats the password, as a server's error message
    // might. The marker in the same text finds the line again, and *** must appear where the
    // password was.
    connector->writeOracleLog(QStringLiteral(" open()._sqlDb.open(): "),
                              marker + QStringLiteral(" logon denied for ") + password);
    const QStringList lines = oracleLogLinesWith(marker);
    QCOMPARE(lines.size(), 1);
    QVERIFY(!lines.first().contains(password));
    QVERIFY(lines.first().contains(QStringLiteral("***")));
}

// Starts a QCoreApplication without a GUI; Qt's SQL drivers are plugins and are looked up through
// it.
QTEST_GUILESS_MAIN(tst_OracleConnector)
#include "tst_oracleconnector.moc"
