/*
 * Lays a nearly opaque background under a centred bold text. The label sits in a layout and
 * follows the panel's size by itself, while the background is a child outside the layout, which
 * resizeEvent has to stretch.
 */
#include "waitwidget.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QVBoxLayout>

namespace OXTGui {

CWaitWidget::CWaitWidget(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    // Goes first: the code below needs the label and the initial size it sets.
    setupForm();
    // A 90 % opaque panel in the palette's window colour, under the text.
    m_background = new QWidget(this);
    m_background->setGeometry(0, 0, width(), height());
    m_background->setAutoFillBackground(true);
    // Set on the background alone, since an effect on the whole panel would fade the text too.
    auto *effect = new QGraphicsOpacityEffect(m_background);
    effect->setOpacity(0.9);
    m_background->setGraphicsEffect(effect);
    // The background was created after the label and would otherwise be stacked over it.
    m_labelText->raise();
}

void CWaitWidget::setupForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("WidgetWait"));
    resize(400, 300);
    setWindowTitle(QCoreApplication::translate("WidgetWait", "Form"));
    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    m_labelText = new QLabel(this);
    m_labelText->setObjectName(QStringLiteral("labelText"));
    QFont font;
    font.setPointSize(8);
    font.setBold(true);
    font.setWeight(75);
    m_labelText->setFont(font);
    m_labelText->setAlignment(Qt::AlignCenter);
    // The texts are the dialogs' own, but never markup.
    m_labelText->setTextFormat(Qt::PlainText);
    verticalLayout->addWidget(m_labelText);
    QMetaObject::connectSlotsByName(this);
}

void CWaitWidget::setText(const QString &text)
{
    m_labelText->setText(text);
}

QString CWaitWidget::text() const
{
    return m_labelText->text();
}

void CWaitWidget::resizeEvent(QResizeEvent *)
{
    m_background->setGeometry(0, 0, width(), height());
}

} // namespace OXTGui
