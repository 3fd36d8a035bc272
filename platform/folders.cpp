#include "folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace OXTPlatform {

namespace {

const QString kCompanyFolder = QStringLiteral("R-7092");

// An environment variable that is set and not blank; an empty value counts as unset.
QString environmentFolder(const char *name)
{
    const QString value = qEnvironmentVariable(name).trimmed();
    if (value.isEmpty())
        return QString();
    return QDir::cleanPath(QDir(value).absolutePath());
}

// Neither empty nor the file-system root, absolute, and free of backslashes:
// on Linux a backslash is part of a folder's name, not a separator.
bool isUsableRoot(const QString &path)
{
    return !path.isEmpty() && QDir::isAbsolutePath(path) && QDir::cleanPath(path) != QDir::rootPath()
           && !path.contains(QLatin1Char('\\'));
}

// Without HOME the user's locations resolve to folders right below "/".
bool hasUsableHome()
{
    return isUsableRoot(QDir::homePath());
}

QString userDataLocation()
{
    if (hasUsableHome()) {
        const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (isUsableRoot(path))
            return QDir::cleanPath(path);
        const QString local = QDir::home().filePath(QStringLiteral(".local/share"));
        if (isUsableRoot(local))
            return QDir::cleanPath(local);
    }
    // Per user, so that no two accounts share one folder in the temporary area.
    return QDir::cleanPath(QDir::temp().filePath(QStringLiteral("oxt-%1").arg(uint(getuid()))));
}

bool writableFolder(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() && info.isWritable();
}

} // namespace

QString joinPath(const QString &a, const QString &b)
{
    if (b.isEmpty())
        return QDir::cleanPath(a);
    // Parts written the Windows way ("Logs\\extended_") still nest as folders.
    QString part = b;
    part.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(QDir(a).filePath(part));
}

QString commonAppDataRoot()
{
    const QString fromEnvironment = environmentFolder("OXT_DATA_DIR");
    if (isUsableRoot(fromEnvironment))
        return fromEnvironment;
    const QString system = systemDataRoot();
    if (writableFolder(system))
        return system;
    return userDataLocation();
}

QString systemDataRoot()
{
    return QStringLiteral("/var/lib/oxt");
}

QString serviceFolder(const QString &sub)
{
    return joinPath(joinPath(commonAppDataRoot(), kCompanyFolder), sub);
}

QString appDataRoot()
{
    const QString fromEnvironment = environmentFolder("APPDATA");
    if (isUsableRoot(fromEnvironment))
        return fromEnvironment;
    return userDataLocation();
}

QString managerFolder(const QString &sub)
{
    return joinPath(joinPath(appDataRoot(), kCompanyFolder), sub);
}

QString privateTempFolder(QString *error)
{
    auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return QString();
    };
    const QString path =
        QDir::cleanPath(QDir::temp().filePath(QStringLiteral("oxt-files-%1").arg(uint(getuid()))));
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat info;
    if (::lstat(native.constData(), &info) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISDIR(info.st_mode) || info.st_uid != getuid())
        return fail(QStringLiteral("%1 is not a folder of this user").arg(path));
    if ((info.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    return path;
}

QString publicDocumentsRoot()
{
    const QString fromEnvironment = environmentFolder("OXT_PUBLIC_DOCS");
    if (isUsableRoot(fromEnvironment))
        return fromEnvironment;
    return commonAppDataRoot();
}

QString downloadsFolder()
{
    const QString fromEnvironment = environmentFolder("OXT_DOWNLOADS_DIR");
    if (isUsableRoot(fromEnvironment))
        return fromEnvironment;
    if (hasUsableHome()) {
        const QString path = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        // Without a downloads folder of its own the desktop answers the home folder.
        if (isUsableRoot(path) && QDir::cleanPath(path) != QDir::cleanPath(QDir::homePath()))
            return QDir::cleanPath(path);
    }
    return joinPath(userDataLocation(), QStringLiteral("Downloads"));
}

QString programPath()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

QString programFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    const QString path = programPath();
    return path.isEmpty() ? QDir::currentPath() : QFileInfo(path).absolutePath();
}

QString programDataFolder()
{
    const QString program = programFolder();
    // An installed program's folder belongs to the package manager, even
    // for root who may write there.
    const bool installed = QDir::cleanPath(program).startsWith(QStringLiteral("/usr/"));
    if (!installed && isUsableRoot(program) && writableFolder(program))
        return program;
    return commonAppDataRoot();
}

QString siteConfigFolder()
{
    const QString fromEnvironment = environmentFolder("OXT_SITE_DIR");
    return isUsableRoot(fromEnvironment) ? fromEnvironment : QStringLiteral("/etc/oxt");
}

QString siteFilePath(const QString &name)
{
    const QString site = joinPath(siteConfigFolder(), name);
    return QFileInfo::exists(site) ? site : joinPath(programFolder(), name);
}

} // namespace OXTPlatform
