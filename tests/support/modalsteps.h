#pragma once

// Steps that answer the modal dialogs, message boxes and pop-up menus a
// widget under test opens: each runs once the widget shows, from a timer of
// its own, so that the test can call the code that blocks in exec().

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QtTest>
#include <functional>

namespace OXTTest {

// The steps not run yet; a test's cleanup() deletes those a failed test left.
inline QObject *pendingSteps()
{
    static QObject *steps = new QObject;
    return steps;
}

// Runs the step once the widget `find` returns shows (null: not yet).
template <typename T>
void whenFound(std::function<T *()> find, std::function<void(T *)> step)
{
    auto *timer = new QTimer(pendingSteps());
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, find, step]() {
        T *widget = find();
        if (!widget || !widget->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        step(widget);
    });
    timer->start();
}

// Runs the step on the next visible modal widget of that type.
template <typename T>
void whenShown(std::function<void(T *)> step)
{
    whenFound<T>([]() { return qobject_cast<T *>(QApplication::activeModalWidget()); }, step);
}

// Runs the step on the next pop-up menu.
inline void whenMenuShown(std::function<void(QMenu *)> step)
{
    whenFound<QMenu>([]() { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); }, step);
}

// Answers the next message box with the button, keeping its text.
inline void answerBox(QString *text, QMessageBox::StandardButton button = QMessageBox::Ok)
{
    whenShown<QMessageBox>([text, button](QMessageBox *box) {
        if (text)
            *text = box->text();
        if (QAbstractButton *pressed = box->button(button))
            pressed->click();
    });
}

// The pop-up menu's visible action with that text, triggered once the menu is
// closed; the visible actions' texts go to `visible`.
inline void pickFromMenu(const QString &text, QStringList *visible = nullptr)
{
    whenMenuShown([text, visible](QMenu *menu) {
        QAction *chosen = nullptr;
        for (QAction *action : menu->actions()) {
            if (action->isSeparator() || !action->isVisible())
                continue;
            if (visible)
                visible->append(action->text());
            if (action->text() == text)
                chosen = action;
        }
        menu->close();
        if (chosen)
            QTimer::singleShot(0, chosen, &QAction::trigger);
    });
}

// Answers the next file dialog as the operator would: goes to the folder of
// the paths and types their names (a folder's name for a folder dialog).
inline void answerFileDialog(QObject *context, const QStringList &paths)
{
    auto *timer = new QTimer(context);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, context, [timer, paths] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        dialog->setDirectory(QFileInfo(paths.first()).absolutePath());
        QStringList names;
        for (const QString &path : paths)
            names.append(paths.size() == 1 ? QFileInfo(path).fileName()
                                           : QStringLiteral("\"%1\"").arg(QFileInfo(path).fileName()));
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(names.join(QLatin1Char(' ')));
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    timer->start();
}

template <typename T>
T *child(QWidget *parent, const char *name)
{
    return parent->findChild<T *>(QLatin1String(name));
}

// Types the text into the named line edit in place of what it held.
// Types a file's whole path into a file dialog's name box, as an operator
// may. selectFile alone can lose the name when the folder's listing comes in
// after it, on a loaded machine.
inline void typeFileName(QFileDialog *files, const QString &path)
{
    if (auto *edit = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        edit->setText(path);
    else
        files->selectFile(path);
}

inline void setText(QWidget *dialog, const char *name, const QString &text)
{
    auto *edit = child<QLineEdit>(dialog, name);
    edit->clear();
    QTest::keyClicks(edit, text);
}

// With OXT_SCREENSHOT_DIR set (a run under Xvfb), keeps a picture of the widget.
inline void keepPicture(QWidget *widget, const QString &name)
{
    const QString folder = qEnvironmentVariable("OXT_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        widget->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace OXTTest
