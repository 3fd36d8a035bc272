#pragma once

#include <QHash>
#include <QUuid>

namespace OXTCore {
class COXTStuffHolder;
} // namespace OXTCore

namespace OXTServer {

// Where an edit of the directories lies for the subdivision scopes. The
// organisation tree is divided by subdivision: a subdivision with its
// brigades and works lies in that subdivision, and what hangs at the top
// level lies in none, so that only a session without a subdivision reaches
// it. The places (fields, clusters, wells and their holder) belong to no
// subdivision: every session's view holds them all.
struct SDirectoryPlace
{
    bool organisation = false;
    // In the organisation tree: the subdivision; null for the top level.
    QUuid subdivisionGuid;

    static SDirectoryPlace places() { return SDirectoryPlace(); }
    static SDirectoryPlace inSubdivision(const QUuid &subdivisionGuid) { return {true, subdivisionGuid}; }
};

// Whether a session of that scope may write there, and sees it. The caller
// holds the storage's lock.
bool scopeReaches(const QUuid &scopeGuid, const SDirectoryPlace &place);

// A subdivision moves only from within the scope to a parent within it.
bool scopeReachesMove(const QUuid &scopeGuid, const QUuid &subdivisionGuid, const QUuid &newParentGuid);

// Every object of the organisation tree with the subdivision it lies in:
// its own for a subdivision, the one that holds it for a brigade, a work and
// what they hold, null for the holder itself. The caller holds the storage's
// lock.
QHash<QUuid, QUuid> organisationPlaces(const OXTCore::COXTStuffHolder *holder);

} // namespace OXTServer
