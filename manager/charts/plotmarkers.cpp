/*
 * Draws the labels of the chart's marker lines and keeps a boxed label and its dashed line in
 * step. A CCustomPlotMarker draws only the label and owns a second marker for the line; the two
 * point at each other, and whichever is destroyed first clears the other's pointer. The full text
 * is cut to a shown text, composed with the glyph and written into the QwtText; drawLabel then
 * shifts the box by its level. Call setKindAndText before setFontSizeAndLineWidth, because it
 * builds a new label with its own font.
 */
#include "charts/plotmarkers.h"

#include <qwt_text.h>

#include <QPainter>

namespace OXTGui {

namespace {

// An unknown kind gives an empty string, on which setKindAndText keeps the glyph it already has.
QString glyphOfKind(int kind)
{
    switch (kind) {
    case StraightDate:
        return QString(QChar(0xF133));
    case StraightWork:
        return QString(QChar(0xF0AD));
    case StraightGeo:
        return QStringLiteral(" ") + QChar(0xF041);
    case StraightWarning:
        return QString(QChar(0xF056));
    default:
        return QString();
    }
}

} // namespace

// The line of a straight; tells its straight when something else (the plot
// it is attached to) deletes it.
class CStraightLineMarker : public QwtPlotMarker
{
public:
    explicit CStraightLineMarker(CCustomPlotMarker *owner) : m_owner(owner) {}
    ~CStraightLineMarker() override
    {
        // Without this reset the owner's destructor would delete the line a second time.
        if (m_owner)
            m_owner->m_lineMarker = nullptr;
    }

    CCustomPlotMarker *m_owner;
};

CChannelPlotMarker::CChannelPlotMarker()
    : QwtPlotMarker(QString())
{
}

CChannelPlotMarker::~CChannelPlotMarker() = default;

void CChannelPlotMarker::drawLabel(QPainter *painter, const QRectF &canvasRect, const QPointF &pos) const
{
    const QwtText text = label();
    if (text.isEmpty())
        return;
    const QSizeF size = text.textSize(painter->font());
    const double w = size.width() + 4;
    const double h = size.height();
    double x = pos.x();
    double y = pos.y();
    if (lineStyle() == QwtPlotMarker::HLine) {
        x = canvasRect.width() / 2;
        y = pos.y() - spacing() - h;
        // The line is inside the canvas: its label stays there too.
        if (y < 0 && pos.y() > 0)
            y = 0;
    } else if (lineStyle() == QwtPlotMarker::VLine) {
        x = pos.x() + spacing();
        y = canvasRect.height() / 2;
        // The second test below amounts to pos.x() <= canvas width. In a canvas 100 wide, a line
        // at 95 with spacing 2 and w 20 overflows by 17, so the label moves from 97 to 80; for a
        // line beyond the right edge it stays outside.
        const double overflow = x + w - canvasRect.width();
        if (overflow > 0 && overflow <= spacing() + w)
            x -= overflow;
    }
    text.draw(painter, QRectF(x, y, w, h));
}

CCustomPlotMarker::CCustomPlotMarker(const QColor &lineColor)
    : m_lineMarker(new CStraightLineMarker(this))
{
    QPen pen(QBrush(lineColor, Qt::SolidPattern), 0);
    pen.setDashPattern({8, 7});
    m_lineMarker->setLinePen(pen);
    m_lineMarker->setZ(z() - 1);
}

CCustomPlotMarker::~CCustomPlotMarker()
{
    if (m_lineMarker) {
        // Cleared first, so that the line's destructor does not write back into this object.
        static_cast<CStraightLineMarker *>(m_lineMarker)->m_owner = nullptr;
        delete m_lineMarker;
    }
}

void CCustomPlotMarker::setKindAndText(int kind, const QString &text)
{
    const QString glyph = glyphOfKind(kind);
    if (!glyph.isEmpty())
        m_glyph = glyph;
    m_fullText = text;
    m_shownText = text;
    m_kind = kind;

    // The label only; the visible line is lineMarker's.
    QwtText labelText{QString()};
    QFont font(QStringLiteral("FontAwesome"));
    font.setPointSize(8);
    labelText.setFont(font);
    labelText.setBorderPen(QPen(straightPen().color(), 1, Qt::SolidLine));
    labelText.setBorderRadius(3);
    labelText.setBackgroundBrush(QBrush(Qt::white, Qt::SolidPattern));
    labelText.setColor(Qt::black);
    setLabel(labelText);
    setLabelOrientation(Qt::Horizontal);
    // drawLabel needs this marker's line style to place the box; NoPen keeps that style from
    // drawing a second line.
    setLinePen(QPen(QBrush(Qt::black), 0, Qt::NoPen));
    updateLabel();
}

QString CCustomPlotMarker::composeLabelText() const
{
    const QString blank = QStringLiteral(" ");
    if (m_glyphOnRight)
        return blank + m_shownText + blank + m_glyph + blank;
    if (m_shownText == m_fullText)
        return blank + m_glyph + blank + m_shownText + blank;
    return blank + m_glyph + blank + m_shownText;
}

void CCustomPlotMarker::updateLabel()
{
    // Names come from the directories: shown as they are, never as markup.
    QwtText text = label();
    text.setText(composeLabelText(), QwtText::PlainText);
    setLabel(text);
}

int CCustomPlotMarker::labelWidth()
{
    // The width must belong to the current m_shownText; the loops in shortenLabel depend on that.
    updateLabel();
    const QwtText text = label();
    return int(text.textSize(text.font()).width());
}

void CCustomPlotMarker::shortenLabel(int maximumWidth)
{
    m_shownText = m_fullText;
    QString rest = m_fullText;
    if (maximumWidth < 0)
        return;
    const QString dots = QStringLiteral("..");
    switch (m_kind) {
    case StraightDate:
        // Drops the last five characters and adds a blank, so "ABCDEFGH" becomes "ABC "; if that
        // is still too wide, only the dots remain.
        if (labelWidth() > maximumWidth) {
            m_shownText.chop(5);
            m_shownText += QLatin1Char(' ');
            if (labelWidth() > maximumWidth)
                m_shownText = dots;
        }
        break;
    case StraightWork:
    case StraightWarning:
        // Keeps the beginning: "Pump 12" turns into "Pump 1..", then "Pump ..". When rest runs out
        // the loop stops at "..", even if that is wider than the maximum; an empty text stays
        // empty.
        while (!rest.isEmpty() && labelWidth() > maximumWidth) {
            rest.chop(1);
            m_shownText = rest + dots;
        }
        break;
    case StraightGeo:
        // Keeps the end instead: "Pump 12" turns into "..ump 12".
        while (!rest.isEmpty() && labelWidth() > maximumWidth) {
            rest.remove(0, 1);
            m_shownText = dots + rest;
        }
        break;
    default:
        break;
    }
    // The last change to m_shownText may come after the last measurement, so the label is rebuilt
    // once more.
    updateLabel();
}

void CCustomPlotMarker::raiseLevel()
{
    m_level = std::max(0, m_level + 1);
    updateLabel();
}

void CCustomPlotMarker::setLevel(int level)
{
    if (level == m_level)
        return;
    m_level = std::max(0, level);
    updateLabel();
}

void CCustomPlotMarker::setTextOrientation(Qt::Orientation orientation)
{
    if (orientation == m_textOrientation)
        return;
    m_textOrientation = orientation;
    setLabelOrientation(orientation);
    updateLabel();
}

void CCustomPlotMarker::setGlyphOnRight(bool onRight)
{
    m_glyphOnRight = onRight;
    updateLabel();
}

void CCustomPlotMarker::setStraightPen(const QPen &pen)
{
    if (m_lineMarker)
        m_lineMarker->setLinePen(pen);
    QwtText text = label();
    text.setBorderPen(QPen(pen.color(), 1, Qt::SolidLine));
    setLabel(text);
}

QPen CCustomPlotMarker::straightPen() const
{
    return m_lineMarker ? m_lineMarker->linePen() : QPen();
}

void CCustomPlotMarker::setFontSizeAndLineWidth(double pointSize, double width)
{
    QwtText text = label();
    QFont font = text.font();
    font.setPointSizeF(pointSize);
    text.setFont(font);
    setLabel(text);
    if (m_lineMarker) {
        QPen pen = m_lineMarker->linePen();
        // Fractions are dropped: 1.9 becomes 1, and 0.5 becomes 0, which Qt draws as a one-pixel
        // cosmetic line.
        pen.setWidth(int(width));
        m_lineMarker->setLinePen(pen);
    }
}

void CCustomPlotMarker::setVisible(bool on)
{
    QwtPlotMarker::setVisible(on);
    if (m_lineMarker)
        m_lineMarker->setVisible(on);
}

QRectF CCustomPlotMarker::boundingRect() const
{
    return QwtPlotMarker::boundingRect();
}

// Moves an edge of the rectangle before the base class aligns the label to it. The level counts
// text rows for horizontal text on a vertical line, and plain pixels in the other two cases.
void CCustomPlotMarker::drawLabel(QPainter *painter, const QRectF &canvasRect, const QPointF &pos) const
{
    QRectF rect = canvasRect;
    if (lineStyle() == QwtPlotMarker::VLine) {
        if (m_textOrientation == Qt::Horizontal) {
            // With a text height of 14 the step is 16, so level 2 starts 32 pixels lower. QFont()
            // is only the fallback for a label without its own font.
            const int step = int(label().heightForWidth(0, QFont()) + 2);
            rect.setTop(rect.top() + m_level * step);
        } else {
            rect.setTop(rect.top() + m_level);
        }
    } else {
        rect.setRight(rect.right() - m_level);
    }
    QwtPlotMarker::drawLabel(painter, rect, pos);
}

} // namespace OXTGui
