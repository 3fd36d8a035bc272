#pragma once

// The labels of a chart's time axis as they are drawn: each major tick's
// text and the span it takes along the axis, for telling whether any two run
// together.

#include <algorithm>

#include <QFontMetrics>
#include <QList>
#include <QPair>
#include <QString>

#include <qwt_scale_div.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>
#include <qwt_text.h>

#include "charts/channelschart.h"
#include "charts/multiaxisplot.h"

namespace OXTTest {

// "left..right text" of each label, left to right, and the smallest gap in
// pixels between two neighbours (negative where they overlap).
inline int smallestTimeLabelGap(OXTGui::CChannelsChart *chart, QStringList *labels = nullptr)
{
    OXTGui::CMultiAxisPlot *plot = chart->plotWidget();
    const auto axis = chart->chartAxes().timeAxis();
    const QwtScaleDraw *draw = plot->axisScaleDraw(axis);
    const QFont font = plot->axisWidget(axis)->font();
    const QwtScaleMap map = plot->canvasMap(axis);
    QList<QPair<double, double>> spans;
    for (double tick : plot->axisScaleDiv(axis).ticks(QwtScaleDiv::MajorTick)) {
        const double width = draw->label(tick).textSize(font).width();
        const double centre = map.transform(tick);
        spans << qMakePair(centre - width / 2, centre + width / 2);
        if (labels)
            *labels << draw->label(tick).text();
    }
    std::sort(spans.begin(), spans.end());
    int gap = 1 << 20;
    for (int i = 1; i < spans.size(); ++i)
        gap = qMin(gap, int(spans.at(i).first - spans.at(i - 1).second));
    return gap;
}

} // namespace OXTTest
