#pragma once

#include <QDateTime>
#include <QList>
#include <QStringList>

namespace OXTGui {

class CChannelsChart;
class CCustomPlotMarker;

// The marker lines of the channel chart and their labels: adding and
// renaming them, which warnings are shown, and where the labels stand so
// that they do not overlap.
class CChannelsChartMarkers
{
public:
    explicit CChannelsChartMarkers(CChannelsChart &chart) : c(chart) {}

    QList<CCustomPlotMarker *> shownWorksAndGeo() const;
    void layoutStraightsLabels(const QList<CCustomPlotMarker *> &shown, int widthChange, int heightChange);
    QList<CCustomPlotMarker *> visibleWarningMarkers() const;
    const QList<CCustomPlotMarker *> &straights(int kind) const;
    void addStraights(const QList<QDateTime> &times, const QStringList &labels, int kind,
                      const QList<quint16> &codes);
    void relabelStraights(int kind, const QStringList &labels);
    void updateStraightsVisibility(int widthChange = 0, int heightChange = 0);

private:
    CChannelsChart &c;
};

} // namespace OXTGui
