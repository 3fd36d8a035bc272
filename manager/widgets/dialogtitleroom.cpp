#include "dialogtitleroom.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFontMetrics>
#include <QLayout>
#include <QMessageBox>

namespace OXTGui {

void CDialogTitleRoom::install()
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || application->findChild<CDialogTitleRoom *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    application->installEventFilter(new CDialogTitleRoom(application));
}

int CDialogTitleRoom::neededWidth(const QWidget *window)
{
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const QFontMetrics metrics(font);
    // The icon and three buttons, each about a line and a half square, and
    // a margin at either end.
    const int decorations = 4 * (metrics.height() * 3 / 2) + 2 * metrics.height();
    return metrics.horizontalAdvance(window->windowTitle()) + decorations;
}

bool CDialogTitleRoom::eventFilter(QObject *watched, QEvent *event)
{
    // Before the dialog's own show: a message box sizes itself there.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (dialog && dialog->isWindow() && !dialog->windowTitle().isEmpty())
            widen(dialog);
    }
    return QObject::eventFilter(watched, event);
}

void CDialogTitleRoom::widen(QWidget *dialog)
{
    const int needed = qMin(neededWidth(dialog), 1000);
    if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
        // A message box fixes its size from its layout's minimum at each show.
        auto *buttons = box->findChild<QDialogButtonBox *>();
        const QMargins margins = box->layout() ? box->layout()->contentsMargins() : QMargins();
        if (buttons)
            buttons->setMinimumWidth(qMax(buttons->minimumWidth(), needed - margins.left() - margins.right()));
        return;
    }
    if (dialog->width() >= needed)
        return;
    if (dialog->maximumWidth() < needed)
        dialog->setMaximumWidth(needed);
    dialog->setMinimumWidth(qMax(dialog->minimumWidth(), needed));
    dialog->resize(needed, dialog->height());
}

} // namespace OXTGui
