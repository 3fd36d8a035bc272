/*
 * Decodes the stored days of one channels answer into event rows, curve points and day entries.
 * runEvents() inflates each day, makes the curve records from the first one and walks the blocks
 * for events, while a second decoder object walks the same bytes for the points. SDayFeed carries
 * the days to that second walk, and both share the curve records. The block handlers serve either
 * walk, and m_curvesWalk picks the half of the work they do. The points are complete only once
 * finishCurves() has returned, so run(), takeCurves() and the destructor call it first.
 */
#include "archivetabdecoder.h"

#include <algorithm>

#include <QMutex>
#include <QMutexLocker>
#include <QWaitCondition>

#include "archive/archivedaydecoding.h"
#include "archive/archivedisplaydecoder.h"
#include "archive/archiveeventtext.h"
#include "archive/archivetabevents.h"
#include "archive/dbarchiveinfo.h"
#include "archive/storeddaysinflater.h"
#include "charts/channelcurvedata.h"
#include "model/logger.h"
#include "widgets/colorgenerator.h"

namespace OXTGui {

namespace {

constexpr quint32 kNullTime = 0xFFFFFFFFu;
constexpr int kTimeJumpMs = 1100;

bool sameBytes(const char *bytes, int length, const QByteArray &code)
{
    return length == code.size() && memcmp(bytes, code.constData(), size_t(length)) == 0;
}

} // namespace

// The days the events' walk inflated, handed to the curves' walk.
struct CArchiveTabDecoder::SDayFeed
{
    explicit SDayFeed(int count)
        : days(count)
    {
    }
    // Days must be given in order from 0, since given = i + 1 also vouches for the days before i.
    void give(int i, const QByteArray &data)
    {
        const QMutexLocker lock(&mutex);
        days[i] = data;
        given = i + 1;
        ready.wakeAll();
    }
    // Waits until day i is there and moves it out of the feed, so a day can be taken once only; a
    // second take would get an empty array.
    QByteArray take(int i)
    {
        QMutexLocker lock(&mutex);
        // A loop, not a single test: a wait may end without a wake-up, or for an earlier day.
        while (given <= i)
            ready.wait(&mutex);
        QByteArray data;
        data.swap(days[i]);
        return data;
    }

    QMutex mutex;
    QWaitCondition ready;
    QVector<QByteArray> days;
    int given = 0;
};

// The tables have 65536 entries, one for every value of a quint16 id, so the value loop indexes
// them without a range check. The request's codes are turned into UTF-8 once here, to be compared
// with the blocks as raw bytes.
CArchiveTabDecoder::CArchiveTabDecoder(const SArchiveChannelsRequest &request, bool groupMode)
    : m_request(request)
    , m_groupMode(groupMode)
    , m_curveById(65536, nullptr)
    , m_breakPending(65536, false)
    , m_clockChanged(65536, false)
    , m_lastMs(65536, 0)
{
    // These pointers stay good only while the vectors are neither resized nor reassigned.
    m_curves = m_curveById.data();
    m_breaks = m_breakPending.data();
    m_clocks = m_clockChanged.data();
    m_last = m_lastMs.data();
    for (int kind = 0; kind < 5; ++kind)
        m_requestCodes[kind] = request.codes.value(OXTCore::EKVT80CodeType(kind)).toUtf8();
}

CArchiveTabDecoder::CArchiveTabDecoder(const CArchiveTabDecoder &events, SDayFeed *feed)
    : CArchiveTabDecoder(events.m_request, events.m_groupMode)
{
    m_curvesWalk = true;
    unreadStretches = events.unreadStretches;
    // The records are the events' walk's, which owns them.
    curves = events.curves;
    // Copies the record pointers as they are now, so the events' walk must have read its channels
    // before this object is made.
    std::copy(events.m_curves, events.m_curves + 65536, m_curves);
    m_feedOfCurves = feed;
}

CArchiveTabDecoder::~CArchiveTabDecoder()
{
    // The curves' thread writes into the records, so it has to end before they are deleted.
    finishCurves();
    if (!m_curvesWalk)
        qDeleteAll(curves);
}

// Hands the records to the caller, in ascending channel id; with the map emptied the destructor no
// longer deletes them.
QList<SChannelCurveData *> CArchiveTabDecoder::takeCurves()
{
    finishCurves();
    const QList<SChannelCurveData *> taken = curves.values();
    curves.clear();
    std::fill(m_curves, m_curves + 65536, nullptr);
    return taken;
}

CArchiveTabDecoder::EResult CArchiveTabDecoder::run(const OXTCore::COXTDBKVT80ArchiveChannelsInfo *info)
{
    const EResult result = runEvents(info);
    finishCurves();
    return result;
}

// Serves one call per decoder: of the results only workCodes is emptied at the start, the rest is
// appended to. dayCount is set even when NoFirstDay is returned.
CArchiveTabDecoder::EResult CArchiveTabDecoder::runEvents(const OXTCore::COXTDBKVT80ArchiveChannelsInfo *info)
{
    const QList<QDate> &dates = m_request.dates;
    dayCount = info ? info->getDates().size() : 0;
    if (!info || dates.isEmpty() || !info->getDateItem(dates.first()))
        return NoFirstDay;
    // Every build hands out the same colours.
    CColorGenerator::instance()->reset();
    workCodes.clear();
    // With 5 dates requested and 3 in the answer, the first 3 requested dates are looked up and
    // walked.
    const int count = qMin(dayCount, dates.size());
    // The items are gathered before any day is walked, so Abandoned leaves no events or days
    // behind and no thread running.
    QList<const OXTCore::COXTDBKVT80ArchiveChannelsDateItem *> items;
    for (int i = 0; i < count; ++i) {
        const OXTCore::COXTDBKVT80ArchiveChannelsDateItem *item = info->getDateItem(dates.at(i));
        if (!item)
            return Abandoned;
        items << item;
    }
    // The days ahead inflate on threads of their own while one is walked.
    QList<QByteArray> stored;
    for (const OXTCore::COXTDBKVT80ArchiveChannelsDateItem *item : qAsConst(items))
        stored << item->getData();
    CStoredDaysInflater inflater(stored);
    m_feed.reset(new SDayFeed(count));
    for (int i = 0; i < count; ++i) {
        const QDate date = dates.at(i);
        const QByteArray data = inflater.take(i);
        if (i == 0) {
            // Only the channels of the first requested date get curves; their
            // points are decoded on a thread of their own meanwhile.
            readChannels(data);
            m_curvesDecoder.reset(new CArchiveTabDecoder(*this, m_feed.get()));
            CArchiveTabDecoder *points = m_curvesDecoder.get();
            // Without std::launch::async the walk could be put off until get(), and nothing would
            // run side by side.
            m_curvesDone = std::async(std::launch::async, [points, count]() { points->walkCurves(count); });
        }
        // Given before this thread walks the day, so that both walks can work on it at once.
        m_feed->give(i, data);
        startDay(i, date);
        const bool complete = walkDay(data);
        // A damaged day keeps the events read up to the damage and is still listed, with complete
        // false. A day with no data counts as damaged too.
        if (!complete) {
            ++damagedDays;
            logDamagedArchiveDay(date);
        }
        days.append({date, items.at(i)->getData(), complete});
    }
    return Decoded;
}

// get() waits for the thread and passes on an exception thrown there. It leaves the future
// invalid, so further calls do nothing. The decoder is freed only afterwards, because the thread
// runs inside it.
void CArchiveTabDecoder::finishCurves()
{
    if (m_curvesDone.valid())
        m_curvesDone.get();
    m_curvesDecoder.reset();
}

// Runs on the curves' thread. count must be the number of days the events' walk gives, or take()
// would wait for ever. Damage is not noted here, as the events' walk counts it.
void CArchiveTabDecoder::walkCurves(int count)
{
    for (int i = 0; i < count; ++i) {
        const QByteArray data = m_feedOfCurves->take(i);
        startDay(i, m_request.dates.at(i));
        walkDay(data);
        if (i == 0)
            reserveForFollowingDays(curves, 1, count);
    }
}

// For requested dates 3 May and 10 May the second day is drawn at 4 May, while its events are
// stamped 10 May.
void CArchiveTabDecoder::startDay(int i, const QDate &date)
{
    // Days are drawn one after the other from the first requested date;
    // events keep their real dates.
    m_chartDay.setDate(m_request.dates.first().addDays(i));
    m_date.setDate(date);
    unreadStretches.startDay();
}

bool CArchiveTabDecoder::walkDay(const QByteArray &data)
{
    const bool complete = !data.isEmpty() && walk(data.constData(), data.size(), false);
    // No values block follows within the day, so the events still open are judged by the block
    // before them. In the curves' walk none are ever open.
    settleEvents(-1, false);
    // The last block of the day stays readable only while its day is.
    readPositions();
    return complete;
}

// The first day's channels get curves.
void CArchiveTabDecoder::readChannels(const QByteArray &firstDay)
{
    readStoredChannels(firstDay, [this](quint16 id, const QByteArray &name, const QByteArray &symbol,
                                        const QByteArray &measure) {
        // The first description of an id wins; a second insert would drop the pointer to the first
        // record.
        if (curves.contains(id))
            return;
        SChannelCurveData *record = newArchiveCurveRecord(name, symbol, measure);
        curves.insert(id, record);
        m_curves[id] = record;
    });
}

void CArchiveTabDecoder::channel(quint16, const QByteArray &, const QByteArray &, const QByteArray &)
{
    // The records are made before the days are walked.
}

bool CArchiveTabDecoder::stream(quint32 index, qint32)
{
    unreadStretches.startStream(index);
    return true;
}

void CArchiveTabDecoder::block(const OXTCore::SStoredBlockView &view, bool bigEndian)
{
    m_blockMs = view.time == kNullTime ? -1 : int(view.time);
    const bool model14 = view.type == kArchiveModel14Parameters || view.type == kArchiveModel14Event;
    // Set before the block's own values are handled, so the break falls ahead of them.
    if (model14 && unreadStretches.unreadBefore(view.index) && m_curvesWalk)
        std::fill(m_breaks, m_breaks + 65536, true);
    switch (view.type) {
    case kArchiveModel7Common:
        if (m_curvesWalk)
            valuesBlock(view, bigEndian, false);
        else
            valuesForEvents(view, bigEndian, false);
        break;
    case kArchiveModel7Event:
        model7Event(view);
        break;
    case kArchiveModel14Parameters:
        if (m_curvesWalk)
            valuesBlock(view, bigEndian, true);
        else
            valuesForEvents(view, bigEndian, true);
        break;
    case kArchiveModel14Event:
        model14Event(view, bigEndian);
        break;
    default:
        break;
    }
    // Updated last, so that a time jump event can compare its own time with that of the block
    // before. Blocks without a time leave it alone.
    if (m_blockMs >= 0)
        m_previousBlockMs = m_blockMs;
}

// Outside group mode all five codes must equal the request's. In group mode only the first must,
// and the call also notes a change of work: blocks of works A, A, B, A list A, B, A. Call it only
// for a block with a valid value, as both callers do.
bool CArchiveTabDecoder::valuePasses(const OXTCore::SStoredBlockView &view)
{
    if (!m_groupMode) {
        for (int kind = 0; kind < 5; ++kind)
            if (!sameBytes(view.codes[kind], view.codeLengths[kind], m_requestCodes[kind]))
                return false;
        return true;
    }
    if (!sameBytes(view.codes[0], view.codeLengths[0], m_requestCodes[0]))
        return false;
    const QString work = QString::fromUtf8(view.codes[1], view.codeLengths[1]);
    if (work != m_currentWork) {
        workCodes.append(work);
        m_currentWork = work;
        for (int kind = 2; kind < 5; ++kind)
            lastGeoCodes.insert(uchar(kind), QString::fromUtf8(view.codes[kind], view.codeLengths[kind]));
    }
    return true;
}

void CArchiveTabDecoder::latestCodes(const OXTCore::SStoredBlockView &view)
{
    // Blocks mostly repeat the codes of the one before.
    for (int kind = 0; kind < 5; ++kind) {
        // The contains() test lets a first code of length 0 be stored, though it equals the still
        // empty raw bytes.
        if (m_latestCodes.contains(kind) && sameBytes(view.codes[kind], view.codeLengths[kind], m_latestRaw[kind]))
            continue;
        m_latestRaw[kind] = view.code(kind);
        m_latestCodes.insert(kind, QString::fromUtf8(m_latestRaw[kind]));
    }
}

// What the events take of a values block: its codes, in group mode the work
// it was recorded in, and the channels at its positions, read only when an
// event names a position.
void CArchiveTabDecoder::valuesForEvents(const OXTCore::SStoredBlockView &view, bool bigEndian, bool model14)
{
    if (model14) {
        const bool own = sameBytes(view.codes[0], view.codeLengths[0], m_requestCodes[0]);
        latestCodes(view);
        m_pendingCodes.complete(eventTexts, m_latestCodes.value(0), m_latestCodes.value(1));
        settleEvents(m_blockMs, own);
        // Only the view is kept, pointing into the day's bytes. If no event asks for the
        // positions, the next block replaces it unread.
        m_positionsBlock = view;
        m_positionsBigEndian = bigEndian;
        m_positionsPending = true;
    }
    if (!m_groupMode)
        return;
    // One valid value is enough; a block with none does not count as a work met, just as in
    // valuesBlock().
    for (int r = 0; r < view.recordCount; ++r) {
        const bool valid = model14 ? view.model14Value(r, bigEndian).isValid() : view.model7Value(r, bigEndian).isValid();
        if (valid) {
            valuePasses(view);
            return;
        }
    }
}

void CArchiveTabDecoder::readPositions()
{
    if (!m_positionsPending)
        return;
    m_positionsPending = false;
    for (int r = 0; r < m_positionsBlock.recordCount; ++r)
        m_channelPositions.set(r, m_positionsBlock.model14Value(r, m_positionsBigEndian).channelId);
}

void CArchiveTabDecoder::valuesBlock(const OXTCore::SStoredBlockView &view, bool bigEndian, bool model14)
{
    // In group mode the brigade of a block's events comes from them.
    if (model14 && m_groupMode)
        latestCodes(view);
    const bool flagsBreak = !model14 && (view.number & kArchiveModel7BreakingEvents);
    // The 0.0 is never drawn, since appendValue() turns away blocks without a time.
    const double x = m_blockMs < 0 ? 0.0 : double(m_chartDay.msecs(QTime::fromMSecsSinceStartOfDay(m_blockMs)));
    // The codes are compared once per block, at its first valid value.
    bool decided = false;
    bool passes = false;
    for (int r = 0; r < view.recordCount; ++r) {
        const SArchiveChannelSample sample = archiveChannelSample(view, r, bigEndian, model14);
        const quint16 id = sample.channelId;
        const bool valid = sample.valid;
        const int precision = sample.precision;
        const double value = sample.value;
        if (!valid) {
            // Nothing is drawn for a missing value; the mark makes the channel's next point start
            // a new stretch.
            m_breaks[id] = true;
            continue;
        }
        if (!decided) {
            passes = valuePasses(view);
            decided = true;
        }
        if (!passes) {
            m_breaks[id] = true;
            continue;
        }
        if (flagsBreak)
            m_breaks[id] = true;
        appendValue(id, precision, value, x);
    }
}

void CArchiveTabDecoder::appendValue(quint16 id, int precision, double value, double x)
{
    SChannelCurveData *record = m_curves[id];
    // A block without a time of day has no place on the chart.
    if (!record || m_blockMs < 0)
        return;
    if (precision > record->precision)
        record->precision = quint8(precision);
    // With the last point at 86390000 ms, a next one at 5000 is dotted, even if a break is
    // pending; one at 86395000 starts a new stretch if a mark is set. A channel's first point
    // needs no break.
    bool lineBreak = false;
    bool dotted = false;
    // Not later than the last point: the first point of a following day
    // (joined dotted), or a time that went back (which the record refuses).
    if (m_blockMs <= m_last[id])
        dotted = true;
    else if ((m_breaks[id] || m_clocks[id]) && record->pointCount() > 0)
        lineBreak = true;
    record->appendPoint(x, value, lineBreak, dotted);
    // The point uses up the marks. When the function returns early, for want of a time, they wait
    // for the next point.
    m_breaks[id] = false;
    m_last[id] = m_blockMs;
    m_clocks[id] = false;
}

// Texts and times share their index, so rows must be added and removed in both together.
void CArchiveTabDecoder::addEvent(const QString &text)
{
    eventTexts.append(text);
    eventTimes.append(m_date.at(m_blockMs < 0 ? QTime() : QTime::fromMSecsSinceStartOfDay(m_blockMs)));
}

void CArchiveTabDecoder::model7Event(const OXTCore::SStoredBlockView &view)
{
    if (m_groupMode && !sameBytes(view.codes[0], view.codeLengths[0], m_requestCodes[0]))
        return;
    // Comes before the return below because the curves' walk is the one that uses these marks.
    if (view.event == 60 || view.event == 61)
        std::fill(m_clocks, m_clocks + 65536, true);
    if (m_curvesWalk)
        return;
    QString text;
    // The result decides, not the text: a true with an empty text still adds a row.
    if (archiveTabModel7EventText(view.event, view.tag1, view.number, view.tag3, curves, text))
        addEvent(text);
}

void CArchiveTabDecoder::model14Event(const OXTCore::SStoredBlockView &view, bool bigEndian)
{
    const QList<quint32> parameters = model14EventParameters(view, bigEndian);
    // The calls of first() below need at least one parameter.
    if (parameters.isEmpty())
        return;
    const quint32 event = view.number;
    // The curves' walk keeps m_latestCodes up to date in group mode only, which is the only mode
    // where it uses this.
    const bool own = m_latestCodes.value(0) == m_request.codes.value(OXTCore::KVT80CodeBrigade);
    // Another brigade's events leave the lines alone, but for the device's own.
    if (m_groupMode && m_curvesWalk && event != 0 && !own)
        return;
    if (event == 0 && parameters == QList<quint32>{100, 200}) {
        // The device's mark of a time jump: a gap of more than 1.1 s between
        // two blocks breaks every line, a shorter one joins them again.
        const int gap = qAbs(m_blockMs - m_previousBlockMs);
        // Blocks at 10:00:00.000 and 10:00:01.100 are 1100 ms apart and clear every pending break,
        // those left by missing values included; at 1101 ms every channel gets one.
        std::fill(m_breaks, m_breaks + 65536, gap > kTimeJumpMs);
        return;
    }
    if (event == 7 && (parameters.first() == 5 || parameters.first() == 6))
        std::fill(m_clocks, m_clocks + 65536, true);
    if (m_curvesWalk)
        return;
    // The wording looks channels up by position, so the latest values block has to be read by now.
    readPositions();
    // The window's wording: a channel the record does not describe reads "<n>".
    int pending = -1;
    const QString text
        = model14ArchiveEventText(event, parameters, m_latestCodes, archiveChannelLabels(curves, true, &m_channelPositions), pending);
    if (text.isEmpty())
        return;
    addEvent(text);
    // Needs the index of the row just added, so it follows addEvent().
    m_pendingCodes.mark(pending, eventTexts.size() - 1);
    if (m_groupMode)
        m_unsettled.append({eventTexts.size() - 1, m_blockMs, own});
}

void CArchiveTabDecoder::settleEvents(int blockMs, bool blockOwn)
{
    // Goes from the last row to the first, so that a removal does not shift the rows still to be
    // judged: of rows 4, 5 and 6, taking out 6 leaves 4 and 5 in place.
    for (int i = m_unsettled.size() - 1; i >= 0; --i) {
        const SUnsettledEvent &event = m_unsettled.at(i);
        // An event at 36000000 ms met after another brigade's block stays if the next values block
        // has the same time and is the request's; if that block comes at 36001000, the row goes.
        // An event without a time (-1) never ties.
        const bool tied = blockMs >= 0 && event.ms == blockMs;
        if (tied ? blockOwn : event.ownBefore)
            continue;
        eventTexts.removeAt(event.index);
        eventTimes.removeAt(event.index);
        // Keeps the row numbers of the pending code changes in step with the shortened lists.
        m_pendingCodes.removed(event.index);
    }
    m_unsettled.clear();
}

} // namespace OXTGui
