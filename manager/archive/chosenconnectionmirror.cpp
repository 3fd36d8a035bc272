/*
 * Finds the connection by its guid, locks its mirror for reading and hands out the system found
 * there, giving up early when a condition is not met.
 */
#include "chosenconnectionmirror.h"

#include "clientconnection.h"
#include "clientshareddata.h"
#include "connectionholder.h"
#include "mirrorlocker.h"
#include "model/system.h"

namespace OXTGui {

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTClient::CMirrorLocker;

CChosenConnectionMirror::CChosenConnectionMirror(const QUuid &connectionGuid, bool chosen)
{
    if (!chosen)
        return;
    CClientConnection *connection = CClientConnectionHolder::instance()->getConnection(connectionGuid);
    if (!connection || connection->state() != CClientConnection::Connected)
        return;
    // The locker is a member, so the lock lasts as long as this object, and the system pointer
    // must not be used beyond that.
    m_locker.reset(new CMirrorLocker(connection->interactionGuid(), CMirrorLocker::EMode::Read));
    if (m_locker->storage())
        m_system = m_locker->storage()->system();
}

// Defined here because deleting the locker needs its full type, which the header only declares.
CChosenConnectionMirror::~CChosenConnectionMirror() = default;

} // namespace OXTGui
