/*
 * Runs a thread with its own event loop that closes and deletes the sockets handed to it. The
 * socket list is shared between threads, so each access takes m_socketsMutex. A stop request
 * travels as a queued signal to slotSocketStop, and m_busy marks the time in between. Sockets
 * still in the list go when the thread finishes or the object is destroyed.
 */
#include "tcpsocketthread.h"

#include <QTcpSocket>

namespace OXTCore {

CTcpSocketThread::CTcpSocketThread(QObject *parent)
    : QThread(parent)
{
    connect(this, &CTcpSocketThread::signalSocketStop, this, &CTcpSocketThread::slotSocketStop,
            Qt::QueuedConnection);
    connect(this, &QThread::finished, this, &CTcpSocketThread::slotSocketsStop);
}

CTcpSocketThread::~CTcpSocketThread()
{
    // Sockets the thread never got to close (it was not started) go here.
    slotSocketsStop();
}

// The loop's dispatcher is made before run() is called.
void CTcpSocketThread::run()
{
    {
        QMutexLocker locker(&m_startMutex);
        m_loopReady = true;
    }
    m_loopMade.wakeAll();
    exec();
}

// A thread the system could not start is not running: there is nothing to wait for.
void CTcpSocketThread::startRunning(Priority priority)
{
    start(priority);
    QMutexLocker locker(&m_startMutex);
    // The flag is tested under the mutex, so a wake-up sent just before the wait is not lost. The
    // 10 ms limit lets the loop look at isRunning() again when no wake-up comes.
    while (!m_loopReady && isRunning())
        m_loopMade.wait(&m_startMutex, 10);
}

QTcpSocket *CTcpSocketThread::socketAt(int index) const
{
    QMutexLocker locker(&m_socketsMutex);
    return m_sockets.value(index, nullptr);
}

int CTcpSocketThread::indexOf(QTcpSocket *socket) const
{
    QMutexLocker locker(&m_socketsMutex);
    return m_sockets.indexOf(socket);
}

int CTcpSocketThread::socketCount() const
{
    QMutexLocker locker(&m_socketsMutex);
    return m_sockets.size();
}

void CTcpSocketThread::appendSocket(QTcpSocket *socket)
{
    QMutexLocker locker(&m_socketsMutex);
    m_sockets.append(socket);
}

void CTcpSocketThread::requestSocketStop(int index)
{
    m_busy.store(true);
    emit signalSocketStop(index);
}

void CTcpSocketThread::slotSocketStop(int index)
{
    QTcpSocket *socket = nullptr;
    {
        QMutexLocker locker(&m_socketsMutex);
        if (index >= 0 && index < m_sockets.size())
            socket = m_sockets.takeAt(index);
    }
    // Done outside the lock: close() may emit signals, and a handler calling indexOf() would lock
    // the same non-recursive mutex again.
    if (socket) {
        socket->close();
        delete socket;
    }
    // Cleared for an index out of range too, otherwise isBusy() would stay true after such a
    // request.
    m_busy.store(false);
}

void CTcpSocketThread::slotSocketsStop()
{
    QList<QTcpSocket *> sockets;
    {
        QMutexLocker locker(&m_socketsMutex);
        sockets.swap(m_sockets);
    }
    for (QTcpSocket *socket : qAsConst(sockets)) {
        socket->close();
        delete socket;
    }
}

} // namespace OXTCore
