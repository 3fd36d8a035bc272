#pragma once

class QReadWriteLock;

namespace OXTCore {

class COXTAccountHolder;
class COXTArchiveStateHolder;
class COXTServerSettings;
class COXTSystem;

// The holder of one project tree: accounts, root, settings and (in the
// service) the full archive states. It owns all four; each starts null.
class CBaseSharedDataStorage
{
public:
    CBaseSharedDataStorage() = default;
    virtual ~CBaseSharedDataStorage();
    CBaseSharedDataStorage(const CBaseSharedDataStorage &) = delete;
    CBaseSharedDataStorage &operator=(const CBaseSharedDataStorage &) = delete;

    // The setters take ownership and delete the object held before; the
    // take functions hand it over and leave null.
    COXTAccountHolder *accountHolder() const { return m_accountHolder; }
    void setAccountHolder(COXTAccountHolder *holder);
    COXTAccountHolder *takeAccountHolder();
    COXTSystem *system() const { return m_system; }
    void setSystem(COXTSystem *system);
    COXTSystem *takeSystem();
    COXTServerSettings *serverSettings() const { return m_serverSettings; }
    void setServerSettings(COXTServerSettings *settings);
    COXTServerSettings *takeServerSettings();
    COXTArchiveStateHolder *archiveStateHolder() const { return m_archiveStateHolder; }
    void setArchiveStateHolder(COXTArchiveStateHolder *holder);
    COXTArchiveStateHolder *takeArchiveStateHolder();

private:
    COXTAccountHolder *m_accountHolder = nullptr;
    COXTSystem *m_system = nullptr;
    COXTServerSettings *m_serverSettings = nullptr;
    COXTArchiveStateHolder *m_archiveStateHolder = nullptr;
};

// The service's single storage. Its objects are guarded by one process-wide
// recursive read/write lock: readers take it shared, writers exclusively.
class CServerSharedDataStorage : public CBaseSharedDataStorage
{
public:
    // Created empty on first use.
    static CServerSharedDataStorage *instance();
    // Deletes the storage with its objects; a later call creates a new one.
    static void destroyInstance();

    // The server storage lock, created on first use and never destroyed
    // explicitly; null only after the program's exit step.
    static QReadWriteLock *lock();
    static QReadWriteLock *lockIfAlive() { return lock(); }

    // Keeps the full archive states of the system's devices in the storage's
    // holder (created when missing; installed when the system has a device
    // holder) and hangs light copies on the devices.
    void separateArchiveStates(COXTSystem *system);
    // Puts the full states back into the devices, before a save.
    void restoreArchiveStates(COXTSystem *system);

private:
    CServerSharedDataStorage() = default;
};

} // namespace OXTCore
