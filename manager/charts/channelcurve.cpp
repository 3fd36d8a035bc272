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

// Per pixel column along the time axis keeps the first, the lowest, the
// highest and the last sample, in their order: the step line through them
// covers the same pixels as the one through every sample.
class CColumnThinner
{
public:
    explicit CColumnThinner(QVector<int> &kept) : m_kept(kept) {}

    void add(int column, int index, double value)
    {
        if (m_count == 0 || column != m_column) {
            flush();
            m_column = column;
            m_first = m_low = m_high = m_last = index;
            m_lowValue = m_highValue = value;
            m_count = 1;
            return;
        }
        ++m_count;
        m_last = index;
        if (value < m_lowValue) {
            m_lowValue = value;
            m_low = index;
        } else if (value > m_highValue) {
            m_highValue = value;
            m_high = index;
        }
    }

    void flush()
    {
        if (m_count == 0)
            return;
        int group[4] = {m_first, m_low, m_high, m_last};
        std::sort(group, group + 4);
        for (int i = 0; i < 4; ++i) {
            if (i == 0 || group[i] != group[i - 1])
                m_kept.append(group[i]);
        }
        m_count = 0;
    }

private:
    QVector<int> &m_kept;
    int m_count = 0;
    int m_column = 0;
    int m_first = 0;
    int m_low = 0;
    int m_high = 0;
    int m_last = 0;
    double m_lowValue = 0;
    double m_highValue = 0;
};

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

void CChannelCurve::drawThinnedSteps(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                                     const QRectF &canvasRect, int from, int to) const
{
    const auto *arrays = dynamic_cast<const QwtPointArrayData *>(data());
    const bool timeAlongX = m_orientation == Qt::Horizontal;
    const bool align = QwtPainter::roundingAlignment(painter);

    QVector<QPointF> points(to - from + 1);
    for (int i = from; i <= to; ++i) {
        const QPointF sample = arrays ? QPointF(arrays->xData().at(i), arrays->yData().at(i)) : this->sample(i);
        double x = xMap.transform(sample.x());
        double y = yMap.transform(sample.y());
        if (align) {
            x = qRound(x);
            y = qRound(y);
        }
        points[i - from] = QPointF(x, y);
    }

    // Samples off the canvas share one column on each side.
    const double low = timeAlongX ? canvasRect.left() : canvasRect.top();
    const double high = timeAlongX ? canvasRect.right() : canvasRect.bottom();
    QVector<int> kept;
    kept.reserve(std::min<int>(points.size(), 4 * int(high - low + 3)));
    CColumnThinner thinner(kept);
    for (int i = 0; i < points.size(); ++i) {
        const QPointF &p = points.at(i);
        const double along = std::clamp(timeAlongX ? p.x() : p.y(), low - 1, high + 1);
        thinner.add(int(std::floor(along)), i, timeAlongX ? p.y() : p.x());
    }
    thinner.flush();

    // The same step shape as QwtPlotCurve draws.
    bool inverted = orientation() == Qt::Vertical;
    if (testCurveAttribute(QwtPlotCurve::Inverted))
        inverted = !inverted;
    QPolygonF polygon;
    polygon.reserve(2 * kept.size());
    for (int k = 0; k < kept.size(); ++k) {
        const QPointF &p = points.at(kept.at(k));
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
