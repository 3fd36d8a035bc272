#include "spinboxguard.h"

#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolTip>

namespace OXTGui {

namespace {

const char kGuardName[] = "SpinBoxRangeGuard";

QString rangeText(const QAbstractSpinBox *box)
{
    // The numbers as the box writes them.
    QLocale locale = box->locale();
    if (!box->isGroupSeparatorShown())
        locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    if (const auto *spin = qobject_cast<const QSpinBox *>(box))
        return QObject::tr("Enter a value from %1 to %2.", "SpinBoxRangeGuard")
            .arg(locale.toString(spin->minimum()), locale.toString(spin->maximum()));
    if (const auto *spin = qobject_cast<const QDoubleSpinBox *>(box))
        return QObject::tr("Enter a value from %1 to %2.", "SpinBoxRangeGuard")
            .arg(locale.toString(spin->minimum(), 'f', spin->decimals()),
                 locale.toString(spin->maximum(), 'f', spin->decimals()));
    return QObject::tr("Enter a valid value.", "SpinBoxRangeGuard");
}

// Input neither value nor empty: out of range, or not finished.
bool holdsRefusedText(const QAbstractSpinBox *box)
{
    return !box->hasAcceptableInput() && !box->isReadOnly();
}

// The number the key would make in the box when it passes the box's
// maximum: the box drops such a key without a word ("1440" where 596 is the
// most stays "144").
bool passesMaximum(const QAbstractSpinBox *box, const QString &typed)
{
    const auto *spin = qobject_cast<const QSpinBox *>(box);
    const QLineEdit *edit = box->findChild<QLineEdit *>();
    if (!spin || !edit || typed.isEmpty() || box->isReadOnly())
        return false;
    QString text = edit->text();
    if (edit->hasSelectedText())
        text.replace(edit->selectionStart(), edit->selectedText().size(), typed);
    else
        text.insert(edit->cursorPosition(), typed);
    if (text.startsWith(spin->prefix()))
        text.remove(0, spin->prefix().size());
    if (text.endsWith(spin->suffix()))
        text.chop(spin->suffix().size());
    bool ok = false;
    const qlonglong value = spin->locale().toLongLong(text.trimmed(), &ok);
    return ok && value > spin->maximum();
}

// Brings the pages of stacked and tab widgets that hold the box forward.
void bringForward(QWidget *box)
{
    for (QWidget *child = box, *parent = box->parentWidget(); parent; child = parent, parent = parent->parentWidget()) {
        auto *stack = qobject_cast<QStackedWidget *>(parent);
        if (!stack)
            continue;
        // A tab widget's pages change through its tab bar.
        if (auto *tabs = qobject_cast<QTabWidget *>(stack->parentWidget()))
            tabs->setCurrentWidget(child);
        else
            stack->setCurrentWidget(child);
    }
}

} // namespace

CSpinBoxRangeGuard::CSpinBoxRangeGuard(QWidget *dialog)
    : QObject(dialog)
{
    setObjectName(QLatin1String(kGuardName));
}

void CSpinBoxRangeGuard::watch(QWidget *dialog)
{
    if (!dialog)
        return;
    auto *guard = dialog->findChild<CSpinBoxRangeGuard *>(QLatin1String(kGuardName), Qt::FindDirectChildrenOnly);
    if (!guard)
        guard = new CSpinBoxRangeGuard(dialog);
    // Installing again moves the filter to the front: it stays one.
    for (QAbstractSpinBox *box : dialog->findChildren<QAbstractSpinBox *>())
        box->installEventFilter(guard);
}

bool CSpinBoxRangeGuard::check(QWidget *dialog)
{
    if (!dialog)
        return true;
    for (QAbstractSpinBox *box : dialog->findChildren<QAbstractSpinBox *>()) {
        if (box->isEnabled() && !box->isHidden() && holdsRefusedText(box)) {
            refuse(box);
            return false;
        }
    }
    return true;
}

void CSpinBoxRangeGuard::refuse(QAbstractSpinBox *box)
{
    bringForward(box);
    QMessageBox message(QMessageBox::Warning, QObject::tr("Warning", "MessageBox"), rangeText(box), QMessageBox::Ok,
                        box->window());
    message.setTextFormat(Qt::PlainText);
    message.button(QMessageBox::Ok)->setText(QObject::tr("OK", "MessageBox"));
    message.exec();
    box->selectAll();
    box->setFocus();
}

bool CSpinBoxRangeGuard::eventFilter(QObject *watched, QEvent *event)
{
    auto *box = qobject_cast<QAbstractSpinBox *>(watched);
    if (!box)
        return false;
    if (event->type() == QEvent::FocusOut && holdsRefusedText(box)) {
        // The spin box would put its last value back; only its editor hears
        // that the focus went, and the typed text stays for the check.
        if (QLineEdit *edit = box->findChild<QLineEdit *>())
            QCoreApplication::sendEvent(edit, event);
        return true;
    }
    // Hidden or shown again with its tab page, it would do the same.
    if ((event->type() == QEvent::Hide || event->type() == QEvent::Show) && holdsRefusedText(box))
        return true;
    if (event->type() == QEvent::KeyPress) {
        const auto *keyEvent = static_cast<QKeyEvent *>(event);
        const int key = keyEvent->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && holdsRefusedText(box)) {
            refuse(box);
            return true;
        }
        // The key still goes to the box, which drops it; the word beside
        // the box says why.
        if (passesMaximum(box, keyEvent->text()))
            QToolTip::showText(box->mapToGlobal(QPoint(0, box->height())), rangeText(box), box);
    }
    return false;
}

} // namespace OXTGui
