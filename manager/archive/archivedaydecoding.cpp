/*
 * Holds the steps shared by the walks over a stored day: reading channel values and descriptions,
 * wording events, and finding where curve lines must break. Most functions depend on their
 * arguments alone, but two classes carry state from block to block and so must be fed in the order
 * of the walk. One remembers the sector of the last block to judge the stretch up to the next; the
 * other remembers which event texts still wait for a code, by their index in the list.
 */
#include "archivedaydecoding.h"

#include <QtEndian>

#include <algorithm>

#include "archive/archiveeventtext.h"
#include "archive/kvt80archivedata.h"
#include "charts/channelcurvedata.h"
#include "model/archivestate.h"
#include "model/device.h"
#include "model/logger.h"

namespace OXTGui {

CUnreadArchiveStretches::CUnreadArchiveStretches(const QList<QPoint> &readSectors, quint32 sectorsCount,
                                                 qint64 headSector)
    : m_read(readSectors)
    , m_count(sectorsCount)
    , m_head(headSector)
{
}

CUnreadArchiveStretches CUnreadArchiveStretches::ofDevice(const OXTCore::COXTDevice *device)
{
    const auto *state =
        device ? dynamic_cast<const OXTCore::COXTKVT80BaseArchiveState *>(device->archiveState()) : nullptr;
    // A ring the service has not begun to read tells nothing of what is missing.
    if (!state || state->readedSectorsMap().isEmpty())
        return CUnreadArchiveStretches();
    // Only a model 14 state tells the head sector. With -1 the stretch after the last block is
    // never reported as unread, while gaps between blocks still are.
    const auto *model14 = dynamic_cast<const OXTCore::COXTKVT80Model14ArchiveState *>(state);
    return CUnreadArchiveStretches(state->readedSectorsMap(), state->sectorsCount(),
                                   model14 ? qint64(model14->currentHeadSector()) : -1);
}

// The last sector is forgotten only on crossing between ring streams and uploaded ones. From one
// ring stream to the next it is kept, so a gap between their blocks is still seen.
void CUnreadArchiveStretches::startStream(quint32 streamIndex)
{
    const bool ring = streamIndex < OXTCore::ArchiveUploadStreamIndexArc;
    if (ring != m_ringStream)
        m_lastSector = -1;
    m_ringStream = ring;
}

bool CUnreadArchiveStretches::unreadBefore(quint64 blockIndex)
{
    if (m_count == 0 || !m_ringStream)
        return false;
    const qint64 sector = qint64(blockIndex >> 32);
    const qint64 last = m_lastSector;
    // Stored before the tests below, so a block that is not judged still becomes the reference for
    // the next one. With 10 as the last sector, a block in sector 14 asks whether 11 to 13 are all
    // read; one in 10 or 11 has nothing in between.
    m_lastSector = sector;
    // The ring's wrap and a sector past the ring are not judged.
    if (last < 0 || sector >= qint64(m_count) || sector <= last + 1)
        return false;
    return !allRead(quint32(last + 1), quint32(sector - 1));
}

bool CUnreadArchiveStretches::unreadAfterLastBlock(bool headHoldsMore) const
{
    if (m_count == 0 || !m_ringStream || m_lastSector < 0 || m_head < 0 || m_lastSector >= qint64(m_count)
        || m_head >= qint64(m_count))
        return false;
    if (m_lastSector == m_head)
        return headHoldsMore;
    // The ring wraps: with 100 sectors, the one after 99 is 0.
    const quint32 next = quint32((m_lastSector + 1) % m_count);
    return !allRead(next, next);
}

// Looks for the last range that starts at or before the first sector. With ranges 0-12 and 20-30,
// the stretch 11-13 falls to 0-12, which ends before 13, so it is not all read; 11-12 is.
bool CUnreadArchiveStretches::allRead(quint32 first, quint32 last) const
{
    // The ranges never touch: one range holds the whole stretch or it is not read.
    const auto after = std::upper_bound(m_read.cbegin(), m_read.cend(), first,
                                        [](quint32 sector, const QPoint &range) { return sector < quint32(range.x()); });
    if (after == m_read.cbegin())
        return false;
    const QPoint &range = *(after - 1);
    return quint32(range.y()) >= last;
}

// An invalid value keeps the sample's zero precision and value, so callers must test valid before
// using them.
SArchiveChannelSample archiveChannelSample(const OXTCore::SStoredBlockView &view, int record, bool bigEndian,
                                           bool model14)
{
    SArchiveChannelSample sample;
    if (model14) {
        const OXTCore::SKVT80Model14ChannelValue v = view.model14Value(record, bigEndian);
        sample.channelId = v.channelId;
        sample.valid = v.isValid();
        sample.flag = v.isFlagSet();
        if (sample.valid) {
            sample.precision = v.precision();
            sample.value = v.value();
        }
    } else {
        const OXTCore::SKVT80Model7ChannelValue v = view.model7Value(record, bigEndian);
        sample.channelId = v.channelId;
        sample.valid = v.isValid();
        if (sample.valid) {
            sample.precision = v.precision();
            sample.value = v.value();
        }
    }
    return sample;
}

QList<quint32> model14EventParameters(const OXTCore::SStoredBlockView &view, bool bigEndian)
{
    QList<quint32> parameters;
    parameters.reserve(view.recordCount);
    for (int i = 0; i < view.recordCount; ++i) {
        const char *at = view.records + 4 * i;
        parameters.append(bigEndian ? qFromBigEndian<quint32>(at) : qFromLittleEndian<quint32>(at));
    }
    return parameters;
}

void CPendingCodeChanges::mark(int pendingCode, int textIndex)
{
    if (pendingCode == 0)
        m_brigadeIndex = textIndex;
    else if (pendingCode == 1)
        m_workIndex = textIndex;
}

// Both indexes are cleared once used, so a text is completed a single time and later parameters
// blocks leave it alone.
void CPendingCodeChanges::complete(QStringList &texts, const QString &brigadeCode, const QString &workCode)
{
    if (m_brigadeIndex >= 0 && m_brigadeIndex < texts.size())
        texts[m_brigadeIndex] += archiveCodeChangeCompletion(brigadeCode);
    m_brigadeIndex = -1;
    if (m_workIndex >= 0 && m_workIndex < texts.size())
        texts[m_workIndex] += archiveCodeChangeCompletion(workCode);
    m_workIndex = -1;
}

// Keeps the waiting indexes in step with the list. With brigade at 5 and work at 3, removing text
// 3 leaves brigade at 4 and work at -1; an index of -1 stays as it is.
void CPendingCodeChanges::removed(int textIndex)
{
    for (int *index : {&m_brigadeIndex, &m_workIndex}) {
        if (*index == textIndex)
            *index = -1;
        else if (*index > textIndex)
            --*index;
    }
}

void reserveForFollowingDays(const QMap<quint16, SChannelCurveData *> &curves, int daysDone, int daysInAll)
{
    if (daysDone <= 0 || daysInAll <= daysDone)
        return;
    for (SChannelCurveData *record : curves) {
        // With 3 of 7 days done and 3000 samples, a day counts 1000 and room is made for 3000 +
        // 4000 + 125 = 7125. The division rounds down, so a curve with fewer samples than days
        // done asks for no more than it holds.
        const int perDay = record->xValues.size() / daysDone;
        const int wanted = record->xValues.size() + perDay * (daysInAll - daysDone) + perDay / 8;
        record->xValues.reserve(wanted);
        record->yValues.reserve(wanted);
    }
}

void readStoredChannels(const QByteArray &day,
                        const std::function<void(quint16 id, const QByteArray &name, const QByteArray &symbol,
                                                 const QByteArray &measure)> &channel)
{
    OXTCore::CStoredBytesCursor in(day.constData(), day.size(), false);
    const quint16 count = in.read<quint16>();
    for (int i = 0; i < count && in.ok(); ++i) {
        const quint16 id = in.read<quint16>();
        const char *texts[3] = {};
        quint8 lengths[3] = {};
        for (int t = 0; t < 3 && in.ok(); ++t)
            in.readShortBytes(texts[t], lengths[t]);
        // Tested again after the texts, so that a channel cut short is not passed on. The byte
        // arrays are deep copies, which the receiver may keep after the day's data is gone.
        if (in.ok())
            channel(id, QByteArray(texts[0], lengths[0]), QByteArray(texts[1], lengths[1]),
                    QByteArray(texts[2], lengths[2]));
    }
}

void logDamagedArchiveDay(const QDate &date)
{
    OXTCore::CLogger::instance()->writeLog(
        QStringLiteral("Archive data of %1 damaged: decoding of the day stopped").arg(date.toString(Qt::ISODate)), 2);
}

// The functions look the records and positions up when they are called, not now, so they follow
// later changes, such as the positions of a newer parameters block. The positions must therefore
// outlive the labels too. Without positions, channelAt stays unset.
SArchiveChannelLabels archiveChannelLabels(const QMap<quint16, SChannelCurveData *> &curves, bool numberUnknown,
                                           const CModel14ChannelPositions *positions)
{
    SArchiveChannelLabels labels;
    if (positions)
        labels.channelAt = [positions](quint16 position) { return positions->idAt(position); };
    labels.label = [&curves, numberUnknown](quint16 id) {
        const SChannelCurveData *record = curves.value(id, nullptr);
        if (record)
            return record->name;
        return numberUnknown ? QStringLiteral("<%1>").arg(id) : QString();
    };
    labels.unit = [&curves](quint16 id) {
        const SChannelCurveData *record = curves.value(id, nullptr);
        return record ? record->unit : QString();
    };
    return labels;
}

} // namespace OXTGui
