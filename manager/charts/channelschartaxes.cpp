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

void CChannelsChartAxes::setupIndicatorMarker(QwtPlotMarker *marker)
{
    marker->setAxes(c.horizontal() ? QwtPlot::xBottom : QwtPlot::xTop, QwtPlot::yLeft);
    marker->setLineStyle(c.horizontal() ? QwtPlotMarker::VLine : QwtPlotMarker::HLine);
    marker->setItemAttribute(QwtPlotItem::Legend, false);
    marker->setValue(pointAt(msecs(c.begin)));
    marker->setVisible(false);
    marker->setSpacing(5);
    marker->attach(c.plot);
}

QColor CChannelsChartAxes::toolColor() const
{
    switch (c.ChartBackgroundColor) {
    case 0:
        return QColor(Qt::black);
    case 1:
        return QColor(Qt::white);
    default:
        return QColor();
    }
}

QPointF CChannelsChartAxes::pointAt(double t) const
{
    return c.horizontal() ? QPointF(t, 0) : QPointF(0, t);
}

QwtAxisId CChannelsChartAxes::timeAxis() const
{
    return c.horizontal() ? QwtAxisId(QwtPlot::xBottom, 0) : QwtAxisId(QwtPlot::yLeft, 0);
}

int CChannelsChartAxes::valuePosition() const
{
    return c.horizontal() ? QwtPlot::yLeft : QwtPlot::xTop;
}

QwtAxisId CChannelsChartAxes::valueAxis(int index) const
{
    return QwtAxisId(valuePosition(), index);
}

void CChannelsChartAxes::createValueAxes()
{
    const int n = c.curves.size();
    const int m = std::max(n, 1);
    if (c.horizontal()) {
        c.plot->setAxesCount(QwtPlot::yLeft, m);
        c.plot->setAxesCount(QwtPlot::yRight, 1);
        c.plot->setAxesCount(QwtPlot::xBottom, 1);
        c.plot->setAxesCount(QwtPlot::xTop, 1);
        for (int k = 0; k < n; ++k)
            c.plot->setAxisVisible(QwtAxisId(QwtPlot::yLeft, k), c.curves.at(k)->isVisible());
        if (n == 0)
            c.plot->setAxisVisible(QwtAxisId(QwtPlot::yLeft, 0), false);
        c.plot->setAxisVisible(QwtAxisId(QwtPlot::yRight, 0), false);
        c.plot->setAxisVisible(QwtAxisId(QwtPlot::xBottom, 0), true);
        c.plot->setAxisVisible(QwtAxisId(QwtPlot::xTop, 0), false);
    } else {
        c.plot->setAxesCount(QwtPlot::yLeft, 1);
        c.plot->setAxesCount(QwtPlot::yRight, 1);
        c.plot->setAxesCount(QwtPlot::xBottom, 1);
        c.plot->setAxesCount(QwtPlot::xTop, m);
        c.plot->setAxisVisible(QwtAxisId(QwtPlot::yLeft, 0), true);
        c.plot->setAxisVisible(QwtAxisId(QwtPlot::yRight, 0), false);
        c.plot->setAxisVisible(QwtAxisId(QwtPlot::xBottom, 0), false);
        for (int k = 0; k < n; ++k)
            c.plot->setAxisVisible(QwtAxisId(QwtPlot::xTop, k), c.curves.at(k)->isVisible());
        if (n == 0)
            c.plot->setAxisVisible(QwtAxisId(QwtPlot::xTop, 0), false);
    }
}

void CChannelsChartAxes::createTimeAxis()
{
    const QwtAxisId axis = timeAxis();
    auto *draw = new CDateScaleDraw(Qt::LocalTime);
    auto *engine = new QwtDateScaleEngine(Qt::LocalTime);
    c.plot->setAxisScaleDiv(axis, engine->divideScale(msecs(c.begin), msecs(c.end) + 1000, 25, 2, 0));
    draw->setLabelRotation(0);
    draw->setLabelAlignment(c.horizontal() ? Qt::AlignHCenter | Qt::AlignBottom : Qt::AlignLeft | Qt::AlignVCenter);
    c.plot->setAxisScaleDraw(axis, draw);
    c.plot->setAxisScaleEngine(axis, engine);
    if (c.horizontal())
        c.plot->setAxisScale(axis, msecs(c.begin), msecs(c.end), 0);
    else
        c.plot->setAxisScale(axis, msecs(c.end), msecs(c.begin), 0);
    c.plot->setAxisVisible(axis, true);
    c.plot->setAxisTitle(axis, QwtText(QString()));
    QwtScaleWidget *widget = c.plot->axisWidget(axis);
    QFont font = widget->font();
    font.setPointSize(c.PlotFontSize);
    widget->setFont(font);
    draw->setTickLength(QwtScaleDiv::MajorTick, 3);
    draw->setTickLength(QwtScaleDiv::MediumTick, 0);
    draw->setTickLength(QwtScaleDiv::MinorTick, 0);
    QPalette palette = widget->palette();
    palette.setBrush(QPalette::Window, QBrush(Qt::transparent, Qt::SolidPattern));
    widget->setPalette(palette);
}

void CChannelsChartAxes::setValueAxisColor(QwtAxisId axis, const QColor &color)
{
    QwtScaleWidget *widget = c.plot->axisWidget(axis);
    if (!widget)
        return;
    QPalette palette = widget->palette();
    QLinearGradient gradient(0, 0, widget->width(), widget->height());
    gradient.setColorAt(0, QColor(240, 240, 240, 255));
    gradient.setColorAt(0.9, color.lighter(150));
    gradient.setColorAt(1, color.lighter(150));
    palette.setBrush(QPalette::Window, QBrush(gradient));
    widget->setPalette(palette);
}

void CChannelsChartAxes::setChartBackgroundColor(int background)
{
    c.ChartBackgroundColor = background;
    c.positionMarker->setLinePen(QPen(QColor(QStringLiteral("#FF34B3")), 2, Qt::SolidLine));
    QColor foreground(Qt::black);
    const bool known = background == 0 || background == 1;
    if (background == 0) {
        c.plot->setCanvasBackground(QBrush(Qt::white, Qt::SolidPattern));
        c.grid->setMajorPen(QPen(Qt::gray, 0, Qt::DotLine));
        c.grid->setMinorPen(QPen(Qt::white, 0, Qt::DotLine));
        foreground = Qt::black;
    } else if (background == 1) {
        const QColor dark(QStringLiteral("#505050"));
        c.plot->setCanvasBackground(QBrush(dark, Qt::SolidPattern));
        c.grid->setMajorPen(QPen(Qt::darkGray, 0, Qt::DotLine));
        c.grid->setMinorPen(QPen(dark, 0, Qt::DotLine));
        foreground = Qt::white;
    }
    c.pickerMarker->setLinePen(QPen(foreground, 2, Qt::SolidLine));
    if (c.picker)
        c.picker->setColor(foreground);
    if (c.mainZoomer)
        c.mainZoomer->setColor(foreground);
    for (const QList<CCustomPlotMarker *> *list : {&c.dateMarkers, &c.workMarkers, &c.geoMarkers, &c.warningMarkers}) {
        for (CCustomPlotMarker *marker : *list) {
            QPen pen = marker->straightPen();
            pen.setColor(foreground);
            marker->setStraightPen(pen);
        }
    }
    for (int k = 0; k < c.curves.size(); ++k) {
        CChannelCurve *curve = c.curves.at(k);
        SChannelCurveData *data = curve->curveData();
        if (!data)
            continue;
        if (known)
            data->darkBackground = background == 1;
        curve->updatePen();
        if (c.ownerKind == 2 && !data->dataLoaded)
            continue;
        setValueAxisColor(valueAxis(k), data->displayColor());
        c.curvesPart.applyPointSymbol(curve, data, true);
    }
    for (CChannelCurve *curve : qAsConst(c.curves)) {
        if (curve->curveData())
            c.curvesPart.setChannelActionIcon(curve->curveData());
    }
    c.plot->replot();
}

// The axis's division with the record's bounds and ticks.
QwtScaleDiv CChannelsChartAxes::valueAxisDivision(const SChannelCurveData *data, QwtAxisId axis) const
{
    double upper = 0;
    double lower = 0;
    QList<double> major;
    QList<double> medium;
    QList<double> minor;
    data->computeAxisScale(upper, lower, major, medium, minor);
    QwtScaleDiv div = c.plot->axisScaleDiv(axis);
    div.setInterval(lower, upper);
    div.setTicks(QwtScaleDiv::MajorTick, major);
    div.setTicks(QwtScaleDiv::MediumTick, medium);
    div.setTicks(QwtScaleDiv::MinorTick, minor);
    return div;
}

void CChannelsChartAxes::setupValueAxis(SChannelCurveData *data, QwtAxisId axis)
{
    if (!data)
        return;
    const QString title = c.ownerKind == 2 ? data->title() : data->titleWithLastValue();
    const QwtScaleDiv div = valueAxisDivision(data, axis);
    auto *draw = new QwtScaleDraw;
    c.plot->setAxisScaleDraw(axis, draw);
    c.plot->setAxisScaleEngine(axis, new QwtLinearScaleEngine(10));
    c.plot->setAxisScaleDiv(axis, div);
    draw->setLabelRotation(0);
    draw->setLabelAlignment(c.horizontal() ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignHCenter | Qt::AlignTop);
    c.plot->setAxisVisible(axis, data->visible);
    draw->setTickLength(QwtScaleDiv::MajorTick, 5);
    draw->setTickLength(QwtScaleDiv::MediumTick, 0);
    draw->setTickLength(QwtScaleDiv::MinorTick, 0);
    // Channel names come from the service: shown as they are, never as markup.
    QwtText text(title, QwtText::PlainText);
    QFont titleFont = text.font();
    titleFont.setPointSize(c.PlotFontSize);
    titleFont.setBold(true);
    text.setFont(titleFont);
    c.plot->setAxisTitle(axis, text);
    QwtScaleWidget *widget = c.plot->axisWidget(axis);
    if (!widget)
        return;
    QFont font = widget->font();
    font.setPointSize(c.PlotFontSize);
    widget->setFont(font);
    widget->setAutoFillBackground(true);

    while (c.scaleFilters.size() <= axis.id)
        c.scaleFilters.append(nullptr);
    CScaleEventFilter *&filter = c.scaleFilters[axis.id];
    if (filter && filter->scaleWidget() == widget)
        return;
    delete filter;
    filter = new CScaleEventFilter(widget);
    widget->installEventFilter(filter);
    QObject::connect(filter, &CScaleEventFilter::signalMouseDoubleClicked, &c,
                     &CChannelsChart::slotScaleWidgetDoubleClicked);
    QObject::connect(filter, &CScaleEventFilter::signalMouseReleased, &c,
                     &CChannelsChart::slotScaleWidgetMouseReleased);
}

void CChannelsChartAxes::updateValueAxesColors()
{
    for (int k = 0; k < c.curves.size(); ++k) {
        if (const SChannelCurveData *data = c.curves.at(k)->curveData())
            setValueAxisColor(valueAxis(k), data->displayColor());
    }
    c.updateStraightsVisibility();
}

void CChannelsChartAxes::resetZoomer(CChannelPlotZoomer *zoomer)
{
    if (!zoomer)
        return;
    QStack<QRectF> stack = zoomer->zoomStack();
    while (stack.size() > 1)
        stack.pop();
    zoomer->setZoomStack(stack, 0);
}

CChannelPlotZoomer *CChannelsChartAxes::zoomerOfAxis(int index) const
{
    if (index == 0)
        return c.mainZoomer;
    return index - 1 < c.axisZoomers.size() ? c.axisZoomers.at(index - 1) : nullptr;
}

CChannelPlotZoomer *CChannelsChartAxes::createAxisZoomer(int index)
{
    const QwtAxisId x = c.horizontal() ? QwtAxisId(QwtPlot::xTop, 0) : QwtAxisId(QwtPlot::xTop, index);
    const QwtAxisId y = c.horizontal() ? QwtAxisId(QwtPlot::yLeft, index) : QwtAxisId(QwtPlot::yRight, 0);
    auto *zoomer = new CChannelPlotZoomer(x, y, c.plot->canvas(), true);
    c.axisZoomers.append(zoomer);
    QObject::connect(zoomer, &QwtPlotZoomer::zoomed, &c, &CChannelsChart::slotZoomerZoomed);
    return zoomer;
}

void CChannelsChartAxes::createMainTool()
{
    const QwtAxisId x = c.horizontal() ? QwtAxisId(QwtPlot::xBottom, 0) : QwtAxisId(QwtPlot::xTop, 0);
    const QwtAxisId y(QwtPlot::yLeft, 0);
    if (c.liveMode == 0) {
        c.mainZoomer = new CChannelMainPlotZoomer(x, y, c.plot->canvas(), toolColor(), true);
        c.mainZoomer->setOrientation(Qt::Orientation(c.Orientation));
        QObject::connect(c.mainZoomer, &QwtPlotZoomer::zoomed, &c, &CChannelsChart::slotZoomerZoomed);
        QObject::connect(c.mainZoomer, QOverload<const QPointF &>::of(&QwtPlotPicker::moved), &c,
                &CChannelsChart::slotMainZoomerOrPickerMoved);
        QObject::connect(c.mainZoomer, &QwtPicker::activated, &c, &CChannelsChart::slotMainZommerOrPickerActivated);
    } else {
        c.picker = new CChannelPlotPicker(x, y, QwtPicker::VLineRubberBand, QwtPicker::AlwaysOn, c.plot->canvas(),
                                        toolColor());
        c.picker->setOrientation(Qt::Orientation(c.Orientation));
        QObject::connect(c.picker, QOverload<const QPointF &>::of(&QwtPlotPicker::moved), &c,
                &CChannelsChart::slotMainZoomerOrPickerMoved);
        QObject::connect(c.picker, &QwtPicker::activated, &c, &CChannelsChart::slotMainZommerOrPickerActivated);
    }
}

void CChannelsChartAxes::createPanner()
{
    c.panner = new CChannelPlotPanner(c.plot->canvas());
    QObject::connect(c.panner, &CChannelPlotPanner::signalNotShowContextMenu, &c,
                     &CChannelsChart::slotPannerNotShowContextMenu);
    if (c.liveMode != 0)
        c.panner->setAxisEnabled(valueAxis(0), false);
}

void CChannelsChartAxes::showMaxValueEditor(int axisIndex, const QPoint &pos)
{
    c.editedAxisIndex = quint16(axisIndex);
    // One editor serves every axis; it is hidden again when editing ends.
    if (!c.maxValueEditor) {
        c.maxValueEditor = new QLineEdit(c.plot);
        QObject::connect(c.maxValueEditor, &QLineEdit::editingFinished, &c, &CChannelsChart::slotFinishedMaxValue);
    }
    c.maxValueEditor->move(pos);
    c.maxValueEditor->setMinimumSize(50, 20);
    c.maxValueEditor->setMaximumSize(50, 20);
    c.maxValueEditor->show();
    c.maxValueEditor->setFocus();
}

void CChannelsChartAxes::setTimeAxisInterval(quint16 minutes)
{
    if (c.begin.isValid() && c.end.isValid() && c.begin.secsTo(c.end) / 60 == minutes)
        return;
    c.TimeAxisInterval = minutes;
    if (c.ownerKind != 3 && c.ownerKind != 4)
        return;
    const qint64 span = c.firstTime.secsTo(c.currentTime) / 60;
    if (span >= minutes)
        c.setTimeInterval(c.currentTime.addSecs(-qint64(minutes) * 60), c.currentTime);
    else
        c.setTimeInterval(c.firstTime, c.firstTime.addSecs(qint64(minutes) * 60));
}

void CChannelsChartAxes::applyValueAxisSize()
{
    for (int i = 0; i < c.curves.size(); ++i) {
        QwtScaleDraw *draw = c.plot->axisScaleDraw(valueAxis(i));
        if (!draw)
            continue;
        draw->enableComponent(QwtAbstractScaleDraw::Labels, c.ValuesAxisSize);
        draw->enableComponent(QwtAbstractScaleDraw::Backbone, c.ValuesAxisSize);
        draw->enableComponent(QwtAbstractScaleDraw::Ticks, c.ValuesAxisSize);
        if (QwtScaleWidget *widget = c.plot->axisWidget(valueAxis(i)))
            widget->update();
    }
    c.plot->updateLayout();
}

quint16 CChannelsChartAxes::valueAxesWidth()
{
    c.plot->replot();
    int sum = 0;
    for (int i = 0; i < c.curves.size(); ++i) {
        const QwtAxisId axis = valueAxis(i);
        const QwtScaleWidget *widget = c.plot->axisWidget(axis);
        if (widget && c.plot->isAxisVisible(axis))
            sum += c.horizontal() ? widget->width() : widget->height();
    }
    return quint16(std::min(sum, 65535));
}

// Channel data handed over later, and the live refresh.

void CChannelsChartAxes::rebuildValueAxisDivision(int index)
{
    const SChannelCurveData *data = c.channelDataAt(index);
    if (data)
        c.plot->setAxisScaleDiv(valueAxis(index), valueAxisDivision(data, valueAxis(index)));
}

void CChannelsChartAxes::scaleFontsForPrint(double factor)
{
    const double s = c.PlotFontSize;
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
    applyFont(c.plot->axisWidget(timeAxis()));
    applyTicks(c.plot->axisScaleDraw(timeAxis()));
    for (int i = 0; i < c.curves.size(); ++i) {
        if (!c.curves.at(i)->curveData())
            continue;
        const QwtAxisId axis = valueAxis(i);
        QwtText title = c.plot->axisTitle(axis);
        QFont titleFont = title.font();
        titleFont.setPointSizeF(size);
        title.setFont(titleFont);
        c.plot->setAxisTitle(axis, title);
        applyFont(c.plot->axisWidget(axis));
        applyTicks(c.plot->axisScaleDraw(axis));
    }
    for (const QList<CCustomPlotMarker *> *list : {&c.dateMarkers, &c.workMarkers, &c.geoMarkers, &c.warningMarkers}) {
        for (CCustomPlotMarker *marker : *list)
            marker->setFontSizeAndLineWidth(size, width);
    }
    QPen majorPen = c.grid->majorPen();
    majorPen.setStyle(Qt::DashLine);
    majorPen.setWidthF(width);
    c.grid->setMajorPen(majorPen);
    QPen minorPen = c.grid->minorPen();
    minorPen.setStyle(Qt::DotLine);
    minorPen.setWidthF(width);
    c.grid->setMinorPen(minorPen);
    c.updateStraightsVisibility();
}

// Print preparation.

int CChannelsChartAxes::scaleFilterIndex(const QObject *filter) const
{
    for (int k = 0; k < c.scaleFilters.size(); ++k) {
        if (c.scaleFilters.at(k) == filter)
            return k;
    }
    return -1;
}

// Channel visibility.

} // namespace OXTGui
