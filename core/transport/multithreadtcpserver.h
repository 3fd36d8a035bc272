#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QThread>

class QTcpSocket;

namespace OXTCore {

class CTcpSocketThread;

// A listening server that hands every accepted socket to a worker thread, a
// few sockets per thread, so that the blocking writes of one conversation do
// not hold up the others. Subclasses choose the socket class.
class CMultiThreadTcpServer : public QTcpServer
{
    Q_OBJECT

public:
    explicit CMultiThreadTcpServer(QThread::Priority threadPriority = QThread::NormalPriority,
                                   QObject *parent = nullptr);
    ~CMultiThreadTcpServer() override;

    // The system's queue of connections made and not yet taken, asked for
    // by listenQueued: a burst of peers (instruments dialling again after a
    // restart, managers behind one address) waits in it for its turn.
    static constexpr int kListenBacklog = 4096;
    // listen, and the system asked to queue up to kListenBacklog connections
    // for this listener (it holds fewer when its own cap is lower). Qt's own
    // queue of 50 does worse than keep a burst waiting: once it is full the
    // system answers new handshakes statelessly, and when the last step of
    // one finds the queue still full it is dropped with nothing kept, so
    // that the peer holds a connection this listener never hears of.
    bool listenQueued(const QHostAddress &address, quint16 port);

    bool hasPendingConnections() const override;
    int pendingConnectionCount() const { return m_pendingSockets.size(); }
    // The peers of the connections taken in and not yet handed out, as they
    // were accepted, in that order.
    const QList<QHostAddress> &pendingPeers() const { return m_pendingPeers; }
    // The next accepted socket; it lives in its socket thread, which owns it.
    QTcpSocket *nextPendingConnection() override;

    // Closes and deletes the socket in its thread; a socket of no thread is ignored.
    void removeSocket(QTcpSocket *socket);
    // Stops listening and ends every socket thread with its sockets.
    void stop();

    // Connections taken in one turn of the thread's loop at most (32 unless set).
    void setAcceptedPerTurn(int count) { m_acceptedPerTurn = qMax(1, count); }
    quint8 countForOneThread() const { return m_countForOneThread; }
    void setCountForOneThread(quint8 count) { m_countForOneThread = count; }
    QThread::Priority threadPriority() const { return m_threadPriority; }
    const QList<CTcpSocketThread *> &socketThreads() const { return m_socketThreads; }

signals:
    // Takes the place of QTcpServer's signal for the users of this server.
    void newConnection();

protected:
    void incomingConnection(qintptr socketDescriptor) override;
    // A new socket without parent; the base makes a plain QTcpSocket.
    virtual QTcpSocket *createSocket();
    // Whether a connection from the peer is taken in; one refused is closed
    // at once, before it costs a socket thread. The base takes every one.
    virtual bool admits(const QHostAddress &peer);
    // While the process is short of descriptors or tasks a new connection
    // is refused, unless the subclass makes room for it by closing one of
    // its own that serves no one yet. The base makes none.
    virtual bool makesRoomWhileShort(const QHostAddress &peer);
    // Closes an accepted descriptor at once; the peer's address as text.
    static QString closeAtOnce(qintptr socketDescriptor);
    // Each connection taken counts against the thread's turn; the
    // subclasses that take connections of their own call it too.
    void countAccepted();
    // What incomingConnection does once the connection is counted.
    void takeConnection(qintptr socketDescriptor);
    int maxPendingConnectionsSet() const { return m_turnPaused ? m_savedMaxPending : maxPendingConnections(); }

private:
    // False, with one log line when a shortage begins, while the process is
    // short and no room was made.
    bool roomWhileShort(const QHostAddress &peer);
    void endShortage();
    // The system refused to accept (no descriptor left): the server paused;
    // it accepts again a moment later.
    void slotAcceptError(QAbstractSocket::SocketError error);
    CTcpSocketThread *threadWithRoom();
    CTcpSocketThread *startSocketThread();
    void waitWhileBusy(CTcpSocketThread *thread) const;
    void deleteSocketThread(CTcpSocketThread *thread);

    QList<CTcpSocketThread *> m_socketThreads;
    QList<QTcpSocket *> m_pendingSockets;
    // Beside each pending socket: read once, in this thread, before the
    // socket moves to its own.
    QList<QHostAddress> m_pendingPeers;
    QThread::Priority m_threadPriority;
    quint8 m_countForOneThread = 2;
    int m_acceptedPerTurn = 32;
    int m_acceptedThisTurn = 0;
    bool m_turnPaused = false;
    int m_savedMaxPending = 0;
    qint64 m_refusedWhileShort = 0;
    qint64 m_closedWhileShort = 0;
    bool m_shortageTold = false;
    QElapsedTimer m_lastShortageLog;
    bool m_acceptResumeScheduled = false;
    qint64 m_acceptErrors = 0;
    QElapsedTimer m_lastAcceptErrorLog;
};

} // namespace OXTCore
