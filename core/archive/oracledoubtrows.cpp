// Rows in doubt. A batch that left in an earlier run and whose answer that
// run never saw may have been committed as the process died. Before its rows
// go again they are looked up in the central tables, by their list code and
// time range, and only those not there are sent. A row is known by all the
// values it was inserted with (times to the second, numbers to twelve
// digits), so that a table that keeps coarser times or numbers still finds it.
#include "oracleexport.h"

#include <QJsonArray>
#include <QJsonObject>

#include "oraclepool.h"
#include "oraclerows.h"

namespace OXTCore {

namespace {

constexpr int BindIn = 1;

const QString ValueLookupSql = QStringLiteral(
    "SELECT LISTCODE_ID, DATE_TIME, VAL FROM CHANNELS_VALUES "
    "WHERE LISTCODE_ID = :listcode_id AND DATE_TIME >= :first AND DATE_TIME < :after");
const QString EventLookupSql = QStringLiteral(
    "SELECT LISTCODE_ID, TYPE, PARAMETER1, PARAMETER2, PARAMETER3, PDT, DEVTYPE FROM EVENTS "
    "WHERE LISTCODE_ID = :listcode_id AND PDT >= :first AND PDT < :after");

// The binds that make a row's key, in the look-up's column order; the list
// code first, and the one time.
const QStringList ValueKeyBinds{QStringLiteral(":listcode_id"), QStringLiteral(":date_time"), QStringLiteral(":val")};
const QStringList EventKeyBinds{QStringLiteral(":listcode_id"), QStringLiteral(":type"),
                                QStringLiteral(":parameter1"),  QStringLiteral(":parameter2"),
                                QStringLiteral(":parameter3"),  QStringLiteral(":pdt"),
                                QStringLiteral(":devType")};
constexpr int ValueTimeColumn = 1;
constexpr int EventTimeColumn = 5;

bool isEventBatch(const QList<QPair<QString, QVariantList>> &binds)
{
    for (const auto &bind : binds) {
        if (bind.first == QLatin1String(":type"))
            return true;
    }
    return false;
}

QDateTime toTheSecond(const QDateTime &time)
{
    return time.addMSecs(-time.time().msec());
}

QString keyOf(const QVector<QVariant> &cells, int timeColumn)
{
    QStringList parts;
    for (int i = 0; i < cells.size(); ++i) {
        if (i == 0)
            parts.append(QString::number(cells.at(i).toULongLong()));
        else if (i == timeColumn)
            parts.append(toTheSecond(cells.at(i).toDateTime()).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
        else
            parts.append(QString::number(cells.at(i).toDouble(), 'g', 12));
    }
    return parts.join(QLatin1Char('|'));
}

// The key cells of each row of a batch, by the binds' names.
QVector<QVector<QVariant>> keyCellsOf(const QList<QPair<QString, QVariantList>> &binds, const QStringList &keyBinds)
{
    QVector<const QVariantList *> columns;
    for (const QString &name : keyBinds) {
        const QVariantList *column = nullptr;
        for (const auto &bind : binds) {
            if (bind.first == name)
                column = &bind.second;
        }
        if (!column)
            return {};
        columns.append(column);
    }
    QVector<QVector<QVariant>> rows(columns.first()->size());
    for (int row = 0; row < rows.size(); ++row) {
        for (const QVariantList *column : qAsConst(columns))
            rows[row].append(column->value(row));
    }
    return rows;
}

QStringList rowKeysOf(const QList<QPair<QString, QVariantList>> &binds)
{
    const bool events = isEventBatch(binds);
    QStringList keys;
    for (const QVector<QVariant> &row : keyCellsOf(binds, events ? EventKeyBinds : ValueKeyBinds))
        keys.append(keyOf(row, events ? EventTimeColumn : ValueTimeColumn));
    return keys;
}

} // namespace

// While rows of a day are in doubt, the rows of that day this run sends are
// counted by their key: a look-up that finds one of them in the tables has
// not found a row of the earlier run (a record can repeat another to the
// second and value).
void COXTDatabaseOracle::noteSentRows(const TBatchBinds &binds, const QJsonObject &taken)
{
    if (m_doubt.isEmpty() && m_lookups.isEmpty()) {
        m_sentRowKeys.clear();
        return;
    }
    const QString day = takenDayKey(taken);
    bool looked = m_doubt.contains(day);
    for (auto lookup = m_lookups.constBegin(); !looked && lookup != m_lookups.constEnd(); ++lookup)
        looked = takenDayKey(lookup->taken) == day;
    if (!looked)
        return;
    QHash<QString, int> &sent = m_sentRowKeys[day];
    for (const QString &key : rowKeysOf(binds))
        ++sent[key];
}

void COXTDatabaseOracle::lookUpRows(const QString &sql, const TBatchBinds &binds, const QJsonObject &taken)
{
    const bool events = isEventBatch(binds);
    const QVector<QVector<QVariant>> rows = keyCellsOf(binds, events ? EventKeyBinds : ValueKeyBinds);
    const int timeColumn = events ? EventTimeColumn : ValueTimeColumn;
    // Each list code's time range.
    QMap<quint64, QPair<QDateTime, QDateTime>> ranges;
    for (const QVector<QVariant> &row : rows) {
        const QDateTime time = toTheSecond(row.at(timeColumn).toDateTime());
        const auto found = ranges.find(row.at(0).toULongLong());
        if (found == ranges.end())
            ranges.insert(row.at(0).toULongLong(), {time, time});
        else
            *found = {qMin(found->first, time), qMax(found->second, time)};
    }
    const int id = ++m_lookupCounter;
    SRowLookup &lookup = m_lookups[id];
    lookup.sql = sql;
    lookup.binds = binds;
    lookup.taken = taken;
    setInFlight(taken, true);
    for (auto it = ranges.constBegin(); it != ranges.constEnd(); ++it) {
        auto *request = new CDBSqlRequest(nextRequestId(), events ? EventLookupSql : ValueLookupSql);
        request->bindValues.append(new CDBSqlBindValue(BindIn, QVariant(it.key()), QStringLiteral(":listcode_id")));
        request->bindValues.append(new CDBSqlBindValue(BindIn, it.value().first, QStringLiteral(":first")));
        request->bindValues.append(new CDBSqlBindValue(BindIn, it.value().second.addSecs(1), QStringLiteral(":after")));
        auto *waiter = new CDBOracleResponceWaiter(request->id, WaiterKindLookup);
        waiter->lookupId = id;
        m_waiters.insert(request->id, waiter);
        ++lookup.pending;
        submit(request);
    }
    if (lookup.pending == 0)
        finishLookup(id);
}

void COXTDatabaseOracle::processLookupAnswer(const CDBSqlResponce *answer, const CDBOracleResponceWaiter *waiter)
{
    const auto lookup = m_lookups.find(waiter->lookupId);
    if (lookup == m_lookups.end())
        return;
    const bool events = isEventBatch(lookup->binds);
    const int columns = events ? EventKeyBinds.size() : ValueKeyBinds.size();
    if (!answer->success)
        lookup->failed = true;
    for (const QVector<QVariant> &row : answer->rows) {
        if (row.size() >= columns)
            ++lookup->found[keyOf(row.mid(0, columns), events ? EventTimeColumn : ValueTimeColumn)];
    }
    if (--lookup->pending == 0)
        finishLookup(waiter->lookupId);
}

// A look-up that failed cannot tell: its rows are all sent, as before.
void COXTDatabaseOracle::finishLookup(int lookupId)
{
    SRowLookup lookup = m_lookups.take(lookupId);
    const QStringList keys = rowKeysOf(lookup.binds);
    const QHash<QString, int> sent = m_sentRowKeys.value(takenDayKey(lookup.taken));
    for (auto found = lookup.found.begin(); found != lookup.found.end(); ++found)
        found.value() -= sent.value(found.key());
    TBatchBinds missing;
    for (const auto &bind : qAsConst(lookup.binds))
        missing.append({bind.first, QVariantList()});
    for (int row = 0; row < keys.size(); ++row) {
        if (!lookup.failed) {
            int &found = lookup.found[keys.at(row)];
            if (found > 0) {
                --found;
                continue;
            }
        }
        for (int bind = 0; bind < missing.size(); ++bind)
            missing[bind].second.append(lookup.binds.at(bind).second.value(row));
    }
    if (missing.isEmpty() || missing.first().second.isEmpty()) {
        recordTaken(lookup.taken);
        return;
    }
    clearDoubt(lookup.taken);
    sendBatch(lookup.sql, missing, lookup.taken);
}

void COXTDatabaseOracle::clearDoubt(const QJsonObject &taken)
{
    const auto day = m_doubt.find(takenDayKey(taken));
    if (day == m_doubt.end())
        return;
    for (const QJsonValue &value : taken.value(QStringLiteral("Blocks")).toArray()) {
        const QJsonArray pair = value.toArray();
        day->remove(TTakenBlock(pair.at(0).toString().toLongLong(), pair.at(1).toString().toULongLong()));
    }
    if (day->isEmpty())
        m_doubt.erase(day);
}

void COXTDatabaseOracle::sendGatheredBatch(const QString &sql, const TBatchBinds &binds, QList<bool> &doubtful,
                                           QList<TTakenBlock> &blocks, QList<TTakenBlock> &doubtBlocks)
{
    if (!doubtful.contains(true)) {
        doubtful.clear();
        doubtBlocks.clear();
        sendBatch(sql, binds, takenOf(blocks));
        return;
    }
    TBatchBinds sure, unsure;
    for (const auto &bind : binds) {
        sure.append({bind.first, QVariantList()});
        unsure.append({bind.first, QVariantList()});
    }
    const int rows = binds.isEmpty() ? 0 : binds.first().second.size();
    for (int row = 0; row < rows; ++row) {
        TBatchBinds &target = doubtful.value(row) ? unsure : sure;
        for (int bind = 0; bind < binds.size(); ++bind)
            target[bind].second.append(binds.at(bind).second.value(row));
    }
    doubtful.clear();
    const QJsonObject sureTaken = takenOf(blocks);
    const QJsonObject unsureTaken = takenOf(doubtBlocks);
    if (!sure.first().second.isEmpty())
        sendBatch(sql, sure, sureTaken);
    if (!unsure.first().second.isEmpty())
        lookUpRows(sql, unsure, unsureTaken);
}

} // namespace OXTCore
