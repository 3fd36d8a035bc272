/*
 * Keeps one owned account per interaction GUID in a lazily created, process-wide registry and
 * answers questions about it from several threads. Queries copy plain values out under the read
 * lock and never hand out an account pointer, because insert and remove may delete the account as
 * soon as the lock is free.
 */
#include "interactionaccountregistry.h"

#include "account.h"

#include <atomic>
#include <mutex>

namespace OXTCore {

namespace {
std::atomic<CInteractionAccountRegistry *> s_instance{nullptr};
std::mutex s_instanceMutex;
} // namespace

CInteractionAccountRegistry *CInteractionAccountRegistry::instance()
{
    // The acquire pairs with the release store below: a thread that sees the pointer also sees the
    // finished object, without taking the mutex.
    CInteractionAccountRegistry *registry = s_instance.load(std::memory_order_acquire);
    if (registry)
        return registry;
    std::lock_guard<std::mutex> locker(s_instanceMutex);
    // Read again under the mutex, since another thread may have created the registry in the
    // meantime.
    registry = s_instance.load(std::memory_order_relaxed);
    if (!registry) {
        registry = new CInteractionAccountRegistry;
        s_instance.store(registry, std::memory_order_release);
    }
    return registry;
}

void CInteractionAccountRegistry::destroy()
{
    std::lock_guard<std::mutex> locker(s_instanceMutex);
    // The pointer is nulled before the delete, so a later instance() builds a new registry;
    // pointers obtained earlier must no longer be used.
    delete s_instance.exchange(nullptr);
}

CInteractionAccountRegistry::~CInteractionAccountRegistry()
{
    qDeleteAll(m_accounts);
}

void CInteractionAccountRegistry::insert(const QUuid &interactionGuid, COXTCurrentAccount *account)
{
    QWriteLocker locker(&m_lock);
    COXTCurrentAccount *previous = m_accounts.value(interactionGuid, nullptr);
    // Inserting the account already held must not delete it, or the map would keep a dangling
    // pointer.
    if (previous != account)
        delete previous;
    m_accounts.insert(interactionGuid, account);
}

void CInteractionAccountRegistry::remove(const QUuid &interactionGuid)
{
    QWriteLocker locker(&m_lock);
    delete m_accounts.take(interactionGuid);
}

bool CInteractionAccountRegistry::contains(const QUuid &interactionGuid) const
{
    QReadLocker locker(&m_lock);
    return m_accounts.value(interactionGuid, nullptr) != nullptr;
}

int CInteractionAccountRegistry::accountType(const QUuid &interactionGuid) const
{
    QReadLocker locker(&m_lock);
    const COXTCurrentAccount *account = m_accounts.value(interactionGuid, nullptr);
    return account ? account->accountType() : 0;
}

QUuid CInteractionAccountRegistry::subdivisionGuid(const QUuid &interactionGuid) const
{
    QReadLocker locker(&m_lock);
    const COXTCurrentAccount *account = m_accounts.value(interactionGuid, nullptr);
    return account ? account->subdivisionGuid() : QUuid();
}

QList<QUuid> CInteractionAccountRegistry::subdivisionGuids() const
{
    QList<QUuid> guids;
    QReadLocker locker(&m_lock);
    for (const COXTCurrentAccount *account : m_accounts) {
        // A linear search keeps each GUID once; the order follows the hash and is unspecified.
        if (account && !guids.contains(account->subdivisionGuid()))
            guids.append(account->subdivisionGuid());
    }
    return guids;
}

bool CInteractionAccountRegistry::hasAccess(const QUuid &interactionGuid, int operation) const
{
    QReadLocker locker(&m_lock);
    const COXTCurrentAccount *account = m_accounts.value(interactionGuid, nullptr);
    return account && account->hasAccess(operation);
}

} // namespace OXTCore
