// The devices tab's rows: which devices are listed, the cells of a device row
// and its channels row, finding a row again, and the slots that add, remove
// and rebuild rows.

#include "devices/deviceconnectionswidget.h"

#include <QItemSelectionModel>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <typeinfo>


#include "devices/connectedmirror.h"
#include "devices/devicecellitem.h"
#include "devices/devicerowcells.h"
#include "devices/devicesconnectionstreeview.h"
#include "devices/signaling.h"
#include "model/archivestate.h"
#include "model/device.h"
#include "model/geoobjectsholder.h"
#include "model/presentobjects.h"
#include "model/states.h"
#include "model/stuff.h"
#include "widgets/boundedtext.h"
#include "widgets/channelsitemdelegate.h"
#include "widgets/deviceconnectionssortfilterproxymodel.h"

namespace OXTGui {

using namespace OXTCore;
using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using Delegate = CChannelsItemDelegate;

namespace {

// Rows moved into the places of deleted ones beyond this many are told as a
// new layout of their connection's rows.
constexpr int kRowsMovedOneAtATime = 16;
// A slice of a listing makes rows for about this long, looking at the clock
// after so many devices.
constexpr qint64 kListingSliceMs = 10;
constexpr int kListedBetweenLooks = 16;
// More devices than this join the table in a turn after the one that made
// the last of their rows.
constexpr int kListedInOneTurn = 1000;
// Rows added one at a time while more come join the table this far apart:
// each insertion also lays the rows out and paints the page again.
constexpr qint64 kAddedRowsSpacingMs = 2000;
constexpr qint64 kLongAddedBurstMs = 10000;
// The rows of a burst of added devices are made for about this long in a
// turn, looking at the clock after so many.
constexpr qint64 kMakingAddedRowsMs = 10;
constexpr int kMadeBetweenLooks = 16;

QStandardItem *newItem(const SDeviceCell &cell)
{
    return new CDeviceCellItem(cell);
}

// The Signaling cell of a device row. Its tool tip lists every channel past a
// threshold; it is made when asked for, from the device as it is then, since
// making it for every row as the rows were built held the GUI thread for
// half a minute at a large site.
class CSignalingItem : public CDeviceCellItem
{
public:
    explicit CSignalingItem(const SDeviceCell &cell)
        : CDeviceCellItem(cell)
    {
    }
    QVariant data(int role) const override
    {
        if (role != Qt::ToolTipRole)
            return CDeviceCellItem::data(role);
        const QStandardItemModel *rows = model();
        const QStandardItem *guidItem = rows ? rows->item(row(), CDeviceConnectionsWidget::ColumnChannels) : nullptr;
        if (!guidItem)
            return QString();
        return CDeviceConnectionsWidget::signalingToolTip(
            guidItem->data(CDeviceConnectionsWidget::ConnectionGuidRole).toUuid(),
            guidItem->data(CDeviceConnectionsWidget::DeviceGuidRole).toUuid());
    }
    QStandardItem *clone() const override { return new CSignalingItem(SDeviceCell()); }
};

// The Device cell of a listed row: its HTML is made when it is first drawn
// or measured and kept, its tool tip each time it is asked for, until a
// change of the device gives the cell its own.
class CDeviceItem : public CDeviceCellItem
{
public:
    CDeviceItem(const DeviceRowCells::SDeviceCellParts &parts, const QVariant &sortKey)
        : CDeviceCellItem(SDeviceCell{QString(), QString(), sortKey})
        , m_parts(parts)
        , m_deferredText(parts.deferred)
        , m_deferredToolTip(parts.deferred)
    {
    }
    QVariant data(int role) const override
    {
        if ((role == Qt::DisplayRole || role == Qt::EditRole) && m_deferredText) {
            if (m_html.isNull())
                m_html = m_parts.html();
            return m_html;
        }
        if (role == Qt::ToolTipRole && m_deferredToolTip)
            return m_parts.toolTip();
        // Fitting asks them of every row it measures.
        if (role == DeviceRowCells::CellRunsRole && m_deferredText) {
            if (!m_runs.isValid())
                m_runs = QVariant::fromValue(m_parts.runs());
            return m_runs;
        }
        return CDeviceCellItem::data(role);
    }
    void setData(const QVariant &value, int role) override
    {
        if (role == Qt::DisplayRole || role == Qt::EditRole) {
            m_deferredText = false;
            m_html = QString();
            m_runs = QVariant();
        } else if (role == Qt::ToolTipRole) {
            m_deferredToolTip = false;
        }
        if (!m_deferredText && !m_deferredToolTip)
            m_parts = DeviceRowCells::SDeviceCellParts();
        CDeviceCellItem::setData(value, role);
    }
    QStandardItem *clone() const override { return new CDeviceItem(DeviceRowCells::SDeviceCellParts(), QString()); }
    void takeContentsOf(const CDeviceCellItem &other) override
    {
        if (const auto *device = dynamic_cast<const CDeviceItem *>(&other)) {
            copyContentsOf(other);
            m_parts = device->m_parts;
            m_deferredText = device->m_deferredText;
            m_deferredToolTip = device->m_deferredToolTip;
            m_html = device->m_html;
            m_runs = device->m_runs;
            return;
        }
        CDeviceCellItem::takeContentsOf(other);
        m_parts = DeviceRowCells::SDeviceCellParts();
        m_deferredText = false;
        m_deferredToolTip = false;
        m_html = QString();
        m_runs = QVariant();
    }

protected:
    bool defersShownTexts() const override { return m_deferredText || m_deferredToolTip; }

private:
    DeviceRowCells::SDeviceCellParts m_parts;
    bool m_deferredText;
    bool m_deferredToolTip;
    mutable QString m_html;
    mutable QVariant m_runs;
};

bool isVideoUnit(const COXTDevice *device)
{
    return device->deviceType() == DeviceTypeVideoreg10 || device->deviceType() == DeviceTypeVideoreg11;
}

} // namespace

void CDeviceConnectionsWidget::fillConnectedRows()
{
    const QMap<QUuid, CClientConnection *> &connections = CClientConnectionHolder::instance()->connections();
    for (CClientConnection *connection : connections) {
        if (connection && connection->state() == CClientConnection::Connected)
            fillConnectionRows(connection);
    }
}

// A large connection is listed a slice of the turn at a time, its mirror held
// for each slice: its rows join the table in one insertion once all are made
// (see CDeviceRowsModel::beginConnectionFill). Made in one turn, the rows of
// tens of thousands of devices held the window for half a second. Another
// connection waits for its turn; one listed again starts afresh.
void CDeviceConnectionsWidget::fillConnectionRows(CClientConnection *connection)
{
    // Rows deleted before go first: a device deleted and added again is
    // listed again. Rows added before join the table before it.
    removeDeletedRows();
    joinAddedRows();
    if (!connection || connection->state() != CClientConnection::Connected)
        return;
    const QUuid guid = connection->guid();
    if (m_listing && m_listing->connectionGuid != guid) {
        if (!m_listingsWaiting.contains(guid))
            m_listingsWaiting.append(guid);
        return;
    }
    if (m_listing)
        dropListing();
    startListing(connection);
}

void CDeviceConnectionsWidget::startListing(CClientConnection *connection)
{
    const CConnectedMirror mirror(connection);
    if (!mirror.isValid())
        return;
    const COXTDeviceHolder *devices = mirror.system()->deviceHolder();
    if (!devices || !mirror.system()->stuffHolder() || !mirror.system()->geoObjectsHolder())
        return;
    m_listing.reset(new SListing);
    m_listing->connectionGuid = connection->guid();
    m_listing->connectionName = connection->name();
    m_listing->font = m_treeView->font();
    m_listing->devices = devices->devices().keys();
    m_model->beginConnectionFill(m_listing->connectionGuid);
    listSlice();
}

void CDeviceConnectionsWidget::listSlice()
{
    if (!m_listing)
        return;
    if (m_listing->made) {
        joinListedRows();
        return;
    }
    {
        const CConnectedMirror mirror(m_listing->connectionGuid);
        const COXTSystem *system = mirror.isValid() ? mirror.system() : nullptr;
        const COXTStuffHolder *stuff = system ? system->stuffHolder() : nullptr;
        const COXTGeoObjectsHolder *geo = system ? system->geoObjectsHolder() : nullptr;
        if (!stuff || !geo) {
            // Gone meanwhile: what it left goes with it.
            dropListing();
            nextListing();
            return;
        }
        if (m_treeView->font() != m_listing->font) {
            // Its cells are made in one font.
            CClientConnection *connection = mirror.connection();
            dropListing();
            startListing(connection);
            return;
        }
        QElapsedTimer clock;
        clock.start();
        SListing &listing = *m_listing;
        while (listing.next < listing.devices.size()
               && (listing.next % kListedBetweenLooks != 0 || clock.elapsed() < kListingSliceMs)) {
            const COXTDevice *device = system->device(listing.devices.at(listing.next++));
            if (!device)
                continue;
            if (isVideoUnit(device)) {
                addVideoUnitRows(device, listing.connectionName, listing.connectionGuid);
            } else if (const COXTFrontDevice *frontDevice = mirror.frontSystem()->frontDevice(device->objectGuid())) {
                addDeviceRows(device, frontDevice, stuff, geo, listing.connectionName, listing.connectionGuid,
                              &listing.shared);
            }
        }
        if (listing.next < listing.devices.size() || listing.next > kListedInOneTurn) {
            // The rows join the table in a turn of their own: the proxy
            // sorts them all then.
            listing.made = listing.next >= listing.devices.size();
            m_listingTimer->start();
            return;
        }
    }
    joinListedRows();
}

void CDeviceConnectionsWidget::joinListedRows()
{
    m_listing.reset();
    // One insertion, which the proxy sorts: each cell's sort key is read
    // once for all of its comparisons.
    {
        const CDeviceConnectionsSortFilterProxyModel::CSortKeyScope keys(m_proxy);
        m_model->endConnectionFill();
    }
    nextListing();
}

void CDeviceConnectionsWidget::dropListing()
{
    if (!m_listing)
        return;
    const QUuid guid = m_listing->connectionGuid;
    m_listing.reset();
    m_listingTimer->stop();
    removeConnectionRows(guid);
}

void CDeviceConnectionsWidget::nextListing()
{
    while (!m_listing && !m_listingsWaiting.isEmpty()) {
        CClientConnection *connection = CClientConnectionHolder::instance()->getConnection(m_listingsWaiting.takeFirst());
        if (connection && connection->state() == CClientConnection::Connected)
            startListing(connection);
    }
}

int CDeviceConnectionsWidget::devicesToList() const
{
    // A listing's rows join the table all at once.
    int devices = m_devicesAdded.size() + (m_listing ? m_listing->devices.size() : 0);
    for (const QUuid &guid : m_listingsWaiting) {
        const CConnectedMirror mirror(guid);
        if (mirror.isValid() && mirror.system()->deviceHolder())
            devices += mirror.system()->deviceHolder()->devices().size();
    }
    return devices;
}

bool CDeviceConnectionsWidget::passesSubdivisionFilter(const COXTDevice *device) const
{
    return m_subdivisionFilter->isEmpty() || m_subdivisionFilter->contains(device->subDivisionGuid());
}

void CDeviceConnectionsWidget::addDeviceRows(const COXTDevice *device, const COXTFrontDevice *frontDevice,
                                             const COXTStuffHolder *stuff, const COXTGeoObjectsHolder *geo,
                                             const QString &connectionName, const QUuid &connectionGuid,
                                             DeviceRowCells::CListingCells *shared)
{
    if (!device || !passesSubdivisionFilter(device) || isListed(connectionGuid, device->objectGuid()))
        return;
    DeviceRowCells::SDeviceRow cells;
    if (!DeviceRowCells::readDeviceRow(device, frontDevice, stuff, geo, connectionName, m_treeView->font(),
                                       m_showHiddenDevices, cells, shared))
        return;

    QStandardItem *guidItem = new CDeviceKeyItem(connectionGuid, device->objectGuid());
    guidItem->setData(cells.suffix, SortSuffixRole);
    // Its text and tool tip are made when asked for; none is stored meanwhile.
    QStandardItem *deviceItem = cells.deviceParts.deferred ? new CDeviceItem(cells.deviceParts, cells.device.sortKey)
                                                           : newItem(cells.device);
    QStandardItem *signalingItem = new CSignalingItem(cells.signalingCell);
    signalingItem->setData(cells.signaling, SignalingStateRole);
    // A device already in alarm sounds at its first refresh.
    signalingItem->setData(cells.signaling == SignalingAlarm, AlarmPendingRole);
    const QList<QStandardItem *> row{
        guidItem,
        newItem(cells.connection),
        newItem(cells.brigade),
        newItem(cells.geo[0]),
        newItem(cells.geo[1]),
        newItem(cells.geo[2]),
        newItem(cells.work),
        newItem(cells.archive),
        deviceItem,
        signalingItem,
        newItem(cells.gps),
        newItem(cells.video),
        newItem(cells.interview),
    };
    m_model->appendRow(connectionGuid, row);
    m_rowIndex.insert(qMakePair(connectionGuid, device->objectGuid()), guidItem);
    addChannelsRow(cells.channelList, connectionGuid, device->objectGuid());
}

void CDeviceConnectionsWidget::addVideoUnitRows(const COXTDevice *device, const QString &connectionName,
                                                const QUuid &connectionGuid)
{
    if (!device || !passesSubdivisionFilter(device) || !device->interviewInfo()
        || isListed(connectionGuid, device->objectGuid()))
        return;
    const QFont font = m_treeView->font();
    const QString host = DeviceRowCells::videoUnitHost(device);
    const SDeviceCell empty{QString(), QString(), elidedText(host)};
    QStandardItem *guidItem = new CDeviceKeyItem(connectionGuid, device->objectGuid());
    guidItem->setData(QString(), SortSuffixRole);
    QList<QStandardItem *> row{guidItem, newItem(DeviceRowCells::connectionCell(connectionName, QString())),
                               newItem(DeviceRowCells::videoUnitBrigadeCell(device, font))};
    for (int column = ColumnField; column <= ColumnArchive; ++column)
        row.append(newItem(empty));
    row.append(newItem(DeviceRowCells::videoUnitDeviceCell(device, font)));
    for (int column = ColumnSignaling; column <= ColumnVideo; ++column)
        row.append(newItem(empty));
    row.append(newItem(DeviceRowCells::videoUnitInterviewCell(device)));
    row.at(ColumnSignaling)->setData(SignalingNormal, SignalingStateRole);
    m_model->appendRow(connectionGuid, row);
    m_rowIndex.insert(qMakePair(connectionGuid, device->objectGuid()), guidItem);
    // A video unit's channels row lists no channels.
    addChannelsRow(Delegate::SChannelInfoList(), connectionGuid, device->objectGuid());
}

void CDeviceConnectionsWidget::addChannelsRow(const Delegate::SChannelInfoList &list, const QUuid &connectionGuid,
                                              const QUuid &deviceGuid)
{
    // Each cell sorts by the device row's cell above it, which it finds
    // when its sort key is asked for.
    QList<QStandardItem *> row;
    row.reserve(ColumnCount);
    for (int column = 0; column < ColumnCount; ++column) {
        row.append(column == ColumnChannels ? new CDeviceKeyItem(connectionGuid, deviceGuid, m_model)
                                            : new CDeviceCellItem(m_model));
    }
    row.first()->setData(QVariant::fromValue(list), Qt::DisplayRole);
    row.first()->setData(QVariant::fromValue(Delegate::SChannelsDrawInfo()), DrawInfoRole);
    m_model->appendRow(connectionGuid, row);
}

bool CDeviceConnectionsWidget::isListed(const QUuid &connectionGuid, const QUuid &deviceGuid) const
{
    const QPair<QUuid, QUuid> device(connectionGuid, deviceGuid);
    return m_rowIndex.contains(device) || m_devicesAddedSet.contains(device);
}

QStandardItem *CDeviceConnectionsWidget::findDeviceItem(const QUuid &connectionGuid, const QUuid &deviceGuid,
                                                        int column) const
{
    // The key cell knows its row among its connection's rows; a device added
    // since the last rows joined the table joins it now, with those added
    // before it.
    const QPair<QUuid, QUuid> device(connectionGuid, deviceGuid);
    if (m_devicesAddedSet.contains(device))
        joinAddedRows();
    const QStandardItem *key = m_rowIndex.value(device, nullptr);
    if (key && !key->model())
        insertAddedRows();
    return key && key->model() ? key->model()->item(key->row(), column) : nullptr;
}

// The rows of the devices added since the last rows joined the table, made
// in the order of their notices from the mirrors as they are now, each
// connection's under one hold of its mirror; within budgetMs when it is not
// negative (a slice of a burst). Made one notice at a time, each in a turn
// of its own, the rows took three times as long.
void CDeviceConnectionsWidget::makeAddedRows(qint64 budgetMs)
{
    QElapsedTimer clock;
    clock.start();
    m_model->setHolding(true);
    int made = 0;
    bool out = false;
    while (made < m_devicesAdded.size() && !out) {
        const QUuid connectionGuid = m_devicesAdded.at(made).first;
        const CConnectedMirror mirror(connectionGuid);
        const QString name = mirror.isValid() ? mirror.connection()->name() : QString();
        for (; made < m_devicesAdded.size() && m_devicesAdded.at(made).first == connectionGuid; ++made) {
            if (budgetMs >= 0 && made > 0 && made % kMadeBetweenLooks == 0 && clock.elapsed() >= budgetMs) {
                out = true;
                break;
            }
            const QPair<QUuid, QUuid> added = m_devicesAdded.at(made);
            m_devicesAddedSet.remove(added);
            const COXTDevice *device = mirror.isValid() ? mirror.system()->device(added.second) : nullptr;
            if (!device)
                continue;
            if (isVideoUnit(device)) {
                addVideoUnitRows(device, name, connectionGuid);
            } else if (const COXTFrontDevice *frontDevice = mirror.frontSystem()->frontDevice(added.second)) {
                addDeviceRows(device, frontDevice, mirror.system()->stuffHolder(),
                              mirror.system()->geoObjectsHolder(), name, connectionGuid, addedCells());
            }
        }
    }
    m_devicesAdded.remove(0, made);
    m_model->setHolding(false);
}

void CDeviceConnectionsWidget::joinAddedRows() const
{
    // Only the rows change: a lookup may make them join.
    const_cast<CDeviceConnectionsWidget *>(this)->makeAddedRows(-1);
    insertAddedRows();
}

void CDeviceConnectionsWidget::insertAddedRows() const
{
    if (!m_model->holdsRows())
        return;
    // One insertion, which the proxy sorts: each cell's sort key is read
    // once for all of its comparisons.
    const CDeviceConnectionsSortFilterProxyModel::CSortKeyScope keys(m_proxy);
    m_model->insertHeldRows();
}

void CDeviceConnectionsWidget::endAddedBurst()
{
    // A burst's rows are made over as many turns as they take, and join the
    // table together in a turn of their own: the insertion sorts them into
    // the proxy, and the view lays out, measures and paints the table in the
    // three turns after it. Devices added meanwhile wait for the next burst.
    if (!m_joiningAdded) {
        makeAddedRows(kMakingAddedRowsMs);
        m_joiningAdded = m_devicesAdded.isEmpty();
        m_addTimer->start(0);
        return;
    }
    m_joiningAdded = false;
    if (m_model->holdsRows()) {
        insertAddedRows();
        m_treeView->spreadJoinOverTurns();
    }
    m_addedCells.reset();
    m_addedRowsJoined.start();
    if (!m_devicesAdded.isEmpty())
        m_addTimer->start(addedRowsDelayMs());
}

// Each insertion makes the proxy and the view pass over every row of the
// table and paint the page again: the rows of a stream of devices added over
// many seconds, each turn's few joining on their own, held the GUI thread
// most of the time. Spaced so, the passes take a few hundredths of it; a
// device added after a quiet spell of that long joins at the end of its turn.
// A stream that goes on longer joins twice as far apart: each join lays out
// and paints the whole page again, whatever the rows it brings.
int CDeviceConnectionsWidget::addedRowsDelayMs()
{
    if (!m_addedRowsJoined.isValid() || m_addedRowsJoined.elapsed() >= kAddedRowsSpacingMs)
        m_addedBurst.start();
    const qint64 spacing =
        m_addedBurst.elapsed() >= kLongAddedBurstMs ? 2 * kAddedRowsSpacingMs : kAddedRowsSpacingMs;
    if (!m_addedRowsJoined.isValid())
        return 0;
    return int(qMax<qint64>(0, spacing - m_addedRowsJoined.elapsed()));
}

DeviceRowCells::CListingCells *CDeviceConnectionsWidget::addedCells()
{
    const QFont font = m_treeView->font();
    if (!m_addedCells || m_addedCellsFont != font) {
        m_addedCells.reset(new DeviceRowCells::CListingCells);
        m_addedCellsFont = font;
    }
    return m_addedCells.data();
}

// The connection's rows leave in one step, its model taken out whole, and
// are freed a slice at a time on later turns: a reconnect adds its rows
// meanwhile. When the current row goes, the view moves the current index
// past the removed rows and, told so by the selection model, measures every
// row on the way there (each a laid-out HTML cell): minutes with tens of
// thousands of rows. The selection model tells nobody while the rows go;
// the view lays out and repaints after the removal anyway, and whoever needs
// the selection reads it when it does.
void CDeviceConnectionsWidget::removeConnectionRows(const QUuid &connectionGuid)
{
    for (int i = m_devicesAdded.size() - 1; i >= 0; --i) {
        if (m_devicesAdded.at(i).first == connectionGuid)
            m_devicesAddedSet.remove(m_devicesAdded.takeAt(i));
    }
    m_listingsWaiting.removeAll(connectionGuid);
    if (m_listing && m_listing->connectionGuid == connectionGuid) {
        m_listing.reset();
        m_listingTimer->stop();
    }
    const QSignalBlocker quiet(m_treeView ? m_treeView->selectionModel() : nullptr);
    for (auto it = m_rowIndex.begin(); it != m_rowIndex.end();)
        it = it.key().first == connectionGuid ? m_rowIndex.erase(it) : std::next(it);
    QStandardItemModel *rows = m_model->takeConnectionRows(connectionGuid);
    // Its deleted devices go with it.
    dropRowsToRemove(rows);
    m_itemRelease->add(rows);
}

void CDeviceConnectionsWidget::rebuildConnectedRows()
{
    // Rows come and go aloud, also in the middle of a flush whose cell
    // changes are quiet.
    const bool quiet = m_model->blockSignals(false);
    const QMap<QUuid, CClientConnection *> &connections = CClientConnectionHolder::instance()->connections();
    for (CClientConnection *connection : connections) {
        if (connection && connection->state() == CClientConnection::Connected)
            removeConnectionRows(connection->guid());
    }
    fillConnectedRows();
    m_model->blockSignals(quiet);
}

// ------------------------------------------------------------ row-level slots

void CDeviceConnectionsWidget::slotConnectionSystemInitialized(const QUuid &connectionGuid)
{
    CClientConnection *connection = CClientConnectionHolder::instance()->getConnection(connectionGuid);
    if (connection && connection->state() == CClientConnection::Connected)
        fillConnectionRows(connection);
}

void CDeviceConnectionsWidget::slotConnectionSystemDeinitialized(const QUuid &connectionGuid)
{
    removeConnectionRows(connectionGuid);
    m_subdivisionFilter->clear();
    // Its listing, under way, gave its turn to the next.
    nextListing();
}

void CDeviceConnectionsWidget::slotConnectionAddedDevice(const QUuid &connectionGuid, const QUuid &deviceGuid)
{
    removeDeletedRows();
    if (isListed(connectionGuid, deviceGuid))
        return;
    // The rows are made with the rest of the burst, from the mirror as it is
    // then, and join the table together; the burst's rows share their cells.
    const QPair<QUuid, QUuid> device(connectionGuid, deviceGuid);
    m_devicesAdded.append(device);
    m_devicesAddedSet.insert(device);
    if (!m_addTimer->isActive())
        m_addTimer->start(addedRowsDelayMs());
}

void CDeviceConnectionsWidget::slotConnectionDeletedDevice(const QUuid &connectionGuid, const QUuid &deviceGuid)
{
    // Found by the index; the rows leave at the end of the burst of notices
    // this one came in, or before rows are added. A device added in this
    // burst goes the way of a device in the table.
    const QPair<QUuid, QUuid> device(connectionGuid, deviceGuid);
    if (m_devicesAddedSet.contains(device))
        joinAddedRows();
    QStandardItem *key = m_rowIndex.value(device, nullptr);
    if (!key)
        return;
    // A row added in this burst goes the way of a row in the table.
    if (!key->model())
        insertAddedRows();
    m_rowsToRemove.insert(device, key);
    if (!m_removalTimer->isActive())
        m_removalTimer->start();
}

// The operator's selection and current cell, by device, while rows move
// under them: they stay on their devices, and leave with a device deleted.
// The view is not told while the rows move (see removeConnectionRows).
class CDeviceConnectionsWidget::CKeptSelection
{
public:
    explicit CKeptSelection(CDeviceConnectionsWidget *widget)
        : m_widget(widget)
        , m_selection(widget->m_treeView ? widget->m_treeView->selectionModel() : nullptr)
    {
        if (!m_selection)
            return;
        for (const QModelIndex &index : m_selection->selectedRows(ColumnChannels))
            m_selected.append(placeOf(index));
        m_current = placeOf(m_selection->currentIndex());
        m_currentColumn = m_selection->currentIndex().column();
        m_wasBlocked = m_selection->blockSignals(true);
        m_selection->clearSelection();
    }
    ~CKeptSelection()
    {
        if (!m_selection)
            return;
        // The current cell follows its device quietly: told, the view would
        // scroll to it.
        const QModelIndex current = indexOf(m_current, m_currentColumn);
        if (placeOf(m_selection->currentIndex()).device != m_current.device || !current.isValid())
            m_selection->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
        m_selection->blockSignals(m_wasBlocked);
        if (m_selected.isEmpty())
            return;
        QItemSelection selection;
        for (const SPlace &place : qAsConst(m_selected)) {
            const QModelIndex index = indexOf(place, ColumnChannels);
            if (index.isValid())
                selection.select(index, index);
        }
        m_selection->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    CKeptSelection(const CKeptSelection &) = delete;
    CKeptSelection &operator=(const CKeptSelection &) = delete;

private:
    struct SPlace
    {
        QPair<QUuid, QUuid> device;
        bool channelsRow = false;
    };

    SPlace placeOf(const QModelIndex &shown) const
    {
        const QModelIndex source = m_widget->m_proxy->mapToSource(shown);
        if (!source.isValid())
            return SPlace();
        const QModelIndex key = source.sibling(source.row(), ColumnChannels);
        return {{key.data(ConnectionGuidRole).toUuid(), key.data(DeviceGuidRole).toUuid()}, source.row() % 2 == 1};
    }
    QModelIndex indexOf(const SPlace &place, int column) const
    {
        const QStandardItem *key = m_widget->m_rowIndex.value(place.device, nullptr);
        if (!key || !key->model() || column < 0)
            return QModelIndex();
        const QStandardItem *cell = key->model()->item(key->row() + (place.channelsRow ? 1 : 0), column);
        return m_widget->m_proxy->mapFromSource(m_widget->m_model->indexFromItem(cell));
    }

    CDeviceConnectionsWidget *m_widget;
    QItemSelectionModel *m_selection;
    QVector<SPlace> m_selected;
    SPlace m_current;
    int m_currentColumn = -1;
    bool m_wasBlocked = false;
};

// The rows of the devices deleted since the last turn, in one pass. No row
// leaves from the middle of its connection's rows: the rows of devices
// listed after the holes move into them, and the last rows go. (A cell
// leaving its model, or looked up in it, is looked for from where it was
// last seen, a cell at a time: each row removed from the middle left every
// cell below it to be looked for that much further at each later look-up,
// and deleting a large project's devices one by one held the GUI thread
// for minutes.)
void CDeviceConnectionsWidget::removeDeletedRows()
{
    m_removalTimer->stop();
    if (m_rowsToRemove.isEmpty())
        return;
    // Rows added before the deletions join the table first, as they came.
    joinAddedRows();
    QHash<QStandardItemModel *, QVector<int>> deleted;
    for (auto it = m_rowsToRemove.cbegin(); it != m_rowsToRemove.cend(); ++it) {
        m_rowIndex.remove(it.key());
        deleted[it.value()->model()].append(it.value()->row());
    }
    m_rowsToRemove.clear();
    const CKeptSelection kept(this);
    for (auto it = deleted.begin(); it != deleted.end(); ++it)
        removeDeviceRowsOf(it.key(), it.value());
}

void CDeviceConnectionsWidget::removeDeviceRowsOf(QStandardItemModel *rows, QVector<int> &deviceRows)
{
    std::sort(deviceRows.begin(), deviceRows.end());
    const int count = rows->rowCount();
    const int tail = count - 2 * deviceRows.size();
    QVector<int> holes;
    for (int row : qAsConst(deviceRows)) {
        if (row < tail)
            holes.append(row);
    }
    QVector<int> movers;
    for (int row = tail, next = 0; row < count; row += 2) {
        while (next < deviceRows.size() && deviceRows.at(next) < row)
            ++next;
        if (next >= deviceRows.size() || deviceRows.at(next) != row)
            movers.append(row);
    }
    bool movable = holes.size() == movers.size();
    for (int i = 0; movable && i < holes.size(); ++i)
        movable = sameRowKind(rows, holes.at(i), movers.at(i));
    if (!movable) {
        removeRowsFromTheBottom(rows, deviceRows);
        return;
    }
    // Many rows moved are told as one new layout of the connection's rows,
    // sorted again once: told one row at a time, the view measured each
    // moved row and the table sorted it into place.
    const bool asLayout = holes.size() > kRowsMovedOneAtATime;
    if (asLayout)
        emit rows->layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    {
        const QScopedValueRollback<bool> moving(m_movingRows, true);
        for (int i = 0; i < holes.size(); ++i)
            moveDeviceRows(rows, movers.at(i), holes.at(i), !asLayout);
    }
    if (asLayout) {
        const CDeviceConnectionsSortFilterProxyModel::CSortKeyScope keys(m_proxy);
        emit rows->layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }
    rows->removeRows(tail, count - tail);
}

bool CDeviceConnectionsWidget::sameRowKind(const QStandardItemModel *rows, int first, int second)
{
    // Devices and video units differ in their key and Signaling cells.
    for (int column : {int(ColumnChannels), int(ColumnSignaling)}) {
        const QStandardItem *a = rows->item(first, column);
        const QStandardItem *b = rows->item(second, column);
        if (!a || !b || typeid(*a) != typeid(*b))
            return false;
    }
    return true;
}

// The device's two rows take the place of two others, cell by cell.
void CDeviceConnectionsWidget::moveDeviceRows(QStandardItemModel *rows, int from, int to, bool tell)
{
    for (int offset = 0; offset < 2; ++offset) {
        for (int column = 0; column < rows->columnCount(); ++column) {
            auto *target = static_cast<CDeviceCellItem *>(rows->item(to + offset, column));
            const auto *source = static_cast<const CDeviceCellItem *>(rows->item(from + offset, column));
            if (target && source)
                target->takeContentsOf(*source);
        }
    }
    QStandardItem *key = rows->item(to, ColumnChannels);
    m_rowIndex.insert(qMakePair(key->data(ConnectionGuidRole).toUuid(), key->data(DeviceGuidRole).toUuid()), key);
    if (tell)
        emit rows->dataChanged(rows->index(to, 0), rows->index(to + 1, rows->columnCount() - 1));
}

// Rows apart can only leave one run at a time, from the bottom up: no
// removal moves a cell still to be removed.
void CDeviceConnectionsWidget::removeRowsFromTheBottom(QStandardItemModel *rows, const QVector<int> &deviceRows)
{
    for (int last = deviceRows.size() - 1; last >= 0;) {
        int first = last;
        while (first > 0 && deviceRows.at(first - 1) == deviceRows.at(first) - 2)
            --first;
        rows->removeRows(deviceRows.at(first), 2 * (last - first + 1));
        last = first - 1;
    }
}

void CDeviceConnectionsWidget::dropRowsToRemove(const QStandardItemModel *rows)
{
    for (auto it = m_rowsToRemove.begin(); it != m_rowsToRemove.end();)
        it = it.value()->model() == rows ? m_rowsToRemove.erase(it) : std::next(it);
}

void CDeviceConnectionsWidget::showChangedRows(const QVector<QPair<QUuid, QUuid>> &devices)
{
    const QModelIndex top = m_treeView->indexAt(QPoint(0, 0));
    if (!top.isValid() || devices.isEmpty())
        return;
    const QModelIndex bottom = m_treeView->indexAt(QPoint(0, m_treeView->viewport()->height() - 1));
    const int first = top.row();
    const int last = bottom.isValid() ? bottom.row() : m_proxy->rowCount() - 1;
    const QScopedValueRollback<bool> fitted(m_movingRows, true);
    for (const QPair<QUuid, QUuid> &device : devices) {
        const QStandardItem *key = m_rowIndex.value(device, nullptr);
        QStandardItemModel *rows = key ? key->model() : nullptr;
        if (!rows)
            continue;
        // The device row (its key cell shows nothing) and its channels row.
        for (int offset = 0; offset < 2; ++offset) {
            const int row = key->row() + offset;
            const QModelIndex shown = m_proxy->mapFromSource(m_model->indexFromItem(rows->item(row, 0)));
            if (shown.isValid() && first <= shown.row() && shown.row() <= last)
                emit rows->dataChanged(rows->index(row, offset == 0 ? 1 : 0), rows->index(row, ColumnCount - 1));
        }
    }
}

void CDeviceConnectionsWidget::slotConnectionChangedName(const QUuid &connectionGuid, const QString &name)
{
    joinAddedRows();
    for (int row = 0; row < m_model->rowCount(); row += 2) {
        const QStandardItem *item = m_model->item(row, ColumnChannels);
        if (!item || item->data(ConnectionGuidRole).toUuid() != connectionGuid)
            continue;
        DeviceRowCells::connectionCell(name, item->data(SortSuffixRole).toString())
            .applyTo(m_model->item(row, ColumnServerConnection));
    }
    invalidateProxy();
}

} // namespace OXTGui
