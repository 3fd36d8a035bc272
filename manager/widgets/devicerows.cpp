/*
 * Turns an index of the devices proxy into cells of its source model and reads or writes the row's
 * state there. Each public function first gets the proxy from devicesProxy and then maps the index
 * to the source. The GUIDs, the channel list and the draw info sit in one column of the row, which
 * guidCell reaches from any cell of it. Whether a device opens its channels row comes from the
 * front system of its connection, and the mirrored system is consulted only when that has no front
 * device.
 */
#include "devicerows.h"

#include <QConcatenateTablesProxyModel>
#include <QStandardItemModel>

#include "clientshareddata.h"
#include "connectionholder.h"
#include "deviceconnectionssortfilterproxymodel.h"
#include "mirrorlocker.h"
#include "model/device.h"
#include "model/system.h"
#include "state/connectionfrontsystems.h"
#include "state/frontsystem.h"

namespace OXTGui {

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using Proxy = CDeviceConnectionsSortFilterProxyModel;

namespace {

const Proxy *devicesProxy(const QModelIndex &index)
{
    // An invalid index has a null model, which the cast passes on as null, so it is refused here
    // too. Callers may use sourceModel() without a check of their own.
    const auto *proxy = qobject_cast<const Proxy *>(index.model());
    return proxy && proxy->sourceModel() ? proxy : nullptr;
}

// The source cell that carries the row's GUIDs and channels data.
QModelIndex guidCell(const Proxy *proxy, const QModelIndex &sourceIndex)
{
    return sourceIndex.sibling(sourceIndex.row(), proxy->guidColumn);
}

// A device without a display record counts only when it is a video unit.
bool isVideoUnitWithoutRecord(const CClientConnection *connection, const QUuid &deviceGuid)
{
    // The locker stays in scope until the return, so the device pointer taken from its storage is
    // not used after it.
    OXTClient::CMirrorLocker mirror(connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
    if (!mirror.storage() || !mirror.storage()->system())
        return false;
    const OXTCore::COXTDevice *device = mirror.storage()->system()->device(deviceGuid);
    return device
           && (device->deviceType() == OXTCore::DeviceTypeVideoreg10
               || device->deviceType() == OXTCore::DeviceTypeVideoreg11);
}

// Whether the row is shown at all, and whether its device opens its channels row.
bool readShowChannelsRow(const Proxy *proxy, const QModelIndex &sourceIndex, bool &showChannelsRow)
{
    // Writes showChannelsRow only when a graphics state is found. On the other paths the caller's
    // value stays, so a video unit accepted by the last line keeps the false preset by
    // readDeviceRowState.
    const QModelIndex cell = guidCell(proxy, sourceIndex);
    const QUuid connectionGuid = cell.data(proxy->connectionGuidRole).toUuid();
    const QUuid deviceGuid = cell.data(proxy->deviceGuidRole).toUuid();
    const CClientConnection *connection = CClientConnectionHolder::instance()->getConnection(connectionGuid);
    if (!connection || connection->state() != CClientConnection::Connected)
        return false;
    const OXTGui::COXTFrontSystem *frontSystem = frontSystemOf(connection);
    if (!frontSystem)
        return false;
    if (const OXTGui::COXTFrontDevice *frontDevice = frontSystem->frontDevice(deviceGuid)) {
        // A front device without a graphics state ends the search: the video unit test is only for
        // devices with no front device at all.
        if (!frontDevice->graphicsState())
            return false;
        showChannelsRow = frontDevice->graphicsState()->showChannelsRow();
        return true;
    }
    return isVideoUnitWithoutRecord(connection, deviceGuid);
}

} // namespace

bool readDeviceRowState(const QModelIndex &index, bool &showChannelsRow, QModelIndex &sourceIndex, bool &shaded)
{
    // The outputs are reset before the first return, so a failed call leaves no values from an
    // earlier row. When only the device check fails, sourceIndex is already mapped and stays set.
    showChannelsRow = false;
    shaded = false;
    sourceIndex = QModelIndex();
    const Proxy *proxy = devicesProxy(index);
    if (!proxy)
        return false;
    sourceIndex = proxy->mapToSource(index);
    if (!readShowChannelsRow(proxy, sourceIndex, showChannelsRow))
        return false;
    // Odd source rows subtract one, so that a row counting one more device row above it gets the
    // same parity. Source row 4 with 2 above gives 0 + 2 = 2, shaded; source row 5 with 3 above
    // gives -1 + 3 = 2, shaded as well.
    const int start = sourceIndex.row() % 2 == 0 ? 0 : -1;
    shaded = (start + proxy->deviceRowsAbove(index)) % 2 == 0;
    return true;
}

bool readChannelsRowData(const QModelIndex &index, CChannelsItemDelegate::SChannelInfoList &channels,
                         CChannelsItemDelegate::SChannelsDrawInfo &drawInfo)
{
    channels.clear();
    drawInfo = CChannelsItemDelegate::SChannelsDrawInfo();
    const Proxy *proxy = devicesProxy(index);
    if (!proxy)
        return false;
    const QModelIndex cell = guidCell(proxy, proxy->mapToSource(index));
    // A cell that holds no such value yields an empty list and default draw info, and the function
    // still returns true.
    channels = cell.data(Qt::DisplayRole).value<CChannelsItemDelegate::SChannelInfoList>();
    drawInfo = cell.data(proxy->drawInfoRole).value<CChannelsItemDelegate::SChannelsDrawInfo>();
    return true;
}

bool storeChannelsDrawInfo(const QModelIndex &index, const CChannelsItemDelegate::SChannelsDrawInfo &drawInfo)
{
    const Proxy *proxy = devicesProxy(index);
    if (!proxy)
        return false;
    const QModelIndex cell = guidCell(proxy, proxy->mapToSource(index));
    // Written through the source model, since the proxy is const here. The result of setData is
    // not passed on: true means only that the index had a usable proxy.
    proxy->sourceModel()->setData(cell, QVariant::fromValue(drawInfo), proxy->drawInfoRole);
    return true;
}

bool setSourceItemToolTip(const QModelIndex &index, const QString &text)
{
    const Proxy *proxy = devicesProxy(index);
    if (!proxy)
        return false;
    QModelIndex cell = proxy->mapToSource(index);
    // The rows may come from several item models shown as one table.
    if (const auto *tables = qobject_cast<const QConcatenateTablesProxyModel *>(cell.model()))
        cell = tables->mapToSource(cell);
    // itemFromIndex needs an index of the model it is called on, hence the unwrapping above.
    const auto *source = qobject_cast<const QStandardItemModel *>(cell.model());
    QStandardItem *item = source ? source->itemFromIndex(cell) : nullptr;
    if (!item)
        return false;
    item->setToolTip(text);
    return true;
}

} // namespace OXTGui
