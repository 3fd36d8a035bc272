/*
 * The constructor dials every socket once; after that the event loop drives the redialling, as a
 * closed or refused socket queues dial() for itself until stop() sets the flag that dial() checks.
 */
#pragma once

// Peers that connect from their addresses, send nothing and connect again
// as soon as they are closed: they keep a listener's slots for connections
// without a login full.

#include <QHostAddress>
#include <QMetaObject>
#include <QObject>
#include <QStringList>
#include <QTcpSocket>

namespace OXTTest {

class CSilentPeers : public QObject
{
public:
    CSilentPeers(const QStringList &addresses, int count, quint16 port)
        : m_port(port)
    {
        for (int i = 0; i < count; ++i) {
            auto *socket = new QTcpSocket(this);
            // Round-robin: with 3 addresses, sockets 3 and 4 reuse the first two. The list must
            // not be empty when count is above zero.
            const QHostAddress address(addresses.at(i % addresses.size()));
            connect(socket, &QAbstractSocket::disconnected, this,
                    [this, socket, address] { QMetaObject::invokeMethod(this, [=] { dial(socket, address); },
                                                                        Qt::QueuedConnection); });
            // A refused connect never emits disconnected, so it is redialled from here.
            connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket, address] {
                if (socket->state() == QAbstractSocket::UnconnectedState)
                    QMetaObject::invokeMethod(this, [=] { dial(socket, address); }, Qt::QueuedConnection);
            });
            connect(socket, &QAbstractSocket::connected, this, [this] { ++connects; });
            dial(socket, address);
        }
    }
    void stop()
    {
        // Set before the aborts, whose disconnected signals would otherwise queue new dials.
        m_stopped = true;
        for (QTcpSocket *socket : findChildren<QTcpSocket *>())
            socket->abort();
    }

    qint64 connects = 0;

private:
    void dial(QTcpSocket *socket, const QHostAddress &address)
    {
        // Both signals may queue a dial for the same socket; the later one finds it already
        // connecting and returns.
        if (m_stopped || socket->state() != QAbstractSocket::UnconnectedState)
            return;
        socket->bind(address);
        socket->connectToHost(QHostAddress::LocalHost, m_port);
    }

    quint16 m_port = 0;
    bool m_stopped = false;
};

} // namespace OXTTest
