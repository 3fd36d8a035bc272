#pragma once

#include <QAbstractSocket>

#include "baseconnection.h"

class QTcpSocket;
class QTimer;

namespace OXTCore {

// A device reached as a TCP client (also a device behind a receiver).
class CTcpConnection : public CBaseConnection
{
    Q_OBJECT

public:
    using CBaseConnection::CBaseConnection;
    ~CTcpConnection() override;

    // Blocks up to the info's ConnectionTimeout until connected; running
    // without blocking, it returns at once and reports the outcome within
    // that time from the event loop.
    void start() override;
    void stop() override;
    // Hands the bytes to the system at once; blocks up to 3000 ms only for
    // what the system did not take (running without blocking, the socket
    // writes the rest when it can).
    void send(const QByteArray &data) override;
    bool canRunWithoutBlocking() const override { return true; }

public slots:
    void slotSocketDisconnected();
    void slotReadComingData();
    void slotError(QAbstractSocket::SocketError socketError);

private:
    void detachSocket();
    // The socket is connected: it is set up and the start reported.
    void takeConnectedSocket();
    void connectFailed(const QString &error);
    void stopConnecting();
    static QString connectTimedOutText();

    QTcpSocket *m_socket = nullptr;
    QTimer *m_connectTimer = nullptr;
    bool m_directWrites = false;
};

} // namespace OXTCore
