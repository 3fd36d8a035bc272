#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace OXTCore {

class COXTChannelHolder;
class COXTKVT80ArchiveData;
class COXTKVT80ArchiveDataChannelInfo;
class COXTKVT80ArchiveDataDayItem;
class COXTKVT80ArchiveDataStream;
class COXTKVT80Model14ArchiveEventDataBlock;
class COXTKVT80Model14ArchiveParametersDataBlock;

// The model 14 archive record: header word (length in bits 0-13, event flag
// bit 14, key-frame flag bit 15), kind-specific bytes, a bit-stream body, and
// the NOT of the 8-bit sum of everything before it.
constexpr quint16 Model14RecordLengthMask = 0x3FFF;
constexpr quint16 Model14EventFlag = 0x4000;
constexpr quint16 Model14KeyFrameFlag = 0x8000;
constexpr int Model14KeyFrameHeaderSize = 11;
constexpr int Model14DeltaHeaderSize = 4;

quint16 model14RecordWord(const QByteArray &bytes, int at);
bool checkArchiveRecord(const QByteArray &record);

// Key-frame header: the unused number, the local time, bits 20-23 of the time word.
bool kernelParseRecordHeader(const QByteArray &record, quint32 &number, QDateTime &dateTime, quint8 &extra);
// A delta record's time: the key frame's plus its 100 ms units; invalid without a key frame.
void kernelRecordTime(const QByteArray &record, const QDateTime &lastKeyFrame, QDateTime &dateTime);

// Bit readers over a body; both advance the position.
void kernelReadFieldHeader(const QByteArray &stream, int &position, quint8 &width, bool &sign);
qint32 kernelReadBits(const QByteArray &stream, int &position, quint8 width, bool sign);
QByteArray kernelPackedText(quint32 first, quint32 second);

struct SModel14RecordTexts
{
    QByteArray brigade, work, cluster, well, field;
};

// One archive record as parsed, before it goes into the archive data.
struct SModel14Record
{
    bool keyFrame = false;
    bool event = false;
    QDateTime time;
    // Key frame parameters: the production codes.
    SModel14RecordTexts texts;
    // Parameters: the channel values (a delta's changes applied to the last values).
    QList<qint32> values;
    // Events.
    qint32 eventCode = 0;
    QList<quint32> parameters;
};

// Parses a checked record of a cluster walk, given the time of the last key
// frame and the channel values before it; false for a key frame too short for
// its header.
bool parseModel14Record(const QByteArray &record, const QDateTime &lastKeyFrame, const QList<qint32> &lastValues,
                        SModel14Record &parsed);

// Event bodies (delta and key frame) and parameter bodies.
void kernelParseRecordFieldsA(const QByteArray &record, qint32 &event, QList<quint32> &parameters);
void kernelParseRecordFieldsC(const QByteArray &record, qint32 &event, QList<quint32> &parameters);
void kernelParseRecordFieldsB(const QByteArray &record, int lastCount, QList<QPair<int, qint32>> &changes);
void kernelParseRecordTexts(const QByteArray &record, SModel14RecordTexts &texts, QList<qint32> &values);
// The bits of the delta index: 0 without last values, else the smallest k >= 1 with 2^k >= count.
int model14IndexWidth(int lastCount);

void addArchiveDataCodesInfo(COXTKVT80ArchiveDataDayItem *day, COXTKVT80Model14ArchiveParametersDataBlock *block,
                             const QByteArray &brigade, const QByteArray &work, const QByteArray &field,
                             const QByteArray &cluster, const QByteArray &well);
// The day's channel info for the holder's channel position (the generic
// "Channel_i" / "Ch_i" texts when the position has no channel), added when
// missing with the next Id; null only for a null day.
COXTKVT80ArchiveDataChannelInfo *findOrAddArchiveDataChannelInfo(const COXTChannelHolder *holder,
                                                                 COXTKVT80ArchiveDataDayItem *day, int position);
void fillArchiveDataChannelsInfo(const COXTChannelHolder *holder, COXTKVT80ArchiveDataDayItem *day,
                                 COXTKVT80Model14ArchiveParametersDataBlock *block, const QList<qint32> &values);
void splitChannelNameAndUnit(const QString &text, QString &name, QString &unit);

} // namespace OXTCore
