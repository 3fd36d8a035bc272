// The devices tab's rows: which devices are listed, the cells of a device row
// and its channels row, finding a row again, and the slots that add, remove
// and rebuild rows.

#include "devices/deviceconnectionswidget.h"

#include <QItemSelectionModel>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTimer>

#include <algorithm>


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
        return CDeviceCellItem::data(role);
    }
    void setData(const QVariant &value, int role) override
    {
        if (role == Qt::DisplayRole || role == Qt::EditRole) {
            m_deferredText = false;
            m_html = QString();
        } else if (role == Qt::ToolTipRole) {
            m_deferredToolTip = false;
        }
        if (!m_deferredText && !m_deferredToolTip)
            m_parts = DeviceRowCells::SDeviceCellParts();
        CDeviceCellItem::setData(value, role);
    }
    QStandardItem *clone() const override { return new CDeviceItem(DeviceRowCells::SDeviceCellParts(), QString()); }

private:
    DeviceRowCells::SDeviceCellParts m_parts;
    bool m_deferredText;
    bool m_deferredToolTip;
    mutable QString m_html;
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

void CDeviceConnectionsWidget::fillConnectionRows(CClientConnection *connection)
{
    // Rows deleted before go first: a device deleted and added again is
    // listed again.
    removeDeletedRows();
    const CConnectedMirror mirror(connection);
    if (!mirror.isValid())
        return;
    const COXTSystem *system = mirror.system();
    const COXTDeviceHolder *devices = system->deviceHolder();
    const COXTStuffHolder *stuff = system->stuffHolder();
    const COXTGeoObjectsHolder *geo = system->geoObjectsHolder();
    if (!devices || !stuff || !geo)
        return;
    const QString name = connection->name();
    const QUuid guid = connection->guid();
    m_model->beginConnectionFill(guid);
    DeviceRowCells::CListingCells shared;
    for (const COXTDevice *device : OXTCore::presentObjects(devices->devices())) {
        if (!device)
            continue;
        if (isVideoUnit(device)) {
            addVideoUnitRows(device, name, guid);
        } else if (const COXTFrontDevice *frontDevice = mirror.frontSystem()->frontDevice(device->objectGuid())) {
            addDeviceRows(device, frontDevice, stuff, geo, name, guid, &shared);
        }
    }
    // The rows join the table in one insertion, which the proxy sorts: each
    // cell's sort key is read once for all of its comparisons.
    const CDeviceConnectionsSortFilterProxyModel::CSortKeyScope keys(m_proxy);
    m_model->endConnectionFill();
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
    return m_rowIndex.contains(qMakePair(connectionGuid, deviceGuid));
}

QStandardItem *CDeviceConnectionsWidget::findDeviceItem(const QUuid &connectionGuid, const QUuid &deviceGuid,
                                                        int column) const
{
    // The key cell knows its row among its connection's rows.
    const QStandardItem *key = m_rowIndex.value(qMakePair(connectionGuid, deviceGuid), nullptr);
    return key ? key->model()->item(key->row(), column) : nullptr;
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
}

void CDeviceConnectionsWidget::slotConnectionAddedDevice(const QUuid &connectionGuid, const QUuid &deviceGuid)
{
    removeDeletedRows();
    const CConnectedMirror mirror(connectionGuid);
    if (!mirror.isValid())
        return;
    const COXTDevice *device = mirror.system()->device(deviceGuid);
    if (!device)
        return;
    const QString name = mirror.connection()->name();
    if (isVideoUnit(device)) {
        addVideoUnitRows(device, name, connectionGuid);
    } else if (const COXTFrontDevice *frontDevice = mirror.frontSystem()->frontDevice(deviceGuid)) {
        addDeviceRows(device, frontDevice, mirror.system()->stuffHolder(), mirror.system()->geoObjectsHolder(), name,
                      connectionGuid);
    }
}

void CDeviceConnectionsWidget::slotConnectionDeletedDevice(const QUuid &connectionGuid, const QUuid &deviceGuid)
{
    // Found by the index; the rows leave at the end of the burst of notices
    // this one came in, or before rows are added.
    const QPair<QUuid, QUuid> device(connectionGuid, deviceGuid);
    QStandardItem *key = m_rowIndex.value(device, nullptr);
    if (!key)
        return;
    m_rowsToRemove.insert(device, key);
    if (!m_removalTimer->isActive())
        m_removalTimer->start();
}

// The rows of the devices deleted since the last turn, in one pass from the
// bottom up. A cell leaving its model is looked for from where it was last
// seen: removed in the order the notices came, each deletion moved the cells
// of the next ones, and walking every row for each device besides held the
// GUI thread for minutes when a large project's devices went one by one.
void CDeviceConnectionsWidget::removeDeletedRows()
{
    m_removalTimer->stop();
    QVector<QPair<int, QStandardItem *>> rows;
    rows.reserve(m_rowsToRemove.size());
    for (auto it = m_rowsToRemove.cbegin(); it != m_rowsToRemove.cend(); ++it) {
        m_rowIndex.remove(it.key());
        rows.append({m_model->indexFromItem(it.value()).row(), it.value()});
    }
    m_rowsToRemove.clear();
    std::sort(rows.begin(), rows.end(),
              [](const QPair<int, QStandardItem *> &a, const QPair<int, QStandardItem *> &b) { return a.first > b.first; });
    // Devices listed one after the other leave together: each removal costs
    // the table's sorting a walk of all its rows.
    for (int i = 0; i < rows.size();) {
        int first = i;
        while (first + 1 < rows.size() && rows.at(first + 1).first == rows.at(first).first - 2
               && rows.at(first + 1).second->model() == rows.at(i).second->model())
            ++first;
        m_model->removeDeviceRows(rows.at(first).second, 2 * (first - i + 1));
        i = first + 1;
    }
}

void CDeviceConnectionsWidget::dropRowsToRemove(const QStandardItemModel *rows)
{
    for (auto it = m_rowsToRemove.begin(); it != m_rowsToRemove.end();)
        it = it.value()->model() == rows ? m_rowsToRemove.erase(it) : std::next(it);
}

void CDeviceConnectionsWidget::slotConnectionChangedName(const QUuid &connectionGuid, const QString &name)
{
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
