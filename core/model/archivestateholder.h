#pragma once

#include "object.h"

#include <QHash>
#include <QUuid>

namespace OXTCore {

class COXTBaseArchiveState;
class COXTDevice;
class COXTSystem;

// The service's full archive read states, apart from the devices that travel
// to the managers; keyed by each device's archive state key. Never written.
class COXTArchiveStateHolder : public COXTObject
{
public:
    ~COXTArchiveStateHolder() override;

    const QHash<QUuid, COXTBaseArchiveState *> &archiveStates() const { return m_archiveStates; }
    COXTBaseArchiveState *archiveState(const QUuid &key) const { return m_archiveStates.value(key, nullptr); }
    bool contains(const QUuid &key) const { return m_archiveStates.contains(key); }
    // Takes ownership; a different state held under the key is deleted.
    void insertArchiveState(const QUuid &key, COXTBaseArchiveState *state);
    // Hands the state over to the caller (null when none).
    COXTBaseArchiveState *takeArchiveState(const QUuid &key) { return m_archiveStates.take(key); }
    // Deletes the state held under the key.
    void removeArchiveState(const QUuid &key);
    int count() const { return m_archiveStates.size(); }

    // For every device of the system with an archive state: gives it a key
    // when it has none, keeps its full state here and hangs a light copy on
    // the device; finished model 14 clusters are pruned on the way.
    void separateArchiveStates(COXTSystem *system);
    // Before a save: every device with a key gets its full state back (null
    // when none is held); the light copy is deleted and the entry removed.
    void restoreArchiveStates(COXTSystem *system);
    // The device's light copy takes the read position its full state has
    // now, so that what a login's answer tells of it is current. Nothing
    // for a device that holds its full state (a save under way) or none.
    void refreshLightCopy(COXTDevice *device) const;

private:
    QHash<QUuid, COXTBaseArchiveState *> m_archiveStates;
};

// The light copy of a full state for a device of that type (owned by the caller).
COXTBaseArchiveState *createLightArchiveState(const COXTBaseArchiveState *full, int deviceType);
// Deletes the finished clusters of a model 14 state outside the protected
// window below the head sector.
void pruneFinishedClusters(COXTBaseArchiveState *full);

} // namespace OXTCore
