#pragma once

#include <QPointF>
#include <QUuid>

namespace OXTGui {

class CFormAddChangeDevice;
class COXTBaseFrontGraphicsState;

// Gives a new device its first places on the three map kinds of the
// manager's front state: the centre of the picture map; on the coordinate
// and web maps its location, moved right and up (60 scene units beyond
// zoom 10, else 30) and kept inside that map's scene.
void placeNewFrontDevice(COXTBaseFrontGraphicsState *state, const QPointF &longitudeLatitude, int iconIndex);

// After an add-device form was accepted: places the new device in the front
// state of the form's connection and sends the form's add message there.
// The new device's GUID, or null when nothing was sent (connection missing
// or not connected, no message, no device or geo state, no front system).
QUuid sendNewDevice(CFormAddChangeDevice &form);

} // namespace OXTGui
