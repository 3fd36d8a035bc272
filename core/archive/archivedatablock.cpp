/*
 * Writes and reads the bytes of the archive block types, describes their fields in class records
 * and supplies the memory they live in. Writing goes from writeToStream or writeToStreamRemapped
 * through writeHeader to the virtual writeBody of the concrete type; reading has no virtual step,
 * so a caller picks the type first and then calls its readBody with the header already consumed.
 * Types 1 and 3 share the code and value halves through COXTKVT80CodedArchiveDataBlock. Memory
 * comes from the thread's innermost open CArchiveBlockRuns or else from the heap, and a prefix
 * before each block tells operator delete which it was.
 */
#include "archivedatablock.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <new>

#include "model/properties.h"

namespace OXTCore {

// {"channelId": id, "value": raw, "mode": mode}; a missing number reads as 0.
template <>
struct SJsonCodec<SKVT80Model7ChannelValue>
{
    static QJsonValue write(SJsonWriteContext &, const SKVT80Model7ChannelValue &v)
    {
        return QJsonObject{{QStringLiteral("channelId"), int(v.channelId)},
                           {QStringLiteral("value"), int(v.raw)},
                           {QStringLiteral("mode"), int(v.mode)}};
    }
    // Keys go out in alphabetical order (channelId, mode, value), the order in which QJsonObject
    // keeps the ones made by write(). The number in each append is the literal's byte count, for
    // example 13 for the opening brace, "channelId" in quotes and the colon, so it must change
    // together with the text.
    static void text(SJsonWriteContext &, const SKVT80Model7ChannelValue &v, QByteArray &out)
    {
        out.append("{\"channelId\":", 13);
        appendJsonInteger(out, int(v.channelId));
        out.append(",\"mode\":", 8);
        appendJsonInteger(out, int(v.mode));
        out.append(",\"value\":", 9);
        appendJsonInteger(out, int(v.raw));
        out.append('}');
    }
    // Never fails: a value that is not an object gives an empty one and so an all-zero record. The
    // casts keep the low bits, so a channelId of 65537 is stored as 1.
    static bool read(SJsonReadContext &, const QJsonValue &j, SKVT80Model7ChannelValue &v, EOwnership)
    {
        const QJsonObject o = j.toObject();
        v.channelId = quint16(o.value(QLatin1String("channelId")).toInt());
        v.raw = quint16(o.value(QLatin1String("value")).toInt());
        v.mode = quint8(o.value(QLatin1String("mode")).toInt());
        return true;
    }
};

// {"channelId": id, "value": packed}.
template <>
struct SJsonCodec<SKVT80Model14ChannelValue>
{
    static QJsonValue write(SJsonWriteContext &, const SKVT80Model14ChannelValue &v)
    {
        return QJsonObject{{QStringLiteral("channelId"), int(v.channelId)},
                           {QStringLiteral("value"), int(v.packed)}};
    }
    static void text(SJsonWriteContext &, const SKVT80Model14ChannelValue &v, QByteArray &out)
    {
        out.append("{\"channelId\":", 13);
        appendJsonInteger(out, int(v.channelId));
        out.append(",\"value\":", 9);
        appendJsonInteger(out, int(v.packed));
        out.append('}');
    }
    static bool read(SJsonReadContext &, const QJsonValue &j, SKVT80Model14ChannelValue &v, EOwnership)
    {
        const QJsonObject o = j.toObject();
        v.channelId = quint16(o.value(QLatin1String("channelId")).toInt());
        v.packed = qint32(o.value(QLatin1String("value")).toDouble());
        return true;
    }
};

namespace {

// The largest counts that the uint16 before the values and the uint8 before the parameters can
// hold.
constexpr int kMaxValueRecords = 0xFFFF;
constexpr int kMaxParameters = 0xFF;

// The raw run equals the little-endian field form only on a little-endian host.
bool rawRunUsable(const QDataStream &stream)
{
    return stream.byteOrder() == QDataStream::LittleEndian && Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
}

// An id that the map lacks keeps its number: with the single entry 5 -> 9, id 5 is written as 9
// and id 7 as 7.
quint16 mappedId(const TKVT80ChannelMap &map, quint16 id)
{
    auto it = map.constFind(id);
    return it == map.constEnd() ? id : it.value();
}

// The field order must stay that of the packed struct, as writeValues may send the same records as
// raw memory instead. The id comes separately so that renumbering leaves the record itself
// unchanged.
void writeValue(QDataStream &out, const SKVT80Model7ChannelValue &v, quint16 id)
{
    out << id << v.raw << v.mode;
}

void writeValue(QDataStream &out, const SKVT80Model14ChannelValue &v, quint16 id)
{
    out << id << v.packed;
}

// The values are packed structs: their fields are read into locals, as a
// reference to a packed member may be misaligned.
bool readValue(QDataStream &in, SKVT80Model7ChannelValue &v)
{
    quint16 channelId = 0;
    quint16 raw = 0;
    quint8 mode = 0;
    in >> channelId >> raw >> mode;
    v.channelId = channelId;
    v.raw = raw;
    v.mode = mode;
    // One test after the three reads is enough, because a failed status stays set until it is
    // reset. The record has been assigned by then, so after false its content must not be used.
    return in.status() == QDataStream::Ok;
}

bool readValue(QDataStream &in, SKVT80Model14ChannelValue &v)
{
    quint16 channelId = 0;
    qint32 packed = 0;
    in >> channelId >> packed;
    v.channelId = channelId;
    v.packed = packed;
    return in.status() == QDataStream::Ok;
}

// The uint16 count, then the records: one raw run where the stream allows and
// no id is renumbered, else record by record with the mapped ids.
template <class V>
void writeValues(QDataStream &out, const QVector<V> &values, const TKVT80ChannelMap *map)
{
    // Records past 65535 are not written, and the count is cut with them, so it agrees with what
    // follows it.
    const int count = qMin(values.size(), kMaxValueRecords);
    out << quint16(count);
    if (rawRunUsable(out) && (!map || map->isEmpty())) {
        // The structs have no padding, so three model 7 values are 15 bytes here, the same 15 that
        // writeValue would produce one field at a time.
        out.writeRawData(reinterpret_cast<const char *>(values.constData()), count * int(sizeof(V)));
        return;
    }
    for (int i = 0; i < count; ++i) {
        const V &v = values.at(i);
        writeValue(out, v, map ? mappedId(*map, v.channelId) : v.channelId);
    }
}

template <class V>
bool readValues(QDataStream &in, QVector<V> &values)
{
    quint16 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok)
        return false;
    // The count is a uint16, so even a damaged one asks for at most 65535 records. After a failed
    // read the vector keeps this size, partly or wholly unfilled.
    values.resize(count);
    if (rawRunUsable(in)) {
        const int bytes = int(count) * int(sizeof(V));
        // The length is tested first, so a stream that is too short fails before any value byte is
        // consumed.
        if (in.device()->bytesAvailable() < bytes
            || in.readRawData(reinterpret_cast<char *>(values.data()), bytes) != bytes) {
            // The length test alone leaves the status Ok, so it is set here for callers that look
            // at the stream and not at the result.
            in.setStatus(QDataStream::ReadCorruptData);
            return false;
        }
        return true;
    }
    for (V &v : values) {
        if (!readValue(in, v))
            return false;
    }
    return true;
}

} // namespace

// ------------------------------------------------------------ codes

int SKVT80BlockCodes::totalLength() const
{
    // Counts the bytes of the codes alone, without the length that write() puts before each.
    return brigade.size() + work.size() + field.size() + cluster.size() + well.size();
}

void SKVT80BlockCodes::write(QDataStream &out) const
{
    writeLengthPrefixedBytes(out, brigade);
    writeLengthPrefixedBytes(out, work);
    writeLengthPrefixedBytes(out, field);
    writeLengthPrefixedBytes(out, cluster);
    writeLengthPrefixedBytes(out, well);
}

bool SKVT80BlockCodes::read(QDataStream &in)
{
    // The order must be the one in write(), as nothing on the stream names a code. Codes read
    // before a failure stay assigned.
    for (QByteArray *code : {&brigade, &work, &field, &cluster, &well}) {
        *code = readLengthPrefixedBytes(in);
        if (in.status() != QDataStream::Ok)
            return false;
    }
    return true;
}

// ------------------------------------------------------------ base block

int COXTKVT80BaseArchiveDataBlock::serializedSize() const
{
    // The base type has an empty body, so the header is all: 8 bytes of index, 1 of type and 4 of
    // time make 13.
    return HeaderSize;
}

SKVT80ArchiveDataBlockKey COXTKVT80BaseArchiveDataBlock::key() const
{
    return SKVT80ArchiveDataBlockKey::fromIndex(m_index, timeOfDayMs(), m_type);
}

void COXTKVT80BaseArchiveDataBlock::writeHeader(QDataStream &out, quint64 index) const
{
    // The index is a parameter so that the remapped form can write a moved one while m_index stays
    // as it is. The type is cut to one byte.
    out << index << quint8(m_type & 0xFF) << m_time;
}

void COXTKVT80BaseArchiveDataBlock::writeBody(QDataStream &, const TKVT80ChannelMap *) const
{
}

void COXTKVT80BaseArchiveDataBlock::writeToStream(QDataStream &out) const
{
    writeHeader(out, m_index);
    writeBody(out, nullptr);
}

void COXTKVT80BaseArchiveDataBlock::writeToStreamRemapped(QDataStream &out, const TKVT80ChannelMap &channelMap,
                                                          quint64 indexOffset) const
{
    // Unsigned addition wraps modulo 2^64, so a large offset can also move an index down; the day
    // merge relies on this.
    writeHeader(out, m_index + indexOffset);
    writeBody(out, &channelMap);
}

// ------------------------------------------------------------ type 4

COXTKVT80Model14ArchiveEventDataBlock::COXTKVT80Model14ArchiveEventDataBlock()
{
    m_type = Model14EventBlock;
}

int COXTKVT80Model14ArchiveEventDataBlock::serializedSize() const
{
    // Two parameters give 13 + 4 + 2 * 4 = 25. The count byte that writeBody puts before the
    // parameters is not in the sum.
    return HeaderSize + EventSize + ParameterSize * m_parameters.size();
}

// The body holds no channel ids, so the map goes unused and both written forms differ in the
// header's index at most.
void COXTKVT80Model14ArchiveEventDataBlock::writeBody(QDataStream &out, const TKVT80ChannelMap *) const
{
    const int count = qMin(m_parameters.size(), kMaxParameters);
    out << quint32(m_event) << quint8(count);
    for (int i = 0; i < count; ++i)
        out << m_parameters.at(i);
}

// Has no result of its own: a caller learns of short input from the stream's status. The loop
// stops at the first failed read, so a large count on a truncated stream does not run on.
void COXTKVT80Model14ArchiveEventDataBlock::readBody(QDataStream &in)
{
    quint32 event = 0;
    quint8 count = 0;
    in >> event >> count;
    m_event = qint32(event);
    m_parameters.clear();
    for (int i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        quint32 parameter = 0;
        in >> parameter;
        m_parameters.append(parameter);
    }
}

// ------------------------------------------------------------ types 1 and 3

template <class Value>
void COXTKVT80CodedArchiveDataBlock<Value>::setCodes(const SKVT80BlockCodes &codes)
{
    m_brigadeCode = codes.brigade;
    m_workCode = codes.work;
    m_fieldCode = codes.field;
    m_clusterCode = codes.cluster;
    m_wellCode = codes.well;
}

template <class Value>
void COXTKVT80CodedArchiveDataBlock<Value>::writeCodesAndValues(QDataStream &out,
                                                                const TKVT80ChannelMap *channelMap) const
{
    // Codes first, then values; readCodesAndValues depends on this order.
    codes().write(out);
    writeValues(out, m_values, channelMap);
}

template <class Value>
bool COXTKVT80CodedArchiveDataBlock<Value>::readCodesAndValues(QDataStream &in)
{
    // Read into a local first, so that a failure among the codes leaves those of the block as they
    // were. A failure among the values comes after the codes have been replaced.
    SKVT80BlockCodes read;
    if (!read.read(in))
        return false;
    setCodes(read);
    return readValues(in, m_values);
}

// The template has no class record of its own, so each concrete block calls this to put the shared
// fields into its own record. Ids up to 60 are taken here; a subclass goes on after them, as
// Events does with 64.
template <class Value>
void COXTKVT80CodedArchiveDataBlock<Value>::addCodedProperties(SClassInfo *info)
{
    using B = COXTKVT80CodedArchiveDataBlock<Value>;
    addProperty(info, "BrigadeCode", 40, &B::m_brigadeCode, EChange::No);
    addProperty(info, "WorkCode", 44, &B::m_workCode, EChange::No);
    addProperty(info, "FieldCode", 48, &B::m_fieldCode, EChange::No);
    addProperty(info, "ClusterCode", 52, &B::m_clusterCode, EChange::No);
    addProperty(info, "WellCode", 56, &B::m_wellCode, EChange::No);
    addProperty(info, "ArchiveDataChannelsValues2", 60, &B::m_values, EChange::No);
}

// The template's member bodies live in this source file and the header declares both instances
// extern, so another Value type needs a line here and one there.
template class COXTKVT80CodedArchiveDataBlock<SKVT80Model14ChannelValue>;
template class COXTKVT80CodedArchiveDataBlock<SKVT80Model7ChannelValue>;

// ------------------------------------------------------------ type 3

COXTKVT80Model14ArchiveParametersDataBlock::COXTKVT80Model14ArchiveParametersDataBlock()
{
    m_type = Model14ParametersBlock;
}

int COXTKVT80Model14ArchiveParametersDataBlock::serializedSize() const
{
    // With codes of 10 bytes in all and two values this is 13 + 10 + 2 * 6 = 35.
    return codedSize();
}

void COXTKVT80Model14ArchiveParametersDataBlock::writeBody(QDataStream &out,
                                                           const TKVT80ChannelMap *channelMap) const
{
    writeCodesAndValues(out, channelMap);
}

bool COXTKVT80Model14ArchiveParametersDataBlock::readBody(QDataStream &in)
{
    return readCodesAndValues(in);
}

// ------------------------------------------------------------ type 1

COXTKVT80Model7ArchiveCommonDataBlock::COXTKVT80Model7ArchiveCommonDataBlock()
{
    m_type = Model7CommonBlock;
}

int COXTKVT80Model7ArchiveCommonDataBlock::serializedSize() const
{
    return codedSize() + EventsSize;
}

void COXTKVT80Model7ArchiveCommonDataBlock::writeBody(QDataStream &out, const TKVT80ChannelMap *channelMap) const
{
    // The event count stands before the codes, unlike in type 3, which starts with the codes at
    // once.
    out << quint32(m_events);
    writeCodesAndValues(out, channelMap);
}

bool COXTKVT80Model7ArchiveCommonDataBlock::readBody(QDataStream &in)
{
    quint32 events = 0;
    in >> events;
    // Leaves before m_events is touched, so a stream that ends here keeps the block's old count.
    if (in.status() != QDataStream::Ok)
        return false;
    m_events = qint32(events);
    return readCodesAndValues(in);
}

// ------------------------------------------------------------ type 2

COXTKVT80Model7ArchiveEventsDataBlock::COXTKVT80Model7ArchiveEventsDataBlock()
{
    m_type = Model7EventsBlock;
}

int COXTKVT80Model7ArchiveEventsDataBlock::serializedSize() const
{
    return HeaderSize + EventFieldsSize + m_brigadeCode.size();
}

void COXTKVT80Model7ArchiveEventsDataBlock::writeBody(QDataStream &out, const TKVT80ChannelMap *) const
{
    // 2 + 2 + 4 + 2 bytes, the 10 of EventFieldsSize; the brigade code follows with its length.
    out << m_event << m_tag1 << quint32(m_tag2) << m_tag3;
    writeLengthPrefixedBytes(out, m_brigadeCode);
}

void COXTKVT80Model7ArchiveEventsDataBlock::readBody(QDataStream &in)
{
    quint32 tag2 = 0;
    in >> m_event >> m_tag1 >> tag2 >> m_tag3;
    m_tag2 = qint32(tag2);
    // Neither this nor the field reads report a result, so the caller has to test the stream's
    // status.
    readLengthPrefixedBytesInto(in, m_brigadeCode);
}

// ------------------------------------------------------------ class records

void COXTKVT80BaseArchiveDataBlock::createClassInfo()
{
    using B = COXTKVT80BaseArchiveDataBlock;
    SClassInfo *info = newClassInfo<B>("COXTKVT80BaseArchiveDataBlock");
    // The base ids end at 36 and the derived blocks start at 40, so an inherited field and an own
    // one never share an id.
    addProperty(info, "Index", 24, &B::m_index, EChange::No);
    addProperty(info, "Type", 32, &B::m_type, EChange::No);
    addProperty(info, "Time", 36, &B::m_time, EChange::No);
    registerClassInfo(info);
}

void COXTKVT80Model14ArchiveEventDataBlock::createClassInfo()
{
    using B = COXTKVT80Model14ArchiveEventDataBlock;
    SClassInfo *info = newClassInfo<B>("COXTKVT80Model14ArchiveEventDataBlock");
    addProperty(info, "Event", 40, &B::m_event, EChange::No);
    addProperty(info, "Parameters", 44, &B::m_parameters, EChange::No);
    registerClassInfo(info);
}

void COXTKVT80Model14ArchiveParametersDataBlock::createClassInfo()
{
    using B = COXTKVT80Model14ArchiveParametersDataBlock;
    SClassInfo *info = newClassInfo<B>("COXTKVT80Model14ArchiveParametersDataBlock");
    addCodedProperties(info);
    registerClassInfo(info);
}

void COXTKVT80Model7ArchiveCommonDataBlock::createClassInfo()
{
    using B = COXTKVT80Model7ArchiveCommonDataBlock;
    SClassInfo *info = newClassInfo<B>("COXTKVT80Model7ArchiveCommonDataBlock");
    addCodedProperties(info);
    addProperty(info, "Events", 64, &B::m_events, EChange::No);
    registerClassInfo(info);
}

void COXTKVT80Model7ArchiveEventsDataBlock::createClassInfo()
{
    using B = COXTKVT80Model7ArchiveEventsDataBlock;
    SClassInfo *info = newClassInfo<B>("COXTKVT80Model7ArchiveEventsDataBlock");
    addProperty(info, "Event", 40, &B::m_event, EChange::No);
    addProperty(info, "Tag1", 42, &B::m_tag1, EChange::No);
    addProperty(info, "Tag2", 44, &B::m_tag2, EChange::No);
    addProperty(info, "Tag3", 48, &B::m_tag3, EChange::No);
    addProperty(info, "BrigadeCode", 52, &B::m_brigadeCode, EChange::No);
    registerClassInfo(info);
}

// ------------------------------------------------------------ block runs

// Every block's memory starts with the run it came from (null for a block of
// its own), in room that keeps the block as aligned as the heap's.
struct CArchiveBlockRuns::SRun
{
    // One for each block made in the run and not yet deleted, and one for
    // the CArchiveBlockRuns while it still makes blocks in it.
    std::atomic<int> references{1};
};

namespace {

// Holds the run pointer in front of a block. Its width, not the pointer's, sets the block's
// address, so it must stay a multiple of the alignment that the heap gives.
constexpr size_t kBlockPrefix = alignof(std::max_align_t) > sizeof(void *) ? alignof(std::max_align_t) : 16;
// A slot holds any block type this file defines.
constexpr size_t kBlockSlot = (std::max({sizeof(COXTKVT80BaseArchiveDataBlock),
                                         sizeof(COXTKVT80Model14ArchiveEventDataBlock),
                                         sizeof(COXTKVT80Model14ArchiveParametersDataBlock),
                                         sizeof(COXTKVT80Model7ArchiveCommonDataBlock),
                                         sizeof(COXTKVT80Model7ArchiveEventsDataBlock)})
                               + kBlockPrefix + kBlockPrefix - 1)
                              / kBlockPrefix * kBlockPrefix;
// Rounded up so that the first slot is aligned like the rest: with a prefix of 16, a 4-byte SRun
// takes (4 + 15) / 16 * 16 = 16 bytes.
constexpr size_t kRunHeader = (sizeof(CArchiveBlockRuns::SRun) + kBlockPrefix - 1) / kBlockPrefix * kBlockPrefix;

// One chain of open runs per thread, so take() needs no lock for m_run and m_next.
thread_local CArchiveBlockRuns *t_blockRuns = nullptr;

// Expects the start of the slot or heap piece, which is kBlockPrefix bytes before the address that
// the block's user sees.
CArchiveBlockRuns::SRun *&runOf(char *memory)
{
    return *reinterpret_cast<CArchiveBlockRuns::SRun **>(memory);
}

// Accepts null. The acquire-release order makes what other threads did to their blocks visible
// before the last one frees the memory. The destructor is called by hand because the run was made
// by placement new.
void release(CArchiveBlockRuns::SRun *run)
{
    if (run && run->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        run->~SRun();
        ::operator delete(static_cast<void *>(run));
    }
}

} // namespace

CArchiveBlockRuns::CArchiveBlockRuns() : m_outer(t_blockRuns)
{
    t_blockRuns = this;
}

CArchiveBlockRuns::~CArchiveBlockRuns()
{
    // Puts the outer object back, so these objects must end in the reverse order of their making
    // and on the thread that made them.
    t_blockRuns = m_outer;
    // Gives up this object's own reference only; blocks still alive keep the run's memory until
    // the last of them is deleted.
    release(m_run);
}

void *CArchiveBlockRuns::take(size_t size)
{
    // Null sends operator new to the heap, as for a subclass too large for a slot.
    if (size + kBlockPrefix > kBlockSlot)
        return nullptr;
    // m_next starts at RunSlots, so the very first call comes in here too, with m_run still null.
    if (m_next == RunSlots) {
        // Allocated before the old run is released, so if this throws, m_run and m_next are still
        // consistent.
        void *memory = ::operator new(kRunHeader + RunSlots * kBlockSlot);
        release(m_run);
        m_run = new (memory) SRun;
        m_next = 0;
    }
    char *slot = reinterpret_cast<char *>(m_run) + kRunHeader + size_t(m_next++) * kBlockSlot;
    // Relaxed is enough for counting up: the reference this object holds keeps the run alive
    // meanwhile. A slot is handed out once and not used again after its block is deleted.
    m_run->references.fetch_add(1, std::memory_order_relaxed);
    runOf(slot) = m_run;
    return slot + kBlockPrefix;
}

void *COXTKVT80BaseArchiveDataBlock::operator new(size_t size)
{
    if (t_blockRuns) {
        if (void *block = t_blockRuns->take(size))
            return block;
    }
    char *memory = static_cast<char *>(::operator new(size + kBlockPrefix));
    // Null marks memory of its own for operator delete; without it the delete would read an
    // undefined pointer.
    runOf(memory) = nullptr;
    return memory + kBlockPrefix;
}

// Decides by the prefix alone and never looks at t_blockRuns, so a block may be deleted on another
// thread or after its CArchiveBlockRuns has ended.
void COXTKVT80BaseArchiveDataBlock::operator delete(void *block)
{
    if (!block)
        return;
    char *memory = static_cast<char *>(block) - kBlockPrefix;
    CArchiveBlockRuns::SRun *run = runOf(memory);
    if (run)
        release(run);
    else
        ::operator delete(static_cast<void *>(memory));
}

OXT_REGISTER_CLASS(COXTKVT80BaseArchiveDataBlock)
OXT_REGISTER_CLASS(COXTKVT80Model14ArchiveEventDataBlock)
OXT_REGISTER_CLASS(COXTKVT80Model14ArchiveParametersDataBlock)
OXT_REGISTER_CLASS(COXTKVT80Model7ArchiveCommonDataBlock)
OXT_REGISTER_CLASS(COXTKVT80Model7ArchiveEventsDataBlock)

} // namespace OXTCore

namespace OXTCoreInternal {

using namespace OXTCore;

// This class and the next derive from COXTObject directly, so their ids start at 24, as those of
// the base block do.
void COXTKVT80Model7ArchiveDataChannelValue::createClassInfo()
{
    using V = COXTKVT80Model7ArchiveDataChannelValue;
    SClassInfo *info = newClassInfo<V>("COXTKVT80Model7ArchiveDataChannelValue");
    addProperty(info, "ChannelId", 24, &V::m_channelId, EChange::No);
    addProperty(info, "Value", 28, &V::m_value, EChange::No);
    addProperty(info, "Mode", 32, &V::m_mode, EChange::No);
    registerClassInfo(info);
}

void COXTKVT80Model14ArchiveDataChannelValue::createClassInfo()
{
    using V = COXTKVT80Model14ArchiveDataChannelValue;
    SClassInfo *info = newClassInfo<V>("COXTKVT80Model14ArchiveDataChannelValue");
    addProperty(info, "ChannelId", 24, &V::m_channelId, EChange::No);
    addProperty(info, "Value", 28, &V::m_value, EChange::No);
    registerClassInfo(info);
}

OXT_REGISTER_CLASS(COXTKVT80Model7ArchiveDataChannelValue)
OXT_REGISTER_CLASS(COXTKVT80Model14ArchiveDataChannelValue)

} // namespace OXTCoreInternal
