// The devices tab follows the servers' broadcasts: property changes wait in a
// batch that is applied at the refresh timer's tick or at 300 changes, each
// under its connection's read lock, dispatched by the changed property's
// class and id to the updater of the cells it shows. The proxy is
// invalidated once per flush.

#include "devices/devicecellsupdater.h"

#include "devices/deviceconnectionswidget.h"

#include <QPoint>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QVector>
#include <QStandardItemModel>

#include "devices/connectedmirror.h"
#include "devices/devicerowcells.h"
#include "devices/devicesconnectionstreeview.h"
#include "model/archivestate.h"
#include "model/channel.h"
#include "model/connectioninfo.h"
#include "model/device.h"
#include "model/geoobject.h"
#include "model/geoobjectsholder.h"
#include "model/kvt80serialnumber.h"
#include "model/presentobjects.h"
#include "model/states.h"
#include "model/stuff.h"
#include "widgets/deviceconnectionssortfilterproxymodel.h"

namespace OXTGui {

using namespace OXTCore;

namespace {

bool isVideoUnit(const COXTDevice *device)
{
    return device->deviceType() == DeviceTypeVideoreg10 || device->deviceType() == DeviceTypeVideoreg11;
}

bool toGuid(const QVariant &value, QUuid &guid)
{
    QVariant copy = value;
    if (!copy.isValid() || !copy.convert(QMetaType::QUuid))
        return false;
    guid = copy.toUuid();
    return true;
}

QString trimmedText(const QStandardItem *item)
{
    return item->text().trimmed();
}

// The cells a flush changed while the model's notices were held back, as
// (column, row); their columns are fitted to them after it. GUI thread only.
QVector<QPoint> *s_quietChanges = nullptr;

void noteQuietChange(const QStandardItem *item)
{
    if (s_quietChanges && item)
        s_quietChanges->append(QPoint(item->column(), item->row()));
}

// Sets the cell when its text differs; whether it did.
bool applyWhenChanged(QStandardItem *item, const SDeviceCell &cell, bool trimmed = false)
{
    const bool same = trimmed ? trimmedText(item) == cell.text.trimmed() : item->text() == cell.text;
    if (same)
        return false;
    cell.applyTo(item);
    noteQuietChange(item);
    return true;
}

// What the KVT-80 updaters need of a device.
struct SKvt80Device
{
    const COXTDevice *device = nullptr;
    const COXTKVT80DeviceState *state = nullptr;
    const COXTSubdivision *subdivision = nullptr;
    const COXTStuffHolder *stuff = nullptr;
    QString suffix;

    bool read(const COXTSystem *system, const QUuid &deviceGuid)
    {
        device = system ? system->device(deviceGuid) : nullptr;
        return read(system, device);
    }
    bool read(const COXTSystem *system, const COXTDevice *of)
    {
        device = of;
        stuff = system ? system->stuffHolder() : nullptr;
        if (!device || !stuff || !device->interviewInfo())
            return false;
        subdivision = stuff->findSubdivision(device->subDivisionGuid());
        state = objectCast<COXTKVT80DeviceState>(device->deviceState());
        if (!subdivision || !state || !state->serialNumber())
            return false;
        suffix = DeviceRowCells::sortSuffix(state);
        return true;
    }
};

} // namespace

CDeviceCellsUpdater::CDeviceCellsUpdater(CDeviceConnectionsWidget *widget)
    : m_widget(widget)
{
}

void CDeviceCellsUpdater::invalidateProxy()
{
    if (m_flushing)
        m_invalidatePending = true;
    else
        m_widget->proxy()->invalidateNow();
}

// ------------------------------------------------------------ batching

void CDeviceCellsUpdater::queueChange(const QUuid &connectionGuid, const QUuid &oxtObjectGuid, uint baseClassId,
                                        uint offset, const QVariant &additionalInfo)
{
    if (!connectionGuid.isNull()) {
        m_batchConnections.append(connectionGuid);
        m_batchObjects.append(oxtObjectGuid);
        m_batchClassIds.append(baseClassId);
        m_batchOffsets.append(offset);
        m_batchInfos.append(additionalInfo);
        if (m_batchConnections.size() < CDeviceConnectionsWidget::BatchLimit)
            return;
    }
    applyBatchedChanges();
}

void CDeviceCellsUpdater::applyBatchedChanges()
{
    const QList<QUuid> connections = m_batchConnections;
    const QList<QUuid> objects = m_batchObjects;
    const QList<uint> classIds = m_batchClassIds;
    const QList<uint> offsets = m_batchOffsets;
    const QList<QVariant> infos = m_batchInfos;
    m_batchConnections.clear();
    m_batchObjects.clear();
    m_batchClassIds.clear();
    m_batchOffsets.clear();
    m_batchInfos.clear();

    // The cells change quietly: every change notice would make the tree view
    // lay out the row's rich texts again. The invalidation at the end re-sorts,
    // re-filters and lays the view out once.
    m_flushing = true;
    QVector<QPoint> changedCells;
    {
        const QSignalBlocker quiet(m_widget->model());
        const QScopedValueRollback<QVector<QPoint> *> noted(s_quietChanges, &changedCells);
        for (int i = 0; i < connections.size(); ++i)
            applyChange(connections.at(i), objects.at(i), classIds.at(i), offsets.at(i), infos.at(i));
    }
    m_flushing = false;
    // No change notice reached the column fitting either: a device's longer
    // name that came now would stay cut in a column sized before it.
    for (const QPoint &cell : qAsConst(changedCells))
        m_widget->fitColumns(cell.y(), cell.y(), cell.x(), cell.x());
    if (m_invalidatePending) {
        m_invalidatePending = false;
        m_widget->proxy()->invalidateNow();
    }
}

void CDeviceCellsUpdater::applyChange(const QUuid &connectionGuid, const QUuid &objectGuid, uint baseClassId,
                                           uint offset, const QVariant &additionalInfo)
{
    const CConnectedMirror mirror(connectionGuid);
    if (mirror.isValid())
        dispatchChange(connectionGuid, mirror.system(), mirror.frontSystem(), objectGuid, baseClassId, offset,
                       additionalInfo);
}

void CDeviceCellsUpdater::dispatchChange(const QUuid &connectionGuid, const COXTSystem *system,
                                              const COXTFrontSystem *frontSystem, const QUuid &objectGuid,
                                              uint baseClassId, uint offset, const QVariant &additionalInfo)
{
    QUuid guid;
    switch (baseClassId) {
    case COXTGeoObject::ClassID:
        if (offset == COXTGeoObject::NamePropertyId || offset == COXTGeoObject::CodePropertyId)
            updateGeoCells(connectionGuid, system);
        return;
    case COXTBrigade::ClassID:
        if ((offset == COXTBrigade::NamePropertyId || offset == COXTBrigade::CodePropertyId) && toGuid(additionalInfo, guid))
            updateBrigadeWorkCells(connectionGuid, system, guid);
        return;
    case COXTWork::ClassID:
        if ((offset == COXTWork::NamePropertyId || offset == COXTWork::CodePropertyId) && toGuid(additionalInfo, guid))
            updateBrigadeWorkCells(connectionGuid, system, guid);
        return;
    case COXTSubdivision::ClassID:
        if (offset == COXTSubdivision::NamePropertyId)
            updateBrigadeWorkCells(connectionGuid, system, objectGuid);
        return;
    case COXTKVT80BaseChannel::ClassID:
    case COXTKVT80Model7Channel::ClassID:
    case COXTKVT80Model14Channel::ClassID:
        if (toGuid(additionalInfo, guid))
            m_widget->updateSignaling(connectionGuid, system, guid);
        return;
    case COXTKVT80DeviceState::ClassID:
        if (toGuid(additionalInfo, guid))
            applyDeviceStateChange(connectionGuid, system, frontSystem, offset, guid);
        return;
    case COXTDevice::ClassID:
        applyDeviceChange(connectionGuid, system, objectGuid, offset);
        return;
    case COXTBaseInterviewInfo::ClassID:
        if (offset == COXTBaseInterviewInfo::AvailablePropertyId && toGuid(additionalInfo, guid))
            updateInterviewCells(connectionGuid, system, guid);
        return;
    case COXTBaseChannel::ClassID:
        if (offset != COXTBaseChannel::CodePropertyId && toGuid(additionalInfo, guid))
            m_widget->updateSignaling(connectionGuid, system, guid);
        return;
    case COXTBaseDeviceState::ClassID:
        if (offset == COXTBaseDeviceState::VersionPropertyId && toGuid(additionalInfo, guid))
            updateDeviceCell(connectionGuid, system, frontSystem, guid);
        return;
    case COXTKVT80BaseArchiveState::ClassID:
        if ((offset == COXTKVT80BaseArchiveState::SectorsCountPropertyId || offset == COXTKVT80BaseArchiveState::SectorSizePropertyId || offset == COXTKVT80BaseArchiveState::ReadedSectorsMapPropertyId)
            && toGuid(additionalInfo, guid))
            updateArchiveCell(connectionGuid, system, guid);
        return;
    case COXTKVT80SerialNumber::ClassID:
        if (toGuid(additionalInfo, guid))
            updateDeviceCell(connectionGuid, system, frontSystem, guid);
        return;
    case COXTKVT80Model7ArchiveState::ClassID:
        if ((offset == COXTKVT80Model7ArchiveState::FlagsPropertyId || offset == COXTKVT80Model7ArchiveState::CurrentSectorPropertyId) && toGuid(additionalInfo, guid))
            updateArchiveCell(connectionGuid, system, guid);
        return;
    case COXTKVT80Model14ArchiveState::ClassID:
        if ((offset == COXTKVT80Model14ArchiveState::CurrentTailSectorPropertyId || offset == COXTKVT80Model14ArchiveState::CurrentHeadSectorPropertyId) && toGuid(additionalInfo, guid))
            updateArchiveCell(connectionGuid, system, guid);
        return;
    case COXTAuthRequestConnectionInfo::ClassID:
        if (toGuid(additionalInfo, guid))
            updateVideoUnitRow(connectionGuid, system, guid);
        return;
    default:
        return;
    }
}

// ------------------------------------------------------------ updaters

void CDeviceCellsUpdater::applyDeviceChange(const QUuid &connectionGuid, const COXTSystem *system,
                                                 const QUuid &deviceGuid, uint offset)
{
    if (offset == COXTDevice::HidenPropertyId) {
        m_widget->rebuildConnectedRows();
        return;
    }
    SKvt80Device d;
    if (offset == COXTDevice::SubDivisionGuidPropertyId) {
        QStandardItem *brigade = m_widget->findDeviceItem(connectionGuid, deviceGuid, CDeviceConnectionsWidget::ColumnBrigade);
        if (!brigade || !d.read(system, deviceGuid))
            return;
        const SDeviceCell cell =
            DeviceRowCells::brigadeCell(d.device, d.state, d.subdivision, d.stuff, m_widget->treeView()->font());
        brigade->setText(cell.text);
        noteQuietChange(brigade);
        brigade->setToolTip(cell.toolTip);
        invalidateProxy();
    } else if (offset == COXTDevice::DeviceNamePropertyId) {
        const CConnectedMirror mirror(connectionGuid);
        if (mirror.isValid())
            updateDeviceCell(connectionGuid, system, mirror.frontSystem(), deviceGuid);
    }
}

void CDeviceCellsUpdater::applyDeviceStateChange(const QUuid &connectionGuid, const COXTSystem *system,
                                                      const COXTFrontSystem *frontSystem, uint offset,
                                                      const QUuid &deviceGuid)
{
    SKvt80Device d;
    if (!frontSystem || !d.read(system, deviceGuid) || !system->geoObjectsHolder())
        return;
    switch (offset) {
    case COXTKVT80DeviceState::DeviceTimePropertyId:
        updateDeviceCell(connectionGuid, system, frontSystem, deviceGuid);
        return;
    case COXTKVT80DeviceState::BrigadeCodePropertyId:
    case COXTKVT80DeviceState::WorkCodePropertyId:
        updateBrigadeAndWorkOfDevice(connectionGuid, system, d.device);
        if (QStandardItem *status = m_widget->findDeviceItem(connectionGuid, deviceGuid, CDeviceConnectionsWidget::ColumnDeviceConnection))
            DeviceRowCells::interviewCell(d.device, d.suffix).applyTo(status);
        invalidateProxy();
        return;
    case COXTKVT80DeviceState::FieldCodePropertyId:
    case COXTKVT80DeviceState::ClusterCodePropertyId:
    case COXTKVT80DeviceState::WellCodePropertyId: {
        bool changed = false;
        updateGeoCellsOfDevice(connectionGuid, system, d.device, changed);
        if (changed)
            invalidateProxy();
        return;
    }
    case COXTKVT80DeviceState::HaveVideoPropertyId:
    case COXTKVT80DeviceState::HaveGpsPropertyId: {
        updateInterviewCells(connectionGuid, system, deviceGuid);
        const bool video = offset == COXTKVT80DeviceState::HaveVideoPropertyId;
        if (QStandardItem *item = m_widget->findDeviceItem(connectionGuid, deviceGuid, video ? CDeviceConnectionsWidget::ColumnVideo : CDeviceConnectionsWidget::ColumnGps)) {
            (video ? DeviceRowCells::videoCell(d.state->haveVideo(), d.suffix)
                   : DeviceRowCells::gpsCell(d.state->haveGps(), d.suffix))
                .applyTo(item);
        }
        invalidateProxy();
        return;
    }
    default:
        return;
    }
}

void CDeviceCellsUpdater::updateInterviewCells(const QUuid &connectionGuid, const COXTSystem *system,
                                                    const QUuid &deviceGuid)
{
    const COXTDevice *device = system ? system->device(deviceGuid) : nullptr;
    QStandardItem *brigade = m_widget->findDeviceItem(connectionGuid, deviceGuid, CDeviceConnectionsWidget::ColumnBrigade);
    QStandardItem *status = m_widget->findDeviceItem(connectionGuid, deviceGuid, CDeviceConnectionsWidget::ColumnDeviceConnection);
    if (!device || !brigade || !status || !device->interviewInfo() || !device->deviceState())
        return;
    if (isVideoUnit(device)) {
        DeviceRowCells::videoUnitBrigadeCell(device, m_widget->treeView()->font()).applyTo(brigade);
        DeviceRowCells::videoUnitInterviewCell(device).applyTo(status);
    } else {
        SKvt80Device d;
        if (!d.read(system, device))
            return;
        DeviceRowCells::brigadeCell(device, d.state, d.subdivision, d.stuff, m_widget->treeView()->font()).applyTo(brigade);
        DeviceRowCells::interviewCell(device, d.suffix).applyTo(status);
    }
    invalidateProxy();
}

void CDeviceCellsUpdater::updateArchiveCell(const QUuid &connectionGuid, const COXTSystem *system,
                                                 const QUuid &deviceGuid)
{
    const COXTDevice *device = system ? system->device(deviceGuid) : nullptr;
    QStandardItem *item = m_widget->findDeviceItem(connectionGuid, deviceGuid, CDeviceConnectionsWidget::ColumnArchive);
    if (!device || !item)
        return;
    const auto *state = objectCast<COXTKVT80DeviceState>(device->deviceState());
    SDeviceCell cell;
    if (!DeviceRowCells::archiveCell(device->archiveState(), m_widget->treeView()->font(), DeviceRowCells::sortSuffix(state),
                                     cell))
        return;
    if (applyWhenChanged(item, cell))
        invalidateProxy();
}

void CDeviceCellsUpdater::updateDeviceCell(const QUuid &connectionGuid, const COXTSystem *system,
                                                const COXTFrontSystem *frontSystem, const QUuid &deviceGuid)
{
    const COXTDevice *device = system ? system->device(deviceGuid) : nullptr;
    const COXTFrontDevice *frontDevice = frontSystem ? frontSystem->frontDevice(deviceGuid) : nullptr;
    QStandardItem *item = m_widget->findDeviceItem(connectionGuid, deviceGuid, CDeviceConnectionsWidget::ColumnDevice);
    if (!device || !frontDevice || !frontDevice->graphicsState() || !item)
        return;
    const auto *state = objectCast<COXTKVT80DeviceState>(device->deviceState());
    if (!state || !state->serialNumber())
        return;
    // The serial number may have been learnt from the instrument meanwhile.
    if (QStandardItem *guidItem = m_widget->findDeviceItem(connectionGuid, deviceGuid, CDeviceConnectionsWidget::ColumnChannels))
        guidItem->setData(DeviceRowCells::sortSuffix(state), CDeviceConnectionsWidget::SortSuffixRole);
    if (applyWhenChanged(item, DeviceRowCells::deviceCell(device, state, frontDevice, m_widget->treeView()->font())))
        invalidateProxy();
}

void CDeviceCellsUpdater::updateGeoCellsOfDevice(const QUuid &connectionGuid, const COXTSystem *system,
                                                      const COXTDevice *device, bool &changed)
{
    const QUuid deviceGuid = device->objectGuid();
    QStandardItem *items[3] = {m_widget->findDeviceItem(connectionGuid, deviceGuid, CDeviceConnectionsWidget::ColumnField),
                               m_widget->findDeviceItem(connectionGuid, deviceGuid, CDeviceConnectionsWidget::ColumnCluster),
                               m_widget->findDeviceItem(connectionGuid, deviceGuid, CDeviceConnectionsWidget::ColumnWell)};
    const auto *state = objectCast<COXTKVT80DeviceState>(device->deviceState());
    if (!items[0] || !items[1] || !items[2] || !state)
        return;
    SDeviceCell cells[3];
    DeviceRowCells::geoCells(state, system->geoObjectsHolder(), DeviceRowCells::sortSuffix(state), cells);
    for (int i = 0; i < 3; ++i)
        changed = applyWhenChanged(items[i], cells[i], true) || changed;
}

void CDeviceCellsUpdater::updateGeoCells(const QUuid &connectionGuid, const COXTSystem *system)
{
    const COXTDeviceHolder *devices = system ? system->deviceHolder() : nullptr;
    if (!devices || !system->geoObjectsHolder())
        return;
    bool changed = false;
    for (const COXTDevice *device : OXTCore::presentObjects(devices->devices())) {
        if (device)
            updateGeoCellsOfDevice(connectionGuid, system, device, changed);
    }
    if (changed)
        invalidateProxy();
}

void CDeviceCellsUpdater::updateBrigadeAndWorkOfDevice(const QUuid &connectionGuid, const COXTSystem *system,
                                                            const COXTDevice *device)
{
    SKvt80Device d;
    QStandardItem *brigade = m_widget->findDeviceItem(connectionGuid, device->objectGuid(), CDeviceConnectionsWidget::ColumnBrigade);
    QStandardItem *work = m_widget->findDeviceItem(connectionGuid, device->objectGuid(), CDeviceConnectionsWidget::ColumnWork);
    if (!brigade || !work || !d.read(system, device))
        return;
    applyWhenChanged(brigade, DeviceRowCells::brigadeCell(device, d.state, d.subdivision, d.stuff, m_widget->treeView()->font()));
    applyWhenChanged(work, DeviceRowCells::workCell(d.state, d.subdivision, d.suffix), true);
}

void CDeviceCellsUpdater::updateBrigadeWorkCells(const QUuid &connectionGuid, const COXTSystem *system,
                                                      const QUuid &subdivisionGuid)
{
    const COXTStuffHolder *stuff = system ? system->stuffHolder() : nullptr;
    const COXTDeviceHolder *devices = system ? system->deviceHolder() : nullptr;
    const COXTSubdivision *changedSubdivision = stuff ? stuff->findSubdivision(subdivisionGuid) : nullptr;
    if (!devices || !changedSubdivision)
        return;
    bool changed = false;
    for (const COXTDevice *device : OXTCore::presentObjects(devices->devices())) {
        SKvt80Device d;
        if (!device || !d.read(system, device))
            continue;
        // A device's codes are looked up in its subdivision and below, so an
        // entry added there or in a subdivision under it may name them.
        if (device->subDivisionGuid() != subdivisionGuid && !d.subdivision->findSubdivision(subdivisionGuid))
            continue;
        QStandardItem *brigade = m_widget->findDeviceItem(connectionGuid, device->objectGuid(), CDeviceConnectionsWidget::ColumnBrigade);
        QStandardItem *work = m_widget->findDeviceItem(connectionGuid, device->objectGuid(), CDeviceConnectionsWidget::ColumnWork);
        if (!brigade || !work)
            continue;
        const SDeviceCell brigadeCell =
            DeviceRowCells::brigadeCell(device, d.state, d.subdivision, d.stuff, m_widget->treeView()->font());
        const SDeviceCell workCell = DeviceRowCells::workCell(d.state, d.subdivision, d.suffix);
        if (brigade->text() == brigadeCell.text && trimmedText(work) == workCell.text.trimmed())
            continue;
        changed = true;
        applyWhenChanged(brigade, brigadeCell);
        applyWhenChanged(work, workCell, true);
    }
    if (changed)
        invalidateProxy();
}

void CDeviceCellsUpdater::updateVideoUnitRow(const QUuid &connectionGuid, const COXTSystem *system,
                                                  const QUuid &deviceGuid)
{
    const COXTDevice *device = system ? system->device(deviceGuid) : nullptr;
    QStandardItem *brigade = m_widget->findDeviceItem(connectionGuid, deviceGuid, CDeviceConnectionsWidget::ColumnBrigade);
    QStandardItem *deviceItem = m_widget->findDeviceItem(connectionGuid, deviceGuid, CDeviceConnectionsWidget::ColumnDevice);
    if (!device || !brigade || !deviceItem || !device->interviewInfo())
        return;
    const QFont font = m_widget->treeView()->font();
    DeviceRowCells::videoUnitBrigadeCell(device, font).applyTo(brigade);
    DeviceRowCells::videoUnitDeviceCell(device, font).applyTo(deviceItem);
    invalidateProxy();
}

} // namespace OXTGui
