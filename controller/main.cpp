// OXTServerController: the tray program that shows whether OXTService runs
// and starts and stops it.

#include <QApplication>
#include <QTranslator>

#include <cstdio>

#include "platform/translations.h"
#include "servicecontrollertrayicon.h"

// Sets up the translations before the tray icon is built, then runs until the event loop ends.
int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/") +
                           QStringLiteral("Translations") + QStringLiteral("/");
    // Qt searches the translator installed last first, so the program's own texts take precedence
    // over Qt's.
    for (const char *name : {"qt_ru", "oxtservercontroller_ru"}) {
        auto *translator = new QTranslator(&application);
        if (OXTPlatform::loadTranslation(*translator, QLatin1String(name), folder))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    }
    // Without this, closing a window such as a dialog could end the program, though its icon
    // should stay.
    QApplication::setQuitOnLastWindowClosed(false);
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        std::fprintf(stderr, "OXTServerController: the desktop has no system tray (yet); the icon shows once it has\n");
    OXTServerController::CServiceControllerTrayIcon trayIcon;
    trayIcon.show();
    return application.exec();
}
