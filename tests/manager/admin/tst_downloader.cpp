/*
 * Runs the update check end to end against an HTTPS server living in the same process, and
 * compares the signals, saved files and window texts it produces. Each test puts an XML answer,
 * and sometimes an installer or archive, into the server's table, starts a check or opens a form,
 * and then looks at the Downloads folder and at the list of requests the server received. The
 * certificates, the server and the environment variables are made once before the first test, and
 * the table, request list and Downloads folder are emptied before each test or data row. Client
 * and server share one thread, so nothing is answered until a test lets the event loop run.
 */
#include "builtfolders.h"
#include "eventwait.h"
#include <QApplication>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QScopeGuard>
#include <QTranslator>
#include <QtTest>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include "hangbound.h"
#include "admin/adminwindows.h"
#include "admin/downloader.h"
#include "admin/formupdate.h"

using namespace OXTCore;
using namespace OXTGui;

namespace {

// An upper bound, not a delay: the waits below return as soon as their signal or condition
// arrives, so a long value costs time only when a test fails.
constexpr int kWaitMs = OXTTest::kHangMs;

// A certificate authority and a loopback server certificate it signed, made
// with openssl for this run.
struct STestCertificates
{
    // Both certificates stay null when a step of the creation fails; error then takes what openssl
    // printed.
    QSslCertificate ca;
    QSslCertificate server;
    QSslKey serverKey;
    QString error;
};

// Runs one openssl command with folder as its working directory, so the arguments can use bare
// file names. Returns true only for a normal exit with code 0; otherwise *error receives the
// command's output.
bool runOpenssl(const QString &folder, const QStringList &arguments, QString *error)
{
    QProcess openssl;
    openssl.setWorkingDirectory(folder);
    // openssl reports its failures on the error channel; merging the channels lets the single
    // readAll() below collect them.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    // The wait has to come first, because the exit status and code mean something only once the
    // process has ended.
    if (openssl.waitForFinished(OXTTest::kHangMs) && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0)
        return true;
    *error = QString::fromLocal8Bit(openssl.readAll());
    return false;
}

// A file that cannot be opened gives the same empty array as an empty file. The certificate and
// key constructors turn that into null objects, which initTestCase() checks for.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces existing contents. The file is closed when the local QFile is destroyed, so the data is
// there for the next reader once this returns.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Makes a CA, then a server key with a signing request, then signs that request with the CA. Each
// step reads files the earlier ones wrote, so the order is fixed, and the first failure ends the
// run with the certificates still null.
STestCertificates makeCertificates(const QString &folder)
{
    STestCertificates made;
    writeFile(QDir(folder).filePath(QStringLiteral("server.ext")),
              "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    const QList<QStringList> steps = {
        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
         "-subj", "/CN=OXT test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
         "keyUsage=critical,keyCertSign,cRLSign"},
        {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr", "-subj",
         "/CN=127.0.0.1"},
        {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
         "server.pem", "-days", "2", "-extfile", "server.ext"},
    };
    for (const QStringList &step : steps) {
        if (!runOpenssl(folder, step, &made.error))
            return made;
    }
    made.ca = QSslCertificate(readFile(QDir(folder).filePath(QStringLiteral("ca.pem"))));
    made.server = QSslCertificate(readFile(QDir(folder).filePath(QStringLiteral("server.pem"))));
    made.serverKey = QSslKey(readFile(QDir(folder).filePath(QStringLiteral("server.key"))), QSsl::Rsa);
    return made;
}

// One answer of the test server.
struct SRoute
{
    // Only 200 is sent with the text OK; any other status goes out as "Not Found".
    int status = 200;
    QByteArray body;
    bool silent = false;  // accepts the request and never answers
};

// An HTTPS server on loopback that answers each path from its table and
// records every request line's target.
class CHttpsServer : public QTcpServer
{
public:
    // Does not listen yet: initTestCase() calls listen(), and base() gives a usable address only
    // after that, since the port is chosen by the system.
    CHttpsServer(const QSslCertificate &certificate, const QSslKey &key) : m_certificate(certificate), m_key(key) {}

    QString base() const { return QStringLiteral("https://127.0.0.1:%1").arg(serverPort()); }
    // The path is stored without a query, because serve() cuts the query off before the lookup. A
    // second call for the same path replaces the first answer.
    void route(const QString &path, const SRoute &answer) { m_routes.insert(path, answer); }
    void clear()
    {
        m_routes.clear();
        requests.clear();
    }
    // Targets in order of arrival, query included. Tests use the count to tell whether a file was
    // fetched: 1 means only the update query, 2 means the query and one download.
    QStringList requests;

protected:
    // Overridden so that the connection gets a QSslSocket instead of the plain socket QTcpServer
    // would create. The socket belongs to the server and deletes itself after disconnecting.
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // The certificate and key must be in place before startServerEncryption(), as the
        // handshake presents them.
        socket->setLocalCertificate(m_certificate);
        socket->setPrivateKey(m_key);
        // The socket is also the context object, so the connection ends with it and the captured
        // pointer is not used after deletion.
        connect(socket, &QSslSocket::readyRead, socket, [this, socket]() { serve(socket); });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors), socket,
                [socket]() { socket->disconnectFromHost(); });
        socket->startServerEncryption();
    }

private:
    // Collects the bytes of a request until the blank line that ends its headers, records the
    // target, and answers from the table. An unknown path gets a 404 with a short body.
    void serve(QSslSocket *socket)
    {
        // A request may arrive in several pieces, each with its own readyRead, so the part
        // received so far is kept per socket.
        QByteArray &pending = m_pending[socket];
        pending += socket->readAll();
        if (!pending.contains("\r\n\r\n"))
            return;
        // The first line has the form "GET /downloads/update.php?check=auto&ver=153 HTTP/1.1";
        // splitting at the spaces leaves the target at index 1. value() gives an empty array if
        // the line has no second word.
        const QList<QByteArray> line = pending.left(pending.indexOf("\r\n")).split(' ');
        pending.clear();
        const QString target = line.value(1).isEmpty() ? QString() : QString::fromLatin1(line.value(1));
        requests.append(target);
        // Without a question mark indexOf() gives -1, and left(-1) returns the whole string, so a
        // plain path is looked up unchanged. "/files/Setup.exe?x=1" is looked up as
        // "/files/Setup.exe".
        const QString path = target.left(target.indexOf(QLatin1Char('?')));
        const SRoute answer = m_routes.value(path, SRoute{404, QByteArray("not here"), false});
        // The connection stays open without a reply, so the client's own time-out has to end the
        // request.
        if (answer.silent)
            return;
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) +
                           (answer.status == 200 ? " OK" : " Not Found") + "\r\nContent-Length: " +
                           QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n" + answer.body;
        socket->write(reply);
        // Closes only after the queued reply has been written, so the body is not cut off.
        socket->disconnectFromHost();
    }

    QSslCertificate m_certificate;
    QSslKey m_key;
    QHash<QString, SRoute> m_routes;
    QHash<QSslSocket *, QByteArray> m_pending;
};

// Lower-case hexadecimal, 64 characters, as placed in the sha256 element of the answers.
QByteArray sha256Hex(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

// An archive of (name, contents) entries; a name starting with "@" is
// stored as a symbolic link to its contents.
QByteArray makeZip(const QString &path, const QList<QPair<QString, QByteArray>> &entries)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return QByteArray();
    for (const auto &entry : entries) {
        const bool link = entry.first.startsWith(QLatin1Char('@'));
        QuaZipNewInfo info(link ? entry.first.mid(1) : entry.first);
        // Zip keeps the Unix mode in the upper 16 bits of the external attributes. 0120777 marks a
        // symbolic link and 0100644 a regular file; for a link the entry's data is its target.
        info.externalAttr = quint32(link ? 0120777 : 0100644) << 16;
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, info))
            return QByteArray();
        file.write(entry.second);
        file.close();
    }
    // Closing writes the archive's central directory, so the file must not be read back before
    // this.
    zip.close();
    return readFile(path);
}

// Captures what the form opens for the operator.
class CUrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    // Has to be a slot: QDesktopServices calls the handler by the method name given to
    // setUrlHandler().
    void open(const QUrl &url) { urls.append(url); }
};

} // namespace

// The update check against a local HTTPS server whose certificate a test CA
// signed; verification stays on. The installer is written to the Downloads
// folder only when it matches the size and checksum the answer gives.
class tst_Downloader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void updateQueryNamesTheCheck_data();
    void updateQueryNamesTheCheck();
    void answerIsRead_data();
    void answerIsRead();
    void zipIsVerifiedUnpackedAndDeleted();
    void installerAlreadyDownloadedIsReused();
    void changedInstallerIsFetchedAgain();
    void exeLinkWithQueryIsSavedUnderItsName();
    void refusedDownloads_data();
    void refusedDownloads();
    void archiveEntriesStayInTheFolder();
    void networkErrorsAreShown_data();
    void networkErrorsAreShown();
    void manualFormShowsTheResult();
    void installOpensTheFolderOnly();
    void automaticCheckNeverBlocksAndOpensTheForm();

private:
    // The answer for a link on the test server.
    QByteArray answer(int version, const QString &link, const QByteArray &file, const QString &description = "News")
    {
        // The size and checksum are computed from file, so a test that serves other bytes under
        // the link gets a mismatch. The description is inserted as it is and must already be valid
        // XML text. The two-string arg() fills %2 and %3 in one pass, leaving %4 and %5 for the
        // later calls.
        return QStringLiteral("<?xml version=\"1.0\"?><root><other/><Update><version>%1</version><link>%2</link>"
                              "<description>%3</description><size>%4</size><sha256>%5</sha256></Update></root>")
            .arg(version)
            .arg(link, description)
            .arg(file.size())
            .arg(QString::fromLatin1(sha256Hex(file)))
            .toUtf8();
    }
    void serveAnswer(const QByteArray &body) { m_server->route(QStringLiteral("/downloads/update.php"), {200, body}); }
    // Runs one check to its end.
    bool check(Downloader &downloader, bool automatic)
    {
        // The spy has to exist before the start. A check that ends inside startCheck() is then
        // already counted, where wait() alone would look for a further signal and time out.
        QSignalSpy finished(&downloader, &Downloader::finished);
        downloader.startCheck(m_server->base(), automatic);
        return finished.count() > 0 || finished.wait(kWaitMs);
    }
    QString downloads(const QString &name) const { return m_downloads.filePath(name); }
    QStringList downloadedFiles() const
    {
        // Hidden files are included so that leftovers with a hidden name fail a test too. The list
        // is sorted by name, which lets tests compare it with a fixed list.
        return QDir(m_downloads.path()).entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }

    QTemporaryDir m_folder;
    QTemporaryDir m_downloads;
    QTemporaryDir m_appData;
    STestCertificates m_certificates;
    CHttpsServer *m_server = nullptr;
};

void tst_Downloader::initTestCase()
{
    // Set before a Downloader or form is created, so that code reading these variables during the
    // run gets the temporary folders instead of the user's own.
    qputenv("OXT_DOWNLOADS_DIR", m_downloads.path().toUtf8());
    qputenv("APPDATA", m_appData.path().toUtf8());
    m_certificates = makeCertificates(m_folder.path());
    QVERIFY2(!m_certificates.ca.isNull() && !m_certificates.serverKey.isNull(), qPrintable(m_certificates.error));
    // The client trusts the test CA besides the system's.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // setCaCertificates() replaces the whole list, so the test CA is appended to a copy of the
    // current one. Being the process default, the configuration also reaches requests made later
    // inside the Downloader.
    QList<QSslCertificate> cas = configuration.caCertificates();
    cas.append(m_certificates.ca);
    configuration.setCaCertificates(cas);
    QSslConfiguration::setDefaultConfiguration(configuration);
    m_server = new CHttpsServer(m_certificates.server, m_certificates.serverKey);
    // On every loopback address, so that 127.0.0.2 reaches it under a name
    // its certificate does not hold.
    QVERIFY(m_server->listen(QHostAddress::AnyIPv4, 0));
}

// QtTest calls this before each test function and also before each data row, so a row cannot see
// the files, routes or requests of the one before it.
void tst_Downloader::init()
{
    m_server->clear();
    for (const QString &name : downloadedFiles())
        QFile::remove(downloads(name));
}

void tst_Downloader::updateQueryNamesTheCheck_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<QString>("query");
    QTest::newRow("automatic") << "https://updates.example" << true
                               << "https://updates.example/downloads/update.php?check=auto&ver=153";
    // The address ends in a slash and a space; the expected URL shows neither the space nor a
    // doubled slash.
    QTest::newRow("manual, trailing slash") << "https://updates.example/ " << false
                                            << "https://updates.example/downloads/update.php?check=manual&ver=153";
    // An invalid QUrl turns into an empty string, so the empty query in this row and the two after
    // it stands for "no request".
    QTest::newRow("empty: no check") << "" << false << "";
    QTest::newRow("plain http: no check") << "http://updates.example" << true << "";
    QTest::newRow("no host") << "https://" << true << "";
}

void tst_Downloader::updateQueryNamesTheCheck()
{
    QFETCH(QString, address);
    QFETCH(bool, automatic);
    QFETCH(QString, query);
    QCOMPARE(Downloader::updateQuery(address, automatic).toString(), query);
}

void tst_Downloader::answerIsRead_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("automatic");
    // Signal counts and versions are judged against build 153, the number the query sends as ver.
    // An automatic check that finds the same build is expected to report nothing, a manual one
    // reports once.
    QTest::addColumn<int>("signalCount");  // signalActualVer count
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("description");

    QTest::newRow("same build, manual") << QByteArray("<Update><version>153</version><description>Same"
                                                      "</description></Update>")
                                        << false << 1 << 153 << "Same";
    QTest::newRow("same build, automatic: silent")
        << QByteArray("<Update><version>153</version></Update>") << true << 0 << 153 << "";
    QTest::newRow("not a number") << QByteArray("<Update><version>abc</version></Update>") << false << 1 << 0 << "";
    // The text breaks off inside the link element. The version and description were complete by
    // then and are expected to survive, without a network or parse error being reported.
    QTest::newRow("cut off inside Update") << QByteArray("<x><Update><version>150</version><description>Part</description><link>ht")
                                           << false << 1 << 150 << "Part";
    // -1 means that no Update element was found, as distinct from 0 for an Update whose version is
    // not a number. The next row gets -1 as well, because "update" differs from "Update" in case.
    QTest::newRow("no Update at all") << QByteArray("<html>busy</html>") << false << 1 << -1 << "";
    QTest::newRow("names match exactly") << QByteArray("<update><version>999</version></update>") << false << 1 << -1
                                         << "";
}

void tst_Downloader::answerIsRead()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, automatic);
    QFETCH(int, signalCount);
    QFETCH(int, version);
    QFETCH(QString, description);
    serveAnswer(body);
    Downloader downloader;
    QSignalSpy actual(&downloader, &Downloader::signalActualVer);
    QSignalSpy errors(&downloader, &Downloader::requestError);
    QVERIFY(check(downloader, automatic));
    QCOMPARE(errors.count(), 0);
    QCOMPARE(actual.count(), signalCount);
    QCOMPARE(downloader.version(), version);
    // With no signal recorded, first() would have no element to return, so the silent row skips
    // this comparison.
    if (signalCount)
        QCOMPARE(actual.first().at(1).toString(), description);
    // Comparing the whole list also proves that nothing besides the update query was requested.
    QCOMPARE(m_server->requests,
             QStringList{QStringLiteral("/downloads/update.php?check=%1&ver=153")
                             .arg(automatic ? QStringLiteral("auto") : QStringLiteral("manual"))});
    QVERIFY(downloadedFiles().isEmpty());
}

void tst_Downloader::zipIsVerifiedUnpackedAndDeleted()
{
    const QByteArray installer("MZ installer of build 154");
    const QByteArray zip = makeZip(m_folder.filePath(QStringLiteral("a.zip")),
                                   {{QStringLiteral("Setup_154.exe"), installer},
                                    {QStringLiteral("readme.txt"), QByteArray("read me")}});
    QVERIFY(!zip.isEmpty());
    m_server->route(QStringLiteral("/files/Setup_154.zip"), {200, zip});
    serveAnswer(answer(154, m_server->base() + QStringLiteral("/files/Setup_154.zip"), zip));
    Downloader downloader;
    QSignalSpy actual(&downloader, &Downloader::signalActualVer);
    QSignalSpy ready(&downloader, &Downloader::updateReady);
    QVERIFY(check(downloader, true));
    QCOMPARE(actual.count(), 1);
    QCOMPARE(actual.first().at(0).toInt(), 154);
    QCOMPARE(ready.count(), 1);
    // The third argument of updateReady is the installer's local path: the unpacked program, not
    // the archive.
    QCOMPARE(ready.first().at(2).toString(), downloads(QStringLiteral("Setup_154.exe")));
    QCOMPARE(readFile(downloads(QStringLiteral("Setup_154.exe"))), installer);
    // The archive itself is gone; its other files are beside the installer.
    QCOMPARE(downloadedFiles(), (QStringList{QStringLiteral("Setup_154.exe"), QStringLiteral("readme.txt")}));
    QCOMPARE(m_server->requests.last(), QStringLiteral("/files/Setup_154.zip"));
}

void tst_Downloader::installerAlreadyDownloadedIsReused()
{
    const QByteArray installer("MZ build 155");
    // No route is set for the file. If the check fetched it anyway, the server would answer 404
    // and record a second request, which the count at the end would show.
    QVERIFY(writeFile(downloads(QStringLiteral("Setup_155.exe")), installer));
    serveAnswer(answer(155, m_server->base() + QStringLiteral("/files/Setup_155.exe"), installer));
    Downloader downloader;
    QSignalSpy ready(&downloader, &Downloader::updateReady);
    QVERIFY(check(downloader, false));
    QCOMPARE(ready.count(), 1);
    QCOMPARE(ready.first().at(2).toString(), downloads(QStringLiteral("Setup_155.exe")));
    QCOMPARE(m_server->requests.size(), 1);
}

void tst_Downloader::changedInstallerIsFetchedAgain()
{
    const QByteArray installer("MZ the real build 155");
    // Same name as the announced installer but other contents, so finding the name alone must not
    // be enough to reuse it.
    QVERIFY(writeFile(downloads(QStringLiteral("Setup_155.exe")), "MZ tampered"));
    m_server->route(QStringLiteral("/files/Setup_155.exe"), {200, installer});
    serveAnswer(answer(155, m_server->base() + QStringLiteral("/files/Setup_155.exe"), installer));
    Downloader downloader;
    QSignalSpy ready(&downloader, &Downloader::updateReady);
    QVERIFY(check(downloader, false));
    QCOMPARE(ready.count(), 1);
    QCOMPARE(readFile(downloads(QStringLiteral("Setup_155.exe"))), installer);
    // The update query and the download that replaced the old file.
    QCOMPARE(m_server->requests.size(), 2);
}

void tst_Downloader::exeLinkWithQueryIsSavedUnderItsName()
{
    const QByteArray installer("MZ plain");
    // The route leaves out "?x=1", while the recorded target keeps it; the saved file is expected
    // under the bare name.
    m_server->route(QStringLiteral("/files/Setup.exe"), {200, installer});
    serveAnswer(answer(160, m_server->base() + QStringLiteral("/files/Setup.exe?x=1"), installer));
    Downloader downloader;
    QSignalSpy ready(&downloader, &Downloader::updateReady);
    QVERIFY(check(downloader, false));
    QCOMPARE(ready.count(), 1);
    QCOMPARE(ready.first().at(2).toString(), downloads(QStringLiteral("Setup.exe")));
    QCOMPARE(m_server->requests.last(), QStringLiteral("/files/Setup.exe?x=1"));
}

void tst_Downloader::refusedDownloads_data()
{
    QTest::addColumn<QString>("link");
    // Where served and announced are equal, size and checksum agree, so such a row is refused for
    // another reason: the name, the scheme, the missing checksum or the archive itself.
    QTest::addColumn<QByteArray>("served");    // what the link serves
    QTest::addColumn<QByteArray>("announced"); // what the answer describes
    QTest::addColumn<bool>("withChecksum");
    QTest::addColumn<int>("error");            // 0: none
    QTest::addColumn<bool>("fetched");

    QTest::newRow("not an installer's name") << "/files/update_154.exe" << QByteArray("MZ") << QByteArray("MZ") << true
                                             << 0 << false;
    QTest::newRow("plain http link") << "http://127.0.0.1:1/Setup_154.exe" << QByteArray("MZ") << QByteArray("MZ")
                                     << true << 0 << false;
    QTest::newRow("dots only") << "/files/.." << QByteArray("MZ") << QByteArray("MZ") << true << 0 << false;
    QTest::newRow("no checksum in the answer") << "/files/Setup_154.exe" << QByteArray("MZ") << QByteArray("MZ")
                                               << false << int(Downloader::AnswerWithoutChecksum) << false;
    // Both texts are 7 bytes long, so the size agrees and only the checksum can tell them apart.
    QTest::newRow("other contents, same size") << "/files/Setup_154.exe" << QByteArray("MZ evil")
                                               << QByteArray("MZ good") << true << int(Downloader::FileDoesNotMatch)
                                               << true;
    // 200000 bytes arrive where the answer announces 2.
    QTest::newRow("larger than announced") << "/files/Setup_154.exe" << QByteArray(200000, 'x')
                                           << QByteArray("MZ") << true << int(Downloader::FileDoesNotMatch) << true;
    QTest::newRow("not a zip") << "/files/Setup_154.zip" << QByteArray("PK broken") << QByteArray("PK broken") << true
                               << int(Downloader::ArchiveWithoutInstaller) << true;
}

void tst_Downloader::refusedDownloads()
{
    QFETCH(QString, link);
    QFETCH(QByteArray, served);
    QFETCH(QByteArray, announced);
    QFETCH(bool, withChecksum);
    QFETCH(int, error);
    QFETCH(bool, fetched);
    // Links beginning with a slash are completed with the test server's address, whose port is
    // known only at run time. The plain http row is complete already and gets no route.
    const QString fullLink = link.startsWith(QLatin1Char('/')) ? m_server->base() + link : link;
    if (link.startsWith(QLatin1Char('/')))
        m_server->route(link, {200, served});
    QByteArray body = answer(154, fullLink, announced);
    // Cuts out the whole element: the 9 added to the position of the closing tag is the length of
    // "</sha256>".
    if (!withChecksum)
        body.replace(body.indexOf("<sha256>"), body.indexOf("</sha256>") + 9 - body.indexOf("<sha256>"), "");
    serveAnswer(body);
    Downloader downloader;
    QSignalSpy ready(&downloader, &Downloader::updateReady);
    QSignalSpy errors(&downloader, &Downloader::requestError);
    QSignalSpy actual(&downloader, &Downloader::signalActualVer);
    QVERIFY(check(downloader, false));
    // The new version is still announced once, even though its file is refused.
    QCOMPARE(actual.count(), 1);
    QCOMPARE(ready.count(), 0);
    // The last reported error counts, and 0 stands for no error signal at all, as in the data
    // table.
    QCOMPARE(errors.isEmpty() ? 0 : errors.last().at(0).toInt(), error);
    QCOMPARE(m_server->requests.size(), fetched ? 2 : 1);
    // A refused download must leave nothing behind, neither a partial file nor an archive.
    QVERIFY2(downloadedFiles().isEmpty(), qPrintable(downloadedFiles().join(", ")));
}

void tst_Downloader::archiveEntriesStayInTheFolder()
{
    // One entry climbs out of the folder, one is a symbolic link to a system file, and one is a
    // proper installer. The first two are expected to be left out without the installer being
    // lost.
    const QByteArray zip = makeZip(m_folder.filePath(QStringLiteral("b.zip")),
                                   {{QStringLiteral("../outside.txt"), QByteArray("escaped")},
                                    {QStringLiteral("@link"), QByteArray("/etc/passwd")},
                                    {QStringLiteral("Setup_154.exe"), QByteArray("MZ")}});
    m_server->route(QStringLiteral("/Setup_154.zip"), {200, zip});
    serveAnswer(answer(154, m_server->base() + QStringLiteral("/Setup_154.zip"), zip));
    Downloader downloader;
    QSignalSpy ready(&downloader, &Downloader::updateReady);
    QVERIFY(check(downloader, false));
    QCOMPARE(ready.count(), 1);
    QCOMPARE(downloadedFiles(), QStringList{QStringLiteral("Setup_154.exe")});
    QVERIFY(!QFileInfo::exists(QDir(m_downloads.path()).filePath(QStringLiteral("../outside.txt"))));
}

void tst_Downloader::networkErrorsAreShown_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("russian");
    // "server" is replaced by the test server's address, and %1 by its port. 203, 5 and 6 are
    // QNetworkReply error values: content not found, operation cancelled and failed TLS handshake.
    QTest::newRow("not found") << "server" << false << "Error 203: File not found at the server" << false;
    QTest::newRow("never answers: time-out") << "server" << true << "Error 5" << false;
    QTest::newRow("certificate for another name") << "https://127.0.0.2:%1" << false << "Error 6" << false;
    QTest::newRow("no update server") << "" << false << "Error 444: No update server is set" << false;
    QTest::newRow("no update server, Russian") << "" << false << "Ошибка 444: сервер обновлений не задан" << true;
    QTest::newRow("not found, Russian") << "server" << false << "Ошибка 203: файл на сервере не найден" << true;
}

void tst_Downloader::networkErrorsAreShown()
{
    QFETCH(QString, address);
    QFETCH(bool, silent);
    QFETCH(QString, shown);
    QFETCH(bool, russian);
    QTranslator translator;
    if (russian) {
        QVERIFY(translator.load(QStringLiteral("oxtmanager_ru"),
                                OXTTest::builtTranslationsFolder()));
        QCoreApplication::installTranslator(&translator);
    }
    // Runs on every way out, including a failed comparison, which returns early. It is declared
    // after the translator and so acts before the translator is destroyed; without it the Russian
    // texts would reach later tests.
    const auto untranslated = qScopeGuard([&translator]() { QCoreApplication::removeTranslator(&translator); });
    if (silent)
        serveAnswer(QByteArray());
    if (silent)
        m_server->route(QStringLiteral("/downloads/update.php"), {200, QByteArray(), true});
    const QString server = address == QLatin1String("server") ? m_server->base()
                           : address.contains(QLatin1String("%1")) ? address.arg(m_server->serverPort())
                                                                   : address;
    // The temporary QSettings writes its value when it is destroyed at the end of this statement,
    // so the address is stored before the form is constructed.
    QSettings(updateSettingsPath(), QSettings::IniFormat).setValue(QStringLiteral("Update/ServerAddress"), server);
    CFormUpdate form;
    // Shortens the row in which the server stays silent to about a second. It is set before the
    // event loop runs, so no answer can have been handled yet.
    form.downloader()->setRequestTimeout(1000);
    // The form has not waited for the answer.
    QCOMPARE(form.findChild<QLabel *>(QStringLiteral("labelVersionStatus"))->text(),
             russian ? QStringLiteral("Проверка наличия обновлений")
                     : QStringLiteral("Verification of presence of updates"));
    form.show();
    OXT_TRY_COMPARE_WITH_TIMEOUT(form.findChild<QLabel *>(QStringLiteral("labelVersionStatus"))->text(), shown, kWaitMs);
    QVERIFY(!form.findChild<QPushButton *>(QStringLiteral("pushButton"))->isVisible());
    // A failed answer is not evaluated: no "latest version" afterwards.
    QTest::qWait(100);
    QCOMPARE(form.findChild<QLabel *>(QStringLiteral("labelVersionStatus"))->text(), shown);
}

void tst_Downloader::manualFormShowsTheResult()
{
    QSettings(updateSettingsPath(), QSettings::IniFormat)
        .setValue(QStringLiteral("Update/ServerAddress"), m_server->base());
    // The escaped tag becomes <b> after XML parsing. The text field must show it literally; taken
    // as HTML it would vanish from the plain text compared below.
    serveAnswer("<Update><version>153</version><description>Nothing new &lt;b&gt;</description></Update>");
    {
        CFormUpdate form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Checking update"));
        form.show();
        auto *status = form.findChild<QLabel *>(QStringLiteral("labelVersionStatus"));
        OXT_TRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("You use the latest version"), kWaitMs);
        QCOMPARE(status->styleSheet(), QStringLiteral("font-weight: bold"));
        auto *text = form.findChild<QTextEdit *>(QStringLiteral("textEdit"));
        QVERIFY(text->isVisible() && text->isReadOnly());
        QCOMPARE(text->toPlainText(), QStringLiteral("Nothing new <b>"));
        QVERIFY(!form.findChild<QPushButton *>(QStringLiteral("pushButton"))->isVisible());
    }
    const QByteArray installer("MZ 154");
    m_server->route(QStringLiteral("/Setup_154.exe"), {200, installer});
    serveAnswer(answer(154, m_server->base() + QStringLiteral("/Setup_154.exe"), installer, "Faster charts"));
    CFormUpdate form;
    form.show();
    auto *button = form.findChild<QPushButton *>(QStringLiteral("pushButton"));
    // Being visible is not enough: the button must also be enabled before the labels and the
    // installer path are compared.
    OXT_TRY_VERIFY_WITH_TIMEOUT(button->isVisible() && button->isEnabled(), kWaitMs);
    QCOMPARE(button->text(), QStringLiteral("Install new version"));
    QCOMPARE(form.findChild<QLabel *>(QStringLiteral("labelVersionStatus"))->text(),
             QStringLiteral("The new version is available: 3.0.154"));
    QCOMPARE(form.findChild<QTextEdit *>(QStringLiteral("textEdit"))->toPlainText(), QStringLiteral("Faster charts"));
    QVERIFY(!form.findChild<QLabel *>(QStringLiteral("labelStatusUpdate"))->isVisible());
    QCOMPARE(form.installerPath(), downloads(QStringLiteral("Setup_154.exe")));
}

void tst_Downloader::installOpensTheFolderOnly()
{
    CUrlCatcher catcher;
    // Takes over file URLs for the whole process, so a click is recorded instead of opening a file
    // manager.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    const QString installer = downloads(QStringLiteral("Setup_156.exe"));
    QVERIFY(writeFile(installer, "MZ"));
    CFormUpdate form(156, QStringLiteral("New"), installer);
    form.show();
    auto *button = form.findChild<QPushButton *>(QStringLiteral("pushButton"));
    QCOMPARE(button->text(), QStringLiteral("Install new version"));
    QTest::mouseClick(button, Qt::LeftButton);
    // The URL is the folder, not the installer in it: the form shows where the file lies and does
    // not start it.
    QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(m_downloads.path())});
    QVERIFY(form.isVisible());
    // Removed meanwhile: said so, nothing opened.
    QFile::remove(installer);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(catcher.urls.size(), 1);
    auto *status = form.findChild<QLabel *>(QStringLiteral("labelStatusUpdate"));
    QVERIFY(status->isVisible());
    QCOMPARE(status->text(), QStringLiteral("The file was deleted. Check the antivirus settings"));
    // A path that names no installer is ignored.
    CFormUpdate other(156, QString(), downloads(QStringLiteral("Setup_156.msi")));
    other.show();
    QTest::mouseClick(other.findChild<QPushButton *>(QStringLiteral("pushButton")), Qt::LeftButton);
    QVERIFY(!other.findChild<QLabel *>(QStringLiteral("labelStatusUpdate"))->isVisible());
    QCOMPARE(catcher.urls.size(), 1);
    // The handler is global, so it is withdrawn while the catcher still exists.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void tst_Downloader::automaticCheckNeverBlocksAndOpensTheForm()
{
    QSettings(updateSettingsPath(), QSettings::IniFormat)
        .setValue(QStringLiteral("Update/ServerAddress"), m_server->base());
    const QByteArray installer("MZ 157");
    m_server->route(QStringLiteral("/Setup_157.exe"), {200, installer});
    serveAnswer(answer(157, m_server->base() + QStringLiteral("/Setup_157.exe"), installer));
    QWidget window;
    window.show();
    CUpdateChecker checker(&window);
    // Connected before start(), so the signal cannot be missed.
    QSignalSpy shown(&checker, &CUpdateChecker::signalUpdateShown);
    checker.start();
    // The server can record a request only while this thread's event loop runs. An empty list
    // right after start() therefore shows that the call returned without waiting for the network.
    QVERIFY(m_server->requests.isEmpty());
    QVERIFY(shown.wait(kWaitMs));
    QCOMPARE(m_server->requests.first(), QStringLiteral("/downloads/update.php?check=auto&ver=153"));
    QVERIFY(checker.openForm() && checker.openForm()->isVisible());
    QCOMPARE(checker.openForm()->installerPath(), downloads(QStringLiteral("Setup_157.exe")));
    checker.openForm()->close();
}

// Supplies main() with an application object, which the widgets need. The moc output is included
// below because the Q_OBJECT classes are defined in this source and not in a header.
QTEST_MAIN(tst_Downloader)
#include "tst_downloader.moc"
