/*
 * Starts, stops and queries the service by two routes: systemctl when a unit file is installed,
 * else the pid file and plain signals. running() asks systemd first and the pid file second, so a
 * service run in the foreground counts too; start() and stop() both check the state before they
 * act.
 */
#include "servicecontrol.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <csignal>

#include "platform/folders.h"
#include "platform/servicehost.h"

namespace OXTPlatform {

namespace {

constexpr int kPollMs = 50;

bool processAlive(qint64 pid)
{
    // Signal 0 sends nothing and tests that the process exists; EPERM means that it does, under
    // another account.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

} // namespace

int runSystemctl(const QStringList &arguments, QString *output, int timeoutMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("systemctl"), arguments);
    if (!process.waitForStarted(timeoutMs))
        return -1;
    // Starting and finishing each get the full timeoutMs. Killing systemctl ends the wait; a job
    // systemd has queued goes on.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return -1;
    }
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

CServiceControl::CServiceControl(const QString &programPath)
    : m_programPath(programPath.isEmpty() ? joinPath(programFolder(), QStringLiteral("OXTService")) : programPath)
{
}

bool CServiceControl::installed() const
{
    return QFileInfo::exists(serviceUnitFilePath());
}

bool CServiceControl::unitActive() const
{
    return installed() && runSystemctl({QStringLiteral("is-active"), QStringLiteral("--quiet"), serviceUnitName()}) == 0;
}

bool CServiceControl::running() const
{
    return unitActive() || runningServicePid() != 0;
}

bool CServiceControl::start()
{
    if (running())
        return true;
    if (installed())
        return runSystemctl({QStringLiteral("start"), serviceUnitName()}) == 0;
    QProcess process;
    process.setProgram(m_programPath);
    process.setArguments({QStringLiteral("-e")});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // True says that the program was launched, not that the service is ready.
    return process.startDetached();
}

bool CServiceControl::stop(int timeoutMs)
{
    if (unitActive())
        return runSystemctl({QStringLiteral("stop"), serviceUnitName()}, nullptr, timeoutMs) == 0;
    const qint64 pid = runningServicePid();
    if (pid == 0)
        return true;
    if (::kill(pid_t(pid), SIGTERM) != 0)
        return false;
    QElapsedTimer timer;
    timer.start();
    // Either the end of the process or a pid file that no longer names it ends the wait; the
    // latter covers a pid another program has taken over.
    while (processAlive(pid) && runningServicePid() == pid) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(kPollMs);
    }
    return true;
}

} // namespace OXTPlatform
