#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QSocketNotifier;
class QThread;

// Our own small service host: the program runs in the foreground (as a
// systemd service or by hand), installs itself as the systemd unit
// "oxt-service", stops a running instance, and turns SIGTERM and SIGINT into
// its stop sequence, run in the main thread.
namespace OXTPlatform {

// What the command line asks for.
enum class EServiceCommand { Exec, Install, Uninstall, Terminate, Version, Help, Pause, Resume, Unknown };

// The first argument after the program name; none runs the service.
EServiceCommand parseServiceCommand(const QStringList &arguments);
QString serviceUsage(const QString &programName);

// The systemd unit's ASCII name, and its file.
QString serviceUnitName();
// OXT_SYSTEMD_UNIT_DIR, else /etc/systemd/system.
QString serviceUnitFolder();
QString serviceUnitFilePath();
// The unit a Debian package installed (OXT_SYSTEMD_PACKAGE_UNIT_DIR, else
// /lib/systemd/system or /usr/lib/systemd/system); empty when there is none.
QString packagedServiceUnitFilePath();
// A program on PATH, else in /usr/sbin or /sbin (which an ordinary PATH
// lacks); empty when there is none.
QString findSystemTool(const QString &name);

// The system account the unit runs as: OXT_SERVICE_USER, else "oxt".
QString serviceUserName();

// What the unit is written from.
struct SServiceUnit
{
    QString programPath;
    QString description;
    // The data root given at install time; empty for the unit's own state
    // folder /var/lib/oxt.
    QString dataRoot;
    QString user;
    // The user's primary group; empty for a group named as the user.
    QString group;
    // Instruments on serial ports: the unit reaches the serial devices instead
    // of seeing only a private /dev.
    bool serialPorts = false;
    // The unit's Documentation= (e.g. "man:OXTService(8)"); empty where no
    // manual page is installed with it, as systemd-analyze verify looks it up.
    QString documentation;
};

// The unit's Description= for a service's display name and description.
QString serviceUnitDescription(const QString &displayName, const QString &description);
// The confined unit that runs the program in the foreground.
QString serviceUnitText(const SServiceUnit &unit);
// How long systemd waits for a sign of life before it restarts the service.
int serviceWatchdogSeconds();

// Whether the program tells systemd when it works (the unit is then Type=notify).
bool serviceNotifiesReadiness();

// The pid file that a running service keeps under the data root.
QString servicePidFilePath();
// The pid the file names when that process lives and is this program; 0 otherwise.
qint64 runningServicePid();

// A port from the environment (OXT_CLIENTS_PORT, OXT_KVT80_PORT): 0 asks for
// any free port; -1 when unset or not a port.
int portFromEnvironment(const char *name);

// The process's soft limit of open descriptors; 0 when it cannot be read or
// there is none.
int openDescriptorLimit();

class CServiceWatchdog;

class CServiceHost
{
public:
    enum EMessageType { Information, Warning, Error };

    CServiceHost(int argc, char **argv, const QString &displayName);
    virtual ~CServiceHost();
    CServiceHost(const CServiceHost &) = delete;
    CServiceHost &operator=(const CServiceHost &) = delete;

    // Carries out the command line; the process's exit code.
    int exec();

    QString displayName() const { return m_displayName; }
    QString description() const { return m_description; }
    void setDescription(const QString &description) { m_description = description; }
    QString version() const { return m_version; }
    void setVersion(const QString &version) { m_version = version; }

    // To the system log and to stderr (which journald keeps for a unit).
    void logMessage(const QString &message, EMessageType type = Information);

protected:
    virtual void createApplication(int &argc, char **argv) = 0;
    // Returns once the service works.
    virtual void start() = 0;
    // Returns once the service has stopped; false when it did not stop cleanly.
    virtual bool stop() = 0;
    // The threads whose event loops must turn for the service to count as
    // alive to systemd's watchdog (the main thread always counts).
    virtual QList<QThread *> watchedThreads() const { return {}; }
    // Whether the configuration below the data root has instruments on
    // serial ports; asked when the unit is installed.
    virtual bool serialPortsConfigured(const QString &dataRoot) const
    {
        Q_UNUSED(dataRoot)
        return false;
    }

private:
    int runForeground();
    struct SInstallSteps;
    int install();
    bool installSteps(SInstallSteps &steps, QString *failure);
    static int failInstall(const QString &message);
    int uninstall();
    void startWatchdog();
    int terminate();
    bool writePidFile();
    void removePidFile();
    void watchStopSignals();
    void onStopSignal();

    int m_argc;
    char **m_argv;
    QString m_displayName;
    QString m_description;
    QString m_version;
    QSocketNotifier *m_stopNotifier = nullptr;
    CServiceWatchdog *m_watchdog = nullptr;
    bool m_stopping = false;
    bool m_stoppedCleanly = true;
};

} // namespace OXTPlatform
