/*
 * Turns the stored blocks of archive days into curves, markers, event lists and the time analysis
 * of an archive view. readChannels has to run before decodeDates, because samples of a channel
 * without a curve record are dropped. decodeDates then takes the days in order; block() sets the
 * current time and passes each block to the parameter or event handler, and endDate closes a run
 * of days. The handlers share the current codes, whose version number tells when they changed, and
 * two tables by channel id that say whether the next point starts a new line.
 */
#include "archivedisplaydecoder.h"

#include <QCoreApplication>
#include <QDebug>

#include <algorithm>

#include "archive/archivedaydecoding.h"
#include "archive/archiveeventtext.h"
#include "archive/dbarchiveinfo.h"
#include "archive/archivewindowdisplay.h"
#include "archive/storeddaysinflater.h"
#include "charts/channelcurvedata.h"
#include "model/geoobjectsholder.h"
#include "model/logger.h"
#include "model/stuff.h"
#include "state/channelscolors.h"
#include "widgets/colorgenerator.h"

namespace OXTGui {

namespace {

// A raw value of all ones means the block has no time and gives a null QTime. Anything else is
// milliseconds since midnight: 3723004 becomes 01:02:03.004.
QTime blockTimeOf(quint32 raw)
{
    return raw == 0xFFFFFFFFu ? QTime() : QTime::fromMSecsSinceStartOfDay(int(raw));
}

} // namespace

// The colour is looked up by name, then by symbol, and is taken from the generator when neither
// lookup gives a valid one or the colours singleton is absent. The caller owns the returned
// record.
SChannelCurveData *newArchiveCurveRecord(const QByteArray &name, const QByteArray &symbol, const QByteArray &measure)
{
    auto *record = new SChannelCurveData;
    record->name = QString::fromUtf8(name);
    record->symbol = QString::fromUtf8(symbol);
    record->unit = QString::fromUtf8(measure);
    QColor colour;
    if (CChannelsColorsSingleton *colours = CChannelsColorsSingleton::instance()) {
        colour = colours->colorByName(record->name);
        if (!colour.isValid())
            colour = colours->colorBySymbol(record->symbol);
    }
    if (!colour.isValid())
        colour = CColorGenerator::instance()->nextColor();
    record->color = colour;
    return record;
}

// Picks how far the lines of a date may run: to the device's clock if it stands on that date, to
// the last block if the date is still being recorded and the clock does not tell, else to the
// day's end. The present is passed in as now, so the result depends on the arguments alone.
QTime archiveDateEndTime(const QDate &date, const QTime &lastBlockTime, const QDate &lastSampleDate,
                         const QDateTime &deviceTime, bool moreDatesFollow, const QDateTime &now)
{
    const QTime dayEnd(23, 59, 59, 999);
    const QDate today = now.date();
    const bool clockOnTheDate = deviceTime.isValid() && deviceTime.date() == date;
    QTime end;
    if (!deviceTime.isValid() && lastSampleDate == today)
        end = moreDatesFollow ? dayEnd : lastBlockTime;
    else if (date == today && !clockOnTheDate && !moreDatesFollow)
        end = lastBlockTime;
    else if (!clockOnTheDate)
        end = dayEnd;
    else
        end = deviceTime.time();
    // A past date needs no limit. For today, with the device's clock at 14:00, now at 13:50 and
    // the last block at 13:40, the end is 13:50; a last block at 13:55 would move it to 13:55.
    if (date < today || !end.isValid())
        return end;
    // Nothing is drawn past the present, nor past a block of a later date.
    const QTime limit = date == today ? qMax(now.time(), lastBlockTime) : lastBlockTime;
    return qMin(end, limit);
}

// The tables have 65536 entries, one for each quint16 id, so an id can index them directly. Gaps
// start as true because the first point of a channel has nothing to connect to.
CArchiveDisplayDecoder::CArchiveDisplayDecoder(CArchiveWindowDisplay &display, int typeOfInformationChosen,
                                               SArchiveDisplayMarkers &markers,
                                               OXTCore::COXTSubdivision *deviceSubdivision,
                                               OXTCore::COXTGeoObjectsHolder *geoObjectsHolder,
                                               const QDateTime &time)
    : m_display(display), m_markers(markers), subdivision(deviceSubdivision), geoObjects(geoObjectsHolder), deviceTime(time)
    , decodedById(65536, false), gapById(65536, true), clockById(65536, false), curveById(65536, nullptr)
    , typeOfInformation(typeOfInformationChosen)
{
}

CArchiveDisplayDecoder::~CArchiveDisplayDecoder()
{
    freeCurves();
}

// The map is emptied along with the records, so the destructor deletes nothing twice after an
// earlier call.
void CArchiveDisplayDecoder::freeCurves()
{
    qDeleteAll(curves);
    curves.clear();
}

// Returns -1 when the first requested date has no item and 0 when its data is too short to hold a
// count. Otherwise the count is the first two bytes, low byte first: 05 00 gives 5.
int CArchiveDisplayDecoder::readFirstChannelCount(const OXTCore::COXTDBKVT80ArchiveChannelsInfo *info)
{
    const OXTCore::COXTDBKVT80ArchiveChannelsDateItem *item =
        info ? info->getDateItem(m_display.sentChannelsRequest().request.dates.value(0)) : nullptr;
    if (!item)
        return -1;
    const QByteArray data = OXTCore::uncompressBlob(item->getData());
    if (data.size() < 2)
        return 0;
    return int(qFromLittleEndian<quint16>(data.constData()));
}

// Needs an item for the first requested date, which is used here without a test;
// readFirstChannelCount returns -1 when there is none. While readingChannels is set, channel()
// accepts descriptions and block() ignores blocks; outside this method it is the other way round.
void CArchiveDisplayDecoder::readChannels(const OXTCore::COXTDBKVT80ArchiveChannelsInfo *info)
{
    const OXTCore::COXTDBKVT80ArchiveChannelsDateItem *item =
        info->getDateItem(m_display.sentChannelsRequest().request.dates.value(0));
    const QByteArray data = OXTCore::uncompressBlob(item->getData());
    // Only the descriptions.
    readingChannels = true;
    readStoredChannels(data, [this](quint16 id, const QByteArray &name, const QByteArray &symbol,
                                    const QByteArray &measure) { channel(id, name, symbol, measure); });
    readingChannels = false;
}

// The first description of an id wins. The same record goes into curves, which owns it, and into
// curveById, which gives the sample loop its lookup without a map search.
void CArchiveDisplayDecoder::channel(quint16 id, const QByteArray &name, const QByteArray &symbol,
                                     const QByteArray &measure)
{
    if (!readingChannels || curves.contains(id))
        return;
    SChannelCurveData *record = newArchiveCurveRecord(name, symbol, measure);
    curves.insert(id, record);
    curveById[id] = record;
    calibrated.append(true);
}

bool CArchiveDisplayDecoder::stream(quint32 index, qint32)
{
    unreadStretches.startStream(index);
    return true;
}

// Two calendars run side by side here: date is the stored date, day its place on the time axis,
// where the days follow each other without holes. Requested dates of 1, 5 and 9 March are drawn on
// 1, 2 and 3 March. Curves and markers use dayClock, while events, stretches and the window tests
// use dateClock.
bool CArchiveDisplayDecoder::decodeDates(const OXTCore::COXTDBKVT80ArchiveChannelsInfo *info)
{
    const QList<QDate> requested = m_display.sentChannelsRequest().request.dates;
    const QList<QDate> infoDates = info->getDates();
    const int count = qMin(infoDates.size(), m_display.shownRequest().dates.size());
    day = requested.value(0);
    windowBeginMs = m_display.shownRequest().windowBegin.toMSecsSinceEpoch();
    windowEndMs = m_display.shownRequest().windowEnd.toMSecsSinceEpoch();
    decodedById.fill(false);
    for (quint16 id : qAsConst(decodedChannels))
        decodedById[id] = true;
    gapById.fill(true);
    clockById.fill(false);
    // The days ahead inflate on threads of their own while one is walked.
    const int days = qMin(count, int(requested.size()));
    QList<QByteArray> stored;
    for (int i = 0; i < days; ++i) {
        const OXTCore::COXTDBKVT80ArchiveChannelsDateItem *item = info->getDateItem(requested.at(i));
        // A date without an item still gets an empty entry, so that the inflater's index stays
        // equal to the index of the date.
        stored << (item ? item->getData() : QByteArray());
    }
    CStoredDaysInflater inflater(stored);
    for (int i = 0; i < days; ++i) {
        date = requested.at(i);
        if (i > 0)
            day = day.addDays(1);
        dayClock.setDate(day);
        dateClock.setDate(date);
        const OXTCore::COXTDBKVT80ArchiveChannelsDateItem *item = info->getDateItem(date);
        // Decoding stops here with false; what the earlier days produced stays in place, and the
        // events are not filtered by stretches.
        if (!item)
            return false;
        // The date marker: the window's start on the first day, midnight after.
        const QTime markerTime = i == 0 ? m_display.shownRequest().windowBegin.time() : QTime(0, 0);
        m_markers.dateTimes.append(dayClock.at(markerTime));
        m_markers.dateTexts.append(date.toString(QStringLiteral("dd.MM.yyyy")));

        // Reset for each day, so that endDate does not close a day without blocks by the block
        // type of the day before.
        lastBlockType = -1;
        unreadStretches.startDay();
        const QByteArray data = inflater.take(i);
        // A damaged day does not stop the decoding: it is counted and logged, and the next day
        // follows.
        if (!walk(data.constData(), data.size(), false)) {
            ++damagedDays;
            logDamagedArchiveDay(date);
        }
        if (i == 0)
            reserveForFollowingDays(curves, 1, count);
        const int next = infoDates.indexOf(date) + 1;
        const bool lastDate = i + 1 >= count;
        const bool nextIsFollowingDay = !lastDate && next > 0 && next < infoDates.size()
                                        && infoDates.at(next) == date.addDays(1);
        // Consecutive days form one run and their lines pass over midnight. With stored dates of
        // 1, 2 and 4 March, nothing is closed after the 1st, endDate(true) comes after the 2nd and
        // endDate(false) after the 4th.
        if (lastDate || !nextIsFollowingDay)
            endDate(!lastDate);
    }
    // A view of every brigade's records (a serial number's shift) keeps the
    // events of its window; any other view those of its own records.
    if (!m_display.shiftWindowShown() || typeOfInformation != 6)
        keepEventsOfStretches();
    return true;
}

void CArchiveDisplayDecoder::block(const OXTCore::SStoredBlockView &view, bool bigEndian)
{
    if (readingChannels)
        return;
    blockTime = blockTimeOf(view.time);
    const bool model14 = view.type == kArchiveModel14Parameters || view.type == kArchiveModel14Event;
    // Blocks missing before this one leave an unknown stretch, so no line may be drawn across it.
    if (model14 && unreadStretches.unreadBefore(view.index))
        setAllGaps(true);
    switch (view.type) {
    case kArchiveModel7Common:
        parametersBlock(view, bigEndian, false);
        break;
    case kArchiveModel7Event:
        model7Event(view, dateClock.at(blockTime));
        break;
    case kArchiveModel14Parameters:
        parametersBlock(view, bigEndian, true);
        break;
    case kArchiveModel14Event:
        model14Event(view, bigEndian, dateClock.at(blockTime));
        break;
    default:
        break;
    }
    // Set after the handlers, because model14Event compares its own block's time with that of the
    // block before.
    lastBlockType = view.type;
    previousBlockTime = blockTime;
}

// The comparison of codes is repeated only when codesVersion has moved; the time test of a shift
// window, both ends included, runs for every record. As a side effect requestCodesMatched is
// brought up to date, and parametersBlock reads it right after the call.
bool CArchiveDisplayDecoder::codesMatch(qint64 dtMs)
{
    if (matchedCodesVersion != codesVersion) {
        matchedCodesVersion = codesVersion;
        requestCodesMatched = requestCodesMatch();
    }
    if (!requestCodesMatched)
        return false;
    return !m_display.shiftWindowShown() || (windowBeginMs <= dtMs && dtMs <= windowEndMs);
}

// A shift window compares code 0 alone, and type 6 accepts every record there. Other views need
// codes 0, 2, 3 and 4 to be equal, and code 1 too unless the type is 1. The texts are compared
// exactly, without trimming.
bool archiveRecordShown(const OXTCore::TMapKVT80CodeTypeString &requestCodes, const QMap<int, QString> &recordCodes,
                        bool shiftWindow, int typeOfInformation)
{
    const auto code = [&](int kind) { return requestCodes.value(OXTCore::EKVT80CodeType(kind)); };
    if (shiftWindow)
        return code(0) == recordCodes.value(0) || typeOfInformation == 6;
    for (int kind : {0, 2, 3, 4})
        if (code(kind) != recordCodes.value(kind))
            return false;
    return code(1) == recordCodes.value(1) || typeOfInformation == 1;
}

bool CArchiveDisplayDecoder::requestCodesMatch() const
{
    return archiveRecordShown(m_display.shownRequest().codes, currentCodes, m_display.shiftWindowShown(),
                              typeOfInformation);
}

void CArchiveDisplayDecoder::parametersBlock(const OXTCore::SStoredBlockView &view, bool bigEndian, bool model14)
{
    // Blocks mostly repeat the codes of the one before.
    for (int kind = 0; kind < 5; ++kind) {
        // Comparing the raw bytes saves the UTF-8 decoding for blocks that repeat their codes. The
        // contains test lets the very first block through even when a code has zero length and so
        // equals the still empty rawCodes entry.
        if (rawCodes[kind].size() == view.codeLengths[kind]
            && memcmp(rawCodes[kind].constData(), view.codes[kind], view.codeLengths[kind]) == 0
            && currentCodes.contains(kind))
            continue;
        rawCodes[kind] = view.code(kind);
        currentCodes.insert(kind, QString::fromUtf8(rawCodes[kind]));
        ++codesVersion;
    }
    const qint64 dtMs = dateClock.msecs(blockTime);
    const bool matches = codesMatch(dtMs);
    // The events' stretches go by the codes alone: the shift's window gates
    // the events by their own times.
    if (requestCodesMatched != inOwnCodes) {
        // A stretch opens with an invalid end, which inStretches takes as still running, and is
        // closed at the time of the first record with other codes.
        if (requestCodesMatched)
            stretches.append({dateClock.at(blockTime), QDateTime()});
        else if (!stretches.isEmpty())
            stretches.last().second = dateClock.at(blockTime);
        inOwnCodes = requestCodesMatched;
    }
    const bool stretchStarts = matches && !inStretch;
    // Runs before the sample loop, which marks the channels of this record as gaps; endStretch
    // would then find no line left to carry on.
    if (!matches && inStretch)
        endStretch(dtMs);
    inStretch = matches;
    // Codes seen already add no marker and no name; a stretch of the shown
    // codes after records of others starts its work again.
    if (matches && (processedCodesVersion != codesVersion || stretchStarts)) {
        processedCodesVersion = codesVersion;
        processCodes(dayClock.at(blockTime), stretchStarts);
    }
    if (model14)
        pendingCodes.complete(eventTexts, currentCodes.value(0), currentCodes.value(1));

    // In these blocks the number holds event bits. If a breaking one is set, each decoded channel
    // of the block starts a new line.
    const bool flagsBreak = !model14 && (view.number & kArchiveModel7BreakingEvents);
    const double x = double(dayClock.msecs(blockTime));
    QDateTime dt;
    // The id-indexed tables hold every quint16: no bounds to check, no copy
    // to detach per sample.
    const bool *decoded = decodedById.constData();
    bool *gaps = gapById.data();
    bool *clocks = clockById.data();
    SChannelCurveData *const *records = curveById.constData();
    for (int r = 0; r < view.recordCount; ++r) {
        const SArchiveChannelSample sample = archiveChannelSample(view, r, bigEndian, model14);
        const quint16 id = sample.channelId;
        const bool valid = sample.valid;
        const bool flag = sample.flag;
        const int precision = sample.precision;
        const double value = sample.value;
        // Stored before undecoded channels are skipped, since the event labels look channels up by
        // their position in the block, drawn or not.
        if (model14)
            channelPositions.set(r, id);
        if (!decoded[id])
            continue;
        // The gap mark stays until a later point is really added, so values 1, invalid, 3 leave no
        // line between 1 and 3.
        if (!valid || !matches) {
            gaps[id] = true;
            continue;
        }
        if (flagsBreak)
            gaps[id] = true;
        // Only a change of the flag makes a marker: after a true start, the flags 1, 0, 0, 1 give
        // one start and one end of uncalibrated values.
        if (model14 && id < calibrated.size() && calibrated.at(id) != flag) {
            m_markers.warningTexts.append(flag ? QObject::tr("End of uncalibrated values", "FormArchive")
                                             : QObject::tr("Start of uncalibrated values", "FormArchive"));
            m_markers.warningTimes.append(dayClock.at(blockTime));
            m_markers.warningChannelIds.append(id);
            calibrated[id] = flag;
        }
        SChannelCurveData *record = records[id];
        if (!record)
            continue;
        if (precision > record->precision)
            record->precision = quint8(precision);
        const bool gap = gaps[id] || clocks[id];
        const int before = record->xValues.size();
        record->appendPoint(x, value, gap, false);
        // Channel 0 also feeds the time analysis, even when its point was not added to the curve.
        // The date is worked out once per block at most, and only if this channel occurs.
        if (id == 0) {
            if (!dt.isValid())
                dt = dateClock.at(blockTime);
            m_display.processChannelSample(analysis, dt, value, gap);
        }
        // A sample of a moment already drawn (a cut at the same time) is not
        // added; the gap then waits for the next one.
        if (record->xValues.size() == before)
            continue;
        gaps[id] = false;
        clocks[id] = false;
    }
}

// Adds names and markers only for the codes that differ from the last ones processed. The marker
// lists are filled in pairs, a text with its time, and must keep equal lengths.
void CArchiveDisplayDecoder::processCodes(const QDateTime &t, bool stretchStarts)
{
    const QString c0 = currentCodes.value(0);
    const QString c1 = currentCodes.value(1);
    const QStringList geo{currentCodes.value(2), currentCodes.value(3), currentCodes.value(4)};
    // A text of one null character stands for no real work code, so the comparison below sees a
    // new work and marks its start again, though the code may be the same as before the
    // interruption.
    if (stretchStarts && !workStarts.isEmpty())
        lastWorkCode = QString(QChar(0));
    // The brigade is looked up even if only the work changed, because the lookup supplies the
    // subdivision in which the work code is searched.
    if (c1 != lastWorkCode || c0 != lastBrigadeCode) {
        bool found = false;
        QUuid subdivisionGuid;
        QUuid brigadeGuid;
        const QString name = subdivision ? subdivision->brigadeNameByCode(c0, found, subdivisionGuid, brigadeGuid)
                                         : QStringLiteral("<") + c0 + QStringLiteral(">");
        if (c0 != lastBrigadeCode) {
            brigadeNames.append(name);
            lastBrigadeCode = c0;
        }
        if (c1 != lastWorkCode) {
            bool workFound = false;
            QUuid workGuid;
            QString work;
            if (subdivision && !subdivisionGuid.isNull())
                work = subdivision->workNameByCode(c1, subdivisionGuid, workFound, workGuid);
            if (!workFound)
                work = QStringLiteral("<") + c1 + QStringLiteral(">");
            m_markers.workNames.append(work);
            m_markers.workTimes.append(dayClock.at(t.time()));
            workStarts.append(t);
            lastWorkCode = c1;
        }
    }
    if (geo != lastGeoCodes) {
        QString field = QStringLiteral("-");
        QString cluster = QStringLiteral("-");
        QString well = QStringLiteral("-");
        if (geoObjects)
            geoObjects->geoNamesByCodes(geo.at(0), geo.at(1), geo.at(2), field, cluster, well);
        m_markers.geoTexts.append(field + QLatin1Char('/') + cluster + QLatin1Char('/') + well);
        m_markers.geoTimes.append(dayClock.at(t.time()));
        // Each level adds its name only when its own code changed: going from 1/5/12 to 1/5/13
        // adds one geo marker and one well name, but no field or cluster.
        if (lastGeoCodes.isEmpty() || lastGeoCodes.value(0) != geo.at(0))
            fieldNames.append(field);
        if (lastGeoCodes.isEmpty() || lastGeoCodes.value(1) != geo.at(1))
            clusterNames.append(cluster);
        if (lastGeoCodes.isEmpty() || lastGeoCodes.value(2) != geo.at(2))
            wellNames.append(well);
        lastGeoCodes = geo;
    }
}

bool CArchiveDisplayDecoder::inEventWindow(const QDateTime &dt) const
{
    const qint64 ms = dt.toMSecsSinceEpoch();
    return windowBeginMs <= ms && ms <= windowEndMs;
}

void CArchiveDisplayDecoder::setAllGaps(bool on)
{
    gapById.fill(on);
}

// Kept apart from the gaps because model14Event may clear those with setAllGaps(false). A clock
// change must still break each line, and its mark lasts until that channel's next point is added.
void CArchiveDisplayDecoder::setAllClockChanged()
{
    clockById.fill(true);
}

void CArchiveDisplayDecoder::model7Event(const OXTCore::SStoredBlockView &view, const QDateTime &dt)
{
    if (!inEventWindow(dt))
        return;
    // Marked before the text is looked up, so the lines break even if the event has no text to
    // list.
    if (view.event == 60 || view.event == 61)
        setAllClockChanged();
    const SArchiveChannelLabels labels = archiveChannelLabels(curves, true);
    const QString text = model7ArchiveEventText(view.event, view.tag1, view.number, view.tag3, labels);
    if (text.isEmpty())
        return;
    eventTimes.append(dt);
    eventTexts.append(text);
}

void CArchiveDisplayDecoder::model14Event(const OXTCore::SStoredBlockView &view, bool bigEndian, const QDateTime &dt)
{
    const QList<quint32> params = model14EventParameters(view, bigEndian);
    if (params.isEmpty() || !inEventWindow(dt))
        return;
    const quint32 code = view.number;
    if (code == 0) {
        // This pair of parameters is not listed as an event; the time since the block before
        // decides. One second apart gives 1000, which clears all gaps and lets the lines continue,
        // while five seconds gives 5000 and sets them.
        if (params == QList<quint32>{100, 200}) {
            const int gap = qAbs(blockTime.msecsSinceStartOfDay() - previousBlockTime.msecsSinceStartOfDay());
            setAllGaps(gap > 1100);
            return;
        }
        setAllGaps(true);
    }
    if (code == 7 && (params.at(0) == 5 || params.at(0) == 6))
        setAllClockChanged();
    const SArchiveChannelLabels labels = archiveChannelLabels(curves, true, &channelPositions);
    int pending = -1;
    const QString text = model14ArchiveEventText(code, params, currentCodes, labels, pending);
    if (text.isEmpty())
        return;
    eventTimes.append(dt);
    eventTexts.append(text);
    // The mark holds the index of the text just appended, so it must follow the append.
    // parametersBlock later completes such texts with codes 0 and 1 of the next parameters block.
    pendingCodes.mark(pending, eventTexts.size() - 1);
    if (code == 1 && (params.at(0) == 10 || params.at(0) == 11))
        breakAllCurves(dt);
}

// The analysis comes first because carryCurvesTo sets the gap marks, channel 0 included, that the
// analysis call still has to read.
void CArchiveDisplayDecoder::breakAllCurves(const QDateTime &t)
{
    m_display.processChannelSample(analysis, t, analysis.lastSample.value,
                           gapById.at(0) || clockById.at(0));
    analysis.breakTime = t;
    carryCurvesTo(double(dayClock.msecs(t.time())));
}

// The records of a stretch of the shown codes hold until the next record,
// of other codes: the lines and the time run to it, as in a view of every
// code they run to the next one's start. A stretch cut short by the shift's
// window ends at its last record.
void CArchiveDisplayDecoder::endStretch(qint64 dtMs)
{
    if (m_display.shiftWindowShown() && (dtMs < windowBeginMs || dtMs > windowEndMs))
        return;
    // The last value of channel 0 is held up to this record only if its line is unbroken and an
    // interval has begun. It has to precede carryCurvesTo, which marks the channel as a gap.
    if (!gapById.at(0) && !clockById.at(0) && !analysis.intervalStartFlags.isEmpty())
        m_display.processChannelSample(analysis, dateClock.at(blockTime), analysis.lastSample.value, false);
    carryCurvesTo(double(dayClock.msecs(blockTime)));
}

// The start belongs to the stretch and the end does not: for 08:00 to 10:00, an event at 10:00
// goes with the records that follow.
bool CArchiveDisplayDecoder::inStretches(const QDateTime &t) const
{
    return std::any_of(stretches.cbegin(), stretches.cend(), [&](const QPair<QDateTime, QDateTime> &stretch) {
        return stretch.first <= t && (!stretch.second.isValid() || t < stretch.second);
    });
}

// A view lists the events of its own records' stretches: an event goes with
// the record of its own moment when there is one (a code keyed in belongs to
// the records it brings), else with the record before it.
void CArchiveDisplayDecoder::keepEventsOfStretches()
{
    QList<QDateTime> times;
    QStringList texts;
    for (int i = 0; i < eventTimes.size() && i < eventTexts.size(); ++i) {
        if (!inStretches(eventTimes.at(i)))
            continue;
        times.append(eventTimes.at(i));
        texts.append(eventTexts.at(i));
    }
    eventTimes = times;
    eventTexts = texts;
}

// Repeats each channel's last value at x and then marks a gap: a last value of 7.5 at 10:00
// carried to 10:30 draws a level line that ends there. Channels already waiting behind a gap are
// left alone, as their value at x is unknown.
void CArchiveDisplayDecoder::carryCurvesTo(double x)
{
    for (auto it = curves.constBegin(); it != curves.constEnd(); ++it) {
        const quint16 id = it.key();
        if (gapById.at(id) || clockById.at(id))
            continue;
        SChannelCurveData *record = it.value();
        if (!record->yValues.isEmpty())
            record->appendPoint(x, record->yValues.last(), false, false);
        gapById[id] = true;
    }
}

void CArchiveDisplayDecoder::endDate(bool moreDatesFollow)
{
    // Copied now because the closing samples below go through the analysis, and the time shown
    // last is put back from this copy.
    const QDateTime lastTime = analysis.lastSample.time;
    const QTime dayEnd(23, 59, 59, 999);
    const QTime endTime = archiveDateEndTime(date, blockTime, lastTime.date(), deviceTime, moreDatesFollow,
                                             QDateTime::currentDateTime());

    const bool model14 = lastBlockType == kArchiveModel14Parameters || lastBlockType == kArchiveModel14Event;
    const bool model7 = lastBlockType == kArchiveModel7Common || lastBlockType == kArchiveModel7Event;
    // Records after the last one read are not known yet: the lines and the
    // time end at it, as at a gap.
    const bool recordingDay = deviceTime.isValid() ? deviceTime.date() == date : date == QDate::currentDate();
    const bool unreadAfter = model14 && unreadStretches.unreadAfterLastBlock(recordingDay);
    if (model14 && blockTime < endTime && !unreadAfter) {
        // Has to be read before breakAllCurves, which leaves every curve's channel marked as a
        // gap.
        const bool gap = gapById.at(0) || clockById.at(0);
        breakAllCurves(dateClock.at(endTime));
        m_display.processChannelSample(analysis, dateClock.at(dayEnd), analysis.lastSample.value, true);
        // The day's end only closes the run; what was shown ends where the
        // curves end: at the last record after a gap, else at the end drawn
        // (the present on today's date, the device's clock on its own day).
        analysis.lastSample.time = gap ? lastTime : dateClock.at(endTime);
    } else if (model7 || model14) {
        setAllGaps(true);
        m_display.processChannelSample(analysis, dateClock.at(dayEnd), 0.0, true);
        analysis.lastSample.time = lastTime;
        // The last shown day's lines end in a gap that nothing follows.
        if (unreadAfter && !moreDatesFollow) {
            for (SChannelCurveData *record : qAsConst(curves)) {
                const int count = record->pointCount();
                // An index equal to the point count is a gap behind the last point. It is added
                // once, and not at all to a curve without points.
                if (count > 0 && (record->gapIndexes.isEmpty() || record->gapIndexes.last() != count))
                    record->gapIndexes.append(count);
            }
        }
    }
    if (!analysis.intervalBounds.isEmpty()) {
        analysis.intervalBounds.removeLast();
        if (!analysis.intervalStartFlags.isEmpty())
            analysis.intervalStartFlags.removeLast();
    }
    analysis.runStart.time = QDateTime::fromMSecsSinceEpoch(0);
}

} // namespace OXTGui
