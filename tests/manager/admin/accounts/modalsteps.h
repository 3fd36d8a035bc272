#pragma once

// Steps a test runs on the modal dialogs, message boxes and context menus a
// window opens, as the operator would answer them.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

// With OXT_SCREENSHOT_DIR set (a run under Xvfb), keeps a picture of the widget.
inline void keepPicture(QWidget *widget, const QString &name)
{
    const QString folder = qEnvironmentVariable("OXT_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        widget->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// The pending steps of a test; a failed test leaves none behind once the
// test deletes these children.
inline QObject *pendingSteps()
{
    static QObject *steps = new QObject;
    return steps;
}

// Runs the step on the next modal widget of that type once it is shown.
template <typename T>
void whenShown(std::function<void(T *)> step)
{
    auto *timer = new QTimer(pendingSteps());
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, step]() {
        auto *widget = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!widget || !widget->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        step(widget);
    });
    timer->start();
}

// Answers the next message box with the button, remembering its text.
inline void answerBox(QString *text, QMessageBox::StandardButton button = QMessageBox::Ok)
{
    whenShown<QMessageBox>([text, button](QMessageBox *box) {
        if (text)
            *text = box->text();
        box->button(button)->click();
    });
}

// The context menu runs as a popup: picks the visible action with that text.
inline void pickFromMenu(const QString &text, QStringList *visible = nullptr)
{
    auto *timer = new QTimer(pendingSteps());
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, text, visible]() {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        timer->stop();
        timer->deleteLater();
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
    timer->start();
}

template <typename T>
T *child(QWidget *parent, const char *name)
{
    return parent->findChild<T *>(QLatin1String(name));
}

// Types the text into the named line edit in place of what it held.
inline void setText(QWidget *dialog, const char *name, const QString &text)
{
    auto *edit = child<QLineEdit>(dialog, name);
    edit->clear();
    QTest::keyClicks(edit, text);
}
