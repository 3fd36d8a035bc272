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
    // Blocks up to 3000 ms until the bytes are written.
    void send(const QByteArray &data) override;

public slots:
    void slotSocketDisconnected();
    void slotReadComingData();
    void slotError(QAbstractSocket::SocketError socketError);

private:
    void detachSocket();

    QTcpSocket *m_socket = nullptr;
};

} // namespace OXTCore
