#pragma once

#include <QObject>

class QWidget;

namespace OXTGui {

// Dialogs and message boxes as wide as their titles need: a window manager
// elides a title that does not fit beside its icon and buttons
// ("Предуп…ждение" over a short "Отчёт сохранён"). One filter on the
// application widens each dialog as it is shown.
class CDialogTitleRoom : public QObject
{
    Q_OBJECT

public:
    // Installs one filter on the running application (a second call does nothing).
    static void install();
    // The width a window needs for its title in a title bar: the title in
    // the bold title font, the window icon and three buttons.
    static int neededWidth(const QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit CDialogTitleRoom(QObject *parent) : QObject(parent) {}
    static void widen(QWidget *dialog);
};

} // namespace OXTGui
