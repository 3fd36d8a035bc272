/*
 * Simulates a model 14 instrument: it encodes archive records bit by bit, keeps them in a ring of
 * 512-byte flash sectors and answers commands that read or change its state. CSimModel14Records
 * gathers fields in a CBitWriter and adds a length word and a checksum; the caller hands the
 * result to appendRecord(), which writes it at the head. Sectors are erased by the cluster, and
 * one absent from the map reads as zeros. The handlers installed by the constructor capture this
 * object and work on its members, so a change to those shows in the next answer.
 */
#include "simmodel14.h"

#include <QTextCodec>

#include <algorithm>

#include "siminstrument.h"

namespace OXTSim {

namespace {

void putU16(QByteArray &target, quint16 value)
{
    target.append(char(value & 0xFF));
    target.append(char(value >> 8));
}

void putU24(QByteArray &target, quint32 value)
{
    putU16(target, quint16(value & 0xFFFF));
    target.append(char((value >> 16) & 0xFF));
}

void putU32(QByteArray &target, quint32 value)
{
    putU16(target, quint16(value & 0xFFFF));
    putU16(target, quint16(value >> 16));
}

quint32 getU32(const QByteArray &data, int at)
{
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | quint8(data.at(at + i));
    return value;
}

quint16 getU16(const QByteArray &data, int at)
{
    return quint16(quint8(data.at(at)) | (quint8(data.at(at + 1)) << 8));
}

// One signed field: the smallest width that gives the value back.
struct SField
{
    int width = 0;
    bool sign = false;
    quint32 bits = 0;
    bool headerless = false; // a delta index: plain bits, no header
};

// Counts up until nothing but copies of the sign is left above the width: 5 gives width 3, -3
// gives 2, and 0 and -1 both give 0, told apart by the sign bit. The limit of 31 is the most the
// 5-bit header can hold. bits keeps the whole value so that the field can be widened later.
SField fieldOf(qint32 value)
{
    SField field;
    field.sign = value < 0;
    while (field.width < 31 && (value >> field.width) != (field.sign ? -1 : 0))
        ++field.width;
    field.bits = quint32(value);
    return field;
}

class CBitWriter
{
public:
    void append(const SField &field) { m_fields.append(field); }

    // The reader stops in the last byte only with more than 2 of its bits
    // used: a stream ending 1 or 2 bits into a byte gets its last widenable
    // field widened (sign bits repeat, so the value stays).
    QByteArray bytes()
    {
        // An event 5 without parameters takes 6 + 3 = 9 bits, so rest is 1; its width grows from 3
        // to 5 and the stream ends 3 bits into the second byte.
        int total = 0;
        for (const SField &field : m_fields)
            total += bitsOf(field);
        const int rest = total % 8;
        if (rest == 1 || rest == 2) {
            for (int i = m_fields.size() - 1; i >= 0; --i) {
                SField &field = m_fields[i];
                // An index has no header to announce a new width, so it is passed over.
                if (!field.headerless && field.width + (3 - rest) <= 31) {
                    field.width += 3 - rest;
                    break;
                }
            }
        }
        total = 0;
        for (const SField &field : m_fields)
            total += bitsOf(field);
        QByteArray out((total + 7) / 8, '\0');
        quint8 *bytes = reinterpret_cast<quint8 *>(out.data());
        int position = 0;
        for (const SField &field : m_fields) {
            // A field is its width in 5 bits, the sign in 1, then the value's low bits, lowest
            // first; an index is its bits alone.
            if (!field.headerless) {
                write(bytes, position, quint32(field.width), 5);
                write(bytes, position, field.sign ? 1 : 0, 1);
            }
            write(bytes, position, field.bits, field.width);
        }
        return out;
    }

private:
    static int bitsOf(const SField &field) { return field.headerless ? field.width : 6 + field.width; }
    static void write(quint8 *bytes, int &position, quint32 value, int width)
    {
        for (int i = 0; i < width; ++i, ++position) {
            if (value & (1u << i))
                bytes[position / 8] |= quint8(1u << (position % 8));
        }
    }
    QVector<SField> m_fields;
};

// The first character lands in the low byte and missing ones are zero: "1044" gives 0x34343031.
quint32 packedWord(const QByteArray &text, int from)
{
    quint32 word = 0;
    for (int i = 0; i < 4 && from + i < text.size(); ++i)
        word |= quint32(quint8(text.at(from + i))) << (8 * i);
    return word;
}

// Two fields are written even for a short text, so a reader can count on their number; characters
// past the eighth are dropped.
void appendText(CBitWriter &writer, const QByteArray &text)
{
    writer.append(fieldOf(qint32(packedWord(text, 0))));
    writer.append(fieldOf(text.size() > 4 ? qint32(packedWord(text, 4)) : 0));
}

// Header word, kind-specific bytes, body, checksum.
QByteArray finishRecord(quint16 flags, const QByteArray &head, const QByteArray &body)
{
    QByteArray record;
    // The length counts the header word and the checksum too, and shares its word with the flags
    // in bits 14 and 15. A delta event 5 has a 2-byte head and a 2-byte body, so the length is 2 +
    // 2 + 2 + 1 = 7 and the word 0x4007.
    const int length = 2 + head.size() + body.size() + 1;
    putU16(record, quint16((length & 0x3FFF) | flags));
    record += head;
    record += body;
    record.append(char(CSimModel14Records::checksum(record)));
    return record;
}

// The two flags give four kinds of record: key frame with parameters (0x8000), key frame with
// event (0xC000), delta event (0x4000) and delta parameters (0).
constexpr quint16 KeyFrameFlag = 0x8000;
constexpr quint16 EventFlag = 0x4000;

QByteArray keyFrameHead(const QDateTime &time)
{
    QByteArray head;
    putU32(head, 0);
    const QDate date = time.date();
    // Year from bit 9, month in bits 5-8, day in bits 0-4: 15 March 2024 is 0x306F.
    putU16(head, quint16(((date.year() - 2000) << 9) | (date.month() << 5) | date.day()));
    // Tenths of a second since midnight, at most 863999, which fits in 20 bits.
    putU24(head, quint32(time.time().msecsSinceStartOfDay() / 100) & 0xFFFFF);
    return head;
}

QByteArray eventBody(qint32 event, const QList<qint32> &parameters)
{
    CBitWriter writer;
    writer.append(fieldOf(event));
    for (qint32 parameter : parameters)
        writer.append(fieldOf(parameter));
    return writer.bytes();
}

} // namespace

// The inverted byte sum: a record added up together with its checksum gives 0xFF modulo 256.
quint8 CSimModel14Records::checksum(const QByteArray &bytes)
{
    quint8 sum = 0;
    for (char byte : bytes)
        sum = quint8(sum + quint8(byte));
    return quint8(~sum);
}

// Works low bit first with the reflected polynomial, starting from 0xFFFF; the text 123456789
// gives 0x4B37.
quint16 CSimModel14Records::crc16Modbus(const QByteArray &bytes)
{
    quint16 crc = 0xFFFF;
    for (char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

// Bits needed for indexes 0 to lastCount - 1, at least one when there is a value: 1 and 2 give 1,
// 3 and 4 give 2, 5 gives 3. The width is not in the record, so a reader must work it out from the
// same count.
int CSimModel14Records::indexWidth(int lastCount)
{
    if (lastCount <= 0)
        return 0;
    int width = 1;
    while ((1 << width) < lastCount)
        ++width;
    return width;
}

// Brigade, work and two words for each of the three texts come first, so the values start at the
// ninth field.
QByteArray CSimModel14Records::keyFrameParameters(const QDateTime &time, const SCodes &codes,
                                                  const QList<qint32> &values)
{
    CBitWriter writer;
    writer.append(fieldOf(qint32(codes.brigade)));
    writer.append(fieldOf(qint32(codes.work)));
    appendText(writer, codes.cluster);
    appendText(writer, codes.well);
    appendText(writer, codes.field);
    for (qint32 value : values)
        writer.append(fieldOf(value));
    return finishRecord(KeyFrameFlag, keyFrameHead(time), writer.bytes());
}

QByteArray CSimModel14Records::keyFrameEvent(const QDateTime &time, qint32 event, const QList<qint32> &parameters)
{
    return finishRecord(KeyFrameFlag | EventFlag, keyFrameHead(time), eventBody(event, parameters));
}

QByteArray CSimModel14Records::deltaEvent(quint16 sinceKeyFrame, qint32 event, const QList<qint32> &parameters)
{
    QByteArray head;
    putU16(head, sinceKeyFrame);
    return finishRecord(EventFlag, head, eventBody(event, parameters));
}

// A change is a bare index followed by a signed field. Indexes must be below lastCount, or their
// upper bits are cut off. An empty list gives an empty body and a 5-byte record.
QByteArray CSimModel14Records::deltaParameters(quint16 sinceKeyFrame, const QList<QPair<int, qint32>> &changes,
                                               int lastCount)
{
    CBitWriter writer;
    const int width = indexWidth(lastCount);
    for (const auto &change : changes) {
        SField index;
        index.headerless = true;
        index.width = width;
        index.bits = quint32(change.first);
        writer.append(index);
        writer.append(fieldOf(change.second));
    }
    QByteArray head;
    putU16(head, sinceKeyFrame);
    return finishRecord(0, head, writer.bytes());
}

// ---- the instrument ----

CSimModel14::CSimModel14(CSimInstrument *instrument, quint32 sectorsCount, quint16 sectorsPerCluster,
                         QObject *parent)
    : QObject(parent)
    , m_sectorsCount(sectorsCount)
    , m_sectorsPerCluster(sectorsPerCluster)
{
    SSimSerialNumber serial = instrument->serialNumber();
    if (serial.modelNumber() != 14)
        serial.model = 14;
    instrument->setSerialNumber(serial);
    codes.brigade = 123;
    codes.work = 7;
    codes.cluster = "12";
    codes.well = "1044";
    codes.field = "SAM";
    // The last number is the fixed value word: 0x4CA is 76 with the valid bit and point 2, so
    // 0.76; 0xFFFFFF89 is -8 with point 1, so -0.8.
    channels = {{QStringLiteral("Pressure, MPa"), 2, 1, -10, 1000, 0, 900, 0x000004CA},
                {QStringLiteral("Weight, t"), 1, 2, 0, 500, 0, 450, 0xFFFFFF89}};
    installHandlers(instrument);
}

// Handlers that build their answer with putU16(), putU32() or += add to what is there, so answer
// has to arrive empty. Request sizes are checked before the bytes are read, since at() must stay
// inside the array.
void CSimModel14::installHandlers(CSimInstrument *instrument)
{
    instrument->setHandler(0x00, [this](const QByteArray &, QByteArray &answer) {
        answer = version + QByteArray(1, '\0');
        return true;
    });
    instrument->setHandler(0x08, [this](const QByteArray &, QByteArray &answer) {
        putU32(answer, codes.brigade);
        putU32(answer, codes.work);
        for (const QByteArray &text : {codes.cluster, codes.well, codes.field})
            answer += text.left(8) + QByteArray(8 - qMin(8, text.size()), '\0');
        return true;
    });
    instrument->setHandler(0x09, [this](const QByteArray &request, QByteArray &answer) {
        if (request.size() != 32)
            return false;
        codes.brigade = getU32(request, 0);
        codes.work = getU32(request, 4);
        // A text ends at its first zero; one of eight full characters has none and is taken whole.
        auto text = [&](int at) { QByteArray t = request.mid(at, 8); return t.left(t.indexOf('\0') < 0 ? 8 : t.indexOf('\0')); };
        codes.cluster = text(8);
        codes.well = text(16);
        codes.field = text(24);
        answer.clear();
        return true;
    });
    instrument->setHandler(0x0B, [this](const QByteArray &, QByteArray &answer) {
        const QDateTime now = currentClock();
        const QDate date = now.date();
        putU16(answer, quint16(((date.year() - 2000) << 9) | (date.month() << 5) | date.day()));
        putU24(answer, quint32(now.time().msecsSinceStartOfDay() / 1000));
        return true;
    });
    instrument->setHandler(0x0C, [this](const QByteArray &request, QByteArray &answer) {
        if (request.size() != 5)
            return false;
        const quint16 word = getU16(request, 0);
        const quint32 seconds = getU16(request, 2) | (quint32(quint8(request.at(4))) << 16);
        clock = QDateTime(QDate(2000 + (word >> 9), (word >> 5) & 0x0F, word & 0x1F), QTime(0, 0)).addSecs(seconds);
        // Keeps the distance from local time rather than the time itself, so currentClock() goes
        // on from the set value.
        if (runningClock)
            clockOffsetMs = QDateTime::currentDateTime().msecsTo(clock);
        answer.clear();
        return true;
    });
    instrument->setHandler(0xB4, [this](const QByteArray &, QByteArray &answer) {
        putU16(answer, quint16(channels.size()));
        return true;
    });
    instrument->setHandler(0x0D, [this](const QByteArray &request, QByteArray &answer) {
        if (request.size() < 3)
            return false;
        const int first = getU16(request, 0);
        const int count = quint8(request.at(2));
        for (int i = first; i < first + count && i < channels.size(); ++i)
            answer += channelRecord(channels.at(i));
        return true;
    });
    instrument->setHandler(0x0E, [this](const QByteArray &request, QByteArray &answer) {
        if (request.size() < 3)
            return false;
        const int first = getU16(request, 0);
        const int count = quint8(request.at(2));
        // Three leading bytes plus 48 per channel, or nothing is stored. Channels past the table
        // are skipped, not added.
        if (request.size() != 3 + 48 * count)
            return false;
        static QTextCodec *const codec = QTextCodec::codecForName("Windows-1251");
        for (int i = 0; i < count && first + i < channels.size(); ++i) {
            const QByteArray record = request.mid(3 + 48 * i, 48);
            SSimChannel &channel = channels[first + i];
            QByteArray text = record.left(28);
            if (text.indexOf('\0') >= 0)
                text.truncate(text.indexOf('\0'));
            channel.text = codec->toUnicode(text);
            channel.point = quint8(record.at(28));
            channel.code = getU16(record, 29);
            channel.limitLow = qint32(getU32(record, 32));
            channel.limitHigh = qint32(getU32(record, 36));
            channel.alarmLow = qint32(getU32(record, 40));
            channel.alarmHigh = qint32(getU32(record, 44));
        }
        answer.clear();
        return true;
    });
    instrument->setHandler(0x07, [this](const QByteArray &request, QByteArray &answer) {
        if (request.size() < 3)
            return false;
        const int first = getU16(request, 0);
        int count = quint8(request.at(2));
        // A count of 0 asks for the rest of the table; a start past its end leaves the loop
        // nothing to do.
        if (count == 0)
            count = channels.size() - first;
        for (int i = first; i < first + count && i < channels.size(); ++i)
            putU32(answer, currentValueWord(i));
        return true;
    });
    instrument->setHandler(0xD3, [this](const QByteArray &request, QByteArray &answer) {
        if (request != QByteArray(1, char(0x13)))
            return false;
        answer = QByteArray(1, char(0x13)) + position;
        return true;
    });
    instrument->setHandler(0xED, [this](const QByteArray &, QByteArray &answer) {
        answer = archiveState();
        return true;
    });
    instrument->setHandler(0xEE, [this](const QByteArray &request, QByteArray &answer) {
        return sectorAnswer(request, answer);
    });
}

quint32 CSimModel14::currentValueWord(int channel) const
{
    return valueWordAt(channel, waveClock.seconds());
}

quint32 CSimModel14::valueWordAt(int channel, double seconds) const
{
    const SSimChannel &c = channels.at(channel);
    if (!c.waveform.isSet())
        return c.valueWord;
    // 28 bits of signed value above the valid bit 3 and the decimal point
    // in bits 0 to 2.
    const int point = c.point & 0x7;
    // Clamped to 28 signed bits so that the shift by 4 cannot push out the sign. A raw 1234 with
    // point 2 becomes 0x4D2A.
    const qint64 raw = qBound<qint64>(-(qint64(1) << 27), c.waveform.rawAt(seconds, point), (qint64(1) << 27) - 1);
    return (quint32(qint32(raw)) << 4) | 0x8 | quint32(point);
}

QDateTime CSimModel14::currentClock() const
{
    return runningClock ? QDateTime::currentDateTime().addMSecs(clockOffsetMs) : clock;
}

QByteArray CSimModel14::channelRecord(const SSimChannel &channel) const
{
    // Looked up once: the lookup by name costs more than the record.
    static QTextCodec *const codec = QTextCodec::codecForName("Windows-1251");
    // Windows-1251 takes one byte per character, so the cut at 28 bytes splits none; a text of
    // full length has no closing zero.
    QByteArray record = codec->fromUnicode(channel.text).left(28);
    record += QByteArray(28 - record.size(), '\0');
    record.append(char(channel.point));
    putU16(record, channel.code);
    record.append('\0');
    for (qint32 value : {channel.limitLow, channel.limitHigh, channel.alarmLow, channel.alarmHigh})
        putU32(record, quint32(value));
    return record;
}

QByteArray CSimModel14::archiveState() const
{
    QByteArray state;
    putU32(state, m_sectorsCount);
    putU32(state, m_tail);
    putU32(state, m_head);
    putU16(state, m_sectorsPerCluster);
    state.append(char(1));
    state += QByteArray(40 - state.size(), '\0');
    return state;
}

bool CSimModel14::sectorAnswer(const QByteArray &request, QByteArray &answer)
{
    // Nine bytes are required although only the first four are used. Reads are counted before the
    // range check, so requests outside the archive are recorded too.
    if (request.size() < 9)
        return false;
    const quint32 sector = getU32(request, 0);
    ++m_sectorReads;
    m_sectorsAskedFor.insert(sector);
    putU32(answer, sector);
    putU16(answer, 0);
    if (sector >= m_sectorsCount)
        return true; // nothing there: the bare sector number
    const QByteArray data = sectorData(sector);
    quint16 crc = CSimModel14Records::crc16Modbus(data);
    // A damaged answer uses up one of the count from damageReads(), so a reader that keeps
    // retrying gets the right checksum in the end. The stored sector is untouched.
    int &damaged = m_damagedReads[sector];
    if (damaged > 0) {
        --damaged;
        crc = quint16(crc ^ 0x5A5A);
    }
    putU16(answer, crc);
    answer += data;
    return true;
}

QByteArray CSimModel14::sectorData(quint32 sector) const
{
    return m_sectors.value(sector, QByteArray(SectorSize, '\0'));
}

void CSimModel14::setSectorData(quint32 sector, const QByteArray &data)
{
    m_sectors.insert(sector, data.left(SectorSize) + QByteArray(qMax(0, SectorSize - data.size()), '\0'));
}

void CSimModel14::setRing(quint32 tail, quint32 head, int headOffset)
{
    m_tail = tail;
    m_head = head;
    m_headOffset = headOffset;
}

// first must be the first sector of a cluster. Records that start in it leave the written list
// too; walking backwards keeps a removal from shifting the entries still to be checked.
void CSimModel14::eraseCluster(quint32 first)
{
    for (quint32 s = first; s < first + m_sectorsPerCluster; ++s)
        m_sectors.remove(s);
    for (int i = m_written.size() - 1; i >= 0; --i) {
        if (m_written.at(i).sector >= first && m_written.at(i).sector < first + m_sectorsPerCluster)
            m_written.removeAt(i);
    }
}

// appendRecord() calls this as soon as a sector is full, so a new cluster is cleared before its
// first byte goes in. With 4096 sectors, 8 to a cluster and tail 0, the step from 4095 to 0 erases
// sectors 0 to 7 and moves the tail to 8.
void CSimModel14::advanceHead()
{
    m_head = (m_head + 1) % m_sectorsCount;
    m_headOffset = 0;
    // Erasing is decided at a cluster's start. There, data in the tail sector tells a ring that
    // has come round from one placed by setRing() with nothing stored at its tail.
    if (m_head % m_sectorsPerCluster != 0)
        return;
    // Entering the oldest cluster of a full ring: it is erased and the tail moves on.
    if (m_head / m_sectorsPerCluster == m_tail / m_sectorsPerCluster && m_sectors.contains(m_tail)) {
        eraseCluster(m_head);
        m_tail = (m_head + m_sectorsPerCluster) % m_sectorsCount;
    }
}

int CSimModel14::roomInHeadCluster() const
{
    // With head 10, 8 sectors to a cluster and offset 100, 6 sectors are left: 6 * 512 - 100 =
    // 2972 bytes.
    const quint32 sectorsLeft = m_sectorsPerCluster - m_head % m_sectorsPerCluster;
    return int(sectorsLeft) * SectorSize - m_headOffset;
}

// Does not check the cluster's end: a caller that wants the record whole in one cluster must
// compare it with roomInHeadCluster() and call closeCluster() first. From offset 500, a 30-byte
// record puts 12 bytes in this sector and 18 in the next.
void CSimModel14::appendRecord(const QByteArray &record)
{
    if (m_keepWritten)
        m_written.append({m_head, m_headOffset, record});
    int used = 0;
    while (used < record.size()) {
        // Looked up afresh each round, because advanceHead() moves the head and may remove
        // sectors, which would leave an old iterator invalid.
        auto sector = m_sectors.find(m_head);
        if (sector == m_sectors.end())
            sector = m_sectors.insert(m_head, QByteArray(SectorSize, '\0'));
        const int room = SectorSize - m_headOffset;
        const int take = qMin(room, record.size() - used);
        std::copy(record.constData() + used, record.constData() + used + take, sector->data() + m_headOffset);
        used += take;
        m_headOffset += take;
        if (m_headOffset == SectorSize)
            advanceHead();
    }
}

bool CSimModel14::corruptRecord(int index, int at)
{
    if (index < 0 || index >= m_written.size())
        return false;
    const SWritten &written = m_written.at(index);
    if (at < 0)
        at = written.record.size() - 1;
    if (at >= written.record.size())
        return false;
    // Counted from the start of the record's first sector: offset 500 and at 20 give 520, which is
    // byte 8 of the next sector. The copy in m_written keeps the undamaged bytes.
    const qint64 position = qint64(written.offset) + at;
    const quint32 sector = (written.sector + quint32(position / SectorSize)) % m_sectorsCount;
    QByteArray data = sectorData(sector);
    data[int(position % SectorSize)] = char(~data.at(int(position % SectorSize)));
    m_sectors.insert(sector, data);
    return true;
}

void CSimModel14::closeCluster()
{
    // The head already stands at the start of a cluster with nothing written; closing it would
    // leave an empty one in the ring.
    if (m_headOffset == 0 && m_head % m_sectorsPerCluster == 0)
        return;
    // The rest of the cluster stays zero, which reads as the end mark.
    m_sectors.insert(m_head, sectorData(m_head));
    // Steps before testing, since the head may stand at the cluster's first sector with data in
    // it. From head 9, with 8 to a cluster, it goes on to 16, and that last step may erase the
    // oldest cluster.
    do {
        advanceHead();
        if (m_head % m_sectorsPerCluster != 0)
            m_sectors.insert(m_head, sectorData(m_head));
    } while (m_head % m_sectorsPerCluster != 0);
}

} // namespace OXTSim
