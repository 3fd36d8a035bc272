#pragma once

#include <QUuid>

class QComboBox;

namespace OXTClient {
class CClientConnection;
}

namespace OXTGui {

// Fills the combo with the connections that are connected and whose account
// holds the right (text: the connection's name, data: its GUID), sorted by
// name, and makes the first current. The connection leaving (its mirror is
// being dropped) is left out. With none, the combo holds the single item "No
// available server connections" with a null GUID; gives whether any was
// listed.
bool fillConnectionsWithRight(QComboBox *combo, int right, const QUuid &leaving = QUuid());

// The connection of the combo's current item while it is connected; null
// otherwise.
OXTClient::CClientConnection *connectedConnectionOf(const QComboBox *combo);

} // namespace OXTGui
