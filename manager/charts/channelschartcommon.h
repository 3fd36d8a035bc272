#pragma once

// What the parts of the channel chart share: the state they all work on,
// the menu texts' translation, the keys of the global chart settings and a
// few small calculations.

#include <QCoreApplication>
#include <QDateTime>
#include <QList>
#include <QPixmap>
#include <QRectF>
#include <QStack>

class QMenu;
class QwtLegend;
class QwtPlotGrid;
class QwtPlotMarker;

namespace OXTGui {

class CChannelCurve;
class CChannelPlotMarker;
class CMultiAxisPlot;

// The chart's state that more than one of its parts works on: the plot with
// its grid, legend, curves and indicator lines, the time span shown, the
// channels menu and the chart-wide display settings. The chart owns it and
// hands it to each part.
struct CChannelsChartCommon
{
    // 0 archive chart, 1 live trend chart.
    int liveMode = 0;
    // 2 archive windows, 3 trends, 4 single-device trends.
    int ownerKind = 0;
    CMultiAxisPlot *plot = nullptr;
    QwtPlotGrid *grid = nullptr;
    QwtLegend *legend = nullptr;
    QList<CChannelCurve *> curves;
    QDateTime begin;
    QDateTime end;
    QDateTime currentTime;
    QDateTime firstTime;
    CChannelPlotMarker *pickerMarker = nullptr;
    QwtPlotMarker *positionMarker = nullptr;
    // One checkable action per channel, in channel order.
    QMenu *channelsMenu = nullptr;

    // The chart-wide display settings, as the global settings file keeps them.
    int LegendLocation = 1;
    int Orientation = 1;
    bool ValuesAxisSize = true;
    int OrientationMarkersText = 1;
    int AlignmentMarkersText = 0;
    quint8 PlotFontSize = 8;
    int ChartBackgroundColor = 0;
    quint16 TimeAxisInterval = 10;

    bool horizontal() const { return Orientation != Qt::Vertical; }
};
namespace ChartCommon {

const char *const kActionTexts[] = {
    QT_TRANSLATE_NOOP("Actions", "Settings..."),
    QT_TRANSLATE_NOOP("Actions", "Legend"),
    QT_TRANSLATE_NOOP("Actions", "Full screen"),
};

inline QString chartText(const char *text)
{
    return QCoreApplication::translate("CChannelsChart", text);
}

const char kLegendLocation[] = "LegendLocation";
const char kOrientation[] = "Orientation";
const char kValuesAxisSize[] = "ValuesAxisSize";
const char kOrientationMarkersText[] = "OrientationMarkersText";
const char kAlignmentMarkersText[] = "AlignmentMarkersText";
const char kPlotFontSize[] = "PlotFontSize";
const char kChartBackgroundColor[] = "ChartBackgroundColor";
// The live trends' scheme is their own: a dark trends cell leaves the
// archive charts, their print preview and PDF light.
const char kTrendsChartBackgroundColor[] = "TrendsChartBackgroundColor";
const char kTimeAxisInterval[] = "TimeAxisInterval";

const quint16 kUnboundChannel = 65535;

const Qt::Alignment kRightTop = Qt::AlignRight | Qt::AlignTop;
const Qt::Alignment kRightBottom = Qt::AlignRight | Qt::AlignBottom;
const Qt::Alignment kLeftTop = Qt::AlignLeft | Qt::AlignTop;

inline QPixmap colorIcon(const QColor &color)
{
    QPixmap pixmap(10, 10);
    pixmap.fill(color);
    return pixmap;
}

inline double msecs(const QDateTime &t)
{
    return double(t.toMSecsSinceEpoch());
}

inline QStack<QRectF> stackOf(const QRectF &rect)
{
    QStack<QRectF> stack;
    stack.push(rect);
    return stack;
}

// Whether [a1, a2] and [b1, b2] meet, touching ends included.
inline bool meet(double a1, double a2, double b1, double b2)
{
    return a1 <= b2 && a2 >= b1;
}

} // namespace ChartCommon
} // namespace OXTGui
