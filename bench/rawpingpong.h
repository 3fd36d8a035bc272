#pragma once

// A raw QTcpSocket stop-and-wait ping-pong on loopback, the yardstick the
// transport benchmarks measure themselves against: the near end writes a
// message, the far end (in a thread of its own) answers every complete one
// with a few bytes, and the next message follows each answer.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <memory>

namespace OXTBench {

struct SPair
{
    QTcpSocket *near = nullptr;
    QTcpSocket *far = nullptr;
};

inline SPair connectedPair()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    SPair pair;
    pair.near = new QTcpSocket;
    pair.near->connectToHost(QHostAddress::LocalHost, server.serverPort());
    pair.near->waitForConnected(2000);
    server.waitForNewConnection(2000);
    pair.far = server.nextPendingConnection();
    pair.far->setParent(nullptr);
    return pair;
}

// Runs the far end of a test in a thread of its own.
class CFarEnd
{
public:
    explicit CFarEnd(QObject *object, QTcpSocket *socket)
    {
        socket->moveToThread(&m_thread);
        if (object != socket)
            object->moveToThread(&m_thread);
        QObject::connect(&m_thread, &QThread::finished, object, &QObject::deleteLater);
        if (object != socket)
            QObject::connect(&m_thread, &QThread::finished, socket, &QObject::deleteLater);
        m_thread.start();
    }
    ~CFarEnd()
    {
        m_thread.quit();
        m_thread.wait();
    }

private:
    QThread m_thread;
};

inline double seconds(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e9;
}

// The far end answers every complete message of sendSize bytes with answerSize bytes.
inline double rawRun(int rounds, int sendSize, int answerSize)
{
    SPair pair = connectedPair();
    pair.near->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    pair.far->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    QTcpSocket *farSocket = pair.far;
    auto farReceived = std::make_shared<qint64>(0);
    QObject::connect(farSocket, &QIODevice::readyRead, farSocket, [farSocket, farReceived, sendSize, answerSize] {
        *farReceived += farSocket->readAll().size();
        while (*farReceived >= sendSize) {
            *farReceived -= sendSize;
            farSocket->write(QByteArray(answerSize, 'b'));
        }
    });
    CFarEnd farEnd(farSocket, farSocket);

    const QByteArray payload(sendSize, 'a');
    QEventLoop loop;
    int done = 0;
    qint64 nearReceived = 0;
    QObject::connect(pair.near, &QIODevice::readyRead, &loop, [&] {
        nearReceived += pair.near->readAll().size();
        while (nearReceived >= answerSize) {
            nearReceived -= answerSize;
            if (++done >= rounds) {
                loop.quit();
                return;
            }
            pair.near->write(payload);
        }
    });
    QElapsedTimer clock;
    clock.start();
    pair.near->write(payload);
    loop.exec();
    const double elapsed = seconds(clock);
    delete pair.near;
    return elapsed;
}

} // namespace OXTBench
