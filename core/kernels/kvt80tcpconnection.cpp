#include "kvt80tcpconnection.h"

#include "model/connectioninfo.h"
#include "model/kvt80serialnumber.h"
#include "transport/kvt80tcpinteractionmanager.h"

namespace OXTCore {

void CKVT80TcpConnection::start()
{
    connect(CKVT80TcpInteractionManager::instance(), &CKVT80TcpInteractionManager::signalInteractionDataReceived,
            this, &CKVT80TcpConnection::slotInteractionDataReceived, Qt::UniqueConnection);
    CBaseConnection::start();
}

void CKVT80TcpConnection::stop()
{
    disconnect(CKVT80TcpInteractionManager::instance(),
               &CKVT80TcpInteractionManager::signalInteractionDataReceived, this,
               &CKVT80TcpConnection::slotInteractionDataReceived);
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
    const bool ours = info->useSerialNumber() ? serialNumber == info->serialNumber()->toUInt64()
                                              : netAddress == info->netAddress();
    if (ours)
        emit signalResponceGetted(data);
}

} // namespace OXTCore
