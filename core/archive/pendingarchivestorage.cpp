/*
 * Holds decoded archive data per device in two separate maps, one bound for the database and one
 * for the export, and decides when an object is big enough to leave. Writers fill the object that
 * pendingData finds or creates; the take functions remove it from its map, which passes ownership
 * on and lets the next record start a fresh object. The database side is judged by bytes, the
 * export side by blocks. The maps are not locked here, so a caller keeps the lock from lockIfAlive
 * for as long as it uses the store or an object still inside it.
 */
#include "pendingarchivestorage.h"

#include <QDateTime>
#include <QMutex>
#include <QMutexLocker>
#include <QReadWriteLock>

#include <atomic>

#include "archive/dbmanager.h"
#include "archive/kvt80archivedata.h"
#include "archive/oracleexport.h"
#include "model/device.h"
#include "model/shareddatastorage.h"
#include "model/system.h"

namespace OXTCore {

namespace {

COXTKVT80PendingArchiveStorage *s_instance = nullptr;

QMutex &creationMutex()
{
    static QMutex mutex;
    return mutex;
}

// Has no destructor to run, so it can still be read after the lock holder is gone.
std::atomic<bool> s_lockDestroyed{false};

// Destroyed with the program's other statics; afterwards lockIfAlive gives null.
struct SLockHolder
{
    // Recursive, so a thread may take the same kind of lock again; a read lock still cannot be
    // turned into a write lock.
    QReadWriteLock lock{QReadWriteLock::Recursive};
    ~SLockHolder() { s_lockDestroyed = true; }
};

// Takes no lock on the project data: the caller must keep the system from changing while it uses
// the pointer.
COXTDevice *findDevice(const QUuid &deviceGuid)
{
    COXTSystem *system = CServerSharedDataStorage::instance()->system();
    return system ? system->device(deviceGuid) : nullptr;
}

void discard(COXTBaseArchiveData *data)
{
    delete data;
}

} // namespace

COXTKVT80PendingArchiveStorage::COXTKVT80PendingArchiveStorage() : m_sinks(defaultSinks()) {}

COXTKVT80PendingArchiveStorage::~COXTKVT80PendingArchiveStorage()
{
    qDeleteAll(m_pendingForDatabase);
    qDeleteAll(m_pendingForExport);
}

COXTKVT80PendingArchiveStorage *COXTKVT80PendingArchiveStorage::instance()
{
    if (!s_instance)
        s_instance = new COXTKVT80PendingArchiveStorage;
    return s_instance;
}

void COXTKVT80PendingArchiveStorage::destroyInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

QReadWriteLock *COXTKVT80PendingArchiveStorage::lockIfAlive()
{
    if (s_lockDestroyed)
        return nullptr;
    // Constructed before the holder, the mutex is destroyed after it. By then the flag is set, and
    // late calls return above without touching the mutex.
    QMutexLocker locker(&creationMutex());
    static SLockHolder holder;
    return s_lockDestroyed ? nullptr : &holder.lock;
}

COXTKVT80PendingArchiveStorage::SSinks COXTKVT80PendingArchiveStorage::defaultSinks()
{
    // The singletons are looked up when a sink is called, so building the store does not create
    // them.
    SSinks sinks;
    sinks.toDatabase = [](COXTBaseArchiveData *data) { CDBManager::instance()->addArchiveData(data); };
    sinks.toExport = [](COXTBaseArchiveData *data, const QString &serialHex, int deviceType) {
        COXTDatabaseOracle::instance()->addArchiveData(data, serialHex, EDeviceType(deviceType));
    };
    sinks.exportActive = [] { return COXTDatabaseOracle::instance()->enabled(); };
    sinks.exportCountBlocks = [] { return quint32(COXTDatabaseOracle::instance()->countBlocks()); };
    return sinks;
}

COXTKVT80ArchiveData *COXTKVT80PendingArchiveStorage::pendingData(TPendingMap &map, const QUuid &deviceGuid)
{
    // A reference into the map: a missing device gets a null entry here, which the assignment
    // below fills in place.
    COXTBaseArchiveData *&slot = map[deviceGuid];
    if (!slot) {
        auto *data = new COXTKVT80ArchiveData;
        data->setDeviceGuid(deviceGuid);
        data->setType(0);
        data->setSourceType(0);
        slot = data;
    }
    return objectCast<COXTKVT80ArchiveData>(slot);
}

COXTKVT80ArchiveData *COXTKVT80PendingArchiveStorage::pendingDatabaseData(const QUuid &deviceGuid)
{
    return pendingData(m_pendingForDatabase, deviceGuid);
}

COXTKVT80ArchiveData *COXTKVT80PendingArchiveStorage::pendingExportData(const QUuid &deviceGuid)
{
    return pendingData(m_pendingForExport, deviceGuid);
}

// The first report starts from the exact size, later ones only add. Counting bytes twice is
// harmless, as too high a bound merely causes an early measurement; too low a one would delay the
// hand-over.
void COXTKVT80PendingArchiveStorage::addDatabaseSizeBound(const QUuid &deviceGuid, qint64 bytes)
{
    auto bound = m_databaseSizeBounds.find(deviceGuid);
    if (bound == m_databaseSizeBounds.end()) {
        const COXTBaseArchiveData *data = m_pendingForDatabase.value(deviceGuid, nullptr);
        bound = m_databaseSizeBounds.insert(deviceGuid, data ? data->dataSize() : 0);
    }
    *bound += bytes;
}

COXTBaseArchiveData *COXTKVT80PendingArchiveStorage::takeReadyForDatabase(const QUuid &deviceGuid)
{
    COXTBaseArchiveData *data = m_pendingForDatabase.value(deviceGuid, nullptr);
    COXTDevice *device = findDevice(deviceGuid);
    if (!data || !device)
        return nullptr;
    auto bound = m_databaseSizeBounds.find(deviceGuid);
    if (bound != m_databaseSizeBounds.end() && *bound < qint64(m_databaseThreshold))
        return nullptr;
    const qint64 size = data->dataSize();
    if (size < qint64(m_databaseThreshold)) {
        // The measured size replaces the estimate. With a threshold of 409600, a bound of 410000
        // and a real size of 350000, the next walk waits until another 59600 bytes are reported.
        if (bound != m_databaseSizeBounds.end())
            *bound = size;
        return nullptr;
    }
    // The bound belongs to the object that leaves; kept, it would count against the device's next
    // one.
    m_databaseSizeBounds.remove(deviceGuid);
    device->setLastDtSendArchiveToSQLite(QDateTime::currentDateTime());
    return m_pendingForDatabase.take(deviceGuid);
}

int COXTKVT80PendingArchiveStorage::countBlocks(const COXTKVT80ArchiveData &data)
{
    int count = 0;
    for (const COXTKVT80ArchiveDataDayItem *day : data.dayItems()) {
        for (const COXTKVT80ArchiveDataStream *stream : day->streams())
            count += stream->blockCount();
    }
    return count;
}

COXTBaseArchiveData *COXTKVT80PendingArchiveStorage::takeReadyForExport(const QUuid &deviceGuid)
{
    auto *data = objectCast<COXTKVT80ArchiveData>(m_pendingForExport.value(deviceGuid, nullptr));
    if (!data)
        return nullptr;
    COXTDevice *device = findDevice(deviceGuid);
    if (!device)
        return nullptr;
    const bool active = m_sinks.exportActive && m_sinks.exportActive();
    if (!active) {
        // Without an export nothing may accumulate here.
        discard(m_pendingForExport.take(deviceGuid));
        return nullptr;
    }
    // A device without a valid stamp hands over at once, however few blocks it has; the stamp set
    // here makes later calls go by the threshold.
    if (!device->lastDtSendArchiveToOracle().isValid()) {
        device->setLastDtSendArchiveToOracle(QDateTime::currentDateTime());
        return m_pendingForExport.take(deviceGuid);
    }
    // Without this sink the threshold is 0, which any count meets.
    const quint32 threshold = m_sinks.exportCountBlocks ? m_sinks.exportCountBlocks() : 0;
    if (quint32(countBlocks(*data)) < threshold)
        return nullptr;
    return m_pendingForExport.take(deviceGuid);
}

// Skips the threshold and device checks; null when nothing is pending.
COXTBaseArchiveData *COXTKVT80PendingArchiveStorage::take(const QUuid &deviceGuid)
{
    return m_pendingForExport.take(deviceGuid);
}

} // namespace OXTCore
