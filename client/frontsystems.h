#pragma once

#include <QUuid>

namespace OXTCore {
class COXTSystem;
} // namespace OXTCore

namespace OXTClient {

// What a connection asks of the display state the manager keeps for each
// server system (its front system): load it after a login, save it when the
// conversation ends, and follow the devices the service adds and deletes.
// The client owns this interface so that it needs none of the manager's
// classes; the manager's state registers its implementation when it loads.
// Keyed by the connection's interaction GUID. GUI thread only.
class IFrontSystems
{
public:
    virtual ~IFrontSystems() = default;

    // The registered implementation; null in a program that keeps no display
    // state (its connections then pass every device notice on).
    static IFrontSystems *instance();
    // Not owned; it must outlive every connection.
    static void setInstance(IFrontSystems *frontSystems);

    // The caller holds the read lock of the connection's mirrored system
    // (null when the mirror holds none).
    virtual void loadFrontSystem(const QUuid &interactionGuid, const OXTCore::COXTSystem *system) = 0;
    // With drop set the front system is let go of afterwards, written or not.
    virtual void saveFrontSystem(const QUuid &interactionGuid, bool drop) = 0;
    // A device with a geo state was added: true when the front system holds
    // its record (it had one, or one was made now); false when the
    // connection has no front system or no record could be made.
    virtual bool addFrontDevice(const QUuid &interactionGuid, const QUuid &deviceGuid, int deviceType) = 0;
    // A device was deleted: its record is dropped. False when the connection
    // has no front system.
    virtual bool removeFrontDevice(const QUuid &interactionGuid, const QUuid &deviceGuid) = 0;

private:
    static IFrontSystems *s_instance;
};

} // namespace OXTClient
