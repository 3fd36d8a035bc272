#pragma once

#include <QSlider>

namespace OXTGui {

// A refresh-interval slider: a click jumps to the clicked position, the value
// snaps to the ticks and is shown in seconds in a tool tip (as it moves and
// while the mouse rests on it), and valueChanged
// is emitted only once the mouse button is released.
class CClikingSlider : public QSlider
{
    Q_OBJECT

public:
    explicit CClikingSlider(Qt::Orientation orientation, QWidget *parent = nullptr);

    // The value a left click at that position gives, before snapping.
    int valueAtPosition(const QPoint &position) const;
    // The tool tip shown for that value.
    static QString intervalText(int value);

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void sliderChange(SliderChange change) override;

private:
    QRect handleRect() const;
    int snappedValue() const;
};

} // namespace OXTGui
