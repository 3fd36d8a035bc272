/*
 * Implements the places as a tree of owned objects: a field holds clusters and wells of its own, a
 * cluster holds wells, and each child sits in a map under its GUID. Code lookups trim the code; a
 * field's well search goes on from its own map into its clusters. Name lookups give display text
 * with a found flag and a GUID. The class infos built at the end describe each class's own
 * properties, and inherited ones are reached through the base class's info.
 */
#include "geoobject.h"

#include "geolookup.h"
#include "properties.h"

namespace OXTCore {

QString absentGeoText()
{
    return QStringLiteral("-");
}

QString unnamedGeoText(const QString &code)
{
    return QLatin1Char('<') + code + QLatin1Char('>');
}

COXTGeoObject::~COXTGeoObject() = default;
COXTWell::~COXTWell() = default;

// The code is used as passed, so the caller trims it: a Name of "  North " gives "North", while a
// blank Name with code "12" gives "<12>".
QString COXTGeoObject::displayText(const QString &trimmedCode) const
{
    const QString trimmedName = m_name.trimmed();
    return trimmedName.isEmpty() ? unnamedGeoText(trimmedCode) : trimmedName;
}

// ------------------------------------------------------------------ cluster

COXTCluster::~COXTCluster()
{
    // Has to run in the destructor's body, where m_wells still exists; the map's own destructor
    // drops the pointers without deleting the wells.
    deleteOwnedProperties(ClassID);
}

void COXTCluster::insertWell(COXTWell *well)
{
    GeoLookup::insertOwned(m_wells, well);
}

COXTWell *COXTCluster::takeWell(const QUuid &guid)
{
    // QMap::take drops the entry and returns its pointer, null for an unknown GUID; the well is
    // not deleted and now belongs to the caller.
    return m_wells.take(guid);
}

COXTWell *COXTCluster::findWellByCode(const QString &code) const
{
    return GeoLookup::findByCode(m_wells, code.trimmed());
}

QString COXTCluster::wellNameByCode(const QString &code, bool &found, QUuid &guid) const
{
    return GeoLookup::childNameByCode(m_wells, code, found, guid);
}

// -------------------------------------------------------------------- field

COXTField::~COXTField()
{
    deleteOwnedProperties(ClassID);
}

void COXTField::insertCluster(COXTCluster *cluster)
{
    GeoLookup::insertOwned(m_clusters, cluster);
}

void COXTField::insertWell(COXTWell *well)
{
    GeoLookup::insertOwned(m_wells, well);
}

COXTCluster *COXTField::takeCluster(const QUuid &guid)
{
    return m_clusters.take(guid);
}

COXTWell *COXTField::takeWell(const QUuid &guid)
{
    return m_wells.take(guid);
}

COXTCluster *COXTField::findClusterByCode(const QString &code) const
{
    return GeoLookup::findByCode(m_clusters, code.trimmed());
}

COXTWell *COXTField::findWellByCode(const QString &code) const
{
    if (COXTWell *well = GeoLookup::findByCode(m_wells, code.trimmed()))
        return well;
    // Clusters come in GUID order, so when two of them hold the same well code the lower GUID
    // wins; a null entry is skipped.
    for (const COXTCluster *cluster : m_clusters) {
        if (COXTWell *well = cluster ? cluster->findWellByCode(code) : nullptr)
            return well;
    }
    return nullptr;
}

COXTWell *COXTField::findWell(const QUuid &wellGuid) const
{
    QUuid clusterGuid;
    return findWellAndCluster(wellGuid, clusterGuid);
}

COXTWell *COXTField::findWellAndCluster(const QUuid &wellGuid, QUuid &clusterGuid) const
{
    // Cleared first, so that a well directly under the field and a failed search both leave it
    // null, whatever the caller passed in.
    clusterGuid = QUuid();
    if (COXTWell *well = m_wells.value(wellGuid, nullptr))
        return well;
    for (const COXTCluster *cluster : m_clusters) {
        if (COXTWell *well = cluster ? cluster->findWell(wellGuid) : nullptr) {
            clusterGuid = cluster->objectGuid();
            return well;
        }
    }
    return nullptr;
}

QString COXTField::clusterNameByCode(const QString &code, bool &found, QUuid &guid) const
{
    return GeoLookup::childNameByCode(m_clusters, code, found, guid);
}

QString COXTField::wellNameByCode(const QString &code, bool &found, QUuid &guid) const
{
    return GeoLookup::childNameByCode(m_wells, code, found, guid);
}

QString COXTField::wellNameByCodeInCluster(const QString &code, const QUuid &clusterGuid, bool &found,
                                           QUuid &guid) const
{
    // Tested before the cluster, so that an empty code reads "-" even when clusterGuid names no
    // cluster of this field.
    if (code.trimmed().isEmpty())
        return GeoLookup::absent(found, guid);
    if (const COXTCluster *cluster = findCluster(clusterGuid))
        return cluster->wellNameByCode(code, found, guid);
    return GeoLookup::notFound(code, found, guid);
}

// ------------------------------------------------------------- registration

void COXTGeoObject::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTGeoObject>("COXTGeoObject");
    addProperty(info, "Name", NamePropertyId, &COXTGeoObject::m_name, EChange::Yes);
    addProperty(info, "Code", CodePropertyId, &COXTGeoObject::m_code, EChange::Yes);
    addProperty(info, "Coordinates", 32, &COXTGeoObject::m_coordinates, EChange::No);
    registerClassInfo(info);
}

void COXTWell::createClassInfo()
{
    registerClassInfo(newClassInfo<COXTWell>("COXTWell"));
}

void COXTCluster::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTCluster>("COXTCluster");
    // 36 follows the base's 24, 28 and 32, so no id repeats along the inheritance chain.
    addProperty(info, "Wells", 36, &COXTCluster::m_wells, EChange::No);
    registerClassInfo(info);
}

void COXTField::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTField>("COXTField");
    addProperty(info, "Clusters", 36, &COXTField::m_clusters, EChange::No);
    addProperty(info, "Wells", 40, &COXTField::m_wells, EChange::No);
    registerClassInfo(info);
}

OXT_REGISTER_CLASS(COXTGeoObject)
OXT_REGISTER_CLASS(COXTWell)
OXT_REGISTER_CLASS(COXTCluster)
OXT_REGISTER_CLASS(COXTField)

} // namespace OXTCore
