#pragma once

#include <QUuid>

namespace OXTCore {
class COXTAccountHolder;
class COXTCurrentAccount;
class COXTDevice;
class COXTStuffHolder;
class COXTSubdivision;
class COXTSystem;
} // namespace OXTCore

namespace OXTServer {

// What one account may see of the project. An account of a subdivision sees
// that subdivision with its subtree, the devices and accounts of the subtree,
// every geo-object and every device candidate; an account without a
// subdivision sees everything; an account whose subdivision is gone sees
// no subdivision, device or account at all.
//
// The views are copies with the live objects' GUIDs: passwords are blanked
// in them without touching the project. The caller owns both views.
struct SAccountView
{
    OXTCore::COXTAccountHolder *accountHolder = nullptr;
    OXTCore::COXTSystem *system = nullptr;
};

// The caller holds the storage's read lock. Both null when the system has no
// stuff holder or no device holder. Device unit passwords stay only for an
// account that may edit devices.
SAccountView buildAccountView(const OXTCore::COXTAccountHolder *accountHolder, const OXTCore::COXTSystem *system,
                              const QUuid &subdivisionGuid, const OXTCore::COXTCurrentAccount *viewer);
void releaseAccountView(SAccountView &view);

// Whether a subdivision lies under the scope: it is the scope or one of its
// descendants. A null scope holds everything; a scope that no longer exists
// holds nothing, nor does a null subdivision under a non-null scope.
bool isInSubdivisionScope(const OXTCore::COXTStuffHolder *stuffHolder, const QUuid &scopeGuid,
                          const QUuid &subdivisionGuid);
// Whether the device is visible to an account of that scope.
bool isDeviceInScope(const OXTCore::COXTStuffHolder *stuffHolder, const QUuid &scopeGuid,
                     const OXTCore::COXTDevice *device);

} // namespace OXTServer
