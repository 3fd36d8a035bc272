#pragma once

#include <QUuid>

#include "baseconnection.h"

namespace OXTCore {

// An instrument that dialled the service's instrument listener, reached by
// its serial number or its network address through that listener.
class CKVT80TcpConnection : public CBaseConnection
{
    Q_OBJECT

public:
    using CBaseConnection::CBaseConnection;
    ~CKVT80TcpConnection() override;

    // Succeeds whether or not the instrument is connected at the moment.
    void start() override;
    void stop() override;
    // The kernel has framed the bytes; they go out unchanged.
    void send(const QByteArray &data) override;
    // Neither start nor send waits: the listener's thread does the writing.
    bool canRunWithoutBlocking() const override { return true; }

public slots:
    void slotInteractionDataReceived(QUuid interactionGuid, uint netAddress, quint64 serialNumber, QByteArray data);

private:
    bool m_routed = false;
};

} // namespace OXTCore
