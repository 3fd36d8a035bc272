/*
 * Builds and looks up the archive paths of a device's media. The writing path is composed as text
 * without touching the disk, so its folder may not exist yet; the lookup walks existing folders
 * one level at a time. Both check the root and serial first and answer an empty string when either
 * is unusable.
 */
#include "mediafolders.h"

#include "folders.h"

#include <QDir>

namespace OXTPlatform {

namespace {

QString findChild(const QString &parent, const QString &name)
{
    const QDir dir(parent);
    if (!dir.exists())
        return QString();
    if (dir.exists(name) && QFileInfo(dir.filePath(name)).isDir())
        return dir.filePath(name);
    // Sorted, so that among folders differing only in case the same one is picked each time.
    const QStringList children = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &child : children) {
        if (child.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(child);
    }
    return QString();
}

// A serial in hex digits only: nothing from a peer may make the path climb.
bool isSerialHex(const QString &serialHex)
{
    // The loop below would accept an empty serial, and joinPath would then return the archive root
    // itself.
    if (serialHex.isEmpty())
        return false;
    for (const QChar c : serialHex) {
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool letter = (c >= QLatin1Char('a') && c <= QLatin1Char('f')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (!digit && !letter)
            return false;
    }
    return true;
}

// An empty root would put the archive below whatever the current folder is.
bool isUsableRoot(const QString &root)
{
    return !root.trimmed().isEmpty();
}

} // namespace

QString mediaArchiveRoot(const QString &root)
{
    return joinPath(root, QStringLiteral("MediaArchive"));
}

QString mediaFolderForWriting(const QString &root, const QString &serialHex, int camera)
{
    if (!isUsableRoot(root) || !isSerialHex(serialHex))
        return QString();
    // Serial "00ab" with camera 2 gives <root>/MediaArchive/00AB/2.
    QString path = joinPath(mediaArchiveRoot(root), serialHex.toUpper());
    if (camera >= 0)
        path = joinPath(path, QString::number(camera));
    return path;
}

QString findMediaFolder(const QString &root, const QString &serialHex, int camera)
{
    if (!isUsableRoot(root) || !isSerialHex(serialHex))
        return QString();
    QString path = findChild(mediaArchiveRoot(root), serialHex);
    // An empty path must stop here: QDir takes it as the current folder, and the camera would be
    // searched there.
    if (path.isEmpty() || camera < 0)
        return path;
    return findChild(path, QString::number(camera));
}

bool isPlainMediaFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
           && !name.contains(QChar(0));
}

} // namespace OXTPlatform
