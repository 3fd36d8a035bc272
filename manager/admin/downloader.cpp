/*
 * Checks an update server for a newer build and brings its installer into the Downloads folder.
 * The check and the installer use the same path: startDownload() fetches, processResponce() saves
 * the body to a private temporary folder, and evaluateFile() decides by the file name whether it
 * is the server's XML answer or a download. The answer sets version, link, size and SHA-256, which
 * later limit and verify the installer, so it must be evaluated first. Success ends in
 * updateReady; finished is emitted when no further request was started.
 */
#include "downloader.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <QXmlStreamReader>

#include <quazip.h>
#include <quazipfile.h>

#include "platform/folders.h"

namespace OXTCore {

namespace {

// This name alone tells the server's answer from an installer, in startDownload() and
// evaluateFile().
const QString kAnswerName = QStringLiteral("update.php");
constexpr int kDefaultTimeoutMs = 30000;
// What an installer archive may unpack to at most.
constexpr qint64 kMaxUnpackedBytes = qint64(4) << 30;

// The last part of the address split at "/", cut before its first "?".
QString fileNameOf(const QString &url)
{
    // Without a "?" indexOf() gives -1, and left(-1) returns the whole string. So
    // "a/update.php?ver=1" and "a/update.php" both give "update.php".
    const QString last = url.split(QLatin1Char('/')).last();
    return last.left(last.indexOf(QLatin1Char('?')));
}

// Refuses names that could not stand for a file in the folder: an empty one, one with a backslash,
// and "." or ".." or longer runs of dots.
bool plainFileName(const QString &name)
{
    static const QRegularExpression dotsOnly(QStringLiteral("^\\.+$"));
    return !name.isEmpty() && !name.contains(QLatin1Char('\\')) && !dotsOnly.match(name).hasMatch();
}

// Replaces the last three characters, so "Setup.zip" becomes "Setup.exe". The path must be at
// least three characters long and is expected to end in a three-letter suffix.
QString withExeSuffix(const QString &path)
{
    return path.left(path.size() - 3) + QStringLiteral("exe");
}

// The text of the token after the current one.
QString nextText(QXmlStreamReader &reader)
{
    reader.readNext();
    return reader.text().toString();
}

bool isSymLink(const QuaZipFileInfo64 &info)
{
    // The upper 16 bits of the external attributes hold the Unix file mode; 0170000 masks the file
    // type and 0120000 is a symbolic link.
    return ((info.externalAttr >> 16) & 0170000) == 0120000;
}

} // namespace

Downloader::Downloader(QObject *parent)
    : CRequester(parent)
{
    setRequestTimeout(kDefaultTimeoutMs);
    // deliverReply() emits requestError before it calls processResponce(), so the flag is already
    // set when the body arrives.
    connect(this, &CRequester::requestError, this, [this]() { m_replyFailed = true; });
}

Downloader::~Downloader()
{
    if (m_reply)
        m_reply->abort();
}

QUrl Downloader::updateQuery(const QString &serverAddress, bool automatic)
{
    QUrl url(serverAddress.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 || url.host().isEmpty())
        return QUrl();
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/downloads/update.php"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("check"), automatic ? QStringLiteral("auto") : QStringLiteral("manual"));
    query.addQueryItem(QStringLiteral("ver"), QString::number(BuildNumber));
    url.setQuery(query);
    return url;
}

// Starts a check with a fresh temporary folder. A missing server address is reported for a manual
// check only, but finished is emitted either way, so a waiting caller gets its end signal.
void Downloader::startCheck(const QString &serverAddress, bool automatic)
{
    m_automatic = automatic;
    const QUrl url = updateQuery(serverAddress, automatic);
    if (!url.isValid()) {
        if (!automatic)
            emit requestError(NoUpdateServer);
        emit finished();
        return;
    }
    // Replacing the QTemporaryDir deletes the folder of the previous check together with its
    // files.
    m_privateFolder.reset(new QTemporaryDir);
    if (!m_privateFolder->isValid()) {
        fail(LocalFileNotOpen);
        emit finished();
        return;
    }
    startDownload(url.toString(QUrl::FullyEncoded), m_privateFolder->path());
}

void Downloader::startDownload(const QString &url, const QString &saveFolder)
{
    // The address of a check sets the mode; an installer link without such a parameter keeps the
    // mode of the check that led to it.
    if (url.lastIndexOf(QLatin1String("check=auto")) > 1)
        m_automatic = true;
    else if (url.lastIndexOf(QLatin1String("check=manual")) > 1)
        m_automatic = false;
    m_saveFolder = saveFolder;
    m_fileName = fileNameOf(url);
    m_replyFailed = false;
    m_oversize = false;

    QNetworkRequest request{QUrl(url, QUrl::StrictMode)};
    request.setTransferTimeout(requestTimeout() > 0 ? requestTimeout() : kDefaultTimeoutMs);
    // Redirects are followed, but not from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = networkManager()->get(request);
    m_reply = reply;
    if (m_fileName != kAnswerName && m_size > 0) {
        // More than was announced cannot be the announced file.
        connect(reply, &QNetworkReply::downloadProgress, reply, [this, reply](qint64 received, qint64) {
            if (received > m_size) {
                // Set before abort(), which can emit finished at once: processResponce() then
                // needs the flag to report FileDoesNotMatch.
                m_oversize = true;
                reply->abort();
            }
        });
    }
    connect(reply, &QNetworkReply::finished, this, [this, reply]() {
        // Cleared before onResult(), because evaluating the answer may start the installer
        // download and store a new reply in m_reply. Clearing it afterwards would lose that one.
        // For the same reason finished is held back while isBusy() is true.
        m_reply = nullptr;
        onResult(reply);
        if (!isBusy())
            emit finished();
    });
}

void Downloader::fail(int code)
{
    emit requestError(code);
}

void Downloader::processResponce(const QByteArray &body)
{
    // Only what the server delivered in full is looked at.
    if (m_replyFailed) {
        if (m_oversize)
            fail(FileDoesNotMatch);
        return;
    }
    // The file is closed before it is evaluated, so that the reading side finds all the bytes.
    QFile file(QDir(m_saveFolder).filePath(m_fileName));
    if (!plainFileName(m_fileName) || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fail(LocalFileNotOpen);
        return;
    }
    const bool written = file.write(body) == body.size();
    file.close();
    if (!written) {
        fail(LocalFileNotOpen);
        return;
    }
    qDebug() << "Downloading is completed";
    evaluateFile(m_saveFolder, m_fileName);
}

void Downloader::evaluateFile(const QString &folder, const QString &fileName)
{
    if (fileName == kAnswerName)
        evaluateAnswer(QDir(folder).filePath(fileName));
    else
        evaluateDownload(folder, fileName);
}

void Downloader::evaluateAnswer(const QString &path)
{
    // Reset so that an answer without these elements cannot pass with the values of an earlier
    // one: version -1 is never newer, and size -1 stops offerInstaller().
    m_version = -1;
    m_size = -1;
    m_sha256.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        qDebug() << "ERROR open file";
    QXmlStreamReader reader(&file);
    while (!reader.atEnd() && !reader.hasError()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::Invalid) {
            qDebug() << "ERROR: Invalid XML";
            break;
        }
        if (token != QXmlStreamReader::StartElement || reader.name() != QLatin1String("Update"))
            continue;
        while (!reader.atEnd() && !reader.hasError()) {
            reader.readNext();
            if (reader.isEndElement() && reader.name() == QLatin1String("Update"))
                break;
            if (!reader.isStartElement())
                continue;
            const QStringRef name = reader.name();
            if (name == QLatin1String("version"))
                m_version = nextText(reader).trimmed().toInt();
            else if (name == QLatin1String("link"))
                m_link = nextText(reader).trimmed();
            else if (name == QLatin1String("description"))
                m_description = nextText(reader);
            else if (name == QLatin1String("size"))
                m_size = nextText(reader).trimmed().toLongLong();
            else if (name == QLatin1String("sha256"))
                m_sha256 = nextText(reader).trimmed().toLatin1();
        }
    }
    // An automatic check stays silent unless the build is newer, while a manual one reports the
    // version in either case, even -1 when none was read.
    if (m_version > BuildNumber) {
        emit signalActualVer(m_version, m_description);
        offerInstaller();
    } else if (!m_automatic) {
        emit signalActualVer(m_version, m_description);
    }
}

// A newer build: its installer from Downloads when it is the announced file,
// otherwise fetched.
void Downloader::offerInstaller()
{
    const QUrl link(m_link, QUrl::StrictMode);
    const QString fileName = fileNameOf(m_link);
    // The length test is for withExeSuffix(), which cuts three characters.
    if (!link.isValid() || link.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0
        || link.host().isEmpty() || !plainFileName(fileName) || fileName.size() < 3)
        return;
    // Only an installer is offered; nothing else is fetched.
    if (!fileName.contains(QLatin1String("Setup")))
        return;
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
    // Checked before fromHex(), which skips characters that are not hexadecimal instead of
    // failing. The 64 digits become 32 raw bytes, the form in which QCryptographicHash::result()
    // is compared.
    if (m_size <= 0 || !hex.match(QString::fromLatin1(m_sha256)).hasMatch()) {
        fail(AnswerWithoutChecksum);
        return;
    }
    m_sha256 = QByteArray::fromHex(m_sha256);
    const QString downloads = OXTPlatform::downloadsFolder();
    const QString candidate = QDir(downloads).filePath(withExeSuffix(fileName));
    // An archive is always fetched: the announced size and checksum describe the zip, not the exe
    // unpacked from it.
    if (!fileName.endsWith(QLatin1String("zip")) && matchesAnnounced(candidate)) {
        emit updateReady(m_version, m_description, candidate);
        return;
    }
    if (!m_privateFolder || !m_privateFolder->isValid())
        m_privateFolder.reset(new QTemporaryDir);
    startDownload(m_link, m_privateFolder->path());
}

// Compares the size first, which spares hashing a file that cannot match.
bool Downloader::matchesAnnounced(const QString &path) const
{
    QFile file(path);
    if (m_size <= 0 || !file.open(QIODevice::ReadOnly) || file.size() != m_size)
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return hash.addData(&file) && hash.result() == m_sha256;
}

// Verifies the file in the private folder before anything is put into Downloads; a file that does
// not match is deleted. An archive is unpacked and must yield an exe of the same name, "Setup.zip"
// giving "Setup.exe", while other files are copied as they are.
void Downloader::evaluateDownload(const QString &folder, const QString &fileName)
{
    if (!fileName.contains(QLatin1String("Setup")))
        return;
    const QString path = QDir(folder).filePath(fileName);
    if (!matchesAnnounced(path)) {
        QFile::remove(path);
        fail(FileDoesNotMatch);
        return;
    }
    const QString downloads = OXTPlatform::downloadsFolder();
    QDir().mkpath(downloads);
    QString installer = QDir(downloads).filePath(fileName);
    if (fileName.endsWith(QLatin1String("zip"))) {
        const bool unpacked = unpack(path, downloads);
        QFile::remove(path);
        installer = withExeSuffix(installer);
        if (!unpacked || !QFileInfo(installer).isFile()) {
            fail(ArchiveWithoutInstaller);
            return;
        }
    } else {
        // QFile::copy() does not overwrite, so a file already there has to go first.
        QFile::remove(installer);
        if (!QFile::copy(path, installer)) {
            fail(LocalFileNotOpen);
            return;
        }
        QFile::remove(path);
    }
    emit updateReady(m_version, m_description, installer);
}

// Regular files only, each kept inside the folder.
bool Downloader::unpack(const QString &zipPath, const QString &folder)
{
    QuaZip zip(zipPath);
    if (!zip.open(QuaZip::mdUnzip))
        return false;
    qDebug() << "File's count = " << zip.getEntriesCount();
    const QString root = QDir(folder).absolutePath();
    qint64 total = 0;
    bool ok = true;
    for (bool more = zip.goToFirstFile(); more && ok; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info))
            return false;
        if (isSymLink(info)) {
            qDebug() << "SymLink: " << info.name;
            continue;
        }
        qDebug() << "File: " << info.name << info.uncompressedSize;
        const QString name = QDir::cleanPath(info.name);
        const QString target = QDir::cleanPath(QDir(root).filePath(name));
        // A name such as "../x.exe" resolves to a path outside the root and is skipped. The slash
        // in the comparison matters: without it a sibling folder "Downloads2" would pass as part
        // of "Downloads".
        if (name.contains(QLatin1Char('\\')) || QDir::isAbsolutePath(name) || !target.startsWith(root + QLatin1Char('/')))
            continue;
        if (info.name.endsWith(QLatin1Char('/'))) {
            QDir().mkpath(target);
            continue;
        }
        QDir().mkpath(QFileInfo(target).absolutePath());
        QuaZipFile entry(&zip);
        QFile out(target);
        if (!entry.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        while (ok && !entry.atEnd()) {
            const QByteArray chunk = entry.read(1 << 16);
            // Counts the bytes really unpacked over all entries, not the sizes stated in the
            // archive. The limit is therefore for the archive as a whole.
            total += chunk.size();
            // An empty chunk before the end of the entry counts as a failure, which also keeps the
            // loop from running forever. A failed entry's partial file is removed below and
            // unpacking stops.
            ok = !chunk.isEmpty() && total <= kMaxUnpackedBytes && out.write(chunk) == chunk.size();
        }
        ok = ok && entry.getZipError() == UNZ_OK;
        entry.close();
        out.close();
        if (!ok)
            out.remove();
    }
    zip.close();
    return ok;
}

} // namespace OXTCore
