/*
 * Finds objects of one conversation's mirror by GUID and keeps the process-wide table of mirrors
 * and their locks. A mirror and its lock enter together through addStorage but leave by separate
 * calls. The table's mutex covers only the lookup: the pointer is used after it is released, so
 * work on a mirror needs the conversation's own lock.
 */
#include "clientshareddata.h"

#include <QMutexLocker>
#include <QReadWriteLock>

#include "model/accountholder.h"
#include "model/jsongraph.h"
#include "model/serversettings.h"
#include "model/system.h"

namespace OXTClient {

using namespace OXTCore;

namespace {

// Guards the s_holder pointer alone; the maps inside the holder have a mutex of their own.
QMutex s_holderMutex;
CClientSharedDataStorageHolder *s_holder = nullptr;
CClientDbRequestIdGenerator *s_generator = nullptr;

} // namespace

COXTObject *CClientSharedDataStorage::findObject(const QUuid &guid)
{
    // A full walk happens only after objectsChanged or on the first call; otherwise the search is
    // one hash lookup.
    if (!m_indexed) {
        m_index.clear();
        const QList<const COXTObject *> roots{system(), accountHolder(), serverSettings()};
        for (const COXTObject *root : roots) {
            visitObjectGraph(root, [this](const COXTObject *object) {
                // The walk hands out const pointers while findObject returns one that may be
                // changed, hence the cast. If a GUID occurs twice, the object visited last wins.
                m_index.insert(object->objectGuid(), const_cast<COXTObject *>(object));
            });
        }
        m_indexed = true;
    }
    return m_index.value(guid, nullptr);
}

CClientSharedDataStorageHolder *CClientSharedDataStorageHolder::instance()
{
    QMutexLocker locker(&s_holderMutex);
    if (!s_holder)
        s_holder = new CClientSharedDataStorageHolder;
    return s_holder;
}

void CClientSharedDataStorageHolder::destroyInstance()
{
    QMutexLocker locker(&s_holderMutex);
    delete s_holder;
    s_holder = nullptr;
}

CClientSharedDataStorageHolder::~CClientSharedDataStorageHolder()
{
    qDeleteAll(m_storages);
    qDeleteAll(m_locks);
}

void CClientSharedDataStorageHolder::addStorage(const QUuid &interactionGuid, CClientSharedDataStorage *storage)
{
    QMutexLocker locker(&m_mutex);
    // Adding the storage already held must not delete it, or the map would keep a freed pointer.
    if (CClientSharedDataStorage *previous = m_storages.value(interactionGuid, nullptr); previous != storage)
        delete previous;
    m_storages.insert(interactionGuid, storage);
    // A lock still held for the GUID stays: a reader may be waiting on it.
    if (!m_locks.contains(interactionGuid))
        m_locks.insert(interactionGuid, new QReadWriteLock(QReadWriteLock::Recursive));
}

CClientSharedDataStorage *CClientSharedDataStorageHolder::storage(const QUuid &interactionGuid) const
{
    QMutexLocker locker(&m_mutex);
    return m_storages.value(interactionGuid, nullptr);
}

QReadWriteLock *CClientSharedDataStorageHolder::lock(const QUuid &interactionGuid) const
{
    QMutexLocker locker(&m_mutex);
    return m_locks.value(interactionGuid, nullptr);
}

CClientSharedDataStorage *CClientSharedDataStorageHolder::removeStorage(const QUuid &interactionGuid)
{
    QMutexLocker locker(&m_mutex);
    // Finding and removing are one step under the mutex, so of two callers only one gets the
    // pointer to delete and the other gets null.
    return m_storages.take(interactionGuid);
}

QReadWriteLock *CClientSharedDataStorageHolder::removeLock(const QUuid &interactionGuid)
{
    QMutexLocker locker(&m_mutex);
    return m_locks.take(interactionGuid);
}

CClientDbRequestIdGenerator *CClientDbRequestIdGenerator::instance()
{
    if (!s_generator)
        s_generator = new CClientDbRequestIdGenerator;
    return s_generator;
}

void CClientDbRequestIdGenerator::destroyInstance()
{
    delete s_generator;
    s_generator = nullptr;
}

quint32 CClientDbRequestIdGenerator::nextId()
{
    // Unsigned: 4294967295 wraps to 0.
    return ++m_counter;
}

} // namespace OXTClient
