// What the central database has taken, block by block. The service reads an
// instrument again from the read positions of its last saved configuration,
// and sends again what its last backlog holds, so a crash makes it hand days
// over a second time; the export drops from them the rows of every block
// whose batch the database answered. A block is the instrument's record at
// its place in the flash (its stream's index and its own), the same however
// often it is read; its value rows and its event rows go in separate batches
// and count apart.
//
// The journal has a line per batch as it leaves ("Sent") and as it is
// answered; a block sent by an earlier run and never answered may be in the
// central tables or not, and its rows are looked up there before they go
// again. Lines are numbered by a counter that only grows: which of them a
// save may drop follows what that save wrote, never the clock.
#include "oracleexport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "model/logger.h"
#include "platform/savefile.h"

#include "archivereadcoverage.h"
#include "kvt80archivedata.h"
#include "oraclerows.h"

namespace OXTCore {

namespace {

const QString SentKey = QStringLiteral("Sent");
const QString LineKey = QStringLiteral("Line");
// Of a taken line: the keys of the rows the tables hold of its blocks.
const QString RowsKey = QStringLiteral("Rows");
// The devices that read the blocks of a line (none in lines of earlier builds).
const QString DevicesKey = QStringLiteral("Devices");

QStringList rowKeysOf(const QJsonObject &entry)
{
    QStringList keys;
    for (const QJsonValue &key : entry.value(RowsKey).toArray())
        keys.append(key.toString());
    return keys;
}

void logJournalFailure(const QString &what, const QString &reason)
{
    CLogger::instance()->writeLog(
        QStringLiteral("COXTDatabaseOracle: the journal of taken rows could not be %1: %2").arg(what, reason),
        CLogger::Main);
}

QDate dateOf(const QJsonObject &taken)
{
    return QDate::fromString(taken.value(QStringLiteral("Date")).toString(), Qt::ISODate);
}

QPair<qint64, quint64> blockOf(const QJsonValue &value)
{
    const QJsonArray pair = value.toArray();
    return {pair.at(0).toString().toLongLong(), pair.at(1).toString().toULongLong()};
}

// A whole line, or the whole entry after a line cut short that the next
// append was written onto (each entry starts with its object's brace and a
// key; only the arrays nest in it).
QJsonObject parseJournalLine(const QByteArray &line)
{
    const QJsonDocument whole = QJsonDocument::fromJson(line);
    if (whole.isObject())
        return whole.object();
    for (int at = line.indexOf("{\"", 1); at > 0; at = line.indexOf("{\"", at + 1)) {
        const QJsonDocument rest = QJsonDocument::fromJson(line.mid(at));
        if (rest.isObject())
            return rest.object();
    }
    return QJsonObject();
}

} // namespace

COXTDatabaseOracle::TTakenBlock COXTDatabaseOracle::takenBlock(qint32 stream, quint64 block, bool events)
{
    return TTakenBlock(qint64(stream) * 2 + (events ? 1 : 0), block);
}

QString COXTDatabaseOracle::takenDayKey(const QString &serialNumber, const QDate &date)
{
    return serialNumber + QLatin1Char('|') + date.toString(Qt::ISODate);
}

QString COXTDatabaseOracle::takenDayKey(const QJsonObject &taken)
{
    return takenDayKey(taken.value(QStringLiteral("SerialNumber")).toString(), dateOf(taken));
}

void COXTDatabaseOracle::keepUntakenRows(const QString &dayKey, qint32 stream, quint64 block, int valuesBefore,
                                         int eventsBefore)
{
    const QHash<TTakenBlock, qint64> taken = m_taken.value(dayKey);
    const QHash<TTakenBlock, qint64> doubt = m_doubt.value(dayKey);
    const QSet<TTakenBlock> inFlight = m_inFlight.value(dayKey);
    if (m_valueListcodeIds.size() > valuesBefore) {
        const TTakenBlock values = takenBlock(stream, block, false);
        if (taken.contains(values) || inFlight.contains(values)) {
            while (m_valueListcodeIds.size() > valuesBefore) {
                m_valueListcodeIds.removeLast();
                m_valueDateTimes.removeLast();
                m_valueValues.removeLast();
            }
        } else {
            const bool doubtful = doubt.contains(values);
            (doubtful ? m_valueDoubtBlocks : m_valueBlocks).append(values);
            while (m_valueDoubtful.size() < m_valueListcodeIds.size())
                m_valueDoubtful.append(doubtful);
        }
    }
    if (m_events->count() > eventsBefore) {
        const TTakenBlock events = takenBlock(stream, block, true);
        if (taken.contains(events) || inFlight.contains(events)) {
            m_events->truncate(eventsBefore);
        } else {
            const bool doubtful = doubt.contains(events);
            (doubtful ? m_eventDoubtBlocks : m_eventBlocks).append(events);
            while (m_eventDoubtful.size() < m_events->count())
                m_eventDoubtful.append(doubtful);
        }
    }
}

// The current day's, as a batch takes it along; the list is emptied.
QJsonObject COXTDatabaseOracle::takenOf(QList<TTakenBlock> &blocks) const
{
    if (blocks.isEmpty() || m_dayItemQueue.isEmpty())
        return QJsonObject();
    QJsonArray list;
    for (const TTakenBlock &block : qAsConst(blocks))
        list.append(QJsonArray{QString::number(block.first), QString::number(block.second)});
    blocks.clear();
    QJsonObject taken{{QStringLiteral("SerialNumber"), m_serialNumberQueue.first()},
                      {QStringLiteral("Date"), m_dayItemQueue.first()->date().toString(Qt::ISODate)},
                      {QStringLiteral("Blocks"), list}};
    if (!m_deviceGuidQueue.first().isNull())
        taken.insert(DevicesKey, QJsonArray{m_deviceGuidQueue.first().toString(QUuid::WithoutBraces)});
    return taken;
}

void COXTDatabaseOracle::noteReaders(const QJsonObject &entry)
{
    QSet<QUuid> &readers = m_readers[takenDayKey(entry)];
    const QJsonArray devices = entry.value(DevicesKey).toArray();
    for (const QJsonValue &device : devices)
        readers.insert(QUuid(device.toString()));
    if (devices.isEmpty())
        readers.insert(QUuid());
}

// A taken line settles what a sent line left in doubt, whichever run wrote
// them; a sent line of a block taken already changes nothing.
void COXTDatabaseOracle::readJournalLine(const QJsonObject &entry)
{
    const QDate date = dateOf(entry);
    const QJsonArray blocks = entry.value(QStringLiteral("Blocks")).toArray();
    if (!date.isValid() || blocks.isEmpty())
        return;
    const qint64 line = qint64(entry.value(LineKey).toDouble());
    m_journalLine = qMax(m_journalLine, line + 1);
    noteReaders(entry);
    const QString key = takenDayKey(entry.value(QStringLiteral("SerialNumber")).toString(), date);
    const bool sent = entry.value(SentKey).toBool();
    QHash<TTakenBlock, qint64> &taken = m_taken[key];
    if (!sent && entry.contains(RowsKey))
        m_tableRows[key].insert(line, packRowKeys(rowKeysOf(entry)));
    for (const QJsonValue &value : blocks) {
        const TTakenBlock block = blockOf(value);
        if (!sent) {
            taken.insert(block, line);
            m_doubt[key].remove(block);
        } else if (!taken.contains(block)) {
            m_doubt[key].insert(block, line);
        }
    }
    if (taken.isEmpty())
        m_taken.remove(key);
    if (m_doubt.value(key).isEmpty())
        m_doubt.remove(key);
}

void COXTDatabaseOracle::setInFlight(const QJsonObject &taken, bool inFlight)
{
    const QDate date = dateOf(taken);
    if (!date.isValid())
        return;
    const QString key = takenDayKey(taken);
    QSet<TTakenBlock> &blocks = m_inFlight[key];
    for (const QJsonValue &value : taken.value(QStringLiteral("Blocks")).toArray()) {
        if (inFlight)
            blocks.insert(blockOf(value));
        else
            blocks.remove(blockOf(value));
    }
    if (blocks.isEmpty())
        m_inFlight.remove(key);
}

bool COXTDatabaseOracle::allTaken(const QJsonObject &taken) const
{
    const QDate date = dateOf(taken);
    const QJsonArray blocks = taken.value(QStringLiteral("Blocks")).toArray();
    if (!date.isValid() || blocks.isEmpty())
        return false;
    const QHash<TTakenBlock, qint64> day = m_taken.value(takenDayKey(taken));
    for (const QJsonValue &value : blocks) {
        if (!day.contains(blockOf(value)))
            return false;
    }
    return true;
}

bool COXTDatabaseOracle::anyDoubtful(const QJsonObject &taken) const
{
    const QDate date = dateOf(taken);
    if (!date.isValid())
        return false;
    const QHash<TTakenBlock, qint64> day = m_doubt.value(takenDayKey(taken));
    for (const QJsonValue &value : taken.value(QStringLiteral("Blocks")).toArray()) {
        if (day.contains(blockOf(value)))
            return true;
    }
    return false;
}

// On the disk before the export goes on: before the batch can reach the
// database, and before the next answer is looked at.
void COXTDatabaseOracle::appendJournalLine(QJsonObject entry, bool sent)
{
    entry.insert(LineKey, double(m_journalLine++));
    if (sent)
        entry.insert(SentKey, true);
    noteReaders(entry);
    if (m_takenPath.isEmpty())
        return;
    QString error;
    if (!OXTPlatform::appendDurably(m_takenPath, QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n', &error))
        logJournalFailure(QStringLiteral("written"), error);
}

void COXTDatabaseOracle::recordSent(const QJsonObject &taken)
{
    if (!taken.isEmpty())
        appendJournalLine(taken, true);
}

void COXTDatabaseOracle::recordTaken(const QJsonObject &taken, const QStringList &rowKeys)
{
    if (taken.isEmpty())
        return;
    setInFlight(taken, false);
    const QDate date = dateOf(taken);
    const QJsonArray blocks = taken.value(QStringLiteral("Blocks")).toArray();
    if (!date.isValid() || blocks.isEmpty())
        return;
    const QString key = takenDayKey(taken);
    QHash<TTakenBlock, qint64> &day = m_taken[key];
    for (const QJsonValue &value : blocks) {
        day.insert(blockOf(value), m_journalLine);
        if (m_doubt.contains(key))
            m_doubt[key].remove(blockOf(value));
    }
    if (m_doubt.contains(key) && m_doubt.value(key).isEmpty())
        m_doubt.remove(key);
    QJsonObject entry = taken;
    if (!rowKeys.isEmpty()) {
        m_tableRows[key].insert(m_journalLine, packRowKeys(rowKeys));
        entry.insert(RowsKey, QJsonArray::fromStringList(rowKeys));
    }
    appendJournalLine(entry, false);
}

QByteArray COXTDatabaseOracle::packRowKeys(const QStringList &keys)
{
    QByteArray packed;
    for (const QString &key : keys)
        packed += key.toUtf8() + '\n';
    // Kept for long: without the room a growing text keeps.
    packed.squeeze();
    return packed;
}

QStringList COXTDatabaseOracle::unpackRowKeys(const QByteArray &packed)
{
    QStringList keys;
    for (int from = 0, end = packed.indexOf('\n'); end >= 0; from = end + 1, end = packed.indexOf('\n', from))
        keys.append(QString::fromUtf8(packed.constData() + from, end - from));
    return keys;
}

bool COXTDatabaseOracle::openTakenJournal(const QString &path)
{
    if (!m_enabled)
        return false;
    m_takenPath = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    file.close();
    for (const QByteArray &line : bytes.split('\n')) {
        const QJsonObject entry = parseJournalLine(line);
        if (!entry.isEmpty())
            readJournalLine(entry);
    }
    // A line cut short by the crash is ended, so that the next one starts a
    // line of its own.
    if (!bytes.isEmpty() && !bytes.endsWith('\n')) {
        QString error;
        if (!OXTPlatform::appendDurably(path, QByteArrayLiteral("\n"), &error))
            logJournalFailure(QStringLiteral("written"), error);
    }
    return true;
}

// One line per day, kind and line number; the batches on their way as sent.
QByteArray COXTDatabaseOracle::journalLines() const
{
    QByteArray bytes;
    const auto write = [this, &bytes](const QString &dayKey, const QMap<qint64, QJsonArray> &byLine, bool sent) {
        const int split = dayKey.lastIndexOf(QLatin1Char('|'));
        const QHash<qint64, QByteArray> rows = sent ? QHash<qint64, QByteArray>() : m_tableRows.value(dayKey);
        // Every line of the day names all its readers; one not known names none.
        const QSet<QUuid> readers = m_readers.value(dayKey);
        QJsonArray devices;
        for (const QUuid &reader : readers)
            devices.append(reader.toString(QUuid::WithoutBraces));
        if (readers.contains(QUuid()))
            devices = QJsonArray();
        for (auto it = byLine.constBegin(); it != byLine.constEnd(); ++it) {
            QJsonObject entry{{QStringLiteral("SerialNumber"), dayKey.left(split)},
                              {QStringLiteral("Date"), dayKey.mid(split + 1)},
                              {QStringLiteral("Blocks"), it.value()},
                              {LineKey, double(it.key())}};
            if (!devices.isEmpty())
                entry.insert(DevicesKey, devices);
            if (sent)
                entry.insert(SentKey, true);
            else if (rows.contains(it.key()))
                entry.insert(RowsKey, QJsonArray::fromStringList(unpackRowKeys(rows.value(it.key()))));
            bytes += QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n';
        }
    };
    const auto pairOf = [](const TTakenBlock &block) {
        return QJsonArray{QString::number(block.first), QString::number(block.second)};
    };
    const auto writeMap = [&](const TTakenMap &map, bool sent) {
        for (auto day = map.constBegin(); day != map.constEnd(); ++day) {
            QMap<qint64, QJsonArray> byLine;
            for (auto block = day.value().constBegin(); block != day.value().constEnd(); ++block)
                byLine[block.value()].append(pairOf(block.key()));
            write(day.key(), byLine, sent);
        }
    };
    writeMap(m_taken, false);
    writeMap(m_doubt, true);
    for (auto day = m_inFlight.constBegin(); day != m_inFlight.constEnd(); ++day) {
        QMap<qint64, QJsonArray> byLine;
        for (const TTakenBlock &block : day.value())
            byLine[m_journalLine].append(pairOf(block));
        write(day.key(), byLine, true);
    }
    return bytes;
}

// The blocks the journal names, by their day (any device's) and block.
COXTDatabaseOracle::TNamedBlocks COXTDatabaseOracle::namedBlocks() const
{
    TNamedBlocks named;
    for (const TTakenMap *map : {&m_taken, &m_doubt}) {
        for (auto day = map->constBegin(); day != map->constEnd(); ++day) {
            const QDate date = QDate::fromString(day.key().mid(day.key().lastIndexOf(QLatin1Char('|')) + 1), Qt::ISODate);
            for (auto block = day.value().constBegin(); block != day.value().constEnd(); ++block)
                named.insert({date, block.key()});
        }
    }
    return named;
}

// What of them a day the backlog holds brings back.
void COXTDatabaseOracle::noteHeld(const TNamedBlocks &named, const COXTKVT80ArchiveDataDayItem *day,
                                  TNamedBlocks &held)
{
    if (named.isEmpty() || !day)
        return;
    for (const COXTKVT80ArchiveDataStream *stream : day->streams()) {
        if (!stream)
            continue;
        for (auto it = stream->blocks().cbegin(); it != stream->blocks().cend(); ++it) {
            for (bool events : {false, true}) {
                const QPair<QDate, TTakenBlock> block(day->date(), takenBlock(stream->index(), it.key(), events));
                if (named.contains(block))
                    held.insert(block);
            }
        }
    }
}

void COXTDatabaseOracle::noteHeld(const TNamedBlocks &named, const QJsonObject &taken, TNamedBlocks &held)
{
    const QDate date = dateOf(taken);
    for (const QJsonValue &value : taken.value(QStringLiteral("Blocks")).toArray()) {
        const QPair<QDate, TTakenBlock> block(date, blockOf(value));
        if (named.contains(block))
            held.insert(block);
    }
}

bool COXTDatabaseOracle::forgetCovered(TTakenMap &map, const CArchiveReadCoverage &coverage,
                                       const TTakenMap *keepDaysOf)
{
    bool forgot = false;
    for (auto day = map.begin(); day != map.end();) {
        if (keepDaysOf && keepDaysOf->contains(day.key())) {
            ++day;
            continue;
        }
        const int split = day.key().lastIndexOf(QLatin1Char('|'));
        const QString serialNumber = day.key().left(split);
        const QDate date = QDate::fromString(day.key().mid(split + 1), Qt::ISODate);
        QSet<QUuid> readers = m_readers.value(day.key());
        if (readers.isEmpty())
            readers.insert(QUuid());
        for (auto block = day.value().begin(); block != day.value().end();) {
            const qint32 stream = qint32(block.key().first >> 1);
            if (block.value() < m_backlogLine && !m_heldInBacklog.contains({date, block.key()})
                && coverage.covers(serialNumber, readers, stream, block.key().second)) {
                block = day.value().erase(block);
                forgot = true;
            } else {
                ++block;
            }
        }
        day = day.value().isEmpty() ? map.erase(day) : std::next(day);
    }
    return forgot;
}

// The rows a line names are kept while a block of that line is.
void COXTDatabaseOracle::forgetRowKeysOfGoneLines()
{
    for (auto day = m_tableRows.begin(); day != m_tableRows.end();) {
        QSet<qint64> lines;
        for (const qint64 line : m_taken.value(day.key()))
            lines.insert(line);
        for (auto line = day->begin(); line != day->end();)
            line = lines.contains(line.key()) ? std::next(line) : day->erase(line);
        day = day->isEmpty() ? m_tableRows.erase(day) : std::next(day);
    }
}

// The readers of a day are kept while the journal names any of its blocks.
void COXTDatabaseOracle::forgetReadersOfGoneDays()
{
    for (auto day = m_readers.begin(); day != m_readers.end();) {
        if (m_taken.contains(day.key()) || m_doubt.contains(day.key()) || m_inFlight.contains(day.key()))
            ++day;
        else
            day = m_readers.erase(day);
    }
}

// Only an entry whose block no start from the disk can bring back goes: not
// read again from the saved read state, not in the backlog beside it. A day
// with rows still in doubt keeps its taken entries, whose rows its look-ups
// count.
void COXTDatabaseOracle::forgetTakenCoveredBy(const CArchiveReadCoverage &coverage)
{
    const bool forgotDoubt = forgetCovered(m_doubt, coverage);
    const bool forgotTaken = forgetCovered(m_taken, coverage, &m_doubt);
    if (forgotTaken)
        forgetRowKeysOfGoneLines();
    forgetReadersOfGoneDays();
    if ((!forgotTaken && !forgotDoubt) || m_takenPath.isEmpty())
        return;
    QString error;
    if (!OXTPlatform::writeFileAtomically(m_takenPath, journalLines(), &error, true))
        logJournalFailure(QStringLiteral("rewritten"), error);
}

int COXTDatabaseOracle::takenBlockCount() const
{
    int count = 0;
    for (const QHash<TTakenBlock, qint64> &day : m_taken)
        count += day.size();
    return count;
}

int COXTDatabaseOracle::doubtfulBlockCount() const
{
    int count = 0;
    for (const QHash<TTakenBlock, qint64> &day : m_doubt)
        count += day.size();
    return count;
}

} // namespace OXTCore
