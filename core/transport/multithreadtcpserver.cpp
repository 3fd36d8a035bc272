#include "multithreadtcpserver.h"

#include <QTcpSocket>
#include <QMetaObject>
#include <QTimer>

#include "model/logger.h"
#include "platform/resourcereserve.h"
#include "platform/socketsend.h"
#include "tcpsocketthread.h"

namespace OXTCore {

namespace {
// A stop request is one queued call in the socket's thread: looking again
// soon keeps a listener that closes many connections taking new ones.
constexpr unsigned long kBusyPollMs = 1;
// After the system refused to accept, the listener waits this long.
constexpr int kAcceptRetryMs = 100;
}

CMultiThreadTcpServer::CMultiThreadTcpServer(QThread::Priority threadPriority, QObject *parent)
    : QTcpServer(parent)
    , m_threadPriority(threadPriority)
{
    connect(this, &QTcpServer::acceptError, this, &CMultiThreadTcpServer::slotAcceptError);
}

CMultiThreadTcpServer::~CMultiThreadTcpServer()
{
    stop();
}

bool CMultiThreadTcpServer::listenQueued(const QHostAddress &address, quint16 port)
{
    if (!listen(address, port))
        return false;
    OXTPlatform::setListenBacklog(socketDescriptor(), kListenBacklog);
    return true;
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

bool CMultiThreadTcpServer::makesRoomWhileShort(const QHostAddress &peer)
{
    Q_UNUSED(peer)
    return false;
}

QString CMultiThreadTcpServer::closeAtOnce(qintptr socketDescriptor)
{
    QTcpSocket refused;
    if (!refused.setSocketDescriptor(socketDescriptor))
        return QString();
    const QString peer = refused.peerAddress().toString();
    refused.abort();
    return peer;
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
        || !roomWhileShort(socket->peerAddress()) || !admits(socket->peerAddress())) {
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

// The sessions the service has go on; a thread it cannot start for a new
// peer must not end them all. One line when the refusals begin, one when
// connections are taken again; a shortage that comes and goes is told once
// a minute at most.
bool CMultiThreadTcpServer::roomWhileShort(const QHostAddress &peer)
{
    if (!OXTPlatform::resourcesShort()) {
        endShortage();
        return true;
    }
    if (makesRoomWhileShort(peer))
        return true;
    ++m_closedWhileShort;
    if (m_refusedWhileShort++ == 0 && (!m_lastShortageLog.isValid() || m_lastShortageLog.elapsed() >= 60000)) {
        m_lastShortageLog.start();
        m_shortageTold = true;
        CLogger::instance()->writeLog(QStringLiteral("CMultiThreadTcpServer: port %1: the service is short of "
                                                     "descriptors or tasks (%2); connection from %3 closed, and "
                                                     "every new one until it is not (%4 closed so far)")
                                          .arg(serverPort())
                                          .arg(OXTPlatform::lastResourceHeadroom().text(), peer.toString())
                                          .arg(m_closedWhileShort));
    }
    return false;
}

void CMultiThreadTcpServer::endShortage()
{
    if (m_refusedWhileShort == 0)
        return;
    if (m_shortageTold) {
        CLogger::instance()->writeLog(QStringLiteral("CMultiThreadTcpServer: port %1: new connections are taken "
                                                     "again (%2); %3 were closed meanwhile")
                                          .arg(serverPort())
                                          .arg(OXTPlatform::lastResourceHeadroom().text())
                                          .arg(m_refusedWhileShort));
    }
    m_refusedWhileShort = 0;
    m_shortageTold = false;
}

void CMultiThreadTcpServer::slotAcceptError(QAbstractSocket::SocketError error)
{
    Q_UNUSED(error)
    ++m_acceptErrors;
    if (!m_lastAcceptErrorLog.isValid() || m_lastAcceptErrorLog.elapsed() >= 60000) {
        m_lastAcceptErrorLog.start();
        CLogger::instance()->writeLog(QStringLiteral("CMultiThreadTcpServer: port %1: a connection could not be "
                                                     "accepted: %2 (%3 so far); the next try in %4 ms")
                                          .arg(serverPort())
                                          .arg(errorString())
                                          .arg(m_acceptErrors)
                                          .arg(kAcceptRetryMs));
    }
    if (m_acceptResumeScheduled)
        return;
    m_acceptResumeScheduled = true;
    QTimer::singleShot(kAcceptRetryMs, this, [this] {
        m_acceptResumeScheduled = false;
        if (isListening() && !m_turnPaused)
            resumeAccepting();
    });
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
    // Waited for: a new thread takes its loop's descriptor only once the
    // system runs it, and a burst of connections would otherwise start many
    // threads whose descriptors no count has seen yet, each of which ends
    // the process when none is left for it.
    thread->startRunning(m_threadPriority);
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
