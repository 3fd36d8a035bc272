/*
 * Runs a PostgreSQL database in the place of the central Oracle one and reads back what was
 * written there. Starting brings up the server and then loads the schema from an SQL file; the
 * configuration and the connector factory point the program's Oracle code at that server. The row
 * readers turn table rows into sorted lines of text joined by bars, so that a test can compare
 * them with lines it worked out itself, as model14Rows does. The log tail picks lines out of the
 * connector's log file.
 */
#include "oraclestandin.h"

#include "archive/oracleconfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>

namespace OXTTest {

namespace {

// An unreadable file gives an empty string, which resetSchema() takes as failure.
QString schemaText()
{
    QFile file(QStringLiteral(OXT_TEST_SUPPORT_DIR "/oraclestandin.sql"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A query using this must name listcodes l and kvt_channels c. The order after the date matches
// SCodes::text(), and code 5 with num 1 shows as 5.1. One NULL column makes the whole text NULL.
const QString ListcodePart = QStringLiteral(
    "l.device_serial_number || '|' || c.code || '.' || c.num || '|' || to_char(l.pdt, 'DD.MM.YYYY') || '|' || l.brig"
    " || '|' || l.work || '|' || l.field || '|' || l.cluster || '|' || l.well");

// Sorted here and not by ORDER BY, whose order depends on the database's collation; model14Rows
// sorts its lines with the same comparison.
QStringList sorted(QStringList rows)
{
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

bool COracleStandIn::start()
{
    m_error.clear();
    return m_server.start() && resetSchema();
}

// Both settings hold for the whole process and stay after the call, even when the start fails.
bool COracleStandIn::startWithFolder(const QString &folder)
{
    qputenv("OXT_DATA_DIR", folder.toUtf8());
    OXTCore::COXTConfigOracle::setFolder(folder);
    return start();
}

// The schema is read before anything is dropped, so a missing file leaves the present tables as
// they were.
bool COracleStandIn::resetSchema()
{
    const QString schema = schemaText();
    if (schema.isEmpty()) {
        m_error = QStringLiteral("no schema at " OXT_TEST_SUPPORT_DIR "/oraclestandin.sql");
        return false;
    }
    return m_server.exec(QStringLiteral("SET client_min_messages = warning; DROP SCHEMA IF EXISTS pack_data CASCADE; "
                                        "DROP SCHEMA public CASCADE; CREATE SCHEMA public;"))
           && m_server.exec(schema);
}

QJsonObject COracleStandIn::configuration(const QJsonObject &extra) const
{
    QJsonObject settings{{QStringLiteral("host"), m_server.socketFolder()},
                         {QStringLiteral("dataBaseName"), m_server.databaseName()},
                         {QStringLiteral("user"), m_server.userName()},
                         {QStringLiteral("password"), m_server.password()}};
    // A key in extra replaces the default of the same name.
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        settings.insert(it.key(), it.value());
    return settings;
}

bool COracleStandIn::writeConfiguration(const QString &folder, const QJsonObject &settings)
{
    QFile file(QDir(folder).filePath(QStringLiteral("ConfigurationOracle")));
    const QByteArray text = QJsonDocument(settings).toJson();
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

OXTCore::TOracleConnectorFactory COracleStandIn::factory()
{
    // Captures nothing, so it does not depend on this object's lifetime. The second argument is
    // ignored and the PostgreSQL driver's name goes in its position.
    return [](const QString &hostName, const QString &, const QString &databaseName, const QString &userName,
              const QString &password, const QString &connectionName) -> OXTCore::IDBConnectorOracle * {
        return new OXTCore::CDBConnectorOracle(hostName, QStringLiteral("QPSQL"), databaseName, userName, password,
                                               connectionName);
    };
}

// Six fixed decimals, so 12.5 becomes 12.500000; expected rows must use this function too for the
// texts to match.
QString COracleStandIn::number(double value)
{
    return QString::number(value, 'f', 6);
}

QStringList COracleStandIn::valueRows()
{
    QStringList rows;
    // The inner joins leave out a value whose list code or channel does not exist.
    for (const QVariantList &row : m_server.rows(
             QStringLiteral("SELECT ") + ListcodePart
             + QStringLiteral(", to_char(v.date_time, 'YYYY-MM-DD HH24:MI:SS.MS'), v.val FROM channels_values v "
                              "JOIN listcodes l ON l.id = v.listcode_id JOIN kvt_channels c ON c.id = l.channel_id")))
        rows.append(row.at(0).toString() + QLatin1Char('|') + row.at(1).toString() + QLatin1Char('|')
                    + number(row.at(2).toDouble()));
    return sorted(rows);
}

QStringList COracleStandIn::eventRows()
{
    QStringList rows;
    // The left joins keep an event without a matching list code: its joined text is NULL, so the
    // bare listcode_id is shown. A NULL parameter reads as 0.000000, like a real zero.
    for (const QVariantList &row : m_server.rows(
             QStringLiteral("SELECT COALESCE(") + ListcodePart
             + QStringLiteral(", e.listcode_id::text), e.type, e.parameter1, e.parameter2, e.parameter3, "
                              "to_char(e.pdt, 'YYYY-MM-DD HH24:MI:SS.MS'), e.devtype FROM events e "
                              "LEFT JOIN listcodes l ON l.id = e.listcode_id "
                              "LEFT JOIN kvt_channels c ON c.id = l.channel_id")))
        rows.append(QStringList{row.at(0).toString(), row.at(1).toString(), number(row.at(2).toDouble()),
                                number(row.at(3).toDouble()), number(row.at(4).toDouble()), row.at(5).toString(),
                                row.at(6).toString()}
                        .join(QLatin1Char('|')));
    return sorted(rows);
}

QStringList COracleStandIn::channelRows()
{
    QStringList rows;
    for (const QVariantList &row :
         m_server.rows(QStringLiteral("SELECT code || '.' || num, name, symbol, measure FROM kvt_channels")))
        rows.append(QStringList{row.at(0).toString(), row.at(1).toString(), row.at(2).toString(), row.at(3).toString()}
                        .join(QLatin1Char('|')));
    return sorted(rows);
}

int COracleStandIn::count(const QString &table)
{
    // The table name is the test's own fixed text.
    return m_server.value(QStringLiteral("SELECT count(*) FROM ") + table).toInt();
}

COracleLogTail::COracleLogTail(bool fromNow) : COracleLogTail(OXTCore::IDBConnectorOracle::oracleLogPath(), fromNow) {}

// A file that does not exist yet has size 0, so everything later written to it counts as new.
COracleLogTail::COracleLogTail(const QString &path, bool fromNow)
    : m_path(path), m_start(fromNow ? QFileInfo(path).size() : 0)
{
}

QStringList COracleLogTail::lines(const QStringList &markers) const
{
    QFile file(m_path);
    QStringList lines;
    // The start is capped at the file's end: with a start of 500 and a log now 200 bytes long,
    // nothing is read. A log that cannot be opened gives the same empty list as one without
    // matches.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text) || !file.seek(qMin(m_start, file.size())))
        return lines;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        // A line must contain every marker; with no markers, each line that is not empty is kept.
        if (!line.isEmpty()
            && std::all_of(markers.cbegin(), markers.cend(), [&line](const QString &m) { return line.contains(m); }))
            lines.append(line);
    }
    return lines;
}

QStringList oracleLogLinesWith(const QString &marker)
{
    return COracleLogTail(false).lines({marker});
}

} // namespace OXTTest
