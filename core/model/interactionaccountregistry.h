#pragma once

#include <QHash>
#include <QReadWriteLock>
#include <QUuid>

namespace OXTCore {

class COXTCurrentAccount;

// The account logged in on each conversation (service: each client
// connection; manager: each server connection). Every received message's
// right is tested here.
class CInteractionAccountRegistry
{
public:
    static CInteractionAccountRegistry *instance();
    static void destroy();

    ~CInteractionAccountRegistry();
    CInteractionAccountRegistry(const CInteractionAccountRegistry &) = delete;
    CInteractionAccountRegistry &operator=(const CInteractionAccountRegistry &) = delete;

    // Takes the account over; an account held for the interaction is deleted.
    void insert(const QUuid &interactionGuid, COXTCurrentAccount *account);
    // Deletes the interaction's account; nothing without one.
    void remove(const QUuid &interactionGuid);
    bool contains(const QUuid &interactionGuid) const;

    // 0 without an account.
    int accountType(const QUuid &interactionGuid) const;
    // Null without an account.
    QUuid subdivisionGuid(const QUuid &interactionGuid) const;
    // The subdivisions of every account held, once each (null: an account
    // that sees everything); empty when no conversation has logged in.
    QList<QUuid> subdivisionGuids() const;
    // False without an account, without a table or without that operation.
    bool hasAccess(const QUuid &interactionGuid, int operation) const;

    // The lock that guards the map; recursive.
    QReadWriteLock *lock() const { return &m_lock; }

private:
    CInteractionAccountRegistry() = default;

    mutable QReadWriteLock m_lock{QReadWriteLock::Recursive};
    QHash<QUuid, COXTCurrentAccount *> m_accounts;
};

} // namespace OXTCore
