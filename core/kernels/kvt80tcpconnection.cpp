/*
 * Ties one connection to the shared instrument listener. start registers a handler with the
 * manager under the instrument's serial number or network address; frames come back through that
 * handler, and one that matches is emitted as signalResponceGetted. send gives bytes to the same
 * manager, choosing the key in the same way. m_routed remembers whether a route is registered, so
 * repeated starts add only one and stop or destruction withdraws it.
 */
#include "kvt80tcpconnection.h"

#include "model/connectioninfo.h"
#include "model/kvt80serialnumber.h"
#include "transport/kvt80tcpinteractionmanager.h"

namespace OXTCore {

// The registered handler captures this, so a connection destroyed without stop must still withdraw
// its route.
CKVT80TcpConnection::~CKVT80TcpConnection()
{
    if (m_routed)
        CKVT80TcpInteractionManager::instance()->removeFrameRoutes(this);
}

// The listener hands each frame only to the connections routed under its
// instrument's key, so a frame costs the same with one started connection
// or thousands.
void CKVT80TcpConnection::start()
{
    const auto *info = infoAs<COXTKVT80TcpConnectionInfo>();
    // Without an info or serial number no route is made, even in address mode, yet the base start
    // still runs.
    if (!m_routed && info && info->serialNumber()) {
        CKVT80TcpInteractionManager *manager = CKVT80TcpInteractionManager::instance();
        const auto handler = [this](QUuid interactionGuid, uint netAddress, quint64 serialNumber,
                                    const QByteArray &data) {
            slotInteractionDataReceived(interactionGuid, netAddress, serialNumber, data);
        };
        if (info->useSerialNumber())
            manager->addFrameRouteBySerial(info->serialNumber()->toUInt64(), this, handler);
        else
            manager->addFrameRouteByAddress(uint(info->netAddress()), this, handler);
        m_routed = true;
    }
    CBaseConnection::start();
}

void CKVT80TcpConnection::stop()
{
    if (m_routed) {
        CKVT80TcpInteractionManager::instance()->removeFrameRoutes(this);
        m_routed = false;
    }
    CBaseConnection::stop();
}

void CKVT80TcpConnection::send(const QByteArray &data)
{
    const auto *info = infoAs<COXTKVT80TcpConnectionInfo>();
    if (!isStarted() || !info || !info->serialNumber())
        return;
    if (info->useSerialNumber())
        CKVT80TcpInteractionManager::instance()->send(info->serialNumber()->toUInt64(), data);
    else
        CKVT80TcpInteractionManager::instance()->send(uint(info->netAddress()), data);
}

void CKVT80TcpConnection::slotInteractionDataReceived(QUuid, uint netAddress, quint64 serialNumber, QByteArray data)
{
    const auto *info = infoAs<COXTKVT80TcpConnectionInfo>();
    if (!isStarted() || !info || !info->serialNumber())
        return;
    // The key is compared with the info as it is now, so a frame routed under a key that has since
    // changed is dropped.
    const bool ours = info->useSerialNumber() ? serialNumber == info->serialNumber()->toUInt64()
                                              : netAddress == info->netAddress();
    if (ours)
        emit signalResponceGetted(data);
}

} // namespace OXTCore
