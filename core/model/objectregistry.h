#pragma once

#include <QHash>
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

private:
    CObjectRegistry() = default;

    mutable QReadWriteLock m_lock{QReadWriteLock::Recursive};
    QHash<QUuid, COXTObject *> m_objects;
};

} // namespace OXTCore
