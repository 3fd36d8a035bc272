/*
 * Applies messages received in one conversation to the client's mirror of the system and emits a
 * signal for most successful changes. process() picks a handler by message code. A handler usually
 * checks the message's shape, takes the mirror's lock through CMirrorLocker, finds the target by
 * GUID and changes it, and a message that does not fit is dropped silently. Additions mostly go
 * through adoptFirst and removals with a code through dropTaken, which fix the order of ownership
 * transfer, freeing and signalling. Signals are mostly emitted while the lock is held; change
 * records are the exception and are reported after it is released. A mirror must first be created
 * by an accepted login, since the lookups yield null without one.
 */
#include "clientmirrorupdates.h"

#include <QHash>
#include <QScopedPointer>
#include <QSet>

#include <type_traits>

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
#include "model/jsongraph.h"
#include "model/message.h"
#include "model/messagecatalogue.h"
#include "model/objectregistry.h"
#include "model/serversettings.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"

namespace OXTClient {

using namespace OXTCore;

namespace {

// Setting a property that holds objects may bring objects into the mirror
// or take some out of it.
bool holdsReferences(const COXTObject *object, int propertyId)
{
    // The first class in the chain that declares the property decides the answer, and later
    // classes are not consulted.
    for (const SClassInfo *info : classChain(object->classId())) {
        if (const SPropertyInfo *property = info->findProperty(propertyId))
            return bool(property->references);
    }
    // A property id that no class in the chain declares counts as holding no references.
    return false;
}

// These values arrive in messages as a quint8 and also select the lists in absenceCodes(), so the
// three numbers have to agree with its cases 0, 1 and 2. For a well's holder only the first two
// are meaningful.
constexpr quint8 kHolderField = 0;
constexpr quint8 kHolderCluster = 1;
constexpr quint8 kGeoWell = 2;

// Null when the conversation has no storage. The helpers below pass that null on, so a handler can
// test just the last pointer it needs. The pointers belong to the mirror and are to be used only
// while the locker they came from is alive.
COXTSystem *mirroredSystem(const CMirrorLocker &mirror)
{
    return mirror.storage() ? mirror.storage()->system() : nullptr;
}

COXTDevice *mirroredDevice(const CMirrorLocker &mirror, const QUuid &deviceGuid)
{
    COXTSystem *system = mirroredSystem(mirror);
    return system ? system->device(deviceGuid) : nullptr;
}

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

COXTAccountHolder *accountHolderOf(const CMirrorLocker &mirror)
{
    return mirror.storage() ? mirror.storage()->accountHolder() : nullptr;
}

// Kinds are 0 for fields, 1 for clusters and 2 for wells. Another number gives an empty list, so a
// check against it finds no code to be an absence code.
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
    // Only the object's name is trimmed here; the caller passes a name that is already trimmed,
    // otherwise a padded one could not match. Null entries are skipped and the comparison is
    // case-sensitive.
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

// Clusters live either directly in the holder or inside a field, so both levels are searched.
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

// A well can sit in four places: directly in the holder, in a cluster of the holder, in a field,
// or in a cluster of a field. The search stops at the first match, and leaving out a level would
// let a name in use there go unnoticed.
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

// The kind comes straight from a message, so an unknown value gives null and the caller treats it
// like an object that was not found.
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
    // The inner qMax keeps the upper bound from going below zero when parameters are missing. With
    // 3 available, a count of 5 becomes 3 and a count of -1 becomes 0; with -1 available, any
    // count becomes 0.
    return qBound(0, count, qMax(0, available));
}

// Hands the object over to holder; a null holder means there is no place for it.
template <class H, class M, class T>
bool insertInto(H *holder, void (M::*insert)(T *), QScopedPointer<T> &object)
{
    // The holder is tested before take(), so on failure the scoped pointer still owns the object
    // and frees it later. After a successful call the pointer is null and must not be
    // dereferenced.
    if (!holder)
        return false;
    (holder->*insert)(object.take());
    return true;
}

// The mirror's geo objects, unless code means absence for that kind of object.
COXTGeoObjectsHolder *geoHolderAdmitting(const CMirrorLocker &mirror, int kind, const QString &code)
{
    // The code is compared exactly as given, without trimming. Null therefore stands both for a
    // mirror without geo objects and for a refused code, and insertInto() turns either into a
    // plain failure.
    COXTGeoObjectsHolder *geo = geoHolderOf(mirror);
    return geo && !absenceCodes(geo, kind).contains(code) ? geo : nullptr;
}

// The message's first object as a T, offered under the mirror's write lock to
// adopt(mirror, object), which takes it over when it has a place for it and
// says so; announce(guid) follows, still under the lock. An object left over
// is freed.
template <class T, class Adopt, class Announce>
void adoptFirst(const QUuid &interactionGuid, COXTMessage *message, Adopt adopt, Announce announce)
{
    // Declared before the locker, so it is destroyed after it: an object that found no place is
    // freed once the lock has been released. An object of another type gives null here and ends
    // the work before any locking.
    QScopedPointer<T> object(message->takeObjectAs<T>(0));
    if (!object)
        return;
    CMirrorLocker mirror(interactionGuid, CMirrorLocker::EMode::Write);
    // Read before adopt() runs, because a successful adoption empties the scoped pointer.
    const QUuid guid = object->objectGuid();
    if (adopt(mirror, object))
        announce(guid);
}

// Under the mirror's write lock, take(mirror) hands out the object to drop, or
// null; once it is freed, announce(code) gets its code, still under the lock.
template <class Take, class Announce>
void dropTaken(const QUuid &interactionGuid, Take take, Announce announce)
{
    CMirrorLocker mirror(interactionGuid, CMirrorLocker::EMode::Write);
    // The pointee type is deduced from what take returns; decltype does not evaluate its operand,
    // so take runs only once. A callback with differing return expressions, such as a bare
    // nullptr, therefore has to spell out its return type.
    QScopedPointer<std::remove_pointer_t<decltype(take(mirror))>> taken(take(mirror));
    if (!taken)
        return;
    // The code is copied out while the object still exists, since the announcement comes after it
    // is freed.
    const QString code = taken->code();
    // Freed explicitly, not at the end of the scope, so that receivers of the signal run when the
    // object is already gone.
    taken.reset();
    announce(code);
}

} // namespace

// The result tells whether the message code is one handled here, not whether the mirror changed: a
// malformed message with a known code still gives true. False leaves the message untouched for the
// caller.
bool CClientMirrorUpdates::process(const QUuid &interactionGuid, COXTMessage *message)
{
    switch (message->code()) {
    case MsgLoginRefused: processLoginRefused(message); break;
    case MsgLoginAccepted: processLoginAccepted(interactionGuid, message); break;
    case MsgChange: processChangeInfos(interactionGuid, message); break;
    case MsgAddDevice: processAddedDevice(interactionGuid, message); break;
    case MsgSetDeviceInterview: processSetInterview(interactionGuid, message); break;
    case MsgDeleteDevice: processDeletedDevices(interactionGuid, message); break;
    case MsgChannelsChanged: processChannels(interactionGuid, message); break;
    case MsgAddSubdivision: processAddedSubdivision(interactionGuid, message); break;
    case MsgRemoveSubdivision: processRemovedSubdivision(interactionGuid, message); break;
    case MsgAddBrigade:
        // Brigades and works share one pair of templates. The member function passed in fixes the
        // object type, and the signal passed in is the one emitted on success.
        processAddedToSubdivision(interactionGuid, message, &COXTSubdivision::insertBrigade,
                                  &CClientMirrorUpdates::signalAddedBrigade);
        break;
    case MsgRemoveBrigade:
        processRemovedFromSubdivision(interactionGuid, message, &COXTSubdivision::takeBrigade,
                                      &CClientMirrorUpdates::signalRemovedBrigade);
        break;
    case MsgAddWork:
        processAddedToSubdivision(interactionGuid, message, &COXTSubdivision::insertWork,
                                  &CClientMirrorUpdates::signalAddedWork);
        break;
    case MsgRemoveWork:
        processRemovedFromSubdivision(interactionGuid, message, &COXTSubdivision::takeWork,
                                      &CClientMirrorUpdates::signalRemovedWork);
        break;
    case MsgAddField: processAddedField(interactionGuid, message); break;
    case MsgRemoveField: processRemovedField(interactionGuid, message); break;
    case MsgAddCluster: processAddedCluster(interactionGuid, message); break;
    case MsgRemoveCluster: processRemovedCluster(interactionGuid, message); break;
    case MsgAddWell: processAddedWell(interactionGuid, message); break;
    case MsgRemoveWell: processRemovedWell(interactionGuid, message); break;
    case MsgSetGeoObjectCoordinates: processCoordinates(interactionGuid, message); break;
    case MsgSetCodesIndicatingAbsence: processCodesIndicatingAbsence(interactionGuid, message); break;
    case MsgCandidateAdded: processAddedCandidate(interactionGuid, message); break;
    case MsgCandidateRemoved: processRemovedCandidate(interactionGuid, message); break;
    case MsgAddUser: processAddedUser(interactionGuid, message); break;
    case MsgRemoveUser: processRemovedUser(interactionGuid, message); break;
    case MsgChangeUser: processChangedUser(interactionGuid, message); break;
    case MsgMoveSubdivision: processMovedSubdivision(interactionGuid, message); break;
    case MsgCamerasChanged: processCameras(interactionGuid, message); break;
    default: return false;
    }
    return true;
}

// ------------------------------------------------------------ login

void CClientMirrorUpdates::processLoginRefused(const COXTMessage *message)
{
    // A refusal carries neither parameters nor objects; with anything attached it is ignored and
    // no signal is emitted.
    if (!message->hasShape(0, 0))
        return;
    emit signalLoginRefused();
    emit signalAutorizationResult(false);
}

void CClientMirrorUpdates::processLoginAccepted(const QUuid &interactionGuid, COXTMessage *message)
{
    if (!message->hasShape(0, 4))
        return;
    CClientSharedDataStorageHolder *holder = CClientSharedDataStorageHolder::instance();
    // A conversation gets one mirror only. A second acceptance reports failure, leaves the
    // existing storage alone and does not take the objects out of the message.
    if (holder->storage(interactionGuid)) {
        emit signalAutorizationResult(false);
        return;
    }
    // Taking index 0 four times yields the four objects in order, because each removal moves the
    // next one to the front. The order account, accounts, system, settings is thus part of the
    // message format.
    QScopedPointer<COXTObject> account(message->takeObject(0));
    QScopedPointer<COXTObject> accounts(message->takeObject(0));
    QScopedPointer<COXTObject> system(message->takeObject(0));
    QScopedPointer<COXTObject> settings(message->takeObject(0));
    // All four types are checked before anything is handed over. One mismatch leaves both the
    // registry and the storage holder unchanged, and the scoped pointers free all four objects.
    // The static casts below rely on this check.
    if (!objectCast<COXTCurrentAccount>(account.data()) || !objectCast<COXTAccountHolder>(accounts.data())
        || !objectCast<COXTSystem>(system.data()) || !objectCast<COXTServerSettings>(settings.data())) {
        emit signalAutorizationResult(false);
        return;
    }
    CInteractionAccountRegistry::instance()->insert(interactionGuid,
                                                     static_cast<COXTCurrentAccount *>(account.take()));
    // The storage is filled completely before addStorage() makes it available under the
    // conversation's GUID, so it is not found there half built. Success is signalled last, when
    // receivers can already look up the account and the mirror.
    auto *storage = new CClientSharedDataStorage;
    storage->setAccountHolder(static_cast<COXTAccountHolder *>(accounts.take()));
    storage->setSystem(static_cast<COXTSystem *>(system.take()));
    storage->setServerSettings(static_cast<COXTServerSettings *>(settings.take()));
    holder->addStorage(interactionGuid, storage);
    emit signalAutorizationResult(true);
}

// ------------------------------------------------------------ change records

void CClientMirrorUpdates::processChangeInfos(const QUuid &interactionGuid, COXTMessage *message)
{
    // Change messages consist of objects only; a single parameter is enough to have the whole
    // message ignored.
    if (message->parameterCount() > 0)
        return;
    QList<QVariant> oldValues;
    {
        // The inner block limits the lock to filtering and applying. It ends before
        // reportChanges(), so receivers of those signals run without this lock held here.
        CMirrorLocker mirror(interactionGuid, CMirrorLocker::EMode::WriteValues);
        const COXTGeoObjectsHolder *geo = geoHolderOf(mirror);
        if (!geo)
            return;
        // Filtering has to come first: it removes records from the message, and both applying and
        // reporting pair old values with the message's objects by index.
        dropAbsentCodeRecords(message, geo);
        applyChangeInfos(interactionGuid, message, oldValues);
    }
    reportChanges(message, oldValues);
}

// Adds exactly one entry to oldValues for each object in the message, also for one that is not a
// change record or whose target is unknown; those entries are invalid variants. Skipping an entry
// would shift the old values of all later records. The caller must hold the write lock, as none is
// taken here.
void CClientMirrorUpdates::applyChangeInfos(const QUuid &interactionGuid, const COXTMessage *message,
                                         QList<QVariant> &oldValues)
{
    if (!message || message->parameterCount() > 0)
        return;
    // The caller holds the mirror's lock for writing; its objects are this
    // conversation's alone.
    CClientSharedDataStorage *storage = CClientSharedDataStorageHolder::instance()->storage(interactionGuid);
    for (COXTObject *object : message->objects()) {
        QVariant oldValue;
        const auto *record = objectCast<COXTChangeInfo>(object);
        COXTObject *target = record && storage ? storage->findObject(record->oxtObjectGuid()) : nullptr;
        // The storage is told about changed objects only when the property was really changed and
        // can hold objects. Plain values do not alter which objects the mirror contains, so they
        // need no such notice.
        if (target && target->changeProperty(record->offset(), record->value(), oldValue)
            && holdsReferences(target, record->offset()))
            storage->objectsChanged();
        oldValues.append(oldValue);
    }
}

// A geo object's code is never set, on the manager, to a code meaning absence.
void CClientMirrorUpdates::dropAbsentCodeRecords(COXTMessage *message, const COXTGeoObjectsHolder *geo)
{
    // Walks from the end so that removing a record does not shift the ones still to be visited.
    // With three records, dropping index 1 moves the old index 2 to 1, which has already been
    // checked.
    for (int i = message->objectCount() - 1; i >= 0; --i) {
        const auto *record = objectCast<COXTChangeInfo>(message->object(i));
        // Only the code property declared by COXTGeoObject itself is filtered; other records pass
        // unchanged.
        if (!record || record->declaringClassId() != COXTGeoObject::ClassID
            || record->offset() != COXTGeoObject::CodePropertyId)
            continue;
        // The additional info holds the kind of geo object, numbered as in absenceCodes(). Both
        // variants are copies because convert() works in place and the record has to stay as it
        // was received. If either conversion fails, the record is kept.
        QVariant kind = record->additionalInfo();
        QVariant code = record->value();
        if (!kind.convert(qMetaTypeId<quint8>()) || !code.convert(QMetaType::QString))
            continue;
        if (absenceCodes(geo, kind.value<quint8>()).contains(code.toString()))
            delete message->takeObject(i);
    }
}

void CClientMirrorUpdates::reportChanges(const COXTMessage *message, const QList<QVariant> &oldValues)
{
    // The smaller of the two sizes guards the index into both lists.
    const int reported = qMin(oldValues.size(), message->objectCount());
    for (int i = 0; i < reported; ++i) {
        const auto *record = objectCast<COXTChangeInfo>(message->object(i));
        // Records whose object is not in the registry are passed over, but the index still
        // advances, so the remaining old values stay matched to their records.
        if (!record || !CObjectRegistry::instance()->object(record->oxtObjectGuid()))
            continue;
        emit signalChangedOXTObject(record->oxtObjectGuid(), uint(record->declaringClassId()),
                                                 uint(record->offset()), record->additionalInfo(), oldValues.at(i));
    }
}

// ------------------------------------------------------------ devices

void CClientMirrorUpdates::processAddedDevice(const QUuid &interactionGuid, COXTMessage *message)
{
    if (!message->hasShape(0, 1))
        return;
    adoptFirst<COXTDevice>(
        interactionGuid, message,
        [](const CMirrorLocker &mirror, QScopedPointer<COXTDevice> &device) {
            COXTStuffHolder *stuff = stuffHolderOf(mirror);
            // A device is accepted only if its subdivision is in the mirror. Otherwise a null
            // holder is passed on, which makes insertInto() fail, and the device is freed without
            // a signal.
            const bool placed = stuff && stuff->findSubdivision(device->subDivisionGuid());
            return insertInto(placed ? deviceHolderOf(mirror) : nullptr, &COXTDeviceHolder::insertDevice, device);
        },
        [this](const QUuid &guid) { emit signalAddedDevice(guid); });
}

void CClientMirrorUpdates::processSetInterview(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (!message->hasShape(2, 0))
        return;
    const QUuid deviceGuid = message->parameter<QUuid>(0);
    const bool active = message->parameter<bool>(1);
    CMirrorLocker mirror(interactionGuid, CMirrorLocker::EMode::Write);
    COXTDevice *device = mirroredDevice(mirror, deviceGuid);
    COXTBaseInterviewInfo *interview = device ? device->interviewInfo() : nullptr;
    if (!interview)
        return;
    // Switching the interview off also clears its availability. Switching it on leaves
    // availability as it was.
    interview->setActive(active);
    if (!active)
        interview->setAvailable(false);
    emit signalChangedInterviewState(deviceGuid);
}

void CClientMirrorUpdates::processDeletedDevices(const QUuid &interactionGuid, const COXTMessage *message)
{
    // The number of parameters is free, as each one is the GUID of a device to delete; only
    // attached objects make the message invalid.
    if (message->objectCount() != 0)
        return;
    CMirrorLocker mirror(interactionGuid, CMirrorLocker::EMode::Write);
    COXTSystem *system = mirroredSystem(mirror);
    if (!system)
        return;
    for (int i = 0; i < message->parameterCount(); ++i) {
        const QUuid guid = message->parameter<QUuid>(i);
        // Each GUID is looked up anew after the previous removals, so a GUID that is null, unknown
        // or repeated is skipped and the rest are still handled.
        COXTDevice *device = guid.isNull() ? nullptr : system->device(guid);
        if (!device)
            continue;
        // The device is detached from the system before it is deleted, so the system is not left
        // with a dangling pointer when the signal goes out.
        system->removeDevice(guid);
        delete device;
        emit signalDeletedDevice(guid);
    }
}

void CClientMirrorUpdates::processChannels(const QUuid &interactionGuid, COXTMessage *message)
{
    if (message->parameterCount() < 1)
        return;
    const QUuid deviceGuid = message->parameter<QUuid>(0);
    CMirrorLocker mirror(interactionGuid, CMirrorLocker::EMode::Write);
    COXTDevice *device = mirroredDevice(mirror, deviceGuid);
    COXTBaseDeviceState *state = device ? device->deviceState() : nullptr;
    COXTChannelHolder *channels = state ? state->channelHolder() : nullptr;
    if (!channels)
        return;
    // The parameters are the device GUID, a removal count, that many GUIDs, a position count, and
    // the channel GUIDs in position order. With 8 parameters and 2 removals, the GUIDs are at 2
    // and 3, the position count at 4, and the positions at 5 to 7, which matches the bound 8 - 2 -
    // 3 = 3.
    const int total = message->parameterCount();
    const int removed = boundedCount(message->parameter<int>(1), total - 2);
    for (int i = 0; i < removed; ++i)
        delete channels->takeChannel(message->parameter<QUuid>(2 + i));
    // Insertion follows removal, so a channel can be replaced in one message: its GUID is listed
    // for removal and the new object comes along. In the reverse order the new channel would be
    // the one taken out and deleted.
    message->takeEachObjectAs<COXTBaseChannel>([channels](COXTBaseChannel *channel) { channels->insertChannel(channel); });
    // The old order is cleared first, because the loop below only writes positions from 0 up to
    // the new count and would leave entries from a longer list behind.
    channels->setChannelsPositions(QMap<int, QUuid>());
    // The bound uses the already limited removal count, so this index always follows the removals
    // that were really read. If the message ends earlier, the available number is negative and no
    // position is set.
    const int positions = boundedCount(message->parameter<int>(removed + 2), total - removed - 3);
    for (int j = 0; j < positions; ++j)
        channels->setChannelPosition(j, message->parameter<QUuid>(removed + 3 + j));
    emit signalChangedChannelHolder(deviceGuid);
}

void CClientMirrorUpdates::processCameras(const QUuid &interactionGuid, COXTMessage *message)
{
    if (message->parameterCount() < 1)
        return;
    const QUuid deviceGuid = message->parameter<QUuid>(0);
    CMirrorLocker mirror(interactionGuid, CMirrorLocker::EMode::Write);
    COXTDevice *device = mirroredDevice(mirror, deviceGuid);
    // Only a device whose state is a COXTBaseVideoregState has cameras here; for other devices the
    // message is ignored.
    auto *state = device ? objectCast<COXTBaseVideoregState>(device->deviceState()) : nullptr;
    COXTBaseCameraHolder *cameras = state ? state->cameraHolder() : nullptr;
    if (!cameras)
        return;
    // Same layout as the front part of the channel message: device GUID, count, then GUIDs to
    // remove. With 5 parameters at most 3 GUIDs are read, at indexes 2 to 4. The cameras to add
    // come as objects and are added after the removals.
    const int removed = boundedCount(message->parameter<int>(1), message->parameterCount() - 2);
    for (int i = 0; i < removed; ++i)
        cameras->removeCamera(message->parameter<QUuid>(2 + i));
    message->takeEachObjectAs<COXTBaseCameraInfo>([cameras](COXTBaseCameraInfo *camera) { cameras->addCamera(camera); });
    emit signalChangedCameraHolder(deviceGuid);
}

// ------------------------------------------------------------ subdivisions, brigades, works

void CClientMirrorUpdates::processAddedSubdivision(const QUuid &interactionGuid, COXTMessage *message)
{
    if (!message->hasShape(1, 1))
        return;
    const QUuid parentGuid = message->parameter<QUuid>(0);
    adoptFirst<COXTSubdivision>(
        interactionGuid, message,
        [&](const CMirrorLocker &mirror, QScopedPointer<COXTSubdivision> &subdivision) {
            COXTStuffHolder *stuff = stuffHolderOf(mirror);
            // A given parent must exist in the mirror. If it is not found the subdivision is
            // dropped; it does not fall back to the top level.
            if (stuff && !parentGuid.isNull())
                return insertInto(stuff->findSubdivision(parentGuid), &COXTSubdivision::insertSubdivision, subdivision);
            // An account bound to a subdivision sees nothing above it.
            const bool bound = !CInteractionAccountRegistry::instance()->subdivisionGuid(interactionGuid).isNull();
            return insertInto(bound ? nullptr : stuff, &COXTStuffHolder::insertSubdivision, subdivision);
        },
        [&](const QUuid &guid) { emit signalAddedSubdivision(guid, parentGuid); });
}

void CClientMirrorUpdates::processRemovedSubdivision(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (message->parameterCount() != 2)
        return;
    const QUuid guid = message->parameter<QUuid>(0);
    const QUuid parentGuid = message->parameter<QUuid>(1);
    CMirrorLocker mirror(interactionGuid, CMirrorLocker::EMode::Write);
    COXTStuffHolder *stuff = stuffHolderOf(mirror);
    if (!stuff)
        return;
    COXTSubdivision *removed = nullptr;
    if (parentGuid.isNull()) {
        // The account's own subdivision is kept even when its removal from the top level is
        // announced. For an account without one the GUID is null, so no real subdivision is held
        // back by this test.
        if (guid == CInteractionAccountRegistry::instance()->subdivisionGuid(interactionGuid))
            return;
        removed = stuff->takeSubdivision(guid);
    } else if (COXTSubdivision *parent = stuff->findSubdivision(parentGuid)) {
        // Only the named parent is asked for the subdivision. If the parent is unknown or does not
        // hold it, nothing is removed and no signal is emitted.
        removed = parent->takeSubdivision(guid);
    }
    if (!removed)
        return;
    delete removed;
    emit signalRemovedSubdivision(guid);
}

void CClientMirrorUpdates::processMovedSubdivision(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (message->parameterCount() != 3)
        return;
    const QUuid guid = message->parameter<QUuid>(0);
    const QUuid oldParentGuid = message->parameter<QUuid>(1);
    const QUuid newParentGuid = message->parameter<QUuid>(2);
    CMirrorLocker mirror(interactionGuid, CMirrorLocker::EMode::Write);
    COXTStuffHolder *stuff = stuffHolderOf(mirror);
    if (!stuff)
        return;
    // From here until it is inserted again the subdivision belongs to this function alone, so each
    // way out has to either hand it to a new holder or delete it.
    COXTSubdivision *moved = nullptr;
    if (oldParentGuid.isNull())
        moved = stuff->takeSubdivision(guid);
    else if (COXTSubdivision *oldParent = stuff->findSubdivision(oldParentGuid))
        moved = oldParent->takeSubdivision(guid);
    if (!moved)
        return;
    // A move is reported as a removal followed by an addition under the new parent. At this point
    // the subdivision is detached but not yet freed.
    emit signalRemovedSubdivision(guid);
    // Looked up after the removal: the subdivision's own descendants are gone.
    if (newParentGuid.isNull()) {
        stuff->insertSubdivision(moved);
    } else if (COXTSubdivision *newParent = stuff->findSubdivision(newParentGuid)) {
        newParent->insertSubdivision(moved);
    } else {
        // With no new parent in the mirror the move ends as a removal: the subdivision is freed
        // and the signal already emitted stays the only one.
        delete moved;
        return;
    }
    emit signalAddedSubdivision(guid, newParentGuid);
}

template <class T>
void CClientMirrorUpdates::processAddedToSubdivision(const QUuid &interactionGuid, COXTMessage *message,
                                                  void (COXTSubdivision::*insert)(T *),
                                                  void (CClientMirrorUpdates::*added)(const QUuid &, const QUuid &))
{
    if (!message->hasShape(1, 1))
        return;
    const QUuid subdivisionGuid = message->parameter<QUuid>(0);
    adoptFirst<T>(
        interactionGuid, message,
        [&](const CMirrorLocker &mirror, QScopedPointer<T> &object) {
            // Brigades and works exist only inside a subdivision, so a null GUID is refused here,
            // unlike for a subdivision, where it means the top level.
            COXTStuffHolder *stuff = subdivisionGuid.isNull() ? nullptr : stuffHolderOf(mirror);
            return insertInto(stuff ? stuff->findSubdivision(subdivisionGuid) : nullptr, insert, object);
        },
        [&](const QUuid &guid) { emit (this->*added)(guid, subdivisionGuid); });
}

template <class T>
void CClientMirrorUpdates::processRemovedFromSubdivision(
    const QUuid &interactionGuid, const COXTMessage *message, T *(COXTSubdivision::*take)(const QUuid &),
    void (CClientMirrorUpdates::*removed)(const QUuid &, const QUuid &, const QString &))
{
    if (message->parameterCount() != 2)
        return;
    const QUuid guid = message->parameter<QUuid>(0);
    const QUuid subdivisionGuid = message->parameter<QUuid>(1);
    dropTaken(
        interactionGuid,
        [&](const CMirrorLocker &mirror) -> T * {
            // Any missing step, from the stuff holder to the subdivision, gives null, and
            // dropTaken() then returns without freeing or announcing anything.
            COXTStuffHolder *stuff = stuffHolderOf(mirror);
            COXTSubdivision *subdivision = stuff ? stuff->findSubdivision(subdivisionGuid) : nullptr;
            return subdivision ? (subdivision->*take)(guid) : nullptr;
        },
        [&](const QString &code) { emit (this->*removed)(guid, subdivisionGuid, code); });
}

// ------------------------------------------------------------ geo objects

void CClientMirrorUpdates::processAddedField(const QUuid &interactionGuid, COXTMessage *message)
{
    // Only the object count is checked, so parameters, if present, do not matter. The field always
    // goes directly into the geo holder.
    if (message->objectCount() != 1)
        return;
    adoptFirst<COXTField>(
        interactionGuid, message,
        [](const CMirrorLocker &mirror, QScopedPointer<COXTField> &field) {
            return insertInto(geoHolderAdmitting(mirror, kHolderField, field->code()),
                              &COXTGeoObjectsHolder::insertField, field);
        },
        [this](const QUuid &guid) { emit signalAddedField(guid); });
}

void CClientMirrorUpdates::processRemovedField(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (message->parameterCount() != 1)
        return;
    const QUuid guid = message->parameter<QUuid>(0);
    dropTaken(
        interactionGuid,
        [&](const CMirrorLocker &mirror) {
            COXTGeoObjectsHolder *geo = geoHolderOf(mirror);
            return geo ? geo->takeField(guid) : nullptr;
        },
        [&](const QString &code) { emit signalRemovedField(guid, code); });
}

void CClientMirrorUpdates::processAddedCluster(const QUuid &interactionGuid, COXTMessage *message)
{
    if (!message->hasShape(1, 1))
        return;
    const QUuid fieldGuid = message->parameter<QUuid>(0);
    adoptFirst<COXTCluster>(
        interactionGuid, message,
        [&](const CMirrorLocker &mirror, QScopedPointer<COXTCluster> &cluster) {
            COXTGeoObjectsHolder *geo = geoHolderAdmitting(mirror, kHolderCluster, cluster->code());
            // A null field GUID places the cluster directly in the holder. A null geo takes the
            // same branch, where insertInto() reports failure, so the lookup below can rely on
            // geo.
            if (!geo || fieldGuid.isNull())
                return insertInto(geo, &COXTGeoObjectsHolder::insertCluster, cluster);
            return insertInto(geo->findField(fieldGuid), &COXTField::insertCluster, cluster);
        },
        [&](const QUuid &guid) { emit signalAddedCluster(guid, fieldGuid); });
}

void CClientMirrorUpdates::processRemovedCluster(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (message->parameterCount() != 2)
        return;
    const QUuid guid = message->parameter<QUuid>(0);
    const QUuid fieldGuid = message->parameter<QUuid>(1);
    dropTaken(
        interactionGuid,
        [&](const CMirrorLocker &mirror) -> COXTCluster * {
            COXTGeoObjectsHolder *geo = geoHolderOf(mirror);
            // The field GUID has to name where the cluster really is: a null one takes it only
            // from the holder's own clusters, and the other places are not searched.
            if (!geo || fieldGuid.isNull())
                return geo ? geo->takeCluster(guid) : nullptr;
            COXTField *field = geo->findField(fieldGuid);
            return field ? field->takeCluster(guid) : nullptr;
        },
        [&](const QString &code) { emit signalRemovedCluster(guid, code, fieldGuid); });
}

void CClientMirrorUpdates::processAddedWell(const QUuid &interactionGuid, COXTMessage *message)
{
    if (!message->hasShape(2, 1))
        return;
    const QUuid holderGuid = message->parameter<QUuid>(0);
    const quint8 kind = message->parameter<quint8>(1);
    adoptFirst<COXTWell>(
        interactionGuid, message,
        [&](const CMirrorLocker &mirror, QScopedPointer<COXTWell> &well) {
            COXTGeoObjectsHolder *geo = geoHolderAdmitting(mirror, kGeoWell, well->code());
            if (!geo || holderGuid.isNull())
                return insertInto(geo, &COXTGeoObjectsHolder::insertWell, well);
            // The kind says whether the holder GUID is a field or a cluster. It is read only when
            // that GUID is not null; a well placed directly in the geo holder ignores it.
            if (kind == kHolderField)
                return insertInto(geo->findField(holderGuid), &COXTField::insertWell, well);
            if (kind == kHolderCluster)
                return insertInto(geo->findCluster(holderGuid), &COXTCluster::insertWell, well);
            return false;   // no such holder kind: the mirror stays as it is, unannounced
        },
        [&](const QUuid &guid) { emit signalAddedWell(guid, holderGuid); });
}

void CClientMirrorUpdates::processRemovedWell(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (message->parameterCount() != 3)
        return;
    const QUuid guid = message->parameter<QUuid>(0);
    const QUuid holderGuid = message->parameter<QUuid>(1);
    const quint8 kind = message->parameter<quint8>(2);
    // Both are filled by the first callback and read by the second, which works because
    // dropTaken() calls them in that order and they are captured by reference. For a well held
    // directly by the geo holder both stay null.
    QUuid fieldGuid;
    QUuid clusterGuid;
    dropTaken(
        interactionGuid,
        [&](const CMirrorLocker &mirror) -> COXTWell * {
            COXTGeoObjectsHolder *geo = geoHolderOf(mirror);
            if (!geo || holderGuid.isNull())
                return geo ? geo->takeWell(guid) : nullptr;
            if (kind == kHolderField) {
                fieldGuid = holderGuid;
                COXTField *field = geo->findField(holderGuid);
                return field ? field->takeWell(guid) : nullptr;
            }
            if (kind == kHolderCluster) {
                clusterGuid = holderGuid;
                // The lookup also receives fieldGuid, so that the removal signal can name the
                // field around the cluster as well as the cluster itself.
                COXTCluster *cluster = geo->findClusterAndField(holderGuid, fieldGuid);
                return cluster ? cluster->takeWell(guid) : nullptr;
            }
            return nullptr;
        },
        [&](const QString &code) { emit signalRemovedWell(guid, code, fieldGuid, clusterGuid); });
}

void CClientMirrorUpdates::processCoordinates(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (message->parameterCount() < 2)
        return;
    const QUuid guid = message->parameter<QUuid>(0);
    const quint8 kind = message->parameter<quint8>(1);
    // Parameters from index 2 on are the points in order: 5 parameters give 3 points, and exactly
    // 2 give an empty list, which then replaces the coordinates. The list is built before locking
    // to keep the lock short.
    QList<QPointF> points;
    for (int i = 2; i < message->parameterCount(); ++i)
        points.append(message->parameter<QPointF>(i));
    CMirrorLocker mirror(interactionGuid, CMirrorLocker::EMode::Write);
    COXTGeoObjectsHolder *geo = geoHolderOf(mirror);
    COXTGeoObject *object = geo ? geoObjectOf(geo, guid, kind) : nullptr;
    if (!object)
        return;
    object->setCoordinates(points);
    emit signalEditedCoordinatesOfGeoObject(guid, points);
}

void CClientMirrorUpdates::processCodesIndicatingAbsence(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (!message->hasShape(2, 0))
        return;
    const int kind = message->parameter<int>(0);
    const QStringList received = message->parameter<QStringList>(1);
    // Checked before locking, because the code below treats everything that is neither field nor
    // cluster as a well.
    if (kind != KVT80CodeField && kind != KVT80CodeCluster && kind != KVT80CodeWell)
        return;
    CMirrorLocker mirror(interactionGuid, CMirrorLocker::EMode::Write);
    COXTGeoObjectsHolder *geo = geoHolderOf(mirror);
    if (!geo)
        return;
    // A received code whose trimmed text is already the name of an object of that kind in the
    // mirror is left out. Trimming serves only the comparison; codes that are kept are stored as
    // received.
    QStringList codes;
    for (const QString &code : received) {
        const QString name = code.trimmed();
        const bool named = kind == KVT80CodeField ? fieldNamed(geo, name)
                           : kind == KVT80CodeCluster ? clusterNamed(geo, name)
                                                      : wellNamed(geo, name);
        if (!named)
            codes.append(code);
    }
    // The subtraction turns the enum value into the 0, 1, 2 numbering of absenceCodes(). It relies
    // on the enumerators for field, cluster and well being consecutive and in that order.
    const QStringList previous = absenceCodes(geo, kind - KVT80CodeField);
    // The comparison uses the filtered list, so a message that adds only left-out codes changes
    // nothing and emits no signal. QStringList equality also depends on order, so the same codes
    // in another order count as a change.
    if (codes == previous)
        return;
    if (kind == KVT80CodeField)
        geo->setCodesIndicatingAbsenceOfField(codes);
    else if (kind == KVT80CodeCluster)
        geo->setCodesIndicatingAbsenceOfCluster(codes);
    else
        geo->setCodesIndicatingAbsenceOfWell(codes);
    // Receivers get the list that was replaced; the new one is already in the mirror.
    emit signalSettedCodesIndicatingAbsenceOfGeoObject(EKVT80CodeType(kind), previous);
}

// ------------------------------------------------------------ candidates and users

void CClientMirrorUpdates::processAddedCandidate(const QUuid &interactionGuid, COXTMessage *message)
{
    if (!message->hasShape(0, 1))
        return;
    // Done without adoptFirst() because the signal carries the instrument's conversation GUID, not
    // the object's own. The declaration before the locker again lets a rejected candidate be freed
    // after the lock is released.
    QScopedPointer<COXTKVT80DeviceCandidate> candidate(message->takeObjectAs<COXTKVT80DeviceCandidate>(0));
    if (!candidate)
        return;
    CMirrorLocker mirror(interactionGuid, CMirrorLocker::EMode::Write);
    COXTDeviceHolder *devices = deviceHolderOf(mirror);
    if (!devices)
        return;
    // Has to be read before take() empties the scoped pointer.
    const QUuid instrumentGuid = candidate->intercationGuid();
    // Keyed by the instrument's conversation: a newer report replaces the entry.
    devices->insertDeviceCandidate(candidate.take());
    emit signalAddedKvt80DeviceCandidate(instrumentGuid);
}

void CClientMirrorUpdates::processRemovedCandidate(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (!message->hasShape(1, 0))
        return;
    const QUuid instrumentGuid = message->parameter<QUuid>(0);
    CMirrorLocker mirror(interactionGuid, CMirrorLocker::EMode::Write);
    COXTDeviceHolder *devices = deviceHolderOf(mirror);
    if (!devices)
        return;
    // The signal depends on a candidate really having been held, so a removal for an unknown
    // instrument passes silently.
    if (COXTKVT80DeviceCandidate *held = devices->takeDeviceCandidate(instrumentGuid)) {
        delete held;
        emit signalRemovedKvt80DeviceCandidate(instrumentGuid);
    }
}

void CClientMirrorUpdates::processAddedUser(const QUuid &interactionGuid, COXTMessage *message)
{
    if (!message->hasShape(0, 1))
        return;
    adoptFirst<COXTAccount>(
        interactionGuid, message,
        [](const CMirrorLocker &mirror, QScopedPointer<COXTAccount> &account) {
            COXTStuffHolder *stuff = stuffHolderOf(mirror);
            const QUuid subdivisionGuid = account->subdivisionGuid();
            // An account without a subdivision needs no further check. One bound to a subdivision
            // is accepted only if that subdivision is in the mirror.
            const bool placed = subdivisionGuid.isNull() || (stuff && stuff->findSubdivision(subdivisionGuid));
            return insertInto(placed ? accountHolderOf(mirror) : nullptr,
                              &COXTAccountHolder::insertUserDefinedAccount, account);
        },
        [this](const QUuid &guid) { emit signalAddedUser(guid); });
}

void CClientMirrorUpdates::processRemovedUser(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (!message->hasShape(1, 0))
        return;
    const QUuid guid = message->parameter<QUuid>(0);
    CMirrorLocker mirror(interactionGuid, CMirrorLocker::EMode::Write);
    COXTAccountHolder *accounts = accountHolderOf(mirror);
    // Ownership passes to this function with the take, so the account is deleted here, and the
    // signal follows once it is gone.
    COXTAccount *account = accounts ? accounts->takeUserDefinedAccount(guid) : nullptr;
    if (!account)
        return;
    delete account;
    emit signalRemovedUser(guid);
}

void CClientMirrorUpdates::processChangedUser(const QUuid &interactionGuid, const COXTMessage *message)
{
    // The message is one account GUID followed by pairs of key and flag, so the number of
    // parameters must be odd. This also rules out an empty message, since 0 % 2 is 0.
    if (message->objectCount() != 0 || message->parameterCount() % 2 != 1)
        return;
    const QUuid guid = message->parameter<QUuid>(0);
    QMap<int, bool> values;
    // With 5 parameters the pairs are at 1 and 2, and at 3 and 4. If a key is repeated, the last
    // flag wins, because QMap::insert() overwrites. A message with the GUID alone gives an empty
    // map.
    for (int i = 1; i + 1 < message->parameterCount(); i += 2)
        values.insert(int(message->parameter<quint32>(i)), message->parameter<bool>(i + 1));
    CMirrorLocker mirror(interactionGuid, CMirrorLocker::EMode::Write);
    COXTAccountHolder *accounts = accountHolderOf(mirror);
    COXTAccount *account = accounts ? accounts->account(guid) : nullptr;
    // The values go into the account's access table if there is one. No signal is emitted for this
    // change.
    if (account && account->accessTable())
        account->accessTable()->setValues(values);
}

} // namespace OXTClient
