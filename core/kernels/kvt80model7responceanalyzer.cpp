/*
 * Applies the instrument's answers to the device state, its channels and the archive state, and
 * collects a message for the values that changed. An archive state answer starts the archive work:
 * it leads to a check of a remembered sector's CRC or, on a first read, straight to reading a
 * sector to remember, after which the planned block reads are sent as follow-up kernels. The
 * blocks are then decoded into the pending archive data. The archive state is shared between these
 * steps and carries the plan, the map of read sectors and the decode positions from one answer to
 * the next. A separate search finds the sectors of days that are to be reloaded and marks them
 * unread for a later plan.
 */
#include "kvt80model7responceanalyzer.h"

#include <QHash>
#include <QMutex>
#include <QtEndian>
#include <cmath>

#include "kerneltask.h"
#include "model/archivestateholder.h"
#include "model/channel.h"
#include "model/corefunctions.h"
#include "model/device.h"
#include "model/logger.h"
#include "model/messagefactory.h"
#include "model/kvt80serialnumber.h"
#include "model/shareddatastorage.h"
#include "model/states.h"

namespace OXTCore {

namespace {

// The flags are taken from byte 47, the last byte of an answer of this size.
constexpr int ArchiveStateAnswerSize = 48;
// The reload search goes back in these steps and then halves them down to 1, so the value has to
// stay a power of two.
constexpr quint16 ReloadStep = 128;

// Reads without a bounds check. The callers test the answer's size first, and a new caller must do
// the same.
quint16 u16At(const QByteArray &data, int position)
{
    return qFromLittleEndian<quint16>(data.constData() + position);
}

quint32 u32At(const QByteArray &data, int position)
{
    return qFromLittleEndian<quint32>(data.constData() + position);
}

// Failed reads of format 2 sectors, per archive state key and sector; they
// live as long as the service, as the full archive states do.
QMutex g_failuresMutex;
QHash<QPair<QUuid, quint32>, int> g_failedReads;

// A key that is not in the hash starts at 0, so the first failure returns 1.
int countFailedRead(const QUuid &key, quint32 sector)
{
    QMutexLocker lock(&g_failuresMutex);
    return ++g_failedReads[qMakePair(key, sector)];
}

void forgetFailedReads(const QUuid &key, quint32 sector)
{
    QMutexLocker lock(&g_failuresMutex);
    g_failedReads.remove(qMakePair(key, sector));
}

COXTChannelHolder *channelHolderOf(COXTKVT80DeviceState *state)
{
    return state ? state->channelHolder() : nullptr;
}

// Gives null for a missing holder and for a position without an entry, so callers can pass the
// index of a word in an answer without checking it first.
COXTBaseChannel *channelAt(COXTChannelHolder *holder, int position)
{
    if (!holder || !holder->channelsPositions().contains(position))
        return nullptr;
    return holder->channel(holder->channelsPositions().value(position));
}

// The format sits in bits 2 and 3 of the flags: 0x04 gives 1, plain with deltas, and 0x08 gives 2,
// compressed.
int storageFormat(const COXTKVT80Model7ArchiveState *state)
{
    return (state->flags() >> 2) & 3;
}

// The date of the first record of a sector read for the reload search goes
// into the state's dates of sectors.
void noteProbedSectorDate(COXTKVT80Model7ArchiveState *state, quint32 probed, const QByteArray &data)
{
    // For format 1 the first record can be read from the raw bytes, so the copy is used as it is;
    // for format 2 it is replaced by the decompressed sector.
    QByteArray bytes = data;
    const int format = storageFormat(state);
    if (format == CKVT80Model7ArchiveDecoder::Compressed) {
        if (!CKVT80Model7ArchiveDecoder::decompressSector(data, bytes))
            return;
    } else if (format != CKVT80Model7ArchiveDecoder::PlainWithDeltas) {
        return;
    }
    if (!CKVT80Model7ArchiveDecoder::isValidRecordAt(bytes, 0, true))
        return;
    const QDate date = CKVT80Model7ArchiveDecoder::recordTime(bytes).date();
    if (date.isValid())
        state->insertDate(quint16(probed), date);
}

// The list is changed as a copy and written back. It must not be empty; the reload search returns
// early when it is.
void dropFirstReloadEntry(COXTKVT80Model7ArchiveState *state)
{
    TKVT80DatePairs list = state->daysReloadList();
    list.removeFirst();
    state->setDaysReloadList(list);
}

// One step of the reload search back from sector; false when it passed the
// oldest part of the ring, where the entry is given up and the step ends.
// A step below sector 0 goes on at the end of the ring: its own size, as far
// as the 16-bit sector numbers of the dates reach.
bool stepBackInRing(COXTKVT80Model7ArchiveState *state, quint16 &sector, quint32 current)
{
    // With 1000 sectors, a step back from sector 0 gives 0 + 1000 - 128 = 872. A count of zero, or
    // one that 16-bit sector numbers cannot cover, is replaced by 0x4000.
    const quint32 ringSize = state->sectorsCount() && state->sectorsCount() <= 0x10000 ? state->sectorsCount() : 0x4000;
    if (sector < ReloadStep)
        sector = quint16(quint32(sector) + ringSize - ReloadStep);
    else
        sector = quint16(sector - ReloadStep);
    // A sector above the current one belongs to the older part of the ring. With 1000 sectors and
    // the current one at 300, the search passes 872, 744 and 616, then stops at 488, which is only
    // 188 above 300. The distance of two steps ends the search before it can come round to the
    // newest sectors again.
    if (sector > current && sector - current < 2 * ReloadStep) {
        dropFirstReloadEntry(state);
        return false;
    }
    return true;
}

} // namespace

CKVT80Model7ResponceAnalyzer::CKVT80Model7ResponceAnalyzer(const QUuid &deviceGuid, QObject *parent)
    : CKVT80BaseResponceAnalyzer(deviceGuid, parent)
{
}

// Device, answer and task are checked here once, and the methods below use them without a further
// test. Set tasks have no case: their effect shows up through the read tasks queued after them.
void CKVT80Model7ResponceAnalyzer::analyzeResponce(COXTDevice *device, QList<COXTMessage *> &messages,
                                                   CKernelResponce *responce)
{
    if (!device || !responce || !responce->task())
        return;
    const QByteArray data = responce->data();
    switch (responce->task()->type()) {
    case GetVersion: analyzeVersion(device, messages, responce); break;
    case GetSerialNumber: analyzeSerialNumber(device, messages, data); break;
    case GetCodes: analyzeCodes(device, messages, data); break;
    case GetTime: analyzeDeviceTime(device, messages, data); break;
    case GetSummerTime: analyzeSummerTime(device, messages, data); break;
    case GetChannelsDescription: analyzeChannelTable(device, messages, data); break;
    case GetChannelsLimit:
    case GetChannelsAlarm:
    case GetChannelsPoint: analyzeChannelWords(device, messages, responce->task()->type(), data); break;
    case GetCurrentValues: analyzeCurrentValues(device, messages, data); break;
    case GetArchiveState: analyzeArchiveState(device, messages, data); break;
    case ReadArchiveCrc: analyzeCrcCheck(device, messages, data); break;
    case GetSector: analyzeSector(device, messages, responce); break;
    case ReadArchiveBlock: analyzeBlock(device, messages, responce); break;
    case ReloadArchive: analyzeReload(device, messages, responce->task()->argumentAsUInt(0), data); break;
    default:
        break;
    }
}

// ---- identity, codes, clock ----

void CKVT80Model7ResponceAnalyzer::analyzeSerialNumber(COXTDevice *device, QList<COXTMessage *> &messages,
                                                       const QByteArray &data)
{
    // The archive state is required along with the serial number. If the number were stored
    // without it, the change would no longer show in the next comparison, and the archive of the
    // new instrument would not be marked for a first read.
    auto *state = objectCast<COXTKVT80DeviceState>(device->deviceState());
    COXTKVT80SerialNumber *serial = state ? state->serialNumber() : nullptr;
    COXTKVT80Model7ArchiveState *archive = fullArchiveState(device);
    if (!serial || !archive || data.size() != 8)
        return;
    const quint16 values[] = {u16At(data, 0), u16At(data, 2), u16At(data, 4), u16At(data, 6)};
    const quint16 current[] = {serial->model(), serial->number(), serial->release(), serial->serial()};
    const int ids[] = {COXTKVT80SerialNumber::ModelPropertyId, COXTKVT80SerialNumber::NumberPropertyId, COXTKVT80SerialNumber::ReleasePropertyId, COXTKVT80SerialNumber::SerialPropertyId};
    bool changed = false;
    for (int i = 0; i < 4; ++i) {
        if (values[i] == current[i])
            continue;
        changed = true;
        addChange(messages, serial->objectGuid(), COXTKVT80SerialNumber::ClassID, ids[i], int(values[i]));
    }
    serial->setModel(values[0]);
    serial->setNumber(values[1]);
    serial->setRelease(values[2]);
    serial->setSerial(values[3]);
    // Another instrument behind the same device: its whole archive is new.
    if (changed)
        archive->setFirstRead(true);
}

void CKVT80Model7ResponceAnalyzer::analyzeCodes(COXTDevice *device, QList<COXTMessage *> &messages,
                                                const QByteArray &data)
{
    auto *state = objectCast<COXTKVT80DeviceState>(device->deviceState());
    if (!state || (data.size() != 10 && data.size() != 16))
        return;
    quint32 brigade, work, field, cluster, well;
    // The two sizes differ in order as well as in width. The short answer holds five 16-bit codes
    // with cluster and well in second and third place; the long one has 16-bit brigade and work,
    // then 32-bit cluster, well and field.
    if (data.size() == 10) {
        brigade = u16At(data, 0);
        cluster = u16At(data, 2);
        well = u16At(data, 4);
        work = u16At(data, 6);
        field = u16At(data, 8);
    } else {
        brigade = u16At(data, 0);
        work = u16At(data, 2);
        cluster = u32At(data, 4);
        well = u32At(data, 8);
        field = u32At(data, 12);
    }
    // The getter, setter and property id passed in must belong to the same code. Codes are
    // compared as decimal text, the form in which the state keeps them, and an equal text produces
    // no message.
    auto update = [&](quint32 code, QString (COXTKVT80DeviceState::*get)() const,
                      void (COXTKVT80DeviceState::*set)(const QString &), int id) {
        const QString text = QString::number(code);
        if ((state->*get)() == text)
            return;
        (state->*set)(text);
        addChange(messages, state->objectGuid(), COXTKVT80DeviceState::ClassID, id, text);
    };
    update(brigade, &COXTKVT80DeviceState::brigadeCode, &COXTKVT80DeviceState::setBrigadeCode, COXTKVT80DeviceState::BrigadeCodePropertyId);
    update(work, &COXTKVT80DeviceState::workCode, &COXTKVT80DeviceState::setWorkCode, COXTKVT80DeviceState::WorkCodePropertyId);
    update(field, &COXTKVT80DeviceState::fieldCode, &COXTKVT80DeviceState::setFieldCode, COXTKVT80DeviceState::FieldCodePropertyId);
    update(cluster, &COXTKVT80DeviceState::clusterCode, &COXTKVT80DeviceState::setClusterCode, COXTKVT80DeviceState::ClusterCodePropertyId);
    update(well, &COXTKVT80DeviceState::wellCode, &COXTKVT80DeviceState::setWellCode, COXTKVT80DeviceState::WellCodePropertyId);
}

void CKVT80Model7ResponceAnalyzer::analyzeDeviceTime(COXTDevice *device, QList<COXTMessage *> &messages,
                                                     const QByteArray &data)
{
    auto *state = objectCast<COXTKVT80DeviceState>(device->deviceState());
    if (!state || data.size() != 4)
        return;
    // The record header's packing; bytes 0-3 stand where the header has 2-5.
    const QDateTime time = CKVT80Model7ArchiveDecoder::recordTime(QByteArray(2, '\0') + data);
    if (time == state->deviceTime())
        return;
    state->setDeviceTime(time);
    addChange(messages, state->objectGuid(), COXTKVT80DeviceState::ClassID, COXTKVT80DeviceState::DeviceTimePropertyId, time);
}

void CKVT80Model7ResponceAnalyzer::analyzeSummerTime(COXTDevice *device, QList<COXTMessage *> &messages,
                                                     const QByteArray &data)
{
    auto *state = objectCast<COXTKVT80DeviceState>(device->deviceState());
    if (!state || data.size() != 1)
        return;
    const bool summer = data.at(0) != 0;
    if (summer == state->summerTime())
        return;
    state->setSummerTime(summer);
    addChange(messages, state->objectGuid(), COXTKVT80DeviceState::ClassID, COXTKVT80DeviceState::SummerTimePropertyId, summer);
}

// ---- channels ----

void CKVT80Model7ResponceAnalyzer::analyzeChannelTable(COXTDevice *device, QList<COXTMessage *> &messages,
                                                       const QByteArray &data)
{
    // The answer is a table of 16-bit codes in which word i describes the channel at position i.
    // Existing channels are updated in place and keep their guid, missing ones are created, and
    // those beyond the table's end are removed. Changed texts and codes go out as single property
    // changes; the channels message at the end is sent when channels were added or removed.
    auto *state = objectCast<COXTKVT80DeviceState>(device->deviceState());
    COXTChannelHolder *holder = channelHolderOf(state);
    if (!holder || data.size() % 2 != 0)
        return;
    const int count = data.size() / 2;
    QList<QUuid> positions;
    QList<COXTKVT80Model7Channel *> created;
    for (int i = 0; i < count; ++i) {
        const quint16 code = u16At(data, 2 * i);
        const SKVT80ChannelText text = kvt80ChannelTextOrCode(code);
        const QString name = QString::fromUtf8(text.name);
        const QString symbol = QString::fromUtf8(text.symbol);
        const QString measure = QString::fromUtf8(text.measure);
        COXTBaseChannel *existing = channelAt(holder, i);
        if (existing) {
            auto *channel = objectCast<COXTKVT80Model7Channel>(existing);
            if (!channel)
                continue;
            const QUuid guid = channel->objectGuid();
            if (channel->name() != name) {
                channel->setName(name);
                addChange(messages, guid, COXTBaseChannel::ClassID, COXTBaseChannel::NamePropertyId, name);
            }
            if (channel->code() != code) {
                channel->setCode(code);
                addChange(messages, guid, COXTBaseChannel::ClassID, COXTBaseChannel::CodePropertyId, uint(code));
            }
            if (channel->symbol() != symbol) {
                channel->setSymbol(symbol);
                addChange(messages, guid, COXTBaseChannel::ClassID, COXTBaseChannel::SymbolPropertyId, symbol);
            }
            if (channel->measure() != measure) {
                channel->setMeasure(measure);
                addChange(messages, guid, COXTBaseChannel::ClassID, COXTBaseChannel::MeasurePropertyId, measure);
            }
            positions.append(guid);
            continue;
        }
        auto fill = [&](COXTKVT80Model7Channel *channel) {
            channel->setCode(code);
            channel->setName(name);
            channel->setSymbol(symbol);
            channel->setMeasure(measure);
        };
        // The holder gets one object and the message gets a second one with the same guid. A
        // receiver can thus match its channel to the holder's, while later changes to the holder's
        // channel do not reach into the message.
        auto *channel = new COXTKVT80Model7Channel;
        fill(channel);
        holder->insertChannel(channel);
        auto *copy = new COXTKVT80Model7Channel;
        copy->setObjectGuid(channel->objectGuid());
        fill(copy);
        created.append(copy);
        positions.append(channel->objectGuid());
    }
    QList<QUuid> removed;
    // The loop runs over its own copy of the positions because channels are taken out of the
    // holder on the way. When the table shrinks from 12 codes to 10, the channels at positions 10
    // and 11 are taken out and deleted here.
    const QMap<int, QUuid> oldPositions = holder->channelsPositions();
    for (auto it = oldPositions.cbegin(); it != oldPositions.cend(); ++it) {
        if ((it.key() < 0 || it.key() >= count) && holder->channel(it.value())) {
            delete holder->takeChannel(it.value());
            removed.append(it.value());
        }
    }
    // With the same set of channels the stored positions still hold, so neither they nor a
    // channels message are needed.
    if (removed.isEmpty() && created.isEmpty())
        return;
    QMap<int, QUuid> rebuilt;
    for (int i = 0; i < positions.size(); ++i)
        rebuilt.insert(i, positions.at(i));
    holder->setChannelsPositions(rebuilt);
    messages.append(createChannelsChangedMessage(device->objectGuid(), removed, positions, created));
}

void CKVT80Model7ResponceAnalyzer::analyzeChannelWords(COXTDevice *device, QList<COXTMessage *> &messages,
                                                       int taskType, const QByteArray &data)
{
    // Limits, alarms and points arrive in the same shape, one word per channel position, and the
    // task type decides which property is set. A position without a model 7 channel is skipped, so
    // these answers have an effect only once the channel table has been read.
    auto *state = objectCast<COXTKVT80DeviceState>(device->deviceState());
    COXTChannelHolder *holder = channelHolderOf(state);
    if (!holder || data.size() % 2 != 0)
        return;
    for (int i = 0; i < data.size() / 2; ++i) {
        auto *channel = objectCast<COXTKVT80Model7Channel>(channelAt(holder, i));
        if (!channel)
            continue;
        const int value = u16At(data, 2 * i);
        if (taskType == GetChannelsLimit && channel->limit() != value) {
            channel->setLimit(value);
            addChange(messages, channel->objectGuid(), COXTKVT80Model7Channel::ClassID, COXTKVT80Model7Channel::LimitPropertyId, value);
        } else if (taskType == GetChannelsAlarm && channel->alarm() != value) {
            channel->setAlarm(value);
            addChange(messages, channel->objectGuid(), COXTKVT80Model7Channel::ClassID, COXTKVT80Model7Channel::AlarmPropertyId, value);
        } else if (taskType == GetChannelsPoint && channel->point() != value) {
            channel->setPoint(qint16(value));
            addChange(messages, channel->objectGuid(), COXTKVT80BaseChannel::ClassID, COXTKVT80BaseChannel::PointPropertyId, value);
        }
    }
}

void CKVT80Model7ResponceAnalyzer::analyzeCurrentValues(COXTDevice *device, QList<COXTMessage *> &messages,
                                                        const QByteArray &data)
{
    auto *state = objectCast<COXTKVT80DeviceState>(device->deviceState());
    COXTChannelHolder *holder = channelHolderOf(state);
    if (!holder || data.size() % 2 != 0)
        return;
    for (int i = 0; i < data.size() / 2; ++i) {
        COXTBaseChannel *channel = channelAt(holder, i);
        if (!channel)
            continue;
        // The raw value 0x7FFF means that the channel has no value. The channel is then marked
        // undefined and its last number is left alone, so that number must not be used without
        // looking at the flag.
        const qint16 raw = qint16(u16At(data, 2 * i));
        const bool defined = raw != 0x7FFF;
        if (defined != channel->isDefinedValue()) {
            channel->setIsDefinedValue(defined);
            addChange(messages, channel->objectGuid(), COXTBaseChannel::ClassID, COXTBaseChannel::IsDefinedValuePropertyId, defined);
        }
        auto *model7 = objectCast<COXTKVT80Model7Channel>(channel);
        if (!defined || !model7)
            continue;
        // The point is the number of decimal places: raw 1234 with point 2 gives 12.34, and raw
        // -50 with point 1 gives -5.
        const double value = (1.0 / std::pow(10.0, model7->point())) * raw;
        // An exact comparison is enough here, since the same raw value and point give the same
        // double again.
        if (value == channel->value())
            continue;
        channel->setValue(value);
        addChange(messages, channel->objectGuid(), COXTBaseChannel::ClassID, COXTBaseChannel::ValuePropertyId, value);
    }
}

// ---- archive state and read plan ----

COXTKVT80Model7ArchiveState *CKVT80Model7ResponceAnalyzer::fullArchiveState(COXTDevice *device)
{
    // The state comes from the service-wide holder, not from the device, and this is what lets
    // plans and decode positions last from one answer to the next. The result is null when there
    // is no holder or the state is of another class.
    COXTArchiveStateHolder *holder = CServerSharedDataStorage::instance()->archiveStateHolder();
    if (!holder || !device)
        return nullptr;
    return objectCast<COXTKVT80Model7ArchiveState>(holder->archiveState(device->archiveStateGuid()));
}

void CKVT80Model7ResponceAnalyzer::addStateChange(QList<COXTMessage *> &messages,
                                                  COXTKVT80Model7ArchiveState *state, int classId, int propertyId,
                                                  const QVariant &value)
{
    addChange(messages, state->objectGuid(), classId, propertyId, value);
}

// The whole map is sent after a change, not just the sectors that were added or removed.
void CKVT80Model7ResponceAnalyzer::reportReadMap(QList<COXTMessage *> &messages, COXTKVT80Model7ArchiveState *state)
{
    addStateChange(messages, state, COXTKVT80BaseArchiveState::ClassID, COXTKVT80BaseArchiveState::ReadedSectorsMapPropertyId,
                   QVariant::fromValue(state->readedSectorsMap()));
}

void CKVT80Model7ResponceAnalyzer::markSectorRead(QList<COXTMessage *> &messages,
                                                  COXTKVT80Model7ArchiveState *state, quint32 sector)
{
    state->addReadedSector(sector);
    reportReadMap(messages, state);
}

// The archive index tells apart records that were stored under the same sector number in different
// passes. It rises when a new pass starts and when the ring goes round.
void CKVT80Model7ResponceAnalyzer::raiseArchiveIndex(QList<COXTMessage *> &messages,
                                                     COXTKVT80Model7ArchiveState *state)
{
    state->setCurrentArchiveIndex(state->currentArchiveIndex() + 1);
    addStateChange(messages, state, COXTKVT80BaseArchiveState::ClassID, COXTKVT80BaseArchiveState::CurrentArchiveIndexPropertyId,
                   state->currentArchiveIndex());
}

// Stored sectors are dropped together with the read map. If they stayed, decoding would go on from
// their old positions and old pass index, although the content of the sectors is new.
void CKVT80Model7ResponceAnalyzer::startNewPass(QList<COXTMessage *> &messages, COXTKVT80Model7ArchiveState *state)
{
    state->clearReadedSectors();
    state->clearArchiveSectors();
    reportReadMap(messages, state);
    raiseArchiveIndex(messages, state);
}

// Plans the newest sectors first: from the current one down to 0, then, if the pass covers the
// whole ring, from the last sector down to the one after the current. With 10 sectors and the
// current one at 3 the order is 3, 2, 1, 0, 9, 8, 7, 6, 5, 4. The counters are signed 64-bit so
// that the first loop can pass below 0 and end.
void CKVT80Model7ResponceAnalyzer::planReads(COXTKVT80Model7ArchiveState *state, bool ignoreReadMap)
{
    const int limit = maxArchiveReadBlocksInOneAnalize();
    auto consider = [&](quint32 sector) {
        // Requests already in the plan count towards the limit. Sectors left out stay unread in
        // the map, and a later plan can pick them up.
        if (state->sectorDataRequestsCount() >= limit)
            return false;
        if (ignoreReadMap || !state->isSectorReaded(sector))
            state->addSectorDataRequest(new SSectorDataRequest{sector, 0, state->sectorSize()});
        return true;
    };
    for (qint64 sector = state->currentSector(); sector >= 0; --sector) {
        if (!consider(quint32(sector)))
            return;
    }
    if (!state->wholeRingInPass())
        return;
    for (qint64 sector = qint64(state->sectorsCount()) - 1; sector > qint64(state->currentSector()); --sector) {
        if (!consider(quint32(sector)))
            return;
    }
}

// The requests are cut into groups, one follow-up kernel per group, with the arguments as a flat
// list of triples. Seven requests with three per group give kernels of 3, 3 and 1. While trends
// are watched, each sector gets a kernel of its own.
void CKVT80Model7ResponceAnalyzer::sendPlan(COXTDevice *device, COXTKVT80Model7ArchiveState *state)
{
    auto *deviceState = objectCast<COXTKVT80DeviceState>(device->deviceState());
    const bool single = deviceState && deviceState->trendsWatched();
    const int perGroup = qMax(1, int(maxGetSectorDataRequestInOneTask()));
    QList<QList<QVariant>> groups;
    QList<QVariant> group;
    int inGroup = 0;
    for (int i = 0; i < state->sectorDataRequestsCount(); ++i) {
        const SSectorDataRequest *request = state->sectorDataRequest(i);
        group << uint(request->sector) << uint(request->offset) << uint(request->length);
        if (++inGroup >= perGroup || single) {
            groups.append(group);
            group.clear();
            inGroup = 0;
        }
    }
    if (!group.isEmpty())
        groups.append(group);
    // The groups hold copies of the numbers, so the requests can go before the kernels are added.
    // Without this the next plan would start with requests that were already sent.
    state->clearSectorDataRequests();
    for (const QList<QVariant> &arguments : groups)
        addFollowUpKernel(ArchiveBlocksRead, arguments);
}

void CKVT80Model7ResponceAnalyzer::requestSectorRead(COXTKVT80Model7ArchiveState *state, quint32 sector)
{
    addFollowUpKernel(ArchiveSectorRead, {uint(sector), 0u, uint(state->sectorSize())});
}

// The ring closes here: the sector before 0 is the last one, and an unknown sector count gives 0.
// The CRC is taken from a sector before the current one, because the current one still changes as
// records are added.
quint32 CKVT80Model7ResponceAnalyzer::previousSector(const COXTKVT80Model7ArchiveState *state, quint32 sector)
{
    return sector == 0 ? (state->sectorsCount() ? state->sectorsCount() - 1 : 0) : sector - 1;
}

void CKVT80Model7ResponceAnalyzer::analyzeArchiveState(COXTDevice *device, QList<COXTMessage *> &messages,
                                                       const QByteArray &data)
{
    COXTKVT80Model7ArchiveState *state = fullArchiveState(device);
    if (!state || data.size() != ArchiveStateAnswerSize)
        return;
    const quint32 sectorSize = u16At(data, 2);
    const quint32 sectorsCount = u32At(data, 4);
    const quint32 currentSector = u32At(data, 8);
    const quint32 currentOffset = u16At(data, 12);
    const quint8 flags = quint8(data.at(47));
    // The old position has to be kept before the state is updated, since the comparison further
    // down decides from it which sectors were overwritten.
    const quint32 oldSector = state->currentSector();
    const int base = COXTKVT80BaseArchiveState::ClassID;
    const int own = COXTKVT80Model7ArchiveState::ClassID;
    if (state->sectorsCount() != sectorsCount) {
        state->setSectorsCount(sectorsCount);
        addStateChange(messages, state, base, COXTKVT80BaseArchiveState::SectorsCountPropertyId, sectorsCount);
    }
    if (state->sectorSize() != sectorSize) {
        state->setSectorSize(sectorSize);
        addStateChange(messages, state, base, COXTKVT80BaseArchiveState::SectorSizePropertyId, sectorSize);
    }
    if (state->flags() != flags) {
        state->setFlags(flags);
        addStateChange(messages, state, own, COXTKVT80Model7ArchiveState::FlagsPropertyId, uint(flags));
    }
    if (state->currentSector() != currentSector) {
        state->setCurrentSector(currentSector);
        addStateChange(messages, state, own, COXTKVT80Model7ArchiveState::CurrentSectorPropertyId, currentSector);
    }
    if (state->currentOffset() != currentOffset) {
        state->setCurrentOffset(currentOffset);
        addStateChange(messages, state, own, COXTKVT80Model7ArchiveState::CurrentOffsetPropertyId, currentOffset);
    }
    state->clearSectorDataRequests();
    // A first read ignores the read map and has no remembered CRC to check. The plan waits in the
    // state until the sector requested here has been read, and analyzeSector then sends it.
    if (state->firstRead()) {
        startNewPass(messages, state);
        planReads(state, true);
        state->setFirstRead(false);
        requestSectorRead(state, previousSector(state, currentSector));
    } else {
        // Going from sector 5 to 8 makes 6, 7 and 8 unread, as they now hold new records. Sector 5
        // needs no such step because a current sector is not marked as read when its block
        // arrives.
        if (currentSector > oldSector) {
            state->removeReadedSectors(oldSector + 1, currentSector);
            state->removeArchiveSectors(oldSector + 1, currentSector);
            reportReadMap(messages, state);
        } else if (currentSector < oldSector) {
            // Round the ring: what was written since lies after the old sector and from 0 on.
            if (sectorsCount > 0 && oldSector + 1 <= sectorsCount - 1) {
                // With 10 sectors, a move from 8 to 1 clears sector 9 here and sectors 0 and 1
                // below. The condition skips this part when the old sector was the last of the
                // ring.
                state->removeReadedSectors(oldSector + 1, sectorsCount - 1);
                state->removeArchiveSectors(oldSector + 1, sectorsCount - 1);
            }
            state->removeReadedSectors(0, currentSector);
            state->removeArchiveSectors(0, currentSector);
            reportReadMap(messages, state);
            raiseArchiveIndex(messages, state);
        }
        addFollowUpKernel(ArchiveCrcRead, {uint(state->crcSector()), 0u, uint(state->sectorSize())});
    }
    // Called with no data, the search notes no date and goes on from the dates it already has.
    if (!state->daysReloadList().isEmpty())
        analyzeReload(device, messages, 0, QByteArray());
}

void CKVT80Model7ResponceAnalyzer::analyzeCrcCheck(COXTDevice *device, QList<COXTMessage *> &messages,
                                                   const QByteArray &data)
{
    COXTKVT80Model7ArchiveState *state = fullArchiveState(device);
    if (!state)
        return;
    // The remembered sector should read back unchanged. A different CRC means its content was
    // replaced, so the read map can no longer be relied on and a new pass begins before the plan
    // is made.
    const bool same = crc32(data) == state->crc();
    if (!same)
        startNewPass(messages, state); // rewritten since the sector was remembered
    planReads(state, false);
    // If the remembered sector is still the one before the current, there is nothing newer to
    // remember and the plan goes out at once. Otherwise the newer sector is read first and the
    // plan follows from analyzeSector.
    if (same && state->crcSector() == previousSector(state, state->currentSector())) {
        sendPlan(device, state);
        return;
    }
    requestSectorRead(state, previousSector(state, state->currentSector()));
}

void CKVT80Model7ResponceAnalyzer::analyzeSector(COXTDevice *device, QList<COXTMessage *> &,
                                                 const CKernelResponce *responce)
{
    COXTKVT80Model7ArchiveState *state = fullArchiveState(device);
    if (!state || !objectCast<COXTKVT80DeviceState>(device->deviceState()))
        return;
    const quint32 sector = responce->task()->argumentAsUInt(0);
    const QByteArray data = responce->data();
    // An empty answer moves the request one sector further back. The plan stays in the state
    // meanwhile and is sent once a sector with data arrives.
    if (data.isEmpty()) {
        requestSectorRead(state, previousSector(state, sector));
        return;
    }
    // The CRC covers the bytes as received, before any decompression, because analyzeCrcCheck
    // compares it with another raw answer.
    state->setCrc(crc32(data));
    state->setCrcSector(sector);
    sendPlan(device, state);
}

// ---- sector decoding ----

void CKVT80Model7ResponceAnalyzer::analyzeBlock(COXTDevice *device, QList<COXTMessage *> &messages,
                                                const CKernelResponce *responce)
{
    COXTKVT80Model7ArchiveState *state = fullArchiveState(device);
    auto *deviceState = objectCast<COXTKVT80DeviceState>(device->deviceState());
    if (!state || !deviceState || !deviceState->serialNumber())
        return;
    const quint32 sector = responce->task()->argumentAsUInt(0);
    if (writeInterviewLogs())
        CLogger::instance()->writeFileLog(deviceState->brigadeCode(), "Get sector: " + QString::number(sector));
    const bool current = sector == state->currentSector();
    const QByteArray data = responce->data();
    const int format = storageFormat(state);
    // There is nothing to decode in an empty answer or an unknown format. The sector is still
    // marked as read, or later plans would ask for it again and again; the current sector stays
    // open for the records to come.
    if (data.isEmpty() || (format != CKVT80Model7ArchiveDecoder::PlainWithDeltas
                           && format != CKVT80Model7ArchiveDecoder::Compressed)) {
        if (!current)
            markSectorRead(messages, state, sector);
        return;
    }
    const bool good = decodeBlock(device, state, sector, data);
    if (current)
        return;
    // A format 1 sector counts as read even when its walk stopped early. Only a compressed sector
    // is tried again, through the failure counter.
    if (good || format == CKVT80Model7ArchiveDecoder::PlainWithDeltas) {
        forgetFailedReads(device->archiveStateGuid(), sector);
        markSectorRead(messages, state, sector);
        return;
    }
    sectorReadFailed(device, messages, state, sector);
}

bool CKVT80Model7ResponceAnalyzer::decodeBlock(COXTDevice *device, COXTKVT80Model7ArchiveState *state,
                                               quint32 sector, const QByteArray &data)
{
    const int format = storageFormat(state);
    QByteArray bytes = data;
    // Decompression comes before the stored sector is touched, so a failed attempt leaves its data
    // and decode positions as they were.
    if (format == CKVT80Model7ArchiveDecoder::Compressed
        && !CKVT80Model7ArchiveDecoder::decompressSector(data, bytes))
        return false;
    const quint32 passIndex = state->archiveIndexOfSector(sector);
    // The current sector is read repeatedly while it fills up. Its stored object keeps the
    // positions reached so far, and the walks go on from there, so records decoded earlier are not
    // decoded again. Replacing the object instead of its data would start over.
    COXTKVT80Model7ArchiveSector *stored = state->archiveSector(sector);
    if (!stored) {
        stored = new COXTKVT80Model7ArchiveSector;
        stored->setIndex(sector);
        stored->setArchiveIndex(passIndex);
        state->addArchiveSector(stored);
    }
    stored->setData(bytes);
    const SKVT80Model7HandOver how = handOver(device);
    // The pass index comes from the stored sector, not from the fresh lookup, so the records of
    // one sector stay in one pass over several reads.
    const quint32 pass = stored->archiveIndex();
    auto sink = [&](const QByteArray &record, quint16 offset) {
        CKVT80Model7ArchiveDecoder::decodeIntoPending(record, pass, sector, offset, how);
    };
    const bool clean = format == CKVT80Model7ArchiveDecoder::Compressed
                           ? CKVT80Model7ArchiveDecoder::walkFormat2Sector(*stored, sink)
                           : CKVT80Model7ArchiveDecoder::walkFormat1Sector(*stored, sink);
    // A sector that is no longer current gets no more records, so its bytes and positions are
    // released.
    if (sector != state->currentSector())
        state->removeArchiveSectors(sector, sector);
    return clean;
}

void CKVT80Model7ResponceAnalyzer::sectorReadFailed(COXTDevice *device, QList<COXTMessage *> &messages,
                                                    COXTKVT80Model7ArchiveState *state, quint32 sector)
{
    // Left unread, so that the next plan reads it again; given up after a few tries.
    if (countFailedRead(device->archiveStateGuid(), sector) < MaxFailedSectorReads)
        return;
    // The count is cleared along with giving up, so a later reload of this sector gets its full
    // number of tries again.
    forgetFailedReads(device->archiveStateGuid(), sector);
    CLogger::instance()->writeLog("Archive sector lost: " + QString::number(sector) + ". DeviceGuid: "
                                      + device->objectGuid().toString(),
                                  CLogger::Main);
    markSectorRead(messages, state, sector);
}

SKVT80Model7HandOver CKVT80Model7ResponceAnalyzer::handOver(COXTDevice *device) const
{
    // The export copy and the database log lines keep their defaults, which are on; the other
    // settings come from this analyzer.
    SKVT80Model7HandOver how;
    how.deviceGuid = device->objectGuid();
    auto *state = objectCast<COXTKVT80DeviceState>(device->deviceState());
    if (state && state->serialNumber())
        how.serialHex = state->serialNumber()->toHex();
    how.saveArchiveData = saveArchiveData();
    how.writeInterviewLogs = writeInterviewLogs();
    return how;
}

// ---- reload search ----

void CKVT80Model7ResponceAnalyzer::analyzeReload(COXTDevice *device, QList<COXTMessage *> &, quint32 probed,
                                                 const QByteArray &data)
{
    // The search keeps no position of its own. Each call starts again at the newest sectors and
    // uses the dates known so far; when it meets a sector without a date, it requests that sector
    // and returns. The answer brings the date and calls the method again, which then gets one step
    // further. One call handles the first entry of the list.
    COXTKVT80Model7ArchiveState *state = fullArchiveState(device);
    auto *deviceState = objectCast<COXTKVT80DeviceState>(device->deviceState());
    if (!state || !deviceState || !deviceState->serialNumber() || state->daysReloadList().isEmpty())
        return;
    if (!data.isEmpty())
        noteProbedSectorDate(state, probed, data);
    const TKVT80DatePair entry = state->daysReloadList().first();
    const QDate from = entry.first;
    const QDate to = entry.second;
    const quint32 current = state->currentSector();
    // Rounded down to a multiple of the step: current sector 300 gives 256. Later calls thereby
    // meet the same sectors again and find their dates known, even if the current sector has moved
    // on a little.
    const quint16 start = quint16(current - current % ReloadStep);
    // The copy must be taken after the new date was noted above, or the sector just read would be
    // requested again.
    const TKVT80ArchiveDatesMap dates = state->datesMap();
    auto known = [&](quint16 sector) { return dates.value(sector).isValid(); };
    auto probe = [&](quint16 sector) {
        addFollowUpKernel(ArchiveReload, {uint(sector), 0u, uint(state->sectorSize())});
    };
    auto stepBack = [&](quint16 &sector) { return stepBackInRing(state, sector, current); };
    // Halving steps from an end towards the newer sectors while their dates
    // stay inside; false when a sector has to be read first.
    quint16 b = ReloadStep;
    auto refine = [&](quint16 &end, auto inside) {
        // Suppose the end is 128, the current sector 300 and sector 150 the last one inside. The
        // steps try 192 and 160 (outside), 144 (inside), 152 (outside), 148 and 150 (inside) and
        // 151 (outside), which leaves the end at 150 and b at 1.
        b = ReloadStep;
        do {
            b /= 2;
            quint16 x = quint16(end + b);
            // Steps that would pass the current sector are halved until they fit. If not even a
            // step of 1 fits, b becomes 0, x is the end itself and the loop finishes.
            while (x > current && b != 0) {
                b /= 2;
                x = quint16(end + b);
            }
            if (!known(x)) {
                probe(x);
                return false;
            }
            if (inside(dates.value(x)))
                end = x;
        } while (b > 1);
        return true;
    };
    // Lower end: a sector whose first record is older than the first date.
    quint16 lo = start;
    if (!known(lo))
        return probe(lo);
    // A sector that begins on the first day is not early enough, since records of that day may
    // already stand at the end of the sector before it. The search therefore goes back until a
    // first record is older than that day.
    while (dates.value(lo) >= from) {
        if (!stepBack(lo))
            return;
        if (!known(lo))
            return probe(lo);
    }
    if (!refine(lo, [&](const QDate &date) { return date < from; }))
        return;
    // Upper end.
    quint16 hi = start;
    // Here the end may begin on the last day itself, so the step back continues only while the
    // first record is later than that day.
    while (dates.value(hi) > to) {
        if (!stepBack(hi))
            return;
        if (!known(hi))
            return probe(hi);
    }
    if (!refine(hi, [&](const QDate &date) { return date <= to; }))
        return;
    // After full halving b is 1 and the last sector is hi. When hi has reached the current sector,
    // b is 0 and the range ends one sector earlier; with hi at 300 it ends at 299. The maximum
    // below keeps at least the sector lo in the range.
    const quint32 last = quint32(hi) + b - 1;
    // Nothing is read here. The sectors are just marked unread, and the plan made after the next
    // CRC check picks them up.
    state->removeReadedSectors(lo, qMax<quint32>(lo, last));
    dropFirstReloadEntry(state);
    const QString range = QString::number(lo) + "-" + QString::number(last);
    CLogger::instance()->writeLog("Reload archive. Sectors:" + range + ". DeviceGuid: " + device->objectGuid().toString(),
                                  CLogger::Main);
    if (writeInterviewLogs())
        CLogger::instance()->writeFileLog(deviceState->brigadeCode(), "Reload archive. Sectors:" + range);
}

} // namespace OXTCore
