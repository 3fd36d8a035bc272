#include "devices/devicesconnectionstreeview.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include "widgets/alignmentitemdelegate.h"
#include "widgets/devicerows.h"
#include "widgets/htmlitemdelegate.h"

namespace OXTGui {

using Delegate = CChannelsItemDelegate;

namespace {
// Room kept between a chip's caption and its rounded border, on each side.
constexpr int kChipTextMargin = 2;
} // namespace

CDevicesConnectionsTreeView::CDevicesConnectionsTreeView(QWidget *parent) : QTreeView(parent)
{
    setMouseTracking(true);
    // Rows differ in height: scrolled by whole rows, the view asks only a
    // page of them for their height, whatever the style prefers.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
}

CDevicesConnectionsTreeView::~CDevicesConnectionsTreeView() = default;

int CDevicesConnectionsTreeView::chipWidth() const
{
    const QString sample = QStringLiteral("WWWWWW");
    QFont bold = font();
    bold.setBold(true);
    QFont plain = font();
    plain.setBold(false);
    return qMax(QFontMetrics(bold).horizontalAdvance(sample), QFontMetrics(plain).horizontalAdvance(sample)) + 6;
}

QString CDevicesConnectionsTreeView::chipCaption(const Delegate::SChannelCell &cell, const QFontMetrics &metrics)
{
    // Chips share one width, so a long channel name is shortened to stay
    // inside its border; the chip's tool tip names the channel whole.
    const int room = qMax(cell.captionRect.width() - 2 * kChipTextMargin, 0);
    return metrics.elidedText(cell.caption, Qt::ElideRight, room);
}

void CDevicesConnectionsTreeView::layoutChannelsRow(Delegate::SChannelsDrawInfo &drawInfo,
                                                    const Delegate::SChannelInfoList &channels,
                                                    const QRect &rowRect) const
{
    layoutChannelsRow(drawInfo, channels, rowRect, chipWidthFor(channels, rowRect.width()), fontMetrics().height());
}

int CDevicesConnectionsTreeView::chipWidthFor(const Delegate::SChannelInfoList &channels, int rowWidth) const
{
    const int narrowest = chipWidth();
    const int n = channels.size();
    if (n == 0)
        return narrowest;
    // Every chip of the row shows whole: widened to the longest caption
    // while the row still holds them all, never narrower than the usual chip.
    const int roomEach = (rowWidth - 4) / n - 2;
    if (roomEach <= narrowest)
        return narrowest;
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    int widest = 0;
    for (const Delegate::SChannelInfo &channel : channels) {
        const QString caption = channel.symbol.isEmpty() ? channel.name : channel.symbol;
        widest = qMax(widest, metrics.horizontalAdvance(caption) + 2 * kChipTextMargin + 8);
    }
    return qBound(narrowest, widest, roomEach);
}

namespace {

// Whether the scroll buttons at the row's two ends show.
struct SScrollButtons
{
    bool left = false;
    bool right = false;
};

// A row too narrow for all its chips: the first and last chip shown, from the
// side of the last pressed button towards the other side, and which buttons
// show.
SScrollButtons chooseShownChips(Delegate::SChannelsDrawInfo &drawInfo, int n, int W, int w, int B)
{
    // The strip is anchored at the side of the last pressed button and
    // filled towards the other side.
    const bool forward = drawInfo.pressedButton == 0 || drawInfo.pressedButton == 1;
    const int d = forward ? 1 : -1;
    int anchor = forward ? drawInfo.firstChannel : drawInfo.lastChannel;
    const int edge = forward ? 0 : n - 1;
    const auto inRange = [n](int i) { return 0 <= i && i < n; };

    bool nearShown = anchor != edge;
    const int s = nearShown ? B + 4 : 3;
    int need = s;
    for (int i = anchor; inRange(i); i += d)
        need += W + 2;
    need += 1;
    const bool farShown = need > w;
    const int avail = farShown ? w - (B + 4) : w - 3;

    int x = s;
    int i = anchor;
    while (inRange(i)) {
        const int next = x + W + (i != anchor ? 2 : 0);
        if (next > avail)
            break;
        x = next;
        i += d;
    }
    const int farEnd = i - d;

    if (nearShown) {
        int t = x - B - 1;
        for (int k = edge; k != anchor && inRange(k); k += d)
            t += W + 2;
        if (t - 2 <= avail) {
            nearShown = false;
            x = x - B - 1;
        }
    }

    int j = anchor - d;
    while (inRange(j)) {
        x += W + (j != anchor - d ? 2 : 0);
        if (x > avail)
            break;
        j -= d;
    }
    anchor = j + d;

    SScrollButtons buttons;
    if (forward) {
        drawInfo.firstChannel = anchor;
        drawInfo.lastChannel = farEnd;
        buttons.left = nearShown;
        buttons.right = farShown;
    } else {
        drawInfo.lastChannel = anchor;
        drawInfo.firstChannel = farEnd;
        buttons.left = farShown;
        buttons.right = nearShown;
    }
    return buttons;
}

// A scroll button: a triangle between x and x + B, its upright side from top
// to top + h - 7, pointing left or right.
QPainterPath scrollButton(int x, int top, int h, int B, bool pointsLeft)
{
    QPainterPath path;
    const int base = pointsLeft ? x + B : x;
    const int tip = pointsLeft ? x : x + B;
    path.moveTo(base, top);
    path.lineTo(base, top + h - 7);
    path.lineTo(tip, top + h / 2);
    path.closeSubpath();
    return path;
}

} // namespace

void CDevicesConnectionsTreeView::layoutChannelsRow(Delegate::SChannelsDrawInfo &drawInfo,
                                                    const Delegate::SChannelInfoList &channels, const QRect &rowRect,
                                                    int chipWidth, int fontHeight)
{
    const int W = chipWidth;
    const int n = channels.size();
    const int w = rowRect.width();
    const int h = rowRect.height();
    const int B = int((h - 6) / 3.0);

    drawInfo.leftButton = QPainterPath();
    drawInfo.rightButton = QPainterPath();
    drawInfo.channelCells.clear();

    SScrollButtons buttons;
    if (w >= n * W + 2 * n + 4) {
        drawInfo.firstChannel = 0;
        drawInfo.lastChannel = n - 1;
    } else {
        buttons = chooseShownChips(drawInfo, n, W, w, B);
    }

    const int top = rowRect.y() + 3;
    // Chips start after the left button, or 3 pixels into the row (the row's
    // own x counts, so a scrolled view keeps them in place).
    int x = rowRect.x() + 3;
    if (buttons.left) {
        drawInfo.leftButton = scrollButton(rowRect.x() + 1, top, h, B, true);
        x = rowRect.x() + B + 4;
    }
    for (int i = qMax(drawInfo.firstChannel, 0); i <= drawInfo.lastChannel && i < n; ++i) {
        const Delegate::SChannelInfo &channel = channels.at(i);
        Delegate::SChannelCell cell;
        cell.rect = QRect(x, top, W - 1, h - 7);
        cell.captionRect = QRect(x, top + 2, W - 1, fontHeight);
        cell.valueRect = QRect(x, int(fontHeight * 1.25 + top + 2), W - 1, fontHeight);
        cell.caption = channel.symbol.isEmpty() ? channel.name : channel.symbol;
        cell.value = channel.value;
        cell.color = channel.color;
        cell.channel = i;
        drawInfo.channelCells.append(cell);
        x += W + 2;
    }
    if (buttons.right)
        drawInfo.rightButton = scrollButton(rowRect.x() + w - 2 - B, top, h, B, false);
}

QRegion CDevicesConnectionsTreeView::visualRegionForSelection(const QItemSelection &selection) const
{
    // The tree view finds the place of a row outside the view by adding up
    // the heights of every row in between, each a rich-text layout: a jump
    // from the first of 40 000 rows to the last took seconds. Rows out of
    // view are drawn selected when they are scrolled in, so the region is
    // cut to the rows in view first.
    const QModelIndex first = indexAt(QPoint(0, 0));
    if (!first.isValid() || !model())
        return QTreeView::visualRegionForSelection(selection);
    const QModelIndex last = indexAt(QPoint(0, viewport()->height() - 1));
    const int firstRow = first.row();
    const int lastRow = last.isValid() ? last.row() : model()->rowCount(first.parent()) - 1;
    QItemSelection inView;
    for (const QItemSelectionRange &range : selection) {
        if (range.parent() != first.parent()) {
            inView.append(range);
            continue;
        }
        const int top = qMax(range.top(), firstRow);
        const int bottom = qMin(range.bottom(), lastRow);
        if (top <= bottom)
            inView.append(QItemSelectionRange(model()->index(top, range.left(), range.parent()),
                                              model()->index(bottom, range.right(), range.parent())));
    }
    return QTreeView::visualRegionForSelection(inView);
}

bool CDevicesConnectionsTreeView::isChannelsIndex(const QModelIndex &index, bool &showChannelsRow,
                                                  QModelIndex &sourceIndex, bool &shaded) const
{
    return readDeviceRowState(index, showChannelsRow, sourceIndex, shaded) && sourceIndex.row() % 2 == 1;
}

bool CDevicesConnectionsTreeView::readChannelsRow(const QModelIndex &index, QModelIndex &sourceIndex,
                                                  Delegate::SChannelInfoList &channels,
                                                  Delegate::SChannelsDrawInfo &drawInfo) const
{
    bool showChannelsRow = false;
    bool shaded = false;
    return isChannelsIndex(index, showChannelsRow, sourceIndex, shaded)
           && readChannelsRowData(index, channels, drawInfo);
}

void CDevicesConnectionsTreeView::updateCursor(const Delegate::SChannelsDrawInfo &drawInfo, const QPoint &position)
{
    if (drawInfo.leftButtonContains(position) || drawInfo.rightButtonContains(position))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void CDevicesConnectionsTreeView::measureRowsAhead()
{
    const QAbstractItemModel *rows = model();
    if (!rows || !isVisible())
        return;
    const int count = rows->rowCount(rootIndex());
    if (count == 0)
        return;
    QStyleOptionViewItem option = viewOptions();
    // As the view asks a row's height.
    option.rect.setWidth(-1);
    const QHeaderView *columns = header();
    const auto rowHeight = [&](int row) {
        // A channels row is as high as every other.
        if (isChannelsRow(rows->index(row, 0, rootIndex())))
            return 1;
        int height = 0;
        for (int column = 0; column < columns->count(); ++column) {
            if (columns->isSectionHidden(column))
                continue;
            const QModelIndex index = rows->index(row, column, rootIndex());
            QAbstractItemDelegate *delegate = itemDelegate(index);
            // Only the rich cells keep what they measured.
            if (qobject_cast<CHTMLItemDelegate *>(delegate))
                height = qMax(height, delegate->sizeHint(option, index).height());
        }
        return qMax(height, 1);
    };
    const int page = viewport()->height();
    int left = page;
    for (int row = count - 1; row >= 0 && left > 0; --row)
        left -= rowHeight(row);
    // The rows keep their numbers in view when others join above them.
    if (verticalScrollMode() != QAbstractItemView::ScrollPerItem)
        return;
    left = page;
    for (int row = verticalScrollBar()->value(); row < count && left > 0; ++row)
        left -= rowHeight(row);
}

void CDevicesConnectionsTreeView::spreadJoinOverTurns()
{
    if (!isVisible())
        return;
    if (!m_joinTimer) {
        m_joinTimer = new QTimer(this);
        m_joinTimer->setSingleShot(true);
        m_joinTimer->setInterval(0);
        connect(m_joinTimer, &QTimer::timeout, this, &CDevicesConnectionsTreeView::takeJoinStep);
    }
    // Started after the insertion asked for its layout, the first step
    // comes after that layout in the next turn; the paint waits for the
    // last, whether a layout came or not.
    viewport()->setUpdatesEnabled(false);
    m_joinStep = 0;
    m_joinTimer->start();
}

void CDevicesConnectionsTreeView::takeJoinStep()
{
    switch (m_joinStep++) {
    case 0:
        m_joinTimer->start();
        return;
    case 1:
        measureRowsAhead();
        m_joinTimer->start();
        return;
    default:
        // The whole viewport is painted again.
        viewport()->setUpdatesEnabled(true);
        return;
    }
}

void CDevicesConnectionsTreeView::paintEvent(QPaintEvent *event)
{
    QTreeView::paintEvent(event);
    emit signalPainted();
}

void CDevicesConnectionsTreeView::doItemsLayout()
{
    QTreeView::doItemsLayout();
    emit signalLaidOut();
}

void CDevicesConnectionsTreeView::drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                                          const QModelIndex &index) const
{
    bool showChannelsRow = false;
    bool shaded = false;
    QModelIndex sourceIndex;
    if (!isChannelsIndex(index, showChannelsRow, sourceIndex, shaded)) {
        QTreeView::drawRow(painter, option, index);
        return;
    }
    if (shaded) {
        painter->save();
        painter->fillRect(option.rect, QColor(211, 211, 211, 64));
        painter->restore();
    }
    if (showChannelsRow) {
        painter->save();
        painter->setPen(QPen(QBrush(Qt::lightGray, Qt::SolidPattern), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
    }
    Delegate::SChannelInfoList channels;
    Delegate::SChannelsDrawInfo drawInfo;
    if (!readChannelsRowData(index, channels, drawInfo)) {
        QTreeView::drawRow(painter, option, index);
        return;
    }
    layoutChannelsRow(drawInfo, channels, option.rect);
    if (!storeChannelsDrawInfo(index, drawInfo)) {
        QTreeView::drawRow(painter, option, index);
        return;
    }
    QTreeView::drawRow(painter, option, index);

    painter->save();
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter->setPen(QPen(QBrush(Qt::black), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    QFont bold = painter->font();
    bold.setBold(true);
    QFont plain = painter->font();
    plain.setBold(false);
    for (const Delegate::SChannelCell &cell : qAsConst(drawInfo.channelCells)) {
        painter->setBrush(QBrush(cell.color, Qt::SolidPattern));
        painter->drawRoundedRect(cell.rect, 10, 10, Qt::AbsoluteSize);
        painter->setFont(bold);
        painter->drawText(cell.captionRect, Qt::AlignCenter, chipCaption(cell, painter->fontMetrics()));
        painter->setFont(plain);
        painter->drawText(cell.valueRect, Qt::AlignCenter, cell.value);
    }
    painter->setBrush(QBrush(option.palette.color(QPalette::Button), Qt::SolidPattern));
    if (!drawInfo.leftButton.isEmpty())
        painter->drawPath(drawInfo.leftButton);
    if (!drawInfo.rightButton.isEmpty())
        painter->drawPath(drawInfo.rightButton);
    painter->restore();
}

void CDevicesConnectionsTreeView::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    QModelIndex sourceIndex;
    Delegate::SChannelInfoList channels;
    Delegate::SChannelsDrawInfo drawInfo;
    if (!readChannelsRow(index, sourceIndex, channels, drawInfo)) {
        QTreeView::mousePressEvent(event);
        return;
    }
    if (drawInfo.leftButtonContains(event->pos())) {
        drawInfo.pressedButton = 1;
        drawInfo.firstChannel = qMax(drawInfo.firstChannel - 1, 0);
    } else if (drawInfo.rightButtonContains(event->pos())) {
        drawInfo.pressedButton = 2;
        drawInfo.lastChannel = qMin(drawInfo.lastChannel + 1, channels.size() - 1);
    } else {
        QTreeView::mousePressEvent(event);
        return;
    }
    if (!storeChannelsDrawInfo(index, drawInfo)) {
        QTreeView::mousePressEvent(event);
        return;
    }
    const QRect rect = visualRect(index);
    layoutChannelsRow(drawInfo, channels, QRect(0, rect.y(), viewport()->width(), rect.height()));
    viewport()->update();
    updateCursor(drawInfo, event->pos());
    event->accept();
}

void CDevicesConnectionsTreeView::mouseMoveEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    QModelIndex sourceIndex;
    Delegate::SChannelInfoList channels;
    Delegate::SChannelsDrawInfo drawInfo;
    if (readChannelsRow(index, sourceIndex, channels, drawInfo))
        updateCursor(drawInfo, event->pos());
    QTreeView::mouseMoveEvent(event);
}

bool CDevicesConnectionsTreeView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const QPoint position = static_cast<QHelpEvent *>(event)->pos();
        const QModelIndex index = indexAt(position);
        QModelIndex sourceIndex;
        Delegate::SChannelInfoList channels;
        Delegate::SChannelsDrawInfo drawInfo;
        if (readChannelsRow(index, sourceIndex, channels, drawInfo)) {
            // Made only now, from what the channel is at this moment: making
            // every chip's text with its row cost seconds at a large site.
            const int channel = drawInfo.channelAt(position.x());
            const QString text = channel >= 0 && channel < channels.size() && m_channelToolTip
                                     ? m_channelToolTip(sourceIndex, channels.at(channel))
                                     : QString();
            setSourceItemToolTip(index, text);
        }
    }
    return QTreeView::viewportEvent(event);
}

void CDevicesConnectionsTreeView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    QModelIndex sourceIndex;
    Delegate::SChannelInfoList channels;
    Delegate::SChannelsDrawInfo drawInfo;
    if (readChannelsRow(index, sourceIndex, channels, drawInfo)
        && !drawInfo.leftButtonContains(event->pos()) && !drawInfo.rightButtonContains(event->pos())) {
        for (const Delegate::SChannelCell &cell : qAsConst(drawInfo.channelCells)) {
            if (cell.rect.contains(event->pos())) {
                emit signalOpenTrend(sourceIndex.row(), cell.caption);
                break;
            }
        }
    }
    QTreeView::mouseDoubleClickEvent(event);
}

} // namespace OXTGui
