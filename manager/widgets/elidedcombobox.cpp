/*
 * Paints a combo box whose text is elided to the width the style leaves for it. Painting and the
 * tooltip both take their text from shownText, so they agree on whether it was cut; the tooltip is
 * refreshed when the text or the size changes.
 */
#include "elidedcombobox.h"

#include <QResizeEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace OXTGui {

CElidedComboBox::CElidedComboBox(QWidget *parent)
    : QComboBox(parent)
{
    connect(this, &QComboBox::currentTextChanged, this, &CElidedComboBox::updateToolTip);
}

QRect CElidedComboBox::textRect() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
}

QString CElidedComboBox::shownText() const
{
    // The style leaves a pixel each side of the label.
    return fontMetrics().elidedText(currentText(), Qt::ElideRight, textRect().width() - 2);
}

QSize CElidedComboBox::minimumSizeHint() const
{
    const QSize full = QComboBox::minimumSizeHint();
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // With the default 8 characters and an "x" 7 pixels wide, the text part is 56 pixels, to which
    // the style adds its frame and arrow. The smaller width wins below, so short entries never
    // make the box ask for more than usual.
    const QSize text(fontMetrics().horizontalAdvance(QLatin1Char('x')) * m_minimumCharacters, fontMetrics().height());
    const QSize narrow = style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, this);
    return QSize(qMin(full.width(), narrow.width()), full.height());
}

void CElidedComboBox::paintEvent(QPaintEvent *event)
{
    if (isEditable()) {
        QComboBox::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // Replaced after initStyleOption, which fills in the whole text.
    option.currentText = shownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void CElidedComboBox::resizeEvent(QResizeEvent *event)
{
    QComboBox::resizeEvent(event);
    updateToolTip();
}

void CElidedComboBox::updateToolTip()
{
    setToolTip(shownText() == currentText() ? QString() : currentText());
}

} // namespace OXTGui
