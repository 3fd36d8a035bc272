#pragma once

#include <QWidget>

class QComboBox;
class QString;

namespace OXTGui {

// The width a combo box takes to show the text whole in its field, as its
// style (a style sheet's too) draws the frame, the arrow and, with an icon,
// the item's icon.
int comboWidthFor(const QComboBox *combo, const QString &text, bool withIcon);
// The width of a field for that many characters of average width: the most
// a combo box is widened for a long text, which it then shows cut.
int comboWidthForCharacters(const QComboBox *combo, int characters);
// At least that wide, and as wide as its widest item shows whole, up to atMost.
void fitComboToItems(QComboBox *combo, int atLeast, int atMost = QWIDGETSIZE_MAX);

} // namespace OXTGui
