// oxt-admin-look: a look at the administration windows and the tray menu,
// for people. Logs in to a running OXTService, opens the server settings
// dialog on that connection at the given tab, the update form with an
// installer found, the error report and the tray controller's menu as a
// pop-up (a screen without a tray shows it so), the users window and the
// user dialog (add mode), and saves each to a PNG in the output folder:
// settings.png, users.png, user.png, update.png, report.png, traymenu.png.
//
//   OXT_ADMIN_PASSWORD=... oxt-admin-look [--host H] [--port P] [--login L]
//                                         [--tab N] [--russian] --output DIR
//
// The password is read from OXT_ADMIN_PASSWORD only.

#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QTranslator>

#include <cstdio>

#include "platform/translations.h"
#include "admin/formaddchangeuser.h"
#include "admin/formreport.h"
#include "admin/formserversettings.h"
#include "admin/formupdate.h"
#include "admin/formusers.h"
#include "clientconnection.h"
#include "connectionholder.h"
#include "platform/folders.h"
#include "servicecontrollertrayicon.h"

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;

namespace {

// Looks for the Russian files in Translations beside the executable. Qt asks the translator
// installed last first, so for a text found in several files oxtcore_ru wins and qt_ru comes last.
void installTranslators(QApplication &application)
{
    const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Translations"));
    for (const char *name : {"qt_ru", "oxtservercontroller_ru", "oxtmanager_ru", "oxtcore_ru"}) {
        // The application is the parent and frees the translators, including one whose file did
        // not load and which is never installed.
        auto *translator = new QTranslator(&application);
        if (OXTPlatform::loadTranslation(*translator, QLatin1String(name), folder))
            QCoreApplication::installTranslator(translator);
    }
}

// grab() paints the widget into a pixmap, so it need not be uncovered on the screen. A failed
// write is only printed: the callers go on to the next picture and the exit code does not change.
bool save(QWidget *widget, const QString &path)
{
    const bool saved = widget->grab().save(path);
    std::printf("%s %s\n", saved ? "saved" : "could not save", qPrintable(path));
    return saved;
}

} // namespace

// Prepares the connection, then leaves the work to a chain of single-shot timers started by the
// signal of an initialized connection. Steps show windows and later ones save them, so the event
// loop can lay them out and paint them in between; the last step calls exit(0).
int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // The run ends through exit() in a timer. Without this, a window going away halfway could end
    // exec() before the later pictures are taken.
    QApplication::setQuitOnLastWindowClosed(false);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("service host"), QStringLiteral("host"),
                                  QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("clients port"), QStringLiteral("port"),
                                  QStringLiteral("1335"));
    const QCommandLineOption login(QStringLiteral("login"), QStringLiteral("login"), QStringLiteral("login"),
                                   QStringLiteral("admin"));
    const QCommandLineOption tab(QStringLiteral("tab"), QStringLiteral("settings tab"), QStringLiteral("n"),
                                 QStringLiteral("0"));
    const QCommandLineOption russian(QStringLiteral("russian"), QStringLiteral("load the Russian translations"));
    const QCommandLineOption output(QStringLiteral("output"), QStringLiteral("folder for the PNGs"),
                                    QStringLiteral("dir"), QStringLiteral("."));
    parser.addOptions({host, port, login, tab, russian, output});
    parser.process(application);
    // Must come before the first window is built, so that texts translated during construction are
    // already found.
    if (parser.isSet(russian))
        installTranslators(application);
    const QDir out(parser.value(output));
    QDir().mkpath(out.path());

    auto *connection = new CClientConnection;
    connection->setName(QStringLiteral("First look"));
    connection->setHost(parser.value(host));
    connection->setPort(quint16(parser.value(port).toUInt()));
    connection->setLogin(parser.value(login));
    connection->setPassword(qEnvironmentVariable("OXT_ADMIN_PASSWORD"));
    CClientConnectionHolder::instance()->addConnection(connection);

    OXTGui::CFormServerSettings *settings = nullptr;
    OXTServerController::CServiceControllerTrayIcon *tray = nullptr;
    // Connected before connectToServer(), so the signal cannot be missed. The captures by
    // reference hold because main() stays in exec() while the slot and its timers run.
    QObject::connect(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionSystemInitialized,
                     &application, [&]() {
                         settings = new OXTGui::CFormServerSettings;
                         settings->show();
                         QTimer::singleShot(300, [&]() {
                             // The tab widget is found by its object name, so renaming it in the
                             // dialog breaks this lookup. A --tab value that is not a number
                             // becomes 0, the first tab.
                             settings->findChild<QTabWidget *>(QStringLiteral("tabWidget"))
                                 ->setCurrentIndex(parser.value(tab).toInt());
                             save(settings, out.filePath(QStringLiteral("settings.png")));
                             {
                                 // Both windows live on the stack and are gone at the end of this
                                 // block, before the next dialogs open.
                                 OXTGui::CFormUsers users;
                                 users.show();
                                 OXTGui::CFormAddChangeUser user(connection->guid(), QUuid());
                                 user.show();
                                 // This block does not return to the event loop before saving, so
                                 // the pending show and layout events are handled here.
                                 QCoreApplication::processEvents();
                                 save(&users, out.filePath(QStringLiteral("users.png")));
                                 save(&user, out.filePath(QStringLiteral("user.png")));
                             }

                             const QString installer = QDir(OXTPlatform::downloadsFolder())
                                                           .filePath(QStringLiteral("Setup_154.exe"));
                             auto *update = new OXTGui::CFormUpdate(
                                 154, QStringLiteral("Faster archive charts.\nThe map keeps its zoom."), installer);
                             update->show();
                             auto *report = new OXTGui::CFormReport(nullptr, Qt::WindowCloseButtonHint);
                             report->show();
                             // The pointers and the folder are copied because the enclosing lambda
                             // has returned by the time this runs. Only tray is taken by
                             // reference: it is assigned here and deleted by main().
                             QTimer::singleShot(300, [=, &tray]() {
                                 save(update, out.filePath(QStringLiteral("update.png")));
                                 save(report, out.filePath(QStringLiteral("report.png")));
                                 update->hide();
                                 report->hide();
                                 settings->hide();
                                 tray = new OXTServerController::CServiceControllerTrayIcon;
                                 // By now tray is set, so the copy taken here is the real pointer.
                                 // The pause leaves the controller time in the event loop before
                                 // its menu is asked for.
                                 QTimer::singleShot(1500, [=]() {
                                     // Emits the icon's own signal as a right click would, so that
                                     // the code connected to it runs before the menu is shown.
                                     emit tray->activated(QSystemTrayIcon::Context);
                                     QMenu *menu = tray->menu();
                                     // popup() returns at once, unlike exec(), so the steps below
                                     // can still act on the open menu.
                                     menu->popup(QPoint(200, 200));
                                     menu->setActiveAction(menu->actions().first());
                                     // With the first action active, the Right key opens its
                                     // submenu if it has one. The event is handled after this
                                     // lambda returns, and the queue owns and deletes it.
                                     QCoreApplication::postEvent(
                                         menu, new QKeyEvent(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier));
                                     QTimer::singleShot(800, [=]() {
                                         // An open submenu is a window of its own, which grabbing
                                         // the menu widget would leave out, so the whole screen is
                                         // taken.
                                         const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
                                         const QString path = out.filePath(QStringLiteral("traymenu.png"));
                                         // The cut covers x 150 to 650 and y 150 to 400, which
                                         // leaves 50 pixels to the left of and above the menu
                                         // opened at (200, 200).
                                         const bool saved = screen.copy(150, 150, 500, 250).save(path);
                                         std::printf("%s %s\n", saved ? "saved" : "could not save", qPrintable(path));
                                         QCoreApplication::exit(0);
                                     });
                                 });
                             });
                         });
                     });
    connection->connectToServer();
    // This timer is not stopped by a login, so the 30 s cover the whole run. The steps after the
    // login wait 300 + 300 + 1500 + 800 ms, 2.9 s in all.
    QTimer::singleShot(30000, []() {
        std::fprintf(stderr, "oxt-admin-look: no login within 30 s\n");
        QCoreApplication::exit(1);
    });
    const int code = application.exec();
    // Both pointers are still null when the login never came, and deleting null does nothing. They
    // go before the connection holder, which their windows were opened on.
    delete tray;
    delete settings;
    CClientConnectionHolder::destroyInstance();
    return code;
}
