/*
 * Fills a combo box with the server connections that the archive views can work with. It walks the
 * shared holder's connections, passes over those that are not connected or whose account lacks the
 * browse right, and sorts the rest by name. The box is built from nothing at each call, so an
 * earlier choice is not kept.
 */
#include "archiveconnections.h"

#include <QComboBox>

#include "clientconnection.h"
#include "connectionholder.h"
#include "model/accountoperations.h"
#include "model/interactionaccountregistry.h"
#include "widgets/combowidth.h"

namespace OXTGui {

namespace {

// The box is made wide enough for a name this long.
constexpr int kNameCharacters = 40;

} // namespace

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;

void fillArchiveServerConnections(QComboBox *combo)
{
    combo->clear();
    const QMap<QUuid, CClientConnection *> &connections = CClientConnectionHolder::instance()->connections();
    for (auto it = connections.cbegin(); it != connections.cend(); ++it) {
        CClientConnection *connection = it.value();
        if (!connection || connection->state() != CClientConnection::Connected)
            continue;
        if (!OXTCore::CInteractionAccountRegistry::instance()->hasAccess(connection->interactionGuid(),
                                                                          OXTCore::OperationBrowseArchive))
            continue;
        combo->addItem(connection->name(), QVariant::fromValue(it.key()));
    }
    // The holder's map runs in GUID order, so names are sorted here. The first row is chosen after
    // the sort because the row that became current on being added moves along with it.
    combo->model()->sort(0, Qt::AscendingOrder);
    if (combo->count() > 0)
        combo->setCurrentIndex(0);
    else
        combo->addItem(QObject::tr("No available server connections", "stdafx"), QVariant::fromValue(QUuid()));
    // Its field, in a column of the choices, would cut a longer name.
    fitComboToItems(combo, 0, comboWidthForCharacters(combo, kNameCharacters));
}

} // namespace OXTGui
