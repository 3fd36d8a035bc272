/*
 * Draws a timeline bar with its recorded stretches and a round marker, and lets the user move the
 * marker with the mouse. The bar holds the duration and a sorted list of intervals, which adding
 * merges and removing cuts; the control on top holds the position and turns it into pixels and
 * back. While dragging, the control emits signalPositionMoved, and signalPositionChanged once the
 * position is settled by a release, a click beside the marker or a call.
 */
#include "playbackwidget.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace OXTGui {

namespace {

constexpr int kHeight = 16;
constexpr int kMinimumWidth = 50;
// Space kept free above and below the bar: with a height of 16 the bar gets 10 pixels, while the
// marker uses the full 16.
constexpr int kTopStrip = 3;

// Both ends are inclusive, so 10..20 and 20..30 count as touching.
bool overlapsOrTouches(const SPlaybackInterval *interval, qint64 start, qint64 end)
{
    return interval->end >= start && interval->start <= end;
}

SPlaybackInterval *newInterval(qint64 start, qint64 end)
{
    auto *interval = new SPlaybackInterval;
    interval->start = start;
    interval->end = end;
    return interval;
}

} // namespace

// ------------------------------------------------------------ the bar

CPlaybackLineWidget::CPlaybackLineWidget(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
}

CPlaybackLineWidget::~CPlaybackLineWidget()
{
    clearIntervals();
}

void CPlaybackLineWidget::setDuration(quint32 duration)
{
    if (duration == 0 || duration == m_duration)
        return;
    m_duration = duration;
    emit signalDurationChanged(duration);
}

// Keeps the list sorted by start. With 0..10 and 20..30 stored, adding 10 seconds from 10 touches
// both and leaves the single interval 0..30.
void CPlaybackLineWidget::addInterval(qint64 start, quint32 length)
{
    const qint64 end = start + qint64(length);
    int i = 0;
    while (i < m_intervals.size() && m_intervals.at(i)->end < start)
        ++i;
    if (i == m_intervals.size()) {
        m_intervals.append(newInterval(start, end));
        return;
    }
    if (m_intervals.at(i)->start > end) {
        m_intervals.insert(i, newInterval(start, end));
        return;
    }
    // Every interval from i on that overlaps or touches joins the new one.
    qint64 mergedStart = start;
    qint64 mergedEnd = end;
    // Comparing with the new interval's own ends is enough, since the stored ones don't overlap
    // each other. takeAt moves the next interval to i, so the index stays put.
    while (i < m_intervals.size() && overlapsOrTouches(m_intervals.at(i), start, end)) {
        SPlaybackInterval *joined = m_intervals.takeAt(i);
        mergedStart = std::min(mergedStart, joined->start);
        mergedEnd = std::max(mergedEnd, joined->end);
        delete joined;
    }
    m_intervals.insert(i, newInterval(mergedStart, mergedEnd));
}

// Replaces the run of intervals met by the cut with what sticks out on either side. With 0..10 and
// 20..30 stored, cutting 20 seconds from 5 leaves 0..5 and 25..30.
void CPlaybackLineWidget::removeInterval(qint64 start, quint32 length)
{
    const qint64 end = start + qint64(length);
    int first = 0;
    while (first < m_intervals.size() && m_intervals.at(first)->end < start)
        ++first;
    if (first == m_intervals.size() || !overlapsOrTouches(m_intervals.at(first), start, end))
        return;
    // The run ends at the first interval reaching past the cut, before the
    // first one starting after it, or at the end of the list.
    int last = first;
    while (m_intervals.at(last)->end < end && last + 1 < m_intervals.size() && m_intervals.at(last + 1)->start <= end)
        ++last;
    // Both outer ends are read before the loop below deletes the intervals that hold them.
    const qint64 firstStart = m_intervals.at(first)->start;
    const qint64 lastEnd = m_intervals.at(last)->end;
    for (int i = last; i >= first; --i)
        delete m_intervals.takeAt(i);
    // The right remainder goes in first; the left one, inserted at the same index, then pushes it
    // back and the order holds.
    if (lastEnd > end)
        m_intervals.insert(first, newInterval(end, lastEnd));
    if (firstStart < start)
        m_intervals.insert(first, newInterval(firstStart, start));
}

void CPlaybackLineWidget::clearIntervals()
{
    qDeleteAll(m_intervals);
    m_intervals.clear();
}

// Maps a time to a pixel column, clamped to the bar: 43200 of 86400 seconds at width 200 gives
// 100. The two early returns also keep a zero duration away from the division.
int CPlaybackLineWidget::columnOf(qint64 seconds, quint32 duration, int width)
{
    if (seconds <= 0)
        return 0;
    if (seconds >= qint64(duration))
        return width;
    return int(double(seconds) / double(duration) * width);
}

void CPlaybackLineWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(QColor(Qt::darkGray));
    painter.setBrush(QBrush(Qt::darkGray, Qt::SolidPattern));
    painter.drawRect(0, 0, width(), height());
    const QColor recorded(QStringLiteral("#ff4040"));
    painter.setPen(recorded);
    painter.setBrush(QBrush(recorded, Qt::SolidPattern));
    for (const SPlaybackInterval *interval : qAsConst(m_intervals)) {
        const int x1 = columnOf(interval->start, m_duration, width());
        const int x2 = columnOf(interval->end, m_duration, width());
        painter.drawRect(x1, 0, x2 - x1, height());
    }
}

// ------------------------------------------------------------ the marker

CPlaybackPositionWidget::CPlaybackPositionWidget(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::transparent);
    setPalette(palette);
}

void CPlaybackPositionWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(Qt::white));
    painter.setBrush(QBrush(Qt::white, Qt::SolidPattern));
    painter.drawEllipse(0, 0, width(), height());
    painter.setPen(QColor(Qt::red));
    painter.setBrush(QBrush(Qt::red, Qt::SolidPattern));
    painter.drawEllipse(QRectF(width() / 3.0, height() / 3.0, width() / 3.0, height() / 3.0));
}

// ------------------------------------------------------------ the control

CPlaybackWidget::CPlaybackWidget(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
    , m_line(new CPlaybackLineWidget(this))
    , m_marker(new CPlaybackPositionWidget(this))
{
    setFixedHeight(kHeight);
    setMinimumWidth(kMinimumWidth);
    m_line->setGeometry(0, kTopStrip, width(), height() - 2 * kTopStrip);
    m_marker->setGeometry(m_markerX, m_markerY, height(), height());
    m_marker->raise();
    connect(m_line, &CPlaybackLineWidget::signalDurationChanged, this, &CPlaybackWidget::signalDurationChanged);
}

CPlaybackWidget::~CPlaybackWidget()
{
    delete m_marker;
    delete m_line;
}

void CPlaybackWidget::setDuration(quint32 duration)
{
    if (duration == 0 || duration == m_line->duration())
        return;
    // The bar must know the new duration first, because setPosition clamps to it: position 500
    // with a new duration of 300 becomes 300 and is reported.
    m_line->setDuration(duration);
    if (m_position > duration)
        setPosition(duration);
}

void CPlaybackWidget::setPosition(quint32 position)
{
    // Setting the current position again emits nothing, so a receiver may hand the reported
    // position back without starting a loop.
    if (position == m_position)
        return;
    m_position = std::min(position, duration());
    m_markerX = markerXForPosition();
    placeMarker();
    emit signalPositionChanged(m_position);
}

// The marker's left edge travels only the width less the marker's own size, so the marker never
// leaves the control: at width 200 and height 16, a quarter of the duration gives 46.
int CPlaybackWidget::markerXForPosition() const
{
    const int span = width() - height();
    if (m_position < duration())
        return int(double(span) * m_position / duration());
    return span;
}

quint32 CPlaybackWidget::positionForX(int x) const
{
    if (x >= width())
        return duration();
    if (x < 1)
        return 0;
    return quint32(double(duration()) * x / width());
}

// Shifts the marker left in proportion to x, which agrees with markerXForPosition: a click at 50
// of 200 gives 50 - 4 = 46, and positionForX makes it a quarter of the duration.
int CPlaybackWidget::markerXForMouse(int x) const
{
    return int(x - (double(x) / width()) * height());
}

void CPlaybackWidget::placeMarker()
{
    m_marker->setGeometry(m_markerX, m_markerY, height(), height());
}

void CPlaybackWidget::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // The press is ours: the drag that may follow must come here too.
    event->accept();
    const int radius = height() / 2;
    const QPoint centre(m_markerX + radius, m_markerY + radius);
    const QPoint offset = event->pos() - centre;
    // A press inside the marker's circle only starts a drag and leaves the position alone, so
    // grabbing it off centre causes no jump. A press elsewhere jumps there at once and starts no
    // drag.
    if (std::hypot(double(offset.x()), double(offset.y())) <= radius) {
        m_dragging = true;
        return;
    }
    m_markerX = markerXForMouse(event->pos().x());
    m_position = positionForX(event->pos().x());
    placeMarker();
    emit signalPositionChanged(m_position);
}

void CPlaybackWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    // During a drag the mouse may be outside the control, so x is held within its width.
    const int x = std::clamp(event->pos().x(), 0, width());
    m_markerX = markerXForMouse(x);
    m_position = positionForX(x);
    placeMarker();
    update();
    emit signalPositionMoved(m_position);
}

void CPlaybackWidget::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    if (!m_dragging)
        return;
    m_dragging = false;
    // Reported even if the marker was pressed and released without moving.
    emit signalPositionChanged(m_position);
}

void CPlaybackWidget::resizeEvent(QResizeEvent *)
{
    // The old pixel offset belonged to the old width, so it is worked out again from the position,
    // which itself doesn't change and isn't reported.
    m_markerX = markerXForPosition();
    m_line->setGeometry(0, kTopStrip, width(), height() - 2 * kTopStrip);
    placeMarker();
}

void CPlaybackWidget::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setPen(QColor(Qt::black));
    painter.setBrush(QBrush(Qt::black, Qt::SolidPattern));
    painter.drawRect(0, 0, width(), kTopStrip);
    painter.end();
    QWidget::paintEvent(event);
}

} // namespace OXTGui
