// The devices tab follows the servers' broadcasts: property changes wait in a
// batch that is applied at the refresh timer's tick or at 300 changes, each
// under its connection's read lock, dispatched by the changed property's
// class and id to the updater of the cells it shows. The proxy is
// invalidated once per flush.

#include "devices/devicecellsupdater.h"

#include "devices/deviceconnectionswidget.h"

#include <QSignalBlocker>
#include <QStandardItemModel>

#include "devices/connectedmirror.h"
#include "devices/devicerowcells.h"
#include "devices/devicesconnectionstreeview.h"
#include "model/device.h"
#include "model/geoobjectsholder.h"
#include "model/presentobjects.h"
#include "model/states.h"
#include "model/stuff.h"
#include "widgets/deviceconnectionssortfilterproxymodel.h"

namespace OXTGui {

using namespace OXTCore;

namespace {

// Class ids of the changed properties' classes.
enum : uint {
    ClassGeoObject = 8,
    ClassBrigade = 13,
    ClassWork = 14,
    ClassSubdivision = 15,
    ClassKvt80Channel = 17,
    ClassKvt80DeviceState = 19,
    ClassDevice = 21,
    ClassInterviewInfo = 26,
    ClassBaseChannel = 40,
    ClassBaseDeviceState = 41,
    ClassKvt80ArchiveState = 50,
    ClassSerialNumber = 54,
    ClassModel7ArchiveState = 55,
    ClassModel14ArchiveState = 56,
    ClassModel7Channel = 60,
    ClassModel14Channel = 61,
    ClassAuthRequestConnectionInfo = 96,
};

// Property ids.
enum : uint {
    OffsetName = 24,
    OffsetCode = 28,
    OffsetSubdivisionName = 36,
    OffsetDeviceTime = 36,
    OffsetBrigadeCode = 44,
    OffsetWorkCode = 48,
    OffsetFieldCode = 52,
    OffsetClusterCode = 56,
    OffsetWellCode = 60,
    OffsetHaveVideo = 64,
    OffsetHaveGps = 65,
    OffsetSubDivisionGuid = 24,
    OffsetDeviceName = 72,
    OffsetHiden = 104,
    OffsetAvailable = 24,
    OffsetChannelCode = 24,
    OffsetVersion = 28,
    OffsetSectorsCount = 24,
    OffsetSectorSize = 28,
    OffsetReadedSectorsMap = 36,
    OffsetModel7Flags = 48,
    OffsetModel7CurrentSector = 52,
    OffsetModel14TailSector = 52,
    OffsetModel14HeadSector = 56,
};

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

// Sets the cell when its text differs; whether it did.
bool applyWhenChanged(QStandardItem *item, const SDeviceCell &cell, bool trimmed = false)
{
    const bool same = trimmed ? trimmedText(item) == cell.text.trimmed() : item->text() == cell.text;
    if (same)
        return false;
    cell.applyTo(item);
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
        m_widget->proxy()->invalidate();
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
    {
        const QSignalBlocker quiet(m_widget->model());
        for (int i = 0; i < connections.size(); ++i)
            applyChange(connections.at(i), objects.at(i), classIds.at(i), offsets.at(i), infos.at(i));
    }
    m_flushing = false;
    if (m_invalidatePending) {
        m_invalidatePending = false;
        m_widget->proxy()->invalidate();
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
    case ClassGeoObject:
        if (offset == OffsetName || offset == OffsetCode)
            updateGeoCells(connectionGuid, system);
        return;
    case ClassBrigade:
    case ClassWork:
        if ((offset == OffsetName || offset == OffsetCode) && toGuid(additionalInfo, guid))
            updateBrigadeWorkCells(connectionGuid, system, guid);
        return;
    case ClassSubdivision:
        if (offset == OffsetSubdivisionName)
            updateBrigadeWorkCells(connectionGuid, system, objectGuid);
        return;
    case ClassKvt80Channel:
    case ClassModel7Channel:
    case ClassModel14Channel:
        if (toGuid(additionalInfo, guid))
            m_widget->updateSignaling(connectionGuid, system, guid);
        return;
    case ClassKvt80DeviceState:
        if (toGuid(additionalInfo, guid))
            applyDeviceStateChange(connectionGuid, system, frontSystem, offset, guid);
        return;
    case ClassDevice:
        applyDeviceChange(connectionGuid, system, objectGuid, offset);
        return;
    case ClassInterviewInfo:
        if (offset == OffsetAvailable && toGuid(additionalInfo, guid))
            updateInterviewCells(connectionGuid, system, guid);
        return;
    case ClassBaseChannel:
        if (offset != OffsetChannelCode && toGuid(additionalInfo, guid))
            m_widget->updateSignaling(connectionGuid, system, guid);
        return;
    case ClassBaseDeviceState:
        if (offset == OffsetVersion && toGuid(additionalInfo, guid))
            updateDeviceCell(connectionGuid, system, frontSystem, guid);
        return;
    case ClassKvt80ArchiveState:
        if ((offset == OffsetSectorsCount || offset == OffsetSectorSize || offset == OffsetReadedSectorsMap)
            && toGuid(additionalInfo, guid))
            updateArchiveCell(connectionGuid, system, guid);
        return;
    case ClassSerialNumber:
        if (toGuid(additionalInfo, guid))
            updateDeviceCell(connectionGuid, system, frontSystem, guid);
        return;
    case ClassModel7ArchiveState:
        if ((offset == OffsetModel7Flags || offset == OffsetModel7CurrentSector) && toGuid(additionalInfo, guid))
            updateArchiveCell(connectionGuid, system, guid);
        return;
    case ClassModel14ArchiveState:
        if ((offset == OffsetModel14TailSector || offset == OffsetModel14HeadSector) && toGuid(additionalInfo, guid))
            updateArchiveCell(connectionGuid, system, guid);
        return;
    case ClassAuthRequestConnectionInfo:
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
    if (offset == OffsetHiden) {
        m_widget->rebuildConnectedRows();
        return;
    }
    SKvt80Device d;
    if (offset == OffsetSubDivisionGuid) {
        QStandardItem *brigade = m_widget->findDeviceItem(connectionGuid, deviceGuid, CDeviceConnectionsWidget::ColumnBrigade);
        if (!brigade || !d.read(system, deviceGuid))
            return;
        const SDeviceCell cell =
            DeviceRowCells::brigadeCell(d.device, d.state, d.subdivision, d.stuff, m_widget->treeView()->font());
        brigade->setText(cell.text);
        brigade->setToolTip(cell.toolTip);
        invalidateProxy();
    } else if (offset == OffsetDeviceName) {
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
    case OffsetDeviceTime:
        updateDeviceCell(connectionGuid, system, frontSystem, deviceGuid);
        return;
    case OffsetBrigadeCode:
    case OffsetWorkCode:
        updateBrigadeAndWorkOfDevice(connectionGuid, system, d.device);
        if (QStandardItem *status = m_widget->findDeviceItem(connectionGuid, deviceGuid, CDeviceConnectionsWidget::ColumnDeviceConnection))
            DeviceRowCells::interviewCell(d.device, d.suffix).applyTo(status);
        invalidateProxy();
        return;
    case OffsetFieldCode:
    case OffsetClusterCode:
    case OffsetWellCode: {
        bool changed = false;
        updateGeoCellsOfDevice(connectionGuid, system, d.device, changed);
        if (changed)
            invalidateProxy();
        return;
    }
    case OffsetHaveVideo:
    case OffsetHaveGps: {
        updateInterviewCells(connectionGuid, system, deviceGuid);
        const bool video = offset == OffsetHaveVideo;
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
