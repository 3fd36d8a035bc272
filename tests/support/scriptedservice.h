#pragma once

// A stand-in for the service on loopback that speaks the real transport and
// answers a manager's login with whatever text a test gives, well framed
// but as hostile as the test likes: the manager's side of what a faulty or
// hostile service can send. Without a login answer, logins stay unanswered.
// The login answer may also be paced: its frame written a piece at a time,
// as over a slow link, and perhaps never finished.

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <memory>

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
    // The login answer's frame goes in `pieces` pieces, one every `pauseMs`,
    // the first at once; only the first `piecesSent` of them are written.
    void setLoginAnswerPace(int pieces, int pauseMs, int piecesSent)
    {
        m_pieces = pieces;
        m_pauseMs = pauseMs;
        m_piecesSent = piecesSent;
    }
    // Each conversation is closed this many ms after its login came (and
    // its answer, if any, went); -1: never.
    void setClosesLoginsAfter(int ms) { m_closeAfterMs = ms; }
    // Each link check (56) is answered with the service's 57, as the
    // service does, but never while a paced text is being written.
    void setAnswersChecks(bool answers) { m_answersChecks = answers; }
    // Writes the text to the conversation of the last login in `pieces`
    // pieces, one every `pauseMs`; the conversation reads (and so
    // acknowledges) nothing meanwhile, so that nothing of its own goes
    // between the pieces.
    void sendPaced(const QByteArray &text, int pieces, int pauseMs)
    {
        if (m_loginSocket && m_interaction)
            writePaced(m_loginSocket, m_interaction, text, pieces, pauseMs, pieces);
    }
    bool isPacing() const { return m_pacing; }
    // Milliseconds from the last login to the last piece of its answer that
    // was written (-1: none yet), and to the end of its conversation (-1:
    // still up).
    qint64 lastPieceAfterLoginMs() const { return m_lastPieceMs; }
    qint64 closedAfterLoginMs() const { return m_closedMs; }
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
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (socket == m_loginSocket && m_closedMs < 0)
                m_closedMs = m_sinceLogin.elapsed();
        });
        auto *interaction = new OXTCore::CInteraction(socket, socket);
        connect(interaction, &OXTCore::CInteraction::signalCommandReceived, this,
                [this, interaction, socket](const QUuid &, const QByteArray &data) {
                    QScopedPointer<OXTCore::COXTMessage> message(OXTCore::COXTMessage::decode(data));
                    if (!message)
                        return;
                    m_codes.append(message->code());
                    if (message->code() == 56 && m_answersChecks && !m_pacing) {
                        OXTCore::COXTMessage answer(57, 1);
                        answer.appendParameter(QString());
                        answer.appendParameter(QString());
                        interaction->sendCommand(answer.encode());
                    }
                    if (message->code() == 1) {
                        m_interaction = interaction;
                        m_loginSocket = socket;
                        m_sinceLogin.start();
                        m_lastPieceMs = -1;
                        m_closedMs = -1;
                        if (m_pieces > 0)
                            writePaced(socket, interaction, m_loginAnswer, m_pieces, m_pauseMs, m_piecesSent);
                        else if (!m_loginAnswer.isEmpty())
                            interaction->sendCommand(m_loginAnswer);
                        // What was written still goes before the close.
                        if (m_closeAfterMs >= 0)
                            QTimer::singleShot(m_closeAfterMs, socket, [socket] { socket->disconnectFromHost(); });
                    }
                });
    }

    // Written past the conversation's own framing, under a packet id its
    // own packets do not reach.
    void writePaced(QTcpSocket *socket, OXTCore::CInteraction *interaction, const QByteArray &text, int pieces,
                    int pauseMs, int piecesSent)
    {
        if (piecesSent <= 0)
            return;
        OXTCore::CInteractionPacket packet;
        packet.id = 0x7fffffff - quint32(m_pacedTexts++);
        packet.data = text;
        const QByteArray frame = OXTCore::CInteraction::makeDataFrame(packet);
        m_pacing = true;
        QObject::disconnect(socket, &QIODevice::readyRead, interaction, &OXTCore::CInteraction::slotReadComingData);
        auto *timer = new QTimer(socket);
        auto piece = std::make_shared<int>(0);
        const auto writeNext = [this, socket, interaction, timer, frame, piece, pieces, piecesSent] {
            const int from = int(qint64(frame.size()) * *piece / pieces);
            const int to = int(qint64(frame.size()) * (*piece + 1) / pieces);
            socket->write(frame.mid(from, to - from));
            socket->flush();
            m_lastPieceMs = m_sinceLogin.elapsed();
            if (++*piece < qMin(pieces, piecesSent))
                return;
            timer->stop();
            timer->deleteLater();
            if (*piece < pieces)
                return;
            m_pacing = false;
            connect(socket, &QIODevice::readyRead, interaction, &OXTCore::CInteraction::slotReadComingData);
            interaction->slotReadComingData();
        };
        connect(timer, &QTimer::timeout, socket, writeNext);
        timer->start(pauseMs);
        writeNext();
    }

    QTcpServer m_server;
    QByteArray m_loginAnswer;
    int m_pieces = 0;
    int m_pauseMs = 0;
    int m_piecesSent = 0;
    int m_closeAfterMs = -1;
    bool m_answersChecks = false;
    bool m_pacing = false;
    int m_pacedTexts = 0;
    QPointer<QTcpSocket> m_loginSocket;
    QElapsedTimer m_sinceLogin;
    qint64 m_lastPieceMs = -1;
    qint64 m_closedMs = -1;
    QPointer<OXTCore::CInteraction> m_interaction;
    QList<int> m_codes;
    int m_conversations = 0;
};
