#include "tcpconnection.h"

#include <QHostAddress>
#include <QTcpSocket>

#include "model/connectioninfo.h"

namespace OXTCore {

namespace {

constexpr int WaitWrittenMs = 3000;

} // namespace

CTcpConnection::~CTcpConnection()
{
    if (isStarted() && m_socket) {
        detachSocket();
        m_socket->close();
        delete m_socket;
        m_socket = nullptr;
        markStopped();
    }
}

void CTcpConnection::start()
{
    if (isStarted() || m_socket)
        return;
    const auto *info = infoAs<COXTTcpConnectionInfo>();
    if (!info) {
        emit signalFailedStart(noConnectionInfoText());
        return;
    }
    m_socket = new QTcpSocket(this);
    m_socket->connectToHost(QHostAddress(info->hostAddress()), info->port(), QIODevice::ReadWrite);
    if (!m_socket->waitForConnected(int(qMin<quint32>(info->connectionTimeout(), INT_MAX)))) {
        const QString error = m_socket->errorString();
        delete m_socket;
        m_socket = nullptr;
        emit signalFailedStart(error);
        return;
    }
    connect(m_socket, &QTcpSocket::disconnected, this, &CTcpConnection::slotSocketDisconnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &CTcpConnection::slotReadComingData);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &CTcpConnection::slotError);
    markStarted();
}

void CTcpConnection::stop()
{
    if (!isStarted() || !m_socket)
        return;
    detachSocket();
    m_socket->close();
    m_socket->deleteLater();
    m_socket = nullptr;
    markStopped();
}

void CTcpConnection::send(const QByteArray &data)
{
    if (!isStarted() || !m_socket || !m_socket->isValid() || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    m_socket->write(data);
    m_socket->waitForBytesWritten(WaitWrittenMs);
}

void CTcpConnection::slotSocketDisconnected()
{
    if (!m_socket)
        return;
    detachSocket();
    m_socket->deleteLater();
    m_socket = nullptr;
    markStopped();
}

void CTcpConnection::slotReadComingData()
{
    if (isStarted() && m_socket)
        emit signalResponceGetted(m_socket->readAll());
}

void CTcpConnection::slotError(QAbstractSocket::SocketError)
{
    if (m_socket)
        emit signalError(m_socket->errorString());
}

void CTcpConnection::detachSocket()
{
    disconnect(m_socket, &QTcpSocket::disconnected, this, &CTcpConnection::slotSocketDisconnected);
    disconnect(m_socket, &QTcpSocket::readyRead, this, &CTcpConnection::slotReadComingData);
    disconnect(m_socket, &QAbstractSocket::errorOccurred, this, &CTcpConnection::slotError);
}

} // namespace OXTCore
