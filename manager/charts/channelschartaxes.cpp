/*
 * Builds the value axes and the time axis of the chart's plot in either orientation, and owns the
 * zoomers, picker, panner and scale filters that act on them. Curve index ties the parts together:
 * curve k uses value axis k and filter slot k, while its zoomer is the main one for k = 0 and
 * entry k - 1 of the further zoomers otherwise. Orientation, interval, plot and curves are read
 * from the shared state, so axes and tools built under one orientation have to be rebuilt after it
 * changes. Bounds and ticks flow from a curve's record into the plot, and mouse input flows back
 * through connections to the chart's slots.
 */
#include "charts/channelschartaxes.h"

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

// The chart declares this part before the curves and markers parts, so those two references name
// objects that are not constructed yet. They may be stored here but must not be used in this
// constructor.
CChannelsChartAxes::CChannelsChartAxes(CChannelsChart *chart, CChannelsChartCommon &common,
                                       CChannelsChartCurves &curves, CChannelsChartMarkers &markers)
    : m_chart(chart)
    , m_common(common)
    , m_curves(curves)
    , m_markers(markers)
{
}

void CChannelsChartAxes::setupIndicatorMarker(QwtPlotMarker *marker)
{
    // The line crosses the plot at one moment, so it is vertical when time runs along x and
    // horizontal when time runs along y. It starts hidden at the beginning of the interval.
    marker->setAxes(m_common.horizontal() ? QwtPlot::xBottom : QwtPlot::xTop, QwtPlot::yLeft);
    marker->setLineStyle(m_common.horizontal() ? QwtPlotMarker::VLine : QwtPlotMarker::HLine);
    marker->setItemAttribute(QwtPlotItem::Legend, false);
    marker->setValue(pointAt(msecs(m_common.begin)));
    marker->setVisible(false);
    marker->setSpacing(5);
    marker->attach(m_common.plot);
}

QColor CChannelsChartAxes::toolColor() const
{
    switch (m_common.ChartBackgroundColor) {
    case 0:
        return QColor(Qt::black);
    case 1:
        return QColor(Qt::white);
    default:
        // For a background other than 0 or 1 the colour is invalid, whereas
        // setChartBackgroundColor falls back to black for tools that already exist.
        return QColor();
    }
}

QPointF CChannelsChartAxes::pointAt(double t) const
{
    // The other coordinate is 0 because an indicator line is placed by its time alone.
    return m_common.horizontal() ? QPointF(t, 0) : QPointF(0, t);
}

QwtAxisId CChannelsChartAxes::timeAxis() const
{
    // The orientation is read at the time of the call, so an id kept from before an orientation
    // change names the wrong axis.
    return m_common.horizontal() ? QwtAxisId(QwtPlot::xBottom, 0) : QwtAxisId(QwtPlot::yLeft, 0);
}

int CChannelsChartAxes::valuePosition() const
{
    return m_common.horizontal() ? QwtPlot::yLeft : QwtPlot::xTop;
}

QwtAxisId CChannelsChartAxes::valueAxis(int index) const
{
    // The curve's index serves directly as the axis id within the position, which is why inserting
    // a channel shifts the axes behind it.
    return QwtAxisId(valuePosition(), index);
}

void CChannelsChartAxes::createValueAxes()
{
    const int n = m_common.curves.size();
    // One axis stays at the value position even without curves and is hidden below. With three
    // curves in horizontal layout yLeft gets three axes; with none it gets one invisible axis.
    const int m = std::max(n, 1);
    if (m_common.horizontal()) {
        m_common.plot->setAxesCount(QwtPlot::yLeft, m);
        m_common.plot->setAxesCount(QwtPlot::yRight, 1);
        m_common.plot->setAxesCount(QwtPlot::xBottom, 1);
        m_common.plot->setAxesCount(QwtPlot::xTop, 1);
        for (int k = 0; k < n; ++k)
            m_common.plot->setAxisVisible(QwtAxisId(QwtPlot::yLeft, k), m_common.curves.at(k)->isVisible());
        if (n == 0)
            m_common.plot->setAxisVisible(QwtAxisId(QwtPlot::yLeft, 0), false);
        // yRight is unused for display but keeps one axis: in vertical layout the further zoomers
        // pair it with their value axis. In horizontal layout xTop has that role.
        m_common.plot->setAxisVisible(QwtAxisId(QwtPlot::yRight, 0), false);
        m_common.plot->setAxisVisible(QwtAxisId(QwtPlot::xBottom, 0), true);
        m_common.plot->setAxisVisible(QwtAxisId(QwtPlot::xTop, 0), false);
    } else {
        m_common.plot->setAxesCount(QwtPlot::yLeft, 1);
        m_common.plot->setAxesCount(QwtPlot::yRight, 1);
        m_common.plot->setAxesCount(QwtPlot::xBottom, 1);
        m_common.plot->setAxesCount(QwtPlot::xTop, m);
        m_common.plot->setAxisVisible(QwtAxisId(QwtPlot::yLeft, 0), true);
        m_common.plot->setAxisVisible(QwtAxisId(QwtPlot::yRight, 0), false);
        m_common.plot->setAxisVisible(QwtAxisId(QwtPlot::xBottom, 0), false);
        for (int k = 0; k < n; ++k)
            m_common.plot->setAxisVisible(QwtAxisId(QwtPlot::xTop, k), m_common.curves.at(k)->isVisible());
        if (n == 0)
            m_common.plot->setAxisVisible(QwtAxisId(QwtPlot::xTop, 0), false);
    }
}

void CChannelsChartAxes::createTimeAxis()
{
    const QwtAxisId axis = timeAxis();
    // The plot takes ownership of the scale draw and the scale engine once they are set, so
    // neither is deleted here.
    auto *draw = new CDateScaleDraw(Qt::LocalTime);
    auto *engine = new QwtDateScaleEngine(Qt::LocalTime);
    m_common.plot->setAxisScaleDiv(axis,
                                   engine->divideScale(msecs(m_common.begin), msecs(m_common.end) + 1000, 25, 2, 0));
    draw->setLabelRotation(0);
    draw->setLabelAlignment(m_common.horizontal() ? Qt::AlignHCenter | Qt::AlignBottom
                                                  : Qt::AlignLeft | Qt::AlignVCenter);
    m_common.plot->setAxisScaleDraw(axis, draw);
    m_common.plot->setAxisScaleEngine(axis, engine);
    if (m_common.horizontal())
        m_common.plot->setAxisScale(axis, msecs(m_common.begin), msecs(m_common.end), 0);
    else
        m_common.plot->setAxisScale(axis, msecs(m_common.end), msecs(m_common.begin), 0);
    m_common.plot->setAxisVisible(axis, true);
    m_common.plot->setAxisTitle(axis, QwtText(QString()));
    QwtScaleWidget *widget = m_common.plot->axisWidget(axis);
    QFont font = widget->font();
    font.setPointSize(m_common.PlotFontSize);
    widget->setFont(font);
    draw->setTickLength(QwtScaleDiv::MajorTick, 3);
    draw->setTickLength(QwtScaleDiv::MediumTick, 0);
    draw->setTickLength(QwtScaleDiv::MinorTick, 0);
    QPalette palette = widget->palette();
    // A transparent window brush lets what lies behind the axis show through, in contrast to the
    // coloured value axes.
    palette.setBrush(QPalette::Window, QBrush(Qt::transparent, Qt::SolidPattern));
    widget->setPalette(palette);
}

void CChannelsChartAxes::setValueAxisColor(QwtAxisId axis, const QColor &color)
{
    QwtScaleWidget *widget = m_common.plot->axisWidget(axis);
    if (!widget)
        return;
    QPalette palette = widget->palette();
    // The gradient is laid out for the widget's size at this moment. After the axis has been
    // resized it no longer fits and has to be set again, for example through
    // updateValueAxesColors.
    QLinearGradient gradient(0, 0, widget->width(), widget->height());
    gradient.setColorAt(0, QColor(240, 240, 240, 255));
    gradient.setColorAt(0.9, color.lighter(150));
    gradient.setColorAt(1, color.lighter(150));
    palette.setBrush(QPalette::Window, QBrush(gradient));
    widget->setPalette(palette);
}

void CChannelsChartAxes::setChartBackgroundColor(int background)
{
    // Plot, grid and both indicator markers must exist before this call, as they are used without
    // a check; the picker and the main zoomer may be null.
    m_common.ChartBackgroundColor = background;
    m_common.positionMarker->setLinePen(QPen(QColor(QStringLiteral("#FF34B3")), 2, Qt::SolidLine));
    QColor foreground(Qt::black);
    const bool known = background == 0 || background == 1;
    if (background == 0) {
        m_common.plot->setCanvasBackground(QBrush(Qt::white, Qt::SolidPattern));
        m_common.grid->setMajorPen(QPen(Qt::gray, 0, Qt::DotLine));
        // The minor grid lines take the colour of the canvas and so blend into it; the dark scheme
        // does the same with its own grey.
        m_common.grid->setMinorPen(QPen(Qt::white, 0, Qt::DotLine));
        foreground = Qt::black;
    } else if (background == 1) {
        const QColor dark(QStringLiteral("#505050"));
        m_common.plot->setCanvasBackground(QBrush(dark, Qt::SolidPattern));
        m_common.grid->setMajorPen(QPen(Qt::darkGray, 0, Qt::DotLine));
        m_common.grid->setMinorPen(QPen(dark, 0, Qt::DotLine));
        foreground = Qt::white;
    }
    m_common.pickerMarker->setLinePen(QPen(foreground, 2, Qt::SolidLine));
    if (m_picker)
        m_picker->setColor(foreground);
    if (m_mainZoomer)
        m_mainZoomer->setColor(foreground);
    m_markers.setLineColor(foreground);
    for (int k = 0; k < m_common.curves.size(); ++k) {
        CChannelCurve *curve = m_common.curves.at(k);
        SChannelCurveData *data = curve->curveData();
        if (!data)
            continue;
        // An unknown background leaves the records' flag, the canvas and the grid as they were,
        // though the markers and tools still turn black. The flag is set first so that the pen,
        // axis colour and symbol refreshed below work on the new scheme.
        if (known)
            data->darkBackground = background == 1;
        curve->updatePen();
        // An archive curve whose data is not loaded gets its new pen but no axis colour or point
        // symbol yet.
        if (m_common.ownerKind == 2 && !data->dataLoaded)
            continue;
        setValueAxisColor(valueAxis(k), data->displayColor());
        m_curves.applyPointSymbol(curve, data, true);
    }
    // A loop of its own, because the one above leaves its pass early for records without loaded
    // data, and their menu icons need the new scheme too.
    for (CChannelCurve *curve : qAsConst(m_common.curves)) {
        if (curve->curveData())
            m_curves.setChannelActionIcon(curve->curveData());
    }
    m_common.plot->replot();
}

// The axis's division with the record's bounds and ticks.
QwtScaleDiv CChannelsChartAxes::valueAxisDivision(const SChannelCurveData *data, QwtAxisId axis) const
{
    // computeAxisScale fills the upper bound before the lower one, while setInterval expects the
    // lower first. Mixing up the two would invert the axis.
    double upper = 0;
    double lower = 0;
    QList<double> major;
    QList<double> medium;
    QList<double> minor;
    data->computeAxisScale(upper, lower, major, medium, minor);
    // This is a copy, so the plot keeps its present division until a caller hands the result to
    // setAxisScaleDiv. The record must not be null; both callers check it.
    QwtScaleDiv div = m_common.plot->axisScaleDiv(axis);
    div.setInterval(lower, upper);
    div.setTicks(QwtScaleDiv::MajorTick, major);
    div.setTicks(QwtScaleDiv::MediumTick, medium);
    div.setTicks(QwtScaleDiv::MinorTick, minor);
    return div;
}

// Sets up the axis anew from the record, and can be called again for the same axis: the scale draw
// and engine are replaced, while the event filter is kept as long as the axis widget is the same.
void CChannelsChartAxes::setupValueAxis(SChannelCurveData *data, QwtAxisId axis)
{
    if (!data)
        return;
    // Archive windows show the plain title; other owners add the last value to it, so there the
    // text depends on the record's state at the time of the call.
    const QString title = m_common.ownerKind == 2 ? data->title() : data->titleWithLastValue();
    const QwtScaleDiv div = valueAxisDivision(data, axis);
    auto *draw = new QwtScaleDraw;
    m_common.plot->setAxisScaleDraw(axis, draw);
    m_common.plot->setAxisScaleEngine(axis, new QwtLinearScaleEngine(10));
    // Has to come after the engine, because setting an engine makes the plot discard the axis's
    // division and calculate one of its own instead of using the record's ticks.
    m_common.plot->setAxisScaleDiv(axis, div);
    draw->setLabelRotation(0);
    draw->setLabelAlignment(m_common.horizontal() ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignHCenter | Qt::AlignTop);
    m_common.plot->setAxisVisible(axis, data->visible);
    draw->setTickLength(QwtScaleDiv::MajorTick, 5);
    draw->setTickLength(QwtScaleDiv::MediumTick, 0);
    draw->setTickLength(QwtScaleDiv::MinorTick, 0);
    // Channel names come from the service: shown as they are, never as markup.
    QwtText text(title, QwtText::PlainText);
    QFont titleFont = text.font();
    titleFont.setPointSize(m_common.PlotFontSize);
    titleFont.setBold(true);
    text.setFont(titleFont);
    m_common.plot->setAxisTitle(axis, text);
    QwtScaleWidget *widget = m_common.plot->axisWidget(axis);
    if (!widget)
        return;
    QFont font = widget->font();
    font.setPointSize(m_common.PlotFontSize);
    widget->setFont(font);
    widget->setAutoFillBackground(true);

    // The list grows with null entries until the slot of this axis exists, so a slot's position
    // equals the axis id even when the axes are set up out of order. scaleFilterIndex relies on
    // this.
    while (m_scaleFilters.size() <= axis.id)
        m_scaleFilters.append(nullptr);
    // A reference to the slot itself, so that the new filter assigned below lands in the list.
    CScaleEventFilter *&filter = m_scaleFilters[axis.id];
    // The widget already has its filter and connections. Installing another would deliver a double
    // click or release to the chart's slots twice.
    if (filter && filter->scaleWidget() == widget)
        return;
    delete filter;
    filter = new CScaleEventFilter(widget);
    widget->installEventFilter(filter);
    QObject::connect(filter, &CScaleEventFilter::signalMouseDoubleClicked, m_chart,
                     &CChannelsChart::slotScaleWidgetDoubleClicked);
    QObject::connect(filter, &CScaleEventFilter::signalMouseReleased, m_chart,
                     &CChannelsChart::slotScaleWidgetMouseReleased);
}

void CChannelsChartAxes::updateValueAxesColors()
{
    for (int k = 0; k < m_common.curves.size(); ++k) {
        if (const SChannelCurveData *data = m_common.curves.at(k)->curveData())
            setValueAxisColor(valueAxis(k), data->displayColor());
    }
    // The marker lines are brought up to date along with the axis colours, so callers need no
    // second call for them.
    m_markers.updateStraightsVisibility();
}

void CChannelsChartAxes::resetZoomer(CChannelPlotZoomer *zoomer)
{
    if (!zoomer)
        return;
    QStack<QRectF> stack = zoomer->zoomStack();
    // Drops the zoom steps and keeps the base: a stack of the base and two zooms has size 3 and is
    // popped twice. Setting the stack rescales the axes but, unlike zoom(), does not emit zoomed.
    while (stack.size() > 1)
        stack.pop();
    zoomer->setZoomStack(stack, 0);
}

CChannelPlotZoomer *CChannelsChartAxes::zoomerOfAxis(int index) const
{
    if (index == 0)
        return m_mainZoomer;
    // Further zoomers start at axis 1, so axis 3 is found at entry 2. The result is null where no
    // zoomer exists, as on live charts; the index must not be negative.
    return index - 1 < m_axisZoomers.size() ? m_axisZoomers.at(index - 1) : nullptr;
}

CChannelPlotZoomer *CChannelsChartAxes::createAxisZoomer(int index)
{
    // The value axis is paired with the hidden axis opposite the time axis, so this zoomer changes
    // the values of one channel and leaves the time scale to the main zoomer.
    const QwtAxisId x = m_common.horizontal() ? QwtAxisId(QwtPlot::xTop, 0) : QwtAxisId(QwtPlot::xTop, index);
    const QwtAxisId y = m_common.horizontal() ? QwtAxisId(QwtPlot::yLeft, index) : QwtAxisId(QwtPlot::yRight, 0);
    auto *zoomer = new CChannelPlotZoomer(x, y, m_common.plot->canvas(), true);
    // The zoomer goes to the end of the list, so index must be one more than the entries already
    // there; otherwise zoomerOfAxis would return the wrong one.
    m_axisZoomers.append(zoomer);
    QObject::connect(zoomer, &QwtPlotZoomer::zoomed, m_chart, &CChannelsChart::slotZoomerZoomed);
    return zoomer;
}

void CChannelsChartAxes::createMainTool()
{
    // Both ids resolve to the time axis and value axis 0, so the main tool also serves the first
    // channel's values.
    const QwtAxisId x = m_common.horizontal() ? QwtAxisId(QwtPlot::xBottom, 0) : QwtAxisId(QwtPlot::xTop, 0);
    const QwtAxisId y(QwtPlot::yLeft, 0);
    if (m_common.liveMode == 0) {
        m_mainZoomer = new CChannelMainPlotZoomer(x, y, m_common.plot->canvas(), toolColor(), true);
        m_mainZoomer->setOrientation(Qt::Orientation(m_common.Orientation));
        QObject::connect(m_mainZoomer, &QwtPlotZoomer::zoomed, m_chart, &CChannelsChart::slotZoomerZoomed);
        // The overload is named because the picker base class has a moved signal in pixels as
        // well; the chart's slot needs the position in axis values.
        QObject::connect(m_mainZoomer, QOverload<const QPointF &>::of(&QwtPlotPicker::moved), m_chart,
                         &CChannelsChart::slotMainZoomerOrPickerMoved);
        QObject::connect(m_mainZoomer, &QwtPicker::activated, m_chart,
                         &CChannelsChart::slotMainZommerOrPickerActivated);
    } else {
        m_picker = new CChannelPlotPicker(x, y, QwtPicker::VLineRubberBand, QwtPicker::AlwaysOn,
                                          m_common.plot->canvas(), toolColor());
        m_picker->setOrientation(Qt::Orientation(m_common.Orientation));
        QObject::connect(m_picker, QOverload<const QPointF &>::of(&QwtPlotPicker::moved), m_chart,
                         &CChannelsChart::slotMainZoomerOrPickerMoved);
        QObject::connect(m_picker, &QwtPicker::activated, m_chart, &CChannelsChart::slotMainZommerOrPickerActivated);
    }
}

void CChannelsChartAxes::createPanner()
{
    m_panner = new CChannelPlotPanner(m_common.plot->canvas());
    QObject::connect(m_panner, &CChannelPlotPanner::signalNotShowContextMenu, m_chart,
                     &CChannelsChart::slotPannerNotShowContextMenu);
    // On live charts dragging shifts the time but not the values. Value axes that come later are
    // switched off when their channel is added.
    if (m_common.liveMode != 0)
        m_panner->setAxisEnabled(valueAxis(0), false);
}

void CChannelsChartAxes::showMaxValueEditor(int axisIndex, const QPoint &pos)
{
    // The editor's editingFinished signal carries no axis, so the index is kept here until the
    // entry is evaluated.
    m_editedAxisIndex = quint16(axisIndex);
    // One editor serves every axis; it is hidden again when editing ends.
    if (!m_maxValueEditor) {
        m_maxValueEditor = new QLineEdit(m_common.plot);
        QObject::connect(m_maxValueEditor, &QLineEdit::editingFinished, m_chart, &CChannelsChart::slotFinishedMaxValue);
    }
    m_maxValueEditor->move(pos);
    m_maxValueEditor->setMinimumSize(50, 20);
    m_maxValueEditor->setMaximumSize(50, 20);
    m_maxValueEditor->show();
    m_maxValueEditor->setFocus();
}

void CChannelsChartAxes::setTimeAxisInterval(quint16 minutes)
{
    // The comparison is in whole minutes: an interval of 3659 seconds counts as 60, so asking for
    // 60 changes nothing, not even the stored TimeAxisInterval.
    if (m_common.begin.isValid() && m_common.end.isValid() && m_common.begin.secsTo(m_common.end) / 60 == minutes)
        return;
    m_common.TimeAxisInterval = minutes;
    if (m_common.ownerKind != 3 && m_common.ownerKind != 4)
        return;
    // Once the data covers the window, the window ends at the current time; before that it starts
    // at the first time and leaves room ahead. With 60 minutes and data from 10:00 to 10:20 it
    // shows 10:00 to 11:00; with data up to 12:00 it shows 11:00 to 12:00.
    const qint64 span = m_common.firstTime.secsTo(m_common.currentTime) / 60;
    if (span >= minutes)
        setTimeInterval(m_common.currentTime.addSecs(-qint64(minutes) * 60), m_common.currentTime);
    else
        setTimeInterval(m_common.firstTime, m_common.firstTime.addSecs(qint64(minutes) * 60));
}

void CChannelsChartAxes::setTimeInterval(const QDateTime &from, const QDateTime &to)
{
    // An invalid or reversed interval is ignored and the old one stays in force. Equal bounds are
    // accepted.
    if (!from.isValid() || !to.isValid() || from > to)
        return;
    m_common.begin = from;
    m_common.end = to;
    const QwtAxisId axis = timeAxis();
    CMultiAxisPlot *plot = m_common.plot;
    const QDateTime &begin = m_common.begin;
    const QDateTime &end = m_common.end;
    if (m_common.horizontal())
        plot->setAxisScale(axis, msecs(begin), msecs(end), 0);
    else
        plot->setAxisScale(axis, msecs(end), msecs(begin), 0);
    // Both indicator lines go back to the start of the new interval, so an owner that wants the
    // position marker elsewhere has to set it again afterwards.
    m_common.pickerMarker->setValue(pointAt(msecs(begin)));
    m_common.positionMarker->setValue(pointAt(msecs(begin)));
    if (m_everyHour) {
        QwtScaleEngine *engine = plot->axisScaleEngine(axis);
        if (engine) {
            // The explicit division must follow setAxisScale, which would discard one set earlier.
            // It allows up to 25 major steps, extends the end by 1000 ms, and swaps the bounds in
            // vertical layout so that time keeps running downwards.
            const QwtScaleDiv div = m_common.horizontal()
                ? engine->divideScale(msecs(begin), msecs(end) + 1000, 25, 2, 0)
                : engine->divideScale(msecs(end) + 1000, msecs(begin), 25, 2, 0);
            plot->setAxisScaleDiv(axis, div);
        }
    }
}

void CChannelsChartAxes::applyValueAxisSize()
{
    for (int i = 0; i < m_common.curves.size(); ++i) {
        QwtScaleDraw *draw = m_common.plot->axisScaleDraw(valueAxis(i));
        if (!draw)
            continue;
        // ValuesAxisSize acts as a switch here. When it is off, the axis loses labels, backbone
        // and ticks but keeps its title and coloured background, which makes it narrower.
        draw->enableComponent(QwtAbstractScaleDraw::Labels, m_common.ValuesAxisSize);
        draw->enableComponent(QwtAbstractScaleDraw::Backbone, m_common.ValuesAxisSize);
        draw->enableComponent(QwtAbstractScaleDraw::Ticks, m_common.ValuesAxisSize);
        if (QwtScaleWidget *widget = m_common.plot->axisWidget(valueAxis(i)))
            widget->update();
    }
    // The space an axis needs has changed, so the canvas and axes are laid out again after the
    // loop.
    m_common.plot->updateLayout();
}

quint16 CChannelsChartAxes::valueAxesWidth()
{
    // Pending scale changes are applied first, as the width of an axis depends on its labels and
    // the sizes read below would otherwise be outdated.
    m_common.plot->replot();
    int sum = 0;
    for (int i = 0; i < m_common.curves.size(); ++i) {
        const QwtAxisId axis = valueAxis(i);
        const QwtScaleWidget *widget = m_common.plot->axisWidget(axis);
        if (widget && m_common.plot->isAxisVisible(axis))
            sum += m_common.horizontal() ? widget->width() : widget->height();
    }
    // The sum is capped before the cast, since 65536 would wrap to 0 in a quint16. Visible axes of
    // 60 and 45 pixels give 105; hidden ones add nothing.
    return quint16(std::min(sum, 65535));
}

// Channel data handed over later, and the live refresh.

void CChannelsChartAxes::rebuildValueAxisDivision(int index)
{
    // An index outside the curves or a curve without a record leaves the plot untouched.
    const SChannelCurveData *data =
        index >= 0 && index < m_common.curves.size() ? m_common.curves.at(index)->curveData() : nullptr;
    if (data)
        m_common.plot->setAxisScaleDiv(valueAxis(index), valueAxisDivision(data, valueAxis(index)));
}

void CChannelsChartAxes::scaleFontsForPrint(double factor)
{
    const double s = m_common.PlotFontSize;
    const double size = factor == 0 ? s : s / factor;
    const double major = factor == 0 ? 3 : 3 / factor;
    const double width = factor == 0 ? 0 : 1 / factor;
    auto applyTicks = [major](QwtScaleDraw *draw) {
        if (!draw)
            return;
        draw->setTickLength(QwtScaleDiv::MajorTick, major);
        draw->setTickLength(QwtScaleDiv::MediumTick, 0);
        draw->setTickLength(QwtScaleDiv::MinorTick, 0);
    };
    auto applyFont = [size](QWidget *widget) {
        if (!widget)
            return;
        QFont font = widget->font();
        font.setPointSizeF(size);
        widget->setFont(font);
    };
    applyFont(m_common.plot->axisWidget(timeAxis()));
    applyTicks(m_common.plot->axisScaleDraw(timeAxis()));
    for (int i = 0; i < m_common.curves.size(); ++i) {
        if (!m_common.curves.at(i)->curveData())
            continue;
        const QwtAxisId axis = valueAxis(i);
        // The title is taken from the plot and put back with a new size, which keeps its text,
        // bold face and plain text format.
        QwtText title = m_common.plot->axisTitle(axis);
        QFont titleFont = title.font();
        titleFont.setPointSizeF(size);
        title.setFont(titleFont);
        m_common.plot->setAxisTitle(axis, title);
        applyFont(m_common.plot->axisWidget(axis));
        applyTicks(m_common.plot->axisScaleDraw(axis));
    }
    m_markers.setFontSizeAndLineWidth(size, width);
    // The grid pens keep their colours, but the styles become dashed and dotted. A width of 0 is
    // Qt's cosmetic pen, drawn one pixel wide whatever the scaling.
    QPen majorPen = m_common.grid->majorPen();
    majorPen.setStyle(Qt::DashLine);
    majorPen.setWidthF(width);
    m_common.grid->setMajorPen(majorPen);
    QPen minorPen = m_common.grid->minorPen();
    minorPen.setStyle(Qt::DotLine);
    minorPen.setWidthF(width);
    m_common.grid->setMinorPen(minorPen);
    m_markers.updateStraightsVisibility();
}

// Turns the filter that sent a signal into the index of its value axis, or -1 if it is not in the
// list. Dropped slots hold null, so the argument must be a real filter.
int CChannelsChartAxes::scaleFilterIndex(const QObject *filter) const
{
    for (int k = 0; k < m_scaleFilters.size(); ++k) {
        if (m_scaleFilters.at(k) == filter)
            return k;
    }
    return -1;
}

// The tools as channels come and the orientation changes.

void CChannelsChartAxes::resetZoomers()
{
    // Clears the zoom history down to the bases, whereas zoomOutAll returns to the base but keeps
    // the steps on the stack.
    resetZoomer(m_mainZoomer);
    for (CChannelPlotZoomer *zoomer : qAsConst(m_axisZoomers))
        resetZoomer(zoomer);
}

void CChannelsChartAxes::zoomOutAll()
{
    // Zoomers already at their base are skipped, because zoom() emits zoomed and would run the
    // chart's slot without a change.
    if (m_mainZoomer && m_mainZoomer->zoomRectIndex() != 0)
        m_mainZoomer->zoom(0);
    for (CChannelPlotZoomer *zoomer : qAsConst(m_axisZoomers)) {
        if (zoomer && zoomer->zoomRectIndex() != 0)
            zoomer->zoom(0);
    }
}

// Here n is the index of the channel just added at the end. Channel 0 brings the main tool and the
// panner; a later one adds a zoomer on archive charts, and on live charts is merely excluded from
// panning.
void CChannelsChartAxes::addToolsForChannel(int n)
{
    if (n > 0) {
        if (m_common.liveMode == 0) {
            // A new zoomer takes its base from the scales in force. Resetting the others first
            // keeps a zoomed section of the shared auxiliary axis from becoming that base.
            resetZoomers();
            createAxisZoomer(n);
        } else if (m_panner && m_common.ownerKind != 4) {
            m_panner->setAxisEnabled(valueAxis(n), false);
        }
    } else {
        createMainTool();
        if (m_common.ownerKind != 4)
            createPanner();
    }
}

void CChannelsChartAxes::dropScaleFilters(int t, int n)
{
    // Clears slots t up to but not including n; with t = 1 and n = 3 these are slots 1 and 2. They
    // are set to null and not removed, so later filters keep their index and setupValueAxis
    // installs new ones where needed.
    for (int k = t; k < n && k < m_scaleFilters.size(); ++k) {
        delete m_scaleFilters.at(k);
        m_scaleFilters[k] = nullptr;
    }
}

// Expects the new curve to be in the shared list already, as a size of 1 is what marks the first
// channel. t is the place of the new channel, n the index of the axis added at the end.
void CChannelsChartAxes::moveToolsForInsertedChannel(int t, int n)
{
    if (m_common.liveMode == 0)
        moveZoomsForInsertedChannel(t, n);
    else if (m_common.curves.size() == 1)
        createMainTool();
    if (m_common.ownerKind != 4) {
        if (m_common.curves.size() == 1 && !m_panner)
            createPanner();
        else if (m_panner && m_common.liveMode != 0)
            m_panner->setAxisEnabled(valueAxis(n), false);
    }
}

// The zoomers of a chart with n channels after one was inserted at index t.
void CChannelsChartAxes::moveZoomsForInsertedChannel(int t, int n)
{
    // Channels before the insertion keep their axis, so their zoomers are just reset. Those from t
    // onwards receive new stacks of one entry below.
    for (int k = 0; k < t; ++k)
        resetZoomer(zoomerOfAxis(k));
    if (m_common.curves.size() == 1)
        createMainTool();
    else
        createAxisZoomer(n);
    // The zoom bases move with their channels.
    for (int o = m_axisZoomers.size() - 1; o >= t; --o) {
        CChannelPlotZoomer *q = m_axisZoomers.at(o);
        if (!q)
            continue;
        if (o > 0) {
            CChannelPlotZoomer *before = m_axisZoomers.at(o - 1);
            if (!before)
                continue;
            // Both pairs share the hidden auxiliary axis: the base of
            // the axis before is this channel's former base.
            q->setZoomStack(stackOf(before->zoomBase()), 0);
        } else if (m_mainZoomer) {
            // Axis 1 inherits from the main zoomer, whose other side is time and not the auxiliary
            // axis. Copying just the value side keeps time values off the auxiliary axis.
            QRectF own = q->zoomBase();
            const QRectF base = m_mainZoomer->zoomBase();
            if (m_common.horizontal()) {
                own.setY(base.y());
                own.setHeight(base.height());
            } else {
                own.setX(base.x());
                own.setWidth(base.width());
            }
            q->setZoomStack(stackOf(own), 0);
        }
    }
    // The inserted channel's base comes from its axis division, so setupValueAxis must have run
    // for axis t before this. The time or auxiliary side of the base stays as it is.
    if (CChannelPlotZoomer *zoomer = zoomerOfAxis(t)) {
        const QwtScaleDiv &div = m_common.plot->axisScaleDiv(valueAxis(t));
        QRectF base = zoomer->zoomBase();
        if (m_common.horizontal()) {
            base.setY(div.lowerBound());
            base.setHeight(div.upperBound() - div.lowerBound());
        } else {
            base.setX(div.lowerBound());
            base.setWidth(div.upperBound() - div.lowerBound());
        }
        zoomer->setZoomStack(stackOf(base), 0);
    }
}

void CChannelsChartAxes::dropTools()
{
    qDeleteAll(m_scaleFilters);
    m_scaleFilters.clear();
    delete m_mainZoomer;
    m_mainZoomer = nullptr;
    qDeleteAll(m_axisZoomers);
    m_axisZoomers.clear();
    delete m_picker;
    m_picker = nullptr;
    // The panner of a single-device trend survives, matching addToolsForChannel and
    // moveToolsForInsertedChannel, which do not create one for that owner.
    if (m_common.ownerKind != 4) {
        delete m_panner;
        m_panner = nullptr;
    }
}

void CChannelsChartAxes::deleteTools()
{
    // Unlike dropTools this removes the panner for any owner. The zoomers and picker are built on
    // the canvas, so call it while the plot still exists; the cleared pointers and lists make a
    // second call do nothing.
    qDeleteAll(m_scaleFilters);
    m_scaleFilters.clear();
    delete m_picker;
    m_picker = nullptr;
    qDeleteAll(m_axisZoomers);
    m_axisZoomers.clear();
    delete m_mainZoomer;
    m_mainZoomer = nullptr;
    delete m_panner;
    m_panner = nullptr;
}

} // namespace OXTGui
