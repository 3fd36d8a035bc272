// The analyzers read an instrument's ring again from its saved read state:
// a model 14 cluster in the state goes on from its cursor, a cluster that is
// not there is read sector by sector where a sector is not marked read; a
// model 7 sector in the state goes on from its offset, the others are read
// where not marked read. A new pass starts over under a higher index, so a
// record of a pass that is over never comes again under its old key.
#include "archivereadcoverage.h"

#include "model/archivestate.h"
#include "model/objectcreation.h"

#include "kvt80archivedata.h"

namespace OXTCore {

namespace {

// What the pass of a sector and the read sectors need, outside the object
// registry (the state itself stays the project's).
COXTKVT80BaseArchiveState *passCopy(const COXTBaseArchiveState *state)
{
    SUnregisteredCreationScope unregistered;
    COXTKVT80BaseArchiveState *copy = nullptr;
    if (const auto *model14 = objectCast<COXTKVT80Model14ArchiveState>(state)) {
        auto *own = new COXTKVT80Model14ArchiveState;
        own->setCurrentTailSector(model14->currentTailSector());
        own->setCurrentHeadSector(model14->currentHeadSector());
        copy = own;
    } else if (const auto *model7 = objectCast<COXTKVT80Model7ArchiveState>(state)) {
        auto *own = new COXTKVT80Model7ArchiveState;
        own->setFlags(model7->flags());
        own->setCurrentSector(model7->currentSector());
        copy = own;
    } else {
        return nullptr;
    }
    const auto *base = objectCast<COXTKVT80BaseArchiveState>(state);
    copy->setSectorsCount(base->sectorsCount());
    copy->setCurrentArchiveIndex(base->currentArchiveIndex());
    copy->setReadedSectorsMap(base->readedSectorsMap());
    return copy;
}

} // namespace

CArchiveReadCoverage::SPosition CArchiveReadCoverage::positionOf(const COXTBaseArchiveState *state)
{
    SPosition position;
    if (state && !objectCast<COXTKVT80BaseArchiveState>(state))
        position.readsNothing = true;
    else if (state)
        position.state.reset(passCopy(state));
    if (const auto *model14 = objectCast<COXTKVT80Model14ArchiveState>(state)) {
        position.unitSectors = qMax<quint32>(1, model14->sectorsPerCluster());
        for (const COXTKVT80Model14ArchiveCluster *cluster : model14->clusters()) {
            if (cluster)
                position.cursors.insert(cluster->baseSectorIndex(),
                                        {cluster->archiveIndex(),
                                         COXTKVT80ArchiveDataStream::blockIndex(cluster->currentSectorIndex(),
                                                                                cluster->currentSectorOffset())});
        }
    } else if (const auto *model7 = objectCast<COXTKVT80Model7ArchiveState>(state)) {
        for (const COXTKVT80Model7ArchiveSector *sector : model7->sectors()) {
            if (sector)
                position.cursors.insert(sector->index(),
                                        {sector->archiveIndex(),
                                         COXTKVT80ArchiveDataStream::blockIndex(sector->index(), sector->currentOffset())});
        }
    }
    return position;
}

void CArchiveReadCoverage::addDevice(const QString &serialText, const COXTBaseArchiveState *state)
{
    m_positions[serialText].append(positionOf(state));
}

void CArchiveReadCoverage::addUnidentifiedDevice(const QUuid &device, const COXTBaseArchiveState *state)
{
    m_unidentified.insert(device, positionOf(state));
}

bool CArchiveReadCoverage::positionCovers(const SPosition &position, quint32 pass, quint64 block)
{
    if (position.readsNothing)
        return true;
    // A state never read starts its first pass from nothing.
    if (!position.state || position.state->currentArchiveIndex() == 0)
        return false;
    const quint32 sector = quint32(block >> 32);
    const quint32 unit = position.unitSectors * (sector / position.unitSectors);
    const auto cursor = position.cursors.constFind(unit);
    if (cursor != position.cursors.constEnd()) {
        if (cursor->first != pass)
            return cursor->first > pass;
        return block < cursor->second;
    }
    const quint32 statePass = position.state->archiveIndexOfSector(sector);
    if (pass != statePass)
        return pass < statePass;
    return position.state->isSectorReaded(sector);
}

// A device gone from the configuration, or one that knows another serial
// number now, reads that instrument no more: what it read counts only by the
// devices that may still read it.
bool CArchiveReadCoverage::covers(const QString &serialText, const QSet<QUuid> &readBy, qint32 stream,
                                  quint64 block) const
{
    // Uploaded files are never read from the instrument.
    const quint32 pass = quint32(stream);
    if (isArcRangeStreamIndex(pass) || pass == ArchiveUploadStreamIndexJson)
        return true;
    const auto positions = m_positions.constFind(serialText);
    if (positions != m_positions.constEnd()) {
        for (const SPosition &position : *positions) {
            if (!positionCovers(position, pass, block))
                return false;
        }
    }
    for (const QUuid &reader : readBy) {
        if (reader.isNull()) {
            if (positions == m_positions.constEnd() && !m_unidentified.isEmpty())
                return false;
            continue;
        }
        const auto unidentified = m_unidentified.constFind(reader);
        if (unidentified != m_unidentified.constEnd() && !positionCovers(*unidentified, pass, block))
            return false;
    }
    return true;
}

} // namespace OXTCore
