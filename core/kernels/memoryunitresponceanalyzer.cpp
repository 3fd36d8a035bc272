/*
 * Applies the memory unit's answers to the device state and to the archive state found in the
 * shared storage, and reports changes as messages. A bounds answer sets the current sector, plans
 * the unread sectors and queues follow-up kernels to read them. Each sector answer then updates
 * the read map and has its records decoded. The sector step compares against the current sector
 * that the bounds step stored, so bounds must be analyzed first. A clear answer resets all of this
 * progress.
 */
#include "memoryunitresponceanalyzer.h"

#include <QDateTime>
#include <QtEndian>

#include "kerneltask.h"
#include "kvt80model7decoder.h"
#include "model/archivestateholder.h"
#include "model/device.h"
#include "model/kvt80serialnumber.h"
#include "model/logger.h"
#include "model/shareddatastorage.h"
#include "model/states.h"

namespace OXTCore {

namespace {

// The model's property ids that this file's change records name.

COXTBaseArchiveState *fullStateOf(COXTDevice *device)
{
    // Looks the state up by guid in the shared holder, which is a separate route from
    // device->archiveState(); analyzeCleared has to reset both.
    COXTArchiveStateHolder *holder = CServerSharedDataStorage::instance()->archiveStateHolder();
    return holder && device ? holder->archiveState(device->archiveStateGuid()) : nullptr;
}

} // namespace

void COXTPortableMemoryUnitResponceAnalyzer::analyzeResponce(COXTDevice *device, QList<COXTMessage *> &messages,
                                                             CKernelResponce *responce)
{
    if (!device || !responce || !responce->task())
        return;
    switch (responce->task()->type()) {
    case GetVersion: analyzeVersionText(device, messages, responce->data()); break;
    case GetMemoryBounds: analyzeBounds(device, messages, responce->data()); break;
    case ReadMemorySector:
        analyzeSector(device, messages, responce->task()->argumentAsUInt(0), responce->data());
        break;
    case ClearMemory: analyzeCleared(device, messages); break;
    // Answers to MemoryCommand01 and MemoryCommand02 end here and change no state.
    default:
        break;
    }
}

void COXTPortableMemoryUnitResponceAnalyzer::analyzeVersionText(COXTDevice *device, QList<COXTMessage *> &messages,
                                                                const QByteArray &data)
{
    auto *state = objectCast<COXTKVT80DeviceState>(device->deviceState());
    if (!state)
        return;
    // The text ends at the first zero byte, or at the end of the data if there is none: 31 2E 30
    // 00 FF gives "1.0".
    const int end = data.indexOf('\0');
    const QString version = QString::fromUtf8(end < 0 ? data : data.left(end));
    // An unchanged version produces no change record.
    if (version == state->version())
        return;
    state->setVersion(version);
    addChange(messages, state->objectGuid(), COXTBaseDeviceState::ClassID, COXTBaseDeviceState::VersionPropertyId, version);
}

// The change record carries the whole read map, not just the sector that was added.
void COXTPortableMemoryUnitResponceAnalyzer::reportReadMap(QList<COXTMessage *> &messages,
                                                           COXTKVT80Model7ArchiveState *state)
{
    addChange(messages, state->objectGuid(), COXTKVT80BaseArchiveState::ClassID, COXTKVT80BaseArchiveState::ReadedSectorsMapPropertyId,
              QVariant::fromValue(state->readedSectorsMap()));
}

void COXTPortableMemoryUnitResponceAnalyzer::analyzeBounds(COXTDevice *device, QList<COXTMessage *> &messages,
                                                           const QByteArray &data)
{
    auto *archive = objectCast<COXTKVT80Model7ArchiveState>(fullStateOf(device));
    if (!objectCast<COXTKVT80DeviceState>(device->deviceState()) || !archive || data.size() < 4)
        return;
    // Two little-endian 16-bit numbers: 00 00 2C 01 gives start 0 and finish 300. The start only
    // reaches the log; planning runs down to sector 0 whatever it says.
    const quint16 start = qFromLittleEndian<quint16>(data.constData());
    const quint16 finish = qFromLittleEndian<quint16>(data.constData() + 2);
    if (writeInterviewLogs())
        CLogger::instance()->writeFileLog(LogName, "startSector: " + QString::number(start)
                                                       + ". finishSector: " + QString::number(finish));
    // A zero finish leaves the stored current sector and sector size as they were, and the
    // planning below still runs from the stored value.
    if (finish != 0) {
        archive->setCurrentSector(finish);
        addChange(messages, archive->objectGuid(), COXTKVT80Model7ArchiveState::ClassID, COXTKVT80Model7ArchiveState::CurrentSectorPropertyId,
                  uint(finish));
        archive->setSectorSize(SectorSize);
        addChange(messages, archive->objectGuid(), COXTKVT80BaseArchiveState::ClassID, COXTKVT80BaseArchiveState::SectorSizePropertyId,
                  uint(SectorSize));
    }
    planSectors(archive);
    QList<QVariant> group;
    // Splits the plan into kernels of at most SectorsPerKernel sectors, in plan order: 250 planned
    // sectors become groups of 100, 100 and 50, the last one queued after the loop.
    for (int i = 0; i < archive->sectorDataRequestsCount(); ++i) {
        group.append(uint(archive->sectorDataRequest(i)->sector));
        if (group.size() == SectorsPerKernel) {
            addFollowUpKernel(MemorySectorsRead, group);
            group.clear();
        }
    }
    if (!group.isEmpty())
        addFollowUpKernel(MemorySectorsRead, group);
    // The sector numbers have been copied into the groups, so the plan is no longer needed.
    archive->clearSectorDataRequests();
}

// Plans unread sectors from the current one downwards, so the newest come first. With current
// sector 1500 and nothing read, the limit of 1000 gives 1500 down to 501; older sectors wait for a
// later bounds answer.
void COXTPortableMemoryUnitResponceAnalyzer::planSectors(COXTKVT80Model7ArchiveState *state)
{
    state->clearSectorDataRequests();
    // The counter is signed and wider than a sector number so that it can drop below zero; an
    // unsigned one would wrap after sector 0 and the loop would not end.
    for (qint64 sector = state->currentSector(); sector >= 0; --sector) {
        if (state->sectorDataRequestsCount() >= MaxPlannedSectors)
            return;
        if (!state->isSectorReaded(quint32(sector)))
            state->addSectorDataRequest(new SSectorDataRequest{quint32(sector), 0, 0});
    }
}

void COXTPortableMemoryUnitResponceAnalyzer::analyzeSector(COXTDevice *device, QList<COXTMessage *> &messages,
                                                           quint32 sector, const QByteArray &data)
{
    auto *state = objectCast<COXTKVT80DeviceState>(device->deviceState());
    auto *archive = objectCast<COXTKVT80Model7ArchiveState>(fullStateOf(device));
    if (!state || !state->serialNumber() || !archive)
        return;
    if (writeInterviewLogs())
        CLogger::instance()->writeFileLog(LogName, "Get sector: " + QTime::currentTime().toString("hh:mm:ss zzz")
                                                       + " - " + QString::number(sector));
    const quint32 passIndex = archive->archiveIndexOfSector(sector);
    // The current sector is not marked read, so the next plan includes it again. With current
    // sector 7, sector 6 is marked and 7 is not; once the bounds move to 8, sector 7 is planned
    // again and then marked. When the current sector is 0 the sector is marked at once.
    if (sector != archive->currentSector() || archive->currentSector() == 0) {
        archive->addReadedSector(sector);
        reportReadMap(messages, archive);
    }
    // This check comes after the marking, so an empty answer still counts as a read of the sector
    // and is not planned again; it just yields no records.
    if (data.isEmpty())
        return;
    COXTKVT80Model7ArchiveSector *stored = archive->archiveSector(sector);
    // A sector still held from an earlier read keeps the archive index it got then. Only its data
    // is replaced, and its records are decoded under that kept index.
    if (!stored) {
        stored = new COXTKVT80Model7ArchiveSector;
        stored->setIndex(sector);
        stored->setArchiveIndex(passIndex);
        archive->addArchiveSector(stored);
    }
    stored->setData(data);
    SKVT80Model7HandOver how;
    how.deviceGuid = device->objectGuid();
    how.serialHex = state->serialNumber()->toHex();
    how.exportCopy = false;
    how.saveArchiveData = true; // the unit's records always go to the store
    how.logAddInDb = false;
    const quint32 pass = stored->archiveIndex();
    CKVT80Model7ArchiveDecoder::walkFormat1Sector(*stored, [&](const QByteArray &record, quint16 offset) {
        CKVT80Model7ArchiveDecoder::decodeIntoPending(record, pass, sector, offset, how);
    });
    // Once decoded, a sector is dropped from the archive state; only the current one stays, since
    // it will be read again.
    if (sector != archive->currentSector())
        archive->removeArchiveSectors(sector, sector);
}

void COXTPortableMemoryUnitResponceAnalyzer::analyzeCleared(COXTDevice *device, QList<COXTMessage *> &messages)
{
    COXTBaseArchiveState *full = fullStateOf(device);
    auto *base = objectCast<COXTKVT80BaseArchiveState>(full);
    if (!base)
        return;
    base->clearReadedSectors();
    // For an archive state of another KVT80 type only the read map is reset, and no change is
    // reported.
    auto *archive = objectCast<COXTKVT80Model7ArchiveState>(full);
    if (!archive)
        return;
    // With the current sector at 0 and the read map empty, a following bounds answer with finish 0
    // plans sector 0 alone.
    archive->setCurrentSector(0);
    archive->clearArchiveSectors();
    archive->clearSectorDataRequests();
    // The device's own archive state is reset as well, without change records; those below name
    // the shared one.
    if (auto *own = objectCast<COXTKVT80Model7ArchiveState>(device->archiveState())) {
        own->clearReadedSectors();
        own->setCurrentSector(0);
        own->clearArchiveSectors();
        own->clearSectorDataRequests();
    }
    addChange(messages, archive->objectGuid(), COXTKVT80Model7ArchiveState::ClassID, COXTKVT80Model7ArchiveState::CurrentSectorPropertyId, 0u);
    reportReadMap(messages, archive);
}

} // namespace OXTCore
