#include "mediafolders.h"

#include "folders.h"

#include <QDir>

#include <cctype>

namespace OXTPlatform {

namespace {

QString findChild(const QString &parent, const QString &name)
{
    const QDir dir(parent);
    if (!dir.exists())
        return QString();
    if (dir.exists(name) && QFileInfo(dir.filePath(name)).isDir())
        return dir.filePath(name);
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
    if (serialHex.isEmpty())
        return false;
    for (const QChar c : serialHex) {
        if (!isxdigit(c.toLatin1()))
            return false;
    }
    return true;
}

} // namespace

QString mediaArchiveRoot(const QString &root)
{
    return joinPath(root, QStringLiteral("MediaArchive"));
}

QString mediaFolderForWriting(const QString &root, const QString &serialHex, int camera)
{
    if (!isSerialHex(serialHex))
        return QString();
    QString path = joinPath(mediaArchiveRoot(root), serialHex.toUpper());
    if (camera >= 0)
        path = joinPath(path, QString::number(camera));
    return path;
}

QString findMediaFolder(const QString &root, const QString &serialHex, int camera)
{
    if (!isSerialHex(serialHex))
        return QString();
    QString path = findChild(mediaArchiveRoot(root), serialHex);
    if (path.isEmpty() || camera < 0)
        return path;
    return findChild(path, QString::number(camera));
}

} // namespace OXTPlatform
