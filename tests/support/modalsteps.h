#pragma once

// Steps that answer the modal dialogs, message boxes and pop-up menus a
// widget under test opens: each runs once the widget shows, from a timer of
// its own, so that the test can call the code that blocks in exec().

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QWidget>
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

} // namespace OXTTest
