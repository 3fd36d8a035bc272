#pragma once

// Runs the real OXTService program in the foreground for a test: its own
// temporary data root, free client and instrument ports, a known
// administrator password. start() waits for "Application is working now!",
// stop() sends SIGTERM and gives the exit code; log() is what the program
// wrote (its state lines among it).
//
// The test's CMakeLists.txt passes the program's path, e.g.
//   target_compile_definitions(tst_x PRIVATE OXT_SERVICE_BINARY="$<TARGET_FILE:OXTService>")

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTranslator>

#include <csignal>

class CServiceProcess
{
public:
    static constexpr const char *WorkingText = "Application is working now!";
    static constexpr const char *StoppedText = "Application is stopped!";

    // A state text as the program writes it: through the Russian translation
    // it loads from its own Translations folder, when that is there.
    static QString loggedText(const char *text, const QString &program)
    {
        QTranslator translator;
        const QString folder = QFileInfo(program).absolutePath() + QStringLiteral("/Translations");
        if (translator.load(QStringLiteral("oxtserver_ru"), folder)) {
            const QString translated = translator.translate("QObject", text, "ServerManagerMessages");
            if (!translated.isEmpty())
                return translated;
        }
        return QString::fromUtf8(text);
    }
    QString loggedText(const char *text) const { return loggedText(text, m_program); }

#ifdef OXT_SERVICE_BINARY
    CServiceProcess() : CServiceProcess(QStringLiteral(OXT_SERVICE_BINARY)) {}
#endif
    explicit CServiceProcess(const QString &program)
        : m_program(program)
        , m_environment(QProcessEnvironment::systemEnvironment())
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        setDataRoot(m_ownRoot.path());
        m_clientsPort = freePort();
        m_kvt80Port = freePort(m_clientsPort);
        setEnvironment(QStringLiteral("OXT_ADMIN_PASSWORD"), adminPassword());
    }
    ~CServiceProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    CServiceProcess(const CServiceProcess &) = delete;
    CServiceProcess &operator=(const CServiceProcess &) = delete;

    // Another root, e.g. to start a second run on the same data.
    void setDataRoot(const QString &root) { m_dataRoot = root; setEnvironment(QStringLiteral("OXT_DATA_DIR"), root); }
    QString dataRoot() const { return m_dataRoot; }
    // <data root>/R-7092/<sub>
    QString serviceFolder(const QString &sub = QString()) const
    {
        const QString folder = QDir(m_dataRoot).filePath(QStringLiteral("R-7092"));
        return sub.isEmpty() ? folder : QDir(folder).filePath(sub);
    }
    void setEnvironment(const QString &name, const QString &value) { m_environment.insert(name, value); }
    // Starts the program through another that execs it, e.g. setpriv to run
    // it as another user: launcher arguments..., program, "-e".
    void setLauncher(const QString &launcher, const QStringList &arguments)
    {
        m_launcher = launcher;
        m_launcherArguments = arguments;
    }

    quint16 clientsPort() const { return m_clientsPort; }
    quint16 kvt80Port() const { return m_kvt80Port; }
    static QString adminLogin() { return QStringLiteral("admin"); }
    static QString adminPassword() { return QStringLiteral("test-admin-password"); }

    // Starts the program with "-e" and waits for the working state.
    bool start(int timeoutMs = 30000)
    {
        m_output.clear();
        QProcessEnvironment environment = m_environment;
        environment.insert(QStringLiteral("OXT_CLIENTS_PORT"), QString::number(m_clientsPort));
        environment.insert(QStringLiteral("OXT_KVT80_PORT"), QString::number(m_kvt80Port));
        m_process.setProcessEnvironment(environment);
        if (m_launcher.isEmpty())
            m_process.start(m_program, {QStringLiteral("-e")});
        else
            m_process.start(m_launcher, m_launcherArguments + QStringList{m_program, QStringLiteral("-e")});
        if (!m_process.waitForStarted(timeoutMs))
            return false;
        return waitForLog(loggedText(WorkingText), timeoutMs);
    }

    // SIGTERM, then the exit code once the program ends; -1 when it did not
    // end in time or crashed.
    int stop(int timeoutMs = 60000)
    {
        if (m_process.state() == QProcess::NotRunning)
            return -1;
        ::kill(pid_t(m_process.processId()), SIGTERM);
        const bool finished = m_process.waitForFinished(timeoutMs);
        readOutput();
        if (!finished || m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        return m_process.exitCode();
    }

    // Waits until the program's output holds the text (or it has ended).
    bool waitForLog(const QString &text, int timeoutMs = 10000)
    {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            readOutput();
            if (m_output.contains(text))
                return true;
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return false;
            m_process.waitForReadyRead(int(qBound<qint64>(1, deadline.remainingTime(), 50)));
            QCoreApplication::processEvents();
        }
    }

    QString log()
    {
        readOutput();
        return m_output;
    }
    qint64 processId() const { return m_process.processId(); }

    // SIGSTOP, then waits until every thread of the program has stopped: the
    // signal stops the threads one by one as each gets the processor, so on a
    // loaded machine one of them can still answer for a while after kill().
    bool pause(int timeoutMs = 5000)
    {
        const pid_t pid = pid_t(m_process.processId());
        if (pid <= 0 || ::kill(pid, SIGSTOP) != 0)
            return false;
        QDeadlineTimer deadline(timeoutMs);
        while (!allThreadsStopped(pid)) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(2);
        }
        return true;
    }
    void resume()
    {
        if (m_process.processId() > 0)
            ::kill(pid_t(m_process.processId()), SIGCONT);
    }
    QProcess &process() { return m_process; }

    // A port nothing listens on right now (different from avoid).
    static quint16 freePort(quint16 avoid = 0)
    {
        for (;;) {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::Any, 0))
                return 0;
            if (probe.serverPort() != avoid)
                return probe.serverPort();
        }
    }

private:
    // The state letter of /proc/<pid>/task/<tid>/stat follows the name in
    // parentheses; 'T' is stopped by a signal.
    static bool allThreadsStopped(pid_t pid)
    {
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
        const QStringList threads = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        if (threads.isEmpty())
            return false;
        for (const QString &thread : threads) {
            QFile stat(tasks.filePath(thread + QStringLiteral("/stat")));
            if (!stat.open(QIODevice::ReadOnly))
                return false;
            const QByteArray line = stat.readAll();
            const int end = line.lastIndexOf(')');
            if (end < 0 || line.size() < end + 3 || line.at(end + 2) != 'T')
                return false;
        }
        return true;
    }

    void readOutput() { m_output += QString::fromUtf8(m_process.readAll()); }

    QString m_program;
    QString m_launcher;
    QStringList m_launcherArguments;
    QTemporaryDir m_ownRoot;
    QString m_dataRoot;
    QProcessEnvironment m_environment;
    QProcess m_process;
    QString m_output;
    quint16 m_clientsPort = 0;
    quint16 m_kvt80Port = 0;
};
