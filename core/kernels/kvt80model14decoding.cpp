/*
 * Decodes the instrument's archive records and carries the results into the archive data of a day.
 * A record's first word decides the path: parseModel14Record takes the time from the key-frame
 * header or from the last key frame, then hands the body to the parser for that kind. The body
 * parsers share one pattern, an int position that the bit readers move forward until streamEnded
 * says stop. Delta records mean something only against the key frame time and values before them,
 * so records have to be parsed in order. This path does not test the checksum; checkArchiveRecord
 * has to pass first.
 */
#include "kvt80model14decoding.h"

#include "model/bytefields.h"
#include "model/corefunctions.h"

#include <QCoreApplication>
#include <QTextCodec>
#include <QtEndian>

#include "archive/archivedatablock.h"
#include "archive/kvt80archivedata.h"
#include "model/channel.h"

namespace OXTCore {

namespace {

// The body without header and checksum.
QByteArray bodyOf(const QByteArray &record, int headerSize)
{
    // A record with nothing between header and checksum gives an empty body, which the bit readers
    // see as zeros. With the 4-byte header, a 10-byte record leaves 5 body bytes.
    if (record.size() <= headerSize + 1)
        return {};
    return record.mid(headerSize, record.size() - headerSize - 1);
}

bool bitAt(const QByteArray &stream, int position)
{
    const int byte = position / 8;
    // Negative positions need their own test, because -1 / 8 is 0 in C++ and would pass as byte 0.
    if (position < 0 || byte >= stream.size())
        return false; // past the end reads as 0
    return (quint8(stream.at(byte)) >> (position % 8)) & 1;
}

// The first bit read becomes the lowest bit of the value, so the bits 1, 0, 1 give 5. The position
// moves by the full width even past the end; a width of 0 returns 0 without moving.
quint32 readPlainBits(const QByteArray &stream, int &position, int width)
{
    quint32 value = 0;
    for (int i = 0; i < width; ++i, ++position) {
        if (bitAt(stream, position))
            value |= 1u << i;
    }
    return value;
}

// Ends at the last bit, or inside the last byte once more than 2 of its bits are used.
bool streamEnded(const QByteArray &stream, int position)
{
    const int bits = stream.size() * 8;
    if (position >= bits)
        return true;
    // A field header takes 6 bits. From bit 3 of the last byte on, at most 5 are left, so the rest
    // can only be padding; at bit 2 a header of width 0 still fits.
    return position / 8 == stream.size() - 1 && position % 8 > 2;
}

// One checked field; false (and nothing taken) when its value would run past the end.
bool readCheckedField(const QByteArray &stream, int &position, qint32 &value)
{
    quint8 width = 0;
    bool sign = false;
    kernelReadFieldHeader(stream, position, width, sign);
    if (position + width > stream.size() * 8) {
        // Moving past the end makes streamEnded true, so the callers' loops stop after a refused
        // field.
        position += width;
        return false;
    }
    value = kernelReadBits(stream, position, width, sign);
    return true;
}

// Has no end check: missing bits count as 0, so an exhausted body gives 0. It serves the leading
// fields, which are read whether or not the body holds them.
qint32 readField(const QByteArray &stream, int &position)
{
    quint8 width = 0;
    bool sign = false;
    kernelReadFieldHeader(stream, position, width, sign);
    return kernelReadBits(stream, position, width, sign);
}

void parseEventBody(const QByteArray &body, qint32 &event, QList<quint32> &parameters)
{
    int position = 0;
    event = readField(body, position);
    while (!streamEnded(body, position)) {
        qint32 value = 0;
        // The cast keeps the bit pattern, so a field value of -1 is stored as 4294967295.
        if (readCheckedField(body, position, value))
            parameters.append(quint32(value));
    }
}

QString translated(const char *text)
{
    return QCoreApplication::translate("KernelFunctions", text);
}

} // namespace

quint16 model14RecordWord(const QByteArray &bytes, int at)
{
    return u16At(bytes, at);
}

bool checkArchiveRecord(const QByteArray &record)
{
    if (record.isEmpty())
        return false;
    quint8 sum = 0;
    for (int i = 0; i < record.size() - 1; ++i)
        sum = quint8(sum + quint8(record.at(i)));
    // The cast back to 8 bits is needed because ~ works on int and would give a negative number.
    // For the bytes 01 02 the sum is 03, so the last byte must be FC.
    return quint8(~sum) == quint8(record.at(record.size() - 1));
}

bool kernelParseRecordHeader(const QByteArray &record, quint32 &number, QDateTime &dateTime, quint8 &extra)
{
    // The 11 bytes are the flag word (2), the number (4), the date word (2) and the time word (3).
    if (record.size() < Model14KeyFrameHeaderSize)
        return false;
    number = u32At(record, 2);
    const quint16 word = model14RecordWord(record, 6);
    const quint32 time = u24At(record, 8);
    extra = quint8((time >> 20) & 0x0F);
    const QDate date = packedDate(word);
    // Wall-clock arithmetic, as the instrument keeps its clock.
    const qint64 ms = qint64(time & 0xFFFFF) * 100;
    // The 20 time bits can exceed one day: 1048575 units are 104857500 ms, which becomes the next
    // day at 05:07:37.5. An invalid date leaves dateTime invalid while the result is still true,
    // so callers must test it.
    dateTime = QDateTime(date.addDays(ms / 86400000), QTime::fromMSecsSinceStartOfDay(int(ms % 86400000)));
    return true;
}

void kernelRecordTime(const QByteArray &record, const QDateTime &lastKeyFrame, QDateTime &dateTime)
{
    if (record.size() < Model14DeltaHeaderSize || !hasDateAndTime(lastKeyFrame)) {
        dateTime = QDateTime();
        return;
    }
    // The offset counts from the key frame, not from the previous delta, and reaches 6553.5 s at
    // most. A key frame at 23:59:50 with an offset of 300 units gives 00:00:20 on the next day.
    const qint64 ms = lastKeyFrame.time().msecsSinceStartOfDay() + qint64(model14RecordWord(record, 2)) * 100;
    dateTime = QDateTime(lastKeyFrame.date().addDays(ms / 86400000),
                         QTime::fromMSecsSinceStartOfDay(int(ms % 86400000)));
}

void kernelReadFieldHeader(const QByteArray &stream, int &position, quint8 &width, bool &sign)
{
    width = quint8(readPlainBits(stream, position, 5));
    sign = readPlainBits(stream, position, 1) != 0;
}

qint32 kernelReadBits(const QByteArray &stream, int &position, quint8 width, bool sign)
{
    quint32 value = readPlainBits(stream, position, width);
    // The sign flag itself fills the upper bits with ones; the top bit of the value plays no part.
    // Width 4 with the bits of 10 gives -6, and width 0 gives -1. The width test avoids a shift by
    // 32, which is undefined.
    if (sign && width < 32)
        value |= ~((1u << width) - 1);
    return qint32(value);
}

// Bytes come lowest first and the first zero ends the text, so 0x00323141 gives "A12" and the
// second number is then ignored.
QByteArray kernelPackedText(quint32 first, quint32 second)
{
    QByteArray text;
    for (int i = 0; i < 4; ++i) {
        const char byte = char((first >> (8 * i)) & 0xFF);
        if (byte == 0)
            return text;
        text.append(byte);
    }
    for (int i = 0; i < 4; ++i) {
        const char byte = char((second >> (8 * i)) & 0xFF);
        if (byte == 0)
            break;
        text.append(byte);
    }
    return text;
}

void kernelParseRecordFieldsA(const QByteArray &record, qint32 &event, QList<quint32> &parameters)
{
    parseEventBody(bodyOf(record, Model14DeltaHeaderSize), event, parameters);
}

void kernelParseRecordFieldsC(const QByteArray &record, qint32 &event, QList<quint32> &parameters)
{
    parseEventBody(bodyOf(record, Model14KeyFrameHeaderSize), event, parameters);
}

int model14IndexWidth(int lastCount)
{
    if (lastCount <= 0)
        return 0;
    // Counting from 1 keeps an index bit even for a single value. Four values need 2 bits, five
    // need 3.
    int width = 1;
    while ((1 << width) < lastCount)
        ++width;
    return width;
}

// lastCount must match the value count the record was built on: another index width would shift
// the reading of everything after it.
void kernelParseRecordFieldsB(const QByteArray &record, int lastCount, QList<QPair<int, qint32>> &changes)
{
    const QByteArray body = bodyOf(record, Model14DeltaHeaderSize);
    const int width = model14IndexWidth(lastCount);
    int position = 0;
    while (!streamEnded(body, position)) {
        const int index = int(readPlainBits(body, position, width));
        qint32 value = 0;
        if (readCheckedField(body, position, value))
            changes.append({index, value});
    }
}

void kernelParseRecordTexts(const QByteArray &record, SModel14RecordTexts &texts, QList<qint32> &values)
{
    const QByteArray body = bodyOf(record, Model14KeyFrameHeaderSize);
    int position = 0;
    // Width goes up to 31, so bit 31 can be set only through the sign flag. The unsigned cast
    // turns such a negative value back into the full 32-bit number.
    texts.brigade = QByteArray::number(quint32(readField(body, position)));
    texts.work = QByteArray::number(quint32(readField(body, position)));
    QByteArray *targets[3] = {&texts.cluster, &texts.well, &texts.field};
    for (QByteArray *target : targets) {
        const quint32 first = quint32(readField(body, position));
        const quint32 second = quint32(readField(body, position));
        // Each text is spread over two fields of four bytes. Without the codec the raw bytes are
        // stored unconverted.
        const QByteArray raw = kernelPackedText(first, second);
        *target = windows1251Codec() ? fromWindows1251(raw).toUtf8() : raw;
    }
    while (!streamEnded(body, position)) {
        qint32 value = 0;
        if (readCheckedField(body, position, value))
            values.append(value);
    }
}

bool parseModel14Record(const QByteArray &record, const QDateTime &lastKeyFrame, const QList<qint32> &lastValues,
                        SModel14Record &parsed)
{
    // The reset comes before the inputs are used, so lastKeyFrame and lastValues must not refer to
    // members of parsed.
    parsed = SModel14Record();
    const quint16 word = model14RecordWord(record, 0);
    parsed.keyFrame = word & Model14KeyFrameFlag;
    parsed.event = word & Model14EventFlag;
    if (parsed.keyFrame) {
        quint32 number = 0;
        quint8 extra = 0;
        if (!kernelParseRecordHeader(record, number, parsed.time, extra))
            return false;
    } else {
        // Without a valid last key frame the time stays invalid, yet the record still counts as
        // parsed.
        kernelRecordTime(record, lastKeyFrame, parsed.time);
    }
    if (parsed.event) {
        if (parsed.keyFrame)
            kernelParseRecordFieldsC(record, parsed.eventCode, parsed.parameters);
        else
            kernelParseRecordFieldsA(record, parsed.eventCode, parsed.parameters);
    } else if (parsed.keyFrame) {
        kernelParseRecordTexts(record, parsed.texts, parsed.values);
    } else {
        parsed.values = lastValues;
        QList<QPair<int, qint32>> changes;
        kernelParseRecordFieldsB(record, lastValues.size(), changes);
        for (const auto &change : changes) {
            // The index width can address more places than there are values: three values use 2
            // bits, so index 3 can occur and is skipped. A change {1, 25} on {10, 20, 30} gives
            // {10, 25, 30}.
            if (change.first >= 0 && change.first < parsed.values.size())
                parsed.values[change.first] = change.second;
        }
    }
    return true;
}

void addArchiveDataCodesInfo(COXTKVT80ArchiveDataDayItem *day, COXTKVT80Model14ArchiveParametersDataBlock *block,
                             const QByteArray &brigade, const QByteArray &work, const QByteArray &field,
                             const QByteArray &cluster, const QByteArray &well)
{
    SKVT80BlockCodes codes;
    codes.brigade = brigade;
    codes.work = work;
    codes.field = field;
    codes.cluster = cluster;
    codes.well = well;
    block->setCodes(codes);
    // The keys follow the order brigade, work, field, cluster, well, which differs from the order
    // in the record. The block has its codes by now, so the return below skips only a duplicate
    // entry in the day.
    const QMap<qint32, QByteArray> values{{0, brigade}, {1, work}, {2, field}, {3, cluster}, {4, well}};
    if (day->findArchiveDataCodesInfo(values))
        return;
    auto *info = new COXTKVT80ArchiveDataCodesInfo;
    info->setCodeValues(values);
    day->addArchiveDataCodesInfo(info);
}

COXTKVT80ArchiveDataChannelInfo *findOrAddArchiveDataChannelInfo(const COXTChannelHolder *holder,
                                                                 COXTKVT80ArchiveDataDayItem *day, int position)
{
    if (!day)
        return nullptr;
    const COXTBaseChannel *channel = holder ? holder->channelAt(position) : nullptr;
    const QString suffix = QLatin1Char('_') + QString::number(position);
    const QByteArray name = channel ? channel->name().toUtf8() : (translated("Channel") + suffix).toUtf8();
    const QByteArray symbol = channel ? channel->symbol().toUtf8() : (translated("Ch") + suffix).toUtf8();
    const QByteArray unit = channel ? channel->measure().toUtf8() : QByteArray();
    // The lookup gets the texts but not the position, so positions with equal name, symbol and
    // unit can share one info.
    if (COXTKVT80ArchiveDataChannelInfo *found = day->findArchiveDataChannelInfo(name, symbol, unit))
        return found;
    auto *info = new COXTKVT80ArchiveDataChannelInfo;
    // Taken before the info is added, so the first one gets 0 and a fourth one gets 3.
    const quint16 id = quint16(day->channelInfos().size());
    info->setId(id);
    info->setDeviceChannelNumber(channel ? quint16(channel->code()) : id);
    info->setName(name);
    info->setSymbol(symbol);
    info->setMeasure(unit);
    day->addArchiveDataChannelInfo(info);
    return info;
}

void fillArchiveDataChannelsInfo(const COXTChannelHolder *holder, COXTKVT80ArchiveDataDayItem *day,
                                 COXTKVT80Model14ArchiveParametersDataBlock *block, const QList<qint32> &values)
{
    // Every value gets its channel info: a position the holder does not know
    // (its channel table was not read yet) is named "Channel_i", never left
    // as a reading of channel 0. A position past the holder that holds no
    // value (the invalid marker, as uploads pad their readings) names no
    // channel either: it stays as it is, an invalid value.
    QVector<SKVT80Model14ChannelValue> &target = block->valuesRef();
    target.resize(values.size());
    const int channels = holder ? holder->channelsPositions().size() : 0;
    for (int i = 0; i < values.size(); ++i) {
        target[i] = SKVT80Model14ChannelValue();
        target[i].packed = values.at(i);
        if (i >= channels && !target[i].isValid())
            continue;
        // The result is used without a test, so day must not be null once a value reaches this
        // point.
        target[i].channelId = findOrAddArchiveDataChannelInfo(holder, day, i)->id();
    }
}

void splitChannelNameAndUnit(const QString &text, QString &name, QString &unit)
{
    // "Pressure, MPa" gives "Pressure" and "MPa". Without a comma the unit is empty, and parts
    // after a second comma are dropped.
    const QStringList parts = text.split(QLatin1Char(','));
    name = parts.value(0).trimmed();
    unit = parts.value(1).trimmed();
}

} // namespace OXTCore
