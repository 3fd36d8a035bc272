/*
 * Implements the mouse tools of a chart: panning, a line tracker that shows the curve values, and
 * zooming with a history. The tools store their axes in Qwt as int keys, which are turned back
 * into axis ids whenever a scale is read or set; a CMultiAxisPlot is then asked by id, a plain
 * QwtPlot by position. A finished drag goes through end() to zoom() and from there to rescale(),
 * which sets both axes. The picker and the main zoomer get their tracker text from the same
 * function, and their orientation tells which direction is time.
 */
#include "charts/plottools.h"

#include "charts/channelcurve.h"
#include "charts/channelcurvedata.h"
#include "charts/multiaxisplot.h"
#include "state/shownnumber.h"

#include <qwt_picker_machine.h>
#include <qwt_scale_div.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_map.h>
#include <qwt_text.h>

#include <QDateTime>
#include <QMouseEvent>
#include <QSignalBlocker>

namespace OXTGui {

namespace {

QwtAxisId toolAxis(int key)
{
    return CMultiAxisPlot::axisFromKey(key);
}

// Qwt builds its tools on one of its four axes; any axis of a multi-axis
// plot is then bound through the int key that its canvasMap understands.
void bindAxes(QwtPlotPicker *tool, QwtAxisId xAxis, QwtAxisId yAxis)
{
    // The qualified call skips virtual dispatch, so an override of setAxis does not run here.
    tool->QwtPlotPicker::setAxis(CMultiAxisPlot::axisKey(xAxis), CMultiAxisPlot::axisKey(yAxis));
}

QwtPicker::RubberBand lineRubberBand(Qt::Orientation orientation)
{
    // The orientation is that of the time axis: horizontal time needs a vertical line to mark one
    // moment.
    return orientation == Qt::Horizontal ? QwtPicker::VLineRubberBand : QwtPicker::HLineRubberBand;
}

void setupTracking(QwtPicker *tool, Qt::Orientation orientation, const QColor &color)
{
    tool->setTrackerPen(QPen(Qt::black));
    tool->setRubberBand(lineRubberBand(orientation));
    tool->setRubberBandPen(QPen(color, 2));
    tool->setStateMachine(new QwtPickerTrackerMachine);
}

void applyColor(QwtPicker *tool, const QColor &color)
{
    tool->setTrackerPen(QPen(color, 1));
    tool->setRubberBandPen(QPen(color, 1));
}

QRect widenedTrackerRect(QRect rect)
{
    rect.setWidth(rect.width() + 4);
    return rect;
}

const QwtScaleDraw *scaleDrawOf(const QwtPlot *plot, QwtAxisId axis)
{
    if (const auto *multi = qobject_cast<const CMultiAxisPlot *>(plot))
        return multi->axisScaleDraw(axis);
    return axis.id == 0 ? plot->axisScaleDraw(axis.pos) : nullptr;
}

// Returns a reference, so read what is needed from it before changing the axis. A plain plot knows
// only positions, and the id part is ignored there.
const QwtScaleDiv &scaleDivOf(const QwtPlot *plot, QwtAxisId axis)
{
    if (const auto *multi = qobject_cast<const CMultiAxisPlot *>(plot))
        return multi->axisScaleDiv(axis);
    return plot->axisScaleDiv(axis.pos);
}

// Short axis labels ("hh", "hh:mm", "dd.MM") do not tell the time to the
// minute: the tracker shows it whole.
QString trackerTime(const QwtScaleDraw *draw, double t)
{
    const QString label = draw ? draw->label(t).text() : QString();
    if (label.size() > 5)
        return label;
    // A label "14" leads to "14:05", a label "14:05" to "14:05:09", and an empty or missing one to
    // hours and minutes only. t is in milliseconds since the epoch.
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(qint64(t), Qt::LocalTime);
    QString text = time.toString(QStringLiteral("HH:mm"));
    if (label.size() > 2)
        text += QLatin1Char(':') + QStringLiteral("%1").arg(time.time().second(), 2, 10, QLatin1Char('0'));
    return text;
}

QString curveLine(const SChannelCurveData &data, double t)
{
    QList<double> values;
    data.valuesAt(t, values);
    QStringList texts;
    for (double value : qAsConst(values))
        texts.append(shownChannelNumber(value, data.precision) + QLatin1Char(' ') + data.unit);
    const QString valuesText = texts.isEmpty() ? QStringLiteral("-") : texts.join(QStringLiteral("; "));
    const QString symbolText = data.symbol.isEmpty() ? QString() : data.symbol + QStringLiteral(": ");
    const QString color = data.displayColor().name();
    const QString font = QStringLiteral("<font color=%1>%2</font>");
    // The two-argument arg() fills both places in one pass, so a "%1" inside a symbol or unit
    // stays literal. Escaping keeps those texts from being read as markup.
    return QStringLiteral("<br>") + QStringLiteral("<b>") + font.arg(color, symbolText.toHtmlEscaped())
        + QStringLiteral("</b>") + font.arg(color, valuesText.toHtmlEscaped());
}

} // namespace

QwtText channelValuesText(const QwtScaleDraw *timeDraw, const QList<const CChannelCurve *> &curves, double t,
                          const QColor &borderColor)
{
    QwtText text;
    text.setBorderRadius(5);
    text.setBorderPen(QPen(borderColor, 1, Qt::SolidLine));
    text.setBackgroundBrush(QBrush(Qt::white, Qt::SolidPattern));
    text.setColor(Qt::black);
    QString html = QStringLiteral("<b>") + QObject::tr("Time", "ChannelChartConstants") + QStringLiteral(": ")
        + QStringLiteral("</b>") + trackerTime(timeDraw, t).toHtmlEscaped();
    for (const CChannelCurve *curve : curves) {
        if (curve && curve->curveData() && curve->isVisible())
            html += curveLine(*curve->curveData(), t);
    }
    text.setText(html, QwtText::AutoText);
    return text;
}

QwtText channelTrackerText(const QwtPlotPicker *tool, Qt::Orientation orientation, const QPointF &pos)
{
    const QwtPlot *plot = tool->plot();
    if (!plot) {
        // The shared function supplies the box style, then the text is emptied; Qwt shows no
        // tracker for an empty text.
        QwtText text = channelValuesText(nullptr, {}, 0, tool->rubberBandPen().color());
        text.setText(QString());
        return text;
    }
    const bool timeAlongX = orientation == Qt::Horizontal;
    const QwtAxisId timeAxis = toolAxis(timeAlongX ? tool->xAxis() : tool->yAxis());
    const double t = timeAlongX ? pos.x() : pos.y();
    QList<const CChannelCurve *> curves;
    for (const QwtPlotItem *item : plot->itemList()) {
        if (const auto *curve = dynamic_cast<const CChannelCurve *>(item))
            curves.append(curve);
    }
    return channelValuesText(scaleDrawOf(plot, timeAxis), curves, t, tool->rubberBandPen().color());
}

CChannelPlotPanner::CChannelPlotPanner(QWidget *canvas)
    : QwtPlotPanner(canvas)
{
    setMouseButton(Qt::RightButton, Qt::NoModifier);
}

CChannelPlotPanner::~CChannelPlotPanner() = default;

// Stores the disabled axes, not the enabled ones, so an axis added later pans without being
// registered. moveCanvas consults this set alone.
void CChannelPlotPanner::setAxisEnabled(QwtAxisId axis, bool on)
{
    if (on)
        m_disabledAxes.remove(axis);
    else
        m_disabledAxes.insert(axis);
}

bool CChannelPlotPanner::isAxisEnabled(QwtAxisId axis) const
{
    return !m_disabledAxes.contains(axis);
}

void CChannelPlotPanner::widgetMousePressEvent(QMouseEvent *event)
{
    m_pressed = true;
    m_contextMenuSuppressed = false;
    QwtPlotPanner::widgetMousePressEvent(event);
}

void CChannelPlotPanner::widgetMouseMoveEvent(QMouseEvent *event)
{
    if (m_pressed && !m_contextMenuSuppressed) {
        // Set on the first move after a press, so later moves of the same drag emit nothing; press
        // and release clear it.
        m_contextMenuSuppressed = true;
        emit signalNotShowContextMenu();
    }
    QwtPlotPanner::widgetMouseMoveEvent(event);
}

void CChannelPlotPanner::widgetMouseReleaseEvent(QMouseEvent *event)
{
    m_pressed = false;
    m_contextMenuSuppressed = false;
    QwtPlotPanner::widgetMouseReleaseEvent(event);
}

// Qwt calls this when the drag ends, with the whole offset in pixels. Automatic replotting is off
// while the axes change, so the plot is redrawn once, with the enabled axes already moved.
void CChannelPlotPanner::moveCanvas(int dx, int dy)
{
    if (dx == 0 && dy == 0)
        return;
    QwtPlot *plot = this->plot();
    if (!plot)
        return;
    auto *multi = qobject_cast<CMultiAxisPlot *>(plot);
    QList<QwtAxisId> axes = multi ? multi->extraAxes() : QList<QwtAxisId>();
    for (int position = QwtPlot::axisCnt - 1; position >= 0; --position)
        axes.prepend(QwtAxisId(position));

    const bool autoReplot = plot->autoReplot();
    plot->setAutoReplot(false);
    for (const QwtAxisId &axis : qAsConst(axes)) {
        if (!isAxisEnabled(axis))
            continue;
        const QwtScaleMap map = multi ? multi->canvasMap(axis) : plot->canvasMap(axis.pos);
        const QwtScaleDiv &div = scaleDivOf(plot, axis);
        const double p1 = map.transform(div.lowerBound());
        const double p2 = map.transform(div.upperBound());
        const int d = axis.isXAxis() ? dx : dy;
        // Shifting the bounds in pixels and mapping them back also suits non-linear scales. For 0
        // to 100 over 500 pixels and dx 50, the pixel bounds 0 and 500 become -50 and 450, which
        // is -10 to 90: the content follows the mouse.
        const double d1 = map.invTransform(p1 - d);
        const double d2 = map.invTransform(p2 - d);
        if (multi)
            multi->setAxisScale(axis, d1, d2);
        else
            plot->setAxisScale(axis.pos, d1, d2);
    }
    plot->setAutoReplot(autoReplot);
    plot->replot();
}

CChannelPlotPicker::CChannelPlotPicker(QwtAxisId xAxis, QwtAxisId yAxis, RubberBand rubberBand,
                                       DisplayMode trackerMode, QWidget *canvas, const QColor &color)
    : QwtPlotPicker(xAxis.pos, yAxis.pos, rubberBand, trackerMode, canvas)
{
    // The base constructor gets only the positions, so the full ids are bound here. setupTracking
    // then picks the line band from m_orientation, in place of the rubberBand argument.
    bindAxes(this, xAxis, yAxis);
    setupTracking(this, m_orientation, color);
}

CChannelPlotPicker::~CChannelPlotPicker() = default;

QwtAxisId CChannelPlotPicker::xAxisId() const
{
    return toolAxis(xAxis());
}

QwtAxisId CChannelPlotPicker::yAxisId() const
{
    return toolAxis(yAxis());
}

void CChannelPlotPicker::setOrientation(Qt::Orientation orientation)
{
    if (orientation == m_orientation)
        return;
    m_orientation = orientation;
    setRubberBand(lineRubberBand(orientation));
}

void CChannelPlotPicker::setColor(const QColor &color)
{
    applyColor(this, color);
}

QRect CChannelPlotPicker::trackerRect(const QFont &font) const
{
    return widenedTrackerRect(QwtPlotPicker::trackerRect(font));
}

QwtText CChannelPlotPicker::trackerTextF(const QPointF &pos) const
{
    return channelTrackerText(this, m_orientation, pos);
}

CChannelPlotZoomer::CChannelPlotZoomer(QwtAxisId xAxis, QwtAxisId yAxis, QWidget *canvas, bool doReplot)
    : QwtPlotZoomer(xAxis.pos, yAxis.pos, canvas, doReplot)
{
    // Binding an extra axis also takes a new zoom base from its scale; for keys the base class
    // already holds, this does nothing.
    setAxis(CMultiAxisPlot::axisKey(xAxis), CMultiAxisPlot::axisKey(yAxis));
    setTrackerMode(QwtPicker::AlwaysOff);
    initMousePattern(3);
    setMousePattern(MouseSelect1, Qt::LeftButton, Qt::NoModifier);
    // Qwt's three-button defaults put these two actions on the right and middle buttons; rebinding
    // them leaves the right button to the panner.
    setMousePattern(MouseSelect2, Qt::LeftButton, Qt::ShiftModifier);
    setMousePattern(MouseSelect3, Qt::LeftButton, Qt::ControlModifier);
    setRubberBand(QwtPicker::NoRubberBand);
}

CChannelPlotZoomer::~CChannelPlotZoomer() = default;

QwtAxisId CChannelPlotZoomer::xAxisId() const
{
    return toolAxis(xAxis());
}

QwtAxisId CChannelPlotZoomer::yAxisId() const
{
    return toolAxis(yAxis());
}

QRectF CChannelPlotZoomer::axesScaleRect() const
{
    const QwtPlot *plot = this->plot();
    if (const auto *multi = qobject_cast<const CMultiAxisPlot *>(plot))
        return multi->scaleRect(xAxisId(), yAxisId());
    return scaleRect();
}

void CChannelPlotZoomer::setAxis(int xAxisKey, int yAxisKey)
{
    // Returning for unchanged keys keeps the zoom history, which a new base would replace.
    if (xAxisKey == xAxis() && yAxisKey == yAxis())
        return;
    QwtPlotPicker::setAxis(xAxisKey, yAxisKey);
    setZoomBase(axesScaleRect());
}

void CChannelPlotZoomer::setZoomBase(bool doReplot)
{
    QwtPlot *plot = this->plot();
    if (!plot)
        return;
    // The replot brings pending autoscaling up to date before the scales are read.
    if (doReplot)
        plot->replot();
    setZoomBase(axesScaleRect());
}

void CChannelPlotZoomer::setZoomBase(const QRectF &base)
{
    if (!plot())
        return;
    const QRectF current = axesScaleRect();
    QStack<QRectF> stack;
    // The bottom entry unites base and current view, so zooming fully out cuts off neither. With
    // base 0 to 100 and current 20 to 40 the stack holds both and the index is 1; when they are
    // equal it holds one entry at index 0.
    stack.push(base | current);
    if (base != current)
        stack.push(current);
    {
        // Qwt's own setZoomBase does not announce a zoom either.
        const QSignalBlocker blocker(this);
        setZoomStack(stack, stack.size() - 1);
    }
    rescale();
}

void CChannelPlotZoomer::rescale()
{
    QwtPlot *plot = this->plot();
    if (!plot || zoomStack().isEmpty())
        return;
    const QRectF rect = zoomRect();
    if (rect == axesScaleRect())
        return;
    auto *multi = qobject_cast<CMultiAxisPlot *>(plot);
    const bool autoReplot = plot->autoReplot();
    plot->setAutoReplot(false);
    for (const bool horizontal : {true, false}) {
        const QwtAxisId axis = horizontal ? xAxisId() : yAxisId();
        double v1 = horizontal ? rect.left() : rect.top();
        double v2 = horizontal ? rect.right() : rect.bottom();
        // The rectangle runs from low to high. On an axis running from 100 down to 0, a span of 20
        // to 40 is set as 40 to 20 to keep its direction.
        if (!scaleDivOf(plot, axis).isIncreasing())
            std::swap(v1, v2);
        if (multi)
            multi->setAxisScale(axis, v1, v2);
        else
            plot->setAxisScale(axis.pos, v1, v2);
    }
    plot->setAutoReplot(autoReplot);
    plot->replot();
}

// The zoomers of one chart share the time axis, and the first to finish a
// gesture rescales it: the rectangle is read through the scales this zoomer
// showed when the gesture began, so the time axis zooms once, not once per
// zoomer.
QRectF CChannelPlotZoomer::selectedZoomRect(const QRect &pixels) const
{
    const QwtPlot *plot = this->plot();
    const QRectF shown = zoomRect();
    QwtScaleMap xMap = plot->canvasMap(xAxis());
    QwtScaleMap yMap = plot->canvasMap(yAxis());
    const bool xUp = scaleDivOf(plot, xAxisId()).isIncreasing();
    const bool yUp = scaleDivOf(plot, yAxisId()).isIncreasing();
    // Only the scale interval is replaced; the pixel interval stays. Say time 0 to 100 fills 500
    // pixels and the drag covers 100 to 200, which is 20 to 40. Once the first zoomer has applied
    // that, the live scale would give the second one 24 to 28, while its zoomRect() still leads to
    // 20 to 40.
    xMap.setScaleInterval(xUp ? shown.left() : shown.right(), xUp ? shown.right() : shown.left());
    yMap.setScaleInterval(yUp ? shown.top() : shown.bottom(), yUp ? shown.bottom() : shown.top());
    const double x1 = xMap.invTransform(pixels.left());
    const double x2 = xMap.invTransform(pixels.right());
    const double y1 = yMap.invTransform(pixels.top());
    const double y2 = yMap.invTransform(pixels.bottom());
    // Pixel y grows downwards, so on a rising scale y2 is less than y1 and the height is negative
    // until normalized.
    return QRectF(x1, y1, x2 - x1, y2 - y1).normalized();
}

bool CChannelPlotZoomer::end(bool ok)
{
    // Calls the picker's end() and bypasses QwtPlotZoomer's, which would convert the pixels
    // through the live scales and zoom by itself.
    if (!QwtPlotPicker::end(ok) || !plot())
        return false;
    const QPolygon &points = selection();
    if (points.count() < 2)
        return false;
    QRectF rect = selectedZoomRect(QRect(points.first(), points.last()).normalized());
    const QSizeF minSize = minZoomSize();
    if (minSize.isValid()) {
        // setSize keeps the top-left corner, so the centre is saved and restored. A span of 10 to
        // 10.2 with a minimum of 1 becomes 9.6 to 10.6.
        const QPointF center = rect.center();
        rect.setSize(rect.size().expandedTo(minSize));
        rect.moveCenter(center);
    }
    zoom(rect);
    return true;
}

CChannelMainPlotZoomer::CChannelMainPlotZoomer(QwtAxisId xAxis, QwtAxisId yAxis, QWidget *canvas,
                                               const QColor &color, bool doReplot)
    : CChannelPlotZoomer(xAxis, yAxis, canvas, doReplot)
{
    // The base constructor switched the tracker and the rubber band off; both are turned on again
    // here.
    setTrackerMode(QwtPicker::AlwaysOn);
    setupTracking(this, m_orientation, color);
}

CChannelMainPlotZoomer::~CChannelMainPlotZoomer() = default;

void CChannelMainPlotZoomer::setOrientation(Qt::Orientation orientation)
{
    if (orientation == m_orientation)
        return;
    m_orientation = orientation;
    setRubberBand(lineRubberBand(orientation));
}

void CChannelMainPlotZoomer::setColor(const QColor &color)
{
    applyColor(this, color);
}

QRect CChannelMainPlotZoomer::trackerRect(const QFont &font) const
{
    return widenedTrackerRect(QwtPlotZoomer::trackerRect(font));
}

void CChannelMainPlotZoomer::widgetMousePressEvent(QMouseEvent *event)
{
    // The machine is switched before the event is passed on, so this same press starts the
    // rectangle. The picker owns its machine and deletes the one it replaces, hence a new object
    // per switch.
    setStateMachine(new QwtPickerDragRectMachine);
    setRubberBand(QwtPicker::RectRubberBand);
    QwtPicker::widgetMousePressEvent(event);
}

void CChannelMainPlotZoomer::widgetMouseReleaseEvent(QMouseEvent *event)
{
    // The event goes first: it completes the rectangle, which leads to end(), or handles the Shift
    // and Ctrl clicks. Changing the machine resets the picker and would drop the selection.
    QwtPlotZoomer::widgetMouseReleaseEvent(event);
    setStateMachine(new QwtPickerTrackerMachine);
    setRubberBand(lineRubberBand(m_orientation));
}

QwtText CChannelMainPlotZoomer::trackerTextF(const QPointF &pos) const
{
    return channelTrackerText(this, m_orientation, pos);
}

} // namespace OXTGui
