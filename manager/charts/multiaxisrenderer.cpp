/*
 * Renders a plot with extra axes to a painter such as a printer's, at a size independent of the
 * widget. The plot's own layout is activated for the target rectangle, maps for the axes are built
 * from it, and canvas, texts, legend and scales are drawn in turn. For that time the plot's
 * layout, its scale margins and its m_renderMaps pointer hold values for the print, so the steps
 * that put them back at the end must run. Plots of other classes go to the Qwt renderer.
 */
#include "charts/multiaxisrenderer.h"

#include "charts/multiaxisplot.h"

#include <qwt_abstract_legend.h>
#include <qwt_plot_layout.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_engine.h>
#include <qwt_scale_map.h>
#include <qwt_scale_widget.h>
#include <qwt_text_label.h>

#include <QPaintDevice>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace OXTGui {

namespace {

// A widget with a styled background is painted by its style, with the option's rectangle replaced
// by the target one; toAlignedRect rounds outward so no edge is left bare. Other widgets get a
// plain fill with their background brush.
void renderBackground(QPainter *painter, const QRectF &rect, const QWidget *widget)
{
    if (widget->testAttribute(Qt::WA_StyledBackground)) {
        QStyleOption option;
        option.initFrom(widget);
        option.rect = rect.toAlignedRect();
        widget->style()->drawPrimitive(QStyle::PE_Widget, &option, painter, widget);
    } else {
        painter->fillRect(rect, widget->palette().brush(widget->backgroundRole()));
    }
}

} // namespace

CMultiAxisPlotRenderer::CMultiAxisPlotRenderer(QObject *parent)
    : QwtPlotRenderer(parent)
{
}

void CMultiAxisPlotRenderer::render(QwtPlot *plot, QPainter *painter, const QRectF &plotRect) const
{
    if (auto *multi = qobject_cast<CMultiAxisPlot *>(plot))
        renderMultiAxis(multi, painter, plotRect);
    else
        QwtPlotRenderer::render(plot, painter, plotRect);
}

// Builds a map for the four Qwt axes and the extra ones from the activated layout. Unlike
// CMultiAxisPlot::canvasMap, it uses layout rectangles instead of widget positions, and the
// results are not relative to the canvas.
QHash<QwtAxisId, QwtScaleMap> CMultiAxisPlotRenderer::buildCanvasMaps(const CMultiAxisPlot *plot,
                                                                       const QRectF &canvasRect) const
{
    // The static cast relies on renderMultiAxis having checked the layout's type.
    const auto *layout = static_cast<const CMultiAxisPlotLayout *>(plot->plotLayout());
    QList<QwtAxisId> axes = plot->extraAxes();
    for (int position = 0; position < QwtPlot::axisCnt; ++position)
        axes.prepend(QwtAxisId(position));
    QHash<QwtAxisId, QwtScaleMap> maps;
    for (const QwtAxisId &axis : qAsConst(axes)) {
        QwtScaleMap map;
        map.setTransformation(plot->axisScaleEngine(axis)->transformation());
        const QwtScaleDiv &div = plot->axisScaleDiv(axis);
        map.setScaleInterval(div.lowerBound(), div.upperBound());
        double from = 0;
        double to = 0;
        if (plot->isAxisVisible(axis)) {
            const QwtScaleWidget *widget = plot->axisWidget(axis);
            const int startDist = widget->startBorderDist();
            const int endDist = widget->endBorderDist();
            const QRectF scaleRect = layout->scaleRect(axis);
            if (axis.isXAxis()) {
                // The label borders are taken off at both ends: left 60, width 400 and borders of
                // 10 and 15 give 70 to 445.
                from = scaleRect.left() + startDist;
                to = scaleRect.right() - endDist;
            } else {
                // A y axis runs from bottom to top, so that larger values lie higher.
                from = scaleRect.bottom() - endDist;
                to = scaleRect.top() + startDist;
            }
        } else {
            // A hidden axis has no scale rectangle, so its items span the canvas less the layout's
            // margin.
            const int margin = layout->alignCanvasToScale(axis.pos) ? 0 : layout->canvasMargin(axis.pos);
            if (axis.isYAxis()) {
                from = canvasRect.bottom() - margin;
                to = canvasRect.top() + margin;
            } else {
                from = canvasRect.left() + margin;
                to = canvasRect.right() - margin;
            }
        }
        map.setPaintInterval(from, to);
        maps.insert(axis, map);
    }
    return maps;
}

// The scales drawn on the frame: their margins go to 0 for the render and
// are returned to be put back.
QHash<QwtAxisId, int> CMultiAxisPlotRenderer::frameScales(CMultiAxisPlot *plot, const QList<QwtAxisId> &axes,
                                                          QRectF &layoutRect) const
{
    QHash<QwtAxisId, int> baseLineDists;
    for (const QwtAxisId &axis : qAsConst(axes)) {
        QwtScaleWidget *widget = plot->axisWidget(axis);
        // The old margin is noted before it is cleared. With margin 0 the scale line lies directly
        // on the canvas edge and can serve as the frame.
        baseLineDists.insert(axis, widget->margin());
        widget->setMargin(0);
    }
    // layoutRect is changed for the caller. With the right and top axes hidden, a rectangle of 600
    // by 400 at 0, 0 becomes 599 by 399 at 0, 1.
    for (int position = 0; position < QwtPlot::axisCnt; ++position) {
        if (plot->isAxisVisible(QwtAxisId(position)))
            continue;
        // Without a scale the frame needs a pixel of its own.
        switch (position) {
        case QwtPlot::yLeft:
            layoutRect.adjust(1, 0, 0, 0);
            break;
        case QwtPlot::yRight:
            layoutRect.adjust(0, 0, -1, 0);
            break;
        case QwtPlot::xTop:
            layoutRect.adjust(0, 1, 0, 0);
            break;
        default:
            layoutRect.adjust(0, 0, 0, -1);
            break;
        }
    }
    return baseLineDists;
}

QwtPlotLayout::Options CMultiAxisPlotRenderer::layoutOptions(bool frameWithScales) const
{
    QwtPlotLayout::Options options = QwtPlotLayout::IgnoreScrollbars;
    // When the scales form the frame, or the frame is discarded, the layout must not reserve width
    // for the canvas's own frame.
    if (frameWithScales || testDiscardFlag(DiscardCanvasFrame))
        options |= QwtPlotLayout::IgnoreFrames;
    if (testDiscardFlag(DiscardLegend))
        options |= QwtPlotLayout::IgnoreLegend;
    if (testDiscardFlag(DiscardTitle))
        options |= QwtPlotLayout::IgnoreTitle;
    if (testDiscardFlag(DiscardFooter))
        options |= QwtPlotLayout::IgnoreFooter;
    return options;
}

// Draws the whole plot into plotRect, given in the painter's coordinates. Nothing is drawn for an
// inactive painter, an invalid rectangle or a plot without size.
void CMultiAxisPlotRenderer::renderMultiAxis(CMultiAxisPlot *plot, QPainter *painter, const QRectF &plotRect) const
{
    if (!painter || !painter->isActive() || !plotRect.isValid() || plot->size().isNull())
        return;
    // buildCanvasMaps and the scale loop cast the layout without a check, so a plot with a
    // different layout is left to the Qwt renderer here.
    if (!plot->plotLayout() || !dynamic_cast<CMultiAxisPlotLayout *>(plot->plotLayout())) {
        QwtPlotRenderer::render(plot, painter, plotRect);
        return;
    }
    if (!testDiscardFlag(DiscardBackground))
        renderBackground(painter, plotRect, plot);

    // The layout works in screen units; the painter is scaled to the device.
    QTransform transform;
    // From a 96 dpi screen to a 1200 dpi printer the factor is 12.5, so a plotRect 5000 wide
    // becomes a layoutRect 400 wide. Fonts and pen widths then keep their proportions to the plot.
    transform.scale(double(painter->device()->logicalDpiX()) / plot->logicalDpiX(),
                    double(painter->device()->logicalDpiY()) / plot->logicalDpiY());
    QRectF layoutRect = transform.inverted().mapRect(plotRect);
    if (!testDiscardFlag(DiscardBackground)) {
        const QMargins margins = plot->contentsMargins();
        layoutRect.adjust(margins.left(), margins.top(), -margins.right(), -margins.bottom());
    }

    QwtPlotLayout *layout = plot->plotLayout();
    const bool frameWithScales = testLayoutFlag(FrameWithScales);
    QList<QwtAxisId> axes = plot->extraAxes();
    // Counting down while prepending puts the Qwt axes in front in their own order, followed by
    // the extra ones.
    for (int position = QwtPlot::axisCnt - 1; position >= 0; --position)
        axes.prepend(QwtAxisId(position));
    QHash<QwtAxisId, int> baseLineDists;
    // Has to come before activate, since both the cleared margins and the adjusted rectangle go
    // into the layout.
    if (frameWithScales)
        baseLineDists = frameScales(plot, axes, layoutRect);

    layout->activate(plot, layoutRect, layoutOptions(frameWithScales));
    const auto *multiLayout = static_cast<const CMultiAxisPlotLayout *>(layout);
    const QHash<QwtAxisId, QwtScaleMap> maps = buildCanvasMaps(plot, layout->canvasRect());

    painter->save();
    // Combined with the painter's existing transform. From here on the layout's rectangles can be
    // used for drawing as they are.
    painter->setWorldTransform(transform, true);

    // The base class's renderCanvas takes an array of four maps; the extra ones reach drawItems
    // through m_renderMaps.
    QwtScaleMap qwtMaps[QwtPlot::axisCnt];
    for (int position = 0; position < QwtPlot::axisCnt; ++position)
        qwtMaps[position] = maps.value(QwtAxisId(position));
    // The items get the maps computed for the print rectangle, not the
    // widget's own, while the canvas renders.
    plot->m_renderMaps = &maps;
    renderCanvas(plot, painter, layout->canvasRect(), qwtMaps);
    // The pointer refers to a local hash, so it must be cleared before this function returns;
    // screen drawing would otherwise use it too.
    plot->m_renderMaps = nullptr;
    if (!testDiscardFlag(DiscardTitle) && !plot->titleLabel()->text().isEmpty())
        renderTitle(plot, painter, layout->titleRect());
    if (!testDiscardFlag(DiscardFooter) && !plot->footerLabel()->text().isEmpty())
        renderFooter(plot, painter, layout->footerRect());
    if (!testDiscardFlag(DiscardLegend) && plot->legend() && !plot->legend()->isEmpty())
        renderLegend(plot, painter, layout->legendRect());
    for (const QwtAxisId &axis : qAsConst(axes)) {
        const QwtScaleWidget *widget = plot->axisWidget(axis);
        int startDist = 0;
        int endDist = 0;
        widget->getBorderDistHint(startDist, endDist);
        renderAxisScale(plot, painter, axis, startDist, endDist, widget->margin(), multiLayout->scaleRect(axis));
    }
    painter->restore();

    // Puts the margins back. Without frameWithScales the hash is empty and nothing happens.
    for (auto it = baseLineDists.cbegin(); it != baseLineDists.cend(); ++it)
        plot->axisWidget(it.key())->setMargin(it.value());
    // The layout still holds print rectangles. Dropping them keeps them from being taken for
    // screen geometry; the next updateLayout computes new ones.
    layout->invalidate();
}

// Draws one scale into its layout rectangle. Qwt's renderScale finds axes by side alone, so it
// serves index 0, and the extra axes are drawn here in the same manner.
void CMultiAxisPlotRenderer::renderAxisScale(const CMultiAxisPlot *plot, QPainter *painter, QwtAxisId axis,
                                             int startDist, int endDist, int baseDist, const QRectF &scaleRect) const
{
    if (axis.id == 0) {
        QwtPlotRenderer::renderScale(plot, painter, axis.pos, startDist, endDist, baseDist, scaleRect);
        return;
    }
    if (!plot->isAxisVisible(axis) || !scaleRect.isValid())
        return;
    const QwtScaleWidget *widget = plot->axisWidget(axis);
    int x = 0;
    int y = 0;
    int length = 0;
    QwtScaleDraw::Alignment alignment = QwtScaleDraw::LeftScale;
    switch (axis.pos) {
    case QwtPlot::yLeft:
        // The scale line lies on the edge facing the canvas, baseDist away from it. With right
        // edge 100 and baseDist 4, x is 95. With y 20, height 300 and borders of 6 and 8, the line
        // starts at 26 and is 286 long.
        x = qRound(scaleRect.right() - 1.0 - baseDist);
        y = qRound(scaleRect.y()) + startDist;
        length = qRound(scaleRect.height()) - startDist - endDist;
        alignment = QwtScaleDraw::LeftScale;
        break;
    case QwtPlot::yRight:
        x = qRound(scaleRect.left() + baseDist);
        y = qRound(scaleRect.y()) + startDist;
        length = qRound(scaleRect.height()) - startDist - endDist;
        alignment = QwtScaleDraw::RightScale;
        break;
    case QwtPlot::xTop:
        x = qRound(scaleRect.left()) + startDist;
        y = qRound(scaleRect.bottom() - 1.0 - baseDist);
        length = qRound(scaleRect.width()) - startDist - endDist;
        alignment = QwtScaleDraw::TopScale;
        break;
    default:
        x = qRound(scaleRect.left()) + startDist;
        y = qRound(scaleRect.top() + baseDist);
        length = qRound(scaleRect.width()) - startDist - endDist;
        alignment = QwtScaleDraw::BottomScale;
        break;
    }
    painter->save();
    widget->drawTitle(painter, alignment, scaleRect);
    painter->setFont(widget->font());
    // This is the draw object the widget uses on screen. Its position and length are saved and put
    // back below, or the visible axis would keep the print geometry.
    auto *draw = const_cast<QwtScaleDraw *>(widget->scaleDraw());
    const QPointF oldPos = draw->pos();
    const double oldLength = draw->length();
    draw->move(x, y);
    draw->setLength(length);
    QPalette palette = widget->palette();
    // Takes the colours of an active window, so the output does not depend on whether the plot's
    // window has the focus.
    palette.setCurrentColorGroup(QPalette::Active);
    draw->draw(painter, palette);
    draw->move(oldPos);
    draw->setLength(oldLength);
    painter->restore();
}

} // namespace OXTGui
