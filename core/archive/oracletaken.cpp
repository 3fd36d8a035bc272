// What the central database has taken, block by block. The service reads an
// instrument again from the read positions of its last saved configuration,
// so a crash makes it hand the days read since then over a second time; the
// export drops from them the rows of every block whose batch the database
// answered. A block is the instrument's record at its place in the flash
// (its stream's index and its own), the same however often it is read; its
// value rows and its event rows go in separate batches and count apart.
#include "oracleexport.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "model/logger.h"
#include "platform/savefile.h"

#include "kvt80archivedata.h"
#include "oraclerows.h"

namespace OXTCore {

namespace {

void logJournalFailure(const QString &what, const QString &reason)
{
    CLogger::instance()->writeLog(
        QStringLiteral("COXTDatabaseOracle: the journal of taken rows could not be %1: %2").arg(what, reason),
        CLogger::Main);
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

void COXTDatabaseOracle::keepUntakenRows(const QString &dayKey, qint32 stream, quint64 block, int valuesBefore,
                                         int eventsBefore)
{
    const QHash<TTakenBlock, qint64> taken = m_taken.value(dayKey);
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
            m_valueBlocks.append(values);
        }
    }
    if (m_events->count() > eventsBefore) {
        const TTakenBlock events = takenBlock(stream, block, true);
        if (taken.contains(events) || inFlight.contains(events))
            m_events->truncate(eventsBefore);
        else
            m_eventBlocks.append(events);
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
    return QJsonObject{{QStringLiteral("SerialNumber"), m_serialNumberQueue.first()},
                       {QStringLiteral("Date"), m_dayItemQueue.first()->date().toString(Qt::ISODate)},
                       {QStringLiteral("Blocks"), list}};
}

bool COXTDatabaseOracle::insertTaken(const QJsonObject &entry)
{
    const QDate date = QDate::fromString(entry.value(QStringLiteral("Date")).toString(), Qt::ISODate);
    const QJsonArray blocks = entry.value(QStringLiteral("Blocks")).toArray();
    if (!date.isValid() || blocks.isEmpty())
        return false;
    const qint64 at = qint64(entry.value(QStringLiteral("At")).toDouble());
    QHash<TTakenBlock, qint64> &day = m_taken[takenDayKey(entry.value(QStringLiteral("SerialNumber")).toString(), date)];
    for (const QJsonValue &value : blocks) {
        const QJsonArray pair = value.toArray();
        day.insert(TTakenBlock(pair.at(0).toString().toLongLong(), pair.at(1).toString().toULongLong()), at);
    }
    return true;
}

void COXTDatabaseOracle::setInFlight(const QJsonObject &taken, bool inFlight)
{
    const QDate date = QDate::fromString(taken.value(QStringLiteral("Date")).toString(), Qt::ISODate);
    if (!date.isValid())
        return;
    const QString key = takenDayKey(taken.value(QStringLiteral("SerialNumber")).toString(), date);
    QSet<TTakenBlock> &blocks = m_inFlight[key];
    for (const QJsonValue &value : taken.value(QStringLiteral("Blocks")).toArray()) {
        const QJsonArray pair = value.toArray();
        const TTakenBlock block(pair.at(0).toString().toLongLong(), pair.at(1).toString().toULongLong());
        if (inFlight)
            blocks.insert(block);
        else
            blocks.remove(block);
    }
    if (blocks.isEmpty())
        m_inFlight.remove(key);
}

bool COXTDatabaseOracle::allTaken(const QJsonObject &taken) const
{
    const QDate date = QDate::fromString(taken.value(QStringLiteral("Date")).toString(), Qt::ISODate);
    const QJsonArray blocks = taken.value(QStringLiteral("Blocks")).toArray();
    if (!date.isValid() || blocks.isEmpty())
        return false;
    const QHash<TTakenBlock, qint64> day =
        m_taken.value(takenDayKey(taken.value(QStringLiteral("SerialNumber")).toString(), date));
    for (const QJsonValue &value : blocks) {
        const QJsonArray pair = value.toArray();
        if (!day.contains(TTakenBlock(pair.at(0).toString().toLongLong(), pair.at(1).toString().toULongLong())))
            return false;
    }
    return true;
}

// On the disk before the next batch's answer is looked at.
void COXTDatabaseOracle::recordTaken(const QJsonObject &taken)
{
    if (taken.isEmpty())
        return;
    setInFlight(taken, false);
    QJsonObject entry = taken;
    entry.insert(QStringLiteral("At"), double(QDateTime::currentMSecsSinceEpoch()));
    if (!insertTaken(entry) || m_takenPath.isEmpty())
        return;
    QString error;
    if (!OXTPlatform::appendDurably(m_takenPath, QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n', &error))
        logJournalFailure(QStringLiteral("written"), error);
}

// A line the process was killed in the middle of, or one cut short by a
// power cut, is left out: its batch's rows may come twice, none is lost.
bool COXTDatabaseOracle::openTakenJournal(const QString &path)
{
    if (!m_enabled)
        return false;
    m_takenPath = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    while (!file.atEnd()) {
        const QJsonDocument line = QJsonDocument::fromJson(file.readLine());
        if (line.isObject())
            insertTaken(line.object());
    }
    return true;
}

// One line per day and time of recording.
QByteArray COXTDatabaseOracle::takenEntries(qint64 recordedFromMs) const
{
    QByteArray bytes;
    for (auto day = m_taken.constBegin(); day != m_taken.constEnd(); ++day) {
        QMap<qint64, QJsonArray> byTime;
        for (auto block = day.value().constBegin(); block != day.value().constEnd(); ++block) {
            if (block.value() >= recordedFromMs)
                byTime[block.value()].append(
                    QJsonArray{QString::number(block.key().first), QString::number(block.key().second)});
        }
        const int split = day.key().lastIndexOf(QLatin1Char('|'));
        for (auto it = byTime.constBegin(); it != byTime.constEnd(); ++it) {
            const QJsonObject entry{{QStringLiteral("SerialNumber"), day.key().left(split)},
                                    {QStringLiteral("Date"), day.key().mid(split + 1)},
                                    {QStringLiteral("Blocks"), it.value()},
                                    {QStringLiteral("At"), double(it.key())}};
            bytes += QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n';
        }
    }
    return bytes;
}

void COXTDatabaseOracle::forgetTakenBefore(qint64 recordedBeforeMs)
{
    bool forgot = false;
    for (auto day = m_taken.begin(); day != m_taken.end();) {
        for (auto block = day.value().begin(); block != day.value().end();) {
            if (block.value() < recordedBeforeMs) {
                block = day.value().erase(block);
                forgot = true;
            } else {
                ++block;
            }
        }
        day = day.value().isEmpty() ? m_taken.erase(day) : std::next(day);
    }
    if (!forgot || m_takenPath.isEmpty())
        return;
    QString error;
    if (!OXTPlatform::writeFileAtomically(m_takenPath, takenEntries(recordedBeforeMs), &error, true))
        logJournalFailure(QStringLiteral("rewritten"), error);
}

int COXTDatabaseOracle::takenBlockCount() const
{
    int count = 0;
    for (const QHash<TTakenBlock, qint64> &day : m_taken)
        count += day.size();
    return count;
}

} // namespace OXTCore
