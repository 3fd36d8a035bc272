/*
 * Checks window placement by starting its own executable again on an X server of a chosen size,
 * with environment variables that say which window to open and what to do with it. A row with a
 * saved profile runs that program twice on one APPDATA directory: first on the large screen to
 * leave a geometry behind, then on the small one. The last run writes the window's frame and the
 * screen's available area to a file there, and the parent compares the two rectangles. X servers
 * start when first needed and serve later rows too.
 */
#include "eventwait.h"
#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

#include "archive/formarchive.h"
#include "charts/chartsettingsdialogs.h"
#include "hangbound.h"
#include "mainwindow/mainform.h"
#include "mainwindow/managerstartup.h"
#include "trends/formtrends.h"
#include "xvfbscreen.h"

using OXTGui::COXTManagerMainForm;
using OXTTest::CXvfbScreen;

namespace {

constexpr int kWaitMs = OXTTest::kHangMs;
// What the program started on a screen of its own opens, and what it does there.
const char kWindowVariable[] = "OXT_SCREEN_CASE_WINDOW";
const char kStepVariable[] = "OXT_SCREEN_CASE_STEP";
const char kResultFile[] = "opened-on-the-screen.txt";
const QSize kSavedScreen(1600, 1000);

// Writes x, y, width and height with single spaces, the order rectFromText() reads back.
QString rectText(const QRect &rect)
{
    return QStringLiteral("%1 %2 %3 %4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

QRect rectFromText(const QStringList &numbers)
{
    return numbers.size() == 4 ? QRect(numbers.at(0).toInt(), numbers.at(1).toInt(), numbers.at(2).toInt(),
                                       numbers.at(3).toInt())
                               : QRect();
}

// The window a case opens from the main window, as the operator opens it.
QWidget *topLevelOf(const char *className)
{
    // inherits() compares the full class name, so callers must include the namespace. Hidden
    // windows are passed over, and null comes back when no visible one matches.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->inherits(className) && widget->isVisible())
            return widget;
    }
    return nullptr;
}

} // namespace

// Every window opens within the screen it is shown on, fresh or from a
// geometry saved on a larger screen: each case opens the manager on an X
// server of the shown screen's size (and first saves its profile on one of
// 1600 x 1000), in a program of its own.
class tst_WindowsOnSmallScreens : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void windowOpensWithinTheScreen_data();
    void windowOpensWithinTheScreen();
    // The program the cases above start: it opens one window and saves or
    // tells its geometry.
    void openOnThisScreen();

private:
    CXvfbScreen *screenOf(const QSize &size);
    bool runOnScreen(const QSize &size, const QString &window, const QString &step, const QString &appData,
                     QString *output);
    void doStep(QWidget *window, const QString &step);

    // Filled by screenOf(). The screens are held by pointer, so one handed out earlier stays valid
    // when the vector grows.
    std::vector<std::pair<QSize, std::unique_ptr<CXvfbScreen>>> m_screens;
};

void tst_WindowsOnSmallScreens::initTestCase()
{
    // In the started program the variable is set and the X server is already there, so only the
    // parent asks for Xvfb. A skip made here takes every case with it.
    if (!qEnvironmentVariableIsEmpty(kWindowVariable))
        return;
    if (!CXvfbScreen::available())
        QSKIP("Xvfb is not installed");
}

void tst_WindowsOnSmallScreens::cleanupTestCase()
{
    m_screens.clear();
}

// The returned screen stays owned by m_screens. A failed start is not remembered: the caller gets
// null, and the next call for that size tries again.
CXvfbScreen *tst_WindowsOnSmallScreens::screenOf(const QSize &size)
{
    for (const auto &[screenSize, screen] : m_screens) {
        if (screenSize == size)
            return screen.get();
    }
    auto screen = std::make_unique<CXvfbScreen>();
    if (!screen->start(size))
        return nullptr;
    m_screens.emplace_back(size, std::move(screen));
    return m_screens.back().second.get();
}

bool tst_WindowsOnSmallScreens::runOnScreen(const QSize &size, const QString &window, const QString &step,
                                            const QString &appData, QString *output)
{
    CXvfbScreen *screen = screenOf(size);
    if (!screen) {
        *output = QStringLiteral("Xvfb did not start");
        return false;
    }
    QProcessEnvironment environment = screen->environment();
    environment.insert(QLatin1String(kWindowVariable), window);
    environment.insert(QLatin1String(kStepVariable), step);
    environment.insert(QStringLiteral("APPDATA"), appData);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    // A test function's name as argument makes Qt Test run just that function, besides
    // initTestCase() and cleanupTestCase().
    program.start(QCoreApplication::applicationFilePath(), {QStringLiteral("openOnThisScreen")});
    const bool ended = program.waitForStarted(kWaitMs) && program.waitForFinished(kWaitMs);
    *output = QString::fromLocal8Bit(program.readAll());
    // A Qt Test program exits with the number of its failures, so 0 means that no check failed in
    // the child, while NormalExit rules out a crash.
    return ended && program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0;
}

void tst_WindowsOnSmallScreens::windowOpensWithinTheScreen_data()
{
    QTest::addColumn<QString>("window");
    // How the profile was left on the 1600 x 1000 screen: not at all, as the
    // window opened there, or enlarged to the whole screen (and maximised).
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QSize>("screen");
    // An empty string stands for a fresh profile. The lists hold 3 + 3 + 2 + 2 + 2 + 1 = 13
    // entries, so two screens make 26 rows, one of them named "archive, saved opened at 1600 x
    // 1000, on 1280 x 800".
    const struct
    {
        const char *window;
        QStringList saved;
    } windows[] = {
        {"main window", {QString(), QStringLiteral("filling"), QStringLiteral("maximised")}},
        {"archive", {QString(), QStringLiteral("opened"), QStringLiteral("filling")}},
        {"trends", {QString(), QStringLiteral("filling")}},
        {"directories", {QString(), QStringLiteral("filling")}},
        {"users", {QString(), QStringLiteral("filling")}},
        {"chart settings", {QString()}},
    };
    for (const QSize &screen : {QSize(1280, 800), QSize(1024, 600)}) {
        for (const auto &[window, profiles] : windows) {
            for (const QString &saved : profiles) {
                const QString profile = saved.isEmpty() ? QStringLiteral("fresh")
                                                        : QStringLiteral("saved %1 at 1600 x 1000").arg(saved);
                QTest::addRow("%s, %s, on %d x %d", window, qPrintable(profile), screen.width(), screen.height())
                    << QString::fromLatin1(window) << saved << screen;
            }
        }
    }
}

void tst_WindowsOnSmallScreens::windowOpensWithinTheScreen()
{
    QFETCH(QString, window);
    QFETCH(QString, saved);
    QFETCH(QSize, screen);
    // A new directory for each row, so no row sees another's profile or result file, while both
    // runs within a row share it.
    QTemporaryDir appData;
    QString output;
    if (!saved.isEmpty())
        QVERIFY2(runOnScreen(kSavedScreen, window, QStringLiteral("save-") + saved, appData.path(), &output),
                 qPrintable(output));
    QVERIFY2(runOnScreen(screen, window, QStringLiteral("tell"), appData.path(), &output), qPrintable(output));
    QFile result(QDir(appData.path()).filePath(QLatin1String(kResultFile)));
    QVERIFY2(result.open(QIODevice::ReadOnly), qPrintable(output));
    const QStringList numbers = QString::fromLatin1(result.readAll()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Four numbers for the frame, then four for the available area. The area must have the full
    // size asked for, which also shows that the child ran on the intended screen.
    QCOMPARE(numbers.size(), 8);
    const QRect frame = rectFromText(numbers.mid(0, 4));
    const QRect available = rectFromText(numbers.mid(4, 4));
    QCOMPARE(available.size(), screen);
    // Touching edges are allowed: on 1280 x 800 a frame of just that size at 0, 0 fits, but one
    // 1200 wide at x = 100 would end at 1300 and fail.
    QVERIFY2(available.contains(frame), qPrintable(QStringLiteral("the frame %1 x %2 at %3, %4")
                                                       .arg(frame.width())
                                                       .arg(frame.height())
                                                       .arg(frame.x())
                                                       .arg(frame.y())));
}

// Runs in the child. A failed check returns from this method only and marks the test as failed, so
// callers still close their window and openOnThisScreen() asks currentTestFailed() afterwards. The
// step "save-opened" matches no branch and leaves the window as it opened.
void tst_WindowsOnSmallScreens::doStep(QWidget *window, const QString &step)
{
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window, kWaitMs));
    // The saved geometry is restored on the first pass of the event loop.
    QCoreApplication::processEvents();
    const QRect available = window->screen()->availableGeometry();
    if (step == QLatin1String("tell")) {
        QFile result(QDir(qEnvironmentVariable("APPDATA")).filePath(QLatin1String(kResultFile)));
        QVERIFY(result.open(QIODevice::WriteOnly));
        result.write((rectText(window->frameGeometry()) + QLatin1Char(' ') + rectText(available)).toLatin1());
        return;
    }
    if (step == QLatin1String("save-filling") || step == QLatin1String("save-maximised")) {
        // The window goes back to its normal state before it is resized. For "save-maximised" this
        // also makes the normal geometry fill the screen before the window is maximised.
        window->setWindowState(Qt::WindowNoState);
        window->setGeometry(available);
        QVERIFY(OXTTest::waitFor([&]() { return window->frameGeometry() == available; }, kWaitMs));
    }
    if (step == QLatin1String("save-maximised"))
        window->setWindowState(Qt::WindowMaximized);
}

void tst_WindowsOnSmallScreens::openOnThisScreen()
{
    const QString window = qEnvironmentVariable(kWindowVariable);
    const QString step = qEnvironmentVariable(kStepVariable);
    if (window.isEmpty())
        QSKIP("the program the other cases start on a screen of their own");
    QPointer<COXTManagerMainForm> main = new COXTManagerMainForm;
    main->setWindowTitle(OXTGui::managerWindowTitle());
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main, kWaitMs));
    if (window == QLatin1String("main window")) {
        doStep(main, step);
    } else if (window == QLatin1String("archive") || window == QLatin1String("trends")) {
        const bool archive = window == QLatin1String("archive");
        archive ? main->slotActionArchive() : main->slotActionTrends();
        QWidget *opened = topLevelOf(archive ? "OXTGui::CFormArchive" : "OXTGui::CFormTrends");
        doStep(opened, step);
        if (opened)
            opened->close();
    } else if (window == QLatin1String("directories") || window == QLatin1String("users")) {
        bool stepped = false;
        // Set before the slot is called, because the slot is expected to block in a modal dialog:
        // the timer then fires inside the dialog's own event loop. Rejecting the dialog lets the
        // slot return, even after a failed step. If the slot came back without running an event
        // loop, stepped would still be false.
        QTimer::singleShot(0, this, [&]() {
            QWidget *modal = QApplication::activeModalWidget();
            doStep(modal, step);
            stepped = true;
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
        });
        window == QLatin1String("directories") ? main->slotActionDirectories() : main->slotActionUsers();
        QVERIFY(stepped);
    } else if (window == QLatin1String("chart settings")) {
        QStringList names;
        QList<QColor> colors;
        QList<bool> visibles;
        for (int channel = 0; channel < 6; ++channel) {
            names.append(QStringLiteral("Channel %1").arg(channel + 1));
            colors.append(QColor(Qt::blue));
            visibles.append(true);
        }
        OXTGui::ManagerSettingsArchive settings(main, names, colors, visibles, OXTGui::TMapChartSettings(), false);
        settings.show();
        doStep(&settings, step);
    } else {
        QFAIL(qPrintable(QStringLiteral("no window \"%1\"").arg(window)));
    }
    if (QTest::currentTestFailed())
        return;
    main->close();
    // Processing events outside a running event loop does not carry out deferred deletions, so
    // they are sent explicitly. The QPointer turns null once the form is destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(OXTTest::waitFor([&]() { return main.isNull(); }, kWaitMs));
}

QTEST_MAIN(tst_WindowsOnSmallScreens)
#include "tst_windowsonsmallscreens.moc"
