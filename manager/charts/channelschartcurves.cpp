#include "charts/channelschartcurves.h"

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

void CChannelsChartCurves::applyPointSymbol(CChannelCurve *curve, const SChannelCurveData *data, bool fullSymbol) const
{
    if (!data->showLinePoints) {
        curve->setSymbol(nullptr);
        return;
    }
    auto *symbol = new QwtSymbol(QwtSymbol::Style(data->pointSymbol));
    symbol->setColor(data->displayColor());
    if (fullSymbol) {
        symbol->setSize(data->pointSymbolSize, data->pointSymbolSize);
        symbol->setPen(data->displayColor(), 0, Qt::SolidLine);
    }
    curve->setSymbol(symbol);
}

void CChannelsChartCurves::setChannelActionIcon(const SChannelCurveData *data)
{
    const QString title = data->title().trimmed();
    for (QAction *action : c.channelsMenu->actions()) {
        if (action->text().trimmed() == title)
            action->setIcon(colorIcon(data->displayColor()));
    }
}

// Channels, value axes and tools.

CChannelCurve *CChannelsChartCurves::createCurve(SChannelCurveData *data) const
{
    if (!data)
        return nullptr;
    auto *curve = new CChannelCurve(data->title());
    curve->setCurveOrientation(Qt::Orientation(c.Orientation));
    curve->setCurveData(data);
    curve->setVisible(data->visible);
    applyPointSymbol(curve, data, true);
    return curve;
}

void CChannelsChartCurves::setCurveAxes(CChannelCurve *curve, int index)
{
    if (c.horizontal())
        c.plot->setItemAxes(curve, QwtAxisId(QwtPlot::xBottom, 0), QwtAxisId(QwtPlot::yLeft, index));
    else
        c.plot->setItemAxes(curve, QwtAxisId(QwtPlot::xTop, index), QwtAxisId(QwtPlot::yLeft, 0));
}

void CChannelsChartCurves::setLegendChecked(CChannelCurve *curve, bool on)
{
    auto *label = qobject_cast<QwtLegendLabel *>(c.legend->legendWidget(c.plot->itemToInfo(curve)));
    if (label)
        label->setChecked(on);
}

QAction *CChannelsChartCurves::createChannelAction(const SChannelCurveData *data)
{
    auto *action = new QAction(colorIcon(data->displayColor()), data->title(), &c);
    action->setCheckable(true);
    action->setChecked(data->visible);
    QObject::connect(action, &QAction::triggered, &c, &CChannelsChart::slotActionChannel);
    return action;
}

void CChannelsChartCurves::addChannel(SChannelCurveData *data, const QList<bool> &flags)
{
    if (data && c.ChartBackgroundColor == 0)
        data->darkBackground = false;
    else if (data && c.ChartBackgroundColor == 1)
        data->darkBackground = true;

    // A flag the list does not hold leaves its setting as it is.
    if (flags.size() > 0)
        c.grid->setVisible(flags.at(0));
    if (flags.size() > 1) {
        c.everyHour = flags.at(1);
        c.setTimeInterval(c.begin, c.end);
    }
    if (flags.size() > 2)
        c.datesVisible = flags.at(2);
    if (flags.size() > 3)
        c.geoVisible = flags.at(3);
    if (flags.size() > 4)
        c.worksVisible = flags.at(4);
    if (flags.size() > 5)
        c.warningsVisible = flags.at(5);
    if (!data)
        return;

    data->userMaximum = data->maximum;
    data->hasUserMaximum = !data->automaticAdjustment;

    const int n = c.curves.size();
    c.plot->setAxesCount(c.axesPart.valuePosition(), n + 1);
    c.axesPart.setupValueAxis(data, c.axesPart.valueAxis(n));
    if (n > 0) {
        if (c.liveMode == 0) {
            c.axesPart.resetZoomer(c.mainZoomer);
            for (CChannelPlotZoomer *zoomer : qAsConst(c.axisZoomers))
                c.axesPart.resetZoomer(zoomer);
            c.axesPart.createAxisZoomer(n);
        } else if (c.panner && c.ownerKind != 4) {
            c.panner->setAxisEnabled(c.axesPart.valueAxis(n), false);
        }
    } else {
        c.axesPart.createMainTool();
        if (c.ownerKind != 4)
            c.axesPart.createPanner();
    }

    CChannelCurve *curve = createCurve(data);
    setCurveAxes(curve, n);
    curve->attach(c.plot);
    c.curves.append(curve);
    setLegendChecked(curve, data->visible);
    if (data->visible)
        c.axesPart.setValueAxisColor(c.axesPart.valueAxis(n), data->displayColor());
    c.channelsMenu->addAction(createChannelAction(data));
    emit c.signalAddedChannel(n, channelDisplayInfo(data));
}

void CChannelsChartCurves::insertChannel(int index, SChannelCurveData *data)
{
    if (!data)
        return;
    const int n = c.curves.size();
    const int t = std::max(0, std::min(index, n));
    c.plot->setAxesCount(c.axesPart.valuePosition(), n + 1);
    for (int k = t; k < n && k < c.scaleFilters.size(); ++k) {
        delete c.scaleFilters.at(k);
        c.scaleFilters[k] = nullptr;
    }
    for (int k = n - 1; k >= t; --k) {
        c.axesPart.setupValueAxis(c.curves.at(k)->curveData(), c.axesPart.valueAxis(k + 1));
        setCurveAxes(c.curves.at(k), k + 1);
    }
    c.axesPart.setupValueAxis(data, c.axesPart.valueAxis(t));
    CChannelCurve *curve = createCurve(data);
    setCurveAxes(curve, t);

    attachCurveAt(t, curve, data->visible);

    if (c.liveMode == 0)
        moveZoomsForInsertedChannel(t, n);
    else if (c.curves.size() == 1)
        c.axesPart.createMainTool();
    if (c.ownerKind != 4) {
        if (c.curves.size() == 1 && !c.panner)
            c.axesPart.createPanner();
        else if (c.panner && c.liveMode != 0)
            c.panner->setAxisEnabled(c.axesPart.valueAxis(n), false);
    }
    c.axesPart.updateValueAxesColors();
    c.plot->replot();

    QAction *action = createChannelAction(data);
    const QList<QAction *> actions = c.channelsMenu->actions();
    if (t < actions.size())
        c.channelsMenu->insertAction(actions.at(t), action);
    else
        c.channelsMenu->addAction(action);
    emit c.signalAddedChannel(t, channelDisplayInfo(data));
}

// The curve goes in at index t. The legend lists the channels in axis
// order: the curves after the new one leave it and come back behind it.
void CChannelsChartCurves::attachCurveAt(int t, CChannelCurve *curve, bool visible)
{
    const int n = c.curves.size();
    for (int k = t; k < n; ++k)
        c.curves.at(k)->setItemAttribute(QwtPlotItem::Legend, false);
    c.plot->updateLegend();
    curve->attach(c.plot);
    c.curves.insert(t, curve);
    for (int k = t + 1; k < c.curves.size(); ++k) {
        c.curves.at(k)->setItemAttribute(QwtPlotItem::Legend, true);
        setLegendChecked(c.curves.at(k), c.curves.at(k)->isVisible());
    }
    c.plot->updateLegend();
    for (int k = t + 1; k < c.curves.size(); ++k)
        setLegendChecked(c.curves.at(k), c.curves.at(k)->isVisible());
    setLegendChecked(curve, visible);
}

// The zoomers of a chart with n channels after one was inserted at index t.
void CChannelsChartCurves::moveZoomsForInsertedChannel(int t, int n)
{
    for (int k = 0; k < t; ++k)
        c.axesPart.resetZoomer(c.axesPart.zoomerOfAxis(k));
    if (c.curves.size() == 1)
        c.axesPart.createMainTool();
    else
        c.axesPart.createAxisZoomer(n);
    // The zoom bases move with their channels.
    for (int o = c.axisZoomers.size() - 1; o >= t; --o) {
        CChannelPlotZoomer *q = c.axisZoomers.at(o);
        if (!q)
            continue;
        if (o > 0) {
            CChannelPlotZoomer *before = c.axisZoomers.at(o - 1);
            if (!before)
                continue;
            // Both pairs share the hidden auxiliary axis: the base of
            // the axis before is this channel's former base.
            QStack<QRectF> stack = before->zoomStack();
            while (stack.size() > 1)
                stack.pop();
            q->setZoomStack(stack, 0);
        } else if (c.mainZoomer) {
            QRectF own = q->zoomBase();
            const QRectF base = c.mainZoomer->zoomBase();
            if (c.horizontal()) {
                own.setY(base.y());
                own.setHeight(base.height());
            } else {
                own.setX(base.x());
                own.setWidth(base.width());
            }
            q->setZoomStack(stackOf(own), 0);
        }
    }
    if (CChannelPlotZoomer *zoomer = c.axesPart.zoomerOfAxis(t)) {
        const QwtScaleDiv &div = c.plot->axisScaleDiv(c.axesPart.valueAxis(t));
        QRectF base = zoomer->zoomBase();
        if (c.horizontal()) {
            base.setY(div.lowerBound());
            base.setHeight(div.upperBound() - div.lowerBound());
        } else {
            base.setX(div.lowerBound());
            base.setWidth(div.upperBound() - div.lowerBound());
        }
        zoomer->setZoomStack(stackOf(base), 0);
    }
}

CFormChannelsDisplaySettings::SChannelDisplayInfo
CChannelsChartCurves::channelDisplayInfo(const SChannelCurveData *data)
{
    CFormChannelsDisplaySettings::SChannelDisplayInfo info;
    if (!data)
        return info;
    info.title = data->title();
    info.precision = data->precision;
    info.automaticAdjustment = data->automaticAdjustment;
    info.maximum = data->maximum;
    info.minimum = data->minimum;
    info.majorTicksCount = std::max<quint8>(data->majorTicksCount, 2);
    info.mediumTicksCount = data->mediumTicksCount;
    info.minorTicksCount = data->minorTicksCount;
    info.color = data->color;
    info.transparency = quint8(data->displayColor().alpha());
    info.thickness = data->thickness;
    info.showLinePoints = data->showLinePoints;
    info.pointSymbol = data->pointSymbol;
    info.pointSymbolSize = data->pointSymbolSize;
    return info;
}

void CChannelsChartCurves::editChannelsDisplaySettings(int axisIndex)
{
    QList<CFormChannelsDisplaySettings::SChannelDisplayInfo> infos;
    for (CChannelCurve *curve : qAsConst(c.curves))
        infos.append(channelDisplayInfo(curve->curveData()));
    // Released when this run ends, not kept as a child of the chart.
    auto *dialog = new CFormChannelsDisplaySettings(&c, Qt::WindowCloseButtonHint);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setChannels(infos, axisIndex);
    QObject::connect(&c, &CChannelsChart::signalDeletedChannel, dialog,
                     &CFormChannelsDisplaySettings::slotDeletedChannel);
    QObject::connect(&c, &CChannelsChart::signalAddedChannel, dialog, &CFormChannelsDisplaySettings::slotAddedChannel);
    const int result = dialog->exec();
    const QMap<int, CFormChannelsDisplaySettings::SChannelDisplayInfo> edited = dialog->channelsDisplayInfo();
    dialog->deleteLater();
    if (result != QDialog::Accepted)
        return;

    for (auto it = edited.cbegin(); it != edited.cend(); ++it) {
        const int i = it.key();
        const CFormChannelsDisplaySettings::SChannelDisplayInfo &entry = it.value();
        if (i < 0 || i >= c.curves.size())
            continue;
        CChannelCurve *curve = c.curves.at(i);
        SChannelCurveData *r = curve->curveData();
        if (!r)
            continue;
        bool changed = entry.automaticAdjustment != r->automaticAdjustment;
        if (!changed && !entry.automaticAdjustment)
            changed = entry.maximum != r->maximum || entry.minimum != r->minimum;
        if (!changed && entry.automaticAdjustment)
            changed = entry.majorTicksCount != r->majorTicksCount || entry.mediumTicksCount != r->mediumTicksCount
                || entry.minorTicksCount != r->minorTicksCount;

        r->automaticAdjustment = entry.automaticAdjustment;
        r->maximum = entry.maximum;
        r->minimum = entry.minimum;
        r->majorTicksCount = std::max<quint8>(entry.majorTicksCount, 2);
        r->mediumTicksCount = entry.mediumTicksCount;
        r->minorTicksCount = entry.minorTicksCount;
        r->userMaximum = entry.maximum;
        if (!r->hasUserMaximum)
            r->hasUserMaximum = !entry.automaticAdjustment;
        r->color = entry.color;
        r->color.setAlpha(entry.transparency);
        r->transparency = entry.transparency;
        r->thickness = entry.thickness;
        r->showLinePoints = entry.showLinePoints;
        r->pointSymbol = entry.pointSymbol;
        r->pointSymbolSize = entry.pointSymbolSize;

        if (changed) {
            if (c.mainZoomer && c.mainZoomer->zoomRectIndex() != 0)
                c.mainZoomer->zoom(0);
            for (CChannelPlotZoomer *zoomer : qAsConst(c.axisZoomers)) {
                if (zoomer && zoomer->zoomRectIndex() != 0)
                    zoomer->zoom(0);
            }
            c.plot->setAxisScaleDiv(c.axesPart.valueAxis(i), c.axesPart.valueAxisDivision(r, c.axesPart.valueAxis(i)));
        }
        c.axesPart.setValueAxisColor(c.axesPart.valueAxis(i), r->displayColor());
        curve->updatePen();
        applyPointSymbol(curve, r, true);
        setChannelActionIcon(r);
    }
    c.plot->replot();
}

void CChannelsChartCurves::takeLegendOff()
{
    if (!c.plot->legend())
        return;
    // The plot would delete the legend with it: it leaves the plot first.
    c.legend->setParent(nullptr);
    c.plot->insertLegend(nullptr);
    c.legend->setParent(&c);
}

void CChannelsChartCurves::setChannelData(SChannelCurveData *data)
{
    if (!data)
        return;
    const QString title = data->title().trimmed();
    for (CChannelCurve *curve : qAsConst(c.curves)) {
        SChannelCurveData *own = curve->curveData();
        if (own && own->title().trimmed() == title) {
            if (own != data) {
                own->copySamplesFrom(*data);
                own->dataLoaded = data->dataLoaded;
            }
            return;
        }
    }
}

void CChannelsChartCurves::showChannelsForPrint(const QList<bool> &shown, int pageWidth, int pageHeight,
                                                QList<quint16> &axisSizes, const QList<quint16> &channelsToLoad,
                                                bool screenLayoutWhenNoPage)
{
    if (!channelsToLoad.isEmpty())
        emit c.signalLoadChannelData(channelsToLoad);
    for (int i = 0; i < c.curves.size(); ++i) {
        CChannelCurve *curve = c.curves.at(i);
        SChannelCurveData *data = curve->curveData();
        if (!data)
            continue;
        const bool on = i < shown.size() && shown.at(i);
        curve->setVisible(on);
        data->visible = on;
        c.plot->setAxisVisible(c.axesPart.valueAxis(i), on);
        if (!on)
            continue;
        c.axesPart.setValueAxisColor(c.axesPart.valueAxis(i), data->displayColor());
        c.plot->updateLayout();
        if (const QwtScaleWidget *widget = c.plot->axisWidget(c.axesPart.valueAxis(i)))
            axisSizes.append(quint16(c.horizontal() ? widget->width() : widget->height()));
    }
    int widthChange = 0;
    int heightChange = 0;
    if (!(screenLayoutWhenNoPage && pageWidth == 0)) {
        const bool hasLegend = c.plot->legend() != nullptr;
        widthChange = pageWidth - c.width();
        heightChange = pageHeight - c.height();
        if (hasLegend && (c.LegendLocation == 0 || c.LegendLocation == 1))
            widthChange += c.legend->width();
        if (hasLegend && (c.LegendLocation == 2 || c.LegendLocation == 3))
            heightChange += c.legend->height();
    }
    c.updateStraightsVisibility(widthChange, heightChange);
    c.plot->replot();
}

void CChannelsChartCurves::setChannelShown(int index, bool on)
{
    CChannelCurve *curve = c.curves.at(index);
    SChannelCurveData *data = curve->curveData();
    curve->setVisible(on);
    data->visible = on;
    c.plot->setAxisVisible(c.axesPart.valueAxis(index), on);
    if (on)
        c.axesPart.setValueAxisColor(c.axesPart.valueAxis(index), data->displayColor());
    c.plot->replot();
}

void CChannelsChartCurves::checkChannelAction(int index, bool on)
{
    const QList<QAction *> actions = c.channelsMenu->actions();
    if (index < 0 || index >= actions.size())
        return;
    QSignalBlocker blocker(actions.at(index));
    actions.at(index)->setChecked(on);
}

} // namespace OXTGui
