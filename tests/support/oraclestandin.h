#pragma once

// The central database of the archive export for a test: a private
// PostgreSQL server (postgresserver.h) holding the stand-in schema
// (oraclestandin.sql), the export's configuration file pointing at it, and the
// connector factory that makes the real connector reach it through Qt's
// PostgreSQL driver while the export itself keeps asking for QOCI.

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "archive/oracleconnector.h"
#include "postgresserver.h"

namespace OXTTest {

class COracleStandIn
{
public:
    static QString unavailableReason() { return CPostgresServer::unavailableReason(); }

    // Starts the server and loads the schema; false with error().
    bool start();
    // Starts as start() does, the process's data folder and the folder of its
    // ConfigurationOracle both set to folder.
    bool startWithFolder(const QString &folder);
    // Drops everything the export wrote and loads the schema again.
    bool resetSchema();
    QString error() const { return m_error.isEmpty() ? m_server.error() : m_error; }
    CPostgresServer &server() { return m_server; }

    // The settings of a ConfigurationOracle that reaches this server; extra
    // settings are added or replace these.
    QJsonObject configuration(const QJsonObject &extra = {}) const;
    // Writes "ConfigurationOracle" into the folder.
    static bool writeConfiguration(const QString &folder, const QJsonObject &settings);
    // The real connector over QPSQL with the configured host, database and account.
    static OXTCore::TOracleConnectorFactory factory();

    // The tables as text rows, sorted, so that lists compare as multisets:
    //   value:   "serial|code.num|dd.MM.yyyy|brigade|work|field|cluster|well|yyyy-MM-dd hh:mm:ss|value"
    //   event:   "<the value row's list code part, or 0>|type|p1|p2|p3|yyyy-MM-dd hh:mm:ss|devType"
    //   channel: "code.num|name|symbol|measure"
    QStringList valueRows();
    QStringList eventRows();
    QStringList channelRows();
    int count(const QString &table);

    // One number as the rows above write it (six decimals).
    static QString number(double value);

private:
    CPostgresServer m_server;
    QString m_error;
};

// The export's Oracle log from a point on. The log lies beside the program,
// so test processes that run at once share it: markers that only this
// process writes (a table name, the server's socket folder) pick its lines.
class COracleLogTail
{
public:
    // From the log's present end on, or from its start.
    explicit COracleLogTail(bool fromNow = true);
    // The Oracle log of another program, at that path.
    explicit COracleLogTail(const QString &path, bool fromNow = true);
    // The lines after the point that contain every marker.
    QStringList lines(const QStringList &markers = {}) const;

private:
    QString m_path;
    qint64 m_start = 0;
};

// The lines of the whole Oracle log that contain the marker.
QStringList oracleLogLinesWith(const QString &marker);

} // namespace OXTTest
