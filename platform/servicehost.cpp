#include "servicehost.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTextStream>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>
#ifdef OXT_HAVE_SYSTEMD
#include <systemd/sd-daemon.h>
#endif

#include "platform/folders.h"
#include "platform/savefile.h"
#include "platform/servicecontrol.h"

namespace OXTPlatform {

namespace {

// The signal handler's end of the self-pipe; the main thread reads the other.
int s_stopPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    const int saved = errno;
    if (s_stopPipe[1] >= 0)
        (void)::write(s_stopPipe[1], &byte, 1);
    errno = saved;
}

bool openStopPipe()
{
    if (s_stopPipe[0] >= 0)
        return true;
    if (::pipe2(s_stopPipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        s_stopPipe[0] = s_stopPipe[1] = -1;
        return false;
    }
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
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

} // namespace

EServiceCommand parseServiceCommand(const QStringList &arguments)
{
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
                          "this run), OXT_ADMIN_PASSWORD (the administrator's password on a first start).")
        .arg(programName, serviceUnitName());
}

QString serviceUnitName()
{
    return QStringLiteral("oxt-service");
}

QString serviceUnitFolder()
{
    const QString configured = qEnvironmentVariable("OXT_SYSTEMD_UNIT_DIR").trimmed();
    return configured.isEmpty() ? QStringLiteral("/etc/systemd/system") : configured;
}

QString serviceUnitFilePath()
{
    return joinPath(serviceUnitFolder(), serviceUnitName() + QStringLiteral(".service"));
}

QString serviceUnitText(const QString &programPath, const QString &description, const QString &dataRoot)
{
    QString text;
    QTextStream out(&text);
    out << "[Unit]\n"
        << "Description=" << description << "\n"
        << "After=network-online.target\n"
        << "Wants=network-online.target\n\n"
        << "[Service]\n"
        << "Type=" << (serviceNotifiesReadiness() ? "notify" : "simple") << "\n"
        << "ExecStart=\"" << programPath << "\" -e\n";
    if (!dataRoot.isEmpty())
        out << "Environment=\"OXT_DATA_DIR=" << dataRoot << "\"\n";
    out << "KillSignal=SIGTERM\n"
        << "TimeoutStopSec=300\n"
        << "Restart=on-failure\n\n"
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
    if (!ok || pid <= 0)
        return 0;
    // A stale file may name a pid that another program has now.
    const QString name = processName(pid);
    return name.startsWith(QLatin1String("OXTService")) ? pid : 0;
}

quint16 portFromEnvironment(const char *name)
{
    bool ok = false;
    const uint port = qEnvironmentVariable(name).trimmed().toUInt(&ok);
    return ok && port > 0 && port <= 65535 ? quint16(port) : 0;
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
    createApplication(m_argc, m_argv);
    const qint64 running = runningServicePid();
    if (running != 0 && running != qint64(::getpid())) {
        logMessage(QStringLiteral("The service already runs on this data folder (%1)").arg(servicePidFilePath()), Error);
        return 1;
    }
    watchStopSignals();
    if (!writePidFile())
        logMessage(QStringLiteral("The pid file %1 could not be written").arg(servicePidFilePath()), Warning);
    start();
    notifyServiceManager("READY=1");
    const int code = QCoreApplication::exec();
    removePidFile();
    if (!m_stoppedCleanly) {
        // Threads that did not end would take the process down at exit.
        logMessage(QStringLiteral("The service did not stop in time"), Error);
        std::fflush(nullptr);
        std::_Exit(1);
    }
    return code;
}

void CServiceHost::watchStopSignals()
{
    if (!openStopPipe())
        return;
    m_stopNotifier = new QSocketNotifier(s_stopPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(m_stopNotifier, &QSocketNotifier::activated, m_stopNotifier, [this] { onStopSignal(); });
}

void CServiceHost::onStopSignal()
{
    char bytes[16];
    while (::read(s_stopPipe[0], bytes, sizeof bytes) > 0) {
    }
    if (m_stopping)
        return;
    m_stopping = true;
    notifyServiceManager("STOPPING=1");
    m_stoppedCleanly = stop();
    QCoreApplication::exit(m_stoppedCleanly ? 0 : 1);
}

bool CServiceHost::writePidFile()
{
    const QString path = servicePidFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    return writeFileAtomically(path, QByteArray::number(qint64(::getpid())) + '\n');
}

void CServiceHost::removePidFile()
{
    if (runningServicePid() == qint64(::getpid()))
        QFile::remove(servicePidFilePath());
}

int CServiceHost::install()
{
    const QString program = programPath();
    const QString dataRoot = qEnvironmentVariable("OXT_DATA_DIR").trimmed().isEmpty() ? QString() : commonAppDataRoot();
    QDir().mkpath(serviceUnitFolder());
    const QByteArray unit = serviceUnitText(program, m_displayName + QStringLiteral(": ") + m_description, dataRoot).toUtf8();
    if (!writeFileAtomically(serviceUnitFilePath(), unit)) {
        printLine(stderr, QStringLiteral("Cannot write %1").arg(serviceUnitFilePath()));
        return 1;
    }
    // Started with the system, as the service's start type asks.
    if (runSystemctl({QStringLiteral("daemon-reload")}) != 0
        || runSystemctl({QStringLiteral("enable"), serviceUnitName()}) != 0)
        printLine(stderr, QStringLiteral("systemctl could not enable %1; the unit file is written").arg(serviceUnitName()));
    printLine(stdout, QStringLiteral("Installed %1").arg(serviceUnitFilePath()));
    return 0;
}

int CServiceHost::uninstall()
{
    if (!QFileInfo::exists(serviceUnitFilePath())) {
        printLine(stderr, QStringLiteral("The service is not installed"));
        return 1;
    }
    runSystemctl({QStringLiteral("disable"), QStringLiteral("--now"), serviceUnitName()}, nullptr, 300000);
    if (!QFile::remove(serviceUnitFilePath())) {
        printLine(stderr, QStringLiteral("Cannot remove %1").arg(serviceUnitFilePath()));
        return 1;
    }
    runSystemctl({QStringLiteral("daemon-reload")});
    printLine(stdout, QStringLiteral("Uninstalled %1").arg(serviceUnitName()));
    return 0;
}

int CServiceHost::terminate()
{
    CServiceControl control(programPath());
    if (!control.running()) {
        printLine(stderr, QStringLiteral("The service is not running"));
        return 1;
    }
    return control.stop() ? 0 : 1;
}

} // namespace OXTPlatform
