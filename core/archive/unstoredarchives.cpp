#include "unstoredarchives.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QMutexLocker>

#include "kvt80archivedata.h"

namespace OXTCore {

namespace {

// What the store holds and has not written: kept as JSON from the moment an
// archive arrives until its chain ends, so that an autosave can persist it
// from another thread without touching the archive the chain works on.
struct SUnstoredArchives
{
    QMutex mutex;
    QHash<const COXTBaseArchiveData *, QJsonObject> archives;
    // Of archives deleted unwritten (the store went first): no longer keyed
    // by an address that a new archive may take.
    QList<QJsonObject> orphans;
};

SUnstoredArchives &unstored()
{
    static SUnstoredArchives archives;
    return archives;
}

} // namespace

// Called by whoever hands the archive over, before it is queued to the
// store's thread: from then on an autosave finds it here.
void CUnstoredArchives::remember(const COXTBaseArchiveData *archive)
{
    const auto *kvt80 = objectCast<COXTKVT80ArchiveData>(archive);
    if (!kvt80)
        return;
    {
        QMutexLocker locker(&unstored().mutex);
        if (unstored().archives.contains(archive))
            return;
    }
    const QJsonObject json = kvt80->toJson();
    QMutexLocker locker(&unstored().mutex);
    unstored().archives.insert(archive, json);
}

void CUnstoredArchives::forget(const COXTBaseArchiveData *archive)
{
    QMutexLocker locker(&unstored().mutex);
    unstored().archives.remove(archive);
}

void CUnstoredArchives::keepOrphaned(const COXTBaseArchiveData *archive)
{
    QMutexLocker locker(&unstored().mutex);
    auto it = unstored().archives.find(archive);
    if (it == unstored().archives.end())
        return;
    unstored().orphans.append(it.value());
    unstored().archives.erase(it);
}

QJsonArray CUnstoredArchives::list()
{
    QMutexLocker locker(&unstored().mutex);
    QJsonArray array;
    for (const QJsonObject &json : qAsConst(unstored().archives))
        array.append(json);
    for (const QJsonObject &json : qAsConst(unstored().orphans))
        array.append(json);
    return array;
}

void CUnstoredArchives::release()
{
    QMutexLocker locker(&unstored().mutex);
    unstored().archives.clear();
    unstored().orphans.clear();
}

} // namespace OXTCore
