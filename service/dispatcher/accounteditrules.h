#pragma once

#include <QMap>
#include <QUuid>

namespace OXTCore {
class COXTAccount;
class COXTStuffHolder;
} // namespace OXTCore

namespace OXTServer {

// What the sender of an account request (add, remove, rights, change
// records) may do to accounts. Nobody edits an account outside their own
// subdivision, or one that holds a right they lack; no edit leaves an
// account reaching wider than its editor or holding a right the editor
// lacks, and an editor bound to a subdivision never makes an account that
// is bound to none. The built-in administrator is changed only by itself
// or by an editor bound to no subdivision.
//
// Built and used under the storage's lock; the sender's rights and scope
// are those of its session.
class CAccountEditRules
{
public:
    CAccountEditRules(const QUuid &interactionGuid, const QUuid &senderAccountGuid);

    // The sender holds the users right and may change or remove the account.
    bool mayEdit(const OXTCore::COXTAccount *target) const;
    // The sender may bind an account to the subdivision (null: to none); it
    // must exist.
    bool mayAssignScope(const QUuid &subdivisionGuid) const;
    // Every right the values grant, the sender holds.
    bool grantsOnlyHeldRights(const QMap<int, bool> &values) const;
    bool isSender(const OXTCore::COXTAccount *account) const;

private:
    bool hasRight(int right) const;

    QUuid m_interactionGuid;
    QUuid m_senderAccountGuid;
    QUuid m_scopeGuid;
    const OXTCore::COXTStuffHolder *m_stuff = nullptr;
};

} // namespace OXTServer
