#pragma once

#include <QHash>
#include <QMap>
#include <QReadWriteLock>
#include <QUuid>

namespace OXTCore {

class COXTObject;

// Every live persistent object, by GUID (not owned).
class CObjectRegistry
{
public:
    static CObjectRegistry *instance();
    static void destroy();

    bool registerObject(COXTObject *object);
    COXTObject *object(const QUuid &guid) const;
    void unregisterObject(const QUuid &guid, const COXTObject *holder);
    int count() const;
    // The number of registered objects per ClassID: every live object,
    // whether a project holds it or not, so that objects nobody frees show.
    QMap<int, int> countByClassId() const;

private:
    CObjectRegistry() = default;

    mutable QReadWriteLock m_lock{QReadWriteLock::Recursive};
    QHash<QUuid, COXTObject *> m_objects;
};

} // namespace OXTCore
