/*
 * Lists usable connections in a combo and turns the combo's current item back into a connection.
 * An item carries only a GUID, so the connection is looked up and its state checked again at each
 * use, as it may have dropped since the combo was filled.
 */
#include "rightconnections.h"

#include <QComboBox>

#include "clientconnection.h"
#include "connectionholder.h"
#include "model/interactionaccountregistry.h"

namespace OXTGui {

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;

bool fillConnectionsWithRight(QComboBox *combo, int right, const QUuid &leaving)
{
    combo->clear();
    const OXTCore::CInteractionAccountRegistry *rights = OXTCore::CInteractionAccountRegistry::instance();
    for (CClientConnection *connection : CClientConnectionHolder::instance()->connections()) {
        if (connection->guid() == leaving || connection->state() != CClientConnection::Connected)
            continue;
        if (!rights->hasAccess(connection->interactionGuid(), right))
            continue;
        combo->addItem(connection->name(), connection->guid());
    }
    combo->model()->sort(0, Qt::AscendingOrder);
    if (combo->count() > 0) {
        combo->setCurrentIndex(0);
        return true;
    }
    combo->addItem(QObject::tr("No available server connections", "stdafx"), QUuid());
    return false;
}

CClientConnection *connectedConnectionOf(const QComboBox *combo)
{
    const QUuid guid = combo->currentData().toUuid();
    // The placeholder item holds a null GUID and a combo without a current item gives an invalid
    // variant, which also reads as null; neither is looked up.
    CClientConnection *connection = guid.isNull() ? nullptr : CClientConnectionHolder::instance()->getConnection(guid);
    if (!connection || connection->state() != CClientConnection::Connected)
        return nullptr;
    return connection;
}

} // namespace OXTGui
