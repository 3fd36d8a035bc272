/*
 * Keeps the place a service has reached in each device's archive ring: the ring's geometry and
 * read sector ranges in a common base, plus what each KVT-80 model adds. Model 14 buffers clusters
 * of sectors between a tail and a head, while model 7 buffers single sectors up to a current one.
 * Buffered objects sit behind raw pointers owned by their container. The holder splits such a
 * state in two: the full one stays with the service, and a light copy with the position fields but
 * without the buffers hangs on the device until the full one is put back.
 */
#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QPair>
#include <QPoint>

#include "model/object.h"

namespace OXTCore {

// Read sector ranges: x = first sector, y = last sector, sorted, disjoint and
// never adjacent.
using TKVT80ReadedSectors = QList<QPoint>;
// Cluster number (model 14) or sector number (model 7) -> date found there.
using TKVT80ArchiveDatesMap = QMap<quint16, QDate>;
using TKVT80DatePair = QPair<QDate, QDate>;
using TKVT80DatePairs = QList<TKVT80DatePair>;

// Archive state of a device whose archive the service does not read, and the
// base of the KVT-80 read states.
class COXTBaseArchiveState : public COXTObject
{
    OXT_OBJECT(COXTBaseArchiveState, 49, 1)
};

// One pending get-sector-data request of the analyzers.
struct SSectorDataRequest
{
    // The zeros make a default-built request one of length 0, so the fields have to be filled
    // before it is queued with addSectorDataRequest().
    quint32 sector = 0;
    quint32 offset = 0;
    quint32 length = 0;
};

// The persisted read position of a KVT-80 archive ring.
class COXTKVT80BaseArchiveState : public COXTBaseArchiveState
{
    // The second number repeats the first one of the base class's line: 49 here, and 50 in both
    // model states. A class moved to another base needs its second number changed with it.
    OXT_OBJECT(COXTKVT80BaseArchiveState, 50, 49)

public:
    // The property ids that change records name.
    enum : int {
        SectorsCountPropertyId = 24,
        SectorSizePropertyId = 28,
        CurrentArchiveIndexPropertyId = 32,
        ReadedSectorsMapPropertyId = 36,
    };

    ~COXTKVT80BaseArchiveState() override;

    virtual double archiveSize(int &unit) const;
    virtual double archiveLoad() const;
    virtual quint32 archiveIndexOfSector(quint32 sector) const;

    quint32 sectorsCount() const { return m_sectorsCount; }
    void setSectorsCount(quint32 count) { m_sectorsCount = count; }
    quint32 sectorSize() const { return m_sectorSize; }
    void setSectorSize(quint32 size) { m_sectorSize = size; }
    quint32 currentArchiveIndex() const { return m_currentArchiveIndex; }
    void setCurrentArchiveIndex(quint32 index) { m_currentArchiveIndex = index; }

    // Keeping the ranges non-adjacent means that a sector closing a gap joins both neighbours:
    // with (1,4) and (6,9) stored, adding 5 has to leave the single range (1,9).
    void addReadedSector(quint32 sector);
    // A cut inside a range has to leave two: (1,9) without sectors 3 to 5 becomes (1,2) and (6,9).
    void removeReadedSectors(quint32 first, quint32 last);
    void clearReadedSectors() { m_readedSectorsMap.clear(); }
    int readedSectorsCount() const;
    // Pruning asks this for base to base + 255 and stops at the first false, so a single unread
    // sector keeps the whole cluster buffered.
    bool isSectorReaded(quint32 sector) const;
    TKVT80ReadedSectors readedSectorsMap() const { return m_readedSectorsMap; }
    // Stores the list as given, without sorting or merging, so the caller must pass one that
    // already meets the rules of TKVT80ReadedSectors. A list taken from another state's
    // readedSectorsMap() does if that state kept them.
    void setReadedSectorsMap(const TKVT80ReadedSectors &map) { m_readedSectorsMap = map; }

    TKVT80ArchiveDatesMap datesMap() const { return m_datesMap; }
    void setDatesMap(const TKVT80ArchiveDatesMap &map) { m_datesMap = map; }
    // A second date for the same key replaces the first. The key has to fit in 16 bits, although
    // sector numbers are 32 bits wide elsewhere in the state.
    void insertDate(quint16 key, const QDate &date) { m_datesMap.insert(key, date); }

    TKVT80DatePairs daysReloadList() const { return m_daysRealoadList; }
    void setDaysReloadList(const TKVT80DatePairs &list) { m_daysRealoadList = list; }

    // Pending requests of the next read task; not persisted, owned.
    void addSectorDataRequest(SSectorDataRequest *request);
    // Gives null for an index out of range. The state still owns the request, so the caller must
    // neither delete the pointer nor keep it beyond clearSectorDataRequests().
    SSectorDataRequest *sectorDataRequest(int index) const { return m_sectorDataRequests.value(index, nullptr); }
    int sectorDataRequestsCount() const { return m_sectorDataRequests.size(); }
    void clearSectorDataRequests();

protected:
    // Subclasses can use these three directly. The ranges, dates and requests below are private,
    // so even the model states have to go through the methods above.
    quint32 m_sectorsCount = 0;
    quint32 m_sectorSize = 0;
    quint32 m_currentArchiveIndex = 0;

private:
    TKVT80ReadedSectors m_readedSectorsMap;
    // copyBaseFields() does not carry this map, the reload list or the requests, so a light copy
    // has them empty. Code that needs them has to work on the full state.
    TKVT80ArchiveDatesMap m_datesMap;
    TKVT80DatePairs m_daysRealoadList;
    // QList frees its slots but not what raw pointers point to, so whatever drops an entry must
    // also delete the request.
    QList<SSectorDataRequest *> m_sectorDataRequests;
};

// One sector's bytes inside a model 14 cluster. The cluster finds it by its index, so set the
// index before addSector() and leave it alone afterwards, or sector() would look under the wrong
// number.
class COXTKVT80Model14ArchiveSector : public COXTObject
{
    OXT_OBJECT(COXTKVT80Model14ArchiveSector, 58, 1)

public:
    quint32 index() const { return m_index; }
    void setIndex(quint32 index) { m_index = index; }
    QByteArray data() const { return m_data; }
    void setData(const QByteArray &data) { m_data = data; }

private:
    quint32 m_index = 0;
    QByteArray m_data;
};

// Buffered sectors of one cluster together with the point reached in them and the last key frame
// time, codes and channel values met so far, so that work on it can resume later. The state looks
// clusters up by base sector, which therefore has to be set before addArchiveCluster().
class COXTKVT80Model14ArchiveCluster : public COXTObject
{
    OXT_OBJECT(COXTKVT80Model14ArchiveCluster, 57, 1)

public:
    ~COXTKVT80Model14ArchiveCluster() override;

    quint32 baseSectorIndex() const { return m_baseSectorIndex; }
    void setBaseSectorIndex(quint32 index) { m_baseSectorIndex = index; }
    quint32 currentSectorIndex() const { return m_currentSectorIndex; }
    void setCurrentSectorIndex(quint32 index) { m_currentSectorIndex = index; }
    quint16 currentSectorOffset() const { return m_currentSectorOffset; }
    void setCurrentSectorOffset(quint16 offset) { m_currentSectorOffset = offset; }
    QDateTime lastKeyFrameDateTime() const { return m_lastKeyFrameDateTime; }
    void setLastKeyFrameDateTime(const QDateTime &time) { m_lastKeyFrameDateTime = time; }

    QByteArray lastBrigadeCode() const { return m_lastBrigadeCode; }
    QByteArray lastWorkCode() const { return m_lastWorkCode; }
    QByteArray lastFieldCode() const { return m_lastFieldCode; }
    QByteArray lastClusterCode() const { return m_lastClusterCode; }
    QByteArray lastWellCode() const { return m_lastWellCode; }
    // Replaces all five codes at once, so pass the current value for one that should stay. The
    // parameters share one type, and the compiler will not notice two swapped arguments.
    void setLastCodes(const QByteArray &brigade, const QByteArray &work, const QByteArray &field,
                      const QByteArray &cluster, const QByteArray &well);

    QList<qint32> lastChannelValues() const { return m_lastChannelValues; }
    void setLastChannelValues(const QList<qint32> &values) { m_lastChannelValues = values; }
    quint32 archiveIndex() const { return m_archiveIndex; }
    void setArchiveIndex(quint32 index) { m_archiveIndex = index; }

    // The map is a copy, but its pointers are the cluster's own objects: adding or removing
    // entries in it leaves the cluster unchanged, while a change to a sector shows in both.
    QMap<quint32, COXTKVT80Model14ArchiveSector *> sectors() const { return m_sectors; }
    COXTKVT80Model14ArchiveSector *sector(quint32 index) const { return m_sectors.value(index, nullptr); }
    // Takes ownership; replaces (and deletes) a sector of the same Index.
    void addSector(COXTKVT80Model14ArchiveSector *sector);

private:
    quint32 m_baseSectorIndex = 0;
    quint32 m_currentSectorIndex = 0;
    quint16 m_currentSectorOffset = 0;
    QDateTime m_lastKeyFrameDateTime;
    QByteArray m_lastBrigadeCode;
    QByteArray m_lastWorkCode;
    QByteArray m_lastFieldCode;
    QByteArray m_lastClusterCode;
    QByteArray m_lastWellCode;
    QList<qint32> m_lastChannelValues;
    quint32 m_archiveIndex = 0;
    QMap<quint32, COXTKVT80Model14ArchiveSector *> m_sectors;
};

// Model 14: the ring is read in clusters between the tail and the head sector.
class COXTKVT80Model14ArchiveState : public COXTKVT80BaseArchiveState
{
    OXT_OBJECT(COXTKVT80Model14ArchiveState, 56, 50)

public:
    // The property ids that change records name.
    enum : int {
        // These ids continue after the base class's 24 to 36 and overlap those of model 7, where
        // 48, 52 and 56 name the flags, the current sector and the current offset. An id can be
        // read only together with the class of the state.
        SectorsPerClusterPropertyId = 48,
        CompressMethodPropertyId = 50,
        CurrentTailSectorPropertyId = 52,
        CurrentHeadSectorPropertyId = 56,
    };

    COXTKVT80Model14ArchiveState();
    ~COXTKVT80Model14ArchiveState() override;

    double archiveSize(int &unit) const override;
    double archiveLoad() const override;
    quint32 archiveIndexOfSector(quint32 sector) const override;

    quint16 sectorsPerCluster() const { return m_sectorsPerCluster; }
    void setSectorsPerCluster(quint16 count) { m_sectorsPerCluster = count; }
    quint8 compressMethod() const { return m_compressMethod; }
    void setCompressMethod(quint8 method) { m_compressMethod = method; }
    quint32 currentTailSector() const { return m_currentTailSector; }
    void setCurrentTailSector(quint32 sector) { m_currentTailSector = sector; }
    quint32 currentHeadSector() const { return m_currentHeadSector; }
    // The head also sets which clusters pruning spares. With head 10000 the bases 6929 to 9999 are
    // kept even when fully read, whereas 6928 and 10000 may go.
    void setCurrentHeadSector(quint32 sector) { m_currentHeadSector = sector; }
    bool firstRead() const { return m_firstRead; }
    void setFirstRead(bool first) { m_firstRead = first; }
    quint32 crcSector() const { return m_crcSector; }
    void setCrcSector(quint32 sector) { m_crcSector = sector; }
    quint32 crc() const { return m_crc; }
    void setCrc(quint32 crc) { m_crc = crc; }

    // Pruning takes the keys of this copy before it deletes anything, so its loop does not walk a
    // map that is changing. Pointers in a copy taken earlier dangle once their cluster is removed.
    QMap<quint32, COXTKVT80Model14ArchiveCluster *> clusters() const { return m_archiveClusters; }
    COXTKVT80Model14ArchiveCluster *archiveCluster(quint32 baseSectorIndex) const;
    // Takes ownership; replaces (and deletes) a cluster of the same base sector.
    void addArchiveCluster(COXTKVT80Model14ArchiveCluster *cluster);
    // Rounds to sectorsPerCluster(), so that count must be right beforehand. To delete exactly one
    // key the holder sets it to 1, calls this with the same sector twice and then restores the
    // count.
    void removeArchiveClusters(quint32 firstSector, quint32 lastSector);
    void clearArchiveClusters();

private:
    quint16 m_sectorsPerCluster = 0;
    quint8 m_compressMethod = 0;
    quint32 m_currentTailSector = 0;
    quint32 m_currentHeadSector = 0;
    // A new state starts as not yet read. The light copy takes the value over, so the device shows
    // the same answer as the full state.
    bool m_firstRead = true;
    quint32 m_crcSector = 0;
    quint32 m_crc = 0;
    QMap<quint32, COXTKVT80Model14ArchiveCluster *> m_archiveClusters;
};

// Model 7 has no cluster level, so one object holds both the bytes of a sector and the offsets
// reached in it.
class COXTKVT80Model7ArchiveSector : public COXTObject
{
    OXT_OBJECT(COXTKVT80Model7ArchiveSector, 59, 1)

public:
    quint32 index() const { return m_index; }
    void setIndex(quint32 index) { m_index = index; }
    QByteArray data() const { return m_data; }
    void setData(const QByteArray &data) { m_data = data; }
    quint16 currentOffset() const { return m_currentOffset; }
    void setCurrentOffset(quint16 offset) { m_currentOffset = offset; }
    quint16 lastKeyBlockOffset() const { return m_lastKeyBlockOffset; }
    void setLastKeyBlockOffset(quint16 offset) { m_lastKeyBlockOffset = offset; }
    quint32 archiveIndex() const { return m_archiveIndex; }
    void setArchiveIndex(quint32 index) { m_archiveIndex = index; }

private:
    quint32 m_index = 0;
    QByteArray m_data;
    quint16 m_currentOffset = 0;
    quint16 m_lastKeyBlockOffset = 0;
    quint32 m_archiveIndex = 0;
};

// Model 7 (and the portable memory unit): the ring is read sector by sector
// up to the sector the instrument is writing.
class COXTKVT80Model7ArchiveState : public COXTKVT80BaseArchiveState
{
    OXT_OBJECT(COXTKVT80Model7ArchiveState, 55, 50)

public:
    // The property ids that change records name.
    enum : int { FlagsPropertyId = 48, CurrentSectorPropertyId = 52, CurrentOffsetPropertyId = 56 };

    ~COXTKVT80Model7ArchiveState() override;

    double archiveSize(int &unit) const override;
    double archiveLoad() const override;
    quint32 archiveIndexOfSector(quint32 sector) const override;

    quint8 flags() const { return m_flags; }
    // Replaces the whole byte, so changing one bit means merging it with flags() first.
    // wholeRingInPass() follows at once: true for 2, 3 or 6, false for 1, 4 or 5.
    void setFlags(quint8 flags) { m_flags = flags; }
    quint32 currentSector() const { return m_currentSector; }
    void setCurrentSector(quint32 sector) { m_currentSector = sector; }
    quint32 currentOffset() const { return m_currentOffset; }
    void setCurrentOffset(quint32 offset) { m_currentOffset = offset; }
    bool firstRead() const { return m_firstRead; }
    void setFirstRead(bool first) { m_firstRead = first; }
    quint32 crcSector() const { return m_crcSector; }
    void setCrcSector(quint32 sector) { m_crcSector = sector; }
    quint32 crc() const { return m_crc; }
    void setCrc(quint32 crc) { m_crc = crc; }

    QMap<quint32, COXTKVT80Model7ArchiveSector *> sectors() const { return m_archiveSectors; }
    COXTKVT80Model7ArchiveSector *archiveSector(quint32 index) const;
    // Takes ownership; replaces (and deletes) a sector of the same Index.
    void addArchiveSector(COXTKVT80Model7ArchiveSector *sector);
    // The holder's pruning skips model 7 states, so finished sectors stay buffered until this or
    // clearArchiveSectors() is called.
    void removeArchiveSectors(quint32 firstSector, quint32 lastSector);
    void clearArchiveSectors();

    // Bit 1 of Flags: the whole ring belongs to the current pass.
    bool wholeRingInPass() const { return (m_flags & 2) != 0; }

private:
    quint8 m_flags = 0;
    quint32 m_currentSector = 0;
    quint32 m_currentOffset = 0;
    bool m_firstRead = true;
    quint32 m_crcSector = 0;
    quint32 m_crc = 0;
    // Left out of the light copy, so a device whose state has been separated shows no buffered
    // sectors here.
    QMap<quint32, COXTKVT80Model7ArchiveSector *> m_archiveSectors;
};

// Registers the three container types of the read states with the meta-type
// system and the received-variant whitelist (done when the library loads).
void registerArchiveStateMetaTypes();

} // namespace OXTCore
