#pragma once

// A manager's end of a conversation with the service over loopback, for the
// dispatcher tests: it logs in, sends messages and keeps what arrives.

#include <QList>
#include <QTcpSocket>
#include <QtTest>

#include "eventwait.h"
#include "hangbound.h"
#include "model/corefunctions.h"
#include "model/jsongraph.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "transport/interaction.h"

namespace OXTTest {

class CClientConversation : public QObject
{
public:
    // From that loopback address, when one is given.
    explicit CClientConversation(quint16 port, const QHostAddress &from = QHostAddress())
    {
        m_interaction = new OXTCore::CInteraction(&m_socket, this);
        connect(m_interaction, &OXTCore::CInteraction::signalCommandReceived, this,
                [this](const QUuid &, const QByteArray &data) {
                    if (OXTCore::COXTMessage *message = OXTCore::COXTMessage::decode(data)) {
                        m_received.append(message);
                        m_texts.append(data);
                    }
                });
        if (!from.isNull() && !m_socket.bind(from))
            return;
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        m_connected = m_socket.waitForConnected(kHangMs);
    }
    ~CClientConversation() override
    {
        qDeleteAll(m_received);
        m_socket.abort();
    }

    bool isConnected() const { return m_connected; }
    // Still connected: the service has not closed it.
    bool isOpen() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

    // Sends and deletes the message. It is deleted before it goes: a service
    // running in this process then never meets its objects' guids still
    // registered by the test's originals.
    void send(OXTCore::COXTMessage *message)
    {
        const QByteArray json = OXTCore::objectToJson(message);
        delete message;
        m_interaction->sendCommand(json);
    }
    // Sends the text as it stands, for messages no factory would build.
    void sendText(const QByteArray &text) { m_interaction->sendCommand(text); }
    void login(const QString &login, const QString &password)
    {
        send(OXTCore::createLoginMessage(login, OXTCore::sha1Hash(password)));
    }

    const QList<OXTCore::COXTMessage *> &received() const { return m_received; }
    QList<qint32> receivedTypes() const
    {
        QList<qint32> types;
        for (const OXTCore::COXTMessage *message : m_received)
            types.append(message->messageType());
        return types;
    }
    int countOf(qint32 messageType) const { return receivedTypes().count(messageType); }
    // The text of the first message of the type as it arrived, before decoding.
    QByteArray firstText(qint32 messageType) const
    {
        for (int i = 0; i < m_received.size(); ++i) {
            if (m_received.at(i)->messageType() == messageType)
                return m_texts.at(i);
        }
        return QByteArray();
    }
    OXTCore::COXTMessage *first(qint32 messageType) const
    {
        for (OXTCore::COXTMessage *message : m_received) {
            if (message->messageType() == messageType)
                return message;
        }
        return nullptr;
    }
    bool waitFor(qint32 messageType, int ms = kHangMs)
    {
        return OXTTest::waitFor([&]() { return first(messageType) != nullptr; }, ms);
    }
    void clear()
    {
        qDeleteAll(m_received);
        m_received.clear();
        m_texts.clear();
    }

private:
    QTcpSocket m_socket;
    OXTCore::CInteraction *m_interaction = nullptr;
    QList<OXTCore::COXTMessage *> m_received;
    QList<QByteArray> m_texts;
    bool m_connected = false;
};

} // namespace OXTTest
