#pragma once

#include <QHostAddress>
#include <QObject>
#include <QTimer>

class QSerialPort;
class QTcpServer;
class QTcpSocket;

namespace OXTSim {

class CSimInstrument;

// Dials the service's instrument port, as an instrument with a network module
// does, and dials again a while after every loss.
class CSimTcpClientLink : public QObject
{
    Q_OBJECT

public:
    CSimTcpClientLink(CSimInstrument *instrument, const QString &host, quint16 port, QObject *parent = nullptr);

    void start();
    void stop();
    void setRedialInterval(int ms) { m_redial.setInterval(ms); }
    QTcpSocket *socket() const { return m_socket; }

signals:
    void connected();
    void disconnected();

private:
    void dial();

    CSimInstrument *m_instrument;
    QString m_host;
    quint16 m_port;
    QTcpSocket *m_socket;
    QTimer m_redial;
    bool m_running = false;
};

// Waits for a poller to connect over TCP; every connection reaches the same instrument.
class CSimTcpListenLink : public QObject
{
    Q_OBJECT

public:
    CSimTcpListenLink(CSimInstrument *instrument, QObject *parent = nullptr);

    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const;
    QString errorString() const;

signals:
    void peerConnected(const QString &peer);

private:
    void acceptPending();

    CSimInstrument *m_instrument;
    QTcpServer *m_server;
};

// A serial device (a COM port, or one end of a pty pair), opened raw.
class CSimSerialLink : public QObject
{
    Q_OBJECT

public:
    CSimSerialLink(CSimInstrument *instrument, QObject *parent = nullptr);

    bool open(const QString &device, qint32 baudRate = 9600);
    QString errorString() const;

private:
    CSimInstrument *m_instrument;
    QSerialPort *m_port;
};

} // namespace OXTSim
