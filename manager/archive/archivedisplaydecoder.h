#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <QVector>

#include "archive/productivityanalysis.h"
#include "archive/archiveblockstream.h"
#include "archive/archivedaydecoding.h"
#include "archive/localdayclock.h"
#include "model/corefunctions.h"

namespace OXTCore {
class COXTDBKVT80ArchiveChannelsInfo;
class COXTGeoObjectsHolder;
class COXTSubdivision;
} // namespace OXTCore

namespace OXTGui {

class CArchiveWindowDisplay;
struct SArchiveDisplayMarkers;
struct SChannelCurveData;

// The curve record of a stored channel description: its texts, and its
// colour by the channel's name, else by its symbol, else the colour
// generator's next one.
SChannelCurveData *newArchiveCurveRecord(const QByteArray &name, const QByteArray &symbol, const QByteArray &measure);

// The time of day up to which the lines of a date run once its last block is
// read: a past day to its last moment, the device's own day to the device's
// time, the last block when the device's time is unknown. A date of today
// never runs past the present: on a device whose clock stands on another day
// it ends at its last block, and no later than now either way.
QTime archiveDateEndTime(const QDate &date, const QTime &lastBlockTime, const QDate &lastSampleDate,
                         const QDateTime &deviceTime, bool moreDatesFollow, const QDateTime &now);

// Whether a record of these codes (by kind, 0 brigade to 4 well) is one that
// a request of the codes shows: in a shift's window of days its brigade (any
// brigade when the tree is grouped by serial number), otherwise every code
// but the work's when the tree is grouped by brigade and geo object.
bool archiveRecordShown(const OXTCore::TMapKVT80CodeTypeString &requestCodes, const QMap<int, QString> &recordCodes,
                        bool shiftWindow, int typeOfInformation);

// One decode of the shown days of a device into curve records, the
// display's marker lists, the events and the productivity analysis. The
// display's shown request (window, codes, days), the window's type of
// information and the display's analysis steer it; the marker lists it
// fills are the display's.
//
//     CArchiveDisplayDecoder decoder(display, typeOfInformation, markers, subdivision, geoObjects, deviceTime);
//     decoder.decodedChannels = ...;
//     if (decoder.run(info)) ... decoder.curves, decoder.eventTimes ...
class CArchiveDisplayDecoder : public OXTCore::CStoredChannelsWalker
{
public:
    CArchiveDisplayDecoder(CArchiveWindowDisplay &display, int typeOfInformation, SArchiveDisplayMarkers &markers, OXTCore::COXTSubdivision *subdivision,
                           OXTCore::COXTGeoObjectsHolder *geoObjects, const QDateTime &deviceTime);
    ~CArchiveDisplayDecoder() override;

    // The channel count of the first date's data, read before anything else:
    // -1 when there is no first date item.
    int readFirstChannelCount(const OXTCore::COXTDBKVT80ArchiveChannelsInfo *info);
    // The curve records of the first date's channel descriptions.
    void readChannels(const OXTCore::COXTDBKVT80ArchiveChannelsInfo *info);
    // Every date: false when a later date item is missing (the build ends).
    bool decodeDates(const OXTCore::COXTDBKVT80ArchiveChannelsInfo *info);
    // The records not handed on; the caller takes the ones it passes on out
    // of curves first.
    void freeCurves();

    QSet<quint16> decodedChannels;
    QMap<quint16, SChannelCurveData *> curves;
    QList<QDateTime> eventTimes;
    QStringList eventTexts;
    QList<QDateTime> workStarts;
    QStringList brigadeNames;
    QStringList fieldNames;
    QStringList clusterNames;
    QStringList wellNames;
    QMap<int, QString> currentCodes;
    SProductivityAnalysis analysis;
    // Days whose data stopped at damage.
    int damagedDays = 0;
    // The stretches of the device's ring still to be read break the lines.
    CUnreadArchiveStretches unreadStretches;

protected:
    void channel(quint16 id, const QByteArray &name, const QByteArray &symbol, const QByteArray &measure) override;
    bool stream(quint32 index, qint32 blockCount) override;
    void block(const OXTCore::SStoredBlockView &block, bool bigEndian) override;

private:
    void parametersBlock(const OXTCore::SStoredBlockView &block, bool bigEndian, bool model14);
    bool codesMatch(qint64 dtMs);
    bool requestCodesMatch() const;
    void processCodes(const QDateTime &t, bool stretchStarts);
    void model7Event(const OXTCore::SStoredBlockView &block, const QDateTime &dt);
    void model14Event(const OXTCore::SStoredBlockView &block, bool bigEndian, const QDateTime &dt);
    void breakAllCurves(const QDateTime &t);
    void carryCurvesTo(double x);
    void endStretch(qint64 dtMs);
    bool inStretches(const QDateTime &t) const;
    void keepEventsOfStretches();
    void endDate(bool moreDatesFollow);
    void setAllGaps(bool on);
    void setAllClockChanged();
    bool inEventWindow(const QDateTime &dt) const;

    using SDayClock = SLocalDayClock;

    CArchiveWindowDisplay &m_display;
    SArchiveDisplayMarkers &m_markers;
    SDayClock dayClock;
    SDayClock dateClock;
    qint64 windowBeginMs = 0;
    qint64 windowEndMs = 0;
    QByteArray rawCodes[5];
    // Moves on whenever the current codes change: the codes comparisons of a
    // block are made again only then.
    quint32 codesVersion = 0;
    quint32 matchedCodesVersion = ~0u;
    quint32 processedCodesVersion = ~0u;
    bool requestCodesMatched = false;
    // The stretches of records of the shown codes, each from its first
    // record to the next record of other codes (open at the end), whatever
    // the shift's window; the events keep to them.
    QList<QPair<QDateTime, QDateTime>> stretches;
    bool inOwnCodes = false;
    // The record is of the shown codes and inside the shift's window.
    bool inStretch = false;
    // By channel id: decoded, gap pending, clock changed, the record.
    QVector<bool> decodedById;
    QVector<bool> gapById;
    QVector<bool> clockById;
    QVector<SChannelCurveData *> curveById;
    OXTCore::COXTSubdivision *subdivision;
    OXTCore::COXTGeoObjectsHolder *geoObjects;
    QDateTime deviceTime;
    int typeOfInformation = 0;

    QList<bool> calibrated;
    bool readingChannels = false;
    QDate day;
    QDate date;
    QTime blockTime;
    QTime previousBlockTime;
    int lastBlockType = -1;

    QString lastBrigadeCode;
    QString lastWorkCode;
    QStringList lastGeoCodes;
    CPendingCodeChanges pendingCodes;
    CModel14ChannelPositions channelPositions;
};

} // namespace OXTGui
