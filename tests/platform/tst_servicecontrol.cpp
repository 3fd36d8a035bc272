// The service host's switches and the controller's side of the service,
// against the real OXTService program and a stand-in systemctl first on PATH.

#include "eventwait.h"
#include "hangbound.h"
#include "model/connectioninfo.h"
#include "model/device.h"
#include "model/jsongraph.h"
#include "model/message.h"
#include "model/system.h"
#include "platform/servicecontrol.h"
#include "platform/servicehost.h"

#include "programfolder.h"
#include "serviceprocess.h"
#include "standinsystemctl.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace OXTCore;
using namespace OXTPlatform;

namespace {

// Records its arguments; "start" and "stop" switch the unit's active mark;
// the command named by OXT_TEST_SYSTEMCTL_FAIL fails.
const char kStandInSystemctl[] = R"(#!/bin/sh
echo "$*" >> "$OXT_TEST_SYSTEMCTL_LOG"
[ -n "$OXT_TEST_SYSTEMCTL_FAIL" ] && [ "$1" = "$OXT_TEST_SYSTEMCTL_FAIL" ] && exit 1
case "$1" in
  is-active) [ -f "$OXT_TEST_SYSTEMCTL_STATE/active" ] && exit 0; exit 3 ;;
  start) touch "$OXT_TEST_SYSTEMCTL_STATE/active" ;;
  stop|disable) rm -f "$OXT_TEST_SYSTEMCTL_STATE/active" ;;
esac
exit 0
)";

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The datagram socket systemd would listen on for a Type=notify unit.
class CNotifySocket
{
public:
    explicit CNotifySocket(const QString &path)
    {
        // A datagram socket keeps message borders, so one recv() in next() returns one
        // notification and never two run together.
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path);
        // A socket that could not be made or bound leaves m_bound false. The test checks bound()
        // before it starts the service, which would otherwise have nowhere to send.
        m_bound = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }
    ~CNotifySocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool bound() const { return m_bound; }
    // Waits for a datagram that holds the text; those before it are dropped.
    bool waitFor(const QByteArray &text, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            // Each turn waits only for what is left of the time. At least 1 ms is passed, since
            // the time may run out between the two readings and poll() takes a negative timeout as
            // endless.
            if (next(int(qMax<qint64>(1, timeoutMs - timer.elapsed()))).contains(text))
                return true;
        }
        return false;
    }
    // The next datagram, or empty after timeoutMs.
    QByteArray next(int timeoutMs)
    {
        pollfd item = {m_fd, POLLIN, 0};
        // poll() returns 0 on a timeout and -1 on an error; both give an empty array, which
        // contains none of the texts the tests look for.
        if (::poll(&item, 1, timeoutMs) != 1)
            return QByteArray();
        char buffer[512];
        const ssize_t size = ::recv(m_fd, buffer, sizeof buffer, 0);
        return size > 0 ? QByteArray(buffer, int(size)) : QByteArray();
    }

private:
    int m_fd = -1;
    bool m_bound = false;
};

bool userExists(const QString &name)
{
    return ::getpwnam(name.toLocal8Bit().constData()) != nullptr;
}

// systemd's own checks of a unit file, run offline: "verify" and the exposure
// that "security" rates it at (-1 when the rating cannot be read).
struct SUnitCheck
{
    // Stays -1 when the tool could not be started or did not finish, so a caller that expects 0
    // fails instead of taking silence for consent.
    int verifyCode = -1;
    QString verifyOutput;
    double exposure = -1;
    QString securityOutput;
};

SUnitCheck checkUnit(const QString &path)
{
    SUnitCheck check;
    QProcess verify;
    // The tool writes its findings to standard error; merged, they end up in the text that a
    // failing check prints.
    verify.setProcessChannelMode(QProcess::MergedChannels);
    verify.start(findSystemTool(QStringLiteral("systemd-analyze")), {QStringLiteral("verify"), path});
    // False both for a run past the bound and for a program that never started; the fields then
    // keep their -1.
    if (verify.waitForFinished(OXTTest::kHangMs)) {
        check.verifyCode = verify.exitCode();
        check.verifyOutput = QString::fromLocal8Bit(verify.readAll());
    }
    QProcess security;
    security.setProcessChannelMode(QProcess::MergedChannels);
    security.start(findSystemTool(QStringLiteral("systemd-analyze")),
                   {QStringLiteral("security"), QStringLiteral("--offline=yes"), QStringLiteral("--no-pager"), path});
    if (security.waitForFinished(OXTTest::kHangMs)) {
        check.securityOutput = QString::fromUtf8(security.readAll());
        // The rating is read from the summary line: "Overall exposure level for
        // oxt-service.service: 2.3 OK" gives 2.3. When the wording does not match, exposure stays
        // -1, which the callers reject.
        const QRegularExpressionMatch level =
            QRegularExpression(QStringLiteral("Overall exposure level for \\S+: ([0-9.]+)")).match(check.securityOutput);
        if (level.hasMatch())
            check.exposure = level.captured(1).toDouble();
    }
    return check;
}

bool accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // One try of at most 300 ms. Tests that wait for the port to open repeat it; the one that
    // expects a closed port asks once, after stop() has returned.
    return socket.waitForConnected(300);
}

// A temporary folder the unit does not hide from the service (the system's
// temporary folders it does), for data roots that -i must accept.
QString unhiddenTemporaryTemplate()
{
    // QTemporaryDir replaces the six X with a random part, so several such folders can lie side by
    // side next to the test program.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/oxt-data-XXXXXX");
}

} // namespace

// The tests run in the order of their declaration, and some lean on it:
// installWritesTheUnitAndEnablesIt() leaves the unit and the user in place,
// installedServiceGoesThroughSystemd() works with them, and uninstallRemovesTheUnit() takes the
// unit away. The tests before these expect neither to exist. All share the folders, ports and user
// name that initTestCase() puts into the environment.
class tst_ServiceControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void switches_data();
    void switches();
    void notInstalledAndNotRunning();
    void foregroundRunIsStartedAndStoppedThroughThePidFile();
    void terminateStopsAForegroundRun();
    void readinessGoesToSystemd();
    void unitIsConfinedAndVerifies_data();
    void unitIsConfinedAndVerifies();
    void unitOpensEnoughDescriptors();
    void unitNamesItsManualOnlyWhenGiven_data();
    void unitNamesItsManualOnlyWhenGiven();
    void installIsRefusedWithoutRoot();
    void packagedUnitIsNotInstalledTwice();
    void installIsRefusedWithoutSystemctl();
    void installRefusesWhatTheUnitHides_data();
    void installRefusesWhatTheUnitHides();
    void failedEnableLeavesNothingInstalled();
    void installWritesTheUnitAndEnablesIt();
    void installedServiceGoesThroughSystemd();
    void uninstallRemovesTheUnit();
    void aDeviceOnAComPortOpensTheSerialPorts();
    void cleanupTestCase();

private:
    using TEnvironment = std::function<void(QProcessEnvironment &)>;
    // Returns the program's exit code, or -1 when it did not finish. The environment callback
    // edits a copy of the variables for this one run; the launcher, if given, is a command put in
    // front of the program.
    int runProgram(const QStringList &arguments, QString *output = nullptr, const TEnvironment &environment = {},
                   const QStringList &launcher = {}, const QString &program = QStringLiteral(OXT_SERVICE_BINARY));
    QString systemctlCalls() const { return readText(m_bin.filePath(QStringLiteral("calls"))); }
    // Installing creates a system user: only as root with useradd there, and
    // of a program that the unit does not hide from the service.
    static bool canCreateUsers() { return ::geteuid() == 0 && !findSystemTool(QStringLiteral("useradd")).isEmpty(); }
    // The second condition matters for a build under a hidden folder, such as a home: -i refuses
    // that program, so the tests that need a real install are skipped.
    static bool canInstall() { return canCreateUsers() && hiddenFolderOf(QStringLiteral(OXT_SERVICE_BINARY)).isEmpty(); }
    // The folder of the path that the unit hides (the homes, the temporary folders); empty for none.
    static QString hiddenFolderOf(const QString &path);
    QString unitFile() const { return m_units.filePath(QStringLiteral("oxt-service.service")); }

    // A throwaway system user that -i creates in place of "oxt".
    QString m_user = QStringLiteral("oxt-t%1").arg(::getpid());
    QTemporaryDir m_bin;
    QTemporaryDir m_units;
    // Where a package's unit would lie: empty, but in the test that puts one there.
    QTemporaryDir m_packageUnits;
    // The template asks for the application's folder, which is known only once the application
    // object exists; the main macro creates that before the test object and its members.
    QTemporaryDir m_data{unhiddenTemporaryTemplate()};
    quint16 m_clientsPort = 0;
};

void tst_ServiceControl::initTestCase()
{
    // The folders are checked first, because everything below hands their paths on to the programs
    // under test.
    QVERIFY(m_bin.isValid() && m_units.isValid() && m_packageUnits.isValid() && m_data.isValid());
    QVERIFY(installStandInSystemctl(m_bin.path(), kStandInSystemctl));
    // Variables set here reach both sides: CServiceControl works inside this process, and
    // runProgram() starts from a copy of this environment.
    qputenv("OXT_TEST_SYSTEMCTL_STATE", m_bin.path().toUtf8());
    qputenv("OXT_SYSTEMD_UNIT_DIR", m_units.path().toUtf8());
    qputenv("OXT_SYSTEMD_PACKAGE_UNIT_DIR", m_packageUnits.path().toUtf8());
    qputenv("OXT_DATA_DIR", m_data.path().toUtf8());
    // Kept in a member as well, since the foreground test connects to this port itself to see
    // whether the service listens.
    m_clientsPort = CServiceProcess::reservedPort();
    qputenv("OXT_CLIENTS_PORT", QByteArray::number(m_clientsPort));
    qputenv("OXT_KVT80_PORT", QByteArray::number(CServiceProcess::reservedPort()));
    qputenv("OXT_ADMIN_PASSWORD", CServiceProcess::adminPassword().toUtf8());
    qputenv("OXT_SERVICE_USER", m_user.toUtf8());
}

void tst_ServiceControl::cleanupTestCase()
{
    // Some installs leave the user behind, and a test that fails half way may too. Only root can
    // have created it, so without root there is nothing to remove.
    if (::geteuid() == 0 && userExists(m_user))
        QProcess::execute(findSystemTool(QStringLiteral("userdel")), {m_user});
}

void tst_ServiceControl::init()
{
    // Each test, and each row of one, starts with an empty log, so systemctlCalls() shows only its
    // own calls. The "active" mark is not reset here.
    QFile::remove(m_bin.filePath(QStringLiteral("calls")));
}

QString tst_ServiceControl::hiddenFolderOf(const QString &path)
{
    const QFileInfo info(path);
    // Only the folder is resolved, not the file, because canonicalFilePath() is empty for a file
    // that does not exist and callers ask about such paths. Symbolic links in the folder are
    // followed, so a link into /tmp counts as /tmp.
    const QString canonical = QFileInfo(info.absolutePath()).canonicalFilePath() + QLatin1Char('/') + info.fileName();
    for (const QString &hidden : {"/home", "/root", "/run/user", "/tmp", "/var/tmp"}) {
        // The slash keeps whole names apart: /tmp/x lies under /tmp, /tmpfiles/x does not.
        if (canonical.startsWith(hidden + QLatin1Char('/')))
            return hidden;
    }
    return QString();
}

int tst_ServiceControl::runProgram(const QStringList &arguments, QString *output, const TEnvironment &environment,
                                   const QStringList &launcher, const QString &program)
{
    QProcess process;
    // Messages may go to either stream; merged, one text holds whatever the program said.
    process.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    // An empty std::function converts to false; the run then gets the variables unchanged.
    if (environment)
        environment(variables);
    process.setProcessEnvironment(variables);
    // With a launcher its first entry is the program to start; the rest, the real program and its
    // arguments follow. So setpriv with --reuid and --regid becomes "setpriv --reuid=...
    // --regid=... OXTService -i".
    if (launcher.isEmpty())
        process.start(program, arguments);
    else
        process.start(launcher.first(), launcher.mid(1) + QStringList{program} + arguments);
    // After a minute the run counts as failed: -1 equals none of the expected codes, and output is
    // left as it was.
    if (!process.waitForFinished(60000))
        return -1;
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    return process.exitCode();
}

void tst_ServiceControl::switches_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("printed");

    // Each row gives a switch, the exit code and a piece of the text it must print; the long and
    // the short form of a switch have rows of their own.
    QTest::newRow("-v") << "-v" << 0 << "OXT Сервер ";
    QTest::newRow("-version") << "-version" << 0 << "OXT Сервер ";
    QTest::newRow("-h") << "-h" << 0 << "-terminate";
    QTest::newRow("-help") << "-help" << 0 << "-exec";
    QTest::newRow("pause is refused") << "-p" << 1 << "cannot be paused";
    QTest::newRow("resume is refused") << "-r" << 1 << "cannot be paused";
    QTest::newRow("an unknown switch") << "-x" << 1 << "Usage:";
}

void tst_ServiceControl::switches()
{
    QFETCH(QString, argument);
    QFETCH(int, exitCode);
    QFETCH(QString, printed);
    QString output;
    QCOMPARE(runProgram({argument}, &output), exitCode);
    // The whole output is printed on failure, as a missing piece of text alone would not tell what
    // the program said instead.
    QVERIFY2(output.contains(printed), qPrintable(output));
}

void tst_ServiceControl::notInstalledAndNotRunning()
{
    // m_units is still empty and no service has been started on this data, so both questions must
    // be answered with no.
    CServiceControl control(QStringLiteral(OXT_SERVICE_BINARY));
    QVERIFY(!control.installed());
    QVERIFY(!control.running());
}

void tst_ServiceControl::foregroundRunIsStartedAndStoppedThroughThePidFile()
{
    CServiceControl control(QStringLiteral(OXT_SERVICE_BINARY));
    // No unit is installed at this point, so start() has to run the program itself; the last
    // check, that systemctl saw no "start", confirms it.
    QVERIFY(control.start());
    OXT_TRY_VERIFY_WITH_TIMEOUT(control.running(), OXTTest::kHangMs);
    // Running and listening are waited for one after the other: the process is there before its
    // port takes connections.
    OXT_TRY_VERIFY_WITH_TIMEOUT(accepts(m_clientsPort), OXTTest::kHangMs);
    QVERIFY(control.stop(60000));
    // Asked once and without a retry: when stop() returns, the process must be gone and its port
    // closed.
    QVERIFY(!control.running());
    QVERIFY(!accepts(m_clientsPort));
    QVERIFY(!systemctlCalls().contains(QStringLiteral("start")));
}

void tst_ServiceControl::terminateStopsAForegroundRun()
{
    CServiceProcess service;
    // The same folder as in OXT_DATA_DIR, so that the runs with -e and -t below meet this very
    // process.
    service.setDataRoot(m_data.path());
    QVERIFY2(service.start(20000), qPrintable(service.log()));
    // On a loaded machine the first connect can take longer than one try allows.
    OXT_TRY_VERIFY_WITH_TIMEOUT(accepts(service.clientsPort()), OXTTest::kHangMs);
    // A second run on the same data refuses to start.
    QString output;
    QCOMPARE(runProgram({QStringLiteral("-e")}, &output), 1);
    QVERIFY2(output.contains(QStringLiteral("already runs")), qPrintable(output));
    QCOMPARE(runProgram({QStringLiteral("-t")}), 0);
    // -t may return before the service has ended, so its end is awaited here before the exit code
    // is read.
    QVERIFY(service.process().waitForFinished(OXTTest::hangBound(30000)));
    // A process killed by a signal would report CrashExit; NormalExit with code 0 shows that it
    // shut down by itself.
    QCOMPARE(service.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(service.process().exitCode(), 0);
    QVERIFY2(service.log().contains(service.loggedText(CServiceProcess::StoppedText)), qPrintable(service.log()));
    // Nothing runs on this data any more, so a second -t has nothing to stop and reports it with
    // 1.
    QCOMPARE(runProgram({QStringLiteral("-t")}), 1);
}

void tst_ServiceControl::readinessGoesToSystemd()
{
    if (!serviceNotifiesReadiness())
        QSKIP("built without libsystemd");
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("notify"));
    CNotifySocket notify(path);
    // The socket has to exist before the service starts: a datagram sent to a path that nobody has
    // bound is lost.
    QVERIFY(notify.bound());
    CServiceProcess service;
    service.setDataRoot(m_data.path());
    service.setEnvironment(QStringLiteral("NOTIFY_SOCKET"), path);
    // WatchdogSec=3: a sign of life every second, each only once every thread
    // of the service has answered the tick before. A far shorter interval is
    // missed on a loaded machine whenever a thread is busy for a moment after
    // the start (the unit's own is 120 s).
    service.setEnvironment(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("3000000"));
    QVERIFY2(service.start(20000), qPrintable(service.log()));
    // next() and not waitFor(): READY=1 must come in the very first datagram, with nothing sent
    // ahead of it.
    QVERIFY(notify.next(20000).contains("READY=1"));
    // Ready means working: the client port listens at once.
    OXT_TRY_VERIFY_WITH_TIMEOUT(accepts(service.clientsPort()), OXTTest::kHangMs);
    // Each wait allows 9000 ms, three times the 3 s of the watchdog. next() takes one datagram per
    // turn, so three signs of life must follow each other with nothing else between them.
    for (int ping = 0; ping < 3; ++ping)
        QVERIFY2(notify.next(9000).contains("WATCHDOG=1"), "no sign of life within three times its interval");
    QCOMPARE(service.stop(30000), 0);
    // Sent before the program ended; the socket keeps it.
    QVERIFY(notify.waitFor("STOPPING=1", OXTTest::kHangMs));
}

void tst_ServiceControl::unitIsConfinedAndVerifies_data()
{
    QTest::addColumn<QString>("dataRoot");
    QTest::addColumn<bool>("serialPorts");

    QTest::newRow("its state folder") << QString() << false;
    // The space shows that the path is quoted where it is written into the unit; unquoted, systemd
    // would split it in two.
    QTest::newRow("a data root of its own") << QStringLiteral("/srv/oxt data") << false;
    QTest::newRow("instruments on serial ports") << QString() << true;
}

void tst_ServiceControl::unitIsConfinedAndVerifies()
{
    QFETCH(QString, dataRoot);
    QFETCH(bool, serialPorts);
    if (findSystemTool(QStringLiteral("systemd-analyze")).isEmpty())
        QSKIP("systemd-analyze is missing (Debian package systemd)");
    SServiceUnit unit;
    unit.programPath = QStringLiteral(OXT_SERVICE_BINARY);
    // A percent sign starts a specifier in a unit file, and the name is not ASCII; the description
    // has to get both past "verify".
    unit.description = QStringLiteral("OXT Сервер: 100% test");
    unit.dataRoot = dataRoot;
    unit.user = QStringLiteral("oxt");
    unit.serialPorts = serialPorts;
    const QString text = serviceUnitText(unit);
    QTemporaryDir folder;
    // systemd-analyze tells the kind of a unit from its file name, so the ending .service is
    // needed.
    const QString path = folder.filePath(QStringLiteral("oxt-service.service"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    // Closing writes out what QFile still buffers; checkUnit() has another process read the file.
    file.close();

    const SUnitCheck check = checkUnit(path);
    QVERIFY2(check.verifyCode == 0, qPrintable(check.verifyOutput + text));
    // systemd rates from 0 (confined) to 10 (exposed), and 3.0 is the most accepted here. The
    // lower bound catches the -1 of a rating that could not be read.
    QVERIFY2(check.exposure >= 0 && check.exposure <= 3.0, qPrintable(check.securityOutput));
    // Serial ports stay reachable for the instruments on them.
    QCOMPARE(text.contains(QStringLiteral("PrivateDevices=yes\n")), !serialPorts);
    // Compared with the flag itself, so the line must be there with serial ports and must be
    // absent without them.
    QCOMPARE(text.contains(QStringLiteral("SupplementaryGroups=dialout\n")), serialPorts);
    if (!dataRoot.isEmpty()) {
        QVERIFY2(text.contains(QStringLiteral("ReadWritePaths=\"") + dataRoot + QStringLiteral("\"\n")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Environment=\"OXT_DATA_DIR=") + dataRoot + QStringLiteral("\"\n")),
                 qPrintable(text));
    }
}

// A served instrument may hold three descriptors: 2 000 of them, and a
// systemd default's worth (1 024) for the clients, databases, logs and media.
void tst_ServiceControl::unitOpensEnoughDescriptors()
{
    SServiceUnit unit;
    unit.programPath = QStringLiteral(OXT_SERVICE_BINARY);
    unit.user = QStringLiteral("oxt");
    const QString text = serviceUnitText(unit);
    // The part [^\[]* cannot cross an opening bracket, so the limit is found only inside [Service]
    // and not in a later section.
    const QRegularExpressionMatch limit =
        QRegularExpression(QStringLiteral("\\[Service\\][^\\[]*\nLimitNOFILE=(\\d+)\n")).match(text);
    QVERIFY2(limit.hasMatch(), qPrintable(text));
    // 3 * 2000 + 1024 makes 7024, the smallest limit accepted.
    QVERIFY2(limit.captured(1).toInt() >= 3 * 2000 + 1024, qPrintable(limit.captured(0)));
}

void tst_ServiceControl::unitNamesItsManualOnlyWhenGiven_data()
{
    QTest::addColumn<QString>("documentation");
    QTest::addColumn<QString>("line");
    // An empty line column means that the key "Documentation=" may not appear at all, not even
    // without a value.
    QTest::newRow("hand install: no manual page") << QString() << QString();
    QTest::newRow("the package's unit") << QStringLiteral("man:OXTService(8)")
                                        << QStringLiteral("Documentation=man:OXTService(8)\n");
}

void tst_ServiceControl::unitNamesItsManualOnlyWhenGiven()
{
    QFETCH(QString, documentation);
    QFETCH(QString, line);
    SServiceUnit unit;
    unit.programPath = QStringLiteral("/usr/lib/oxt/OXTService");
    unit.description = QStringLiteral("OXT Сервер: test");
    unit.user = QStringLiteral("oxt");
    unit.documentation = documentation;
    const QString text = serviceUnitText(unit);
    QCOMPARE(text.contains(QStringLiteral("Documentation=")), !line.isEmpty());
    // In [Unit], right after the description.
    if (!line.isEmpty())
        QVERIFY2(text.contains(QStringLiteral("Description=OXT Сервер: test\n") + line), qPrintable(text));
}

void tst_ServiceControl::installIsRefusedWithoutRoot()
{
    QStringList launcher;
    // The other user runs a copy laid out as installed: the build folder may
    // lie where only root may enter.
    std::unique_ptr<OXTTest::CProgramFolder> programFolder;
    QString program = QStringLiteral(OXT_SERVICE_BINARY);
    // Run by an ordinary user, the test needs no launcher and uses the built program. Run by root,
    // it has to give its rights up first, or -i would not be refused.
    if (::geteuid() == 0) {
        programFolder = std::make_unique<OXTTest::CProgramFolder>(program);
        QVERIFY2(programFolder->isValid(), qPrintable(programFolder->error()));
        program = programFolder->program();
        const QString setpriv = findSystemTool(QStringLiteral("setpriv"));
        if (setpriv.isEmpty())
            QSKIP("setpriv is missing: cannot run the program as an ordinary user");
        const passwd *nobody = ::getpwnam("nobody");
        if (!nobody)
            QSKIP("no user nobody to run the program as");
        // Clearing the groups matters as much as the two ids: otherwise the program would keep the
        // supplementary groups of root.
        launcher = QStringList{setpriv, QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                               QStringLiteral("--regid=%1").arg(nobody->pw_gid), QStringLiteral("--clear-groups")};
    }
    QString output;
    // Refusing is not enough: the checks below also want no unit file, no user and no call of
    // systemctl, so the refusal must come before the first step.
    QCOMPARE(runProgram({QStringLiteral("-i")}, &output, {}, launcher, program), 1);
    QVERIFY2(output.contains(QStringLiteral("must run as root")), qPrintable(output));
    QVERIFY(!QFile::exists(unitFile()));
    QVERIFY(!userExists(m_user));
    QVERIFY(systemctlCalls().isEmpty());
}

// With the package's unit in place, -i (as anyone) writes no second unit and
// calls nothing, and -u sends the administrator to the package.
void tst_ServiceControl::packagedUnitIsNotInstalledTwice()
{
    // It has the same file name as the unit that -i would write, but lies in the folder for
    // packages.
    const QString packaged = QDir(m_packageUnits.path()).filePath(QStringLiteral("oxt-service.service"));
    {
        QFile unit(packaged);
        QVERIFY(unit.open(QIODevice::WriteOnly));
        unit.write("[Service]\nExecStart=/usr/lib/oxt/OXTService -e\n");
    }
    QString output;
    const int installCode = runProgram({QStringLiteral("-i")}, &output);
    // Kept apart, because the run with -u writes its own text into output.
    const QString installOutput = output;
    const int uninstallCode = runProgram({QStringLiteral("-u")}, &output);
    // Removed before the checks: one that fails ends the test, and a unit left here would change
    // the result of every later install.
    QFile::remove(packaged);

    QCOMPARE(installCode, 0);
    QVERIFY2(installOutput.contains(QStringLiteral("The package installed the unit %1 already").arg(packaged)),
             qPrintable(installOutput));
    // The two differ on purpose: -i finds the service installed, which is what was asked for,
    // while -u cannot do what was asked.
    QCOMPARE(uninstallCode, 1);
    QVERIFY2(output.contains(QStringLiteral("belongs to the package oxt-service")), qPrintable(output));
    QVERIFY(!QFile::exists(unitFile()));
    QVERIFY(!userExists(m_user));
    QVERIFY(systemctlCalls().isEmpty());
}

void tst_ServiceControl::installIsRefusedWithoutSystemctl()
{
    if (!canInstall())
        QSKIP("installing needs root and useradd");
    QTemporaryDir emptyPath;
    QString output;
    QCOMPARE(runProgram({QStringLiteral("-i")}, &output,
                        [&emptyPath](QProcessEnvironment &environment) {
                            environment.insert(QStringLiteral("PATH"), emptyPath.path());
                        }),
             1);
    QVERIFY2(output.contains(QStringLiteral("systemctl was not found")), qPrintable(output));
    QVERIFY(!QFile::exists(unitFile()));
    QVERIFY(!userExists(m_user));
}

void tst_ServiceControl::installRefusesWhatTheUnitHides_data()
{
    QTest::addColumn<QString>("parent");
    QTest::addColumn<bool>("dataFolder");
    // Two places times two subjects: each folder is tried once as the home of the program and once
    // as that of the data.
    QTest::newRow("the program in a temporary folder") << QDir::tempPath() << false;
    QTest::newRow("the program in the home folder") << QDir::homePath() << false;
    QTest::newRow("the data folder in a temporary folder") << QDir::tempPath() << true;
    QTest::newRow("the data folder in the home folder") << QDir::homePath() << true;
}

// The unit would name a program it keeps out of the service's reach, or a
// data folder of the service's own that vanishes at each stop (PrivateTmp)
// or that it cannot reach (ProtectHome): -i says so and installs nothing.
void tst_ServiceControl::installRefusesWhatTheUnitHides()
{
    QFETCH(QString, parent);
    QFETCH(bool, dataFolder);
    if (!canCreateUsers())
        QSKIP("installing needs root and useradd");
    // hiddenFolderOf() looks at the folder that holds the path, so a name is added: "/tmp" alone
    // would not count as lying under /tmp, "/tmp/x" does.
    const QString hidden = hiddenFolderOf(parent + QStringLiteral("/x"));
    // With TMPDIR or HOME set to some other place, the row has no hidden folder to test with.
    if (hidden.isEmpty())
        QSKIP("that folder is not one the unit hides here");
    QTemporaryDir folder(parent + QStringLiteral("/oxt-install-XXXXXX"));
    QVERIFY(folder.isValid());
    QString program = QStringLiteral(OXT_SERVICE_BINARY);
    // -i looks at the program first: built under a folder the unit hides, it
    // is refused for that before the data folder is looked at.
    if (dataFolder && !hiddenFolderOf(program).isEmpty())
        QSKIP("the build lies under a folder the unit hides, which -i names first");
    if (!dataFolder) {
        program = folder.filePath(QStringLiteral("OXTService"));
        QVERIFY(QFile::copy(QStringLiteral(OXT_SERVICE_BINARY), program));
        // The copy must be executable, or it could not be started and the run would end without
        // the message looked for.
        QVERIFY(QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner));
    }
    // In the rows about the program the callback changes nothing, so the data folder is m_data,
    // which is not at fault.
    const auto onThatData = [&](QProcessEnvironment &environment) {
        if (dataFolder)
            environment.insert(QStringLiteral("OXT_DATA_DIR"), folder.path());
    };
    QString output;
    QCOMPARE(runProgram({QStringLiteral("-i")}, &output, onThatData, {}, program), 1);
    const QString named = dataFolder ? QStringLiteral("The data folder ") : QStringLiteral("The program ");
    // For the program row the text is, for example, "The program
    // /tmp/oxt-install-AbCdEf/OXTService lies under /tmp, which the unit hides": the full path
    // first, then the hidden folder.
    QVERIFY2(output.contains(named + (dataFolder ? folder.path() : program) + QStringLiteral(" lies under ") + hidden
                             + QStringLiteral(", which the unit hides")),
             qPrintable(output));
    QVERIFY(!QFile::exists(unitFile()));
    QVERIFY(!userExists(m_user));
    // The refusal comes before any change to the system, so not even a daemon-reload may be in the
    // log.
    QVERIFY(systemctlCalls().isEmpty());
}

// Each step is taken back: the unit file, the user and the data folder that
// this run created.
void tst_ServiceControl::failedEnableLeavesNothingInstalled()
{
    if (!canInstall())
        QSKIP("installing needs root and useradd");
    QTemporaryDir parent(unhiddenTemporaryTemplate());
    // Only the parent exists. -i has to create new-data itself, which makes it a folder to be
    // taken back again.
    const QString dataRoot = parent.filePath(QStringLiteral("new-data"));
    QString output;
    QCOMPARE(runProgram({QStringLiteral("-i")}, &output,
                        [&dataRoot](QProcessEnvironment &environment) {
                            environment.insert(QStringLiteral("OXT_TEST_SYSTEMCTL_FAIL"), QStringLiteral("enable"));
                            environment.insert(QStringLiteral("OXT_DATA_DIR"), dataRoot);
                        }),
             1);
    QVERIFY2(output.contains(QStringLiteral("systemctl could not enable oxt-service; nothing is installed")),
             qPrintable(output));
    QVERIFY(!QFile::exists(unitFile()));
    QVERIFY(!userExists(m_user));
    // A folder that stayed behind would show that only the unit and the user were taken back.
    QVERIFY(!QFileInfo::exists(dataRoot));
    // systemd is told the unit is gone again.
    QVERIFY2(systemctlCalls().endsWith(QStringLiteral("enable oxt-service\ndaemon-reload\n")), qPrintable(systemctlCalls()));
}

void tst_ServiceControl::installWritesTheUnitAndEnablesIt()
{
    if (!canInstall())
        QSKIP("installing needs root and useradd");
    QString output;
    QCOMPARE(runProgram({QStringLiteral("-i")}, &output), 0);
    const QString unit = readText(unitFile());
    // The path stands in quotes, which keeps it one word even if the build folder has a space in
    // its name.
    QVERIFY2(unit.contains(QStringLiteral("ExecStart=\"") + QStringLiteral(OXT_SERVICE_BINARY) + QStringLiteral("\" -e")),
             qPrintable(unit));
    QVERIFY(unit.contains(QStringLiteral("Environment=\"OXT_DATA_DIR=") + m_data.path() + QStringLiteral("\"")));
    // Type=notify makes systemd wait for READY=1, so it is right only for a build that sends it;
    // without libsystemd the unit has to say simple.
    QVERIFY(unit.contains(serviceNotifiesReadiness() ? QStringLiteral("Type=notify\n") : QStringLiteral("Type=simple\n")));
    QVERIFY(unit.contains(QStringLiteral("Description=OXT Сервер: ")));
    QVERIFY(unit.contains(QStringLiteral("WantedBy=multi-user.target")));
    const QString calls = systemctlCalls();
    QVERIFY2(calls.contains(QStringLiteral("daemon-reload\n")) && calls.contains(QStringLiteral("enable oxt-service\n")),
             qPrintable(calls));
    QVERIFY(CServiceControl(QStringLiteral(OXT_SERVICE_BINARY)).installed());
    // It runs as its own system user, who owns the data root.
    const passwd *account = ::getpwnam(m_user.toLocal8Bit().constData());
    // The later checks read the account's id through this pointer, so a missing user has to end
    // the test here, with the output of -i as the reason.
    QVERIFY2(account, qPrintable(output));
    QVERIFY(unit.contains(QStringLiteral("User=") + m_user + QStringLiteral("\n")));
    struct stat root = {};
    QCOMPARE(::stat(QFile::encodeName(m_data.path()).constData(), &root), 0);
    QCOMPARE(root.st_uid, account->pw_uid);
    // The mask keeps the nine permission bits and drops the file type that st_mode also holds.
    // 0700 leaves the data to the service's user alone.
    QCOMPARE(root.st_mode & 0777, 0700u);
    // The tool may be missing where useradd is present; the checks above stand without it.
    if (!findSystemTool(QStringLiteral("systemd-analyze")).isEmpty()) {
        const SUnitCheck check = checkUnit(unitFile());
        QVERIFY2(check.verifyCode == 0, qPrintable(check.verifyOutput));
        QVERIFY2(check.exposure >= 0 && check.exposure <= 3.0, qPrintable(check.securityOutput));
    }
}

void tst_ServiceControl::installedServiceGoesThroughSystemd()
{
    // The same condition as in the test that installed the unit, so both are skipped together.
    if (!canInstall())
        QSKIP("not installed: installing needs root and useradd");
    CServiceControl control(QStringLiteral(OXT_SERVICE_BINARY));
    QVERIFY(control.installed());
    QVERIFY(!control.running());
    QVERIFY(control.start());
    QVERIFY(control.running());
    QVERIFY(control.stop());
    QVERIFY(!control.running());
    const QString calls = systemctlCalls();
    // Together with the states above this shows that an installed service is driven by systemctl
    // and not by running the program directly.
    QVERIFY2(calls.contains(QStringLiteral("start oxt-service\n")) && calls.contains(QStringLiteral("stop oxt-service\n")),
             qPrintable(calls));
}

void tst_ServiceControl::uninstallRemovesTheUnit()
{
    if (!canInstall())
        QSKIP("not installed: installing needs root and useradd");
    // A unit systemd would not disable stays, and -u says so.
    QString output;
    // "disable" is made to fail for this run only; the next run gets the unchanged environment and
    // succeeds.
    QCOMPARE(runProgram({QStringLiteral("-u")}, &output,
                        [](QProcessEnvironment &environment) {
                            environment.insert(QStringLiteral("OXT_TEST_SYSTEMCTL_FAIL"), QStringLiteral("disable"));
                        }),
             1);
    QVERIFY2(output.contains(QStringLiteral("the unit stays installed")), qPrintable(output));
    // The file must outlive the failed attempt, or systemd would be left with an enabled unit
    // whose file is gone.
    QVERIFY(QFile::exists(unitFile()));
    QCOMPARE(runProgram({QStringLiteral("-u")}), 0);
    QVERIFY(!QFile::exists(m_units.filePath(QStringLiteral("oxt-service.service"))));
    QVERIFY(systemctlCalls().contains(QStringLiteral("disable --now oxt-service\n")));
    QVERIFY(!CServiceControl(QStringLiteral(OXT_SERVICE_BINARY)).installed());
    // With the unit gone there is nothing to uninstall, and -u reports that with 1.
    QCOMPARE(runProgram({QStringLiteral("-u")}), 1);
}

// A saved project with an instrument on a serial port: the unit reaches the
// serial devices instead of a private /dev.
void tst_ServiceControl::aDeviceOnAComPortOpensTheSerialPorts()
{
    if (!canInstall())
        QSKIP("installing needs root and useradd");
    // A data root of its own keeps the saved project out of m_data, which the other tests share.
    QTemporaryDir dataRoot(unhiddenTemporaryTemplate());
    QVERIFY(QDir().mkpath(dataRoot.filePath(QStringLiteral("R-7092/Configurations"))));
    {
        COXTMessage configuration;
        // The project is built from the model's own classes and written by its own serializer, so
        // the file has the form that the service program reads.
        COXTSystem *system = COXTSystem::createDefault();
        auto *device = new COXTDevice;
        auto *port = new COXTComConnectionInfo;
        port->setPortName(QStringLiteral("/dev/ttyUSB0"));
        device->setConnectionInfo(port);
        system->deviceHolder()->insertDevice(device);
        configuration.appendObject(system);
        QFile file(dataRoot.filePath(QStringLiteral("R-7092/Configurations/ServerConfiguration")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file is closed at the end of the block, which writes out its buffer before -i opens
        // it.
        file.write(objectToJsonIndented(&configuration));
    }
    const auto onThatRoot = [&dataRoot](QProcessEnvironment &environment) {
        environment.insert(QStringLiteral("OXT_DATA_DIR"), dataRoot.path());
    };
    QString output;
    QCOMPARE(runProgram({QStringLiteral("-i")}, &output, onThatRoot), 0);
    const QString unit = readText(unitFile());
    // Three things belong together: the group that may open serial devices, the rule that admits
    // them, and no private /dev, which would hide them.
    QVERIFY2(unit.contains(QStringLiteral("SupplementaryGroups=dialout\n"))
                 && unit.contains(QStringLiteral("DeviceAllow=char-ttyUSB rw\n"))
                 && !unit.contains(QStringLiteral("PrivateDevices=yes")),
             qPrintable(output + unit));
    // Takes the unit off again and gets the same data root as the install; without root this test
    // was skipped before it installed anything.
    QCOMPARE(runProgram({QStringLiteral("-u")}, nullptr, onThatRoot), 0);
}

// QProcess and the sockets need an application object but no display, so the one without a GUI is
// enough.
QTEST_GUILESS_MAIN(tst_ServiceControl)
#include "tst_servicecontrol.moc"
