// The server dispatcher's own life: stopping (with the wait for uploads),
// moving the listeners to new ports, and a client's disconnect.

#include "serverdispatcher.h"

#include <QDateTime>
#include <QHostAddress>

#include "dispatcher/dispatcherjournal.h"
#include "dispatcher/trendhandler.h"
#include "dispatcher/uploadhandler.h"
#include "dispatcher/serverinteractionmanager.h"
#include "dispatcher/serversharedata.h"
#include "model/logger.h"
#include "transport/kvt80tcpinteractionmanager.h"

namespace OXTServer {

using namespace OXTCore;

void CServerDispatcher::slotStop()
{
    if (CInteractionManager *listener = interactionManager()) {
        // The uploads of the connections this ends are the stop's to end, or
        // go on across a move to another port.
        m_listenerStopping = true;
        listener->stop();
        m_listenerStopping = false;
    }
}

void CServerDispatcher::slotStopped()
{
    if (m_clientsPortChangePending) {
        m_clientsPortChangePending = false;
        if (CInteractionManager *listener = interactionManager())
            listener->start(QHostAddress(QHostAddress::Any), m_newClientsPort);
        return;
    }
    // Otherwise the last upload to report its end announces the stop.
    if (m_uploads->stopAllUploads() == 0)
        CBaseDispatcher::slotStopped();
}

void CServerDispatcher::slotSetNewClientsPort(ushort newPort)
{
    m_newClientsPort = newPort;
    m_clientsPortChangePending = true;
    slotStop();
}

void CServerDispatcher::slotSetNewKVT80Port(ushort newPort)
{
    m_newKvt80Port = newPort;
    m_kvt80PortChangePending = true;
    CKVT80TcpInteractionManager *instruments = CKVT80TcpInteractionManager::instance();
    connect(instruments, &CKVT80TcpInteractionManager::signalStopped, this,
            &CServerDispatcher::slotKVT80TcpInteractionManagerStopped, Qt::UniqueConnection);
    emit instruments->signalStop();
}

void CServerDispatcher::slotKVT80TcpInteractionManagerStopped()
{
    if (!m_kvt80PortChangePending)
        return;
    CKVT80TcpInteractionManager *instruments = CKVT80TcpInteractionManager::instance();
    emit instruments->signalStart(QHostAddress(QHostAddress::Any), m_newKvt80Port);
    disconnect(instruments, &CKVT80TcpInteractionManager::signalStopped, this,
               &CServerDispatcher::slotKVT80TcpInteractionManagerStopped);
    m_kvt80PortChangePending = false;
}

void CServerDispatcher::slotInitializeDeleting()
{
    deleteLater();
}

// The session's entries are still there: they are freed right after this.
void CServerDispatcher::slotInteractionRemoved(const QUuid &interactionGuid)
{
    m_trends->removeTrendWatcher(interactionGuid);
    writeDisconnectLines(interactionGuid);
    CBaseDispatcher::slotInteractionRemoved(interactionGuid);
}

// Texts the client reported are escaped before they reach a log.
void CServerDispatcher::writeDisconnectLines(const QUuid &interactionGuid)
{
    const CClientSessionRegistry *sessions = CClientSessionRegistry::instance();
    const QString login = CLogger::escaped(sessions->login(interactionGuid));
    const QString user = CLogger::escaped(sessions->clientUserName(interactionGuid));
    const QString address = CLogger::escaped(sessions->clientAddress(interactionGuid));
    CLogger::instance()->writeLog(login + QStringLiteral(" | ") + user + QStringLiteral(" | ") + address
                                      + QStringLiteral(" ") + QObject::tr("Disconnection", "LogEvent"),
                                  CLogger::Extended);
    appendClientJournalLine(QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"))
                            + QStringLiteral(": Disconnect ") + login + QStringLiteral(", ") + user
                            + QStringLiteral(", ") + address + QStringLiteral("\n"));
}

} // namespace OXTServer
