#pragma once

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QStringList>
#include <QWidget>

class QDialog;
class QFont;
class QTimer;

namespace OXTGui {

// A frameless, translucent, always-on-top message in the bottom-right corner
// of the desktop: it fades in, stays up to an hour and fades out when
// clicked. Its text is shown as plain text, whoever sent it. However long a
// note, it takes a few wrapped lines, elided where it goes on, and the
// pop-up stays within the screen; a link under a cut note opens the whole
// text.
class CPopUpNotification : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(float popupOpacity READ popupOpacity WRITE setPopupOpacity)

public:
    static constexpr int fadeInDuration = 150;
    static constexpr int fadeOutDuration = 1000;
    static constexpr int showDuration = 3600000;
    static constexpr int cornerMargin = 36;
    // The most lines a note takes, and the widest its text is laid out.
    static constexpr int kNoteLines = 4;
    static constexpr int kTextWidth = 480;

    explicit CPopUpNotification(QWidget *parent = nullptr);
    ~CPopUpNotification() override;

    void setPopupText(const QString &text);
    // What the pop-up shows: each note in its few lines.
    QString popupText() const { return m_label.text(); }
    // The notes whole, as the link under them shows them.
    QString wholeText() const { return m_notes.join(QStringLiteral("\n\n")); }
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
    // The link to the whole text, shown while a note is cut.
    const QLabel &wholeTextLink() const { return m_wholeTextLink; }
    // The window that shows the whole text, once the link opened it.
    QDialog *wholeTextWindow() const { return m_wholeTextWindow; }
    // The top-left corner a pop-up of that size takes on that available
    // screen area.
    static QPoint cornerPosition(const QRect &available, const QSize &size);
    // The note as the pop-up shows it in that font: its text wrapped at
    // `width` pixels, at most `lines` lines of it, the last elided where the
    // note goes on.
    static QString shownNote(const QString &note, const QFont &font, int width, int lines, bool *cut = nullptr);

public slots:
    void slotHideAnimation();
    void slotHide();
    void slotShowWholeText();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QRect availableGeometry() const;
    void showNotes();

    QLabel m_label;
    QGridLayout m_layout;
    QPropertyAnimation m_animation;
    float m_popupOpacity = 0.0f;
    QTimer *m_hideTimer = nullptr;
    QStringList m_notes;
    QLabel m_wholeTextLink;
    QPointer<QDialog> m_wholeTextWindow;
};

} // namespace OXTGui
