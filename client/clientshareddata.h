#pragma once

#include <QHash>
#include <QMutex>
#include <QUuid>

#include "model/shareddatastorage.h"

class QReadWriteLock;

namespace OXTClient {

// The manager's mirror of one service, for one conversation: the accounts,
// the project tree and the server settings received at login.
class CClientSharedDataStorage : public OXTCore::CBaseSharedDataStorage
{
};

// Every conversation's mirror and its recursive lock, by interaction GUID.
// The lock outlives the mirror, so that a reader that fetched the lock while
// the mirror was being dropped finds no mirror rather than a freed lock.
class CClientSharedDataStorageHolder
{
public:
    static CClientSharedDataStorageHolder *instance();
    static void destroyInstance();

    ~CClientSharedDataStorageHolder();
    CClientSharedDataStorageHolder(const CClientSharedDataStorageHolder &) = delete;
    CClientSharedDataStorageHolder &operator=(const CClientSharedDataStorageHolder &) = delete;

    // Takes the storage over, with a new recursive lock under the same GUID.
    void addStorage(const QUuid &interactionGuid, CClientSharedDataStorage *storage);
    CClientSharedDataStorage *storage(const QUuid &interactionGuid) const;
    QReadWriteLock *lock(const QUuid &interactionGuid) const;
    // Both hand the entry over to the caller, who deletes it.
    CClientSharedDataStorage *removeStorage(const QUuid &interactionGuid);
    QReadWriteLock *removeLock(const QUuid &interactionGuid);

private:
    CClientSharedDataStorageHolder() = default;

    // The maps are reached from the GUI and from every connection's worker.
    mutable QMutex m_mutex;
    QHash<QUuid, CClientSharedDataStorage *> m_storages;
    QHash<QUuid, QReadWriteLock *> m_locks;
};

// Numbers the manager's archive and media requests and its uploads; the
// first id is 1. Used from the GUI thread only.
class CClientDbRequestIdGenerator
{
public:
    static CClientDbRequestIdGenerator *instance();
    static void destroyInstance();

    quint32 nextId();

private:
    CClientDbRequestIdGenerator() = default;

    quint32 m_counter = 0;
};

} // namespace OXTClient
