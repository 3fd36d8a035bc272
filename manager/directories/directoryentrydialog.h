#pragma once

#include "widgets/managerdialog.h"

class QLineEdit;

namespace OXTGui {

// A dialog in which one directory entry is typed. The field its caller names
// gets the focus with its text selected: at once while the dialog shows, else
// when it shows (a hidden dialog keeps no focus).
class CDirectoryEntryDialog : public CManagerSavedGeometryDialog
{
    Q_OBJECT

public:
    using CManagerSavedGeometryDialog::CManagerSavedGeometryDialog;

    void setFocusField(int field);

protected:
    void showEvent(QShowEvent *event) override;
    // The form's own fields by the numbers of its setFocusField.
    virtual void focusField(int field) = 0;
    // Nothing for a field the form's mode has not made.
    template <class TField>
    static void selectAndFocus(TField *field)
    {
        if (!field)
            return;
        field->selectAll();
        field->setFocus();
    }
    // Warns and hands the field in question back to the operator.
    void refuse(const QString &text, QLineEdit *field);

private:
    // The field to focus once the dialog shows; -1 for Qt's own choice.
    int m_focusField = -1;
};

} // namespace OXTGui
