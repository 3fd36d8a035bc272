#pragma once

#include <QHash>
#include <QPersistentModelIndex>
#include <QSortFilterProxyModel>
#include <QVector>

namespace OXTGui {

// The devices tab's proxy. Its source has two rows per device: the device row
// at an even row and its channels row right after it, whose items hold, under
// the sort role, the index of the same column's cell of the device row. The
// channels row sorts as its device row does and lands directly below it in
// both orders; it is hidden unless its connection is connected and the
// device's display record asks for it.
class CDeviceConnectionsSortFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit CDeviceConnectionsSortFilterProxyModel(QObject *parent = nullptr);

    quint8 guidColumn = 0;
    quint16 connectionGuidRole = Qt::UserRole;
    quint16 deviceGuidRole = Qt::UserRole + 1;
    quint16 drawInfoRole = Qt::UserRole + 3;
    // The header's sort order, written by the devices tab, which invalidates
    // the proxy when it changes.
    Qt::SortOrder sortOrder = Qt::AscendingOrder;

    // How many of the proxy rows above that one, under the same parent, are
    // not channels rows. Kept until the proxy's rows or data change, so a
    // repaint does not walk every earlier row for each cell.
    int deviceRowsAbove(const QModelIndex &proxyIndex) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    void dropRowCounts() const { m_deviceRowsAbove.clear(); }
    bool isChannelsRow(int proxyRow, const QModelIndex &proxyParent) const;

    // Per parent: entry j counts the non-channels rows among proxy rows 0 .. j-1.
    mutable QHash<QPersistentModelIndex, QVector<int>> m_deviceRowsAbove;
};

} // namespace OXTGui
