#pragma once

#include <QUuid>

// connectedConnection: the connection of a GUID when it is connected.
#include "directories/directoryaccess.h"

class QComboBox;

namespace OXTGui {

// The archive views' server choice: the connected connections whose account
// may browse the archive, by name, each with its GUID under the user role,
// the first current; without any, "No available server connections" with a
// null GUID. The box is made as wide as its names show whole.
void fillArchiveServerConnections(QComboBox *combo);

} // namespace OXTGui
