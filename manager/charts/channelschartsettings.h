#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QVariant>

class QAction;
class QMenu;
class QString;

namespace OXTGui {

class CChannelsChart;
class CChannelsChartAxes;
class CChannelsChartCurves;
class CChannelsChartMarkers;
struct CChannelsChartCommon;
// The chart-wide display settings by number (the chart's own header tells them).
using TMapChartSettings = QMap<int, QVariant>;

// The chart-wide settings of the channel chart: the global settings file,
// the actions and context menus with their choices (wired to the chart's
// slots), legend, full screen, orientation, value axis size and marker
// text, and a set of settings applied from the settings dialogs.
class CChannelsChartSettings : public QObject
{
    Q_OBJECT
public:
    CChannelsChartSettings(CChannelsChart *chart, CChannelsChartCommon &common, CChannelsChartAxes &axes,
                           CChannelsChartCurves &curves, CChannelsChartMarkers &markers);

    void createActions();
    void readGlobalSettings();
    // The settings key of this chart's background: its own for live trends.
    const char *backgroundKey() const;
    static void writeGlobalSetting(const char *key, const QVariant &value);
    void buildMenus();
    QAction *addChoice(QMenu *menu, const QString &text, const char *property, const QVariant &value,
                       bool checked, void (CChannelsChart::*slot)(bool));
    void checkChoice(QMenu *menu, const char *property, const QVariant &value, void (CChannelsChart::*slot)(bool));
    // The choice an action of a submenu made (the sender of its slot).
    QAction *pickedChoice(QObject *sender);
    TMapChartSettings getChartSettings() const;
    void applyChartSettings(QList<bool> listChannelsVisible, OXTGui::TMapChartSettings chartSettings);
    void setOrientation(Qt::Orientation o);

    bool isLegendVisible() const;
    void setLegendVisible(bool visible);
    void setLegendLocation(int location);
    bool isFullScreenMode() const;
    void setFullScreenMode(bool on);
    void setOrientationMarkersText(int value);
    void setStandardValueAxisSize(bool standard);
    // Released before the chart deletes its plot.
    void deleteMenus();

    QMenu *axisMenu() const { return m_axisMenu; }
    QMenu *contextMenu() const { return m_contextMenu; }
    QMenu *legendLocationMenu() const { return m_legendLocationMenu; }
    QMenu *orientationMenu() const { return m_orientationMenu; }
    QMenu *orientationMarkersMenu() const { return m_orientationMarkersMenu; }
    QMenu *valuesAxisSizeMenu() const { return m_valuesAxisSizeMenu; }
    QAction *settingsAction() const { return m_actionSettings; }
    QAction *legendAction() const { return m_actionLegend; }
    QAction *fullScreenAction() const { return m_actionFullScreen; }

signals:
    void fullScreenModeChanged(bool on);

private:
    CChannelsChart *m_chart;
    CChannelsChartCommon &m_common;
    CChannelsChartAxes &m_axes;
    CChannelsChartCurves &m_curves;
    CChannelsChartMarkers &m_markers;

    QMenu *m_axisMenu = nullptr;
    QMenu *m_contextMenu = nullptr;
    QMenu *m_orientationMenu = nullptr;
    QMenu *m_legendLocationMenu = nullptr;
    QMenu *m_valuesAxisSizeMenu = nullptr;
    QMenu *m_orientationMarkersMenu = nullptr;
    QAction *m_actionSettings = nullptr;
    QAction *m_actionLegend = nullptr;
    QAction *m_actionFullScreen = nullptr;
};

} // namespace OXTGui
