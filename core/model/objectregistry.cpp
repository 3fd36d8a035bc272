#include "objectregistry.h"

#include "object.h"

#include <QMutex>

namespace OXTCore {

namespace {
CObjectRegistry *s_instance = nullptr;
QBasicMutex s_instanceMutex;
} // namespace

CObjectRegistry *CObjectRegistry::instance()
{
    QMutexLocker locker(&s_instanceMutex);
    if (!s_instance)
        s_instance = new CObjectRegistry;
    return s_instance;
}

void CObjectRegistry::destroy()
{
    QMutexLocker locker(&s_instanceMutex);
    delete s_instance;
    s_instance = nullptr;
}

bool CObjectRegistry::registerObject(COXTObject *object)
{
    if (!object)
        return false;
    const QUuid guid = object->objectGuid();
    QWriteLocker locker(&m_lock);
    if (m_objects.contains(guid))
        return false;
    m_objects.insert(guid, object);
    return true;
}

COXTObject *CObjectRegistry::object(const QUuid &guid) const
{
    QReadLocker locker(&m_lock);
    return m_objects.value(guid, nullptr);
}

void CObjectRegistry::unregisterObject(const QUuid &guid, const COXTObject *holder)
{
    QWriteLocker locker(&m_lock);
    auto it = m_objects.find(guid);
    if (it != m_objects.end() && it.value() == holder)
        m_objects.erase(it);
}

int CObjectRegistry::count() const
{
    QReadLocker locker(&m_lock);
    return m_objects.size();
}

QMap<int, int> CObjectRegistry::countByClassId() const
{
    QMap<int, int> counts;
    QReadLocker locker(&m_lock);
    // An object being destroyed meanwhile waits in unregisterObject until the
    // lock is free, so each object read here is still in memory.
    for (const COXTObject *object : m_objects)
        ++counts[object->classId()];
    return counts;
}

} // namespace OXTCore
