/*
 * Builds a modal-style prompt that shows a connection's name and takes its password. The caller
 * sets the name, runs the dialog and reads password() after it was accepted; the button box drives
 * accept and reject.
 */
#include "formconnectionsconfirmpassword.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace OXTGui {

CFormConnectionsConfirmPassword::CFormConnectionsConfirmPassword(QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
    , m_name(new QLabel(this))
    , m_password(new QLineEdit(this))
    , m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
{
    setObjectName(QStringLiteral("FormConnectionsConfirmPassword"));
    setWindowTitle(tr("Password", "FormConnectionsConfirmPassword"));
    m_name->setObjectName(QStringLiteral("labelConnectionName"));
    // A label otherwise guesses the format, and a name such as "<b>A</b>" would be drawn as bold A
    // instead of as typed.
    m_name->setTextFormat(Qt::PlainText);
    m_password->setObjectName(QStringLiteral("lineEditPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    auto *form = new QFormLayout;
    form->addRow(tr("Connection:", "FormConnectionsConfirmPassword"), m_name);
    form->addRow(tr("Password:", "FormConnectionsConfirmPassword"), m_password);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_buttons);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Needs m_buttons to exist, since it relabels the OK button.
    setAction(ActionConnect);
    m_password->setFocus();
}

// Changes only the caption of the OK button, not what it does. Another value leaves the caption as
// it was.
void CFormConnectionsConfirmPassword::setAction(int action)
{
    if (action == ActionConnect)
        m_buttons->button(QDialogButtonBox::Ok)->setText(tr("Connect", "FormConnectionsConfirmPassword"));
}

void CFormConnectionsConfirmPassword::setConnectionName(const QString &name)
{
    m_name->setText(name);
}

QString CFormConnectionsConfirmPassword::password() const
{
    // Spaces at both ends are cut and inner ones kept: " a b " gives "a b".
    return m_password->text().trimmed();
}

} // namespace OXTGui
