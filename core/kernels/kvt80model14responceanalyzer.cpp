/*
 * Applies a device's answers to its object tree and queues a message for each value that differs.
 * analyzeResponce picks a handler by task type; the handlers here check the answer's length,
 * decode it at fixed byte positions and compare with the stored value before writing, so a
 * repeated answer yields no message. Channels live in the device's channel holder and are found by
 * position: the count answer creates and deletes them, settings and value answers fill them in. A
 * changed serial number also restarts archive reading.
 */
#include "kvt80model14responceanalyzer.h"

#include <QPointF>
#include <QTextCodec>
#include <QtEndian>

#include <cmath>

#include "model/bytefields.h"
#include "model/archivestate.h"
#include "kerneltask.h"
#include "model/archivestateholder.h"
#include "model/channel.h"
#include "model/device.h"
#include "model/kvt80serialnumber.h"
#include "model/messagefactory.h"
#include "model/shareddatastorage.h"
#include "model/states.h"

namespace OXTCore {

namespace {

// 28 bytes of text, the point byte, a two-byte code, one byte that is not read, then four 32-bit
// limits: 28 + 1 + 2 + 1 + 16 = 48.
constexpr int ChannelRecordSize = 48;
// Needs its own test in decodeValueWord: its low four bits are 1111, so bit 3 is set and the word
// would otherwise decode as 134217727 / 10^7, about 13.42.
constexpr quint32 NoValueWord = 0x7FFFFFFF;

// Windows-1251 up to the field's first zero byte.
QString textAt(const QByteArray &data, int at, int width)
{
    return fromWindows1251UpToZero(data.mid(at, width));
}

COXTKVT80DeviceState *kvt80State(COXTDevice *device)
{
    return device ? objectCast<COXTKVT80DeviceState>(device->deviceState()) : nullptr;
}

COXTChannelHolder *channelHolderOf(COXTDevice *device)
{
    return device && device->deviceState() ? device->deviceState()->channelHolder() : nullptr;
}

// The device's full archive state, kept by the service under the device's key.
COXTKVT80Model14ArchiveState *model14ArchiveState(COXTDevice *device)
{
    COXTArchiveStateHolder *holder = CServerSharedDataStorage::instance()->archiveStateHolder();
    if (!device || !holder)
        return nullptr;
    return objectCast<COXTKVT80Model14ArchiveState>(holder->archiveState(device->archiveStateGuid()));
}

// Digits of the position text, one ASCII digit each.
bool digitsAt(const QByteArray &text, int from, int to, int &value)
{
    bool ok = false;
    value = QString::fromLatin1(text.mid(from, to - from + 1)).toInt(&ok, 10);
    // toInt also takes a sign or surrounding blanks, so "+5" would pass for two digits; the loop
    // insists on digits. The text must reach index to, which the length test in decodePosition
    // ensures.
    for (int i = from; i <= to && ok; ++i)
        ok = text.at(i) >= '0' && text.at(i) <= '9';
    return ok;
}

// Joins degrees, minutes and six decimals of a minute into unsigned decimal degrees: 55, 30 and
// 500000 give 55 + 30.5 / 60, about 55.5083. The value is left alone on failure.
bool coordinate(const QByteArray &text, int degreesFrom, int degreesTo, int minutesFrom, int decimalsFrom,
                double &value)
{
    int degrees = 0;
    int minutes = 0;
    int decimals = 0;
    if (!digitsAt(text, degreesFrom, degreesTo, degrees) || !digitsAt(text, minutesFrom, minutesFrom + 1, minutes)
        || !digitsAt(text, decimalsFrom, decimalsFrom + 5, decimals))
        return false;
    value = degrees + (minutes + decimals / 1e6) / 60.0;
    return true;
}

// Name before the first comma, unit between the first and a second one.
void splitNameAndUnit(const QString &text, QString &name, QString &unit)
{
    // value() gives an empty string for a missing part, so text without a comma becomes a name
    // with an empty unit; anything after a second comma is dropped.
    const QStringList parts = text.split(QLatin1Char(','));
    name = parts.value(0).trimmed();
    unit = parts.value(1).trimmed();
}

} // namespace

// The task is required: its type tells how to read the answer, and settings and value answers take
// their channel numbers from its arguments.
void CKVT80Model14ResponceAnalyzer::analyzeResponce(COXTDevice *device, QList<COXTMessage *> &messages,
                                                   CKernelResponce *responce)
{
    if (!responce || !responce->task())
        return;
    switch (responce->task()->type()) {
    case GetVersion: analyzeVersion(device, messages, responce); break;
    case GetSerialNumber: analyzeSerialNumber(device, messages, responce->data()); break;
    case GetCodes: analyzeCodes(device, messages, responce->data()); break;
    case GetTime: analyzeTime(device, messages, responce->data()); break;
    case GetChannelsSettings: analyzeChannelsSettings(device, messages, responce); break;
    case GetCurrentValues: analyzeCurrentValues(device, messages, responce); break;
    case GetChannelsCount: analyzeChannelsCount(device, messages, responce->data()); break;
    case GetGeoPosition: analyzePosition(device, messages, responce->data()); break;
    default: analyzeArchiveResponce(device, messages, responce); break;
    }
}

// The archive state is required although only the last step uses it: storing a new number without
// it would lose the restart, since the next identical answer would no longer count as a change.
void CKVT80Model14ResponceAnalyzer::analyzeSerialNumber(COXTDevice *device, QList<COXTMessage *> &messages,
                                                       const QByteArray &data)
{
    COXTKVT80DeviceState *state = kvt80State(device);
    COXTKVT80Model14ArchiveState *archive = model14ArchiveState(device);
    if (!state || !state->serialNumber() || !archive || data.size() < 8)
        return;
    COXTKVT80SerialNumber *serial = state->serialNumber();
    bool changed = false;
    auto update = [&](quint16 current, quint16 reported, int id, void (COXTKVT80SerialNumber::*set)(quint16)) {
        if (current == reported)
            return;
        (serial->*set)(reported);
        addChange(messages, serial->objectGuid(), COXTKVT80SerialNumber::ClassID, id, reported);
        changed = true;
    };
    update(serial->model(), u16At(data, 0), COXTKVT80SerialNumber::ModelPropertyId, &COXTKVT80SerialNumber::setModel);
    update(serial->number(), u16At(data, 2), COXTKVT80SerialNumber::NumberPropertyId, &COXTKVT80SerialNumber::setNumber);
    update(serial->release(), u16At(data, 4), COXTKVT80SerialNumber::ReleasePropertyId, &COXTKVT80SerialNumber::setRelease);
    update(serial->serial(), u16At(data, 6), COXTKVT80SerialNumber::SerialPropertyId, &COXTKVT80SerialNumber::setSerial);
    // Another instrument behind the device: its archive is read from the start.
    if (changed)
        archive->setFirstRead(true);
}

// Exactly 32 bytes: two 32-bit numbers, kept as decimal text, then three text fields of 8 bytes
// each.
void CKVT80Model14ResponceAnalyzer::analyzeCodes(COXTDevice *device, QList<COXTMessage *> &messages,
                                                const QByteArray &data)
{
    COXTKVT80DeviceState *state = kvt80State(device);
    if (!state || data.size() != 32)
        return;
    auto update = [&](const QString &current, const QString &reported, int id,
                      void (COXTKVT80DeviceState::*set)(const QString &)) {
        if (current == reported)
            return;
        (state->*set)(reported);
        addChange(messages, state->objectGuid(), COXTKVT80DeviceState::ClassID, id, reported);
    };
    update(state->brigadeCode(), QString::number(u32At(data, 0)), COXTKVT80DeviceState::BrigadeCodePropertyId, &COXTKVT80DeviceState::setBrigadeCode);
    update(state->workCode(), QString::number(u32At(data, 4)), COXTKVT80DeviceState::WorkCodePropertyId, &COXTKVT80DeviceState::setWorkCode);
    update(state->clusterCode(), textAt(data, 8, 8), COXTKVT80DeviceState::ClusterCodePropertyId, &COXTKVT80DeviceState::setClusterCode);
    update(state->wellCode(), textAt(data, 16, 8), COXTKVT80DeviceState::WellCodePropertyId, &COXTKVT80DeviceState::setWellCode);
    update(state->fieldCode(), textAt(data, 24, 8), COXTKVT80DeviceState::FieldCodePropertyId, &COXTKVT80DeviceState::setFieldCode);
}

QDateTime CKVT80Model14ResponceAnalyzer::decodeDeviceTime(const QByteArray &data)
{
    if (data.size() != 5)
        return {};
    const quint16 word = u16At(data, 0);
    // Seconds are added to midnight of the packed date, so 3661 gives 01:01:01, and a count of
    // 86400 or more runs into the following day.
    return QDateTime(packedDate(word), QTime(0, 0)).addSecs(u24At(data, 2));
}

void CKVT80Model14ResponceAnalyzer::analyzeTime(COXTDevice *device, QList<COXTMessage *> &messages,
                                               const QByteArray &data)
{
    COXTKVT80DeviceState *state = kvt80State(device);
    // Without this test an answer of the wrong length would decode to an invalid time and replace
    // the stored one.
    if (!state || data.size() != 5)
        return;
    const QDateTime time = decodeDeviceTime(data);
    if (time == state->deviceTime())
        return;
    state->setDeviceTime(time);
    addChange(messages, state->objectGuid(), COXTKVT80DeviceState::ClassID, COXTKVT80DeviceState::DeviceTimePropertyId, time);
}

// Expects a whole 48-byte record, which the caller cuts out; positions up to byte 47 are read
// without a further check. Each message pairs a property id with the class that defines it, so the
// class ids are not interchangeable.
void CKVT80Model14ResponceAnalyzer::updateChannelSettings(QList<COXTMessage *> &messages,
                                                         COXTKVT80Model14Channel *channel, const QByteArray &record)
{
    const QUuid guid = channel->objectGuid();
    QString name;
    QString unit;
    splitNameAndUnit(textAt(record, 0, 28), name, unit);
    const qint16 point = qint16(quint8(record.at(28)) & 0x07);
    const quint32 code = u16At(record, 29);
    if (channel->name() != name) {
        channel->setName(name);
        addChange(messages, guid, COXTBaseChannel::ClassID, COXTBaseChannel::NamePropertyId, name);
    }
    if (channel->code() != code) {
        channel->setCode(code);
        addChange(messages, guid, COXTBaseChannel::ClassID, COXTBaseChannel::CodePropertyId, code);
    }
    if (channel->measure() != unit) {
        channel->setMeasure(unit);
        addChange(messages, guid, COXTBaseChannel::ClassID, COXTBaseChannel::MeasurePropertyId, unit);
    }
    if (channel->point() != point) {
        channel->setPoint(point);
        addChange(messages, guid, COXTKVT80BaseChannel::ClassID, COXTKVT80BaseChannel::PointPropertyId, point);
    }
    auto update = [&](int current, int reported, int id, void (COXTKVT80Model14Channel::*set)(int)) {
        if (current == reported)
            return;
        (channel->*set)(reported);
        addChange(messages, guid, COXTKVT80Model14Channel::ClassID, id, reported);
    };
    update(channel->limitLow(), qint32(u32At(record, 32)), COXTKVT80Model14Channel::LimitLowPropertyId, &COXTKVT80Model14Channel::setLimitLow);
    update(channel->limitHigh(), qint32(u32At(record, 36)), COXTKVT80Model14Channel::LimitHighPropertyId, &COXTKVT80Model14Channel::setLimitHigh);
    update(channel->alarmLow(), qint32(u32At(record, 40)), COXTKVT80Model14Channel::AlarmLowPropertyId, &COXTKVT80Model14Channel::setAlarmLow);
    update(channel->alarmHigh(), qint32(u32At(record, 44)), COXTKVT80Model14Channel::AlarmHighPropertyId, &COXTKVT80Model14Channel::setAlarmHigh);
}

void CKVT80Model14ResponceAnalyzer::analyzeChannelsSettings(COXTDevice *device, QList<COXTMessage *> &messages,
                                                           CKernelResponce *responce)
{
    COXTChannelHolder *holder = channelHolderOf(device);
    const QByteArray data = responce->data();
    if (!holder || data.size() % ChannelRecordSize != 0)
        return;
    const int first = responce->task()->argumentAsUShort(0);
    // The smaller of asked and received wins: 10 channels asked for with a 96-byte answer updates
    // 2. An empty answer passes the length test and updates none.
    const int count = qMin<int>(responce->task()->argumentAsUChar(1), data.size() / ChannelRecordSize);
    for (int i = 0; i < count; ++i) {
        auto *channel = objectCast<COXTKVT80Model14Channel>(holder->channelAt(first + i));
        if (channel)
            updateChannelSettings(messages, channel, data.mid(i * ChannelRecordSize, ChannelRecordSize));
    }
}

// The low four bits describe the number in the upper 28: bit 3 marks it valid and bits 0 to 2 give
// the decimals. 0x00004D2A ends in 1010, so 2 decimals, and 0x4D2 = 1234 gives 12.34. The value is
// left alone when false is returned.
bool CKVT80Model14ResponceAnalyzer::decodeValueWord(quint32 word, double &value)
{
    if (word == NoValueWord || !(word & 0x08))
        return false;
    const int decimals = int(word & 0x07);
    // Shifted as a signed number so that the sign survives: 0xFFFFFFF9 gives -1, and with its one
    // decimal -0.1.
    const qint32 raw = qint32(word) >> 4;
    value = raw / std::pow(10.0, decimals);
    return true;
}

void CKVT80Model14ResponceAnalyzer::analyzeCurrentValues(COXTDevice *device, QList<COXTMessage *> &messages,
                                                        CKernelResponce *responce)
{
    COXTChannelHolder *holder = kvt80State(device) ? channelHolderOf(device) : nullptr;
    const QByteArray data = responce->data();
    if (!holder || data.size() % 4 != 0)
        return;
    const int words = data.size() / 4;
    const int first = responce->task()->argumentAsUShort(0);
    int count = responce->task()->argumentAsUChar(1);
    // A count argument of 0 takes the number from the answer's length instead: 48 bytes give 12
    // channels.
    if (count == 0)
        count = words % 256;
    // Keeps the reads below inside the answer when it is shorter than asked.
    count = qMin(count, words);
    for (int i = 0; i < count; ++i) {
        COXTBaseChannel *channel = holder->channelAt(first + i);
        if (!channel)
            continue;
        double value = 0;
        const bool valid = decodeValueWord(u32At(data, i * 4), value);
        // When a channel turns undefined only the flag changes and the last value stays, so a
        // return to that same value sends just the flag again.
        if (valid != channel->isDefinedValue()) {
            channel->setIsDefinedValue(valid);
            addChange(messages, channel->objectGuid(), COXTBaseChannel::ClassID, COXTBaseChannel::IsDefinedValuePropertyId, valid);
        }
        if (valid && value != channel->value()) {
            channel->setValue(value);
            addChange(messages, channel->objectGuid(), COXTBaseChannel::ClassID, COXTBaseChannel::ValuePropertyId, value);
        }
    }
}

void CKVT80Model14ResponceAnalyzer::analyzeChannelsCount(COXTDevice *device, QList<COXTMessage *> &messages,
                                                        const QByteArray &data)
{
    COXTChannelHolder *holder = channelHolderOf(device);
    if (!holder || data.size() != 2)
        return;
    const int count = u16At(data, 0);
    // Queued before the comparison below, so the channel table is read again even when the count
    // is the same.
    addFollowUpKernel(ChannelsTableRead, {QVariant(uint(count))});
    if (count == holder->channels().size())
        return;
    QMap<int, QUuid> positions;
    QList<COXTKVT80Model14Channel *> added;
    QList<QUuid> removed;
    const QMap<int, QUuid> old = holder->channelsPositions();
    for (auto it = old.constBegin(); it != old.constEnd(); ++it) {
        // A position survives if it lies below the new count and its channel still exists: going
        // from 5 channels to 3, positions 3 and 4 drop out here and their channels are deleted
        // below.
        if (it.key() >= 0 && it.key() < count && holder->channel(it.value()))
            positions.insert(it.key(), it.value());
    }
    // Channels not in the table any more (including ones without a position).
    for (const QUuid &guid : holder->channels().keys()) {
        if (!positions.values().contains(guid)) {
            // Taken out of the holder before the delete, so the holder keeps no pointer to it; the
            // loop runs over a separate list of keys and is not disturbed.
            delete holder->takeChannel(guid);
            removed.append(guid);
        }
    }
    for (int index = 0; index < count; ++index) {
        if (positions.contains(index))
            continue;
        auto *channel = new COXTKVT80Model14Channel;
        // The message gets an object of its own with the same guid, so that it does not share the
        // holder's channel.
        auto *copy = new COXTKVT80Model14Channel;
        copy->setObjectGuid(channel->objectGuid());
        holder->insertChannel(channel);
        positions.insert(index, channel->objectGuid());
        added.append(copy);
    }
    holder->setChannelsPositions(positions);
    messages.append(createChannelsChangedMessage(device->objectGuid(), removed, positions.values(), added));
}

// Fixed layout of 29 characters: latitude degrees at 1, minutes at 3, decimals at 6, N or S at 13;
// longitude degrees at 15, minutes at 18, decimals at 21, E or W at 28. The characters in between
// are not checked. The location is written only when both parts are good.
bool CKVT80Model14ResponceAnalyzer::decodePosition(const QByteArray &text, QPointF &location)
{
    if (text.size() != 29)
        return false;
    const char north = text.at(13);
    const char east = text.at(28);
    if ((north != 'N' && north != 'S') || (east != 'E' && east != 'W'))
        return false;
    double latitude = 0;
    double longitude = 0;
    if (!coordinate(text, 1, 2, 3, 6, latitude) || !coordinate(text, 15, 17, 18, 21, longitude))
        return false;
    if (north == 'S')
        latitude = -latitude;
    if (east == 'W')
        longitude = -longitude;
    location = QPointF(longitude, latitude);
    return true;
}

void CKVT80Model14ResponceAnalyzer::analyzePosition(COXTDevice *device, QList<COXTMessage *> &messages,
                                                   const QByteArray &data)
{
    COXTKVT80DeviceState *state = kvt80State(device);
    COXTBaseGeoState *geo = device ? device->geoState() : nullptr;
    QPointF location;
    if (!state || !geo || !decodePosition(data, location))
        return;
    const QPointF stored = geo->location();
    // One step in the sixth decimal of a minute is about 1.7e-8 degrees, far above this limit, so
    // a real change passes and only rounding noise is held back.
    if (std::abs(stored.x() - location.x()) > 1e-12 || std::abs(stored.y() - location.y()) > 1e-12) {
        geo->setLocation(location);
        addChange(messages, geo->objectGuid(), COXTBaseGeoState::ClassID, COXTBaseGeoState::LocationPropertyId, location);
    }
    // A good position sets the flag; a bad one returns above and leaves it as it is.
    if (!state->haveGps()) {
        state->setHaveGps(true);
        addChange(messages, state->objectGuid(), COXTKVT80DeviceState::ClassID, COXTKVT80DeviceState::HaveGpsPropertyId, true);
    }
}

} // namespace OXTCore
