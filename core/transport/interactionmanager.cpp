/*
 * Default behaviour of an endpoint's transport: the setters and start only store values, while
 * stop and both sends do nothing and no signal is emitted. A subclass overrides these virtuals to
 * carry data.
 */
#include "interactionmanager.h"

namespace OXTCore {

CInteractionManager::CInteractionManager(QObject *parent)
    : QObject(parent)
{
}

CInteractionManager::~CInteractionManager() = default;

void CInteractionManager::setWaitAnswerTimeout(int ms)
{
    m_waitAnswerTimeout = ms;
}

void CInteractionManager::setWaitWriteDataTimeout(int ms)
{
    m_waitWriteDataTimeout = ms;
}

void CInteractionManager::setAttemptsOfResendData(quint16 count)
{
    m_attemptsOfResendData = count;
}

void CInteractionManager::start(const QHostAddress &address, quint16 port)
{
    // m_state is left alone, so after this start by itself state() still gives Stopped.
    m_address = address;
    m_port = port;
    m_restartCount = 0;
}

void CInteractionManager::stop()
{
}

void CInteractionManager::send(const QByteArray &data, const QUuid &interactionGuid, bool highestPriority)
{
    Q_UNUSED(data)
    Q_UNUSED(interactionGuid)
    Q_UNUSED(highestPriority)
}

void CInteractionManager::sendAll(const QByteArray &data, bool highestPriority)
{
    Q_UNUSED(data)
    Q_UNUSED(highestPriority)
}

} // namespace OXTCore
