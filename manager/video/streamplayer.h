#pragma once

#include <QString>
#include <QWidget>

class CFFmpeg;
class QLabel;

namespace OXTGui {

// Paints the latest frame of a stream's decoder, in proportion and centred,
// or a text: the decoder's status while it connects, or the cell's message
// when nothing can be shown. Repaints continuously; the decoder never calls it.
class CVideo : public QWidget
{
    Q_OBJECT

public:
    explicit CVideo(QWidget *parent = nullptr);

    // Not owned; null when the cell has no stream.
    void setDecoder(CFFmpeg *decoder) { m_decoder = decoder; }
    CFFmpeg *decoder() const { return m_decoder; }
    // With showVideo false the message is shown instead of the video.
    void setMessage(bool showVideo, const QString &message);
    bool isVideoShown() const { return m_showVideo; }
    QString message() const { return m_message; }
    QLabel *label() const { return m_label; }
    double aspectRatio() const { return m_aspect; }
    // Where a frame of that size is drawn in a widget of that size.
    static QRect frameRect(const QSize &frame, const QSize &widget);
    // The rectangle the last frame was drawn into.
    QRect lastFrameRect() const { return m_lastFrameRect; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString paintFrameOrStatus(QPainter &painter);

    CFFmpeg *m_decoder = nullptr;
    double m_aspect = 1.0;
    QLabel *m_label = nullptr;
    bool m_showVideo = true;
    QString m_message;
    QRect m_lastFrameRect;
};

// A black area holding one CVideo that fills it; a double click asks for the
// cell's full-screen mode.
class CStreamPlayer : public QWidget
{
    Q_OBJECT

public:
    explicit CStreamPlayer(QWidget *parent = nullptr);

    CVideo *video() const { return m_video; }

signals:
    void signalMouseDoubleClickEvent();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    CVideo *m_video = nullptr;
};

} // namespace OXTGui
