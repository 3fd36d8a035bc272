#pragma once

// A screen of a given size for a window to open on: the offscreen platform
// has one screen of 800 x 600 and no way to choose another, so a test that
// asks how a window opens on a 1280 x 800 screen starts an X server of that
// size (Xvfb, no window manager) and runs a program of its own on it. There
// the manager also has the font an X11 desktop gives it (Qt's generic theme,
// 9 points), not the offscreen one (12).

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QStandardPaths>
#include <QString>
#include <QtTest>

#include "eventwait.h"
#include "hangbound.h"

namespace OXTTest {

class CXvfbScreen
{
public:
    CXvfbScreen() = default;
    CXvfbScreen(const CXvfbScreen &) = delete;
    CXvfbScreen &operator=(const CXvfbScreen &) = delete;
    ~CXvfbScreen() { stop(); }

    static bool available() { return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty(); }

    // Xvfb picks a free display itself and names it on its standard output
    // once it takes clients.
    bool start(const QSize &size)
    {
        m_server.setProgram(QStringLiteral("Xvfb"));
        m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                               QStringLiteral("0"),
                               QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()),
                               QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        m_server.setProcessChannelMode(QProcess::SeparateChannels);
        m_server.start();
        if (!m_server.waitForStarted(kHangMs))
            return false;
        QByteArray named;
        const bool told = waitFor(
            [&]() {
                named += m_server.readAllStandardOutput();
                return named.contains('\n') || m_server.state() == QProcess::NotRunning;
            },
            kHangMs);
        bool number = false;
        m_display = QString::fromLatin1(named.trimmed()).toInt(&number);
        return told && number;
    }

    void stop()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        m_server.terminate();
        if (!m_server.waitForFinished(kHangMs))
            m_server.kill();
        m_server.waitForFinished(kHangMs);
    }

    QString display() const { return QStringLiteral(":%1").arg(m_display); }
    QString log() { return QString::fromLocal8Bit(m_server.readAllStandardError()); }

    // The environment of a Qt program on this screen: the X11 platform,
    // no session bus.
    QProcessEnvironment environment(const QProcessEnvironment &base = QProcessEnvironment::systemEnvironment()) const
    {
        QProcessEnvironment environment = base;
        environment.insert(QStringLiteral("DISPLAY"), display());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        environment.remove(QStringLiteral("XAUTHORITY"));
        return environment;
    }

private:
    QProcess m_server;
    int m_display = -1;
};

// Whether this process runs on such a screen.
inline bool onXvfbScreen()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Runs the current case (its function and row) again, in this test program
// started anew on a screen of that size; true when it passes there. Its
// output is left in output.
inline bool runCaseOnXvfbScreen(const QSize &size, QString *output)
{
    if (!CXvfbScreen::available()) {
        *output = QStringLiteral("Xvfb is not installed");
        return false;
    }
    CXvfbScreen screen;
    if (!screen.start(size)) {
        *output = QStringLiteral("Xvfb did not start: ") + screen.log();
        return false;
    }
    QString testCase = QString::fromLatin1(QTest::currentTestFunction());
    if (QTest::currentDataTag())
        testCase += QLatin1Char(':') + QString::fromLocal8Bit(QTest::currentDataTag());
    QProcess program;
    program.setProcessEnvironment(screen.environment());
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QCoreApplication::applicationFilePath(), {testCase});
    // The program starts its own services first.
    const bool ended = program.waitForStarted(kHangMs) && program.waitForFinished(3 * kHangMs);
    *output = QString::fromLocal8Bit(program.readAll());
    if (!ended) {
        program.kill();
        program.waitForFinished(kHangMs);
    }
    return ended && program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0;
}

} // namespace OXTTest

// The first line of a case that runs on an X server of the screen's size:
// elsewhere it runs the case there and returns with that run's verdict.
#define OXT_RUN_ON_XVFB_SCREEN(size)                                                      \
    do {                                                                                  \
        if (!OXTTest::onXvfbScreen()) {                                                   \
            QString xvfbOutput;                                                           \
            QVERIFY2(OXTTest::runCaseOnXvfbScreen((size), &xvfbOutput), qPrintable(xvfbOutput)); \
            return;                                                                       \
        }                                                                                 \
    } while (false)
