/*
 * Draws the plain cells of the devices tree and tells the delegates what kind of row an index is.
 * readRowKind reads the row's state and derives the kind from the parity of the source row. Both
 * paint and sizeHint depend on it: device rows get the decoration and centred text, channels rows
 * get their common height, and other cases fall back to the base delegate.
 */
#include "alignmentitemdelegate.h"

#include <QPainter>

#include "channelsitemdelegate.h"
#include "devicerows.h"

namespace OXTGui {

void paintDeviceRowDecoration(QPainter *painter, const QRect &rect, bool shaded, bool showChannelsRow)
{
    if (shaded) {
        painter->save();
        painter->fillRect(rect, QColor(211, 211, 211, 64));
        painter->restore();
    }
    if (!showChannelsRow) {
        painter->save();
        painter->setPen(Qt::lightGray);
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
        painter->restore();
    }
}

ERowKind readRowKind(const QModelIndex &index, bool &showChannelsRow, bool &shaded)
{
    QModelIndex sourceIndex;
    if (!readDeviceRowState(index, showChannelsRow, sourceIndex, shaded))
        return ERowKind::Other;
    // Even source rows are devices and odd ones channels rows: source row 4 is a device, 5 a
    // channels row. The view's own row will not do, since sorting and filtering change its parity.
    // Inserting a single source row would swap the kind of the rows after it.
    return sourceIndex.row() % 2 == 0 ? ERowKind::DeviceRow : ERowKind::ChannelsRow;
}

bool isChannelsRow(const QModelIndex &index)
{
    bool showChannelsRow = false;
    bool shaded = false;
    return readRowKind(index, showChannelsRow, shaded) == ERowKind::ChannelsRow;
}

CAlignmentItemDelegate::CAlignmentItemDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

void CAlignmentItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    bool showChannelsRow = false;
    bool shaded = false;
    if (readRowKind(index, showChannelsRow, shaded) != ERowKind::DeviceRow) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem centred(option);
    centred.displayAlignment = Qt::AlignCenter;
    // A text wider than its column goes on to a second line at a space: the
    // devices tab fits its plain columns to their texts' two lines.
    centred.features |= QStyleOptionViewItem::WrapText;
    // Painted before the base delegate, so that the text lies over the shading instead of being
    // tinted by it.
    paintDeviceRowDecoration(painter, centred.rect, shaded, showChannelsRow);
    QStyledItemDelegate::paint(painter, centred, index);
}

QSize CAlignmentItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The height is negative when the parent is no tree view; the row's state is then not read at
    // all.
    const int height = channelsRowHeight(parent(), m_channelsRowHeight);
    if (height < 0 || !isChannelsRow(index))
        return QStyledItemDelegate::sizeHint(option, index);
    return QSize(option.rect.width(), height);
}

} // namespace OXTGui
