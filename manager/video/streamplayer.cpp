/*
 * Shows a stream's latest decoded frame, or a text, by polling. Each paint of CVideo takes the
 * decoder's lock, draws the frame or fetches the status text, puts that text into the label and
 * asks for the next paint. The decoder pointer, the show flag and the message are plain members
 * that the next paint reads. CStreamPlayer supplies the black background and keeps the video at
 * its own full size.
 */
#include "streamplayer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMutexLocker>
#include <QPainter>
#include <QPixmap>

#include "ffmpeg.h"

namespace OXTGui {

CVideo::CVideo(QWidget *parent)
    : QWidget(parent)
    , m_label(new QLabel(this))
{
    m_label->setStyleSheet(QStringLiteral("QLabel {color : white; font-size: 20px}"));
    m_label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_label);
}

void CVideo::setMessage(bool showVideo, const QString &message)
{
    m_showVideo = showVideo;
    m_message = message;
}

QRect CVideo::frameRect(const QSize &frame, const QSize &widget)
{
    // An empty size would make the divisions below meaningless, so the result is a null rectangle.
    if (frame.isEmpty() || widget.isEmpty())
        return QRect();
    const double aspect = double(frame.width()) / double(frame.height());
    const double width = widget.width();
    const double height = widget.height();
    // A 200x100 frame in a 400x400 widget has aspect 2, above 1, so it takes the full width and is
    // 200 high at y 100. A 100x200 frame takes the full height and is 200 wide at x 100.
    if (aspect > width / height) {
        const int offsetY = int((height - width / aspect) * 0.5);
        return QRect(0, offsetY, widget.width(), int(width / aspect));
    }
    const int offsetX = int((width - height * aspect) * 0.5);
    return QRect(offsetX, 0, int(height * aspect), widget.height());
}

QString CVideo::paintFrameOrStatus(QPainter &painter)
{
    // The wait is bounded to one second because this runs in the GUI thread. On a timeout nothing
    // is drawn and the empty text clears the label until the next paint.
    if (!m_decoder->mutex().tryLock(1000))
        return QString();
    QString text;
    if (m_decoder->hasImage() && !m_decoder->image().isNull()) {
        const QPixmap pixmap = QPixmap::fromImage(m_decoder->image());
        m_aspect = double(pixmap.width()) / double(pixmap.height());
        m_lastFrameRect = frameRect(pixmap.size(), size());
        painter.drawPixmap(m_lastFrameRect, pixmap);
    } else {
        text = m_decoder->statusText();
    }
    m_decoder->mutex().unlock();
    return text;
}

void CVideo::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QString text;
    if (!m_showVideo) {
        text = m_message;
    } else if (m_decoder) {
        QPainter painter(this);
        text = paintFrameOrStatus(painter);
    }
    if (m_label->text() != text)
        m_label->setText(text);
    // Asking for the next paint here is what keeps the picture moving; without it the last frame
    // would stand still.
    update();
}

CStreamPlayer::CStreamPlayer(QWidget *parent)
    : QWidget(parent)
    , m_video(new CVideo(this))
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    setAutoFillBackground(true);
}

void CStreamPlayer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_video->setGeometry(0, 0, width(), height());
}

void CStreamPlayer::mouseDoubleClickEvent(QMouseEvent *event)
{
    QWidget::mouseDoubleClickEvent(event);
    emit signalMouseDoubleClickEvent();
}

} // namespace OXTGui
