#pragma once

#include "charts/axisid.h"

#include <qwt_plot_layout.h>
#include <qwt_plot_renderer.h>

#include <QHash>
#include <QList>

class QwtScaleMap;

namespace OXTGui {

class CMultiAxisPlot;

// QwtPlotRenderer for a CMultiAxisPlot: lays the plot out for the print
// rectangle, draws every visible axis, the extra ones included, and hands the
// items the maps of their own axes. Plain QwtPlots render as with Qwt.
class CMultiAxisPlotRenderer : public QwtPlotRenderer
{
    Q_OBJECT
public:
    explicit CMultiAxisPlotRenderer(QObject *parent = nullptr);

    void render(QwtPlot *plot, QPainter *painter, const QRectF &plotRect) const override;

    // renderScale for any axis of a multi-axis plot.
    void renderAxisScale(const CMultiAxisPlot *plot, QPainter *painter, QwtAxisId axis, int startDist,
                         int endDist, int baseDist, const QRectF &scaleRect) const;

private:
    QHash<QwtAxisId, int> frameScales(CMultiAxisPlot *plot, const QList<QwtAxisId> &axes, QRectF &layoutRect) const;
    QwtPlotLayout::Options layoutOptions(bool frameWithScales) const;
    QHash<QwtAxisId, QwtScaleMap> buildCanvasMaps(const CMultiAxisPlot *plot, const QRectF &canvasRect) const;
    void renderMultiAxis(CMultiAxisPlot *plot, QPainter *painter, const QRectF &plotRect) const;
};

} // namespace OXTGui
