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
    // One lookup finds the holder or makes its place (never null once set).
    COXTObject *&holder = m_objects[guid];
    if (!holder) {
        holder = object;
        object->m_registered.store(true, std::memory_order_release);
        return true;
    }
    if (holder == object)
        return true;
    auto &waiting = m_waiting[guid];
    if (!waiting.contains(object))
        waiting.append(object);
    return false;
}

COXTObject *CObjectRegistry::object(const QUuid &guid) const
{
    QReadLocker locker(&m_lock);
    return m_objects.value(guid, nullptr);
}

void CObjectRegistry::unregisterObject(const QUuid &guid, const COXTObject *holder)
{
    QWriteLocker locker(&m_lock);
    // The flag changes only under this lock: an object without it holds no
    // GUID, so a waiter is looked for among the waiting alone.
    auto it = holder && holder->m_registered.load(std::memory_order_relaxed) ? m_objects.find(guid) : m_objects.end();
    if (it != m_objects.end() && it.value() == holder) {
        it.value()->m_registered.store(false, std::memory_order_release);
        auto waiting = m_waiting.find(guid);
        if (waiting == m_waiting.end()) {
            m_objects.erase(it);
            return;
        }
        COXTObject *next = waiting->first();
        waiting->remove(0);
        if (waiting->isEmpty())
            m_waiting.erase(waiting);
        it.value() = next;
        next->m_registered.store(true, std::memory_order_release);
        return;
    }
    auto waiting = m_waiting.find(guid);
    if (waiting == m_waiting.end())
        return;
    const int at = waiting->indexOf(const_cast<COXTObject *>(holder));
    if (at >= 0)
        waiting->remove(at);
    if (waiting->isEmpty())
        m_waiting.erase(waiting);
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
