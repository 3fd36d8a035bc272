#pragma once

#include "charts/axisid.h"

#include <QList>
#include <QtGlobal>

class QColor;
class QDateTime;
class QLineEdit;
class QObject;
class QPoint;
class QPointF;
class QwtPlotMarker;
class QwtScaleDiv;

namespace OXTGui {

class CChannelMainPlotZoomer;
class CChannelPlotPanner;
class CChannelPlotPicker;
class CChannelPlotZoomer;
class CChannelsChart;
class CChannelsChartCurves;
class CChannelsChartMarkers;
class CScaleEventFilter;
struct CChannelsChartCommon;
struct SChannelCurveData;

// The axes of the channel chart: the time axis and one value axis per channel,
// their colours, divisions and sizes, the chart background, the mouse tools
// that follow the axes (zoomers or picker, panner, the value axes' event
// filters) and the editor of a value axis maximum. The tools are wired to the
// chart's slots.
class CChannelsChartAxes
{
public:
    CChannelsChartAxes(CChannelsChart *chart, CChannelsChartCommon &common, CChannelsChartCurves &curves,
                       CChannelsChartMarkers &markers);
    CChannelsChartAxes(const CChannelsChartAxes &) = delete;
    CChannelsChartAxes &operator=(const CChannelsChartAxes &) = delete;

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

    // The time span shown, with hourly divisions when asked.
    void setTimeInterval(const QDateTime &from, const QDateTime &to);
    bool isEveryHour() const { return m_everyHour; }
    void setEveryHour(bool on) { m_everyHour = on; }

    // The tools when a channel was added as the n-th, or inserted at index t
    // into a chart of n channels.
    void addToolsForChannel(int n);
    void moveToolsForInsertedChannel(int t, int n);
    // Every zoomer back to its base.
    void resetZoomers();
    void zoomOutAll();
    // The event filters of the value axes from index t on (of n) go; the
    // axes are set up anew.
    void dropScaleFilters(int t, int n);
    // The tools and filters of the old orientation go.
    void dropTools();
    // Released before the chart deletes its plot.
    void deleteTools();

    // The maximum typed in the editor: the editor, and the axis it is for.
    QLineEdit *maxValueEditor() const { return m_maxValueEditor; }
    quint16 editedAxisIndex() const { return m_editedAxisIndex; }

    CChannelMainPlotZoomer *mainZoomer() const { return m_mainZoomer; }
    const QList<CChannelPlotZoomer *> &axisZoomers() const { return m_axisZoomers; }
    CChannelPlotPicker *picker() const { return m_picker; }
    CChannelPlotPanner *panner() const { return m_panner; }
    const QList<CScaleEventFilter *> &scaleFilters() const { return m_scaleFilters; }

private:
    void moveZoomsForInsertedChannel(int t, int n);

    CChannelsChart *m_chart;
    CChannelsChartCommon &m_common;
    CChannelsChartCurves &m_curves;
    CChannelsChartMarkers &m_markers;

    CChannelPlotPanner *m_panner = nullptr;
    CChannelMainPlotZoomer *m_mainZoomer = nullptr;
    QList<CChannelPlotZoomer *> m_axisZoomers;
    CChannelPlotPicker *m_picker = nullptr;
    QList<CScaleEventFilter *> m_scaleFilters;
    QLineEdit *m_maxValueEditor = nullptr;
    quint16 m_editedAxisIndex = 0;
    bool m_everyHour = false;
};

} // namespace OXTGui
