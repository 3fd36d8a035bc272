/*
 * Unpacks model 7 archive sectors, walks the records in them, parses each one and files it into
 * the archive data waiting for the database and for export. The two sector walkers resume from
 * offsets kept in the sector and pass each new record to a sink. decodeIntoPending takes one
 * record's bytes, parses them, applies them to the pending copies under the store's write lock and
 * hands over what has become due. Channel texts come from a lookup function shared by the whole
 * process and guarded by a mutex.
 */
#include "kvt80model7decoder.h"

#include "model/bytefields.h"
#include "model/corefunctions.h"

#include <QMutex>
#include <QReadWriteLock>
#include <QtEndian>

#include <memory>

#include "model/logger.h"
#include "model/device.h"
#include "model/objectcreation.h"
#include "archive/pendingarchivestorage.h"

namespace OXTCore {

namespace {

// Guards the pointer only. The function it points to is called outside the lock, possibly by
// several threads at once.
QMutex g_lookupMutex;
// Shared, so that a lookup copies a pointer rather than the function.
std::shared_ptr<const TKVT80ChannelLookup> g_lookup;

quint8 byteAt(const QByteArray &data, int position)
{
    return quint8(data.at(position));
}

// length counts the checksum byte itself, which is left out of the sum; the sum wraps at 256, so a
// total of 0x123 gives 0x23.
quint8 checksumOf(const QByteArray &data, int position, int length)
{
    quint8 sum = 0;
    for (int i = position; i < position + length - 1; ++i)
        sum = quint8(sum + byteAt(data, i));
    return sum;
}

// Decode positions of a format 1 walk; the working copy is the key record
// as patched so far.
struct SFormat1Walk
{
    COXTKVT80Model7ArchiveSector &sector;
    const CKVT80Model7ArchiveDecoder::TRecordSink &sink;
    QByteArray data;
    int size = 0;
    // Offset reached by this or an earlier walk. It only grows, and keeps a repeated walk from
    // emitting closed states again.
    int current = 0;
    QByteArray working;
    int deltaStart = 0;
    int lastPatch = 0;

    void raiseCurrent(int position)
    {
        if (position > current)
            current = position;
    }
    void emitWorking(int offset) { sink(working, quint16(offset)); }

    // Step through the deltas after a key record; the position where the
    // next key record is to be looked for.
    int walkDeltas(int m, int keyLength)
    {
        deltaStart = m;
        lastPatch = 0;
        while (m < size) {
            // The low six bits are the position to patch, the top two the byte count less one:
            // 0x46 replaces bytes 6 and 7 of the working copy with the two bytes that follow.
            const quint8 g = byteAt(data, m);
            const int position = g & 0x3F;
            // Tested before the 0x3F case, since the low six bits of 0xFF are 0x3F as well.
            if (g == 0xFF) {
                ++m;
                raiseCurrent(m);
                return m;
            }
            // Positions within a run do not fall, so a lower one opens the next state. m stays
            // put: with lastPatch back at 0 the same byte is read again as the new run's first
            // delta. The working copy is not reset, as each state builds on the one before.
            if (position < lastPatch) {
                if (m > current) {
                    emitWorking(deltaStart);
                    current = m;
                }
                deltaStart = m;
                lastPatch = 0;
                continue;
            }
            if (position == 0x3F) {
                if (m > current)
                    emitWorking(deltaStart);
                ++m;
                deltaStart = m;
                lastPatch = 0;
                raiseCurrent(m);
                continue;
            }
            // One to four bytes. A patch that runs past the data or the key record is not applied,
            // so the working copy keeps its length.
            const int count = (g >> 6) + 1;
            if (m + count >= size || position + count > keyLength)
                return m; // taken as the length byte of the next key record
            working.replace(position, count, data.mid(m + 1, count));
            lastPatch = position;
            m += count + 1;
            if (m >= size) {
                emitWorking(deltaStart); // still being written: its latest state
                raiseCurrent(m);
            }
        }
        return m;
    }
};

} // namespace

// The copy is made before locking, so the mutex is held only for the swap. An empty function
// removes the lookup.
void setKVT80ChannelLookup(const TKVT80ChannelLookup &lookup)
{
    auto shared = lookup ? std::make_shared<const TKVT80ChannelLookup>(lookup) : nullptr;
    QMutexLocker lock(&g_lookupMutex);
    g_lookup = std::move(shared);
}

bool lookupKVT80Channel(quint32 code, SKVT80ChannelText &text)
{
    // Holding this copy keeps the function alive during the call below, even if
    // setKVT80ChannelLookup replaces it meanwhile.
    std::shared_ptr<const TKVT80ChannelLookup> lookup;
    {
        QMutexLocker lock(&g_lookupMutex);
        lookup = g_lookup;
    }
    return lookup && (*lookup)(code, text);
}

// Falls back to the code in angle brackets with the other two texts empty, so a record with an
// unknown channel can still be stored.
SKVT80ChannelText kvt80ChannelTextOrCode(quint32 code)
{
    SKVT80ChannelText text;
    if (lookupKVT80Channel(code, text))
        return text;
    // Records name their channels in a byte: the names of those are kept.
    thread_local QByteArray unknown[256];
    if (code >= 256)
        return SKVT80ChannelText{"<" + QByteArray::number(code) + ">", QByteArray(), QByteArray()};
    if (unknown[code].isNull())
        unknown[code] = "<" + QByteArray::number(code) + ">";
    return SKVT80ChannelText{unknown[code], QByteArray(), QByteArray()};
}

// The first two bytes give the full size. Input at least that long is taken as plain and cut to
// that size, these two bytes included; shorter input is compressed. With a size of 512, 512 bytes
// are copied and 300 are unpacked.
bool CKVT80Model7ArchiveDecoder::decompressSector(const QByteArray &input, QByteArray &output)
{
    output.clear();
    if (input.size() < 2)
        return false;
    const int expected = u16At(input, 0);
    if (input.size() >= expected) {
        output = input.left(expected);
        return true;
    }
    return decodeGroups(input, expected, output);
}

// Each flag byte governs up to eight items, lowest bit first: a 0 bit copies one byte, a 1 bit
// takes a two-byte reference to output already written. On failure the output may hold a partial
// result.
bool CKVT80Model7ArchiveDecoder::decodeGroups(const QByteArray &input, int expected, QByteArray &output)
{
    output.reserve(expected);
    int position = 2;
    const int size = input.size();
    while (position < size && output.size() < expected) {
        const quint8 flags = byteAt(input, position++);
        for (int bit = 0; bit < 8 && position < size && output.size() < expected; ++bit) {
            if ((flags & (1 << bit)) == 0) {
                output.append(input.at(position++));
                continue;
            }
            if (position + 1 >= size)
                return false;
            const quint8 b0 = byteAt(input, position);
            const quint8 b1 = byteAt(input, position + 1);
            position += 2;
            // Six bits of length and ten of distance: 0x09 0x05 gives (9 >> 2) + 3 = 5 bytes,
            // copied from 0x105 = 261 bytes back.
            const int count = (b0 >> 2) + 3;
            const int distance = ((b0 << 8) | b1) & 0x3FF;
            // A distance of 0 names no byte written yet.
            if (distance == 0 || distance > output.size())
                return false;
            // Byte by byte, since a reference may reach into what it is writing: with distance 1
            // the last byte is repeated count times.
            for (int i = 0; i < count; ++i)
                output.append(output.at(output.size() - distance));
        }
    }
    // A last reference can run past the expected size, and the input can end early; both are
    // caught here.
    return output.size() == expected;
}

// The first byte is the whole length, checksum included, and the byte before the checksum carries
// the key mark 0x80. The length is tested against the data first, so a half-written record at the
// end is refused without reading beyond it.
bool CKVT80Model7ArchiveDecoder::isValidRecordAt(const QByteArray &data, int position, bool keyRequired)
{
    if (position < 0 || position >= data.size())
        return false;
    const int length = byteAt(data, position);
    if (length < MinRecordLength || position + length > data.size())
        return false;
    if (checksumOf(data, position, length) != byteAt(data, position + length - 1))
        return false;
    return !keyRequired || (byteAt(data, position + length - 2) & 0x80) != 0;
}

namespace {

// True means only that the bytes were there; date or time can still be invalid. The first word
// holds hour, year since 2000 and day, the second, from the top down, second, minute and month:
// 0x7AD7 gives 30, 45 and 7.
bool recordFields(const QByteArray &record, QDate &date, QTime &time)
{
    if (record.size() < 6)
        return false;
    const quint16 first = u16At(record, 2);
    const quint16 second = u16At(record, 4);
    date = QDate(2000 + ((first >> 5) & 0x1F), second & 0x0F, first & 0x1F);
    time = QTime((first >> 11) & 0x1F, (second >> 4) & 0x3F, (second >> 10) & 0x3F);
    return true;
}

// The same instant and wall clock as the local time recordTime makes, with
// the zone's offset worked out once per hour: for a local time Qt asks the C
// library, which reads the zone file again for every record. An hour that
// does not keep one offset throughout is left to the local time itself.
// Records repeat their codes: the texts of the last few are kept.
QByteArray cachedCodeText(quint32 code)
{
    struct SCodeText
    {
        quint32 code = 0;
        QByteArray text;
    };
    thread_local SCodeText texts[8];
    SCodeText &slot = texts[code & 7];
    // The null test is needed for code 0, which an unused slot already carries.
    if (slot.text.isNull() || slot.code != code) {
        slot.code = code;
        slot.text = CKVT80Model7ArchiveDecoder::codeText(code);
    }
    return slot.text;
}

// The day's codes info with exactly these five codes (the rule of
// findArchiveDataCodesInfo), found without building a map per record.
bool hasCodesInfo(const COXTKVT80ArchiveDataDayItem *day, const SKVT80BlockCodes &codes)
{
    // Ordered by key 0 to 4. It must match the map built in setBlockCodes, or equal codes would
    // not be found and record after record would add another info.
    const QByteArray *byKind[5] = {&codes.brigade, &codes.work, &codes.field, &codes.cluster, &codes.well};
    for (const COXTKVT80ArchiveDataCodesInfo *info : day->codesInfos()) {
        const QMap<qint32, QByteArray> own = info ? info->codeValues() : QMap<qint32, QByteArray>();
        if (own.size() != 5)
            continue;
        bool equal = true;
        for (auto it = own.constBegin(); it != own.constEnd() && equal; ++it)
            equal = (it.key() >= 0 && it.key() < 5 ? *byKind[it.key()] : QByteArray()) == it.value();
        if (equal)
            return true;
    }
    return false;
}

QDateTime archiveRecordTime(const QByteArray &record)
{
    QDate date;
    QTime time;
    if (!recordFields(record, date, time))
        return QDateTime();
    thread_local QDate hourDate;
    thread_local int hour = -1;
    thread_local int offset = 0;
    thread_local bool steady = false;
    if (!time.isValid() || !date.isValid())
        return QDateTime(date, time);
    // The cache holds the hour of the thread's last record. Its offset is reused only if the first
    // and last millisecond agree on it; an hour in which the clocks change goes through the local
    // time constructor.
    if (date != hourDate || time.hour() != hour) {
        const QDateTime start(date, QTime(time.hour(), 0));
        const QDateTime end(date, QTime(time.hour(), 59, 59, 999));
        hourDate = date;
        hour = time.hour();
        steady = start.isValid() && end.isValid() && start.offsetFromUtc() == end.offsetFromUtc();
        offset = start.offsetFromUtc();
    }
    return steady ? QDateTime(date, time, Qt::OffsetFromUTC, offset) : QDateTime(date, time);
}

} // namespace

QDateTime CKVT80Model7ArchiveDecoder::recordTime(const QByteArray &record)
{
    QDate date;
    QTime time;
    return recordFields(record, date, time) ? QDateTime(date, time) : QDateTime();
}

// Whole records follow one another here. The walk restarts at the last key record and emits from
// currentOffset on: with a key at 0 and currentOffset 56, two 28-byte records are only checked and
// the one at 56 is emitted. false means it met a record that does not pass; currentOffset does not
// move over it, so the next walk tries again.
bool CKVT80Model7ArchiveDecoder::walkFormat2Sector(COXTKVT80Model7ArchiveSector &sector, const TRecordSink &sink)
{
    const QByteArray data = sector.data();
    int p = sector.lastKeyBlockOffset();
    int current = sector.currentOffset();
    bool clean = true;
    while (p < data.size()) {
        if (!isValidRecordAt(data, p, false)) {
            clean = false;
            break;
        }
        const int length = byteAt(data, p);
        if (byteAt(data, p + length - 2) & 0x80)
            sector.setLastKeyBlockOffset(quint16(p));
        if (p == current)
            sink(data.mid(p, length), quint16(p));
        p += length;
        if (p > current)
            current = p;
    }
    sector.setCurrentOffset(quint16(current));
    return clean;
}

// Deltas patch the key record before them, and the working copy is not stored between calls, so
// the walk restarts at the last key record to rebuild it. Key records are emitted whole; the
// states between them come from walkDeltas.
bool CKVT80Model7ArchiveDecoder::walkFormat1Sector(COXTKVT80Model7ArchiveSector &sector, const TRecordSink &sink)
{
    SFormat1Walk walk{sector, sink, sector.data(), 0, sector.currentOffset(), {}, 0, 0};
    walk.size = walk.data.size();
    int m = sector.lastKeyBlockOffset();
    bool clean = true;
    while (m < walk.size) {
        if (!isValidRecordAt(walk.data, m, true)) {
            clean = false;
            break;
        }
        const int length = byteAt(walk.data, m);
        walk.working = walk.data.mid(m, length);
        sector.setLastKeyBlockOffset(quint16(m));
        if (m == walk.current)
            walk.emitWorking(m);
        m += length;
        walk.raiseCurrent(m);
        m = walk.walkDeltas(m, length);
    }
    sector.setCurrentOffset(quint16(walk.current));
    return clean;
}

// A channel count of 0 makes an event; otherwise the length tells the two channel layouts apart: 8
// channels take 24 + 32 = 56 bytes, or 62 in the extended one. Other lengths are refused. The time
// may be invalid even on success; applyRecord tests it.
bool CKVT80Model7ArchiveDecoder::parseRecord(const QByteArray &bytes, SKVT80Model7Record &record)
{
    record = SKVT80Model7Record();
    if (bytes.size() < MinRecordLength)
        return false;
    const int length = byteAt(bytes, 0);
    const int count = byteAt(bytes, 1);
    // A patched length byte must not lead the layout past the bytes there are.
    if (length < MinRecordLength || length > bytes.size())
        return false;
    record.time = archiveRecordTime(bytes);
    record.channelCount = quint8(count);
    record.signedValues = (byteAt(bytes, length - 2) & 0x01) != 0;
    if (count == 0) {
        parseEvent(bytes, record);
        return true;
    }
    if (length == 24 + 4 * count) {
        record.kind = SKVT80Model7Record::Channel;
    } else if (length == 30 + 4 * count) {
        record.kind = SKVT80Model7Record::ExtendedChannel;
    } else {
        return false;
    }
    parseChannelArea(bytes, count, record);
    parseCodes(bytes, count, record.kind == SKVT80Model7Record::ExtendedChannel, record);
    return true;
}

// The fixed layout reaches up to byte 17. MinRecordLength has to cover that, as parseRecord makes
// no further length test for events.
void CKVT80Model7ArchiveDecoder::parseEvent(const QByteArray &bytes, SKVT80Model7Record &record)
{
    record.kind = SKVT80Model7Record::Event;
    record.event = u16At(bytes, 6);
    record.tag1 = u16At(bytes, 8);
    record.tag2 = u32At(bytes, 10);
    record.tag3 = u16At(bytes, 14);
    record.brigade = u16At(bytes, 16);
}

// Three arrays one after another, 2n + n + n bytes: with 8 channels the raw words start at 6, the
// modes at 22 and the codes at 30.
bool CKVT80Model7ArchiveDecoder::parseChannelArea(const QByteArray &bytes, int count, SKVT80Model7Record &record)
{
    record.raws.resize(count);
    record.modes.resize(count);
    record.codes.resize(count);
    for (int i = 0; i < count; ++i) {
        record.raws[i] = u16At(bytes, 6 + 2 * i);
        record.modes[i] = byteAt(bytes, 6 + 2 * count + i);
        record.codes[i] = byteAt(bytes, 6 + 3 * count + i);
    }
    return true;
}

// Starts right after the channel area. The layouts differ in order as well as width: the extended
// one has work before cluster, well and field, the other has it between well and field with 16
// bits for each.
void CKVT80Model7ArchiveDecoder::parseCodes(const QByteArray &bytes, int count, bool extended,
                                            SKVT80Model7Record &record)
{
    const int base = 4 * count;
    record.status = u16At(bytes, base + 6);
    record.brigade = u16At(bytes, base + 8);
    if (extended) {
        record.work = u16At(bytes, base + 10);
        record.cluster = u32At(bytes, base + 12);
        record.well = u32At(bytes, base + 16);
        record.field = u32At(bytes, base + 20);
    } else {
        record.cluster = u16At(bytes, base + 10);
        record.well = u16At(bytes, base + 12);
        record.work = u16At(bytes, base + 14);
        record.field = u16At(bytes, base + 16);
    }
}

// Model 7 blocks are many and short-lived: they stay out of the object registry.
COXTKVT80Model7ArchiveCommonDataBlock *CKVT80Model7ArchiveDecoder::commonBlock(COXTKVT80ArchiveDataStream *stream,
                                                                            quint64 index)
{
    // Has to be a named local: it must still be in force while findOrAddBlock creates the block.
    SUnregisteredCreationScope unregistered;
    return stream ? stream->findOrAddBlock<COXTKVT80Model7ArchiveCommonDataBlock>(index) : nullptr;
}

COXTKVT80Model7ArchiveEventsDataBlock *CKVT80Model7ArchiveDecoder::eventsBlock(COXTKVT80ArchiveDataStream *stream,
                                                                            quint64 index)
{
    SUnregisteredCreationScope unregistered;
    return stream ? stream->findOrAddBlock<COXTKVT80Model7ArchiveEventsDataBlock>(index) : nullptr;
}

COXTKVT80Model7ArchiveCommonDataBlock *CKVT80Model7ArchiveDecoder::commonBlock(COXTKVT80ArchiveDataStream *stream,
                                                                            quint32 sector, quint32 offset)
{
    return commonBlock(stream, COXTKVT80ArchiveDataStream::blockIndex(sector, offset));
}

COXTKVT80Model7ArchiveEventsDataBlock *CKVT80Model7ArchiveDecoder::eventsBlock(COXTKVT80ArchiveDataStream *stream,
                                                                            quint32 sector, quint32 offset)
{
    return eventsBlock(stream, COXTKVT80ArchiveDataStream::blockIndex(sector, offset));
}

void CKVT80Model7ArchiveDecoder::setBlockCodes(COXTKVT80ArchiveDataDayItem *day,
                                               COXTKVT80Model7ArchiveCommonDataBlock *block,
                                               const SKVT80BlockCodes &codes)
{
    block->setCodes(codes);
    if (hasCodesInfo(day, codes))
        return;
    const QMap<qint32, QByteArray> values{
        {0, codes.brigade}, {1, codes.work}, {2, codes.field}, {3, codes.cluster}, {4, codes.well}};
    auto *info = new COXTKVT80ArchiveDataCodesInfo;
    info->setCodeValues(values);
    day->addArchiveDataCodesInfo(info);
}

// Values refer to channels through the day's infos, which are looked up by their texts and not by
// code, so two codes with the same three texts share one. A new id is the number of infos so far.
// raws, modes and codes must hold channelCount entries.
void CKVT80Model7ArchiveDecoder::setBlockChannelValues(COXTKVT80ArchiveDataDayItem *day,
                                                       COXTKVT80Model7ArchiveCommonDataBlock *block,
                                                       const SKVT80Model7Record &record)
{
    QVector<SKVT80Model7ChannelValue> &values = block->valuesRef();
    values.resize(record.channelCount);
    for (int i = 0; i < record.channelCount; ++i) {
        const quint8 code = record.codes.at(i);
        const SKVT80ChannelText text = kvt80ChannelTextOrCode(code);
        COXTKVT80ArchiveDataChannelInfo *info = day->findArchiveDataChannelInfo(text.name, text.symbol, text.measure);
        if (!info) {
            info = new COXTKVT80ArchiveDataChannelInfo;
            info->setId(quint16(day->channelInfos().size()));
            info->setDeviceChannelNumber(code);
            info->setName(text.name);
            info->setSymbol(text.symbol);
            info->setMeasure(text.measure);
            day->addArchiveDataChannelInfo(info);
        }
        SKVT80Model7ChannelValue value;
        value.channelId = info->id();
        value.raw = record.raws.at(i);
        // Bit 0x20 of the mode follows the record's sign flag whatever was stored: mode 0x03
        // becomes 0x23 for signed values, and 0x23 becomes 0x03 for others.
        value.mode = record.signedValues ? quint8(record.modes.at(i) | 0x20) : quint8(record.modes.at(i) & ~0x20);
        values[i] = value;
    }
}

// Bit 0 stays, bit 4 moves to bit 1, and bits 8 to 14 move to 4 to 10: status 0x0311 gives 0x01 +
// 0x02 + 0x30 = 0x33.
qint32 CKVT80Model7ArchiveDecoder::compactEvents(quint16 status)
{
    qint32 events = status & 0x01;
    if (status & 0x10)
        events |= 0x02;
    events |= ((status >> 8) & 0x7F) << 4;
    return events;
}

// Files the record under its day, its pass, then sector and offset, creating what is missing. The
// same place leads to the same block, so a state emitted again overwrites its earlier version.
// Null data is allowed and gives false.
bool CKVT80Model7ArchiveDecoder::applyRecord(COXTKVT80ArchiveData *data, const SKVT80Model7Record &record,
                                             quint32 passIndex, quint32 sector, quint32 offset)
{
    // A record without a calendar date cannot be filed under a day.
    if (record.kind == SKVT80Model7Record::Ignored || !data || !hasDateAndTime(record.time))
        return false;
    COXTKVT80ArchiveDataDayItem *day = data->findOrAddDayItem(record.time.date());
    COXTKVT80ArchiveDataStream *target = day->findOrAddStream(qint32(passIndex));
    if (record.kind == SKVT80Model7Record::Event) {
        COXTKVT80Model7ArchiveEventsDataBlock *block = eventsBlock(target, sector, offset);
        block->setEvent(record.event);
        block->setTag1(record.tag1);
        block->setTag2(qint32(record.tag2));
        block->setTag3(record.tag3);
        block->setBrigadeCode(cachedCodeText(record.brigade));
        block->setTime(record.time.time());
        return true;
    }
    COXTKVT80Model7ArchiveCommonDataBlock *block = commonBlock(target, sector, offset);
    block->setEvents(compactEvents(record.status));
    block->setTime(record.time.time());
    setBlockCodes(day, block,
                  SKVT80BlockCodes{cachedCodeText(record.brigade), cachedCodeText(record.work),
                                   cachedCodeText(record.field), cachedCodeText(record.cluster),
                                   cachedCodeText(record.well)});
    setBlockChannelValues(day, block, record);
    return true;
}

// Parsing needs no lock and is done first. The write lock then covers both the change and the
// hand-over, so the data cannot be taken by another holder of the lock in between. Without a lock
// there is no store left, and the record is dropped.
void CKVT80Model7ArchiveDecoder::decodeIntoPending(const QByteArray &bytes, quint32 passIndex, quint32 sector,
                                                   quint16 offset, const SKVT80Model7HandOver &handOver)
{
    SKVT80Model7Record record;
    if (!parseRecord(bytes, record) || !hasDateAndTime(record.time))
        return;
    QReadWriteLock *lock = COXTKVT80PendingArchiveStorage::lockIfAlive();
    if (!lock)
        return;
    QWriteLocker locker(lock);
    COXTKVT80PendingArchiveStorage *store = COXTKVT80PendingArchiveStorage::instance();
    COXTKVT80ArchiveData *data = store->pendingDatabaseData(handOver.deviceGuid);
    const COXTKVT80ArchiveDataDayItem *day = data ? data->getDayItem(record.time.date()) : nullptr;
    // Counted before the record is applied, to tell what it adds; 0 when the day does not exist
    // yet.
    const int codesBefore = day ? day->codesInfos().size() : 0;
    const int channelsBefore = day ? day->channelInfos().size() : 0;
    if (applyRecord(data, record, passIndex, sector, offset)) {
        // What the record may have added goes to the running bound, so the
        // hand-over below walks the whole copy only once it may be due.
        day = data->getDayItem(record.time.date());
        const COXTKVT80ArchiveDataStream *stream = day->stream(qint32(passIndex));
        const COXTKVT80BaseArchiveDataBlock *block =
            stream ? stream->blocks().value(COXTKVT80ArchiveDataStream::blockIndex(sector, offset), nullptr) : nullptr;
        // The block counts in full each time, even when the record overwrites one: the sum is a
        // bound and not the exact size.
        store->addDatabaseSizeBound(handOver.deviceGuid, day->sizeAddedSince(codesBefore, channelsBefore)
                                                             + (block ? block->serializedSize() : 0));
    }
    if (handOver.exportCopy)
        applyRecord(store->pendingExportData(handOver.deviceGuid), record, passIndex, sector, offset);
    handOverDue(record, sector, handOver);
}

// Runs under the write lock held by decodeIntoPending, and so do the sinks. Data taken from the
// store belongs to this method, which must pass it to a sink or delete it; null means nothing is
// due.
void CKVT80Model7ArchiveDecoder::handOverDue(const SKVT80Model7Record &record, quint32 sector,
                                             const SKVT80Model7HandOver &handOver)
{
    COXTKVT80PendingArchiveStorage *store = COXTKVT80PendingArchiveStorage::instance();
    const COXTKVT80PendingArchiveStorage::SSinks &sinks = store->sinks();
    if (COXTBaseArchiveData *due = store->takeReadyForDatabase(handOver.deviceGuid)) {
        if (handOver.saveArchiveData && sinks.toDatabase) {
            sinks.toDatabase(due);
            // Built from the record, since due has already gone to the sink.
            if (handOver.logAddInDb && handOver.writeInterviewLogs)
                CLogger::instance()->writeFileLog(QString::fromUtf8(codeText(record.brigade)),
                                                  "AddInDB. Current: " + QString::number(sector) + ". Time: "
                                                      + record.time.toString("dd.MM.yy hh:mm"));
        } else {
            delete due;
        }
    }
    if (COXTBaseArchiveData *due = store->takeReadyForExport(handOver.deviceGuid)) {
        if (sinks.exportActive && sinks.exportActive() && sinks.toExport)
            sinks.toExport(due, handOver.serialHex, DeviceTypeKvt80Model7);
        else
            delete due;
    }
}

} // namespace OXTCore
