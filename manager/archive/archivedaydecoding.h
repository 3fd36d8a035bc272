#pragma once

#include <functional>

#include <QDate>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVector>

#include "archive/archiveblockstream.h"
#include "archive/archiveeventtext.h"

namespace OXTCore {
class COXTDevice;
}

namespace OXTGui {

struct SChannelCurveData;

// What the archive window and the archive tab decode the same way when they
// walk a stored day: the block types, a channel value of a parameters block,
// the parameters of a model 14 event, the event text that waits for the codes
// of the next parameters block, the room kept for the days still to come and
// the log line of a day whose data stopped at damage.

constexpr quint8 kArchiveModel7Common = 1;
constexpr quint8 kArchiveModel7Event = 2;
constexpr quint8 kArchiveModel14Parameters = 3;
constexpr quint8 kArchiveModel14Event = 4;

// Events bits 0 and 9 of a model 7 values block break the lines.
constexpr quint32 kArchiveModel7BreakingEvents = (1u << 0) | (1u << 9);

// One channel value of a values block; flag is the model 14 calibration
// flag (false for model 7), precision and value mean something only when
// valid.
struct SArchiveChannelSample
{
    quint16 channelId = 0;
    bool valid = false;
    bool flag = false;
    int precision = 0;
    double value = 0.0;
};

SArchiveChannelSample archiveChannelSample(const OXTCore::SStoredBlockView &view, int record, bool bigEndian,
                                           bool model14);

// The channel a model 14 event names: the instrument records the position of
// the channel's value in its parameters blocks, and the store gives each
// position the id of its description (two positions of one description
// share an id). The positions are those of the latest parameters block.
class CModel14ChannelPositions
{
public:
    void clear() { m_ids.clear(); }
    void set(int position, quint16 id)
    {
        if (position >= m_ids.size())
            m_ids.resize(position + 1);
        m_ids[position] = id;
    }
    // The id at a position; the position itself before any block gave one.
    quint16 idAt(quint16 position) const { return position < m_ids.size() ? m_ids.at(position) : position; }

private:
    QVector<quint16> m_ids;
};

// Where a stored model 14 day still waits for sectors of the device's
// archive ring: the service stores each cluster as it reads it (a block's
// Index holds its sector above bit 32, a cluster's stream its archive
// index), and tells the managers which sectors it has read. Two blocks of a
// cluster stream that follow each other in the day with sectors between
// them that are not read yet enclose a stretch still to come: the lines are
// broken there, as at a gap in the record. So is the stretch after a day's
// last block when the sector after it is not read yet, or when it lies in
// the head sector, which the service reads again at every poll and never
// counts as read. Uploaded streams (of files) are not the ring's and are left
// alone.
class CUnreadArchiveStretches
{
public:
    CUnreadArchiveStretches() = default;
    // readSectors: the read ranges (x first, y last; sorted, disjoint); head
    // the sector being written, -1 when unknown.
    CUnreadArchiveStretches(const QList<QPoint> &readSectors, quint32 sectorsCount, qint64 headSector = -1);
    // The device's archive state as the mirror holds it; nothing unread for
    // a device without one.
    static CUnreadArchiveStretches ofDevice(const OXTCore::COXTDevice *device);

    void startDay() { m_lastSector = -1; }
    void startStream(quint32 streamIndex);
    // The next model 14 block of the walk: true when sectors between it and
    // the block before are still to be read.
    bool unreadBefore(quint64 blockIndex);
    // After the last model 14 block walked: the ring holds records after it
    // that are not read yet. The head sector holds more only on the day the
    // device records: of an earlier day it was read whole at a poll since.
    bool unreadAfterLastBlock(bool headHoldsMore) const;

private:
    bool allRead(quint32 first, quint32 last) const;

    QList<QPoint> m_read;
    quint32 m_count = 0;
    qint64 m_head = -1;
    bool m_ringStream = true;
    qint64 m_lastSector = -1;
};

// The 32-bit parameters of a model 14 event block, in order.
QList<quint32> model14EventParameters(const OXTCore::SStoredBlockView &view, bool bigEndian);

// An event row whose text ends with the new brigade or work code: the code
// comes with the next parameters block.
class CPendingCodeChanges
{
public:
    // pendingCode as the event wording gives it: 0 brigade, 1 work, else none.
    void mark(int pendingCode, int textIndex);
    void complete(QStringList &texts, const QString &brigadeCode, const QString &workCode);
    // The text at the index left the list.
    void removed(int textIndex);

private:
    int m_brigadeIndex = -1;
    int m_workIndex = -1;
};

// Once daysDone days are decoded, room for as many samples a day again for
// each of the days still to come (and an eighth of a day over), so that the
// arrays grow once rather than day by day.
void reserveForFollowingDays(const QMap<quint16, SChannelCurveData *> &curves, int daysDone, int daysInAll);

void logDamagedArchiveDay(const QDate &date);

// The descriptions of a stored (inflated) day's channels, in order; one that
// cannot be read ends them.
void readStoredChannels(const QByteArray &day,
                        const std::function<void(quint16 id, const QByteArray &name, const QByteArray &symbol,
                                                 const QByteArray &measure)> &channel);

// The names and units an event text gives its channels, from the curve
// records (which must outlive the labels). A channel without a record is
// named "<id>" when numberUnknown, else left without a name. With positions, a
// model 14 event's channel position is read through them.
SArchiveChannelLabels archiveChannelLabels(const QMap<quint16, SChannelCurveData *> &curves, bool numberUnknown,
                                           const CModel14ChannelPositions *positions = nullptr);

} // namespace OXTGui
