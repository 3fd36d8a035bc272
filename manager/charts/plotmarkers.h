#pragma once

#include <qwt_plot_marker.h>

#include <QColor>
#include <QPen>
#include <QString>

namespace OXTGui {

// Kinds of straights, the chart's marker lines.
enum EStraightKind {
    StraightDate = 1,
    StraightWork = 2,
    StraightGeo = 3,
    StraightWarning = 4
};

// A marker whose label stays inside the canvas.
class CChannelPlotMarker : public QwtPlotMarker
{
public:
    CChannelPlotMarker();
    ~CChannelPlotMarker() override;

protected:
    void drawLabel(QPainter *painter, const QRectF &canvasRect, const QPointF &pos) const override;
};

// One straight: a dashed line (lineMarker, one z step below) and a boxed
// label of a FontAwesome glyph and a text, stacked by level. The chart
// attaches both; a plot that deletes its items deletes the line first (it
// comes first in z order), and the straight then knows it is gone.
class CCustomPlotMarker : public QwtPlotMarker
{
public:
    explicit CCustomPlotMarker(const QColor &lineColor);
    ~CCustomPlotMarker() override;

    void setKindAndText(int kind, const QString &text);
    void shortenLabel(int maximumWidth);
    int labelWidth();
    QString composeLabelText() const;
    void updateLabel();

    void raiseLevel();
    void setLevel(int level);
    int level() const { return m_level; }

    void setTextOrientation(Qt::Orientation orientation);
    Qt::Orientation textOrientation() const { return m_textOrientation; }
    void setGlyphOnRight(bool onRight);
    bool glyphOnRight() const { return m_glyphOnRight; }

    void setStraightPen(const QPen &pen);
    QPen straightPen() const;
    void setFontSizeAndLineWidth(double pointSize, double width);

    int kind() const { return m_kind; }
    QString fullText() const { return m_fullText; }
    QString shownText() const { return m_shownText; }
    QString glyph() const { return m_glyph; }
    qint16 channelIndex() const { return m_channelIndex; }
    void setChannelIndex(qint16 index) { m_channelIndex = index; }
    QwtPlotMarker *lineMarker() const { return m_lineMarker; }

    void setVisible(bool on) override;
    QRectF boundingRect() const override;

protected:
    void drawLabel(QPainter *painter, const QRectF &canvasRect, const QPointF &pos) const override;

private:
    friend class CStraightLineMarker;

    int m_level = 0;
    Qt::Orientation m_textOrientation = Qt::Horizontal;
    QString m_fullText;
    QString m_shownText;
    QString m_glyph;
    bool m_glyphOnRight = false;
    int m_kind = 0;
    qint16 m_channelIndex = 0;
    QwtPlotMarker *m_lineMarker;
};

} // namespace OXTGui
