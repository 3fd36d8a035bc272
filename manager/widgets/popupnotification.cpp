#include "popupnotification.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace OXTGui {

CPopUpNotification::CPopUpNotification(QWidget *parent)
    : QWidget(parent)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);

    m_animation.setTargetObject(this);
    m_animation.setPropertyName("popupOpacity");
    connect(&m_animation, &QAbstractAnimation::finished, this, &CPopUpNotification::slotHide);

    m_label.setAlignment(Qt::AlignCenter);
    m_label.setStyleSheet(QStringLiteral("QLabel { font-size: ") + QStringLiteral("14px") + QStringLiteral("; color : ")
                          + QStringLiteral("black")
                          + QStringLiteral("; margin-top: 6px;margin-bottom: 6px;margin-left: 10px;margin-right: "
                                           "10px; }"));
    // Texts come from services: never let them be read as markup.
    m_label.setTextFormat(Qt::PlainText);
    m_layout.addWidget(&m_label, 0, 0);
    setLayout(&m_layout);

    m_hideTimer = new QTimer;
    connect(m_hideTimer, &QTimer::timeout, this, &CPopUpNotification::slotHideAnimation);
}

CPopUpNotification::~CPopUpNotification()
{
    // The label and the layout are members and leave the widget on their own.
    delete m_hideTimer;
}

void CPopUpNotification::setPopupText(const QString &text)
{
    m_notes = QStringList{text};
    m_label.setText(text);
    adjustSize();
}

void CPopUpNotification::addNote(const QString &text)
{
    const bool fadingOut =
        m_animation.state() == QAbstractAnimation::Running && m_animation.endValue().toFloat() == 0.0f;
    QStringList notes = isVisible() && !fadingOut ? m_notes : QStringList();
    notes.append(text);
    while (notes.size() > kMostNotes)
        notes.removeFirst();
    setPopupText(notes.join(QStringLiteral("\n\n")));
    m_notes = notes;
    showPopup();
}

QPoint CPopUpNotification::cornerPosition(const QRect &available, const QSize &size)
{
    return QPoint(available.x() + available.width() - size.width() - cornerMargin,
                  available.y() + available.height() - size.height() - cornerMargin);
}

void CPopUpNotification::showPopup()
{
    setWindowOpacity(0.0);
    m_animation.stop();
    m_animation.setDuration(fadeInDuration);
    m_animation.setStartValue(0.0f);
    m_animation.setEndValue(1.0f);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(QRect(cornerPosition(screen->availableGeometry(), size()), size()));
    show();
    m_animation.start();
    m_hideTimer->start(showDuration);
}

void CPopUpNotification::slotHideAnimation()
{
    m_hideTimer->stop();
    m_animation.stop();
    m_animation.setDuration(fadeOutDuration);
    m_animation.setStartValue(1.0f);
    m_animation.setEndValue(0.0f);
    m_animation.start();
}

void CPopUpNotification::slotHide()
{
    if (m_popupOpacity == 0.0f)
        hide();
}

void CPopUpNotification::setPopupOpacity(float opacity)
{
    m_popupOpacity = opacity;
    setWindowOpacity(opacity);
}

void CPopUpNotification::mousePressEvent(QMouseEvent *)
{
    slotHideAnimation();
}

void CPopUpNotification::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(220, 220, 220, 180));
    painter.drawRoundedRect(rect().adjusted(5, 5, -5, -5), 10, 10, Qt::AbsoluteSize);
}

} // namespace OXTGui
