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
// list of each bind. Its blocks are in the journal as sent before it leaves.
void COXTDatabaseOracle::sendRows(CDBSqlRequest *request, const QJsonObject &taken, const QStringList &rowKeys,
                                  const QStringList &foundKeys)
{
    QList<QVariant> saved{request->sql};
    for (const CDBSqlBindValue *bind : request->bindValues) {
        saved.append(bind->name);
        saved.append(bind->value);
    }
    auto *waiter = new CDBOracleResponceWaiter(request->id, WaiterKindRows, saved);
    waiter->taken = taken;
    waiter->rowKeys = rowKeys;
    waiter->foundKeys = foundKeys;
    setInFlight(taken, true);
    m_waiters.insert(request->id, waiter);
    noteRowsLeaving(waiter);
    recordSent(taken);
    submit(request);
}

void COXTDatabaseOracle::sendBatch(const QString &sql, const TBatchBinds &binds, const QJsonObject &taken,
                                   const QStringList &foundKeys)
{
    auto *request = new CDBSqlRequest(nextRequestId(), sql);
    request->batch = true;
    for (const auto &bind : binds)
        request->bindValues.append(new CDBSqlBindValue(BindIn, QVariant(bind.second), bind.first));
    sendRows(request, taken, batchRowKeys(binds), foundKeys);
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

QJsonObject COXTDatabaseOracle::batchToJson(const QString &sql, const TBatchBinds &binds, const QJsonObject &taken,
                                            const QStringList &foundKeys)
{
    QJsonArray bindsJson;
    for (const auto &bind : binds) {
        const EBindKind kind = kindOf(bind.second);
        QJsonArray column;
        for (const QVariant &value : bind.second)
            column.append(toJson(value, kind));
        bindsJson.append(QJsonObject{{QStringLiteral("Name"), bind.first},
                                     {QStringLiteral("Kind"), int(kind)},
                                     {QStringLiteral("Values"), column}});
    }
    QJsonObject batch{{QStringLiteral("Sql"), sql}, {QStringLiteral("Binds"), bindsJson}};
    if (!taken.isEmpty())
        batch.insert(QStringLiteral("Taken"), taken);
    if (!foundKeys.isEmpty())
        batch.insert(QStringLiteral("Found"), QJsonArray::fromStringList(foundKeys));
    return batch;
}

// The connections have stopped: a batch whose answer was given has reached
// the database, the others have not. Rows still being looked up go as the
// batch they would become.
QJsonArray COXTDatabaseOracle::unsentBatchesToJson()
{
    QJsonArray batches;
    for (const CDBOracleResponceWaiter *waiter : qAsConst(m_waiters)) {
        if (waiter->kind != WaiterKindRows || m_answerLog->contains(waiter->requestId))
            continue;
        const QList<QVariant> &saved = waiter->savedValues;
        TBatchBinds binds;
        for (int i = 1; i + 1 < saved.size(); i += 2)
            binds.append({saved.at(i).toString(), saved.at(i + 1).toList()});
        batches.append(batchToJson(saved.value(0).toString(), binds, waiter->taken, waiter->foundKeys));
    }
    for (const SRowLookup &lookup : qAsConst(m_lookups))
        batches.append(batchToJson(lookup.sql, lookup.binds, lookup.taken, lookup.foundKeys));
    return batches;
}

// A batch an earlier run sent may be in the tables already: it is looked up
// first.
void COXTDatabaseOracle::sendBatchFromJson(const QJsonObject &batch)
{
    const QJsonObject taken = batch.value(QStringLiteral("Taken")).toObject();
    // Answered after the backlog was written, before the service ended.
    if (allTaken(taken))
        return;
    TBatchBinds binds;
    for (const QJsonValue &bindValue : batch.value(QStringLiteral("Binds")).toArray()) {
        const QJsonObject bind = bindValue.toObject();
        const EBindKind kind = EBindKind(bind.value(QStringLiteral("Kind")).toInt());
        QVariantList column;
        for (const QJsonValue &item : bind.value(QStringLiteral("Values")).toArray())
            column.append(fromJson(item, kind));
        binds.append({bind.value(QStringLiteral("Name")).toString(), column});
    }
    const QString sql = batch.value(QStringLiteral("Sql")).toString();
    QStringList found;
    for (const QJsonValue &key : batch.value(QStringLiteral("Found")).toArray())
        found.append(key.toString());
    if (anyDoubtful(taken))
        lookUpRows(sql, binds, taken, found);
    else
        sendBatch(sql, binds, taken, found);
}

void COXTDatabaseOracle::sendBatchesFromJson(const QJsonArray &batches)
{
    for (const QJsonValue &value : batches)
        sendBatchFromJson(value.toObject());
}

} // namespace OXTCore
