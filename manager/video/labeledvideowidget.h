/*
 * Declares a widget that keeps a video surface under a label and hands out both, so that a player
 * can use the surface as its output.
 */
#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QVideoWidget;

namespace OXTGui {

// A video surface with a caption laid over it, for the player's state texts.
class CLabeledVideoWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CLabeledVideoWidget(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CLabeledVideoWidget() override;

    QVideoWidget *videoWidget() const { return m_video; }
    QLabel *captionLabel() const { return m_caption; }

    void setCaption(const QString &caption);
    QString caption() const { return m_captionText; }
    // Independent of the text: setting a caption does not show it, and the label starts hidden.
    void setCaptionVisible(bool visible);

signals:
    void signalDoubleClick();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QVideoWidget *m_video = nullptr;
    QLabel *m_caption = nullptr;
    // The caption as it was passed in, before escaping.
    QString m_captionText;
};

} // namespace OXTGui
