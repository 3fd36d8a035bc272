#pragma once

#include <QMap>
#include <QUuid>

#include <functional>

class QReadWriteLock;

namespace OXTCore {

class COXTBaseArchiveData;
class COXTKVT80ArchiveData;

// The service's store of decoded KVT-80 archive data per device. Records are
// collected here and handed over in large batches: to the SQLite store from
// databaseThreshold bytes on, to the Oracle export by its block count.
class COXTKVT80PendingArchiveStorage
{
public:
    using TPendingMap = QMap<QUuid, COXTBaseArchiveData *>;

    // Where taken data goes and what the export wants. By default the
    // process's CDBManager and COXTDatabaseOracle.
    struct SSinks
    {
        std::function<void(COXTBaseArchiveData *)> toDatabase;
        std::function<void(COXTBaseArchiveData *, const QString &serialHex, int deviceType)> toExport;
        std::function<bool()> exportActive;
        std::function<quint32()> exportCountBlocks;
    };

    static constexpr quint32 DefaultDatabaseThreshold = 409600;

    // Created on first call; callers hold the lock.
    static COXTKVT80PendingArchiveStorage *instance();
    // Null once the exit handlers have destroyed it.
    static QReadWriteLock *lockIfAlive();
    // Frees the store and its data (tests and shutdown).
    static void destroyInstance();

    ~COXTKVT80PendingArchiveStorage();

    TPendingMap &pendingForDatabase() { return m_pendingForDatabase; }
    TPendingMap &pendingForExport() { return m_pendingForExport; }
    quint32 databaseThreshold() const { return m_databaseThreshold; }
    void setDatabaseThreshold(quint32 bytes) { m_databaseThreshold = bytes; }

    // The device's pending object, created when missing; null when the map
    // holds something of another class.
    COXTKVT80ArchiveData *pendingDatabaseData(const QUuid &deviceGuid);
    COXTKVT80ArchiveData *pendingExportData(const QUuid &deviceGuid);

    // The decoder reports how much it may have added to the database copy, so
    // the exact size (a walk over every block) is only computed when the
    // threshold may have been reached.
    void addDatabaseSizeBound(const QUuid &deviceGuid, qint64 bytes);

    // The caller owns what these return.
    COXTBaseArchiveData *takeReadyForDatabase(const QUuid &deviceGuid);
    COXTBaseArchiveData *takeReadyForExport(const QUuid &deviceGuid);
    COXTBaseArchiveData *take(const QUuid &deviceGuid);

    const SSinks &sinks() const { return m_sinks; }
    void setSinks(const SSinks &sinks) { m_sinks = sinks; }
    static SSinks defaultSinks();

    // Blocks over all day items and streams of the data.
    static int countBlocks(const COXTKVT80ArchiveData &data);

private:
    COXTKVT80PendingArchiveStorage();
    COXTKVT80ArchiveData *pendingData(TPendingMap &map, const QUuid &deviceGuid);

    QMap<QUuid, qint64> m_databaseSizeBounds;
    TPendingMap m_pendingForDatabase;
    TPendingMap m_pendingForExport;
    quint32 m_databaseThreshold = DefaultDatabaseThreshold;
    SSinks m_sinks;
};

} // namespace OXTCore
