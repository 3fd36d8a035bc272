/*
 * Carries a requested focus over to the moment a dialog appears. setFocusField stores the field
 * and applies it at once if visible; showEvent applies the stored one at each show.
 */
#include "directories/directoryentrydialog.h"

#include <QLineEdit>

#include "directories/directoryaccess.h"

namespace OXTGui {

void CDirectoryEntryDialog::setFocusField(int field)
{
    m_focusField = field;
    if (isVisible())
        focusField(field);
}

void CDirectoryEntryDialog::showEvent(QShowEvent *event)
{
    CManagerSavedGeometryDialog::showEvent(event);
    if (m_focusField >= 0)
        focusField(m_focusField);
}

void CDirectoryEntryDialog::refuse(const QString &text, QLineEdit *field)
{
    showDirectoryWarning(this, text);
    selectAndFocus(field);
}

} // namespace OXTGui
