/*
 * Brings the codes tree up to date after a change in the directory. The public routines differ
 * only in the criteria they choose for groups and entries; run() does the work for all of them. It
 * collects the matching entries, removes them, adds them again from the mirror's system and then
 * has the display rebuild their days. Without a system nothing is touched.
 */
#include "codestreerefresh.h"

#include <QComboBox>

#include "archive/archivedirectorychange.h"
#include "archive/archivewindowcodestree.h"
#include "archive/archivewindowdisplay.h"
#include "archive/codesstore.h"
#include "archive/codestreeroles.h"
#include "model/stuff.h"
#include "model/system.h"

namespace OXTGui {

using OXTCore::COXTSystem;
using OXTCore::EKVT80CodeType;
using OXTCore::TMapKVT80CodeTypeString;
using TCodeFilters = TCodeMaps;

namespace {

// The grouping's code type of a type of information; 6 is none.
int codeTypeOfGrouping(int typeOfInformation)
{
    switch (typeOfInformation) {
    case 0:
    case 1: return OXTCore::KVT80CodeBrigade;
    case 2: return OXTCore::KVT80CodeWork;
    case 3: return OXTCore::KVT80CodeField;
    case 4: return OXTCore::KVT80CodeCluster;
    case 5: return OXTCore::KVT80CodeWell;
    default: return 6;
    }
}

} // namespace

void CCodesTreeRefresh::refreshEntriesOfDevice(const QUuid &deviceGuid)
{
    run(nullptr, [&](const SWalkedEntry &e) { return e.entry->deviceGuid == deviceGuid; });
}

void CCodesTreeRefresh::refreshEntriesByGeoCodes(const TCodeFilters &filters)
{
    // The united codes hold the group's codes as well as the entry's own, so a filter can also
    // match a code that only the group carries.
    run(nullptr, [&](const SWalkedEntry &e) { return matchesAnyCodeMap(e.united, filters); });
}

// Where the code is looked for depends on the grouping. If a brigade code changes while the tree
// is grouped by brigade, the group's code decides and other groups are skipped whole; if it is
// grouped by field, every group passes and each entry's own brigade code is compared.
void CCodesTreeRefresh::refreshEntriesByBrigadeWorkCodes(int codeType, const QStringList &codes, const QUuid &subdivisionGuid)
{
    OXTCore::COXTStuffHolder *stuff = m_system ? m_system->stuffHolder() : nullptr;
    if (m_parts.typeOfInformationCombo->count() == 0 || !stuff)
        return;
    const bool grouped = codeTypeOfGrouping(m_parts.walk.tree.currentTypeOfInformation()) == codeType;
    const EKVT80CodeType type = EKVT80CodeType(codeType);
    auto groupAccepts = [&](QStandardItem *, const TMapKVT80CodeTypeString &groupCodes) {
        return !grouped || listedTrimmed(groupCodes.value(type), codes);
    };
    run(groupAccepts, [&](const SWalkedEntry &e) {
        // The same code can stand for something else in another subdivision, so a device out of
        // reach is ruled out before codes are compared.
        if (!deviceInReach(m_system, e.entry->deviceGuid, subdivisionGuid))
            return false;
        // The group has already been matched by its code, so its entries need no test of their
        // own.
        if (grouped)
            return true;
        const TMapKVT80CodeTypeString entryCodes = e.entry->getCodes();
        return entryCodes.contains(type) && listedTrimmed(entryCodes.value(type), codes);
    });
}

// Up to type 2 the group item carries the subdivision, so whole groups are chosen; for types 3 to
// 5 the entries carry it. Any other type refreshes every entry.
void CCodesTreeRefresh::refreshEntriesOfSubdivision(const QUuid &subdivisionGuid)
{
    if (m_parts.typeOfInformationCombo->count() == 0)
        return;
    const int type = m_parts.walk.tree.currentTypeOfInformation();
    if (type <= 2) {
        run([&](QStandardItem *group, const TMapKVT80CodeTypeString &) {
            return group->data(kSubdivisionRole).toUuid() == subdivisionGuid;
        },
            [](const SWalkedEntry &) { return true; });
    } else if (type <= 5) {
        run(nullptr, [&](const SWalkedEntry &e) { return e.entry->subdivisionGuid == subdivisionGuid; });
    } else {
        run(nullptr, [](const SWalkedEntry &) { return true; });
    }
}

// The order matters: collect() needs the entries still in place, and addAgain() works from what it
// noted down. The selection is held throughout, so that taking rows out and putting them back does
// not act as a choice by the user.
void CCodesTreeRefresh::run(const TGroupCriterion &groupAccepts, const TEntryCriterion &entryAccepts)
{
    if (!m_system)
        return;
    m_parts.walk.tree.holdSelection(true);
    CCodesTreeWalk walk(m_parts.walk);
    walk.collect(groupAccepts, entryAccepts);
    walk.remove();
    walk.addAgain(m_system);
    m_parts.walk.tree.holdSelection(false);
    // The days are drawn only after the whole tree is back and the selection is released, one call
    // for each entry.
    for (const SEntryRefresh &entry : qAsConst(walk.entries))
        m_parts.display.rebuildAfterDirectoryChange(entry.deviceGuid, {entry.date});
}

} // namespace OXTGui
