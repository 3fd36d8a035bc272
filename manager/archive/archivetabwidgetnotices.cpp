// The archive tab following its service: connections that come and go, the
// directory edits that rename or re-file rows of the codes tree, and the
// deletions of devices, days and brigades on the service. Nothing here
// sends a message but the codes request of a new connection list.
#include "archivetabwidget.h"

#include <QComboBox>

#include <memory>
#include <QGroupBox>
#include <QPointer>
#include <QSplitter>
#include <QStandardItemModel>

#include "archive/archiveconnections.h"
#include "archive/archivenotices.h"
#include "archive/archivetabwidgetui.h"
#include "archive/codestreeroles.h"
#include "charts/channelschart.h"
#include "connectionholder.h"
#include "model/device.h"
#include "model/geoobject.h"
#include "model/geoobjectsholder.h"
#include "model/stuff.h"
#include "model/system.h"
#include "trends/trendsourceselection.h"
#include "widgets/codessortfilterproxymodel.h"
#include "widgets/tablesizeselector.h"
#include "widgets/treecombobox.h"

namespace OXTGui {

using OXTClient::CClientConnectionHolder;
using OXTCore::COXTSystem;
using OXTCore::TMapKVT80CodeTypeString;

namespace {

// The chosen connection's mirror under its read lock for the slot's time;
// no system when the notice is for another connection or the chosen one is
// not connected.
class CTabMirror
{
public:
    // For a notice of another connection no reader is made, so no lock is taken and the accessors
    // below give null.
    CTabMirror(bool current, const QUuid &connectionGuid)
    {
        if (current)
            m_reader.reset(new CDirectoryReader(connectionGuid));
    }
    // The accessors pass null on from one to the next, so a slot needs to test only the last one
    // it uses. What they return is valid only while this object lives.
    COXTSystem *system() const { return m_reader ? m_reader->system() : nullptr; }
    OXTCore::COXTGeoObjectsHolder *geo() const { return system() ? system()->geoObjectsHolder() : nullptr; }
    OXTCore::COXTSubdivision *subdivision(const QUuid &guid) const
    {
        OXTCore::COXTStuffHolder *stuff = system() ? system()->stuffHolder() : nullptr;
        return stuff ? stuff->findSubdivision(guid) : nullptr;
    }

private:
    // Destroying the reader at the end of the slot ends the access to the directory.
    std::unique_ptr<CDirectoryReader> m_reader;
};

// The device rows that the test picks, by day row, for removeCodesTreeRows.
template <class Picks>
QMap<QModelIndex, QList<int>> pickedDeviceRows(QStandardItemModel *model, Picks picks)
{
    // The keys are plain model indexes, valid only until the model changes, so the map has to be
    // used for the removal at once. Devices A, B, A tested for A give the rows 0 and 2, in rising
    // order.
    QMap<QModelIndex, QList<int>> rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStandardItem *top = model->item(row);
        for (int dayRow = 0; dayRow < top->rowCount(); ++dayRow) {
            QStandardItem *day = top->child(dayRow);
            QList<int> picked;
            // A missing day ends the loop before its first turn.
            for (int deviceRow = 0; day && deviceRow < day->rowCount(); ++deviceRow) {
                if (picks(top, day, day->child(deviceRow)))
                    picked << deviceRow;
            }
            // Days without a match get no entry.
            if (!picked.isEmpty())
                rows.insert(day->index(), picked);
        }
    }
    return rows;
}

// Depth first, the model's item whose GUID is the one given.
QModelIndex findSubdivisionItem(const QStandardItemModel *model, const QModelIndex &parent, const QUuid &guid)
{
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        // An item without a GUID reads as a null one, so a null guid finds the first such item;
        // this is how reselectSubdivision finds the empty choice again.
        if (index.data(Qt::UserRole).toUuid() == guid)
            return index;
        // The branch below an item is searched before its next sibling, and the first hit ends the
        // search. An invalid index means that nothing matched.
        const QModelIndex below = findSubdivisionItem(model, index, guid);
        if (below.isValid())
            return below;
    }
    return QModelIndex();
}

} // namespace

// --- connections -------------------------------------------------------------

bool CArchiveTabWidget::isCurrentConnection(const QUuid &connectionGuid) const
{
    // With an empty combo no connection is current, whatever GUID currentConnectionGuid gives.
    return form->comboBoxServerConnection->count() > 0 && currentConnectionGuid() == connectionGuid;
}

// Refills the server combo and keeps the choice by its GUID, as positions may shift. The callback
// is told whether the choice survived and decides if the subdivisions and codes are loaded again.
void CArchiveTabWidget::relistConnections(const std::function<bool(bool)> &refilter)
{
    QComboBox *combo = form->comboBoxServerConnection;
    if (combo->count() == 0)
        return;
    const QUuid chosen = currentConnectionGuid();
    // While the list is refilled the current index jumps about; with the slot connected, each jump
    // would reload the subdivisions and send a codes request.
    disconnect(combo, qOverload<int>(&QComboBox::currentIndexChanged), this,
               &CArchiveTabWidget::slotServerConnectionComboCurrentIndexChanged);
    fillServerConnections();
    const int found = combo->findData(QVariant::fromValue(chosen), Qt::UserRole);
    if (found >= 0)
        combo->setCurrentIndex(found);
    // Asked only after the refill, because the callback of slotConnectionSystemInitialized reads
    // the new number of entries.
    if (refilter(found >= 0)) {
        // The subdivision combo is silenced for its refill for the same reason as the server
        // combo.
        disconnect(subdivisionCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
                   &CArchiveTabWidget::slotSubdivisionComboCurrentIndexChanged);
        m_codesTree->fillSubdivisions();
        connect(subdivisionCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
                &CArchiveTabWidget::slotSubdivisionComboCurrentIndexChanged);
        // The filter is evaluated again first, then the widgets set on the rows are renewed to
        // match, and last the codes are requested.
        m_codesTree->proxy()->invalidate();
        m_codesTree->refreshCodesIndexWidgets();
        m_codesTree->sendCodesRequest(false);
    }
    connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CArchiveTabWidget::slotServerConnectionComboCurrentIndexChanged);
}

void CArchiveTabWidget::slotConnectionSystemInitialized(const QUuid &)
{
    // A list with exactly one connection has its subdivisions and codes loaded. With two or more,
    // the chosen server stays and only the combo's list is renewed.
    relistConnections([this](bool) { return form->comboBoxServerConnection->count() == 1; });
}

void CArchiveTabWidget::slotConnectionSystemDeinitialized(const QUuid &)
{
    // Loads again only when the chosen connection has left; the loss of another one merely
    // shortens the list.
    relistConnections([](bool found) { return !found; });
}

void CArchiveTabWidget::slotConnectionChangedName(const QUuid &connectionGuid, const QString &)
{
    // A new name needs the same refill of the combo as a new connection, so it takes that path,
    // including the reload when it is the only entry.
    slotConnectionSystemInitialized(connectionGuid);
}

// --- directory edits -----------------------------------------------------------

void CArchiveTabWidget::slotConnectionChangedOXTObject(const QUuid &connectionGuid, const QUuid &oxtObjectGuid,
                                                       uint baseClassId, uint offset, const QVariant &additionalInfo,
                                                       const QVariant &oldValue)
{
    // Held to the end of the slot, because the upkeep calls work on the system pointer taken from
    // it.
    CTabMirror mirror(isCurrentConnection(connectionGuid), connectionGuid);
    COXTSystem *system = mirror.system();
    if (!system)
        return;
    switch (baseClassId) {
    case OXTCore::COXTBrigade::ClassID: upkeep.updateBrigadeCodes(system, oxtObjectGuid, offset, additionalInfo, oldValue); break;
    case OXTCore::COXTWork::ClassID: upkeep.updateWorkCodes(system, oxtObjectGuid, offset, additionalInfo, oldValue); break;
    case OXTCore::COXTGeoObject::ClassID: upkeep.updateGeoObjectCodes(system, oxtObjectGuid, offset, additionalInfo, oldValue); break;
    case OXTCore::COXTSubdivision::ClassID: upkeep.updateSubdivisionName(system, oxtObjectGuid, offset); break;
    case OXTCore::COXTDevice::ClassID:
        // Of a device's properties only its subdivision affects the tree here; changes to the
        // others are dropped.
        if (offset == OXTCore::COXTDevice::SubDivisionGuidPropertyId)
            upkeep.updateDeviceSubdivision(system, oxtObjectGuid);
        break;
    default: break;
    }
}

void CArchiveTabWidget::slotConnectionAddedBrigade(const QUuid &connectionGuid, const QUuid &brigadeGuid,
                                                   const QUuid &subdivisionGuid)
{
    CTabMirror mirror(isCurrentConnection(connectionGuid), connectionGuid);
    // The notice carries only GUIDs, so the code by which the rows are found is read from the
    // directory. A brigade that is not found there changes nothing.
    OXTCore::COXTSubdivision *subdivision = mirror.subdivision(subdivisionGuid);
    OXTCore::COXTBrigade *brigade = subdivision ? subdivision->brigades().value(brigadeGuid, nullptr) : nullptr;
    if (brigade)
        upkeep.updateRowsByStuffCodes(mirror.system(), OXTCore::KVT80CodeBrigade, {brigade->code()}, subdivisionGuid);
}

void CArchiveTabWidget::slotConnectionRemovedBrigade(const QUuid &connectionGuid, const QUuid &,
                                                     const QUuid &subdivisionGuid, const QString &brigadeCode)
{
    CTabMirror mirror(isCurrentConnection(connectionGuid), connectionGuid);
    // A removed brigade can no longer be looked up, which is why its code comes with the notice
    // and only the system is needed.
    if (mirror.system())
        upkeep.updateRowsByStuffCodes(mirror.system(), OXTCore::KVT80CodeBrigade, {brigadeCode}, subdivisionGuid);
}

void CArchiveTabWidget::slotConnectionAddedWork(const QUuid &connectionGuid, const QUuid &workGuid,
                                                const QUuid &subdivisionGuid)
{
    CTabMirror mirror(isCurrentConnection(connectionGuid), connectionGuid);
    OXTCore::COXTSubdivision *subdivision = mirror.subdivision(subdivisionGuid);
    // As for an added brigade, the code is taken from the subdivision's own list, and a missing
    // subdivision or work ends the slot quietly.
    OXTCore::COXTWork *work = subdivision ? subdivision->works().value(workGuid, nullptr) : nullptr;
    if (work)
        upkeep.updateRowsByStuffCodes(mirror.system(), OXTCore::KVT80CodeWork, {work->code()}, subdivisionGuid);
}

void CArchiveTabWidget::slotConnectionRemovedWork(const QUuid &connectionGuid, const QUuid &,
                                                  const QUuid &subdivisionGuid, const QString &workCode)
{
    CTabMirror mirror(isCurrentConnection(connectionGuid), connectionGuid);
    // The code again comes with the notice, since the work has left the directory.
    if (mirror.system())
        upkeep.updateRowsByStuffCodes(mirror.system(), OXTCore::KVT80CodeWork, {workCode}, subdivisionGuid);
}

void CArchiveTabWidget::slotConnectionAddedField(const QUuid &connectionGuid, const QUuid &fieldGuid)
{
    CTabMirror mirror(isCurrentConnection(connectionGuid), connectionGuid);
    OXTCore::COXTField *field = mirror.geo() ? mirror.geo()->findField(fieldGuid) : nullptr;
    // Fields belong to no subdivision, so the rows are matched by a map of codes with the field's
    // code as its single entry.
    if (field)
        upkeep.updateRowsByCodeMaps(mirror.system(), {TMapKVT80CodeTypeString{{OXTCore::KVT80CodeField, field->code()}}});
}

void CArchiveTabWidget::slotConnectionRemovedField(const QUuid &connectionGuid, const QUuid &, const QString &fieldCode)
{
    CTabMirror mirror(isCurrentConnection(connectionGuid), connectionGuid);
    // The same one-entry map as for an added field, built from the code in the notice.
    if (mirror.system())
        upkeep.updateRowsByCodeMaps(mirror.system(), {TMapKVT80CodeTypeString{{OXTCore::KVT80CodeField, fieldCode}}});
}

void CArchiveTabWidget::slotConnectionAddedCluster(const QUuid &connectionGuid, const QUuid &clusterGuid,
                                                   const QUuid &fieldGuid)
{
    CTabMirror mirror(isCurrentConnection(connectionGuid), connectionGuid);
    OXTCore::COXTCluster *cluster = mirror.geo() ? mirror.geo()->findCluster(clusterGuid) : nullptr;
    // A cluster's code is combined with its field before matching, so the field's GUID from the
    // notice goes in as well.
    if (cluster)
        upkeep.updateRowsByCodeMaps(mirror.system(), CTrendSourceSelection::makeClusterCodeCombinations(
                                                  mirror.geo(), cluster->code(), fieldGuid));
}

void CArchiveTabWidget::slotConnectionRemovedCluster(const QUuid &connectionGuid, const QUuid &,
                                                     const QString &clusterCode, const QUuid &fieldGuid)
{
    CTabMirror mirror(isCurrentConnection(connectionGuid), connectionGuid);
    // Testing geo is enough: it is reached through the system, so it cannot be set when the system
    // is null.
    if (mirror.geo())
        upkeep.updateRowsByCodeMaps(mirror.system(),
                             CTrendSourceSelection::makeClusterCodeCombinations(mirror.geo(), clusterCode, fieldGuid));
}

void CArchiveTabWidget::slotConnectionAddedWell(const QUuid &connectionGuid, const QUuid &wellGuid, const QUuid &)
{
    CTabMirror mirror(isCurrentConnection(connectionGuid), connectionGuid);
    // Filled by findWellAndParents. Both parents are taken from the directory, and the parent GUID
    // of the notice is left unused.
    QUuid field;
    QUuid cluster;
    OXTCore::COXTWell *well = mirror.geo() ? mirror.geo()->findWellAndParents(wellGuid, field, cluster) : nullptr;
    if (well)
        upkeep.updateRowsByCodeMaps(mirror.system(), CTrendSourceSelection::makeWellCodeCombinations(
                                                  mirror.geo(), well->code(), field, cluster));
}

void CArchiveTabWidget::slotConnectionRemovedWell(const QUuid &connectionGuid, const QUuid &, const QString &wellCode,
                                                  const QUuid &fieldGuid, const QUuid &clusterGuid)
{
    CTabMirror mirror(isCurrentConnection(connectionGuid), connectionGuid);
    // For a removed well the parents can no longer be found from the well, so field and cluster
    // come from the notice.
    if (mirror.geo())
        upkeep.updateRowsByCodeMaps(mirror.system(), CTrendSourceSelection::makeWellCodeCombinations(
                                                  mirror.geo(), wellCode, fieldGuid, clusterGuid));
}

void CArchiveTabWidget::slotConnectionSettedCodesIndicatingAbsenceOfGeoObject(
    const QUuid &connectionGuid, OXTCore::EKVT80CodeType codeType, const QStringList &oldCodesIndicatingAbsence)
{
    CTabMirror mirror(isCurrentConnection(connectionGuid), connectionGuid);
    // The previous codes are passed on with the code type, so the maps cover rows concerned by the
    // old setting as well as what the holder has now.
    if (mirror.geo())
        upkeep.updateRowsByCodeMaps(mirror.system(), absenceCodeMaps(mirror.geo(), codeType, oldCodesIndicatingAbsence));
}

// The subdivisions listed afresh, the chosen one kept when it is still
// there; else the tab follows the combo's new current subdivision.
void CArchiveTabWidget::reselectSubdivision()
{
    // Read before the refill, which replaces the items that the current index points to.
    const QUuid chosen = m_codesTree->subdivisionCombo()->currentModelIndex().data(Qt::UserRole).toUuid();
    disconnect(m_codesTree->subdivisionCombo(), qOverload<int>(&QComboBox::currentIndexChanged), this,
               &CArchiveTabWidget::slotSubdivisionComboCurrentIndexChanged);
    m_codesTree->fillSubdivisions();
    const QModelIndex found = findSubdivisionItem(m_codesTree->subdivisionModel(), QModelIndex(), chosen);
    // The combo's signal is off at this point, so when the choice is gone the filter slot has to
    // be called by hand.
    if (found.isValid())
        m_codesTree->subdivisionCombo()->setCurrentModelIndex(found);
    else
        slotSubdivisionComboCurrentIndexChanged(m_codesTree->subdivisionCombo()->currentIndex());
    connect(m_codesTree->subdivisionCombo(), qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CArchiveTabWidget::slotSubdivisionComboCurrentIndexChanged);
}

void CArchiveTabWidget::slotConnectionAddedSubdivision(const QUuid &connectionGuid, const QUuid &, const QUuid &)
{
    if (isCurrentConnection(connectionGuid))
        reselectSubdivision();
}

void CArchiveTabWidget::slotConnectionRemovedSubdivision(const QUuid &connectionGuid, const QUuid &subdivisionGuid)
{
    if (!isCurrentConnection(connectionGuid))
        return;
    // Done before the mirror is opened below: the filter slot can take a read lock of its own, and
    // this order keeps the two from nesting.
    reselectSubdivision();
    CTabMirror mirror(isCurrentConnection(connectionGuid), connectionGuid);
    // The rows of the removed subdivision are updated against the directory as it is without it.
    if (mirror.system())
        upkeep.updateRowsOfSubdivision(mirror.system(), subdivisionGuid);
}

// --- deletions on the service ------------------------------------------------------

void CArchiveTabWidget::slotConnectionDeletedDevice(const QUuid &connectionGuid, const QUuid &deviceGuid)
{
    // The order of the tests matters: forgetCodesInfo changes what the tree holds and must not run
    // for another connection. When it reports false, the tree rows are left alone.
    if (!isCurrentConnection(connectionGuid) || !m_codesTree->forgetCodesInfo(deviceGuid))
        return;
    // Picks the device on whatever day it appears. The test captures by reference, which holds
    // because it is used only within this call.
    m_codesTree->removeCodesTreeRows(pickedDeviceRows(m_codesTree->model(), [&](QStandardItem *, QStandardItem *, QStandardItem *device) {
        return device->data(kDeviceRole).toUuid() == deviceGuid;
    }));
}

void CArchiveTabWidget::slotConnectionDeletedData(const QUuid &connectionGuid, const QUuid &deviceGuid,
                                                  const QDate &date)
{
    if (!isCurrentConnection(connectionGuid))
        return;
    // Only the display of that device and day goes.
    if (m_chartArea->currentRequest().deviceGuid == deviceGuid && m_chartArea->currentRequest().dates.contains(date))
        m_chartArea->clearArchiveDisplay();
    // Both the day and the device must match, so other devices of that day and other days of that
    // device keep their rows.
    m_codesTree->removeCodesTreeRows(pickedDeviceRows(m_codesTree->model(), [&](QStandardItem *, QStandardItem *day, QStandardItem *device) {
        return day->data(kDateRole).toDate() == date && device->data(kDeviceRole).toUuid() == deviceGuid;
    }));
}

void CArchiveTabWidget::slotConnectionDeletedBrigadeFromTree(const QUuid &connectionGuid, const QString &brigadeName)
{
    if (!isCurrentConnection(connectionGuid))
        return;
    // The name given is compared with the brigade code of the shown request, the same value that
    // is matched against the top rows below.
    if (m_chartArea->currentRequest().codes.value(OXTCore::KVT80CodeBrigade) == brigadeName)
        m_chartArea->clearArchiveDisplay();
    // The codes sit on the top row, so the test ignores day and device and picks every device row
    // below a matching brigade.
    m_codesTree->removeCodesTreeRows(pickedDeviceRows(m_codesTree->model(), [&](QStandardItem *top, QStandardItem *, QStandardItem *) {
        const TMapKVT80CodeTypeString codes = top->data(kCodesRole).value<TMapKVT80CodeTypeString>();
        return codes.value(OXTCore::KVT80CodeBrigade) == brigadeName;
    }));
}

} // namespace OXTGui
