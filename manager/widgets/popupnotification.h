#pragma once

#include <QGridLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QStringList>
#include <QWidget>

class QTimer;

namespace OXTGui {

// A frameless, translucent, always-on-top message in the bottom-right corner
// of the desktop: it fades in, stays up to an hour and fades out when
// clicked. Its text is shown as plain text, whoever sent it.
class CPopUpNotification : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(float popupOpacity READ popupOpacity WRITE setPopupOpacity)

public:
    static constexpr int fadeInDuration = 150;
    static constexpr int fadeOutDuration = 1000;
    static constexpr int showDuration = 3600000;
    static constexpr int cornerMargin = 36;

    explicit CPopUpNotification(QWidget *parent = nullptr);
    ~CPopUpNotification() override;

    void setPopupText(const QString &text);
    QString popupText() const { return m_label.text(); }
    void showPopup();
    // Shows the note under those still up (a note that comes while others
    // are shown does not replace them); a pop-up that is gone or fading out
    // starts afresh. At most the last kMostNotes notes are kept.
    void addNote(const QString &text);
    QStringList notes() const { return m_notes; }
    static constexpr int kMostNotes = 5;

    float popupOpacity() const { return m_popupOpacity; }
    void setPopupOpacity(float opacity);

    const QPropertyAnimation &animation() const { return m_animation; }
    const QTimer *hideTimer() const { return m_hideTimer; }
    // The top-left corner a pop-up of that size takes on that available
    // screen area.
    static QPoint cornerPosition(const QRect &available, const QSize &size);

public slots:
    void slotHideAnimation();
    void slotHide();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel m_label;
    QGridLayout m_layout;
    QPropertyAnimation m_animation;
    float m_popupOpacity = 0.0f;
    QTimer *m_hideTimer = nullptr;
    QStringList m_notes;
};

} // namespace OXTGui
