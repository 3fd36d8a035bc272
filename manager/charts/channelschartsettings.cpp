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

void CChannelsChartSettings::readGlobalSettings()
{
    QSettings settings(globalChartSettingsPath(), QSettings::IniFormat);
    auto readInt = [&settings](const char *key, int current) {
        const QVariant value = settings.value(QLatin1String(key), current);
        return value.canConvert<int>() ? value.toInt() : current;
    };
    c.LegendLocation = readInt(kLegendLocation, c.LegendLocation);
    c.Orientation = readInt(kOrientation, c.Orientation);
    const QVariant axisSize = settings.value(QLatin1String(kValuesAxisSize), c.ValuesAxisSize);
    if (axisSize.canConvert<bool>())
        c.ValuesAxisSize = axisSize.toBool();
    c.OrientationMarkersText = readInt(kOrientationMarkersText, c.OrientationMarkersText);
    c.AlignmentMarkersText = readInt(kAlignmentMarkersText, c.AlignmentMarkersText);
    c.PlotFontSize = quint8(readInt(kPlotFontSize, c.PlotFontSize));
    c.ChartBackgroundColor = readInt(kChartBackgroundColor, c.ChartBackgroundColor);
    c.TimeAxisInterval = quint16(readInt(kTimeAxisInterval, c.TimeAxisInterval));
}

QAction *CChannelsChartSettings::addChoice(QMenu *menu, const QString &text, const char *property,
                                           const QVariant &value, bool checked,
                                           void (CChannelsChart::*slot)(bool))
{
    auto *action = new QAction(text, &c);
    action->setCheckable(true);
    action->setProperty(property, value);
    action->setChecked(checked);
    menu->addAction(action);
    QObject::connect(action, &QAction::triggered, &c, slot);
    return action;
}

void CChannelsChartSettings::buildMenus()
{
    c.axisMenu = new QMenu(&c);
    c.axisMenu->addAction(c.actionSettings);

    c.contextMenu = new QMenu(&c);
    c.contextMenu->addAction(c.actionLegend);
    c.legendLocationMenu = c.contextMenu->addMenu(chartText(QT_TRANSLATE_NOOP("CChannelsChart", "Legend location")));
    c.contextMenu->addSeparator();
    c.orientationMenu = c.contextMenu->addMenu(chartText(QT_TRANSLATE_NOOP("CChannelsChart", "Orientation of chart")));
    c.orientationMarkersMenu =
        c.contextMenu->addMenu(chartText(QT_TRANSLATE_NOOP("CChannelsChart", "Orientation markers")));
    c.contextMenu->addSeparator();
    c.channelsMenu = c.contextMenu->addMenu(chartText(QT_TRANSLATE_NOOP("CChannelsChart", "Channels")));
    c.contextMenu->addSeparator();
    c.valuesAxisSizeMenu = c.contextMenu->addMenu(chartText(QT_TRANSLATE_NOOP("CChannelsChart", "Values axis size")));
    c.contextMenu->addSeparator();
    c.contextMenu->addAction(c.actionFullScreen);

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
        addChoice(c.legendLocationMenu, chartText(choice.text), kLegendLocation, choice.value,
                  c.LegendLocation == choice.value, &CChannelsChart::slotActionLegendLocation);
    const SChoice orientations[] = {{QT_TRANSLATE_NOOP("CChannelsChart", "Horizontal"), Qt::Horizontal},
                                    {QT_TRANSLATE_NOOP("CChannelsChart", "Vertical"), Qt::Vertical}};
    for (const SChoice &choice : orientations)
        addChoice(c.orientationMenu, chartText(choice.text), kOrientation, choice.value, c.Orientation == choice.value,
                  &CChannelsChart::slotActionOrientation);
    for (const SChoice &choice : orientations)
        addChoice(c.orientationMarkersMenu, chartText(choice.text), kOrientationMarkersText, choice.value,
                  c.OrientationMarkersText == choice.value, &CChannelsChart::slotActionOrientationMarkersText);
    addChoice(c.valuesAxisSizeMenu, chartText(QT_TRANSLATE_NOOP("CChannelsChart", "Standard")), kValuesAxisSize, true,
              c.ValuesAxisSize, &CChannelsChart::slotActionValuesAxisSize);
    addChoice(c.valuesAxisSizeMenu, chartText(QT_TRANSLATE_NOOP("CChannelsChart", "Narrow")), kValuesAxisSize, false,
              !c.ValuesAxisSize, &CChannelsChart::slotActionValuesAxisSize);

    if (c.ownerKind == 4) {
        c.actionLegend->setVisible(false);
        c.legendLocationMenu->menuAction()->setVisible(false);
        c.orientationMarkersMenu->menuAction()->setVisible(false);
    }
}

TMapChartSettings CChannelsChartSettings::getChartSettings() const
{
    TMapChartSettings settings;
    settings.insert(0, c.isLegendVisible());
    settings.insert(1, c.LegendLocation);
    settings.insert(2, c.isFullScreenMode());
    settings.insert(3, c.Orientation);
    settings.insert(4, c.OrientationMarkersText);
    settings.insert(5, c.AlignmentMarkersText);
    settings.insert(6, c.ValuesAxisSize);
    settings.insert(7, int(c.PlotFontSize));
    settings.insert(8, c.ChartBackgroundColor);
    settings.insert(9, int(c.TimeAxisInterval));
    return settings;
}

void CChannelsChartSettings::checkChoice(QMenu *menu, const char *property, const QVariant &value,
                                         void (CChannelsChart::*slot)(bool))
{
    for (QAction *action : menu->actions()) {
        QObject::disconnect(action, &QAction::triggered, &c, slot);
        action->setChecked(action->property(property) == value);
        QObject::connect(action, &QAction::triggered, &c, slot);
    }
}

void CChannelsChartSettings::writeGlobalSetting(const char *key, const QVariant &value)
{
    QSettings settings(globalChartSettingsPath(), QSettings::IniFormat);
    settings.setValue(QLatin1String(key), value);
}

// Orientation, legend, full screen and value axis size.

void CChannelsChartSettings::setOrientation(Qt::Orientation o)
{
    if (int(o) == c.Orientation)
        return;
    c.Orientation = int(o);

    qDeleteAll(c.scaleFilters);
    c.scaleFilters.clear();
    delete c.mainZoomer;
    c.mainZoomer = nullptr;
    qDeleteAll(c.axisZoomers);
    c.axisZoomers.clear();
    delete c.picker;
    c.picker = nullptr;
    if (c.ownerKind != 4) {
        delete c.panner;
        c.panner = nullptr;
    }

    // The curves leave the axes of the old orientation before the counts
    // change under them.
    c.axesPart.createValueAxes();
    c.axesPart.createTimeAxis();

    for (QwtPlotMarker *marker : {static_cast<QwtPlotMarker *>(c.pickerMarker), c.positionMarker}) {
        const double t = c.horizontal() ? marker->yValue() : marker->xValue();
        marker->setAxes(c.horizontal() ? QwtPlot::xBottom : QwtPlot::xTop, QwtPlot::yLeft);
        marker->setLineStyle(c.horizontal() ? QwtPlotMarker::VLine : QwtPlotMarker::HLine);
        marker->setValue(c.axesPart.pointAt(t));
    }

    for (int i = 0; i < c.curves.size(); ++i) {
        CChannelCurve *curve = c.curves.at(i);
        if (!curve->curveData())
            continue;
        c.axesPart.setupValueAxis(curve->curveData(), c.axesPart.valueAxis(i));
        c.curvesPart.setCurveAxes(curve, i);
        curve->setCurveOrientation(o);
    }

    if (!c.curves.isEmpty()) {
        c.axesPart.createMainTool();
        if (c.liveMode == 0) {
            for (int i = 1; i < c.curves.size(); ++i)
                c.axesPart.createAxisZoomer(i);
        }
        if (c.ownerKind != 4 && !c.panner) {
            c.axesPart.createPanner();
            if (c.liveMode != 0) {
                for (int i = 1; i < c.curves.size(); ++i)
                    c.panner->setAxisEnabled(c.axesPart.valueAxis(i), false);
            }
        }
    }
    c.axesPart.applyValueAxisSize();
    c.axesPart.updateValueAxesColors();
    c.plot->replot();

    checkChoice(c.orientationMenu, kOrientation, int(o), &CChannelsChart::slotActionOrientation);
    if (c.ownerKind != 4)
        c.orientationMarkersMenu->menuAction()->setVisible(c.horizontal());
}

// A choice cannot be cleared: picking the checked entry keeps it checked.
QAction *CChannelsChartSettings::pickedChoice()
{
    auto *action = qobject_cast<QAction *>(c.sender());
    if (!action)
        return nullptr;
    if (!action->isChecked()) {
        action->setChecked(true);
        return nullptr;
    }
    return action;
}

void CChannelsChartSettings::applyChartSettings(QList<bool> listChannelsVisible, TMapChartSettings chartSettings)
{
    QSettings settings(globalChartSettingsPath(), QSettings::IniFormat);
    auto has = [&chartSettings](int key) { return chartSettings.contains(key); };
    if (has(0) && chartSettings.value(0).toBool() != c.isLegendVisible())
        c.setLegendVisible(chartSettings.value(0).toBool());
    if (has(1) && chartSettings.value(1).toInt() != c.LegendLocation) {
        c.setLegendLocation(chartSettings.value(1).toInt());
        settings.setValue(QLatin1String(kLegendLocation), c.LegendLocation);
    }
    if (has(2) && chartSettings.value(2).toBool() != c.isFullScreenMode()) {
        const bool on = chartSettings.value(2).toBool();
        {
            QSignalBlocker blocker(c.actionFullScreen);
            c.actionFullScreen->setChecked(on);
        }
        emit c.signalFullScreenModeChanged(on);
        c.updateStraightsVisibility();
    }
    if (has(3) && chartSettings.value(3).toInt() != c.Orientation) {
        setOrientation(Qt::Orientation(chartSettings.value(3).toInt()));
        settings.setValue(QLatin1String(kOrientation), c.Orientation);
    }
    if (has(4) && chartSettings.value(4).toInt() != c.OrientationMarkersText) {
        c.setOrientationMarkersText(chartSettings.value(4).toInt());
        settings.setValue(QLatin1String(kOrientationMarkersText), c.OrientationMarkersText);
    }
    if (has(5) && chartSettings.value(5).toInt() != c.AlignmentMarkersText) {
        c.AlignmentMarkersText = chartSettings.value(5).toInt();
        c.updateStraightsVisibility();
        c.plot->replot();
        settings.setValue(QLatin1String(kAlignmentMarkersText), c.AlignmentMarkersText);
    }
    if (has(6) && chartSettings.value(6).toBool() != c.ValuesAxisSize) {
        c.setStandardValueAxisSize(chartSettings.value(6).toBool());
        settings.setValue(QLatin1String(kValuesAxisSize), uint(c.ValuesAxisSize));
    }
    if (has(7) && chartSettings.value(7).toInt() != c.PlotFontSize) {
        c.PlotFontSize = quint8(chartSettings.value(7).toInt());
        c.scaleFontsForPrint(0);
        settings.setValue(QLatin1String(kPlotFontSize), int(c.PlotFontSize));
    }
    if (has(8) && chartSettings.value(8).toInt() != c.ChartBackgroundColor) {
        c.axesPart.setChartBackgroundColor(chartSettings.value(8).toInt());
        settings.setValue(QLatin1String(kChartBackgroundColor), c.ChartBackgroundColor);
    }
    if (has(9) && chartSettings.value(9).toInt() != c.TimeAxisInterval) {
        c.axesPart.setTimeAxisInterval(quint16(chartSettings.value(9).toInt()));
        settings.setValue(QLatin1String(kTimeAxisInterval), int(c.TimeAxisInterval));
    }

    if (listChannelsVisible.size() != c.curves.size())
        return;
    bool changed = false;
    for (int i = 0; i < c.curves.size(); ++i) {
        CChannelCurve *curve = c.curves.at(i);
        SChannelCurveData *data = curve->curveData();
        if (!data || data->visible == listChannelsVisible.at(i))
            continue;
        auto *label = qobject_cast<QwtLegendLabel *>(c.legend->legendWidget(c.plot->itemToInfo(curve)));
        if (!label)
            continue;
        const bool on = listChannelsVisible.at(i);
        {
            QSignalBlocker blocker(label);
            label->setChecked(on);
        }
        c.curvesPart.checkChannelAction(i, on);
        curve->setVisible(on);
        data->visible = on;
        c.plot->setAxisVisible(c.axesPart.valueAxis(i), on);
        if (on)
            c.axesPart.setValueAxisColor(c.axesPart.valueAxis(i), data->displayColor());
        changed = true;
    }
    if (changed)
        c.plot->replot();
}

} // namespace OXTGui
