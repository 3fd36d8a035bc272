/*
 * Runs SQL requests against Oracle on a pool of threads and brings the answers back. The pool
 * queues a request, a thread's connection runs it through its connector, and the answer returns by
 * signal from connection to thread to pool. When the database cannot be reached, the connection
 * keeps the request and runs it again after a growing wait. Pool and threads share the answer log,
 * which holds the ids of answers on their way between them.
 */
#include "oraclepool.h"

#include "oracleconfig.h"
#include "oracleconnector.h"

namespace OXTCore {

// --------------------------------------------------------------- connection

CDBConnectionOracle::CDBConnectionOracle(const QString &hostName, const QString &driverName,
                                         const QString &databaseName, const QString &userName,
                                         const QString &password, const QString &connectionName)
    : m_connector(createOracleConnector(hostName, driverName, databaseName, userName, password, connectionName)),
      m_retryTimer(new QTimer(this))
{
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer, &QTimer::timeout, this, &CDBConnectionOracle::retryHeldRequest);
}

CDBConnectionOracle::~CDBConnectionOracle()
{
    // A request still waiting for its retry is dropped here without an answer; the pointer is null
    // when none waits.
    delete m_heldRequest;
    delete m_connector;
}

namespace {
// Shared by all connections, which live in different threads, hence atomic.
QAtomicInt s_firstRetryMs = 1500;
QAtomicInt s_longestRetryMs = 30000;
} // namespace

int CDBConnectionOracle::retryDelayMs(int tryCount)
{
    const int firstMs = s_firstRetryMs.loadRelaxed();
    const int longestMs = s_longestRetryMs.loadRelaxed();
    int delay = firstMs;
    // With the default limits, tries 1 to 5 wait 1500, 3000, 6000, 12000 and 24000 ms; the sixth
    // reaches 48000, which ends the loop and is cut to 30000.
    for (int n = 1; n < tryCount && delay < longestMs; ++n)
        delay *= 2;
    return qMin(delay, longestMs);
}

void CDBConnectionOracle::setRetryDelays(int firstMs, int longestMs)
{
    s_firstRetryMs.storeRelaxed(qMax(1, firstMs));
    // The longest wait is never below the first: (50, 10) stores 50 and 50, (0, 0) stores 1 and 1.
    s_longestRetryMs.storeRelaxed(qMax(qMax(1, firstMs), longestMs));
}

bool CDBConnectionOracle::keepForRetry(CDBSqlRequest *request)
{
    if (!m_connector || !m_connector->databaseUnreachable())
        return false;
    if (request->tryCount < 255)
        ++request->tryCount;
    // There is one slot, so no other request may be held until retryHeldRequest has emptied it.
    m_heldRequest = request;
    m_retryTimer->start(retryDelayMs(request->tryCount));
    return true;
}

void CDBConnectionOracle::retryHeldRequest()
{
    CDBSqlRequest *request = m_heldRequest;
    // Emptied before the new try, because that try can end in keepForRetry, which fills the slot
    // again; clearing it afterwards would lose the request.
    m_heldRequest = nullptr;
    slotPerformSqlRequest(request);
}

void CDBConnectionOracle::runQuery(CDBSqlRequest *request, CDBSqlResponce *responce)
{
    runOn(m_connector, request, responce);
}

void CDBConnectionOracle::emitResponce(CDBSqlResponce *responce)
{
    emit signalSqlResponceOracle(responce);
}

// ------------------------------------------------------------------- thread

CDBConnectionThreadOracle::CDBConnectionThreadOracle(const QString &hostName, const QString &driverName,
                                                     const QString &databaseName, const QString &userName,
                                                     const QString &password, const QString &connectionName,
                                                     const std::shared_ptr<COracleAnswerLog> &answerLog)
    : CDBConnectionThreadBase({hostName, driverName, databaseName, userName, password}, connectionName),
      m_answerLog(answerLog)
{
}

void CDBConnectionThreadOracle::slotSqlResponceOracle(CDBSqlResponce *responce)
{
    // Logged before the signal goes out. The other way round, the pool could take the id before it
    // was added, and it would stay in the log.
    if (m_answerLog && responce)
        m_answerLog->add(responce->requestId);
    emit signalSqlResponceOracle(responce);
}

CDBConnectionBase *CDBConnectionThreadOracle::createConnection(const SDBConnectionSettings &settings,
                                                               const QString &connectionName)
{
    auto *connection = new CDBConnectionOracle(settings.hostName, settings.driverName, settings.databaseName,
                                               settings.userName, settings.password, connectionName);
    // The thread object lives in this thread, so the hand-over is direct;
    // the pool receives the re-emitted answer queued.
    QObject::connect(connection, &CDBConnectionOracle::signalSqlResponceOracle, this,
                     &CDBConnectionThreadOracle::slotSqlResponceOracle, Qt::DirectConnection);
    return connection;
}

// --------------------------------------------------------------------- pool

CDBConnectionPoolOracle::CDBConnectionPoolOracle(const QString &hostName, const QString &driverName,
                                                 const QString &databaseName, const QString &userName,
                                                 const QString &password, quint16 countConnections,
                                                 QObject *parent)
    : CDBConnectionPoolBase({hostName, driverName, databaseName, userName, password},
                            QStringLiteral("ConnectionOracle"), COXTConfigOracle::connectionLimit(countConnections),
                            parent)
{
}

void CDBConnectionPoolOracle::addSqlRequest(CDBSqlRequest *request)
{
    enqueue(request, settings().databaseName);
}

CDBConnectionThreadBase *CDBConnectionPoolOracle::createThread(const SDBConnectionSettings &settings,
                                                               const QString &connectionName)
{
    // The thread gets the log pointer as it stands now, so a log set later does not reach threads
    // that already exist.
    auto *thread = new CDBConnectionThreadOracle(settings.hostName, settings.driverName, settings.databaseName,
                                                 settings.userName, settings.password, connectionName, m_answerLog);
    connect(thread, &CDBConnectionThreadOracle::signalSqlResponceOracle, this,
            &CDBConnectionPoolOracle::slotSqlResponceOracle);
    return thread;
}

void CDBConnectionPoolOracle::slotSqlResponceOracle(CDBSqlResponce *sqlResponce)
{
    if (!acceptAnswer()) {
        // A refused answer ends here and is freed; its id stays in the log as the sign that the
        // statement was answered.
        delete sqlResponce;
        return;
    }
    if (m_answerLog && sqlResponce)
        m_answerLog->take(sqlResponce->requestId);
    emit signalSqlResponceOracle(sqlResponce);
}

} // namespace OXTCore
