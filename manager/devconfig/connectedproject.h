#pragma once

#include <QList>
#include <QUuid>

#include <optional>

#include "clientconnection.h"
#include "connectionholder.h"
#include "mirrorlocker.h"
#include "model/system.h"

class QComboBox;

namespace OXTGui {

// A connection of the connection holder, with its mirrored project held for
// reading for the scope, while the connection is connected; both are null
// otherwise (the project also without lock or mirror).
class CConnectedProject
{
public:
    explicit CConnectedProject(const QUuid &connectionGuid)
    {
        m_connection = OXTClient::CClientConnectionHolder::instance()->getConnection(connectionGuid);
        if (!m_connection || m_connection->state() != OXTClient::CClientConnection::Connected) {
            m_connection = nullptr;
            return;
        }
        m_locker.emplace(m_connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
        m_system = m_locker->storage() ? m_locker->storage()->system() : nullptr;
    }
    CConnectedProject(const CConnectedProject &) = delete;
    CConnectedProject &operator=(const CConnectedProject &) = delete;

    OXTClient::CClientConnection *connection() const { return m_connection; }
    OXTCore::COXTSystem *system() const { return m_system; }
    // Releases the lock before the scope ends; the project is then null.
    void unlock()
    {
        if (m_locker)
            m_locker->unlock();
        m_system = nullptr;
    }

private:
    std::optional<OXTClient::CMirrorLocker> m_locker;
    OXTClient::CClientConnection *m_connection = nullptr;
    OXTCore::COXTSystem *m_system = nullptr;
};

// Fills the combo with the connected connections whose account may do every
// one of the operations, by name (their GUIDs as item data); the single
// "No available server connections" line with a null GUID when there is
// none. The number of connections listed.
int fillQualifiedConnections(QComboBox *combo, const QList<int> &operations);

} // namespace OXTGui
