/*
 * Points CVideoreg10Kernel at an FTP server process started once for the whole run, and checks the
 * URLs it builds and the files it downloads. The set-up step writes the two files, starts the
 * server and hands its port to the kernel class through a static setter, so it must succeed before
 * any transfer case. A helper builds each kernel with the same two tasks queued, and the harness
 * runs it and collects the responses. A recording subclass logs outgoing requests into a log owned
 * by the case, so a case can check which URLs were tried as well as what came back.
 */
#include "eventwait.h"
#include <QtTest>

#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>

#include "hangbound.h"
#include "kernelharness.h"
#include "kernels/authrequestconnection.h"
#include "kernels/videoreg10kernel.h"
#include "model/connectioninfo.h"
#include "model/kernelinfo.h"

using namespace OXTCore;

// Belongs to the test case and not to the kernel, so the URLs can still be read once the harness
// is done with the kernel. The kernel keeps a plain pointer to it, so the log has to be declared
// first and outlive the kernel.
struct SUrlLog
{
    QMutex mutex;
    QList<QByteArray> urls;
};

// Records every URL it transmits, resends included.
class CRecordingVideoreg10Kernel : public CVideoreg10Kernel
{
public:
    CRecordingVideoreg10Kernel(SUrlLog *log)
        : CVideoreg10Kernel(QUuid::createUuid(), MainInterview)
        , m_log(log)
    {
    }

    QByteArray urlFor(const QString &file) { return buildUrl(file); }

protected:
    void sendRequest(const QByteArray &request) override
    {
        {
            // The inner scope drops the lock before the base call, so the mutex is not held while
            // the request is being sent.
            QMutexLocker lock(&m_log->mutex);
            m_log->urls.append(request);
        }
        CVideoreg10Kernel::sendRequest(request);
    }

private:
    SUrlLog *m_log;
};

// The unit is a real FTP server on loopback serving the two files.
class tst_videoreg10kernel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void urlForms_data();
    void urlForms();
    void fetchesBothFiles();
    void homeFormFallsBackToRoot();
    void unknownFormSendsNothing();

private:
    CRecordingVideoreg10Kernel *kernel(SUrlLog &log, int linkFormat, const QString &user, const QString &password);

    QTemporaryDir m_root;
    QProcess m_ftp;
    quint16 m_port = 0;
};

// Bounds a hang of the FTP server's start on a loaded machine.
constexpr int kServerMs = OXTTest::kHangMs;

// The at sign, colon and slash all separate parts of a URL, so a login put in unescaped would be
// split at the wrong place. The at sign in the user also matters for the home form, where the
// expected directory is r-7092, with a hyphen in its place.
static const QString unitUser = QStringLiteral("r@7092");
static const QString unitPassword = QStringLiteral("p:ss@w/rd");

void tst_videoreg10kernel::initTestCase()
{
    // QFile::open does not create missing directories, so the path must exist before the files are
    // written.
    QDir(m_root.path()).mkpath(QStringLiteral("projects/dist"));
    QFile db(m_root.filePath(QStringLiteral("projects/dist/main.db")));
    QVERIFY(db.open(QIODevice::WriteOnly));
    db.write("SQLITE-CONTENT");
    db.close();
    QFile values(m_root.filePath(QStringLiteral("projects/dist/values.json")));
    QVERIFY(values.open(QIODevice::WriteOnly));
    values.write("{\"values\":[]}");
    values.close();

    QString python;
    // The fixed path is tried first, then the python3 found on PATH, which is an empty string if
    // there is none. A candidate counts only when the import exits with 0.
    for (const QString &candidate : {QStringLiteral("/usr/bin/python3"), QStandardPaths::findExecutable("python3")}) {
        if (!candidate.isEmpty() && QProcess::execute(candidate, {"-c", "import pyftpdlib"}) == 0) {
            python = candidate;
            break;
        }
    }
    // A skip in initTestCase keeps the test functions from running, but cleanupTestCase is still
    // called.
    if (python.isEmpty())
        QSKIP("python3-pyftpdlib is not installed");
    // Port 0: the server takes a free one and names it in its start line,
    // ">>> starting FTP server on 127.0.0.1:PORT, pid=N <<<".
    m_ftp.setProcessChannelMode(QProcess::MergedChannels);
    m_ftp.start(python, {"-m", "pyftpdlib", "-i", "127.0.0.1", "-p", "0", "-d", m_root.path(), "-u", unitUser, "-P",
                         unitPassword});
    QVERIFY(m_ftp.waitForStarted(kServerMs));
    // The comma after the digits guards against a partly received line: output that ends inside
    // the port number does not match yet.
    const QRegularExpression started(QStringLiteral("starting FTP server on 127\\.0\\.0\\.1:(\\d+),"));
    QString output;
    QRegularExpressionMatch match;
    // The condition appends newly arrived output before matching, because the start line may come
    // in pieces. The text gathered so far doubles as the failure message.
    OXT_TRY_VERIFY2_WITH_TIMEOUT((output += QString::fromUtf8(m_ftp.readAll()), match = started.match(output)).hasMatch(),
                              qPrintable(output), kServerMs);
    m_port = quint16(match.captured(1).toUInt());
    QVERIFY(m_port != 0);
    CVideoreg10Kernel::setFtpPort(m_port);
}

void tst_videoreg10kernel::cleanupTestCase()
{
    // The process is not running if the set-up skipped before starting it. Otherwise it gets two
    // seconds to end by itself before it is killed.
    if (m_ftp.state() != QProcess::NotRunning) {
        m_ftp.terminate();
        if (!m_ftp.waitForFinished(2000))
            m_ftp.kill();
    }
    CVideoreg10Kernel::setFtpPort(21);
}

// Queues the cameras task before the trends task, so response 0 belongs to main.db and response 1
// to values.json. A linkFormat of 0 gives a path from the root, 1 a path under the user's home,
// and 2 is a form the kernel does not know.
CRecordingVideoreg10Kernel *tst_videoreg10kernel::kernel(SUrlLog &log, int linkFormat, const QString &user,
                                                         const QString &password)
{
    auto *info = new COXTVideoreg10KernelInfo;
    info->setTimeout(1500);
    info->setSendAttempt(2);
    auto *connectionInfo = new COXTSSHConnectionInfo;
    connectionInfo->setHostAddress(QStringLiteral("127.0.0.1"));
    connectionInfo->setUser(user);
    connectionInfo->setPassword(password);
    auto *result = new CRecordingVideoreg10Kernel(&log);
    result->setKernelInfo(info);
    result->setConnection(new CAuthRequestConnection(connectionInfo));
    result->setLinkFormat(linkFormat);
    result->addTask(CKernelTask::createGetCamerasTask());
    result->addTask(CKernelTask::createGetTrendsTask());
    return result;
}

void tst_videoreg10kernel::urlForms_data()
{
    QTest::addColumn<int>("linkFormat");
    QTest::addColumn<QString>("path");
    QTest::newRow("from the root") << 0 << "/projects/dist/main.db";
    QTest::newRow("under the home") << 1 << "/home/r-7092/projects/dist/main.db";
}

void tst_videoreg10kernel::urlForms()
{
    QFETCH(int, linkFormat);
    QFETCH(QString, path);
    SUrlLog log;
    QScopedPointer<CRecordingVideoreg10Kernel> k(kernel(log, linkFormat, unitUser, unitPassword));
    // The scoped pointer owns this kernel, which is not run here, so automatic deletion is
    // switched off to leave a single owner.
    k->setAutoDelete(false);
    const QByteArray encoded = k->urlFor(CVideoreg10Kernel::fileOfTask(GetCameras));
    QCOMPARE(k->currentFile(), QStringLiteral("projects/dist/main.db"));
    // The login's colon and at signs are escaped, so they cannot end the login early.
    QVERIFY(!encoded.contains("p:ss@"));
    const QUrl url = QUrl::fromEncoded(encoded);
    QCOMPARE(url.scheme(), QStringLiteral("ftp"));
    QCOMPARE(url.userName(), unitUser);
    QCOMPARE(url.password(), unitPassword);
    QCOMPARE(url.host(), QStringLiteral("127.0.0.1"));
    QCOMPARE(url.path(), path);
}

void tst_videoreg10kernel::fetchesBothFiles()
{
    SUrlLog log;
    CKernelHarness harness;
    QList<SResponceCopy> responces;
    QVERIFY(harness.run(kernel(log, 0, unitUser, unitPassword), 10000, responces));
    QCOMPARE(responces.size(), 2);
    QVERIFY(responces.at(0).success);
    QCOMPARE(responces.at(0).data, QByteArray("SQLITE-CONTENT"));
    QVERIFY(responces.at(1).success);
    QCOMPARE(responces.at(1).data, QByteArray("{\"values\":[]}"));
}

// The server's root has projects/dist but no home directory, so the first URL cannot succeed. Two
// send attempts are allowed, yet the second URL is already the root form, so the fallback comes
// before any resend of the failed URL.
void tst_videoreg10kernel::homeFormFallsBackToRoot()
{
    SUrlLog log;
    CKernelHarness harness;
    QList<SResponceCopy> responces;
    QVERIFY(harness.run(kernel(log, 1, unitUser, unitPassword), 15000, responces));
    QVERIFY(responces.at(0).success);
    QCOMPARE(responces.at(0).data, QByteArray("SQLITE-CONTENT"));
    QVERIFY(log.urls.size() >= 2);
    QCOMPARE(QUrl::fromEncoded(log.urls.at(0)).path(), QStringLiteral("/home/r-7092/projects/dist/main.db"));
    QCOMPARE(QUrl::fromEncoded(log.urls.at(1)).path(), QStringLiteral("/projects/dist/main.db"));
}

// Both tasks must still be answered, as failures, so the run ends with two responses although
// nothing was sent.
void tst_videoreg10kernel::unknownFormSendsNothing()
{
    SUrlLog log;
    CKernelHarness harness;
    QList<SResponceCopy> responces;
    QVERIFY(harness.run(kernel(log, 2, unitUser, unitPassword), 3000, responces));
    QCOMPARE(responces.size(), 2);
    QVERIFY(!responces.at(0).success && !responces.at(1).success);
    QVERIFY(log.urls.isEmpty());
}

QTEST_GUILESS_MAIN(tst_videoreg10kernel)
#include "tst_videoreg10kernel.moc"
