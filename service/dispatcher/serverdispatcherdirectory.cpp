// The edits of the two directories: the organisation tree (subdivisions,
// brigades, works) and the places (fields, clusters, wells).

#include "serverdispatcher.h"

#include <QPointF>
#include <QWriteLocker>

#include "dispatcher/serversharedata.h"
#include "model/accountholder.h"
#include "model/geoobject.h"
#include "model/geoobjectsholder.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "model/shareddatastorage.h"
#include "model/stuff.h"
#include "model/system.h"
#include "serverreplyfactory.h"

namespace OXTServer {

using namespace OXTCore;

namespace {

// Container kinds of the well and coordinate messages.
enum EGeoContainerKind : quint8 { ContainerField = 0, ContainerCluster = 1, ContainerWell = 2 };

// Takes no lock itself. Its callers here already hold the shared storage's write lock, and the
// returned pointer is to be used only while that lock is held. Null when the storage has no
// system, which the two holder getters below pass on.
COXTSystem *lockedSystem()
{
    return CServerSharedDataStorage::instance()->system();
}

COXTStuffHolder *stuffHolder()
{
    COXTSystem *system = lockedSystem();
    return system ? system->stuffHolder() : nullptr;
}

COXTGeoObjectsHolder *geoHolder()
{
    COXTSystem *system = lockedSystem();
    return system ? system->geoObjectsHolder() : nullptr;
}

// The one object of an add message, taken out of it when it is of the
// expected class; anything else stays with the message, which deletes it.
template <class T>
T *takeAddedObject(COXTMessage *message, int parameterCount)
{
    // A negative parameterCount switches the count check off; the object count must be exactly one
    // either way.
    if ((parameterCount >= 0 && message->parameterCount() != parameterCount) || message->objectCount() != 1)
        return nullptr;
    // The class is tested before the object is taken. Taking first and failing the cast afterwards
    // would leave an object that neither the message nor the caller deletes.
    if (!objectCast<T>(message->object(0)))
        return nullptr;
    return objectCast<T>(message->takeObject(0));
}

// Compares parameters only; objects attached to the message are not looked at. The removals call
// it before reading parameters by index.
bool hasExactCounts(const COXTMessage *message, int parameterCount)
{
    return message->parameterCount() == parameterCount;
}

// Matches the whole code, case included: with "NONE" in the list, "none" is not an absence code.
bool isAbsenceCode(const QStringList &absenceCodes, const QString &code)
{
    return absenceCodes.contains(code, Qt::CaseSensitive);
}

// The subdivision anywhere in the tree; null for a null GUID.
COXTSubdivision *findSubdivision(const COXTStuffHolder *holder, const QUuid &guid)
{
    // Accepting a null holder lets callers pass stuffHolder() straight in and test only the
    // result.
    return holder && !guid.isNull() ? holder->findSubdivision(guid) : nullptr;
}

// The subdivisions that must be free for the removal: the subtree depth
// first, the subdivision itself last.
QList<COXTSubdivision *> removalCheckList(COXTSubdivision *subdivision)
{
    // For a subdivision A holding B, the list has B before A. The pointers stay owned by the tree,
    // so the list is valid only until the tree changes.
    QList<COXTSubdivision *> list = subdivision->allSubdivisions();
    list.append(subdivision);
    return list;
}

// One hit is enough: a logged-in session, a device or an account of the subdivision. Both pointers
// are dereferenced, so the caller rules out null first.
bool isSubdivisionInUse(const QUuid &guid, const COXTDeviceHolder *devices, const COXTAccountHolder *accounts)
{
    return CClientSessionRegistry::instance()->isSubdivisionLoggedIn(guid) || devices->hasDevicesOfSubdivision(guid)
        || accounts->hasSubdivisionAccounts(guid);
}

COXTCluster *clusterOfContainer(COXTGeoObjectsHolder *holder, const QUuid &guid)
{
    return holder->findCluster(guid);
}

// Where a well of codes 25 and 26 lives; false when the kind or the
// container does not resolve. A null GUID means the holder's free wells.
struct SWellContainer
{
    // At most one of field and cluster is set. With neither set, the three methods work on the
    // holder's own wells, so holder must be filled in before any of them is called.
    COXTGeoObjectsHolder *holder = nullptr;
    COXTField *field = nullptr;
    COXTCluster *cluster = nullptr;

    bool contains(const QUuid &wellGuid) const
    {
        // Asks only the container that was resolved, so a well kept in another field or cluster
        // counts as not contained here.
        if (field)
            return field->wells().contains(wellGuid);
        if (cluster)
            return cluster->wells().contains(wellGuid);
        return holder->wells().contains(wellGuid);
    }
    void insert(COXTWell *well)
    {
        if (field)
            field->insertWell(well);
        else if (cluster)
            cluster->insertWell(well);
        else
            holder->insertWell(well);
    }
    // The well leaves its container and belongs to the caller, who deletes it.
    COXTWell *take(const QUuid &wellGuid)
    {
        if (field)
            return field->takeWell(wellGuid);
        if (cluster)
            return cluster->takeWell(wellGuid);
        return holder->takeWell(wellGuid);
    }
};

bool findWellContainer(COXTGeoObjectsHolder *holder, const QUuid &guid, quint8 kind, SWellContainer &container)
{
    // Set even when the lookup then fails. A container from a false result would therefore act on
    // the free wells, so callers must stop on false.
    container.holder = holder;
    // The kind is ignored for a null GUID: a null GUID with kind 1 means the free wells, not a
    // cluster.
    if (guid.isNull())
        return true;
    if (kind == ContainerField)
        container.field = holder->findField(guid);
    else if (kind == ContainerCluster)
        container.cluster = clusterOfContainer(holder, guid);
    // ContainerWell and unknown kinds leave both pointers null and so end here as false, as does a
    // GUID that matches nothing.
    return container.field || container.cluster;
}

COXTGeoObject *findGeoObject(COXTGeoObjectsHolder *holder, const QUuid &guid, quint8 kind)
{
    switch (kind) {
    case ContainerField: return holder->findField(guid);
    case ContainerCluster: return holder->findCluster(guid);
    case ContainerWell: return holder->findWell(guid);
    default: return nullptr;
    }
}

} // namespace

// ------------------------------------------------------------ organisation

void CServerDispatcher::processAddSubdivision(COXTMessage *message)
{
    // The scoped pointer deletes the new subdivision on every early return; take() gives it up
    // only in the branch that inserts it. Declared before the locker, it is destroyed after the
    // lock is released.
    QScopedPointer<COXTSubdivision> added(takeAddedObject<COXTSubdivision>(message, 1));
    if (!added)
        return;
    const QUuid parentGuid = message->parameter<QUuid>(0);
    QWriteLocker locker(CServerSharedDataStorage::lock());
    COXTStuffHolder *holder = stuffHolder();
    if (!holder)
        return;
    // A null parent places the subdivision at the top level. A parent GUID that is not null but
    // resolves to nothing refuses the message instead of falling back to the top.
    if (parentGuid.isNull()) {
        holder->insertSubdivision(added.take());
    } else if (COXTSubdivision *parent = findSubdivision(holder, parentGuid)) {
        parent->insertSubdivision(added.take());
    } else {
        return;
    }
    // Reached only once the tree has changed; the refusing paths return earlier, so a rejected
    // message is never marked.
    markApplied();
}

void CServerDispatcher::processRemoveSubdivision(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (!hasExactCounts(message, 2))
        return;
    const QUuid guid = message->parameter<QUuid>(0);
    const QUuid parentGuid = message->parameter<QUuid>(1);
    // Held from the in-use check to the removal, so that code taking the same lock cannot change
    // the tree in between.
    QWriteLocker locker(CServerSharedDataStorage::lock());
    COXTSystem *system = lockedSystem();
    COXTStuffHolder *holder = system ? system->stuffHolder() : nullptr;
    COXTDeviceHolder *devices = system ? system->deviceHolder() : nullptr;
    const COXTAccountHolder *accounts = CServerSharedDataStorage::instance()->accountHolder();
    COXTSubdivision *subdivision = findSubdivision(holder, guid);
    if (!subdivision || !devices || !accounts)
        return;
    // One used subdivision anywhere in the subtree blocks the whole removal. If A holds B and B
    // has a device, removing A is refused, and the reply carries A's GUID, the one the client
    // asked about.
    for (const COXTSubdivision *checked : removalCheckList(subdivision)) {
        if (isSubdivisionInUse(checked->objectGuid(), devices, accounts)) {
            COXTMessage *refused = createSubdivisionNotRemovedMessage(guid);
            sendToOne(refused, interactionGuid);
            return;
        }
    }
    // Null is a valid result only for a null parentGuid, meaning the top level; an unknown parent
    // ends the removal without a reply.
    COXTSubdivision *parent = findSubdivision(holder, parentGuid);
    if (!parentGuid.isNull() && !parent)
        return;
    COXTSubdivision *taken = parent ? parent->takeSubdivision(guid) : holder->takeSubdivision(guid);
    // Nothing came out of the named parent, so nothing is deleted and no session is told.
    if (!taken)
        return;
    delete taken;
    // Unlike the other edits here, this one sends its own message to the sessions and does not
    // call markApplied(). The message is built from the two GUIDs, so the subdivision may already
    // be deleted.
    sendToAll(createRemoveSubdivisionMessage(guid, parentGuid));
}

void CServerDispatcher::processAddBrigade(COXTMessage *message)
{
    QScopedPointer<COXTBrigade> added(takeAddedObject<COXTBrigade>(message, 1));
    if (!added)
        return;
    QWriteLocker locker(CServerSharedDataStorage::lock());
    // Brigades need a subdivision: a null GUID finds none, and the message is dropped with the new
    // brigade.
    COXTSubdivision *subdivision = findSubdivision(stuffHolder(), message->parameter<QUuid>(0));
    if (!subdivision)
        return;
    subdivision->insertBrigade(added.take());
    markApplied();
}

void CServerDispatcher::processRemoveBrigade(const COXTMessage *message)
{
    if (!hasExactCounts(message, 2))
        return;
    const QUuid guid = message->parameter<QUuid>(0);
    QWriteLocker locker(CServerSharedDataStorage::lock());
    COXTSubdivision *subdivision = findSubdivision(stuffHolder(), message->parameter<QUuid>(1));
    // The brigade must be in the very subdivision the message names. Checking before the take
    // keeps markApplied() from being reached when there is nothing to remove.
    if (!subdivision || !subdivision->brigades().contains(guid))
        return;
    delete subdivision->takeBrigade(guid);
    markApplied();
}

void CServerDispatcher::processAddWork(COXTMessage *message)
{
    QScopedPointer<COXTWork> added(takeAddedObject<COXTWork>(message, 1));
    if (!added)
        return;
    QWriteLocker locker(CServerSharedDataStorage::lock());
    // As with brigades, there is no top level for works, so a null or unknown subdivision refuses
    // the message.
    COXTSubdivision *subdivision = findSubdivision(stuffHolder(), message->parameter<QUuid>(0));
    if (!subdivision)
        return;
    subdivision->insertWork(added.take());
    markApplied();
}

void CServerDispatcher::processRemoveWork(const COXTMessage *message)
{
    if (!hasExactCounts(message, 2))
        return;
    const QUuid guid = message->parameter<QUuid>(0);
    QWriteLocker locker(CServerSharedDataStorage::lock());
    COXTSubdivision *subdivision = findSubdivision(stuffHolder(), message->parameter<QUuid>(1));
    // Membership is tested in the named subdivision alone; a work held by another one is left
    // untouched.
    if (!subdivision || !subdivision->works().contains(guid))
        return;
    delete subdivision->takeWork(guid);
    markApplied();
}

// ------------------------------------------------------------ places

void CServerDispatcher::processAddField(COXTMessage *message)
{
    // With -1 an added field may come with any number of parameters; none of them is read.
    QScopedPointer<COXTField> added(takeAddedObject<COXTField>(message, -1));
    if (!added)
        return;
    QWriteLocker locker(CServerSharedDataStorage::lock());
    COXTGeoObjectsHolder *holder = geoHolder();
    // A code that stands for "no field" may not become a real field; the rejected object is
    // deleted by the scoped pointer.
    if (!holder || isAbsenceCode(holder->codesIndicatingAbsenceOfField(), added->code()))
        return;
    holder->insertField(added.take());
    markApplied();
}

void CServerDispatcher::processRemoveField(const COXTMessage *message)
{
    if (!hasExactCounts(message, 1))
        return;
    const QUuid guid = message->parameter<QUuid>(0);
    QWriteLocker locker(CServerSharedDataStorage::lock());
    COXTGeoObjectsHolder *holder = geoHolder();
    if (!holder || !holder->fields().contains(guid))
        return;
    // The take hands ownership over, and the field is deleted while the write lock is still held.
    delete holder->takeField(guid);
    markApplied();
}

void CServerDispatcher::processAddCluster(COXTMessage *message)
{
    QScopedPointer<COXTCluster> added(takeAddedObject<COXTCluster>(message, 1));
    if (!added)
        return;
    const QUuid fieldGuid = message->parameter<QUuid>(0);
    QWriteLocker locker(CServerSharedDataStorage::lock());
    COXTGeoObjectsHolder *holder = geoHolder();
    if (!holder || isAbsenceCode(holder->codesIndicatingAbsenceOfCluster(), added->code()))
        return;
    // A null field GUID puts the cluster among the holder's own clusters; an unknown one refuses
    // the message.
    if (fieldGuid.isNull()) {
        holder->insertCluster(added.take());
    } else if (COXTField *field = holder->findField(fieldGuid)) {
        field->insertCluster(added.take());
    } else {
        return;
    }
    markApplied();
}

void CServerDispatcher::processRemoveCluster(const COXTMessage *message)
{
    if (!hasExactCounts(message, 2))
        return;
    const QUuid guid = message->parameter<QUuid>(0);
    const QUuid fieldGuid = message->parameter<QUuid>(1);
    QWriteLocker locker(CServerSharedDataStorage::lock());
    COXTGeoObjectsHolder *holder = geoHolder();
    if (!holder || !holder->findCluster(guid))
        return;
    if (fieldGuid.isNull()) {
        // Being known to the holder is not enough: the cluster must be in the place the message
        // names. One that is not among the holder's own clusters is refused when fieldGuid is
        // null.
        if (!holder->clusters().contains(guid))
            return;
        delete holder->takeCluster(guid);
    } else {
        COXTField *field = holder->findField(fieldGuid);
        if (!field || !field->clusters().contains(guid))
            return;
        delete field->takeCluster(guid);
    }
    markApplied();
}

void CServerDispatcher::processAddWell(COXTMessage *message)
{
    QScopedPointer<COXTWell> added(takeAddedObject<COXTWell>(message, 2));
    if (!added)
        return;
    const QUuid containerGuid = message->parameter<QUuid>(0);
    const quint8 kind = message->parameter<quint8>(1);
    QWriteLocker locker(CServerSharedDataStorage::lock());
    COXTGeoObjectsHolder *holder = geoHolder();
    if (!holder || isAbsenceCode(holder->codesIndicatingAbsenceOfWell(), added->code()))
        return;
    SWellContainer container;
    // For example, kind 0 with a known field's GUID inserts into that field, while kind 2 with any
    // GUID but null is refused.
    if (!findWellContainer(holder, containerGuid, kind, container))
        return;
    container.insert(added.take());
    markApplied();
}

void CServerDispatcher::processRemoveWell(const COXTMessage *message)
{
    if (!hasExactCounts(message, 3))
        return;
    const QUuid guid = message->parameter<QUuid>(0);
    const QUuid containerGuid = message->parameter<QUuid>(1);
    const quint8 kind = message->parameter<quint8>(2);
    QWriteLocker locker(CServerSharedDataStorage::lock());
    COXTGeoObjectsHolder *holder = geoHolder();
    if (!holder || !holder->findWell(guid))
        return;
    SWellContainer container;
    // The order matters: contains() relies on the container having been resolved, and its success
    // is what allows the take below.
    if (!findWellContainer(holder, containerGuid, kind, container) || !container.contains(guid))
        return;
    delete container.take(guid);
    markApplied();
}

void CServerDispatcher::processSetGeoObjectCoordinates(const COXTMessage *message)
{
    // The GUID and the kind are required; the points after them are optional.
    if (message->parameterCount() < 2 || message->objectCount() != 0)
        return;
    QWriteLocker locker(CServerSharedDataStorage::lock());
    COXTGeoObjectsHolder *holder = geoHolder();
    if (!holder)
        return;
    COXTGeoObject *object = findGeoObject(holder, message->parameter<QUuid>(0), message->parameter<quint8>(1));
    if (!object)
        return;
    QList<QPointF> points;
    // Points start at index 2, so five parameters give three points, and exactly two give an empty
    // list, which is set as well.
    for (int i = 2; i < message->parameterCount(); ++i)
        points.append(message->parameter<QPointF>(i));
    object->setCoordinates(points);
    markApplied();
}

// ------------------------------------------------------------ sending

void CServerDispatcher::sendToOne(COXTMessage *message, const QUuid &interactionGuid, bool highestPriority)
{
    // The message belongs to this method from the call on; callers pass a freshly created one and
    // must not use it afterwards.
    sendMessage(message, interactionGuid, highestPriority);
    delete message;
}

// Takes ownership like sendToOne(), so a message can be created directly in the call.
void CServerDispatcher::sendToAll(COXTMessage *message)
{
    sendMessageToAll(message);
    delete message;
}

} // namespace OXTServer
