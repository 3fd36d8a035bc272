// The model 14 analyzer's archive side: ring geometry, the read plan, the
// reference sector, sector data and the decoding of complete clusters.
#include "kvt80model14responceanalyzer.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QReadWriteLock>
#include <QtEndian>

#include "model/bytefields.h"
#include "archive/archivedatablock.h"
#include "model/archivestate.h"
#include "archive/kvt80archivedata.h"
#include "kerneltask.h"
#include "kvt80model14decoding.h"
#include "archive/pendingarchivestorage.h"
#include "model/archivestateholder.h"
#include "model/corefunctions.h"
#include "model/device.h"
#include "model/kvt80serialnumber.h"
#include "model/logger.h"
#include "model/shareddatastorage.h"
#include "model/states.h"

namespace OXTCore {

namespace {

// The model's property ids that this file's change records name.
constexpr int ArchiveStateAnswerSize = 40;
// A sector answer has the sector number in bytes 0 to 3 and the CRC-16 of the data in bytes 6 and
// 7; the data starts at byte 8.
constexpr int SectorAnswerHeaderSize = 8;

// Finds the state through the device's archive state guid. A missing device or holder gives null,
// so callers test the result before using it.
COXTKVT80Model14ArchiveState *archiveStateOf(COXTDevice *device)
{
    COXTArchiveStateHolder *holder = CServerSharedDataStorage::instance()->archiveStateHolder();
    if (!device || !holder)
        return nullptr;
    return objectCast<COXTKVT80Model14ArchiveState>(holder->archiveState(device->archiveStateGuid()));
}

COXTKVT80DeviceState *kvt80StateOf(COXTDevice *device)
{
    return device ? objectCast<COXTKVT80DeviceState>(device->deviceState()) : nullptr;
}

// Failed sector reads per device and sector; they need not survive a restart.
struct SFailureCounts
{
    // Guards counts. One table serves all analyzers in the process, so the functions here hold
    // this mutex for each access.
    QMutex mutex;
    QHash<QUuid, QHash<quint32, int>> counts;
};

SFailureCounts &failureCounts()
{
    // Constructed on the first call, and C++ lets only one thread do that; the mutex inside covers
    // the accesses after it.
    static SFailureCounts counts;
    return counts;
}

// operator[] adds an unknown device or sector with a count of 0, so the first failure returns 1.
// analyzeSectorData compares the result with MaxSectorReadFailures.
int countFailure(const QUuid &device, quint32 sector)
{
    SFailureCounts &all = failureCounts();
    QMutexLocker locker(&all.mutex);
    return ++all.counts[device][sector];
}

void forgetFailures(const QUuid &device, quint32 sector)
{
    SFailureCounts &all = failureCounts();
    QMutexLocker locker(&all.mutex);
    // find() and not operator[]: this runs after each sound sector and must not add an empty entry
    // for a device that had no failures.
    auto it = all.counts.find(device);
    if (it != all.counts.end())
        it->remove(sector);
}

// The read lock of the pending store, taken for writing when it still exists.
class CPendingWriteLock
{
public:
    CPendingWriteLock() : m_lock(COXTKVT80PendingArchiveStorage::lockIfAlive())
    {
        if (m_lock)
            m_lock->lockForWrite();
    }
    ~CPendingWriteLock()
    {
        if (m_lock)
            m_lock->unlock();
    }
    CPendingWriteLock(const CPendingWriteLock &) = delete;
    CPendingWriteLock &operator=(const CPendingWriteLock &) = delete;

private:
    QReadWriteLock *m_lock;
};

} // namespace

// value() on both levels returns 0 for an unknown device or sector and, unlike operator[], leaves
// the table as it was.
int CKVT80Model14ResponceAnalyzer::sectorReadFailures(const QUuid &deviceGuid, quint32 sector)
{
    SFailureCounts &all = failureCounts();
    QMutexLocker locker(&all.mutex);
    return all.counts.value(deviceGuid).value(sector, 0);
}

void CKVT80Model14ResponceAnalyzer::clearSectorReadFailures()
{
    SFailureCounts &all = failureCounts();
    QMutexLocker locker(&all.mutex);
    all.counts.clear();
}

// The two sector handlers get the whole response because they take the sector number from the
// task's first argument; the others need only the bytes, and the reload also its task. Other task
// types are ignored.
void CKVT80Model14ResponceAnalyzer::analyzeArchiveResponce(COXTDevice *device, QList<COXTMessage *> &messages,
                                                          CKernelResponce *responce)
{
    switch (responce->task()->type()) {
    case GetArchiveState: analyzeArchiveState(device, messages, responce->data()); break;
    case ReadArchiveCrc: analyzeArchiveCrc(device, messages, responce->data()); break;
    case GetSector: analyzeGetSector(device, messages, responce); break;
    case ReadArchiveBlock: analyzeSectorData(device, messages, responce); break;
    case ReloadArchive: reloadStep(device, messages, responce->data(), responce->task()); break;
    default: break;
    }
}

// The brigade code passed to the logger comes from the device state, so without a state nothing is
// written, even with interview logs on.
void CKVT80Model14ResponceAnalyzer::writeInterviewLog(COXTDevice *device, const QString &text) const
{
    COXTKVT80DeviceState *state = kvt80StateOf(device);
    if (writeInterviewLogs() && state)
        CLogger::instance()->writeFileLog(state->brigadeCode(), text);
}

// Sends the complete map, not the difference, so callers change the state first and call this
// afterwards.
void CKVT80Model14ResponceAnalyzer::sendReadedSectors(COXTKVT80Model14ArchiveState *state,
                                                    QList<COXTMessage *> &messages)
{
    addChange(messages, state->objectGuid(), COXTKVT80BaseArchiveState::ClassID, COXTKVT80BaseArchiveState::ReadedSectorsMapPropertyId,
              QVariant::fromValue(state->readedSectorsMap()));
}

// Read marks and partly decoded clusters go together: old marks would hide sectors of the new
// contents, and old clusters would mix their bytes with the new ones. The archive index rises by
// one on each reset.
void CKVT80Model14ResponceAnalyzer::resetArchiveState(COXTKVT80Model14ArchiveState *state,
                                                    QList<COXTMessage *> &messages)
{
    state->clearReadedSectors();
    state->clearArchiveClusters();
    sendReadedSectors(state, messages);
    state->setCurrentArchiveIndex(state->currentArchiveIndex() + 1);
    addChange(messages, state->objectGuid(), COXTKVT80BaseArchiveState::ClassID, COXTKVT80BaseArchiveState::CurrentArchiveIndexPropertyId,
              state->currentArchiveIndex());
}

// Plans the newest cluster first, but ascending inside a cluster, the order in which the cluster
// walk uses the bytes. The head sector itself is not planned. With s = 8, n = 32, t = 8 and h = 20
// the plan is 16 to 19, then 8 to 15.
void CKVT80Model14ResponceAnalyzer::makeReadPlan(COXTKVT80Model14ArchiveState *state, bool skipReaded)
{
    const quint32 s = state->sectorsPerCluster();
    const quint32 n = state->sectorsCount();
    const quint32 h = state->currentHeadSector();
    const quint32 t = state->currentTailSector();
    if (s == 0 || n < s)
        return;
    // Exclusive ends: a head at a cluster's first sector leaves that cluster empty
    // instead of underflowing to the whole 32-bit range.
    quint32 e = s * (h / s);
    quint32 end = h;
    // A head below the tail means that the stored range runs over the ring's end. The flag stays
    // set until the loop has jumped from cluster 0 to the ring's last cluster.
    bool wrapped = h < t;
    const int limit = maxArchiveReadBlocksInOneAnalize();
    // Each pass covers one cluster; a ring of n sectors has at most n / s + 1 of them.
    for (quint32 guard = 0; guard <= n / s + 1; ++guard) {
        for (quint32 i = e; i < end; ++i) {
            if (skipReaded && state->isSectorReaded(i))
                continue;
            auto *request = new SSectorDataRequest;
            request->sector = i;
            request->offset = 0;
            request->length = state->sectorSize();
            state->addSectorDataRequest(request);
            // The newest sectors come first, so the limit cuts off the oldest. Those stay
            // unmarked, and a later plan can take them up.
            if (state->sectorDataRequestsCount() >= limit)
                return;
        }
        // With s = 8, n = 32, h = 4 and t = 8 the first pass takes 0 to 3, this branch jumps to 24
        // to 31, and 16 to 23 and 8 to 15 follow.
        if (wrapped) {
            if (e < s) {
                e = n - s;
                end = n;
                wrapped = false;
            } else {
                end = e;
                e -= s;
            }
        } else {
            // The next cluster down is taken only if it starts at or after the tail, so one that
            // the tail has partly passed is left out. Testing e >= s first keeps the unsigned e -
            // s from wrapping.
            if (e == 0 || (e >= s && e - s < t))
                return;
            end = e;
            e -= s;
        }
    }
}

// The newest sector outside the head's cluster; with the head in cluster 0 of
// a wrapped ring that is the ring's last sector, not e0 - 1 = 0xFFFFFFFF.
quint32 CKVT80Model14ResponceAnalyzer::referenceSector(const COXTKVT80Model14ArchiveState *state) const
{
    const quint32 s = state->sectorsPerCluster();
    const quint32 e0 = s ? s * (state->currentHeadSector() / s) : 0;
    // If the head's cluster starts at the tail there is no older cluster, and its own first sector
    // has to serve. Otherwise s = 8 and a head of 20 give 16 - 1 = 15.
    if (e0 == state->currentTailSector())
        return e0;
    if (e0 == 0)
        return state->sectorsCount() ? state->sectorsCount() - 1 : 0;
    return e0 - 1;
}

// Turns the stored plan into follow-up tasks. Each request takes three values, hence batch.size()
// / 3; a task limit below 1 counts as 1. The plan is cleared at the end, so it goes out only once.
void CKVT80Model14ResponceAnalyzer::sendReadPlan(COXTDevice *device, COXTKVT80Model14ArchiveState *state)
{
    COXTKVT80DeviceState *deviceState = kvt80StateOf(device);
    const bool oneByOne = deviceState && deviceState->trendsWatched();
    const int perTask = qMax<int>(1, maxGetSectorDataRequestInOneTask());
    QList<QVariant> batch;
    for (int i = 0; i < state->sectorDataRequestsCount(); ++i) {
        const SSectorDataRequest *request = state->sectorDataRequest(i);
        batch << request->sector << request->offset << request->length;
        if (oneByOne || batch.size() / 3 >= perTask) {
            addFollowUpKernel(ArchiveBlocksRead, batch);
            batch.clear();
        }
    }
    if (!batch.isEmpty())
        addFollowUpKernel(ArchiveBlocksRead, batch);
    state->clearSectorDataRequests();
}

// Tells ordinary overwriting of the oldest sectors from a replaced archive: the head must lie in
// the cluster just before the new tail. Then only what was kept for the passed sectors is dropped.
// On false nothing has changed and the caller resets. The new head and tail must already be in the
// state.
bool CKVT80Model14ResponceAnalyzer::acceptTailMove(COXTKVT80Model14ArchiveState *state, quint32 oldTail,
                                                 QList<COXTMessage *> &messages)
{
    const quint32 s = state->sectorsPerCluster();
    const quint32 n = state->sectorsCount();
    const quint32 t = state->currentTailSector();
    const quint32 h = state->currentHeadSector();
    if (s == 0 || n == 0)
        return false;
    if (oldTail < t) {
        // First sector of the cluster holding t - 1: s = 8 and t = 16 give 8, so a head from 8 to
        // 15 fits.
        const quint32 c = s * ((t - 1) / s);
        if (!(c <= h && h < t))
            return false;
        state->removeReadedSectors(oldTail, t - 1);
        state->removeArchiveClusters(oldTail, t - 1);
    } else {
        // The tail has gone round the ring's end. A tail of 0 has its own case because t - 1 would
        // wrap; the head must then be in the ring's last cluster.
        const bool fits = t != 0 ? (s * ((t - 1) / s) <= h && h < t) : (s * ((n - 1) / s) <= h && h < n);
        if (!fits)
            return false;
        // The passed range has two parts here. With n = 32, oldTail = 24 and t = 8 they are 24 to
        // 31 and 0 to 7.
        state->removeReadedSectors(oldTail, n - 1);
        state->removeArchiveClusters(oldTail, n - 1);
        if (t != 0) {
            state->removeReadedSectors(0, t - 1);
            state->removeArchiveClusters(0, t - 1);
        }
    }
    sendReadedSectors(state, messages);
    return true;
}

// Stores the ring's new geometry, then decides whether what was read before still holds. An answer
// of another size changes nothing.
void CKVT80Model14ResponceAnalyzer::analyzeArchiveState(COXTDevice *device, QList<COXTMessage *> &messages,
                                                       const QByteArray &data)
{
    COXTKVT80Model14ArchiveState *state = archiveStateOf(device);
    if (!state || data.size() != ArchiveStateAnswerSize)
        return;
    // Taken before the setters below overwrite them; the checks further down need the old and the
    // new positions.
    const quint32 oldTail = state->currentTailSector();
    const quint32 oldHead = state->currentHeadSector();
    const QUuid guid = state->objectGuid();
    const quint32 count = u32At(data, 0);
    const quint32 tail = u32At(data, 4);
    const quint32 head = u32At(data, 8);
    const quint16 perCluster = u16At(data, 12);
    const quint8 compress = quint8(data.at(14));
    // Each field is set and reported only when it differs, so an unchanged ring produces no change
    // messages here.
    if (state->sectorsCount() != count) {
        state->setSectorsCount(count);
        addChange(messages, guid, COXTKVT80BaseArchiveState::ClassID, COXTKVT80BaseArchiveState::SectorsCountPropertyId, count);
    }
    if (state->sectorsPerCluster() != perCluster) {
        state->setSectorsPerCluster(perCluster);
        addChange(messages, guid, COXTKVT80Model14ArchiveState::ClassID, COXTKVT80Model14ArchiveState::SectorsPerClusterPropertyId, uint(perCluster));
    }
    if (state->compressMethod() != compress) {
        state->setCompressMethod(compress);
        addChange(messages, guid, COXTKVT80Model14ArchiveState::ClassID, COXTKVT80Model14ArchiveState::CompressMethodPropertyId, uint(compress));
    }
    if (state->currentTailSector() != tail) {
        state->setCurrentTailSector(tail);
        addChange(messages, guid, COXTKVT80Model14ArchiveState::ClassID, COXTKVT80Model14ArchiveState::CurrentTailSectorPropertyId, tail);
    }
    if (state->currentHeadSector() != head) {
        state->setCurrentHeadSector(head);
        addChange(messages, guid, COXTKVT80Model14ArchiveState::ClassID, COXTKVT80Model14ArchiveState::CurrentHeadSectorPropertyId, head);
    }
    // Requests left from an earlier plan belong to the old head and tail and would otherwise go
    // out with the new plan.
    state->clearSectorDataRequests();
    // A first read has no checksum to compare with. It plans everything and fetches the reference
    // sector; analyzeGetSector stores that checksum and only then sends the plan.
    if (state->firstRead()) {
        resetArchiveState(state, messages);
        makeReadPlan(state, false);
        const quint32 g = referenceSector(state);
        state->setFirstRead(false);
        addFollowUpKernel(ArchiveSectorRead, {g, 0u, state->sectorSize()});
    } else {
        if (tail == oldTail) {
            // Sectors from tail to head round the ring: count 32, tail 24 and head 4 give 4 - 24 +
            // 32 = 12, the unsigned wrap cancelling out. With the tail unmoved, a smaller span
            // means that the head went back, so the contents count as new.
            const quint32 span = head - tail + (head < tail ? count : 0);
            const quint32 oldSpan = oldHead - oldTail + (oldHead < oldTail ? count : 0);
            if (span < oldSpan)
                resetArchiveState(state, messages);
        } else if (!acceptTailMove(state, oldTail, messages)) {
            resetArchiveState(state, messages);
        }
        // Reads the stored reference sector again; analyzeArchiveCrc compares it with the stored
        // checksum.
        addFollowUpKernel(ArchiveCrcRead, {state->crcSector(), 0u, state->sectorSize()});
    }
    if (!state->daysReloadList().isEmpty())
        reloadStep(device, messages, QByteArray(), nullptr);
}

void CKVT80Model14ResponceAnalyzer::analyzeArchiveCrc(COXTDevice *device, QList<COXTMessage *> &messages,
                                                     const QByteArray &data)
{
    COXTKVT80Model14ArchiveState *state = archiveStateOf(device);
    if (!state || !kvt80StateOf(device))
        return;
    // Covers the whole answer, header included, exactly as in analyzeGetSector; otherwise the two
    // values could not be compared.
    const quint32 crc = crc32(data);
    if (crc != state->crc())
        resetArchiveState(state, messages);
    // Comes after the possible reset, so that marks of the old contents cannot keep sectors out of
    // the plan.
    makeReadPlan(state, true);
    const quint32 g = referenceSector(state);
    // If the contents changed or the head reached another cluster, the plan waits in the state
    // until the new reference sector is read.
    if (crc == state->crc() && g == state->crcSector())
        sendReadPlan(device, state);
    else
        addFollowUpKernel(ArchiveSectorRead, {g, 0u, state->sectorSize()});
}

void CKVT80Model14ResponceAnalyzer::analyzeGetSector(COXTDevice *device, QList<COXTMessage *> &,
                                                    CKernelResponce *responce)
{
    COXTKVT80Model14ArchiveState *state = archiveStateOf(device);
    if (!state)
        return;
    const quint32 sector = responce->task()->argumentAsUInt(0);
    const QByteArray data = responce->data();
    // Too short to hold a sector, so the search steps back to the end of the previous cluster:
    // with s = 8, sector 15 leads to 7. In the tail's cluster the first sector is asked for
    // instead.
    if (data.size() < SectorAnswerHeaderSize) {
        const quint32 s = qMax<quint32>(1, state->sectorsPerCluster());
        const quint32 c = s * (sector / s);
        quint32 next = c == state->currentTailSector() ? c : c - 1;
        if (c == 0 && c != state->currentTailSector())
            next = state->sectorsCount() ? state->sectorsCount() - 1 : 0; // not 0xFFFFFFFF
        addFollowUpKernel(ArchiveSectorRead, {next, 0u, state->sectorSize()});
        return;
    }
    // Checksum and sector number form a pair and are set together; the next archive state answer
    // has this sector read again.
    state->setCrc(crc32(data));
    state->setCrcSector(sector);
    sendReadPlan(device, state);
}

// Finds the cluster by its first sector, 16 for sector 21 with s = 8, or creates it with the
// cursor there. A cluster size of 0 counts as 1 to avoid dividing by zero.
COXTKVT80Model14ArchiveCluster *CKVT80Model14ResponceAnalyzer::clusterOfSector(COXTKVT80Model14ArchiveState *state,
                                                                            quint32 sector)
{
    const quint32 s = qMax<quint32>(1, state->sectorsPerCluster());
    const quint32 base = s * (sector / s);
    if (COXTKVT80Model14ArchiveCluster *cluster = state->archiveCluster(base))
        return cluster;
    auto *cluster = new COXTKVT80Model14ArchiveCluster;
    cluster->setBaseSectorIndex(base);
    cluster->setCurrentSectorIndex(base);
    cluster->setCurrentSectorOffset(0);
    cluster->setArchiveIndex(state->archiveIndexOfSector(sector));
    state->addArchiveCluster(cluster);
    return cluster;
}

// A sector that keeps failing its checksum is given up: logged, marked read,
// and held in its cluster without data. Only that sector is lost: the
// sectors before it still decode when they arrive, and the cluster walk
// passes it on to the rest of the cluster.
void CKVT80Model14ResponceAnalyzer::giveUpSector(COXTDevice *device, COXTKVT80Model14ArchiveState *state,
                                                quint32 sector)
{
    CLogger::instance()->writeLog(QStringLiteral("Archive sector lost. DeviceGuid: %1 Sector: %2")
                                      .arg(device->objectGuid().toString())
                                      .arg(sector));
    forgetFailures(device->objectGuid(), sector);
    COXTKVT80Model14ArchiveCluster *cluster = clusterOfSector(state, sector);
    // The walk is already past this sector and would never look at it again.
    if (cluster->currentSectorIndex() > sector)
        return;
    if (COXTKVT80Model14ArchiveSector *held = cluster->sector(sector)) {
        // Empty data at or after the cursor is what collectBytes takes as the sign of a lost
        // sector.
        held->setData(QByteArray());
    } else {
        auto *lost = new COXTKVT80Model14ArchiveSector;
        lost->setIndex(sector);
        cluster->addSector(lost);
    }
    analizeCluster(device, state, cluster);
}

void CKVT80Model14ResponceAnalyzer::analyzeSectorData(COXTDevice *device, QList<COXTMessage *> &messages,
                                                     CKernelResponce *responce)
{
    COXTKVT80Model14ArchiveState *state = archiveStateOf(device);
    const QByteArray answer = responce->data();
    const quint32 sector = responce->task()->argumentAsUInt(0);
    // The answer repeats its sector number; a mismatch is dropped so that data is never stored
    // under the wrong sector. The size test comes first because u32At needs four bytes.
    if (!state || !kvt80StateOf(device) || answer.size() < 4 || u32At(answer, 0) != sector)
        return;
    writeInterviewLog(device, QStringLiteral("Get sector: %1. Tail: %2. Head: %3")
                                  .arg(sector)
                                  .arg(state->currentTailSector())
                                  .arg(state->currentHeadSector()));
    const bool isHead = sector == state->currentHeadSector();
    auto markRead = [&] {
        // The head sector may be only partly filled. Left unmarked, it is planned again once the
        // head has moved on.
        if (!isHead) {
            state->addReadedSector(sector);
            sendReadedSectors(state, messages);
        }
    };
    // A header without data is no failure: the sector is marked so that it is not asked for again,
    // and no cluster is created.
    if (answer.size() <= SectorAnswerHeaderSize) {
        markRead();
        return;
    }
    const QByteArray data = answer.mid(SectorAnswerHeaderSize);
    const quint16 expected = u16At(answer, 6);
    // Marked read only once the data is sound, so a damaged transfer is fetched again.
    if (crc16Modbus(data) != expected) {
        if (countFailure(device->objectGuid(), sector) >= MaxSectorReadFailures) {
            markRead();
            giveUpSector(device, state, sector);
        }
        return;
    }
    forgetFailures(device->objectGuid(), sector);
    markRead();
    COXTKVT80Model14ArchiveCluster *cluster = clusterOfSector(state, sector);
    if (COXTKVT80Model14ArchiveSector *held = cluster->sector(sector)) {
        held->setData(data);
    } else {
        auto *added = new COXTKVT80Model14ArchiveSector;
        added->setIndex(sector);
        added->setData(data);
        cluster->addSector(added);
    }
    // Runs after each stored sector, so arrival order does not matter: the walk stops at the first
    // gap and a later call goes on from there.
    analizeCluster(device, state, cluster);
}

} // namespace OXTCore
