#pragma once

#include <QModelIndex>
#include <QString>

#include "channelsitemdelegate.h"

// Reading and writing the state of a row of the devices tree through its
// proxy (a CDeviceConnectionsSortFilterProxyModel). Each takes a proxy index
// and returns false when the index is not of such a proxy with a source.
namespace OXTGui {

// Whether the row's device shows its channels row, the source index of the
// cell, and whether the row is shaded (devices alternate among the visible
// device rows; a channels row shares its device row's shading). False also
// when the connection is not connected or the device has no display record
// (a video unit without one still counts, with no channels row).
bool readDeviceRowState(const QModelIndex &index, bool &showChannelsRow, QModelIndex &sourceIndex, bool &shaded);

bool readChannelsRowData(const QModelIndex &index, CChannelsItemDelegate::SChannelInfoList &channels,
                         CChannelsItemDelegate::SChannelsDrawInfo &drawInfo);
bool storeChannelsDrawInfo(const QModelIndex &index, const CChannelsItemDelegate::SChannelsDrawInfo &drawInfo);
// Needs a QStandardItemModel as source, or item models shown one after
// another through a QConcatenateTablesProxyModel.
bool setSourceItemToolTip(const QModelIndex &index, const QString &text);

} // namespace OXTGui
