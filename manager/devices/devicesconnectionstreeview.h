#pragma once

#include <functional>

#include <QTreeView>

#include "widgets/channelsitemdelegate.h"

class QTimer;

namespace OXTGui {

// The tree of the devices tab. It shows the devices proxy, whose source holds
// a device row and, after it, the device's channels row. A channels row is
// drawn here as a strip of rounded chips, one per channel, coloured by the
// channel's signalling state, with scroll buttons when the chips do not fit.
// Every other row is the standard tree view's.
class CDevicesConnectionsTreeView : public QTreeView
{
    Q_OBJECT

public:
    // The tool tip of a chip: the source index of its channels row (in the
    // proxy's source) and the chip's channel record.
    using ChannelToolTip =
        std::function<QString(const QModelIndex &sourceIndex, const CChannelsItemDelegate::SChannelInfo &channel)>;

    explicit CDevicesConnectionsTreeView(QWidget *parent = nullptr);
    ~CDevicesConnectionsTreeView() override;

    // A chip's tool tip is made by this when it is to be shown; without one
    // the chips have none.
    void setChannelToolTip(const ChannelToolTip &builder) { m_channelToolTip = builder; }

    // The width of every chip: "WWWWWW" in the view's font, bold or not, the
    // wider, plus 6.
    int chipWidth() const;
    // Lays out one channels row in rowRect from the scroll state the draw info
    // holds, with the view's font.
    void layoutChannelsRow(CChannelsItemDelegate::SChannelsDrawInfo &drawInfo,
                           const CChannelsItemDelegate::SChannelInfoList &channels, const QRect &rowRect) const;
    // The heights of the rows the view lays out first once rows joined it:
    // those of the last page (the scroll bar's range) and those of the page
    // in view. The rich cells' delegates keep what they laid out, so that
    // the paint lays out no cell again.
    void measureRowsAhead();
    // Rows join the table in this turn: the view lays them out in the next
    // turn (the layout it asked for at their insertion, which measures the
    // last page), measures the page in view in the turn after it and paints
    // in the turn after that, each in a turn of its own rather than all in
    // one: each lays out rich cells of a page.
    void spreadJoinOverTurns();
    void doItemsLayout() override;
    // The chips' width in a row of that width: the usual one, or wider up to
    // the longest caption while the row holds every chip.
    int chipWidthFor(const CChannelsItemDelegate::SChannelInfoList &channels, int rowWidth) const;
    // The caption drawn in the cell: shortened with "…" when it does not fit
    // the chip in the given font.
    static QString chipCaption(const CChannelsItemDelegate::SChannelCell &cell, const QFontMetrics &metrics);
    // The same for a chip width and a font height.
    static void layoutChannelsRow(CChannelsItemDelegate::SChannelsDrawInfo &drawInfo,
                                  const CChannelsItemDelegate::SChannelInfoList &channels, const QRect &rowRect,
                                  int chipWidth, int fontHeight);

signals:
    // The source row of the channels row and the caption of the chip.
    void signalOpenTrend(int row, QString channelName);
    // The rows were laid out again; the rows in view were painted.
    void signalLaidOut();
    void signalPainted();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    // A tool tip over a channels row is that of the chip under the pointer.
    bool viewportEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Only the selected rows in view: they are all that a change of selection
    // repaints.
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;

private:
    // A channels row of a connected connection's device; gives its source index.
    bool isChannelsIndex(const QModelIndex &index, bool &showChannelsRow, QModelIndex &sourceIndex,
                         bool &shaded) const;
    // A channels index whose row data could be read.
    bool readChannelsRow(const QModelIndex &index, QModelIndex &sourceIndex,
                         CChannelsItemDelegate::SChannelInfoList &channels,
                         CChannelsItemDelegate::SChannelsDrawInfo &drawInfo) const;
    void updateCursor(const CChannelsItemDelegate::SChannelsDrawInfo &drawInfo, const QPoint &position);
    void takeJoinStep();

    ChannelToolTip m_channelToolTip;
    // The steps after a join, a turn apart: a timer, not a posted call,
    // which would run in the turn that posted it.
    QTimer *m_joinTimer = nullptr;
    int m_joinStep = 0;
};

} // namespace OXTGui
