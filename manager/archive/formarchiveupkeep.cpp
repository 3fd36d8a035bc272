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
#include "archive/chosenconnectionmirror.h"
#include "archive/codestreerefresh.h"
#include "archive/codestreewalk.h"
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

// Returns null when the system has no stuff holder. The system itself is not checked, so callers
// must test it first.
OXTCore::COXTSubdivision *findInStuff(COXTSystem *system, const QUuid &guid)
{
    return system->stuffHolder() ? system->stuffHolder()->findSubdivision(guid) : nullptr;
}

} // namespace

// The connection chosen in the window when it is that one.
bool CFormArchive::isCurrentConnection(const QUuid &connectionGuid) const
{
    // An empty combo box means no connection is chosen; the count is tested first, so
    // intervalChoice is not asked in that case.
    return ui->comboBoxServerConnection->count() > 0 && intervalChoice->currentConnectionGuid() == connectionGuid;
}

// Collects the window's members that a walk over the tree works with. The values are given by
// position, so their order must match the fields of SCodesTreeWalkParts.
SCodesTreeWalkParts CFormArchive::codesTreeWalkParts()
{
    return {codesTree, codesTree.store(), codesModel, codesProxyModel, codesSelectionModel, ui->treeViewInfo};
}

SCodesTreeRefreshParts CFormArchive::codesTreeRefreshParts()
{
    // archiveDisplay is dereferenced here, so it has to exist before any directory slot starts a
    // refresh.
    return {codesTreeWalkParts(), ui->comboBoxTypeOfInformation, *archiveDisplay};
}

// --- directory changes ---------------------------------------------------------

void CFormArchive::slotConnectionChangedOXTObject(const QUuid &connectionGuid, const QUuid &oxtObjectGuid,
                                                  uint baseClassId, uint offset, const QVariant &additionalInfo,
                                                  const QVariant &oldValue)
{
    // The slot has no guard of its own for the connection: the answer is passed to the mirror, and
    // the null test on system() decides whether to go on. The mirror is declared before refresh,
    // so it outlives the object that works with its system.
    CChosenConnectionMirror mirror(connectionGuid, isCurrentConnection(connectionGuid));
    COXTSystem *system = mirror.system();
    if (!system)
        return;
    CCodesTreeRefresh refresh(codesTreeRefreshParts(), system);
    // These three are filled in by the helpers below, which return false when the change calls for
    // no refresh. They must not be read before that.
    QStringList codes;
    QUuid subdivisionGuid;
    TCodeFilters filters;
    // Brigades and works share one path. The flag selects the lookup and then the number passed to
    // the refresh: 0 for a brigade, 1 for a work.
    const bool brigade = baseClassId == OXTCore::COXTBrigade::ClassID;
    if (brigade || baseClassId == OXTCore::COXTWork::ClassID) {
        if (stuffCodesOfChange(system, brigade, oxtObjectGuid, offset, additionalInfo, oldValue, codes,
                               subdivisionGuid))
            refresh.refreshEntriesByBrigadeWorkCodes(brigade ? 0 : 1, codes, subdivisionGuid);
    } else if (baseClassId == OXTCore::COXTGeoObject::ClassID) {
        if (geoCodeMapsOfChange(system, oxtObjectGuid, offset, oldValue, filters))
            refresh.refreshEntriesByGeoCodes(filters);
    } else if (baseClassId == OXTCore::COXTSubdivision::ClassID && offset == OXTCore::COXTSubdivision::NamePropertyId) {
        // Only a change of name counts here; other properties of a subdivision leave the combo box
        // and the tree alone. The same kind of filter below lets a device through only when it
        // moves to another subdivision.
        intervalChoice->refreshSubdivisionCombo();
        refresh.refreshEntriesOfSubdivision(oxtObjectGuid);
    } else if (baseClassId == OXTCore::COXTDevice::ClassID && offset == OXTCore::COXTDevice::SubDivisionGuidPropertyId) {
        refresh.refreshEntriesOfDevice(oxtObjectGuid);
    }
}

// The signal brings guids but the tree is refreshed by code, so the brigade is looked up through
// its subdivision. If the system, the subdivision or the brigade is not found, the chain ends in
// null and nothing is refreshed.
void CFormArchive::slotConnectionAddedBrigade(const QUuid &connectionGuid, const QUuid &brigadeGuid,
                                              const QUuid &subdivisionGuid)
{
    CChosenConnectionMirror mirror(connectionGuid, isCurrentConnection(connectionGuid));
    OXTCore::COXTSubdivision *subdivision = mirror.system() ? findInStuff(mirror.system(), subdivisionGuid) : nullptr;
    OXTCore::COXTBrigade *brigade = subdivision ? subdivision->brigades().value(brigadeGuid, nullptr) : nullptr;
    if (brigade)
        CCodesTreeRefresh(codesTreeRefreshParts(), mirror.system()).refreshEntriesByBrigadeWorkCodes(0, {brigade->code()}, subdivisionGuid);
}

// Takes the code from the signal instead of looking the brigade up, so it doesn't depend on the
// brigade still being in the directory. Its guid is not needed and stays unnamed.
void CFormArchive::slotConnectionRemovedBrigade(const QUuid &connectionGuid, const QUuid &, const QUuid &subdivisionGuid,
                                                const QString &brigadeCode)
{
    CChosenConnectionMirror mirror(connectionGuid, isCurrentConnection(connectionGuid));
    if (mirror.system())
        CCodesTreeRefresh(codesTreeRefreshParts(), mirror.system()).refreshEntriesByBrigadeWorkCodes(0, {brigadeCode}, subdivisionGuid);
}

// Works like the slot for an added brigade, but searches the works of the subdivision and passes 1
// as the kind.
void CFormArchive::slotConnectionAddedWork(const QUuid &connectionGuid, const QUuid &workGuid,
                                           const QUuid &subdivisionGuid)
{
    CChosenConnectionMirror mirror(connectionGuid, isCurrentConnection(connectionGuid));
    OXTCore::COXTSubdivision *subdivision = mirror.system() ? findInStuff(mirror.system(), subdivisionGuid) : nullptr;
    OXTCore::COXTWork *work = subdivision ? subdivision->works().value(workGuid, nullptr) : nullptr;
    if (work)
        CCodesTreeRefresh(codesTreeRefreshParts(), mirror.system()).refreshEntriesByBrigadeWorkCodes(1, {work->code()}, subdivisionGuid);
}

// The code comes with the signal here too, so no lookup in the subdivision is needed.
void CFormArchive::slotConnectionRemovedWork(const QUuid &connectionGuid, const QUuid &, const QUuid &subdivisionGuid,
                                             const QString &workCode)
{
    CChosenConnectionMirror mirror(connectionGuid, isCurrentConnection(connectionGuid));
    if (mirror.system())
        CCodesTreeRefresh(codesTreeRefreshParts(), mirror.system()).refreshEntriesByBrigadeWorkCodes(1, {workCode}, subdivisionGuid);
}

// A field has no parent code, so a single filter with one key is enough: a field with code 12
// gives just the map from KVT80CodeField to 12.
void CFormArchive::slotConnectionAddedField(const QUuid &connectionGuid, const QUuid &fieldGuid)
{
    CChosenConnectionMirror mirror(connectionGuid, isCurrentConnection(connectionGuid));
    OXTCore::COXTGeoObjectsHolder *geo = mirror.system() ? mirror.system()->geoObjectsHolder() : nullptr;
    OXTCore::COXTField *field = geo ? geo->findField(fieldGuid) : nullptr;
    if (field)
        CCodesTreeRefresh(codesTreeRefreshParts(), mirror.system())
            .refreshEntriesByGeoCodes({TMapKVT80CodeTypeString{{OXTCore::KVT80CodeField, field->code()}}});
}

// Builds the same one-key filter as for an added field, from the code in the signal.
void CFormArchive::slotConnectionRemovedField(const QUuid &connectionGuid, const QUuid &, const QString &fieldCode)
{
    CChosenConnectionMirror mirror(connectionGuid, isCurrentConnection(connectionGuid));
    if (mirror.system())
        CCodesTreeRefresh(codesTreeRefreshParts(), mirror.system())
            .refreshEntriesByGeoCodes({TMapKVT80CodeTypeString{{OXTCore::KVT80CodeField, fieldCode}}});
}

// A cluster's code is not used alone: together with the guid of its field it goes to
// makeClusterCodeCombinations, which yields the filters for the refresh.
void CFormArchive::slotConnectionAddedCluster(const QUuid &connectionGuid, const QUuid &clusterGuid,
                                              const QUuid &fieldGuid)
{
    CChosenConnectionMirror mirror(connectionGuid, isCurrentConnection(connectionGuid));
    OXTCore::COXTGeoObjectsHolder *geo = mirror.system() ? mirror.system()->geoObjectsHolder() : nullptr;
    OXTCore::COXTCluster *cluster = geo ? geo->findCluster(clusterGuid) : nullptr;
    if (cluster)
        CCodesTreeRefresh(codesTreeRefreshParts(), mirror.system())
            .refreshEntriesByGeoCodes(CTrendSourceSelection::makeClusterCodeCombinations(geo, cluster->code(), fieldGuid));
}

// Uses the same combinations as for an added cluster, but with the code from the signal and
// without looking the cluster up.
void CFormArchive::slotConnectionRemovedCluster(const QUuid &connectionGuid, const QUuid &, const QString &clusterCode,
                                                const QUuid &fieldGuid)
{
    CChosenConnectionMirror mirror(connectionGuid, isCurrentConnection(connectionGuid));
    if (mirror.system())
        CCodesTreeRefresh(codesTreeRefreshParts(), mirror.system())
            .refreshEntriesByGeoCodes(CTrendSourceSelection::makeClusterCodeCombinations(
                mirror.system()->geoObjectsHolder(), clusterCode, fieldGuid));
}

// The subdivision of work differs from the cluster slot: the parent guid in the signal is ignored,
// and findWellAndParents supplies both the field and the cluster. The two guids start as null and
// are used only when the well was found.
void CFormArchive::slotConnectionAddedWell(const QUuid &connectionGuid, const QUuid &wellGuid, const QUuid &)
{
    CChosenConnectionMirror mirror(connectionGuid, isCurrentConnection(connectionGuid));
    OXTCore::COXTGeoObjectsHolder *geo = mirror.system() ? mirror.system()->geoObjectsHolder() : nullptr;
    QUuid field;
    QUuid cluster;
    OXTCore::COXTWell *well = geo ? geo->findWellAndParents(wellGuid, field, cluster) : nullptr;
    if (well)
        CCodesTreeRefresh(codesTreeRefreshParts(), mirror.system())
            .refreshEntriesByGeoCodes(
                CTrendSourceSelection::makeWellCodeCombinations(geo, well->code(), field, cluster));
}

// Here both parents come from the signal along with the code, so the well itself is not searched
// for.
void CFormArchive::slotConnectionRemovedWell(const QUuid &connectionGuid, const QUuid &, const QString &wellCode,
                                             const QUuid &fieldGuid, const QUuid &clusterGuid)
{
    CChosenConnectionMirror mirror(connectionGuid, isCurrentConnection(connectionGuid));
    if (mirror.system())
        CCodesTreeRefresh(codesTreeRefreshParts(), mirror.system())
            .refreshEntriesByGeoCodes(CTrendSourceSelection::makeWellCodeCombinations(
                mirror.system()->geoObjectsHolder(), wellCode, fieldGuid, clusterGuid));
}

void CFormArchive::slotConnectionSettedCodesIndicatingAbsenceOfGeoObject(const QUuid &connectionGuid,
                                                                         OXTCore::EKVT80CodeType codeType,
                                                                         const QStringList &oldCodesIndicatingAbsence)
{
    CChosenConnectionMirror mirror(connectionGuid, isCurrentConnection(connectionGuid));
    // A missing system gives a null holder as well, so the one test below covers both cases and
    // system() can be used afterwards.
    OXTCore::COXTGeoObjectsHolder *geo = mirror.system() ? mirror.system()->geoObjectsHolder() : nullptr;
    if (!geo)
        return;
    // The earlier codes have to come from the signal, since the holder is handed over as it is
    // now, after the new codes were set.
    const TCodeFilters filters = absenceCodeMaps(geo, codeType, oldCodesIndicatingAbsence);
    CCodesTreeRefresh(codesTreeRefreshParts(), mirror.system()).refreshEntriesByGeoCodes(filters);
}

void CFormArchive::slotConnectionAddedSubdivision(const QUuid &connectionGuid, const QUuid &, const QUuid &)
{
    // Only the choice of subdivisions is renewed; this slot doesn't touch the tree and so needs no
    // mirror.
    if (isCurrentConnection(connectionGuid))
        intervalChoice->refreshSubdivisionCombo();
}

void CFormArchive::slotConnectionRemovedSubdivision(const QUuid &connectionGuid, const QUuid &subdivisionGuid)
{
    // Tested first, unlike in the slots above, because the combo box is renewed before the mirror
    // is made. It is renewed even if the mirror then has no system.
    if (!isCurrentConnection(connectionGuid))
        return;
    intervalChoice->refreshSubdivisionCombo();
    CChosenConnectionMirror mirror(connectionGuid, isCurrentConnection(connectionGuid));
    if (mirror.system())
        CCodesTreeRefresh(codesTreeRefreshParts(), mirror.system()).refreshEntriesOfSubdivision(subdivisionGuid);
}

// --- deletions on the service ----------------------------------------------------

void CFormArchive::slotConnectionDeletedDevice(const QUuid &connectionGuid, const QUuid &deviceGuid)
{
    // Also ends here for a device without an entry in codesInfos, in which case the tree is not
    // walked at all.
    if (!isCurrentConnection(connectionGuid) || !codesTree.codesInfos().contains(deviceGuid))
        return;
    // take removes the pointer from the container before delete frees it, so no dangling pointer
    // is left behind there.
    delete codesTree.codesInfos().take(deviceGuid);
    CCodesTreeWalk walk(codesTreeWalkParts());
    // The null first argument means there is no condition on groups; entries are chosen by their
    // device alone. remove works on what this call has collected, so it must come second.
    walk.collect(nullptr, [&](const SWalkedEntry &e) { return e.entry->deviceGuid == deviceGuid; });
    walk.remove();
}

void CFormArchive::slotConnectionDeletedData(const QUuid &connectionGuid, const QUuid &deviceGuid, const QDate &date)
{
    // Entries of other connections are not in question, so the slot ends before it looks at the
    // chart or the tree.
    if (!isCurrentConnection(connectionGuid))
        return;
    // Only a day of the device on show empties the chart area.
    if (archiveDisplay->shownRequest().deviceGuid == deviceGuid && archiveDisplay->shownRequest().dates.contains(date))
        archiveDisplay->clearArchiveDisplay();
    CCodesTreeWalk walk(codesTreeWalkParts());
    // The day is passed as a further argument, which the slot for a deleted device leaves out, so
    // other days of the device are not meant to go.
    walk.collect(
        nullptr, [&](const SWalkedEntry &e) { return e.entry->deviceGuid == deviceGuid; }, date);
    walk.remove();
}

void CFormArchive::slotConnectionDeletedBrigadeFromTree(const QUuid &connectionGuid, const QString &brigadeName)
{
    if (!isCurrentConnection(connectionGuid))
        return;
    // The name is compared with the brigade code of the request on show. When that request has no
    // brigade code, value returns an empty string, which doesn't equal a real name, and the chart
    // stays.
    if (archiveDisplay->shownRequest().codes.value(OXTCore::KVT80CodeBrigade) == brigadeName)
        archiveDisplay->clearArchiveDisplay();
    CCodesTreeWalk walk(codesTreeWalkParts());
    // The reverse of the two slots above: the first function selects groups by their brigade code,
    // and the second accepts whatever entry lies in them.
    walk.collect(
        [&](QStandardItem *, const TMapKVT80CodeTypeString &groupCodes) {
            return groupCodes.value(OXTCore::KVT80CodeBrigade) == brigadeName;
        },
        [](const SWalkedEntry &) { return true; });
    walk.remove();
}

} // namespace OXTGui
