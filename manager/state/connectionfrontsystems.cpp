/*
 * Connects the client's front-system interface to the process-wide registry. Loading this library
 * installs one adapter object, which keeps no state of its own; its calls use the connection's
 * GUID to reach the registry or the front system held there.
 */
#include "connectionfrontsystems.h"

#include "clientconnection.h"
#include "frontsystem.h"
#include "frontsystemsregistry.h"

namespace OXTGui {

namespace {

// Never deleted: a connection may still save its front system while the
// process's static objects are being destroyed.
const bool s_registered = [] {
    OXTClient::IFrontSystems::setInstance(new CConnectionFrontSystems);
    return true;
}();

} // namespace

void CConnectionFrontSystems::loadFrontSystem(const QUuid &interactionGuid, const OXTCore::COXTSystem *system)
{
    CFrontSystemsRegistry::instance()->loadFrontSystem(interactionGuid, system);
}

void CConnectionFrontSystems::saveFrontSystem(const QUuid &interactionGuid, bool drop)
{
    // A dropped link's display state is written off the GUI thread.
    if (drop)
        CFrontSystemsRegistry::instance()->dropFrontSystemLater(interactionGuid);
    else
        CFrontSystemsRegistry::instance()->saveFrontSystem(interactionGuid, false);
}

// Succeeds without change when the device already has a record, so a repeated call keeps the
// operator's settings. False means that no front system is loaded or the record could not be
// added.
bool CConnectionFrontSystems::addFrontDevice(const QUuid &interactionGuid, const QUuid &deviceGuid, int deviceType)
{
    COXTFrontSystem *front = CFrontSystemsRegistry::instance()->frontSystem(interactionGuid);
    if (!front)
        return false;
    return front->frontDevice(deviceGuid) || front->addNewFrontDevice(deviceGuid, deviceType);
}

bool CConnectionFrontSystems::removeFrontDevice(const QUuid &interactionGuid, const QUuid &deviceGuid)
{
    COXTFrontSystem *front = CFrontSystemsRegistry::instance()->frontSystem(interactionGuid);
    if (!front)
        return false;
    // removeFrontDevice only detaches the record, so the pointer is fetched first and deleted
    // here. A device without a record still counts as success.
    if (COXTFrontDevice *frontDevice = front->frontDevice(deviceGuid)) {
        front->removeFrontDevice(deviceGuid);
        delete frontDevice;
    }
    return true;
}

COXTFrontSystem *frontSystemOf(const OXTClient::CClientConnection *connection)
{
    return connection ? CFrontSystemsRegistry::instance()->frontSystem(connection->interactionGuid()) : nullptr;
}

} // namespace OXTGui
