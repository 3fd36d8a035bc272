#pragma once

#include <memory>

#include <QMutex>
#include <QSet>
#include <QString>
#include <QTimer>

#include "dbpoolbase.h"
#include "dbsqlrequest.h"

namespace OXTCore {

class IDBConnectorOracle;

// The requests a pool's connections have answered, written in their threads
// as each answer leaves and taken as the pool passes it on: what is left in
// it when the connections have stopped reached the database.
class COracleAnswerLog
{
public:
    void add(int requestId);
    bool take(int requestId);
    bool contains(int requestId) const;

private:
    mutable QMutex m_mutex;
    QSet<int> m_ids;
};

// The connection of one Oracle pool thread; created and living in that
// thread. Its connector checks and reopens the database itself.
class CDBConnectionOracle : public CDBConnectionBase
{
    Q_OBJECT

public:
    CDBConnectionOracle(const QString &hostName, const QString &driverName, const QString &databaseName,
                        const QString &userName, const QString &password, const QString &connectionName);
    ~CDBConnectionOracle() override;

    // The wait before the n-th new try of a request whose database could not
    // be reached: 1500 ms, doubled each time up to 30000 ms.
    static int retryDelayMs(int tryCount);
    // Other waits than 1500 and 30000 ms (tests shorten them).
    static void setRetryDelays(int firstMs, int longestMs);

signals:
    void signalSqlResponceOracle(OXTCore::CDBSqlResponce *responce);

protected:
    void runQuery(CDBSqlRequest *request, CDBSqlResponce *responce) override;
    void emitResponce(CDBSqlResponce *responce) override;
    // A request that met an unreachable database waits here and is tried
    // again, so nothing is lost while the database is away; its answer comes
    // once the database has taken it.
    bool keepForRetry(CDBSqlRequest *request) override;

private:
    void retryHeldRequest();

    IDBConnectorOracle *m_connector = nullptr;
    CDBSqlRequest *m_heldRequest = nullptr;
    QTimer *m_retryTimer = nullptr;
};

// An Oracle pool thread with its own event loop and connection.
class CDBConnectionThreadOracle : public CDBConnectionThreadBase
{
    Q_OBJECT

public:
    CDBConnectionThreadOracle(const QString &hostName, const QString &driverName, const QString &databaseName,
                              const QString &userName, const QString &password, const QString &connectionName,
                              const std::shared_ptr<COracleAnswerLog> &answerLog = {});

    CDBConnectionOracle *connection() const { return static_cast<CDBConnectionOracle *>(baseConnection()); }

signals:
    void signalSqlResponceOracle(OXTCore::CDBSqlResponce *responce);

public slots:
    void slotSqlResponceOracle(OXTCore::CDBSqlResponce *responce);

protected:
    CDBConnectionBase *createConnection(const SDBConnectionSettings &settings,
                                        const QString &connectionName) override;

private:
    std::shared_ptr<COracleAnswerLog> m_answerLog;
};

// Runs the export's statements on up to maxCount threads, oldest first.
class CDBConnectionPoolOracle : public CDBConnectionPoolBase
{
    Q_OBJECT

public:
    CDBConnectionPoolOracle(const QString &hostName, const QString &driverName, const QString &databaseName,
                            const QString &userName, const QString &password, quint16 countConnections,
                            QObject *parent = nullptr);

    // Takes ownership.
    void addSqlRequest(OXTCore::CDBSqlRequest *request);

    // A limit of 0 would run nothing: it keeps one thread at least.
    void setMaxCount(quint8 count) { storeMaxCount(count == 0 ? 1 : count); }
    // Nothing queued and every thread has answered its last request.
    bool isIdle() const { return nothingPending(); }
    // Set before the first request.
    void setAnswerLog(const std::shared_ptr<COracleAnswerLog> &log) { m_answerLog = log; }

signals:
    void signalSqlResponceOracle(OXTCore::CDBSqlResponce *responce);
    void signalGetNextArchiveData();

public slots:
    void slotSqlResponceOracle(OXTCore::CDBSqlResponce *sqlResponce);

protected:
    CDBConnectionThreadBase *createThread(const SDBConnectionSettings &settings,
                                          const QString &connectionName) override;

private:
    std::shared_ptr<COracleAnswerLog> m_answerLog;
};

} // namespace OXTCore
