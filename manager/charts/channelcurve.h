/*
 * Declares a Qwt plot curve that ties one channel's record to one plot item. A replot reaches
 * drawCurve with a range of sample indexes, and the private helpers take over the same painter,
 * scale maps and canvas rectangle for a run, a bridge or a thinned stretch of steps.
 */
#pragma once

#include <qwt_plot_curve.h>

#include <QString>

namespace OXTGui {

struct SChannelCurveData;

// The curve of one chart channel: steps through the record's samples, broken
// at its gaps and dotted across its bridges. Owns its record.
class CChannelCurve : public QwtPlotCurve
{
public:
    explicit CChannelCurve(const QString &title);
    ~CChannelCurve() override;

    SChannelCurveData *curveData() const { return m_curveData; }
    void setCurveData(SChannelCurveData *data);

    Qt::Orientation curveOrientation() const { return m_orientation; }
    void setCurveOrientation(Qt::Orientation orientation);

    void updateSamples();
    void updatePen();

protected:
    void drawCurve(QPainter *painter, int style, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                   const QRectF &canvasRect, int from, int to) const override;

private:
    void drawRun(QPainter *painter, int style, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                 const QRectF &canvasRect, int from, int to) const;
    void drawBridge(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                    const QRectF &canvasRect, int from) const;
    void drawThinnedSteps(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                          const QRectF &canvasRect, int from, int to) const;

    // Null until setCurveData supplies a record, so users of curveData() test the pointer before
    // they read from it.
    SChannelCurveData *m_curveData = nullptr;
    Qt::Orientation m_orientation = Qt::Horizontal;
};

} // namespace OXTGui
