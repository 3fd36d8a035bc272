/*
 * Simulates a model 7 instrument: buildRing() fills numbered archive sectors from the oldest to
 * the newest, and command handlers serve those sectors and the instrument's settings. Format 1
 * stores key records followed by deltas; format 2 stores whole records compressed together by
 * sector. While building, the expected records go into m_records with their place and values, so
 * that a reader's result can be compared with them. The handlers capture the object, which must
 * therefore outlive their use.
 */
#include "simmodel7.h"

#include "siminstrument.h"
#include "simlz.h"

#include <functional>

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

quint32 u32At(const QByteArray &b, int at)
{
    return quint8(b.at(at)) | (quint8(b.at(at + 1)) << 8) | (quint8(b.at(at + 2)) << 16)
           | (quint32(quint8(b.at(at + 3))) << 24);
}

quint16 u16At(const QByteArray &b, int at)
{
    return quint16(quint8(b.at(at)) | (quint8(b.at(at + 1)) << 8));
}

// The clock packing of the instrument, also that of the record header: day,
// year - 2000 and hour in the first word, month, minute and second in the second.
QByteArray packedTime(const QDateTime &time)
{
    // 15 March 2024 at 12:00:00 gives 0x630F and 0x0003. The year has 6 bits, so it must lie in
    // 2000 to 2063 or it runs into the hour.
    QByteArray b(4, '\0');
    putU16(b, 0, quint32(time.date().day()) | (quint32(time.date().year() - 2000) << 5)
                     | (quint32(time.time().hour()) << 11));
    putU16(b, 2, quint32(time.date().month()) | (quint32(time.time().minute()) << 4)
                     | (quint32(time.time().second()) << 10));
    return b;
}

// The last byte becomes the plain sum of those before it, so this must follow the last change to
// the record.
void sealRecord(QByteArray &b)
{
    quint8 sum = 0;
    for (int i = 0; i < b.size() - 1; ++i)
        sum = quint8(sum + quint8(b.at(i)));
    b[b.size() - 1] = char(sum);
}

} // namespace

// The size is 24 bytes plus 4 per channel, so the offsets from 10 on hold for two channels only.
// The last two bytes are the flags, with 0x80 for a key record and 0x01 for signed values, and the
// checksum.
QByteArray simModel7ChannelRecord(const QDateTime &time, quint16 raw0, quint16 raw1, bool key, bool signedValues)
{
    QByteArray b(32, '\0'); // 24 + 4 * 2 channels
    b[0] = char(32);
    b[1] = char(2);
    b.replace(2, 4, packedTime(time));
    putU16(b, 6, raw0);
    putU16(b, 8, raw1);
    b[10] = char(1);
    b[11] = char(2);
    b[12] = char(1); // channel codes
    b[13] = char(2);
    putU16(b, 14, 0x0011); // status
    putU16(b, 16, 12);     // brigade
    putU16(b, 18, 5);      // cluster
    putU16(b, 20, 6);      // well
    putU16(b, 22, 3);      // work
    putU16(b, 24, 4);      // field
    b[30] = char((key ? 0x80 : 0x00) | (signedValues ? 0x01 : 0x00));
    sealRecord(b);
    return b;
}

QByteArray simModel7EventRecord(const QDateTime &time, const SSimModel7Event &event)
{
    // The channel record's layout with no channels, so the flags are again next to last.
    QByteArray b(24, '\0');
    b[0] = char(24);
    b[1] = char(0);
    b.replace(2, 4, packedTime(time));
    putU16(b, 6, event.event);
    putU16(b, 8, event.tag1);
    putU32(b, 10, event.tag2);
    putU16(b, 14, event.tag3);
    putU16(b, 16, event.brigade);
    b[22] = char(0x80);
    sealRecord(b);
    return b;
}

CSimModel7::CSimModel7(CSimInstrument *instrument)
{
    installHandlers(instrument);
}

void CSimModel7::installHandlers(CSimInstrument *instrument)
{
    // For commands whose answer does not depend on the request. make is copied into the handler,
    // so it stays usable after this method returns.
    auto answerWith = [instrument](quint8 command, std::function<QByteArray()> make) {
        instrument->setHandler(command, [make](const QByteArray &, QByteArray &answer) {
            answer = make();
            return true;
        });
    };
    answerWith(0x00, [] { return QByteArray("M7 1.0\0\0", 8); });
    answerWith(0x86, [this] {
        QByteArray b(10, '\0');
        for (int i = 0; i < 5; ++i)
            putU16(b, 2 * i, codes.value(i));
        return b;
    });
    answerWith(0xD0, [this] { return packedTime(clock); });
    answerWith(0x21, [this] { return channelWords(&SSimModel7Channel::code); });
    answerWith(0x15, [this] { return channelWords(&SSimModel7Channel::limit); });
    answerWith(0x17, [this] { return channelWords(&SSimModel7Channel::alarm); });
    answerWith(0x19, [this] { return channelWords(&SSimModel7Channel::point); });
    answerWith(0x07, [this] {
        QByteArray b(2 * channels.size(), '\0');
        for (int i = 0; i < channels.size(); ++i)
            putU16(b, 2 * i, quint16(currentRaw(i)));
        return b;
    });
    instrument->setHandler(CommandArchiveState, [this](const QByteArray &, QByteArray &answer) {
        answer = archiveState();
        return true;
    });
    instrument->setHandler(CommandReadMemory, [this](const QByteArray &request, QByteArray &answer) {
        answer = readMemory(request);
        return true;
    });
    installWriteHandlers(instrument);
}

// The write commands answer with their command and no data.
void CSimModel7::installWriteHandlers(CSimInstrument *instrument)
{
    instrument->setHandler(0x0C, [this](const QByteArray &request, QByteArray &answer) {
        if (request.size() != 6)
            return false;
        // The bytes run from second to year - 2000, unlike the packed words that 0xD0 sends: 0, 0,
        // 12, 15, 3, 24 sets 15 March 2024 at noon. A date or time that does not exist leaves the
        // clock as it was.
        const QDate date(2000 + quint8(request.at(5)), quint8(request.at(4)), quint8(request.at(3)));
        const QTime time(quint8(request.at(2)), quint8(request.at(1)), quint8(request.at(0)));
        if (!date.isValid() || !time.isValid())
            return false;
        clock = QDateTime(date, time);
        answer.clear();
        return true;
    });
    // Without data it reads the clock mode, with one byte it sets it.
    instrument->setHandler(0x06, [this](const QByteArray &request, QByteArray &answer) {
        if (request.size() > 1)
            return false;
        if (request.size() == 1) {
            summerTime = request.at(0) != 0;
            answer.clear();
        } else {
            answer = QByteArray(1, char(summerTime ? 1 : 0));
        }
        return true;
    });
    instrument->setHandler(0x16, [this](const QByteArray &request, QByteArray &answer) {
        setChannelWords(request, &SSimModel7Channel::limit);
        answer.clear();
        return true;
    });
    instrument->setHandler(0x18, [this](const QByteArray &request, QByteArray &answer) {
        setChannelWords(request, &SSimModel7Channel::alarm);
        answer.clear();
        return true;
    });
    instrument->setHandler(0x87, [this](const QByteArray &request, QByteArray &answer) {
        if (request.size() != 10)
            return false;
        for (int i = 0; i < 5; ++i)
            codes[i] = u16At(request, 2 * i);
        answer.clear();
        return true;
    });
}

QByteArray CSimModel7::channelWords(quint16 SSimModel7Channel::*field) const
{
    QByteArray b(2 * channels.size(), '\0');
    for (int i = 0; i < channels.size(); ++i)
        putU16(b, 2 * i, channels.at(i).*field);
    return b;
}

// One 16-bit value per channel position, position 0 first; values beyond the
// channels are ignored, channels beyond the values keep theirs.
void CSimModel7::setChannelWords(const QByteArray &data, quint16 SSimModel7Channel::*field)
{
    // A value needs both its bytes: 5 bytes set channels 0 and 1, and the odd one is ignored.
    for (int i = 0; i < channels.size() && 2 * i + 1 < data.size(); ++i)
        channels[i].*field = u16At(data, 2 * i);
}

qint16 CSimModel7::currentRaw(int channel) const
{
    const SSimModel7Channel &c = channels.at(channel);
    if (!c.waveform.isSet())
        return c.raw;
    // 0x7FFF would read as "no value".
    return qint16(qBound<qint64>(-0x8000, c.waveform.rawAt(waveClock.seconds(), qint16(c.point)), 0x7FFE));
}

QByteArray CSimModel7::archiveState() const
{
    QByteArray b(48, '\0');
    putU16(b, 2, m_sectorSize);
    putU32(b, 4, m_sectorsCount);
    putU32(b, 8, m_currentSector);
    // Bit 1 tells that the ring has wrapped and the format starts at bit 2, so a wrapped ring in
    // format 2 gives 0x0A.
    b[47] = char((m_wrapped ? 0x02 : 0x00) | (m_format << 2));
    return b;
}

QByteArray CSimModel7::readMemory(const QByteArray &request)
{
    ++m_readCount;
    if (request.size() < 10)
        return QByteArray();
    const quint32 sector = u32At(request, 0);
    const quint16 offset = u16At(request, 4);
    const quint16 length = u16At(request, 6);
    // The 10-byte header repeats the request's byte 8 and the sector number. mid() clips at the
    // sector's end, so a read past it returns fewer bytes, and an unknown sector gives the header
    // alone.
    QByteArray header(10, '\0');
    header[1] = request.at(8);
    putU32(header, 2, sector);
    return header + m_sectors.value(sector).mid(offset, length);
}

void CSimModel7::buildRing(int format, quint32 sectorsCount, quint16 sectorSize, quint32 currentSector, bool wrapped,
                           const QDateTime &start)
{
    m_format = format;
    m_sectorsCount = sectorsCount;
    m_sectorSize = sectorSize;
    m_currentSector = currentSector;
    m_wrapped = wrapped;
    m_sectors.clear();
    m_records.clear();
    // signedEvery and ringEvents go by this count in format 1, so it restarts with a new ring but
    // runs on across its sectors.
    m_keyRecords = 0;
    // In a wrapped ring the oldest sector follows the current one: 8 sectors with current 2 are
    // filled as 3 to 7, then 0 to 2. The builders advance time by reference, so it keeps rising in
    // that order.
    QList<quint32> order;
    if (wrapped) {
        for (quint32 s = currentSector + 1; s < sectorsCount; ++s)
            order.append(s);
    }
    for (quint32 s = 0; s <= currentSector; ++s)
        order.append(s);
    QDateTime time = start;
    for (quint32 sector : order) {
        if (format == 2)
            buildFormat2Sector(sector, time);
        else
            buildFormat1Sector(sector, time);
    }
}

void CSimModel7::buildFormat1Sector(quint32 sector, QDateTime &time)
{
    // Each key record is followed by one delta record (the first raw value
    // rises by one) and the end of its deltas.
    QByteArray bytes;
    quint16 raw = 100;
    while (true) {
        const bool signedValues = signedEvery > 0 && m_keyRecords % signedEvery == 0;
        const QByteArray key = simModel7ChannelRecord(time, raw, 7, true, signedValues);
        // Carries the new value itself rather than the difference: after 100 the bytes are 0x46,
        // 0x65, 0x00 and 0x3F.
        const QByteArray delta = QByteArray(1, char((1 << 6) | 6)) + char((raw + 1) & 0xFF)
                                 + char(((raw + 1) >> 8) & 0xFF) + char(0x3F);
        // 24 bytes of event and its end byte, counted in beforehand so that an event stays in the
        // sector of its key record. Without one a group takes 32 + 4 + 1 = 37 bytes, and 13 fit in
        // 512.
        const int eventSize = m_keyRecords < ringEvents.size() ? 25 : 0;
        if (bytes.size() + key.size() + delta.size() + 1 + eventSize > m_sectorSize)
            break;
        SSimModel7Record record{sector, quint16(bytes.size()), key, time};
        record.raw0 = raw;
        record.raw1 = 7;
        record.signedValues = signedValues;
        m_records.append(record);
        bytes += key;
        // The second expected record is the key with the delta applied: the raised value and the
        // delta's offset, but still the key's time, flags and checksum byte.
        record.offset = quint16(bytes.size());
        record.bytes[6] = char((raw + 1) & 0xFF);
        record.bytes[7] = char(((raw + 1) >> 8) & 0xFF);
        record.raw0 = quint16(raw + 1);
        m_records.append(record);
        bytes += delta + char(0xFF);
        if (eventSize > 0)
            appendRingEvent(sector, bytes, time);
        ++m_keyRecords;
        time = time.addSecs(10);
        raw = quint16(raw + 2);
    }
    bytes.append(QByteArray(m_sectorSize - bytes.size(), char(0xFF)));
    m_sectors.insert(sector, bytes);
}

// An event is a key record without deltas.
void CSimModel7::appendRingEvent(quint32 sector, QByteArray &bytes, const QDateTime &keyTime)
{
    SSimModel7Record record{sector, quint16(bytes.size()), QByteArray(), keyTime.addSecs(5)};
    record.isEvent = true;
    // Runs before m_keyRecords goes up, so the index is that of the key record just written.
    record.event = ringEvents.at(m_keyRecords);
    record.bytes = simModel7EventRecord(record.time, record.event);
    m_records.append(record);
    bytes += record.bytes + char(0xFF);
}

void CSimModel7::buildFormat2Sector(quint32 sector, QDateTime &time)
{
    // Complete records as long as their compressed form fits the sector.
    QByteArray plain;
    QByteArray packed = simLzCompress(plain);
    QVector<SSimModel7Record> records;
    quint16 raw = 100;
    while (true) {
        const QByteArray record = simModel7ChannelRecord(time, raw, quint16(raw / 3), records.isEmpty());
        // The whole text is compressed again with each record added, since the packed size is
        // known only afterwards; packed keeps the last result that fit. The plain length is stored
        // in 16 bits, hence the 0xFFFF limit. Time does not move for the record that failed to
        // fit, so the next sector starts at that time.
        const QByteArray longer = simLzCompress(plain + record);
        if (longer.size() > m_sectorSize || plain.size() + record.size() > 0xFFFF)
            break;
        // The offset counts in the plain bytes, not in the packed sector.
        records.append({sector, quint16(plain.size()), record, time});
        records.last().raw0 = raw;
        records.last().raw1 = quint16(raw / 3);
        plain += record;
        packed = longer;
        time = time.addSecs(10);
        ++raw;
    }
    m_records += records;
    // The stream starts with its plain length, which tells where the data ends, so zeros may
    // follow.
    packed.append(QByteArray(m_sectorSize - packed.size(), '\0'));
    m_sectors.insert(sector, packed);
}

} // namespace OXTSim
