#include "deviceconnectionssortfilterproxymodel.h"

#include "channelsitemdelegate.h"
#include "codessortfilterproxymodel.h"
#include "connectionholder.h"
#include "state/connectionfrontsystems.h"
#include "state/frontsystem.h"

namespace OXTGui {

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;

CDeviceConnectionsSortFilterProxyModel::CDeviceConnectionsSortFilterProxyModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    using P = CDeviceConnectionsSortFilterProxyModel;
    const auto drop = [this]() { dropRowCounts(); };
    connect(this, &P::modelReset, this, drop);
    connect(this, &P::layoutChanged, this, drop);
    connect(this, &P::rowsInserted, this, drop);
    connect(this, &P::rowsRemoved, this, drop);
    connect(this, &P::rowsMoved, this, drop);
    // Only the display data tells a channels row; the tree view writes a
    // row's drawing state under another role on every paint.
    connect(this, &P::dataChanged, this,
            [this](const QModelIndex &, const QModelIndex &, const QVector<int> &roles) {
                if (roles.isEmpty() || roles.contains(Qt::DisplayRole))
                    dropRowCounts();
            });
}

bool CDeviceConnectionsSortFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (sourceRow % 2 == 0)
        return true;
    const QAbstractItemModel *source = sourceModel();
    if (!source)
        return false;
    const QModelIndex guidIndex = source->index(sourceRow, guidColumn, sourceParent);
    const QUuid connectionGuid = source->data(guidIndex, connectionGuidRole).toUuid();
    const QUuid deviceGuid = source->data(guidIndex, deviceGuidRole).toUuid();
    const CClientConnection *connection = CClientConnectionHolder::instance()->getConnection(connectionGuid);
    if (!connection || connection->state() != CClientConnection::Connected)
        return false;
    const OXTGui::COXTFrontSystem *frontSystem = frontSystemOf(connection);
    const OXTGui::COXTFrontDevice *frontDevice = frontSystem ? frontSystem->frontDevice(deviceGuid) : nullptr;
    if (!frontDevice || !frontDevice->graphicsState())
        return false;
    return frontDevice->graphicsState()->showChannelsRow();
}

bool CDeviceConnectionsSortFilterProxyModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const QAbstractItemModel *source = sourceModel();
    if (!source)
        return QSortFilterProxyModel::lessThan(left, right);
    const QVariant a = source->data(left, sortRole());
    const QVariant b = source->data(right, sortRole());
    if (a.userType() == qMetaTypeId<QModelIndex>()) {
        const QModelIndex deviceRow = left.sibling(left.row() - 1, left.column());
        if (deviceRow == right)
            return sortOrder != Qt::AscendingOrder;
        return lessThan(deviceRow, right);
    }
    if (b.userType() == qMetaTypeId<QModelIndex>()) {
        const QModelIndex deviceRow = right.sibling(right.row() - 1, right.column());
        if (deviceRow == left)
            return sortOrder == Qt::AscendingOrder;
        return lessThan(left, deviceRow);
    }
    const int weightA = sortTypeWeight(a);
    const int weightB = sortTypeWeight(b);
    if (weightA != weightB)
        return weightA < weightB;
    return QSortFilterProxyModel::lessThan(left, right);
}

bool CDeviceConnectionsSortFilterProxyModel::isChannelsRow(int proxyRow, const QModelIndex &proxyParent) const
{
    const QModelIndex sourceIndex = mapToSource(index(proxyRow, 0, proxyParent));
    return sourceIndex.data(Qt::DisplayRole).userType() == qMetaTypeId<CChannelsItemDelegate::SChannelInfoList>();
}

int CDeviceConnectionsSortFilterProxyModel::deviceRowsAbove(const QModelIndex &proxyIndex) const
{
    const QModelIndex parent = proxyIndex.parent();
    QVector<int> &counts = m_deviceRowsAbove[QPersistentModelIndex(parent)];
    const int rows = rowCount(parent);
    if (counts.size() != rows + 1) {
        counts.resize(rows + 1);
        counts[0] = 0;
        for (int j = 0; j < rows; ++j)
            counts[j + 1] = counts[j] + (isChannelsRow(j, parent) ? 0 : 1);
    }
    const int row = qBound(0, proxyIndex.row(), rows);
    return counts.at(row);
}

} // namespace OXTGui
