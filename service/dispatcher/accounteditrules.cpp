/*
 * Decides whether the sender of an account request may change an account, bind one to a
 * subdivision or grant a set of rights. The constructor reads the session's scope and the stuff
 * holder once, while rights are looked up in the registry at every question. mayEdit joins the
 * sender's right, the scope and the target's own table into one verdict; the other checks judge
 * values a request would set.
 */
#include "accounteditrules.h"

#include "dispatcher/accountscopedview.h"
#include "model/account.h"
#include "model/accountoperations.h"
#include "model/interactionaccountregistry.h"
#include "model/shareddatastorage.h"
#include "model/stuff.h"
#include "model/system.h"

namespace OXTServer {

using namespace OXTCore;

CAccountEditRules::CAccountEditRules(const QUuid &interactionGuid, const QUuid &senderAccountGuid)
    : m_interactionGuid(interactionGuid)
    , m_senderAccountGuid(senderAccountGuid)
    , m_scopeGuid(CInteractionAccountRegistry::instance()->subdivisionGuid(interactionGuid))
{
    // Without a system m_stuff stays null, and no non-null subdivision can then be assigned.
    if (const COXTSystem *system = CServerSharedDataStorage::instance()->system())
        m_stuff = system->stuffHolder();
}

bool CAccountEditRules::hasRight(int right) const
{
    return CInteractionAccountRegistry::instance()->hasAccess(m_interactionGuid, right);
}

bool CAccountEditRules::isSender(const COXTAccount *account) const
{
    return account && !m_senderAccountGuid.isNull() && account->objectGuid() == m_senderAccountGuid;
}

bool CAccountEditRules::mayEdit(const COXTAccount *target) const
{
    if (!target || !hasRight(OperationEditUsers) || m_senderAccountGuid.isNull())
        return false;
    if (target->accountType() == AccountTypeAdministrator && !isSender(target) && !m_scopeGuid.isNull())
        return false;
    if (!isInSubdivisionScope(m_stuff, m_scopeGuid, target->subdivisionGuid()))
        return false;
    return !target->accessTable() || grantsOnlyHeldRights(target->accessTable()->values());
}

bool CAccountEditRules::mayAssignScope(const QUuid &subdivisionGuid) const
{
    if (subdivisionGuid.isNull())
        return m_scopeGuid.isNull();
    // A null scope accepts any GUID, so the lookup is what refuses a subdivision that does not
    // exist.
    return m_stuff && m_stuff->findSubdivision(subdivisionGuid)
        && isInSubdivisionScope(m_stuff, m_scopeGuid, subdivisionGuid);
}

bool CAccountEditRules::grantsOnlyHeldRights(const QMap<int, bool> &values) const
{
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // Rights set to false need no backing: {3: true, 8: false} asks only whether the sender
        // holds 3.
        if (it.value() && !hasRight(it.key()))
            return false;
    }
    return true;
}

} // namespace OXTServer
