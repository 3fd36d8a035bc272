#pragma once

#include <QList>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

class QTcpSocket;

namespace OXTCore {

// A worker thread hosting a few accepted sockets; it owns and deletes them.
// The thread object lives in its own thread, so its slots run in its loop.
class CTcpSocketThread : public QThread
{
    Q_OBJECT

public:
    explicit CTcpSocketThread(QObject *parent = nullptr);
    ~CTcpSocketThread() override;

    // The socket at the index, or null.
    QTcpSocket *socketAt(int index) const;
    int indexOf(QTcpSocket *socket) const;
    int socketCount() const;
    void appendSocket(QTcpSocket *socket);
    // Starts the thread and returns once its event loop exists (or the
    // thread could not be started): the wake-up descriptor of the loop is
    // taken by then, and a count of the process's descriptors made next
    // sees it.
    void startRunning(Priority priority);
    bool isBusy() const { return m_busy.load(); }
    // Asks the thread to close and delete the socket at the index.
    void requestSocketStop(int index);

signals:
    void signalSocketStop(int index);

public slots:
    void slotSocketsStop();
    void slotSocketStop(int index);

protected:
    void run() override;

private:
    // The server's thread appends, this thread removes.
    mutable QMutex m_socketsMutex;
    QList<QTcpSocket *> m_sockets;
    std::atomic<bool> m_busy{false};
    QMutex m_startMutex;
    QWaitCondition m_loopMade;
    bool m_loopReady = false;
};

} // namespace OXTCore
