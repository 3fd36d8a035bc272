#pragma once

#include <QAtomicPointer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QVector>

#include "dbsqlrequest.h"

namespace OXTCore {

class IDBConnectorOracle;

// The connection of one Oracle pool thread; created and living in that
// thread. Its connector checks and reopens the database itself.
class CDBConnectionOracle : public QObject
{
    Q_OBJECT

public:
    CDBConnectionOracle(const QString &hostName, const QString &driverName, const QString &databaseName,
                        const QString &userName, const QString &password, const QString &connectionName);
    ~CDBConnectionOracle() override;

signals:
    void signalPerformSqlRequest(OXTCore::CDBSqlRequest *request);
    void signalSetUsingConnectionTimeout(uint timeout);
    void signalSqlResponceOracle(OXTCore::CDBSqlResponce *responce);
    void signalUsingTimeout();

public slots:
    void slotPerformSqlRequest(OXTCore::CDBSqlRequest *sqlRequest);
    void slotSetUsingConnectionTimeout(uint timeout);

private:
    IDBConnectorOracle *m_connector = nullptr;
    QTimer *m_usingTimer = nullptr;
};

// An Oracle pool thread with its own event loop and connection.
class CDBConnectionThreadOracle : public QThread
{
    Q_OBJECT

public:
    CDBConnectionThreadOracle(const QString &hostName, const QString &driverName, const QString &databaseName,
                              const QString &userName, const QString &password, const QString &connectionName);

    QString connectionName() const { return m_connectionName; }
    CDBConnectionOracle *connection() const { return m_connection.loadAcquire(); }
    bool isBusy() const { return m_busy; }
    void setBusy(bool busy) { m_busy = busy; }

signals:
    void signalDbConnectionCreated();
    void signalSqlResponceOracle(OXTCore::CDBSqlResponce *responce);
    void signalUsingTimeout();

public slots:
    void slotSqlResponceOracle(OXTCore::CDBSqlResponce *responce);

protected:
    void run() override;

private:
    QString m_hostName;
    QString m_driverName;
    QString m_databaseName;
    QString m_userName;
    QString m_password;
    QString m_connectionName;
    QAtomicPointer<CDBConnectionOracle> m_connection;
    bool m_busy = false;   // used in the pool's thread only
};

// Runs the export's statements on up to maxCount threads, oldest first.
class CDBConnectionPoolOracle : public QObject
{
    Q_OBJECT

public:
    CDBConnectionPoolOracle(const QString &hostName, const QString &driverName, const QString &databaseName,
                            const QString &userName, const QString &password, quint16 countConnections,
                            QObject *parent = nullptr);
    ~CDBConnectionPoolOracle() override;

    // Takes ownership.
    void addSqlRequest(OXTCore::CDBSqlRequest *request);

    quint8 maxCount() const { return m_maxCount; }
    // A limit of 0 would run nothing: it keeps one thread at least.
    void setMaxCount(quint8 count) { m_maxCount = count == 0 ? 1 : count; }
    uint usingTimeout() const { return m_usingTimeout; }
    // Also reaches every live connection at once.
    void setUsingConnectionTimeout(uint timeout);

    int threadCount() const { return m_threads.size(); }
    int queuedCount() const { return m_requestQueue.size(); }
    // Nothing queued and every thread has answered its last request.
    bool isIdle() const;
    QStringList threadNames() const;

signals:
    void signalSqlResponceOracle(OXTCore::CDBSqlResponce *responce);
    void signalGetNextArchiveData();

public slots:
    void slotSqlResponceOracle(OXTCore::CDBSqlResponce *sqlResponce);
    void slotDbConnectionCreated();
    void slotConnectionThreadUsingTimeout();

private:
    CDBConnectionThreadOracle *senderThread() const;
    CDBConnectionThreadOracle *idleThread() const;
    void startThread();
    // Hands the oldest queued request to the thread, or marks it idle.
    void feedThread(CDBConnectionThreadOracle *thread);
    static void stopThread(CDBConnectionThreadOracle *thread);

    QString m_hostName;
    QString m_driverName;
    QString m_databaseName;
    QString m_userName;
    QString m_password;
    QVector<CDBSqlRequest *> m_requestQueue;
    QList<CDBConnectionThreadOracle *> m_threads;
    quint8 m_maxCount = 10;
    uint m_usingTimeout = 300000;
    // Names are never reused, so no two threads ever share a registration.
    quint64 m_connectionCounter = 0;
};

} // namespace OXTCore
