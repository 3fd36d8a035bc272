#pragma once

#include <QString>
#include <QUuid>

namespace OXTServer {

// Where a device's media files lie: the media root (the same one uploads
// write under) and the device's serial in upper-case hex.
struct SDeviceMediaFolder
{
    QString root;
    QString serialHex;
};

// False when the device has no KVT-80 state with a serial number. Takes the
// storage's read lock.
bool deviceMediaFolder(const QUuid &deviceGuid, SDeviceMediaFolder &folder);

} // namespace OXTServer
