#include "clikingslider.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolTip>

namespace OXTGui {

CClikingSlider::CClikingSlider(Qt::Orientation orientation, QWidget *parent)
    : QSlider(orientation, parent)
{
}

QString CClikingSlider::intervalText(int value)
{
    return QObject::tr("Update every %1 sec.", "ClickingSlider").arg(QString::number(value / 1000, 10));
}

QRect CClikingSlider::handleRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

int CClikingSlider::valueAtPosition(const QPoint &position) const
{
    const int span = maximum() - minimum();
    int offset = 0;
    if (orientation() == Qt::Vertical) {
        if (height() > 0)
            offset = qRound(double(span * (height() - position.y())) / height());
    } else if (width() > 0) {
        offset = qRound(position.x() * double(span) / width());
    }
    return invertedAppearance() ? maximum() - offset : minimum() + offset;
}

void CClikingSlider::mousePressEvent(QMouseEvent *event)
{
    const QRect handle = handleRect();
    blockSignals(true);
    if (event->button() == Qt::LeftButton && !handle.contains(event->pos()))
        setValue(valueAtPosition(event->pos()));
    else
        QSlider::mousePressEvent(event);
}

void CClikingSlider::mouseReleaseEvent(QMouseEvent *event)
{
    // The base ends a drag of the handle while the signals are still blocked,
    // so the one signal of the release is the valueChanged below.
    QSlider::mouseReleaseEvent(event);
    blockSignals(false);
    emit valueChanged(value());
}

bool CClikingSlider::event(QEvent *event)
{
    // Resting on an interval slider tells its value too, not only moving it.
    if (event->type() == QEvent::ToolTip && tickInterval() > 0 && toolTip().isEmpty()) {
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), intervalText(value()), this);
        return true;
    }
    return QSlider::event(event);
}

int CClikingSlider::snappedValue() const
{
    const int interval = tickInterval();
    if (interval <= 0)
        return value();
    return qRound((value() - minimum()) / double(interval)) * interval + minimum();
}

void CClikingSlider::sliderChange(SliderChange change)
{
    blockSignals(true);
    QSlider::sliderChange(change);
    const int snapped = snappedValue();
    if (snapped != value())
        setValue(snapped);
    // Only an interval slider (one with ticks) tells its value in seconds,
    // and only while it is on screen: a slider given its value before its
    // window shows has no place to point at yet.
    if (tickInterval() > 0 && isVisible())
        QToolTip::showText(mapToGlobal(handleRect().bottomLeft()), intervalText(value()), this);
}

} // namespace OXTGui
