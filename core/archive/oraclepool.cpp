#include "oraclepool.h"

#include "oracleconfig.h"
#include "oracleconnector.h"

namespace OXTCore {

// --------------------------------------------------------------- connection

CDBConnectionOracle::CDBConnectionOracle(const QString &hostName, const QString &driverName,
                                         const QString &databaseName, const QString &userName,
                                         const QString &password, const QString &connectionName)
    : m_connector(createOracleConnector(hostName, driverName, databaseName, userName, password, connectionName)),
      m_usingTimer(new QTimer(this))
{
    m_usingTimer->setSingleShot(false);
    m_usingTimer->setInterval(300000);
    QObject::connect(this, &CDBConnectionOracle::signalPerformSqlRequest, this,
                     &CDBConnectionOracle::slotPerformSqlRequest);
    QObject::connect(this, &CDBConnectionOracle::signalSetUsingConnectionTimeout, this,
                     &CDBConnectionOracle::slotSetUsingConnectionTimeout);
    QObject::connect(m_usingTimer, &QTimer::timeout, this, &CDBConnectionOracle::signalUsingTimeout);
}

CDBConnectionOracle::~CDBConnectionOracle()
{
    delete m_connector;
}

void CDBConnectionOracle::slotPerformSqlRequest(CDBSqlRequest *sqlRequest)
{
    if (!sqlRequest)
        return;
    m_usingTimer->stop();
    m_usingTimer->start();
    auto *responce = new CDBSqlResponce;
    responce->requestId = sqlRequest->id;
    TOracleRows rows;
    if (m_connector && m_connector->performQuery(sqlRequest, rows)) {
        responce->success = true;
        responce->rows = rows;
    } else if (m_connector) {
        responce->errorText = m_connector->lastError();
    }
    responce->execTime = m_connector ? m_connector->lastExecTime() : 0;
    delete sqlRequest;
    emit signalSqlResponceOracle(responce);
}

void CDBConnectionOracle::slotSetUsingConnectionTimeout(uint timeout)
{
    if (!m_usingTimer->isActive()) {
        m_usingTimer->setInterval(int(timeout));
        return;
    }
    m_usingTimer->stop();
    m_usingTimer->setInterval(int(timeout));
    m_usingTimer->start();
}

// ------------------------------------------------------------------- thread

CDBConnectionThreadOracle::CDBConnectionThreadOracle(const QString &hostName, const QString &driverName,
                                                     const QString &databaseName, const QString &userName,
                                                     const QString &password, const QString &connectionName)
    : m_hostName(hostName), m_driverName(driverName), m_databaseName(databaseName), m_userName(userName),
      m_password(password), m_connectionName(connectionName)
{
    setObjectName(connectionName);
}

void CDBConnectionThreadOracle::slotSqlResponceOracle(CDBSqlResponce *responce)
{
    emit signalSqlResponceOracle(responce);
}

void CDBConnectionThreadOracle::run()
{
    auto *connection = new CDBConnectionOracle(m_hostName, m_driverName, m_databaseName, m_userName, m_password,
                                               m_connectionName);
    // The thread object lives in this thread, so the hand-over is direct;
    // the pool receives the re-emitted answer queued.
    QObject::connect(connection, &CDBConnectionOracle::signalSqlResponceOracle, this,
                     &CDBConnectionThreadOracle::slotSqlResponceOracle, Qt::DirectConnection);
    QObject::connect(connection, &CDBConnectionOracle::signalUsingTimeout, this,
                     &CDBConnectionThreadOracle::signalUsingTimeout, Qt::DirectConnection);
    m_connection.storeRelease(connection);
    emit signalDbConnectionCreated();
    exec();
    m_connection.storeRelease(nullptr);
    delete connection;
}

// --------------------------------------------------------------------- pool

CDBConnectionPoolOracle::CDBConnectionPoolOracle(const QString &hostName, const QString &driverName,
                                                 const QString &databaseName, const QString &userName,
                                                 const QString &password, quint16 countConnections,
                                                 QObject *parent)
    : QObject(parent), m_hostName(hostName), m_driverName(driverName), m_databaseName(databaseName),
      m_userName(userName), m_password(password), m_maxCount(COXTConfigOracle::connectionLimit(countConnections))
{
}

CDBConnectionPoolOracle::~CDBConnectionPoolOracle()
{
    qDeleteAll(m_requestQueue);
    m_requestQueue.clear();
    const QList<CDBConnectionThreadOracle *> threads = m_threads;
    m_threads.clear();
    for (CDBConnectionThreadOracle *thread : threads)
        stopThread(thread);
}

QStringList CDBConnectionPoolOracle::threadNames() const
{
    QStringList names;
    for (const CDBConnectionThreadOracle *thread : m_threads)
        names.append(thread->objectName());
    return names;
}

bool CDBConnectionPoolOracle::isIdle() const
{
    if (!m_requestQueue.isEmpty())
        return false;
    for (const CDBConnectionThreadOracle *thread : m_threads) {
        if (thread->isBusy())
            return false;
    }
    return true;
}

void CDBConnectionPoolOracle::addSqlRequest(CDBSqlRequest *request)
{
    if (!request)
        return;
    m_requestQueue.append(request);
    if (CDBConnectionThreadOracle *thread = idleThread()) {
        thread->setBusy(true);
        emit thread->connection()->signalPerformSqlRequest(m_requestQueue.takeFirst());
        return;
    }
    if (m_threads.size() < m_maxCount)
        startThread();
}

CDBConnectionThreadOracle *CDBConnectionPoolOracle::idleThread() const
{
    for (CDBConnectionThreadOracle *thread : m_threads) {
        if (thread->connection() && !thread->isBusy())
            return thread;
    }
    return nullptr;
}

void CDBConnectionPoolOracle::startThread()
{
    const QString name = QStringLiteral("ConnectionOracle") + QString::number(m_connectionCounter++);
    auto *thread = new CDBConnectionThreadOracle(m_hostName, m_driverName, m_databaseName, m_userName, m_password,
                                                 name);
    thread->setBusy(true);
    connect(thread, &CDBConnectionThreadOracle::signalDbConnectionCreated, this,
            &CDBConnectionPoolOracle::slotDbConnectionCreated);
    connect(thread, &CDBConnectionThreadOracle::signalSqlResponceOracle, this,
            &CDBConnectionPoolOracle::slotSqlResponceOracle);
    connect(thread, &CDBConnectionThreadOracle::signalUsingTimeout, this,
            &CDBConnectionPoolOracle::slotConnectionThreadUsingTimeout);
    m_threads.append(thread);
    thread->moveToThread(thread);
    thread->start(QThread::HighPriority);
}

CDBConnectionThreadOracle *CDBConnectionPoolOracle::senderThread() const
{
    auto *thread = qobject_cast<CDBConnectionThreadOracle *>(sender());
    return m_threads.contains(thread) ? thread : nullptr;
}

void CDBConnectionPoolOracle::feedThread(CDBConnectionThreadOracle *thread)
{
    if (m_requestQueue.isEmpty()) {
        thread->setBusy(false);
        return;
    }
    thread->setBusy(true);
    emit thread->connection()->signalPerformSqlRequest(m_requestQueue.takeFirst());
}

void CDBConnectionPoolOracle::slotDbConnectionCreated()
{
    CDBConnectionThreadOracle *thread = senderThread();
    if (!thread || !thread->connection())
        return;
    emit thread->connection()->signalSetUsingConnectionTimeout(m_usingTimeout);
    feedThread(thread);
}

void CDBConnectionPoolOracle::slotSqlResponceOracle(CDBSqlResponce *sqlResponce)
{
    CDBConnectionThreadOracle *thread = senderThread();
    if (!thread || !thread->connection()) {
        delete sqlResponce;
        return;
    }
    feedThread(thread);
    emit signalSqlResponceOracle(sqlResponce);
}

void CDBConnectionPoolOracle::slotConnectionThreadUsingTimeout()
{
    CDBConnectionThreadOracle *thread = senderThread();
    if (!thread || thread->isBusy())
        return;
    m_threads.removeOne(thread);
    stopThread(thread);
}

void CDBConnectionPoolOracle::stopThread(CDBConnectionThreadOracle *thread)
{
    thread->quit();
    thread->wait();
    delete thread;
}

void CDBConnectionPoolOracle::setUsingConnectionTimeout(uint timeout)
{
    m_usingTimeout = timeout;
    for (CDBConnectionThreadOracle *thread : qAsConst(m_threads)) {
        if (CDBConnectionOracle *connection = thread->connection())
            emit connection->signalSetUsingConnectionTimeout(timeout);
    }
}

} // namespace OXTCore
