// The codes an event is exported under. An event record carries no codes:
// it happened under the codes of the parameter record before it. A hand-over
// can end just after that record, so that the event arrives alone in the
// next one (with a hand-over of one record, every event does). The archive
// is not read in time order: a first reading hands over its newest sectors
// first and then the older ones, so what came last may be hours before the
// lone event. The export remembers, per instrument and by the record's time,
// the codes and channels of the records it received where they change, and
// gives a day that begins with events the codes of the record before its
// first event. Records of one instant are told apart by their place in the
// flash: a limit event written just after the key frame that changed the
// codes takes the new ones, the change-settings event just before it the
// old ones.
#include "oracleexport.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include <QJsonArray>
#include <QJsonObject>
#include <QTime>

#include "archivedatablock.h"
#include "kvt80archivedata.h"

namespace OXTCore {

namespace {

const SKVT80BlockCodes *codedBlockCodes(const COXTKVT80BaseArchiveDataBlock *block, SKVT80BlockCodes &codes)
{
    if (const auto *parameters = objectCast<COXTKVT80Model14ArchiveParametersDataBlock>(block)) {
        codes = parameters->codes();
        return &codes;
    }
    if (const auto *common = objectCast<COXTKVT80Model7ArchiveCommonDataBlock>(block)) {
        codes = common->codes();
        return &codes;
    }
    return nullptr;
}

QMap<qint32, QByteArray> codeMap(const SKVT80BlockCodes &codes)
{
    return {{KVT80CodeBrigade, codes.brigade},
            {KVT80CodeWork, codes.work},
            {KVT80CodeField, codes.field},
            {KVT80CodeCluster, codes.cluster},
            {KVT80CodeWell, codes.well}};
}

// Blocks in the order the rows are written: streams, then blocks, by
// index; each with the archive pass of its stream.
template <typename TVisit>
void forEachBlock(const COXTKVT80ArchiveDataDayItem *day, TVisit visit)
{
    for (const COXTKVT80ArchiveDataStream *stream : day->streams()) {
        if (!stream)
            continue;
        for (const COXTKVT80BaseArchiveDataBlock *block : stream->blocks()) {
            if (block && !visit(stream->index(), block))
                return;
        }
    }
}

QJsonObject codesToJson(const QMap<qint32, QByteArray> &codes)
{
    QJsonObject json;
    for (auto it = codes.constBegin(); it != codes.constEnd(); ++it)
        json.insert(QString::number(it.key()), QString::fromUtf8(it.value()));
    return json;
}

QMap<qint32, QByteArray> codesFromJson(const QJsonObject &json)
{
    QMap<qint32, QByteArray> codes;
    for (auto it = json.constBegin(); it != json.constEnd(); ++it)
        codes.insert(it.key().toInt(), it.value().toString().toUtf8());
    return codes;
}

// A device holds at most this many days of lone events while it has never
// sent a parameter record; beyond it they go as they are.
constexpr int MaxHeldDays = 64;

// The changes of codes remembered per device: weeks of a crew's shifts. An
// event older than all of them takes the oldest.
constexpr int MaxRememberedCodes = 256;

} // namespace

// ------------------------------------------------------------ record places

COXTDatabaseOracle::SRecordPlace COXTDatabaseOracle::SRecordPlace::of(const QDate &date, qint64 stream,
                                                                    const COXTKVT80BaseArchiveDataBlock *block)
{
    return {QDateTime(date, block->time()), stream, block->index()};
}

bool COXTDatabaseOracle::SRecordPlace::operator<(const SRecordPlace &other) const
{
    if (time != other.time)
        return time < other.time;
    if (stream != other.stream)
        return stream < other.stream;
    return index < other.index;
}

// The records of one instant lie next to each other in one pass's flash,
// the one written first at the lower index (unless the ring wraps between
// them, which takes a change of codes at the very record it wraps at).
// Passes are not compared: a record read again after a reset of the archive
// state comes in a later one.
bool COXTDatabaseOracle::SRecordPlace::writtenBefore(const SRecordPlace &other) const
{
    if (time != other.time)
        return time < other.time;
    return stream != NoStream && stream == other.stream && index < other.index;
}

// ------------------------------------------------------------ codes in force

COXTDatabaseOracle::SCodesInForce COXTDatabaseOracle::SCodesInForce::of(const COXTKVT80ArchiveDataDayItem *day,
                                                                       const SKVT80BlockCodes &codes)
{
    SCodesInForce inForce;
    inForce.date = day->date();
    inForce.codes = codeMap(codes);
    for (const COXTKVT80ArchiveDataChannelInfo *info : day->channelInfos()) {
        if (info)
            inForce.channels.append({info->id(), info->deviceChannelNumber(), info->getName(), info->getSymbol(),
                                     info->getMeasure()});
    }
    return inForce;
}

QJsonObject COXTDatabaseOracle::SCodesInForce::toJson() const
{
    QJsonArray channelArray;
    for (const SChannel &channel : channels) {
        channelArray.append(QJsonObject{{QStringLiteral("Id"), int(channel.id)},
                                        {QStringLiteral("Number"), int(channel.number)},
                                        {QStringLiteral("Name"), QString::fromUtf8(channel.name)},
                                        {QStringLiteral("Symbol"), QString::fromUtf8(channel.symbol)},
                                        {QStringLiteral("Measure"), QString::fromUtf8(channel.measure)}});
    }
    return {{QStringLiteral("Date"), date.toString(Qt::ISODate)},
            {QStringLiteral("Codes"), codesToJson(codes)},
            {QStringLiteral("Channels"), channelArray}};
}

COXTDatabaseOracle::SCodesInForce COXTDatabaseOracle::SCodesInForce::fromJson(const QJsonObject &json)
{
    SCodesInForce inForce;
    inForce.date = QDate::fromString(json.value(QStringLiteral("Date")).toString(), Qt::ISODate);
    inForce.codes = codesFromJson(json.value(QStringLiteral("Codes")).toObject());
    for (const QJsonValue &value : json.value(QStringLiteral("Channels")).toArray()) {
        const QJsonObject channel = value.toObject();
        inForce.channels.append({quint16(channel.value(QStringLiteral("Id")).toInt()),
                                 quint16(channel.value(QStringLiteral("Number")).toInt()),
                                 channel.value(QStringLiteral("Name")).toString().toUtf8(),
                                 channel.value(QStringLiteral("Symbol")).toString().toUtf8(),
                                 channel.value(QStringLiteral("Measure")).toString().toUtf8()});
    }
    return inForce;
}

// The codes go in as a code set of the day when it has not got them, the
// channels only into a day that has none.
void COXTDatabaseOracle::giveCodes(COXTKVT80ArchiveDataDayItem *day, const SCodesInForce &inForce)
{
    if (!day->findArchiveDataCodesInfo(inForce.codes)) {
        auto *info = new COXTKVT80ArchiveDataCodesInfo;
        info->setCodeValues(inForce.codes);
        day->addArchiveDataCodesInfo(info);
    }
    if (!day->channelInfos().isEmpty())
        return;
    for (const SCodesInForce::SChannel &channel : inForce.channels) {
        auto *info = new COXTKVT80ArchiveDataChannelInfo;
        info->setId(channel.id);
        info->setDeviceChannelNumber(channel.number);
        info->setName(channel.name);
        info->setSymbol(channel.symbol);
        info->setMeasure(channel.measure);
        day->addArchiveDataChannelInfo(info);
    }
}

// What the day needs before it is queued: the codes in force at its first
// event when no parameter record of its own comes before it. Answers the
// codes in force at the day's start (invalid when unknown), or false when
// the day has lone events and nothing is known yet: it waits for the
// device's next hand-over.
bool COXTDatabaseOracle::prepareDay(COXTKVT80ArchiveDataDayItem *day, const QString &serialNumber,
                                    EDeviceType deviceType, const QUuid &deviceGuid, SCodesInForce &start)
{
    start = SCodesInForce();
    bool eventsFirst = false;
    bool coded = false;
    SRecordPlace first;
    // The day's records where their codes change, in the order written.
    QList<QPair<SRecordPlace, SKVT80BlockCodes>> changes;
    forEachBlock(day, [&](qint64 stream, const COXTKVT80BaseArchiveDataBlock *block) {
        const SRecordPlace place = SRecordPlace::of(day->date(), stream, block);
        if (!first.time.isValid())
            first = place;
        SKVT80BlockCodes codes;
        if (codedBlockCodes(block, codes)) {
            if (!coded || codeMap(codes) != codeMap(changes.last().second))
                changes.append({place, codes});
            coded = true;
        } else if (!coded && isEventBlock(block)) {
            eventsFirst = true;
        }
        return true;
    });
    SRecordPlace changed;
    bool after = false;
    if (const SCodesInForce *before = eventsFirst ? codesInForceBefore(serialNumber, first, changed, after) : nullptr)
        start = *before;
    if (eventsFirst) {
        if (start.isValid())
            giveCodes(day, start);
        else if (day->codesInfos().isEmpty() || day->channelInfos().isEmpty()) {
            holdDay(day, serialNumber, deviceType, deviceGuid);
            return false;
        }
    }
    for (const auto &change : qAsConst(changes))
        rememberCodes(serialNumber, change.first, SCodesInForce::of(day, change.second));
    return true;
}

void COXTDatabaseOracle::holdDay(COXTKVT80ArchiveDataDayItem *day, const QString &serialNumber,
                                 EDeviceType deviceType, const QUuid &deviceGuid)
{
    QList<SHeldDay> &held = m_heldDays[serialNumber];
    held.append({day, deviceType, deviceGuid});
    if (held.size() > MaxHeldDays) {
        const SHeldDay oldest = held.takeFirst();
        queueDay(oldest.day, serialNumber, oldest.deviceType, oldest.deviceGuid, SCodesInForce());
    }
}

// Lone events that waited take the codes and channels of the first parameter
// record that followed them, the device's first day that has some.
void COXTDatabaseOracle::releaseHeldDays(const COXTKVT80ArchiveData *archive, const QString &serialNumber)
{
    if (!m_heldDays.contains(serialNumber))
        return;
    const COXTKVT80ArchiveDataDayItem *source = nullptr;
    SKVT80BlockCodes first;
    for (const COXTKVT80ArchiveDataDayItem *day : archive->dayItems()) {
        forEachBlock(day, [&](qint64, const COXTKVT80BaseArchiveDataBlock *block) {
            if (codedBlockCodes(block, first))
                source = day;
            return source == nullptr;
        });
        if (source)
            break;
    }
    if (!source)
        return;
    const SCodesInForce inForce = SCodesInForce::of(source, first);
    for (const SHeldDay &held : m_heldDays.take(serialNumber)) {
        giveCodes(held.day, inForce);
        queueDay(held.day, serialNumber, held.deviceType, held.deviceGuid, SCodesInForce());
    }
}

// An event of the current day, of either model: the list code of the codes
// in force, the day's first channel.
bool COXTDatabaseOracle::findListcodeInForce(quint64 &id) const
{
    if (m_rowCodes.isEmpty())
        return false;
    SKVT80BlockCodes codes;
    codes.brigade = m_rowCodes.value(KVT80CodeBrigade);
    codes.work = m_rowCodes.value(KVT80CodeWork);
    codes.field = m_rowCodes.value(KVT80CodeField);
    codes.cluster = m_rowCodes.value(KVT80CodeCluster);
    codes.well = m_rowCodes.value(KVT80CodeWell);
    return findListcodeFor(dayChannelId(0), codes, id);
}

bool COXTDatabaseOracle::isEventBlock(const COXTKVT80BaseArchiveDataBlock *block)
{
    return block->type() == COXTKVT80BaseArchiveDataBlock::Model14EventBlock
           || block->type() == COXTKVT80BaseArchiveDataBlock::Model7EventsBlock;
}

void COXTDatabaseOracle::followCodes(const COXTKVT80BaseArchiveDataBlock *block, const SRecordPlace &place)
{
    SKVT80BlockCodes codes;
    if (codedBlockCodes(block, codes)) {
        m_rowCodes = codeMap(codes);
        m_rowCodesPlace = place;
    }
}

// The blocks of a day go by index, and one hand-over can join runs of
// sectors that are hours apart: the record before an event in the day is
// the one before it in time only when no change of codes is known between
// the two. Otherwise the event takes the codes in force before it.
void COXTDatabaseOracle::takeCodesBefore(const QString &serialNumber, const SRecordPlace &place)
{
    SRecordPlace changed;
    bool after = false;
    const SCodesInForce *before = codesInForceBefore(serialNumber, place, changed, after);
    if (!before)
        return;
    const bool ownBefore = m_rowCodesPlace.time.isValid() && m_rowCodesPlace.time <= place.time;
    if (ownBefore && (after || !(m_rowCodesPlace < changed)))
        return;
    m_rowCodes = before->codes;
}

bool COXTDatabaseOracle::SCodesInForce::sameAs(const SCodesInForce &other) const
{
    const auto sameChannel = [](const SChannel &a, const SChannel &b) {
        return a.id == b.id && a.number == b.number && a.name == b.name && a.symbol == b.symbol
               && a.measure == b.measure;
    };
    return codes == other.codes
           && std::equal(channels.begin(), channels.end(), other.channels.begin(), other.channels.end(), sameChannel);
}

// A record whose codes are those of the one before it in time adds nothing;
// the one after it adds nothing once it has the same codes.
void COXTDatabaseOracle::rememberCodes(const QString &serialNumber, const SRecordPlace &place,
                                       const SCodesInForce &inForce)
{
    QMap<SRecordPlace, SCodesInForce> &known = m_codesInForce[serialNumber];
    auto next = known.upperBound(place);
    if (next != known.begin() && std::prev(next).value().sameAs(inForce))
        return;
    if (next != known.end() && next.value().sameAs(inForce))
        known.erase(next);
    known.insert(place, inForce);
    while (known.size() > MaxRememberedCodes)
        known.erase(known.begin());
}

// The last change of codes known that was written before the record, and
// where; before every change known, the first one after it; none when
// nothing is known.
const COXTDatabaseOracle::SCodesInForce *COXTDatabaseOracle::codesInForceBefore(const QString &serialNumber,
                                                                             const SRecordPlace &place,
                                                                             SRecordPlace &changed,
                                                                             bool &after) const
{
    after = false;
    const auto known = m_codesInForce.constFind(serialNumber);
    if (known == m_codesInForce.constEnd() || known->isEmpty())
        return nullptr;
    const auto instant = known->lowerBound({place.time, std::numeric_limits<qint64>::min(), 0});
    auto change = known->constEnd();
    for (auto at = instant; at != known->constEnd() && at.key().time == place.time; ++at) {
        if (at.key().writtenBefore(place))
            change = at;
    }
    if (change == known->constEnd() && instant != known->constBegin())
        change = std::prev(instant);
    if (change == known->constEnd()) {
        change = known->constBegin();
        after = true;
    }
    changed = change.key();
    return &change.value();
}

QJsonObject COXTDatabaseOracle::codesInForceToJson() const
{
    QJsonObject json;
    for (auto it = m_codesInForce.constBegin(); it != m_codesInForce.constEnd(); ++it) {
        QJsonArray records;
        for (auto record = it.value().constBegin(); record != it.value().constEnd(); ++record) {
            QJsonObject entry = record.value().toJson();
            entry.insert(QStringLiteral("Time"), record.key().time.toString(Qt::ISODateWithMs));
            if (record.key().stream != SRecordPlace::NoStream) {
                entry.insert(QStringLiteral("Stream"), QString::number(record.key().stream));
                entry.insert(QStringLiteral("Index"), QString::number(record.key().index));
            }
            records.append(entry);
        }
        json.insert(it.key(), records);
    }
    return json;
}

// A backlog of an earlier version holds one entry per device, the codes at
// the end of what it handed over last: they stand for the end of their day.
void COXTDatabaseOracle::codesInForceFromJson(const QJsonObject &json)
{
    for (auto it = json.constBegin(); it != json.constEnd(); ++it) {
        QJsonArray records;
        if (it.value().isArray())
            records = it.value().toArray();
        else
            records.append(it.value());
        for (const QJsonValue &value : qAsConst(records)) {
            const QJsonObject entry = value.toObject();
            const SCodesInForce inForce = SCodesInForce::fromJson(entry);
            if (!inForce.isValid())
                continue;
            SRecordPlace place;
            place.time = QDateTime::fromString(entry.value(QStringLiteral("Time")).toString(), Qt::ISODateWithMs);
            if (!place.time.isValid())
                place.time = QDateTime(inForce.date, QTime(23, 59, 59, 999));
            bool streamRead = false, indexRead = false;
            const qint64 stream = entry.value(QStringLiteral("Stream")).toString().toLongLong(&streamRead);
            const quint64 index = entry.value(QStringLiteral("Index")).toString().toULongLong(&indexRead);
            if (streamRead && indexRead && stream >= 0) {
                place.stream = stream;
                place.index = index;
            }
            rememberCodes(it.key(), place, inForce);
        }
    }
}

} // namespace OXTCore
