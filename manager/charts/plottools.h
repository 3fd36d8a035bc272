#pragma once

#include "charts/axisid.h"

#include <qwt_plot_panner.h>
#include <qwt_plot_picker.h>
#include <qwt_plot_zoomer.h>

#include <QColor>
#include <QList>
#include <QSet>

class QwtScaleDraw;

namespace OXTGui {

class CChannelCurve;

// Right-button panning of the canvas. Pans every axis of a multi-axis plot
// but those disabled one by one; tells the chart, once per drag, not to open
// its context menu when the button comes up.
class CChannelPlotPanner : public QwtPlotPanner
{
    Q_OBJECT
public:
    explicit CChannelPlotPanner(QWidget *canvas);
    ~CChannelPlotPanner() override;

    void setAxisEnabled(QwtAxisId axis, bool on);
    bool isAxisEnabled(QwtAxisId axis) const;

signals:
    void signalNotShowContextMenu();

protected:
    void widgetMousePressEvent(QMouseEvent *event) override;
    void widgetMouseReleaseEvent(QMouseEvent *event) override;
    void widgetMouseMoveEvent(QMouseEvent *event) override;

protected slots:
    void moveCanvas(int dx, int dy) override;

private:
    bool m_pressed = false;
    bool m_contextMenuSuppressed = false;
    QSet<QwtAxisId> m_disabledAxes;
};

// Line tracker with the chart's tracker text (picker mode of the chart).
class CChannelPlotPicker : public QwtPlotPicker
{
    Q_OBJECT
public:
    CChannelPlotPicker(QwtAxisId xAxis, QwtAxisId yAxis, RubberBand rubberBand, DisplayMode trackerMode,
                       QWidget *canvas, const QColor &color);
    ~CChannelPlotPicker() override;

    QwtAxisId xAxisId() const;
    QwtAxisId yAxisId() const;

    Qt::Orientation orientation() const { return m_orientation; }
    void setOrientation(Qt::Orientation orientation);
    void setColor(const QColor &color);

protected:
    QRect trackerRect(const QFont &font) const override;
    QwtText trackerTextF(const QPointF &pos) const override;

private:
    Qt::Orientation m_orientation = Qt::Horizontal;
};

// A silent zoomer on one axis pair: left-button drag zooms in, Shift + left
// click returns to the zoom base, Ctrl + left click goes back one step.
class CChannelPlotZoomer : public QwtPlotZoomer
{
    Q_OBJECT
public:
    CChannelPlotZoomer(QwtAxisId xAxis, QwtAxisId yAxis, QWidget *canvas, bool doReplot = true);
    ~CChannelPlotZoomer() override;

    QwtAxisId xAxisId() const;
    QwtAxisId yAxisId() const;

    // Qwt's own versions read the scales of the four Qwt axes only.
    void setAxis(int xAxisKey, int yAxisKey) override;
    void setZoomBase(bool doReplot = true) override;
    void setZoomBase(const QRectF &base) override;

protected:
    void rescale() override;
    bool end(bool ok = true) override;
    QRectF axesScaleRect() const;

private:
    QRectF selectedZoomRect(const QRect &pixels) const;
};

// The chart's main zoomer: a line tracker with the tracker text while idle,
// a rectangle while a button is held.
class CChannelMainPlotZoomer : public CChannelPlotZoomer
{
    Q_OBJECT
public:
    CChannelMainPlotZoomer(QwtAxisId xAxis, QwtAxisId yAxis, QWidget *canvas, const QColor &color,
                           bool doReplot = true);
    ~CChannelMainPlotZoomer() override;

    Qt::Orientation orientation() const { return m_orientation; }
    void setOrientation(Qt::Orientation orientation);
    void setColor(const QColor &color);

protected:
    QRect trackerRect(const QFont &font) const override;
    void widgetMousePressEvent(QMouseEvent *event) override;
    void widgetMouseReleaseEvent(QMouseEvent *event) override;
    QwtText trackerTextF(const QPointF &pos) const override;

private:
    Qt::Orientation m_orientation = Qt::Horizontal;
};

// The tracker text of the picker and of the main zoomer: the time at pos and
// the value of every visible channel curve there, as rich text.
// The same text for time t over the given curves (the chart's picker marker).
QwtText channelValuesText(const QwtScaleDraw *timeDraw, const QList<const CChannelCurve *> &curves, double t,
                          const QColor &borderColor);
QwtText channelTrackerText(const QwtPlotPicker *tool, Qt::Orientation orientation, const QPointF &pos);

} // namespace OXTGui
