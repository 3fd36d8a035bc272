#include "serverinteractionmanager.h"

#include <QTimer>

#include "transport/interaction.h"

namespace OXTServer {

using OXTCore::CInteraction;

namespace {
constexpr int kMaxPendingConnections = 100;
// What one client may have handed to the dispatcher and not yet had handled;
// beyond it the client's packets wait in the network, not in our memory.
constexpr qint64 kDeliveryBoundBytes = 8 * 1024 * 1024;
// Paced transfers to a client (media fetches) hear of its queue while this
// many packets still wait, so that their next window is queued and framed
// before the last packet of this one goes.
constexpr int kRefillMarkPackets = 8;
}

// ------------------------------------------------------------ socket and server

CInteractionTcpSocket::CInteractionTcpSocket(QObject *parent)
    : QTcpSocket(parent)
    , m_interaction(new CInteraction(this, this))
{
    m_interaction->setDeliveryBound(kDeliveryBoundBytes);
    m_interaction->setRefillMark(kRefillMarkPackets);
}

CInteractionTcpSocket::~CInteractionTcpSocket()
{
    delete m_interaction;
    m_interaction = nullptr;
}

CInteractionMultiThreadTcpServer::CInteractionMultiThreadTcpServer(QObject *parent)
    : OXTCore::CMultiThreadTcpServer(QThread::HighestPriority, parent)
{
}

QTcpSocket *CInteractionMultiThreadTcpServer::createSocket()
{
    auto *socket = new CInteractionTcpSocket;
    if (auto *manager = qobject_cast<CServerInteractionManager *>(parent()))
        manager->connectInteraction(socket->interaction());
    return socket;
}

// ------------------------------------------------------------ manager

CServerInteractionManager::CServerInteractionManager(QObject *parent)
    : OXTCore::CInteractionManager(parent)
    , m_server(new CInteractionMultiThreadTcpServer(this))
{
    m_server->setMaxPendingConnections(kMaxPendingConnections);
    connect(m_server, &CInteractionMultiThreadTcpServer::newConnection, this,
            &CServerInteractionManager::slotAddInteraction);
}

CServerInteractionManager::~CServerInteractionManager()
{
    stop();
    delete m_server;
    m_server = nullptr;
}

void CServerInteractionManager::setWaitAnswerTimeout(int ms)
{
    m_waitAnswerTimeout = ms;
    const auto interactions = m_interactions;
    for (CInteraction *interaction : interactions)
        interaction->setWaitAnswerTimeout(uint(ms));
}

void CServerInteractionManager::setWaitWriteDataTimeout(int ms)
{
    m_waitWriteDataTimeout = ms;
    const auto interactions = m_interactions;
    for (CInteraction *interaction : interactions)
        interaction->setWaitWriteDataTimeout(uint(ms));
}

void CServerInteractionManager::setAttemptsOfResendData(quint16 count)
{
    m_attemptsOfResendData = count;
    const auto interactions = m_interactions;
    for (CInteraction *interaction : interactions)
        interaction->setAttemptsOfResendData(count);
}

void CServerInteractionManager::setCountForOneThread(quint8 count)
{
    m_server->setCountForOneThread(count);
}

void CServerInteractionManager::start(const QHostAddress &address, quint16 port)
{
    if (m_state != Stopped)
        return;
    m_address = address;
    m_port = port;
    m_restartCount = 0;
    m_state = Starting;
    tryListen();
}

void CServerInteractionManager::tryListen()
{
    if (m_server->listen(m_address, m_port)) {
        m_state = Started;
        emit signalStarted(m_server->serverPort());
        return;
    }
    QTimer::singleShot(m_reconnectTimeout, this, SLOT(slotTryRestart()));
    emit signalStartedFailed(m_port, m_server->errorString());
}

void CServerInteractionManager::slotTryRestart()
{
    if (m_state != Starting)
        return;
    ++m_restartCount;
    emit signalRestarting(m_restartCount);
    tryListen();
}

void CServerInteractionManager::stop()
{
    if (m_state == Stopped)
        return;
    const auto interactions = m_interactions;
    for (auto it = interactions.cbegin(); it != interactions.cend(); ++it) {
        disconnectInteraction(it.value());
        emit signalInteractionRemoved(it.key());
    }
    m_interactions.clear();
    m_peerAddresses.clear();
    m_heldCommands.clear();
    m_server->stop();
    m_state = Stopped;
    emit signalStopped();
}

void CServerInteractionManager::send(const QByteArray &data, const QUuid &interactionGuid, bool highestPriority)
{
    if (m_state != Started)
        return;
    if (interactionGuid.isNull()) {
        sendAll(data, false);
        return;
    }
    CInteraction *interaction = m_interactions.value(interactionGuid, nullptr);
    if (interaction && !data.isEmpty())
        interaction->sendCommand(data, highestPriority);
}

void CServerInteractionManager::sendAll(const QByteArray &data, bool highestPriority)
{
    if (m_state != Started || data.isEmpty())
        return;
    const auto interactions = m_interactions;
    for (CInteraction *interaction : interactions) {
        if (interaction->isAuthorized())
            interaction->sendCommand(data, highestPriority);
    }
}

void CServerInteractionManager::setLoggedIn(const QUuid &interactionGuid, bool loggedIn)
{
    if (CInteraction *interaction = m_interactions.value(interactionGuid, nullptr))
        interaction->setAuthorized(loggedIn);
}

bool CServerInteractionManager::isLoggedIn(const QUuid &interactionGuid) const
{
    CInteraction *interaction = m_interactions.value(interactionGuid, nullptr);
    return interaction && interaction->isAuthorized();
}

QString CServerInteractionManager::peerAddress(const QUuid &interactionGuid) const
{
    return m_peerAddresses.value(interactionGuid);
}

int CServerInteractionManager::outstandingPacketCount(const QUuid &interactionGuid) const
{
    const CInteraction *interaction = m_interactions.value(interactionGuid, nullptr);
    return interaction ? interaction->outstandingPacketCount() : 0;
}

void CServerInteractionManager::slotAddInteraction()
{
    auto *socket = qobject_cast<CInteractionTcpSocket *>(m_server->nextPendingConnection());
    if (!socket || !socket->interaction())
        return;
    CInteraction *interaction = socket->interaction();
    interaction->setWaitAnswerTimeout(uint(m_waitAnswerTimeout));
    interaction->setWaitWriteDataTimeout(uint(m_waitWriteDataTimeout));
    interaction->setAttemptsOfResendData(m_attemptsOfResendData);
    const QUuid guid = interaction->interactionGuid();
    m_interactions.insert(guid, interaction);
    // Read once here: the socket's peer is fixed from the moment it was accepted.
    m_peerAddresses.insert(guid, socket->peerAddress().toString());
    emit signalInteractionAdded(guid);
}

void CServerInteractionManager::connectInteraction(CInteraction *interaction)
{
    connect(interaction, &CInteraction::signalInteractionStoped, this,
            &CServerInteractionManager::slotRemoveInteraction);
    connect(interaction, &CInteraction::signalInteractionError, this,
            &CServerInteractionManager::slotInteractionError);
    // Queued into the dispatcher's thread, so that every handler runs there;
    // a frame always follows the announcement of its socket in that queue.
    connect(interaction, &CInteraction::signalCommandReceived, this,
            &CServerInteractionManager::slotCommandReceived, Qt::QueuedConnection);
    connect(interaction, &CInteraction::signalLostConnection, this,
            &CServerInteractionManager::slotInteractionLostConnection);
    connect(interaction, &CInteraction::signalRestoreConnection, this,
            &CServerInteractionManager::slotInteractionRestoreConnection);
    const QUuid guid = interaction->interactionGuid();
    connect(interaction, &CInteraction::signalSendQueueDrained, this, [this, guid] {
        if (m_interactions.contains(guid))
            emit signalInteractionSendQueueDrained(guid);
    });
}

void CServerInteractionManager::disconnectInteraction(CInteraction *interaction)
{
    disconnect(interaction, nullptr, this, nullptr);
}

void CServerInteractionManager::slotCommandReceived(const QUuid &interactionGuid, const QByteArray &data)
{
    if (!m_interactions.contains(interactionGuid))
        return;
    const auto held = m_heldCommands.find(interactionGuid);
    if (held != m_heldCommands.end()) {
        held->frames.enqueue(data);
        return;
    }
    handOverCommand(interactionGuid, data);
}

void CServerInteractionManager::handOverCommand(const QUuid &interactionGuid, const QByteArray &data)
{
    emit signalInteractionCommandReceived(interactionGuid, data);
    // Looked up again: handling the message may have ended the conversation.
    if (CInteraction *interaction = m_interactions.value(interactionGuid, nullptr))
        interaction->commandHandled(data.size());
}

void CServerInteractionManager::holdCommands(const QUuid &interactionGuid)
{
    if (m_interactions.contains(interactionGuid))
        m_heldCommands[interactionGuid].held = true;
}

void CServerInteractionManager::releaseCommands(const QUuid &interactionGuid)
{
    const auto held = m_heldCommands.find(interactionGuid);
    if (held == m_heldCommands.end() || !held->held)
        return;
    held->held = false;
    handOverHeldCommandLater(interactionGuid);
}

void CServerInteractionManager::handOverHeldCommandLater(const QUuid &interactionGuid)
{
    QMetaObject::invokeMethod(
        this, [this, interactionGuid] { handOverHeldCommand(interactionGuid); }, Qt::QueuedConnection);
}

// One frame per turn, so that a client with many frames waiting does not
// keep the others' frames waiting behind all of them.
void CServerInteractionManager::handOverHeldCommand(const QUuid &interactionGuid)
{
    auto held = m_heldCommands.find(interactionGuid);
    if (held == m_heldCommands.end() || held->held)
        return;
    if (held->frames.isEmpty()) {
        m_heldCommands.erase(held);
        return;
    }
    const QByteArray data = held->frames.dequeue();
    handOverCommand(interactionGuid, data);
    held = m_heldCommands.find(interactionGuid);
    if (held != m_heldCommands.end() && !held->held)
        handOverHeldCommandLater(interactionGuid);
}

QUuid CServerInteractionManager::senderGuid() const
{
    auto *interaction = qobject_cast<CInteraction *>(sender());
    if (!interaction)
        return QUuid();
    for (auto it = m_interactions.cbegin(); it != m_interactions.cend(); ++it) {
        if (it.value() == interaction)
            return it.key();
    }
    return QUuid();
}

void CServerInteractionManager::slotRemoveInteraction()
{
    auto *interaction = qobject_cast<CInteraction *>(sender());
    const QUuid guid = senderGuid();
    if (!interaction || guid.isNull())
        return;
    disconnectInteraction(interaction);
    m_interactions.remove(guid);
    m_peerAddresses.remove(guid);
    m_heldCommands.remove(guid);
    m_server->removeSocket(qobject_cast<QTcpSocket *>(interaction->parent()));
    emit signalInteractionRemoved(guid);
}

void CServerInteractionManager::slotInteractionError(const QString &text)
{
    const QUuid guid = senderGuid();
    if (!guid.isNull())
        emit signalInteractionError(guid, text);
}

void CServerInteractionManager::slotInteractionLostConnection()
{
    const QUuid guid = senderGuid();
    if (!guid.isNull())
        emit signalInteractionLostConnection(guid);
}

void CServerInteractionManager::slotInteractionRestoreConnection()
{
    const QUuid guid = senderGuid();
    if (!guid.isNull())
        emit signalInteractionRestoreConnection(guid);
}

} // namespace OXTServer
