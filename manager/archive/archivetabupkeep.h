#pragma once

#include <QStringList>
#include <QUuid>
#include <QVariant>

#include "archive/archivedirectorychange.h"

namespace OXTCore {
class COXTSystem;
} // namespace OXTCore

namespace OXTGui {

class CArchiveTabCodesTree;

// What the upkeep asks of the tab that holds it: the codes tree whose rows
// it files again, and the subdivision choice filled afresh with the chosen
// subdivision kept.
class IArchiveTabUpkeepOwner
{
public:
    virtual CArchiveTabCodesTree &codesTree() const = 0;
    virtual void reselectSubdivision() = 0;

protected:
    ~IArchiveTabUpkeepOwner() = default;
};

// The archive tab's tree and display after the service's change notices:
// rows that depend on a changed directory object or device are filed again
// under their current names, with their expansion and selection.
class CArchiveTabUpkeep
{
public:
    explicit CArchiveTabUpkeep(IArchiveTabUpkeepOwner &owner)
        : m_owner(owner)
    {
    }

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

private:
    IArchiveTabUpkeepOwner &m_owner;
};

} // namespace OXTGui
