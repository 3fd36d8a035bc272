#pragma once

#include <QList>
#include <QWidget>

namespace OXTGui {

// One stretch of the shown interval that has recorded video, in seconds
// from the interval's start.
struct SPlaybackInterval
{
    qint64 start = 0;
    qint64 end = 0;
};

// The painted bar of the media time line: dark grey, with the stretches that
// have video in red. Keeps its intervals sorted by start and pairwise
// disjoint (no two overlap or touch). None of the setters repaints.
class CPlaybackLineWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CPlaybackLineWidget(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CPlaybackLineWidget() override;

    // Ignored when 0 or equal to the current duration.
    void setDuration(quint32 duration);
    quint32 duration() const { return m_duration; }

    // Merges [start, start + length] into the intervals.
    void addInterval(qint64 start, quint32 length);
    // Cuts [start, start + length] out of the intervals.
    void removeInterval(qint64 start, quint32 length);
    void clearIntervals();
    const QList<SPlaybackInterval *> &intervals() const { return m_intervals; }

    // The pixel column of a time on a bar of that width.
    static int columnOf(qint64 seconds, quint32 duration, int width);

signals:
    void signalDurationChanged(uint duration);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    quint32 m_duration = 600;
    QList<SPlaybackInterval *> m_intervals;
};

// The round position marker: a white disc with a red centre.
class CPlaybackPositionWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CPlaybackPositionWidget(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The media time line: the bar with the marker over it. A click on the bar
// jumps there; the marker can be dragged. Times are whole seconds.
class CPlaybackWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CPlaybackWidget(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CPlaybackWidget() override;

    quint32 position() const { return m_position; }
    quint32 duration() const { return m_line->duration(); }
    void setDuration(quint32 duration);
    void setPosition(quint32 position);

    void addInterval(qint64 start, quint32 length) { m_line->addInterval(start, length); }
    void removeInterval(qint64 start, quint32 length) { m_line->removeInterval(start, length); }
    void clearIntervals() { m_line->clearIntervals(); }

    CPlaybackLineWidget *lineWidget() const { return m_line; }
    CPlaybackPositionWidget *markerWidget() const { return m_marker; }
    bool isDragging() const { return m_dragging; }

signals:
    void signalPositionMoved(uint position);
    void signalPositionChanged(uint position);
    void signalDurationChanged(uint duration);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int markerXForPosition() const;
    quint32 positionForX(int x) const;
    int markerXForMouse(int x) const;
    void placeMarker();

    CPlaybackLineWidget *m_line = nullptr;
    CPlaybackPositionWidget *m_marker = nullptr;
    int m_markerX = 0;
    int m_markerY = 0;
    bool m_dragging = false;
    quint32 m_position = 0;
};

} // namespace OXTGui
