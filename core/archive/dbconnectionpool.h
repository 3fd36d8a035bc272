#pragma once

#include <QAtomicPointer>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QVector>

#include "dbsqlrequest.h"

class QSqlQuery;

namespace OXTCore {

// Opens one named database registration and runs statements on it; used only
// in the thread that made it.
class CDBConnector
{
public:
    CDBConnector(const QString &hostName, const QString &driverName, const QString &databaseName,
                 const QString &userName, const QString &password, const QString &connectionName);
    ~CDBConnector();
    CDBConnector(const CDBConnector &) = delete;
    CDBConnector &operator=(const CDBConnector &) = delete;

    bool connect();
    bool open();
    bool performQuery(CDBSqlRequest *request, QVector<QVector<QVariant>> &rows);

    QString lastError() const { return m_lastError; }
    qint64 execTime() const { return m_execTime; }

    // Several pooled connections write one SQLite file: writers wait for the
    // file lock this long instead of failing at once.
    static constexpr int SqliteBusyTimeoutMs = 10000;

private:
    bool prepareAndBind(QSqlQuery &query, CDBSqlRequest *request);
    void configureSqlite();
    void collectRows(QSqlQuery &query, QVector<QVector<QVariant>> &rows) const;

    QString m_hostName;
    QString m_driverName;
    QString m_databaseName;
    QString m_userName;
    QString m_password;
    QString m_connectionName;
    QSqlDatabase m_database;
    QString m_lastError;
    qint64 m_execTime = 0;
};

// The connection of one pool thread; created and living in that thread.
class CDBConnection : public QObject
{
    Q_OBJECT

public:
    CDBConnection(const QString &hostName, const QString &driverName, const QString &databaseName,
                  const QString &userName, const QString &password, const QString &connectionName);
    ~CDBConnection() override;

signals:
    void signalPerformSqlRequest(OXTCore::CDBSqlRequest *request);
    void signalSetUsingConnectionTimeout(uint timeout);
    void signalTryPerformSqlRequest(OXTCore::CDBSqlRequest *request);
    void signalSqlResponce(OXTCore::CDBSqlResponce *responce);
    void signalUsingTimeout();

public slots:
    void slotPerformSqlRequest(OXTCore::CDBSqlRequest *sqlRequest);
    void slotSetUsingConnectionTimeout(uint timeout);
    void slotTryPerformSqlRequest(OXTCore::CDBSqlRequest *sqlRequest);

private:
    CDBConnector *m_connector = nullptr;
    QTimer *m_usingTimer = nullptr;
};

// A pool thread with its own event loop and connection.
class CDBConnectionThread : public QThread
{
    Q_OBJECT

public:
    CDBConnectionThread(const QString &hostName, const QString &driverName, const QString &databaseName,
                        const QString &userName, const QString &password, const QString &connectionName);

    QString databaseName() const { return m_databaseName; }
    QString connectionName() const { return m_connectionName; }
    CDBConnection *connection() const { return m_connection.loadAcquire(); }
    bool isBusy() const { return m_busy; }
    void setBusy(bool busy) { m_busy = busy; }

signals:
    void signalDbConnectionCreated();
    void signalSqlResponce(OXTCore::CDBSqlResponce *responce);
    void signalUsingTimeout();

protected:
    void run() override;

private:
    QString m_hostName;
    QString m_driverName;
    QString m_databaseName;
    QString m_userName;
    QString m_password;
    QString m_connectionName;
    QAtomicPointer<CDBConnection> m_connection;
    bool m_busy = false;   // used in the pool's thread only
};

// Runs its owner's statements on up to maxCount threads, oldest request first.
class CDBConnectionPool : public QObject
{
    Q_OBJECT

public:
    CDBConnectionPool(const QString &hostName, const QString &driverName, const QString &databaseName,
                      const QString &userName, const QString &password, QObject *parent = nullptr);
    ~CDBConnectionPool() override;

    // Takes ownership; an empty databaseName means the pool's own database.
    void addSqlRequest(OXTCore::CDBSqlRequest *request, const QString &databaseName = QString());

    quint8 maxCount() const { return m_maxCount; }
    void setMaxCount(quint8 count) { m_maxCount = count; }
    uint usingTimeout() const { return m_usingTimeout; }
    // Also reaches every live connection at once.
    void setUsingConnectionTimeout(uint timeout);

    QString databaseName() const { return m_databaseName; }
    int threadCount() const { return m_threads.size(); }
    int queuedCount() const { return m_requestQueue.size(); }
    QStringList threadNames() const;

signals:
    void signalSqlResponce(OXTCore::CDBSqlResponce *responce);

public slots:
    void slotDbConnectionCreated();
    void slotSqlResponce(OXTCore::CDBSqlResponce *sqlResponce);
    void slotConnectionThreadUsingTimeout();

private:
    CDBConnectionThread *senderThread() const;
    CDBConnectionThread *idleThreadFor(const QString &databaseName) const;
    void startThread(const QString &databaseName);
    // Hands the oldest queued request to the thread, or marks it idle.
    void feedThread(CDBConnectionThread *thread);
    void stopThread(CDBConnectionThread *thread);

    QString m_hostName;
    QString m_driverName;
    QString m_databaseName;
    QString m_userName;
    QString m_password;
    QVector<CDBSqlRequest *> m_requestQueue;
    QList<CDBConnectionThread *> m_threads;
    quint8 m_maxCount = 5;
    uint m_usingTimeout = 300000;
    // Names are never reused, so no two threads ever share a registration.
    quint64 m_connectionCounter = 0;
};

} // namespace OXTCore
