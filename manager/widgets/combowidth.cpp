/*
 * Measures combo boxes by letting the style add its own parts around the size of a text. To fit a
 * combo box to its items, each is measured in turn and the widest sets the minimum width.
 */
#include "widgets/combowidth.h"

#include <QComboBox>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace OXTGui {

namespace {

// The style draws the label a pixel in from each side of its field.
constexpr int kLabelSlack = 2;
// Between an item's icon and its text.
constexpr int kIconSpacing = 4;

} // namespace

int comboWidthFor(const QComboBox *combo, const QString &text, bool withIcon)
{
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.frame = combo->hasFrame();
    option.currentText = text;
    int width = combo->fontMetrics().horizontalAdvance(text) + kLabelSlack;
    if (withIcon) {
        option.iconSize = combo->iconSize();
        width += combo->iconSize().width() + kIconSpacing;
    }
    const QSize contents(width, combo->fontMetrics().height());
    return combo->style()->sizeFromContents(QStyle::CT_ComboBox, &option, contents, combo).width();
}

int comboWidthForCharacters(const QComboBox *combo, int characters)
{
    // The empty text gives the width of everything around the characters.
    return comboWidthFor(combo, QString(), false) + characters * combo->fontMetrics().averageCharWidth();
}

void fitComboToItems(QComboBox *combo, int atLeast, int atMost)
{
    int width = atLeast;
    // Stops at the limit, since no later item could change the result.
    for (int index = 0; index < combo->count() && width < atMost; ++index)
        width = qMax(width, comboWidthFor(combo, combo->itemText(index), !combo->itemIcon(index).isNull()));
    // The upper limit wins over the lower: atLeast 200 with atMost 150 gives 150.
    combo->setMinimumWidth(qMin(width, atMost));
}

} // namespace OXTGui
