/*
 * Answers two questions about the organisation tree: whether a subdivision scope reaches a spot in
 * it, and in which subdivision each object lies. The scope checks read the project from the shared
 * storage at the moment of the call, while the map is built from the holder passed in. The map is
 * a snapshot, so a later move or removal is not reflected in it.
 */
#include "directoryscope.h"

#include "dispatcher/accountscopedview.h"
#include "model/jsongraph.h"
#include "model/shareddatastorage.h"
#include "model/stuff.h"
#include "model/system.h"

namespace OXTServer {

using namespace OXTCore;

namespace {

// A subdivision's objects lie in it, until a subdivision below claims its own.
void placeSubtree(const COXTSubdivision *subdivision, QHash<QUuid, QUuid> &places)
{
    const QUuid guid = subdivision->objectGuid();
    visitObjectGraph(subdivision, [&](const COXTObject *object) { places.insert(object->objectGuid(), guid); });
    // Children come after the parent's own walk because QHash::insert replaces an earlier value:
    // whatever that walk recorded for a child's objects is overwritten here.
    for (const COXTSubdivision *child : subdivision->subdivisions()) {
        if (child)
            placeSubtree(child, places);
    }
}

} // namespace

bool scopeReaches(const QUuid &scopeGuid, const SDirectoryPlace &place)
{
    // Fields, clusters and wells pass for every scope, even with no project loaded.
    if (!place.organisation)
        return true;
    const COXTSystem *system = CServerSharedDataStorage::instance()->system();
    return isInSubdivisionScope(system ? system->stuffHolder() : nullptr, scopeGuid, place.subdivisionGuid);
}

bool scopeReachesMove(const QUuid &scopeGuid, const QUuid &subdivisionGuid, const QUuid &newParentGuid)
{
    return scopeReaches(scopeGuid, SDirectoryPlace::inSubdivision(subdivisionGuid))
        && scopeReaches(scopeGuid, SDirectoryPlace::inSubdivision(newParentGuid));
}

QHash<QUuid, QUuid> organisationPlaces(const COXTStuffHolder *holder)
{
    QHash<QUuid, QUuid> places;
    if (!holder)
        return places;
    places.insert(holder->objectGuid(), QUuid());
    for (const COXTSubdivision *subdivision : holder->subdivisions()) {
        if (subdivision)
            placeSubtree(subdivision, places);
    }
    return places;
}

} // namespace OXTServer
