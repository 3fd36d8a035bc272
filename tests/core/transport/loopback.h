#pragma once

// Helpers shared by the transport tests: connected socket pairs on loopback
// and a private folder for the log lines the transport writes.

#include <QHostAddress>
#include <QPair>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include "hangbound.h"
#include "reservedport.h"

namespace OXTTest {

// Points every log and data folder of the process at a private folder.
inline void usePrivateFolders(const QTemporaryDir &dir)
{
    qputenv("OXT_DATA_DIR", dir.path().toUtf8());
    qputenv("OXT_PUBLIC_DOCS", dir.path().toUtf8());
}

// A client socket and the server's end of the same connection, both in the
// calling thread and without parent; the caller deletes them.
inline QPair<QTcpSocket *, QTcpSocket *> connectedPair()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return {nullptr, nullptr};
    auto *client = new QTcpSocket;
    client->connectToHost(QHostAddress::LocalHost, server.serverPort());
    if (!client->waitForConnected(kHangMs) || !server.waitForNewConnection(kHangMs)) {
        delete client;
        return {nullptr, nullptr};
    }
    QTcpSocket *accepted = server.nextPendingConnection();
    accepted->setParent(nullptr);
    return {client, accepted};
}

// A port on loopback that nothing listens on.
inline quint16 closedPort()
{
    return reservedPort();
}

inline QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (int v : values)
        result.append(char(v));
    return result;
}

} // namespace OXTTest
