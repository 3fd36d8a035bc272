#pragma once

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

namespace OXTGui {

// Stand-in for the password prompt of a connection that asks for its
// password: the connection's name, a masked password field and the action's
// button. Only the connect action exists yet.
class CFormConnectionsConfirmPassword : public QDialog
{
    Q_OBJECT

public:
    enum EAction { ActionConnect = 0 };

    explicit CFormConnectionsConfirmPassword(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    void setAction(int action);
    void setConnectionName(const QString &name);
    // The typed text, trimmed.
    QString password() const;

private:
    QLabel *m_name = nullptr;
    QLineEdit *m_password = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};

} // namespace OXTGui
