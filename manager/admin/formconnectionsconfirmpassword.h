#pragma once

#include "widgets/managerdialog.h"

class QLabel;
class QLineEdit;

namespace OXTGui {

// The prompt for a connection's password before a guarded action: the
// connection's name, the action and a masked field. It only collects the
// text; the caller compares it with the stored password.
class CFormConnectionsConfirmPassword : public CManagerSavedGeometryDialog
{
    Q_OBJECT

public:
    enum EAction { ActionConnect = 0, ActionDisconnect = 1, ActionChange = 2, ActionRemove = 3 };

    explicit CFormConnectionsConfirmPassword(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    // The action's text, empty for a number outside the table.
    static QString actionText(int action);
    void setAction(int action);
    void setConnectionName(const QString &name);
    // A wrapped line under the fields (why the password is asked, where to
    // find it); the prompt grows to hold it.
    void setNote(const QString &text);
    // The typed text, trimmed.
    QString password() const;

    QString formName() const override;

private:
    QLabel *m_connectionValue = nullptr;
    QLabel *m_actionValue = nullptr;
    QLineEdit *m_password = nullptr;
    QLabel *m_note = nullptr;
};

} // namespace OXTGui
