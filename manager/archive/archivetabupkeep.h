#pragma once

#include <QStringList>
#include <QUuid>
#include <QVariant>

#include "archive/archivedirectorychange.h"

namespace OXTCore {
class COXTSystem;
} // namespace OXTCore

namespace OXTGui {

class CArchiveTabWidget;

// The archive tab's tree and display after the service's change notices:
// rows that depend on a changed directory object or device are filed again
// under their current names, with their expansion and selection.
class CArchiveTabUpkeep
{
public:
    explicit CArchiveTabUpkeep(CArchiveTabWidget &owner)
        : w(owner)
    {
    }

    // The tree and the display after the service's change notifications:
    // rows that depend on a changed directory object or device are filed
    // again under their current names, with their expansion and selection.
    void connectServerNotifications();
    void updateBrigadeCodes(OXTCore::COXTSystem *system, const QUuid &objectGuid, uint offset,
                            const QVariant &additionalInfo, const QVariant &oldValue);
    void updateWorkCodes(OXTCore::COXTSystem *system, const QUuid &objectGuid, uint offset,
                         const QVariant &additionalInfo, const QVariant &oldValue);
    void updateGeoObjectCodes(OXTCore::COXTSystem *system, const QUuid &objectGuid, uint offset,
                              const QVariant &additionalInfo, const QVariant &oldValue);
    void updateSubdivisionName(OXTCore::COXTSystem *system, const QUuid &objectGuid, uint offset);
    void updateDeviceSubdivision(OXTCore::COXTSystem *system, const QUuid &deviceGuid);
    void updateRowsByCodeMaps(OXTCore::COXTSystem *system, const TCodeMaps &maps);
    void updateRowsByStuffCodes(OXTCore::COXTSystem *system, int codeType, const QStringList &codes,
                                const QUuid &subdivisionGuid);
    void updateRowsOfSubdivision(OXTCore::COXTSystem *system, const QUuid &subdivisionGuid);
    void reselectSubdivision();

private:
    CArchiveTabWidget &w;
};

} // namespace OXTGui
