#pragma once

#include <QString>
#include <QStringList>

// The controller's side of the service: whether it is installed and running,
// and starting and stopping it, through systemd when the unit is installed,
// else through the pid file of a service run in the foreground.
namespace OXTPlatform {

// Runs "systemctl" as found on PATH; its exit code, or -1 when it could not
// run or did not finish in time.
int runSystemctl(const QStringList &arguments, QString *output = nullptr, int timeoutMs = 30000);

class CServiceControl
{
public:
    // The service program; by default OXTService beside the running program.
    explicit CServiceControl(const QString &programPath = QString());

    QString programPath() const { return m_programPath; }

    // The unit file is present.
    bool installed() const;
    // The unit is active, or the pid file names a live service process.
    bool running() const;
    // The unit is started; without one the program is started in the
    // foreground mode, detached, with this process's environment.
    bool start();
    // The unit is stopped; without one the pid file's process gets SIGTERM.
    // Waits at most timeoutMs for the service to be gone.
    bool stop(int timeoutMs = 180000);

private:
    bool unitActive() const;

    QString m_programPath;
};

} // namespace OXTPlatform
