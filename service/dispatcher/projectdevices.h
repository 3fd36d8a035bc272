#pragma once

#include <QUuid>

namespace OXTCore {
class COXTArchiveStateHolder;
class COXTBaseArchiveState;
class COXTDevice;
class COXTDeviceHolder;
class COXTSystem;
} // namespace OXTCore

namespace OXTServer {

// A full archive state of the type's kind, at the start of the archive.
OXTCore::COXTBaseArchiveState *newFullArchiveState(int deviceType);

// The device joins the project, taken over by its holder, with a full archive
// state of its own at the start of the archive, kept under a new key; the
// state it came with stays on it as its light copy. Call under the storage's
// write lock.
void insertDeviceWithNewArchiveState(OXTCore::COXTDeviceHolder *holder, OXTCore::COXTArchiveStateHolder *states,
                                     OXTCore::COXTDevice *device);

// The device leaves the project and is deleted, with its full archive state
// (its clusters and sectors leave the object registry with it). Call under
// the storage's write lock.
void removeDeviceWithArchiveState(OXTCore::COXTSystem *system, OXTCore::COXTArchiveStateHolder *states,
                                  const QUuid &deviceGuid);

} // namespace OXTServer
