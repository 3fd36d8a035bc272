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

bool COXTDatabaseOracle::rowsInDoubt(const QString &dayKey) const
{
    if (m_doubt.contains(dayKey))
        return true;
    for (const SRowLookup &lookup : m_lookups) {
        if (takenDayKey(lookup.taken) == dayKey)
            return true;
    }
    return false;
}

// A record can repeat another to the second and value (a cluster's first
// key frame repeats the values before it). While rows of a day are in
// doubt, the rows of that day this run sends are counted by their key: a
// look-up that finds one of them in the tables has not found a row of the
// earlier run.
void COXTDatabaseOracle::noteSentRows(const TBatchBinds &binds, const QJsonObject &taken)
{
    if (m_doubt.isEmpty() && m_lookups.isEmpty()) {
        m_knownRowKeys.clear();
        for (auto day = m_notedTakenBlocks.begin(); day != m_notedTakenBlocks.end();)
            day = m_claimedRows.contains(day.key()) ? std::next(day) : m_notedTakenBlocks.erase(day);
        return;
    }
    const QString day = takenDayKey(taken);
    if (!rowsInDoubt(day))
        return;
    QHash<QString, int> &known = m_knownRowKeys[day];
    for (const QString &key : rowKeysOf(binds))
        ++known[key];
}

// The rows of a block an earlier run had taken are in the tables: a copy a
// look-up finds later is theirs, and one found before, taken for a row in
// doubt, was theirs unless that look-up found more copies than it took; the
// row in doubt goes then. A block counts once, however often it comes (a
// backlog batch and the day read again both bring it).
void COXTDatabaseOracle::noteTakenRows(const QString &dayKey, const TTakenBlock &block, const TBatchBinds &binds)
{
    QSet<TTakenBlock> &noted = m_notedTakenBlocks[dayKey];
    if (noted.contains(block))
        return;
    noted.insert(block);
    const bool inDoubt = rowsInDoubt(dayKey);
    const auto claimedDay = m_claimedRows.find(dayKey);
    QList<SClaimedRow> owned;
    for (const QString &key : rowKeysOf(binds)) {
        if (inDoubt)
            ++m_knownRowKeys[dayKey][key];
        if (claimedDay == m_claimedRows.end())
            continue;
        const auto claimed = claimedDay->find(key);
        if (claimed == claimedDay->end())
            continue;
        if (claimed->spare > 0)
            --claimed->spare;
        else if (!claimed->rows.isEmpty())
            owned.append(claimed->rows.takeFirst());
        if (claimed->spare == 0 && claimed->rows.isEmpty())
            claimedDay->erase(claimed);
    }
    if (claimedDay != m_claimedRows.end() && claimedDay->isEmpty())
        m_claimedRows.erase(claimedDay);
    for (const SClaimedRow &row : qAsConst(owned))
        sendBatch(row.sql, row.binds, row.taken);
}

void COXTDatabaseOracle::noteTakenRows(const QString &dayKey, qint32 stream, quint64 block, int valuesBefore,
                                       int eventsBefore)
{
    if (!m_claimedRows.contains(dayKey) && !rowsInDoubt(dayKey))
        return;
    const int values = m_valueListcodeIds.size() - valuesBefore;
    if (values > 0) {
        noteTakenRows(dayKey, takenBlock(stream, block, false),
                      {{QStringLiteral(":listcode_id"), m_valueListcodeIds.mid(valuesBefore, values)},
                               {QStringLiteral(":date_time"), m_valueDateTimes.mid(valuesBefore, values)},
                               {QStringLiteral(":val"), m_valueValues.mid(valuesBefore, values)}});
    }
    const int events = m_events->count() - eventsBefore;
    if (events > 0) {
        noteTakenRows(dayKey, takenBlock(stream, block, true),
                      {{QStringLiteral(":listcode_id"), m_events->listcodeIds().mid(eventsBefore, events)},
                               {QStringLiteral(":type"), m_events->types().mid(eventsBefore, events)},
                               {QStringLiteral(":parameter1"), m_events->parameters1().mid(eventsBefore, events)},
                               {QStringLiteral(":parameter2"), m_events->parameters2().mid(eventsBefore, events)},
                               {QStringLiteral(":parameter3"), m_events->parameters3().mid(eventsBefore, events)},
                               {QStringLiteral(":pdt"), m_events->pdts().mid(eventsBefore, events)},
                               {QStringLiteral(":devType"), m_events->devTypes().mid(eventsBefore, events)}});
    }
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

// A look-up that failed cannot tell: its rows are all sent, as before. A
// row in doubt is taken as stored only for a copy found that nothing else
// known accounts for.
void COXTDatabaseOracle::finishLookup(int lookupId)
{
    SRowLookup lookup = m_lookups.take(lookupId);
    const QString day = takenDayKey(lookup.taken);
    const QStringList keys = rowKeysOf(lookup.binds);
    const QHash<QString, int> known = m_knownRowKeys.value(day);
    QHash<QString, SClaimedRows> &claimed = m_claimedRows[day];
    QHash<QString, int> unaccounted;
    for (auto found = lookup.found.cbegin(); found != lookup.found.cend(); ++found) {
        unaccounted.insert(found.key(),
                           found.value() - known.value(found.key()) - claimed.value(found.key()).rows.size());
    }
    const auto rowOf = [&](const TBatchBinds &binds, int row) {
        TBatchBinds one;
        for (const auto &bind : binds)
            one.append({bind.first, QVariantList{bind.second.value(row)}});
        return one;
    };
    TBatchBinds missing;
    for (const auto &bind : qAsConst(lookup.binds))
        missing.append({bind.first, QVariantList()});
    for (int row = 0; row < keys.size(); ++row) {
        if (!lookup.failed) {
            int &copies = unaccounted[keys.at(row)];
            if (copies > 0) {
                --copies;
                claimed[keys.at(row)].rows.append({lookup.sql, rowOf(lookup.binds, row), lookup.taken});
                continue;
            }
        }
        for (int bind = 0; bind < missing.size(); ++bind)
            missing[bind].second.append(lookup.binds.at(bind).second.value(row));
    }
    for (const QString &key : keys) {
        if (claimed.contains(key))
            claimed[key].spare = qMax(0, unaccounted.value(key));
    }
    if (claimed.isEmpty())
        m_claimedRows.remove(day);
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
