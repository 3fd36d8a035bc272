#pragma once

#include "charts/channelsdisplaysettings.h"

#include <QList>

class QAction;

namespace OXTGui {

class CChannelCurve;
class CChannelsChart;
struct SChannelCurveData;

// The curves of the channel chart: adding and inserting channels, their
// symbols, legend items and menu actions, which of them are shown, and the
// channels display dialog.
class CChannelsChartCurves
{
public:
    explicit CChannelsChartCurves(CChannelsChart &chart) : c(chart) {}

    void applyPointSymbol(CChannelCurve *curve, const SChannelCurveData *data, bool fullSymbol) const;
    void setChannelActionIcon(const SChannelCurveData *data);
    CChannelCurve *createCurve(SChannelCurveData *data) const;
    void setCurveAxes(CChannelCurve *curve, int index);
    void setLegendChecked(CChannelCurve *curve, bool on);
    QAction *createChannelAction(const SChannelCurveData *data);
    void setChannelShown(int index, bool on);
    void checkChannelAction(int index, bool on);
    void showChannelsForPrint(const QList<bool> &shown, int pageWidth, int pageHeight, QList<quint16> &axisSizes,
                              const QList<quint16> &channelsToLoad, bool screenLayoutWhenNoPage);
    void takeLegendOff();
    void editChannelsDisplaySettings(int axisIndex);
    static CFormChannelsDisplaySettings::SChannelDisplayInfo channelDisplayInfo(const SChannelCurveData *data);
    void setChannelData(SChannelCurveData *data);
    void addChannel(SChannelCurveData *data, const QList<bool> &flags);
    void insertChannel(int index, SChannelCurveData *data);

private:
    void attachCurveAt(int t, CChannelCurve *curve, bool visible);
    void moveZoomsForInsertedChannel(int t, int n);

    CChannelsChart &c;
};

} // namespace OXTGui
