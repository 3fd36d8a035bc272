#pragma once

// A manager connection to a test's own service, logged in as its built-in
// administrator and added to the connection holder (which owns it). Null when
// it is not connected within the time.

#include <QtTest>

#include "clientconnection.h"
#include "connectionholder.h"
#include "serviceprocess.h"

inline OXTClient::CClientConnection *connectAsAdministrator(const CServiceProcess &service, const QString &name,
                                                            int timeoutMs)
{
    using OXTClient::CClientConnection;
    auto *connection = new CClientConnection;
    connection->setName(name);
    connection->setHost(QStringLiteral("127.0.0.1"));
    connection->setPort(service.clientsPort());
    connection->setLogin(CServiceProcess::adminLogin());
    connection->setPassword(CServiceProcess::adminPassword());
    connection->setConnectionTimeout(2000);
    OXTClient::CClientConnectionHolder::instance()->addConnection(connection);
    connection->connectToServer();
    const bool connected =
        QTest::qWaitFor([connection]() { return connection->state() == CClientConnection::Connected; }, timeoutMs);
    return connected ? connection : nullptr;
}
