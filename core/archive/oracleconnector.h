#pragma once

#include <functional>

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include "dbsqlrequest.h"
#include "oracleconfig.h"
#include "oracledriverdialect.h"

class QSqlQuery;

namespace OXTCore {

using TOracleRows = QVector<QVector<QVariant>>;

// What a connection of the Oracle pool needs of the database side. The real
// connector talks QOCI; a recording one stands in where no Oracle client is.
class IDBConnectorOracle
{
public:
    IDBConnectorOracle(const QString &hostName, const QString &driverName, const QString &databaseName,
                       const QString &userName, const QString &password, const QString &connectionName);
    virtual ~IDBConnectorOracle();
    IDBConnectorOracle(const IDBConnectorOracle &) = delete;
    IDBConnectorOracle &operator=(const IDBConnectorOracle &) = delete;

    virtual bool connect() = 0;
    virtual bool open() = 0;
    // Runs the request; on success its rows are appended to rows.
    virtual bool performQuery(CDBSqlRequest *request, TOracleRows &rows) = 0;

    QString lastError() const { return m_lastError; }
    qint64 lastExecTime() const { return m_lastExecTime; }
    // The last request failed because the database could not be reached (it
    // could not be opened, or the connection was lost with the statement):
    // it can be sent again once the database is back.
    bool databaseUnreachable() const { return m_unreachable; }
    QString connectionName() const { return m_connectionName; }
    const COXTConfigOracle &config() const { return m_config; }

    // One line of the Oracle log: time, fixed text, failure text. The
    // account's password never reaches the file.
    void writeOracleLog(const QString &fixedText, const QString &failureText) const;
    // A failed INSERT written out as plain SQL beside the configured path.
    void writeInsertDump(const CDBSqlRequest *request) const;

    static QString oracleLogPath();
    QString insertDumpPath() const;
    // The dump lines of a request; empty for anything but a CHANNELS_VALUES
    // or EVENTS insert whose binds are lists.
    static QStringList insertDumpLines(const CDBSqlRequest *request);

protected:
    QString m_hostName;
    QString m_driverName;
    QString m_databaseName;
    QString m_userName;
    QString m_password;
    QString m_connectionName;
    QString m_lastError;
    qint64 m_lastExecTime = 0;
    bool m_unreachable = false;
    COXTConfigOracle m_config;
};

// The connector over a Qt SQL connection ("QOCI" in the service).
class CDBConnectorOracle : public IDBConnectorOracle
{
public:
    CDBConnectorOracle(const QString &hostName, const QString &driverName, const QString &databaseName,
                       const QString &userName, const QString &password, const QString &connectionName);
    ~CDBConnectorOracle() override;

    bool connect() override;
    bool open() override;
    bool performQuery(CDBSqlRequest *request, TOracleRows &rows) override;

    static QString livenessQuery() { return QStringLiteral("SELECT 1 FROM CHANNELS WHERE ROWNUM = 1"); }

private:
    bool isAlive();
    bool reconnect();
    void setSessionZone();
    bool prepareAndBind(QSqlQuery &query, CDBSqlRequest *request, QString &outputName);
    bool execute(QSqlQuery &query, CDBSqlRequest *request);
    void collectRows(QSqlQuery &query, const QString &outputName, TOracleRows &rows) const;
    bool fail(const QString &fixedText, const QString &error, CDBSqlRequest *request);

    QSqlDatabase m_database;
    COracleDriverDialect m_dialect;
};

// Makes the connector of each new pool connection.
using TOracleConnectorFactory = std::function<IDBConnectorOracle *(
    const QString &hostName, const QString &driverName, const QString &databaseName, const QString &userName,
    const QString &password, const QString &connectionName)>;

// An empty factory restores the real connector.
void setOracleConnectorFactory(const TOracleConnectorFactory &factory);
IDBConnectorOracle *createOracleConnector(const QString &hostName, const QString &driverName,
                                          const QString &databaseName, const QString &userName,
                                          const QString &password, const QString &connectionName);
// True when connectors of the driver can work here: another factory is
// installed, or the Qt SQL driver is present. Otherwise one clear log line
// says why the export stays inactive.
bool oracleConnectorsAvailable(const QString &driverName);

} // namespace OXTCore
