#pragma once

#include <optional>

#include <QUuid>

#include "clientconnection.h"
#include "connectionholder.h"
#include "mirrorlocker.h"
#include "model/system.h"
#include "state/connectionfrontsystems.h"
#include "state/frontsystem.h"

namespace OXTGui {

// A connection of the connection holder that is connected, with its mirror
// held for reading for the scope. Everything is null when the connection is
// missing or not connected, or has no lock, mirrored system or front system.
class CConnectedMirror
{
public:
    explicit CConnectedMirror(const QUuid &connectionGuid)
        : CConnectedMirror(OXTClient::CClientConnectionHolder::instance()->getConnection(connectionGuid))
    {
    }
    explicit CConnectedMirror(OXTClient::CClientConnection *connection)
    {
        if (!connection || connection->state() != OXTClient::CClientConnection::Connected)
            return;
        m_locker.emplace(connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
        OXTClient::CClientSharedDataStorage *storage = m_locker->storage();
        OXTCore::COXTSystem *system = storage ? storage->system() : nullptr;
        COXTFrontSystem *frontSystem = frontSystemOf(connection);
        if (!system || !frontSystem)
            return;
        m_connection = connection;
        m_system = system;
        m_frontSystem = frontSystem;
    }
    CConnectedMirror(const CConnectedMirror &) = delete;
    CConnectedMirror &operator=(const CConnectedMirror &) = delete;

    bool isValid() const { return m_system != nullptr; }
    OXTClient::CClientConnection *connection() const { return m_connection; }
    OXTCore::COXTSystem *system() const { return m_system; }
    COXTFrontSystem *frontSystem() const { return m_frontSystem; }

private:
    std::optional<OXTClient::CMirrorLocker> m_locker;
    OXTClient::CClientConnection *m_connection = nullptr;
    OXTCore::COXTSystem *m_system = nullptr;
    COXTFrontSystem *m_frontSystem = nullptr;
};

} // namespace OXTGui
