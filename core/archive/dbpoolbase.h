#pragma once

#include <QAtomicPointer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QVariant>
#include <QVector>

#include "dbsqlrequest.h"

namespace OXTCore {

// Where a pool's connections go and as whom.
struct SDBConnectionSettings
{
    QString hostName;
    QString driverName;
    QString databaseName;
    QString userName;
    QString password;
};

// The connection of one pool thread; created and living in that thread. It
// runs one request at a time and tells its pool when it has been unused for
// the using time-out.
class CDBConnectionBase : public QObject
{
    Q_OBJECT

public:
    CDBConnectionBase();

signals:
    void signalPerformSqlRequest(OXTCore::CDBSqlRequest *request);
    void signalSetUsingConnectionTimeout(uint timeout);
    void signalUsingTimeout();

public slots:
    void slotPerformSqlRequest(OXTCore::CDBSqlRequest *sqlRequest);
    void slotSetUsingConnectionTimeout(uint timeout);

protected:
    // Runs the request on the connection's database and fills the answer.
    virtual void runQuery(CDBSqlRequest *request, CDBSqlResponce *responce) = 0;
    // Hands the answer on under the connection's own signal.
    virtual void emitResponce(CDBSqlResponce *responce) = 0;
    // True when the connection keeps the failed request to run it again
    // later (it then owns it) instead of answering now.
    virtual bool keepForRetry(CDBSqlRequest *request) { Q_UNUSED(request) return false; }

    // Either kind of connector answers alike; without one the answer is a
    // plain failure.
    template <typename TConnector>
    static void runOn(TConnector *connector, CDBSqlRequest *request, CDBSqlResponce *responce)
    {
        if (!connector)
            return;
        QVector<QVector<QVariant>> rows;
        responce->success = connector->performQuery(request, rows);
        if (responce->success)
            responce->rows = rows;
        else
            responce->errorText = connector->lastError();
        responce->execTime = connector->lastExecTime();
    }

private:
    QTimer *m_usingTimer = nullptr;
};

// A pool thread with its own event loop and connection.
class CDBConnectionThreadBase : public QThread
{
    Q_OBJECT

public:
    CDBConnectionThreadBase(const SDBConnectionSettings &settings, const QString &connectionName);

    QString databaseName() const { return m_settings.databaseName; }
    QString connectionName() const { return m_connectionName; }
    CDBConnectionBase *baseConnection() const { return m_connection.loadAcquire(); }
    bool isBusy() const { return m_busy; }
    void setBusy(bool busy) { m_busy = busy; }

signals:
    void signalDbConnectionCreated();
    void signalUsingTimeout();

protected:
    void run() override;
    // Called in the new thread: makes its connection and passes its answers on.
    virtual CDBConnectionBase *createConnection(const SDBConnectionSettings &settings,
                                                const QString &connectionName) = 0;

private:
    SDBConnectionSettings m_settings;
    QString m_connectionName;
    QAtomicPointer<CDBConnectionBase> m_connection;
    bool m_busy = false;   // used in the pool's thread only
};

// Runs statements on up to maxCount threads, oldest request first; threads
// unused for the using time-out are stopped.
class CDBConnectionPoolBase : public QObject
{
    Q_OBJECT

public:
    ~CDBConnectionPoolBase() override;

    quint8 maxCount() const { return m_maxCount; }
    uint usingTimeout() const { return m_usingTimeout; }
    // Also reaches every live connection at once.
    void setUsingConnectionTimeout(uint timeout);

    int threadCount() const { return m_threads.size(); }
    int queuedCount() const { return m_requestQueue.size(); }
    QStringList threadNames() const;

public slots:
    void slotDbConnectionCreated();
    void slotConnectionThreadUsingTimeout();

protected:
    CDBConnectionPoolBase(const SDBConnectionSettings &settings, const QString &namePrefix, quint8 maxCount,
                          QObject *parent);

    const SDBConnectionSettings &settings() const { return m_settings; }
    void storeMaxCount(quint8 count) { m_maxCount = count; }
    // Takes ownership; queues the request for a thread on databaseName.
    void enqueue(CDBSqlRequest *request, const QString &databaseName);
    // For an answer from one of the pool's threads: gives that thread its next
    // request. False when the sender is no (longer a) thread of the pool.
    bool acceptAnswer();
    // Nothing queued and every thread has answered its last request.
    bool nothingPending() const;
    // Makes a thread, its answers connected to the pool's answer slot.
    virtual CDBConnectionThreadBase *createThread(const SDBConnectionSettings &settings,
                                                  const QString &connectionName) = 0;

private:
    CDBConnectionThreadBase *senderThread() const;
    CDBConnectionThreadBase *idleThreadFor(const QString &databaseName) const;
    void startThread(const QString &databaseName);
    QString nextConnectionName();
    // Hands the oldest queued request to the thread, or marks it idle.
    void feedThread(CDBConnectionThreadBase *thread);
    static void stopThread(CDBConnectionThreadBase *thread);

    SDBConnectionSettings m_settings;
    QString m_namePrefix;
    QVector<CDBSqlRequest *> m_requestQueue;
    QList<CDBConnectionThreadBase *> m_threads;
    quint8 m_maxCount;
    uint m_usingTimeout = 300000;
    // Names are never reused, so no two threads ever share a registration.
    quint64 m_connectionCounter = 0;
};

} // namespace OXTCore
