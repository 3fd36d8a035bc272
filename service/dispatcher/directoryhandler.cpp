// The edits of the two directories: the organisation tree (subdivisions,
// brigades, works) and the places (fields, clusters, wells).

#include "directoryhandler.h"

#include <QPointF>
#include <QWriteLocker>

#include "dispatcher/addedobjectcheck.h"
#include "dispatcher/directoryscope.h"
#include "dispatcher/serversharedata.h"
#include "model/accountholder.h"
#include "model/corefunctions.h"
#include "model/geoobject.h"
#include "model/devicetypes.h"
#include "model/geoobjectsholder.h"
#include "model/message.h"
#include "model/messagecatalogue.h"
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

// Takes no lock itself, despite its name: the pointer is meant to be used only while the caller
// holds the storage's lock. It may be null, which the two helpers below pass on as a null holder.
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
    // A negative parameterCount switches the parameter test off, which is how fields accept a
    // message with any parameters. The object count is tested in either case: none or two objects
    // are refused.
    if ((parameterCount >= 0 && message->parameterCount() != parameterCount) || message->objectCount() != 1)
        return nullptr;
    // The class is tested before the object is taken. Once taken, an object whose cast failed
    // would have no owner left to delete it.
    if (!objectCast<T>(message->object(0)))
        return nullptr;
    return objectCast<T>(message->takeObject(0));
}

// Compares the number of parameters and nothing else; objects carried by the message are not
// counted here.
bool hasExactCounts(const COXTMessage *message, int parameterCount)
{
    return message->parameterCount() == parameterCount;
}

// An exact comparison: case counts and spaces are not trimmed, unlike in hasGeoObjectNamed().
bool isAbsenceCode(const QStringList &absenceCodes, const QString &code)
{
    return absenceCodes.contains(code, Qt::CaseSensitive);
}

// The subdivision anywhere in the tree; null for a null GUID.
COXTSubdivision *findSubdivision(const COXTStuffHolder *holder, const QUuid &guid)
{
    // A null holder is accepted, so callers can pass the result of stuffHolder() straight in and
    // test one pointer afterwards.
    return holder && !guid.isNull() ? holder->findSubdivision(guid) : nullptr;
}

// The subdivisions that must be free for the removal: the subtree depth
// first, the subdivision itself last.
QList<COXTSubdivision *> removalCheckList(COXTSubdivision *subdivision)
{
    QList<COXTSubdivision *> list = subdivision->allSubdivisions();
    list.append(subdivision);
    return list;
}

// Three kinds of binding hold a subdivision in place: a session logged in under it, a device
// assigned to it and an account belonging to it. One is enough. Both holders must be non-null;
// removeSubdivision() sees to that before it calls.
bool isSubdivisionInUse(const QUuid &guid, const COXTDeviceHolder *devices, const COXTAccountHolder *accounts)
{
    return CClientSessionRegistry::instance()->isSubdivisionLoggedIn(guid) || devices->hasDevicesOfSubdivision(guid)
        || accounts->hasSubdivisionAccounts(guid);
}

// Where an object of one kind is added to and removed from. Each place
// reads its container from the message's parameters from `first` on (the
// add message: from 0; the remove message: after the object's GUID), and
// resolves it under the lock; false when it does not resolve.

// Subdivisions: below the parent subdivision, at the top for a null GUID.
struct SSubdivisionPlace
{
    using Object = COXTSubdivision;
    // The add message carries one parameter, the parent's GUID. This place has no count for
    // removal and no take(), since removeSubdivision() does that work with checks of its own.
    static constexpr int AddParameters = 1;

    COXTStuffHolder *holder = nullptr;
    // Null after a successful resolve() means the top level, and where() and insert() both read it
    // that way.
    COXTSubdivision *parent = nullptr;

    // Must succeed before the other members are called. A null GUID succeeds with no parent, while
    // a GUID that finds nothing fails; otherwise a subdivision sent for an unknown parent would
    // quietly land at the top.
    bool resolve(const COXTMessage *message, int first)
    {
        holder = stuffHolder();
        const QUuid guid = message->parameter<QUuid>(first);
        if (!holder)
            return false;
        if (guid.isNull())
            return true;
        parent = findSubdivision(holder, guid);
        return parent != nullptr;
    }
    bool admits(const COXTSubdivision *subdivision) const { return isNewToDirectory(holder, subdivision); }
    SDirectoryPlace where() const { return SDirectoryPlace::inSubdivision(parent ? parent->objectGuid() : QUuid()); }
    // The container takes the object over: addToPlace() has given up its own hold on it by this
    // call.
    void insert(COXTSubdivision *subdivision)
    {
        if (parent)
            parent->insertSubdivision(subdivision);
        else
            holder->insertSubdivision(subdivision);
    }
};

// Brigades and works: in their subdivision.
struct SSubdivisionPartPlace
{
    static constexpr int AddParameters = 1;
    // Counts the parameters that follow the object's GUID in a remove message. With 1 here,
    // removeFromPlace() expects 1 + 1 = 2: the object's GUID, then the subdivision's.
    static constexpr int ContainerParameters = 1;

    COXTSubdivision *subdivision = nullptr;

    bool resolve(const COXTMessage *message, int first)
    {
        // There is no top level for brigades and works: a null GUID finds no subdivision and the
        // message is refused.
        subdivision = findSubdivision(stuffHolder(), message->parameter<QUuid>(first));
        return subdivision != nullptr;
    }
    template <class T>
    bool admits(const T *object) const
    {
        return isNewToDirectory(stuffHolder(), object);
    }
    // Nothing to look up beforehand: contains() on the resolved subdivision settles whether the
    // object is there. Clusters and wells ask their holder first.
    bool knows(const QUuid &) const { return true; }
    SDirectoryPlace where() const { return SDirectoryPlace::inSubdivision(subdivision->objectGuid()); }
};

// Adds to the shared base just the access to the brigades, so that addToPlace() and
// removeFromPlace() can work on them without knowing the type.
struct SBrigadePlace : SSubdivisionPartPlace
{
    using Object = COXTBrigade;
    bool contains(const QUuid &guid) const { return subdivision->brigades().contains(guid); }
    void insert(COXTBrigade *brigade) { subdivision->insertBrigade(brigade); }
    COXTBrigade *take(const QUuid &guid) { return subdivision->takeBrigade(guid); }
};

// The same set of operations for works. The names must stay in step with the other places, because
// the templates find them by name at compile time.
struct SWorkPlace : SSubdivisionPartPlace
{
    using Object = COXTWork;
    bool contains(const QUuid &guid) const { return subdivision->works().contains(guid); }
    void insert(COXTWork *work) { subdivision->insertWork(work); }
    COXTWork *take(const QUuid &guid) { return subdivision->takeWork(guid); }
};

// Fields: in the holder; their add message may carry any parameters.
struct SFieldPlace
{
    using Object = COXTField;
    // Minus one turns off the parameter count test in takeAddedObject().
    static constexpr int AddParameters = -1;
    // No container is named, so a remove message has 1 + 0 = 1 parameter, the field's own GUID.
    static constexpr int ContainerParameters = 0;

    COXTGeoObjectsHolder *holder = nullptr;

    // The message is not read, as the holder itself is the container; only a missing holder makes
    // this fail.
    bool resolve(const COXTMessage *, int)
    {
        holder = geoHolder();
        return holder != nullptr;
    }
    // A code listed as meaning "no field" cannot become the code of a real field, or the two could
    // not be told apart. setCodesIndicatingAbsence() guards the same border from the other side by
    // dropping codes that name an existing object.
    bool admits(const COXTField *field) const
    {
        return !isAbsenceCode(holder->codesIndicatingAbsenceOfField(), field->code())
            && isNewToDirectory(holder, field);
    }
    bool knows(const QUuid &) const { return true; }
    SDirectoryPlace where() const { return SDirectoryPlace::places(); }
    bool contains(const QUuid &guid) const { return holder->fields().contains(guid); }
    void insert(COXTField *field) { holder->insertField(field); }
    COXTField *take(const QUuid &guid) { return holder->takeField(guid); }
};

// Clusters: in a field, in the holder for a null GUID.
struct SClusterPlace
{
    using Object = COXTCluster;
    static constexpr int AddParameters = 1;
    // One parameter to add (the field's GUID), two to remove (the cluster's GUID, then the
    // field's).
    static constexpr int ContainerParameters = 1;

    COXTGeoObjectsHolder *holder = nullptr;
    // Null after a successful resolve() selects the holder's own clusters; contains(), insert()
    // and take() all branch on it.
    COXTField *field = nullptr;

    bool resolve(const COXTMessage *message, int first)
    {
        holder = geoHolder();
        const QUuid guid = message->parameter<QUuid>(first);
        if (!holder)
            return false;
        // A null GUID means no field on purpose, whereas a GUID of an unknown field falls through
        // to the lookup and fails.
        if (guid.isNull())
            return true;
        field = holder->findField(guid);
        return field != nullptr;
    }
    bool admits(const COXTCluster *cluster) const
    {
        return !isAbsenceCode(holder->codesIndicatingAbsenceOfCluster(), cluster->code())
            && isNewToDirectory(holder, cluster);
    }
    // A first test against the holder. contains() still has to find the cluster in the container
    // the message names, so a cluster of one field is not removed by a message naming another.
    bool knows(const QUuid &guid) const { return holder->findCluster(guid) != nullptr; }
    SDirectoryPlace where() const { return SDirectoryPlace::places(); }
    bool contains(const QUuid &guid) const
    {
        return field ? field->clusters().contains(guid) : holder->clusters().contains(guid);
    }
    // Follows the same branch as contains() and take(). If they disagreed, a cluster could be
    // added in one container and looked for in another.
    void insert(COXTCluster *cluster)
    {
        if (field)
            field->insertCluster(cluster);
        else
            holder->insertCluster(cluster);
    }
    COXTCluster *take(const QUuid &guid) { return field ? field->takeCluster(guid) : holder->takeCluster(guid); }
};

// Wells: in a field or a cluster (the container's GUID and kind), among the
// holder's free wells for a null GUID.
struct SWellPlace
{
    using Object = COXTWell;
    static constexpr int AddParameters = 2;
    // Two parameters describe the container, so an add message has 2 and a remove message 1 + 2 =
    // 3: the well's GUID, the container's GUID and its kind.
    static constexpr int ContainerParameters = 2;

    COXTGeoObjectsHolder *holder = nullptr;
    // After a successful resolve() at most one of the field and the cluster is set; with neither,
    // the holder's free wells are meant.
    COXTField *field = nullptr;
    COXTCluster *cluster = nullptr;

    bool resolve(const COXTMessage *message, int first)
    {
        holder = geoHolder();
        const QUuid guid = message->parameter<QUuid>(first);
        // The kind follows the container's GUID: parameter 1 of an add message, where first is 0,
        // and parameter 2 of a remove message, where first is 1.
        const quint8 kind = message->parameter<quint8>(first + 1);
        if (!holder)
            return false;
        // With a null GUID the kind is ignored, whatever its value.
        if (guid.isNull())
            return true;
        // A kind other than field or cluster, ContainerWell included, sets neither pointer, and
        // the return below then refuses the message.
        if (kind == ContainerField)
            field = holder->findField(guid);
        else if (kind == ContainerCluster)
            cluster = holder->findCluster(guid);
        return field || cluster;
    }
    bool admits(const COXTWell *well) const
    {
        return !isAbsenceCode(holder->codesIndicatingAbsenceOfWell(), well->code()) && isNewToDirectory(holder, well);
    }
    bool knows(const QUuid &guid) const { return holder->findWell(guid) != nullptr; }
    SDirectoryPlace where() const { return SDirectoryPlace::places(); }
    // Looks just in the resolved container, not through the whole holder.
    bool contains(const QUuid &wellGuid) const
    {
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
    // Hands the well over to the caller, which deletes it. removeFromPlace() calls this after
    // contains() has found the well in the same container.
    COXTWell *take(const QUuid &wellGuid)
    {
        if (field)
            return field->takeWell(wellGuid);
        if (cluster)
            return cluster->takeWell(wellGuid);
        return holder->takeWell(wellGuid);
    }
};

// Why an add was refused, as the sender's note gives it.
QString notAddedReason()
{
    // One text covers several refusals, so the sender learns the possible causes and not which of
    // them applied. A clash of GUIDs has its own text below.
    return QObject::tr("it is not the object the message should carry, its place is not found or lies outside "
                       "your subdivision, or it takes a code that indicates an absence", "AddObject");
}

QString notNewReason()
{
    return QObject::tr("it, or an object it holds, has the GUID of an object the project already holds",
                       "AddObject");
}

// The add message's object put into its place; the reason of the refusal
// (nothing changed) when the object, the place or the object's code is
// refused, when an object it brings is not new to the project, or when the
// place lies outside the sender's scope; empty when it was added.
template <class Place>
QString addToPlace(const QUuid &scopeGuid, COXTMessage *message, SDirectoryPlace &where)
{
    using T = typename Place::Object;
    // From here the object belongs to this function and no longer to the message. Each refusal
    // below deletes it through the scoped pointer. The object is taken before the lock, as this
    // step reads the message alone.
    QScopedPointer<T> added(takeAddedObject<T>(message, Place::AddParameters));
    if (!added)
        return notAddedReason();
    // One write lock spans the checks and the insertion, so no other writer can add the same
    // object or remove the container in between.
    QWriteLocker locker(CServerSharedDataStorage::lock());
    Place place;
    // resolve() has to come first: where() reads what it found, and for brigades and works it
    // dereferences the subdivision.
    if (!place.resolve(message, 0) || !scopeReaches(scopeGuid, place.where()))
        return notAddedReason();
    // Asked separately from admits() because it has its own reason text. It looks at the object
    // and what it holds across the project; admits() adds the rules of this one place.
    if (!isNewToProject(added.data()))
        return notNewReason();
    if (!place.admits(added.data()))
        return notAddedReason();
    where = place.where();
    // take() releases the scoped pointer, so the container becomes the owner and the object is not
    // deleted on return. The place was copied out above for the caller, who uses it after the lock
    // is gone.
    place.insert(added.take());
    return QString();
}

// The remove message's object (its GUID first) taken out of its place and
// deleted; false when it is not there, or when the place lies outside the
// sender's scope.
template <class Place>
bool removeFromPlace(const QUuid &scopeGuid, const COXTMessage *message, SDirectoryPlace &where)
{
    // The count is settled before a parameter is read: 1 for a field, 2 for a brigade, work or
    // cluster, 3 for a well.
    if (!hasExactCounts(message, 1 + Place::ContainerParameters))
        return false;
    const QUuid guid = message->parameter<QUuid>(0);
    QWriteLocker locker(CServerSharedDataStorage::lock());
    Place place;
    // The order is needed: the later tests read the container that resolve() found. They run
    // before the place is copied out, so a refused removal leaves both the storage and the
    // caller's variable unchanged.
    if (!place.resolve(message, 1) || !place.knows(guid) || !place.contains(guid)
        || !scopeReaches(scopeGuid, place.where()))
        return false;
    where = place.where();
    // The object is detached and deleted under the write lock, so no thread reading under the
    // storage's lock can still be using it.
    delete place.take(guid);
    return true;
}

// Returns the common base class, which is enough to set coordinates on the three kinds alike. An
// unknown kind gives null, the same answer as an unknown GUID.
COXTGeoObject *findGeoObject(COXTGeoObjectsHolder *holder, const QUuid &guid, quint8 kind)
{
    switch (kind) {
    case ContainerField: return holder->findField(guid);
    case ContainerCluster: return holder->findCluster(guid);
    case ContainerWell: return holder->findWell(guid);
    default: return nullptr;
    }
}

// Compares names with the spaces at both ends removed: a text " 12 " matches an object named "12".
// Case still counts, and null entries in the map are passed over.
template <class T>
bool hasGeoObjectNamed(const QMap<QUuid, T *> &objects, const QString &name)
{
    const QString trimmed = name.trimmed();
    for (const T *object : objects) {
        if (object && object->name().trimmed() == trimmed)
            return true;
    }
    return false;
}

bool namesExistingObject(const COXTGeoObjectsHolder *holder, int kind, const QString &text)
{
    switch (kind) {
    case KVT80CodeField:
        return hasGeoObjectNamed(holder->fields(), text);
    case KVT80CodeCluster:
        return hasGeoObjectNamed(holder->clusters(), text);
    // Stands for wells. setCodesIndicatingAbsence() has refused other kinds before it calls this,
    // codesOfKind() or setCodesOfKind().
    default:
        return hasGeoObjectNamed(holder->wells(), text);
    }
}

QStringList codesOfKind(const COXTGeoObjectsHolder *holder, int kind)
{
    switch (kind) {
    case KVT80CodeField:
        return holder->codesIndicatingAbsenceOfField();
    case KVT80CodeCluster:
        return holder->codesIndicatingAbsenceOfCluster();
    default:
        return holder->codesIndicatingAbsenceOfWell();
    }
}

// The counterpart of codesOfKind(); the two switches must map a kind to the same list, or the
// comparison made before storing would look at the wrong one.
void setCodesOfKind(COXTGeoObjectsHolder *holder, int kind, const QStringList &codes)
{
    switch (kind) {
    case KVT80CodeField:
        holder->setCodesIndicatingAbsenceOfField(codes);
        break;
    case KVT80CodeCluster:
        holder->setCodesIndicatingAbsenceOfCluster(codes);
        break;
    default:
        holder->setCodesIndicatingAbsenceOfWell(codes);
        break;
    }
}

// A move under itself or under one of its descendants would cut a cycle out of the tree.
bool wouldCreateCycle(const COXTSubdivision *subdivision, const QUuid &newParentGuid)
{
    // With A above B and B above C, moving A under C is refused because C is found below A. A null
    // GUID means the top level, which lies below nothing.
    return !newParentGuid.isNull()
        && (newParentGuid == subdivision->objectGuid() || subdivision->findSubdivision(newParentGuid));
}

// Three results and not two, because a subdivision in use gets the sender a reply of its own,
// while the other refusals are silent.
enum ESubdivisionRemoval { SubdivisionNotRemoved, SubdivisionInUse, SubdivisionRemoved };

// The subdivision (its GUID, then its parent's) taken out of the tree and
// deleted, unless a device, an account or a session is bound to it or to
// one below it. The caller holds the storage's write lock.
ESubdivisionRemoval removeSubdivision(const QUuid &scopeGuid, const COXTMessage *message)
{
    if (!hasExactCounts(message, 2))
        return SubdivisionNotRemoved;
    const QUuid guid = message->parameter<QUuid>(0);
    const QUuid parentGuid = message->parameter<QUuid>(1);
    COXTSystem *system = lockedSystem();
    COXTStuffHolder *holder = system ? system->stuffHolder() : nullptr;
    COXTDeviceHolder *devices = system ? system->deviceHolder() : nullptr;
    const COXTAccountHolder *accounts = CServerSharedDataStorage::instance()->accountHolder();
    COXTSubdivision *subdivision = findSubdivision(holder, guid);
    if (!subdivision || !devices || !accounts || !scopeReaches(scopeGuid, SDirectoryPlace::inSubdivision(guid)))
        return SubdivisionNotRemoved;
    // The whole subtree is checked before anything is changed: one device assigned to a grandchild
    // is enough to keep the subdivision and everything below it.
    for (const COXTSubdivision *checked : removalCheckList(subdivision)) {
        if (isSubdivisionInUse(checked->objectGuid(), devices, accounts))
            return SubdivisionInUse;
    }
    COXTSubdivision *parent = findSubdivision(holder, parentGuid);
    // A parent GUID that finds nothing is refused here. Without this test the null pointer would
    // be read below as the top level.
    if (!parentGuid.isNull() && !parent)
        return SubdivisionNotRemoved;
    // Taken from the parent the message names, not searched for again. If that parent does not
    // yield it, the removal counts as not done.
    COXTSubdivision *taken = parent ? parent->takeSubdivision(guid) : holder->takeSubdivision(guid);
    if (!taken)
        return SubdivisionNotRemoved;
    delete taken;
    return SubdivisionRemoved;
}

// The subdivision (its GUID, its parent's, its new parent's) moved; the
// caller holds the storage's write lock.
bool moveSubdivision(const QUuid &scopeGuid, const COXTMessage *message)
{
    if (message->parameterCount() != 3)
        return false;
    const QUuid guid = message->parameter<QUuid>(0);
    const QUuid oldParentGuid = message->parameter<QUuid>(1);
    const QUuid newParentGuid = message->parameter<QUuid>(2);
    COXTStuffHolder *holder = stuffHolder();
    if (!holder)
        return false;
    COXTSubdivision *subdivision = holder->findSubdivision(guid);
    // Null GUIDs stand for the top level and unknown ones also end as null pointers; the test
    // below tells the two apart by looking at the GUID again.
    COXTSubdivision *oldParent = oldParentGuid.isNull() ? nullptr : holder->findSubdivision(oldParentGuid);
    COXTSubdivision *newParent = newParentGuid.isNull() ? nullptr : holder->findSubdivision(newParentGuid);
    if (!subdivision || (!oldParentGuid.isNull() && !oldParent) || (!newParentGuid.isNull() && !newParent))
        return false;
    // Looks at the direct children of the named old parent, so a message based on an outdated
    // position is refused. It also ensures that the take below finds the subdivision.
    const bool underOldParent = oldParent ? oldParent->subdivisions().contains(guid)
                                          : holder->subdivisions().contains(guid);
    // The last of the checks. Up to here nothing has changed, so each false return leaves the tree
    // as it was.
    if (!underOldParent || wouldCreateCycle(subdivision, newParentGuid)
        || !scopeReachesMove(scopeGuid, guid, newParentGuid))
        return false;
    // Between this take and the insertion the subdivision is in no container. No return may be
    // placed between them, or it would be lost with its subtree.
    subdivision = oldParent ? oldParent->takeSubdivision(guid) : holder->takeSubdivision(guid);
    if (newParent)
        newParent->insertSubdivision(subdivision);
    else
        holder->insertSubdivision(subdivision);
    return true;
}

// The codes of a kind set to those of the message that name no object of
// that kind (kept, as stored). The caller holds the storage's write lock.
bool setCodesIndicatingAbsence(const COXTMessage *message, int &kind, QStringList &kept)
{
    if (message->parameterCount() != 2 || message->objectCount() != 0)
        return false;
    // Written before it is validated, so the caller may use the kind and the kept codes only after
    // a true result.
    kind = message->parameter<quint8>(0);
    const QStringList texts = message->parameter<QStringList>(1);
    COXTGeoObjectsHolder *holder = geoHolder();
    // The kind has to be checked here because the helpers treat any value they do not know as a
    // well.
    if ((kind != KVT80CodeField && kind != KVT80CodeCluster && kind != KVT80CodeWell) || !holder)
        return false;
    // Of the texts "0" and "North", with a field named "North", only "0" is kept for the field
    // kind. The list is appended to, so the caller must pass it empty.
    for (const QString &text : texts) {
        if (!namesExistingObject(holder, kind, text))
            kept.append(text);
    }
    // An unchanged list is not stored again, yet the result is still true and the stored list is
    // sent out. The comparison includes the order: the same codes rearranged count as a change.
    if (kept != codesOfKind(holder, kind))
        setCodesOfKind(holder, kind, kept);
    return true;
}

bool setGeoObjectCoordinates(const COXTMessage *message)
{
    // The object's GUID and kind are required, and the parameters after them are points. The count
    // is therefore a minimum and not an exact number.
    if (message->parameterCount() < 2 || message->objectCount() != 0)
        return false;
    // Taken in here, unlike for the codes above, where the caller must hold it.
    QWriteLocker locker(CServerSharedDataStorage::lock());
    COXTGeoObjectsHolder *holder = geoHolder();
    COXTGeoObject *object = holder ? findGeoObject(holder, message->parameter<QUuid>(0), message->parameter<quint8>(1))
                                   : nullptr;
    if (!object)
        return false;
    QList<QPointF> points;
    // Points start at parameter 2: a message with 5 parameters gives 3 points. With just the first
    // two, the object gets an empty list.
    for (int i = 2; i < message->parameterCount(); ++i)
        points.append(message->parameter<QPointF>(i));
    object->setCoordinates(points);
    return true;
}

} // namespace

// Maps a message code to the method that handles it. A code not listed gives a default-constructed
// handler, so a new edit needs a case here and, if it is to be replayed, one in
// replayDirectoryEdit().
CDispatcherHandler::THandler CDirectoryHandler::handlerFor(int code)
{
    switch (code) {
    case MsgAddSubdivision: return bind(&CDirectoryHandler::processAddSubdivision);
    case MsgRemoveSubdivision: return bind(&CDirectoryHandler::processRemoveSubdivision);
    case MsgAddBrigade: return bind(&CDirectoryHandler::processAddBrigade);
    case MsgRemoveBrigade: return bind(&CDirectoryHandler::processRemoveBrigade);
    case MsgAddWork: return bind(&CDirectoryHandler::processAddWork);
    case MsgRemoveWork: return bind(&CDirectoryHandler::processRemoveWork);
    case MsgAddField: return bind(&CDirectoryHandler::processAddField);
    case MsgRemoveField: return bind(&CDirectoryHandler::processRemoveField);
    case MsgAddCluster: return bind(&CDirectoryHandler::processAddCluster);
    case MsgRemoveCluster: return bind(&CDirectoryHandler::processRemoveCluster);
    case MsgAddWell: return bind(&CDirectoryHandler::processAddWell);
    case MsgRemoveWell: return bind(&CDirectoryHandler::processRemoveWell);
    case MsgSetGeoObjectCoordinates: return bind(&CDirectoryHandler::processSetGeoObjectCoordinates);
    case MsgSetCodesIndicatingAbsence: return bind(&CDirectoryHandler::processSetCodesIndicatingAbsence);
    case MsgMoveSubdivision: return bind(&CDirectoryHandler::processMoveSubdivision);
    default: return THandler();
    }
}

// Turns the place of an edit into its outcome: an edit of the organisation carries the subdivision
// it happened in, an edit of the places carries none.
SHandlerOutcome CDirectoryHandler::appliedIn(const SDirectoryPlace &where)
{
    return where.organisation ? SHandlerOutcome::receivedAppliedWithin(where.subdivisionGuid)
                              : SHandlerOutcome::applied();
}

// Applied, or the sender told why not; the others hear nothing of a refusal.
SHandlerOutcome CDirectoryHandler::answerAdd(const QUuid &interactionGuid, const QString &refusal,
                                             const SDirectoryPlace &where, const QString &what) const
{
    // An empty refusal is the sign of success, and only then has addToPlace() filled the place.
    if (refusal.isEmpty())
        return appliedIn(where);
    sendRefusalNote(interactionGuid, what, refusal);
    return SHandlerOutcome::notApplied();
}

// ------------------------------------------------------------ organisation

SHandlerOutcome CDirectoryHandler::processAddSubdivision(const QUuid &interactionGuid, COXTMessage *message)
{
    // Stays at its default if the addition is refused; answerAdd() does not read it in that case.
    // The other add handlers follow the same pattern.
    SDirectoryPlace where;
    const QString refusal = addToPlace<SSubdivisionPlace>(sessionScope(interactionGuid), message, where);
    return answerAdd(interactionGuid, refusal, where, QObject::tr("The subdivision", "AddObject"));
}

void CDirectoryHandler::processRemoveSubdivision(const QUuid &interactionGuid, const COXTMessage *message)
{
    const QUuid guid = message->parameter<QUuid>(0);
    const QUuid parentGuid = message->parameter<QUuid>(1);
    // Held until the function returns, so the messages below go out before another writer can
    // change the tree again.
    QWriteLocker locker(CServerSharedDataStorage::lock());
    switch (removeSubdivision(sessionScope(interactionGuid), message)) {
    case SubdivisionInUse:
        // Goes to the sender alone, as nothing has changed for the others.
        sendToOne(createSubdivisionNotRemovedMessage(guid), interactionGuid);
        return;
    case SubdivisionRemoved: {
        // Nobody is logged in below it: those who saw it see its parent.
        COXTMessage *removed = createRemoveSubdivisionMessage(guid, parentGuid);
        // The message is created here and deleted right after the call, so sending does not take
        // it over.
        sendWithinScope(removed, parentGuid);
        delete removed;
        return;
    }
    // No reply for a malformed message, an unknown subdivision or one outside the sender's scope.
    case SubdivisionNotRemoved:
        return;
    }
}

SHandlerOutcome CDirectoryHandler::processAddBrigade(const QUuid &interactionGuid, COXTMessage *message)
{
    SDirectoryPlace where;
    const QString refusal = addToPlace<SBrigadePlace>(sessionScope(interactionGuid), message, where);
    return answerAdd(interactionGuid, refusal, where, QObject::tr("The brigade", "AddObject"));
}

SHandlerOutcome CDirectoryHandler::processRemoveBrigade(const QUuid &interactionGuid, const COXTMessage *message)
{
    SDirectoryPlace where;
    // A removal reports just yes or no, so unlike a refused addition it sends the sender no note
    // with a reason.
    if (!removeFromPlace<SBrigadePlace>(sessionScope(interactionGuid), message, where))
        return SHandlerOutcome::notApplied();
    return appliedIn(where);
}

SHandlerOutcome CDirectoryHandler::processAddWork(const QUuid &interactionGuid, COXTMessage *message)
{
    SDirectoryPlace where;
    const QString refusal = addToPlace<SWorkPlace>(sessionScope(interactionGuid), message, where);
    return answerAdd(interactionGuid, refusal, where, QObject::tr("The work", "AddObject"));
}

SHandlerOutcome CDirectoryHandler::processRemoveWork(const QUuid &interactionGuid, const COXTMessage *message)
{
    SDirectoryPlace where;
    if (!removeFromPlace<SWorkPlace>(sessionScope(interactionGuid), message, where))
        return SHandlerOutcome::notApplied();
    return appliedIn(where);
}

void CDirectoryHandler::processSetCodesIndicatingAbsence(const COXTMessage *message)
{
    // Needed by setCodesIndicatingAbsence(), which takes no lock, and kept through the sending so
    // that lists go out in the order in which they were stored.
    QWriteLocker locker(CServerSharedDataStorage::lock());
    int kind = 0;
    QStringList kept;
    if (!setCodesIndicatingAbsence(message, kind, kept))
        return;
    // The clients mirror the list as stored, not the one received.
    COXTMessage *stored = createSetCodesIndicatingAbsenceMessage(quint8(kind), kept);
    stored->setMessageType(stored->code());
    sendMessageToAll(stored);
    delete stored;
}

void CDirectoryHandler::processMoveSubdivision(const QUuid &interactionGuid, const COXTMessage *message)
{
    // moveSubdivision() relies on this lock for its checks and for the take and insertion after
    // them.
    QWriteLocker locker(CServerSharedDataStorage::lock());
    if (!moveSubdivision(sessionScope(interactionGuid), message))
        return;
    // Reached after moveSubdivision() has accepted the message, so its three parameters are known
    // to be present.
    const QUuid guid = message->parameter<QUuid>(0);
    const QUuid oldParentGuid = message->parameter<QUuid>(1);
    const QUuid newParentGuid = message->parameter<QUuid>(2);
    // Those who saw it where it was, and those who see it where it goes.
    COXTMessage *moved = createMoveSubdivisionMessage(guid, oldParentGuid, newParentGuid);
    sendWithinScopes(moved, {oldParentGuid, newParentGuid});
    delete moved;
}

// ------------------------------------------------------------ places

SHandlerOutcome CDirectoryHandler::processAddField(const QUuid &interactionGuid, COXTMessage *message)
{
    SDirectoryPlace where;
    const QString refusal = addToPlace<SFieldPlace>(sessionScope(interactionGuid), message, where);
    return answerAdd(interactionGuid, refusal, where, QObject::tr("The field", "AddObject"));
}

SHandlerOutcome CDirectoryHandler::processRemoveField(const QUuid &interactionGuid, const COXTMessage *message)
{
    SDirectoryPlace where;
    if (!removeFromPlace<SFieldPlace>(sessionScope(interactionGuid), message, where))
        return SHandlerOutcome::notApplied();
    return appliedIn(where);
}

SHandlerOutcome CDirectoryHandler::processAddCluster(const QUuid &interactionGuid, COXTMessage *message)
{
    SDirectoryPlace where;
    const QString refusal = addToPlace<SClusterPlace>(sessionScope(interactionGuid), message, where);
    return answerAdd(interactionGuid, refusal, where, QObject::tr("The cluster", "AddObject"));
}

SHandlerOutcome CDirectoryHandler::processRemoveCluster(const QUuid &interactionGuid, const COXTMessage *message)
{
    SDirectoryPlace where;
    // For a message with a cluster's GUID and a field's GUID, the count 1 + 1 fits, resolve()
    // reads the field from parameter 1, and the cluster is taken from that field and deleted.
    if (!removeFromPlace<SClusterPlace>(sessionScope(interactionGuid), message, where))
        return SHandlerOutcome::notApplied();
    return appliedIn(where);
}

SHandlerOutcome CDirectoryHandler::processAddWell(const QUuid &interactionGuid, COXTMessage *message)
{
    SDirectoryPlace where;
    const QString refusal = addToPlace<SWellPlace>(sessionScope(interactionGuid), message, where);
    return answerAdd(interactionGuid, refusal, where, QObject::tr("The well", "AddObject"));
}

SHandlerOutcome CDirectoryHandler::processRemoveWell(const QUuid &interactionGuid, const COXTMessage *message)
{
    SDirectoryPlace where;
    if (!removeFromPlace<SWellPlace>(sessionScope(interactionGuid), message, where))
        return SHandlerOutcome::notApplied();
    return appliedIn(where);
}

SHandlerOutcome CDirectoryHandler::processSetGeoObjectCoordinates(const COXTMessage *message)
{
    // A refusal yields notApplied() without a note to the sender, as with the removals.
    return setGeoObjectCoordinates(message) ? SHandlerOutcome::applied() : SHandlerOutcome::notApplied();
}

// Within no subdivision's scope: the sender's was checked when it was told.
bool replayDirectoryEdit(COXTMessage *told)
{
    const QUuid everywhere;
    // The place, the kind and the kept codes serve the handlers above, which build replies from
    // them; here they are filled and dropped.
    SDirectoryPlace where;
    int kind = 0;
    QStringList kept;
    switch (told->code()) {
    // The add functions return a refusal text, so an empty one counts as success. They take the
    // object out of the message, which is why it is not const.
    case MsgAddSubdivision: return addToPlace<SSubdivisionPlace>(everywhere, told, where).isEmpty();
    // Both a subdivision in use and one not found count as failure here; the difference matters
    // only for the reply to a sender.
    case MsgRemoveSubdivision: return removeSubdivision(everywhere, told) == SubdivisionRemoved;
    case MsgMoveSubdivision: return moveSubdivision(everywhere, told);
    case MsgAddBrigade: return addToPlace<SBrigadePlace>(everywhere, told, where).isEmpty();
    case MsgRemoveBrigade: return removeFromPlace<SBrigadePlace>(everywhere, told, where);
    case MsgAddWork: return addToPlace<SWorkPlace>(everywhere, told, where).isEmpty();
    case MsgRemoveWork: return removeFromPlace<SWorkPlace>(everywhere, told, where);
    case MsgAddField: return addToPlace<SFieldPlace>(everywhere, told, where).isEmpty();
    case MsgRemoveField: return removeFromPlace<SFieldPlace>(everywhere, told, where);
    case MsgAddCluster: return addToPlace<SClusterPlace>(everywhere, told, where).isEmpty();
    case MsgRemoveCluster: return removeFromPlace<SClusterPlace>(everywhere, told, where);
    case MsgAddWell: return addToPlace<SWellPlace>(everywhere, told, where).isEmpty();
    case MsgRemoveWell: return removeFromPlace<SWellPlace>(everywhere, told, where);
    case MsgSetGeoObjectCoordinates: return setGeoObjectCoordinates(told);
    case MsgSetCodesIndicatingAbsence: return setCodesIndicatingAbsence(told, kind, kept);
    // A code that is not a directory edit changes nothing and reports false.
    default: return false;
    }
}

} // namespace OXTServer
