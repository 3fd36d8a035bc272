/*
 * Asks for a password while showing which connection and which action it is for. The caller fills
 * in the name, the action and, if wanted, a note, and reads password() afterwards; the dialog
 * itself checks nothing, and OK accepts whatever was typed. Without a note the window has a fixed
 * size, while setNote() with a text lets the layout determine it.
 */
#include "formconnectionsconfirmpassword.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace OXTGui {

namespace {

QString formText(const char *text)
{
    return QCoreApplication::translate("DialogConnectionConfirmPassword", text);
}

QLabel *boldValue(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    // A label otherwise detects rich text by itself; as plain text, a connection name containing
    // markup is shown literally.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

CFormConnectionsConfirmPassword::CFormConnectionsConfirmPassword(QWidget *parent, Qt::WindowFlags flags)
    : CManagerSavedGeometryDialog(parent, flags)
    , m_connectionValue(boldValue(this, "labelConnectionValue"))
    , m_actionValue(boldValue(this, "labelActionValue"))
    , m_password(new QLineEdit(this))
{
    setObjectName(QStringLiteral("DialogConnectionConfirmPassword"));
    setWindowTitle(formText("Confirm password"));
    m_password->setObjectName(QStringLiteral("lineEditPassword"));
    m_password->setEchoMode(QLineEdit::Password);

    auto *form = new QFormLayout;
    form->addRow(formText("Connection:"), m_connectionValue);
    form->addRow(formText("Action:"), m_actionValue);
    form->addRow(formText("Password:"), m_password);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(formText("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(formText("Cancel"));
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("labelNote"));
    m_note->setTextFormat(Qt::PlainText);
    m_note->setWordWrap(true);
    m_note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Its path can be selected with the mouse, but a click on it must leave
    // the typing in the password field (Enter would send an empty one).
    m_note->setFocusPolicy(Qt::NoFocus);
    // Kept hidden until setNote() supplies a text, so it takes no room in the fixed size set
    // below.
    m_note->hide();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_note);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setFixedSize(246, 111);
    m_password->setFocus();
}

QString CFormConnectionsConfirmPassword::actionText(int action)
{
    // The action value is the index: 0 gives "Connect", 3 gives "Remove", so the order here must
    // match the action constants. QT_TRANSLATE_NOOP only marks the texts for extraction; they are
    // translated on return, under the same context.
    static const char *const texts[] = {QT_TRANSLATE_NOOP("FormConnectionConfirmPassword", "Connect"),
                                        QT_TRANSLATE_NOOP("FormConnectionConfirmPassword", "Disconnect"),
                                        QT_TRANSLATE_NOOP("FormConnectionConfirmPassword", "Change"),
                                        QT_TRANSLATE_NOOP("FormConnectionConfirmPassword", "Remove")};
    // A value outside the table, such as -1, gives an empty string instead of reading past the
    // array.
    if (action < 0 || action > ActionRemove)
        return QString();
    return QCoreApplication::translate("FormConnectionConfirmPassword", texts[action]);
}

void CFormConnectionsConfirmPassword::setAction(int action)
{
    m_actionValue->setText(actionText(action));
}

void CFormConnectionsConfirmPassword::setConnectionName(const QString &name)
{
    m_connectionValue->setText(name);
}

// An empty text hides the note and returns to the compact window; any other text widens it. With
// an average character width of 7 pixels, the note gets at least 72 * 7 = 504 pixels.
void CFormConnectionsConfirmPassword::setNote(const QString &text)
{
    m_note->setText(text);
    m_note->setVisible(!text.isEmpty());
    if (text.isEmpty()) {
        // The constraint is reset before the size: under SetFixedSize, left by an earlier note,
        // the layout would impose its own size over 246 by 111.
        layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
        setFixedSize(246, 111);
        return;
    }
    // About 72 average characters a line: a file's path in it stays on one.
    m_note->setMinimumWidth(fontMetrics().averageCharWidth() * 72);
    // setFixedSize() had pinned both the minimum and the maximum, so both are released before the
    // layout starts to hold the window at its size hint.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

QString CFormConnectionsConfirmPassword::password() const
{
    // Spaces at either end are dropped: " abc " is returned as "abc", and a field holding only
    // spaces as an empty string.
    return m_password->text().trimmed();
}

QString CFormConnectionsConfirmPassword::formName() const
{
    return QStringLiteral("FormConfirmPassword");
}

} // namespace OXTGui
