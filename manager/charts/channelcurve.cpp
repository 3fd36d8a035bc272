#include "charts/channelcurve.h"

#include "charts/channelcurvedata.h"

#include <qwt_clipper.h>
#include <qwt_painter.h>
#include <qwt_point_data.h>
#include <qwt_scale_map.h>

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace OXTGui {

namespace {

// Runs longer than this are thinned to a few samples per pixel column.
const int kThinningThreshold = 64;

} // namespace

CChannelCurve::CChannelCurve(const QString &title)
    : QwtPlotCurve(title)
{
    setStyle(QwtPlotCurve::Steps);
    setCurveAttribute(QwtPlotCurve::Inverted, true);
}

CChannelCurve::~CChannelCurve()
{
    delete m_curveData;
}

void CChannelCurve::setCurveData(SChannelCurveData *data)
{
    if (data == m_curveData)
        return;
    delete m_curveData;
    m_curveData = data;
    if (m_curveData) {
        updateSamples();
        updatePen();
    }
}

void CChannelCurve::setCurveOrientation(Qt::Orientation orientation)
{
    if (orientation == m_orientation)
        return;
    m_orientation = orientation;
    setCurveAttribute(QwtPlotCurve::Inverted, orientation == Qt::Horizontal);
    if (m_curveData)
        updateSamples();
}

void CChannelCurve::updateSamples()
{
    if (!m_curveData)
        return;
    if (m_orientation == Qt::Horizontal)
        setSamples(m_curveData->xValues, m_curveData->yValues);
    else
        setSamples(m_curveData->yValues, m_curveData->xValues);
}

void CChannelCurve::updatePen()
{
    if (m_curveData)
        setPen(m_curveData->displayColor(), m_curveData->thickness, Qt::SolidLine);
}

void CChannelCurve::drawCurve(QPainter *painter, int style, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                              const QRectF &canvasRect, int from, int to) const
{
    if (from > to)
        return;
    if (!m_curveData) {
        QwtPlotCurve::drawCurve(painter, style, xMap, yMap, canvasRect, from, to);
        return;
    }
    const QList<int> &gaps = m_curveData->gapIndexes;
    const QList<int> &bridges = m_curveData->bridgeIndexes;
    auto gap = std::upper_bound(gaps.cbegin(), gaps.cend(), from);
    auto bridge = std::upper_bound(bridges.cbegin(), bridges.cend(), from);
    // Runs of one sample lie side by side when every sample is a gap: they
    // are drawn together, one call for the whole stretch.
    int singlesFrom = -1;
    auto flushSingles = [&](int end) {
        if (singlesFrom < 0)
            return;
        if (style != QwtPlotCurve::Lines && style != QwtPlotCurve::Steps)
            QwtPlotCurve::drawCurve(painter, style, xMap, yMap, canvasRect, singlesFrom, end);
        singlesFrom = -1;
    };
    int start = from;
    auto endRun = [&](int end) {
        if (end == start) {
            if (singlesFrom < 0)
                singlesFrom = start;
            return;
        }
        flushSingles(start - 1);
        drawRun(painter, style, xMap, yMap, canvasRect, start, end);
    };
    while (true) {
        const int nextGap = gap != gaps.cend() ? *gap : INT_MAX;
        const int nextBridge = bridge != bridges.cend() ? *bridge : INT_MAX;
        const int split = std::min(nextGap, nextBridge);
        if (split > to)
            break;
        endRun(split - 1);
        if (nextBridge == split && nextGap != split) {
            flushSingles(split - 1);
            drawBridge(painter, xMap, yMap, canvasRect, split - 1);
        }
        start = split;
        if (nextGap == split)
            ++gap;
        if (nextBridge == split)
            ++bridge;
    }
    endRun(to);
    flushSingles(to);
}

void CChannelCurve::drawRun(QPainter *painter, int style, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                            const QRectF &canvasRect, int from, int to) const
{
    if (style == QwtPlotCurve::Steps && to - from >= kThinningThreshold && brush().style() == Qt::NoBrush)
        drawThinnedSteps(painter, xMap, yMap, canvasRect, from, to);
    else
        QwtPlotCurve::drawCurve(painter, style, xMap, yMap, canvasRect, from, to);
}

void CChannelCurve::drawBridge(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                               const QRectF &canvasRect, int from) const
{
    painter->save();
    QPen pen = painter->pen();
    pen.setStyle(Qt::DotLine);
    pen.setWidth(0);
    painter->setPen(pen);
    QwtPlotCurve::drawCurve(painter, QwtPlotCurve::Lines, xMap, yMap, canvasRect, from, from + 1);
    painter->restore();
}

// Per pixel column along the time axis keeps the first, the lowest, the
// highest and the last sample, in their order: the step line through them
// covers the same pixels as the one through every sample. Times ascend, so
// the samples of one column are found by search; only the values are read
// one by one.
void CChannelCurve::drawThinnedSteps(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                                     const QRectF &canvasRect, int from, int to) const
{
    const auto *arrays = dynamic_cast<const QwtPointArrayData *>(data());
    if (!arrays) {
        QwtPlotCurve::drawCurve(painter, QwtPlotCurve::Steps, xMap, yMap, canvasRect, from, to);
        return;
    }
    const bool timeAlongX = m_orientation == Qt::Horizontal;
    const double *xs = arrays->xData().constData();
    const double *ys = arrays->yData().constData();
    const double *times = timeAlongX ? xs : ys;
    const double *values = timeAlongX ? ys : xs;
    const QwtScaleMap &timeMap = timeAlongX ? xMap : yMap;
    const bool align = QwtPainter::roundingAlignment(painter);

    // Samples off the canvas share one column on each side.
    const double low = timeAlongX ? canvasRect.left() : canvasRect.top();
    const double high = timeAlongX ? canvasRect.right() : canvasRect.bottom();
    const auto column = [&](int i) {
        double along = timeMap.transform(times[i]);
        if (align)
            along = qRound(along);
        return int(std::floor(std::clamp(along, low - 1, high + 1)));
    };

    QPolygonF kept;
    kept.reserve(std::min(to - from + 1, 4 * int(high - low + 3)));
    const auto keep = [&](int i) {
        QPointF p(xMap.transform(xs[i]), yMap.transform(ys[i]));
        if (align)
            p = QPointF(qRound(p.x()), qRound(p.y()));
        kept.append(p);
    };
    for (int first = from; first <= to;) {
        // The last sample of this column: gallop, then halve.
        const int c = column(first);
        int last = first;
        int beyond = first + 1;
        for (int step = 1; beyond <= to && column(beyond) == c; step *= 2) {
            last = beyond;
            beyond = std::min(last + step, to + 1);
        }
        while (beyond - last > 1) {
            const int mid = last + (beyond - last) / 2;
            if (column(mid) == c)
                last = mid;
            else
                beyond = mid;
        }
        const auto range = std::minmax_element(values + first, values + last + 1);
        int group[4] = {first, int(range.first - values), int(range.second - values), last};
        std::sort(group, group + 4);
        for (int k = 0; k < 4; ++k) {
            if (k == 0 || group[k] != group[k - 1])
                keep(group[k]);
        }
        first = last + 1;
    }

    // The same step shape as QwtPlotCurve draws.
    bool inverted = orientation() == Qt::Vertical;
    if (testCurveAttribute(QwtPlotCurve::Inverted))
        inverted = !inverted;
    QPolygonF polygon;
    polygon.reserve(2 * kept.size());
    for (int k = 0; k < kept.size(); ++k) {
        const QPointF &p = kept.at(k);
        if (k > 0) {
            const QPointF &previous = polygon.last();
            polygon.append(inverted ? QPointF(previous.x(), p.y()) : QPointF(p.x(), previous.y()));
        }
        polygon.append(p);
    }
    if (testPaintAttribute(QwtPlotCurve::ClipPolygons)) {
        const qreal pw = std::max<qreal>(1.0, painter->pen().widthF());
        polygon = QwtClipper::clipPolygonF(canvasRect.adjusted(-pw, -pw, pw, pw), polygon, false);
    }
    QwtPainter::drawPolyline(painter, polygon);
}

} // namespace OXTGui
