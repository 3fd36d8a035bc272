#include "folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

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

bool isUsableRoot(const QString &path)
{
    return !path.isEmpty() && QDir::cleanPath(path) != QDir::rootPath();
}

QString userDataLocation()
{
    QString path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!isUsableRoot(path))
        path = QDir::home().filePath(QStringLiteral(".local/share"));
    if (!isUsableRoot(path))
        path = QDir::temp().filePath(QStringLiteral("oxt"));
    return QDir::cleanPath(path);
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
    return QDir::cleanPath(QDir(a).filePath(b));
}

QString commonAppDataRoot()
{
    const QString fromEnvironment = environmentFolder("OXT_DATA_DIR");
    if (isUsableRoot(fromEnvironment))
        return fromEnvironment;
    const QString system = QStringLiteral("/var/lib/oxt");
    if (writableFolder(system))
        return system;
    return userDataLocation();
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

QString publicDocumentsRoot()
{
    const QString fromEnvironment = environmentFolder("OXT_PUBLIC_DOCS");
    if (isUsableRoot(fromEnvironment))
        return fromEnvironment;
    return commonAppDataRoot();
}

QString programFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    return self.exists() ? QFileInfo(self.symLinkTarget()).absolutePath() : QDir::currentPath();
}

QString programDataFolder()
{
    const QString program = programFolder();
    if (isUsableRoot(program) && writableFolder(program))
        return program;
    return commonAppDataRoot();
}

} // namespace OXTPlatform
