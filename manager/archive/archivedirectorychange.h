#pragma once

// What the archive views' codes trees read from a changed directory object:
// the codes whose rows must be filed again, and the tests that pick those
// rows. The archive window and the archive tab both use them.

#include <QList>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include "model/corefunctions.h"

namespace OXTCore {
class COXTGeoObjectsHolder;
class COXTSystem;
} // namespace OXTCore

namespace OXTGui {

using TCodeMaps = QList<OXTCore::TMapKVT80CodeTypeString>;

// A brigade's (isBrigade) or a work's change of Code (28) or Name (24): the
// old code when the Code changed, then the current one; subdivisionGuid is
// the subdivision that holds it (the additional info). False when the
// property is another, or the subdivision or the object is not in the mirror.
bool stuffCodesOfChange(OXTCore::COXTSystem *system, bool isBrigade, const QUuid &objectGuid, uint offset,
                        const QVariant &additionalInfo, const QVariant &oldValue, QStringList &codes,
                        QUuid &subdivisionGuid);

// A field's, cluster's or well's change of Code or Name: the code maps of the
// old code when the Code changed, then those of the current one. False when
// the property is another or the object is not in the mirror.
bool geoCodeMapsOfChange(OXTCore::COXTSystem *system, const QUuid &objectGuid, uint offset, const QVariant &oldValue,
                         TCodeMaps &maps);

// The holder's codes indicating absence of the kind, then the old ones it
// no longer holds, one map {kind: code} each.
TCodeMaps absenceCodeMaps(OXTCore::COXTGeoObjectsHolder *geo, OXTCore::EKVT80CodeType kind,
                          const QStringList &oldCodes);

// Every code of the map is in codes, with the same text once both are trimmed.
bool matchesCodeMap(const OXTCore::TMapKVT80CodeTypeString &codes, const OXTCore::TMapKVT80CodeTypeString &map);
bool matchesAnyCodeMap(const OXTCore::TMapKVT80CodeTypeString &codes, const TCodeMaps &maps);
// The code, trimmed, is one of the codes, trimmed.
bool listedTrimmed(const QString &code, const QStringList &codes);

// The device is in the mirror and lies in the subdivision or below it.
bool deviceInReach(OXTCore::COXTSystem *system, const QUuid &deviceGuid, const QUuid &subdivisionGuid);

} // namespace OXTGui
