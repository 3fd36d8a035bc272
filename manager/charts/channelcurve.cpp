/*
 * Draws a channel's samples as a step curve that can run along either axis, broken at gaps and
 * joined by dotted lines at bridges. The curve owns its data object and copies the samples and pen
 * from it into Qwt, so a change inside that object shows only after updateSamples() or
 * updatePen(). Drawing splits the requested range into runs; long step runs are thinned by pixel
 * column and the rest goes to Qwt.
 */
#include "charts/channelcurve.h"

#include "charts/channelcurvedata.h"
#include "charts/columncurvepainter.h"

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
    // Matches what setCurveOrientation() sets for a horizontal curve; that method returns early
    // when the orientation does not change, so it cannot be relied on to set this.
    setCurveAttribute(QwtPlotCurve::Inverted, true);
}

CChannelCurve::~CChannelCurve()
{
    delete m_curveData;
}

// Takes ownership and deletes the former data. The early return keeps a repeated pointer from
// being deleted and then used. Null drops the data but leaves the last samples and pen in place.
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

// xValues run along the curve's direction, so a vertical curve swaps the arrays. Sample indexes
// stay the same, which keeps the gap and bridge indexes valid.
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

// A gap or bridge index is the first sample of a new run. For samples 0 to 9 with a gap at 4 and a
// bridge at 7, the runs are 0-3, 4-6 and 7-9, with a dotted line from 6 to 7.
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
    // Both lists must be sorted in ascending order. An index equal to the first sample is passed
    // over, as no run comes before it.
    auto gap = std::upper_bound(gaps.cbegin(), gaps.cend(), from);
    auto bridge = std::upper_bound(bridges.cbegin(), bridges.cend(), from);
    // Runs of one sample lie side by side when every sample is a gap: they
    // are drawn together, one call for the whole stretch.
    int singlesFrom = -1;
    auto flushSingles = [&](int end) {
        if (singlesFrom < 0)
            return;
        // A lone sample has no line or step to draw, so these two styles skip it.
        if (style != QwtPlotCurve::Lines && style != QwtPlotCurve::Steps)
            QwtPlotCurve::drawCurve(painter, style, xMap, yMap, canvasRect, singlesFrom, end);
        singlesFrom = -1;
    };
    int start = from;
    // With gaps at 1, 2 and 3 in samples 0 to 6, samples 0 to 2 are only noted; the run 3-6 then
    // flushes them in one call before it is drawn.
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
        // A used-up list counts as INT_MAX, which lies past the range and lets the loop end.
        const int nextGap = gap != gaps.cend() ? *gap : INT_MAX;
        const int nextBridge = bridge != bridges.cend() ? *bridge : INT_MAX;
        const int split = std::min(nextGap, nextBridge);
        if (split > to)
            break;
        endRun(split - 1);
        // Where an index is in both lists the gap wins and no dotted line is drawn.
        if (nextBridge == split && nextGap != split) {
            flushSingles(split - 1);
            drawBridge(painter, xMap, yMap, canvasRect, split - 1);
        }
        start = split;
        // An index in both lists must advance both iterators, or the next round would meet it
        // again with a run ending before its start.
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
    // Thinning starts at 65 samples, a distance of 64. A curve with a brush goes to Qwt, which
    // also fills the area.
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
    // Width 0 is a cosmetic pen, one pixel wide at any scale; the saved painter state gives the
    // next run its own pen back.
    pen.setWidth(0);
    painter->setPen(pen);
    QwtPlotCurve::drawCurve(painter, QwtPlotCurve::Lines, xMap, yMap, canvasRect, from, from + 1);
    painter->restore();
}

// Long runs are drawn by pixel column, when the step has the chart's shape
// (a value holds until the next sample); any other shape by Qwt.
void CChannelCurve::drawThinnedSteps(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                                     const QRectF &canvasRect, int from, int to) const
{
    const auto *arrays = dynamic_cast<const QwtPointArrayData *>(data());
    const bool timeAlongX = m_orientation == Qt::Horizontal;
    bool inverted = orientation() == Qt::Vertical;
    if (testCurveAttribute(QwtPlotCurve::Inverted))
        inverted = !inverted;
    // For a horizontal curve in Qwt's vertical orientation, the Inverted attribute flips true to
    // false, which differs from timeAlongX, so the columns are used. Samples not held as two
    // arrays go to Qwt.
    if (!arrays || inverted == timeAlongX) {
        QwtPlotCurve::drawCurve(painter, QwtPlotCurve::Steps, xMap, yMap, canvasRect, from, to);
        return;
    }
    const double *xs = arrays->xData().constData();
    const double *ys = arrays->yData().constData();
    const CColumnCurvePainter columns(xMap, yMap, canvasRect, timeAlongX, QwtPainter::roundingAlignment(painter),
                                      painter->pen().widthF());
    // Times go first and values second, whichever axis each is on.
    columns.draw(painter, timeAlongX ? xs : ys, timeAlongX ? ys : xs, from, to,
                 testPaintAttribute(QwtPlotCurve::ClipPolygons));
}

} // namespace OXTGui
