// The model 14 analyzer's cluster walk: collect the bytes from the cursor on,
// cut them into records, decode each into the pending archive data and hand
// the data over when it is due.
#include "kvt80model14responceanalyzer.h"

#include <QReadWriteLock>

#include "archive/archivedatablock.h"
#include "model/archivestate.h"
#include "archive/kvt80archivedata.h"
#include "kvt80model14decoding.h"
#include "archive/pendingarchivestorage.h"
#include "model/corefunctions.h"
#include "model/device.h"
#include "model/kvt80serialnumber.h"
#include "model/logger.h"
#include "model/states.h"

namespace OXTCore {

namespace {

// Holds the store's lock for writing during its own lifetime, so each return from the walk
// releases it. Without a lock to take, both ends do nothing. Copying is deleted because a copy
// would unlock a second time.
class CPendingLock
{
public:
    CPendingLock() : m_lock(COXTKVT80PendingArchiveStorage::lockIfAlive())
    {
        if (m_lock)
            m_lock->lockForWrite();
    }
    ~CPendingLock()
    {
        if (m_lock)
            m_lock->unlock();
    }
    CPendingLock(const CPendingLock &) = delete;
    CPendingLock &operator=(const CPendingLock &) = delete;

private:
    QReadWriteLock *m_lock;
};

struct SCollected
{
    // Byte 0 lies at the cluster's cursor, and positions in the walk count from there.
    QByteArray bytes;
    // The last sector that gave bytes, or the cursor's sector when none did.
    quint32 lastSector = 0;
    // The bytes end at a sector given up as lost (held without data).
    bool endsAtLost = false;
    quint32 lostSector = 0;
};

// Joins the held sectors from the cursor up to the first gap, lost sector or short sector. With
// sectors of 512 bytes, the cursor in sector 5 at offset 100, 5 and 6 held and 7 not, the result
// is 412 + 512 = 924 bytes.
SCollected collectBytes(const COXTKVT80Model14ArchiveCluster *cluster, quint32 sectorSize)
{
    SCollected collected;
    quint32 s = cluster->currentSectorIndex();
    collected.lastSector = s;
    while (const COXTKVT80Model14ArchiveSector *sector = cluster->sector(s)) {
        // Decoded sectors are emptied too, but they lie behind the cursor, where this loop never
        // looks; an empty one found here is a lost one.
        if (sector->data().isEmpty()) {
            collected.endsAtLost = true;
            collected.lostSector = s;
            break;
        }
        collected.lastSector = s;
        QByteArray data = sector->data();
        const bool cursorSector = s == cluster->currentSectorIndex();
        if (cursorSector)
            data = data.mid(cluster->currentSectorOffset());
        collected.bytes += data;
        // Bytes after a short sector would no longer match the sector offsets that advanceCursor
        // computes, so collecting ends with it.
        if (quint32(sector->data().size()) < sectorSize)
            break;
        ++s;
    }
    return collected;
}

// Returns 0 both for a zero length and when the two bytes of the length word are not there;
// callers take either as no record.
int recordLengthAt(const QByteArray &bytes, int position)
{
    if (position + 2 > bytes.size())
        return 0;
    return model14RecordWord(bytes, position) & Model14RecordLengthMask;
}

// Moves the cursor by the bytes used; decoded sectors are dropped on the way.
void advanceCursor(COXTKVT80Model14ArchiveCluster *cluster, quint32 sectorSize, int bytes)
{
    // With sectors of 512 bytes, offset 500 and 30 bytes used give 530, so the cursor goes to
    // offset 18 of the next sector.
    quint32 offset = cluster->currentSectorOffset() + quint32(bytes);
    while (offset >= sectorSize) {
        if (COXTKVT80Model14ArchiveSector *done = cluster->sector(cluster->currentSectorIndex()))
            done->setData(QByteArray()); // decoded: nothing of it is needed again
        cluster->setCurrentSectorIndex(cluster->currentSectorIndex() + 1);
        offset -= sectorSize;
    }
    cluster->setCurrentSectorOffset(quint16(offset));
}

// The position of the next record that passes its checksum after a bad one
// at p; -1 when the scan gives up. tries counts the positions tried.
int resynchronise(const QByteArray &bytes, int p, int length, int lastPosition, int &tries)
{
    tries = 0;
    auto passes = [&](int at) {
        const int candidate = recordLengthAt(bytes, at);
        return candidate > 0 && at + candidate <= bytes.size() && checkArchiveRecord(bytes.mid(at, candidate));
    };
    // The bad record's own length is tried first: if only its contents are damaged, the next
    // record starts right behind it and tries stays 0.
    const int end = p + length;
    if (passes(end))
        return end;
    // Otherwise the length itself may be wrong, and each byte from p + 6 on is tried: 106, 107 and
    // so on for p = 100. A zero length on the way ends the search.
    for (int at = p + 6; at <= lastPosition; ++at) {
        if (at + 2 > bytes.size() || recordLengthAt(bytes, at) == 0)
            return -1;
        ++tries;
        if (passes(at))
            return at;
    }
    return -1;
}

bool isValidArchiveDate(const QDate &date)
{
    // Both limits are included, so 31.12.2049 passes and 01.01.2050 does not.
    return date.isValid() && date >= QDate(2000, 1, 1) && date <= QDate(2049, 12, 31);
}

} // namespace

// The cursor moves past a lost sector; what of a record before it was held
// is dropped, and the next sector starts inside a record of the lost one.
void CKVT80Model14ResponceAnalyzer::passLostSector(COXTKVT80Model14ArchiveCluster *cluster, quint32 lostSector,
                                                  quint32 sectorSize)
{
    for (quint32 s = cluster->currentSectorIndex(); s < lostSector; ++s) {
        if (COXTKVT80Model14ArchiveSector *passed = cluster->sector(s))
            passed->setData(QByteArray());
    }
    cluster->setCurrentSectorIndex(lostSector + 1);
    cluster->setCurrentSectorOffset(0);
    // If no record is found yet, the cursor stays at the first byte behind the lost sector, and
    // the walk collects from there.
    resyncCursor(cluster, sectorSize);
}

// Finds the first record start at or after the cursor and moves the cursor to it. The test is
// stricter than in resynchronise, since no earlier record tells where to look. On false the cursor
// has not moved.
bool CKVT80Model14ResponceAnalyzer::resyncCursor(COXTKVT80Model14ArchiveCluster *cluster, quint32 sectorSize)
{
    const QByteArray bytes = collectBytes(cluster, sectorSize).bytes;
    // Records are shorter than a sector (the cursor moves one sector at most).
    auto passes = [&](int at) {
        const int length = recordLengthAt(bytes, at);
        return length > 0 && quint32(length) <= sectorSize && at + length <= bytes.size()
               && checkArchiveRecord(bytes.mid(at, length));
    };
    // A checksum passes by chance once in 256 tries, so three records in a row
    // must pass, or the records up to the end mark.
    auto chainHolds = [&](int at) {
        // Two good records followed by a zero word are accepted; two followed by the end of the
        // bytes are not, because the third cannot be checked. The end mark counts only after at
        // least one good record.
        for (int links = 0; links < 3; ++links) {
            if (links > 0 && at + 2 <= bytes.size() && model14RecordWord(bytes, at) == 0)
                return true;
            if (!passes(at))
                return false;
            at += recordLengthAt(bytes, at);
        }
        return true;
    };
    for (int at = 0; at <= 2047 && at + 2 <= bytes.size(); ++at) {
        if (passes(at) && chainHolds(at)) {
            advanceCursor(cluster, sectorSize, at);
            return true;
        }
    }
    return false;
}

// Decodes as much of the cluster as the held sectors allow and leaves the cursor at the first byte
// not yet used, so a later call goes on there when more sectors have arrived. A finished cluster
// is removed from the state. Without a channel holder nothing is decoded, as the records' values
// cannot be filed.
void CKVT80Model14ResponceAnalyzer::analizeCluster(COXTDevice *device, COXTKVT80Model14ArchiveState *state,
                                                  COXTKVT80Model14ArchiveCluster *cluster)
{
    auto *deviceState = device ? objectCast<COXTKVT80DeviceState>(device->deviceState()) : nullptr;
    if (!state || !cluster || !deviceState || !deviceState->channelHolder())
        return;
    const QString serialText =
        deviceState->serialNumber() ? QString::fromLatin1(deviceState->serialNumber()->toByteArray().toHex()) : QString();
    writeInterviewLog(device, QStringLiteral("analizeCur: %1. Base: %2. Time: %3")
                                  .arg(cluster->currentSectorIndex())
                                  .arg(cluster->baseSectorIndex())
                                  .arg(cluster->lastKeyFrameDateTime().toString(QStringLiteral("dd.MM.yy hh:mm"))));
    const quint32 sectorSize = state->sectorSize();
    // Held for the whole walk, since applyRecord and handOverReady both work on the pending store;
    // the sinks are called under it too.
    CPendingLock lock;
    for (;;) {
        // A separate copy of the bytes: advanceCursor empties decoded sectors while p still runs
        // over them.
        const SCollected collected = collectBytes(cluster, sectorSize);
        const QByteArray &bytes = collected.bytes;
        bool waiting = false; // the bytes end inside a record
        int p = 0;
        while (p + 2 <= bytes.size()) {
            const quint16 word = model14RecordWord(bytes, p);
            // A zero word marks the end of the records, so the rest of the cluster is not needed.
            // The cluster must not be used after its removal, hence the return.
            if (word == 0) {
                state->removeArchiveClusters(cluster->baseSectorIndex(), cluster->baseSectorIndex());
                return;
            }
            const int length = word & Model14RecordLengthMask;
            // The cursor is still at this record's first byte, so the next call reads it again
            // from its start.
            if (p + length > bytes.size()) {
                waiting = true; // not complete yet
                break;
            }
            const QByteArray record = bytes.mid(p, length);
            if (!checkArchiveRecord(record)) {
                // The search window is wider when the bytes come from sector 0 alone. The end of
                // the collected bytes limits the search as well.
                const int last = p + (collected.lastSector == 0 ? 16383 : 2047);
                int tries = 0;
                const int found = resynchronise(bytes, p, length, last, tries);
                if (found < 0) {
                    waiting = true;
                    break;
                }
                CLogger::instance()->writeLog(QStringLiteral("analizeCluster. sn: %1 | tryCount = %2")
                                                  .arg(serialText.toUpper())
                                                  .arg(tries));
                // The skipped bytes are passed too, so a later walk cannot start inside them.
                advanceCursor(cluster, sectorSize, found - p);
                // p and the cursor move by the same amount, here and after a decoded record; the
                // block index of each record depends on that.
                p = found;
                continue;
            }
            if (!decodeRecord(device, cluster, record))
                return;
            if (!handOverReady(device, cluster, serialText))
                return;
            // The cursor moves only now, because applyRecord forms the block index from it and
            // needs the record's first byte.
            advanceCursor(cluster, sectorSize, length);
            p += length;
        }
        // Nothing after a lost sector waits for it: the walk goes on behind it.
        if (collected.endsAtLost) {
            // Each pass puts the cursor behind one lost sector, so several in a row are passed one
            // after another until a gap or usable data comes.
            passLostSector(cluster, collected.lostSector, sectorSize);
            continue;
        }
        if (waiting)
            return;
        // With base 16 and 8 sectors per cluster the last one is 23. The cluster is done when the
        // cursor is at 24, or in 23 with fewer than two bytes left, too few for a length word:
        // offset 511 of 512.
        const quint32 lastSector = cluster->baseSectorIndex() + state->sectorsPerCluster() - 1;
        if (cluster->currentSectorIndex() > lastSector
            || (cluster->currentSectorIndex() == lastSector && cluster->currentSectorOffset() > sectorSize - 2))
            state->removeArchiveClusters(cluster->baseSectorIndex(), cluster->baseSectorIndex());
        return;
    }
}

// Parsing starts from the last key frame time and channel values that earlier records left in the
// cluster, so records must be decoded in their stored order. A failed parse leaves the pending
// data and that context unchanged.
bool CKVT80Model14ResponceAnalyzer::decodeRecord(COXTDevice *device, COXTKVT80Model14ArchiveCluster *cluster,
                                                const QByteArray &record)
{
    SModel14Record parsed;
    if (!parseModel14Record(record, cluster->lastKeyFrameDateTime(), cluster->lastChannelValues(), parsed))
        return false;
    applyRecord(device, cluster, parsed);
    return true;
}

// Files one record in the pending database data and, during an export, in a second copy. Only
// after both are filled does it update the cluster's context for the next record.
void CKVT80Model14ResponceAnalyzer::applyRecord(COXTDevice *device, COXTKVT80Model14ArchiveCluster *cluster,
                                               const SModel14Record &parsed)
{
    const bool keyFrame = parsed.keyFrame;
    const bool event = parsed.event;
    const QDateTime &time = parsed.time;
    COXTKVT80PendingArchiveStorage *store = COXTKVT80PendingArchiveStorage::instance();
    // Without an active export its copy would be deleted at the next take: not built at all.
    const bool exportActive = store->sinks().exportActive && store->sinks().exportActive();
    COXTKVT80ArchiveData *targets[2] = {store->pendingDatabaseData(device->objectGuid()),
                                        exportActive ? store->pendingExportData(device->objectGuid()) : nullptr};
    const COXTChannelHolder *holder = device->deviceState()->channelHolder();
    // The record's position in the ring identifies its block, so reading the same record again
    // finds the existing block and adds no second one.
    const quint32 sector = cluster->currentSectorIndex();
    const quint16 offset = cluster->currentSectorOffset();

    for (COXTKVT80ArchiveData *data : targets) {
        if (!data)
            continue;
        COXTKVT80ArchiveDataDayItem *day = data->findOrAddDayItem(time.date());
        const bool databaseCopy = data == targets[0];
        // Counted before the record adds its codes and channels, so that sizeAddedSince covers
        // only what this record brought.
        const int codesBefore = day->codesInfos().size();
        const int channelsBefore = day->channelInfos().size();
        COXTKVT80ArchiveDataStream *stream = day->findOrAddStream(qint32(cluster->archiveIndex()));
        if (event) {
            auto *block = stream->findOrAddBlock<COXTKVT80Model14ArchiveEventDataBlock>(
                COXTKVT80ArchiveDataStream::blockIndex(sector, offset));
            block->setTime(time.time());
            block->setEvent(parsed.eventCode);
            // A record read again (a reload of a day still waiting for the
            // store) has the same parameters, not more of them.
            block->setParameters(parsed.parameters);
            // Only the database copy is counted; counting both would book each record twice during
            // an export.
            if (databaseCopy)
                store->addDatabaseSizeBound(device->objectGuid(), 8 + block->serializedSize());
            continue;
        }
        auto *block = stream->findOrAddBlock<COXTKVT80Model14ArchiveParametersDataBlock>(
            COXTKVT80ArchiveDataStream::blockIndex(sector, offset));
        block->setTime(time.time());
        // Only key frames bring their own code texts; the records between them take the codes that
        // the last such frame left in the cluster.
        if (keyFrame) {
            const SModel14RecordTexts &texts = parsed.texts;
            addArchiveDataCodesInfo(day, block, texts.brigade, texts.work, texts.field, texts.cluster, texts.well);
        } else {
            addArchiveDataCodesInfo(day, block, cluster->lastBrigadeCode(), cluster->lastWorkCode(),
                                    cluster->lastFieldCode(), cluster->lastClusterCode(), cluster->lastWellCode());
        }
        fillArchiveDataChannelsInfo(holder, day, block, parsed.values);
        if (databaseCopy)
            store->addDatabaseSizeBound(device->objectGuid(),
                                        day->sizeAddedSince(codesBefore, channelsBefore) + block->serializedSize());
    }
    // A key frame without a full date and time keeps the previous time base, since later records
    // are parsed against it.
    if (keyFrame && hasDateAndTime(time))
        cluster->setLastKeyFrameDateTime(time);
    // An event may renew the time base above, but it leaves the codes and channel values as they
    // were.
    if (keyFrame && !event) {
        const SModel14RecordTexts &texts = parsed.texts;
        cluster->setLastCodes(texts.brigade, texts.work, texts.field, texts.cluster, texts.well);
    }
    if (!event)
        cluster->setLastChannelValues(parsed.values);
}

// Takes whatever is due from the store and passes it on or deletes it; nothing due is the usual,
// successful case. False comes only from database data of an unexpected type and ends the walk.
bool CKVT80Model14ResponceAnalyzer::handOverReady(COXTDevice *device, COXTKVT80Model14ArchiveCluster *cluster,
                                                 const QString &serialText)
{
    COXTKVT80PendingArchiveStorage *store = COXTKVT80PendingArchiveStorage::instance();
    if (COXTBaseArchiveData *ready = store->takeReadyForDatabase(device->objectGuid())) {
        auto *data = objectCast<COXTKVT80ArchiveData>(ready);
        if (!saveArchiveData()) {
            delete ready;
        } else if (!data) {
            delete ready;
            return false;
        } else {
            // keys() returns a separate list, so day items can be taken out during the loop.
            // takeDayItem gives up the item, which is then deleted here.
            for (const QDate &date : data->dayItems().keys()) {
                if (isValidArchiveDate(date))
                    continue;
                delete data->takeDayItem(date);
                const auto *deviceState = objectCast<COXTKVT80DeviceState>(device->deviceState());
                CLogger::instance()->writeLog(QStringLiteral("ERROR DATE (addArchiveData) Brigade: ")
                                                  + (deviceState ? deviceState->brigadeCode() : QString()),
                                              CLogger::Main);
                writeInterviewLog(device, QStringLiteral("ERROR DATE (addArchiveData)"));
            }
            writeInterviewLog(device, QStringLiteral("AddDB. Cur: %1. Base: %2")
                                          .arg(cluster->currentSectorIndex())
                                          .arg(cluster->baseSectorIndex()));
            // ready and data are the same object. The sink gets it last, after the date check and
            // the log, and it is not touched here again.
            store->sinks().toDatabase(data);
        }
    }
    if (COXTBaseArchiveData *ready = store->takeReadyForExport(device->objectGuid())) {
        // The export may have ended since the data was gathered, so this is asked again; data that
        // no sink takes is deleted here.
        if (store->sinks().exportActive && store->sinks().exportActive() && store->sinks().toExport)
            store->sinks().toExport(ready, serialText, DeviceTypeKvt80Model14);
        else
            delete ready;
    }
    return true;
}

} // namespace OXTCore
