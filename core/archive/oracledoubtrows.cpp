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

bool sharesKeys(const QHash<QString, int> &counts, const QSet<QString> &keys)
{
    for (const QString &key : keys) {
        if (counts.value(key) > 0)
            return true;
    }
    return false;
}

void addKeys(QHash<QString, int> &counts, const QStringList &keys, int by)
{
    for (const QString &key : keys) {
        int &count = counts[key];
        count += by;
        if (count <= 0)
            counts.remove(key);
    }
}

} // namespace

QStringList COXTDatabaseOracle::batchRowKeys(const TBatchBinds &binds)
{
    return rowKeysOf(binds);
}

QHash<QString, int> COXTDatabaseOracle::rowsInTables(const QString &dayKey) const
{
    QHash<QString, int> rows = m_foundRows.value(dayKey);
    for (const QByteArray &keys : m_tableRows.value(dayKey))
        addKeys(rows, unpackRowKeys(keys), 1);
    return rows;
}

// While rows of a day are in doubt, the rows of that day on their way are
// counted by their key: a look-up cannot tell whether the tables it read
// held them already.
void COXTDatabaseOracle::noteRowsLeaving(CDBOracleResponceWaiter *waiter)
{
    const QString day = takenDayKey(waiter->taken);
    if (!waiter->foundKeys.isEmpty())
        addKeys(m_foundRows[day], waiter->foundKeys, 1);
    bool looked = m_doubt.contains(day);
    for (auto lookup = m_lookups.constBegin(); !looked && lookup != m_lookups.constEnd(); ++lookup)
        looked = takenDayKey(lookup->taken) == day;
    if (!looked)
        return;
    waiter->rowsOnTheirWay = true;
    addKeys(m_rowsOnTheirWay[day], waiter->rowKeys, 1);
    touchLookups(day, waiter->rowKeys);
}

// The batch's rows (when stored) and those of its blocks found before are
// the tables' from now on, by the line that takes the blocks.
void COXTDatabaseOracle::rowsAnswered(const CDBOracleResponceWaiter *waiter, bool stored)
{
    const QString day = takenDayKey(waiter->taken);
    addKeys(m_foundRows[day], waiter->foundKeys, -1);
    if (m_foundRows.value(day).isEmpty())
        m_foundRows.remove(day);
    recordTaken(waiter->taken, (stored ? waiter->rowKeys : QStringList()) + waiter->foundKeys);
    if (!waiter->rowsOnTheirWay)
        return;
    addKeys(m_rowsOnTheirWay[day], waiter->rowKeys, -1);
    if (m_rowsOnTheirWay.value(day).isEmpty())
        m_rowsOnTheirWay.remove(day);
    touchLookups(day, waiter->rowKeys);
}

// A batch with rows of a look-up's keys left or was answered: the look-up
// being asked is asked again, and one that waited for such batches goes
// once none is on its way.
void COXTDatabaseOracle::touchLookups(const QString &dayKey, const QStringList &rowKeys)
{
    QList<int> ready;
    for (auto lookup = m_lookups.begin(); lookup != m_lookups.end(); ++lookup) {
        if (takenDayKey(lookup->taken) != dayKey)
            continue;
        if (lookup->pending > 0 && !lookup->uncertain) {
            for (const QString &key : rowKeys) {
                if (lookup->keys.contains(key)) {
                    lookup->uncertain = true;
                    break;
                }
            }
        }
        if (lookup->waitsForBatches && !sharesKeys(m_rowsOnTheirWay.value(dayKey), lookup->keys))
            ready.append(lookup.key());
    }
    for (const int id : qAsConst(ready))
        askLookup(id);
}

void COXTDatabaseOracle::lookUpRows(const QString &sql, const TBatchBinds &binds, const QJsonObject &taken,
                                    const QStringList &foundKeys)
{
    const int id = ++m_lookupCounter;
    SRowLookup &lookup = m_lookups[id];
    lookup.sql = sql;
    lookup.binds = binds;
    lookup.taken = taken;
    lookup.foundKeys = foundKeys;
    const QStringList keys = rowKeysOf(binds);
    lookup.keys = QSet<QString>(keys.begin(), keys.end());
    if (!foundKeys.isEmpty())
        addKeys(m_foundRows[takenDayKey(taken)], foundKeys, 1);
    setInFlight(taken, true);
    askLookup(id);
}

// Each list code's time range.
void COXTDatabaseOracle::askLookup(int lookupId)
{
    SRowLookup &lookup = m_lookups[lookupId];
    const bool events = isEventBatch(lookup.binds);
    const QVector<QVector<QVariant>> rows = keyCellsOf(lookup.binds, events ? EventKeyBinds : ValueKeyBinds);
    const int timeColumn = events ? EventTimeColumn : ValueTimeColumn;
    QMap<quint64, QPair<QDateTime, QDateTime>> ranges;
    for (const QVector<QVariant> &row : rows) {
        const QDateTime time = toTheSecond(row.at(timeColumn).toDateTime());
        const auto found = ranges.find(row.at(0).toULongLong());
        if (found == ranges.end())
            ranges.insert(row.at(0).toULongLong(), {time, time});
        else
            *found = {qMin(found->first, time), qMax(found->second, time)};
    }
    lookup.found.clear();
    lookup.failed = false;
    lookup.waitsForBatches = false;
    lookup.uncertain = sharesKeys(m_rowsOnTheirWay.value(takenDayKey(lookup.taken)), lookup.keys);
    lookup.pending = ranges.size();
    for (auto it = ranges.constBegin(); it != ranges.constEnd(); ++it) {
        auto *request = new CDBSqlRequest(nextRequestId(), events ? EventLookupSql : ValueLookupSql);
        request->bindValues.append(new CDBSqlBindValue(BindIn, QVariant(it.key()), QStringLiteral(":listcode_id")));
        request->bindValues.append(new CDBSqlBindValue(BindIn, it.value().first, QStringLiteral(":first")));
        request->bindValues.append(new CDBSqlBindValue(BindIn, it.value().second.addSecs(1), QStringLiteral(":after")));
        auto *waiter = new CDBOracleResponceWaiter(request->id, WaiterKindLookup);
        waiter->lookupId = lookupId;
        m_waiters.insert(request->id, waiter);
        submit(request);
    }
    if (ranges.isEmpty())
        finishLookup(lookupId);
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
    if (--lookup->pending > 0)
        return;
    if (!lookup->uncertain) {
        finishLookup(waiter->lookupId);
        return;
    }
    if (sharesKeys(m_rowsOnTheirWay.value(takenDayKey(lookup->taken)), lookup->keys))
        lookup->waitsForBatches = true;
    else
        askLookup(waiter->lookupId);
}

// A row found is one of the rows in doubt only where the tables hold more
// rows of its key than the day's rows known there. A look-up that failed
// cannot tell: its rows are all sent, as before.
void COXTDatabaseOracle::finishLookup(int lookupId)
{
    SRowLookup lookup = m_lookups.take(lookupId);
    const QString day = takenDayKey(lookup.taken);
    const QStringList keys = rowKeysOf(lookup.binds);
    const QHash<QString, int> known = rowsInTables(day);
    addKeys(m_foundRows[day], lookup.foundKeys, -1);
    if (m_foundRows.value(day).isEmpty())
        m_foundRows.remove(day);
    for (auto found = lookup.found.begin(); found != lookup.found.end(); ++found)
        found.value() -= known.value(found.key());
    TBatchBinds missing;
    for (const auto &bind : qAsConst(lookup.binds))
        missing.append({bind.first, QVariantList()});
    QStringList foundKeys = lookup.foundKeys;
    for (int row = 0; row < keys.size(); ++row) {
        if (!lookup.failed) {
            int &found = lookup.found[keys.at(row)];
            if (found > 0) {
                --found;
                foundKeys.append(keys.at(row));
                continue;
            }
        }
        for (int bind = 0; bind < missing.size(); ++bind)
            missing[bind].second.append(lookup.binds.at(bind).second.value(row));
    }
    if (missing.isEmpty() || missing.first().second.isEmpty()) {
        recordTaken(lookup.taken, foundKeys);
        return;
    }
    clearDoubt(lookup.taken);
    sendBatch(lookup.sql, missing, lookup.taken, foundKeys);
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
