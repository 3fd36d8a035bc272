/*
 * Normalizes storage folder paths and decides whether one folder lies under another, by resolving
 * the links of both before comparing them as text.
 */
#include "storagefolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace OXTServer {

namespace {

QString resolvedPath(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.exists() ? info.canonicalFilePath() : QString();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

QString resolvedFolder(const QString &path)
{
    QString cleaned = QDir::cleanPath(path);
    QStringList missing;
    while (!QFileInfo::exists(cleaned) && cleaned != QDir::rootPath() && !cleaned.isEmpty()) {
        // With only /data present and linked to /mnt/d, /data/a/b leaves a and b here, prepended
        // to keep their order, and resolves to /mnt/d/a/b.
        missing.prepend(QFileInfo(cleaned).fileName());
        cleaned = QFileInfo(cleaned).absolutePath();
    }
    QString resolved = resolvedPath(cleaned);
    for (const QString &part : qAsConst(missing))
        resolved = QDir::cleanPath(resolved + QLatin1Char('/') + part);
    return resolved;
}

} // namespace

QString cleanStorageFolder(const QString &path)
{
    if (path.isEmpty() || path.contains(QLatin1Char('\\')) || !QDir::isAbsolutePath(path))
        return QString();
    return QDir::cleanPath(path);
}

bool folderStaysUnder(const QString &folder, const QString &root)
{
    if (folder.isEmpty() || root.isEmpty())
        return false;
    const QString resolvedRoot = resolvedFolder(root);
    const QString candidate = resolvedFolder(folder);
    // The added slash keeps /data/media2 from counting as part of /data/media.
    return candidate == resolvedRoot || candidate.startsWith(resolvedRoot + QLatin1Char('/'));
}

} // namespace OXTServer
