#pragma once

#include <QAbstractSocket>

#include "baseconnection.h"

class QTcpSocket;

namespace OXTCore {

// A device reached as a TCP client (also a device behind a receiver).
class CTcpConnection : public CBaseConnection
{
    Q_OBJECT

public:
    using CBaseConnection::CBaseConnection;
    ~CTcpConnection() override;

    // Blocks up to the info's ConnectionTimeout until connected.
    void start() override;
    void stop() override;
    // Hands the bytes to the system at once; blocks up to 3000 ms only for
    // what the system did not take.
    void send(const QByteArray &data) override;

public slots:
    void slotSocketDisconnected();
    void slotReadComingData();
    void slotError(QAbstractSocket::SocketError socketError);

private:
    void detachSocket();

    QTcpSocket *m_socket = nullptr;
    bool m_directWrites = false;
};

} // namespace OXTCore
