#pragma once

#include "charts/axisid.h"

#include <qwt_plot.h>
#include <qwt_plot_layout.h>
#include <qwt_scale_div.h>
#include <qwt_scale_map.h>

#include <QHash>
#include <QMap>
#include <QVector>

class QwtScaleDraw;
class QwtScaleEngine;
class QwtScaleWidget;

namespace OXTGui {

class CChartLegend;

// A QwtPlot with any number of axes on each side. Index 0 of a side is the
// plot's own axis; the others are scale widgets of our own, laid out outward
// from it by CMultiAxisPlotLayout. Items are bound to an axis pair with
// setItemAxes (QwtPlotItem::setAxes knows only the four Qwt axes), and
// drawItems maps each through its own pair.
//
// Qwt's tools address axes by int: axisKey gives an int for any axis (the
// Qwt id for index 0), which canvasMap(int) understands. Qwt code that
// indexes its own axis data with such an int must never see one above 3.
class CMultiAxisPlot : public QwtPlot
{
    Q_OBJECT
public:
    explicit CMultiAxisPlot(QWidget *parent = nullptr);
    ~CMultiAxisPlot() override;

    static int axisKey(QwtAxisId axis) { return axis.pos + axisCnt * axis.id; }
    static QwtAxisId axisFromKey(int key) { return QwtAxisId(key % axisCnt, key / axisCnt); }

    void setAxesCount(int position, int count);
    int axesCount(int position) const;
    bool isAxisValid(QwtAxisId axis) const;

    void setAxisVisible(QwtAxisId axis, bool on = true);
    bool isAxisVisible(QwtAxisId axis) const;

    QwtScaleWidget *axisWidget(QwtAxisId axis);
    const QwtScaleWidget *axisWidget(QwtAxisId axis) const;
    void setAxisScaleEngine(QwtAxisId axis, QwtScaleEngine *engine);
    QwtScaleEngine *axisScaleEngine(QwtAxisId axis);
    const QwtScaleEngine *axisScaleEngine(QwtAxisId axis) const;
    void setAxisScaleDraw(QwtAxisId axis, QwtScaleDraw *draw);
    QwtScaleDraw *axisScaleDraw(QwtAxisId axis);
    const QwtScaleDraw *axisScaleDraw(QwtAxisId axis) const;

    void setAxisScale(QwtAxisId axis, double min, double max, double stepSize = 0);
    void setAxisScaleDiv(QwtAxisId axis, const QwtScaleDiv &scaleDiv);
    const QwtScaleDiv &axisScaleDiv(QwtAxisId axis) const;
    void setAxisAutoScale(QwtAxisId axis, bool on = true);
    bool axisAutoScale(QwtAxisId axis) const;
    void setAxisMaxMajor(QwtAxisId axis, int maxMajor);
    void setAxisMaxMinor(QwtAxisId axis, int maxMinor);
    void setAxisTitle(QwtAxisId axis, const QwtText &title);
    QwtText axisTitle(QwtAxisId axis) const;
    void setAxisFont(QwtAxisId axis, const QFont &font);

    QwtScaleMap canvasMap(QwtAxisId axis) const;
    QwtScaleMap canvasMap(int axisKey) const override;
    // The rectangle of the scale divisions of an axis pair, in plot values.
    QRectF scaleRect(QwtAxisId xAxis, QwtAxisId yAxis) const;

    void setItemAxes(QwtPlotItem *item, QwtAxisId xAxis, QwtAxisId yAxis);
    QwtAxisId itemXAxis(const QwtPlotItem *item) const;
    QwtAxisId itemYAxis(const QwtPlotItem *item) const;

    // Every axis but the four Qwt ones, side by side, index order.
    QList<QwtAxisId> extraAxes() const;

    void updateLayout() override;
    void drawItems(QPainter *painter, const QRectF &canvasRect, const QwtScaleMap maps[axisCnt]) const override;
    // Draws every visible item with the maps given for each axis; the
    // renderer passes maps computed for its print rectangle.
    void drawItemsWithMaps(QPainter *painter, const QRectF &canvasRect,
                           const QHash<QwtAxisId, QwtScaleMap> &maps) const;

public slots:
    void replot() override;

private:
    struct SExtraAxis;
    SExtraAxis *extra(QwtAxisId axis) const;
    SExtraAxis *createExtraAxis(int position);
    void updateExtraAxes();
    void updateExtraScale(SExtraAxis &axis, QwtAxisId id);
    void slotItemAttached(QwtPlotItem *item, bool on);

    friend class CMultiAxisPlotRenderer;

    QVector<SExtraAxis *> m_extra[axisCnt];
    const QHash<QwtAxisId, QwtScaleMap> *m_renderMaps = nullptr;
    struct SItemAxes
    {
        QwtAxisId x;
        QwtAxisId y;
        // Qwt would scale the side's own axis to the item: the flag moves here.
        bool autoScale;
    };
    QHash<const QwtPlotItem *, SItemAxes> m_itemAxes;
};

// Lays the extra axes of a CMultiAxisPlot out beside the canvas, outward
// from the side's Qwt axis; the canvas and the Qwt axes shrink to make room.
class CMultiAxisPlotLayout : public QwtPlotLayout
{
public:
    void activate(const QwtPlot *plot, const QRectF &plotRect, Options options = Options()) override;
    void invalidate() override;
    // A legend beside the canvas counts at its narrowest: it gives way to
    // the canvas, eliding its entries.
    QSize minimumSizeHint(const QwtPlot *plot) const override;

    using QwtPlotLayout::scaleRect;
    // The rectangle of any axis; for the Qwt axes that of the base layout.
    QRectF scaleRect(QwtAxisId axis) const;

private:
    const CChartLegend *sideLegend(const QwtPlot *plot) const;
    void placeExtraAxes(const CMultiAxisPlot *plot, Options options, const QMap<QwtAxisId, double> &extents);

    QMap<QwtAxisId, QRectF> m_extraRects;
};

} // namespace OXTGui
