/*
 * Bridges the differences between two Qt SQL drivers, so that statements written for Oracle also
 * run on PostgreSQL. The driver name given at construction fixes one flag, and the rewriting of
 * statements, the binding of times, the session's zone and the reading of output values all branch
 * on it. Batches instead depend on what the open database's driver reports it can do. No other
 * state is kept between calls.
 */
#include "oracledriverdialect.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>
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
    // CALL f(:a) and BEGIN f(:a); END; both become SELECT * FROM f(:a), placeholders untouched, so
    // the same binds still fit.
    text.replace(call, QStringLiteral("SELECT * FROM \\1"));
    text.replace(block, QStringLiteral("SELECT * FROM \\1"));
    text.replace(nextValue, QStringLiteral("nextval('\\1')"));
    return text;
}

QString COracleDriverDialect::sessionZoneStatement() const
{
    if (m_postgres)
        return QString();
    const QByteArray zone = QTimeZone::systemTimeZoneId();
    // Plain UTC, or an id without a slash, falls through to the numeric offset below.
    if (!zone.isEmpty() && zone != "UTC" && zone.contains('/'))
        return QStringLiteral("ALTER SESSION SET TIME_ZONE = '%1'").arg(QString::fromLatin1(zone));
    // Without a region name the present offset is the best there is.
    const int minutes = QDateTime::currentDateTime().offsetFromUtc() / 60;
    // The sign is taken apart from the digits: -210 minutes gives '-03:30', where signed division
    // would put a minus into both fields.
    return QStringLiteral("ALTER SESSION SET TIME_ZONE = '%1%2:%3'")
        .arg(minutes < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(qAbs(minutes) / 60, 2, 10, QLatin1Char('0'))
        .arg(qAbs(minutes) % 60, 2, 10, QLatin1Char('0'));
}

QVariant COracleDriverDialect::bindable(const QVariant &value) const
{
    if (!m_postgres)
        return value;
    if (value.userType() == QMetaType::QDateTime)
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (value.userType() != QMetaType::QVariantList)
        return value;
    QVariantList list = value.toList();
    // The first element decides for the whole list; an empty list has none to look at and goes
    // back as it is.
    if (list.isEmpty() || list.first().userType() != QMetaType::QDateTime)
        return value;
    for (QVariant &item : list)
        item = item.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return list;
}

QVariant COracleDriverDialect::outputValue(QSqlQuery &query, const QString &outputName) const
{
    if (!m_postgres)
        return query.boundValue(outputName);
    // Steps onto the first row, so it has to be called on a freshly executed query.
    if (!query.isSelect() || !query.next())
        return QVariant();
    // Output :id is looked up as column id; if no column has that name, the first one is taken.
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
    // Commits only a transaction that was started here; a failed commit counts as a failed batch.
    if (query.execBatch(mode) && (!inTransaction || database.commit())) {
        error.clear();
        return true;
    }
    // After a failed commit the query itself holds no error, so the database's is taken, and
    // before the rollback can replace it.
    error = query.lastError().isValid() ? query.lastError().text() : database.lastError().text();
    if (inTransaction)
        database.rollback();
    return false;
}

} // namespace OXTCore
