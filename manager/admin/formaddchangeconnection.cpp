/*
 * Builds the dialog that edits one server connection and keeps it open until its entries pass the
 * checks. The constructor creates the widgets, lays them out and puts in defaults; the setters
 * overwrite these, and the getters read straight from the widgets, so no second copy of the values
 * has to be kept in step. OK leads to accept(), which checks the fields in turn and, at the first
 * failure, has refuse() show a message and return to the field. Numbers are bounded by the ranges
 * of their spin boxes, whoever sets them.
 */
#include "formaddchangeconnection.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegExp>
#include <QRegExpValidator>
#include <QSpinBox>
#include <QVBoxLayout>

#include "widgets/spinboxguard.h"

namespace OXTGui {

namespace {

QString formText(const char *text)
{
    // The context must stay the one the translations are filed under; a text that is not found
    // there comes back untranslated.
    return QCoreApplication::translate("DialogAddChangeConnection", text);
}

// The parent owns the returned widget, as with the two helpers below, so nothing here is deleted
// by hand.
QLineEdit *lineEdit(QWidget *parent, const char *name, bool masked = false)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    if (masked)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QSpinBox *spinBox(QWidget *parent, const char *name, int minimum, int maximum, int value)
{
    auto *spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    // The range has to come before the value: a new QSpinBox spans 0 to 99 and would cut the
    // default port 1335 down to 99.
    spin->setRange(minimum, maximum);
    spin->setSingleStep(1);
    spin->setValue(value);
    return spin;
}

QCheckBox *checkBox(QWidget *parent, const char *name, const char *text, bool on)
{
    auto *box = new QCheckBox(formText(text), parent);
    box->setObjectName(QLatin1String(name));
    box->setChecked(on);
    return box;
}

// True only when the whole text matches the pattern. A text that is merely the beginning of a
// match gives Intermediate and counts as refused.
bool acceptedBy(const QString &pattern, const QString &text)
{
    QRegExpValidator validator(QRegExp(pattern, Qt::CaseSensitive), nullptr);
    // validate() takes its arguments by non-const reference, hence the copy and the position
    // variable.
    QString input = text;
    int position = 0;
    return validator.validate(input, position) == QValidator::Acceptable;
}

} // namespace

CFormAddChangeConnection::CFormAddChangeConnection(bool addressEditable, QWidget *parent, Qt::WindowFlags flags)
    : CManagerSavedGeometryDialog(parent, flags)
{
    setObjectName(QStringLiteral("DialogAddChangeConnection"));
    auto *main = new QGroupBox(formText("Main parameters"), this);
    main->setObjectName(QStringLiteral("groupBoxMainParameters"));
    m_name = lineEdit(main, "lineEditName");
    m_host = lineEdit(main, "lineEditHost");
    // The range leaves out port 0 and ends at the largest 16-bit value, so port() can narrow the
    // number without loss.
    m_port = spinBox(main, "spinBoxPort", 1, 65535, 1335);
    m_login = lineEdit(main, "lineEditLogin");
    m_password = lineEdit(main, "lineEditPassword", true);
    m_password->setToolTip(QObject::tr("Left empty, the password is asked for when the service refuses the login.",
                                       "FormAddChangeConnection"));
    m_confirmPassword = lineEdit(main, "lineEditConfirmPassword", true);
    m_askPassword = checkBox(main, "checkBoxAskPassword", "Ask password", true);
    m_autoConnect = checkBox(main, "checkBoxAutoConnect", "Automatic connection", false);
    m_autoReconnect = checkBox(main, "checkBoxAutoReconnect", "Automatic reconnection", true);
    auto *mainForm = new QFormLayout(main);
    mainForm->addRow(formText("Connection name:"), m_name);
    mainForm->addRow(formText("Host:"), m_host);
    mainForm->addRow(formText("Port:"), m_port);
    mainForm->addRow(formText("Login:"), m_login);
    mainForm->addRow(formText("Password:"), m_password);
    mainForm->addRow(formText("Confirm password:"), m_confirmPassword);
    mainForm->addRow(m_askPassword);
    mainForm->addRow(m_autoConnect);
    mainForm->addRow(m_autoReconnect);

    auto *additional = new QGroupBox(formText("Additional Parameters"), this);
    additional->setObjectName(QStringLiteral("groupBoxAdditionalParameters"));
    // The limits in this group also bind the setters: setReconnectTimeout(2) shows 5, and 5000
    // shows 3600.
    m_reconnectTimeout = spinBox(additional, "spinBoxReconnectTimeout", 5, 3600, 60);
    m_connectionTimeout = spinBox(additional, "spinBoxConnectionTimeout", 1, 60, 10);
    m_waitAnswerTimeout = spinBox(additional, "spinBoxWaitAnswerTimeout", 1, 60, 10);
    m_waitWriteDataTimeout = spinBox(additional, "spinBoxWaitWriteDataTimeout", 1, 60, 3);
    m_attempts = spinBox(additional, "spinBoxAttemptsOfResendData", 1, 100, 3);
    auto *additionalForm = new QFormLayout(additional);
    additionalForm->addRow(formText("Reconnect timeout (sec.):"), m_reconnectTimeout);
    additionalForm->addRow(formText("Connection timeout (sec.):"), m_connectionTimeout);
    additionalForm->addRow(formText("Wait answer timeout (sec.):"), m_waitAnswerTimeout);
    additionalForm->addRow(formText("Wait write data timeout (sec.):"), m_waitWriteDataTimeout);
    additionalForm->addRow(formText("Attempts of resend data:"), m_attempts);

    auto *ok = new QPushButton(formText("OK"), this);
    ok->setObjectName(QStringLiteral("pushButtonOK"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(formText("Cancel"), this);
    cancel->setObjectName(QStringLiteral("pushButtonCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(main);
    layout->addWidget(additional);
    // Fourteen rows in the fixed height: tight spacing, so no row is squeezed.
    for (QFormLayout *rows : {mainForm, additionalForm}) {
        rows->setVerticalSpacing(2);
        rows->setContentsMargins(6, 4, 6, 4);
    }
    // Margins and spacings must be settled before the fixed size is computed below, because that
    // size grows with the layout's size hint.
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);
    layout->addLayout(buttons);
    // OK goes to the override of accept(), so neither the button nor Enter, which presses this
    // default button, gets past the checks.
    connect(ok, &QPushButton::clicked, this, &CFormAddChangeConnection::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The fields hold the longest name the program gives a connection whole,
    // whatever the labels' length in the program's language.
    const int nameWidth = m_name->fontMetrics().horizontalAdvance(QObject::tr("Local connection", "mainformoxtmanager"));
    for (QLineEdit *field : {m_name, m_host, m_login, m_password, m_confirmPassword})
        field->setMinimumWidth(nameWidth + 24);
    // Wider where the labels are longer (Russian), so the fields keep their width.
    setFixedSize(QSize(352, 467).expandedTo(layout->sizeHint()));

    // Defaults for a new connection; a caller that edits an existing one overwrites them through
    // the setters.
    setName(QObject::tr("Connection", "FormAddChangeConnection"));
    setHost(QStringLiteral("127.0.0.1"));
    // With addressEditable false, the address and the login data are shown but locked, while name,
    // switches and time-outs stay open. The setters still work on locked fields, and accept()
    // still checks them.
    for (QWidget *field : {static_cast<QWidget *>(m_host), static_cast<QWidget *>(m_port),
                           static_cast<QWidget *>(m_login), static_cast<QWidget *>(m_password),
                           static_cast<QWidget *>(m_confirmPassword)})
        field->setEnabled(addressEditable);
    // Selects the default name so that typing replaces it. A later setName() drops that selection,
    // so a caller that fills the fields calls setFocusField() afterwards.
    setFocusField(FieldName);
    CSpinBoxRangeGuard::watch(this);
}

QString CFormAddChangeConnection::name() const { return m_name->text().trimmed(); }
QString CFormAddChangeConnection::host() const { return m_host->text().trimmed(); }
quint16 CFormAddChangeConnection::port() const { return quint16(m_port->value()); }
QString CFormAddChangeConnection::login() const { return m_login->text().trimmed(); }
// Blanks at either end are not part of the password. accept() trims the confirmation in the same
// way, so the two compare alike.
QString CFormAddChangeConnection::password() const { return m_password->text().trimmed(); }
bool CFormAddChangeConnection::askPassword() const { return m_askPassword->isChecked(); }
bool CFormAddChangeConnection::autoConnection() const { return m_autoConnect->isChecked(); }
bool CFormAddChangeConnection::autoReconnection() const { return m_autoReconnect->isChecked(); }
int CFormAddChangeConnection::reconnectTimeout() const { return m_reconnectTimeout->value(); }
int CFormAddChangeConnection::connectionTimeout() const { return m_connectionTimeout->value(); }
int CFormAddChangeConnection::waitAnswerTimeout() const { return m_waitAnswerTimeout->value(); }
int CFormAddChangeConnection::waitWriteDataTimeout() const { return m_waitWriteDataTimeout->value(); }
quint16 CFormAddChangeConnection::attemptsOfResendData() const { return quint16(m_attempts->value()); }

void CFormAddChangeConnection::setName(const QString &name)
{
    m_name->setText(name);
    // A name longer than the field shows from its start.
    m_name->setCursorPosition(0);
}
// The host is not checked here; an unusable one is refused only when the operator presses OK.
void CFormAddChangeConnection::setHost(const QString &host) { m_host->setText(host); }
// Port 0 lies below the range and is shown as 1.
void CFormAddChangeConnection::setPort(quint16 port) { m_port->setValue(port); }
void CFormAddChangeConnection::setLogin(const QString &login) { m_login->setText(login); }
void CFormAddChangeConnection::setPassword(const QString &password)
{
    // Both fields get the same text, so a dialog confirmed without touching the password passes
    // the comparison in accept().
    m_password->setText(password);
    m_confirmPassword->setText(password);
}
void CFormAddChangeConnection::setAskPassword(bool on) { m_askPassword->setChecked(on); }
void CFormAddChangeConnection::setAutoConnection(bool on) { m_autoConnect->setChecked(on); }
void CFormAddChangeConnection::setAutoReconnection(bool on) { m_autoReconnect->setChecked(on); }
void CFormAddChangeConnection::setReconnectTimeout(int seconds) { m_reconnectTimeout->setValue(seconds); }
void CFormAddChangeConnection::setConnectionTimeout(int seconds) { m_connectionTimeout->setValue(seconds); }
void CFormAddChangeConnection::setWaitAnswerTimeout(int seconds) { m_waitAnswerTimeout->setValue(seconds); }
void CFormAddChangeConnection::setWaitWriteDataTimeout(int seconds) { m_waitWriteDataTimeout->setValue(seconds); }
void CFormAddChangeConnection::setAttemptsOfResendData(int count) { m_attempts->setValue(count); }

void CFormAddChangeConnection::setFocusField(int field)
{
    // Text and number fields are selected whole so that typing replaces them; a switch only takes
    // the focus. An unknown value leaves the focus where it is.
    switch (field) {
    case FieldName: m_name->selectAll(); m_name->setFocus(); break;
    case FieldHost: m_host->selectAll(); m_host->setFocus(); break;
    case FieldPort: m_port->selectAll(); m_port->setFocus(); break;
    case FieldLogin: m_login->selectAll(); m_login->setFocus(); break;
    case FieldAskPassword: m_askPassword->setFocus(); break;
    case FieldAutoConnect: m_autoConnect->setFocus(); break;
    case FieldAutoReconnect: m_autoReconnect->setFocus(); break;
    default: break;
    }
}

bool CFormAddChangeConnection::isAcceptedHost(const QString &host)
{
    static const QString ipv4 = QStringLiteral(
        "\\b(([01]?\\d?\\d|2[0-4]\\d|25[0-5])\\.){3}([01]?\\d?\\d|2[0-4]\\d|25[0-5])\\b");
    // A name needs at least one dot, so "localhost" is refused while "server.local" passes.
    // Matching is case-sensitive, so "Server.local" fails at its first letter.
    static const QString name = QStringLiteral("(\\b[\\da-z\\.-]+)\\.([a-z\\.]{2,6})([\\/\\w\\.-]*)*\\/?\\b");
    return acceptedBy(ipv4, host) || acceptedBy(name, host);
}

QString CFormAddChangeConnection::formName() const
{
    return QStringLiteral("FormAddChangeConnection");
}

// Blocks until the message is closed, and only then moves the focus, so that it ends up in the
// field at fault.
void CFormAddChangeConnection::refuse(const QString &text, QWidget *field)
{
    QMessageBox box(QMessageBox::Warning, QObject::tr("Warning", "MessageBox"), text,
                    QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Ok)->setText(QObject::tr("OK", "MessageBox"));
    box.exec();
    // Only line edits have their content selected here; another kind of widget would just receive
    // the focus.
    if (auto *edit = qobject_cast<QLineEdit *>(field))
        edit->selectAll();
    field->setFocus();
}

// The first failed check returns without calling the base class, which leaves the dialog open with
// its entries intact.
void CFormAddChangeConnection::accept()
{
    // QObject is the translation context here and the second argument only tells equal texts
    // apart, unlike in formText(), where the context is named first.
    auto message = [](const char *text) { return QObject::tr(text, "FormAddChangeConnection"); };
    if (name().isEmpty())
        return refuse(message("Not specified connection name."), m_name);
    if (host().isEmpty())
        return refuse(message("Not specified host."), m_host);
    // The text is checked untrimmed, so a blank before or after the host is refused although
    // host() would cut it off.
    if (!isAcceptedHost(m_host->text()))
        return refuse(message("Incorrect host."), m_host);
    // When the guard returns false, the dialog stays open and no message is added here.
    if (!CSpinBoxRangeGuard::check(this))
        return;
    if (login().isEmpty())
        return refuse(message("Not specified login."), m_login);
    // An empty password is kept: the service refuses such a login, and the
    // refusal asks for the password with a note that says where the service
    // wrote its initial one (a connection moved to another port keeps its way
    // to that prompt).
    if (m_confirmPassword->text().trimmed() != password())
        return refuse(message("Confirm password is incorrect."), m_confirmPassword);
    // Reached only when every check has passed; the getters still give the accepted values
    // afterwards, as long as the dialog object lives.
    CManagerSavedGeometryDialog::accept();
}

} // namespace OXTGui
