#pragma once

#include <QPolygonF>
#include <QRectF>

class QPainter;
class QwtScaleMap;

namespace OXTGui {

// Draws a step curve through many ascending samples by pixel column. A
// canvas cannot show more than a few points per column: of the samples that
// fall in one column it takes the value the line enters with, the lowest,
// the highest and the last, and joins the columns with the step between
// them, so the line covers the same pixels as the one through every sample
// (a column that holds one change keeps its exact step). One walk of the
// samples, and at most four points per column to draw.
//
// The step is the chart's: each value holds until the next sample's time,
// where the line jumps to the next value.
class CColumnCurvePainter
{
public:
    // timeAlongX: times map through xMap and values through yMap, else the
    // other way round. align rounds to whole pixels, as Qwt does for a
    // painter that wants it.
    CColumnCurvePainter(const QwtScaleMap &xMap, const QwtScaleMap &yMap, const QRectF &canvasRect,
                        bool timeAlongX, bool align, double penWidth);

    // The polyline of samples from..to (inclusive) in paint coordinates.
    QPolygonF stepLine(const double *times, const double *values, int from, int to) const;
    // Draws it with the painter's pen, clipped to the canvas when asked.
    void draw(QPainter *painter, const double *times, const double *values, int from, int to, bool clip) const;

private:
    const QwtScaleMap &m_xMap;
    const QwtScaleMap &m_yMap;
    QRectF m_canvasRect;
    bool m_timeAlongX;
    bool m_align;
    double m_penWidth;
};

} // namespace OXTGui
