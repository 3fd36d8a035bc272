#pragma once

#include <QString>

namespace OXTServer {

// A storage folder of the server settings (the archive database's, the
// media archive's) as it is stored and as every check takes it: an absolute
// path without "//", "." or ".."; empty for a relative path or one with a
// backslash. Cleaning it again changes nothing.
QString cleanStorageFolder(const QString &path);

// Whether the folder, existing or not, is the root or lies under it once the
// links of both are followed as far as they exist: a part that does not
// exist yet is judged by its nearest existing parent, so that a link below
// the root cannot lead out of it.
bool folderStaysUnder(const QString &folder, const QString &root);

} // namespace OXTServer
