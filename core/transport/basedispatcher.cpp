/*
 * Sits between the application and the interaction manager, which it owns. Outgoing requests are
 * emitted as signals to the dispatcher's own slots, so a call from another thread is queued to the
 * dispatcher's thread before it reaches the manager. Incoming commands are decoded, checked for
 * access, processed and, where the outcome and route allow it, forwarded. Manager events are
 * passed on as the dispatcher's own signals. Derived behaviour hangs on processMessage, whose
 * outcome decides whether a message is forwarded.
 */
#include "basedispatcher.h"

#include <QScopedPointer>
#include <QtGlobal>

#include <limits>

#include "interactionmanager.h"
#include "model/changeinfo.h"
#include "model/interactionaccountregistry.h"
#include "model/jsongraph.h"
#include "model/logger.h"
#include "model/message.h"
#include "platform/allocator.h"

namespace OXTCore {

namespace {

// Messages at least this long give the heap back after they are handled.
constexpr int kOutsizedCommandBytes = 16 * 1024 * 1024;
// These two operation codes are settled by the dispatcher itself, without asking the account
// registry.
constexpr qint32 kOperationDropped = 0;
constexpr qint32 kOperationAlwaysAllowed = 1;

// The timeouts arrive unsigned but are handed on as int. A request of 3000000000 ms becomes
// 2147483647 instead of turning negative in the conversion.
int clampedMs(uint timeout)
{
    return timeout > uint(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(timeout);
}

} // namespace

CBaseDispatcher::CBaseDispatcher(CInteractionManager *interactionManager)
    : QObject(nullptr)
    , m_interactionManager(interactionManager)
{
    // Qt can queue a signal across threads only if its argument types are registered, and
    // signalStart carries a QHostAddress.
    qRegisterMetaType<QHostAddress>("QHostAddress");
    connectOwnRequests();
    // Without a manager the dispatcher still accepts requests, but each slot then finds a null
    // pointer and does nothing.
    if (m_interactionManager)
        connectManager();
}

CBaseDispatcher::~CBaseDispatcher()
{
    delete m_interactionManager;
    m_interactionManager = nullptr;
}

void CBaseDispatcher::connectOwnRequests()
{
    // These connections use Qt's automatic type: a request made in the dispatcher's own thread
    // runs at once, one from another thread waits for the dispatcher's event loop.
    connect(this, &CBaseDispatcher::signalStart, this, &CBaseDispatcher::slotStart);
    connect(this, &CBaseDispatcher::signalStop, this, &CBaseDispatcher::slotStop);
    connect(this, &CBaseDispatcher::signalSend, this, &CBaseDispatcher::slotSend);
    connect(this, &CBaseDispatcher::signalSendAll, this, &CBaseDispatcher::slotSendAll);
    connect(this, &CBaseDispatcher::signalSetReconnectTimeout, this, &CBaseDispatcher::slotSetReconnectTimeout);
    connect(this, &CBaseDispatcher::signalSetWaitAnswerTimeout, this, &CBaseDispatcher::slotSetWaitAnswerTimeout);
    connect(this, &CBaseDispatcher::signalSetWaitWriteDataTimeout, this,
            &CBaseDispatcher::slotSetWaitWriteDataTimeout);
    connect(this, &CBaseDispatcher::signalSetAttemptOfResendData, this,
            &CBaseDispatcher::slotSetAttemptOfResendData);
}

void CBaseDispatcher::connectManager()
{
    CInteractionManager *manager = m_interactionManager;
    // Direct: the message is handled inside the conversation's read loop.
    connect(manager, &CInteractionManager::signalInteractionCommandReceived, this,
            &CBaseDispatcher::slotReceivedCommand, Qt::DirectConnection);
    connect(manager, &CInteractionManager::signalStarted, this, &CBaseDispatcher::signalStarted);
    connect(manager, &CInteractionManager::signalStartedFailed, this, &CBaseDispatcher::signalStartedFailed);
    connect(manager, &CInteractionManager::signalRestarting, this, &CBaseDispatcher::signalRestarting);
    connect(manager, &CInteractionManager::signalStopped, this, &CBaseDispatcher::slotStopped);
    connect(manager, &CInteractionManager::signalInteractionAdded, this, &CBaseDispatcher::signalInteractionAdded);
    // Qt runs the slots of one signal in the order they were connected, so this line has to stay
    // above the slotFreeRelatedObjects connection at the end.
    connect(manager, &CInteractionManager::signalInteractionRemoved, this, &CBaseDispatcher::slotInteractionRemoved);
    connect(manager, &CInteractionManager::signalInteractionError, this, &CBaseDispatcher::signalInteractionError);
    connect(manager, &CInteractionManager::signalInteractionLostConnection, this,
            &CBaseDispatcher::signalInteractionLostConnection);
    connect(manager, &CInteractionManager::signalInteractionStuckConnection, this,
            &CBaseDispatcher::signalInteractionStuckConnection);
    connect(manager, &CInteractionManager::signalInteractionRestoreConnection, this,
            &CBaseDispatcher::signalInteractionRestoreConnection);
    connect(manager, &CInteractionManager::signalInteractionSendQueueDrained, this,
            &CBaseDispatcher::slotInteractionSendQueueDrained);
    // After the announcement above: the conversation is reported gone first.
    connect(manager, &CInteractionManager::signalInteractionRemoved, this, &CBaseDispatcher::slotFreeRelatedObjects);
}

// ------------------------------------------------------------ requests

void CBaseDispatcher::start(const QHostAddress &address, ushort port)
{
    emit signalStart(address, port);
}

void CBaseDispatcher::stop()
{
    emit signalStop();
}

void CBaseDispatcher::sendMessage(const COXTMessage *message, const QUuid &interactionGuid, bool highestPriority)
{
    if (!message)
        return;
    // The message is turned into JSON in the caller's thread, before the signal goes out. The
    // queued request holds only bytes, so the caller may change or delete the message as soon as
    // this returns.
    emit signalSend(objectToJson(message), interactionGuid, highestPriority);
}

void CBaseDispatcher::sendMessageToAll(const COXTMessage *message, bool highestPriority)
{
    if (!message)
        return;
    emit signalSendAll(objectToJson(message), highestPriority);
}

void CBaseDispatcher::slotStart(const QHostAddress &address, ushort port)
{
    if (m_interactionManager)
        m_interactionManager->start(address, port);
}

void CBaseDispatcher::slotStop()
{
    if (m_interactionManager)
        m_interactionManager->stop();
}

bool CBaseDispatcher::managerStarted() const
{
    // Any other state counts as not started, including while the manager is restarting.
    return m_interactionManager && m_interactionManager->state() == CInteractionManager::Started;
}

void CBaseDispatcher::slotSend(const QByteArray &data, const QUuid &interactionGuid, bool highestPriority)
{
    // The state is tested when the slot runs, not when sendMessage was called. Data that arrives
    // here while the manager is not started is dropped and not kept for later.
    if (managerStarted())
        m_interactionManager->send(data, interactionGuid, highestPriority);
}

void CBaseDispatcher::slotSendAll(const QByteArray &data, bool highestPriority)
{
    if (managerStarted())
        m_interactionManager->sendAll(data, highestPriority);
}

void CBaseDispatcher::slotSetReconnectTimeout(uint timeout)
{
    // Unlike sending, the settings need only a manager, not a started one, so they can be made
    // before start.
    if (m_interactionManager)
        m_interactionManager->setReconnectTimeout(clampedMs(timeout));
}

void CBaseDispatcher::slotSetWaitAnswerTimeout(uint timeout)
{
    if (m_interactionManager)
        m_interactionManager->setWaitAnswerTimeout(clampedMs(timeout));
}

void CBaseDispatcher::slotSetWaitWriteDataTimeout(uint timeout)
{
    if (m_interactionManager)
        m_interactionManager->setWaitWriteDataTimeout(clampedMs(timeout));
}

void CBaseDispatcher::slotSetAttemptOfResendData(ushort attempts)
{
    // A ushort ends at 65535, so this value needs no clamping.
    if (m_interactionManager)
        m_interactionManager->setAttemptsOfResendData(attempts);
}

void CBaseDispatcher::slotStopped()
{
    emit signalStopped();
}

void CBaseDispatcher::slotFreeRelatedObjects(const QUuid &interactionGuid)
{
    // This class keeps nothing per conversation, so there is nothing to free at this level.
    Q_UNUSED(interactionGuid)
}

void CBaseDispatcher::slotInteractionSendQueueDrained(const QUuid &interactionGuid)
{
    Q_UNUSED(interactionGuid)
}

void CBaseDispatcher::slotInteractionRemoved(const QUuid &interactionGuid)
{
    emit signalInteractionRemoved(interactionGuid);
}

// ------------------------------------------------------------ receiving

// The parse of a large message leaves its memory spread over the heap, where
// the allocator keeps it; it is given back once the message is gone, so that
// one outsized frame does not hold its size for the rest of the session.
void CBaseDispatcher::slotReceivedCommand(const QUuid &interactionGuid, const QByteArray &command)
{
    dispatchReceived(interactionGuid, command);
    // The message object lives only inside dispatchReceived, so it is already destroyed here,
    // whichever way that method returned. The limit is inclusive: a command of exactly 16777216
    // bytes triggers the release, one byte less does not.
    if (command.size() >= kOutsizedCommandBytes)
        OXTPlatform::releaseFreeMemory();
}

void CBaseDispatcher::dispatchReceived(const QUuid &interactionGuid, const QByteArray &command)
{
    SJsonReadReport report;
    // The scoped pointer frees the message on each of the early returns below.
    QScopedPointer<COXTMessage> message(COXTMessage::decode(command, nullptr, &report));
    // Unresolved references are logged but do not stop the message; it goes on without them.
    if (message && report.droppedReferences > 0)
        CLogger::instance()->writeLog(QStringLiteral("CBaseDispatcher::slotReceivedCommand() message %1: %2 "
                                                     "references that resolve to no object left out")
                                          .arg(message->code())
                                          .arg(report.droppedReferences),
                                      CLogger::PublicDocuments);
    // A message that does not decode ends here, as does operation 0, so neither reaches the access
    // check.
    if (!message || message->operation() == kOperationDropped)
        return;
    // Access must be settled before processMessage, which may act on the message and change it.
    if (!hasAccess(interactionGuid, message.data()))
        return;
    const SHandlerOutcome outcome = processMessage(interactionGuid, message.data());
    // The raw command goes along because the message object may no longer match what arrived.
    forwardProcessed(interactionGuid, message.data(), command, outcome);
}

bool CBaseDispatcher::hasAccess(const QUuid &interactionGuid, const COXTMessage *message) const
{
    const qint32 operation = message->operation();
    // Operation 1 passes without a registry lookup; any other operation is judged for this
    // particular conversation.
    if (operation == kOperationAlwaysAllowed)
        return true;
    return CInteractionAccountRegistry::instance()->hasAccess(interactionGuid, operation);
}

void CBaseDispatcher::forwardProcessed(const QUuid &interactionGuid, const COXTMessage *message,
                                       const QByteArray &command, const SHandlerOutcome &outcome)
{
    // A message whose outcome is not applied is not passed on, whatever its route. The route is
    // read from the processed message, while the forwarded content comes from the received bytes.
    if (outcome.isApplied())
        forwardReceived(interactionGuid, command, message->routing());
}

// The copy is the message as it arrived, whatever processing changed, with
// the bare code, so that a receiving dispatcher never forwards it again.
void CBaseDispatcher::forwardReceived(const QUuid &interactionGuid, const QByteArray &command, qint32 route)
{
    // Testing the route first spares messages that stay here a second decoding.
    if (route != RouteToSender && route != RouteToAllClients)
        return;
    QScopedPointer<COXTMessage> copy(COXTMessage::decode(command));
    if (!copy)
        return;
    copy->setMessageType(copy->code());
    // Both calls serialise the copy before they return, so it can be freed at the end of this
    // method. The send to all takes no conversation GUID, so the sender is not singled out there.
    if (route == RouteToSender)
        sendMessage(copy.data(), interactionGuid, false);
    else
        sendMessageToAll(copy.data(), false);
}

// The base version does no work but reports the message as applied, so a message with a forwarding
// route is still passed on. An override stops that by returning an outcome that is not applied.
SHandlerOutcome CBaseDispatcher::processMessage(const QUuid &interactionGuid, COXTMessage *message)
{
    Q_UNUSED(interactionGuid)
    Q_UNUSED(message)
    return SHandlerOutcome::applied();
}

void CBaseDispatcher::applyChangeInfos(const QUuid &interactionGuid, const COXTMessage *message,
                                       QList<QVariant> &oldValues)
{
    Q_UNUSED(interactionGuid)
    if (!message || message->parameterCount() > 0)
        return;
    // One value is appended per object, in the order of objects(), behind whatever the list
    // already holds. Starting from an empty list, entry 0 belongs to the first object. A message
    // with parameters returned above and leaves the list as it was.
    for (COXTObject *object : message->objects())
        oldValues.append(applyChangeInfo(objectCast<COXTChangeInfo>(object)));
}

} // namespace OXTCore
