#pragma once

#include <QList>
#include <QUuid>
#include <QVariant>

namespace OXTCore {
class COXTGeoObjectsHolder;
class COXTMessage;
class COXTSubdivision;
} // namespace OXTCore

namespace OXTClient {

class CClientDispatcher;

// Keeps one connection's mirror of the service's project tree in step with
// what the service announces (login, change records, devices, directory,
// geo objects, candidates, users) and tells the dispatcher's listeners what
// changed. Runs in the dispatcher's thread, on the dispatcher's signals.
class CClientMirrorUpdates
{
public:
    explicit CClientMirrorUpdates(CClientDispatcher &dispatcher) : m_dispatcher(dispatcher) {}
    CClientMirrorUpdates(const CClientMirrorUpdates &) = delete;
    CClientMirrorUpdates &operator=(const CClientMirrorUpdates &) = delete;

    // False when the message is none of the mirror's.
    bool process(const QUuid &interactionGuid, OXTCore::COXTMessage *message);
    // Change records find their targets in this conversation's own mirror:
    // two connections to one service hold objects of the same GUIDs.
    void applyChangeInfos(const QUuid &interactionGuid, const OXTCore::COXTMessage *message,
                          QList<QVariant> &oldValues);

private:
    void processLoginRefused(const OXTCore::COXTMessage *message);
    void processLoginAccepted(const QUuid &interactionGuid, OXTCore::COXTMessage *message);
    void processChangeInfos(const QUuid &interactionGuid, OXTCore::COXTMessage *message);
    void dropAbsentCodeRecords(OXTCore::COXTMessage *message, const OXTCore::COXTGeoObjectsHolder *geo);
    void reportChanges(const OXTCore::COXTMessage *message, const QList<QVariant> &oldValues);
    void processAddedDevice(const QUuid &interactionGuid, OXTCore::COXTMessage *message);
    void processSetInterview(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processDeletedDevices(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processChannels(const QUuid &interactionGuid, OXTCore::COXTMessage *message);
    void processCameras(const QUuid &interactionGuid, OXTCore::COXTMessage *message);
    void processAddedSubdivision(const QUuid &interactionGuid, OXTCore::COXTMessage *message);
    void processRemovedSubdivision(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processMovedSubdivision(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    // Brigades and works: held by a subdivision, they come and go alike.
    template <class T>
    void processAddedToSubdivision(const QUuid &interactionGuid, OXTCore::COXTMessage *message,
                                   void (OXTCore::COXTSubdivision::*insert)(T *),
                                   void (CClientDispatcher::*added)(const QUuid &, const QUuid &));
    template <class T>
    void processRemovedFromSubdivision(const QUuid &interactionGuid, const OXTCore::COXTMessage *message,
                                       T *(OXTCore::COXTSubdivision::*take)(const QUuid &),
                                       void (CClientDispatcher::*removed)(const QUuid &, const QUuid &,
                                                                          const QString &));
    void processAddedField(const QUuid &interactionGuid, OXTCore::COXTMessage *message);
    void processRemovedField(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processAddedCluster(const QUuid &interactionGuid, OXTCore::COXTMessage *message);
    void processRemovedCluster(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processAddedWell(const QUuid &interactionGuid, OXTCore::COXTMessage *message);
    void processRemovedWell(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processCoordinates(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processCodesIndicatingAbsence(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processAddedCandidate(const QUuid &interactionGuid, OXTCore::COXTMessage *message);
    void processRemovedCandidate(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processAddedUser(const QUuid &interactionGuid, OXTCore::COXTMessage *message);
    void processRemovedUser(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processChangedUser(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);

    CClientDispatcher &m_dispatcher;
};

} // namespace OXTClient
