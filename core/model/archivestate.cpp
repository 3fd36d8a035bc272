/*
 * Tracks the archive ring of a device for two models: which sectors have been read, how large the
 * archive is, how much of it is loaded and which pass of the ring a sector belongs to. The base
 * state keeps the read sectors as sorted inclusive ranges and owns the sector requests. The model
 * 14 state adds clusters that own their sectors, while the model 7 state holds sectors directly;
 * both work out size and load from the ring position. The class records at the end register the
 * fields, with a special change handler for whole containers.
 */
#include "archivestate.h"

#include <QDataStream>

#include "model/corefunctions.h"
#include "model/properties.h"
#include "model/variantcodec.h"

namespace OXTCore {

// {"First": date text, "Second": date text}; a pair object lacking either key
// reads as a pair of null dates.
template <>
struct SJsonCodec<TKVT80DatePair>
{
    static QJsonValue write(SJsonWriteContext &ctx, const TKVT80DatePair &pair)
    {
        return QJsonObject{{QStringLiteral("First"), SJsonCodec<QDate>::write(ctx, pair.first)},
                           {QStringLiteral("Second"), SJsonCodec<QDate>::write(ctx, pair.second)}};
    }
    // Builds by hand the same object that write returns, so keys and order must stay alike in
    // both. The numbers are the lengths of the literals: 9 characters up to the first colon, 10
    // for the part from the comma to the second colon.
    static void text(SJsonWriteContext &ctx, const TKVT80DatePair &pair, QByteArray &out)
    {
        out.append("{\"First\":", 9);
        SJsonCodec<QDate>::text(ctx, pair.first, out);
        out.append(",\"Second\":", 10);
        SJsonCodec<QDate>::text(ctx, pair.second, out);
        out.append('}');
    }
    // A value that is no object becomes an empty one through toObject and so also gives null
    // dates. The result is true in every case: a caller learns of missing dates only from the pair
    // itself.
    static bool read(SJsonReadContext &ctx, const QJsonValue &j, TKVT80DatePair &pair, EOwnership ownership)
    {
        // The pair may hold older dates, which must not survive when a key is missing.
        pair = TKVT80DatePair();
        const QJsonObject o = j.toObject();
        if (!o.contains(QLatin1String("First")) || !o.contains(QLatin1String("Second")))
            return true;
        SJsonCodec<QDate>::read(ctx, o.value(QLatin1String("First")), pair.first, ownership);
        SJsonCodec<QDate>::read(ctx, o.value(QLatin1String("Second")), pair.second, ownership);
        return true;
    }
};

namespace {

// A change record carries a whole container, which replaces the property.
template <class C, class T>
void addContainerProperty(SClassInfo *info, const char *key, int propertyId, T C::*member)
{
    SPropertyInfo *property = makeProperty(key, propertyId, member, EChange::No);
    property->change = [member](COXTObject *object, const QVariant &newValue, QVariant &oldValue) {
        // A variant of another type is refused before anything is touched; value would otherwise
        // convert it or give an empty container, and the property would be wiped.
        if (newValue.userType() != qMetaTypeId<T>())
            return false;
        T &field = static_cast<C *>(object)->*member;
        // The old value has to be taken before the assignment, since field refers to the live
        // property.
        oldValue = QVariant::fromValue(field);
        field = newValue.value<T>();
        return true;
    };
    info->addProperty(property);
}

template <class T>
void registerContainerType(int elementBytes)
{
    const int id = qRegisterMetaType<T>();
    const char *name = QMetaType::typeName(id);
    // Without stream operators a QVariant holding T cannot be written to or read from a
    // QDataStream.
    qRegisterMetaTypeStreamOperators<T>(name);
    registerAllowedVariantType(name, elementBytes);
}

// Ring sizes in sectors; the ring wraps when the head lies below the tail.
quint32 model14SectorsInArchive(quint32 tail, quint32 head, quint32 count)
{
    // With tail 10, head 5 and 100 sectors in the ring this gives 5 + 100 - 10 + 1 = 96: sectors
    // 10 to 99 and 0 to 5. Head equal to tail counts as one sector.
    return head >= tail ? head - tail + 1 : head + count - tail + 1;
}

quint32 model14Span(quint32 tail, quint32 head, quint32 count)
{
    // The distance from tail to head, one less than the number of sectors: 95 for tail 10, head 5
    // and 100 sectors, and 0 when head equals tail.
    return head >= tail ? head - tail : head + count - tail;
}

} // namespace

void registerArchiveStateMetaTypes()
{
    // Least stream sizes of one element: a point is two qint32, a date a
    // qint64 Julian day, a map entry a quint16 key and a date.
    registerContainerType<TKVT80ReadedSectors>(8);
    registerContainerType<TKVT80ArchiveDatesMap>(10);
    registerContainerType<TKVT80DatePairs>(16);
}

// ------------------------------------------------------------ base state

COXTKVT80BaseArchiveState::~COXTKVT80BaseArchiveState()
{
    // The requests are not a registered property, so they are deleted here by hand.
    clearSectorDataRequests();
}

double COXTKVT80BaseArchiveState::archiveSize(int &unit) const
{
    unit = 0;
    return 0.0;
}

double COXTKVT80BaseArchiveState::archiveLoad() const
{
    return 0.0;
}

quint32 COXTKVT80BaseArchiveState::archiveIndexOfSector(quint32) const
{
    // The base state knows no ring position, so each sector counts as part of the current pass.
    return m_currentArchiveIndex;
}

// Keeps the ranges sorted, disjoint and never touching, which the early returns rely on. Adding 5
// to 2-4 and 6-9 closes the gap and leaves 2-9; adding 1 to 2-9 widens it to 1-9, and adding 12
// appends 12-12.
void COXTKVT80BaseArchiveState::addReadedSector(quint32 sector)
{
    // Signed 64-bit values keep s + 1 and y + 1 from wrapping to 0 at the greatest quint32.
    const qint64 s = sector;
    TKVT80ReadedSectors &ranges = m_readedSectorsMap;
    if (ranges.isEmpty()) {
        ranges.append(QPoint(int(sector), int(sector)));
        return;
    }
    for (int i = 0; i < ranges.size(); ++i) {
        // QPoint stores int, so a sector above 2147483647 is held as a negative number; the cast
        // brings it back before the comparison.
        const qint64 x = quint32(ranges[i].x());
        const qint64 y = quint32(ranges[i].y());
        if (s < x) {
            // A range before this one ends below s - 1, otherwise the loop would have returned
            // there, so only this range can touch the sector.
            if (x == s + 1)
                ranges[i].setX(int(sector));
            else
                ranges.insert(i, QPoint(int(sector), int(sector)));
            return;
        }
        if (s <= y)
            return;
        if (s == y + 1) {
            // The sector fills a one-sector gap to the next range, so both are joined; left apart
            // they would touch.
            if (i + 1 < ranges.size() && qint64(quint32(ranges[i + 1].x())) == s + 1) {
                ranges[i].setY(ranges[i + 1].y());
                ranges.removeAt(i + 1);
            } else {
                ranges[i].setY(int(sector));
            }
            return;
        }
        if (i == ranges.size() - 1) {
            ranges.append(QPoint(int(sector), int(sector)));
            return;
        }
    }
}

// Rebuilds the list in order, cutting each range that overlaps first to last, both included.
// Removing 4 to 6 from 2-9 leaves 2-3 and 7-9, still sorted and apart as addReadedSector needs.
void COXTKVT80BaseArchiveState::removeReadedSectors(quint32 first, quint32 last)
{
    if (last < first)
        return;
    TKVT80ReadedSectors kept;
    for (const QPoint &range : qAsConst(m_readedSectorsMap)) {
        const quint32 x = quint32(range.x());
        const quint32 y = quint32(range.y());
        if (y < first || x > last) {
            kept.append(range);
            continue;
        }
        // Here x < first means that first is at least 1, so first - 1 cannot wrap; in the same way
        // y > last below keeps last + 1 within range.
        if (x < first)
            kept.append(QPoint(int(x), int(first - 1)));
        if (y > last)
            kept.append(QPoint(int(last + 1), int(y)));
    }
    m_readedSectorsMap = kept;
}

int COXTKVT80BaseArchiveState::readedSectorsCount() const
{
    qint64 count = 0;
    // Both ends belong to a range, hence the + 1: 2-3 and 7-9 give 2 + 3 = 5.
    for (const QPoint &range : m_readedSectorsMap)
        count += qint64(quint32(range.y())) - qint64(quint32(range.x())) + 1;
    return int(count);
}

bool COXTKVT80BaseArchiveState::isSectorReaded(quint32 sector) const
{
    for (const QPoint &range : m_readedSectorsMap) {
        if (quint32(range.x()) <= sector && sector <= quint32(range.y()))
            return true;
    }
    return false;
}

void COXTKVT80BaseArchiveState::addSectorDataRequest(SSectorDataRequest *request)
{
    if (request)
        m_sectorDataRequests.append(request);
}

void COXTKVT80BaseArchiveState::clearSectorDataRequests()
{
    qDeleteAll(m_sectorDataRequests);
    m_sectorDataRequests.clear();
}

// ------------------------------------------------------------ model 14

COXTKVT80Model14ArchiveCluster::~COXTKVT80Model14ArchiveCluster()
{
    deleteOwnedProperties(ClassID);
}

void COXTKVT80Model14ArchiveCluster::setLastCodes(const QByteArray &brigade, const QByteArray &work,
                                                  const QByteArray &field, const QByteArray &cluster,
                                                  const QByteArray &well)
{
    m_lastBrigadeCode = brigade;
    m_lastWorkCode = work;
    m_lastFieldCode = field;
    m_lastClusterCode = cluster;
    m_lastWellCode = well;
}

// Takes the sector over and replaces a different one with the same index. The key is read at
// insertion, so the index must not change while the cluster holds the sector.
void COXTKVT80Model14ArchiveCluster::addSector(COXTKVT80Model14ArchiveSector *sector)
{
    if (!sector)
        return;
    COXTKVT80Model14ArchiveSector *previous = m_sectors.value(sector->index(), nullptr);
    if (previous != sector)
        delete previous;
    m_sectors.insert(sector->index(), sector);
}

COXTKVT80Model14ArchiveState::COXTKVT80Model14ArchiveState()
{
    // Gives archiveSize a sector size to multiply by from the start; a change of the SectorSize
    // property replaces it.
    m_sectorSize = 512;
}

COXTKVT80Model14ArchiveState::~COXTKVT80Model14ArchiveState()
{
    deleteOwnedProperties(ClassID);
}

double COXTKVT80Model14ArchiveState::archiveSize(int &unit) const
{
    // Tail 10, head 5 and 100 sectors give 96 sectors; at 512 bytes each that is 49152 bytes,
    // which sizeInUnits turns into a number and its unit.
    const quint32 sectors = model14SectorsInArchive(m_currentTailSector, m_currentHeadSector, m_sectorsCount);
    const quint32 bytes = sectors * m_sectorSize;
    return sizeInUnits(bytes, unit);
}

double COXTKVT80Model14ArchiveState::archiveLoad() const
{
    const quint32 span = model14Span(m_currentTailSector, m_currentHeadSector, m_sectorsCount);
    if (span == 0)
        return 0.0;
    double load = double(readedSectorsCount()) / double(span) * 100.0;
    // The span is one less than the number of sectors, so a fully read archive exceeds 100: tail
    // 0, head 9 and ten sectors read give 10 / 9, about 111 percent.
    if (load > 100.0)
        load = 100.0;
    // From 99 percent on the archive counts as complete: 99.2 is returned as 100.
    if (100.0 - load <= 1.0)
        load = 100.0;
    return load;
}

quint32 COXTKVT80Model14ArchiveState::archiveIndexOfSector(quint32 sector) const
{
    // After a wrap the sectors above the head date from the pass before: with tail 10 and head 5,
    // sector 50 gets the previous index and sector 3 the current one.
    if (m_currentHeadSector < m_currentTailSector && sector > m_currentHeadSector)
        return m_currentArchiveIndex - 1;
    return m_currentArchiveIndex;
}

COXTKVT80Model14ArchiveCluster *COXTKVT80Model14ArchiveState::archiveCluster(quint32 baseSectorIndex) const
{
    return m_archiveClusters.value(baseSectorIndex, nullptr);
}

// Takes the cluster over under its base sector, which must not change while it is held;
// archiveCluster finds it by that sector alone.
void COXTKVT80Model14ArchiveState::addArchiveCluster(COXTKVT80Model14ArchiveCluster *cluster)
{
    if (!cluster)
        return;
    COXTKVT80Model14ArchiveCluster *previous = m_archiveClusters.value(cluster->baseSectorIndex(), nullptr);
    if (previous != cluster)
        delete previous;
    m_archiveClusters.insert(cluster->baseSectorIndex(), cluster);
}

void COXTKVT80Model14ArchiveState::removeArchiveClusters(quint32 firstSector, quint32 lastSector)
{
    if (lastSector < firstSector)
        return;
    // Before the first archive-state answer the cluster size is still 0; the
    // range is then taken as it is, without rounding to clusters.
    const quint32 c = m_sectorsPerCluster ? m_sectorsPerCluster : 1;
    // Integer division rounds both ends down to a cluster base: with 8 sectors per cluster, 10 to
    // 20 becomes 8 to 16. The clusters at 8 and 16 are both removed whole, though the range covers
    // only part of each.
    const quint32 lo = c * (firstSector / c);
    const quint32 hi = c * (lastSector / c);
    // The bases are collected first, because taking entries out during the walk would invalidate
    // the iterator.
    QList<quint32> bases;
    for (auto it = m_archiveClusters.constBegin(); it != m_archiveClusters.constEnd(); ++it) {
        const quint32 base = it.value() ? it.value()->baseSectorIndex() : it.key();
        if (lo <= base && base <= hi)
            bases.append(base);
    }
    for (quint32 base : qAsConst(bases))
        delete m_archiveClusters.take(base);
}

void COXTKVT80Model14ArchiveState::clearArchiveClusters()
{
    qDeleteAll(m_archiveClusters);
    m_archiveClusters.clear();
}

// ------------------------------------------------------------ model 7

COXTKVT80Model7ArchiveState::~COXTKVT80Model7ArchiveState()
{
    deleteOwnedProperties(ClassID);
}

double COXTKVT80Model7ArchiveState::archiveSize(int &unit) const
{
    // Short of a whole ring in the pass, the archive runs from sector 0 to m_currentSector, hence
    // the + 1: current sector 9 means 10 sectors.
    const quint32 sectors = wholeRingInPass() ? m_sectorsCount : m_currentSector + 1;
    const quint32 bytes = m_sectorSize * sectors;
    return sizeInUnits(bytes, unit);
}

double COXTKVT80Model7ArchiveState::archiveLoad() const
{
    // The current sector itself is not counted here, unlike in archiveSize: current sector 10 with
    // 5 sectors read gives 50 percent.
    const quint32 total = wholeRingInPass() ? m_sectorsCount : m_currentSector;
    if (total == 0)
        return 0.0;
    return double(readedSectorsCount()) / double(total) * 100.0;
}

quint32 COXTKVT80Model7ArchiveState::archiveIndexOfSector(quint32 sector) const
{
    if (wholeRingInPass())
        return m_currentArchiveIndex;
    // Sectors above the current one date from the pass before: with current sector 9 and archive
    // index 7, sector 12 gives 6 and sector 9 gives 7.
    return sector > m_currentSector ? m_currentArchiveIndex - 1 : m_currentArchiveIndex;
}

COXTKVT80Model7ArchiveSector *COXTKVT80Model7ArchiveState::archiveSector(quint32 index) const
{
    return m_archiveSectors.value(index, nullptr);
}

void COXTKVT80Model7ArchiveState::addArchiveSector(COXTKVT80Model7ArchiveSector *sector)
{
    if (!sector)
        return;
    COXTKVT80Model7ArchiveSector *previous = m_archiveSectors.value(sector->index(), nullptr);
    if (previous != sector)
        delete previous;
    m_archiveSectors.insert(sector->index(), sector);
}

// Works on single sectors, so unlike removeArchiveClusters it rounds nothing; both ends are
// included.
void COXTKVT80Model7ArchiveState::removeArchiveSectors(quint32 firstSector, quint32 lastSector)
{
    if (lastSector < firstSector)
        return;
    QList<quint32> indexes;
    for (auto it = m_archiveSectors.constBegin(); it != m_archiveSectors.constEnd(); ++it) {
        const quint32 index = it.value() ? it.value()->index() : it.key();
        if (firstSector <= index && index <= lastSector)
            indexes.append(index);
    }
    for (quint32 index : qAsConst(indexes))
        delete m_archiveSectors.take(index);
}

void COXTKVT80Model7ArchiveState::clearArchiveSectors()
{
    qDeleteAll(m_archiveSectors);
    // The map must be emptied at once, as its values now point to deleted sectors.
    m_archiveSectors.clear();
}

// ------------------------------------------------------------ class records

void COXTBaseArchiveState::createClassInfo()
{
    registerClassInfo(newClassInfo<COXTBaseArchiveState>("COXTBaseArchiveState"));
}

void COXTKVT80BaseArchiveState::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTKVT80BaseArchiveState>("COXTKVT80BaseArchiveState");
    addProperty(info, "SectorsCount", SectorsCountPropertyId, &COXTKVT80BaseArchiveState::m_sectorsCount, EChange::Yes);
    addProperty(info, "SectorSize", SectorSizePropertyId, &COXTKVT80BaseArchiveState::m_sectorSize, EChange::Yes);
    addProperty(info, "CurrentArchiveIndex", CurrentArchiveIndexPropertyId, &COXTKVT80BaseArchiveState::m_currentArchiveIndex, EChange::Yes);
    addContainerProperty(info, "ReadedSectorsMap", ReadedSectorsMapPropertyId, &COXTKVT80BaseArchiveState::m_readedSectorsMap);
    addContainerProperty(info, "DatesMap", 40, &COXTKVT80BaseArchiveState::m_datesMap);
    addContainerProperty(info, "DaysRealoadList", 44, &COXTKVT80BaseArchiveState::m_daysRealoadList);
    registerClassInfo(info);
    registerArchiveStateMetaTypes();
}

void COXTKVT80Model14ArchiveState::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTKVT80Model14ArchiveState>("COXTKVT80Model14ArchiveState");
    addProperty(info, "SectorsPerCluster", SectorsPerClusterPropertyId, &COXTKVT80Model14ArchiveState::m_sectorsPerCluster, EChange::Yes);
    addProperty(info, "CompressMethod", CompressMethodPropertyId, &COXTKVT80Model14ArchiveState::m_compressMethod, EChange::Yes);
    addProperty(info, "CurrentTailSector", CurrentTailSectorPropertyId, &COXTKVT80Model14ArchiveState::m_currentTailSector, EChange::Yes);
    addProperty(info, "CurrentHeadSector", CurrentHeadSectorPropertyId, &COXTKVT80Model14ArchiveState::m_currentHeadSector, EChange::Yes);
    addProperty(info, "FirstRead", 60, &COXTKVT80Model14ArchiveState::m_firstRead, EChange::No);
    addProperty(info, "CrcSector", 64, &COXTKVT80Model14ArchiveState::m_crcSector, EChange::No);
    addProperty(info, "Crc", 68, &COXTKVT80Model14ArchiveState::m_crc, EChange::No);
    // Ids 60 to 72 are also used by the model 7 class, where 72 is its sector map, so an id names
    // a property only together with its class.
    addProperty(info, "ArchiveClusters", 72, &COXTKVT80Model14ArchiveState::m_archiveClusters, EChange::No);
    registerClassInfo(info);
}

void COXTKVT80Model7ArchiveState::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTKVT80Model7ArchiveState>("COXTKVT80Model7ArchiveState");
    addProperty(info, "Flags", FlagsPropertyId, &COXTKVT80Model7ArchiveState::m_flags, EChange::Yes);
    addProperty(info, "CurrentSector", CurrentSectorPropertyId, &COXTKVT80Model7ArchiveState::m_currentSector, EChange::Yes);
    addProperty(info, "CurrentOffset", CurrentOffsetPropertyId, &COXTKVT80Model7ArchiveState::m_currentOffset, EChange::Yes);
    addProperty(info, "FirstRead", 60, &COXTKVT80Model7ArchiveState::m_firstRead, EChange::No);
    addProperty(info, "CrcSector", 64, &COXTKVT80Model7ArchiveState::m_crcSector, EChange::No);
    addProperty(info, "Crc", 68, &COXTKVT80Model7ArchiveState::m_crc, EChange::No);
    addProperty(info, "ArchiveSectors", 72, &COXTKVT80Model7ArchiveState::m_archiveSectors, EChange::No);
    registerClassInfo(info);
}

void COXTKVT80Model14ArchiveCluster::createClassInfo()
{
    using C = COXTKVT80Model14ArchiveCluster;
    SClassInfo *info = newClassInfo<C>("COXTKVT80Model14ArchiveCluster");
    addProperty(info, "BaseSectorIndex", 24, &C::m_baseSectorIndex, EChange::No);
    addProperty(info, "CurrentSectorIndex", 28, &C::m_currentSectorIndex, EChange::No);
    addProperty(info, "CurrentSectorOffset", 32, &C::m_currentSectorOffset, EChange::No);
    addProperty(info, "LastKeyFrameDateTime", 36, &C::m_lastKeyFrameDateTime, EChange::No);
    addProperty(info, "LastBrigadeCode", 40, &C::m_lastBrigadeCode, EChange::No);
    addProperty(info, "LastWorkCode", 44, &C::m_lastWorkCode, EChange::No);
    addProperty(info, "LastFieldCode", 48, &C::m_lastFieldCode, EChange::No);
    addProperty(info, "LastClusterCode", 52, &C::m_lastClusterCode, EChange::No);
    addProperty(info, "LastWellCode", 56, &C::m_lastWellCode, EChange::No);
    addProperty(info, "LastChannelValues", 60, &C::m_lastChannelValues, EChange::No);
    addProperty(info, "ArchiveIndex", 64, &C::m_archiveIndex, EChange::No);
    addProperty(info, "Sectors", 68, &C::m_sectors, EChange::No);
    registerClassInfo(info);
}

void COXTKVT80Model14ArchiveSector::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTKVT80Model14ArchiveSector>("COXTKVT80Model14ArchiveSector");
    addProperty(info, "Index", 24, &COXTKVT80Model14ArchiveSector::m_index, EChange::No);
    addProperty(info, "Data", 28, &COXTKVT80Model14ArchiveSector::m_data, EChange::No);
    registerClassInfo(info);
}

void COXTKVT80Model7ArchiveSector::createClassInfo()
{
    using S = COXTKVT80Model7ArchiveSector;
    SClassInfo *info = newClassInfo<S>("COXTKVT80Model7ArchiveSector");
    addProperty(info, "Index", 24, &S::m_index, EChange::No);
    addProperty(info, "Data", 28, &S::m_data, EChange::No);
    addProperty(info, "CurrentOffset", 32, &S::m_currentOffset, EChange::No);
    addProperty(info, "LastKeyBlockOffset", 34, &S::m_lastKeyBlockOffset, EChange::No);
    addProperty(info, "ArchiveIndex", 36, &S::m_archiveIndex, EChange::No);
    registerClassInfo(info);
}

OXT_REGISTER_CLASS(COXTBaseArchiveState)
OXT_REGISTER_CLASS(COXTKVT80BaseArchiveState)
OXT_REGISTER_CLASS(COXTKVT80Model14ArchiveState)
OXT_REGISTER_CLASS(COXTKVT80Model7ArchiveState)
OXT_REGISTER_CLASS(COXTKVT80Model14ArchiveCluster)
OXT_REGISTER_CLASS(COXTKVT80Model14ArchiveSector)
OXT_REGISTER_CLASS(COXTKVT80Model7ArchiveSector)

} // namespace OXTCore
