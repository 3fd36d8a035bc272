#pragma once

// Connections to the clients' port that each send a login the service
// refuses (no such account) and then never log in, 16 from each of a few
// loopback addresses of their own, the cap of one address: the service holds
// each until its login's time-out and never closes one that is logging in to
// make room for a newcomer. As many as its cap of connections without a
// login keep every newcomer out until they are closed.

#include <QHostAddress>
#include <QTcpSocket>

#include <memory>
#include <vector>

#include "eventwait.h"
#include "hangbound.h"
#include "model/corefunctions.h"
#include "model/jsongraph.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "transport/interaction.h"

namespace OXTTest {

class CTalkingPeers
{
public:
    // Each connects and sends its login, and is acknowledged, before the
    // next; the first that the service closes instead ends the row.
    CTalkingPeers(quint16 port, int count)
    {
        const QScopedPointer<OXTCore::COXTMessage> login(
            OXTCore::createLoginMessage(QStringLiteral("nobody"), OXTCore::sha1Hash(QString())));
        const QByteArray text = OXTCore::objectToJson(login.data());
        for (int i = 0; i < count; ++i) {
            auto peer = std::make_unique<SPeer>();
            const QHostAddress from(QStringLiteral("127.0.2.%1").arg(1 + i / kPerAddress));
            if (!peer->socket.bind(from))
                return;
            peer->socket.connectToHost(QHostAddress::LocalHost, port);
            if (!peer->socket.waitForConnected(kHangMs))
                return;
            peer->interaction = std::make_unique<OXTCore::CInteraction>(&peer->socket);
            peer->interaction->sendCommand(text);
            OXTCore::CInteraction *interaction = peer->interaction.get();
            QTcpSocket *socket = &peer->socket;
            const bool answered = waitFor(
                [interaction, socket] {
                    return !interaction->hasPendingPacket() || socket->state() != QAbstractSocket::ConnectedState;
                },
                kHangMs);
            if (!answered || interaction->hasPendingPacket())
                return;
            m_peers.push_back(std::move(peer));
        }
    }
    ~CTalkingPeers() { close(); }

    // Those the service took and still holds.
    int holding() const
    {
        int count = 0;
        for (const auto &peer : m_peers)
            count += peer->socket.state() == QAbstractSocket::ConnectedState ? 1 : 0;
        return count;
    }
    void close()
    {
        for (auto &peer : m_peers)
            peer->socket.abort();
        m_peers.clear();
    }

private:
    static constexpr int kPerAddress = 16;
    struct SPeer
    {
        QTcpSocket socket;
        std::unique_ptr<OXTCore::CInteraction> interaction;
    };
    std::vector<std::unique_ptr<SPeer>> m_peers;
};

} // namespace OXTTest
