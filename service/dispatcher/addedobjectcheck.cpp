#include "addedobjectcheck.h"

#include <QSet>
#include <QUuid>

#include "model/geoobject.h"
#include "model/geoobjectsholder.h"
#include "model/jsongraph.h"
#include "model/logger.h"
#include "model/stuff.h"

namespace OXTServer {

using namespace OXTCore;

namespace {

// The GUIDs of an added tree as they are met, against those of the
// directory. An object that holds its GUID in the object registry shares it
// with no live object, so none of the directory's: only for one that does
// not is the directory walked, so that an add costs what it adds, not what
// the directory holds.
class CAddedGuids
{
public:
    explicit CAddedGuids(const COXTObject *directory) : m_root(directory) {}

    // False for a null GUID, one met before, or one of the directory.
    bool take(const COXTObject *object)
    {
        const QUuid guid = object->objectGuid();
        if (guid.isNull() || m_added.contains(guid) || (!object->isRegistered() && directoryHolds(guid)))
            return false;
        m_added.insert(guid);
        return true;
    }

    // Every object of the map under its own GUID, each taken with what it holds.
    template <class T, class Holds>
    bool takeAll(const QMap<QUuid, T *> &map, const Holds &holds)
    {
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            if (!it.value() || it.key() != it.value()->objectGuid() || !take(it.value()) || !holds(it.value()))
                return false;
        }
        return true;
    }

private:
    bool directoryHolds(const QUuid &guid)
    {
        if (!m_walked) {
            visitObjectGraph(m_root, [this](const COXTObject *object) { m_directory.insert(object->objectGuid()); });
            m_walked = true;
        }
        return m_directory.contains(guid);
    }

    const COXTObject *m_root;
    bool m_walked = false;
    QSet<QUuid> m_directory;
    QSet<QUuid> m_added;
};

bool nothingMore(const COXTObject *) { return true; }

bool takeSubdivision(CAddedGuids &guids, const COXTSubdivision *subdivision)
{
    const auto below = [&guids](const COXTSubdivision *child) { return takeSubdivision(guids, child); };
    return guids.takeAll(subdivision->brigades(), nothingMore) && guids.takeAll(subdivision->works(), nothingMore)
        && guids.takeAll(subdivision->subdivisions(), below);
}

bool takeCluster(CAddedGuids &guids, const COXTCluster *cluster)
{
    return guids.takeAll(cluster->wells(), nothingMore);
}

bool takeField(CAddedGuids &guids, const COXTField *field)
{
    const auto wellsOf = [&guids](const COXTCluster *cluster) { return takeCluster(guids, cluster); };
    return guids.takeAll(field->clusters(), wellsOf) && guids.takeAll(field->wells(), nothingMore);
}

template <class Directory, class T, class Holds>
bool checkAdded(const Directory *holder, const T *added, const Holds &holds)
{
    if (!holder || !added)
        return false;
    CAddedGuids guids(holder);
    if (guids.take(added) && holds(guids, added))
        return true;
    CLogger::instance()->writeLog(QStringLiteral("CServerDispatcher: an added %1 refused: it, or an object it "
                                                 "holds, has no GUID of its own or is in the directory already")
                                      .arg(added->classInfo() ? added->classInfo()->className : QString()),
                                  CLogger::PublicDocuments);
    return false;
}

bool holdsNothing(CAddedGuids &, const COXTObject *) { return true; }

} // namespace

// An object read from a message takes its GUID in the object registry only
// when no live object has it, and every object the service holds is live:
// so an added object that holds its GUID is new to all of them.
bool isNewToProject(const COXTObject *added)
{
    if (!added)
        return false;
    bool fresh = true;
    visitObjectGraph(added, [&fresh](const COXTObject *object) {
        if (object->objectGuid().isNull() || !object->isRegistered())
            fresh = false;
    });
    if (!fresh)
        CLogger::instance()->writeLog(QStringLiteral("CServerDispatcher: an added %1 refused: it, or an object it "
                                                     "holds, has the GUID of an object the service holds")
                                          .arg(added->classInfo() ? added->classInfo()->className : QString()),
                                      CLogger::PublicDocuments);
    return fresh;
}

bool isNewToDirectory(const COXTStuffHolder *holder, const COXTSubdivision *added)
{
    return checkAdded(holder, added, takeSubdivision);
}

bool isNewToDirectory(const COXTStuffHolder *holder, const COXTBrigade *added)
{
    return checkAdded(holder, added, holdsNothing);
}

bool isNewToDirectory(const COXTStuffHolder *holder, const COXTWork *added)
{
    return checkAdded(holder, added, holdsNothing);
}

bool isNewToDirectory(const COXTGeoObjectsHolder *holder, const COXTField *added)
{
    return checkAdded(holder, added, takeField);
}

bool isNewToDirectory(const COXTGeoObjectsHolder *holder, const COXTCluster *added)
{
    return checkAdded(holder, added, takeCluster);
}

bool isNewToDirectory(const COXTGeoObjectsHolder *holder, const COXTWell *added)
{
    return checkAdded(holder, added, holdsNothing);
}

} // namespace OXTServer
