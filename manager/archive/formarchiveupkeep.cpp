// The codes tree following the directory of its service: entries whose
// grouping or names depend on a changed brigade, work, geo object,
// subdivision or device are taken out and put back under the current names,
// with their expanded state and selection; entries whose data or device was
// deleted on the service go, and so does the chart area that showed them.
// Nothing here sends a message to the service.
#include "formarchive.h"

#include <QComboBox>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <functional>

#include "archive/archivedirectorychange.h"
#include "archive/codesstore.h"
#include "archive/codestreeroles.h"
#include "archive/dbarchiveinfo.h"
#include "archive/formarchiveui.h"
#include "clientconnection.h"
#include "clientshareddata.h"
#include "connectionholder.h"
#include "mirrorlocker.h"
#include "model/device.h"
#include "model/geoobject.h"
#include "model/geoobjectsholder.h"
#include "model/stuff.h"
#include "model/system.h"
#include "trends/trendsourceselection.h"
#include "widgets/codessortfilterproxymodel.h"
#include "widgets/tablesizeselector.h"

namespace OXTGui {

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTClient::CMirrorLocker;
using OXTCore::COXTSystem;
using OXTCore::EKVT80CodeType;
using OXTCore::TMapKVT80CodeTypeString;
using TCodeFilters = TCodeMaps;

namespace {

bool isPlaceholderItem(const QStandardItem *item)
{
    const QVariant value = item ? item->data(kDateRole) : QVariant();
    return value.type() == QVariant::String && value.toString() == QLatin1String("dummy");
}

// What a refresh remembers of one entry between taking it out and putting it back.
struct SEntryRefresh
{
    SCodesTreeKey key;
    QUuid deviceGuid;
    TMapKVT80CodeTypeString codes;
    QDate date;
    bool groupExpanded = false;
    bool dateExpanded = false;
    int selectedLevel = 0;
};

// One entry of the walk as the criteria see it.
struct SWalkedEntry
{
    QStandardItem *group = nullptr;
    TMapKVT80CodeTypeString groupCodes;
    const SCodesStoreEntry *entry = nullptr;
    TMapKVT80CodeTypeString united;
    QDate date;
};

using TGroupCriterion = std::function<bool(QStandardItem *group, const TMapKVT80CodeTypeString &groupCodes)>;
using TEntryCriterion = std::function<bool(const SWalkedEntry &walked)>;

// The connection chosen in the window when it is that one.
bool isCurrentConnection(const CFormArchive &window, const QUuid &connectionGuid)
{
    return window.ui->comboBoxServerConnection->count() > 0 && window.intervalChoice->currentConnectionGuid() == connectionGuid;
}

// The walk over the groups, days and entries of the store shared by the
// refreshes and the removals; the collection ends before anything changes.
class CCodesTreeWalk
{
public:
    explicit CCodesTreeWalk(CFormArchive &window) : w(window) {}

    void collect(const TGroupCriterion &groupAccepts, const TEntryCriterion &entryAccepts,
                 const QDate &onlyDate = QDate())
    {
        const QModelIndex selected = selectedSourceIndex();
        for (int row = 0; row < w.codesModel->rowCount(); ++row) {
            QStandardItem *group = w.codesModel->item(row);
            const TMapKVT80CodeTypeString groupCodes = group->data(kCodesRole).value<TMapKVT80CodeTypeString>();
            const bool filled = group->rowCount() > 0 && !isPlaceholderItem(group->child(0));
            const SCodesTreeKey groupKey = w.codesTree.keyOfCodesTreeItem(group);
            const QMap<QDate, SCodesStoreDay *> *days = w.codesStore.value(groupKey.groupKey, nullptr);
            if (!days || (groupAccepts && !groupAccepts(group, groupCodes)))
                continue;
            for (auto day = days->constBegin(); day != days->constEnd(); ++day) {
                if (onlyDate.isValid() && day.key() != onlyDate)
                    continue;
                const SCodesTreeKey dayKey(groupKey.groupKey, day.key());
                QStandardItem *dateItem = filled ? w.codesTree.findCodesTreeItem(dayKey) : nullptr;
                QList<int> rows;
                for (auto it = day.value()->entries->constBegin(); it != day.value()->entries->constEnd(); ++it) {
                    SWalkedEntry walked;
                    walked.group = group;
                    walked.groupCodes = groupCodes;
                    walked.entry = it.value();
                    walked.date = day.key();
                    walked.united = groupCodes;
                    const TMapKVT80CodeTypeString own = it.value()->getCodes();
                    for (auto code = own.cbegin(); code != own.cend(); ++code)
                        walked.united.insert(code.key(), code.value());
                    if (!entryAccepts(walked))
                        continue;
                    const SCodesTreeKey entryKey = dayKey.entryKey(it.key());
                    QStandardItem *entryItem = dateItem ? w.codesTree.findCodesTreeItem(entryKey) : nullptr;
                    if (entryItem)
                        rows << entryItem->row();
                    SEntryRefresh refresh;
                    refresh.key = entryKey;
                    refresh.deviceGuid = it.value()->deviceGuid;
                    refresh.codes = walked.united;
                    refresh.date = day.key();
                    captureItemViewState(group, dateItem, entryItem, selected, refresh);
                    entries << refresh;
                }
                if (!rows.isEmpty()) {
                    std::sort(rows.begin(), rows.end());
                    rowsByDateItem.insert(dateItem->index(), rows);
                }
            }
        }
    }

    // Takes the collected entries out of the tree and the store.
    void remove()
    {
        QList<SCodesTreeKey> keys;
        for (const SEntryRefresh &entry : qAsConst(entries))
            keys << entry.key;
        if (!rowsByDateItem.isEmpty())
            w.codesTree.removeCodesTreeRows(rowsByDateItem);
        if (!keys.isEmpty())
            w.codesTree.dropCodesEntries(keys);
    }

    // Puts them back under the current names, as they were shown.
    void addAgain(COXTSystem *system)
    {
        for (const SEntryRefresh &entry : qAsConst(entries)) {
            w.codesTree.addCodesEntry(system, entry.deviceGuid, entry.codes, entry.date, entry.groupExpanded, entry.dateExpanded,
                            entry.selectedLevel);
            // A group made anew holds its placeholder until it opens, so the
            // expansion and selection of its rows take a second pass.
            if (entry.groupExpanded || entry.dateExpanded || entry.selectedLevel != 0)
                w.codesTree.addCodesEntry(system, entry.deviceGuid, entry.codes, entry.date, entry.groupExpanded,
                                entry.dateExpanded, entry.selectedLevel);
        }
    }

    QList<SEntryRefresh> entries;

private:
    QModelIndex selectedSourceIndex() const
    {
        const QModelIndexList selected = w.codesSelectionModel->selectedIndexes();
        return selected.isEmpty() ? QModelIndex() : w.codesProxyModel->mapToSource(selected.first());
    }

    void captureItemViewState(QStandardItem *group, QStandardItem *dateItem, QStandardItem *entryItem,
                              const QModelIndex &selected, SEntryRefresh &state) const
    {
        if (!group || !dateItem || !entryItem)
            return;
        QTreeView *tree = w.ui->treeViewInfo;
        state.groupExpanded = tree->isExpanded(w.codesProxyModel->mapFromSource(group->index()));
        state.dateExpanded = tree->isExpanded(w.codesProxyModel->mapFromSource(dateItem->index()));
        if (selected == group->index())
            state.selectedLevel = 1;
        else if (selected == dateItem->index())
            state.selectedLevel = 2;
        else if (selected == entryItem->index())
            state.selectedLevel = 3;
    }

    CFormArchive &w;
    QMap<QModelIndex, QList<int>> rowsByDateItem;
};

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

// The four refresh routines over one window and its mirror.
class CCodesTreeRefresh
{
public:
    CCodesTreeRefresh(CFormArchive &window, COXTSystem *system) : w(window), m_system(system) {}

    void refreshEntriesOfDevice(const QUuid &deviceGuid)
    {
        run(nullptr, [&](const SWalkedEntry &e) { return e.entry->deviceGuid == deviceGuid; });
    }

    void refreshEntriesByGeoCodes(const TCodeFilters &filters)
    {
        run(nullptr, [&](const SWalkedEntry &e) { return matchesAnyCodeMap(e.united, filters); });
    }

    void refreshEntriesByBrigadeWorkCodes(int codeType, const QStringList &codes, const QUuid &subdivisionGuid)
    {
        OXTCore::COXTStuffHolder *stuff = m_system ? m_system->stuffHolder() : nullptr;
        if (w.ui->comboBoxTypeOfInformation->count() == 0 || !stuff)
            return;
        const bool grouped = codeTypeOfGrouping(w.codesTree.currentTypeOfInformation()) == codeType;
        const EKVT80CodeType type = EKVT80CodeType(codeType);
        auto groupAccepts = [&](QStandardItem *, const TMapKVT80CodeTypeString &groupCodes) {
            return !grouped || listedTrimmed(groupCodes.value(type), codes);
        };
        run(groupAccepts, [&](const SWalkedEntry &e) {
            if (!deviceInReach(m_system, e.entry->deviceGuid, subdivisionGuid))
                return false;
            if (grouped)
                return true;
            const TMapKVT80CodeTypeString entryCodes = e.entry->getCodes();
            return entryCodes.contains(type) && listedTrimmed(entryCodes.value(type), codes);
        });
    }

    void refreshEntriesOfSubdivision(const QUuid &subdivisionGuid)
    {
        if (w.ui->comboBoxTypeOfInformation->count() == 0)
            return;
        const int type = w.codesTree.currentTypeOfInformation();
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

private:
    void run(const TGroupCriterion &groupAccepts, const TEntryCriterion &entryAccepts)
    {
        if (!m_system)
            return;
        w.selectionUpdating = true;
        CCodesTreeWalk walk(w);
        walk.collect(groupAccepts, entryAccepts);
        walk.remove();
        walk.addAgain(m_system);
        w.selectionUpdating = false;
        for (const SEntryRefresh &entry : qAsConst(walk.entries))
            w.archiveDisplay->rebuildAfterDirectoryChange(entry.deviceGuid, {entry.date});
    }

    CFormArchive &w;
    COXTSystem *m_system;
};

// The current connection's mirror under its read lock, for as long as the
// handling runs; no system when the connection is not the chosen one, not
// connected, or has no directory.
class CConnectedMirror
{
public:
    CConnectedMirror(const CFormArchive &window, const QUuid &connectionGuid)
    {
        if (!isCurrentConnection(window, connectionGuid))
            return;
        CClientConnection *connection = CClientConnectionHolder::instance()->getConnection(connectionGuid);
        if (!connection || connection->state() != CClientConnection::Connected)
            return;
        m_locker.reset(new CMirrorLocker(connection->interactionGuid(), CMirrorLocker::EMode::Read));
        if (m_locker->storage())
            m_system = m_locker->storage()->system();
    }
    COXTSystem *system() const { return m_system; }

private:
    QScopedPointer<CMirrorLocker> m_locker;
    COXTSystem *m_system = nullptr;
};

OXTCore::COXTSubdivision *findInStuff(COXTSystem *system, const QUuid &guid)
{
    return system->stuffHolder() ? system->stuffHolder()->findSubdivision(guid) : nullptr;
}

} // namespace

// --- directory changes ---------------------------------------------------------

void CFormArchive::slotConnectionChangedOXTObject(const QUuid &connectionGuid, const QUuid &oxtObjectGuid,
                                                  uint baseClassId, uint offset, const QVariant &additionalInfo,
                                                  const QVariant &oldValue)
{
    CConnectedMirror mirror(*this, connectionGuid);
    COXTSystem *system = mirror.system();
    if (!system)
        return;
    CCodesTreeRefresh refresh(*this, system);
    QStringList codes;
    QUuid subdivisionGuid;
    TCodeFilters filters;
    const bool brigade = baseClassId == OXTCore::COXTBrigade::ClassID;
    if (brigade || baseClassId == OXTCore::COXTWork::ClassID) {
        if (stuffCodesOfChange(system, brigade, oxtObjectGuid, offset, additionalInfo, oldValue, codes,
                               subdivisionGuid))
            refresh.refreshEntriesByBrigadeWorkCodes(brigade ? 0 : 1, codes, subdivisionGuid);
    } else if (baseClassId == OXTCore::COXTGeoObject::ClassID) {
        if (geoCodeMapsOfChange(system, oxtObjectGuid, offset, oldValue, filters))
            refresh.refreshEntriesByGeoCodes(filters);
    } else if (baseClassId == OXTCore::COXTSubdivision::ClassID && offset == OXTCore::COXTSubdivision::NamePropertyId) {
        intervalChoice->refreshSubdivisionCombo();
        refresh.refreshEntriesOfSubdivision(oxtObjectGuid);
    } else if (baseClassId == OXTCore::COXTDevice::ClassID && offset == OXTCore::COXTDevice::SubDivisionGuidPropertyId) {
        refresh.refreshEntriesOfDevice(oxtObjectGuid);
    }
}

void CFormArchive::slotConnectionAddedBrigade(const QUuid &connectionGuid, const QUuid &brigadeGuid,
                                              const QUuid &subdivisionGuid)
{
    CConnectedMirror mirror(*this, connectionGuid);
    OXTCore::COXTSubdivision *subdivision = mirror.system() ? findInStuff(mirror.system(), subdivisionGuid) : nullptr;
    OXTCore::COXTBrigade *brigade = subdivision ? subdivision->brigades().value(brigadeGuid, nullptr) : nullptr;
    if (brigade)
        CCodesTreeRefresh(*this, mirror.system()).refreshEntriesByBrigadeWorkCodes(0, {brigade->code()}, subdivisionGuid);
}

void CFormArchive::slotConnectionRemovedBrigade(const QUuid &connectionGuid, const QUuid &, const QUuid &subdivisionGuid,
                                                const QString &brigadeCode)
{
    CConnectedMirror mirror(*this, connectionGuid);
    if (mirror.system())
        CCodesTreeRefresh(*this, mirror.system()).refreshEntriesByBrigadeWorkCodes(0, {brigadeCode}, subdivisionGuid);
}

void CFormArchive::slotConnectionAddedWork(const QUuid &connectionGuid, const QUuid &workGuid,
                                           const QUuid &subdivisionGuid)
{
    CConnectedMirror mirror(*this, connectionGuid);
    OXTCore::COXTSubdivision *subdivision = mirror.system() ? findInStuff(mirror.system(), subdivisionGuid) : nullptr;
    OXTCore::COXTWork *work = subdivision ? subdivision->works().value(workGuid, nullptr) : nullptr;
    if (work)
        CCodesTreeRefresh(*this, mirror.system()).refreshEntriesByBrigadeWorkCodes(1, {work->code()}, subdivisionGuid);
}

void CFormArchive::slotConnectionRemovedWork(const QUuid &connectionGuid, const QUuid &, const QUuid &subdivisionGuid,
                                             const QString &workCode)
{
    CConnectedMirror mirror(*this, connectionGuid);
    if (mirror.system())
        CCodesTreeRefresh(*this, mirror.system()).refreshEntriesByBrigadeWorkCodes(1, {workCode}, subdivisionGuid);
}

void CFormArchive::slotConnectionAddedField(const QUuid &connectionGuid, const QUuid &fieldGuid)
{
    CConnectedMirror mirror(*this, connectionGuid);
    OXTCore::COXTGeoObjectsHolder *geo = mirror.system() ? mirror.system()->geoObjectsHolder() : nullptr;
    OXTCore::COXTField *field = geo ? geo->findField(fieldGuid) : nullptr;
    if (field)
        CCodesTreeRefresh(*this, mirror.system())
            .refreshEntriesByGeoCodes({TMapKVT80CodeTypeString{{OXTCore::KVT80CodeField, field->code()}}});
}

void CFormArchive::slotConnectionRemovedField(const QUuid &connectionGuid, const QUuid &, const QString &fieldCode)
{
    CConnectedMirror mirror(*this, connectionGuid);
    if (mirror.system())
        CCodesTreeRefresh(*this, mirror.system())
            .refreshEntriesByGeoCodes({TMapKVT80CodeTypeString{{OXTCore::KVT80CodeField, fieldCode}}});
}

void CFormArchive::slotConnectionAddedCluster(const QUuid &connectionGuid, const QUuid &clusterGuid,
                                              const QUuid &fieldGuid)
{
    CConnectedMirror mirror(*this, connectionGuid);
    OXTCore::COXTGeoObjectsHolder *geo = mirror.system() ? mirror.system()->geoObjectsHolder() : nullptr;
    OXTCore::COXTCluster *cluster = geo ? geo->findCluster(clusterGuid) : nullptr;
    if (cluster)
        CCodesTreeRefresh(*this, mirror.system())
            .refreshEntriesByGeoCodes(CTrendSourceSelection::makeClusterCodeCombinations(geo, cluster->code(), fieldGuid));
}

void CFormArchive::slotConnectionRemovedCluster(const QUuid &connectionGuid, const QUuid &, const QString &clusterCode,
                                                const QUuid &fieldGuid)
{
    CConnectedMirror mirror(*this, connectionGuid);
    if (mirror.system())
        CCodesTreeRefresh(*this, mirror.system())
            .refreshEntriesByGeoCodes(CTrendSourceSelection::makeClusterCodeCombinations(
                mirror.system()->geoObjectsHolder(), clusterCode, fieldGuid));
}

void CFormArchive::slotConnectionAddedWell(const QUuid &connectionGuid, const QUuid &wellGuid, const QUuid &)
{
    CConnectedMirror mirror(*this, connectionGuid);
    OXTCore::COXTGeoObjectsHolder *geo = mirror.system() ? mirror.system()->geoObjectsHolder() : nullptr;
    QUuid field;
    QUuid cluster;
    OXTCore::COXTWell *well = geo ? geo->findWellAndParents(wellGuid, field, cluster) : nullptr;
    if (well)
        CCodesTreeRefresh(*this, mirror.system())
            .refreshEntriesByGeoCodes(
                CTrendSourceSelection::makeWellCodeCombinations(geo, well->code(), field, cluster));
}

void CFormArchive::slotConnectionRemovedWell(const QUuid &connectionGuid, const QUuid &, const QString &wellCode,
                                             const QUuid &fieldGuid, const QUuid &clusterGuid)
{
    CConnectedMirror mirror(*this, connectionGuid);
    if (mirror.system())
        CCodesTreeRefresh(*this, mirror.system())
            .refreshEntriesByGeoCodes(CTrendSourceSelection::makeWellCodeCombinations(
                mirror.system()->geoObjectsHolder(), wellCode, fieldGuid, clusterGuid));
}

void CFormArchive::slotConnectionSettedCodesIndicatingAbsenceOfGeoObject(const QUuid &connectionGuid,
                                                                         OXTCore::EKVT80CodeType codeType,
                                                                         const QStringList &oldCodesIndicatingAbsence)
{
    CConnectedMirror mirror(*this, connectionGuid);
    OXTCore::COXTGeoObjectsHolder *geo = mirror.system() ? mirror.system()->geoObjectsHolder() : nullptr;
    if (!geo)
        return;
    const TCodeFilters filters = absenceCodeMaps(geo, codeType, oldCodesIndicatingAbsence);
    CCodesTreeRefresh(*this, mirror.system()).refreshEntriesByGeoCodes(filters);
}

void CFormArchive::slotConnectionAddedSubdivision(const QUuid &connectionGuid, const QUuid &, const QUuid &)
{
    if (isCurrentConnection(*this, connectionGuid))
        intervalChoice->refreshSubdivisionCombo();
}

void CFormArchive::slotConnectionRemovedSubdivision(const QUuid &connectionGuid, const QUuid &subdivisionGuid)
{
    if (!isCurrentConnection(*this, connectionGuid))
        return;
    intervalChoice->refreshSubdivisionCombo();
    CConnectedMirror mirror(*this, connectionGuid);
    if (mirror.system())
        CCodesTreeRefresh(*this, mirror.system()).refreshEntriesOfSubdivision(subdivisionGuid);
}

// --- deletions on the service ----------------------------------------------------

void CFormArchive::slotConnectionDeletedDevice(const QUuid &connectionGuid, const QUuid &deviceGuid)
{
    if (!isCurrentConnection(*this, connectionGuid) || !codesInfos.contains(deviceGuid))
        return;
    delete codesInfos.take(deviceGuid);
    CCodesTreeWalk walk(*this);
    walk.collect(nullptr, [&](const SWalkedEntry &e) { return e.entry->deviceGuid == deviceGuid; });
    walk.remove();
}

void CFormArchive::slotConnectionDeletedData(const QUuid &connectionGuid, const QUuid &deviceGuid, const QDate &date)
{
    if (!isCurrentConnection(*this, connectionGuid))
        return;
    // Only a day of the device on show empties the chart area.
    if (channelsRequest.deviceGuid == deviceGuid && channelsRequest.dates.contains(date))
        archiveDisplay->clearArchiveDisplay();
    CCodesTreeWalk walk(*this);
    walk.collect(
        nullptr, [&](const SWalkedEntry &e) { return e.entry->deviceGuid == deviceGuid; }, date);
    walk.remove();
}

void CFormArchive::slotConnectionDeletedBrigadeFromTree(const QUuid &connectionGuid, const QString &brigadeName)
{
    if (!isCurrentConnection(*this, connectionGuid))
        return;
    if (channelsRequest.codes.value(OXTCore::KVT80CodeBrigade) == brigadeName)
        archiveDisplay->clearArchiveDisplay();
    CCodesTreeWalk walk(*this);
    walk.collect(
        [&](QStandardItem *, const TMapKVT80CodeTypeString &groupCodes) {
            return groupCodes.value(OXTCore::KVT80CodeBrigade) == brigadeName;
        },
        [](const SWalkedEntry &) { return true; });
    walk.remove();
}

} // namespace OXTGui
