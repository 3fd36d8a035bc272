/*
 * Declares the receiving side of a connection's mirror: a public entry takes a message with the
 * GUID of its conversation, private handlers deal with the separate kinds of announcement, and
 * signals carry the outcome on as GUIDs and plain values. The class has no data members, so nearly
 * every handler is given the interaction GUID to tell which mirror is meant. Change records take
 * two steps joined by a list of old values, which applyChangeInfos fills and reportChanges reads.
 */
#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include "model/corefunctions.h"

namespace OXTCore {
// Forward declarations are enough because the header uses these types only through pointers,
// references to members of COXTSubdivision included.
class COXTGeoObjectsHolder;
class COXTMessage;
class COXTSubdivision;
} // namespace OXTCore

namespace OXTClient {

// Keeps one connection's mirror of the service's project tree in step with
// what the service announces (login, change records, devices, directory,
// geo objects, candidates, users) and tells by its signals what changed; the
// dispatcher passes each of them on as its own signal of the same name. A
// child of the dispatcher, it lives and runs in the dispatcher's thread.
class CClientMirrorUpdates : public QObject
{
    Q_OBJECT

public:
    explicit CClientMirrorUpdates(QObject *parent) : QObject(parent) {}

    // False when the message is none of the mirror's.
    bool process(const QUuid &interactionGuid, OXTCore::COXTMessage *message);
    // Change records find their targets in this conversation's own mirror:
    // two connections to one service hold objects of the same GUIDs.
    void applyChangeInfos(const QUuid &interactionGuid, const OXTCore::COXTMessage *message,
                          QList<QVariant> &oldValues);

signals:
    void signalAutorizationResult(bool result);
    // The service refused the login and password (it answered 2).
    void signalLoginRefused();
    void signalAddedDevice(const QUuid &deviceGuid);
    // The changed member is named by class id and offset rather than by a signal of its own, so
    // one signal serves objects of different classes. The old value travels along because the
    // record has been applied to the mirror by then.
    void signalChangedOXTObject(const QUuid &objectGuid, uint baseClassId, uint offset, const QVariant &additionalInfo,
                                const QVariant &oldValue);
    void signalChangedInterviewState(const QUuid &deviceGuid);
    void signalDeletedDevice(const QUuid &deviceGuid);
    void signalAddedSubdivision(const QUuid &subdivisionGuid, const QUuid &parentGuid);
    void signalRemovedSubdivision(const QUuid &subdivisionGuid);
    void signalAddedBrigade(const QUuid &brigadeGuid, const QUuid &subdivisionGuid);
    // The code goes with the GUIDs so that a receiver can still name the brigade once it has left
    // the tree.
    void signalRemovedBrigade(const QUuid &brigadeGuid, const QUuid &subdivisionGuid, const QString &code);
    void signalAddedWork(const QUuid &workGuid, const QUuid &subdivisionGuid);
    void signalRemovedWork(const QUuid &workGuid, const QUuid &subdivisionGuid, const QString &code);
    void signalAddedField(const QUuid &fieldGuid);
    void signalRemovedField(const QUuid &fieldGuid, const QString &code);
    void signalAddedCluster(const QUuid &clusterGuid, const QUuid &fieldGuid);
    // Here the code comes second and the holder last, unlike in signalRemovedBrigade. The two
    // GUIDs have the same type, so swapping them would still compile.
    void signalRemovedCluster(const QUuid &clusterGuid, const QString &code, const QUuid &fieldGuid);
    // A single GUID stands for the holder, whereas signalRemovedWell has separate arguments for
    // the field and the cluster.
    void signalAddedWell(const QUuid &wellGuid, const QUuid &holderGuid);
    void signalRemovedWell(const QUuid &wellGuid, const QString &code, const QUuid &fieldGuid, const QUuid &clusterGuid);
    void signalEditedCoordinatesOfGeoObject(const QUuid &objectGuid, const QList<QPointF> &lstCoordinates);
    void signalSettedCodesIndicatingAbsenceOfGeoObject(OXTCore::EKVT80CodeType kind, const QStringList &previous);
    void signalAddedKvt80DeviceCandidate(const QUuid &interactionGuid);
    void signalRemovedKvt80DeviceCandidate(const QUuid &interactionGuid);
    void signalAddedUser(const QUuid &accountGuid);
    void signalRemovedUser(const QUuid &accountGuid);
    void signalChangedChannelHolder(const QUuid &deviceGuid);
    void signalChangedCameraHolder(const QUuid &deviceGuid);

private:
    // Gets no interaction GUID, so it has no mirror to address.
    void processLoginRefused(const OXTCore::COXTMessage *message);
    // The message is not const here, nor in the handlers that add objects, so these may alter it;
    // the handlers for removals get it const and can only read it.
    void processLoginAccepted(const QUuid &interactionGuid, OXTCore::COXTMessage *message);
    void processChangeInfos(const QUuid &interactionGuid, OXTCore::COXTMessage *message);
    // The geo objects are const and the message is not: records are dropped from the message, and
    // the tree stays as it is.
    void dropAbsentCodeRecords(OXTCore::COXTMessage *message, const OXTCore::COXTGeoObjectsHolder *geo);
    // The list is matched to the message's records by position, so no record may be dropped
    // between applying and reporting. With records A, B, C and old values a, b, c, losing A in
    // between would pair B with a.
    void reportChanges(const OXTCore::COXTMessage *message, const QList<QVariant> &oldValues);
    void processAddedDevice(const QUuid &interactionGuid, OXTCore::COXTMessage *message);
    void processSetInterview(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processDeletedDevices(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processChannels(const QUuid &interactionGuid, OXTCore::COXTMessage *message);
    void processCameras(const QUuid &interactionGuid, OXTCore::COXTMessage *message);
    void processAddedSubdivision(const QUuid &interactionGuid, OXTCore::COXTMessage *message);
    void processRemovedSubdivision(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    // No signal above is named for a move, unlike for adding and removing.
    void processMovedSubdivision(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    // Brigades and works: held by a subdivision, they come and go alike.
    template <class T>
    void processAddedToSubdivision(const QUuid &interactionGuid, OXTCore::COXTMessage *message,
                                   void (OXTCore::COXTSubdivision::*insert)(T *),
                                   void (CClientMirrorUpdates::*added)(const QUuid &, const QUuid &));
    // T follows from the take method, which hands back the removed object; the signal's arguments
    // must keep the order object, subdivision, code. Only the declaration stands here, so calls
    // belong in the source file that holds the body.
    template <class T>
    void processRemovedFromSubdivision(const QUuid &interactionGuid, const OXTCore::COXTMessage *message,
                                       T *(OXTCore::COXTSubdivision::*take)(const QUuid &),
                                       void (CClientMirrorUpdates::*removed)(const QUuid &, const QUuid &,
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
};

} // namespace OXTClient
