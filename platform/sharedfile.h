#pragma once

#include <QByteArray>
#include <QString>

// Files that several processes append to at once: the logs beside the
// programs are written by the service and the manager alike, and the
// service trims them now and then. Every writer takes the file's advisory
// lock for its append and every trim takes it for its read and replace, so
// that a trim never drops a line appended while it ran.
namespace OXTPlatform {

// Appends bytes at the end of path (created 0644 when missing) under the
// file's lock. When a trim replaced the file while the append waited for
// the lock, the append goes to the new file, however often that happens.
// False when it could not be written whole; an error that stops it (the
// file cannot be opened, locked or looked at) is said on standard error.
bool appendToSharedFile(const QString &path, const QByteArray &bytes);

enum class ETrimResult { Kept, Trimmed, Unreadable, OpenFailed, WriteFailed };

// Keeps the last limit bytes of path when it holds more than limit bytes,
// read and replaced under the same lock the appends take; a file at the
// limit is kept as it is. Only the bytes kept are read, however far the
// file has grown past its limit. Unreadable: the
// file was left as it was because it could not be read (a missing file is
// Kept). OpenFailed and WriteFailed: the shorter copy could not be put in
// place (its temporary file could not be made, or not written whole); the
// file stays as it was.
ETrimResult trimSharedFile(const QString &path, qint64 limit);

} // namespace OXTPlatform
