/*
 * Implements ownership of the project tree and the service's single storage. Two locks do
 * different jobs: s_instanceMutex covers only creating and deleting the storage, while the lock
 * from lock() guards the objects inside, and callers take it themselves. No method here takes that
 * second lock.
 */
#include "shareddatastorage.h"

#include <QReadWriteLock>

#include "accountholder.h"
#include "archivestateholder.h"
#include "serversettings.h"
#include "system.h"

#include <atomic>
#include <mutex>

namespace OXTCore {

namespace {

// Clears the field as it hands the pointer over, so the storage's destructor cannot delete an
// object the caller now owns.
template <class T>
T *takeOwned(T *&field)
{
    T *value = field;
    field = nullptr;
    return value;
}

std::atomic<CServerSharedDataStorage *> s_instance{nullptr};
std::mutex s_instanceMutex;

// Set when the lock's static holder is destroyed at exit; the lock is then gone.
std::atomic<bool> s_lockDestroyed{false};

struct SServerStorageLock
{
    QReadWriteLock lock{QReadWriteLock::Recursive};
    // The destructor body runs before the member is destroyed, so the flag is already set when the
    // lock goes.
    ~SServerStorageLock() { s_lockDestroyed = true; }
};

} // namespace

// ------------------------------------------------------------------- base

CBaseSharedDataStorage::~CBaseSharedDataStorage()
{
    delete m_accountHolder;
    delete m_system;
    delete m_serverSettings;
    delete m_archiveStateHolder;
}

void CBaseSharedDataStorage::setAccountHolder(COXTAccountHolder *holder) { replaceOwned(m_accountHolder, holder); }
COXTAccountHolder *CBaseSharedDataStorage::takeAccountHolder() { return takeOwned(m_accountHolder); }
void CBaseSharedDataStorage::setSystem(COXTSystem *system) { replaceOwned(m_system, system); }
COXTSystem *CBaseSharedDataStorage::takeSystem() { return takeOwned(m_system); }
void CBaseSharedDataStorage::setServerSettings(COXTServerSettings *settings) { replaceOwned(m_serverSettings, settings); }
COXTServerSettings *CBaseSharedDataStorage::takeServerSettings() { return takeOwned(m_serverSettings); }
void CBaseSharedDataStorage::setArchiveStateHolder(COXTArchiveStateHolder *holder) { replaceOwned(m_archiveStateHolder, holder); }
COXTArchiveStateHolder *CBaseSharedDataStorage::takeArchiveStateHolder() { return takeOwned(m_archiveStateHolder); }

// ----------------------------------------------------------------- server

CServerSharedDataStorage *CServerSharedDataStorage::instance()
{
    // The acquire load pairs with the release store below: a thread that sees the pointer also
    // sees the constructed object.
    CServerSharedDataStorage *storage = s_instance.load(std::memory_order_acquire);
    if (storage)
        return storage;
    std::lock_guard<std::mutex> locker(s_instanceMutex);
    // Checked again because another thread may have created the storage while this one waited.
    storage = s_instance.load(std::memory_order_relaxed);
    if (!storage) {
        storage = new CServerSharedDataStorage;
        s_instance.store(storage, std::memory_order_release);
    }
    return storage;
}

void CServerSharedDataStorage::destroyInstance()
{
    std::lock_guard<std::mutex> locker(s_instanceMutex);
    // Pointers obtained earlier from instance() dangle after this.
    delete s_instance.exchange(nullptr);
}

QReadWriteLock *CServerSharedDataStorage::lock()
{
    static SServerStorageLock holder;  // thread-safe first use
    return s_lockDestroyed ? nullptr : &holder.lock;
}

void CServerSharedDataStorage::separateArchiveStates(COXTSystem *system)
{
    // An existing holder is reused and stays installed whatever the system is; only a new one can
    // be discarded below.
    COXTArchiveStateHolder *holder = archiveStateHolder();
    const bool created = !holder;
    if (created)
        holder = new COXTArchiveStateHolder;
    holder->separateArchiveStates(system);
    if (created) {
        // Without a device holder there are no states to keep, so the new holder is deleted and
        // the field stays null.
        if (system && system->deviceHolder())
            setArchiveStateHolder(holder);
        else
            delete holder;
    }
}

void CServerSharedDataStorage::restoreArchiveStates(COXTSystem *system)
{
    // Without a holder nothing was separated, so the devices are left as they are.
    if (archiveStateHolder())
        archiveStateHolder()->restoreArchiveStates(system);
}

} // namespace OXTCore
