#pragma once

#include <QList>
#include <QStringList>
#include <QUuid>

#include "archive/codestreewalk.h"
#include "model/corefunctions.h"

class QComboBox;

namespace OXTCore {
class COXTSystem;
} // namespace OXTCore

namespace OXTGui {

class CArchiveWindowDisplay;

// What a refresh works on besides the walk's parts: the type of information
// combo (an empty one means nothing to refresh yet) and the display that
// draws the refreshed days again; the tree's selection is held meanwhile.
struct SCodesTreeRefreshParts
{
    SCodesTreeWalkParts walk;
    const QComboBox *typeOfInformationCombo;
    CArchiveWindowDisplay &display;
};

// The four refresh routines of the codes tree over one mirror: the entries
// a changed device, geo object, brigade or work, or subdivision concerns are
// taken out and put back under the current names, and their days drawn again.
class CCodesTreeRefresh
{
public:
    CCodesTreeRefresh(const SCodesTreeRefreshParts &parts, OXTCore::COXTSystem *system)
        : m_parts(parts)
        , m_system(system)
    {
    }

    void refreshEntriesOfDevice(const QUuid &deviceGuid);
    void refreshEntriesByGeoCodes(const QList<OXTCore::TMapKVT80CodeTypeString> &filters);
    void refreshEntriesByBrigadeWorkCodes(int codeType, const QStringList &codes, const QUuid &subdivisionGuid);
    void refreshEntriesOfSubdivision(const QUuid &subdivisionGuid);

private:
    void run(const TGroupCriterion &groupAccepts, const TEntryCriterion &entryAccepts);

    SCodesTreeRefreshParts m_parts;
    OXTCore::COXTSystem *m_system;
};

} // namespace OXTGui
