/*
 * Gives the handler areas their common tools: sending, session lookups, scope checks and slow
 * work. Most calls go straight to the context the area was built with, while scope checks read the
 * project in the shared storage and a session's subdivision comes from the account registry.
 * Locking differs between them: scopeHolds relies on a lock the caller holds, deviceReachable
 * takes its own.
 */
#include "dispatcherhandler.h"

#include <QReadLocker>
#include <QReadWriteLock>

#include "dispatcher/accountscopedview.h"
#include "dispatcher/serverreplyfactory.h"
#include "model/interactionaccountregistry.h"
#include "model/shareddatastorage.h"
#include "model/system.h"

namespace OXTServer {

using namespace OXTCore;

void CDispatcherHandler::sendMessage(const COXTMessage *message, const QUuid &interactionGuid) const
{
    m_context.sendTo(message, interactionGuid, false);
}

void CDispatcherHandler::sendMessageToAll(const COXTMessage *message) const
{
    m_context.sendToAll(message);
}

void CDispatcherHandler::sendToOne(COXTMessage *message, const QUuid &interactionGuid, bool highestPriority) const
{
    m_context.sendTo(message, interactionGuid, highestPriority);
    // The context serialises the message during sendTo, so it can go right after. The message must
    // therefore come from new, and the caller must not touch it again.
    delete message;
}

void CDispatcherHandler::sendRefusalNote(const QUuid &interactionGuid, const QString &what,
                                         const QString &reason) const
{
    // Both values go into one arg call, which fills the placeholders in a single pass: a "%2"
    // inside the name stays as text and is not replaced by the reason.
    sendToOne(createPopUpNoteMessage(QObject::tr("%1 was not added: %2.", "AddObject").arg(what, reason)),
              interactionGuid);
}

bool CDispatcherHandler::scopeHolds(const QUuid &scopeGuid, const QUuid &subdivisionGuid)
{
    // Without a project the null holder is passed on, and isInSubdivisionScope decides the answer.
    const COXTSystem *system = CServerSharedDataStorage::instance()->system();
    return isInSubdivisionScope(system ? system->stuffHolder() : nullptr, scopeGuid, subdivisionGuid);
}

void CDispatcherHandler::sendWithinScope(const COXTMessage *message, const QUuid &subdivisionGuid) const
{
    sendWithinScopes(message, {subdivisionGuid});
}

void CDispatcherHandler::sendWithinScopes(const COXTMessage *message, const QList<QUuid> &subdivisionGuids) const
{
    // A null message is dropped here, so a caller may hand on a build that yielded nothing;
    // sendWithinScope gets the same check by coming through here.
    if (message)
        m_context.sendWithinScopes(message, subdivisionGuids);
}

QUuid CDispatcherHandler::sessionScope(const QUuid &interactionGuid)
{
    return CInteractionAccountRegistry::instance()->subdivisionGuid(interactionGuid);
}

void CDispatcherHandler::sendPerAudience(const TAudienceBuilder &build, const TAudienceRelease &release) const
{
    m_context.sendPerAudience(build, release);
}

bool CDispatcherHandler::deviceReachable(const QUuid &interactionGuid, const QUuid &deviceGuid)
{
    // Held until the return value is computed, as the device and the holder belong to the project.
    // A caller that already holds this lock for writing would block itself here.
    QReadLocker locker(CServerSharedDataStorage::lock());
    const COXTSystem *system = CServerSharedDataStorage::instance()->system();
    if (!system)
        return false;
    const QUuid scope = CInteractionAccountRegistry::instance()->subdivisionGuid(interactionGuid);
    return isDeviceInScope(system->stuffHolder(), scope, system->device(deviceGuid));
}

QUuid CDispatcherHandler::sessionAccountGuid(const QUuid &interactionGuid) const
{
    // value() yields a null GUID for an unknown interaction and, unlike operator[], adds no entry
    // to the shared map.
    return m_context.sessionAccounts().value(interactionGuid);
}

QHash<QUuid, QUuid> &CDispatcherHandler::sessionAccounts() const
{
    return m_context.sessionAccounts();
}

void CDispatcherHandler::applyChangeInfos(const QUuid &interactionGuid, const COXTMessage *message,
                                          QList<QVariant> &oldValues) const
{
    m_context.applyChangeRecords(interactionGuid, message, oldValues);
}

void CDispatcherHandler::runAside(const QUuid &interactionGuid, const std::function<void()> &work,
                                  const std::function<void()> &then) const
{
    m_context.runAside(interactionGuid, work, then);
}

bool CDispatcherHandler::interactionAlive(const QUuid &interactionGuid) const
{
    return m_context.interactionAlive(interactionGuid);
}

} // namespace OXTServer
