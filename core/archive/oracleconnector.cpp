/*
 * Runs SQL requests against Oracle through Qt SQL and keeps INSERT statements that failed as text,
 * so that their rows can be replayed. performQuery() checks the connection, reopens it if needed,
 * then prepares, binds, executes and collects the rows. A failure goes through fail(), which logs
 * it and either dumps the rows or marks the database unreachable, so the same rows are not both
 * dumped and sent again. Differences between drivers are left to m_dialect. Connectors come from
 * createOracleConnector(), where a factory installed for the whole process, guarded by a mutex,
 * takes precedence over the real class.
 */
#include "oracleconnector.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>

#include "platform/folders.h"

#include "model/logger.h"

namespace OXTCore {

namespace {

QMutex &factoryMutex()
{
    static QMutex mutex;
    return mutex;
}

TOracleConnectorFactory &installedFactory()
{
    static TOracleConnectorFactory factory;
    return factory;
}

// Returns false when the file cannot be opened. The stream is declared after the file, so it is
// destroyed first and flushes its text while the file is still open.
bool appendText(const QString &path, const QString &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return false;
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    stream << text;
    return true;
}

// The two format strings describe one layout, first in Qt's notation and then in Oracle's, and
// must be changed together. Milliseconds are dropped.
QString dumpDateTime(const QVariant &value)
{
    return QStringLiteral("to_date('") + value.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))
           + QStringLiteral("', 'dd.mm.yyyy HH24:MI:SS')");
}

// Six significant digits with a decimal point whatever the locale, so that the number stays valid
// SQL: 1234.5678 becomes 1234.57. A value that is not a number becomes 0.
QString dumpNumber(const QVariant &value)
{
    return QString::number(value.toDouble(), 'g', 6);
}

QVariantList listOf(const CDBSqlBindValue *bind)
{
    return bind ? bind->value.toList() : QVariantList();
}

// The first match wins, and null entries in the list are passed over.
const CDBSqlBindValue *bindNamed(const CDBSqlRequest *request, const QString &name)
{
    for (const CDBSqlBindValue *bind : request->bindValues) {
        if (bind && bind->name == name)
            return bind;
    }
    return nullptr;
}

// A list bind carries one value per row; a scalar bind marks a request that the dump cannot split
// into rows.
bool isListBind(const CDBSqlBindValue *bind)
{
    return bind && bind->value.userType() == QMetaType::QVariantList;
}

// Takes the binds by position: ids, times, values. Unless the first three are all lists, nothing
// is dumped.
QStringList valueDumpLines(const CDBSqlRequest *request)
{
    if (request->bindValues.size() < 3 || !isListBind(request->bindValues.at(0))
        || !isListBind(request->bindValues.at(1)) || !isListBind(request->bindValues.at(2)))
        return {};
    const QVariantList ids = listOf(request->bindValues.at(0));
    const QVariantList times = listOf(request->bindValues.at(1));
    const QVariantList values = listOf(request->bindValues.at(2));
    // Rows stop at the shortest list, so at() stays in range: 3 ids, 3 times and 2 values give 2
    // lines.
    const int count = qMin(ids.size(), qMin(times.size(), values.size()));
    QStringList lines;
    for (int k = 0; k < count; ++k) {
        lines.append(QStringLiteral("INSERT INTO CHANNELS_VALUES1 VALUES(CHANNELS_VALUES_SEQ.NEXTVAL, ")
                     + QString::number(ids.at(k).toULongLong()) + QStringLiteral(", ") + dumpDateTime(times.at(k))
                     + QStringLiteral(", ") + dumpNumber(values.at(k)) + QStringLiteral(")\n"));
    }
    return lines;
}

// Event rows keep the statement's column order, whatever order they were bound in.
QStringList eventDumpLines(const CDBSqlRequest *request)
{
    static const QStringList names = {QStringLiteral(":listcode_id"), QStringLiteral(":type"),
                                      QStringLiteral(":parameter1"),  QStringLiteral(":parameter2"),
                                      QStringLiteral(":pdt"),         QStringLiteral(":devType"),
                                      QStringLiteral(":parameter3")};
    QVector<QVariantList> columns;
    // -1 means that no column has been seen yet; the first one sets the count and later ones can
    // only lower it.
    int count = -1;
    for (const QString &name : names) {
        // One column that is missing or not a list gives up the whole dump, since the lines below
        // index all seven columns by their place in names.
        const CDBSqlBindValue *bind = bindNamed(request, name);
        if (!isListBind(bind))
            return {};
        columns.append(listOf(bind));
        count = count < 0 ? columns.last().size() : qMin(count, columns.last().size());
    }
    QStringList lines;
    for (int k = 0; k < count; ++k) {
        lines.append(QStringLiteral("INSERT INTO EVENTS VALUES(EVENTS_SEQ.NEXTVAL, ")
                     + QString::number(columns[0].at(k).toULongLong()) + QStringLiteral(", ")
                     + QString::number(columns[1].at(k).toInt()) + QStringLiteral(", ") + dumpNumber(columns[2].at(k))
                     + QStringLiteral(", ") + dumpNumber(columns[3].at(k)) + QStringLiteral(", ")
                     + dumpDateTime(columns[4].at(k)) + QStringLiteral(", ")
                     + QString::number(columns[5].at(k).toInt()) + QStringLiteral(", ") + dumpNumber(columns[6].at(k))
                     + QStringLiteral(")\n"));
    }
    return lines;
}

} // namespace

// ------------------------------------------------------------------ interface

IDBConnectorOracle::IDBConnectorOracle(const QString &hostName, const QString &driverName,
                                       const QString &databaseName, const QString &userName,
                                       const QString &password, const QString &connectionName)
    : m_hostName(hostName), m_driverName(driverName), m_databaseName(databaseName), m_userName(userName),
      m_password(password), m_connectionName(connectionName)
{
    // The result is not checked: without the file the settings keep their defaults, and
    // insertDumpPath() then falls back to the data folder.
    m_config.read();
}

IDBConnectorOracle::~IDBConnectorOracle() = default;

QString IDBConnectorOracle::oracleLogPath()
{
    return CLogger::namedLogFilePath(QStringLiteral("Oracle"));
}

void IDBConnectorOracle::writeOracleLog(const QString &fixedText, const QString &failureText) const
{
    QString text = failureText;
    // The password is masked before escaping, which could alter its characters and hide the match.
    // The test for empty is needed because replacing an empty string would insert the stars
    // between all characters.
    if (!m_password.isEmpty())
        text.replace(m_password, QStringLiteral("***"));
    const QString path = oracleLogPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    appendText(path, QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) + fixedText
                         + CLogger::escaped(text) + QStringLiteral("\n"));
}

QString IDBConnectorOracle::insertDumpPath() const
{
    // Without a configured folder the dump stays in the program's data folder
    // rather than at the file-system root.
    const QString folder = m_config.path().isEmpty() ? OXTPlatform::programDataFolder() : m_config.path();
    return OXTPlatform::joinPath(folder, QStringLiteral("Insert.txt"));
}

QStringList IDBConnectorOracle::insertDumpLines(const CDBSqlRequest *request)
{
    if (!request)
        return {};
    // The match is on whole words and case-sensitive: "INSERT INTO EVENTS VALUES(...)" splits into
    // INSERT, INTO, EVENTS and the rest, so the table is word 2. Other statements, such as a
    // SELECT, give no lines.
    const QStringList words = request->sql.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty() || words.first() != QLatin1String("INSERT"))
        return {};
    if (words.size() > 2 && words.at(2) == QLatin1String("EVENTS"))
        return eventDumpLines(request);
    // Any other INSERT is tried in the channel value form, which gives nothing unless its first
    // three binds are lists.
    return valueDumpLines(request);
}

void IDBConnectorOracle::writeInsertDump(const CDBSqlRequest *request) const
{
    const QStringList lines = insertDumpLines(request);
    // Each line already ends in a newline, so they are joined with nothing between them.
    if (!lines.isEmpty())
        appendText(insertDumpPath(), lines.join(QString()));
}

// ---------------------------------------------------------- real connector

CDBConnectorOracle::CDBConnectorOracle(const QString &hostName, const QString &driverName,
                                       const QString &databaseName, const QString &userName,
                                       const QString &password, const QString &connectionName)
    : IDBConnectorOracle(hostName, driverName, databaseName, userName, password, connectionName),
      m_dialect(driverName)
{
}

CDBConnectorOracle::~CDBConnectorOracle()
{
    // Noted before the handle is dropped, since an empty handle is no longer valid.
    const bool registered = m_database.isValid() || QSqlDatabase::contains(m_connectionName);
    if (m_database.isOpen())
        m_database.close();
    // Qt wants no QSqlDatabase copy left when a connection is removed, so the member lets go of it
    // first.
    m_database = QSqlDatabase();
    // The registration goes with its connection, so no later thread inherits it.
    if (registered)
        QSqlDatabase::removeDatabase(m_connectionName);
}

// Registers the connection and fills in its login data without contacting the server; open() does
// that. A name already registered is reused, because adding it again would replace the existing
// connection. The false keeps database() from opening it at once.
bool CDBConnectorOracle::connect()
{
    if (QSqlDatabase::contains(m_connectionName))
        m_database = QSqlDatabase::database(m_connectionName, false);
    else
        m_database = QSqlDatabase::addDatabase(m_driverName, m_connectionName);
    if (!m_database.isValid()) {
        m_lastError = m_database.lastError().text();
        // Naming the driver tells more than Qt's general error when the plugin is missing.
        if (!QSqlDatabase::isDriverAvailable(m_driverName))
            m_lastError = QStringLiteral("Qt SQL driver \"%1\" is not available").arg(m_driverName);
        writeOracleLog(QStringLiteral(" connect()._sqlDb.isValid(): "), m_lastError);
        return false;
    }
    m_database.setHostName(m_hostName);
    m_database.setDatabaseName(m_databaseName);
    m_database.setUserName(m_userName);
    m_database.setPassword(m_password);
    m_lastError.clear();
    return true;
}

bool CDBConnectorOracle::open()
{
    if (!m_database.isValid()) {
        m_lastError = m_database.lastError().text();
        writeOracleLog(QStringLiteral(" open()._sqlDb.isValid(): "), m_lastError);
        return false;
    }
    // An open handle may belong to a dead session, so it is closed to let open() start a new one.
    if (m_database.isOpen())
        m_database.close();
    if (!m_database.open()) {
        m_lastError = m_database.lastError().text();
        writeOracleLog(QStringLiteral(" open()._sqlDb.open(): "), m_lastError);
        return false;
    }
    // The zone belongs to the session, so it is set after every successful open. A failure here is
    // only logged, and the connection still counts as open.
    setSessionZone();
    m_lastError.clear();
    return true;
}

// The session reads times in the service's zone, the instrument's local time.
void CDBConnectorOracle::setSessionZone()
{
    const QString statement = m_dialect.sessionZoneStatement();
    if (statement.isEmpty())
        return;
    QSqlQuery query(m_database);
    if (!query.exec(statement))
        writeOracleLog(QStringLiteral(" open()-session time zone: "), query.lastError().text());
}

// isOpen() knows only the local state and stays true after the server has gone, so a small query
// is sent to find out.
bool CDBConnectorOracle::isAlive()
{
    if (!m_database.isValid() || !m_database.isOpen())
        return false;
    QSqlQuery query(m_database);
    return query.prepare(livenessQuery()) && query.exec();
}

// A dead connection is registered and opened again, once per request. A
// database that cannot be opened keeps the request for another try, so it
// is not dumped.
bool CDBConnectorOracle::reconnect()
{
    // When connect() fails there is no usable driver, and true is returned all the same: the
    // request then fails in prepare, and fail() dumps it because the database is not valid. False
    // is thus kept for a server that could not be opened.
    if (isAlive() || !connect())
        return true;
    if (open())
        return true;
    m_unreachable = true;
    return false;
}

// A statement that failed because its connection went away is sent again,
// so only the others are dumped (a dump that is replayed must not double rows).
bool CDBConnectorOracle::fail(const QString &fixedText, const QString &error, CDBSqlRequest *request)
{
    m_lastError = error;
    writeOracleLog(fixedText, error);
    // The connection is tested after the failure: if it still answers, the statement itself was
    // refused and is dumped. An invalid database also counts as not unreachable, so its rows are
    // dumped too.
    m_unreachable = m_database.isValid() && !isAlive();
    if (!m_unreachable)
        writeInsertDump(request);
    return false;
}

// Binds by name after the dialect has adapted the statement and the values. outputName receives
// the name of the Out bind, the last one if there are several, and stays empty without one, which
// collectRows() takes as no output value.
bool CDBConnectorOracle::prepareAndBind(QSqlQuery &query, CDBSqlRequest *request, QString &outputName)
{
    if (!query.prepare(m_dialect.statement(request->sql)))
        return false;
    for (const CDBSqlBindValue *bind : qAsConst(request->bindValues)) {
        if (!bind)
            continue;
        query.bindValue(bind->name, m_dialect.bindable(bind->value), QSql::ParamType(bind->paramType));
        if (bind->paramType == QSql::Out)
            outputName = bind->name;
    }
    return true;
}

bool CDBConnectorOracle::execute(QSqlQuery &query, CDBSqlRequest *request)
{
    if (request->batch) {
        // ValuesAsRows takes each list entry as the value of the next row; ValuesAsColumns hands
        // the whole list to the driver as one array value.
        const auto mode = m_config.usesPlainInserts() ? QSqlQuery::ValuesAsRows : QSqlQuery::ValuesAsColumns;
        QString error;
        if (!m_dialect.execBatch(m_database, query, mode, error))
            return fail(QStringLiteral(" performQuery()-query.execBatch(): "), error, request);
        return true;
    }
    if (!query.exec())
        return fail(QStringLiteral(" performQuery()-query.exec(): "), query.lastError().text(), request);
    return true;
}

// The output value comes last, in a row of its own; where the driver answers
// it as the statement's row, that row is not data.
void CDBConnectorOracle::collectRows(QSqlQuery &query, const QString &outputName, TOracleRows &rows) const
{
    // The output is read as a 32-bit unsigned number and widened to quint64; a value that is not a
    // number gives 0.
    const auto outputRow = [&] {
        return QVector<QVariant>{QVariant(quint64(m_dialect.outputValue(query, outputName).toUInt()))};
    };
    if (!outputName.isEmpty() && m_dialect.answersOutputsAsRow()) {
        rows.append(outputRow());
        return;
    }
    int columns = -1;
    // A statement that is not a SELECT ends this loop at once. The column count is taken from the
    // first row and reused for the rest.
    while (query.isActive() && query.isSelect() && query.next()) {
        if (columns < 0)
            columns = query.record().count();
        QVector<QVariant> row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i)
            row.append(query.value(i));
        rows.append(row);
    }
    if (!outputName.isEmpty())
        rows.append(outputRow());
}

// Rows are appended to whatever the caller passes in, and only on success. On false, m_unreachable
// tells a request to be sent again from one that was refused; a null request returns false without
// a log entry or a dump.
bool CDBConnectorOracle::performQuery(CDBSqlRequest *request, TOracleRows &rows)
{
    m_unreachable = false;
    if (!request)
        return false;
    if (!reconnect())
        return false;
    m_lastExecTime = 0;
    // Created after reconnect(), because a query stays tied to the connection it was built on.
    QSqlQuery query(m_database);
    QString outputName;
    if (!prepareAndBind(query, request, outputName))
        return fail(QStringLiteral(" performQuery()-query.prepare(): "), query.lastError().text(), request);
    QElapsedTimer clock;
    // Only the execution is timed, not the preparation or the fetching of rows; a failed request
    // leaves the time at 0.
    clock.start();
    if (!execute(query, request))
        return false;
    m_lastExecTime = clock.elapsed();
    collectRows(query, outputName, rows);
    m_lastError.clear();
    return true;
}

// ----------------------------------------------------------------- factory

void setOracleConnectorFactory(const TOracleConnectorFactory &factory)
{
    // An empty function brings back the real connector.
    QMutexLocker locker(&factoryMutex());
    installedFactory() = factory;
}

IDBConnectorOracle *createOracleConnector(const QString &hostName, const QString &driverName,
                                          const QString &databaseName, const QString &userName,
                                          const QString &password, const QString &connectionName)
{
    TOracleConnectorFactory factory;
    {
        QMutexLocker locker(&factoryMutex());
        // The factory is copied and then called outside the lock, so a slow one holds up no other
        // thread and one that installs another factory does not deadlock. The connector returned
        // is not kept here.
        factory = installedFactory();
    }
    if (factory)
        return factory(hostName, driverName, databaseName, userName, password, connectionName);
    return new CDBConnectorOracle(hostName, driverName, databaseName, userName, password, connectionName);
}

bool oracleConnectorsAvailable(const QString &driverName)
{
    {
        // An installed factory needs no Qt driver, so it is asked for first. The lock ends with
        // this block, before the driver lookup and the logging.
        QMutexLocker locker(&factoryMutex());
        if (installedFactory())
            return true;
    }
    // This shows only that the driver plugin is present, not that a server can be reached.
    if (QSqlDatabase::isDriverAvailable(driverName))
        return true;
    CLogger::instance()->writeLog(
        QStringLiteral("Oracle export inactive: the Qt SQL driver \"%1\" (Oracle client) is not installed").arg(driverName),
        CLogger::Main);
    return false;
}

} // namespace OXTCore
