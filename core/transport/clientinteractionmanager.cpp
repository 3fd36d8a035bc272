/*
 * Opens a TCP connection in the manager's thread, then hands the socket and the conversation on it
 * to a second thread and passes messages and reports between the two. An attempt runs from start
 * through startInternal to adoptConnection, or to scheduleRetry, whose timer leads back through
 * slotTryRestart. Received data returns as queued calls, and after handling its size goes back to
 * the conversation. m_state decides which calls take effect: start needs Stopped, a retry needs
 * Starting, and stopInternal does nothing when already Stopped.
 */
#include "clientinteractionmanager.h"

#include <QAbstractEventDispatcher>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include "interaction.h"
#include "model/logger.h"

namespace OXTCore {

namespace {
// Slept before every attempt, the first included, so retries are spaced by m_reconnectTimeout plus
// this. With the default connection timeout of 10000 ms, an attempt at a host that never answers
// holds the thread for about 1000 + 10000 = 11000 ms.
constexpr unsigned long kPauseBeforeConnectMs = 1000;
// What the conversation may have handed to this thread and not yet had
// handled; beyond it the service's packets wait in the network, not in our
// memory.
constexpr qint64 kDeliveryBoundBytes = 8 * 1024 * 1024;
} // namespace

CClientInteractionManager::CClientInteractionManager() = default;

CClientInteractionManager::~CClientInteractionManager()
{
    stopInternal(EDeletion::Immediate);
    if (m_socketThread) {
        // A conversation that ended before (the service closed it) ends in
        // that thread's queue: it goes before the thread does.
        QAbstractEventDispatcher *queue = QAbstractEventDispatcher::instance(m_socketThread);
        // The empty call is a barrier: posted events run in order, so once it returns, a deletion
        // queued earlier by a deferred stop has run. On a thread that is not running the blocking
        // call would never return, hence the check.
        if (queue && m_socketThread->isRunning())
            QMetaObject::invokeMethod(queue, [] {}, Qt::BlockingQueuedConnection);
        m_socketThread->quit();
        m_socketThread->wait();
        delete m_socketThread;
        m_socketThread = nullptr;
    }
}

void CClientInteractionManager::setWaitAnswerTimeout(int ms)
{
    CInteractionManager::setWaitAnswerTimeout(ms);
    // adoptConnection gives the manager's values to each new conversation, so one already running
    // has to be told separately. It lives in the socket thread by then, which is why this is not
    // the slot that adoptConnection calls.
    if (m_interaction)
        m_interaction->setWaitAnswerTimeout(uint(ms));
}

void CClientInteractionManager::setWaitWriteDataTimeout(int ms)
{
    CInteractionManager::setWaitWriteDataTimeout(ms);
    if (m_interaction)
        m_interaction->setWaitWriteDataTimeout(uint(ms));
}

void CClientInteractionManager::setAttemptsOfResendData(quint16 count)
{
    CInteractionManager::setAttemptsOfResendData(count);
    if (m_interaction)
        m_interaction->setAttemptsOfResendData(count);
}

void CClientInteractionManager::start(const QHostAddress &address, quint16 port)
{
    // A start while connecting or connected is ignored, even with another address; the manager has
    // to be stopped first.
    if (m_state != Stopped)
        return;
    CInteractionManager::start(address, port);
    m_state = Starting;
    startInternal();
}

void CClientInteractionManager::stop()
{
    stopInternal(EDeletion::Immediate);
}

void CClientInteractionManager::send(const QByteArray &data, const QUuid &interactionGuid, bool highestPriority)
{
    // With a single conversation there is nobody to choose between, so the GUID is not checked.
    // Data sent while there is no conversation is dropped without a report.
    Q_UNUSED(interactionGuid)
    Q_UNUSED(highestPriority)
    if (m_interaction)
        m_interaction->sendCommand(data, false);
}

void CClientInteractionManager::sendAll(const QByteArray &data, bool highestPriority)
{
    Q_UNUSED(highestPriority)
    send(data, QUuid(), false);
}

QUuid CClientInteractionManager::interactionGuid() const
{
    return m_interaction ? m_interaction->interactionGuid() : QUuid();
}

// Blocks the manager's thread: the pause, then up to connectionTimeout.
void CClientInteractionManager::startInternal()
{
    QThread::msleep(kPauseBeforeConnectMs);
    auto *socket = new QTcpSocket;
    socket->connectToHost(m_address, m_port, QIODevice::ReadWrite);
    if (!socket->waitForConnected(m_connectionTimeout)) {
        const QString error = socket->errorString();
        delete socket;
        scheduleRetry(error);
        return;
    }
    adoptConnection(socket);
}

void CClientInteractionManager::scheduleRetry(const QString &error)
{
    // The timer is set before the failure is announced. If a listener stops the manager in
    // response, the timer still fires, but slotTryRestart finds the state Stopped and returns.
    QTimer::singleShot(m_reconnectTimeout, this, &CClientInteractionManager::slotTryRestart);
    emit signalStartedFailed(m_port, error);
}

void CClientInteractionManager::adoptConnection(QTcpSocket *socket)
{
    m_socket = socket;
    m_interaction = new CInteraction(socket, nullptr);
    // Set while both are still this thread's, so that they hold from the first frame.
    m_interaction->slotSetWaitAnswerTimeout(uint(m_waitAnswerTimeout));
    m_interaction->slotSetWaitWriteDataTimeout(uint(m_waitWriteDataTimeout));
    m_interaction->slotSetAttemptsOfResendData(m_attemptsOfResendData);
    m_interaction->setDeliveryBound(kDeliveryBoundBytes);
    m_interaction->setReceiveLimit(kServiceFrameBytes);
    CLogger::instance()->writeLog(QStringLiteral("CClientInteractionManager::startInternal() _interaction connect"), CLogger::PublicDocuments);
    // Connected before the move, so that no signal from the socket thread is missed. The
    // connection type is settled at each emission, so signals emitted over there are queued into
    // this thread.
    connectInteraction();
    if (!m_socketThread) {
        m_socketThread = new QThread;
        m_socketThread->setObjectName(QStringLiteral("ClientSocket"));
    }
    if (!m_socketThread->isRunning())
        m_socketThread->start();
    // An object can be moved only from the thread it lives in and only without a parent, so both
    // were created parentless and are pushed from here. After this the socket belongs to the
    // socket thread's event loop.
    socket->moveToThread(m_socketThread);
    m_interaction->moveToThread(m_socketThread);
    m_state = Started;
    emit signalStarted(m_port);
    emit signalInteractionAdded(m_interaction->interactionGuid());
}

void CClientInteractionManager::connectInteraction()
{
    connect(m_interaction, &CInteraction::signalInteractionStoped, this,
            &CClientInteractionManager::slotRemoveInteraction);
    connect(m_interaction, &CInteraction::signalInteractionError, this,
            &CClientInteractionManager::slotInteractionError);
    // Queued into this thread; what a conversation that went meanwhile
    // reported is dropped.
    const QUuid guid = m_interaction->interactionGuid();
    connect(m_interaction, &CInteraction::signalCommandReceived, this,
            [this, guid](const QUuid &, const QByteArray &data) { relayCommand(guid, data); });
    connect(m_interaction, &CInteraction::signalLostConnection, this,
            &CClientInteractionManager::slotInteractionLostConnection);
    connect(m_interaction, &CInteraction::signalInteractionWasStuckInClosingState, this,
            &CClientInteractionManager::slotInteractionWasStuckInClosingState);
    connect(m_interaction, &CInteraction::signalRestoreConnection, this,
            &CClientInteractionManager::slotInteractionRestoreConnection);
    connect(m_interaction, &CInteraction::signalSendQueueDrained, this, [this, guid] {
        if (isLive(guid))
            emit signalInteractionSendQueueDrained(guid);
    });
}

void CClientInteractionManager::relayCommand(const QUuid &interactionGuid, const QByteArray &data)
{
    // Gives the size back only after the listeners have run, which is what makes the delivery
    // bound work. With messages of 5 MiB and 3 MiB waiting, 8 MiB are outstanding; handling the
    // first leaves 3 MiB.
    if (!isLive(interactionGuid))
        return;
    emit signalInteractionCommandReceived(interactionGuid, data);
    // Looked up again: handling the message may have ended the conversation.
    if (isLive(interactionGuid))
        m_interaction->commandHandled(data.size());
}

void CClientInteractionManager::slotTryRestart()
{
    if (m_state != Starting)
        return;
    ++m_restartCount;
    emit signalRestarting(m_restartCount);
    startInternal();
}

void CClientInteractionManager::stopInternal(EDeletion deletion)
{
    if (m_state == Stopped)
        return;
    if (m_interaction) {
        CLogger::instance()->writeLog(
            QStringLiteral("CClientInteractionManager::stopInternal() _interaction disconnect"), CLogger::PublicDocuments);
        // Calls queued before the disconnect are still delivered; relayCommand drops those because
        // their GUID is no longer the live one.
        disconnect(m_interaction, nullptr, this, nullptr);
        const QUuid guid = m_interaction->interactionGuid();
        CInteraction *interaction = m_interaction;
        QTcpSocket *socket = m_socket;
        // Cleared before the signals below, so that a listener already sees no conversation and a
        // send from it does nothing. The lambda therefore works on its own copies of the pointers.
        m_interaction = nullptr;
        m_socket = nullptr;
        // Both end in the socket thread, after whatever it is doing now; a
        // stop waits for that, so that the service sees the socket close.
        const auto end = [socket, interaction] {
            socket->disconnectFromHost();
            delete socket;
            delete interaction;
        };
        // Without a running thread nothing would carry out a queued call, so the objects are ended
        // here directly. The blocking variant must not be used from the socket thread itself,
        // which would wait for itself.
        if (!m_socketThread || !m_socketThread->isRunning())
            end();
        else
            QMetaObject::invokeMethod(interaction, end,
                                      deletion == EDeletion::Deferred ? Qt::QueuedConnection
                                                                      : Qt::BlockingQueuedConnection);
        emit signalInteractionRemoved(guid);
    }
    // Set before signalStopped, so that a listener may call start again straight from that signal.
    m_state = Stopped;
    emit signalStopped();
}

void CClientInteractionManager::slotRemoveInteraction()
{
    // A conversation stopped and replaced meanwhile may still report its end.
    if (sender() && !fromLiveInteraction())
        return;
    // Deferred, so this thread does not wait for the socket thread. The manager ends up Stopped
    // and stays so until the next start.
    stopInternal(EDeletion::Deferred);
}

bool CClientInteractionManager::isLive(const QUuid &interactionGuid) const
{
    // Compares GUIDs rather than pointers, since a new conversation may be allocated at the
    // address of a deleted one.
    return m_interaction && m_interaction->interactionGuid() == interactionGuid;
}

// The reports below come queued from the socket thread.
bool CClientInteractionManager::fromLiveInteraction() const
{
    // sender() is set only while a signal is being delivered, so the report slots emit nothing
    // when called directly.
    return m_interaction && sender() == m_interaction;
}

void CClientInteractionManager::slotInteractionError(const QString &error)
{
    if (fromLiveInteraction())
        emit signalInteractionError(m_interaction->interactionGuid(), error);
}

void CClientInteractionManager::slotInteractionLostConnection()
{
    // Only reported: the state and the conversation stay as they are, so a restored connection can
    // still be announced for the same GUID.
    if (fromLiveInteraction())
        emit signalInteractionLostConnection(m_interaction->interactionGuid());
}

void CClientInteractionManager::slotInteractionWasStuckInClosingState()
{
    if (fromLiveInteraction())
        emit signalInteractionStuckConnection(m_interaction->interactionGuid());
}

void CClientInteractionManager::slotInteractionRestoreConnection()
{
    if (fromLiveInteraction())
        emit signalInteractionRestoreConnection(m_interaction->interactionGuid());
}

} // namespace OXTCore
