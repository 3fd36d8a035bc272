#pragma once

// A stand-in for the service on loopback that speaks the real transport and
// answers a manager's login with whatever text a test gives, well framed
// but as hostile as the test likes: the manager's side of what a faulty or
// hostile service can send. Without a login answer, logins stay unanswered.

#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include "model/message.h"
#include "transport/interaction.h"

class CScriptedService : public QObject
{
public:
    CScriptedService()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                accept(socket);
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    // The text that answers every login from now on; empty: none.
    void setLoginAnswer(const QByteArray &text) { m_loginAnswer = text; }
    // To the conversation of the last login.
    void send(const QByteArray &text)
    {
        if (m_interaction)
            m_interaction->sendCommand(text);
    }
    // The codes the manager sent, in order.
    const QList<int> &receivedCodes() const { return m_codes; }
    int conversations() const { return m_conversations; }

private:
    void accept(QTcpSocket *socket)
    {
        socket->setParent(this);
        ++m_conversations;
        auto *interaction = new OXTCore::CInteraction(socket, socket);
        connect(interaction, &OXTCore::CInteraction::signalCommandReceived, this,
                [this, interaction](const QUuid &, const QByteArray &data) {
                    QScopedPointer<OXTCore::COXTMessage> message(OXTCore::COXTMessage::decode(data));
                    if (!message)
                        return;
                    m_codes.append(message->code());
                    if (message->code() == 1) {
                        m_interaction = interaction;
                        if (!m_loginAnswer.isEmpty())
                            interaction->sendCommand(m_loginAnswer);
                    }
                });
    }

    QTcpServer m_server;
    QByteArray m_loginAnswer;
    QPointer<OXTCore::CInteraction> m_interaction;
    QList<int> m_codes;
    int m_conversations = 0;
};
