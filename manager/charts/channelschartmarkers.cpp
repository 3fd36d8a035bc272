/*
 * Keeps the lines drawn across the chart at given times in four lists by kind, decides which are
 * shown, and places their labels so that they keep clear of one another. addStraights creates and
 * attaches the lines, while the visibility setters only store flags. updateStraightsVisibility
 * turns the flags into visible lines and gathers them as dates, then works and geo by time, then
 * warnings. It hands them to layoutStraightsLabels, where each label gives way to those placed
 * before it, so this order decides who stays nearest the edge. Neither of the two replots; the
 * caller does that afterwards.
 */
#include "charts/channelschartmarkers.h"

#include "charts/channelschart.h"
#include "charts/channelschartcommon.h"

#include "charts/channelcurve.h"
#include "charts/channelcurvedata.h"
#include "charts/datescaledraw.h"
#include "charts/eventfilters.h"
#include "charts/multiaxisplot.h"
#include "charts/plotmarkers.h"
#include "charts/plottools.h"
#include "platform/folders.h"

#include <qwt_date_scale_engine.h>
#include <qwt_legend.h>
#include <qwt_legend_label.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_marker.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_engine.h>
#include <qwt_scale_widget.h>
#include <qwt_symbol.h>

#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QSignalBlocker>
#include <QSettings>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace OXTGui {

using namespace ChartCommon;

CChannelsChartMarkers::CChannelsChartMarkers(CChannelsChartCommon &common, CChannelsChartAxes &axes)
    : m_common(common)
    , m_axes(axes)
{
}

// An unknown kind reads the flag of the warnings, as setStraightsVisible writes it and straights()
// picks its list.
bool CChannelsChartMarkers::areStraightsVisible(int kind) const
{
    switch (kind) {
    case StraightDate:
        return m_datesVisible;
    case StraightWork:
        return m_worksVisible;
    case StraightGeo:
        return m_geoVisible;
    default:
        return m_warningsVisible;
    }
}

// Takes effect on the plot only with the next updateStraightsVisibility, so several kinds can be
// switched at the cost of one layout.
void CChannelsChartMarkers::setStraightsVisible(int kind, bool on)
{
    switch (kind) {
    case StraightDate:
        m_datesVisible = on;
        break;
    case StraightWork:
        m_worksVisible = on;
        break;
    case StraightGeo:
        m_geoVisible = on;
        break;
    default:
        m_warningsVisible = on;
        break;
    }
}

void CChannelsChartMarkers::setLineColor(const QColor &color)
{
    for (const QList<CCustomPlotMarker *> *list : {&m_dateMarkers, &m_workMarkers, &m_geoMarkers, &m_warningMarkers}) {
        for (CCustomPlotMarker *marker : *list) {
            // The pen is copied and only its colour changed, so that the line keeps its width and
            // style. Lines added later take their colour from the axes' tool colour instead.
            QPen pen = marker->straightPen();
            pen.setColor(color);
            marker->setStraightPen(pen);
        }
    }
}

void CChannelsChartMarkers::setFontSizeAndLineWidth(double size, double width)
{
    for (const QList<CCustomPlotMarker *> *list : {&m_dateMarkers, &m_workMarkers, &m_geoMarkers, &m_warningMarkers}) {
        for (CCustomPlotMarker *marker : *list)
            marker->setFontSizeAndLineWidth(size, width);
    }
}

// The plot by default deletes the items still attached to it, so these lists have to be emptied
// while the plot is alive or the lines would be deleted twice. A deleted item detaches itself.
void CChannelsChartMarkers::deleteStraights()
{
    qDeleteAll(m_geoMarkers);
    m_geoMarkers.clear();
    qDeleteAll(m_workMarkers);
    m_workMarkers.clear();
    qDeleteAll(m_dateMarkers);
    m_dateMarkers.clear();
    qDeleteAll(m_warningMarkers);
    m_warningMarkers.clear();
    // The serials are keyed by address and a new line may get the address of a deleted one, so
    // they go together with the lines. The counter runs on.
    m_straightSerials.clear();
}

const QList<CCustomPlotMarker *> &CChannelsChartMarkers::straights(int kind) const
{
    switch (kind) {
    case StraightDate:
        return m_dateMarkers;
    case StraightWork:
        return m_workMarkers;
    case StraightGeo:
        return m_geoMarkers;
    default:
        return m_warningMarkers;
    }
}

// Times, labels and codes belong together by index. A missing label gives an empty text, and codes
// are read for warnings only. The new lines are attached but not laid out;
// updateStraightsVisibility has to follow.
void CChannelsChartMarkers::addStraights(const QList<QDateTime> &times, const QStringList &labels, int kind,
                                         const QList<quint16> &codes)
{
    // The test relies on the kinds being numbered without a break from StraightDate to
    // StraightWarning.
    if (kind < StraightDate || kind > StraightWarning)
        return;
    for (int i = 0; i < times.size(); ++i) {
        auto *marker = new CCustomPlotMarker(m_axes.toolColor());
        const double t = msecs(times.at(i));
        // Both coordinates hold the time, so the line stands right whether the time axis runs
        // across or upright; a change of orientation needs only another line style.
        marker->setValue(t, t);
        marker->lineMarker()->setValue(t, t);
        marker->setKindAndText(kind, i < labels.size() ? labels.at(i) : QString());
        marker->setFontSizeAndLineWidth(m_common.PlotFontSize, 0);
        marker->attach(m_common.plot);
        marker->lineMarker()->attach(m_common.plot);
        m_straightSerials.insert(marker, m_nextStraightSerial++);
        switch (kind) {
        case StraightDate:
            m_dateMarkers.append(marker);
            break;
        case StraightWork:
            m_workMarkers.append(marker);
            break;
        case StraightGeo:
            m_geoMarkers.append(marker);
            break;
        default:
            // A warning without its code belongs to no channel.
            marker->setChannelIndex(qint16(i < codes.size() ? codes.at(i) : kUnboundChannel));
            m_warningMarkers.append(marker);
            break;
        }
    }
    if (kind == StraightWarning) {
        // visibleWarningMarkers takes the next warning of the same channel as the end of a period,
        // which works only in order of time. The stable sort keeps warnings of equal time in the
        // order they were added.
        std::stable_sort(m_warningMarkers.begin(), m_warningMarkers.end(),
                         [](const CCustomPlotMarker *a, const CCustomPlotMarker *b) {
                             return a->xValue() < b->xValue();
                         });
    }
}

// Renames all lines of a kind or none: the number of labels must equal the number of lines.
// Warnings cannot be renamed; for them the choice below falls through to the geo list and the
// check after it turns them away.
void CChannelsChartMarkers::relabelStraights(int kind, const QStringList &labels)
{
    const QList<CCustomPlotMarker *> &markers = kind == StraightDate ? m_dateMarkers
        : kind == StraightWork                                       ? m_workMarkers
                                                                     : m_geoMarkers;
    if ((kind != StraightDate && kind != StraightWork && kind != StraightGeo) || markers.size() != labels.size())
        return;
    bool changed = false;
    for (int i = 0; i < markers.size(); ++i) {
        // Unchanged texts are passed over, so that a call with the same labels costs neither a
        // layout nor a replot.
        if (markers.at(i)->fullText() == labels.at(i))
            continue;
        markers.at(i)->setKindAndText(kind, labels.at(i));
        markers.at(i)->setFontSizeAndLineWidth(m_common.PlotFontSize, 0);
        changed = true;
    }
    if (!changed)
        return;
    updateStraightsVisibility();
    m_common.plot->replot();
}

// Joins the warnings of each shown channel in twos, as start and end of a period, and of periods
// that overlap keeps only the earliest. Warnings bound to no channel are all kept and merged in by
// time. With channel 0 at 10 and 20 and channel 1 at 15 and 30, only the lines at 10 and 20 are
// returned.
QList<CCustomPlotMarker *> CChannelsChartMarkers::visibleWarningMarkers() const
{
    struct SPair
    {
        CCustomPlotMarker *first;
        CCustomPlotMarker *second;
        double start() const { return first->xValue(); }
        double finish() const
        {
            // A period without an end lasts for ever, so it overlaps, and thereby drops, every
            // period that starts later.
            return second ? second->xValue() : std::numeric_limits<double>::infinity();
        }
    };
    QList<CCustomPlotMarker *> pending = m_warningMarkers;
    QList<CCustomPlotMarker *> unbound;
    QList<SPair> pairs;
    while (!pending.isEmpty()) {
        CCustomPlotMarker *m = pending.takeFirst();
        // The index is stored signed; the cast brings back codes above 32767, which would
        // otherwise be negative.
        const int channel = quint16(m->channelIndex());
        // A code that is no channel of this chart binds the warning to none.
        if (channel == kUnboundChannel || channel >= m_common.curves.size()) {
            unbound.append(m);
            continue;
        }
        const SChannelCurveData *data = m_common.curves.at(channel)->curveData();
        // Tested before the search for a partner, so both ends of a hidden channel's period are
        // left out, each in its own turn.
        if (!data || !data->visible)
            continue;
        CCustomPlotMarker *partner = nullptr;
        for (int j = 0; j < pending.size(); ++j) {
            // The list is in order of time, so the first match is the nearest: the first warning
            // goes with the second, the third with the fourth.
            if (pending.at(j)->channelIndex() == m->channelIndex()) {
                partner = pending.takeAt(j);
                break;
            }
        }
        pairs.append(SPair{m, partner});
    }

    // Each surviving period in turn absorbs those that overlap it. The range s to e grows with
    // every one removed: 10 to 20 absorbs 15 to 30 and becomes 10 to 30, which then absorbs 25 to
    // 40 as well.
    for (int o = 1; o - 1 < pairs.size() - 1; ++o) {
        double s = pairs.at(o - 1).start();
        double e = pairs.at(o - 1).finish();
        int i = o;
        while (i < pairs.size()) {
            const double s2 = pairs.at(i).start();
            const double e2 = pairs.at(i).finish();
            if (s <= e2 && e >= s2) {
                s = std::min(s, s2);
                e = std::max(e, e2);
                pairs.removeAt(i);
                // The range has grown, so periods already passed may now overlap it and the search
                // starts again.
                i = o;
            } else {
                ++i;
            }
        }
    }

    QList<CCustomPlotMarker *> result;
    // The unbound warnings are in order of time too, so looking at the first is enough. One at the
    // very time of a period's end comes after it.
    auto moveUnboundBefore = [&unbound, &result](double t) {
        while (!unbound.isEmpty() && unbound.first()->xValue() < t)
            result.append(unbound.takeFirst());
    };
    // The periods left do not overlap, so writing start and end in turn gives one list in order of
    // time.
    for (const SPair &pair : qAsConst(pairs)) {
        moveUnboundBefore(pair.first->xValue());
        result.append(pair.first);
        if (pair.second) {
            moveUnboundBefore(pair.second->xValue());
            result.append(pair.second);
        }
    }
    result.append(unbound);
    return result;
}

// Works and geo lines share one order by time, so that neither kind takes the free places before
// the other.
QList<CCustomPlotMarker *> CChannelsChartMarkers::shownWorksAndGeo() const
{
    QList<CCustomPlotMarker *> shown;
    for (CCustomPlotMarker *marker : m_workMarkers) {
        if (m_worksVisible)
            shown.append(marker);
    }
    for (CCustomPlotMarker *marker : m_geoMarkers) {
        if (m_geoVisible)
            shown.append(marker);
    }
    std::stable_sort(shown.begin(), shown.end(), [this](const CCustomPlotMarker *a, const CCustomPlotMarker *b) {
        if (a->xValue() != b->xValue())
            return a->xValue() < b->xValue();
        // At equal times the line added last comes first and so is placed first.
        return m_straightSerials.value(a) > m_straightSerials.value(b);
    });
    return shown;
}

// The two changes are the pixels by which the page is wider and higher than the canvas; with zeros
// the labels are laid out for the screen.
void CChannelsChartMarkers::updateStraightsVisibility(int widthChange, int heightChange)
{
    QList<CCustomPlotMarker *> shown;
    // Dates have to be placed first: placeHorizontalText keeps other labels off the levels up to
    // that of a date they meet, which it can do only for dates already placed.
    for (CCustomPlotMarker *marker : qAsConst(m_dateMarkers)) {
        marker->setVisible(m_datesVisible);
        if (m_datesVisible)
            shown.append(marker);
    }
    for (CCustomPlotMarker *marker : qAsConst(m_workMarkers))
        marker->setVisible(m_worksVisible);
    for (CCustomPlotMarker *marker : qAsConst(m_geoMarkers))
        marker->setVisible(m_geoVisible);
    shown.append(shownWorksAndGeo());
    // Which warnings show depends on their periods and channels, not on the flag alone, so all are
    // hidden first and the chosen ones shown again.
    for (CCustomPlotMarker *marker : qAsConst(m_warningMarkers))
        marker->setVisible(false);
    if (m_warningsVisible) {
        for (CCustomPlotMarker *marker : visibleWarningMarkers()) {
            marker->setVisible(true);
            shown.append(marker);
        }
    }
    layoutStraightsLabels(shown, widthChange, heightChange);
}

namespace {

// The labels of the shown straights are placed one after another, each clear
// of those placed before it. What the layout knows of each placed label: its
// page position, its width as shown, and where it went.
struct SStraightsLabelsLayout
{
    // A reference to the caller's list, which has to outlive the layout. It stands before the
    // vector of markers, which is filled from it.
    const QList<CCustomPlotMarker *> &shown;
    int top;
    int bottom;
    int left;
    int right;
    // By how many pixels the page exceeds the canvas; pageW and pageH already include it, right
    // and bottom do not.
    int widthChange;
    int heightChange;
    int pageW;
    int pageH;
    // The height of one label, taken from the first shown line and used for all.
    double h;
    // The gap between labels, a quarter of that height.
    double g;
    QVector<int> positions;
    QVector<int> widths;
    // Which side of its line a label is on. In placeAcrossTime true means above the line, in the
    // other two right of it.
    QVector<bool> rightAligned;
    QVector<bool> glyphRight;
    QVector<CCustomPlotMarker *> markers = shown.toVector();

    // The labels placed before the one being placed, read through plain
    // pointers: each placement compares itself with all of them, and the
    // vectors' writable element access checks for a detach on every read
    // (a twentieth of a layout's instructions at a thousand lines).
    struct SPlaced
    {
        CCustomPlotMarker *const *markers;
        const int *positions;
        const int *widths;
        const bool *rightAligned;
        const bool *glyphRight;
    };
    // The vectors are sized before the first label is placed and are not shared, so writing an
    // element leaves these pointers good.
    SPlaced placedSoFar() const
    {
        return {markers.constData(), positions.constData(), widths.constData(), rightAligned.constData(),
                glyphRight.constData()};
    }

    // A horizontal line (a chart with the time axis upright) at page row P.
    void placeAcrossTime(int i, int P);
    // A vertical line at page column P with its label written across it.
    void placeHorizontalText(int i, int P, bool alwaysOnRight);
    // A vertical line at page column P with its label running down it.
    void placeVerticalText(int i, int P);
};

// The level is here a distance along the line: the label slides right until it finds a free
// stretch. With h 12 and g 3, a line at row 100 has its label on rows 88 to 100. An earlier one at
// row 95, 60 wide, covers rows 80 to 98 with its gaps, so the new label, if 50 wide, moves to 63.
void SStraightsLabelsLayout::placeAcrossTime(int i, int P)
{
    CCustomPlotMarker *m = shown.at(i);
    positions[i] = P;
    // Too near the top for a label above the line, so it goes below.
    const bool below = top > P - h;
    m->setLabelAlignment(below ? kRightBottom : kRightTop);
    rightAligned[i] = !below;
    const double r1 = below ? P : P - h;
    const double r2 = below ? P + h : P;
    QVector<QPair<double, double>> spans;
    const SPlaced placed = placedSoFar();
    for (int j = 0; j < i; ++j) {
        const double p1 = placed.rightAligned[j] ? placed.positions[j] - h : placed.positions[j];
        const double p2 = placed.rightAligned[j] ? placed.positions[j] : placed.positions[j] + h;
        if (meet(r1, r2, p1 - g, p2 + g)) {
            const int level = placed.markers[j]->level();
            spans.append(qMakePair(double(level), double(level + placed.widths[j])));
        }
    }
    std::sort(spans.begin(), spans.end());
    // Stretches that touch or overlap are joined, so that the walk below sees separate occupied
    // stretches with the free room between them.
    QVector<QPair<double, double>> merged;
    for (const auto &span : qAsConst(spans)) {
        if (!merged.isEmpty() && span.first <= merged.last().second)
            merged.last().second = std::max(merged.last().second, span.second);
        else
            merged.append(span);
    }
    std::sort(merged.begin(), merged.end(), [](const QPair<double, double> &a, const QPair<double, double> &b) {
        return a.second != b.second ? a.second < b.second : a.first < b.first;
    });
    const int limit = pageW * 3 / 4;
    int width = m->labelWidth();
    int k = 0;
    for (;; ++k) {
        // A label at the start of its line that takes half the page or more is cut to two thirds,
        // and one pushed beyond three quarters of the page to a quarter of its width. On a page of
        // 800, a label of 600 is asked to shrink to 400. The width is read again, as the marker
        // settles what it really becomes.
        if (m->level() == 0 && width >= pageW / 2) {
            m->shortenLabel(int(width / 1.5));
            width = m->labelWidth();
        }
        if (m->level() >= limit && width >= pageW / 4) {
            m->shortenLabel(width / 4);
            width = m->labelWidth();
        }
        if (k >= merged.size())
            break;
        // The label fits before the next occupied stretch.
        if (m->level() + width <= merged.at(k).first)
            break;
        m->setLevel(int(merged.at(k).second + g));
    }
    // Only behind the last stretch can the label run off the page; there it gets the room that is
    // left.
    if (k >= merged.size() && m->level() + width > pageW) {
        m->shortenLabel(pageW - m->level());
        width = m->labelWidth();
    }
    widths[i] = width;
}

// The level counts rows here. The label stands right of its line if it fits there, else left of it
// in the right half of the page, else it is shortened. With the right edge at 800, a label of 100
// at column 750 goes left and covers 650 to 750, while one of 600 at column 300 is cut to 500.
void SStraightsLabelsLayout::placeHorizontalText(int i, int P, bool alwaysOnRight)
{
    CCustomPlotMarker *m = shown.at(i);
    int width = m->labelWidth();
    bool onRight = true;
    // With alwaysOnRight the label is neither turned nor cut, even where it runs over the edge.
    if (alwaysOnRight || P + width <= right + widthChange) {
        onRight = true;
    } else if (P > pageW / 2) {
        if (P - width >= left) {
            m->setGlyphOnRight(true);
            onRight = false;
        } else {
            m->shortenLabel(right + widthChange - P);
        }
    } else {
        m->shortenLabel(right + widthChange - P);
    }
    m->setLabelAlignment(onRight ? kRightTop : kLeftTop);
    width = m->labelWidth();
    rightAligned[i] = onRight;
    glyphRight[i] = m->glyphOnRight();
    widths[i] = width;
    const double c1 = onRight ? P : P - width;
    const double c2 = onRight ? P + width : P;
    const bool mDate = m->kind() == StraightDate;
    // Only labels whose covers meet can conflict; the lowest level
    // without a conflict is where raising one by one would stop.
    QVector<int> candidates;
    const SPlaced placed = placedSoFar();
    for (int j = 0; j < i; ++j) {
        // The covers of placed labels are widened by half a label height on either side, so that
        // neighbours in one row do not touch.
        const double p1 = (placed.rightAligned[j] ? placed.positions[j] : placed.positions[j] - placed.widths[j]) - 2 * g;
        const double p2 = (placed.rightAligned[j] ? placed.positions[j] + placed.widths[j] : placed.positions[j]) + 2 * g;
        if (meet(c1, c2, p1, p2))
            candidates.append(j);
    }
    const bool mGlyphRight = placed.glyphRight[i];
    int level = 0;
    // After each raise all candidates are tested again, since the new level may belong to one that
    // was clear before. A work label that meets a date on level 0 and a work on level 1 goes to 1
    // for the date, then to 2. The loop ends because above the highest candidate nothing
    // conflicts.
    for (bool conflict = true; conflict;) {
        conflict = false;
        for (int j : qAsConst(candidates)) {
            const int pl = placed.markers[j]->level();
            const bool pDate = placed.markers[j]->kind() == StraightDate;
            // A label that is no date stays beyond the level of every date it meets, not merely
            // off it.
            if (!mDate && pDate)
                conflict = pl >= level;
            else if (mGlyphRight && !placed.glyphRight[j])
                conflict = std::abs(pl - level) <= 1;
            else
                conflict = pl == level;
            if (conflict) {
                ++level;
                break;
            }
        }
    }
    m->setLevel(level);
}

// The level is here a distance down from the top and the width is the length along the line. The
// label is tried left of the line, then right of it from the top again, and at last cut to the
// height left, so the loop runs at most twice.
void SStraightsLabelsLayout::placeVerticalText(int i, int P)
{
    CCustomPlotMarker *m = shown.at(i);
    int width = m->labelWidth();
    // The label runs down the line from the top.
    m->setLabelAlignment(kLeftTop);
    // Other labels than dates are held to two thirds of their length, but not below two fifths of
    // the page: on a page of 500 high, 210 becomes 200 and 600 becomes 400.
    if (m->kind() == StraightDate)
        m->shortenLabel(width - 1);
    else
        m->shortenLabel(int(std::max(width / 1.5, pageH / 2.5)));
    width = m->labelWidth();
    widths[i] = width;
    bool onRight = false;
    for (;;) {
        double c1 = onRight ? P : P - h;
        double c2 = onRight ? P + h : P;
        const SPlaced placed = placedSoFar();
        for (int j = 0; j < i; ++j) {
            const double p1 = placed.rightAligned[j] ? placed.positions[j] : placed.positions[j] - h;
            const double p2 = placed.rightAligned[j] ? placed.positions[j] + h : placed.positions[j];
            const int pl = placed.markers[j]->level();
            const double rows1 = top + m->level();
            const double rows2 = top + m->level() + width;
            // The label moves below each placed one it meets in both columns and rows.
            if (meet(c1, c2, p1, p2) && meet(rows1, rows2, top + pl, top + pl + placed.widths[j]))
                m->setLevel(int(pl + placed.widths[j] + g));
        }
        // A line less than a label height from the left edge has no room on its left, even with
        // free rows.
        if (c1 >= left && top + m->level() + width <= bottom + heightChange)
            break;
        if (!onRight) {
            onRight = true;
            m->setLabelAlignment(kRightTop);
            m->setLevel(0);
            continue;
        }
        m->shortenLabel(pageH - m->level());
        width = m->labelWidth();
        break;
    }
    rightAligned[i] = onRight;
    widths[i] = width;
}

} // namespace

// Works in page coordinates: canvas positions are stretched about the top left corner. The axes of
// the first line serve for all, so the shown lines must share them.
void CChannelsChartMarkers::layoutStraightsLabels(const QList<CCustomPlotMarker *> &shown, int widthChange,
                                                  int heightChange)
{
    if (shown.isEmpty())
        return;
    // Brings the scales up to date first; the maps and bounds read below would otherwise be those
    // of the last replot.
    m_common.plot->updateAxes();
    const CCustomPlotMarker *first = shown.first();
    const QwtScaleMap xMap = m_common.plot->canvasMap(first->xAxis());
    const QwtScaleMap yMap = m_common.plot->canvasMap(first->yAxis());
    const QwtScaleDiv &xDiv = m_common.plot->axisScaleDiv(first->xAxis());
    const QwtScaleDiv &yDiv = m_common.plot->axisScaleDiv(first->yAxis());
    const int top = int(yMap.transform(yDiv.upperBound()));
    const int bottom = int(yMap.transform(yDiv.lowerBound()));
    const int left = int(xMap.transform(xDiv.lowerBound()));
    const int right = int(xMap.transform(xDiv.upperBound()));
    const int W = right - left;
    const int H = bottom - top;
    // Without an area there is nothing to scale by, and the labels stay as they were.
    if (W <= 0 || H <= 0)
        return;
    const int pageW = W + widthChange;
    const int pageH = H + heightChange;
    const double xScale = double(pageW) / W;
    const double yScale = double(pageH) / H;
    const double h = first->label().heightForWidth(0);
    // With the origin at 10, a canvas of 500 and a page of 750, column 110 becomes 160.
    auto page = [](double pixel, int origin, double scale) { return int((pixel - origin) * scale + origin); };

    const int count = shown.size();
    // The values follow the order in which the members are declared.
    SStraightsLabelsLayout layout{shown,
                                  top,
                                  bottom,
                                  left,
                                  right,
                                  widthChange,
                                  heightChange,
                                  pageW,
                                  pageH,
                                  h,
                                  h * 0.25,
                                  QVector<int>(count),
                                  QVector<int>(count),
                                  QVector<bool>(count, true),
                                  QVector<bool>(count, false)};

    for (int i = 0; i < count; ++i) {
        CCustomPlotMarker *m = shown.at(i);
        // Every label starts afresh. placeAcrossTime and placeVerticalText read the level before
        // they set it, so one left from the last layout would shift the label.
        m->setGlyphOnRight(false);
        m->setLevel(0);
        m->shortenLabel(-1);
        if (!m_common.horizontal()) {
            m->setLineStyle(QwtPlotMarker::HLine);
            if (m->lineMarker())
                m->lineMarker()->setLineStyle(QwtPlotMarker::HLine);
            m->setTextOrientation(Qt::Horizontal);
            layout.placeAcrossTime(i, page(yMap.transform(m->yValue()), top, yScale));
            continue;
        }

        m->setLineStyle(QwtPlotMarker::VLine);
        if (m->lineMarker())
            m->lineMarker()->setLineStyle(QwtPlotMarker::VLine);
        // 2 is the value of Qt::Vertical, which the marker orientation menu stores.
        m->setTextOrientation(m_common.OrientationMarkersText == 2 ? Qt::Vertical : Qt::Horizontal);
        const int P = page(xMap.transform(m->xValue()), left, xScale);
        layout.positions[i] = P;
        if (m_common.OrientationMarkersText != 2)
            layout.placeHorizontalText(i, P, m_common.AlignmentMarkersText == 1);
        else
            layout.placeVerticalText(i, P);
    }
}

// Time axis, live window and indicator lines.

} // namespace OXTGui
