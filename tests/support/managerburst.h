#pragma once

// Server connections as the manager makes them, with its default settings
// (no automatic reconnection among them), to a service on 127.0.0.1 as its
// administrator: managers behind one address that connect together, as
// after the service's restart. The users link the client library and keep
// APPDATA in a folder of their own.

#include <QObject>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <vector>

#include "clientconnection.h"
#include "serviceprocess.h"

namespace OXTTest {

class CManagerBurst : public QObject
{
public:
    using Connection = OXTClient::CClientConnection;

    CManagerBurst(quint16 port, int count)
    {
        for (int i = 0; i < count; ++i) {
            auto connection = std::make_unique<Connection>();
            connection->setHost(QStringLiteral("127.0.0.1"));
            connection->setPort(port);
            connection->setLogin(CServiceProcess::adminLogin());
            connection->setPassword(CServiceProcess::adminPassword());
            connect(connection.get(), &Connection::signalConnectionError, this,
                    [this](const QString &text) { m_errors.append(text); });
            connect(connection.get(), &Connection::signalChangedConnectionState, this,
                    [this](Connection::EConnectionState state, Connection::EConnectionState old, const QString &) {
                        if (old == Connection::Autorization && state != Connection::Connected)
                            ++m_closesDuringLogin;
                    });
            m_connections.push_back(std::move(connection));
        }
    }

    const std::vector<std::unique_ptr<Connection>> &connections() const { return m_connections; }
    void connectAll()
    {
        for (auto &connection : m_connections)
            connection->connectToServer();
    }
    void disconnectAll()
    {
        for (auto &connection : m_connections)
            connection->disconnectFromServer();
    }
    int countIn(Connection::EConnectionState state) const
    {
        return int(std::count_if(m_connections.cbegin(), m_connections.cend(),
                                 [state](const auto &connection) { return connection->state() == state; }));
    }
    int size() const { return int(m_connections.size()); }
    // What the connections told the operator, and how often the service
    // closed one during its login.
    const QStringList &errors() const { return m_errors; }
    int closesDuringLogin() const { return m_closesDuringLogin; }

private:
    std::vector<std::unique_ptr<Connection>> m_connections;
    QStringList m_errors;
    int m_closesDuringLogin = 0;
};

} // namespace OXTTest
