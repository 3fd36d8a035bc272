/*
 * Answers requests from pages on the event loop, looking the path up anew each time, so a changed
 * entry shows in the next answer.
 */
#pragma once

// A unit's HTTP interface on loopback: one body per path, 404 otherwise;
// each answer closes its connection.

#include <QByteArray>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>

class CUnitHttpServer : public QTcpServer
{
public:
    QMap<QByteArray, QByteArray> pages;

    CUnitHttpServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
        });
    }

private:
    void answer(QTcpSocket *socket)
    {
        const QByteArray head = socket->readAll();
        // The second word of the request line: "GET /a HTTP/1.1" gives "/a", query string included
        // if there is one.
        const QByteArray path = head.split(' ').value(1);
        const bool found = pages.contains(path);
        const QByteArray body = pages.value(path);
        socket->write((found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n") + QByteArray("Content-Length: ")
                      + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // Closes only after the bytes written above have gone out; abort() would drop them.
        socket->disconnectFromHost();
    }
};
