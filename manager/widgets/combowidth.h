#pragma once

class QComboBox;
class QString;

namespace OXTGui {

// The width a combo box takes to show the text whole in its field, as its
// style (a style sheet's too) draws the frame, the arrow and, with an icon,
// the item's icon.
int comboWidthFor(const QComboBox *combo, const QString &text, bool withIcon);
// At least that wide, and as wide as its widest item shows whole.
void fitComboToItems(QComboBox *combo, int atLeast);

} // namespace OXTGui
