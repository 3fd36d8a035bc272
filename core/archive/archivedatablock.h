#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QList>
#include <QMap>
#include <QTime>
#include <QVector>

#include "model/corefunctions.h"
#include "model/object.h"

namespace OXTCore {

// Channel id -> id written in its place (the day merge's renumbering).
using TKVT80ChannelMap = QMap<quint16, quint16>;

// 1 / 10^decimals for the decimals a channel value carries: readings are
// scaled by it, inline, as charts scale every reading.
constexpr double kKVT80DecimalScales[8] = {1.0, 1.0 / 1e1, 1.0 / 1e2, 1.0 / 1e3,
                                           1.0 / 1e4, 1.0 / 1e5, 1.0 / 1e6, 1.0 / 1e7};

#pragma pack(push, 1)
// One model 7 channel value: 5 bytes on the stream, one after another.
struct SKVT80Model7ChannelValue
{
    quint16 channelId = 0;
    quint16 raw = 0;
    quint8 mode = 0;   // bits 0-1: decimals; bit 5: raw is signed

    bool isValid() const { return raw != 0x7FFF && raw != 0xFFFF; }
    int precision() const { return mode & 3; }
    double value() const
    {
        const double number = (mode & 0x20) ? double(qint16(raw)) : double(raw);
        return number * kKVT80DecimalScales[precision()];
    }
};

// One model 14 channel value: 6 bytes on the stream.
struct SKVT80Model14ChannelValue
{
    quint16 channelId = 0;
    qint32 packed = 0;   // bits 0-2: decimals; bit 3: a flag; bits 4-31: signed value

    bool isValid() const { return packed != 0x7FFFFFFF; }
    int precision() const { return packed & 7; }
    bool isFlagSet() const { return (packed & 8) != 0; }
    double value() const { return double(packed >> 4) * kKVT80DecimalScales[precision()]; }
};
#pragma pack(pop)

static_assert(sizeof(SKVT80Model7ChannelValue) == 5, "model 7 values are packed in 5 bytes");
static_assert(sizeof(SKVT80Model14ChannelValue) == 6, "model 14 values are packed in 6 bytes");

// Header fields common to every block: Index, Type, Time (13 bytes).
//
// Blocks made with new while a CArchiveBlockRuns is open on the thread come
// from runs of slots allocated together; any other comes alone from the
// heap. Each is deleted as any object, from any thread: a run's memory goes
// back once every block made in it is deleted.
class COXTKVT80BaseArchiveDataBlock : public COXTObject
{
    OXT_OBJECT(COXTKVT80BaseArchiveDataBlock, 78, 1)

public:
    static void *operator new(size_t size);
    static void operator delete(void *block);

    enum EBlockType {
        BaseBlock = 0,
        Model7CommonBlock = 1,
        Model7EventsBlock = 2,
        Model14ParametersBlock = 3,
        Model14EventBlock = 4,
    };
    static constexpr int HeaderSize = 13;

    virtual int serializedSize() const;
    // The header, then the body of the block's type. The remapped form moves
    // the Index by indexOffset and writes channel ids through the map.
    void writeToStream(QDataStream &out) const;
    void writeToStreamRemapped(QDataStream &out, const TKVT80ChannelMap &channelMap, quint64 indexOffset) const;

    quint64 index() const { return m_index; }
    void setIndex(quint64 index) { m_index = index; }
    qint32 type() const { return m_type; }
    QTime time() const { return m_time; }
    void setTime(const QTime &time) { m_time = time; }
    // Milliseconds since midnight; 0 for a null time.
    int timeOfDayMs() const { return m_time.isValid() ? m_time.msecsSinceStartOfDay() : 0; }
    SKVT80ArchiveDataBlockKey key() const;

protected:
    void writeHeader(QDataStream &out, quint64 index) const;
    // What follows the header; channelMap is null for the plain form.
    virtual void writeBody(QDataStream &out, const TKVT80ChannelMap *channelMap) const;

    quint64 m_index = 0;
    qint32 m_type = BaseBlock;
    QTime m_time;
};

// While one is alive, the blocks its thread makes come from runs of slots
// allocated together instead of one heap block each: for a decoder making a
// stored day's blocks one after another. Runs may nest; the innermost serves.
class CArchiveBlockRuns
{
public:
    CArchiveBlockRuns();
    ~CArchiveBlockRuns();
    CArchiveBlockRuns(const CArchiveBlockRuns &) = delete;
    CArchiveBlockRuns &operator=(const CArchiveBlockRuns &) = delete;

    // Blocks made in one run, at most.
    static constexpr int RunSlots = 512;
    // One run's shared count (its memory's own business).
    struct SRun;

private:
    friend class COXTKVT80BaseArchiveDataBlock;
    void *take(size_t size);

    SRun *m_run = nullptr;
    int m_next = RunSlots;
    CArchiveBlockRuns *m_outer = nullptr;
};

// The five production codes that types 1 and 3 carry.
struct SKVT80BlockCodes
{
    QByteArray brigade;
    QByteArray work;
    QByteArray field;
    QByteArray cluster;
    QByteArray well;

    int totalLength() const;
    void write(QDataStream &out) const;
    // False (status set by the helper) as soon as one code arrives short.
    bool read(QDataStream &in);
};

class COXTKVT80Model14ArchiveEventDataBlock : public COXTKVT80BaseArchiveDataBlock
{
    OXT_OBJECT(COXTKVT80Model14ArchiveEventDataBlock, 79, 78)

public:
    // Bytes of the event code and of one parameter on the stream.
    static constexpr int EventSize = 4;
    static constexpr int ParameterSize = 4;

    COXTKVT80Model14ArchiveEventDataBlock();

    int serializedSize() const override;

    qint32 event() const { return m_event; }
    void setEvent(qint32 event) { m_event = event; }
    QList<quint32> parameters() const { return m_parameters; }
    void setParameters(const QList<quint32> &parameters) { m_parameters = parameters; }

    void readBody(QDataStream &in);

private:
    void writeBody(QDataStream &out, const TKVT80ChannelMap *channelMap) const override;

    qint32 m_event = 0;
    QList<quint32> m_parameters;
};

// The blocks that carry the five production codes and channel values (types
// 1 and 3); Value is the channel value record of the model.
template <class Value>
class COXTKVT80CodedArchiveDataBlock : public COXTKVT80BaseArchiveDataBlock
{
public:
    // Bytes of one channel value on the stream.
    static constexpr int ValueSize = int(sizeof(Value));

    SKVT80BlockCodes codes() const { return {m_brigadeCode, m_workCode, m_fieldCode, m_clusterCode, m_wellCode}; }
    void setCodes(const SKVT80BlockCodes &codes);
    QVector<Value> values() const { return m_values; }
    void setValues(const QVector<Value> &values) { m_values = values; }
    QVector<Value> &valuesRef() { return m_values; }

protected:
    // The header, the codes' bytes and the values.
    int codedSize() const
    {
        return HeaderSize + m_brigadeCode.size() + m_workCode.size() + m_fieldCode.size() + m_clusterCode.size()
               + m_wellCode.size() + ValueSize * m_values.size();
    }
    // The codes, then the values, renumbered through the map when one is given.
    void writeCodesAndValues(QDataStream &out, const TKVT80ChannelMap *channelMap) const;
    bool readCodesAndValues(QDataStream &in);
    // The class records of the codes and the values (ids 40 to 60).
    static void addCodedProperties(SClassInfo *info);

    QByteArray m_brigadeCode;
    QByteArray m_workCode;
    QByteArray m_fieldCode;
    QByteArray m_clusterCode;
    QByteArray m_wellCode;
    QVector<Value> m_values;
};

extern template class COXTKVT80CodedArchiveDataBlock<SKVT80Model14ChannelValue>;
extern template class COXTKVT80CodedArchiveDataBlock<SKVT80Model7ChannelValue>;

class COXTKVT80Model14ArchiveParametersDataBlock : public COXTKVT80CodedArchiveDataBlock<SKVT80Model14ChannelValue>
{
    OXT_OBJECT(COXTKVT80Model14ArchiveParametersDataBlock, 80, 78)

public:
    COXTKVT80Model14ArchiveParametersDataBlock();

    int serializedSize() const override;

    bool readBody(QDataStream &in);

private:
    void writeBody(QDataStream &out, const TKVT80ChannelMap *channelMap) const override;
};

class COXTKVT80Model7ArchiveCommonDataBlock : public COXTKVT80CodedArchiveDataBlock<SKVT80Model7ChannelValue>
{
    OXT_OBJECT(COXTKVT80Model7ArchiveCommonDataBlock, 81, 78)

public:
    // Bytes of the event count on the stream.
    static constexpr int EventsSize = 4;

    COXTKVT80Model7ArchiveCommonDataBlock();

    int serializedSize() const override;

    qint32 events() const { return m_events; }
    void setEvents(qint32 events) { m_events = events; }

    bool readBody(QDataStream &in);

private:
    void writeBody(QDataStream &out, const TKVT80ChannelMap *channelMap) const override;

    qint32 m_events = 0;
};

class COXTKVT80Model7ArchiveEventsDataBlock : public COXTKVT80BaseArchiveDataBlock
{
    OXT_OBJECT(COXTKVT80Model7ArchiveEventsDataBlock, 82, 78)

public:
    // Bytes of the event and its three tags on the stream.
    static constexpr int EventFieldsSize = 10;

    COXTKVT80Model7ArchiveEventsDataBlock();

    int serializedSize() const override;

    quint16 event() const { return m_event; }
    void setEvent(quint16 event) { m_event = event; }
    quint16 tag1() const { return m_tag1; }
    void setTag1(quint16 tag) { m_tag1 = tag; }
    qint32 tag2() const { return m_tag2; }
    void setTag2(qint32 tag) { m_tag2 = tag; }
    quint16 tag3() const { return m_tag3; }
    void setTag3(quint16 tag) { m_tag3 = tag; }
    QByteArray brigadeCode() const { return m_brigadeCode; }
    void setBrigadeCode(const QByteArray &code) { m_brigadeCode = code; }

    void readBody(QDataStream &in);

private:
    void writeBody(QDataStream &out, const TKVT80ChannelMap *channelMap) const override;

    quint16 m_event = 0;
    quint16 m_tag1 = 0;
    qint32 m_tag2 = 0;
    quint16 m_tag3 = 0;
    QByteArray m_brigadeCode;
};

} // namespace OXTCore

namespace OXTCoreInternal {

// Registered holders of one channel value each; the blocks keep packed records.
class COXTKVT80Model7ArchiveDataChannelValue : public OXTCore::COXTObject
{
    OXT_OBJECT(COXTKVT80Model7ArchiveDataChannelValue, 86, 1)

public:
    quint16 channelId() const { return m_channelId; }
    void setChannelId(quint16 id) { m_channelId = id; }
    quint16 value() const { return m_value; }
    void setValue(quint16 value) { m_value = value; }
    quint8 mode() const { return m_mode; }
    void setMode(quint8 mode) { m_mode = mode; }

private:
    quint16 m_channelId = 0;
    quint16 m_value = 0;
    quint8 m_mode = 0;
};

class COXTKVT80Model14ArchiveDataChannelValue : public OXTCore::COXTObject
{
    OXT_OBJECT(COXTKVT80Model14ArchiveDataChannelValue, 85, 1)

public:
    quint16 channelId() const { return m_channelId; }
    void setChannelId(quint16 id) { m_channelId = id; }
    qint32 value() const { return m_value; }
    void setValue(qint32 value) { m_value = value; }

private:
    quint16 m_channelId = 0;
    qint32 m_value = 0;
};

} // namespace OXTCoreInternal
