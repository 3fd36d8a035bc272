/*
 * Builds one shared set of lookup tables for device and connection types and hands it to its
 * callers. The constructor fills the tables, instance() creates the object on first use with
 * double-checked locking, and destroyInstance() removes it, after which the next instance() call
 * builds a new one.
 */
#include "devicetypes.h"

#include <QObject>

#include <atomic>
#include <mutex>

namespace OXTCore {

namespace {
std::atomic<CSystemSingleton *> s_instance{nullptr};
std::mutex s_instanceMutex;
} // namespace

CSystemSingleton::CSystemSingleton()
{
    // Key 3 has no entry, so deviceTypeName(3) returns an empty string; connection type 4 is
    // likewise absent below.
    m_deviceTypeNames.insert(1, QObject::tr("KVT-80 model 7", "SystemSingleton"));
    m_deviceTypeNames.insert(2, QObject::tr("KVT-80 model 14", "SystemSingleton"));
    m_deviceTypeNames.insert(4, QObject::tr("Portable memory unit (PBP)", "SystemSingleton"));
    m_deviceTypeNames.insert(5, QObject::tr("Video surveillance 10.XX", "SystemSingleton"));
    m_deviceTypeNames.insert(6, QObject::tr("Video surveillance 11.XX", "SystemSingleton"));

    m_connectionTypeNames.insert(1, QObject::tr("COM", "SystemSingleton"));
    m_connectionTypeNames.insert(2, QObject::tr("TCP/IP (TCP Server)", "SystemSingleton"));
    m_connectionTypeNames.insert(3, QObject::tr("TCP/IP (TCP Client)", "SystemSingleton"));
    m_connectionTypeNames.insert(5, QObject::tr("TCP/IP (TCP Client through receiver)", "SystemSingleton"));
    m_connectionTypeNames.insert(6, QObject::tr("SSH", "SystemSingleton"));
    m_connectionTypeNames.insert(7, QObject::tr("API", "SystemSingleton"));

    m_allowedConnectionTypes.insert(1, {1, 2, 5});
    m_allowedConnectionTypes.insert(2, {1, 2, 3, 5});
    m_allowedConnectionTypes.insert(4, {1});
    m_allowedConnectionTypes.insert(5, {6});
    m_allowedConnectionTypes.insert(6, {7});
}

CSystemSingleton *CSystemSingleton::instance()
{
    CSystemSingleton *table = s_instance.load(std::memory_order_acquire);
    if (table)
        return table;
    std::lock_guard<std::mutex> locker(s_instanceMutex);
    // Another thread may have built the table while this one waited for the mutex. Relaxed order
    // is enough here because the lock already orders the accesses.
    table = s_instance.load(std::memory_order_relaxed);
    if (!table) {
        table = new CSystemSingleton;
        s_instance.store(table, std::memory_order_release);
    }
    return table;
}

void CSystemSingleton::destroyInstance()
{
    std::lock_guard<std::mutex> locker(s_instanceMutex);
    // Deletes nothing if no table exists. Pointers returned earlier are invalid afterwards, so no
    // caller may still be using one.
    delete s_instance.exchange(nullptr);
}

} // namespace OXTCore
