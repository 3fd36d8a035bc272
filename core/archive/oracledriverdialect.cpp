#include "oracledriverdialect.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>

namespace OXTCore {

COracleDriverDialect::COracleDriverDialect(const QString &driverName)
    : m_postgres(driverName == QLatin1String("QPSQL"))
{
}

// Only the statements' fixed text changes; their values stay bound.
QString COracleDriverDialect::statement(const QString &sql) const
{
    if (!m_postgres)
        return sql;
    static const QRegularExpression call(QStringLiteral("^\\s*CALL\\s+(.+)$"),
                                         QRegularExpression::CaseInsensitiveOption
                                             | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression block(QStringLiteral("^\\s*BEGIN\\s+(.+);\\s*END;\\s*$"),
                                          QRegularExpression::CaseInsensitiveOption
                                              | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression nextValue(QStringLiteral("\\b(\\w+)\\.NEXTVAL\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
    QString text = sql;
    text.replace(call, QStringLiteral("SELECT * FROM \\1"));
    text.replace(block, QStringLiteral("SELECT * FROM \\1"));
    text.replace(nextValue, QStringLiteral("nextval('\\1')"));
    return text;
}

QVariant COracleDriverDialect::outputValue(QSqlQuery &query, const QString &outputName) const
{
    if (!m_postgres)
        return query.boundValue(outputName);
    if (!query.isSelect() || !query.next())
        return QVariant();
    const int column = query.record().indexOf(outputName.mid(outputName.startsWith(QLatin1Char(':')) ? 1 : 0));
    return query.value(column < 0 ? 0 : column);
}

bool COracleDriverDialect::execBatch(QSqlDatabase &database, QSqlQuery &query, QSqlQuery::BatchExecutionMode mode,
                                     QString &error) const
{
    if (database.driver() && database.driver()->hasFeature(QSqlDriver::BatchOperations)) {
        const bool done = query.execBatch(mode);
        error = done ? QString() : query.lastError().text();
        return done;
    }
    // Qt runs such a batch row by row: one transaction keeps a batch that
    // fails half-way from leaving its first rows behind, so that sending it
    // again stores every row once.
    const bool inTransaction = database.transaction();
    if (query.execBatch(mode) && (!inTransaction || database.commit())) {
        error.clear();
        return true;
    }
    error = query.lastError().isValid() ? query.lastError().text() : database.lastError().text();
    if (inTransaction)
        database.rollback();
    return false;
}

} // namespace OXTCore
