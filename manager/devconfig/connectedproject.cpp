/*
 * Lists in a combo box the connected servers on which the account holds all the requested rights,
 * gathering them first so that they can be sorted by name.
 */
#include "devconfig/connectedproject.h"

#include <QComboBox>

#include <algorithm>

#include "model/interactionaccountregistry.h"

namespace OXTGui {

int fillQualifiedConnections(QComboBox *combo, const QList<int> &operations)
{
    using OXTClient::CClientConnection;
    // Clearing first lets the same combo be filled again.
    combo->clear();
    const OXTCore::CInteractionAccountRegistry *accounts = OXTCore::CInteractionAccountRegistry::instance();
    QList<QPair<QString, QUuid>> listed;
    for (CClientConnection *connection : OXTClient::CClientConnectionHolder::instance()->connections()) {
        const QUuid interaction = connection->interactionGuid();
        if (connection->state() == CClientConnection::Connected
            && std::all_of(operations.cbegin(), operations.cend(),
                           [&](int operation) { return accounts->hasAccess(interaction, operation); }))
            listed.append(qMakePair(connection->name(), connection->guid()));
    }
    // The comparison looks at names alone; servers with equal names keep the holder's order.
    std::stable_sort(listed.begin(), listed.end(),
                     [](const QPair<QString, QUuid> &a, const QPair<QString, QUuid> &b) { return a.first < b.first; });
    for (const auto &entry : listed)
        combo->addItem(entry.first, QVariant::fromValue(entry.second));
    // Tested on the gathered list, so the placeholder line is not counted and the result is then
    // 0.
    if (listed.isEmpty())
        combo->addItem(QObject::tr("No available server connections", "stdafx"), QVariant::fromValue(QUuid()));
    return listed.size();
}

} // namespace OXTGui
