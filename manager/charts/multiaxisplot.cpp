/*
 * Extends QwtPlot with further scales on each side, addressed by side and index: index 0 goes to
 * the base class, higher indexes to records kept here. Setters change a record and ask for a
 * refresh; replot recomputes the divisions before Qwt redraws, and updateLayout moves the scale
 * widgets to rectangles from the layout class. That class lets Qwt arrange its own axes first,
 * then shrinks the canvas and stacks the extra scales outside. Drawing picks the maps for an item
 * from its bound axis pair, held in a hash keyed by item pointer, so a binding has to go when its
 * item is detached.
 */
#include "charts/multiaxisplot.h"

#include "charts/chartlegend.h"

#include <qwt_plot_item.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_engine.h>
#include <qwt_scale_map.h>
#include <qwt_scale_widget.h>
#include <qwt_text.h>

#include <QFrame>
#include <QPainter>

namespace OXTGui {

namespace {

// A value that is none of left, right or top counts as bottom.
QwtScaleDraw::Alignment scaleAlignment(int position)
{
    switch (position) {
    case QwtPlot::yLeft:
        return QwtScaleDraw::LeftScale;
    case QwtPlot::yRight:
        return QwtScaleDraw::RightScale;
    case QwtPlot::xTop:
        return QwtScaleDraw::TopScale;
    default:
        return QwtScaleDraw::BottomScale;
    }
}

// True for the axes QwtPlot owns: index 0 on a side from 0 to 3. The accessors test this first,
// because extra() answers null for index 0 and the base class has to handle those axes.
bool isQwtAxis(QwtAxisId axis)
{
    return axis.id == 0 && axis.pos >= 0 && axis.pos < QwtPlot::axisCnt;
}

// axisScaleDiv returns a reference, so an invalid axis needs an object that outlives the call; the
// local static provides it.
const QwtScaleDiv &emptyScaleDiv()
{
    static const QwtScaleDiv div;
    return div;
}

} // namespace

// State of one axis beyond the side's own. The widget is also a child of the plot, but the engine
// has no parent, so the struct owns and deletes both.
struct CMultiAxisPlot::SExtraAxis
{
    QwtScaleWidget *widget = nullptr;
    QwtScaleEngine *engine = nullptr;
    QwtScaleDiv scaleDiv;
    // False means scaleDiv is stale: the next updateExtraScale rebuilds it from minValue, maxValue
    // and stepSize, unless autoscaling finds item data first.
    bool divValid = false;
    bool autoScale = true;
    bool visible = true;
    // Until a range is set or bound items supply one, the axis runs from 0 to 1000.
    double minValue = 0.0;
    double maxValue = 1000.0;
    double stepSize = 0.0;
    int maxMajor = 8;
    int maxMinor = 5;

    // Deleting the widget also takes it off the plot's child list, so the QWidget destructor does
    // not delete it a second time.
    ~SExtraAxis()
    {
        delete widget;
        delete engine;
    }
};

CMultiAxisPlot::CMultiAxisPlot(QWidget *parent)
    : QwtPlot(parent)
{
    // The plot takes ownership. updateLayout finds the rectangles of the extra axes by casting
    // plotLayout() to this class; under a different layout the extra widgets stay hidden.
    setPlotLayout(new CMultiAxisPlotLayout);
    connect(this, &QwtPlot::itemAttached, this, &CMultiAxisPlot::slotItemAttached);
}

CMultiAxisPlot::~CMultiAxisPlot()
{
    // QwtPlot deletes its items after our members are gone: stop listening first.
    disconnect(this, &QwtPlot::itemAttached, this, nullptr);
    // The vectors hold plain pointers. The widgets would go with the plot's children, but the
    // engines would not.
    for (auto &axes : m_extra)
        qDeleteAll(axes);
}

// Forgets the binding of a detached item. The hash is keyed by address, so a leftover entry could
// be applied to a new item allocated at the same place.
void CMultiAxisPlot::slotItemAttached(QwtPlotItem *item, bool on)
{
    if (!on)
        m_itemAxes.remove(item);
}

// Index 1 lives in vector slot 0, hence the shift by one. Index 0, an unknown side or an index
// past the end gives null, which the setters take as a request to ignore.
CMultiAxisPlot::SExtraAxis *CMultiAxisPlot::extra(QwtAxisId axis) const
{
    if (axis.pos < 0 || axis.pos >= axisCnt || axis.id < 1 || axis.id > m_extra[axis.pos].size())
        return nullptr;
    return m_extra[axis.pos].at(axis.id - 1);
}

// Builds an axis with a linear engine and a hidden widget. The caller appends it to the side's
// vector, which then owns it.
CMultiAxisPlot::SExtraAxis *CMultiAxisPlot::createExtraAxis(int position)
{
    auto *axis = new SExtraAxis;
    axis->engine = new QwtLinearScaleEngine;
    axis->widget = new QwtScaleWidget(scaleAlignment(position), this);
    // Looks like the side's own axis.
    const QwtScaleWidget *model = QwtPlot::axisWidget(position);
    axis->widget->setFont(model->font());
    axis->widget->setMargin(model->margin());
    axis->widget->setSpacing(model->spacing());
    // Just the font is taken over from the side's own title; the text stays that of the new
    // widget.
    QwtText title = axis->widget->title();
    title.setFont(model->title().font());
    axis->widget->setTitle(title);
    // The engine hands out a new transformation object and the widget takes it over. They share
    // nothing, so a later change of engine has to pass its transformation on again.
    axis->widget->setTransformation(axis->engine->transformation());
    // Without an explicit hide the child would appear together with the plot, before updateLayout
    // has a rectangle for it.
    axis->widget->hide();
    return axis;
}

// Sets how many axes a side has, its Qwt axis included, so the vector holds count - 1 records: a
// count of 3 means indexes 1 and 2 exist. Counts below 1 become 1, since the Qwt axis cannot be
// removed. Axes that remain keep their settings.
void CMultiAxisPlot::setAxesCount(int position, int count)
{
    if (position < 0 || position >= axisCnt)
        return;
    count = std::max(count, 1);
    QVector<SExtraAxis *> &axes = m_extra[position];
    if (count - 1 == axes.size())
        return;
    // Taking axes from the end keeps the indexes of the remaining ones, and the bindings that use
    // them, unchanged.
    while (axes.size() > count - 1)
        delete axes.takeLast();
    while (axes.size() < count - 1)
        axes.append(createExtraAxis(position));
    // Items on a removed axis fall back to the side's Qwt axis.
    for (auto it = m_itemAxes.begin(); it != m_itemAxes.end(); ++it) {
        // With count 3, a binding to index 3 or above on this side drops to 0, while the other
        // axis of the pair is left as it is. Otherwise itemXAxis or itemYAxis would name an axis
        // that no longer exists, and the item would not be drawn for want of a map.
        for (QwtAxisId *axis : {&it->x, &it->y}) {
            if (axis->pos == position && axis->id >= count)
                axis->id = 0;
        }
    }
    // The layout comes first, so that the canvas and the scale widgets have their new geometry
    // when autoRefresh replots.
    updateLayout();
    autoRefresh();
}

int CMultiAxisPlot::axesCount(int position) const
{
    if (position < 0 || position >= axisCnt)
        return 0;
    return m_extra[position].size() + 1;
}

bool CMultiAxisPlot::isAxisValid(QwtAxisId axis) const
{
    return isQwtAxis(axis) || extra(axis) != nullptr;
}

// Goes through the sides in Qwt's order and through each side from the inside out. Three left axes
// and two top axes give left 1, left 2, top 1.
QList<QwtAxisId> CMultiAxisPlot::extraAxes() const
{
    QList<QwtAxisId> axes;
    for (int position = 0; position < axisCnt; ++position) {
        for (int index = 1; index <= m_extra[position].size(); ++index)
            axes.append(QwtAxisId(position, index));
    }
    return axes;
}

// Hiding an extra axis keeps its record, its division and its bindings, so its items are still
// drawn; canvasMap then takes the span from the canvas instead of the widget. The layout is redone
// because the canvas gains or loses the room of the scale.
void CMultiAxisPlot::setAxisVisible(QwtAxisId axis, bool on)
{
    if (isQwtAxis(axis)) {
        enableAxis(axis.pos, on);
    } else if (SExtraAxis *a = extra(axis)) {
        if (a->visible != on) {
            a->visible = on;
            updateLayout();
            autoRefresh();
        }
    }
}

bool CMultiAxisPlot::isAxisVisible(QwtAxisId axis) const
{
    if (isQwtAxis(axis))
        return axisEnabled(axis.pos);
    const SExtraAxis *a = extra(axis);
    return a && a->visible;
}

QwtScaleWidget *CMultiAxisPlot::axisWidget(QwtAxisId axis)
{
    if (isQwtAxis(axis))
        return QwtPlot::axisWidget(axis.pos);
    SExtraAxis *a = extra(axis);
    return a ? a->widget : nullptr;
}

const QwtScaleWidget *CMultiAxisPlot::axisWidget(QwtAxisId axis) const
{
    // Casting const away keeps the lookup in one place; the non-const overload changes nothing.
    return const_cast<CMultiAxisPlot *>(this)->axisWidget(axis);
}

// Takes ownership of the engine. For an invalid axis the engine is deleted at once, so the caller
// need not check; null or the engine already in use changes nothing.
void CMultiAxisPlot::setAxisScaleEngine(QwtAxisId axis, QwtScaleEngine *engine)
{
    if (isQwtAxis(axis)) {
        QwtPlot::setAxisScaleEngine(axis.pos, engine);
        return;
    }
    SExtraAxis *a = extra(axis);
    if (!a || !engine || engine == a->engine) {
        if (!a && engine)
            delete engine;
        return;
    }
    delete a->engine;
    a->engine = engine;
    // The widget still holds the transformation of the deleted engine's scale. Without this, ticks
    // would be placed by one transformation and items, through canvasMap, by another.
    a->widget->setTransformation(engine->transformation());
    // A division made by the old engine may not suit the new one, for example linear ticks on a
    // logarithmic scale.
    a->divValid = false;
    autoRefresh();
}

QwtScaleEngine *CMultiAxisPlot::axisScaleEngine(QwtAxisId axis)
{
    if (isQwtAxis(axis))
        return QwtPlot::axisScaleEngine(axis.pos);
    SExtraAxis *a = extra(axis);
    return a ? a->engine : nullptr;
}

const QwtScaleEngine *CMultiAxisPlot::axisScaleEngine(QwtAxisId axis) const
{
    return const_cast<CMultiAxisPlot *>(this)->axisScaleEngine(axis);
}

// Passes the draw object on to the widget; for an invalid axis it is deleted here, as nobody else
// would own it.
void CMultiAxisPlot::setAxisScaleDraw(QwtAxisId axis, QwtScaleDraw *draw)
{
    if (isQwtAxis(axis)) {
        QwtPlot::setAxisScaleDraw(axis.pos, draw);
        return;
    }
    SExtraAxis *a = extra(axis);
    if (!a) {
        delete draw;
        return;
    }
    a->widget->setScaleDraw(draw);
    // Gives the new draw object the axis's current transformation and division, so that it agrees
    // with canvasMap before the next replot.
    a->widget->setTransformation(a->engine->transformation());
    a->widget->setScaleDiv(a->scaleDiv);
    autoRefresh();
}

QwtScaleDraw *CMultiAxisPlot::axisScaleDraw(QwtAxisId axis)
{
    QwtScaleWidget *widget = axisWidget(axis);
    return widget ? widget->scaleDraw() : nullptr;
}

const QwtScaleDraw *CMultiAxisPlot::axisScaleDraw(QwtAxisId axis) const
{
    const QwtScaleWidget *widget = axisWidget(axis);
    return widget ? widget->scaleDraw() : nullptr;
}

// Fixes the range and turns autoscaling off. For an extra axis the division is not computed here
// but in updateExtraScale, so axisScaleDiv returns the previous one until the next replot.
void CMultiAxisPlot::setAxisScale(QwtAxisId axis, double min, double max, double stepSize)
{
    if (isQwtAxis(axis)) {
        QwtPlot::setAxisScale(axis.pos, min, max, stepSize);
        return;
    }
    if (SExtraAxis *a = extra(axis)) {
        a->autoScale = false;
        a->divValid = false;
        a->minValue = min;
        a->maxValue = max;
        a->stepSize = stepSize;
        autoRefresh();
    }
}

void CMultiAxisPlot::setAxisScaleDiv(QwtAxisId axis, const QwtScaleDiv &scaleDiv)
{
    if (isQwtAxis(axis)) {
        QwtPlot::setAxisScaleDiv(axis.pos, scaleDiv);
        return;
    }
    if (SExtraAxis *a = extra(axis)) {
        a->autoScale = false;
        a->scaleDiv = scaleDiv;
        // Marking the division as valid makes updateExtraScale hand it to the widget as it is,
        // without asking the engine for ticks.
        a->divValid = true;
        autoRefresh();
    }
}

const QwtScaleDiv &CMultiAxisPlot::axisScaleDiv(QwtAxisId axis) const
{
    if (isQwtAxis(axis))
        return QwtPlot::axisScaleDiv(axis.pos);
    const SExtraAxis *a = extra(axis);
    return a ? a->scaleDiv : emptyScaleDiv();
}

// Switching autoscaling off leaves a valid division in place, so the axis freezes at the range it
// last showed. Switching it on needs no reset, since updateExtraScale recomputes an autoscaled
// axis from its items each time.
void CMultiAxisPlot::setAxisAutoScale(QwtAxisId axis, bool on)
{
    if (isQwtAxis(axis)) {
        QwtPlot::setAxisAutoScale(axis.pos, on);
    } else if (SExtraAxis *a = extra(axis)) {
        if (a->autoScale != on) {
            a->autoScale = on;
            autoRefresh();
        }
    }
}

bool CMultiAxisPlot::axisAutoScale(QwtAxisId axis) const
{
    if (isQwtAxis(axis))
        return QwtPlot::axisAutoScale(axis.pos);
    const SExtraAxis *a = extra(axis);
    return a && a->autoScale;
}

void CMultiAxisPlot::setAxisMaxMajor(QwtAxisId axis, int maxMajor)
{
    if (isQwtAxis(axis)) {
        QwtPlot::setAxisMaxMajor(axis.pos, maxMajor);
    } else if (SExtraAxis *a = extra(axis)) {
        // Keeps the value between 1 and 10000, so the engine is never asked for zero major steps:
        // 0 becomes 1.
        a->maxMajor = std::max(1, std::min(maxMajor, 10000));
        a->divValid = false;
        autoRefresh();
    }
}

void CMultiAxisPlot::setAxisMaxMinor(QwtAxisId axis, int maxMinor)
{
    if (isQwtAxis(axis)) {
        QwtPlot::setAxisMaxMinor(axis.pos, maxMinor);
    } else if (SExtraAxis *a = extra(axis)) {
        // Here 0 is allowed and means no minor ticks; the upper limit is 100.
        a->maxMinor = std::max(0, std::min(maxMinor, 100));
        a->divValid = false;
        autoRefresh();
    }
}

void CMultiAxisPlot::setAxisTitle(QwtAxisId axis, const QwtText &title)
{
    if (QwtScaleWidget *widget = axisWidget(axis))
        widget->setTitle(title);
}

QwtText CMultiAxisPlot::axisTitle(QwtAxisId axis) const
{
    const QwtScaleWidget *widget = axisWidget(axis);
    return widget ? widget->title() : QwtText();
}

void CMultiAxisPlot::setAxisFont(QwtAxisId axis, const QFont &font)
{
    if (QwtScaleWidget *widget = axisWidget(axis))
        widget->setFont(font);
}

// Entry for Qwt code that knows axes as int. The key splits into side and index: with four sides,
// 9 is side 9 % 4 = 1, index 9 / 4 = 2.
QwtScaleMap CMultiAxisPlot::canvasMap(int axisKey) const
{
    const QwtAxisId axis = axisFromKey(axisKey);
    return isQwtAxis(axis) ? QwtPlot::canvasMap(axis.pos) : canvasMap(axis);
}

// Builds the map from scale values to canvas pixels for an extra axis, as QwtPlot does for its
// own. It reads the widget's current geometry and border distances, so it is right only after
// updateLayout and updateExtraScale have run. An invalid axis gives a default map.
QwtScaleMap CMultiAxisPlot::canvasMap(QwtAxisId axis) const
{
    if (isQwtAxis(axis))
        return QwtPlot::canvasMap(axis.pos);
    QwtScaleMap map;
    const SExtraAxis *a = extra(axis);
    if (!a || !canvas())
        return map;
    map.setTransformation(a->engine->transformation());
    map.setScaleInterval(a->scaleDiv.lowerBound(), a->scaleDiv.upperBound());
    const QwtScaleWidget *s = a->widget;
    if (a->visible) {
        if (axis.isYAxis()) {
            // Widget positions are relative to the plot, so the canvas position is subtracted. A
            // widget at y 10, height 216, with borders of 8 and a canvas at y 12 gives y = 6 and h
            // = 200. The interval then runs from 206 to 6, because values grow upward while pixels
            // grow downward.
            const double y = s->y() + s->startBorderDist() - canvas()->y();
            const double h = s->height() - s->startBorderDist() - s->endBorderDist();
            map.setPaintInterval(y + h, y);
        } else {
            const double x = s->x() + s->startBorderDist() - canvas()->x();
            const double w = s->width() - s->startBorderDist() - s->endBorderDist();
            map.setPaintInterval(x, x + w);
        }
    } else {
        // A hidden scale has no usable geometry, so the span is the canvas contents less the
        // layout's margin. The margin is 0 where the canvas is aligned to the scale.
        const int margin = plotLayout()->alignCanvasToScale(axis.pos) ? 0 : plotLayout()->canvasMargin(axis.pos);
        const QRect r = canvas()->contentsRect();
        if (axis.isYAxis())
            map.setPaintInterval(r.bottom() - margin, r.top() + margin);
        else
            map.setPaintInterval(r.left() + margin, r.right() - margin);
    }
    return map;
}

QRectF CMultiAxisPlot::scaleRect(QwtAxisId xAxis, QwtAxisId yAxis) const
{
    const QwtScaleDiv &xs = axisScaleDiv(xAxis);
    const QwtScaleDiv &ys = axisScaleDiv(yAxis);
    // An inverted axis has a negative range: 10 to 0 gives left 10 and width -10, which
    // normalized() turns into left 0 and width 10.
    return QRectF(xs.lowerBound(), ys.lowerBound(), xs.range(), ys.range()).normalized();
}

// Binds an item to one x axis and one y axis. A null item, an unknown axis or a pair of the wrong
// orientation is ignored and the old binding stays.
void CMultiAxisPlot::setItemAxes(QwtPlotItem *item, QwtAxisId xAxis, QwtAxisId yAxis)
{
    if (!item || !isAxisValid(xAxis) || !isAxisValid(yAxis) || !xAxis.isXAxis() || !yAxis.isYAxis())
        return;
    // Qwt learns the sides only; the index is kept in m_itemAxes.
    item->setAxes(xAxis.pos, yAxis.pos);
    const auto bound = m_itemAxes.constFind(item);
    // For a bound item the flag on the item itself has been cleared, so the remembered value
    // counts. An autoscaled item moved from index 0 to 2 and then to 1 would otherwise lose its
    // setting on the second move.
    const bool autoScale = bound != m_itemAxes.cend() ? bound->autoScale
                                                      : item->testItemAttribute(QwtPlotItem::AutoScale);
    if (isQwtAxis(xAxis) && isQwtAxis(yAxis)) {
        // Back on two Qwt axes the item needs no entry, and it gets its own flag back so that Qwt
        // scales to it again.
        m_itemAxes.remove(item);
        item->setItemAttribute(QwtPlotItem::AutoScale, autoScale);
    } else {
        m_itemAxes.insert(item, SItemAxes{xAxis, yAxis, autoScale});
        item->setItemAttribute(QwtPlotItem::AutoScale, false);
    }
    autoRefresh();
}

// An item without an entry is on the Qwt axis it names itself, that is index 0 of that side.
QwtAxisId CMultiAxisPlot::itemXAxis(const QwtPlotItem *item) const
{
    const auto it = m_itemAxes.constFind(item);
    return it != m_itemAxes.cend() ? it->x : QwtAxisId(item->xAxis());
}

QwtAxisId CMultiAxisPlot::itemYAxis(const QwtPlotItem *item) const
{
    const auto it = m_itemAxes.constFind(item);
    return it != m_itemAxes.cend() ? it->y : QwtAxisId(item->yAxis());
}

// Brings the division of one extra axis up to date and hands it to the widget. Autoscaling joins
// the extents of the visible items bound to this axis. If there are none, a division that is still
// valid is kept, and a stale one is rebuilt from the stored range.
void CMultiAxisPlot::updateExtraScale(SExtraAxis &axis, QwtAxisId id)
{
    if (axis.autoScale) {
        QwtInterval interval;
        for (QwtPlotItem *item : itemList()) {
            const auto bound = m_itemAxes.constFind(item);
            // The item's own flag is cleared while it is bound to an extra axis, so the value
            // remembered by setItemAxes is asked first.
            const bool autoScale = bound != m_itemAxes.cend() ? bound->autoScale
                                                              : item->testItemAttribute(QwtPlotItem::AutoScale);
            if (!autoScale || !item->isVisible())
                continue;
            if ((id.isYAxis() ? itemYAxis(item) : itemXAxis(item)) != id)
                continue;
            const QRectF rect = item->boundingRect();
            // A negative size marks an item without extent, and it must not widen the range. Zero
            // is accepted, so a flat line still counts. In plot values top() is the lower end: y 5
            // with height 20 gives 5 to 25.
            if (rect.width() >= 0.0 && rect.height() >= 0.0)
                interval |= id.isYAxis() ? QwtInterval(rect.top(), rect.bottom())
                                         : QwtInterval(rect.left(), rect.right());
        }
        if (interval.isValid()) {
            double min = interval.minValue();
            double max = interval.maxValue();
            double step = axis.stepSize;
            // autoScale changes min, max and step in place to rounded values, and divideScale
            // needs those results. Local copies keep the stored stepSize as it was set.
            axis.engine->autoScale(axis.maxMajor, min, max, step);
            axis.scaleDiv = axis.engine->divideScale(min, max, axis.maxMajor, axis.maxMinor, step);
            axis.divValid = true;
        }
    }
    if (!axis.divValid) {
        axis.scaleDiv = axis.engine->divideScale(axis.minValue, axis.maxValue, axis.maxMajor, axis.maxMinor,
                                                 axis.stepSize);
        axis.divValid = true;
    }
    axis.widget->setScaleDiv(axis.scaleDiv);
    int startDist = 0;
    int endDist = 0;
    // The room needed by the end labels depends on the ticks, so it is asked for after the
    // division is set. canvasMap reads these distances back from the widget.
    axis.widget->getBorderDistHint(startDist, endDist);
    axis.widget->setBorderDist(startDist, endDist);
}

void CMultiAxisPlot::updateExtraAxes()
{
    for (int position = 0; position < axisCnt; ++position) {
        for (int index = 1; index <= m_extra[position].size(); ++index)
            updateExtraScale(*m_extra[position].at(index - 1), QwtAxisId(position, index));
    }
}

// The extra divisions have to be ready before the base class redraws the canvas, or items would be
// drawn with the previous scales.
void CMultiAxisPlot::replot()
{
    updateExtraAxes();
    QwtPlot::replot();
}

// The base call activates the layout, which fills in the rectangles read below. An axis that is
// hidden or has no rectangle gets its widget hidden.
void CMultiAxisPlot::updateLayout()
{
    QwtPlot::updateLayout();
    const auto *layout = dynamic_cast<const CMultiAxisPlotLayout *>(plotLayout());
    for (int position = 0; position < axisCnt; ++position) {
        for (int index = 1; index <= m_extra[position].size(); ++index) {
            const SExtraAxis *a = m_extra[position].at(index - 1);
            const QRectF rect = layout ? layout->scaleRect(QwtAxisId(position, index)) : QRectF();
            if (a->visible && rect.isValid()) {
                a->widget->setGeometry(rect.toRect());
                a->widget->show();
            } else {
                a->widget->hide();
            }
        }
    }
}

// Qwt calls this with maps for its four axes. While a renderer has lent its own set through
// m_renderMaps, that set is used, since canvasMap would give screen positions.
void CMultiAxisPlot::drawItems(QPainter *painter, const QRectF &canvasRect, const QwtScaleMap maps[axisCnt]) const
{
    if (m_renderMaps) {
        drawItemsWithMaps(painter, canvasRect, *m_renderMaps);
        return;
    }
    // The four maps handed in are kept, and those of the extra axes are computed from the current
    // widget geometry.
    QHash<QwtAxisId, QwtScaleMap> all;
    for (int position = 0; position < axisCnt; ++position)
        all.insert(QwtAxisId(position), maps[position]);
    for (const QwtAxisId &axis : extraAxes())
        all.insert(axis, canvasMap(axis));
    drawItemsWithMaps(painter, canvasRect, all);
}

void CMultiAxisPlot::drawItemsWithMaps(QPainter *painter, const QRectF &canvasRect,
                                       const QHash<QwtAxisId, QwtScaleMap> &maps) const
{
    // Goes through the items in the order of itemList(), which Qwt sorts by z, so higher items
    // paint over lower ones.
    for (QwtPlotItem *item : itemList()) {
        if (!item || !item->isVisible())
            continue;
        const QwtAxisId x = itemXAxis(item);
        const QwtAxisId y = itemYAxis(item);
        const auto xMap = maps.constFind(x);
        const auto yMap = maps.constFind(y);
        // An item whose axis has no map in the hash is skipped rather than drawn at a wrong place.
        if (xMap == maps.cend() || yMap == maps.cend())
            continue;
        // Qwt hands items the divisions of the four axes only.
        if (item->testItemInterest(QwtPlotItem::ScaleInterest) && !(isQwtAxis(x) && isQwtAxis(y)))
            item->updateScaleDiv(axisScaleDiv(x), axisScaleDiv(y));
        // Saving and restoring around each item keeps its pen, clip or render hints from reaching
        // the next one.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, item->testRenderHint(QwtPlotItem::RenderAntialiased));
        item->draw(painter, *xMap, *yMap, canvasRect);
        painter->restore();
    }
}

// Drops the extra rectangles together with those of the base class, so scaleRect returns an empty
// one until the next activate.
void CMultiAxisPlotLayout::invalidate()
{
    QwtPlotLayout::invalidate();
    m_extraRects.clear();
}

QRectF CMultiAxisPlotLayout::scaleRect(QwtAxisId axis) const
{
    if (axis.id == 0)
        return QwtPlotLayout::scaleRect(axis.pos);
    // A hidden or unknown axis has no entry and gives an empty QRectF, which is not valid;
    // updateLayout and the renderer test for that.
    return m_extraRects.value(axis);
}

// Returns the legend only when it is a CChartLegend, stands left or right of the canvas and has
// entries; in the other cases the width rules for legends do not apply.
const CChartLegend *CMultiAxisPlotLayout::sideLegend(const QwtPlot *plot) const
{
    const auto *legend = qobject_cast<const CChartLegend *>(plot->legend());
    const bool beside = legendPosition() == QwtPlot::LeftLegend || legendPosition() == QwtPlot::RightLegend;
    return legend && beside && !legend->isEmpty() ? legend : nullptr;
}

QSize CMultiAxisPlotLayout::minimumSizeHint(const QwtPlot *plot) const
{
    if (const CChartLegend *legend = sideLegend(plot)) {
        const CChartLegend::CNarrowHint narrow(legend);
        return QwtPlotLayout::minimumSizeHint(plot);
    }
    return QwtPlotLayout::minimumSizeHint(plot);
}

// Computes the whole layout: it limits a side legend, lets Qwt place its parts, then measures the
// visible extra axes and makes room for them.
void CMultiAxisPlotLayout::activate(const QwtPlot *plot, const QRectF &plotRect, Options options)
{
    // A legend beside the canvas takes half the plot at most, and no more
    // than the axes and the canvas leave above their least width and a
    // quarter more: Qwt's least width of the time axis lets its labels touch
    // once the ticks do not start at the scale's ends.
    if (const CChartLegend *legend = sideLegend(plot)) {
        int narrowest = 0;
        int least = 0;
        {
            // The inner block ends the narrow hint before the base class activates below, so it
            // covers these two measurements alone.
            const CChartLegend::CNarrowHint narrow(legend);
            narrowest = legend->sizeHint().width();
            least = QwtPlotLayout::minimumSizeHint(plot).width();
        }
        const double width = plotRect.width();
        if (width > 0 && narrowest > 0) {
            // least - narrowest is what the axes and canvas need without the legend. With width
            // 800, narrowest 100 and least 500, room is 800 - 1.25 * 400 = 300 and the ratio
            // 0.375. The lower bound is the narrowest legend's share, here 0.125, itself capped at
            // 0.5 so that the bounds cannot cross.
            const double room = width - 1.25 * (least - narrowest);
            setLegendRatio(qBound(qMin(0.5, narrowest / width), room / width, 0.5));
        }
    }
    QwtPlotLayout::activate(plot, plotRect, options);
    // Starts afresh, so an axis hidden or removed since the last pass keeps no old rectangle.
    m_extraRects.clear();
    const auto *multi = dynamic_cast<const CMultiAxisPlot *>(plot);
    if (!multi)
        return;
    const QRectF canvas = canvasRect();
    QMap<QwtAxisId, double> extents;
    for (const QwtAxisId &axis : multi->extraAxes()) {
        if (!multi->isAxisVisible(axis))
            continue;
        const QwtScaleWidget *widget = multi->axisWidget(axis);
        const double length = axis.isYAxis() ? canvas.height() : canvas.width();
        // The extent is the depth across the axis, a width for y axes and a height for x axes, and
        // depends on the labels and title.
        extents.insert(axis, widget->dimForLength(int(length), widget->font()));
    }
    if (!extents.isEmpty())
        placeExtraAxes(multi, options, extents);
}

// Works in two passes: first the total depth of each side is taken off the canvas and the Qwt
// axes, then the extra axes are stacked outward into the freed strips.
void CMultiAxisPlotLayout::placeExtraAxes(const CMultiAxisPlot *plot, Options options,
                                          const QMap<QwtAxisId, double> &extents)
{
    double side[QwtPlot::axisCnt] = {0, 0, 0, 0};
    for (auto it = extents.cbegin(); it != extents.cend(); ++it)
        side[it.key().pos] += it.value();

    // Make room: the canvas shrinks, the Qwt axes move outward with it.
    QRectF canvas = canvasRect().adjusted(side[QwtPlot::yLeft], side[QwtPlot::xTop], -side[QwtPlot::yRight],
                                          -side[QwtPlot::xBottom]);
    setCanvasRect(canvas);
    // How far each Qwt axis moves toward the middle, in Qwt's order left, right, bottom, top.
    // Right and bottom move in the negative direction.
    const double shift[QwtPlot::axisCnt] = {side[QwtPlot::yLeft], -side[QwtPlot::yRight], -side[QwtPlot::xBottom],
                                            side[QwtPlot::xTop]};
    for (int position = 0; position < QwtPlot::axisCnt; ++position) {
        QRectF r = QwtPlotLayout::scaleRect(position);
        if (!r.isValid())
            continue;
        // An axis moves across its length by its own side's total and is shortened along it by the
        // totals of the two neighbouring sides, so it still matches the smaller canvas.
        if (QwtAxisId(position).isYAxis())
            r = r.translated(shift[position], 0).adjusted(0, side[QwtPlot::xTop], 0, -side[QwtPlot::xBottom]);
        else
            r = r.translated(0, shift[position]).adjusted(side[QwtPlot::yLeft], 0, -side[QwtPlot::yRight], 0);
        setScaleRect(position, r);
    }

    // The span inside the canvas frame, where scales without a Qwt axis of
    // their side align.
    int frame = 0;
    if (!(options & IgnoreFrames)) {
        if (const auto *canvasFrame = qobject_cast<const QFrame *>(plot->canvas()))
            frame = canvasFrame->frameWidth();
    }
    // The outer edge reached so far on each side. It starts at the Qwt axis if that is shown,
    // otherwise at the canvas, and moves outward with each axis placed.
    double edge[QwtPlot::axisCnt];
    for (int position = 0; position < QwtPlot::axisCnt; ++position) {
        const QRectF own = QwtPlotLayout::scaleRect(position);
        const bool has = own.isValid() && plot->isAxisVisible(QwtAxisId(position));
        switch (position) {
        case QwtPlot::yLeft:
            edge[position] = has ? own.left() : canvas.left();
            break;
        case QwtPlot::yRight:
            edge[position] = has ? own.right() : canvas.right();
            break;
        case QwtPlot::xBottom:
            edge[position] = has ? own.bottom() : canvas.bottom();
            break;
        default:
            edge[position] = has ? own.top() : canvas.top();
            break;
        }
    }
    for (auto it = extents.cbegin(); it != extents.cend(); ++it) {
        const QwtAxisId axis = it.key();
        const double dim = it.value();
        const QwtScaleWidget *widget = plot->axisWidget(axis);
        int startDist = 0;
        int endDist = 0;
        widget->getBorderDistHint(startDist, endDist);
        const int margin = alignCanvasToScale(axis.pos) ? 0 : canvasMargin(axis.pos);
        QRectF rect;
        if (axis.isYAxis()) {
            // The rectangle reaches past the canvas by the label borders, so the scale line itself
            // ends level with it. With canvas top 20, frame 1, margin 4 and startDist 7, top is
            // 18, and the line starts at 18 + 7 = 25 = 20 + 1 + 4.
            const double top = canvas.top() + frame + margin - startDist;
            const double bottom = canvas.bottom() - frame - margin + endDist;
            const double left = axis.pos == QwtPlot::yLeft ? edge[axis.pos] - dim : edge[axis.pos];
            rect = QRectF(left, top, dim, bottom - top);
            // Two left axes of 40 and 30 beside a Qwt axis with its left edge at 70 take 30 to 70
            // and 0 to 30. That is just the 70 by which the Qwt axis was moved.
            edge[axis.pos] += axis.pos == QwtPlot::yLeft ? -dim : dim;
        } else {
            const double left = canvas.left() + frame + margin - startDist;
            const double right = canvas.right() - frame - margin + endDist;
            const double top = axis.pos == QwtPlot::xTop ? edge[axis.pos] - dim : edge[axis.pos];
            rect = QRectF(left, top, right - left, dim);
            edge[axis.pos] += axis.pos == QwtPlot::xTop ? -dim : dim;
        }
        m_extraRects.insert(axis, rect);
    }
}

} // namespace OXTGui
