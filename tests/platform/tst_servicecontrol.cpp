// The service host's switches and the controller's side of the service,
// against the real OXTService program and a stand-in systemctl first on PATH.

#include "platform/servicecontrol.h"
#include "platform/servicehost.h"

#include "../service/serviceprocess.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace OXTPlatform;

namespace {

// Records its arguments; "start" and "stop" switch the unit's active mark.
const char kStandInSystemctl[] = R"(#!/bin/sh
echo "$*" >> "$OXT_TEST_SYSTEMCTL_LOG"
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
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path);
        m_bound = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }
    ~CNotifySocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool bound() const { return m_bound; }
    // The next datagram, or empty after timeoutMs.
    QByteArray next(int timeoutMs)
    {
        pollfd item = {m_fd, POLLIN, 0};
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

bool accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(300);
}

} // namespace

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
    void installWritesTheUnitAndEnablesIt();
    void installedServiceGoesThroughSystemd();
    void uninstallRemovesTheUnit();

private:
    int runProgram(const QStringList &arguments, QString *output = nullptr);
    QString systemctlCalls() const { return readText(m_bin.filePath(QStringLiteral("calls"))); }

    QTemporaryDir m_bin;
    QTemporaryDir m_units;
    QTemporaryDir m_data;
    quint16 m_clientsPort = 0;
};

void tst_ServiceControl::initTestCase()
{
    QVERIFY(m_bin.isValid() && m_units.isValid() && m_data.isValid());
    const QString script = m_bin.filePath(QStringLiteral("systemctl"));
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(kStandInSystemctl);
    file.close();
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    qputenv("PATH", m_bin.path().toUtf8() + ':' + qgetenv("PATH"));
    qputenv("OXT_TEST_SYSTEMCTL_LOG", m_bin.filePath(QStringLiteral("calls")).toUtf8());
    qputenv("OXT_TEST_SYSTEMCTL_STATE", m_bin.path().toUtf8());
    qputenv("OXT_SYSTEMD_UNIT_DIR", m_units.path().toUtf8());
    qputenv("OXT_DATA_DIR", m_data.path().toUtf8());
    m_clientsPort = CServiceProcess::freePort();
    qputenv("OXT_CLIENTS_PORT", QByteArray::number(m_clientsPort));
    qputenv("OXT_KVT80_PORT", QByteArray::number(CServiceProcess::freePort(m_clientsPort)));
    qputenv("OXT_ADMIN_PASSWORD", CServiceProcess::adminPassword().toUtf8());
}

void tst_ServiceControl::init()
{
    QFile::remove(m_bin.filePath(QStringLiteral("calls")));
}

int tst_ServiceControl::runProgram(const QStringList &arguments, QString *output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(OXT_SERVICE_BINARY), arguments);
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
    QVERIFY2(output.contains(printed), qPrintable(output));
}

void tst_ServiceControl::notInstalledAndNotRunning()
{
    CServiceControl control(QStringLiteral(OXT_SERVICE_BINARY));
    QVERIFY(!control.installed());
    QVERIFY(!control.running());
}

void tst_ServiceControl::foregroundRunIsStartedAndStoppedThroughThePidFile()
{
    CServiceControl control(QStringLiteral(OXT_SERVICE_BINARY));
    QVERIFY(control.start());
    QTRY_VERIFY_WITH_TIMEOUT(control.running(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(accepts(m_clientsPort), 20000);
    QVERIFY(control.stop(60000));
    QVERIFY(!control.running());
    QVERIFY(!accepts(m_clientsPort));
    QVERIFY(!systemctlCalls().contains(QStringLiteral("start")));
}

void tst_ServiceControl::terminateStopsAForegroundRun()
{
    CServiceProcess service;
    service.setDataRoot(m_data.path());
    QVERIFY2(service.start(20000), qPrintable(service.log()));
    QVERIFY(accepts(service.clientsPort()));
    // A second run on the same data refuses to start.
    QString output;
    QCOMPARE(runProgram({QStringLiteral("-e")}, &output), 1);
    QVERIFY2(output.contains(QStringLiteral("already runs")), qPrintable(output));
    QCOMPARE(runProgram({QStringLiteral("-t")}), 0);
    QVERIFY(service.process().waitForFinished(30000));
    QCOMPARE(service.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(service.process().exitCode(), 0);
    QVERIFY2(service.log().contains(service.loggedText(CServiceProcess::StoppedText)), qPrintable(service.log()));
    QCOMPARE(runProgram({QStringLiteral("-t")}), 1);
}

void tst_ServiceControl::readinessGoesToSystemd()
{
    if (!serviceNotifiesReadiness())
        QSKIP("built without libsystemd");
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("notify"));
    CNotifySocket notify(path);
    QVERIFY(notify.bound());
    CServiceProcess service;
    service.setDataRoot(m_data.path());
    service.setEnvironment(QStringLiteral("NOTIFY_SOCKET"), path);
    QVERIFY2(service.start(20000), qPrintable(service.log()));
    QVERIFY(notify.next(20000).contains("READY=1"));
    // Ready means working: the client port listens at once.
    QTRY_VERIFY_WITH_TIMEOUT(accepts(service.clientsPort()), 2000);
    QCOMPARE(service.stop(30000), 0);
    // Sent before the program ended; the socket keeps it.
    QVERIFY(notify.next(20000).contains("STOPPING=1"));
}

void tst_ServiceControl::installWritesTheUnitAndEnablesIt()
{
    QCOMPARE(runProgram({QStringLiteral("-i")}), 0);
    const QString unit = readText(m_units.filePath(QStringLiteral("oxt-service.service")));
    QVERIFY2(unit.contains(QStringLiteral("ExecStart=\"") + QStringLiteral(OXT_SERVICE_BINARY) + QStringLiteral("\" -e")),
             qPrintable(unit));
    QVERIFY(unit.contains(QStringLiteral("Environment=\"OXT_DATA_DIR=") + m_data.path() + QStringLiteral("\"")));
    QVERIFY(unit.contains(serviceNotifiesReadiness() ? QStringLiteral("Type=notify\n") : QStringLiteral("Type=simple\n")));
    QVERIFY(unit.contains(QStringLiteral("Description=OXT Сервер: ")));
    QVERIFY(unit.contains(QStringLiteral("WantedBy=multi-user.target")));
    const QString calls = systemctlCalls();
    QVERIFY2(calls.contains(QStringLiteral("daemon-reload\n")) && calls.contains(QStringLiteral("enable oxt-service\n")),
             qPrintable(calls));
    QVERIFY(CServiceControl(QStringLiteral(OXT_SERVICE_BINARY)).installed());
}

void tst_ServiceControl::installedServiceGoesThroughSystemd()
{
    CServiceControl control(QStringLiteral(OXT_SERVICE_BINARY));
    QVERIFY(control.installed());
    QVERIFY(!control.running());
    QVERIFY(control.start());
    QVERIFY(control.running());
    QVERIFY(control.stop());
    QVERIFY(!control.running());
    const QString calls = systemctlCalls();
    QVERIFY2(calls.contains(QStringLiteral("start oxt-service\n")) && calls.contains(QStringLiteral("stop oxt-service\n")),
             qPrintable(calls));
}

void tst_ServiceControl::uninstallRemovesTheUnit()
{
    QCOMPARE(runProgram({QStringLiteral("-u")}), 0);
    QVERIFY(!QFile::exists(m_units.filePath(QStringLiteral("oxt-service.service"))));
    QVERIFY(systemctlCalls().contains(QStringLiteral("disable --now oxt-service\n")));
    QVERIFY(!CServiceControl(QStringLiteral(OXT_SERVICE_BINARY)).installed());
    QCOMPARE(runProgram({QStringLiteral("-u")}), 1);
}

QTEST_GUILESS_MAIN(tst_ServiceControl)
#include "tst_servicecontrol.moc"
