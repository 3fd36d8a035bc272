#include "archivestateholder.h"

#include "model/archivestate.h"
#include "device.h"
#include "system.h"

namespace OXTCore {

namespace {

// Clusters this far below the head are still being written or decoded.
constexpr quint32 kProtectedSectorsBelowHead = 3072;
// A cluster spans this many sectors for the pruning, whatever the instrument says.
constexpr quint32 kPrunedClusterSectors = 256;

bool usesModel7State(int deviceType)
{
    return deviceType == DeviceTypeKvt80Model7 || deviceType == DeviceTypePortableMemoryUnit;
}

bool usesModel14State(int deviceType)
{
    return deviceType == DeviceTypeKvt80Model14 || deviceType == DeviceTypeKvt80Model14VC;
}

void copyBaseFields(const COXTKVT80BaseArchiveState *from, COXTKVT80BaseArchiveState *to)
{
    to->setObjectGuid(from->objectGuid());
    to->setSectorsCount(from->sectorsCount());
    to->setSectorSize(from->sectorSize());
    to->setCurrentArchiveIndex(from->currentArchiveIndex());
    to->setReadedSectorsMap(from->readedSectorsMap());
}

void copyLightFields(const COXTKVT80Model7ArchiveState *full, COXTKVT80Model7ArchiveState *light)
{
    copyBaseFields(full, light);
    light->setFlags(full->flags());
    light->setCurrentSector(full->currentSector());
    light->setCurrentOffset(full->currentOffset());
    light->setFirstRead(full->firstRead());
    light->setCrcSector(full->crcSector());
    light->setCrc(full->crc());
}

void copyLightFields(const COXTKVT80Model14ArchiveState *full, COXTKVT80Model14ArchiveState *light)
{
    copyBaseFields(full, light);
    light->setSectorsPerCluster(full->sectorsPerCluster());
    light->setCompressMethod(full->compressMethod());
    light->setCurrentTailSector(full->currentTailSector());
    light->setCurrentHeadSector(full->currentHeadSector());
    light->setFirstRead(full->firstRead());
    light->setCrcSector(full->crcSector());
    light->setCrc(full->crc());
}

COXTBaseArchiveState *lightModel7Copy(const COXTKVT80Model7ArchiveState *full)
{
    auto *light = new COXTKVT80Model7ArchiveState;
    copyLightFields(full, light);
    return light;
}

COXTBaseArchiveState *lightModel14Copy(const COXTKVT80Model14ArchiveState *full)
{
    auto *light = new COXTKVT80Model14ArchiveState;
    copyLightFields(full, light);
    return light;
}

bool isProtectedCluster(quint32 base, quint32 head)
{
    // Unsigned on purpose: below 3072 the window wraps and protects nothing.
    const quint32 low = head - kProtectedSectorsBelowHead;
    return low < base && base < head;
}

bool allSectorsRead(const COXTKVT80BaseArchiveState *state, quint32 base)
{
    for (quint32 i = 0; i < kPrunedClusterSectors; ++i) {
        if (!state->isSectorReaded(base + i))
            return false;
    }
    return true;
}

// Deletes the cluster stored under exactly that key. The state's own remove
// rounds to its cluster size, so it is asked with a size of one.
void removeClusterAt(COXTKVT80Model14ArchiveState *state, quint32 base)
{
    const quint16 sectorsPerCluster = state->sectorsPerCluster();
    state->setSectorsPerCluster(1);
    state->removeArchiveClusters(base, base);
    state->setSectorsPerCluster(sectorsPerCluster);
}

// A second separation without a restore in between must not put the light
// copy in the place of the full state.
bool holdsLightCopy(const COXTArchiveStateHolder *holder, const COXTDevice *device)
{
    const COXTBaseArchiveState *held = holder->archiveState(device->archiveStateGuid());
    const COXTBaseArchiveState *current = device->archiveState();
    return held && held != current && held->objectGuid() == current->objectGuid();
}

void separateOne(COXTArchiveStateHolder *holder, COXTDevice *device)
{
    if (device->archiveStateGuid().isNull())
        device->setArchiveStateGuid(QUuid::createUuid());
    if (holdsLightCopy(holder, device))
        return;  // already separated: the full state stays where it is
    COXTBaseArchiveState *full = device->takeArchiveState();
    holder->insertArchiveState(device->archiveStateGuid(), full);
    if (usesModel14State(device->deviceType()))
        pruneFinishedClusters(full);
    device->setArchiveState(createLightArchiveState(full, device->deviceType()));
}

} // namespace

COXTArchiveStateHolder::~COXTArchiveStateHolder()
{
    qDeleteAll(m_archiveStates);
}

void COXTArchiveStateHolder::insertArchiveState(const QUuid &key, COXTBaseArchiveState *state)
{
    COXTBaseArchiveState *previous = m_archiveStates.value(key, nullptr);
    if (previous != state)
        delete previous;
    m_archiveStates.insert(key, state);
}

void COXTArchiveStateHolder::removeArchiveState(const QUuid &key)
{
    delete m_archiveStates.take(key);
}

void COXTArchiveStateHolder::separateArchiveStates(COXTSystem *system)
{
    if (!system || !system->deviceHolder())
        return;
    for (COXTDevice *device : system->deviceHolder()->devices()) {
        if (device && device->archiveState())
            separateOne(this, device);
    }
}

void COXTArchiveStateHolder::restoreArchiveStates(COXTSystem *system)
{
    if (!system || !system->deviceHolder())
        return;
    for (COXTDevice *device : system->deviceHolder()->devices()) {
        if (!device || device->archiveStateGuid().isNull())
            continue;
        // The light copy goes first: it shares the full state's GUID.
        device->setArchiveState(nullptr);
        device->setArchiveState(takeArchiveState(device->archiveStateGuid()));
    }
}

void COXTArchiveStateHolder::refreshLightCopy(COXTDevice *device) const
{
    if (!device || !device->archiveState() || !holdsLightCopy(this, device))
        return;
    const COXTBaseArchiveState *full = archiveState(device->archiveStateGuid());
    COXTBaseArchiveState *light = device->archiveState();
    const auto *full7 = objectCast<COXTKVT80Model7ArchiveState>(full);
    const auto *full14 = objectCast<COXTKVT80Model14ArchiveState>(full);
    auto *light7 = objectCast<COXTKVT80Model7ArchiveState>(light);
    auto *light14 = objectCast<COXTKVT80Model14ArchiveState>(light);
    if (light7 && full7)
        copyLightFields(full7, light7);
    else if (light14 && full14)
        copyLightFields(full14, light14);
    else if (full7 || full14)
        // The state a new device came with, of another class than its full one.
        device->setArchiveState(createLightArchiveState(full, device->deviceType()));
}

COXTBaseArchiveState *createLightArchiveState(const COXTBaseArchiveState *full, int deviceType)
{
    const auto *model7 = objectCast<COXTKVT80Model7ArchiveState>(full);
    const auto *model14 = objectCast<COXTKVT80Model14ArchiveState>(full);
    if (usesModel7State(deviceType) || usesModel14State(deviceType)) {
        // A state of the other KVT-80 model than the type calls for is copied
        // as what it is, so that no read position is lost.
        if (model7)
            return lightModel7Copy(model7);
        if (model14)
            return lightModel14Copy(model14);
    }
    return new COXTBaseArchiveState;
}

void pruneFinishedClusters(COXTBaseArchiveState *full)
{
    auto *state = objectCast<COXTKVT80Model14ArchiveState>(full);
    if (!state)
        return;
    const quint32 head = state->currentHeadSector();
    const QList<quint32> bases = state->clusters().keys();
    for (quint32 base : bases) {
        if (!isProtectedCluster(base, head) && allSectorsRead(state, base))
            removeClusterAt(state, base);
    }
}

} // namespace OXTCore
