#pragma once

// Runs the real OXTService program in the foreground for a test: its own
// temporary data root, client and instrument ports reserved for it (see
// reservedport.h) for as long as the object lives, so that a restart finds
// them again, a known administrator password. start() waits for "Application
// is working now!" and for both listeners to say they listen, stop() sends
// SIGTERM and gives the exit code; log() is what the program wrote (its state
// and listener lines among it).
//
// The test's CMakeLists.txt passes the program's path, e.g.
//   target_compile_definitions(tst_x PRIVATE OXT_SERVICE_BINARY="$<TARGET_FILE:OXTService>")

#include <QCoreApplication>
#include <QDate>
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

#include "hangbound.h"
#include "reservedport.h"

class CServiceProcess
{
public:
    static constexpr const char *WorkingText = "Application is working now!";
    static constexpr const char *StoppedText = "Application is stopped!";
    // The listener lines of the program's journal, "<listener> listens on port N".
    static constexpr const char *ClientsListenerText = "the clients listener";
    static constexpr const char *InstrumentListenerText = "the instrument listener";
    static QString listensText(const char *listener)
    {
        return QStringLiteral("CServerManager: %1 listens on port ").arg(QLatin1String(listener));
    }
    static QString cannotListenText(const char *listener)
    {
        return QStringLiteral("CServerManager: %1 cannot listen on port ").arg(QLatin1String(listener));
    }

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
        m_clientsPort = m_clientsReservation.port();
        m_kvt80Port = m_kvt80Reservation.port();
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
    // Today's main log of the program: beside it when its folder is
    // writable (and then shared with every other run), else under the data root.
    QString mainLogPath() const
    {
        const QString programFolder = QFileInfo(m_program).absolutePath();
        const QString folder = QFileInfo(programFolder).isWritable() ? programFolder : m_dataRoot;
        return QDir(folder).filePath(QStringLiteral("Logs/OXT_%1.log")
                                         .arg(QDate::currentDate().toString(QStringLiteral("dd.MM.yy"))));
    }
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

    // Whether start() waits for both listeners to listen (the default); a
    // test of a port that cannot be had turns it off.
    void setWaitForListeners(bool wait) { m_waitForListeners = wait; }
    // The program takes any free ports (0) and start() learns them from its
    // listener lines, in place of the reserved ones.
    void useAnyFreePorts() { m_clientsPort = m_kvt80Port = 0; }

    // Starts the program with "-e" and waits for the working state and the
    // listeners; false at once when a listener reports that it cannot listen.
    bool start(int timeoutMs = OXTTest::kHangMs)
    {
        // A start on a loaded machine can take many times an idle one's.
        timeoutMs = OXTTest::hangBound(timeoutMs);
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
        if (!waitForLog(loggedText(WorkingText), timeoutMs))
            return false;
        return !m_waitForListeners
               || (waitForListening(ClientsListenerText, m_clientsPort, timeoutMs)
                   && waitForListening(InstrumentListenerText, m_kvt80Port, timeoutMs));
    }

    // Waits for the listener's line naming the port it listens on; false when
    // it names another port or says it cannot listen. A port of 0 takes the
    // one named.
    bool waitForListening(const char *listener, quint16 &port, int timeoutMs = OXTTest::kHangMs)
    {
        timeoutMs = OXTTest::hangBound(timeoutMs);
        const QString listens = listensText(listener);
        const QString cannot = cannotListenText(listener);
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            readOutput();
            const int at = m_output.indexOf(listens);
            if (at >= 0) {
                const int end = m_output.indexOf(QLatin1Char('\n'), at);
                if (end >= 0) {
                    const uint named = m_output.mid(at + listens.size(), end - at - listens.size()).trimmed().toUInt();
                    if (port == 0 && named > 0 && named <= 65535)
                        port = quint16(named);
                    return named == port;
                }
            }
            if (m_output.contains(cannot) || deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return false;
            m_process.waitForReadyRead(int(qBound<qint64>(1, deadline.remainingTime(), 50)));
            QCoreApplication::processEvents();
        }
    }

    // SIGTERM, then the exit code once the program ends; -1 when it did not
    // end in time or crashed.
    int stop(int timeoutMs = OXTTest::kHangMs)
    {
        timeoutMs = OXTTest::hangBound(timeoutMs);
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
    bool waitForLog(const QString &text, int timeoutMs = OXTTest::kHangMs)
    {
        timeoutMs = OXTTest::hangBound(timeoutMs);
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
    // loaded machine one of them can still answer for a while after kill(),
    // and one in an uninterruptible wait (a write to a busy disk) stops only
    // when the wait ends.
    bool pause(int timeoutMs = OXTTest::kHangMs)
    {
        timeoutMs = OXTTest::hangBound(timeoutMs);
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

    // A port for a listener the test starts later, or one to keep closed:
    // reserved for this test process until it ends (see reservedport.h).
    static quint16 reservedPort() { return OXTTest::reservedPort(); }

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
    OXTTest::CReservedPort m_clientsReservation;
    OXTTest::CReservedPort m_kvt80Reservation;
    bool m_waitForListeners = true;
    QTemporaryDir m_ownRoot;
    QString m_dataRoot;
    QProcessEnvironment m_environment;
    QProcess m_process;
    QString m_output;
    quint16 m_clientsPort = 0;
    quint16 m_kvt80Port = 0;
};
