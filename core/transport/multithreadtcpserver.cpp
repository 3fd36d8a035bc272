#include "multithreadtcpserver.h"

#include <QTcpSocket>
#include <QMetaObject>

#include "tcpsocketthread.h"

namespace OXTCore {

namespace {
// A stop request is one queued call in the socket's thread: looking again
// soon keeps a listener that closes many connections taking new ones.
constexpr unsigned long kBusyPollMs = 1;
}

CMultiThreadTcpServer::CMultiThreadTcpServer(QThread::Priority threadPriority, QObject *parent)
    : QTcpServer(parent)
    , m_threadPriority(threadPriority)
{
}

CMultiThreadTcpServer::~CMultiThreadTcpServer()
{
    stop();
}

bool CMultiThreadTcpServer::hasPendingConnections() const
{
    return !m_pendingSockets.isEmpty();
}

QTcpSocket *CMultiThreadTcpServer::nextPendingConnection()
{
    if (m_pendingSockets.isEmpty())
        return nullptr;
    m_pendingPeers.removeFirst();
    return m_pendingSockets.takeFirst();
}

// The base takes connections as long as the system has any. Peers that
// connect again as soon as they are closed would keep it at that for ever,
// and the thread's other work (the frames of a login among it) would never
// run: after a few connections the listener waits for the thread's next turn.
void CMultiThreadTcpServer::countAccepted()
{
    if (++m_acceptedThisTurn < m_acceptedPerTurn || m_turnPaused)
        return;
    m_turnPaused = true;
    m_savedMaxPending = maxPendingConnections();
    // The base stops taking connections once this many wait in its own list, which stays empty.
    setMaxPendingConnections(0);
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_turnPaused = false;
            m_acceptedThisTurn = 0;
            setMaxPendingConnections(m_savedMaxPending);
            if (isListening())
                resumeAccepting();
        },
        Qt::QueuedConnection);
}

QTcpSocket *CMultiThreadTcpServer::createSocket()
{
    return new QTcpSocket;
}

bool CMultiThreadTcpServer::admits(const QHostAddress &peer)
{
    Q_UNUSED(peer)
    return true;
}

void CMultiThreadTcpServer::incomingConnection(qintptr socketDescriptor)
{
    countAccepted();
    takeConnection(socketDescriptor);
}

void CMultiThreadTcpServer::takeConnection(qintptr socketDescriptor)
{
    QTcpSocket *socket = createSocket();
    if (!socket)
        return;
    if (!socket->setSocketDescriptor(socketDescriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite)
        || !admits(socket->peerAddress())) {
        socket->abort();
        delete socket;
        return;
    }
    CTcpSocketThread *thread = threadWithRoom();
    if (!thread)
        thread = startSocketThread();
    thread->appendSocket(socket);
    m_pendingSockets.append(socket);
    m_pendingPeers.append(socket->peerAddress());
    // Announced from the server's own loop once incomingConnection has
    // returned, and queued before the socket can read anything: whatever the
    // socket's thread then posts to this thread (its first frame) comes after
    // the announcement, never before it.
    QMetaObject::invokeMethod(this, &CMultiThreadTcpServer::newConnection, Qt::QueuedConnection);
    socket->moveToThread(thread);
}

CTcpSocketThread *CMultiThreadTcpServer::threadWithRoom()
{
    for (CTcpSocketThread *thread : qAsConst(m_socketThreads)) {
        if (thread->socketCount() < int(m_countForOneThread))
            return thread;
    }
    return nullptr;
}

CTcpSocketThread *CMultiThreadTcpServer::startSocketThread()
{
    auto *thread = new CTcpSocketThread;
    m_socketThreads.append(thread);
    thread->moveToThread(thread);
    thread->start(m_threadPriority);
    return thread;
}

void CMultiThreadTcpServer::waitWhileBusy(CTcpSocketThread *thread) const
{
    while (thread->isBusy())
        QThread::msleep(kBusyPollMs);
}

void CMultiThreadTcpServer::removeSocket(QTcpSocket *socket)
{
    if (!socket)
        return;
    const int pending = m_pendingSockets.indexOf(socket);
    if (pending >= 0) {
        m_pendingSockets.removeAt(pending);
        m_pendingPeers.removeAt(pending);
    }
    for (int i = 0; i < m_socketThreads.size(); ++i) {
        CTcpSocketThread *thread = m_socketThreads.at(i);
        waitWhileBusy(thread);
        const int index = thread->indexOf(socket);
        if (index < 0)
            continue;
        if (thread->socketCount() == 1) {
            m_socketThreads.removeAt(i);
            deleteSocketThread(thread);
        } else {
            thread->requestSocketStop(index);
        }
        return;
    }
}

// Its finished signal closes and deletes the sockets in the thread itself.
void CMultiThreadTcpServer::deleteSocketThread(CTcpSocketThread *thread)
{
    thread->quit();
    thread->wait();
    delete thread;
}

void CMultiThreadTcpServer::stop()
{
    if (isListening())
        close();
    // Their threads delete them now; they must not be handed out afterwards.
    m_pendingSockets.clear();
    m_pendingPeers.clear();
    const QList<CTcpSocketThread *> threads = m_socketThreads;
    m_socketThreads.clear();
    for (CTcpSocketThread *thread : threads)
        deleteSocketThread(thread);
}

} // namespace OXTCore
