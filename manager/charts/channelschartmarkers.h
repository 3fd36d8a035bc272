#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QStringList>

class QColor;

namespace OXTGui {

class CChannelsChartAxes;
class CCustomPlotMarker;
struct CChannelsChartCommon;

// The marker lines of the channel chart and their labels: adding and
// renaming them, which kinds and which warnings are shown, and where the
// labels stand so that they do not overlap.
class CChannelsChartMarkers
{
public:
    CChannelsChartMarkers(CChannelsChartCommon &common, CChannelsChartAxes &axes);
    CChannelsChartMarkers(const CChannelsChartMarkers &) = delete;
    CChannelsChartMarkers &operator=(const CChannelsChartMarkers &) = delete;

    QList<CCustomPlotMarker *> shownWorksAndGeo() const;
    void layoutStraightsLabels(const QList<CCustomPlotMarker *> &shown, int widthChange, int heightChange);
    QList<CCustomPlotMarker *> visibleWarningMarkers() const;
    const QList<CCustomPlotMarker *> &straights(int kind) const;
    void addStraights(const QList<QDateTime> &times, const QStringList &labels, int kind,
                      const QList<quint16> &codes);
    void relabelStraights(int kind, const QStringList &labels);
    void updateStraightsVisibility(int widthChange = 0, int heightChange = 0);

    // Whether the lines of a kind are shown; setting it lays nothing out.
    bool areStraightsVisible(int kind) const;
    void setStraightsVisible(int kind, bool on);
    // The lines in the colour of the chart's scheme.
    void setLineColor(const QColor &color);
    void setFontSizeAndLineWidth(double size, double width);
    // Released before the chart deletes its plot.
    void deleteStraights();

private:
    CChannelsChartCommon &m_common;
    CChannelsChartAxes &m_axes;

    QList<CCustomPlotMarker *> m_dateMarkers;
    QList<CCustomPlotMarker *> m_workMarkers;
    QList<CCustomPlotMarker *> m_geoMarkers;
    QList<CCustomPlotMarker *> m_warningMarkers;
    bool m_datesVisible = false;
    bool m_geoVisible = false;
    bool m_worksVisible = false;
    bool m_warningsVisible = false;
    // Order in which the marker lines were added, for equal times.
    QHash<const CCustomPlotMarker *, quint64> m_straightSerials;
    quint64 m_nextStraightSerial = 0;
};

} // namespace OXTGui
