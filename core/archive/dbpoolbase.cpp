/*
 * Runs SQL requests on a limited set of worker threads, each with its own event loop and
 * connection. A request enters through enqueue() and goes by queued signal to a connection; its
 * answer comes back through acceptAnswer(), which feeds the same thread again. The queue, the
 * thread list and the busy flags are used in the pool's thread, while the connection pointer
 * crosses threads atomically and is published by run() before the connection is announced. Idle
 * threads are stopped when their connection's timer fires.
 */
#include "dbpoolbase.h"

namespace OXTCore {

namespace {

struct SMetaTypes
{
    // Queued connections between threads can carry these pointers only once the types are
    // registered under the names used in the signal signatures.
    SMetaTypes()
    {
        qRegisterMetaType<CDBSqlRequest *>("OXTCore::CDBSqlRequest*");
        qRegisterMetaType<CDBSqlResponce *>("OXTCore::CDBSqlResponce*");
    }
};
const SMetaTypes metaTypes;

} // namespace

// --------------------------------------------------------------- connection

CDBConnectionBase::CDBConnectionBase() : m_usingTimer(new QTimer(this))
{
    // Repeating, so a time-out the pool ignores because the thread is busy comes round again an
    // interval later.
    m_usingTimer->setSingleShot(false);
    m_usingTimer->setInterval(300000);
    connect(this, &CDBConnectionBase::signalPerformSqlRequest, this, &CDBConnectionBase::slotPerformSqlRequest);
    connect(this, &CDBConnectionBase::signalSetUsingConnectionTimeout, this,
            &CDBConnectionBase::slotSetUsingConnectionTimeout);
    connect(m_usingTimer, &QTimer::timeout, this, &CDBConnectionBase::signalUsingTimeout);
}

void CDBConnectionBase::slotPerformSqlRequest(CDBSqlRequest *sqlRequest)
{
    if (!sqlRequest)
        return;
    m_usingTimer->stop();
    m_usingTimer->start();
    auto *responce = new CDBSqlResponce;
    responce->requestId = sqlRequest->id;
    runQuery(sqlRequest, responce);
    // A kept request sends no answer, so the pool goes on seeing the thread as busy and hands it
    // nothing else meanwhile.
    if (!responce->success && keepForRetry(sqlRequest)) {
        delete responce;
        return;
    }
    delete sqlRequest;
    emitResponce(responce);
}

void CDBConnectionBase::slotSetUsingConnectionTimeout(uint timeout)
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

CDBConnectionThreadBase::CDBConnectionThreadBase(const SDBConnectionSettings &settings,
                                                 const QString &connectionName)
    : m_settings(settings), m_connectionName(connectionName)
{
    setObjectName(connectionName);
}

void CDBConnectionThreadBase::run()
{
    // Created here and not in the constructor, so that the connection and its timer belong to this
    // thread and its slots run in this event loop.
    CDBConnectionBase *connection = createConnection(m_settings, m_connectionName);
    QObject::connect(connection, &CDBConnectionBase::signalUsingTimeout, this,
                     &CDBConnectionThreadBase::signalUsingTimeout, Qt::DirectConnection);
    m_connection.storeRelease(connection);
    emit signalDbConnectionCreated();
    exec();
    m_connection.storeRelease(nullptr);
    delete connection;
}

// --------------------------------------------------------------------- pool

CDBConnectionPoolBase::CDBConnectionPoolBase(const SDBConnectionSettings &settings, const QString &namePrefix,
                                             quint8 maxCount, QObject *parent)
    : QObject(parent), m_settings(settings), m_namePrefix(namePrefix), m_maxCount(maxCount)
{
}

CDBConnectionPoolBase::~CDBConnectionPoolBase()
{
    qDeleteAll(m_requestQueue);
    m_requestQueue.clear();
    const QList<CDBConnectionThreadBase *> threads = m_threads;
    m_threads.clear();
    for (CDBConnectionThreadBase *thread : threads)
        stopThread(thread);
}

QStringList CDBConnectionPoolBase::threadNames() const
{
    QStringList names;
    for (const CDBConnectionThreadBase *thread : m_threads)
        names.append(thread->objectName());
    return names;
}

bool CDBConnectionPoolBase::nothingPending() const
{
    if (!m_requestQueue.isEmpty())
        return false;
    for (const CDBConnectionThreadBase *thread : m_threads) {
        if (thread->isBusy())
            return false;
    }
    return true;
}

void CDBConnectionPoolBase::enqueue(CDBSqlRequest *request, const QString &databaseName)
{
    if (!request)
        return;
    m_requestQueue.append(request);
    if (CDBConnectionThreadBase *thread = idleThreadFor(databaseName)) {
        feedThread(thread);
        return;
    }
    // With m_maxCount 2 and two threads present, 2 < 2 is false and the request stays in the
    // queue.
    if (m_threads.size() < m_maxCount)
        startThread(databaseName);
}

CDBConnectionThreadBase *CDBConnectionPoolBase::idleThreadFor(const QString &databaseName) const
{
    for (CDBConnectionThreadBase *thread : m_threads) {
        if (thread->baseConnection() && !thread->isBusy() && thread->databaseName() == databaseName)
            return thread;
    }
    return nullptr;
}

QString CDBConnectionPoolBase::nextConnectionName()
{
    return m_namePrefix + QString::number(m_connectionCounter++);
}

void CDBConnectionPoolBase::startThread(const QString &databaseName)
{
    SDBConnectionSettings settings = m_settings;
    settings.databaseName = databaseName;
    CDBConnectionThreadBase *thread = createThread(settings, nextConnectionName());
    // Busy from the start, so idleThreadFor() passes it over until slotDbConnectionCreated() feeds
    // it.
    thread->setBusy(true);
    connect(thread, &CDBConnectionThreadBase::signalDbConnectionCreated, this,
            &CDBConnectionPoolBase::slotDbConnectionCreated);
    connect(thread, &CDBConnectionThreadBase::signalUsingTimeout, this,
            &CDBConnectionPoolBase::slotConnectionThreadUsingTimeout);
    m_threads.append(thread);
    // Qt cannot move an object that has a parent, so createThread() must return a thread without
    // one.
    thread->moveToThread(thread);
    thread->start(QThread::HighPriority);
}

CDBConnectionThreadBase *CDBConnectionPoolBase::senderThread() const
{
    // sender() is valid only inside a slot called by a signal, and a queued signal may arrive
    // after its thread has left the list; the result is then null.
    auto *thread = qobject_cast<CDBConnectionThreadBase *>(sender());
    return m_threads.contains(thread) ? thread : nullptr;
}

void CDBConnectionPoolBase::feedThread(CDBConnectionThreadBase *thread)
{
    if (m_requestQueue.isEmpty()) {
        thread->setBusy(false);
        return;
    }
    thread->setBusy(true);
    // Callers have checked that the connection exists. Ownership of the request passes to it with
    // this signal.
    emit thread->baseConnection()->signalPerformSqlRequest(m_requestQueue.takeFirst());
}

void CDBConnectionPoolBase::slotDbConnectionCreated()
{
    CDBConnectionThreadBase *thread = senderThread();
    if (!thread || !thread->baseConnection())
        return;
    // Sent before the first request: both are queued to the same thread in order, so the timer
    // starts with the pool's interval.
    emit thread->baseConnection()->signalSetUsingConnectionTimeout(m_usingTimeout);
    feedThread(thread);
}

bool CDBConnectionPoolBase::acceptAnswer()
{
    CDBConnectionThreadBase *thread = senderThread();
    if (!thread || !thread->baseConnection())
        return false;
    feedThread(thread);
    return true;
}

void CDBConnectionPoolBase::slotConnectionThreadUsingTimeout()
{
    CDBConnectionThreadBase *thread = senderThread();
    // A request may have been handed over while this signal was on its way; such a thread stays.
    if (!thread || thread->isBusy())
        return;
    m_threads.removeOne(thread);
    stopThread(thread);
}

void CDBConnectionPoolBase::stopThread(CDBConnectionThreadBase *thread)
{
    thread->quit();
    // Blocks the pool's thread until a running query has ended and run() has deleted the
    // connection, because a QThread must not be deleted while it runs.
    thread->wait();
    delete thread;
}

void CDBConnectionPoolBase::setUsingConnectionTimeout(uint timeout)
{
    m_usingTimeout = timeout;
    for (CDBConnectionThreadBase *thread : qAsConst(m_threads)) {
        // A thread still connecting has no connection here and gets the value in
        // slotDbConnectionCreated().
        if (CDBConnectionBase *connection = thread->baseConnection())
            emit connection->signalSetUsingConnectionTimeout(timeout);
    }
}

} // namespace OXTCore
