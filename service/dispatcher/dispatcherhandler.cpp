#include "dispatcherhandler.h"

#include <QReadLocker>
#include <QReadWriteLock>

#include "dispatcher/accountscopedview.h"
#include "dispatcher/serverdispatcher.h"
#include "dispatcher/serverreplyfactory.h"
#include "dispatcher/serverinteractionmanager.h"
#include "model/interactionaccountregistry.h"
#include "model/shareddatastorage.h"
#include "model/system.h"

namespace OXTServer {

using namespace OXTCore;

IKernelControl &CDispatcherHandler::kernels() const
{
    return m_dispatcher.kernelControl();
}

void CDispatcherHandler::sendMessage(const COXTMessage *message, const QUuid &interactionGuid) const
{
    m_dispatcher.sendMessage(message, interactionGuid);
}

void CDispatcherHandler::sendMessageToAll(const COXTMessage *message) const
{
    m_dispatcher.sendMessageToAll(message);
}

void CDispatcherHandler::sendToOne(COXTMessage *message, const QUuid &interactionGuid, bool highestPriority) const
{
    m_dispatcher.sendToOne(message, interactionGuid, highestPriority);
}

void CDispatcherHandler::sendRefusalNote(const QUuid &interactionGuid, const QString &what,
                                         const QString &reason) const
{
    sendToOne(createPopUpNoteMessage(QObject::tr("%1 was not added: %2.", "AddObject").arg(what, reason)),
              interactionGuid);
}

bool CDispatcherHandler::scopeHolds(const QUuid &scopeGuid, const QUuid &subdivisionGuid)
{
    return CServerDispatcher::scopeHolds(scopeGuid, subdivisionGuid);
}

void CDispatcherHandler::sendWithinScope(const COXTMessage *message, const QUuid &subdivisionGuid) const
{
    m_dispatcher.sendWithinScope(message, subdivisionGuid);
}

void CDispatcherHandler::sendWithinScopes(const COXTMessage *message, const QList<QUuid> &subdivisionGuids) const
{
    m_dispatcher.sendWithinScopes(message, subdivisionGuids);
}

QUuid CDispatcherHandler::sessionScope(const QUuid &interactionGuid)
{
    return CInteractionAccountRegistry::instance()->subdivisionGuid(interactionGuid);
}

void CDispatcherHandler::sendPerAudience(const TAudienceBuilder &build) const
{
    m_dispatcher.sendPerAudience(build);
}

bool CDispatcherHandler::deviceReachable(const QUuid &interactionGuid, const QUuid &deviceGuid)
{
    QReadLocker locker(CServerSharedDataStorage::lock());
    const COXTSystem *system = CServerSharedDataStorage::instance()->system();
    if (!system)
        return false;
    const QUuid scope = CInteractionAccountRegistry::instance()->subdivisionGuid(interactionGuid);
    return isDeviceInScope(system->stuffHolder(), scope, system->device(deviceGuid));
}

QUuid CDispatcherHandler::sessionAccountGuid(const QUuid &interactionGuid) const
{
    return m_dispatcher.sessionAccountGuid(interactionGuid);
}

QHash<QUuid, QUuid> &CDispatcherHandler::sessionAccounts() const
{
    return m_dispatcher.m_sessionAccounts;
}

void CDispatcherHandler::applyChangeInfos(const QUuid &interactionGuid, const COXTMessage *message,
                                          QList<QVariant> &oldValues) const
{
    m_dispatcher.applyChangeInfos(interactionGuid, message, oldValues);
}

void CDispatcherHandler::runAside(const QUuid &interactionGuid, const std::function<void()> &work,
                                  const std::function<void()> &then) const
{
    m_dispatcher.runAside(interactionGuid, work, then);
}

bool CDispatcherHandler::interactionAlive(const QUuid &interactionGuid) const
{
    const CServerInteractionManager *manager = m_dispatcher.serverInteractionManager();
    return manager && manager->containsInteraction(interactionGuid);
}

void CDispatcherHandler::markApplied() const
{
    m_dispatcher.markApplied();
}

void CDispatcherHandler::markAppliedWithin(const QUuid &subdivisionGuid) const
{
    m_dispatcher.markAppliedWithin(subdivisionGuid);
}

void CDispatcherHandler::markAppliedWithinAny(const QList<QUuid> &subdivisionGuids) const
{
    m_dispatcher.markAppliedWithinAny(subdivisionGuids);
}

void CDispatcherHandler::markReceivedAppliedWithin(const QUuid &subdivisionGuid) const
{
    m_dispatcher.markReceivedAppliedWithin(subdivisionGuid);
}

} // namespace OXTServer
