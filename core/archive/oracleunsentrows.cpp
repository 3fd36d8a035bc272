// Value and event batches that left the export but have no answer yet. The
// export keeps each one (the bound lists are shared with the request, not
// copied) until its answer arrives. When the service stops meanwhile, for
// instance while the database refuses the login, the batches that no
// connection has run go into the backlog file and are sent again at the next
// start, so that every row is stored once.
#include "oracleexport.h"

#include <QJsonArray>
#include <QJsonObject>

#include "oraclepool.h"

namespace OXTCore {

namespace {

constexpr int BindIn = 1;

enum EBindKind { KindUnsigned, KindInteger, KindDouble, KindDateTime };

EBindKind kindOf(const QVariantList &values)
{
    const int type = values.isEmpty() ? int(QMetaType::Double) : values.first().userType();
    switch (type) {
    case QMetaType::ULongLong:
        return KindUnsigned;
    case QMetaType::Int:
        return KindInteger;
    case QMetaType::QDateTime:
        return KindDateTime;
    default:
        return KindDouble;
    }
}

// Times keep their wall-clock reading, as the rows were made.
QJsonValue toJson(const QVariant &value, EBindKind kind)
{
    switch (kind) {
    case KindUnsigned:
        return QString::number(value.toULongLong());
    case KindInteger:
        return value.toInt();
    case KindDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    case KindDouble:
        break;
    }
    return value.toDouble();
}

QVariant fromJson(const QJsonValue &value, EBindKind kind)
{
    switch (kind) {
    case KindUnsigned:
        return QVariant(value.toString().toULongLong());
    case KindInteger:
        return QVariant(value.toInt());
    case KindDateTime:
        return QVariant(QDateTime::fromString(value.toString(), QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
    case KindDouble:
        break;
    }
    return QVariant(value.toDouble());
}

} // namespace

bool COracleAnswerLog::take(int requestId)
{
    QMutexLocker locker(&m_mutex);
    return m_ids.remove(requestId);
}

void COracleAnswerLog::add(int requestId)
{
    QMutexLocker locker(&m_mutex);
    m_ids.insert(requestId);
}

bool COracleAnswerLog::contains(int requestId) const
{
    QMutexLocker locker(&m_mutex);
    return m_ids.contains(requestId);
}

// Its waiter keeps the statement and its bound lists: text, then name and
// list of each bind.
void COXTDatabaseOracle::sendRows(CDBSqlRequest *request, const QJsonObject &taken)
{
    QList<QVariant> saved{request->sql};
    for (const CDBSqlBindValue *bind : request->bindValues) {
        saved.append(bind->name);
        saved.append(bind->value);
    }
    auto *waiter = new CDBOracleResponceWaiter(request->id, WaiterKindRows, saved);
    waiter->taken = taken;
    setInFlight(taken, true);
    m_waiters.insert(request->id, waiter);
    submit(request);
}

int COXTDatabaseOracle::unansweredBatchCount() const
{
    int count = 0;
    for (const CDBOracleResponceWaiter *waiter : m_waiters) {
        if (waiter->kind == WaiterKindRows)
            ++count;
    }
    return count;
}

void COXTDatabaseOracle::stopConnections()
{
    delete m_pool;
    m_pool = nullptr;
}

// The connections have stopped: a batch whose answer was given has reached
// the database, the others have not.
QJsonArray COXTDatabaseOracle::unsentBatchesToJson() const
{
    QJsonArray batches;
    for (const CDBOracleResponceWaiter *waiter : m_waiters) {
        if (waiter->kind != WaiterKindRows || m_answerLog->contains(waiter->requestId))
            continue;
        const QList<QVariant> &saved = waiter->savedValues;
        QJsonArray binds;
        for (int i = 1; i + 1 < saved.size(); i += 2) {
            const QVariantList values = saved.at(i + 1).toList();
            const EBindKind kind = kindOf(values);
            QJsonArray column;
            for (const QVariant &value : values)
                column.append(toJson(value, kind));
            binds.append(QJsonObject{{QStringLiteral("Name"), saved.at(i).toString()},
                                     {QStringLiteral("Kind"), int(kind)},
                                     {QStringLiteral("Values"), column}});
        }
        QJsonObject batch{{QStringLiteral("Sql"), saved.value(0).toString()}, {QStringLiteral("Binds"), binds}};
        if (!waiter->taken.isEmpty())
            batch.insert(QStringLiteral("Taken"), waiter->taken);
        batches.append(batch);
    }
    return batches;
}

void COXTDatabaseOracle::sendBatchesFromJson(const QJsonArray &batches)
{
    for (const QJsonValue &value : batches) {
        const QJsonObject batch = value.toObject();
        // Answered after the backlog was written, before the service ended.
        if (allTaken(batch.value(QStringLiteral("Taken")).toObject()))
            continue;
        auto *request = new CDBSqlRequest(nextRequestId(), batch.value(QStringLiteral("Sql")).toString());
        request->batch = true;
        for (const QJsonValue &bindValue : batch.value(QStringLiteral("Binds")).toArray()) {
            const QJsonObject bind = bindValue.toObject();
            const EBindKind kind = EBindKind(bind.value(QStringLiteral("Kind")).toInt());
            QVariantList column;
            for (const QJsonValue &item : bind.value(QStringLiteral("Values")).toArray())
                column.append(fromJson(item, kind));
            request->bindValues.append(
                new CDBSqlBindValue(BindIn, QVariant(column), bind.value(QStringLiteral("Name")).toString()));
        }
        sendRows(request, batch.value(QStringLiteral("Taken")).toObject());
    }
}

} // namespace OXTCore
