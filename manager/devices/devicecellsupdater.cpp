// The devices tab follows the servers' broadcasts: property changes wait in a
// batch that is applied at the refresh timer's tick or at 300 changes, each
// under its connection's read lock, dispatched by the changed property's
// class and id to the updater of the cells it shows. The rows follow the
// changed cells once in a turn of the event loop.

#include "devices/devicecellsupdater.h"

#include "devices/deviceconnectionswidget.h"

#include <QElapsedTimer>
#include <QScopedValueRollback>
#include <QStandardItemModel>
#include <QTimer>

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

// Devices of these two types get their cells from the videoUnit builders, which need no
// COXTKVT80DeviceState.
bool isVideoUnit(const COXTDevice *device)
{
    return device->deviceType() == DeviceTypeVideoreg10 || device->deviceType() == DeviceTypeVideoreg11;
}

// Converts a copy, since convert() changes the variant in place. On failure guid is left as it
// was, so callers use it only after true.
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

// A turn of the event loop applies due changes for about this long, so many
// between two looks at the clock; what is left waits for the turns after it.
// A flush of a full batch in one go held the GUI thread for 20 ms and more.
constexpr qint64 kApplyingNsATurn = 8 * 1000 * 1000;
// The clock is read only between chunks, so a turn can overrun its 8 ms by the rest of one chunk.
// With 300 changes due and a first chunk that took 9 ms, the other 200 wait for later turns.
constexpr int kAppliedBetweenLooks = 100;
// The view lays its rows out again once changes of shown texts pause this
// long, and at least this often while they go on.
constexpr int kRelayoutWhenQuietMs = 500;
// Needed because each change restarts the quiet timer: with changes arriving every 100 ms, the 500
// ms pause would never come and the rows would never be laid out again.
constexpr qint64 kRelayoutAtLeastEveryMs = 5000;

// The types are compared as well, because QVariant may convert before comparing and find a number
// equal to its text.
bool sameSortKey(const QVariant &a, const QVariant &b)
{
    return a.userType() == b.userType() && a == b;
}

// What the KVT-80 updaters need of a device.
struct SKvt80Device
{
    // The pointers lead into the mirror's objects, so a filled struct must not outlive the mirror
    // its caller holds.
    const COXTDevice *device = nullptr;
    const COXTKVT80DeviceState *state = nullptr;
    const COXTSubdivision *subdivision = nullptr;
    const COXTStuffHolder *stuff = nullptr;
    QString suffix;

    // True means that every field is set. After false some may be set and others null, so the
    // struct must not be used.
    bool read(const COXTSystem *system, const QUuid &deviceGuid)
    {
        device = system ? system->device(deviceGuid) : nullptr;
        return read(system, device);
    }
    bool read(const COXTSystem *system, const COXTDevice *of)
    {
        // Overload for callers that already have the device, which saves a lookup by GUID when
        // looping over all devices.
        device = of;
        stuff = system ? system->stuffHolder() : nullptr;
        if (!device || !stuff || !device->interviewInfo())
            return false;
        subdivision = stuff->findSubdivision(device->subDivisionGuid());
        state = objectCast<COXTKVT80DeviceState>(device->deviceState());
        if (!subdivision || !state || !state->serialNumber())
            return false;
        // Comes last because the tests above make sure that there is a state with a serial number.
        suffix = DeviceRowCells::sortSuffix(state);
        return true;
    }
};

} // namespace

CDeviceCellsUpdater::CDeviceCellsUpdater(CDeviceConnectionsWidget *widget)
    : m_widget(widget)
    , m_turnEnd(new QTimer)
    , m_follow(new QTimer)
    , m_continue(new QTimer)
    , m_relayout(new QTimer)
{
    // Single-shot timers with a zero interval fire once control is back in the event loop, and
    // starting one that is already running just restarts it. So however many changes a turn
    // brings, the rows follow them once.
    for (QTimer *timer : {m_turnEnd.data(), m_follow.data(), m_continue.data()}) {
        timer->setSingleShot(true);
        timer->setInterval(0);
    }
    // -1 marks that no applying has begun in this turn; turnHasRoom() looks for it to start a new
    // count.
    QObject::connect(m_turnEnd.data(), &QTimer::timeout, [this]() { m_turnSpentNs = -1; });
    QObject::connect(m_follow.data(), &QTimer::timeout, [this]() { followChangesOnce(); });
    m_relayout->setSingleShot(true);
    m_relayout->setInterval(kRelayoutWhenQuietMs);
    QObject::connect(m_relayout.data(), &QTimer::timeout, [this]() { relayoutRows(); });
    QObject::connect(m_continue.data(), &QTimer::timeout, [this]() { applyDue(); });
}

CDeviceCellsUpdater::~CDeviceCellsUpdater() = default;

void CDeviceCellsUpdater::invalidateProxy()
{
    // While cells are changing the model's signals are blocked, so the request is only noted;
    // changesDone() starts the timer that carries it out.
    if (m_changing > 0)
        m_invalidateNeeded = true;
    else
        m_widget->proxy()->invalidateNow();
}

// ------------------------------------------------------------ changing cells

CDeviceCellsUpdater::CChanging::CChanging(CDeviceCellsUpdater *updater)
    : m_updater(updater)
    , m_wasBlocked(false)
{
    // Scopes nest, and only the outermost blocks the model's signals. An updater can therefore
    // open its own scope whether it is called alone or from applyChunk().
    if (m_updater->m_changing++ == 0)
        m_wasBlocked = m_updater->m_widget->model()->blockSignals(true);
}

CDeviceCellsUpdater::CChanging::~CChanging()
{
    // Inner scopes end here, leaving the finishing work to the outermost one.
    if (--m_updater->m_changing > 0)
        return;
    // Restores the state found at the start instead of plainly unblocking, in case someone outside
    // had blocked the signals already. The views heard nothing of the changes made meanwhile, so
    // changesDone() has to bring columns and rows up to date.
    m_updater->m_widget->model()->blockSignals(m_wasBlocked);
    m_updater->changesDone();
}

void CDeviceCellsUpdater::noteChange(const QUuid &connectionGuid, const QUuid &deviceGuid, int column,
                                     bool sortKeyChanged)
{
    // Only the GUIDs and the column are kept, not the item, so a row that goes before
    // changesDone() leaves no dangling pointer. A changed sort key calls for sorting again; any
    // other change only for a new layout.
    m_changedCells.append({connectionGuid, deviceGuid, column});
    if (sortKeyChanged)
        m_invalidateNeeded = true;
    else
        m_relayoutNeeded = true;
    // Outside a CChanging scope nobody else would finish the change.
    if (m_changing == 0)
        changesDone();
}

// The columns grow to the changed cells at once (a longer name shows whole
// as soon as it shows), each column measured once for all of them; the rows
// follow after the turn.
void CDeviceCellsUpdater::changesDone()
{
    if (!m_changedCells.isEmpty()) {
        // A moved-from container has no promised content, so the clear() after it is what makes
        // the list empty for new changes.
        const QVector<SChangedCell> changed = std::move(m_changedCells);
        m_changedCells.clear();
        QVector<const QStandardItem *> cells[CDeviceConnectionsWidget::ColumnCount];
        for (const SChangedCell &cell : changed) {
            // Drops only repeats that follow each other, as the cells of one device mostly do: A,
            // A, B, A becomes A, B, A. That is cheaper than a search of the list for every cell.
            if (m_turnRows.isEmpty() || m_turnRows.last() != qMakePair(cell.connectionGuid, cell.deviceGuid))
                m_turnRows.append(qMakePair(cell.connectionGuid, cell.deviceGuid));
            // The row still counts as changed, but columns up to ColumnChannels are not fitted.
            if (cell.column <= CDeviceConnectionsWidget::ColumnChannels
                || cell.column >= CDeviceConnectionsWidget::ColumnCount)
                continue;
            // Looked up afresh by GUID; a device that has left the table gives null and is passed
            // over.
            if (const QStandardItem *item = m_widget->findDeviceItem(cell.connectionGuid, cell.deviceGuid, cell.column))
                cells[cell.column].append(item);
        }
        for (int column = 0; column < CDeviceConnectionsWidget::ColumnCount; ++column)
            m_widget->fitCells(column, cells[column]);
    }
    // Deferred to a timer, so several chunks applied in one turn share one sorting or layout.
    if (m_invalidateNeeded || m_relayoutNeeded)
        m_follow->start();
}

// Once in a turn: the proxy sorts and filters again when a sort key may have
// changed. Otherwise the order holds: the changed rows in view are shown
// anew, and the view lays all its rows out again (the height of a row out of
// view may have changed too) once the changes pause, and every few seconds
// while they go on. Laid out after each batch, the rows of a table of tens of
// thousands took a third of the GUI thread while renames streamed in.
void CDeviceCellsUpdater::followChangesOnce()
{
    // Taken out of the member before the widget and the proxy are called, so rows noted from now
    // on belong to the next turn.
    const QVector<QPair<QUuid, QUuid>> rows = std::move(m_turnRows);
    m_turnRows.clear();
    // Sorting again covers the layout too, so a pending one is cancelled and the wait since the
    // first unlaid change is forgotten.
    if (m_invalidateNeeded) {
        m_widget->proxy()->invalidateNow();
        m_rowsLaidOut.invalidate();
        m_relayout->stop();
    } else if (m_relayoutNeeded) {
        m_widget->showChangedRows(rows);
        // Runs from the first change after a layout, not from the latest one, and so measures how
        // long rows have gone without one.
        if (!m_rowsLaidOut.isValid())
            m_rowsLaidOut.start();
        // For changes that keep coming, the single-shot timer is restarted each time and never
        // fires; the layout then comes from here, at the first pass 5000 ms or more after the
        // first change.
        if (m_rowsLaidOut.elapsed() >= kRelayoutAtLeastEveryMs)
            relayoutRows();
        else
            m_relayout->start();
    }
    m_invalidateNeeded = false;
    m_relayoutNeeded = false;
    // applyDue() leaves the restart to this method when it stopped with the follow timer running,
    // so that the rows catch up before more cells change.
    if (m_due > 0)
        m_continue->start();
}

void CDeviceCellsUpdater::relayoutRows()
{
    // Also reached directly from followChangesOnce() with the timer still running; without the
    // stop a second, needless layout would follow.
    m_relayout->stop();
    m_rowsLaidOut.invalidate();
    m_widget->treeView()->doItemsLayout();
}

// Writes one cell and notes the change. Returns false, with nothing written or noted, when the
// device has no such cell or when the text test finds no difference.
bool CDeviceCellsUpdater::setCell(const QUuid &connectionGuid, const QUuid &deviceGuid, int column,
                                  const SDeviceCell &cell, EWhen when, bool keepSortKey)
{
    QStandardItem *item = m_widget->findDeviceItem(connectionGuid, deviceGuid, column);
    if (!item)
        return false;
    // Equal text skips the whole cell, so a new tool tip or sort key under the same text is not
    // taken over. Use this mode only where the text tells all.
    if (when == EWhen::TextDiffers && item->text() == cell.text)
        return false;
    // Surrounding spaces do not count as a difference here.
    if (when == EWhen::TrimmedTextDiffers && trimmedText(item) == cell.text.trimmed())
        return false;
    // Read before applyTo() overwrites it, since the comparison below needs the old key.
    const QVariant sortKey = item->data(CDeviceConnectionsWidget::SortKeyRole);
    if (keepSortKey) {
        SDeviceCell kept = cell;
        kept.sortKey = sortKey;
        kept.applyTo(item);
    } else {
        cell.applyTo(item);
    }
    // A kept sort key never causes sorting again, even if the builder made a different one.
    noteChange(connectionGuid, deviceGuid, column, !keepSortKey && !sameSortKey(sortKey, cell.sortKey));
    return true;
}

// ------------------------------------------------------------ batching

void CDeviceCellsUpdater::queueChange(const QUuid &connectionGuid, const QUuid &oxtObjectGuid, uint baseClassId,
                                        uint offset, const QVariant &additionalInfo)
{
    // A null connection GUID queues nothing and makes all that waits due. A real one is appended
    // to five parallel lists, where the same index means the same change, so they must grow and
    // shrink together.
    if (!connectionGuid.isNull()) {
        m_batchConnections.append(connectionGuid);
        m_batchObjects.append(oxtObjectGuid);
        m_batchClassIds.append(baseClassId);
        m_batchOffsets.append(offset);
        m_batchInfos.append(additionalInfo);
        // Counts only the changes not yet due, since those already due are being worked off. With
        // a limit of 300, 250 due and 299 newer ones, 549 - 250 = 299 and the method returns; the
        // next change makes everything due.
        if (m_batchConnections.size() - m_due < CDeviceConnectionsWidget::BatchLimit)
            return;
    }
    m_due = m_batchConnections.size();
    applyDue();
}

// The first chunk of a turn is applied whatever it costs; more only while
// the turn has room.
bool CDeviceCellsUpdater::turnHasRoom()
{
    // First call in a turn: the count starts at zero and m_turnEnd is set to put it back to -1
    // once the event loop comes round.
    if (m_turnSpentNs < 0) {
        m_turnSpentNs = 0;
        m_turnEnd->start();
        return true;
    }
    return m_turnSpentNs < kApplyingNsATurn;
}

void CDeviceCellsUpdater::applyDue()
{
    // Applying a change may lead back here through queueChange(). The inner call returns at once,
    // and its changes are not lost: m_due has already grown, and the running loop reads it on each
    // pass.
    if (m_applying)
        return;
    // Puts the flag back on every way out, including the return from inside the loop.
    const QScopedValueRollback<bool> applying(m_applying, true);
    while (m_due > 0) {
        // Out of time with changes left. If the rows are still to follow, followChangesOnce()
        // starts m_continue itself; starting it here as well could apply more cells before the
        // rows caught up.
        if (!turnHasRoom()) {
            // After the rows followed what was applied.
            if (!m_follow->isActive())
                m_continue->start();
            return;
        }
        QElapsedTimer clock;
        clock.start();
        applyChunk(qMin(m_due, kAppliedBetweenLooks));
        // The time taken includes changesDone(), which runs as the chunk's CChanging scope ends,
        // so fitting the columns counts against the turn too.
        m_turnSpentNs += clock.nsecsElapsed();
    }
}

void CDeviceCellsUpdater::applyChunk(int count)
{
    // The chunk is copied out, erased from the lists and taken off m_due before any of it is
    // applied. A change queued while applying then finds lists and counter in step, and no entry
    // is applied twice. count must not exceed m_due.
    const QList<QUuid> connections = m_batchConnections.mid(0, count);
    const QList<QUuid> objects = m_batchObjects.mid(0, count);
    const QList<uint> classIds = m_batchClassIds.mid(0, count);
    const QList<uint> offsets = m_batchOffsets.mid(0, count);
    const QList<QVariant> infos = m_batchInfos.mid(0, count);
    m_batchConnections.erase(m_batchConnections.begin(), m_batchConnections.begin() + count);
    m_batchObjects.erase(m_batchObjects.begin(), m_batchObjects.begin() + count);
    m_batchClassIds.erase(m_batchClassIds.begin(), m_batchClassIds.begin() + count);
    m_batchOffsets.erase(m_batchOffsets.begin(), m_batchOffsets.begin() + count);
    m_batchInfos.erase(m_batchInfos.begin(), m_batchInfos.begin() + count);
    m_due -= count;
    // One scope around the whole chunk, so each column is measured once for up to 100 changes. It
    // ends after the last applyChange() has released its mirror.
    const CChanging changing(this);
    // Applied in order of arrival.
    for (int i = 0; i < count; ++i)
        applyChange(connections.at(i), objects.at(i), classIds.at(i), offsets.at(i), infos.at(i));
}

void CDeviceCellsUpdater::applyChange(const QUuid &connectionGuid, const QUuid &objectGuid, uint baseClassId,
                                           uint offset, const QVariant &additionalInfo)
{
    // Taken for each change, so the read lock is let go between changes. A change whose connection
    // is gone by now is dropped.
    const CConnectedMirror mirror(connectionGuid);
    if (mirror.isValid())
        dispatchChange(connectionGuid, mirror.system(), mirror.frontSystem(), objectGuid, baseClassId, offset,
                       additionalInfo);
}

// Picks the updater by class and property; what changes no shown cell is ignored. The GUID to act
// on comes from different places: for devices and subdivisions it is objectGuid itself, for most
// other classes the owner carried in additionalInfo. A change whose additionalInfo holds no GUID
// is dropped.
void CDeviceCellsUpdater::dispatchChange(const QUuid &connectionGuid, const COXTSystem *system,
                                              const COXTFrontSystem *frontSystem, const QUuid &objectGuid,
                                              uint baseClassId, uint offset, const QVariant &additionalInfo)
{
    QUuid guid;
    switch (baseClassId) {
    case COXTGeoObject::ClassID:
        // The change does not say which devices use the geo object, so all devices of the
        // connection are gone through.
        if (offset == COXTGeoObject::NamePropertyId || offset == COXTGeoObject::CodePropertyId)
            updateGeoCells(connectionGuid, system);
        return;
    case COXTBrigade::ClassID:
        // Here the GUID in additionalInfo is that of the subdivision the entry belongs to, not of
        // a device.
        if ((offset == COXTBrigade::NamePropertyId || offset == COXTBrigade::CodePropertyId) && toGuid(additionalInfo, guid))
            updateBrigadeWorkCells(connectionGuid, system, guid);
        return;
    case COXTWork::ClassID:
        if ((offset == COXTWork::NamePropertyId || offset == COXTWork::CodePropertyId) && toGuid(additionalInfo, guid))
            updateBrigadeWorkCells(connectionGuid, system, guid);
        return;
    case COXTSubdivision::ClassID:
        // The subdivision is the changed object itself, so its own GUID is passed on.
        if (offset == COXTSubdivision::NamePropertyId)
            updateBrigadeWorkCells(connectionGuid, system, objectGuid);
        return;
    case COXTKVT80BaseChannel::ClassID:
    case COXTKVT80Model7Channel::ClassID:
    case COXTKVT80Model14Channel::ClassID:
        // Any property of these channel classes can alter the signalling, so the offset is not
        // looked at; for the base channel class further down, a change of code is left out.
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
        // Whatever changed in this record, the unit's brigade and device cells are both made
        // again.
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
    // Hiding or showing a device changes which rows there are, not what a cell shows, so the rows
    // are rebuilt.
    if (offset == COXTDevice::HidenPropertyId) {
        m_widget->rebuildConnectedRows();
        return;
    }
    SKvt80Device d;
    if (offset == COXTDevice::SubDivisionGuidPropertyId) {
        // Asks for the cell first: a device without a row needs no further reading of the mirror.
        if (!m_widget->findDeviceItem(connectionGuid, deviceGuid, CDeviceConnectionsWidget::ColumnBrigade)
            || !d.read(system, deviceGuid))
            return;
        // Its text and tool tip; the sort key stays.
        setCell(connectionGuid, deviceGuid, CDeviceConnectionsWidget::ColumnBrigade,
                DeviceRowCells::brigadeCell(d.device, d.state, d.subdivision, d.stuff, m_widget->treeView()->font()),
                EWhen::Always, true);
    } else if (offset == COXTDevice::DeviceNamePropertyId) {
        // The front system is not among this method's arguments, so it is fetched through a mirror
        // here; updateDeviceCell() needs it for the device's graphics state.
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
    // Checked once for all cases below: updateGeoCellsOfDevice() uses the geo objects holder, and
    // updateDeviceCell() the front system. A device that cannot be read as a KVT-80 leaves its
    // cells as they are.
    if (!frontSystem || !d.read(system, deviceGuid) || !system->geoObjectsHolder())
        return;
    switch (offset) {
    case COXTKVT80DeviceState::DeviceTimePropertyId:
        updateDeviceCell(connectionGuid, system, frontSystem, deviceGuid);
        return;
    case COXTKVT80DeviceState::BrigadeCodePropertyId:
    case COXTKVT80DeviceState::WorkCodePropertyId:
        // The codes name the brigade and the work, so these cells are made again, and the
        // interview cell with them.
        updateBrigadeAndWorkOfDevice(connectionGuid, system, d.device);
        setCell(connectionGuid, deviceGuid, CDeviceConnectionsWidget::ColumnDeviceConnection,
                DeviceRowCells::interviewCell(d.device, d.suffix));
        return;
    case COXTKVT80DeviceState::FieldCodePropertyId:
    case COXTKVT80DeviceState::ClusterCodePropertyId:
    case COXTKVT80DeviceState::WellCodePropertyId:
        updateGeoCellsOfDevice(connectionGuid, system, d.device);
        return;
    case COXTKVT80DeviceState::HaveVideoPropertyId:
    case COXTKVT80DeviceState::HaveGpsPropertyId: {
        // Both flags refresh the interview cells as well; after that only the column of the flag
        // that changed is written.
        updateInterviewCells(connectionGuid, system, deviceGuid);
        const bool video = offset == COXTKVT80DeviceState::HaveVideoPropertyId;
        setCell(connectionGuid, deviceGuid,
                video ? CDeviceConnectionsWidget::ColumnVideo : CDeviceConnectionsWidget::ColumnGps,
                video ? DeviceRowCells::videoCell(d.state->haveVideo(), d.suffix)
                      : DeviceRowCells::gpsCell(d.state->haveGps(), d.suffix));
        return;
    }
    default:
        return;
    }
}

void CDeviceCellsUpdater::updateInterviewCells(const QUuid &connectionGuid, const COXTSystem *system,
                                                    const QUuid &deviceGuid)
{
    // Joins the two writes below into one finish when called on its own; within applyChunk() it
    // only adds a level of nesting.
    const CChanging changing(this);
    const COXTDevice *device = system ? system->device(deviceGuid) : nullptr;
    // Both cells must be there before either is written, so the row does not show half of a
    // change.
    if (!device || !m_widget->findDeviceItem(connectionGuid, deviceGuid, CDeviceConnectionsWidget::ColumnBrigade)
        || !m_widget->findDeviceItem(connectionGuid, deviceGuid, CDeviceConnectionsWidget::ColumnDeviceConnection)
        || !device->interviewInfo() || !device->deviceState())
        return;
    // Decided before SKvt80Device::read(), which demands a subdivision and a KVT-80 state that
    // these builders do not ask for.
    if (isVideoUnit(device)) {
        setCell(connectionGuid, deviceGuid, CDeviceConnectionsWidget::ColumnBrigade,
                DeviceRowCells::videoUnitBrigadeCell(device, m_widget->treeView()->font()));
        setCell(connectionGuid, deviceGuid, CDeviceConnectionsWidget::ColumnDeviceConnection,
                DeviceRowCells::videoUnitInterviewCell(device));
        return;
    }
    SKvt80Device d;
    if (!d.read(system, device))
        return;
    setCell(connectionGuid, deviceGuid, CDeviceConnectionsWidget::ColumnBrigade,
            DeviceRowCells::brigadeCell(device, d.state, d.subdivision, d.stuff, m_widget->treeView()->font()));
    setCell(connectionGuid, deviceGuid, CDeviceConnectionsWidget::ColumnDeviceConnection,
            DeviceRowCells::interviewCell(device, d.suffix));
}

void CDeviceCellsUpdater::updateArchiveCell(const QUuid &connectionGuid, const COXTSystem *system,
                                                 const QUuid &deviceGuid)
{
    const CChanging changing(this);
    const COXTDevice *device = system ? system->device(deviceGuid) : nullptr;
    if (!device)
        return;
    const auto *state = objectCast<COXTKVT80DeviceState>(device->deviceState());
    SDeviceCell cell;
    // False means that there is no cell to show, and the old one stays.
    if (!DeviceRowCells::archiveCell(device->archiveState(), m_widget->treeView()->font(),
                                     DeviceRowCells::sortSuffix(state), cell))
        return;
    setCell(connectionGuid, deviceGuid, CDeviceConnectionsWidget::ColumnArchive, cell, EWhen::TextDiffers);
}

void CDeviceCellsUpdater::updateDeviceCell(const QUuid &connectionGuid, const COXTSystem *system,
                                                const COXTFrontSystem *frontSystem, const QUuid &deviceGuid)
{
    const CChanging changing(this);
    const COXTDevice *device = system ? system->device(deviceGuid) : nullptr;
    const COXTFrontDevice *frontDevice = frontSystem ? frontSystem->frontDevice(deviceGuid) : nullptr;
    // The device must be in the mirror, in the front system and in the table; a device known to
    // only some of them is left alone.
    if (!device || !frontDevice || !frontDevice->graphicsState()
        || !m_widget->findDeviceItem(connectionGuid, deviceGuid, CDeviceConnectionsWidget::ColumnDevice))
        return;
    const auto *state = objectCast<COXTKVT80DeviceState>(device->deviceState());
    if (!state || !state->serialNumber())
        return;
    // The serial number may have been learnt from the instrument meanwhile.
    if (QStandardItem *guidItem = m_widget->findDeviceItem(connectionGuid, deviceGuid, CDeviceConnectionsWidget::ColumnChannels))
        guidItem->setData(DeviceRowCells::sortSuffix(state), CDeviceConnectionsWidget::SortSuffixRole);
    // The suffix above is refreshed in any case, while the cell itself is rewritten only if its
    // text differs.
    setCell(connectionGuid, deviceGuid, CDeviceConnectionsWidget::ColumnDevice,
            DeviceRowCells::deviceCell(device, state, frontDevice, m_widget->treeView()->font()), EWhen::TextDiffers);
}

// The device must not be null and the system must have a geo objects holder; both callers see to
// that.
void CDeviceCellsUpdater::updateGeoCellsOfDevice(const QUuid &connectionGuid, const COXTSystem *system,
                                                      const COXTDevice *device)
{
    const QUuid deviceGuid = device->objectGuid();
    const int columns[3] = {CDeviceConnectionsWidget::ColumnField, CDeviceConnectionsWidget::ColumnCluster,
                            CDeviceConnectionsWidget::ColumnWell};
    const auto *state = objectCast<COXTKVT80DeviceState>(device->deviceState());
    if (!state)
        return;
    // All three cells are looked up before any is written, so field, cluster and well change
    // together or not at all.
    for (int column : columns) {
        if (!m_widget->findDeviceItem(connectionGuid, deviceGuid, column))
            return;
    }
    SDeviceCell cells[3];
    // Fills the array in the order field, cluster, well, the same as in columns, so that index i
    // pairs a cell with its column.
    DeviceRowCells::geoCells(state, system->geoObjectsHolder(), DeviceRowCells::sortSuffix(state), cells);
    for (int i = 0; i < 3; ++i)
        setCell(connectionGuid, deviceGuid, columns[i], cells[i], EWhen::TrimmedTextDiffers);
}

void CDeviceCellsUpdater::updateGeoCells(const QUuid &connectionGuid, const COXTSystem *system)
{
    const CChanging changing(this);
    const COXTDeviceHolder *devices = system ? system->deviceHolder() : nullptr;
    if (!devices || !system->geoObjectsHolder())
        return;
    // For 1000 listed devices this compares 3000 cells, but a renamed well that three of them use
    // writes only three; setCell() skips those whose text is the same.
    for (const COXTDevice *device : OXTCore::presentObjects(devices->devices())) {
        if (device)
            updateGeoCellsOfDevice(connectionGuid, system, device);
    }
}

void CDeviceCellsUpdater::updateBrigadeAndWorkOfDevice(const QUuid &connectionGuid, const COXTSystem *system,
                                                            const COXTDevice *device)
{
    // Shared by the change of one device's codes and by the loop over a subdivision's devices. The
    // device must not be null. Nothing is written unless both cells exist and the device can be
    // read.
    SKvt80Device d;
    const QUuid deviceGuid = device->objectGuid();
    if (!m_widget->findDeviceItem(connectionGuid, deviceGuid, CDeviceConnectionsWidget::ColumnBrigade)
        || !m_widget->findDeviceItem(connectionGuid, deviceGuid, CDeviceConnectionsWidget::ColumnWork)
        || !d.read(system, device))
        return;
    // The brigade text is compared as it stands, the work text below without its surrounding
    // spaces.
    setCell(connectionGuid, deviceGuid, CDeviceConnectionsWidget::ColumnBrigade,
            DeviceRowCells::brigadeCell(device, d.state, d.subdivision, d.stuff, m_widget->treeView()->font()),
            EWhen::TextDiffers);
    setCell(connectionGuid, deviceGuid, CDeviceConnectionsWidget::ColumnWork,
            DeviceRowCells::workCell(d.state, d.subdivision, d.suffix), EWhen::TrimmedTextDiffers);
}

void CDeviceCellsUpdater::updateBrigadeWorkCells(const QUuid &connectionGuid, const COXTSystem *system,
                                                      const QUuid &subdivisionGuid)
{
    const CChanging changing(this);
    const COXTStuffHolder *stuff = system ? system->stuffHolder() : nullptr;
    const COXTDeviceHolder *devices = system ? system->deviceHolder() : nullptr;
    // A subdivision the mirror does not know ends the method, as no device's codes could be traced
    // to it.
    const COXTSubdivision *changedSubdivision = stuff ? stuff->findSubdivision(subdivisionGuid) : nullptr;
    if (!devices || !changedSubdivision)
        return;
    for (const COXTDevice *device : OXTCore::presentObjects(devices->devices())) {
        SKvt80Device d;
        if (!device || !d.read(system, device))
            continue;
        // A device's codes are looked up in its subdivision and below, so an
        // entry added there or in a subdivision under it may name them.
        if (device->subDivisionGuid() != subdivisionGuid && !d.subdivision->findSubdivision(subdivisionGuid))
            continue;
        // With subdivision A holding B and B holding C, a change in B reaches the devices of B and
        // of A, whose lookup goes down into B, but not those of C.
        updateBrigadeAndWorkOfDevice(connectionGuid, system, device);
    }
}

void CDeviceCellsUpdater::updateVideoUnitRow(const QUuid &connectionGuid, const COXTSystem *system,
                                                  const QUuid &deviceGuid)
{
    const CChanging changing(this);
    const COXTDevice *device = system ? system->device(deviceGuid) : nullptr;
    // As in the other updaters, both cells must exist before either is written.
    if (!device || !m_widget->findDeviceItem(connectionGuid, deviceGuid, CDeviceConnectionsWidget::ColumnBrigade)
        || !m_widget->findDeviceItem(connectionGuid, deviceGuid, CDeviceConnectionsWidget::ColumnDevice)
        || !device->interviewInfo())
        return;
    // Taken once, as both builders lay out their texts for the view's font.
    const QFont font = m_widget->treeView()->font();
    setCell(connectionGuid, deviceGuid, CDeviceConnectionsWidget::ColumnBrigade,
            DeviceRowCells::videoUnitBrigadeCell(device, font));
    setCell(connectionGuid, deviceGuid, CDeviceConnectionsWidget::ColumnDevice,
            DeviceRowCells::videoUnitDeviceCell(device, font));
}

} // namespace OXTGui
