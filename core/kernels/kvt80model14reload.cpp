// The model 14 analyzer's reload of past days: the clusters holding a date
// range are found from the dates of their first key frames and marked unread.
#include "kvt80model14responceanalyzer.h"

#include <QtEndian>

#include "model/archivestate.h"
#include "kerneltask.h"
#include "kvt80model14decoding.h"
#include "model/archivestateholder.h"
#include "model/corefunctions.h"
#include "model/device.h"
#include "model/kvt80serialnumber.h"
#include "model/logger.h"
#include "model/shareddatastorage.h"
#include "model/states.h"

namespace OXTCore {

namespace {

// Width of the coarse steps. The refining steps 16, 8, 4, 2 and 1 add up to 31, just enough to
// reach each cluster between two coarse ones.
constexpr qint64 ClusterStep = 32;

COXTKVT80Model14ArchiveState *reloadStateOf(COXTDevice *device)
{
    COXTArchiveStateHolder *holder = CServerSharedDataStorage::instance()->archiveStateHolder();
    if (!device || !holder)
        return nullptr;
    return objectCast<COXTKVT80Model14ArchiveState>(holder->archiveState(device->archiveStateGuid()));
}

// One search over the ring's clusters for the head pair of the reload list.
class CReloadSearch
{
public:
    // Probe means a needed date is unknown and probeCluster names its cluster; Dropped means no
    // range was found; Found means start and end are set, with end one past the last cluster.
    enum EOutcome { Probe, Dropped, Found };

    // Sector numbers become cluster numbers by whole division: sector 1000 with 8 sectors per
    // cluster is cluster 125. The lower limits of 1 prevent a division by zero and an empty ring.
    CReloadSearch(const COXTKVT80Model14ArchiveState &state, const QDate &first, const QDate &last)
        : m_dates(state.datesMap())
        , m_first(first)
        , m_last(last)
        , m_perCluster(qMax<quint32>(1, state.sectorsPerCluster()))
        , m_head(qint64(state.currentHeadSector() / m_perCluster))
        , m_tail(qint64(state.currentTailSector() / m_perCluster))
        , m_clusters(qMax<qint64>(1, qint64(state.sectorsCount() / m_perCluster)))
        , m_wrapped(state.currentTailSector() > state.currentHeadSector())
        , m_notWrapped(state.currentTailSector() < state.currentHeadSector())
    {
    }

    // Starts from scratch on every call and keeps no progress of its own. Each probe adds a date
    // to the state's map, so the next run gets past the point where this one stopped.
    EOutcome run()
    {
        // Rounds the head down to a coarse step, such as 100 to 96. If the tail lies between that
        // step and the head, the search begins at the tail, because clusters below it are outside
        // the data.
        qint64 b = (m_head / ClusterStep) * ClusterStep;
        if (b < m_tail && m_tail <= m_head)
            b = m_tail;
        qint64 c = b;
        EOutcome outcome = stepBackWhile(c, [this](const QDate &d) { return d >= m_first; });
        if (outcome != Found)
            return outcome;
        // Ends at the last cluster dated before the first day. That cluster is included because
        // its date is only that of its first key frame, and the wanted day may begin further
        // inside it.
        outcome = refine(c, [this](const QDate &d) { return d < m_first; }, false);
        if (outcome != Found)
            return outcome;
        start = c;
        // The last day is searched from the same starting point again, not from the cluster found
        // for the first day.
        c = b;
        outcome = stepBackWhile(c, [this](const QDate &d) { return d > m_last; });
        if (outcome != Found)
            return outcome;
        outcome = refine(c, [this](const QDate &d) { return d <= m_last; }, true);
        if (outcome != Found)
            return outcome;
        end = c + 1;
        return Found;
    }

    qint64 probeCluster = 0;
    qint64 start = 0;
    qint64 end = 0;

private:
    bool dateOf(qint64 cluster, QDate &date) const
    {
        // An unknown cluster gives a null date, which is invalid, and so leads to a probe.
        date = m_dates.value(quint16(cluster));
        return date.isValid();
    }

    // Goes back from c in coarse steps while the condition holds and leaves c at the first cluster
    // that fails it. An unknown date interrupts the walk.
    template<typename Condition>
    EOutcome stepBackWhile(qint64 &c, Condition condition)
    {
        // The guard ends the walk after about one round of the ring, which would otherwise never
        // stop when all dates meet the condition.
        for (qint64 guard = 0; guard <= m_clusters / ClusterStep + 1; ++guard) {
            QDate date;
            if (!dateOf(c, date)) {
                probeCluster = c;
                return Probe;
            }
            if (!condition(date))
                return Found;
            c -= ClusterStep;
            if (c < 0) {
                // Below cluster 0 there is older data only in a wrapped ring. With 1000 clusters,
                // a step back from 0 gives -32 and continues at 968.
                if (!m_wrapped)
                    return Dropped;
                c += m_clusters; // the ring's own size, not a fixed one
            } else if (m_notWrapped && c < m_tail) {
                return Dropped;
            }
        }
        return Dropped; // every date of the ring qualifies: nothing to find
    }

    // Moves c forward to the last cluster that meets the condition, by halving steps. This relies
    // on dates rising from c to the limit. If c is 64 and the condition fails from 75 on, the
    // tests at 80, 72, 76, 74 and 75 leave c at 74.
    template<typename Condition>
    EOutcome refine(qint64 &c, Condition condition, bool endPhase)
    {
        // Dates rise only up to the head. A cluster above the head belongs to the older part of a
        // wrapped ring, which runs to the ring's last cluster.
        const qint64 limit = c <= m_head ? m_head : m_clusters - 1;
        for (qint64 s = 16; s >= 1; s /= 2) {
            qint64 step = s;
            // Shortens a step that would pass the limit: from 96 with the head at 100, 16 shrinks
            // to 4.
            while (step > 0 && c + step > limit)
                step /= 2;
            if (step == 0) {
                if (endPhase) {
                    c = limit;
                    return Found;
                }
                continue;
            }
            QDate date;
            if (!dateOf(c + step, date)) {
                probeCluster = c + step;
                return Probe;
            }
            if (condition(date))
                c += step;
        }
        return Found;
    }

    TKVT80ArchiveDatesMap m_dates;
    QDate m_first;
    QDate m_last;
    // Must stay declared before m_head, m_tail and m_clusters: members are initialised in
    // declaration order, and those three divide by it.
    quint32 m_perCluster;
    qint64 m_head;
    qint64 m_tail;
    qint64 m_clusters;
    // Both flags are false when head and tail are the same sector.
    bool m_wrapped;
    bool m_notWrapped;
};

// A sector may begin in the middle of a record, so this looks for the first offset whose record
// passes its checksum: 0, then the place where the record at 0 would end, then byte by byte.
// Offset 0 is a valid result, hence the separate found flag; tries counts only the byte-wise
// tests.
int firstPassingRecord(const QByteArray &data, int lastPositionDelta, int &tries, bool &found)
{
    found = false;
    tries = 0;
    auto lengthAt = [&](int at) {
        if (at + 2 > data.size())
            return 0;
        // The length is cut to the bytes at hand: a word of 0x4020 states 32 bytes, but with 10
        // left the result is 10.
        return qMin<int>(model14RecordWord(data, at) & Model14RecordLengthMask, data.size() - at);
    };
    const int length = lengthAt(0);
    if (length > 0 && checkArchiveRecord(data.left(length))) {
        found = true;
        return 0;
    }
    const int end = length;
    const int endLength = lengthAt(end);
    if (endLength > 0 && checkArchiveRecord(data.mid(end, endLength))) {
        found = true;
        return end;
    }
    for (int at = 6; at <= lastPositionDelta; ++at) {
        const int candidate = lengthAt(at);
        // No room for a length word, or a stated length of 0, ends the scan.
        if (candidate == 0)
            return -1;
        ++tries;
        if (checkArchiveRecord(data.mid(at, candidate))) {
            found = true;
            return at;
        }
    }
    return -1;
}

} // namespace

// Stores the date of a probed cluster. The answer holds the sector (4 bytes), a 16-bit word, the
// CRC of the data (2 bytes) and then the data. When nothing is stored, the next search stops at
// the same cluster and asks for it again.
void CKVT80Model14ResponceAnalyzer::recordClusterDate(COXTDevice *device, COXTKVT80Model14ArchiveState *state,
                                                     const QByteArray &answer, const CKernelTask *task)
{
    const quint32 sector = task->argumentAsUInt(0);
    if (answer.size() < 4 || qFromLittleEndian<quint32>(answer.constData()) != sector)
        return;
    if (answer.size() < 9) {
        CLogger::instance()->writeLog(QStringLiteral("RELOAD ERROR: bad sector. DeviceGuid: %1 Sector: %2")
                                          .arg(device->objectGuid().toString())
                                          .arg(sector));
        return;
    }
    const QByteArray data = answer.mid(8);
    if (crc16Modbus(data) != qFromLittleEndian<quint16>(answer.constData() + 6))
        return;
    const bool wide = sector == 0 && qFromLittleEndian<quint16>(answer.constData() + 4) == 0;
    int tries = 0;
    bool found = false;
    const int at = firstPassingRecord(data, wide ? 16383 : 2047, tries, found);
    if (!found)
        return;
    if (at > 0) {
        auto *deviceState = objectCast<COXTKVT80DeviceState>(device->deviceState());
        const QString serial = deviceState && deviceState->serialNumber()
                                   ? QString::fromLatin1(deviceState->serialNumber()->toByteArray().toHex().toUpper())
                                   : QString();
        CLogger::instance()->writeLog(
            QStringLiteral("analizeGetArchiveForReloadResponce. sn: %1 | tryCount = %2").arg(serial).arg(tries));
    }
    const int length = qMin<int>(model14RecordWord(data, at) & Model14RecordLengthMask, data.size() - at);
    const QByteArray record = data.mid(at, length);
    // A delta record carries no date of its own, so only a key frame can date the cluster.
    if (!(model14RecordWord(record, 0) & Model14KeyFrameFlag))
        return;
    quint32 number = 0;
    quint8 extra = 0;
    QDateTime time;
    if (!kernelParseRecordHeader(record, number, time, extra))
        return;
    if (time.date().isValid()) {
        const quint32 perCluster = qMax<quint32>(1, state->sectorsPerCluster());
        // The key is the cluster number, the same one that dateOf looks up: sector 800 with 8
        // sectors per cluster is stored under 100.
        state->insertDate(quint16(sector / perCluster), time.date());
    } else {
        CLogger::instance()->writeLog(QStringLiteral("RELOAD ERROR: date not Valid. DeviceGuid: %1 Sector: %2")
                                          .arg(device->objectGuid().toString())
                                          .arg(sector));
    }
}

// Does one step of the reload per call: it takes in the date from a probe's answer, searches again
// for the first pair, and then either requests one more sector or completes the pair.
void CKVT80Model14ResponceAnalyzer::reloadStep(COXTDevice *device, QList<COXTMessage *> &messages,
                                              const QByteArray &answer, const CKernelTask *task)
{
    COXTKVT80Model14ArchiveState *state = reloadStateOf(device);
    // A state is returned only for a non-null device, so this test covers device for the code
    // below as well.
    if (!state || state->daysReloadList().isEmpty())
        return;
    if (task && task->type() == ReloadArchive)
        recordClusterDate(device, state, answer, task);
    TKVT80DatePairs pairs = state->daysReloadList();
    const TKVT80DatePair pair = pairs.first();
    CReloadSearch search(*state, pair.first, pair.second);
    const CReloadSearch::EOutcome outcome = search.run();
    const quint32 perCluster = qMax<quint32>(1, state->sectorsPerCluster());
    if (outcome == CReloadSearch::Probe) {
        // Asks for the first sector of the cluster, since the date sought is that of its first key
        // frame.
        addFollowUpKernel(ArchiveReload, {quint32(search.probeCluster) * perCluster, 0u, state->sectorSize()});
        return;
    }
    // A dropped pair ends the step: the next pair gets a search of its own.
    pairs.removeFirst();
    // Stored before the return below, so that a dropped pair is not searched again.
    state->setDaysReloadList(pairs);
    if (outcome == CReloadSearch::Dropped)
        return;
    const quint32 first = quint32(search.start) * perCluster;
    // end is exclusive while the sector range is inclusive. With 8 sectors per cluster, start 74
    // and end 81 give sectors 592 to 647.
    const quint32 last = quint32(search.end) * perCluster - 1;
    state->removeReadedSectors(first, last);
    sendReadedSectors(state, messages);
    CLogger::instance()->writeLog(QStringLiteral("Reload archive. Clusters:%1-%2. DeviceGuid: %3")
                                      .arg(search.start)
                                      .arg(search.end - 1)
                                      .arg(deviceGuid().toString()));
    writeInterviewLog(device, QStringLiteral("Reload archive. Sectors:%1-%2").arg(first).arg(last));
}

} // namespace OXTCore
