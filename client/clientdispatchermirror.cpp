// The handlers that keep a conversation's mirror in step with the service.

#include "clientdispatcher.h"

#include <QScopedPointer>

#include "clientshareddata.h"
#include "mirrorlocker.h"
#include "model/account.h"
#include "model/accountholder.h"
#include "model/changeinfo.h"
#include "model/channel.h"
#include "model/camera.h"
#include "model/device.h"
#include "model/devicecandidate.h"
#include "model/geoobject.h"
#include "model/geoobjectsholder.h"
#include "model/interactionaccountregistry.h"
#include "model/message.h"
#include "model/objectregistry.h"
#include "model/serversettings.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"

namespace OXTCore {

namespace {

// These two numbers together mark a change record that sets a geo object's code;
// dropAbsentCodeRecords compares both with the record's class id and offset.
constexpr int kCodeGeoObject = 8;
constexpr int kOffsetGeoCode = 28;
// The kinds as they stand in the messages. A well's holder is a field or a cluster; geoObjectOf,
// used for coordinates, accepts the well as a third kind.
constexpr quint8 kHolderField = 0;
constexpr quint8 kHolderCluster = 1;
constexpr quint8 kGeoWell = 2;

// A negative number leaves that count unchecked. Handlers call this before reading anything, so a
// message of another layout is dropped whole.
bool counts(const COXTMessage *message, int parameters, int objects)
{
    return (parameters < 0 || message->parameterCount() == parameters)
           && (objects < 0 || message->objectCount() == objects);
}

// Takes the message's first object out when it is a T; otherwise it is
// destroyed and null returned.
template <class T>
T *takeFirstAs(COXTMessage *message)
{
    COXTObject *object = message->takeObject(0);
    if (T *typed = objectCast<T>(object))
        return typed;
    delete object;
    return nullptr;
}

// Null while the conversation has no mirror, as before its login is accepted. What it returns
// belongs to the mirror and may be used only while the locker lives.
COXTSystem *mirroredSystem(const CMirrorLocker &mirror)
{
    return mirror.storage() ? mirror.storage()->system() : nullptr;
}

// Null covers a missing mirror, a missing system and a missing holder alike, so a handler needs
// one test. The two helpers after it work the same way.
COXTStuffHolder *stuffHolderOf(const CMirrorLocker &mirror)
{
    COXTSystem *system = mirroredSystem(mirror);
    return system ? system->stuffHolder() : nullptr;
}

COXTGeoObjectsHolder *geoHolderOf(const CMirrorLocker &mirror)
{
    COXTSystem *system = mirroredSystem(mirror);
    return system ? system->geoObjectsHolder() : nullptr;
}

COXTDeviceHolder *deviceHolderOf(const CMirrorLocker &mirror)
{
    COXTSystem *system = mirroredSystem(mirror);
    return system ? system->deviceHolder() : nullptr;
}

// The accounts hang on the storage and not on the system, so they can be there without a system;
// processAddedUser tests the two apart.
COXTAccountHolder *accountHolderOf(const CMirrorLocker &mirror)
{
    return mirror.storage() ? mirror.storage()->accountHolder() : nullptr;
}

// The kinds are 0 for fields, 1 for clusters and 2 for wells. Another kind gives an empty list, so
// no code counts as absent for it.
QStringList absenceCodes(const COXTGeoObjectsHolder *geo, int kind)
{
    switch (kind) {
    case 0:
        return geo->codesIndicatingAbsenceOfField();
    case 1:
        return geo->codesIndicatingAbsenceOfCluster();
    case 2:
        return geo->codesIndicatingAbsenceOfWell();
    default:
        return QStringList();
    }
}

// Geo objects by their trimmed name, in GUID order.
template <class M>
bool mapHasName(const M &map, const QString &name)
{
    // The names in the map are trimmed here, but the name looked for is not: the caller must pass
    // it trimmed. Case matters.
    for (auto *object : map) {
        if (object && object->name().trimmed() == name)
            return true;
    }
    return false;
}

bool fieldNamed(const COXTGeoObjectsHolder *geo, const QString &name)
{
    return mapHasName(geo->fields(), name);
}

// A cluster stands either directly in the holder or inside a field, so both levels are searched.
bool clusterNamed(const COXTGeoObjectsHolder *geo, const QString &name)
{
    if (mapHasName(geo->clusters(), name))
        return true;
    for (const COXTField *field : geo->fields()) {
        if (field && mapHasName(field->clusters(), name))
            return true;
    }
    return false;
}

// A well can stand in four places: in the holder, in one of the holder's clusters, in a field, or
// in a cluster of a field. Leaving one out would let the name of an existing well pass as free.
bool wellNamed(const COXTGeoObjectsHolder *geo, const QString &name)
{
    if (mapHasName(geo->wells(), name))
        return true;
    for (const COXTCluster *cluster : geo->clusters()) {
        if (cluster && mapHasName(cluster->wells(), name))
            return true;
    }
    for (const COXTField *field : geo->fields()) {
        if (!field)
            continue;
        if (mapHasName(field->wells(), name))
            return true;
        for (const COXTCluster *cluster : field->clusters()) {
            if (cluster && mapHasName(cluster->wells(), name))
                return true;
        }
    }
    return false;
}

COXTGeoObject *geoObjectOf(const COXTGeoObjectsHolder *geo, const QUuid &guid, quint8 kind)
{
    switch (kind) {
    case kHolderField:
        return geo->findField(guid);
    case kHolderCluster:
        return geo->findCluster(guid);
    case kGeoWell:
        return geo->findWell(guid);
    default:
        return nullptr;
    }
}

// A count read from the message, bounded by the parameters that follow it.
int boundedCount(int count, int available)
{
    // The inner qMax keeps the upper bound from falling below the lower one. A count of 5 with 3
    // parameters left gives 3; a count of -1, or -1 parameters left, gives 0.
    return qBound(0, count, qMax(0, available));
}

} // namespace

// Routes a message by its code to the handler that changes the mirror. True means that the code is
// one of these, even when the handler dropped the message; false leaves it to the caller. Apart
// from the two login cases, the handlers lock the mirror themselves, so the caller must not hold
// that lock.
bool CClientDispatcher::processMirrorMessage(const QUuid &interactionGuid, COXTMessage *message)
{
    switch (message->code()) {
    case 2: processLoginRefused(message); break;
    case 3: processLoginAccepted(interactionGuid, message); break;
    case 4: processChangeInfos(interactionGuid, message); break;
    case 7: processAddedDevice(interactionGuid, message); break;
    case 8: processSetInterview(interactionGuid, message); break;
    case 9: processDeletedDevices(interactionGuid, message); break;
    case 13: processChannels(interactionGuid, message); break;
    case 15: processAddedSubdivision(interactionGuid, message); break;
    case 16: processRemovedSubdivision(interactionGuid, message); break;
    case 17: processAddedBrigade(interactionGuid, message); break;
    case 18: processRemovedBrigade(interactionGuid, message); break;
    case 19: processAddedWork(interactionGuid, message); break;
    case 20: processRemovedWork(interactionGuid, message); break;
    case 21: processAddedField(interactionGuid, message); break;
    case 22: processRemovedField(interactionGuid, message); break;
    case 23: processAddedCluster(interactionGuid, message); break;
    case 24: processRemovedCluster(interactionGuid, message); break;
    case 25: processAddedWell(interactionGuid, message); break;
    case 26: processRemovedWell(interactionGuid, message); break;
    case 27: processCoordinates(interactionGuid, message); break;
    case 33: processCodesIndicatingAbsence(interactionGuid, message); break;
    case 34: processAddedCandidate(interactionGuid, message); break;
    case 35: processRemovedCandidate(interactionGuid, message); break;
    case 36: processAddedUser(interactionGuid, message); break;
    case 37: processRemovedUser(interactionGuid, message); break;
    case 38: processChangedUser(interactionGuid, message); break;
    case 53: processMovedSubdivision(interactionGuid, message); break;
    case 67: processCameras(interactionGuid, message); break;
    default: return false;
    }
    return true;
}

// ------------------------------------------------------------ login

void CClientDispatcher::processLoginRefused(const COXTMessage *message)
{
    // A refusal carries nothing; one with content is ignored and gives no signal.
    if (counts(message, 0, 0))
        emit signalAutorizationResult(false);
}

// Builds the conversation's mirror from the four objects of the login answer. The other handlers
// find no mirror before this has run, and drop their messages.
void CClientDispatcher::processLoginAccepted(const QUuid &interactionGuid, COXTMessage *message)
{
    if (!counts(message, 0, 4))
        return;
    CClientSharedDataStorageHolder *holder = CClientSharedDataStorageHolder::instance();
    // A second login answer leaves the existing mirror untouched and reports a failed login. The
    // test comes before the objects are taken, so they stay with the message.
    if (holder->storage(interactionGuid)) {
        emit signalAutorizationResult(false);
        return;
    }
    // Taking from index 0 four times gives the objects in their fixed order: the current account,
    // the accounts, the system, the settings.
    QScopedPointer<COXTObject> account(message->takeObject(0));
    QScopedPointer<COXTObject> accounts(message->takeObject(0));
    QScopedPointer<COXTObject> system(message->takeObject(0));
    QScopedPointer<COXTObject> settings(message->takeObject(0));
    // Nothing has been registered yet, so one wrong type ends the login without a trace and the
    // scoped pointers destroy all four objects.
    if (!objectCast<COXTCurrentAccount>(account.data()) || !objectCast<COXTAccountHolder>(accounts.data())
        || !objectCast<COXTSystem>(system.data()) || !objectCast<COXTServerSettings>(settings.data())) {
        emit signalAutorizationResult(false);
        return;
    }
    // From here on nothing can fail; the objects pass one by one from the scoped pointers to the
    // registry and the storage.
    CInteractionAccountRegistry::instance()->insert(interactionGuid,
                                                     static_cast<COXTCurrentAccount *>(account.take()));
    auto *storage = new CClientSharedDataStorage;
    storage->setAccountHolder(static_cast<COXTAccountHolder *>(accounts.take()));
    storage->setSystem(static_cast<COXTSystem *>(system.take()));
    storage->setServerSettings(static_cast<COXTServerSettings *>(settings.take()));
    // The storage is filled before it is added, so that another thread cannot find a mirror
    // without its system. The signal comes last, when receivers can already look the mirror up.
    holder->addStorage(interactionGuid, storage);
    emit signalAutorizationResult(true);
}

// ------------------------------------------------------------ change records

void CClientDispatcher::processChangeInfos(const QUuid &interactionGuid, COXTMessage *message)
{
    // This message consists of change records alone; any parameter marks another layout.
    if (message->parameterCount() > 0)
        return;
    // Declared outside the locked block because the report below needs the values after the lock
    // is gone.
    QList<QVariant> oldValues;
    {
        CMirrorLocker mirror(interactionGuid, CMirrorLocker::EMode::Write);
        const COXTGeoObjectsHolder *geo = geoHolderOf(mirror);
        if (!geo)
            return;
        // The records are dropped before the rest is applied. Doing it afterwards would set the
        // unwanted codes, and would also shift the objects against the old values that
        // reportChanges pairs with them by index.
        dropAbsentCodeRecords(message, geo);
        applyChangeInfos(interactionGuid, message, oldValues);
    }
    // The signals go out after the write lock has ended, so a directly connected slot does not run
    // under it.
    reportChanges(message, oldValues);
}

// A geo object's code is never set, on the manager, to a code meaning absence.
void CClientDispatcher::dropAbsentCodeRecords(COXTMessage *message, const COXTGeoObjectsHolder *geo)
{
    // Runs from the end, since taking object i moves those behind it down by one and a forward
    // loop would skip the next record.
    for (int i = message->objectCount() - 1; i >= 0; --i) {
        const auto *record = objectCast<COXTChangeInfo>(message->object(i));
        if (!record || record->declaringClassId() != kCodeGeoObject || record->offset() != kOffsetGeoCode)
            continue;
        // The additional information holds the kind of geo object. Both values are copies because
        // convert changes a QVariant in place, and the record must stay as it came.
        QVariant kind = record->additionalInfo();
        QVariant code = record->value();
        // A record whose kind or code cannot be read stays in the message and is left to
        // applyChangeInfos.
        if (!kind.convert(qMetaTypeId<quint8>()) || !code.convert(QMetaType::QString))
            continue;
        // With "-" among the absence codes of wells, a record of kind 2 that sets "-" is destroyed
        // here and the well keeps its code. The code is compared as sent, without trimming.
        if (absenceCodes(geo, kind.value<quint8>()).contains(code.toString()))
            delete message->takeObject(i);
    }
}

void CClientDispatcher::reportChanges(const COXTMessage *message, const QList<QVariant> &oldValues)
{
    // Old value i belongs to object i; the smaller of the two sizes keeps both lists within range.
    const int reported = qMin(oldValues.size(), message->objectCount());
    for (int i = 0; i < reported; ++i) {
        const auto *record = objectCast<COXTChangeInfo>(message->object(i));
        // A skipped record still uses up its index, so the later ones stay paired with their own
        // old values. An object missing from the registry has nothing to show and is not reported.
        if (!record || !CObjectRegistry::instance()->object(record->oxtObjectGuid()))
            continue;
        emit signalChangedOXTObject(record->oxtObjectGuid(), uint(record->declaringClassId()), uint(record->offset()),
                                    record->additionalInfo(), oldValues.at(i));
    }
}

// ------------------------------------------------------------ devices

void CClientDispatcher::processAddedDevice(const QUuid &interactionGuid, COXTMessage *message)
{
    if (!counts(message, 0, 1))
        return;
    QScopedPointer<COXTDevice> device(takeFirstAs<COXTDevice>(message));
    if (!device)
        return;
    CMirrorLocker mirror(interactionGuid, CMirrorLocker::EMode::Write);
    COXTStuffHolder *stuff = stuffHolderOf(mirror);
    COXTDeviceHolder *devices = deviceHolderOf(mirror);
    // A device whose subdivision is not in this mirror is not taken in; the scoped pointer
    // destroys it and no signal goes out.
    if (!stuff || !devices || !stuff->findSubdivision(device->subDivisionGuid()))
        return;
    // Read before take(), which leaves the scoped pointer null.
    const QUuid guid = device->objectGuid();
    devices->insertDevice(device.take());
    emit signalAddedDevice(guid);
}

void CClientDispatcher::processSetInterview(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (!counts(message, 2, 0))
        return;
    const QUuid deviceGuid = paramGuid(message, 0);
    const bool active = paramBool(message, 1);
    CMirrorLocker mirror(interactionGuid, CMirrorLocker::EMode::Write);
    COXTSystem *system = mirroredSystem(mirror);
    COXTDevice *device = system ? system->device(deviceGuid) : nullptr;
    COXTBaseInterviewInfo *interview = device ? device->interviewInfo() : nullptr;
    if (!interview)
        return;
    interview->setActive(active);
    // Stopping an interview also clears its availability. Starting one leaves availability as it
    // was.
    if (!active)
        interview->setAvailable(false);
    emit signalChangedInterviewState(deviceGuid);
}

void CClientDispatcher::processDeletedDevices(const QUuid &interactionGuid, const COXTMessage *message)
{
    // Any number of devices may be named, one GUID per parameter.
    if (message->objectCount() != 0)
        return;
    CMirrorLocker mirror(interactionGuid, CMirrorLocker::EMode::Write);
    COXTSystem *system = mirroredSystem(mirror);
    if (!system)
        return;
    for (int i = 0; i < message->parameterCount(); ++i) {
        const QUuid guid = paramGuid(message, i);
        // A null or unknown GUID is skipped and the rest of the list still counts. A GUID named
        // twice is found only the first time, since the device has left the system by then.
        COXTDevice *device = guid.isNull() ? nullptr : system->device(guid);
        if (!device)
            continue;
        // Taken out before it is deleted, so the system does not hold a pointer to a freed device.
        // The signal can therefore carry no more than the GUID.
        system->removeDevice(guid);
        delete device;
        emit signalDeletedDevice(guid);
    }
}

// The parameters are the device, the number of removed channels, their GUIDs, the number of
// positions, and the GUIDs in display order; the new channels come as objects. With two removed
// and three positions, the removed ones are at 2 and 3, the second count at 4, the positions at 5
// to 7, eight parameters in all.
void CClientDispatcher::processChannels(const QUuid &interactionGuid, COXTMessage *message)
{
    if (message->parameterCount() < 1)
        return;
    const QUuid deviceGuid = paramGuid(message, 0);
    CMirrorLocker mirror(interactionGuid, CMirrorLocker::EMode::Write);
    COXTSystem *system = mirroredSystem(mirror);
    COXTDevice *device = system ? system->device(deviceGuid) : nullptr;
    COXTBaseDeviceState *state = device ? device->deviceState() : nullptr;
    COXTChannelHolder *channels = state ? state->channelHolder() : nullptr;
    if (!channels)
        return;
    const int total = message->parameterCount();
    // A count larger than what follows is cut down. In the example of eight parameters at most six
    // could be removed; a message that ends after the device gives 0.
    const int removed = boundedCount(paramInt(message, 1), total - 2);
    for (int i = 0; i < removed; ++i)
        delete channels->takeChannel(paramGuid(message, 2 + i));
    // Insertion comes after removal, so a channel named in the removed list and also sent as an
    // object ends up in the holder in its new form.
    while (message->objectCount() > 0) {
        COXTObject *object = message->takeObject(0);
        // The holder takes over each channel; an object of another type is destroyed, and the rest
        // are still handled.
        if (auto *channel = objectCast<COXTBaseChannel>(object))
            channels->insertChannel(channel);
        else
            delete object;
    }
    // The order is replaced as a whole: cleared first, then filled from 0 upwards. A message
    // without positions leaves the channels without any.
    channels->setChannelsPositions(QMap<int, QUuid>());
    // The first list moves the second count: it stands right after the removed GUIDs, and three
    // parameters besides those GUIDs (device and both counts) are no positions.
    const int positions = boundedCount(paramInt(message, removed + 2), total - removed - 3);
    for (int j = 0; j < positions; ++j)
        channels->setChannelPosition(j, paramGuid(message, removed + 3 + j));
    emit signalChangedChannelHolder(deviceGuid);
}

// Laid out like the channels message but without positions: device, number of removed cameras,
// their GUIDs, and the new cameras as objects.
void CClientDispatcher::processCameras(const QUuid &interactionGuid, COXTMessage *message)
{
    if (message->parameterCount() < 1)
        return;
    const QUuid deviceGuid = paramGuid(message, 0);
    CMirrorLocker mirror(interactionGuid, CMirrorLocker::EMode::Write);
    COXTSystem *system = mirroredSystem(mirror);
    COXTDevice *device = system ? system->device(deviceGuid) : nullptr;
    // Cameras hang on a COXTBaseVideoregState; for a device with another kind of state the message
    // is dropped.
    auto *state = device ? objectCast<COXTBaseVideoregState>(device->deviceState()) : nullptr;
    COXTBaseCameraHolder *cameras = state ? state->cameraHolder() : nullptr;
    if (!cameras)
        return;
    const int removed = boundedCount(paramInt(message, 1), message->parameterCount() - 2);
    // As with channels, removal comes first, so a camera that is both removed and sent again stays
    // in its new form.
    for (int i = 0; i < removed; ++i)
        cameras->removeCamera(paramGuid(message, 2 + i));
    while (message->objectCount() > 0) {
        COXTObject *object = message->takeObject(0);
        if (auto *camera = objectCast<COXTBaseCameraInfo>(object))
            cameras->addCamera(camera);
        else
            delete object;
    }
    emit signalChangedCameraHolder(deviceGuid);
}

// ------------------------------------------------------------ subdivisions, brigades, works

void CClientDispatcher::processAddedSubdivision(const QUuid &interactionGuid, COXTMessage *message)
{
    if (!counts(message, 1, 1))
        return;
    const QUuid parentGuid = paramGuid(message, 0);
    // Until it is handed to a parent the subdivision belongs to this pointer, which destroys it on
    // any early return below.
    QScopedPointer<COXTSubdivision> subdivision(takeFirstAs<COXTSubdivision>(message));
    if (!subdivision)
        return;
    CMirrorLocker mirror(interactionGuid, CMirrorLocker::EMode::Write);
    COXTStuffHolder *stuff = stuffHolderOf(mirror);
    if (!stuff)
        return;
    const QUuid guid = subdivision->objectGuid();
    // A null parent means the top level of the tree.
    if (parentGuid.isNull()) {
        // An account bound to a subdivision sees nothing above it.
        if (!CInteractionAccountRegistry::instance()->subdivisionGuid(interactionGuid).isNull())
            return;
        stuff->insertSubdivision(subdivision.take());
    } else {
        // A subdivision under an unknown parent is dropped without a signal, since there is no
        // place in this mirror to show it.
        COXTSubdivision *parent = stuff->findSubdivision(parentGuid);
        if (!parent)
            return;
        parent->insertSubdivision(subdivision.take());
    }
    emit signalAddedSubdivision(guid, parentGuid);
}

void CClientDispatcher::processRemovedSubdivision(const QUuid &interactionGuid, const COXTMessage *message)
{
    // Parameter 0 is the subdivision and 1 its parent, null for the top level. The parent decides
    // where to look, so a wrong one removes nothing.
    if (message->parameterCount() != 2)
        return;
    const QUuid guid = paramGuid(message, 0);
    const QUuid parentGuid = paramGuid(message, 1);
    CMirrorLocker mirror(interactionGuid, CMirrorLocker::EMode::Write);
    COXTStuffHolder *stuff = stuffHolderOf(mirror);
    if (!stuff)
        return;
    COXTSubdivision *removed = nullptr;
    if (parentGuid.isNull()) {
        // The subdivision that the account is bound to stays in the mirror when a message would
        // take it from the top level.
        if (guid == CInteractionAccountRegistry::instance()->subdivisionGuid(interactionGuid))
            return;
        removed = stuff->takeSubdivision(guid);
    } else if (COXTSubdivision *parent = stuff->findSubdivision(parentGuid)) {
        removed = parent->takeSubdivision(guid);
    }
    if (!removed)
        return;
    // The subdivision's contents go with it, and one signal stands for the whole branch.
    delete removed;
    emit signalRemovedSubdivision(guid);
}

// Carries out a move as a removal followed by an insertion of the same object. The message brings
// GUIDs alone, so the subdivision must already be in the mirror.
void CClientDispatcher::processMovedSubdivision(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (message->parameterCount() != 3)
        return;
    const QUuid guid = paramGuid(message, 0);
    const QUuid oldParentGuid = paramGuid(message, 1);
    const QUuid newParentGuid = paramGuid(message, 2);
    CMirrorLocker mirror(interactionGuid, CMirrorLocker::EMode::Write);
    COXTStuffHolder *stuff = stuffHolderOf(mirror);
    if (!stuff)
        return;
    COXTSubdivision *moved = nullptr;
    if (oldParentGuid.isNull())
        moved = stuff->takeSubdivision(guid);
    else if (COXTSubdivision *oldParent = stuff->findSubdivision(oldParentGuid))
        moved = oldParent->takeSubdivision(guid);
    // When the subdivision is not under the old parent named, nothing changes, even if the new
    // parent is known.
    if (!moved)
        return;
    // Receivers see a move as two signals: removed here, added at the end.
    emit signalRemovedSubdivision(guid);
    // Looked up after the removal: the subdivision's own descendants are gone.
    if (newParentGuid.isNull()) {
        stuff->insertSubdivision(moved);
    } else if (COXTSubdivision *newParent = stuff->findSubdivision(newParentGuid)) {
        newParent->insertSubdivision(moved);
    } else {
        // The new parent is not in this mirror, or was inside the moved branch. The subdivision
        // leaves the mirror for good, and the removal signal above has already said so.
        delete moved;
        return;
    }
    emit signalAddedSubdivision(guid, newParentGuid);
}

void CClientDispatcher::processAddedBrigade(const QUuid &interactionGuid, COXTMessage *message)
{
    if (!counts(message, 1, 1))
        return;
    const QUuid subdivisionGuid = paramGuid(message, 0);
    QScopedPointer<COXTBrigade> brigade(takeFirstAs<COXTBrigade>(message));
    // A brigade cannot stand at the top level, so a null subdivision is refused before the mirror
    // is locked.
    if (!brigade || subdivisionGuid.isNull())
        return;
    CMirrorLocker mirror(interactionGuid, CMirrorLocker::EMode::Write);
    COXTStuffHolder *stuff = stuffHolderOf(mirror);
    COXTSubdivision *subdivision = stuff ? stuff->findSubdivision(subdivisionGuid) : nullptr;
    if (!subdivision)
        return;
    // The GUID is kept for the signal, because the scoped pointer is null after the hand-over.
    const QUuid guid = brigade->objectGuid();
    subdivision->insertBrigade(brigade.take());
    emit signalAddedBrigade(guid, subdivisionGuid);
}

void CClientDispatcher::processRemovedBrigade(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (message->parameterCount() != 2)
        return;
    const QUuid guid = paramGuid(message, 0);
    const QUuid subdivisionGuid = paramGuid(message, 1);
    CMirrorLocker mirror(interactionGuid, CMirrorLocker::EMode::Write);
    COXTStuffHolder *stuff = stuffHolderOf(mirror);
    COXTSubdivision *subdivision = stuff ? stuff->findSubdivision(subdivisionGuid) : nullptr;
    // A missing mirror, an unknown subdivision and an unknown brigade all end as a null pointer,
    // so the one test below covers them.
    QScopedPointer<COXTBrigade> brigade(subdivision ? subdivision->takeBrigade(guid) : nullptr);
    if (!brigade)
        return;
    // The signal still needs the code, so it is copied before the brigade is destroyed. By the
    // time receivers hear of the removal the object no longer exists.
    const QString code = brigade->code();
    brigade.reset();
    emit signalRemovedBrigade(guid, subdivisionGuid, code);
}

void CClientDispatcher::processAddedWork(const QUuid &interactionGuid, COXTMessage *message)
{
    if (!counts(message, 1, 1))
        return;
    const QUuid subdivisionGuid = paramGuid(message, 0);
    QScopedPointer<COXTWork> work(takeFirstAs<COXTWork>(message));
    // Like a brigade, a work needs a subdivision; without one it is destroyed unannounced.
    if (!work || subdivisionGuid.isNull())
        return;
    CMirrorLocker mirror(interactionGuid, CMirrorLocker::EMode::Write);
    COXTStuffHolder *stuff = stuffHolderOf(mirror);
    COXTSubdivision *subdivision = stuff ? stuff->findSubdivision(subdivisionGuid) : nullptr;
    if (!subdivision)
        return;
    const QUuid guid = work->objectGuid();
    subdivision->insertWork(work.take());
    emit signalAddedWork(guid, subdivisionGuid);
}

void CClientDispatcher::processRemovedWork(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (message->parameterCount() != 2)
        return;
    const QUuid guid = paramGuid(message, 0);
    const QUuid subdivisionGuid = paramGuid(message, 1);
    CMirrorLocker mirror(interactionGuid, CMirrorLocker::EMode::Write);
    COXTStuffHolder *stuff = stuffHolderOf(mirror);
    COXTSubdivision *subdivision = stuff ? stuff->findSubdivision(subdivisionGuid) : nullptr;
    // Same pattern as for a brigade: null for anything not found, the code saved, the object
    // destroyed, then the signal.
    QScopedPointer<COXTWork> work(subdivision ? subdivision->takeWork(guid) : nullptr);
    if (!work)
        return;
    const QString code = work->code();
    work.reset();
    emit signalRemovedWork(guid, subdivisionGuid, code);
}

// ------------------------------------------------------------ geo objects

void CClientDispatcher::processAddedField(const QUuid &interactionGuid, COXTMessage *message)
{
    // Only the object is counted here; parameters are ignored.
    if (message->objectCount() != 1)
        return;
    QScopedPointer<COXTField> field(takeFirstAs<COXTField>(message));
    if (!field)
        return;
    CMirrorLocker mirror(interactionGuid, CMirrorLocker::EMode::Write);
    COXTGeoObjectsHolder *geo = geoHolderOf(mirror);
    // A field whose code is listed as meaning "no field" does not enter the mirror. The code is
    // compared as it came, without trimming.
    if (!geo || geo->codesIndicatingAbsenceOfField().contains(field->code()))
        return;
    const QUuid guid = field->objectGuid();
    geo->insertField(field.take());
    emit signalAddedField(guid);
}

void CClientDispatcher::processRemovedField(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (message->parameterCount() != 1)
        return;
    const QUuid guid = paramGuid(message, 0);
    CMirrorLocker mirror(interactionGuid, CMirrorLocker::EMode::Write);
    COXTGeoObjectsHolder *geo = geoHolderOf(mirror);
    // takeField gives the field up, and the scoped pointer frees it. The code is saved first
    // because the signal names a field that is gone by then.
    QScopedPointer<COXTField> field(geo ? geo->takeField(guid) : nullptr);
    if (!field)
        return;
    const QString code = field->code();
    field.reset();
    emit signalRemovedField(guid, code);
}

void CClientDispatcher::processAddedCluster(const QUuid &interactionGuid, COXTMessage *message)
{
    if (!counts(message, 1, 1))
        return;
    const QUuid fieldGuid = paramGuid(message, 0);
    QScopedPointer<COXTCluster> cluster(takeFirstAs<COXTCluster>(message));
    if (!cluster)
        return;
    CMirrorLocker mirror(interactionGuid, CMirrorLocker::EMode::Write);
    COXTGeoObjectsHolder *geo = geoHolderOf(mirror);
    if (!geo || geo->codesIndicatingAbsenceOfCluster().contains(cluster->code()))
        return;
    const QUuid guid = cluster->objectGuid();
    // A null field GUID puts the cluster directly into the holder. With an unknown field the
    // cluster is destroyed and no signal goes out.
    if (fieldGuid.isNull()) {
        geo->insertCluster(cluster.take());
    } else if (COXTField *field = geo->findField(fieldGuid)) {
        field->insertCluster(cluster.take());
    } else {
        return;
    }
    emit signalAddedCluster(guid, fieldGuid);
}

void CClientDispatcher::processRemovedCluster(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (message->parameterCount() != 2)
        return;
    const QUuid guid = paramGuid(message, 0);
    const QUuid fieldGuid = paramGuid(message, 1);
    CMirrorLocker mirror(interactionGuid, CMirrorLocker::EMode::Write);
    COXTGeoObjectsHolder *geo = geoHolderOf(mirror);
    if (!geo)
        return;
    // Stays null when the field is unknown or does not hold the cluster. The field must be the one
    // the cluster stands in: the other places are not searched.
    QScopedPointer<COXTCluster> cluster;
    if (fieldGuid.isNull())
        cluster.reset(geo->takeCluster(guid));
    else if (COXTField *field = geo->findField(fieldGuid))
        cluster.reset(field->takeCluster(guid));
    if (!cluster)
        return;
    const QString code = cluster->code();
    cluster.reset();
    emit signalRemovedCluster(guid, code, fieldGuid);
}

void CClientDispatcher::processAddedWell(const QUuid &interactionGuid, COXTMessage *message)
{
    if (!counts(message, 2, 1))
        return;
    // The holder's GUID and its kind belong together. With a null GUID the well goes directly into
    // the holder of geo objects and the kind is not looked at.
    const QUuid holderGuid = paramGuid(message, 0);
    const quint8 kind = paramU8(message, 1);
    QScopedPointer<COXTWell> well(takeFirstAs<COXTWell>(message));
    if (!well)
        return;
    CMirrorLocker mirror(interactionGuid, CMirrorLocker::EMode::Write);
    COXTGeoObjectsHolder *geo = geoHolderOf(mirror);
    // Tested before the place is chosen, so a well with an absence code is refused wherever it
    // would stand.
    if (!geo || geo->codesIndicatingAbsenceOfWell().contains(well->code()))
        return;
    const QUuid guid = well->objectGuid();
    if (holderGuid.isNull()) {
        geo->insertWell(well.take());
    } else if (kind == kHolderField) {
        COXTField *field = geo->findField(holderGuid);
        if (!field)
            return;
        field->insertWell(well.take());
    } else if (kind == kHolderCluster) {
        COXTCluster *cluster = geo->findCluster(holderGuid);
        if (!cluster)
            return;
        cluster->insertWell(well.take());
    } else {
        return;   // no such holder kind: the mirror stays as it is, unannounced
    }
    emit signalAddedWell(guid, holderGuid);
}

void CClientDispatcher::processRemovedWell(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (message->parameterCount() != 3)
        return;
    const QUuid guid = paramGuid(message, 0);
    const QUuid holderGuid = paramGuid(message, 1);
    const quint8 kind = paramU8(message, 2);
    CMirrorLocker mirror(interactionGuid, CMirrorLocker::EMode::Write);
    COXTGeoObjectsHolder *geo = geoHolderOf(mirror);
    if (!geo)
        return;
    // These two tell the signal where the well stood. Both stay null for a well held directly, a
    // field sets the first, and a cluster sets the second.
    QUuid fieldGuid;
    QUuid clusterGuid;
    QScopedPointer<COXTWell> well;
    if (holderGuid.isNull()) {
        well.reset(geo->takeWell(guid));
    } else if (kind == kHolderField) {
        if (COXTField *field = geo->findField(holderGuid))
            well.reset(field->takeWell(guid));
        fieldGuid = holderGuid;
    } else if (kind == kHolderCluster) {
        // The cluster may itself stand in a field; fieldGuid is handed in so that the search can
        // give that field to the signal as well.
        if (COXTCluster *cluster = geo->findClusterAndField(holderGuid, fieldGuid))
            well.reset(cluster->takeWell(guid));
        clusterGuid = holderGuid;
    }
    // An unknown holder kind also ends here, since no branch above has set the well.
    if (!well)
        return;
    const QString code = well->code();
    well.reset();
    emit signalRemovedWell(guid, code, fieldGuid, clusterGuid);
}

void CClientDispatcher::processCoordinates(const QUuid &interactionGuid, const COXTMessage *message)
{
    // The object's GUID and kind are required; each further parameter is one point. With exactly
    // two parameters the list is empty, and the object's coordinates are replaced by none.
    if (message->parameterCount() < 2)
        return;
    const QUuid guid = paramGuid(message, 0);
    const quint8 kind = paramU8(message, 1);
    QList<QPointF> points;
    for (int i = 2; i < message->parameterCount(); ++i)
        points.append(paramPoint(message, i));
    CMirrorLocker mirror(interactionGuid, CMirrorLocker::EMode::Write);
    COXTGeoObjectsHolder *geo = geoHolderOf(mirror);
    // The kind selects where to search: 0 fields, 1 clusters, 2 wells. Any other kind finds
    // nothing and the message is dropped.
    COXTGeoObject *object = geo ? geoObjectOf(geo, guid, kind) : nullptr;
    if (!object)
        return;
    object->setCoordinates(points);
    emit signalEditedCoordinatesOfGeoObject(guid, points);
}

// Replaces the list of codes that mean "no such object" for one kind, leaving out those that an
// existing object of that kind bears as its name.
void CClientDispatcher::processCodesIndicatingAbsence(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (!counts(message, 2, 0))
        return;
    const int kind = paramInt(message, 0);
    const QStringList received = paramTextList(message, 1);
    if (kind != KVT80CodeField && kind != KVT80CodeCluster && kind != KVT80CodeWell)
        return;
    CMirrorLocker mirror(interactionGuid, CMirrorLocker::EMode::Write);
    COXTGeoObjectsHolder *geo = geoHolderOf(mirror);
    if (!geo)
        return;
    QStringList codes;
    for (const QString &code : received) {
        // Trimmed for the comparison only; a code that is kept goes into the list as received.
        // With a field named "12", the received " 12 " and "-" leave just "-".
        const QString name = code.trimmed();
        const bool named = kind == KVT80CodeField ? fieldNamed(geo, name)
                           : kind == KVT80CodeCluster ? clusterNamed(geo, name)
                                                      : wellNamed(geo, name);
        if (!named)
            codes.append(code);
    }
    // absenceCodes counts its kinds from 0, so the subtraction relies on the three enum values
    // following one another in the order field, cluster, well.
    const QStringList previous = absenceCodes(geo, kind - KVT80CodeField);
    // An unchanged list gives no signal. Order counts in this comparison: the same codes in
    // another order are a change.
    if (codes == previous)
        return;
    if (kind == KVT80CodeField)
        geo->setCodesIndicatingAbsenceOfField(codes);
    else if (kind == KVT80CodeCluster)
        geo->setCodesIndicatingAbsenceOfCluster(codes);
    else
        geo->setCodesIndicatingAbsenceOfWell(codes);
    // The old list goes along because the mirror already holds the new one.
    emit signalSettedCodesIndicatingAbsenceOfGeoObject(EKVT80CodeType(kind), previous);
}

// ------------------------------------------------------------ candidates and users

void CClientDispatcher::processAddedCandidate(const QUuid &interactionGuid, COXTMessage *message)
{
    if (!counts(message, 0, 1))
        return;
    QScopedPointer<COXTKVT80DeviceCandidate> candidate(takeFirstAs<COXTKVT80DeviceCandidate>(message));
    if (!candidate)
        return;
    CMirrorLocker mirror(interactionGuid, CMirrorLocker::EMode::Write);
    COXTDeviceHolder *devices = deviceHolderOf(mirror);
    if (!devices)
        return;
    // Candidates are told apart by this conversation GUID and not by their own object GUID, which
    // is needed only to take one out of the holder.
    const QUuid instrumentGuid = candidate->intercationGuid();
    // One candidate per instrument conversation: a newer report replaces it.
    for (COXTKVT80DeviceCandidate *held : devices->kvt80DeviceCandidates()) {
        if (held && held->intercationGuid() == instrumentGuid && held != candidate.data()) {
            delete devices->takeDeviceCandidate(held->objectGuid());
            // The loop stops right after the removal and does not run on over a collection that
            // has just changed. One hit is enough, as each insertion first removes the candidate
            // it replaces.
            break;
        }
    }
    devices->insertDeviceCandidate(candidate.take());
    emit signalAddedKvt80DeviceCandidate(instrumentGuid);
}

void CClientDispatcher::processRemovedCandidate(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (!counts(message, 1, 0))
        return;
    const QUuid instrumentGuid = paramGuid(message, 0);
    CMirrorLocker mirror(interactionGuid, CMirrorLocker::EMode::Write);
    COXTDeviceHolder *devices = deviceHolderOf(mirror);
    if (!devices)
        return;
    // The message names the conversation while the holder takes candidates by object GUID, so the
    // candidate has to be searched for. If there is none, no signal goes out.
    for (COXTKVT80DeviceCandidate *held : devices->kvt80DeviceCandidates()) {
        if (held && held->intercationGuid() == instrumentGuid) {
            delete devices->takeDeviceCandidate(held->objectGuid());
            emit signalRemovedKvt80DeviceCandidate(instrumentGuid);
            return;
        }
    }
}

void CClientDispatcher::processAddedUser(const QUuid &interactionGuid, COXTMessage *message)
{
    if (!counts(message, 0, 1))
        return;
    QScopedPointer<COXTAccount> account(takeFirstAs<COXTAccount>(message));
    if (!account)
        return;
    CMirrorLocker mirror(interactionGuid, CMirrorLocker::EMode::Write);
    COXTAccountHolder *accounts = accountHolderOf(mirror);
    COXTStuffHolder *stuff = stuffHolderOf(mirror);
    if (!accounts)
        return;
    const QUuid subdivisionGuid = account->subdivisionGuid();
    // An account without a subdivision is accepted as it is. One bound to a subdivision needs it
    // in this mirror; otherwise the account is destroyed and not announced.
    if (!subdivisionGuid.isNull() && !(stuff && stuff->findSubdivision(subdivisionGuid)))
        return;
    const QUuid guid = account->objectGuid();
    accounts->insertUserDefinedAccount(account.take());
    emit signalAddedUser(guid);
}

void CClientDispatcher::processRemovedUser(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (!counts(message, 1, 0))
        return;
    const QUuid guid = paramGuid(message, 0);
    CMirrorLocker mirror(interactionGuid, CMirrorLocker::EMode::Write);
    COXTAccountHolder *accounts = accountHolderOf(mirror);
    // Taken from the user-defined accounts only; a GUID that is not among them changes nothing.
    COXTAccount *account = accounts ? accounts->takeUserDefinedAccount(guid) : nullptr;
    if (!account)
        return;
    delete account;
    emit signalRemovedUser(guid);
}

void CClientDispatcher::processChangedUser(const QUuid &interactionGuid, const COXTMessage *message)
{
    // The account's GUID is followed by pairs of key and value, so the count must be odd: five
    // parameters make two pairs. An empty message has an even count and is dropped as well.
    if (message->objectCount() != 0 || message->parameterCount() % 2 != 1)
        return;
    const QUuid guid = paramGuid(message, 0);
    QMap<int, bool> values;
    // Read before the lock is taken, which keeps the locked part short. A key that comes twice
    // keeps its last value.
    for (int i = 1; i + 1 < message->parameterCount(); i += 2)
        values.insert(int(paramUInt(message, i)), paramBool(message, i + 1));
    CMirrorLocker mirror(interactionGuid, CMirrorLocker::EMode::Write);
    COXTAccountHolder *accounts = accountHolderOf(mirror);
    COXTAccount *account = accounts ? accounts->account(guid) : nullptr;
    // The values are handed over in one call. This handler emits no signal, so receivers are not
    // told of the change from here.
    if (account && account->accessTable())
        account->accessTable()->setValues(values);
}

} // namespace OXTCore
