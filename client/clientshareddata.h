#pragma once

#include <QHash>
#include <QMutex>
#include <QUuid>

#include "model/shareddatastorage.h"

class QReadWriteLock;

namespace OXTCore {
class COXTObject;
} // namespace OXTCore

namespace OXTClient {

// The manager's mirror of one service, for one conversation: the accounts,
// the project tree and the server settings received at login.
class CClientSharedDataStorage : public OXTCore::CBaseSharedDataStorage
{
public:
    // The mirror's object with that GUID (in its project, accounts or
    // settings); null when it holds none. The GUIDs are indexed on the first
    // look after the mirror's objects came or went, so that frequent change
    // records cost no walk of a large project each. The caller holds the
    // mirror's lock for writing.
    OXTCore::COXTObject *findObject(const QUuid &guid);
    // Objects may have come or gone: the index is made again when next needed.
    void objectsChanged() { m_indexed = false; }

private:
    QHash<QUuid, OXTCore::COXTObject *> m_index;
    bool m_indexed = false;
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
