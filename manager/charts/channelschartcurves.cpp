/*
 * Builds the channel curves of the chart and keeps each one's axis, legend label and menu action
 * in step with its data record. The shared state in m_common is the hub: a channel's index in the
 * curve list is also its value axis index and its position in the channels menu, and the adding
 * and inserting code keeps these three aligned. A new channel gets its axis and its curve before
 * the curve is attached and put in the list. Later edits, visibility changes and print layouts
 * write to the channel's record first or alongside the curve, then recolour the axis and replot.
 * Axis scales, zoomers and straight markers are left to the axes and markers objects.
 */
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

// The references are only stored. The axes object takes a reference to this one in the same way,
// so one of the two is bound before it has been constructed; calling m_axes or m_markers from here
// could reach an object that does not exist yet.
CChannelsChartCurves::CChannelsChartCurves(CChannelsChart *chart, CChannelsChartCommon &common,
                                           CChannelsChartAxes &axes, CChannelsChartMarkers &markers)
    : m_chart(chart)
    , m_common(common)
    , m_axes(axes)
    , m_markers(markers)
{
}

// The curve takes ownership of the symbol and deletes the previous one, so a new symbol is made
// for each call. Without fullSymbol the size and outline stay at the symbol's defaults.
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
        // Width 0 gives a cosmetic pen: the outline stays one pixel wide whatever scaling the
        // painter has.
        symbol->setPen(data->displayColor(), 0, Qt::SolidLine);
    }
    curve->setSymbol(symbol);
}

// The action is found by its trimmed title, not by index. The loop does not stop at the first
// match, so channels sharing a title all get this icon.
void CChannelsChartCurves::setChannelActionIcon(const SChannelCurveData *data)
{
    const QString title = data->title().trimmed();
    for (QAction *action : m_common.channelsMenu->actions()) {
        if (action->text().trimmed() == title)
            action->setIcon(colorIcon(data->displayColor()));
    }
}

// Channels, value axes and tools.

CChannelCurve *CChannelsChartCurves::createCurve(SChannelCurveData *data) const
{
    // Null data gives a null curve. Otherwise the curve is returned unattached and without axes:
    // the caller must call setCurveAxes() and attach it.
    if (!data)
        return nullptr;
    auto *curve = new CChannelCurve(data->title());
    curve->setCurveOrientation(Qt::Orientation(m_common.Orientation));
    curve->setCurveData(data);
    curve->setVisible(data->visible);
    applyPointSymbol(curve, data, true);
    return curve;
}

// Time lies on axis 0 of its side and the index picks the value axis. In a horizontal chart
// channel 2 is drawn against xBottom 0 and yLeft 2; in a vertical one against xTop 2 and yLeft 0.
void CChannelsChartCurves::setCurveAxes(CChannelCurve *curve, int index)
{
    if (m_common.horizontal())
        m_common.plot->setItemAxes(curve, QwtAxisId(QwtPlot::xBottom, 0), QwtAxisId(QwtPlot::yLeft, index));
    else
        m_common.plot->setItemAxes(curve, QwtAxisId(QwtPlot::xTop, index), QwtAxisId(QwtPlot::yLeft, 0));
}

void CChannelsChartCurves::setLegendChecked(CChannelCurve *curve, bool on)
{
    // The legend has a label only for a curve it currently lists. For others the cast gives null
    // and nothing happens, so call this after the curve is attached.
    auto *label = qobject_cast<QwtLegendLabel *>(m_common.legend->legendWidget(m_common.plot->itemToInfo(curve)));
    if (label)
        label->setChecked(on);
}

QAction *CChannelsChartCurves::createChannelAction(const SChannelCurveData *data)
{
    auto *action = new QAction(colorIcon(data->displayColor()), data->title(), m_chart);
    action->setCheckable(true);
    action->setChecked(data->visible);
    // triggered comes from the user's choice, not from setChecked(), so setting the check mark in
    // code does not run the slot.
    QObject::connect(action, &QAction::triggered, m_chart, &CChannelsChart::slotActionChannel);
    return action;
}

// Returns the new channel's index, or -1 for null data.
int CChannelsChartCurves::addChannel(SChannelCurveData *data)
{
    if (!data)
        return -1;
    // Set before displayColor() is read for the curve, axis and menu icon below. A scheme other
    // than 0 or 1 leaves the record's own flag as it is.
    if (m_common.ChartBackgroundColor == 0)
        data->darkBackground = false;
    else if (m_common.ChartBackgroundColor == 1)
        data->darkBackground = true;

    // The maximum the channel arrives with is remembered as the user's, but it is marked as such
    // only when automatic adjustment is off.
    data->userMaximum = data->maximum;
    data->hasUserMaximum = !data->automaticAdjustment;

    // The old count is the new channel's index: with 3 curves the plot gets 4 value axes and the
    // channel takes axis 3. The axis must exist before it is set up.
    const int n = m_common.curves.size();
    m_common.plot->setAxesCount(m_axes.valuePosition(), n + 1);
    m_axes.setupValueAxis(data, m_axes.valueAxis(n));
    m_axes.addToolsForChannel(n);

    CChannelCurve *curve = createCurve(data);
    setCurveAxes(curve, n);
    curve->attach(m_common.plot);
    m_common.curves.append(curve);
    setLegendChecked(curve, data->visible);
    if (data->visible)
        m_axes.setValueAxisColor(m_axes.valueAxis(n), data->displayColor());
    m_common.channelsMenu->addAction(createChannelAction(data));
    return n;
}

// Returns the index actually used, which can differ from the one asked for, or -1 for null data.
int CChannelsChartCurves::insertChannel(int index, SChannelCurveData *data)
{
    if (!data)
        return -1;
    const int n = m_common.curves.size();
    // Out-of-range indexes are clamped: with 3 channels, -2 inserts at the front and 7 appends at
    // index 3.
    const int t = std::max(0, std::min(index, n));
    m_common.plot->setAxesCount(m_axes.valuePosition(), n + 1);
    m_axes.dropScaleFilters(t, n);
    // Each curve from t on moves up one axis. With n = 3 and t = 1, curve 2 goes to axis 3 and
    // curve 1 to axis 2, which leaves axis 1 for the new channel. The list itself still has the
    // old order here, hence k + 1.
    for (int k = n - 1; k >= t; --k) {
        m_axes.setupValueAxis(m_common.curves.at(k)->curveData(), m_axes.valueAxis(k + 1));
        setCurveAxes(m_common.curves.at(k), k + 1);
    }
    m_axes.setupValueAxis(data, m_axes.valueAxis(t));
    CChannelCurve *curve = createCurve(data);
    setCurveAxes(curve, t);

    // From here the list includes the new curve, so list and axis indexes agree again before the
    // tools are moved and the colours updated.
    attachCurveAt(t, curve, data->visible);

    m_axes.moveToolsForInsertedChannel(t, n);
    m_axes.updateValueAxesColors();
    m_common.plot->replot();

    // The action goes in front of the one now at t, keeping menu order equal to channel order;
    // when t is past the last action it is appended.
    QAction *action = createChannelAction(data);
    const QList<QAction *> actions = m_common.channelsMenu->actions();
    if (t < actions.size())
        m_common.channelsMenu->insertAction(actions.at(t), action);
    else
        m_common.channelsMenu->addAction(action);
    return t;
}

// The curve goes in at index t. The legend lists the channels in axis
// order: the curves after the new one leave it and come back behind it.
void CChannelsChartCurves::attachCurveAt(int t, CChannelCurve *curve, bool visible)
{
    // Example: with curves A, B, C and t = 1, the legend shrinks to A, attaching X gives A, X, and
    // switching B and C back on gives A, X, B, C.
    const int n = m_common.curves.size();
    for (int k = t; k < n; ++k)
        m_common.curves.at(k)->setItemAttribute(QwtPlotItem::Legend, false);
    m_common.plot->updateLegend();
    curve->attach(m_common.plot);
    m_common.curves.insert(t, curve);
    for (int k = t + 1; k < m_common.curves.size(); ++k) {
        // A label made anew starts unchecked, so its mark is restored from the curve's visibility.
        m_common.curves.at(k)->setItemAttribute(QwtPlotItem::Legend, true);
        setLegendChecked(m_common.curves.at(k), m_common.curves.at(k)->isVisible());
    }
    // The labels are refreshed once more, so the marks are set again afterwards, the new curve's
    // included.
    m_common.plot->updateLegend();
    for (int k = t + 1; k < m_common.curves.size(); ++k)
        setLegendChecked(m_common.curves.at(k), m_common.curves.at(k)->isVisible());
    setLegendChecked(curve, visible);
}

// Null data yields a default entry rather than none, so positions in the list passed to the dialog
// still match the axis indexes.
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
    // The dialog gets at least 2 major ticks: a stored 0 is shown as 2, a stored 5 stays 5.
    info.majorTicksCount = std::max<quint8>(data->majorTicksCount, 2);
    info.mediumTicksCount = data->mediumTicksCount;
    info.minorTicksCount = data->minorTicksCount;
    info.color = data->color;
    // The alpha comes from the colour as displayed, not from the record's transparency field.
    info.transparency = quint8(data->displayColor().alpha());
    info.thickness = data->thickness;
    info.showLinePoints = data->showLinePoints;
    info.pointSymbol = data->pointSymbol;
    info.pointSymbolSize = data->pointSymbolSize;
    return info;
}

// Runs the dialog modally and, if it is accepted, writes the entries back by channel index.
// Cancelling leaves the records untouched.
void CChannelsChartCurves::editChannelsDisplaySettings(int axisIndex)
{
    QList<CFormChannelsDisplaySettings::SChannelDisplayInfo> infos;
    for (CChannelCurve *curve : qAsConst(m_common.curves))
        infos.append(channelDisplayInfo(curve->curveData()));
    // Released when this run ends, not kept as a child of the chart.
    auto *dialog = new CFormChannelsDisplaySettings(m_chart, Qt::WindowCloseButtonHint);
    // The result is read after exec() returns, so closing must not delete the dialog.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setChannels(infos, axisIndex);
    // Channels can come and go while the dialog's event loop runs; these signals tell it, so that
    // its entries can follow.
    QObject::connect(m_chart, &CChannelsChart::signalDeletedChannel, dialog,
                     &CFormChannelsDisplaySettings::slotDeletedChannel);
    QObject::connect(m_chart, &CChannelsChart::signalAddedChannel, dialog,
                     &CFormChannelsDisplaySettings::slotAddedChannel);
    const int result = dialog->exec();
    const QMap<int, CFormChannelsDisplaySettings::SChannelDisplayInfo> edited = dialog->channelsDisplayInfo();
    dialog->deleteLater();
    if (result != QDialog::Accepted)
        return;

    for (auto it = edited.cbegin(); it != edited.cend(); ++it) {
        const int i = it.key();
        const CFormChannelsDisplaySettings::SChannelDisplayInfo &entry = it.value();
        // The keys are checked against the curve list as it stands after the dialog has closed.
        if (i < 0 || i >= m_common.curves.size())
            continue;
        CChannelCurve *curve = m_common.curves.at(i);
        SChannelCurveData *r = curve->curveData();
        if (!r)
            continue;
        // Must be worked out before the record is overwritten below. With automatic adjustment
        // off, a maximum going from 100 to 120 counts as a change; with it on, a differing maximum
        // alone does not.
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
        // Once set, the flag stays set: switching back to automatic adjustment does not clear it.
        if (!r->hasUserMaximum)
            r->hasUserMaximum = !entry.automaticAdjustment;
        r->color = entry.color;
        // Assigning the colour replaces its alpha too, so the transparency has to be applied after
        // it.
        r->color.setAlpha(entry.transparency);
        r->transparency = entry.transparency;
        r->thickness = entry.thickness;
        r->showLinePoints = entry.showLinePoints;
        r->pointSymbol = entry.pointSymbol;
        r->pointSymbolSize = entry.pointSymbolSize;

        if (changed) {
            // Zooms are undone first, so that the new division is the last one set on the axis.
            m_axes.zoomOutAll();
            m_common.plot->setAxisScaleDiv(m_axes.valueAxis(i), m_axes.valueAxisDivision(r, m_axes.valueAxis(i)));
        }
        m_axes.setValueAxisColor(m_axes.valueAxis(i), r->displayColor());
        curve->updatePen();
        applyPointSymbol(curve, r, true);
        setChannelActionIcon(r);
    }
    m_common.plot->replot();
}

// The legend object survives as a child of the chart, so m_common.legend stays valid and can be
// inserted again. Does nothing when the plot has no legend.
void CChannelsChartCurves::takeLegendOff()
{
    if (!m_common.plot->legend())
        return;
    // The plot would delete the legend with it: it leaves the plot first.
    m_common.legend->setParent(nullptr);
    m_common.plot->insertLegend(nullptr);
    m_common.legend->setParent(m_chart);
}

// Hands new samples to the first curve whose trimmed title matches. The curve keeps its own record
// and receives a copy; if both are the same record there is nothing to copy. Without a match the
// data is ignored, and no replot is done here.
void CChannelsChartCurves::setChannelData(SChannelCurveData *data)
{
    if (!data)
        return;
    const QString title = data->title().trimmed();
    for (CChannelCurve *curve : qAsConst(m_common.curves)) {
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

// Changes the visibility in both curve and record, and appends the measured axis sizes to
// axisSizes without clearing it.
void CChannelsChartCurves::showChannelsForPrint(const QList<bool> &shown, const QSize &chartSize, int pageWidth,
                                                int pageHeight, QList<quint16> &axisSizes, bool screenLayoutWhenNoPage)
{
    for (int i = 0; i < m_common.curves.size(); ++i) {
        CChannelCurve *curve = m_common.curves.at(i);
        SChannelCurveData *data = curve->curveData();
        if (!data)
            continue;
        // Channels beyond the end of the shown list are hidden.
        const bool on = i < shown.size() && shown.at(i);
        curve->setVisible(on);
        data->visible = on;
        m_common.plot->setAxisVisible(m_axes.valueAxis(i), on);
        if (!on)
            continue;
        m_axes.setValueAxisColor(m_axes.valueAxis(i), data->displayColor());
        // The layout is brought up to date before the axis is measured. Hidden channels add no
        // size: shown = {true, false, true} appends at most two entries, the second belonging to
        // channel 2.
        m_common.plot->updateLayout();
        if (const QwtScaleWidget *widget = m_common.plot->axisWidget(m_axes.valueAxis(i)))
            axisSizes.append(quint16(m_common.horizontal() ? widget->width() : widget->height()));
    }
    int widthChange = 0;
    int heightChange = 0;
    // The changes tell how much the drawing area grows from screen to page. A chart 800 wide on a
    // page of 1000 gives 200, and a side legend 120 wide makes it 320. Locations 0 and 1 are left
    // and right, so they affect the width; 2 and 3 are bottom and top and affect the height. With
    // screenLayoutWhenNoPage and page width 0 both stay 0.
    if (!(screenLayoutWhenNoPage && pageWidth == 0)) {
        const bool hasLegend = m_common.plot->legend() != nullptr;
        widthChange = pageWidth - chartSize.width();
        heightChange = pageHeight - chartSize.height();
        if (hasLegend && (m_common.LegendLocation == 0 || m_common.LegendLocation == 1))
            widthChange += m_common.legend->width();
        if (hasLegend && (m_common.LegendLocation == 2 || m_common.LegendLocation == 3))
            heightChange += m_common.legend->height();
    }
    m_markers.updateStraightsVisibility(widthChange, heightChange);
    m_common.plot->replot();
}

// The index must be valid, as it is not checked. The menu action is not touched;
// checkChannelAction() does that.
void CChannelsChartCurves::setChannelShown(int index, bool on)
{
    CChannelCurve *curve = m_common.curves.at(index);
    SChannelCurveData *data = curve->curveData();
    curve->setVisible(on);
    data->visible = on;
    m_common.plot->setAxisVisible(m_axes.valueAxis(index), on);
    if (on)
        m_axes.setValueAxisColor(m_axes.valueAxis(index), data->displayColor());
    m_common.plot->replot();
}

void CChannelsChartCurves::checkChannelAction(int index, bool on)
{
    const QList<QAction *> actions = m_common.channelsMenu->actions();
    if (index < 0 || index >= actions.size())
        return;
    // Keeps the action's toggled and changed signals silent while the mark is set from code.
    QSignalBlocker blocker(actions.at(index));
    actions.at(index)->setChecked(on);
}

} // namespace OXTGui
