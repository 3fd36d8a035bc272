#pragma once

#include <QSqlQuery>
#include <QString>
#include <QVariant>

class QSqlDatabase;

namespace OXTCore {

// What the Oracle connector does differently by Qt SQL driver. With QOCI the
// export's statements run as they are written, output values are bound back
// and a batch is one array-bound execution. PostgreSQL's driver (QPSQL, which
// the tests' servers speak) prepares neither a CALL nor a PL/SQL block and has
// no sequence pseudo-columns, answers a function's output values as its row,
// and runs a batch one row at a time.
class COracleDriverDialect
{
public:
    explicit COracleDriverDialect(const QString &driverName);

    // The statement as the driver's server takes it.
    QString statement(const QString &sql) const;
    // Whether the rows a statement with an output bind answers are its output
    // values rather than data.
    bool answersOutputsAsRow() const { return m_postgres; }
    // The output value of a statement that has run.
    QVariant outputValue(QSqlQuery &query, const QString &outputName) const;
    // A time is the instrument's wall-clock reading, whatever the zones of
    // the service, the server and the session. QOCI binds a QDateTime with
    // the service's offset, so its session is put into the service's zone at
    // each open (sessionZoneStatement). QPSQL would send it as UTC, which
    // the server turns into its session's zone: there it is bound as text
    // without a zone instead (bindable), which a timestamp column takes as
    // it reads.
    QString sessionZoneStatement() const;
    QVariant bindable(const QVariant &value) const;
    // Runs the bound lists as one batch that leaves all of its rows or none.
    bool execBatch(QSqlDatabase &database, QSqlQuery &query, QSqlQuery::BatchExecutionMode mode,
                   QString &error) const;

private:
    bool m_postgres = false;
};

} // namespace OXTCore
