#pragma once

#include <QStyledItemDelegate>

namespace OXTGui {

// Plain cells of the devices tree: centred, on two lines where the column
// is narrower than the text, with the device rows shaded alternately and a
// separator line under a device whose channels row is closed.
class CAlignmentItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit CAlignmentItemDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    mutable int m_channelsRowHeight = -1;
};

// The shading and the separator line of a device row's cell.
void paintDeviceRowDecoration(QPainter *painter, const QRect &rect, bool shaded, bool showChannelsRow);
// What the delegates draw an index as: a device row or a channels row whose
// state could be read, or anything else (drawn as the base delegate does).
enum class ERowKind { Other, DeviceRow, ChannelsRow };
ERowKind readRowKind(const QModelIndex &index, bool &showChannelsRow, bool &shaded);
bool isChannelsRow(const QModelIndex &index);

} // namespace OXTGui
