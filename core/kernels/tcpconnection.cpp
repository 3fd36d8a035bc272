#include "tcpconnection.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimer>

#include "model/connectioninfo.h"
#include "platform/socketsend.h"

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
    const int timeoutMs = int(qMin<quint32>(info->connectionTimeout(), INT_MAX));
    if (runsWithoutBlocking()) {
        QTcpSocket *socket = m_socket;
        m_connectTimer = new QTimer(this);
        m_connectTimer->setSingleShot(true);
        // Never before the time given, as the blocking wait.
        m_connectTimer->setTimerType(Qt::PreciseTimer);
        connect(m_connectTimer, &QTimer::timeout, this, [this] { connectFailed(connectTimedOutText()); });
        connect(socket, &QAbstractSocket::connected, this, [this] { takeConnectedSocket(); });
        connect(socket, &QAbstractSocket::errorOccurred, this,
                [this, socket] { connectFailed(socket->errorString()); });
        m_connectTimer->start(timeoutMs);
        socket->connectToHost(QHostAddress(info->hostAddress()), info->port(), QIODevice::ReadWrite);
        return;
    }
    m_socket->connectToHost(QHostAddress(info->hostAddress()), info->port(), QIODevice::ReadWrite);
    if (!m_socket->waitForConnected(timeoutMs)) {
        const QString error = m_socket->errorString();
        delete m_socket;
        m_socket = nullptr;
        emit signalFailedStart(error);
        return;
    }
    takeConnectedSocket();
}

QString CTcpConnection::connectTimedOutText()
{
    return QStringLiteral("Socket operation timed out");
}

// Ends the waiting for a connection; the socket, if any, stays.
void CTcpConnection::stopConnecting()
{
    if (m_connectTimer) {
        m_connectTimer->stop();
        m_connectTimer->deleteLater();
        m_connectTimer = nullptr;
    }
    if (m_socket)
        disconnect(m_socket, nullptr, this, nullptr);
}

// May come from inside connectToHost: the socket goes later.
void CTcpConnection::connectFailed(const QString &error)
{
    if (!m_socket || isStarted())
        return;
    stopConnecting();
    m_socket->abort();
    m_socket->deleteLater();
    m_socket = nullptr;
    emit signalFailedStart(error);
}

void CTcpConnection::takeConnectedSocket()
{
    stopConnecting();
    connect(m_socket, &QTcpSocket::disconnected, this, &CTcpConnection::slotSocketDisconnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &CTcpConnection::slotReadComingData);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &CTcpConnection::slotError);
    // Only a plain connection takes bytes straight to its descriptor; a
    // proxy must see every byte.
    const QNetworkProxy::ProxyType proxy = m_socket->proxy().type();
    m_directWrites = proxy == QNetworkProxy::NoProxy
                  || (proxy == QNetworkProxy::DefaultProxy
                      && QNetworkProxy::applicationProxy().type() == QNetworkProxy::NoProxy);
    markStarted();
}

void CTcpConnection::stop()
{
    if (!isStarted() && m_socket) {
        // Still connecting: given up without a report.
        stopConnecting();
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
        return;
    }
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
    // While the socket holds nothing unsent, the request goes straight to
    // the descriptor: through the socket's buffer it would cost a wait in
    // the kernel's thread and the write notifier switched on and off.
    qint64 sent = 0;
    if (m_directWrites && m_socket->bytesToWrite() == 0)
        sent = qMax<qint64>(0, OXTPlatform::sendWithoutWaiting(m_socket->socketDescriptor(), data.constData(), data.size()));
    if (sent == data.size())
        return;
    // The rest, or an error, is the socket's to write and report.
    m_socket->write(sent > 0 ? data.mid(int(sent)) : data);
    if (!runsWithoutBlocking())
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
