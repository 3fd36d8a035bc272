#pragma once

// Whether a combo box shows its current text whole: the room its style
// gives the text in its field, measured with the box's own font.

#include <QComboBox>
#include <QString>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace OXTTest {

inline int comboTextRoom(const QComboBox *combo)
{
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.currentText = combo->currentText();
    option.rect = combo->rect();
    return combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo).width();
}

// How the box's text is cut ("name: "text" needs N of M"), or nothing when it shows whole.
inline QString cutComboText(const QComboBox *combo)
{
    const int room = comboTextRoom(combo);
    const int text = combo->fontMetrics().horizontalAdvance(combo->currentText());
    return text <= room ? QString()
                        : QStringLiteral("%1: \"%2\" needs %3 of %4")
                              .arg(combo->objectName(), combo->currentText())
                              .arg(text)
                              .arg(room);
}

} // namespace OXTTest
