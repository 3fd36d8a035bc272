/*
 * Turns the archive blocks of the day at the head of the queue into the value and event columns
 * that the Oracle export binds. addBlockRows picks a row method by block type, and that method
 * finds its list code by building a probe of channel, day and production codes and comparing it
 * with the cached ones. Event rows may be stored with list code 0; the next common or parameter
 * block that finds a code fills them in. List codes must therefore be in the cache before blocks
 * are added, and the columns of a table must stay equally long, since one index across them is one
 * row.
 */
#include "oraclerows.h"

#include <QtMath>

#include "archivedatablock.h"
#include "kvt80archivedata.h"
#include "oracleexport.h"

namespace OXTCore {

namespace {

// Text that is no decimal number, empty text and a number too large for 32 bits all give 0, so
// such codes compare equal to each other and to "0".
quint32 codeNumber(const QByteArray &code)
{
    bool ok = false;
    const quint32 number = QString::fromUtf8(code).toUInt(&ok, 10);
    return ok ? number : 0;
}

// A code that was never set reads as an empty array and equals an empty text here.
bool sameText(const QByteArray &a, const QByteArray &b)
{
    return QString::fromUtf8(a) == QString::fromUtf8(b);
}

void setProbeCodes(COXTListcodesOracle &probe, const SKVT80BlockCodes &codes)
{
    probe.setCode(KVT80CodeBrigade, codes.brigade);
    probe.setCode(KVT80CodeWork, codes.work);
    probe.setCode(KVT80CodeField, codes.field);
    probe.setCode(KVT80CodeCluster, codes.cluster);
    probe.setCode(KVT80CodeWell, codes.well);
}

SKVT80BlockCodes codesOf(const COXTKVT80ArchiveDataCodesInfo *info)
{
    SKVT80BlockCodes codes;
    codes.brigade = info->getCodeValue(KVT80CodeBrigade);
    codes.work = info->getCodeValue(KVT80CodeWork);
    codes.field = info->getCodeValue(KVT80CodeField);
    codes.cluster = info->getCodeValue(KVT80CodeCluster);
    codes.well = info->getCodeValue(KVT80CodeWell);
    return codes;
}

bool isIn(int value, std::initializer_list<int> values)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

// The three model 7 event sets do not overlap, so the order in which addModel7EventRows tests them
// does not matter. A number added to two of them would be handled by the first test alone.
bool isModel7PlainEvent(int event)
{
    return isIn(event, {1, 2, 5, 6, 7, 11, 13, 15, 17, 19, 26, 28, 30, 31, 39, 40, 41, 44, 45, 70, 202, 203, 204, 205})
           || (event >= 60 && event <= 64) || (event >= 77 && event <= 82);
}

bool isModel7ChannelEvent(int event)
{
    return isIn(event, {8, 14, 16, 18, 20, 21, 23, 24, 25, 27, 29, 38, 200, 201, 206}) || (event >= 90 && event <= 97);
}

bool isModel7ScaledEvent(int event)
{
    return isIn(event, {9, 10, 12, 22});
}

constexpr int Model7DevType = 7;
constexpr int Model14DevType = 14;
// Not among the numbers accepted from event blocks: rows of this type are built by
// addModel7CommonRows from mode bits.
constexpr int Model7ModeEventType = 170;

} // namespace

// ------------------------------------------------------------ list code

COXTListcodesOracle::COXTListcodesOracle(QObject *parent) : QObject(parent) {}

// Leading zeros matter only in the text codes: brigade "07" matches brigade "7", while well "07"
// and well "7" are two list codes.
bool COXTListcodesOracle::operator==(const COXTListcodesOracle &other) const
{
    return m_channelId == other.m_channelId && m_date == other.m_date
           && codeNumber(code(KVT80CodeBrigade)) == codeNumber(other.code(KVT80CodeBrigade))
           && codeNumber(code(KVT80CodeWork)) == codeNumber(other.code(KVT80CodeWork))
           && sameText(code(KVT80CodeField), other.code(KVT80CodeField))
           && sameText(code(KVT80CodeCluster), other.code(KVT80CodeCluster))
           && sameText(code(KVT80CodeWell), other.code(KVT80CodeWell));
}

double decodePointValue(quint32 x)
{
    // The shift runs on the signed value to keep the sign, and bit 3 is dropped unused. For
    // example 0x7B2 gives 123 with scale 2, so 1.23, and 0xFFFFFFF1 gives -1 with scale 1, so
    // -0.1.
    const qint32 value = qint32(x) >> 4;
    return double(value) / qPow(10.0, int(x & 7));
}

double decodeModel7EventValue(quint32 tag2, quint16 tag3)
{
    double raw = double(tag2);
    // A signed value that fits in 16 bits takes its sign from bit 15, a larger one from bit 31.
    // With tag3 0x21, tag2 0xFFFE becomes -2 and then -0.2; with tag3 0x01 it stays 65534 and
    // gives 6553.4.
    if (tag3 & 0x20)
        raw = tag2 <= 0xFFFF ? double(qint16(quint16(tag2))) : double(qint32(tag2));
    return raw / qPow(10.0, int(tag3 & 3));
}

} // namespace OXTCore

// --------------------------------------------------------------- events

namespace {
const int s_eventsMetaType = qRegisterMetaType<CEventsForOracle *>("CEventsForOracle*");
} // namespace

CEventsForOracle::CEventsForOracle(QObject *parent) : QObject(parent) {}

// Adds one entry to each of the seven columns. Type and device type are cut to 8 bits, so a type
// above 255 would wrap.
void CEventsForOracle::append(quint64 listcodeId, int type, double parameter1, double parameter2,
                              const QDateTime &pdt, int devType, double parameter3)
{
    m_listcodeIds.append(QVariant(listcodeId));
    m_types.append(QVariant(int(quint8(type))));
    m_parameters1.append(QVariant(parameter1));
    m_parameters2.append(QVariant(parameter2));
    m_parameters3.append(QVariant(parameter3));
    m_pdts.append(QVariant(pdt));
    m_devTypes.append(QVariant(int(quint8(devType))));
}

// 0 means either no rows or a last row still waiting for its list code; callers check count()
// first to tell them apart.
quint64 CEventsForOracle::lastListcodeId() const
{
    return m_listcodeIds.isEmpty() ? 0 : m_listcodeIds.last().toULongLong();
}

// Walks back from the end and stops at the first row that has a list code: ids 7, 0, 0 filled with
// 9 become 7, 9, 9, but a 0 that stands before the 7 would stay.
void CEventsForOracle::fillMissingListcodeIds(quint64 id)
{
    for (int i = m_listcodeIds.size() - 1; i >= 0; --i) {
        bool ok = false;
        const quint64 current = m_listcodeIds.at(i).toULongLong(&ok);
        if (ok && current != 0)
            break;
        m_listcodeIds[i] = QVariant(id);
    }
}

void CEventsForOracle::clear()
{
    m_listcodeIds.clear();
    m_types.clear();
    m_parameters1.clear();
    m_parameters2.clear();
    m_parameters3.clear();
    m_pdts.clear();
    m_devTypes.clear();
}

// Cuts all columns to the same length. keepUntakenRows uses it to take back the event rows just
// added for a block already taken or in flight.
void CEventsForOracle::truncate(int count)
{
    for (QList<QVariant> *column : {&m_listcodeIds, &m_types, &m_parameters1, &m_parameters2, &m_parameters3, &m_pdts,
                                   &m_devTypes}) {
        while (column->size() > count)
            column->removeLast();
    }
}

// ------------------------------------------------------- rows of blocks

namespace OXTCore {

bool COXTDatabaseOracle::findListcodeId(const COXTListcodesOracle &probe, quint64 &id) const
{
    // A linear search by content, because the cache is keyed by the id being looked for. Null
    // entries are skipped, and id is left untouched when nothing matches.
    for (auto it = m_listcodeCache.constBegin(); it != m_listcodeCache.constEnd(); ++it) {
        if (it.value() && *it.value() == probe) {
            id = it.key();
            return true;
        }
    }
    return false;
}

bool COXTDatabaseOracle::findListcodeFor(quint64 channelId, const SKVT80BlockCodes &codes, quint64 &id) const
{
    if (m_dayItemQueue.isEmpty())
        return false;
    COXTListcodesOracle probe;
    probe.setChannelId(channelId);
    // The date comes from the head of the queue, so a list code of another day never matches, even
    // with the same channel and codes.
    probe.setDate(m_dayItemQueue.first()->date());
    setProbeCodes(probe, codes);
    return findListcodeId(probe, id);
}

// Event blocks carry no codes: the day's only code set names the list code;
// with none or several the rows wait for the next block that finds one (0).
bool COXTDatabaseOracle::findEventListcode(quint64 &id) const
{
    // True with id 0 lets the caller store a row that waits; false means that the single code set
    // has no cached list code, and the event then adds no row. The day queue must not be empty
    // here, which addBlockRows checks.
    id = 0;
    const QList<COXTKVT80ArchiveDataCodesInfo *> &sets = m_dayItemQueue.first()->codesInfos();
    if (sets.size() != 1)
        return true;
    if (!sets.first())
        return true;
    return findListcodeFor(dayChannelId(0), codesOf(sets.first()), id);
}

// Positions outside the list give 0. Position 0, the day's first channel, is the one whose list
// code the event rows are stored under.
quint64 COXTDatabaseOracle::dayChannelId(int position) const
{
    return position >= 0 && position < m_dayChannelIds.size() ? m_dayChannelIds.at(position) : 0;
}

quint64 COXTDatabaseOracle::valueChannelId(quint16 channelInfoId) const
{
    return m_dayChannelIdsByInfo.value(channelInfoId, 0);
}

// Accepts a channel once per block: the first value wins and later ones with the same id are
// skipped. Ids the day does not describe are refused without being remembered.
bool COXTDatabaseOracle::isChannelValue(quint16 channelInfoId, QSet<quint16> &seen) const
{
    if (!dayChannelInfo(channelInfoId) || seen.contains(channelInfoId))
        return false;
    seen.insert(channelInfoId);
    return true;
}

// The three lists grow together; keepUntakenRows removes their last entries together and relies on
// that.
void COXTDatabaseOracle::appendValueRow(quint64 listcodeId, const QDateTime &time, double value)
{
    m_valueListcodeIds.append(QVariant(listcodeId));
    m_valueDateTimes.append(QVariant(time));
    m_valueValues.append(QVariant(value));
}

const COXTKVT80ArchiveDataChannelInfo *COXTDatabaseOracle::dayChannelInfo(quint16 id) const
{
    return m_dayItemQueue.isEmpty() ? nullptr : m_dayItemQueue.first()->channelInfos().value(id, nullptr);
}

quint32 COXTDatabaseOracle::model7ChannelId(quint16 channelInfoId) const
{
    const COXTKVT80ArchiveDataChannelInfo *info = dayChannelInfo(channelInfoId);
    return info ? findChannelId(info->deviceChannelNumber(), 0) : 0;
}

quint32 COXTDatabaseOracle::model14ChannelId(quint16 channelInfoId) const
{
    const COXTKVT80ArchiveDataChannelInfo *info = dayChannelInfo(channelInfoId);
    if (!info)
        return 0;
    // The device number packs two parts: 0x0203 is looked up as 3 and 2. Model 7 passes its number
    // whole, with 0 as the second part.
    const quint16 n = info->deviceChannelNumber();
    return findChannelId(n & 0xFF, n >> 8);
}

void COXTDatabaseOracle::addBlockRows(COXTKVT80BaseArchiveDataBlock *block, const QDate &date)
{
    // The row methods below take the first queued day without asking again, so this check has to
    // come before them.
    if (!block || m_dayItemQueue.isEmpty())
        return;
    const QDateTime time(date, block->time(), Qt::LocalTime);
    switch (block->type()) {
    case COXTKVT80BaseArchiveDataBlock::Model7CommonBlock:
        if (auto *common = objectCast<COXTKVT80Model7ArchiveCommonDataBlock>(block))
            addModel7CommonRows(common, time);
        break;
    case COXTKVT80BaseArchiveDataBlock::Model7EventsBlock:
        if (auto *events = objectCast<COXTKVT80Model7ArchiveEventsDataBlock>(block))
            addModel7EventRows(events, time);
        break;
    case COXTKVT80BaseArchiveDataBlock::Model14ParametersBlock:
        if (auto *parameters = objectCast<COXTKVT80Model14ArchiveParametersDataBlock>(block))
            addModel14ParameterRows(parameters, time);
        break;
    case COXTKVT80BaseArchiveDataBlock::Model14EventBlock:
        if (auto *event = objectCast<COXTKVT80Model14ArchiveEventDataBlock>(block))
            addModel14EventRows(event, time);
        break;
    default:
        break;
    }
}

void COXTDatabaseOracle::addModel7CommonRows(const COXTKVT80Model7ArchiveCommonDataBlock *block,
                                             const QDateTime &time)
{
    const SKVT80BlockCodes codes = block->codes();
    quint64 listcode = 0;
    // Without a list code for the day's first channel the whole block is left out, its values
    // included.
    if (!findListcodeFor(dayChannelId(0), codes, listcode))
        return;
    // Must come before the mode event is appended: that row has a list code, and filling stops at
    // the first such row from the end, so the waiting rows would keep 0.
    if (m_events->count() > 0 && m_events->lastListcodeId() == 0)
        m_events->fillMissingListcodeIds(listcode);
    const QVector<SKVT80Model7ChannelValue> values = block->values();
    const quint8 mode = values.isEmpty() ? 0 : values.first().mode;
    // Only the first value's mode is looked at, and a row is added only if bit 5 or 6 is set. Mode
    // 0x40 gives parameters 0 and 1.
    if (mode & 0x60)
        m_events->append(listcode, Model7ModeEventType, (mode >> 5) & 1, (mode >> 6) & 1, time, Model7DevType, 0);
    const int count = qint16(values.size());
    QSet<quint16> seen;
    for (int i = 0; i < count; ++i) {
        const SKVT80Model7ChannelValue &value = values.at(i);
        quint64 valueListcode = 0;
        // The order of the tests matters: an invalid value does not mark its channel as seen, so a
        // later valid one for that channel still counts. Each value needs the list code of its own
        // channel under the block's codes; if there is none, just that value is skipped.
        if (value.isValid() && isChannelValue(value.channelId, seen)
            && findListcodeFor(valueChannelId(value.channelId), codes, valueListcode))
            appendValueRow(valueListcode, time, value.value());
    }
}

void COXTDatabaseOracle::addModel7EventRows(const COXTKVT80Model7ArchiveEventsDataBlock *block,
                                            const QDateTime &time)
{
    // Under the codes in force when they are known, the day's rule otherwise.
    quint64 listcode = 0;
    if (!findListcodeInForce(listcode) && !findEventListcode(listcode))
        return;
    const int event = block->event();
    const quint32 tag2 = quint32(block->tag2());
    const bool hasChannel = dayChannelInfo(block->tag1()) != nullptr;
    // Plain events store tag1 as it is, while channel and scaled events replace it with the
    // database channel id and add no row if the day does not know the channel. Event 9 with tag2
    // 1234 and tag3 2 stores 12.34. Numbers that fit no branch add nothing.
    if (isModel7PlainEvent(event))
        m_events->append(listcode, event, block->tag1(), tag2, time, Model7DevType, 0);
    else if (isModel7ChannelEvent(event) && hasChannel)
        m_events->append(listcode, event, model7ChannelId(block->tag1()), tag2, time, Model7DevType, 0);
    else if (isModel7ScaledEvent(event) && hasChannel)
        m_events->append(listcode, event, model7ChannelId(block->tag1()), decodeModel7EventValue(tag2, block->tag3()),
                         time, Model7DevType, 0);
    else if (event == 76)
        m_events->append(listcode, event, tag2, block->tag3(), time, Model7DevType, 0);
}

void COXTDatabaseOracle::addModel14ParameterRows(const COXTKVT80Model14ArchiveParametersDataBlock *block,
                                                 const QDateTime &time)
{
    const SKVT80BlockCodes codes = block->codes();
    // The first channel's list code is needed only when events wait for one. If it is then not
    // found the block's values are dropped too; with no event waiting, each value just looks up
    // its own.
    if (m_events->count() > 0 && m_events->lastListcodeId() == 0) {
        quint64 listcode = 0;
        if (!findListcodeFor(dayChannelId(0), codes, listcode))
            return;
        m_events->fillMissingListcodeIds(listcode);
    }
    const QVector<SKVT80Model14ChannelValue> values = block->values();
    const int count = qint16(values.size());
    QSet<quint16> seen;
    for (int i = 0; i < count; ++i) {
        const SKVT80Model14ChannelValue &value = values.at(i);
        quint64 valueListcode = 0;
        if (value.isValid() && isChannelValue(value.channelId, seen)
            && findListcodeFor(valueChannelId(value.channelId), codes, valueListcode))
            appendValueRow(valueListcode, time, value.value());
    }
}

void COXTDatabaseOracle::addModel14EventRows(const COXTKVT80Model14ArchiveEventDataBlock *block,
                                             const QDateTime &time)
{
    // Under the codes in force when they are known, the day's rule otherwise.
    quint64 listcode = 0;
    if (!findListcodeInForce(listcode) && !findEventListcode(listcode))
        return;
    const quint32 e = quint32(block->event());
    const QList<quint32> parameters = block->parameters();
    // Parameters the block does not have read as 0.
    const quint32 p0 = parameters.value(0, 0);
    const quint32 p1 = parameters.value(1, 0);
    // The whole 32-bit word is compared here, so 5 matches but 0x0305 does not; that one goes on
    // to the split below, where type 5 has no branch.
    if (isIn(int(e), {0, 1, 2, 5, 6, 7, 15, 16, 17, 21, 27, 100})) {
        m_events->append(listcode, int(e), p0, 0, time, Model14DevType, 0);
        return;
    }
    // This event names its channel in the first parameter instead of the upper bits; an unknown
    // channel is stored as 0 and the row is kept.
    if (e == 4) {
        m_events->append(listcode, 4, model14ChannelId(quint16(p0)), 0, time, Model14DevType, 0);
        return;
    }
    // The low byte is the event type and the upper 24 bits are its subject, mostly a channel:
    // 0x020A is type 10 for channel 2, and a first parameter of 0x7B2 is then stored as 1.23.
    const int c = int(e & 0xFF);
    const quint32 k = e >> 8;
    // The range is checked before the cut to 16 bits; otherwise 0x10002 would be taken for channel
    // 2.
    const bool hasChannel = k <= 0xFFFF && dayChannelInfo(quint16(k)) != nullptr;
    const double channel = hasChannel ? double(model14ChannelId(quint16(k))) : 0.0;
    // Types 3 and 26 store the upper bits as they are and need no known channel; the other types
    // are dropped without one.
    if (c == 3)
        m_events->append(listcode, c, k, p0, time, Model14DevType, 0);
    else if (isIn(c, {8, 9, 14, 18, 19, 20, 22}) && hasChannel)
        m_events->append(listcode, c, channel, p0, time, Model14DevType, 0);
    else if (isIn(c, {10, 11, 12, 13, 25, 29}) && hasChannel)
        m_events->append(listcode, c, channel, decodePointValue(p0), time, Model14DevType, 0);
    else if (isIn(c, {23, 24}) && hasChannel)
        m_events->append(listcode, c, channel, decodePointValue(p0), time, Model14DevType, decodePointValue(p1));
    else if (c == 26)
        m_events->append(listcode, c, k, decodePointValue(p0), time, Model14DevType, 0);
}

} // namespace OXTCore
