#include "dbconnectionpool.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include "model/logger.h"

namespace OXTCore {

namespace {

struct SMetaTypes
{
    SMetaTypes()
    {
        qRegisterMetaType<CDBSqlRequest *>("OXTCore::CDBSqlRequest*");
        qRegisterMetaType<CDBSqlResponce *>("OXTCore::CDBSqlResponce*");
    }
};
const SMetaTypes metaTypes;

void logLine(const QString &text)
{
    CLogger::instance()->writeLog(text, CLogger::Main);
}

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
    m_database = QSqlDatabase();
    // The registration goes with its thread; its name is never handed out again.
    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::removeDatabase(m_connectionName);
}

bool CDBConnector::connect()
{
    m_database = QSqlDatabase::contains(m_connectionName) ? QSqlDatabase::database(m_connectionName, false)
                                                          : QSqlDatabase::addDatabase(m_driverName, m_connectionName);
    if (!m_database.isValid()) {
        m_lastError = m_database.lastError().text();
        return false;
    }
    m_database.setHostName(m_hostName);
    m_database.setDatabaseName(m_databaseName);
    m_database.setUserName(m_userName);
    m_database.setPassword(m_password);
    if (m_driverName == QLatin1String("QSQLITE"))
        m_database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(SqliteBusyTimeoutMs));
    m_lastError.clear();
    return true;
}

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
    QSqlQuery pragma(m_database);
    pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
}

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

void CDBConnector::collectRows(QSqlQuery &query, QVector<QVector<QVariant>> &rows) const
{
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

bool CDBConnector::performQuery(CDBSqlRequest *request, QVector<QVector<QVariant>> &rows)
{
    m_execTime = 0;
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
    : m_connector(new CDBConnector(hostName, driverName, databaseName, userName, password, connectionName)),
      m_usingTimer(new QTimer(this))
{
    m_usingTimer->setSingleShot(false);
    m_usingTimer->setInterval(300000);
    QObject::connect(this, &CDBConnection::signalPerformSqlRequest, this, &CDBConnection::slotPerformSqlRequest);
    QObject::connect(this, &CDBConnection::signalSetUsingConnectionTimeout, this,
                     &CDBConnection::slotSetUsingConnectionTimeout);
    QObject::connect(this, &CDBConnection::signalTryPerformSqlRequest, this,
                     &CDBConnection::slotTryPerformSqlRequest);
    QObject::connect(m_usingTimer, &QTimer::timeout, this, &CDBConnection::signalUsingTimeout);
}

CDBConnection::~CDBConnection()
{
    delete m_connector;
}

void CDBConnection::slotPerformSqlRequest(CDBSqlRequest *sqlRequest)
{
    if (!sqlRequest)
        return;
    m_usingTimer->stop();
    m_usingTimer->start();
    auto *responce = new CDBSqlResponce;
    responce->requestId = sqlRequest->id;
    QVector<QVector<QVariant>> rows;
    if (m_connector->performQuery(sqlRequest, rows)) {
        responce->success = true;
        responce->rows = rows;
        responce->execTime = m_connector->execTime();
    } else {
        responce->execTime = m_connector->execTime();
        responce->errorText = m_connector->lastError();
    }
    delete sqlRequest;
    emit signalSqlResponce(responce);
}

void CDBConnection::slotSetUsingConnectionTimeout(uint timeout)
{
    if (!m_usingTimer->isActive()) {
        m_usingTimer->setInterval(int(timeout));
        return;
    }
    m_usingTimer->stop();
    m_usingTimer->setInterval(int(timeout));
    m_usingTimer->start();
}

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
    : m_hostName(hostName), m_driverName(driverName), m_databaseName(databaseName), m_userName(userName),
      m_password(password), m_connectionName(connectionName)
{
    setObjectName(connectionName);
}

void CDBConnectionThread::run()
{
    auto *connection = new CDBConnection(m_hostName, m_driverName, m_databaseName, m_userName, m_password,
                                         m_connectionName);
    QObject::connect(connection, &CDBConnection::signalSqlResponce, this, &CDBConnectionThread::signalSqlResponce,
                     Qt::DirectConnection);
    QObject::connect(connection, &CDBConnection::signalUsingTimeout, this, &CDBConnectionThread::signalUsingTimeout,
                     Qt::DirectConnection);
    m_connection.storeRelease(connection);
    emit signalDbConnectionCreated();
    exec();
    m_connection.storeRelease(nullptr);
    delete connection;
}

// --------------------------------------------------------------------- pool

CDBConnectionPool::CDBConnectionPool(const QString &hostName, const QString &driverName,
                                     const QString &databaseName, const QString &userName,
                                     const QString &password, QObject *parent)
    : QObject(parent), m_hostName(hostName), m_driverName(driverName), m_databaseName(databaseName),
      m_userName(userName), m_password(password)
{
}

CDBConnectionPool::~CDBConnectionPool()
{
    qDeleteAll(m_requestQueue);
    m_requestQueue.clear();
    const QList<CDBConnectionThread *> threads = m_threads;
    m_threads.clear();
    for (CDBConnectionThread *thread : threads) {
        thread->quit();
        thread->wait();
        delete thread;
    }
}

QStringList CDBConnectionPool::threadNames() const
{
    QStringList names;
    for (const CDBConnectionThread *thread : m_threads)
        names.append(thread->objectName());
    return names;
}

void CDBConnectionPool::addSqlRequest(CDBSqlRequest *request, const QString &databaseName)
{
    if (!request)
        return;
    const QString database = databaseName.isEmpty() ? m_databaseName : databaseName;
    m_requestQueue.append(request);
    if (CDBConnectionThread *thread = idleThreadFor(database)) {
        thread->setBusy(true);
        emit thread->connection()->signalPerformSqlRequest(m_requestQueue.takeFirst());
        return;
    }
    if (m_threads.size() < m_maxCount)
        startThread(database);
}

CDBConnectionThread *CDBConnectionPool::idleThreadFor(const QString &databaseName) const
{
    for (CDBConnectionThread *thread : m_threads) {
        if (thread->connection() && !thread->isBusy() && thread->databaseName() == databaseName)
            return thread;
    }
    return nullptr;
}

void CDBConnectionPool::startThread(const QString &databaseName)
{
    const QString name = QStringLiteral("Connection") + QString::number(m_connectionCounter++);
    auto *thread = new CDBConnectionThread(m_hostName, m_driverName, databaseName, m_userName, m_password, name);
    thread->setBusy(true);
    connect(thread, &CDBConnectionThread::signalDbConnectionCreated, this,
            &CDBConnectionPool::slotDbConnectionCreated);
    connect(thread, &CDBConnectionThread::signalSqlResponce, this, &CDBConnectionPool::slotSqlResponce);
    connect(thread, &CDBConnectionThread::signalUsingTimeout, this,
            &CDBConnectionPool::slotConnectionThreadUsingTimeout);
    m_threads.append(thread);
    thread->moveToThread(thread);
    thread->start(QThread::HighPriority);
}

CDBConnectionThread *CDBConnectionPool::senderThread() const
{
    auto *thread = qobject_cast<CDBConnectionThread *>(sender());
    return m_threads.contains(thread) ? thread : nullptr;
}

void CDBConnectionPool::feedThread(CDBConnectionThread *thread)
{
    if (m_requestQueue.isEmpty()) {
        thread->setBusy(false);
        return;
    }
    thread->setBusy(true);
    emit thread->connection()->signalPerformSqlRequest(m_requestQueue.takeFirst());
}

void CDBConnectionPool::slotDbConnectionCreated()
{
    CDBConnectionThread *thread = senderThread();
    if (!thread || !thread->connection())
        return;
    emit thread->connection()->signalSetUsingConnectionTimeout(m_usingTimeout);
    feedThread(thread);
}

void CDBConnectionPool::slotSqlResponce(CDBSqlResponce *sqlResponce)
{
    CDBConnectionThread *thread = senderThread();
    if (!thread || !thread->connection()) {
        delete sqlResponce;
        return;
    }
    feedThread(thread);
    emit signalSqlResponce(sqlResponce);
}

void CDBConnectionPool::slotConnectionThreadUsingTimeout()
{
    CDBConnectionThread *thread = senderThread();
    if (!thread || thread->isBusy())
        return;
    m_threads.removeOne(thread);
    stopThread(thread);
}

void CDBConnectionPool::stopThread(CDBConnectionThread *thread)
{
    thread->quit();
    thread->wait();
    delete thread;
}

void CDBConnectionPool::setUsingConnectionTimeout(uint timeout)
{
    m_usingTimeout = timeout;
    for (CDBConnectionThread *thread : qAsConst(m_threads)) {
        if (CDBConnection *connection = thread->connection())
            emit connection->signalSetUsingConnectionTimeout(timeout);
    }
}

} // namespace OXTCore
