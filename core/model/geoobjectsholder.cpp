/*
 * Finds fields, clusters and wells by GUID or by recorded code, and turns codes into display
 * names. Free clusters and wells sit in the holder's own maps and the others inside their fields,
 * so the object searches try the holder's maps first and then go down through the fields in GUID
 * order. Looking up a name by the object's own code checks the absence list of its level and then
 * searches a single map. geoNamesByCodes and resolveGeoCodes chain such lookups from field to
 * cluster to well, since the GUID found at one level selects the map searched at the next.
 */
#include "geoobjectsholder.h"

#include "geolookup.h"
#include "properties.h"

namespace OXTCore {

using namespace GeoLookup;

COXTGeoObjectsHolder::~COXTGeoObjectsHolder()
{
    deleteOwnedProperties(ClassID);
}

COXTGeoObjectsHolder *COXTGeoObjectsHolder::createDefault()
{
    auto *holder = new COXTGeoObjectsHolder;
    const QStringList zero{QStringLiteral("0")};
    // The three lists share one buffer until one of them is changed; Qt then detaches that copy,
    // so the levels stay independent.
    holder->m_absenceOfField = zero;
    holder->m_absenceOfCluster = zero;
    holder->m_absenceOfWell = zero;
    return holder;
}

void COXTGeoObjectsHolder::insertField(COXTField *field)
{
    insertOwned(m_fields, field);
}

void COXTGeoObjectsHolder::insertCluster(COXTCluster *cluster)
{
    insertOwned(m_clusters, cluster);
}

void COXTGeoObjectsHolder::insertWell(COXTWell *well)
{
    insertOwned(m_wells, well);
}

COXTField *COXTGeoObjectsHolder::takeField(const QUuid &guid)
{
    return m_fields.take(guid);
}

COXTCluster *COXTGeoObjectsHolder::takeCluster(const QUuid &guid)
{
    // Reaches free clusters only: for a cluster inside a field this returns null, and the field's
    // own takeCluster has to be used.
    return m_clusters.take(guid);
}

COXTWell *COXTGeoObjectsHolder::takeWell(const QUuid &guid)
{
    return m_wells.take(guid);
}

bool COXTGeoObjectsHolder::isFieldCodeAbsent(const QString &code) const
{
    // Each level has its own list, so a code can mean "no field" here and still belong to a real
    // cluster or well.
    return isAbsent(code, m_absenceOfField);
}

bool COXTGeoObjectsHolder::isClusterCodeAbsent(const QString &code) const
{
    return isAbsent(code, m_absenceOfCluster);
}

bool COXTGeoObjectsHolder::isWellCodeAbsent(const QString &code) const
{
    return isAbsent(code, m_absenceOfWell);
}

// ----------------------------------------------------------- object lookups

COXTField *COXTGeoObjectsHolder::findFieldByCode(const QString &code) const
{
    return findByCode(m_fields, code.trimmed());
}

COXTCluster *COXTGeoObjectsHolder::findClusterByCode(const QString &code) const
{
    if (COXTCluster *cluster = findByCode(m_clusters, code.trimmed()))
        return cluster;
    for (const COXTField *field : m_fields) {
        if (COXTCluster *cluster = field ? field->findClusterByCode(code) : nullptr)
            return cluster;
    }
    return nullptr;
}

COXTWell *COXTGeoObjectsHolder::findWellByCode(const QString &code) const
{
    // The absence lists play no part in object lookups. Where a code occurs more than once, a free
    // well wins over one in a free cluster, and that one over a well in a field.
    if (COXTWell *well = findByCode(m_wells, code.trimmed()))
        return well;
    for (const COXTCluster *cluster : m_clusters) {
        if (COXTWell *well = cluster ? cluster->findWellByCode(code) : nullptr)
            return well;
    }
    for (const COXTField *field : m_fields) {
        if (COXTWell *well = field ? field->findWellByCode(code) : nullptr)
            return well;
    }
    return nullptr;
}

COXTCluster *COXTGeoObjectsHolder::findCluster(const QUuid &clusterGuid) const
{
    QUuid fieldGuid;
    return findClusterAndField(clusterGuid, fieldGuid);
}

COXTCluster *COXTGeoObjectsHolder::findClusterAndField(const QUuid &clusterGuid, QUuid &fieldGuid) const
{
    fieldGuid = QUuid();
    if (COXTCluster *cluster = m_clusters.value(clusterGuid, nullptr))
        return cluster;
    for (const COXTField *field : m_fields) {
        if (COXTCluster *cluster = field ? field->findCluster(clusterGuid) : nullptr) {
            fieldGuid = field->objectGuid();
            return cluster;
        }
    }
    return nullptr;
}

COXTWell *COXTGeoObjectsHolder::findWell(const QUuid &wellGuid) const
{
    QUuid fieldGuid;
    QUuid clusterGuid;
    return findWellAndParents(wellGuid, fieldGuid, clusterGuid);
}

// clusterGuid is written only on a hit, so the caller clears it beforehand, as findWellAndParents
// does.
COXTWell *COXTGeoObjectsHolder::findFreeClusterWell(const QUuid &wellGuid, QUuid &clusterGuid) const
{
    for (const COXTCluster *cluster : m_clusters) {
        if (COXTWell *well = cluster ? cluster->findWell(wellGuid) : nullptr) {
            clusterGuid = cluster->objectGuid();
            return well;
        }
    }
    return nullptr;
}

// The GUIDs tell where the well sits: for cluster C in field F they are F and C, directly under F
// they are F and null, in a free cluster C null and C, and for a free well both are null.
COXTWell *COXTGeoObjectsHolder::findWellAndParents(const QUuid &wellGuid, QUuid &fieldGuid, QUuid &clusterGuid) const
{
    fieldGuid = QUuid();
    clusterGuid = QUuid();
    if (COXTWell *well = m_wells.value(wellGuid, nullptr))
        return well;
    if (COXTWell *well = findFreeClusterWell(wellGuid, clusterGuid))
        return well;
    for (const COXTField *field : m_fields) {
        // This call clears clusterGuid each time, so a field without the well leaves nothing
        // behind for the next one.
        if (COXTWell *well = field ? field->findWellAndCluster(wellGuid, clusterGuid) : nullptr) {
            fieldGuid = field->objectGuid();
            return well;
        }
    }
    clusterGuid = QUuid();
    return nullptr;
}

// ------------------------------------------------------------- name lookups

QString COXTGeoObjectsHolder::fieldNameByCode(const QString &code, bool &found, QUuid &guid) const
{
    // Tested before the map, so a listed code reads "-" even if some field carries that very code.
    if (isFieldCodeAbsent(code))
        return absent(found, guid);
    return nameByCode(m_fields, code, found, guid);
}

QString COXTGeoObjectsHolder::freeClusterNameByCode(const QString &code, bool &found, QUuid &guid) const
{
    if (isClusterCodeAbsent(code))
        return absent(found, guid);
    return nameByCode(m_clusters, code, found, guid);
}

QString COXTGeoObjectsHolder::clusterNameByCode(const QString &code, const QUuid &fieldGuid, bool &found,
                                                QUuid &guid) const
{
    if (isClusterCodeAbsent(code))
        return absent(found, guid);
    // Only this field's clusters count; a free cluster with the same code is not taken instead,
    // and the code is reported as not found.
    if (const COXTField *field = findField(fieldGuid))
        return field->clusterNameByCode(code, found, guid);
    return notFound(code, found, guid);
}

QString COXTGeoObjectsHolder::freeWellNameByCode(const QString &code, bool &found, QUuid &guid) const
{
    if (isWellCodeAbsent(code))
        return absent(found, guid);
    return nameByCode(m_wells, code, found, guid);
}

QString COXTGeoObjectsHolder::wellNameByCode(const QString &code, const QUuid &fieldGuid, const QUuid &clusterGuid,
                                             bool &found, QUuid &guid) const
{
    if (isWellCodeAbsent(code))
        return absent(found, guid);
    // The well has to be in the given cluster of this field. Wells directly under the field are
    // not searched here; wellNameByCodeUnder does that.
    if (const COXTField *field = findField(fieldGuid))
        return field->wellNameByCodeInCluster(code, clusterGuid, found, guid);
    return notFound(code, found, guid);
}

QString COXTGeoObjectsHolder::wellNameByCodeUnder(const QString &code, const QUuid &parentGuid, bool &found,
                                                  QUuid &guid) const
{
    if (isWellCodeAbsent(code))
        return absent(found, guid);
    if (const COXTField *field = findField(parentGuid))
        return field->wellNameByCode(code, found, guid);
    // Only free clusters can be the parent here: the GUID of a cluster inside a field matches
    // neither map and ends as not found.
    if (const COXTCluster *cluster = m_clusters.value(parentGuid, nullptr))
        return cluster->wellNameByCode(code, found, guid);
    return notFound(code, found, guid);
}

QString COXTGeoObjectsHolder::fieldNameByClusterAndWellCodes(const QString &clusterCode, const QString &wellCode,
                                                             bool &found, QUuid &guid) const
{
    const QString trimmedCluster = clusterCode.trimmed();
    const QString trimmedWell = wellCode.trimmed();
    for (const COXTField *field : m_fields) {
        if (!field)
            continue;
        // clusters() returns the map by value; the range-based loop keeps that temporary alive
        // until it ends.
        for (const COXTCluster *cluster : field->clusters()) {
            if (!cluster || cluster->code().trimmed() != trimmedCluster)
                continue;
            // A cluster with the right code but without the well does not end the search, since
            // another cluster or field may use the same cluster code.
            if (findByCode(cluster->wells(), trimmedWell))
                return foundText(field, field->code(), found, guid);
        }
    }
    return absent(found, guid);
}

// --------------------------------------------------------- code triples

void COXTGeoObjectsHolder::namesUnderField(const QUuid &fieldGuid, const QString &clusterCode,
                                           const QString &wellCode, QString &clusterText, QString &wellText) const
{
    bool found = false;
    QUuid wellGuid;
    // With no cluster recorded, the well is looked for among those directly under the field.
    if (isClusterCodeAbsent(clusterCode)) {
        clusterText = absentGeoText();
        wellText = isWellCodeAbsent(wellCode) ? absentGeoText()
                                               : wellNameByCodeUnder(wellCode, fieldGuid, found, wellGuid);
        return;
    }
    QUuid clusterGuid;
    // Fills clusterGuid, which selects the wells searched next, so the cluster has to be looked up
    // before the well.
    clusterText = clusterNameByCode(clusterCode, fieldGuid, found, clusterGuid);
    wellText = isWellCodeAbsent(wellCode) ? absentGeoText()
                                           : wellNameByCode(wellCode, fieldGuid, clusterGuid, found, wellGuid);
}

void COXTGeoObjectsHolder::namesWithoutField(const QString &clusterCode, const QString &wellCode,
                                             QString &clusterText, QString &wellText) const
{
    bool found = false;
    QUuid wellGuid;
    if (isClusterCodeAbsent(clusterCode)) {
        clusterText = absentGeoText();
        wellText = isWellCodeAbsent(wellCode) ? absentGeoText() : freeWellNameByCode(wellCode, found, wellGuid);
        return;
    }
    QUuid clusterGuid;
    clusterText = freeClusterNameByCode(clusterCode, found, clusterGuid);
    wellText = isWellCodeAbsent(wellCode) ? absentGeoText()
                                           : wellNameByCodeUnder(wellCode, clusterGuid, found, wellGuid);
}

void COXTGeoObjectsHolder::geoNamesByCodes(const QString &fieldCode, const QString &clusterCode,
                                           const QString &wellCode, QString &fieldText, QString &clusterText,
                                           QString &wellText) const
{
    bool fieldFound = false;
    QUuid fieldGuid;
    // For codes "0", "7", "12" with "0" listed as absent, the first field with a cluster "7"
    // holding a well "12" supplies the name, and its GUID then leads to the other two names.
    fieldText = isFieldCodeAbsent(fieldCode)
                    ? fieldNameByClusterAndWellCodes(clusterCode, wellCode, fieldFound, fieldGuid)
                    : fieldNameByCode(fieldCode, fieldFound, fieldGuid);
    // A field code that is given but unknown shows as "<code>", and the cluster and well are then
    // named from the free objects; resolveGeoCodes leaves them unresolved in that case.
    if (fieldFound)
        namesUnderField(fieldGuid, clusterCode, wellCode, clusterText, wellText);
    else
        namesWithoutField(clusterCode, wellCode, clusterText, wellText);
}

void COXTGeoObjectsHolder::resolveGeoCodes(const QString &fieldCode, const QString &clusterCode,
                                           const QString &wellCode, QUuid &fieldGuid, QUuid &clusterGuid,
                                           QUuid &wellGuid) const
{
    // Needed only as an output argument: the results are the GUIDs, and the texts the lookups
    // return are dropped.
    bool found = false;
    fieldGuid = QUuid();
    clusterGuid = QUuid();
    wellGuid = QUuid();
    const bool clusterAbsent = isClusterCodeAbsent(clusterCode);
    const bool wellAbsent = isWellCodeAbsent(wellCode);
    // No field is inferred here, unlike in geoNamesByCodes: without a field code only free
    // clusters, their wells and free wells are considered.
    if (isFieldCodeAbsent(fieldCode)) {
        if (clusterAbsent) {
            if (!wellAbsent)
                freeWellNameByCode(wellCode, found, wellGuid);
            return;
        }
        freeClusterNameByCode(clusterCode, found, clusterGuid);
        if (!wellAbsent)
            wellNameByCodeUnder(wellCode, clusterGuid, found, wellGuid);
        return;
    }
    // The found flag needs no test: with a GUID that names no field, the lookups below match
    // nothing.
    fieldNameByCode(fieldCode, found, fieldGuid);
    if (clusterAbsent) {
        if (!wellAbsent)
            wellNameByCodeUnder(wellCode, fieldGuid, found, wellGuid);
        return;
    }
    clusterNameByCode(clusterCode, fieldGuid, found, clusterGuid);
    if (!wellAbsent)
        wellNameByCode(wellCode, fieldGuid, clusterGuid, found, wellGuid);
}

// ------------------------------------------------------------- registration

void COXTGeoObjectsHolder::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTGeoObjectsHolder>("COXTGeoObjectsHolder");
    addProperty(info, "Fields", 24, &COXTGeoObjectsHolder::m_fields, EChange::No);
    addProperty(info, "Clusters", 28, &COXTGeoObjectsHolder::m_clusters, EChange::No);
    addProperty(info, "Wells", 32, &COXTGeoObjectsHolder::m_wells, EChange::No);
    // The absence lists are registered beside the maps, so they belong to the holder's described
    // properties as well.
    addProperty(info, "CodesIndicatingAbsenceOfField", 36, &COXTGeoObjectsHolder::m_absenceOfField, EChange::No);
    addProperty(info, "CodesIndicatingAbsenceOfCluster", 40, &COXTGeoObjectsHolder::m_absenceOfCluster, EChange::No);
    addProperty(info, "CodesIndicatingAbsenceOfWell", 44, &COXTGeoObjectsHolder::m_absenceOfWell, EChange::No);
    registerClassInfo(info);
}

OXT_REGISTER_CLASS(COXTGeoObjectsHolder)

} // namespace OXTCore
