#pragma once

#include "charts/axisid.h"

#include <QtGlobal>

class QColor;
class QObject;
class QPoint;
class QPointF;
class QwtPlotMarker;
class QwtScaleDiv;

namespace OXTGui {

class CChannelPlotZoomer;
class CChannelsChart;
struct SChannelCurveData;

// The axes of the channel chart: the time axis and one value axis per channel,
// their colours, divisions and sizes, the chart background, the mouse tools
// that follow the axes and the editor of a value axis maximum.
class CChannelsChartAxes
{
public:
    explicit CChannelsChartAxes(CChannelsChart &chart) : c(chart) {}

    QColor toolColor() const;
    QPointF pointAt(double t) const;
    void setupIndicatorMarker(QwtPlotMarker *marker);
    void createValueAxes();
    void createTimeAxis();
    void setValueAxisColor(QwtAxisId axis, const QColor &color);
    QwtScaleDiv valueAxisDivision(const SChannelCurveData *data, QwtAxisId axis) const;
    void updateValueAxesColors();
    static void resetZoomer(CChannelPlotZoomer *zoomer);
    CChannelPlotZoomer *zoomerOfAxis(int index) const;
    CChannelPlotZoomer *createAxisZoomer(int index);
    void createMainTool();
    void createPanner();
    void showMaxValueEditor(int axisIndex, const QPoint &pos);
    void applyValueAxisSize();
    void rebuildValueAxisDivision(int index);
    int scaleFilterIndex(const QObject *filter) const;
    void setTimeAxisInterval(quint16 minutes);
    void setupValueAxis(SChannelCurveData *data, QwtAxisId axis);
    int valuePosition() const;
    void setChartBackgroundColor(int background);
    QwtAxisId timeAxis() const;
    QwtAxisId valueAxis(int index) const;
    quint16 valueAxesWidth();
    void scaleFontsForPrint(double factor);

private:
    CChannelsChart &c;
};

} // namespace OXTGui
