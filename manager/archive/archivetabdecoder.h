#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QUuid>
#include <QVector>

#include <future>
#include <memory>

#include "archive/archiveblockstream.h"
#include "archive/archivedaydecoding.h"
#include "archive/archiverequests.h"
#include "archive/localdayclock.h"

namespace OXTCore {
class COXTDBKVT80ArchiveChannelsInfo;
} // namespace OXTCore

namespace OXTGui {

struct SChannelCurveData;

// One stored day of a decoded record, as an export takes it: the stored
// (compressed) data, and whether it could be read to its end.
struct SArchiveTabRecordDay
{
    QDate date;
    QByteArray storedData;
    bool complete = false;
};

// The record the archive tab shows, as its export writes a day of it: the
// connection and device it came from and its stored days.
struct SArchiveTabRecord
{
    QUuid connectionGuid;
    QUuid deviceGuid;
    QList<SArchiveTabRecordDay> days;
};

// The archive tab's decode of the days of one channels answer: a curve
// record per channel of the first requested date, its points filtered by the
// codes of the request (only the brigade in group mode, where the works met
// are listed), broken where values are missing, filtered out or flagged,
// where the clock changed or time jumped, and dotted into each following day;
// the worded events with their times; and the stored days for an export.
// Everything is local to the decode: the caller takes what it keeps.
//
// The days are walked twice at once: for the events on the calling thread,
// and for the curves' points on a thread of their own. An events table is
// filled from the first walk while the second goes on; the points were half
// of a month's decoding, which the table never shows.
//
//     CArchiveTabDecoder decoder(request, groupMode);
//     if (decoder.runEvents(info) == CArchiveTabDecoder::Decoded) {
//         ... decoder.eventTexts ...
//         decoder.finishCurves();
//         ... decoder.curves ...
//     }
class CArchiveTabDecoder : public OXTCore::CStoredChannelsWalker
{
public:
    enum EResult {
        // No date item for the first requested date.
        NoFirstDay,
        // A later requested date has no date item.
        Abandoned,
        Decoded
    };

    CArchiveTabDecoder(const SArchiveChannelsRequest &request, bool groupMode);
    ~CArchiveTabDecoder() override;

    // Both walks, the curves' finished.
    EResult run(const OXTCore::COXTDBKVT80ArchiveChannelsInfo *info);
    // The events, the days and the works met; the curves' points are still
    // being decoded, into records already made, until finishCurves().
    EResult runEvents(const OXTCore::COXTDBKVT80ArchiveChannelsInfo *info);
    void finishCurves();
    // The records still held are freed with the decoder; take them out first.
    QList<SChannelCurveData *> takeCurves();

    // The number of date items of the answer, walked as it is.
    int dayCount = 0;
    QMap<quint16, SChannelCurveData *> curves;
    QStringList eventTexts;
    QList<QDateTime> eventTimes;
    // Group mode: the works met in order, and the field, cluster and well
    // codes (keys 2 to 4) of the block where the last one was met.
    QStringList workCodes;
    QMap<uchar, QString> lastGeoCodes;
    QList<SArchiveTabRecordDay> days;
    int damagedDays = 0;
    // The stretches of the device's ring still to be read break the lines.
    CUnreadArchiveStretches unreadStretches;

protected:
    void channel(quint16 id, const QByteArray &name, const QByteArray &symbol, const QByteArray &measure) override;
    bool stream(quint32 index, qint32 blockCount) override;
    void block(const OXTCore::SStoredBlockView &block, bool bigEndian) override;

private:
    // The walk of the curves' points, over the records the events' walk
    // made, the days handed to it as that walk inflates them.
    struct SDayFeed;
    CArchiveTabDecoder(const CArchiveTabDecoder &events, SDayFeed *feed);
    void readChannels(const QByteArray &firstDay);
    void startDay(int i, const QDate &date);
    bool walkDay(const QByteArray &data);
    void walkCurves(int count);
    void latestCodes(const OXTCore::SStoredBlockView &view);
    void valuesBlock(const OXTCore::SStoredBlockView &view, bool bigEndian, bool model14);
    void valuesForEvents(const OXTCore::SStoredBlockView &view, bool bigEndian, bool model14);
    void readPositions();
    bool valuePasses(const OXTCore::SStoredBlockView &view);
    void appendValue(quint16 id, int precision, double value, double x);
    void model7Event(const OXTCore::SStoredBlockView &view);
    void model14Event(const OXTCore::SStoredBlockView &view, bool bigEndian);
    void addEvent(const QString &text);
    // Group mode: the model 14 events met since the last values block go
    // with the brigade of the block of their own moment, when the next one
    // is, else with the block's before them; blockMs -1 when none follows.
    void settleEvents(int blockMs, bool blockOwn);

    const SArchiveChannelsRequest m_request;
    const bool m_groupMode;
    // The walk for the curves' points, not the events'.
    bool m_curvesWalk = false;
    std::unique_ptr<SDayFeed> m_feed;
    std::unique_ptr<CArchiveTabDecoder> m_curvesDecoder;
    std::future<void> m_curvesDone;
    SDayFeed *m_feedOfCurves = nullptr;
    QByteArray m_requestCodes[5];
    SLocalDayClock m_chartDay;
    SLocalDayClock m_date;
    int m_blockMs = 0;
    int m_previousBlockMs = 0;
    QString m_currentWork;
    QMap<int, QString> m_latestCodes;
    QByteArray m_latestRaw[5];
    CPendingCodeChanges m_pendingCodes;
    struct SUnsettledEvent
    {
        int index;
        int ms;
        // The brigade of the latest values block is the request's.
        bool ownBefore;
    };
    QVector<SUnsettledEvent> m_unsettled;
    CModel14ChannelPositions m_channelPositions;
    // The last model 14 values block, whose positions are not read yet.
    OXTCore::SStoredBlockView m_positionsBlock;
    bool m_positionsBigEndian = false;
    bool m_positionsPending = false;
    // By channel id: the record, break pending, clock changed, last time of
    // day (ms) a point was appended at.
    QVector<SChannelCurveData *> m_curveById;
    QVector<bool> m_breakPending;
    QVector<bool> m_clockChanged;
    QVector<int> m_lastMs;
    // Their data, for the loop over values.
    SChannelCurveData **m_curves = nullptr;
    bool *m_breaks = nullptr;
    bool *m_clocks = nullptr;
    int *m_last = nullptr;
};

} // namespace OXTGui
