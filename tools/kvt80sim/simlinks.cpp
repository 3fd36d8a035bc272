/*
 * Connects an instrument to TCP in either direction or to a serial port. Each class prepares a Qt
 * device and hands it to the instrument's attach, after which the instrument does the reading and
 * answering. The dialling link keeps one socket for all its attempts, while the listening link
 * attaches a new socket for each peer.
 */
#include "simlinks.h"

#include <QMetaMethod>
#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>

#include "siminstrument.h"

namespace OXTSim {

CSimTcpClientLink::CSimTcpClientLink(CSimInstrument *instrument, const QString &host, quint16 port,
                                     QObject *parent)
    : QObject(parent)
    , m_instrument(instrument)
    , m_host(host)
    , m_port(port)
    , m_socket(new QTcpSocket(this))
{
    // Single shot: each loss or failed attempt starts one wait, and a start during the wait
    // restarts it instead of queueing a second dial.
    m_redial.setSingleShot(true);
    m_redial.setInterval(3000);
    connect(&m_redial, &QTimer::timeout, this, &CSimTcpClientLink::dial);
    connect(m_socket, &QTcpSocket::connected, this, &CSimTcpClientLink::connected);
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        emit disconnected();
        if (m_running)
            m_redial.start();
    });
    // A dial that fails never reaches the connected state and so emits no disconnected; without
    // this handler the redialling would end at the first refusal.
    connect(m_socket, &QAbstractSocket::errorOccurred, this, [this] {
        if (m_running && m_socket->state() == QAbstractSocket::UnconnectedState)
            m_redial.start();
    });
    m_instrument->attach(m_socket);
}

void CSimTcpClientLink::start()
{
    m_running = true;
    dial();
}

void CSimTcpClientLink::stop()
{
    // Cleared before the abort, because abort can emit disconnected at once and that handler would
    // otherwise start the redial timer again.
    m_running = false;
    m_redial.stop();
    m_socket->abort();
}

void CSimTcpClientLink::dial()
{
    if (m_running && m_socket->state() == QAbstractSocket::UnconnectedState)
        m_socket->connectToHost(m_host, m_port);
}

CSimTcpListenLink::CSimTcpListenLink(CSimInstrument *instrument, QObject *parent)
    : QObject(parent)
    , m_instrument(instrument)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &CSimTcpListenLink::acceptPending);
}

bool CSimTcpListenLink::listen(const QHostAddress &address, quint16 port)
{
    // Port 0 lets the system choose a free port, which port() then reports.
    return m_server->listen(address, port);
}

quint16 CSimTcpListenLink::port() const
{
    return m_server->serverPort();
}

QString CSimTcpListenLink::errorString() const
{
    return m_server->errorString();
}

void CSimTcpListenLink::acceptPending()
{
    // Several peers may be waiting by the time the slot runs, so the queue is emptied.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // Deleting the socket also makes the instrument drop its reader, through the destroyed
        // signal.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        m_instrument->attach(socket);
        // The peer's text is made only for a listener: a poller that
        // connects for every interview would pay for it each time.
        static const QMetaMethod signal = QMetaMethod::fromSignal(&CSimTcpListenLink::peerConnected);
        if (isSignalConnected(signal))
            emit peerConnected(socket->peerAddress().toString());
    }
}

CSimSerialLink::CSimSerialLink(CSimInstrument *instrument, QObject *parent)
    : QObject(parent)
    , m_instrument(instrument)
    , m_port(new QSerialPort(this))
{
}

bool CSimSerialLink::open(const QString &device, qint32 baudRate)
{
    m_port->setPortName(device);
    if (!m_port->open(QIODevice::ReadWrite))
        return false;
    m_port->setBaudRate(baudRate);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    // Attached only once open and configured; a failed open leaves the instrument without this
    // link.
    m_instrument->attach(m_port);
    return true;
}

QString CSimSerialLink::errorString() const
{
    return m_port->errorString();
}

} // namespace OXTSim
