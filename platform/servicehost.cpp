/*
 * Runs the service process and installs it as a systemd unit. exec() turns the first switch into a
 * command and hands it to runForeground, install, uninstall or terminate. In the foreground a
 * signal handler writes to a pipe, the event loop reads it, and onStopSignal stops the service
 * there and ends the loop. Separate processes share the pid file: a second start finds the first
 * service by it, and so does terminate. Installing goes step by step and notes in SInstallSteps
 * what it did, so that rollBack can undo it.
 */
#include "servicehost.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTextStream>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#ifdef OXT_HAVE_SYSTEMD
#include <systemd/sd-daemon.h>
#endif

#include "platform/folders.h"
#include "platform/savefile.h"
#include "platform/servicecontrol.h"
#include "platform/servicewatchdog.h"

namespace OXTPlatform {

namespace {

// The signal handler's end of the self-pipe; the main thread reads the other.
int s_stopPipe[2] = {-1, -1};

// Runs in signal context, where few calls are allowed: write(2) is one, Qt and logging are not.
// The real work waits for onStopSignal in the event loop.
void onSignal(int)
{
    const char byte = 1;
    // write may change errno, and the code that the signal interrupted may be about to read its
    // own.
    const int saved = errno;
    if (s_stopPipe[1] >= 0 && ::write(s_stopPipe[1], &byte, 1) < 0) {
        // Nothing to do: the pipe is non-blocking, and when it is full it
        // holds a byte already that wakes the main thread.
    }
    errno = saved;
}

bool openStopPipe()
{
    // A second call keeps the pipe and the handlers of the first.
    if (s_stopPipe[0] >= 0)
        return true;
    // Non-blocking at both ends: the handler must not hang on a full pipe, and onStopSignal reads
    // until nothing is left. The handlers are set once the pipe exists; without a pipe SIGTERM and
    // SIGINT keep their former effect.
    if (::pipe2(s_stopPipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        s_stopPipe[0] = s_stopPipe[1] = -1;
        return false;
    }
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // System calls that a signal interrupts are resumed where the system allows it, instead of
    // failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    return true;
}

void printLine(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

bool hasSystemctl()
{
    return !QStandardPaths::findExecutable(QStringLiteral("systemctl")).isEmpty();
}

// A system tool found by findSystemTool; its exit code, or -1.
int runSystemTool(const QString &name, const QStringList &arguments)
{
    const QString program = findSystemTool(name);
    if (program.isEmpty())
        return -1;
    QProcess process;
    // What the tool says on stderr goes straight to this process's own, since the callers learn no
    // more than the exit code.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    // A tool that could not start fails this wait as well, so there is no separate wait for the
    // start; one that hangs is killed after 60 s.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(1000);
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// The first of the folders that holds the path; empty when none does.
QString holdingFolder(const QString &path, std::initializer_list<const char *> folders)
{
    // The slash at the end of both sides makes whole folder names match: "/home" becomes "/home/"
    // and is found, while "/homework/" does not begin with "/home/". cleanPath resolves ".."
    // first, so "/opt/../tmp/a" counts as "/tmp/a".
    const QString clean = QDir::cleanPath(path) + QLatin1Char('/');
    for (const char *folder : folders) {
        if (clean.startsWith(QLatin1String(folder) + QLatin1Char('/')))
            return QString::fromLatin1(folder);
    }
    return QString();
}

// The folders the unit hides from the service: ProtectHome makes the homes
// unreachable and PrivateTmp gives it temporary folders of its own.
QString folderHiddenFromTheUnit(const QString &path)
{
    return holdingFolder(path, {"/home", "/root", "/run/user", "/tmp", "/var/tmp"});
}

// Gives the folder and everything in it to the account; the folder itself
// becomes owner-only.
bool ownTree(const QString &root, uid_t uid, gid_t gid, QString *error)
{
    // lchown changes a symbolic link itself and not what it points to, so links in the tree leave
    // files elsewhere with their owner.
    const auto own = [&](const QString &path) {
        if (::lchown(QFile::encodeName(path).constData(), uid, gid) == 0)
            return true;
        *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    };
    if (!own(root) || ::chmod(QFile::encodeName(root).constData(), 0700) != 0) {
        // The caller passes error in empty: own() has filled it when lchown failed, and if it is
        // still empty the chmod did.
        if (error->isEmpty())
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Hidden and System take in dot files and dangling links too; without FollowSymlinks the walk
    // does not enter linked folders.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (!own(it.next()))
            return false;
    }
    return true;
}

// The kernel's short name of the process, at most 15 characters; empty when there is no such
// process.
QString processName(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

// Tells systemd (a Type=notify unit) where the service is; nothing otherwise.
void notifyServiceManager(const char *state)
{
#ifdef OXT_HAVE_SYSTEMD
    sd_notify(0, state);
#else
    Q_UNUSED(state)
#endif
}

// A value of a unit file: "%" starts a specifier there.
QString unitEscaped(const QString &value)
{
    QString escaped = value;
    escaped.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return escaped;
}

QString unitQuoted(const QString &value)
{
    QString escaped = unitEscaped(value);
    // Backslashes go before the quotes: done afterwards, this would double the backslash just put
    // before each quote. The value a"b%c comes out as "a\"b%%c".
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace

EServiceCommand parseServiceCommand(const QStringList &arguments)
{
    // Just the first argument counts and the match is exact: no argument means Exec, "-install"
    // gives Install, "--install" gives Unknown.
    if (arguments.isEmpty())
        return EServiceCommand::Exec;
    const QString a = arguments.first();
    if (a == QLatin1String("-e") || a == QLatin1String("-exec"))
        return EServiceCommand::Exec;
    if (a == QLatin1String("-i") || a == QLatin1String("-install"))
        return EServiceCommand::Install;
    if (a == QLatin1String("-u") || a == QLatin1String("-uninstall"))
        return EServiceCommand::Uninstall;
    if (a == QLatin1String("-t") || a == QLatin1String("-terminate"))
        return EServiceCommand::Terminate;
    if (a == QLatin1String("-v") || a == QLatin1String("-version"))
        return EServiceCommand::Version;
    if (a == QLatin1String("-h") || a == QLatin1String("-help"))
        return EServiceCommand::Help;
    if (a == QLatin1String("-p") || a == QLatin1String("-pause"))
        return EServiceCommand::Pause;
    if (a == QLatin1String("-r") || a == QLatin1String("-resume"))
        return EServiceCommand::Resume;
    return EServiceCommand::Unknown;
}

QString serviceUsage(const QString &programName)
{
    return QStringLiteral("Usage: %1 [switch]\n"
                          "  -e, -exec        run the service in the foreground (also without a switch)\n"
                          "  -i, -install     install the systemd unit \"%2\"\n"
                          "  -u, -uninstall   stop and remove the systemd unit\n"
                          "  -t, -terminate   stop the running service\n"
                          "  -v, -version     print the version\n"
                          "  -h, -help        print this text\n"
                          "Environment: OXT_DATA_DIR (data root), OXT_CLIENTS_PORT and OXT_KVT80_PORT (ports for\n"
                          "this run; 0 takes any free port, which the log names), OXT_ADMIN_PASSWORD (the\n"
                          "administrator's password on a first start).")
        .arg(programName, serviceUnitName());
}

QString serviceUnitName()
{
    // Without the ".service" suffix, which systemctl supplies by itself and the file paths below
    // add.
    return QStringLiteral("oxt-service");
}

QString serviceUnitFolder()
{
    // A value that is blank after trimming counts as not set, as with the other overrides below.
    const QString configured = qEnvironmentVariable("OXT_SYSTEMD_UNIT_DIR").trimmed();
    return configured.isEmpty() ? QStringLiteral("/etc/systemd/system") : configured;
}

QString serviceUnitFilePath()
{
    return joinPath(serviceUnitFolder(), serviceUnitName() + QStringLiteral(".service"));
}

QString packagedServiceUnitFilePath()
{
    const QString configured = qEnvironmentVariable("OXT_SYSTEMD_PACKAGE_UNIT_DIR").trimmed();
    // The override replaces both standard folders. The first folder that holds the file wins, and
    // an empty result tells install that it may write a unit of its own.
    const QStringList folders = configured.isEmpty()
                                    ? QStringList{QStringLiteral("/lib/systemd/system"), QStringLiteral("/usr/lib/systemd/system")}
                                    : QStringList{configured};
    for (const QString &folder : folders) {
        const QString path = joinPath(folder, serviceUnitName() + QStringLiteral(".service"));
        if (QFileInfo::exists(path))
            return path;
    }
    return QString();
}

QString findSystemTool(const QString &name)
{
    const QString onPath = QStandardPaths::findExecutable(name);
    // useradd and userdel usually lie in the sbin folders, which the PATH of a shell may leave
    // out.
    return onPath.isEmpty() ? QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
                            : onPath;
}

QString serviceUserName()
{
    const QString configured = qEnvironmentVariable("OXT_SERVICE_USER").trimmed();
    return configured.isEmpty() ? QStringLiteral("oxt") : configured;
}

int serviceWatchdogSeconds()
{
    // Goes into WatchdogSec=: systemd takes a service that sends no WATCHDOG=1 for 120 s as
    // failed, and Restart=on-failure starts it again.
    return 120;
}

QString serviceUnitDescription(const QString &displayName, const QString &description)
{
    return displayName + QStringLiteral(": ") + description;
}

QString serviceUnitText(const SServiceUnit &unit)
{
    // The unit must match what this build can send: Type=notify makes systemd wait for READY=1 and
    // WatchdogSec= for regular pings, and a build without libsystemd sends neither.
    const bool notify = serviceNotifiesReadiness();
    // The standard root is covered by StateDirectory= below. Another one needs ReadWritePaths=, as
    // ProtectSystem=strict makes nearly the whole file system read-only for the service.
    const bool ownRoot = !unit.dataRoot.isEmpty() && QDir::cleanPath(unit.dataRoot) != systemDataRoot();
    QString text;
    QTextStream out(&text);
    out << "[Unit]\n"
        << "Description=" << unitEscaped(unit.description) << "\n";
    if (!unit.documentation.isEmpty())
        out << "Documentation=" << unitEscaped(unit.documentation) << "\n";
    out << "After=network-online.target\n"
        << "Wants=network-online.target\n\n"
        << "[Service]\n"
        << "Type=" << (notify ? "notify" : "simple") << "\n"
        << "ExecStart=" << unitQuoted(unit.programPath) << " -e\n";
    if (!unit.dataRoot.isEmpty())
        out << "Environment=" << unitQuoted(QStringLiteral("OXT_DATA_DIR=") + unit.dataRoot) << "\n";
    if (notify) {
        out << "NotifyAccess=main\n"
            << "WatchdogSec=" << serviceWatchdogSeconds() << "\n";
    }
    // systemd makes the StateDirectory under /var/lib, so just the last part of the root is named:
    // /var/lib/oxt gives "oxt". An empty group falls back to one named like the user, which
    // useradd --user-group creates. The 300 s to stop are also what uninstall grants systemctl.
    out << "KillSignal=SIGTERM\n"
        << "TimeoutStopSec=300\n"
        << "Restart=on-failure\n"
        // Each instrument served holds three descriptors at most (see the cap): 2 000 instruments with their clients.
        << "LimitNOFILE=65536\n"
        // Its own account; the data root belongs to it and to nobody else.
        << "User=" << unit.user << "\n"
        << "Group=" << (unit.group.isEmpty() ? unit.user : unit.group) << "\n"
        << "StateDirectory=" << QFileInfo(systemDataRoot()).fileName() << "\n"
        << "StateDirectoryMode=0700\n"
        << "UMask=0077\n";
    if (ownRoot)
        out << "ReadWritePaths=" << unitQuoted(unit.dataRoot) << "\n";
    // The listeners are above 1024 and the service needs no privilege at all.
    out << "NoNewPrivileges=yes\n"
        << "CapabilityBoundingSet=\n"
        << "AmbientCapabilities=\n"
        << "ProtectSystem=strict\n"
        << "ProtectHome=yes\n"
        << "PrivateTmp=yes\n"
        << "PrivateMounts=yes\n";
    if (unit.serialPorts) {
        // Instruments on serial ports: the serial devices and nothing else.
        out << "DevicePolicy=closed\n"
            << "DeviceAllow=char-ttyS rw\n"
            << "DeviceAllow=char-ttyUSB rw\n"
            << "DeviceAllow=char-ttyACM rw\n"
            << "SupplementaryGroups=dialout\n";
    } else {
        // PrivateDevices= hides the physical devices and PrivateUsers= maps foreign groups such as
        // dialout away. Either would cut the service off from a serial port, so they are kept for
        // units without one.
        out << "PrivateDevices=yes\n"
            << "PrivateUsers=yes\n";
    }
    // The SystemCallFilter= lines build on each other: the first allows a set, the one with "~"
    // takes the privileged calls out of it again. A refused call fails with EPERM instead of
    // killing the service.
    out << "ProtectHostname=yes\n"
        << "ProtectClock=yes\n"
        << "ProtectKernelTunables=yes\n"
        << "ProtectKernelModules=yes\n"
        << "ProtectKernelLogs=yes\n"
        << "ProtectControlGroups=yes\n"
        << "ProtectProc=invisible\n"
        << "ProcSubset=pid\n"
        << "RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX\n"
        << "RestrictNamespaces=yes\n"
        << "RestrictRealtime=yes\n"
        << "RestrictSUIDSGID=yes\n"
        << "LockPersonality=yes\n"
        << "MemoryDenyWriteExecute=yes\n"
        << "RemoveIPC=yes\n"
        << "KeyringMode=private\n"
        << "SystemCallArchitectures=native\n"
        << "SystemCallFilter=@system-service\n"
        << "SystemCallFilter=~@privileged\n"
        << "SystemCallErrorNumber=EPERM\n\n"
        << "[Install]\n"
        << "WantedBy=multi-user.target\n";
    return text;
}

bool serviceNotifiesReadiness()
{
#ifdef OXT_HAVE_SYSTEMD
    return true;
#else
    return false;
#endif
}

QString servicePidFilePath()
{
    return serviceFolder(QStringLiteral("OXTService.pid"));
}

qint64 runningServicePid()
{
    QFile file(servicePidFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    const qint64 pid = QString::fromLatin1(file.readAll()).trimmed().toLongLong(&ok);
    // Zero and negative numbers must not pass: kill() would take them for a process group, and
    // callers read 0 as no running service.
    if (!ok || pid <= 0)
        return 0;
    // A stale file may name a pid that another program has now.
    const QString name = processName(pid);
    // The file name of the program must start with OXTService, or a running service is not
    // recognised. These 10 characters fit into the 15 that the kernel keeps.
    return name.startsWith(QLatin1String("OXTService")) ? pid : 0;
}

int portFromEnvironment(const char *name)
{
    bool ok = false;
    const uint port = qEnvironmentVariable(name).trimmed().toUInt(&ok);
    // 0 is a valid answer (any free port), so -1 stands for unset or unusable: "8080" gives 8080,
    // while "70000", "-1" and "abc" give -1.
    return ok && port <= 65535 ? int(port) : -1;
}

int openDescriptorLimit()
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 0;
    // rlim_t may hold more than an int, so a limit above INT_MAX is cut to it before the cast. The
    // 0 above stands for no limit and for one that could not be read.
    return int(qMin<rlim_t>(limit.rlim_cur, INT_MAX));
}

// ------------------------------------------------------------ host

CServiceHost::CServiceHost(int argc, char **argv, const QString &displayName)
    : m_argc(argc)
    , m_argv(argv)
    , m_displayName(displayName)
{
    ::openlog("oxt-service", LOG_PID, LOG_DAEMON);
}

CServiceHost::~CServiceHost()
{
    ::closelog();
}

// Goes to syslog and to stderr, so that a run in a terminal shows it as well. The text is an
// argument of "%s" and not the format itself, where a percent sign in it would be taken for a
// conversion.
void CServiceHost::logMessage(const QString &message, EMessageType type)
{
    const int priority = type == Error ? LOG_ERR : type == Warning ? LOG_WARNING : LOG_INFO;
    ::syslog(priority, "%s", message.toUtf8().constData());
    printLine(stderr, message);
}

int CServiceHost::exec()
{
    QStringList arguments;
    for (int i = 1; i < m_argc; ++i)
        arguments.append(QString::fromLocal8Bit(m_argv[i]));
    const QString program = QFileInfo(QString::fromLocal8Bit(m_argv[0])).fileName();
    switch (parseServiceCommand(arguments)) {
    case EServiceCommand::Exec: return runForeground();
    case EServiceCommand::Install: return install();
    case EServiceCommand::Uninstall: return uninstall();
    case EServiceCommand::Terminate: return terminate();
    case EServiceCommand::Version:
        printLine(stdout, m_displayName + QLatin1Char(' ') + m_version);
        return 0;
    case EServiceCommand::Help:
        printLine(stdout, serviceUsage(program));
        return 0;
    case EServiceCommand::Pause:
    case EServiceCommand::Resume:
        printLine(stderr, QStringLiteral("The service cannot be paused or resumed."));
        return 1;
    case EServiceCommand::Unknown:
        break;
    }
    printLine(stderr, serviceUsage(program));
    return 1;
}

int CServiceHost::runForeground()
{
    // Comes first, as the socket notifier, the watchdog and the event loop below need the
    // application object.
    createApplication(m_argc, m_argv);
    const qint64 running = runningServicePid();
    // A file left by a killed run may hold the very pid this process has now, as in a container
    // where pids start over; that is no second service.
    if (running != 0 && running != qint64(::getpid())) {
        logMessage(QStringLiteral("The service already runs on this data folder (%1)").arg(servicePidFilePath()), Error);
        return 1;
    }
    // Before start(): a signal that comes while the service is starting leaves its byte in the
    // pipe and is handled once the event loop runs, instead of ending the process halfway.
    watchStopSignals();
    if (!writePidFile())
        logMessage(QStringLiteral("The pid file %1 could not be written").arg(servicePidFilePath()), Warning);
    start();
    // Sent once start() has returned, since under Type=notify "systemctl start" and units ordered
    // after this one wait for it.
    notifyServiceManager("READY=1");
    startWatchdog();
    const int code = QCoreApplication::exec();
    removePidFile();
    if (!m_stoppedCleanly) {
        // Threads that did not end would take the process down at exit.
        logMessage(QStringLiteral("The service did not stop in time"), Error);
        // _Exit runs no destructors and no exit handlers, so it cannot hang on the threads left,
        // but it flushes nothing either: the stdio buffers are written out first.
        std::fflush(nullptr);
        std::_Exit(1);
    }
    return code;
}

// Only under a unit with WatchdogSec=.
void CServiceHost::startWatchdog()
{
    const int intervalMs = CServiceWatchdog::intervalFromEnvironment();
    if (intervalMs <= 0)
        return;
    m_watchdog = new CServiceWatchdog(
        intervalMs, [] { notifyServiceManager("WATCHDOG=1"); }, [this] { return watchedThreads(); },
        QCoreApplication::instance());
    m_watchdog->start();
}

void CServiceHost::watchStopSignals()
{
    if (!openStopPipe())
        return;
    // Turns the byte in the pipe into a call on the main thread, where stop() may use Qt and take
    // locks, unlike in the handler.
    m_stopNotifier = new QSocketNotifier(s_stopPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(m_stopNotifier, &QSocketNotifier::activated, m_stopNotifier, [this] { onStopSignal(); });
}

void CServiceHost::onStopSignal()
{
    char bytes[16];
    // Emptied whole, since the notifier fires again as long as a byte is left. Several signals
    // that came together count as one.
    while (::read(s_stopPipe[0], bytes, sizeof bytes) > 0) {
    }
    // A further SIGTERM or SIGINT must not run stop() a second time.
    if (m_stopping)
        return;
    m_stopping = true;
    if (m_watchdog)
        m_watchdog->stop();
    notifyServiceManager("STOPPING=1");
    m_stoppedCleanly = stop();
    // Ends the exec() in runForeground, which then looks at m_stoppedCleanly: true lets the
    // process return 0 the normal way, false leads to the _Exit(1) there.
    QCoreApplication::exit(m_stoppedCleanly ? 0 : 1);
}

bool CServiceHost::writePidFile()
{
    const QString path = servicePidFilePath();
    // writeFileAtomically needs the folder to exist; if it could not be made, the write fails and
    // reports that. The rename means that a reader does not see half a pid.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return writeFileAtomically(path, QByteArray::number(qint64(::getpid())) + '\n');
}

void CServiceHost::removePidFile()
{
    // Removed just when it names this process: a file that another run has written since stays.
    if (runningServicePid() == qint64(::getpid()))
        QFile::remove(servicePidFilePath());
}

// What -i has done so far, so that a failed step takes it all back.
struct CServiceHost::SInstallSteps
{
    QString user;
    // Tells an account made by this run from one that was there before, which a rollback must
    // leave alone.
    bool userCreated = false;
    bool unitWritten = false;
    bool unitExisted = false;
    QByteArray previousUnit;
    QString dataRoot;
    bool dataRootCreated = false;

    // Takes back the unit first, then the folder and the account, so that the unit is gone before
    // the user it names. Steps that were not reached have their flags still false and are passed
    // over.
    void rollBack()
    {
        if (unitWritten) {
            if (unitExisted)
                writeFileAtomically(serviceUnitFilePath(), previousUnit);
            else
                QFile::remove(serviceUnitFilePath());
            runSystemctl({QStringLiteral("daemon-reload")});
        }
        // rmdir removes an empty folder and fails on any other, so files in it are not lost.
        if (dataRootCreated)
            QDir().rmdir(dataRoot);
        if (userCreated)
            runSystemTool(QStringLiteral("userdel"), {user});
    }
};

int CServiceHost::install()
{
    // The package's unit runs the service already; a second one in /etc would
    // hide it and outlive the package.
    const QString packaged = packagedServiceUnitFilePath();
    if (!packaged.isEmpty()) {
        printLine(stdout, QStringLiteral("The package installed the unit %1 already; nothing is written. "
                                         "Start it with: systemctl start %2")
                              .arg(packaged, serviceUnitName()));
        return 0;
    }
    const QString unitPath = serviceUnitFilePath();
    const QString user = serviceUserName();
    if (::geteuid() != 0)
        return failInstall(QStringLiteral("-i must run as root: it creates the system user %1 and writes %2")
                               .arg(user, unitPath));
    if (!hasSystemctl())
        return failInstall(QStringLiteral("systemctl was not found: the service installs as a systemd unit"));
    const QString program = programPath();
    // Checked before anything is created: a unit whose program the service cannot reach would
    // install and then fail to start. A program at /home/me/OXTService ends here, with "/home" in
    // the message.
    const QString hidden = folderHiddenFromTheUnit(program);
    if (!hidden.isEmpty())
        return failInstall(QStringLiteral("The program %1 lies under %2, which the unit hides from the service; "
                                          "install it elsewhere (for example under /opt or /usr/local) and run -i "
                                          "from there")
                               .arg(program, hidden));
    // Empty means that the variable is not set: the unit then carries no OXT_DATA_DIR. When it is
    // set, its folder is written into the unit, as a service started by systemd does not inherit
    // the environment of this shell.
    const QString dataRoot = qEnvironmentVariable("OXT_DATA_DIR").trimmed().isEmpty() ? QString() : commonAppDataRoot();
    const QString hiddenData = dataRoot.isEmpty() ? QString() : folderHiddenFromTheUnit(dataRoot);
    if (!hiddenData.isEmpty())
        return failInstall(QStringLiteral("The data folder %1 lies under %2, which the unit hides from the service; "
                                          "choose another OXT_DATA_DIR")
                               .arg(dataRoot, hiddenData));

    SInstallSteps steps;
    steps.user = user;
    steps.dataRoot = dataRoot;
    QString failure;
    if (!installSteps(steps, &failure)) {
        steps.rollBack();
        return failInstall(failure + QStringLiteral("; nothing is installed"));
    }
    printLine(stdout, QStringLiteral("Installed %1, running as the user %2 with its data in %3")
                          .arg(unitPath, user, dataRoot.isEmpty() ? systemDataRoot() : dataRoot));
    return 0;
}

bool CServiceHost::installSteps(SInstallSteps &steps, QString *failure)
{
    if (!::getpwnam(steps.user.toLocal8Bit().constData())) {
        const int code = runSystemTool(QStringLiteral("useradd"),
                                       {QStringLiteral("--system"), QStringLiteral("--user-group"),
                                        QStringLiteral("--home-dir"), systemDataRoot(), QStringLiteral("--no-create-home"),
                                        QStringLiteral("--shell"), QStringLiteral("/usr/sbin/nologin"),
                                        QStringLiteral("--comment"), QStringLiteral("OXT service"), steps.user});
        // Looked up whatever the exit code was: useradd can fail after it has added the account,
        // and rollBack must then remove it.
        const passwd *created = ::getpwnam(steps.user.toLocal8Bit().constData());
        steps.userCreated = created != nullptr;
        if (code != 0 || !created) {
            *failure = QStringLiteral("useradd could not create the system user %1").arg(steps.user);
            return false;
        }
    }
    const passwd *account = ::getpwnam(steps.user.toLocal8Bit().constData());
    if (!account) {
        *failure = QStringLiteral("The user %1 is not known").arg(steps.user);
        return false;
    }
    // getpwnam answers from storage that a later lookup may overwrite, so the ids are copied out
    // here.
    const uid_t uid = account->pw_uid;
    const gid_t gid = account->pw_gid;

    SServiceUnit unit;
    unit.programPath = programPath();
    unit.description = serviceUnitDescription(m_displayName, m_description);
    unit.dataRoot = steps.dataRoot;
    unit.user = steps.user;
    // An account that was there before may have a primary group with another name. If the group
    // has no entry, the unit text falls back to the user's name.
    if (const group *primary = ::getgrgid(gid))
        unit.group = QString::fromLocal8Bit(primary->gr_name);
    // Decided now from the data root: the device rules stay as written in the unit until -i runs
    // again.
    unit.serialPorts = serialPortsConfigured(steps.dataRoot.isEmpty() ? systemDataRoot() : steps.dataRoot);
    const QString unitPath = serviceUnitFilePath();
    QFile previous(unitPath);
    // Read before the write replaces it, so that a repeated -i that fails can put the earlier unit
    // back.
    steps.unitExisted = previous.exists();
    if (steps.unitExisted && previous.open(QIODevice::ReadOnly))
        steps.previousUnit = previous.readAll();
    QDir().mkpath(serviceUnitFolder());
    QString error;
    // Set before the write, so that a failure from here on makes rollBack see to the unit file and
    // reload systemd.
    steps.unitWritten = true;
    if (!writeFileAtomically(unitPath, serviceUnitText(unit).toUtf8(), &error)) {
        *failure = QStringLiteral("Cannot write %1: %2").arg(unitPath, error);
        return false;
    }
    if (!unit.serialPorts)
        printLine(stdout, QStringLiteral("No instrument is configured on a serial port, so the service sees no serial "
                                         "devices; run -i again after configuring one"));

    // A data root of its own belongs to the service's user; systemd sees to
    // /var/lib/oxt itself.
    if (!steps.dataRoot.isEmpty()) {
        // Asked before mkpath, after which the folder exists in either case.
        steps.dataRootCreated = !QFileInfo::exists(steps.dataRoot);
        if (!QDir().mkpath(steps.dataRoot) || !ownTree(steps.dataRoot, uid, gid, &error)) {
            *failure = QStringLiteral("Cannot give the data folder %1 to the user %2: %3")
                           .arg(steps.dataRoot, steps.user, error);
            return false;
        }
    }
    // Started with the system, as the service's start type asks.
    if (runSystemctl({QStringLiteral("daemon-reload")}) != 0) {
        *failure = QStringLiteral("systemctl daemon-reload failed");
        return false;
    }
    // Sets up the start at boot; the service is not started now.
    if (runSystemctl({QStringLiteral("enable"), serviceUnitName()}) != 0) {
        *failure = QStringLiteral("systemctl could not enable %1").arg(serviceUnitName());
        return false;
    }
    return true;
}

int CServiceHost::failInstall(const QString &message)
{
    printLine(stderr, message);
    return 1;
}

// The user and the data stay, as with Debian's packages: files the service
// wrote keep their owner.
int CServiceHost::uninstall()
{
    const QString unitPath = serviceUnitFilePath();
    if (!QFileInfo::exists(unitPath)) {
        const QString packaged = packagedServiceUnitFilePath();
        if (!packaged.isEmpty())
            return failInstall(QStringLiteral("The unit %1 belongs to the package oxt-service; remove the package "
                                              "instead (apt-get remove oxt-service)")
                                   .arg(packaged));
        return failInstall(QStringLiteral("The service is not installed"));
    }
    if (::geteuid() != 0)
        return failInstall(QStringLiteral("-u must run as root: it removes %1").arg(unitPath));
    if (!hasSystemctl())
        return failInstall(QStringLiteral("systemctl was not found: the unit %1 stays").arg(unitPath));
    // systemctl needs the unit to stop and disable it, so the file is removed after this. The 300
    // s match TimeoutStopSec= in the unit; the default of 30 s could run out while the service is
    // still stopping.
    if (runSystemctl({QStringLiteral("disable"), QStringLiteral("--now"), serviceUnitName()}, nullptr, 300000) != 0)
        return failInstall(QStringLiteral("systemctl could not stop and disable %1; the unit stays installed")
                               .arg(serviceUnitName()));
    if (!QFile::remove(unitPath))
        return failInstall(QStringLiteral("Cannot remove %1").arg(unitPath));
    // systemd keeps the unit it has loaded until it is told to read the folders again.
    if (runSystemctl({QStringLiteral("daemon-reload")}) != 0)
        return failInstall(QStringLiteral("systemctl daemon-reload failed after %1 was removed").arg(unitPath));
    printLine(stdout, QStringLiteral("Uninstalled %1; the user %2 and the data stay").arg(serviceUnitName(), serviceUserName()));
    return 0;
}

int CServiceHost::terminate()
{
    CServiceControl control(programPath());
    // CServiceControl covers a unit and a foreground run alike. Nothing to stop counts as a
    // failure here and gives 1, whereas stop() alone would report success.
    if (!control.running()) {
        printLine(stderr, QStringLiteral("The service is not running"));
        return 1;
    }
    return control.stop() ? 0 : 1;
}

} // namespace OXTPlatform
