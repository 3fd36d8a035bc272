#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVector>

#include "dbpoolbase.h"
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
    qint64 lastExecTime() const { return m_execTime; }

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
class CDBConnection : public CDBConnectionBase
{
    Q_OBJECT

public:
    CDBConnection(const QString &hostName, const QString &driverName, const QString &databaseName,
                  const QString &userName, const QString &password, const QString &connectionName);
    ~CDBConnection() override;

signals:
    void signalTryPerformSqlRequest(OXTCore::CDBSqlRequest *request);
    void signalSqlResponce(OXTCore::CDBSqlResponce *responce);

public slots:
    void slotTryPerformSqlRequest(OXTCore::CDBSqlRequest *sqlRequest);

protected:
    void runQuery(CDBSqlRequest *request, CDBSqlResponce *responce) override;
    void emitResponce(CDBSqlResponce *responce) override;

private:
    CDBConnector *m_connector = nullptr;
};

// A pool thread with its own event loop and connection.
class CDBConnectionThread : public CDBConnectionThreadBase
{
    Q_OBJECT

public:
    CDBConnectionThread(const QString &hostName, const QString &driverName, const QString &databaseName,
                        const QString &userName, const QString &password, const QString &connectionName);

    CDBConnection *connection() const { return static_cast<CDBConnection *>(baseConnection()); }

signals:
    void signalSqlResponce(OXTCore::CDBSqlResponce *responce);

protected:
    CDBConnectionBase *createConnection(const SDBConnectionSettings &settings,
                                        const QString &connectionName) override;
};

// Runs its owner's statements on up to maxCount threads, oldest request first.
class CDBConnectionPool : public CDBConnectionPoolBase
{
    Q_OBJECT

public:
    CDBConnectionPool(const QString &hostName, const QString &driverName, const QString &databaseName,
                      const QString &userName, const QString &password, QObject *parent = nullptr);

    // Takes ownership; an empty databaseName means the pool's own database.
    void addSqlRequest(OXTCore::CDBSqlRequest *request, const QString &databaseName = QString());

    void setMaxCount(quint8 count) { storeMaxCount(count); }
    QString databaseName() const { return settings().databaseName; }

signals:
    void signalSqlResponce(OXTCore::CDBSqlResponce *responce);

public slots:
    void slotSqlResponce(OXTCore::CDBSqlResponce *sqlResponce);

protected:
    CDBConnectionThreadBase *createThread(const SDBConnectionSettings &settings,
                                          const QString &connectionName) override;
};

} // namespace OXTCore
