#include "simrecorder.h"

#include <QScopeGuard>

#include "simlz.h"

namespace OXTSim {

namespace {

void putU16(QByteArray &b, int at, quint32 v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}

void putU32(QByteArray &b, int at, quint32 v)
{
    putU16(b, at, v & 0xFFFF);
    putU16(b, at + 2, v >> 16);
}

// The record's last byte: the 8-bit sum of all the others.
double epochSeconds(const QDateTime &time)
{
    return double(time.toMSecsSinceEpoch()) / 1000.0;
}

// The day a crew's turn is counted in: it begins at the shift time.
qint64 shiftDay(const QDateTime &time, const QTime &shiftTime)
{
    return time.date().toJulianDay() - (time.time() < shiftTime ? 1 : 0);
}

} // namespace

SSimCrewCodes SSimCrewSchedule::codesAt(const QDateTime &time, const SSimCrewCodes &own) const
{
    SSimCrewCodes codes = own;
    if (!works.isEmpty()) {
        codes.work = works.last().second; // from the day before until the first change
        for (const auto &change : works) {
            if (time.time() >= change.first)
                codes.work = change.second;
        }
    }
    const qint64 day = shiftDay(time, shiftTime);
    if (!brigades.isEmpty() && brigadeDays > 0)
        codes.brigade = brigades.at(int((day / brigadeDays) % brigades.size()));
    if (!wells.isEmpty() && wellDays > 0)
        codes.well = wells.at(int((day / wellDays) % wells.size()));
    return codes;
}

// ---- the recording clock ----

CSimRecorder::CSimRecorder(QObject *parent) : QObject(parent)
{
    m_timer.setInterval(250);
    connect(&m_timer, &QTimer::timeout, this, &CSimRecorder::tick);
}

void CSimRecorder::recordHistory(const QDateTime &from)
{
    const qint64 start = from.toMSecsSinceEpoch();
    m_nextMs = (start + m_rhythmMs - 1) / m_rhythmMs * m_rhythmMs;
    m_seenOffsetMs = clockOffsetMs();
    recordUntil(instrumentClock());
    flush();
}

void CSimRecorder::start()
{
    m_live = true;
    m_seenOffsetMs = clockOffsetMs();
    if (m_nextMs == 0) {
        const qint64 now = instrumentClock().toMSecsSinceEpoch();
        m_nextMs = (now + m_rhythmMs - 1) / m_rhythmMs * m_rhythmMs;
    }
    m_timer.start();
}

void CSimRecorder::recordUntil(const QDateTime &time)
{
    const qint64 until = time.toMSecsSinceEpoch();
    // The local offset is looked up once an hour: asking the time zone for every record costs seconds a week.
    qint64 hour = -1;
    int offset = 0;
    while (m_nextMs <= until) {
        if (m_nextMs / 3600000 != hour) {
            hour = m_nextMs / 3600000;
            offset = QDateTime::fromMSecsSinceEpoch(hour * 3600000).offsetFromUtc();
        }
        recordAt(QDateTime::fromMSecsSinceEpoch(m_nextMs, Qt::OffsetFromUTC, offset));
        ++m_records;
        m_nextMs += m_rhythmMs;
    }
}

void CSimRecorder::tick()
{
    if (clockOffsetMs() != m_seenOffsetMs) {
        // Set from outside: the records go on from the new time.
        m_seenOffsetMs = clockOffsetMs();
        const QDateTime now = instrumentClock();
        clockWasSet(now);
        m_nextMs = (now.toMSecsSinceEpoch() / m_rhythmMs + 1) * m_rhythmMs;
    }
    recordUntil(instrumentClock());
    flush();
}

bool CSimRecorder::scheduleChanged(const QDateTime &time, const SSimCrewCodes &own, SSimCrewCodes &changed)
{
    // Only what the schedule sets is compared, so that codes set from outside stay until the crew's next change.
    const SSimCrewCodes scheduled = schedule.codesAt(time, SSimCrewCodes());
    const bool moved = m_haveScheduled && scheduled != m_scheduled;
    m_scheduled = scheduled;
    m_haveScheduled = true;
    if (moved)
        changed = schedule.codesAt(time, own);
    return moved;
}

// ---- signalling as the instruments see it ----

int simModel14ChannelState(const SSimChannel &channel, qint32 raw)
{
    // A threshold word carries its value above its low 4 bits.
    if (raw >= (channel.alarmHigh >> 4) || raw <= (channel.alarmLow >> 4))
        return 2;
    if (raw >= (channel.limitHigh >> 4) || raw <= (channel.limitLow >> 4))
        return 1;
    return 0;
}

int simModel7ChannelState(const SSimModel7Channel &channel, qint16 raw)
{
    if (raw >= qint32(channel.alarm))
        return 2;
    return raw >= qint32(channel.limit) ? 1 : 0;
}

bool CSimStateLatch::update(int shown, qint64 seconds)
{
    if (shown >= m_state) {
        m_calming = false;
        if (shown == m_state)
            return false;
        m_state = shown;
        return true;
    }
    if (!m_calming) {
        m_calming = true;
        m_calmSince = seconds;
        return false;
    }
    if (seconds - m_calmSince < DwellSeconds)
        return false;
    // Settled: the state the value shows now, so that the event's value
    // stands on the side of the threshold that the event names.
    m_state = shown;
    m_calming = false;
    return true;
}

// ---- model 14 ----

CSimModel14Recorder::CSimModel14Recorder(CSimModel14 *model, QObject *parent)
    : CSimRecorder(parent)
    , m_model(model)
{
    m_model->runningClock = true;
    m_model->clock = m_model->currentClock();
    m_model->waveClock.setSource([model] { return epochSeconds(model->currentClock()); });
}

SSimCrewCodes CSimModel14Recorder::ownCodes() const
{
    const CSimModel14Records::SCodes &codes = m_model->codes;
    return {codes.brigade, codes.work, codes.field, codes.cluster, codes.well};
}

void CSimModel14Recorder::takeCodes(const SSimCrewCodes &codes)
{
    m_model->codes.brigade = codes.brigade;
    m_model->codes.work = codes.work;
    m_model->codes.field = codes.field.left(8);
    m_model->codes.cluster = codes.cluster.left(8);
    m_model->codes.well = codes.well.left(8);
}

QList<qint32> CSimModel14Recorder::valuesAt(const QDateTime &time) const
{
    QList<qint32> values;
    const double seconds = epochSeconds(time);
    for (int i = 0; i < m_model->channels.size(); ++i)
        values.append(qint32(m_model->valueWordAt(i, seconds)));
    return values;
}

// 100 ms steps since the cluster's key frame; 0xFFFF when a delta cannot say it.
quint16 CSimModel14Recorder::sinceKeyFrame(const QDateTime &time) const
{
    // A record that filled its cluster to the last byte moved the head on
    // into a cluster without a key frame.
    if (!m_keyFrameTime.isValid() || m_model->head() / m_model->sectorsPerCluster() != m_keyFrameCluster)
        return 0xFFFF;
    const qint64 steps = m_keyFrameTime.msecsTo(time) / 100;
    return steps < 0 || steps >= 0xFFFF ? quint16(0xFFFF) : quint16(steps);
}

void CSimModel14Recorder::writeKeyFrame(const QDateTime &time, const QList<qint32> &values)
{
    const QByteArray record = CSimModel14Records::keyFrameParameters(time, m_model->codes, values);
    if (record.size() > m_model->roomInHeadCluster())
        m_model->closeCluster();
    m_keyFrameCluster = m_model->head() / m_model->sectorsPerCluster();
    m_model->appendRecord(record);
    m_keyFrameTime = time;
    m_lastValues = values;
    m_writtenCodes = ownCodes();
}

void CSimModel14Recorder::writeValues(const QDateTime &time, const QList<qint32> &values)
{
    QList<QPair<int, qint32>> changes;
    for (int i = 0; i < values.size(); ++i) {
        if (values.at(i) != m_lastValues.value(i))
            changes.append({i, values.at(i)});
    }
    if (changes.isEmpty())
        return;
    const quint16 since = sinceKeyFrame(time);
    const QByteArray record = CSimModel14Records::deltaParameters(since, changes, m_lastValues.size());
    // A cluster's records begin with a key frame: a delta that does not fit
    // opens the next cluster as one.
    if (since == 0xFFFF || values.size() != m_lastValues.size() || record.size() > m_model->roomInHeadCluster()) {
        writeKeyFrame(time, values);
        return;
    }
    m_model->appendRecord(record);
    m_lastValues = values;
}

void CSimModel14Recorder::writeEvent(const QDateTime &time, qint32 code, const QList<qint32> &parameters)
{
    QByteArray record = CSimModel14Records::deltaEvent(sinceKeyFrame(time), code, parameters);
    // Until the event has a key frame before it in the head's cluster (a key
    // frame that filled its cluster to the end moved the head on once more).
    while (sinceKeyFrame(time) == 0xFFFF || record.size() > m_model->roomInHeadCluster()) {
        writeKeyFrame(time, m_lastValues.isEmpty() ? valuesAt(time) : m_lastValues);
        record = CSimModel14Records::deltaEvent(sinceKeyFrame(time), code, parameters);
    }
    m_model->appendRecord(record);
    m_events.append({time, code, parameters, ownCodes().brigade});
}

void CSimModel14Recorder::writeStateEvents(const QDateTime &time, const QList<qint32> &values)
{
    for (int i = 0; i < values.size() && i < m_states.size(); ++i) {
        if (quint32(values.at(i)) == 0x7FFFFFFF)
            continue;
        const SSimChannel &channel = m_model->channels.at(i);
        const qint32 raw = values.at(i) >> 4;
        if (!m_states[i].update(simModel14ChannelState(channel, raw), time.toSecsSinceEpoch()))
            continue;
        const int state = m_states.at(i).state();
        // The recorded state is the one the value shows: it lies beyond the
        // threshold on its own side of the channel's range.
        const bool high = qint64(raw) * 2 >= qint64(channel.limitHigh >> 4) + (channel.limitLow >> 4);
        // The event names its channel in the code's second byte.
        const qint32 onChannel = qint32(i) << 8;
        if (state == 2) {
            writeEvent(time, EventAlarm | onChannel, {values.at(i), high ? channel.alarmHigh : channel.alarmLow});
        } else if (state == 1) {
            writeEvent(time, EventLimit | onChannel, {values.at(i), high ? channel.limitHigh : channel.limitLow});
        } else {
            writeEvent(time, EventNormal | onChannel, {values.at(i)});
        }
    }
}

void CSimModel14Recorder::recordAt(const QDateTime &time)
{
    const int eventsBefore = m_events.size();
    // The events of the moment go with its record, whose codes are known at the end.
    const auto stampEvents = qScopeGuard([this, eventsBefore] {
        for (int i = eventsBefore; i < m_events.size(); ++i)
            m_events[i].brigade = ownCodes().brigade;
    });
    const QList<qint32> values = valuesAt(time);
    SSimCrewCodes codes;
    if (isFirstRecord()) {
        takeCodes(schedule.codesAt(time, ownCodes()));
        scheduleChanged(time, ownCodes(), codes);
        writeKeyFrame(time, values);
        writeEvent(time, EventSwitchingOn, {0});
        m_states.clear();
        for (int i = 0; i < values.size(); ++i)
            m_states.append(CSimStateLatch(simModel14ChannelState(m_model->channels.at(i), values.at(i) >> 4)));
        return;
    }
    bool newCodes = false;
    if (scheduleChanged(time, ownCodes(), codes)) {
        // The crew keys each changed code in: brigade 0, work 1, cluster 2, well 3, field 4.
        const SSimCrewCodes before = ownCodes();
        const bool changed[] = {codes.brigade != before.brigade, codes.work != before.work,
                                codes.cluster != before.cluster, codes.well != before.well,
                                codes.field != before.field};
        for (int kind = 0; kind < 5; ++kind) {
            if (changed[kind])
                writeEvent(time, EventChangeSettings, {kind});
        }
        takeCodes(codes);
        newCodes = true;
    } else if (ownCodes() != m_writtenCodes) {
        writeEvent(time, EventChangeSettings, {16}); // the codes were set from outside
        newCodes = true;
    }
    if (newCodes)
        writeKeyFrame(time, values);
    else
        writeValues(time, values);
    writeStateEvents(time, values);
}

void CSimModel14Recorder::clockWasSet(const QDateTime &time)
{
    // From the new time on the cluster needs a key frame; the event says why.
    m_keyFrameTime = QDateTime();
    writeEvent(time, EventChangeSettings, {17});
}

// ---- model 7 ----

CSimModel7Recorder::CSimModel7Recorder(CSimModel7 *model, QObject *parent)
    : CSimRecorder(parent)
    , m_model(model)
{
    setRhythmMs(2000);
    m_model->runningClock = true;
    m_model->clock = m_model->currentClock();
    m_model->waveClock.setSource([model] { return epochSeconds(model->currentClock()); });
}

QByteArray CSimModel7Recorder::channelRecord(const QDateTime &time, const QVector<SSimModel7Channel> &channels,
                                             const QVector<qint16> &raws, const QVector<quint16> &codes, bool key)
{
    const int n = channels.size();
    QByteArray b(24 + 4 * n, '\0');
    b[0] = char(b.size());
    b[1] = char(n);
    b.replace(2, 4, simModel7PackedTime(time));
    for (int i = 0; i < n; ++i) {
        putU16(b, 6 + 2 * i, quint16(raws.value(i, 0x7FFF)));
        b[6 + 2 * n + i] = char(channels.at(i).point & 0x3);
        b[6 + 3 * n + i] = char(channels.at(i).code & 0xFF);
    }
    putU16(b, 4 * n + 6, 0); // status: no event bits
    for (int i = 0; i < 5; ++i)
        putU16(b, 4 * n + 8 + 2 * i, codes.value(i));
    b[4 * n + 22] = char(key ? 0x80 : 0x00);
    simModel7SealRecord(b);
    return b;
}

SSimCrewCodes CSimModel7Recorder::ownCodes() const
{
    // Brigade, cluster, well, work and field: the instrument's own order.
    const QVector<quint16> &codes = m_model->codes;
    return {codes.value(0), codes.value(3), QByteArray::number(codes.value(4)), QByteArray::number(codes.value(1)),
            QByteArray::number(codes.value(2))};
}

void CSimModel7Recorder::takeCodes(const SSimCrewCodes &codes, const QDateTime &)
{
    m_model->codes = {quint16(codes.brigade), quint16(codes.cluster.toUInt()), quint16(codes.well.toUInt()),
                      quint16(codes.work), quint16(codes.field.toUInt())};
}

void CSimModel7Recorder::recordAt(const QDateTime &time)
{
    QVector<qint16> raws;
    const double seconds = epochSeconds(time);
    for (int i = 0; i < m_model->channels.size(); ++i)
        raws.append(m_model->rawAt(i, seconds));
    SSimCrewCodes codes;
    if (isFirstRecord()) {
        takeCodes(schedule.codesAt(time, ownCodes()), time);
        scheduleChanged(time, ownCodes(), codes);
        writeEvent(time, EventStartDevice);
        writeChannels(time, raws);
        m_states.clear();
        for (int i = 0; i < raws.size(); ++i)
            m_states.append(CSimStateLatch(simModel7ChannelState(m_model->channels.at(i), raws.at(i))));
        return;
    }
    if (scheduleChanged(time, ownCodes(), codes)) {
        const SSimCrewCodes before = ownCodes();
        if (codes.brigade != before.brigade)
            writeEvent(time, EventBrigadeCode, 0, before.brigade, quint16(codes.brigade));
        if (codes.field != before.field)
            writeEvent(time, EventFieldCode, 0, before.field.toUInt());
        if (codes.cluster != before.cluster)
            writeEvent(time, EventClusterCode, 0, before.cluster.toUInt());
        if (codes.well != before.well)
            writeEvent(time, EventWellCode, 0, before.well.toUInt());
        takeCodes(codes, time);
    } else if (ownCodes() != m_writtenCodes) {
        writeEvent(time, EventRemoteCodesChange);
    }
    writeChannels(time, raws);
    for (int i = 0; i < raws.size() && i < m_states.size(); ++i) {
        const bool alarmed = m_states.at(i).state() == 2;
        m_states[i].update(simModel7ChannelState(m_model->channels.at(i), raws.at(i)), time.toSecsSinceEpoch());
        // The lock relay of a channel follows its alarm.
        if ((m_states.at(i).state() == 2) != alarmed)
            writeEvent(time, EventLockRelayOfChannel, quint16(i));
    }
}

void CSimModel7Recorder::clockWasSet(const QDateTime &time)
{
    writeEvent(time, EventRemoteTimeChange);
}

void CSimModel7Recorder::writeEvent(const QDateTime &time, quint16 event, quint16 tag1, quint32 tag2, quint16 tag3)
{
    SSimModel7Event record;
    record.event = event;
    record.tag1 = tag1;
    record.tag2 = tag2;
    record.tag3 = tag3;
    record.brigade = m_model->codes.value(0);
    writeRecord(simModel7EventRecord(time, record), true);
}

void CSimModel7Recorder::writeChannels(const QDateTime &time, const QVector<qint16> &raws)
{
    const bool codesChanged = ownCodes() != m_writtenCodes;
    writeRecord(channelRecord(time, m_model->channels, raws, m_model->codes, true), m_keyNeeded || codesChanged);
    m_writtenCodes = ownCodes();
}

void CSimModel7Recorder::writeRecord(const QByteArray &record, bool key)
{
    if (m_model->format() == 2)
        writeFormat2(record);
    else
        writeFormat1(record, key);
    // After an event record the deltas need a channel record to patch.
    m_keyNeeded = record.at(1) == 0;
}

QByteArray CSimModel7Recorder::deltaTo(const QByteArray &record) const
{
    // Runs of changed bytes, up to four a patch, ascending; the working copy's
    // checksum is never patched (a delta is not checked against it).
    QByteArray delta;
    const int end = record.size() - 1;
    for (int at = 2; at < end;) {
        if (record.at(at) == m_working.at(at)) {
            ++at;
            continue;
        }
        int length = 1;
        while (length < 4 && at + length < end && record.at(at + length) != m_working.at(at + length))
            ++length;
        delta.append(char(((length - 1) << 6) | at));
        delta.append(record.mid(at, length));
        at += length;
    }
    if (!delta.isEmpty())
        delta.append(char(0x3F));
    return delta;
}

void CSimModel7Recorder::writeFormat1(const QByteArray &record, bool key)
{
    const int sectorSize = m_model->sectorSize();
    if (!key && m_working.size() == record.size()) {
        const QByteArray delta = deltaTo(record);
        if (m_bytes.size() + delta.size() <= sectorSize) {
            m_bytes += delta;
            m_working.replace(2, record.size() - 3, record.mid(2, record.size() - 3));
            return;
        }
        nextSector(); // a sector begins with a key record
    }
    if (m_bytes.size() + record.size() + (m_bytes.isEmpty() ? 0 : 1) > sectorSize)
        nextSector();
    if (!m_bytes.isEmpty())
        m_bytes.append(char(0xFF)); // ends the deltas of the record before
    m_bytes += record;
    m_working = record;
}

void CSimModel7Recorder::writeFormat2(const QByteArray &record)
{
    m_plainRecords.append(record);
    m_plain += record;
    m_packed.clear();
    // Writing the history, a sector is packed again only once it comes near
    // what the last one held; live, every record is.
    if (isLive() || m_plain.size() >= m_lastFullPlain - 64)
        packOrSplit();
}

void CSimModel7Recorder::packOrSplit()
{
    const int sectorSize = m_model->sectorSize();
    m_packed = simLzCompress(m_plain);
    if (m_packed.size() <= sectorSize && m_plain.size() <= 0xFFFF)
        return;
    // Too long: the sector keeps the records that fit, the others open the next one.
    QVector<QByteArray> carried;
    do {
        carried.prepend(m_plainRecords.takeLast());
        m_plain.chop(carried.first().size());
        m_packed = simLzCompress(m_plain);
    } while (m_plainRecords.size() > 1 && m_packed.size() > sectorSize);
    nextSector();
    for (const QByteArray &next : carried)
        writeFormat2(next);
}

void CSimModel7Recorder::nextSector()
{
    storeSector();
    m_lastFullPlain = m_plain.size();
    m_sector = (m_sector + 1) % qMax<quint32>(1, m_model->sectorsCount());
    if (m_sector == 0)
        m_wrapped = true;
    m_bytes.clear();
    m_working.clear();
    m_plainRecords.clear();
    m_plain.clear();
    m_packed.clear();
}

void CSimModel7Recorder::storeSector()
{
    const int sectorSize = m_model->sectorSize();
    QByteArray data;
    if (m_model->format() == 2) {
        data = m_packed + QByteArray(qMax(0, sectorSize - m_packed.size()), '\0');
    } else {
        // The rest of the sector is erased flash.
        data = m_bytes + QByteArray(qMax(0, sectorSize - m_bytes.size()), char(0xFF));
    }
    m_model->setSectorBytes(m_sector, data);
    m_model->setWritePosition(m_sector, quint16(m_model->format() == 2 ? m_packed.size() : m_bytes.size()), m_wrapped);
}

void CSimModel7Recorder::flush()
{
    if (m_model->format() == 2 && m_packed.isEmpty() && !m_plain.isEmpty())
        packOrSplit();
    storeSector();
}

} // namespace OXTSim
