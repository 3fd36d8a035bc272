#pragma once

// A loopback relay between the real manager connection and the real service
// that passes every byte on unchanged and decodes, on the way, the messages
// the manager sends: the tests see exactly what reached the service.

#include <QList>
#include <QPointer>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

#include <memory>

#include "model/message.h"
#include "transport/bytestuffing.h"

class CFrameTap : public QObject
{
public:
    explicit CFrameTap(quint16 servicePort)
        : m_servicePort(servicePort)
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *client = m_server.nextPendingConnection())
                relay(client);
        });
    }
    ~CFrameTap() override { qDeleteAll(m_sent); }

    quint16 port() const { return m_server.serverPort(); }
    // The manager's messages so far, in the order they went.
    const QList<OXTCore::COXTMessage *> &sent() const { return m_sent; }
    QList<OXTCore::COXTMessage *> sentOfType(int type) const
    {
        QList<OXTCore::COXTMessage *> found;
        for (OXTCore::COXTMessage *message : m_sent) {
            if (message->code() == type)
                found.append(message);
        }
        return found;
    }
    // The codes, routing bits cleared.
    QList<int> sentTypes(const QList<int> &among) const
    {
        QList<int> types;
        for (OXTCore::COXTMessage *message : m_sent) {
            if (among.contains(message->code()))
                types.append(message->code());
        }
        return types;
    }
    void clear()
    {
        qDeleteAll(m_sent);
        m_sent.clear();
    }
    // Cuts every relayed conversation, as a network failure would.
    void cut()
    {
        for (const QPointer<QTcpSocket> &socket : qAsConst(m_sockets)) {
            if (socket)
                socket->abort();
        }
    }

private:
    void relay(QTcpSocket *client)
    {
        client->setParent(this);
        auto *service = new QTcpSocket(this);
        m_sockets << client << service;
        auto buffer = std::make_shared<QByteArray>();
        auto seen = std::make_shared<QSet<quint32>>();
        connect(client, &QTcpSocket::readyRead, this, [this, client, service, buffer, seen] {
            const QByteArray bytes = client->readAll();
            service->write(bytes);
            buffer->append(bytes);
            decode(*buffer, *seen);
        });
        connect(service, &QTcpSocket::readyRead, this, [client, service] { client->write(service->readAll()); });
        connect(client, &QTcpSocket::disconnected, service, &QTcpSocket::disconnectFromHost);
        connect(service, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        service->connectToHost(QHostAddress::LocalHost, m_servicePort);
    }

    // Frames: start byte, the escaped body (kind, packet id, data, CRC-32), end byte.
    void decode(QByteArray &buffer, QSet<quint32> &seen)
    {
        for (;;) {
            const int start = buffer.indexOf(OXTCore::ByteStuffing::FrameStart);
            if (start < 0) {
                buffer.clear();
                return;
            }
            const int end = buffer.indexOf(OXTCore::ByteStuffing::FrameEnd, start + 1);
            if (end < 0) {
                buffer.remove(0, start);
                return;
            }
            const QByteArray body = OXTCore::ByteStuffing::unescaped(buffer.constData() + start + 1, end - start - 1);
            buffer.remove(0, end + 1);
            if (body.size() <= 10)
                continue; // an acknowledgement
            // A packet resent for a late acknowledgement counts once.
            const quint32 id = qFromBigEndian<quint32>(body.constData() + 2);
            if (seen.contains(id))
                continue;
            seen.insert(id);
            if (OXTCore::COXTMessage *message = OXTCore::COXTMessage::decode(body.mid(6, body.size() - 10)))
                m_sent.append(message);
        }
    }

    quint16 m_servicePort = 0;
    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_sockets;
    QList<OXTCore::COXTMessage *> m_sent;
};
