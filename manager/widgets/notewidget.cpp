/*
 * Slides a parentless tooltip window out of a thin strip when the mouse enters the strip. The
 * strip computes start and end rectangles for its edge, animates the area's geometry between them,
 * and hides the area once the mouse leaves that area. The strip deletes the area in its
 * destructor, and the area deletes any content it replaces.
 */
#include "notewidget.h"

#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace OXTGui {

CNoteWidgetArea::CNoteWidgetArea(QWidget *parent, Qt::WindowFlags flags)
    : QFrame(parent, flags)
{
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Plain);
    m_layout = new QVBoxLayout(this);
}

void CNoteWidgetArea::setWidget(QWidget *content)
{
    delete m_content;
    m_content = content;
    if (!content)
        return;
    // Ignoring the content's size hints lets the area shrink to almost nothing at the start of the
    // slide.
    content->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    content->setParent(this);
    m_layout->addWidget(content);
}

void CNoteWidgetArea::leaveEvent(QEvent *event)
{
    emit signalLeave();
    QFrame::leaveEvent(event);
}

CNoteWidget::CNoteWidget(int edge, QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
    , m_edge(edge)
{
    m_area = new CNoteWidgetArea(nullptr, Qt::ToolTip);
    connect(m_area, &CNoteWidgetArea::signalLeave, this, &CNoteWidget::hideArea);
}

CNoteWidget::~CNoteWidget()
{
    delete m_area;
}

void CNoteWidget::setWidget(QWidget *content, int extent)
{
    m_area->setWidget(content);
    m_extent = extent;
}

void CNoteWidget::hideArea()
{
    m_area->hide();
}

QSize CNoteWidget::laidOutAreaSize(const QRect &collapsed)
{
    m_area->setGeometry(collapsed);
    // Showing makes the layout apply its minimum size, so a request for zero width or height can
    // come back larger.
    m_area->show();
    m_area->hide();
    return m_area->size();
}

bool CNoteWidget::openingRects(QRect &start, QRect &end)
{
    const QPoint g = mapToGlobal(QPoint(0, 0));
    const int w = width();
    const int h = height();
    const int e = m_extent;
    switch (m_edge) {
    case EdgeLeft:
        start = QRect(g.x(), g.y(), 0, h);
        end = QRect(g.x(), g.y(), e, h);
        return true;
    case EdgeTop:
        start = QRect(g.x(), g.y(), w, 0);
        end = QRect(g.x(), g.y(), w, e);
        return true;
    case EdgeRight: {
        const int areaWidth = laidOutAreaSize(QRect(g.x() + w, g.y(), 0, h)).width();
        // The right side stays fixed while the area grows leftwards. With the strip at x 1000 and
        // 10 wide, a laid-out width of 20 and an extent of 300, the start spans x 990 to 1010 and
        // the end 710 to 1010.
        start = QRect(g.x() + w - areaWidth, g.y(), areaWidth, h);
        end = QRect(g.x() + w - e, g.y(), e, h);
        return true;
    }
    case EdgeBottom: {
        const int areaHeight = laidOutAreaSize(QRect(g.x(), g.y() + h, w, 0)).height();
        start = QRect(g.x(), g.y() + h - areaHeight, w, areaHeight);
        end = QRect(g.x(), g.y() + h - e, w, e);
        return true;
    }
    default:
        return false;
    }
}

void CNoteWidget::enterEvent(QEvent *)
{
    QRect start;
    QRect end;
    if (!openingRects(start, end))
        return;
    m_area->setGeometry(start);
    m_area->show();
    auto *animation = new QPropertyAnimation(m_area, "geometry");
    animation->setParent(nullptr);
    animation->setDuration(animationDuration);
    animation->setStartValue(start);
    animation->setEndValue(end);
    // The animation has no parent and deletes itself when it stops.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void CNoteWidget::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(Qt::black);
    const int w = width();
    const int h = height();
    painter.drawRect(0, 0, w - 1, h - 1);
    if (m_edge == EdgeLeft || m_edge == EdgeRight) {
        // A strip 10 wide gets lines at x 3 and 6; 9 is already the frame's own edge.
        for (int x = 3; x < w - 1; x += 3)
            painter.drawLine(x, 0, x, h);
    } else if (m_edge == EdgeTop || m_edge == EdgeBottom) {
        for (int y = 3; y < h - 1; y += 3)
            painter.drawLine(0, y, w, y);
    }
}

} // namespace OXTGui
