#pragma once

#include <QByteArray>
#include <QMap>
#include <QUuid>

#include <memory>

namespace OXTCore {
class COXTAccountHolder;
class COXTCurrentAccount;
class COXTDevice;
class COXTStuffHolder;
class COXTSubdivision;
class COXTSystem;
class CJsonGraphSnapshot;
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

// What one account sees, copied while the caller holds the storage's read
// lock: the values of the project, which share their implicitly shared data
// with it, and the accounts of the scope. The views are built from it later,
// without the lock, while the project goes on changing: the lock is held for
// the copy only, not for the whole project's reading and writing.
class CAccountViewCopy
{
public:
    CAccountViewCopy(const OXTCore::COXTAccountHolder *accountHolder, const OXTCore::COXTSystem *system,
                     const QUuid &subdivisionGuid, const OXTCore::COXTCurrentAccount *viewer);
    ~CAccountViewCopy();
    CAccountViewCopy(const CAccountViewCopy &) = delete;
    CAccountViewCopy &operator=(const CAccountViewCopy &) = delete;

    // False when the system has no stuff holder or no device holder.
    bool isValid() const { return m_system != nullptr; }
    // The devices of the scope are copied apart from the rest: all at once
    // by the caller that still holds the read lock, or by the one that
    // released it, which takes the lock again for pieces of at most sliceMs
    // each, letting the writers in between. A device gone meanwhile is left
    // out; one changed meanwhile is copied as it is then.
    void copyDevices();
    void copyDevicesInSlices(int sliceMs);
    // Needs no lock; each call gives new views, both null when not valid.
    SAccountView build() const;
    // True when the account sees the whole system as copied: no subdivision
    // or device to leave out, no password to blank.
    bool takesAllAsCopied() const { return m_system && m_scopeGuid.isNull() && m_unitPasswords; }
    // The compact text of the copied system's entries, its own not marked as
    // the root, without the brackets around them: as they stand in the text
    // of a graph that holds the system, when nothing else of the graph refers
    // to its objects. The copy, several times the text's size, is given up
    // with it: the copy is no longer valid afterwards. Needs no lock.
    QByteArray takeSystemEntriesText();
    QUuid systemGuid() const { return m_liveGuid; }
    // A new view of the scope's accounts; needs no lock.
    OXTCore::COXTAccountHolder *buildAccounts() const;

private:
    using TDevices = QMap<QUuid, OXTCore::COXTDevice *>;
    bool copyDevice(const OXTCore::COXTSystem *live, TDevices::const_iterator device);

    std::unique_ptr<OXTCore::CJsonGraphSnapshot> m_system;
    std::unique_ptr<OXTCore::COXTAccountHolder> m_accounts;
    const OXTCore::COXTSystem *m_live = nullptr;
    QUuid m_liveGuid;
    // The devices as the system held them at the copy, put aside by it
    // unvisited: a share of the live map's data, not a copy of it.
    TDevices m_devices;
    TDevices::const_iterator m_nextDevice;
    QUuid m_scopeGuid;
    bool m_unitPasswords = false;
};

// The caller holds the storage's read lock. Both null when the system has no
// stuff holder or no device holder. Device unit passwords stay only for an
// account that may edit devices.
SAccountView buildAccountView(const OXTCore::COXTAccountHolder *accountHolder, const OXTCore::COXTSystem *system,
                              const QUuid &subdivisionGuid, const OXTCore::COXTCurrentAccount *viewer);
void releaseAccountView(SAccountView &view);
// A graph's compact text, as objectToJson writes it, turned into its entries
// as they stand inside the text of a larger graph: the root no longer marked
// as the root, the brackets around them gone. Empty when it is no such text.
QByteArray compactEntriesOf(QByteArray text);

// Whether a subdivision lies under the scope: it is the scope or one of its
// descendants. A null scope holds everything; a scope that no longer exists
// holds nothing, nor does a null subdivision under a non-null scope.
bool isInSubdivisionScope(const OXTCore::COXTStuffHolder *stuffHolder, const QUuid &scopeGuid,
                          const QUuid &subdivisionGuid);
// Whether the device is visible to an account of that scope.
bool isDeviceInScope(const OXTCore::COXTStuffHolder *stuffHolder, const QUuid &scopeGuid,
                     const OXTCore::COXTDevice *device);

} // namespace OXTServer
