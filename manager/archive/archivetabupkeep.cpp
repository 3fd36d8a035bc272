// The tree and the display after the service's change notices, and the
// filing of codes tree rows again after a directory change: the rows that
// depend on the changed object are taken out and added back through the
// tree's own add operation, which looks the names up afresh and picks the
// top row by the type of information. Open rows and the selection survive
// the move, and no channels request leaves meanwhile.
#include "archivetabupkeep.h"

#include <QComboBox>
#include <QStandardItemModel>

#include <algorithm>

#include "archive/archivetabcodestree.h"
#include "archive/archivetabwidgetui.h"
#include "archive/codestreeroles.h"
#include "model/stuff.h"
#include "model/system.h"
#include "widgets/codessortfilterproxymodel.h"
#include "widgets/treecombobox.h"

namespace OXTGui {

using OXTCore::COXTSystem;
using OXTCore::TMapKVT80CodeTypeString;

namespace {

// A row that stores no codes gives an empty map, because an unset role converts to a
// default-constructed value.
TMapKVT80CodeTypeString codesOf(const QStandardItem *item)
{
    return item->data(kCodesRole).value<TMapKVT80CodeTypeString>();
}

// One picked device row, as it is added back.
struct SRefiledRow
{
    // These fields are copies, not item pointers, because the rows they describe are already taken
    // out when the entry is added back.
    QUuid deviceGuid;
    QMap<int, QString> codes;
    QDate date;
    bool topExpanded = false;
    bool dayExpanded = false;
    // The number counts only while the flag is true; otherwise refileRows passes 0 in its place.
    QPair<int, bool> selection{0, false};
};

// A device row as the tests of the four operations see it.
struct SRowInView
{
    QStandardItem *top = nullptr;
    TMapKVT80CodeTypeString topCodes;
    QStandardItem *device = nullptr;
    TMapKVT80CodeTypeString united;
};

// The common frame: picks, takes out, adds back, with the selection slot
// kept quiet throughout.
template <class Picks>
void refileRows(CArchiveTabCodesTree &tree, COXTSystem *system, Picks picks)
{
    // The flag must be cleared again at the end, so a return added between the two calls would
    // have to clear it first.
    tree.setRefiling(true);
    // Read before the rows move, since a plain model index is not updated when rows are removed or
    // inserted.
    const QModelIndex selected = tree.selectedSourceIndex();
    // Keyed by day row, with the device row numbers beneath it. Both are positions that hold only
    // while the model is unchanged, so the scan runs to its end before anything is removed.
    QMap<QModelIndex, QList<int>> removals;
    QList<SRefiledRow> refiled;
    QStandardItemModel *model = tree.model();
    for (int row = 0; row < model->rowCount(); ++row) {
        SRowInView view;
        view.top = model->item(row);
        view.topCodes = codesOf(view.top);
        for (int dayRow = 0; dayRow < view.top->rowCount(); ++dayRow) {
            QStandardItem *day = view.top->child(dayRow);
            QList<int> rows;
            // A child cell without an item comes back null, hence the test of the day inside the
            // loop condition.
            for (int deviceRow = 0; day && deviceRow < day->rowCount(); ++deviceRow) {
                view.device = day->child(deviceRow);
                // Starts from the top row's codes and lays the device's own over them; insert
                // replaces, so the device wins on a shared type. A top row with brigade 12 and a
                // device with work 3 give both codes.
                view.united = view.topCodes;
                const TMapKVT80CodeTypeString own = codesOf(view.device);
                for (auto it = own.cbegin(); it != own.cend(); ++it)
                    view.united.insert(it.key(), it.value());
                if (!picks(view))
                    continue;
                rows << deviceRow;
                SRefiledRow entry;
                entry.deviceGuid = view.device->data(kDeviceRole).toUuid();
                // The same codes under int keys, the form in which the entry hands them to
                // addCodesInfoItem.
                for (auto it = view.united.cbegin(); it != view.united.cend(); ++it)
                    entry.codes.insert(it.key(), it.value());
                entry.date = day->data(kDateRole).toDate();
                // Fills the expansion and selection fields of the entry, which can only be read
                // while the row is still in place.
                tree.codesItemsViewState(view.top, day, view.device, selected, entry.topExpanded, entry.dayExpanded,
                                        entry.selection);
                refiled << entry;
            }
            if (!rows.isEmpty())
                removals.insert(day->index(), rows);
        }
    }
    if (!removals.isEmpty())
        tree.removeCodesTreeRows(removals);
    // Adds back in the order of the scan, and only after every picked row is out, so no stored
    // position is used once the tree grows again.
    for (const SRefiledRow &entry : qAsConst(refiled))
        tree.addCodesInfoItem(system, entry.deviceGuid, entry.codes, entry.date, entry.topExpanded, entry.dayExpanded,
                             entry.selection.second ? entry.selection.first : 0);
    tree.setRefiling(false);
}

} // namespace

void CArchiveTabUpkeep::updateDeviceSubdivision(COXTSystem *system, const QUuid &deviceGuid)
{
    if (!system)
        return;
    // Matches the device under any top row and day, so one device may have several rows filed
    // again.
    refileRows(m_owner.codesTree(), system,
               [&](const SRowInView &row) { return row.device->data(kDeviceRole).toUuid() == deviceGuid; });
}

void CArchiveTabUpkeep::updateRowsByCodeMaps(COXTSystem *system, const TCodeMaps &maps)
{
    if (!system)
        return;
    refileRows(m_owner.codesTree(), system, [&](const SRowInView &row) { return matchesAnyCodeMap(row.united, maps); });
}

void CArchiveTabUpkeep::updateRowsByStuffCodes(COXTSystem *system, int codeType, const QStringList &codes,
                                               const QUuid &subdivisionGuid)
{
    if (!system || !m_owner.codesTree().hasTypeOfInformation() || !system->stuffHolder())
        return;
    const auto kind = OXTCore::EKVT80CodeType(codeType);
    // When the tree is grouped by the changed type, the code sits on the top row; otherwise it is
    // looked for on the device row.
    const bool grouped = m_owner.codesTree().typeOfInformation() == codeType;
    refileRows(m_owner.codesTree(), system, [&](const SRowInView &row) {
        // Grouped by brigade with brigade 12 changed, this drops the devices under the other top
        // rows before the device itself is looked up.
        if (grouped && !listedTrimmed(row.topCodes.value(kind), codes))
            return false;
        if (!deviceInReach(system, row.device->data(kDeviceRole).toUuid(), subdivisionGuid))
            return false;
        if (grouped)
            return true;
        const TMapKVT80CodeTypeString own = codesOf(row.device);
        // Without the contains test, a device with no code of this type would be compared as an
        // empty string.
        return own.contains(kind) && listedTrimmed(own.value(kind), codes);
    });
}

void CArchiveTabUpkeep::updateRowsOfSubdivision(COXTSystem *system, const QUuid &subdivisionGuid)
{
    if (!system || !m_owner.codesTree().hasTypeOfInformation())
        return;
    // Relies on the numeric order of the code types: those up to and including work keep the
    // subdivision on the top row, later ones on the device row. In the first case a matching top
    // row brings along all its devices.
    const bool byStuff = m_owner.codesTree().typeOfInformation() <= OXTCore::KVT80CodeWork;
    refileRows(m_owner.codesTree(), system, [&](const SRowInView &row) {
        const QStandardItem *owner = byStuff ? row.top : row.device;
        return owner->data(kSubdivisionRole).toUuid() == subdivisionGuid;
    });
}

void CArchiveTabUpkeep::updateBrigadeCodes(COXTSystem *system, const QUuid &objectGuid, uint offset,
                                           const QVariant &additionalInfo, const QVariant &oldValue)
{
    QStringList codes;
    QUuid subdivisionGuid;
    // The flag is true for brigades and false for works. The codes and the subdivision are used
    // only when the call reports a change that matters to the tree.
    if (stuffCodesOfChange(system, true, objectGuid, offset, additionalInfo, oldValue, codes, subdivisionGuid))
        updateRowsByStuffCodes(system, OXTCore::KVT80CodeBrigade, codes, subdivisionGuid);
}

void CArchiveTabUpkeep::updateWorkCodes(COXTSystem *system, const QUuid &objectGuid, uint offset,
                                        const QVariant &additionalInfo, const QVariant &oldValue)
{
    QStringList codes;
    QUuid subdivisionGuid;
    if (stuffCodesOfChange(system, false, objectGuid, offset, additionalInfo, oldValue, codes, subdivisionGuid))
        updateRowsByStuffCodes(system, OXTCore::KVT80CodeWork, codes, subdivisionGuid);
}

void CArchiveTabUpkeep::updateGeoObjectCodes(COXTSystem *system, const QUuid &objectGuid, uint offset,
                                             const QVariant &, const QVariant &oldValue)
{
    TCodeMaps maps;
    if (geoCodeMapsOfChange(system, objectGuid, offset, oldValue, maps))
        updateRowsByCodeMaps(system, maps);
}

void CArchiveTabUpkeep::updateSubdivisionName(COXTSystem *system, const QUuid &objectGuid, uint offset)
{
    // Changes to other properties of a subdivision leave the tree alone.
    if (offset != OXTCore::COXTSubdivision::NamePropertyId)
        return;
    // Comes before the row update, which returns early without a system, so the subdivision choice
    // is refreshed in that case too.
    m_owner.reselectSubdivision();
    updateRowsOfSubdivision(system, objectGuid);
}

} // namespace OXTGui
