/*
 * Makes the records of a channels row known to Qt's meta-type system, defines how they compare and
 * how a mouse position is matched to them, and gives channels rows their height. The plain cells'
 * delegate takes its height from channelsRowHeight too, each delegate with its own cache, so cells
 * under the same tree view agree.
 */
#include "channelsitemdelegate.h"

#include <QTreeView>

#include "alignmentitemdelegate.h"

namespace OXTGui {

namespace {

using Delegate = CChannelsItemDelegate;

// Under their full names and under the names without the namespace that
// earlier builds used in queued signals.
void registerChannelsRecords()
{
    qRegisterMetaType<Delegate::SChannelInfo>("OXTGui::CChannelsItemDelegate::SChannelInfo");
    qRegisterMetaType<Delegate::SChannelInfoList>("OXTGui::CChannelsItemDelegate::SChannelInfoList");
    qRegisterMetaType<Delegate::SChannelsDrawInfo>("OXTGui::CChannelsItemDelegate::SChannelsDrawInfo");
    qRegisterMetaType<Delegate::SChannelInfo>("CChannelsItemDelegate::SChannelInfo");
    qRegisterMetaType<Delegate::SChannelInfoList>("CChannelsItemDelegate::SChannelInfoList");
    qRegisterMetaType<Delegate::SChannelsDrawInfo>("CChannelsItemDelegate::SChannelsDrawInfo");
}

// Runs during static initialisation, so the names are known before a queued signal needs them.
Q_CONSTRUCTOR_FUNCTION(registerChannelsRecords)

} // namespace

bool CChannelsItemDelegate::SChannelInfo::operator==(const SChannelInfo &other) const
{
    return code == other.code && name.trimmed() == other.name.trimmed()
           && symbol.trimmed() == other.symbol.trimmed() && measure.trimmed() == other.measure.trimmed()
           && value.trimmed() == other.value.trimmed() && color == other.color;
}

bool CChannelsItemDelegate::SChannelInfo::operator<(const SChannelInfo &other) const
{
    // Code 0x0201 sorts before 0x0102, because low byte 1 is less than 2. Only the code counts
    // here, so two channels can be unordered and still differ under operator==.
    const quint8 low = quint8(code & 0xFF);
    const quint8 otherLow = quint8(other.code & 0xFF);
    if (low != otherLow)
        return low < otherLow;
    return quint8(code >> 8) < quint8(other.code >> 8);
}

bool CChannelsItemDelegate::SChannelsDrawInfo::leftButtonContains(const QPoint &point) const
{
    return !leftButton.isEmpty() && leftButton.contains(QPointF(point));
}

bool CChannelsItemDelegate::SChannelsDrawInfo::rightButtonContains(const QPoint &point) const
{
    return !rightButton.isEmpty() && rightButton.contains(QPointF(point));
}

int CChannelsItemDelegate::SChannelsDrawInfo::channelAt(int x) const
{
    for (const SChannelCell &cell : channelCells) {
        // Both edges count: a cell at x 10 with width 20 spans 10 to 30, and where two cells share
        // an edge the earlier one wins.
        if (cell.rect.x() <= x && x <= cell.rect.x() + cell.rect.width())
            return cell.channel;
    }
    return -1;
}

int channelsRowHeight(const QObject *delegateParent, int &cached)
{
    const auto *view = qobject_cast<const QTreeView *>(delegateParent);
    if (!view)
        return -1;
    // The cache must start at -1, which marks it as not yet computed. A font height of 16 gives 36
    // + 12 = 48 pixels.
    if (cached == -1)
        cached = int(view->fontMetrics().height() * 2.25 + 6 + 6);
    return cached;
}

CChannelsItemDelegate::CChannelsItemDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

QSize CChannelsItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int height = channelsRowHeight(parent(), m_channelsRowHeight);
    if (height < 0 || !isChannelsRow(index))
        return QStyledItemDelegate::sizeHint(option, index);
    // Width 1 keeps a channels row from widening column 0 when the column is fitted to its
    // contents.
    return QSize(1, height);
}

} // namespace OXTGui
