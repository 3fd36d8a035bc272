// OXTService run the way its systemd unit runs it, without systemd: as an
// unprivileged system user, from a program folder it cannot write (as under
// ProtectSystem=strict), with a data root owned by that user and the unit's
// umask. The first-look flow works there: a manager logs in and sees the
// simulated instrument that dials the instrument port.

#include "hangbound.h"
#include "serviceprocess.h"
#include "clientconversation.h"
#include "programfolder.h"

#include "platform/servicehost.h"
#include "siminstrument.h"
#include "simlinks.h"

#include <QDirIterator>
#include <QtTest>

#include <memory>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace OXTTest;
using OXTPlatform::findSystemTool;

namespace {

constexpr int kWaitMs = OXTTest::kHangMs;
constexpr qint32 kLoginAnswer = 3;
constexpr qint32 kCandidateAdded = 34;

// The real user id of a running process.
int processUid(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("Uid:"))
            return line.mid(4).simplified().split(' ').value(0).toInt();
    }
    return -1;
}

} // namespace

class tst_ServiceUnit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void firstLookAsTheServiceUser();

private:
    QString m_user = QStringLiteral("oxt-r%1").arg(::getpid());
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    bool m_created = false;
};

void tst_ServiceUnit::initTestCase()
{
    if (::geteuid() != 0)
        QSKIP("running the service as a system user of its own needs root");
    const QString useradd = findSystemTool(QStringLiteral("useradd"));
    if (useradd.isEmpty() || findSystemTool(QStringLiteral("setpriv")).isEmpty())
        QSKIP("useradd or setpriv is missing");
    QCOMPARE(QProcess::execute(useradd, {QStringLiteral("--system"), QStringLiteral("--user-group"),
                                         QStringLiteral("--no-create-home"), QStringLiteral("--shell"),
                                         QStringLiteral("/usr/sbin/nologin"), m_user}),
             0);
    m_created = true;
    const passwd *account = ::getpwnam(m_user.toLocal8Bit().constData());
    QVERIFY(account);
    m_uid = account->pw_uid;
    m_gid = account->pw_gid;
}

void tst_ServiceUnit::cleanupTestCase()
{
    if (m_created)
        QProcess::execute(findSystemTool(QStringLiteral("userdel")), {m_user});
}

void tst_ServiceUnit::firstLookAsTheServiceUser()
{
    // The program folder belongs to root and is not the user's to write; it
    // holds the program and what it loads, as the package lays them out, so
    // the user never needs to enter the build folder.
    const CProgramFolder programFolder(QStringLiteral(OXT_SERVICE_BINARY));
    QVERIFY2(programFolder.isValid(), qPrintable(programFolder.error()));
    const QString program = programFolder.program();
    // Nothing there leads the loader back into the build folder.
    for (const QString &name : programFolder.libraries() + QStringList{QFileInfo(program).fileName()}) {
        QFile file(QDir(programFolder.path()).filePath(name));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(name));
        CProgramFolder::SDynamic dynamic;
        QString error;
        QVERIFY2(CProgramFolder::readDynamic(file.readAll(), dynamic, &error), qPrintable(name + QStringLiteral(": ") + error));
        QVERIFY2(dynamic.runPath.isEmpty() || dynamic.runPath == QLatin1String("$ORIGIN"),
                 qPrintable(name + QStringLiteral(": ") + dynamic.runPath));
        for (const QString &needed : qAsConst(dynamic.needed)) {
            if (needed.startsWith(QLatin1String("libOXT")))
                QVERIFY2(programFolder.libraries().contains(needed), qPrintable(name + QStringLiteral(" needs ") + needed));
        }
    }
    const QStringList programFiles = QDir(programFolder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    QTemporaryDir dataRoot;
    QCOMPARE(::chown(QFile::encodeName(dataRoot.path()).constData(), m_uid, m_gid), 0);

    CServiceProcess service(program);
    service.setDataRoot(dataRoot.path());
    service.setEnvironment(QStringLiteral("HOME"), dataRoot.path());
    service.setLauncher(findSystemTool(QStringLiteral("setpriv")),
                        {QStringLiteral("--reuid=%1").arg(m_uid), QStringLiteral("--regid=%1").arg(m_gid),
                         QStringLiteral("--clear-groups"), QStringLiteral("--no-new-privs")});
    const mode_t umask = ::umask(0077);
    const bool started = service.start(20000);
    ::umask(umask);
    QVERIFY2(started, qPrintable(service.log()));
    QCOMPARE(processUid(service.processId()), int(m_uid));

    {
        CClientConversation manager(service.clientsPort());
        QVERIFY(manager.isConnected());
        manager.login(CServiceProcess::adminLogin(), CServiceProcess::adminPassword());
        QVERIFY2(manager.waitFor(kLoginAnswer, kWaitMs), qPrintable(service.log()));
        OXTSim::CSimInstrument instrument;
        instrument.setAddress(5);
        OXTSim::SSimSerialNumber serial;
        QVERIFY(OXTSim::SSimSerialNumber::fromHex(QStringLiteral("123400560007000e"), serial));
        instrument.setSerialNumber(serial);
        OXTSim::CSimTcpClientLink link(&instrument, QStringLiteral("127.0.0.1"), service.kvt80Port());
        link.start();
        QVERIFY2(manager.waitFor(kCandidateAdded, kWaitMs), qPrintable(service.log()));
        link.stop();
    }
    QCOMPARE(service.stop(30000), 0);
    QVERIFY2(service.log().contains(service.loggedText(CServiceProcess::StoppedText)), qPrintable(service.log()));

    // Logs went under the data root; the program folder is as it was.
    QVERIFY(QFileInfo(QDir(dataRoot.path()).filePath(QStringLiteral("Logs"))).isDir());
    QCOMPARE(QDir(programFolder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), programFiles);
    // Everything the service wrote is its user's alone.
    int files = 0;
    QDirIterator it(dataRoot.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat entry = {};
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &entry), 0);
        QVERIFY2(entry.st_uid == m_uid, qPrintable(path));
        QVERIFY2((entry.st_mode & 077) == 0, qPrintable(QStringLiteral("%1 is mode %2").arg(path).arg(entry.st_mode & 0777, 0, 8)));
        ++files;
    }
    QVERIFY(files > 0);
}

QTEST_GUILESS_MAIN(tst_ServiceUnit)
#include "tst_serviceunit.moc"
