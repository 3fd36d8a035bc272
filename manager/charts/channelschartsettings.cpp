/*
 * Holds the menus of the chart and carries out the display choices made in them or handed over as
 * a map of settings. The values live in the common record: readGlobalSettings fills it from the
 * INI file, buildMenus checks the entries that match it, and the setters change it, redo the
 * affected part of the chart and bring the checks in line without running the menu slots. The
 * actions have to be created before the menus, and the settings read before both are of use. The
 * setters save nothing; applyChartSettings and writeGlobalSetting do.
 */
#include "charts/channelschartsettings.h"

#include "charts/channelschart.h"
#include "charts/channelschartcommon.h"

#include "charts/channelcurve.h"
#include "charts/channelcurvedata.h"
#include "charts/datescaledraw.h"
#include "charts/eventfilters.h"
#include "charts/multiaxisplot.h"
#include "charts/plotmarkers.h"
#include "charts/plottools.h"
#include "platform/folders.h"

#include <qwt_date_scale_engine.h>
#include <qwt_legend.h>
#include <qwt_legend_label.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_marker.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_engine.h>
#include <qwt_scale_widget.h>
#include <qwt_symbol.h>

#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QSignalBlocker>
#include <QSettings>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace OXTGui {

using namespace ChartCommon;

CChannelsChartSettings::CChannelsChartSettings(CChannelsChart *chart, CChannelsChartCommon &common,
                                               CChannelsChartAxes &axes, CChannelsChartCurves &curves,
                                               CChannelsChartMarkers &markers)
    : m_chart(chart)
    , m_common(common)
    , m_axes(axes)
    , m_curves(curves)
    , m_markers(markers)
{
}

// Comes before buildMenus and before the legend and full screen methods, which use these actions
// without a check. They belong to the chart and outlive deleteMenus.
void CChannelsChartSettings::createActions()
{
    m_actionSettings = new QAction(QCoreApplication::translate("Actions", kActionTexts[0]), m_chart);
    m_actionLegend = new QAction(QCoreApplication::translate("Actions", kActionTexts[1]), m_chart);
    m_actionFullScreen = new QAction(QCoreApplication::translate("Actions", kActionTexts[2]), m_chart);
}

// The submenus are children of the context menu and would be deleted with it, so they go first; in
// the other order their pointers would be deleted a second time. With the pointers null, a
// repeated call does nothing.
void CChannelsChartSettings::deleteMenus()
{
    delete m_legendLocationMenu;
    m_legendLocationMenu = nullptr;
    delete m_orientationMenu;
    m_orientationMenu = nullptr;
    delete m_orientationMarkersMenu;
    m_orientationMarkersMenu = nullptr;
    delete m_common.channelsMenu;
    m_common.channelsMenu = nullptr;
    delete m_valuesAxisSizeMenu;
    m_valuesAxisSizeMenu = nullptr;
    delete m_contextMenu;
    m_contextMenu = nullptr;
    delete m_axisMenu;
    m_axisMenu = nullptr;
}

// A live chart keeps its background colour under a key of its own, so neither sort of chart
// overwrites the colour of the other. The live mode must be set before settings are read or
// written.
const char *CChannelsChartSettings::backgroundKey() const
{
    return m_common.liveMode != 0 ? kTrendsChartBackgroundColor : kChartBackgroundColor;
}

// A missing key leaves the present value as it is. The menus are not touched, so this has to run
// before buildMenus for the right entries to be checked.
void CChannelsChartSettings::readGlobalSettings()
{
    QSettings settings(globalChartSettingsPath(), QSettings::IniFormat);
    auto readInt = [&settings](const char *key, int current) {
        const QVariant value = settings.value(QLatin1String(key), current);
        return value.canConvert<int>() ? value.toInt() : current;
    };
    m_common.LegendLocation = readInt(kLegendLocation, m_common.LegendLocation);
    m_common.Orientation = readInt(kOrientation, m_common.Orientation);
    const QVariant axisSize = settings.value(QLatin1String(kValuesAxisSize), m_common.ValuesAxisSize);
    // Read apart from the others because the field is a bool: true is the standard size, false the
    // narrow one.
    if (axisSize.canConvert<bool>())
        m_common.ValuesAxisSize = axisSize.toBool();
    m_common.OrientationMarkersText = readInt(kOrientationMarkersText, m_common.OrientationMarkersText);
    m_common.AlignmentMarkersText = readInt(kAlignmentMarkersText, m_common.AlignmentMarkersText);
    m_common.PlotFontSize = quint8(readInt(kPlotFontSize, m_common.PlotFontSize));
    m_common.ChartBackgroundColor = readInt(backgroundKey(), m_common.ChartBackgroundColor);
    m_common.TimeAxisInterval = quint16(readInt(kTimeAxisInterval, m_common.TimeAxisInterval));
}

// The value travels with the action as a property, by which checkChoice later finds the entry to
// check. The entries form no action group, so nothing but checkChoice keeps a single one checked.
QAction *CChannelsChartSettings::addChoice(QMenu *menu, const QString &text, const char *property,
                                           const QVariant &value, bool checked,
                                           void (CChannelsChart::*slot)(bool))
{
    auto *action = new QAction(text, m_chart);
    action->setCheckable(true);
    action->setProperty(property, value);
    // Does not run the slot: setChecked emits toggled, while the slot is connected to triggered.
    action->setChecked(checked);
    menu->addAction(action);
    QObject::connect(action, &QAction::triggered, m_chart, slot);
    return action;
}

void CChannelsChartSettings::buildMenus()
{
    m_axisMenu = new QMenu(m_chart);
    m_axisMenu->addAction(m_actionSettings);

    m_contextMenu = new QMenu(m_chart);
    m_contextMenu->addAction(m_actionLegend);
    m_legendLocationMenu = m_contextMenu->addMenu(chartText(QT_TRANSLATE_NOOP("CChannelsChart", "Legend location")));
    m_contextMenu->addSeparator();
    m_orientationMenu = m_contextMenu->addMenu(chartText(QT_TRANSLATE_NOOP("CChannelsChart", "Orientation of chart")));
    m_orientationMarkersMenu =
        m_contextMenu->addMenu(chartText(QT_TRANSLATE_NOOP("CChannelsChart", "Orientation markers")));
    m_contextMenu->addSeparator();
    m_common.channelsMenu = m_contextMenu->addMenu(chartText(QT_TRANSLATE_NOOP("CChannelsChart", "Channels")));
    m_contextMenu->addSeparator();
    m_valuesAxisSizeMenu = m_contextMenu->addMenu(chartText(QT_TRANSLATE_NOOP("CChannelsChart", "Values axis size")));
    m_contextMenu->addSeparator();
    m_contextMenu->addAction(m_actionFullScreen);

    // The texts are only marked for translation in the tables; chartText is applied when the entry
    // is made.
    struct SChoice
    {
        const char *text;
        int value;
    };
    const SChoice locations[] = {{QT_TRANSLATE_NOOP("CChannelsChart", "On top"), QwtPlot::TopLegend},
                                 {QT_TRANSLATE_NOOP("CChannelsChart", "On bottom"), QwtPlot::BottomLegend},
                                 {QT_TRANSLATE_NOOP("CChannelsChart", "On left"), QwtPlot::LeftLegend},
                                 {QT_TRANSLATE_NOOP("CChannelsChart", "On right"), QwtPlot::RightLegend}};
    for (const SChoice &choice : locations)
        addChoice(m_legendLocationMenu, chartText(choice.text), kLegendLocation, choice.value,
                  m_common.LegendLocation == choice.value, &CChannelsChart::slotActionLegendLocation);
    // One table serves the chart and the marker text, as both store the Qt::Orientation number.
    const SChoice orientations[] = {{QT_TRANSLATE_NOOP("CChannelsChart", "Horizontal"), Qt::Horizontal},
                                    {QT_TRANSLATE_NOOP("CChannelsChart", "Vertical"), Qt::Vertical}};
    for (const SChoice &choice : orientations)
        addChoice(m_orientationMenu, chartText(choice.text), kOrientation, choice.value,
                  m_common.Orientation == choice.value, &CChannelsChart::slotActionOrientation);
    for (const SChoice &choice : orientations)
        addChoice(m_orientationMarkersMenu, chartText(choice.text), kOrientationMarkersText, choice.value,
                  m_common.OrientationMarkersText == choice.value, &CChannelsChart::slotActionOrientationMarkersText);
    addChoice(m_valuesAxisSizeMenu, chartText(QT_TRANSLATE_NOOP("CChannelsChart", "Standard")), kValuesAxisSize, true,
              m_common.ValuesAxisSize, &CChannelsChart::slotActionValuesAxisSize);
    addChoice(m_valuesAxisSizeMenu, chartText(QT_TRANSLATE_NOOP("CChannelsChart", "Narrow")), kValuesAxisSize, false,
              !m_common.ValuesAxisSize, &CChannelsChart::slotActionValuesAxisSize);

    // The entries are hidden, not left out, so checkChoice and deleteMenus find all the menus for
    // this owner too. setOrientation tests the same kind, or it would show the marker menu again.
    if (m_common.ownerKind == 4) {
        m_actionLegend->setVisible(false);
        m_legendLocationMenu->menuAction()->setVisible(false);
        m_orientationMarkersMenu->menuAction()->setVisible(false);
    }
}

// The numbers 0 to 9 are the keys applyChartSettings reads, so a key may be changed only in both
// places. The narrow integers are widened to int, which keeps the variants of one plain type.
TMapChartSettings CChannelsChartSettings::getChartSettings() const
{
    TMapChartSettings settings;
    settings.insert(0, isLegendVisible());
    settings.insert(1, m_common.LegendLocation);
    settings.insert(2, isFullScreenMode());
    settings.insert(3, m_common.Orientation);
    settings.insert(4, m_common.OrientationMarkersText);
    settings.insert(5, m_common.AlignmentMarkersText);
    settings.insert(6, m_common.ValuesAxisSize);
    settings.insert(7, int(m_common.PlotFontSize));
    settings.insert(8, m_common.ChartBackgroundColor);
    settings.insert(9, int(m_common.TimeAxisInterval));
    return settings;
}

// Checks the entries whose property equals the value and clears the rest. The slot is off while
// this happens and connected again after it, so each entry ends with one connection to it.
void CChannelsChartSettings::checkChoice(QMenu *menu, const char *property, const QVariant &value,
                                         void (CChannelsChart::*slot)(bool))
{
    for (QAction *action : menu->actions()) {
        QObject::disconnect(action, &QAction::triggered, m_chart, slot);
        action->setChecked(action->property(property) == value);
        QObject::connect(action, &QAction::triggered, m_chart, slot);
    }
}

// The file is written when the settings object goes out of scope.
void CChannelsChartSettings::writeGlobalSetting(const char *key, const QVariant &value)
{
    QSettings settings(globalChartSettingsPath(), QSettings::IniFormat);
    settings.setValue(QLatin1String(key), value);
}

// Orientation, legend, full screen and value axis size.

void CChannelsChartSettings::setOrientation(Qt::Orientation o)
{
    // Choosing the present orientation must cost nothing, as everything below rebuilds axes and
    // tools.
    if (int(o) == m_common.Orientation)
        return;
    // Stored before anything is rebuilt: horizontal() and the helpers that depend on it must
    // already answer for the new orientation.
    m_common.Orientation = int(o);

    // The tools are tied to the old axes, so they go before the axes change and are made anew once
    // the curves have moved.
    m_axes.dropTools();

    // The curves leave the axes of the old orientation before the counts
    // change under them.
    m_axes.createValueAxes();
    m_axes.createTimeAxis();

    for (QwtPlotMarker *marker : {static_cast<QwtPlotMarker *>(m_common.pickerMarker), m_common.positionMarker}) {
        // The flag is already the new one while the marker still has its old coordinates, so the
        // time is read from the opposite side: a chart that has just become horizontal had its
        // time on y.
        const double t = m_common.horizontal() ? marker->yValue() : marker->xValue();
        marker->setAxes(m_common.horizontal() ? QwtPlot::xBottom : QwtPlot::xTop, QwtPlot::yLeft);
        marker->setLineStyle(m_common.horizontal() ? QwtPlotMarker::VLine : QwtPlotMarker::HLine);
        marker->setValue(m_axes.pointAt(t));
    }

    for (int i = 0; i < m_common.curves.size(); ++i) {
        CChannelCurve *curve = m_common.curves.at(i);
        // A curve without a record has no axis settings to apply and is passed over.
        if (!curve->curveData())
            continue;
        // The value axis of the new orientation is set up before the curve is moved to it.
        m_axes.setupValueAxis(curve->curveData(), m_axes.valueAxis(i));
        m_curves.setCurveAxes(curve, i);
        curve->setCurveOrientation(o);
    }

    if (!m_common.curves.isEmpty()) {
        m_axes.createMainTool();
        // The first curve is served by the main tool, so the zoomers for single axes begin at 1; a
        // live chart gets none.
        if (m_common.liveMode == 0) {
            for (int i = 1; i < m_common.curves.size(); ++i)
                m_axes.createAxisZoomer(i);
        }
        // Made only if there is none yet, and not for owner kind 4.
        if (m_common.ownerKind != 4 && !m_axes.panner()) {
            m_axes.createPanner();
            if (m_common.liveMode != 0) {
                // In a live chart the panner leaves the value axes after the first where they are.
                for (int i = 1; i < m_common.curves.size(); ++i)
                    m_axes.panner()->setAxisEnabled(m_axes.valueAxis(i), false);
            }
        }
    }
    m_axes.applyValueAxisSize();
    m_axes.updateValueAxesColors();
    m_common.plot->replot();

    checkChoice(m_orientationMenu, kOrientation, int(o), &CChannelsChart::slotActionOrientation);
    // The direction of the marker text matters only with a horizontal time axis; with an upright
    // one layoutStraightsLabels writes all labels horizontally.
    if (m_common.ownerKind != 4)
        m_orientationMarkersMenu->menuAction()->setVisible(m_common.horizontal());
}

// A choice cannot be cleared: picking the checked entry keeps it checked.
QAction *CChannelsChartSettings::pickedChoice(QObject *sender)
{
    auto *action = qobject_cast<QAction *>(sender);
    if (!action)
        return nullptr;
    // A click has already toggled the action when its slot runs, so an unchecked one means that
    // the current choice was picked again. It is checked again, and null tells the caller that
    // there is nothing to change. setChecked emits no triggered, so the slot is not entered twice.
    if (!action->isChecked()) {
        action->setChecked(true);
        return nullptr;
    }
    return action;
}

// Applies the keys that are present and differ from the current state; absent ones change nothing.
// What is applied is also saved, except for keys 0 and 2, the legend and full screen, which hold
// for this chart only. The channel list is taken last and on its own terms.
void CChannelsChartSettings::applyChartSettings(QList<bool> listChannelsVisible, TMapChartSettings chartSettings)
{
    QSettings settings(globalChartSettingsPath(), QSettings::IniFormat);
    auto has = [&chartSettings](int key) { return chartSettings.contains(key); };
    if (has(0) && chartSettings.value(0).toBool() != isLegendVisible())
        setLegendVisible(chartSettings.value(0).toBool());
    if (has(1) && chartSettings.value(1).toInt() != m_common.LegendLocation) {
        setLegendLocation(chartSettings.value(1).toInt());
        // The field is saved, not the value from the map, so the file gets what the setter really
        // took.
        settings.setValue(QLatin1String(kLegendLocation), m_common.LegendLocation);
    }
    // Needs no comparison here, since setFullScreenMode returns at once when nothing changes.
    if (has(2))
        setFullScreenMode(chartSettings.value(2).toBool());
    // Comes before the marker text settings, because their layout depends on the direction of the
    // time axis.
    if (has(3) && chartSettings.value(3).toInt() != m_common.Orientation) {
        setOrientation(Qt::Orientation(chartSettings.value(3).toInt()));
        settings.setValue(QLatin1String(kOrientation), m_common.Orientation);
    }
    if (has(4) && chartSettings.value(4).toInt() != m_common.OrientationMarkersText) {
        setOrientationMarkersText(chartSettings.value(4).toInt());
        settings.setValue(QLatin1String(kOrientationMarkersText), m_common.OrientationMarkersText);
    }
    if (has(5) && chartSettings.value(5).toInt() != m_common.AlignmentMarkersText) {
        m_common.AlignmentMarkersText = chartSettings.value(5).toInt();
        // The alignment has no setter, so the steps are done here: the field first, then the
        // layout that reads it, then the replot that shows it.
        m_markers.updateStraightsVisibility();
        m_common.plot->replot();
        settings.setValue(QLatin1String(kAlignmentMarkersText), m_common.AlignmentMarkersText);
    }
    if (has(6) && chartSettings.value(6).toBool() != m_common.ValuesAxisSize) {
        setStandardValueAxisSize(chartSettings.value(6).toBool());
        // Saved as 1 or 0, which readGlobalSettings turns back into a bool.
        settings.setValue(QLatin1String(kValuesAxisSize), uint(m_common.ValuesAxisSize));
    }
    if (has(7) && chartSettings.value(7).toInt() != m_common.PlotFontSize) {
        m_common.PlotFontSize = quint8(chartSettings.value(7).toInt());
        m_axes.scaleFontsForPrint(0);
        settings.setValue(QLatin1String(kPlotFontSize), int(m_common.PlotFontSize));
    }
    if (has(8) && chartSettings.value(8).toInt() != m_common.ChartBackgroundColor) {
        m_axes.setChartBackgroundColor(chartSettings.value(8).toInt());
        settings.setValue(QLatin1String(backgroundKey()), m_common.ChartBackgroundColor);
    }
    if (has(9) && chartSettings.value(9).toInt() != m_common.TimeAxisInterval) {
        m_axes.setTimeAxisInterval(quint16(chartSettings.value(9).toInt()));
        settings.setValue(QLatin1String(kTimeAxisInterval), int(m_common.TimeAxisInterval));
    }

    // Channels are matched by position, so a list of another length cannot be assigned and is
    // ignored; the settings above stay applied.
    if (listChannelsVisible.size() != m_common.curves.size())
        return;
    bool changed = false;
    for (int i = 0; i < m_common.curves.size(); ++i) {
        CChannelCurve *curve = m_common.curves.at(i);
        SChannelCurveData *data = curve->curveData();
        if (!data || data->visible == listChannelsVisible.at(i))
            continue;
        // The legend keeps its labels while it is off the plot, so they are found then too. A
        // channel without a label is left as it is.
        auto *label = qobject_cast<QwtLegendLabel *>(m_common.legend->legendWidget(m_common.plot->itemToInfo(curve)));
        if (!label)
            continue;
        const bool on = listChannelsVisible.at(i);
        {
            // The check is set silently, or the legend would report it as a click by the user.
            QSignalBlocker blocker(label);
            label->setChecked(on);
        }
        m_curves.checkChannelAction(i, on);
        curve->setVisible(on);
        // Curve, record, axis, legend label and menu action all hold the same state and have to
        // change together.
        data->visible = on;
        m_common.plot->setAxisVisible(m_axes.valueAxis(i), on);
        if (on)
            m_axes.setValueAxisColor(m_axes.valueAxis(i), data->displayColor());
        changed = true;
    }
    // One replot serves all channels, and an unchanged list causes none.
    if (changed)
        m_common.plot->replot();
}

// Legend, full screen, value axis size and marker text: checking the
// entry of a submenu runs none of the slots.

bool CChannelsChartSettings::isLegendVisible() const
{
    // The legend widget exists all the time; it counts as visible when it is inserted in the plot.
    return m_common.plot->legend() != nullptr;
}

// With the legend off only the place is remembered, and setLegendVisible uses it when the legend
// comes back.
void CChannelsChartSettings::setLegendLocation(int location)
{
    if (location == m_common.LegendLocation)
        return;
    m_common.LegendLocation = location;
    if (m_common.plot->legend()) {
        m_curves.takeLegendOff();
        // A ratio of -1 lets Qwt take its default share of the plot for this position.
        m_common.plot->insertLegend(m_common.legend, QwtPlot::LegendPosition(location), -1);
        m_common.legend->show();
    }
    checkChoice(m_legendLocationMenu, kLegendLocation, location, &CChannelsChart::slotActionLegendLocation);
    m_axes.updateValueAxesColors();
}

// May be called with the present state: a legend already inserted is not inserted again, and the
// action is brought in line either way.
void CChannelsChartSettings::setLegendVisible(bool visible)
{
    if (visible) {
        if (!m_common.plot->legend()) {
            m_common.plot->insertLegend(m_common.legend, QwtPlot::LegendPosition(m_common.LegendLocation), -1);
            // Needed because switching the legend off hides the widget explicitly, which inserting
            // it does not undo.
            m_common.legend->show();
        }
    } else {
        m_curves.takeLegendOff();
        m_common.legend->hide();
    }
    if (m_actionLegend->isChecked() != visible) {
        // The action follows the legend here and must not report the change as a new request.
        QSignalBlocker blocker(m_actionLegend);
        m_actionLegend->setChecked(visible);
    }
    m_axes.updateValueAxesColors();
}

bool CChannelsChartSettings::isFullScreenMode() const
{
    // The check of the action is the only record of the mode; there is no field for it.
    return m_actionFullScreen->isChecked();
}

void CChannelsChartSettings::setFullScreenMode(bool on)
{
    if (m_actionFullScreen->isChecked() == on)
        return;
    {
        // The action's own signals are held back, so listeners hear of the change once, through
        // fullScreenModeChanged.
        QSignalBlocker blocker(m_actionFullScreen);
        m_actionFullScreen->setChecked(on);
    }
    emit fullScreenModeChanged(on);
    // Runs after the signal, so that directly connected receivers have already reacted when the
    // labels are laid out.
    m_markers.updateStraightsVisibility();
}

void CChannelsChartSettings::setStandardValueAxisSize(bool standard)
{
    // Compared first, so that a repeated choice lays out no axes and redraws nothing.
    if (standard == m_common.ValuesAxisSize)
        return;
    m_common.ValuesAxisSize = standard;
    m_axes.applyValueAxisSize();
    m_common.plot->replot();
    checkChoice(m_valuesAxisSizeMenu, kValuesAxisSize, standard, &CChannelsChart::slotActionValuesAxisSize);
}

void CChannelsChartSettings::setOrientationMarkersText(int value)
{
    if (value == m_common.OrientationMarkersText)
        return;
    // Stored before the layout, which reads it: with Vertical the value is 2 and the labels go
    // through placeVerticalText. The replot comes after, when the labels have their places.
    m_common.OrientationMarkersText = value;
    m_markers.updateStraightsVisibility();
    m_common.plot->replot();
    checkChoice(m_orientationMarkersMenu, kOrientationMarkersText, value,
                &CChannelsChart::slotActionOrientationMarkersText);
}

} // namespace OXTGui
