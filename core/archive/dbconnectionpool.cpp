/*
 * Runs SQL statements on pooled Qt database connections. A request enters through addSqlRequest
 * and is queued by the pool's base class. It runs on one thread's CDBConnection, whose
 * CDBConnector opens its named connection on first use. The answer travels back as a
 * CDBSqlResponce through signalSqlResponce of the connection, the thread and the pool in turn, and
 * changes to the pool's thread on the last hop. Whoever receives the pool's signal has to delete
 * the answer.
 */
#include "dbconnectionpool.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include "model/logger.h"

namespace OXTCore {

namespace {

void logLine(const QString &text)
{
    CLogger::instance()->writeLog(text, CLogger::Main);
}

// Gives the error log a value for a request of any shape: no bound values, or a null first entry,
// yields an empty string instead of a crash inside the error path.
QString firstValueText(const CDBSqlRequest *request)
{
    if (request->bindValues.isEmpty() || !request->bindValues.first())
        return QString();
    return request->bindValues.first()->value.toString();
}

} // namespace

// ---------------------------------------------------------------- connector

CDBConnector::CDBConnector(const QString &hostName, const QString &driverName, const QString &databaseName,
                           const QString &userName, const QString &password, const QString &connectionName)
    : m_hostName(hostName), m_driverName(driverName), m_databaseName(databaseName), m_userName(userName),
      m_password(password), m_connectionName(connectionName)
{
}

CDBConnector::~CDBConnector()
{
    if (m_database.isValid())
        m_database.close();
    // The member's handle has to go before removeDatabase, which warns that the connection is
    // still in use as long as a QSqlDatabase copy refers to it.
    m_database = QSqlDatabase();
    // The registration goes with its thread; its name is never handed out again.
    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::removeDatabase(m_connectionName);
}

// Registers the connection and fills in its settings without opening anything; open() does that.
// May be called again: a name already registered is reused rather than replaced.
bool CDBConnector::connect()
{
    // The false keeps database() from opening the connection at once, before the settings below
    // are applied.
    m_database = QSqlDatabase::contains(m_connectionName) ? QSqlDatabase::database(m_connectionName, false)
                                                          : QSqlDatabase::addDatabase(m_driverName, m_connectionName);
    // Invalid here means that Qt could not load the driver of that name.
    if (!m_database.isValid()) {
        m_lastError = m_database.lastError().text();
        return false;
    }
    m_database.setHostName(m_hostName);
    m_database.setDatabaseName(m_databaseName);
    m_database.setUserName(m_userName);
    m_database.setPassword(m_password);
    // Connect options count only when set before the database is opened. The value is in
    // milliseconds, so the option reads QSQLITE_BUSY_TIMEOUT=10000.
    if (m_driverName == QLatin1String("QSQLITE"))
        m_database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(SqliteBusyTimeoutMs));
    m_lastError.clear();
    return true;
}

// Needs a successful connect() first, since an invalid handle ends in the error branch. A database
// that is already open passes without being reopened.
bool CDBConnector::open()
{
    if (m_database.isValid() && (m_database.isOpen() || m_database.open())) {
        m_lastError.clear();
        configureSqlite();
        return true;
    }
    m_lastError = m_database.lastError().text();
    return false;
}

// Write-ahead logging lets readers go on while one connection writes.
void CDBConnector::configureSqlite()
{
    if (m_driverName != QLatin1String("QSQLITE"))
        return;
    // The result is ignored on purpose of the flow: a refused journal mode leaves the connection
    // open and usable, and open() still reports success.
    QSqlQuery pragma(m_database);
    pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
}

// Binds by position: the values fill the ? marks in list order, so a request's addValue calls must
// follow the order of the marks in its SQL.
bool CDBConnector::prepareAndBind(QSqlQuery &query, CDBSqlRequest *request)
{
    if (!query.prepare(request->sql)) {
        m_lastError = query.lastError().text();
        logLine(QStringLiteral("query.prepare Error: ") + request->sql + QStringLiteral(" error:") + m_lastError);
        return false;
    }
    for (const CDBSqlBindValue *bind : qAsConst(request->bindValues)) {
        if (bind)
            query.addBindValue(bind->value, QSql::ParamType(bind->paramType));
    }
    return true;
}

// Appends to rows without clearing them; a statement that returns nothing, such as an INSERT,
// leaves them as they were.
void CDBConnector::collectRows(QSqlQuery &query, QVector<QVector<QVariant>> &rows) const
{
    // -1 means not yet read. The count is taken from the first row and reused, because it is the
    // same for the whole result and record() builds a new object at each call.
    int columns = -1;
    while (query.next()) {
        if (columns < 0)
            columns = query.record().count();
        QVector<QVariant> row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i)
            row.append(query.value(i));
        rows.append(row);
    }
}

// Returns false at the first step that fails, with the reason in m_lastError, and leaves rows
// untouched then. Connecting and opening happen here on demand, so the first statement pays for
// them, and a database found closed is opened again.
bool CDBConnector::performQuery(CDBSqlRequest *request, QVector<QVector<QVariant>> &rows)
{
    m_execTime = 0;
    // The name is looked up as well, because a handle can outlive its registration; connect() then
    // registers the name again.
    if ((!m_database.isValid() || !QSqlDatabase::contains(m_connectionName)) && !connect()) {
        logLine(QStringLiteral("DB connect: return false"));
        return false;
    }
    if (!(m_database.isValid() && m_database.isOpen()) && !open()) {
        logLine(QStringLiteral("DB open: return false"));
        return false;
    }
    QSqlQuery query(m_database);
    if (!prepareAndBind(query, request))
        return false;
    // Only exec() is timed. Preparing comes before it and fetching the rows after it, and a failed
    // statement leaves the time at 0.
    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    if (!query.exec()) {
        m_lastError = query.lastError().text();
        logLine(QStringLiteral("query.exec Error: ") + request->sql + QStringLiteral(" error:") + m_lastError
                + QStringLiteral(" countTry: ") + QString::number(request->tryCount)
                + QStringLiteral(". 1st parametr:") + firstValueText(request));
        return false;
    }
    m_execTime = QDateTime::currentMSecsSinceEpoch() - start;
    collectRows(query, rows);
    m_lastError.clear();
    return true;
}

// --------------------------------------------------------------- connection

CDBConnection::CDBConnection(const QString &hostName, const QString &driverName, const QString &databaseName,
                             const QString &userName, const QString &password, const QString &connectionName)
    : m_connector(new CDBConnector(hostName, driverName, databaseName, userName, password, connectionName))
{
    // Sender and receiver are the same object, so the slot runs in the connection's own thread:
    // directly when emitted there, queued when emitted from another thread.
    QObject::connect(this, &CDBConnection::signalTryPerformSqlRequest, this,
                     &CDBConnection::slotTryPerformSqlRequest);
}

CDBConnection::~CDBConnection()
{
    // Closes the database, so it has to run in the thread that opened it; Qt allows a connection
    // to be used only there.
    delete m_connector;
}

void CDBConnection::runQuery(CDBSqlRequest *request, CDBSqlResponce *responce)
{
    runOn(m_connector, request, responce);
}

void CDBConnection::emitResponce(CDBSqlResponce *responce)
{
    emit signalSqlResponce(responce);
}

// Counts the try, waits and hands the same request on through signalPerformSqlRequest. The 1.5 s
// sleep blocks the connection's thread, so its event loop handles nothing else meanwhile.
void CDBConnection::slotTryPerformSqlRequest(CDBSqlRequest *sqlRequest)
{
    if (!sqlRequest)
        return;
    ++sqlRequest->tryCount;
    QThread::msleep(1500);
    emit signalPerformSqlRequest(sqlRequest);
}

// ------------------------------------------------------------------- thread

CDBConnectionThread::CDBConnectionThread(const QString &hostName, const QString &driverName,
                                         const QString &databaseName, const QString &userName,
                                         const QString &password, const QString &connectionName)
    : CDBConnectionThreadBase({hostName, driverName, databaseName, userName, password}, connectionName)
{
}

CDBConnectionBase *CDBConnectionThread::createConnection(const SDBConnectionSettings &settings,
                                                         const QString &connectionName)
{
    auto *connection = new CDBConnection(settings.hostName, settings.driverName, settings.databaseName,
                                         settings.userName, settings.password, connectionName);
    // Direct, so the thread object's signal is emitted at once in the connection's thread instead
    // of first being queued to the thread in which the thread object lives.
    QObject::connect(connection, &CDBConnection::signalSqlResponce, this, &CDBConnectionThread::signalSqlResponce,
                     Qt::DirectConnection);
    return connection;
}

// --------------------------------------------------------------------- pool

CDBConnectionPool::CDBConnectionPool(const QString &hostName, const QString &driverName,
                                     const QString &databaseName, const QString &userName,
                                     const QString &password, QObject *parent)
    : CDBConnectionPoolBase({hostName, driverName, databaseName, userName, password}, QStringLiteral("Connection"),
                            5, parent)
{
}

void CDBConnectionPool::addSqlRequest(CDBSqlRequest *request, const QString &databaseName)
{
    enqueue(request, databaseName.isEmpty() ? settings().databaseName : databaseName);
}

CDBConnectionThreadBase *CDBConnectionPool::createThread(const SDBConnectionSettings &settings,
                                                         const QString &connectionName)
{
    auto *thread = new CDBConnectionThread(settings.hostName, settings.driverName, settings.databaseName,
                                           settings.userName, settings.password, connectionName);
    // An automatic connection is resolved at each emit. The signal comes from the connection's
    // thread, so the slot is queued and runs in the pool's thread, where the pool's state can be
    // used without a lock.
    connect(thread, &CDBConnectionThread::signalSqlResponce, this, &CDBConnectionPool::slotSqlResponce);
    return thread;
}

// An answer that acceptAnswer() turns down goes no further and is deleted here. Otherwise
// ownership passes on with the signal, so exactly one receiver may delete it.
void CDBConnectionPool::slotSqlResponce(CDBSqlResponce *sqlResponce)
{
    if (!acceptAnswer()) {
        delete sqlResponce;
        return;
    }
    emit signalSqlResponce(sqlResponce);
}

} // namespace OXTCore
