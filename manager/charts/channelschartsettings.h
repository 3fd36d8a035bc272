#pragma once

#include <QList>
#include <QMap>
#include <QVariant>

class QAction;
class QMenu;
class QString;

namespace OXTGui {

class CChannelsChart;
// The chart-wide display settings by number (the chart's own header tells them).
using TMapChartSettings = QMap<int, QVariant>;

// The chart-wide settings of the channel chart: the global settings file,
// the context menus and their choices, orientation, and a set of settings
// applied from the settings dialogs.
class CChannelsChartSettings
{
public:
    explicit CChannelsChartSettings(CChannelsChart &chart) : c(chart) {}

    void readGlobalSettings();
    static void writeGlobalSetting(const char *key, const QVariant &value);
    void buildMenus();
    QAction *addChoice(QMenu *menu, const QString &text, const char *property, const QVariant &value,
                       bool checked, void (CChannelsChart::*slot)(bool));
    void checkChoice(QMenu *menu, const char *property, const QVariant &value, void (CChannelsChart::*slot)(bool));
    QAction *pickedChoice();
    TMapChartSettings getChartSettings() const;
    void applyChartSettings(QList<bool> listChannelsVisible, OXTGui::TMapChartSettings chartSettings);
    void setOrientation(Qt::Orientation o);

private:
    CChannelsChart &c;
};

} // namespace OXTGui
