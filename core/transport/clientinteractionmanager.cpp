#include "clientinteractionmanager.h"

#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include "interaction.h"
#include "model/logger.h"

namespace OXTCore {

namespace {
constexpr unsigned long kPauseBeforeConnectMs = 1000;
}

CClientInteractionManager::CClientInteractionManager() = default;

CClientInteractionManager::~CClientInteractionManager()
{
    stopInternal(EDeletion::Immediate);
}

void CClientInteractionManager::setWaitAnswerTimeout(int ms)
{
    CInteractionManager::setWaitAnswerTimeout(ms);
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
    QTimer::singleShot(m_reconnectTimeout, this, SLOT(slotTryRestart()));
    emit signalStartedFailed(m_port, error);
}

void CClientInteractionManager::adoptConnection(QTcpSocket *socket)
{
    m_socket = socket;
    m_interaction = new CInteraction(socket, nullptr);
    m_interaction->setWaitAnswerTimeout(uint(m_waitAnswerTimeout));
    m_interaction->setWaitWriteDataTimeout(uint(m_waitWriteDataTimeout));
    m_interaction->setAttemptsOfResendData(m_attemptsOfResendData);
    CLogger::instance()->writeLog(QStringLiteral("CClientInteractionManager::startInternal() _interaction connect"), CLogger::PublicDocuments);
    connectInteraction();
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
    connect(m_interaction, &CInteraction::signalCommandReceived, this,
            &CInteractionManager::signalInteractionCommandReceived);
    connect(m_interaction, &CInteraction::signalLostConnection, this,
            &CClientInteractionManager::slotInteractionLostConnection);
    connect(m_interaction, &CInteraction::signalInteractionWasStuckInClosingState, this,
            &CClientInteractionManager::slotInteractionWasStuckInClosingState);
    connect(m_interaction, &CInteraction::signalRestoreConnection, this,
            &CClientInteractionManager::slotInteractionRestoreConnection);
    connect(m_interaction, &CInteraction::signalSendQueueDrained, this, [this] {
        if (fromLiveInteraction())
            emit signalInteractionSendQueueDrained(m_interaction->interactionGuid());
    });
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
        disconnect(m_interaction, nullptr, this, nullptr);
        const QUuid guid = m_interaction->interactionGuid();
        CInteraction *interaction = m_interaction;
        QTcpSocket *socket = m_socket;
        m_interaction = nullptr;
        m_socket = nullptr;
        if (deletion == EDeletion::Deferred) {
            socket->deleteLater();
            interaction->deleteLater();
        } else {
            socket->disconnectFromHost();
            delete socket;
            delete interaction;
        }
        emit signalInteractionRemoved(guid);
    }
    m_state = Stopped;
    emit signalStopped();
}

void CClientInteractionManager::slotRemoveInteraction()
{
    stopInternal(EDeletion::Deferred);
}

bool CClientInteractionManager::fromLiveInteraction() const
{
    return m_interaction && sender() == m_interaction;
}

void CClientInteractionManager::slotInteractionError(const QString &error)
{
    if (fromLiveInteraction())
        emit signalInteractionError(m_interaction->interactionGuid(), error);
}

void CClientInteractionManager::slotInteractionLostConnection()
{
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
