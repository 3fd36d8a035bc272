#pragma once

#include "charts/channelsdisplaysettings.h"

#include <QList>

class QAction;
class QSize;

namespace OXTGui {

class CChannelCurve;
class CChannelsChart;
class CChannelsChartAxes;
class CChannelsChartMarkers;
struct CChannelsChartCommon;
struct SChannelCurveData;

// The curves of the channel chart: adding and inserting channels, their
// symbols, legend items and menu actions (wired to the chart's slots), which
// of them are shown, and the channels display dialog.
class CChannelsChartCurves
{
public:
    CChannelsChartCurves(CChannelsChart *chart, CChannelsChartCommon &common, CChannelsChartAxes &axes,
                         CChannelsChartMarkers &markers);
    CChannelsChartCurves(const CChannelsChartCurves &) = delete;
    CChannelsChartCurves &operator=(const CChannelsChartCurves &) = delete;

    void applyPointSymbol(CChannelCurve *curve, const SChannelCurveData *data, bool fullSymbol) const;
    void setChannelActionIcon(const SChannelCurveData *data);
    CChannelCurve *createCurve(SChannelCurveData *data) const;
    void setCurveAxes(CChannelCurve *curve, int index);
    void setLegendChecked(CChannelCurve *curve, bool on);
    QAction *createChannelAction(const SChannelCurveData *data);
    void setChannelShown(int index, bool on);
    void checkChannelAction(int index, bool on);
    // The channels shown on a page of the size given, the chart being of
    // chartSize on the screen.
    void showChannelsForPrint(const QList<bool> &shown, const QSize &chartSize, int pageWidth, int pageHeight,
                              QList<quint16> &axisSizes, bool screenLayoutWhenNoPage);
    void takeLegendOff();
    void editChannelsDisplaySettings(int axisIndex);
    static CFormChannelsDisplaySettings::SChannelDisplayInfo channelDisplayInfo(const SChannelCurveData *data);
    void setChannelData(SChannelCurveData *data);
    // The index the channel took; -1 for no record.
    int addChannel(SChannelCurveData *data);
    int insertChannel(int index, SChannelCurveData *data);

private:
    void attachCurveAt(int t, CChannelCurve *curve, bool visible);

    CChannelsChart *m_chart;
    CChannelsChartCommon &m_common;
    CChannelsChartAxes &m_axes;
    CChannelsChartMarkers &m_markers;
};

} // namespace OXTGui
