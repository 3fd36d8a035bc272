// The codes of changed directory objects as the archive views' codes trees
// need them, and the tests that pick the rows to file again.
#include "archivedirectorychange.h"

#include <algorithm>

#include "model/device.h"
#include "model/geoobject.h"
#include "model/geoobjectsholder.h"
#include "model/stuff.h"
#include "model/system.h"
#include "trends/trendsourceselection.h"

namespace OXTGui {

using OXTCore::TMapKVT80CodeTypeString;

// The subdivision comes from additionalInfo, since brigades and works are looked up by guid within
// one subdivision. The object is read after the change, so its own code is the current one and
// oldValue is the only source of the earlier one. codes and subdivisionGuid are written only on
// success; a false return leaves them as the caller passed them.
bool stuffCodesOfChange(OXTCore::COXTSystem *system, bool isBrigade, const QUuid &objectGuid, uint offset,
                        const QVariant &additionalInfo, const QVariant &oldValue, QStringList &codes,
                        QUuid &subdivisionGuid)
{
    const uint nameId = isBrigade ? uint(OXTCore::COXTBrigade::NamePropertyId) : uint(OXTCore::COXTWork::NamePropertyId);
    const uint codeId = isBrigade ? uint(OXTCore::COXTBrigade::CodePropertyId) : uint(OXTCore::COXTWork::CodePropertyId);
    if (!system || (offset != nameId && offset != codeId) || !additionalInfo.canConvert<QUuid>())
        return false;
    OXTCore::COXTStuffHolder *stuff = system->stuffHolder();
    OXTCore::COXTSubdivision *subdivision = stuff ? stuff->findSubdivision(additionalInfo.toUuid()) : nullptr;
    if (!subdivision)
        return false;
    QString code;
    if (isBrigade) {
        OXTCore::COXTBrigade *brigade = subdivision->brigades().value(objectGuid, nullptr);
        if (!brigade)
            return false;
        code = brigade->code();
    } else {
        OXTCore::COXTWork *work = subdivision->works().value(objectGuid, nullptr);
        if (!work)
            return false;
        code = work->code();
    }
    codes.clear();
    // A Code change from 12 to 15 gives 12, 15, so rows filed under either are found. A Name
    // change gives just the current code, because oldValue then holds a name.
    if (offset == codeId)
        codes << oldValue.toString();
    codes << code;
    subdivisionGuid = subdivision->objectGuid();
    return true;
}

// Tries the guid as a field, then as a cluster, then as a well; the cluster and well searches also
// fill in the parent guids that the code combinations are built from. An unsuitable property
// leaves maps untouched, but an object that is not found returns false with maps already emptied.
bool geoCodeMapsOfChange(OXTCore::COXTSystem *system, const QUuid &objectGuid, uint offset, const QVariant &oldValue,
                         TCodeMaps &maps)
{
    OXTCore::COXTGeoObjectsHolder *geo = system ? system->geoObjectsHolder() : nullptr;
    if (!geo || (offset != OXTCore::COXTGeoObject::NamePropertyId && offset != OXTCore::COXTGeoObject::CodePropertyId))
        return false;
    const bool codeChanged = offset == OXTCore::COXTGeoObject::CodePropertyId;
    maps.clear();
    QUuid field;
    QUuid cluster;
    if (OXTCore::COXTField *found = geo->findField(objectGuid)) {
        if (codeChanged)
            maps << TMapKVT80CodeTypeString{{OXTCore::KVT80CodeField, oldValue.toString()}};
        maps << TMapKVT80CodeTypeString{{OXTCore::KVT80CodeField, found->code()}};
    } else if (OXTCore::COXTCluster *foundCluster = geo->findClusterAndField(objectGuid, field)) {
        if (codeChanged)
            maps << CTrendSourceSelection::makeClusterCodeCombinations(geo, oldValue.toString(), field);
        maps << CTrendSourceSelection::makeClusterCodeCombinations(geo, foundCluster->code(), field);
    } else if (OXTCore::COXTWell *well = geo->findWellAndParents(objectGuid, field, cluster)) {
        if (codeChanged)
            maps << CTrendSourceSelection::makeWellCodeCombinations(geo, oldValue.toString(), field, cluster);
        maps << CTrendSourceSelection::makeWellCodeCombinations(geo, well->code(), field, cluster);
    } else {
        return false;
    }
    return true;
}

// A kind other than field, cluster or well has no absence codes here and yields maps of the old
// codes alone. Without a holder the result is empty, even when oldCodes is not.
TCodeMaps absenceCodeMaps(OXTCore::COXTGeoObjectsHolder *geo, OXTCore::EKVT80CodeType kind,
                          const QStringList &oldCodes)
{
    if (!geo)
        return {};
    QStringList codes = kind == OXTCore::KVT80CodeField     ? geo->codesIndicatingAbsenceOfField()
                        : kind == OXTCore::KVT80CodeCluster ? geo->codesIndicatingAbsenceOfCluster()
                        : kind == OXTCore::KVT80CodeWell    ? geo->codesIndicatingAbsenceOfWell()
                                                            : QStringList();
    for (const QString &old : oldCodes) {
        // This comparison is exact, while the row tests trim: "7" and "7 " both stay and give two
        // maps that match the same rows, which does no harm.
        if (!codes.contains(old))
            codes << old;
    }
    TCodeMaps maps;
    for (const QString &code : qAsConst(codes))
        maps << TMapKVT80CodeTypeString{{kind, code}};
    return maps;
}

// Only the kinds named in the map are compared, so a map with just a field code matches rows of
// every cluster and well in that field. An empty map matches every row.
bool matchesCodeMap(const TMapKVT80CodeTypeString &codes, const TMapKVT80CodeTypeString &map)
{
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (!codes.contains(it.key()) || codes.value(it.key()).trimmed() != it.value().trimmed())
            return false;
    }
    return true;
}

// One matching map is enough, and an empty list matches nothing.
bool matchesAnyCodeMap(const TMapKVT80CodeTypeString &codes, const TCodeMaps &maps)
{
    return std::any_of(maps.cbegin(), maps.cend(),
                       [&](const TMapKVT80CodeTypeString &map) { return matchesCodeMap(codes, map); });
}

bool listedTrimmed(const QString &code, const QStringList &codes)
{
    return std::any_of(codes.cbegin(), codes.cend(), [&](const QString &c) { return c.trimmed() == code.trimmed(); });
}

// The search starts at the device's own subdivision: it is either subdivisionGuid itself or must
// find that guid through its own findSubdivision. A missing system, holder, device or subdivision
// passes down the chain as null and ends in false.
bool deviceInReach(OXTCore::COXTSystem *system, const QUuid &deviceGuid, const QUuid &subdivisionGuid)
{
    OXTCore::COXTStuffHolder *stuff = system ? system->stuffHolder() : nullptr;
    OXTCore::COXTDevice *device = stuff ? system->device(deviceGuid) : nullptr;
    OXTCore::COXTSubdivision *own = device ? stuff->findSubdivision(device->subDivisionGuid()) : nullptr;
    return own && (own->objectGuid() == subdivisionGuid || own->findSubdivision(subdivisionGuid));
}

} // namespace OXTGui
