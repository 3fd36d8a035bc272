#pragma once

#include "frontsystems.h"

namespace OXTClient {
class CClientConnection;
} // namespace OXTClient

namespace OXTGui {
class COXTFrontSystem;

// The client's front systems, kept in the process's CFrontSystemsRegistry.
// Registered with the client when this library loads.
class CConnectionFrontSystems : public OXTClient::IFrontSystems
{
public:
    void loadFrontSystem(const QUuid &interactionGuid, const OXTCore::COXTSystem *system) override;
    void saveFrontSystem(const QUuid &interactionGuid, bool drop) override;
    bool addFrontDevice(const QUuid &interactionGuid, const QUuid &deviceGuid, int deviceType) override;
    bool removeFrontDevice(const QUuid &interactionGuid, const QUuid &deviceGuid) override;
};

// The front system of a live connection, or null (no connection, or none
// loaded for it).
COXTFrontSystem *frontSystemOf(const OXTClient::CClientConnection *connection);

} // namespace OXTGui
