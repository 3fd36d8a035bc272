#include "charts/columncurvepainter.h"

#include <qwt_clipper.h>
#include <qwt_painter.h>
#include <qwt_scale_map.h>

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace OXTGui {

CColumnCurvePainter::CColumnCurvePainter(const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                                         const QRectF &canvasRect, bool timeAlongX, bool align, double penWidth)
    : m_xMap(xMap)
    , m_yMap(yMap)
    , m_canvasRect(canvasRect)
    , m_timeAlongX(timeAlongX)
    , m_align(align)
    , m_penWidth(std::max(1.0, penWidth))
{
}

QPolygonF CColumnCurvePainter::stepLine(const double *times, const double *values, int from, int to) const
{
    QPolygonF line;
    if (from > to)
        return line;
    const QwtScaleMap &timeMap = m_timeAlongX ? m_xMap : m_yMap;
    const QwtScaleMap &valueMap = m_timeAlongX ? m_yMap : m_xMap;
    // Samples off the canvas share one column on each side, far enough out
    // that a wide pen there leaves the canvas untouched.
    const double margin = m_penWidth + 2;
    const double low = (m_timeAlongX ? m_canvasRect.left() : m_canvasRect.top()) - margin;
    const double high = (m_timeAlongX ? m_canvasRect.right() : m_canvasRect.bottom()) + margin;
    const bool align = m_align;
    const auto along = [&](double position) {
        const double p = std::clamp(position, low, high);
        return align ? double(qRound(p)) : p;
    };
    const auto valueAt = [&](double v) {
        const double p = valueMap.transform(v);
        return align ? double(qRound(p)) : p;
    };
    const auto point = [&](double a, double v) { return m_timeAlongX ? QPointF(a, v) : QPointF(v, a); };

    line.reserve(std::min(to - from + 1, 4 * int(high - low + 2)) + 4);
    // One vertical run per column: the value the line enters with, the
    // lowest and highest it reaches there, and the one it leaves with.
    double runAt = 0;
    // The positions along the time axis that fall in the run's column: a
    // sample is tested against them, the column itself is found only when
    // the line leaves it.
    double runFrom = 0;
    double runTo = 0;
    const auto startRun = [&](double position) {
        runAt = along(position);
        const double column = align ? runAt : std::floor(runAt);
        runFrom = align ? column - 0.5 : column;
        runTo = align ? column + 0.5 : column + 1;
        if (runAt <= low)
            runFrom = -std::numeric_limits<double>::infinity();
        if (runAt >= high)
            runTo = std::numeric_limits<double>::infinity();
    };
    startRun(timeMap.transform(times[from]));
    double enter = values[from];
    double lowest = enter;
    double highest = enter;
    double last = enter;
    const auto flush = [&]() {
        const double e = valueAt(enter);
        const double l = valueAt(last);
        // Down or up first, whichever the line is nearer to.
        double a = valueAt(lowest);
        double b = valueAt(highest);
        if (std::abs(e - b) < std::abs(e - a))
            std::swap(a, b);
        const double ys[4] = {e, a, b, l};
        for (int k = 0; k < 4; ++k) {
            if (k > 0 && ys[k] == ys[k - 1])
                continue;
            line.append(point(runAt, ys[k]));
        }
    };
    for (int i = from + 1; i <= to; ++i) {
        // The line holds the previous value up to this sample and jumps
        // here: a new column starts with the value it is entered with.
        const double position = timeMap.transform(times[i]);
        if (!(position >= runFrom && position < runTo)) {
            flush();
            startRun(position);
            enter = lowest = highest = last;
        }
        const double v = values[i];
        if (v < lowest)
            lowest = v;
        else if (v > highest)
            highest = v;
        last = v;
    }
    flush();
    return line;
}

void CColumnCurvePainter::draw(QPainter *painter, const double *times, const double *values, int from, int to,
                               bool clip) const
{
    QPolygonF line = stepLine(times, values, from, to);
    if (clip) {
        const qreal pw = std::max<qreal>(1.0, painter->pen().widthF());
        line = QwtClipper::clipPolygonF(m_canvasRect.adjusted(-pw, -pw, pw, pw), line, false);
    }
    QwtPainter::drawPolyline(painter, line);
}

} // namespace OXTGui
