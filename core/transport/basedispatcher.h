#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QUuid>
#include <QVariant>

#include "handleroutcome.h"

namespace OXTCore {

class CInteractionManager;
class COXTMessage;

// The message layer between an interaction manager and the application:
// received payloads become messages, are checked against the sender's right,
// handed to the subclass and forwarded when their routing asks for it.
// Requests from other threads (start, stop, send, settings) are signals
// carried out in the dispatcher's own thread.
class CBaseDispatcher : public QObject
{
    Q_OBJECT

public:
    // Takes the manager over; both must live in the same thread.
    explicit CBaseDispatcher(CInteractionManager *interactionManager);
    ~CBaseDispatcher() override;

    virtual void start(const QHostAddress &address, ushort port);
    virtual void stop();
    // Serialises at once, in the caller's thread; the caller keeps the message.
    virtual void sendMessage(const COXTMessage *message, const QUuid &interactionGuid = QUuid(),
                             bool highestPriority = false);
    virtual void sendMessageToAll(const COXTMessage *message, bool highestPriority = false);

    CInteractionManager *interactionManager() const { return m_interactionManager; }

signals:
    void signalStart(const QHostAddress &address, ushort port);
    void signalStop();
    void signalSend(const QByteArray &data, const QUuid &interactionGuid, bool highestPriority);
    void signalSendAll(const QByteArray &data, bool highestPriority);
    void signalSetReconnectTimeout(uint timeout);
    void signalSetWaitAnswerTimeout(uint timeout);
    void signalSetWaitWriteDataTimeout(uint timeout);
    void signalSetAttemptOfResendData(ushort attempts);
    void signalStarted(int port);
    void signalStartedFailed(int port, const QString &error);
    void signalRestarting(int retryNumber);
    void signalStopped();
    void signalInteractionAdded(const QUuid &interactionGuid);
    void signalInteractionRemoved(const QUuid &interactionGuid);
    void signalInteractionError(const QUuid &interactionGuid, const QString &error);
    void signalInteractionLostConnection(const QUuid &interactionGuid);
    void signalInteractionStuckConnection(const QUuid &interactionGuid);
    void signalInteractionRestoreConnection(const QUuid &interactionGuid);

public slots:
    void slotStart(const QHostAddress &address, ushort port);
    virtual void slotStop();
    void slotSend(const QByteArray &data, const QUuid &interactionGuid = QUuid(), bool highestPriority = false);
    void slotSendAll(const QByteArray &data, bool highestPriority = false);
    void slotSetReconnectTimeout(uint timeout);
    void slotSetWaitAnswerTimeout(uint timeout);
    void slotSetWaitWriteDataTimeout(uint timeout);
    void slotSetAttemptOfResendData(ushort attempts);
    void slotReceivedCommand(const QUuid &interactionGuid, const QByteArray &command);
    virtual void slotStopped();
    // Subclasses release what belonged to a conversation that went away.
    virtual void slotFreeRelatedObjects(const QUuid &interactionGuid);
    virtual void slotInteractionRemoved(const QUuid &interactionGuid);
    // The conversation has acknowledged everything it was sent; paced
    // transfers queue their next piece here. The base does nothing.
    virtual void slotInteractionSendQueueDrained(const QUuid &interactionGuid);

protected:
    // Handles a permitted message by its code and returns what it did, which
    // the forwarding that follows goes by; the base does nothing and lets the
    // message go on as routed. The message is deleted afterwards: keep
    // carried objects with takeObject.
    virtual SHandlerOutcome processMessage(const QUuid &interactionGuid, COXTMessage *message);
    // Applies the change records of a message without parameters, appending
    // one old value per carried object (invalid where nothing was applied).
    // The caller holds the lock that guards the objects.
    virtual void applyChangeInfos(const QUuid &interactionGuid, const COXTMessage *message,
                                  QList<QVariant> &oldValues);

    // Whether the sender may have the message processed. The base: Operation 1
    // always, any other Operation when the conversation's account holds it.
    virtual bool hasAccess(const QUuid &interactionGuid, const COXTMessage *message) const;
    // Sends the processed message on as its outcome asks. The base knows no
    // subdivisions: an applied message goes as it arrived, with its bare code,
    // to its sender or to every client, as its routing bits (read after the
    // processing) ask.
    virtual void forwardProcessed(const QUuid &interactionGuid, const COXTMessage *message,
                                  const QByteArray &command, const SHandlerOutcome &outcome);

private:
    void forwardReceived(const QUuid &interactionGuid, const QByteArray &command, qint32 route);
    void connectOwnRequests();
    void connectManager();
    void dispatchReceived(const QUuid &interactionGuid, const QByteArray &command);
    bool managerStarted() const;

    CInteractionManager *m_interactionManager = nullptr;
};

} // namespace OXTCore
