#pragma once

// What the parts of the channel chart share: the menu texts' translation,
// the keys of the global chart settings and a few small calculations.

#include <QCoreApplication>
#include <QDateTime>
#include <QPixmap>
#include <QRectF>
#include <QStack>

namespace OXTGui {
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
