#pragma once

#include <QString>

// The one naming of media folders: <root>/MediaArchive/<serial hex>/<camera>/.
// Folders are written with upper-case hex and found whatever their case.
namespace OXTPlatform {

QString mediaArchiveRoot(const QString &root);
// The folder to write into (upper-case hex); camera < 0 gives the device's folder.
QString mediaFolderForWriting(const QString &root, const QString &serialHex, int camera = -1);
// An existing folder of that device (and camera), matched without regard to
// letter case; empty when there is none.
QString findMediaFolder(const QString &root, const QString &serialHex, int camera = -1);
// A media file name as a peer may give it: a bare name, nothing that could
// lead out of the camera folder (no separator, "." or "..", no NUL).
bool isPlainMediaFileName(const QString &name);

} // namespace OXTPlatform
