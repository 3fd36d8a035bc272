#pragma once

#include <QByteArray>
#include <QString>

class QSaveFile;

// Whole-file writes that never leave a short file in place. QSaveFile writes
// aside and renames at commit, but in Qt 5.15 a full disk shows only at the
// flush; committing without checking it would replace a good file with a
// truncated one. Every write of one buffer goes through here.
namespace OXTPlatform {

// Where a write that failed stopped.
enum class ESaveFailure { None, Open, Write };

// Writes bytes to path aside, flushes, and renames into place; on any failure
// the temporary file is removed and the file from before stays as it was. The
// folder must exist. ownerOnly gives the file 0600 (for passwords and keys).
// error, when given, receives the reason of a failure.
ESaveFailure saveFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr,
                                bool ownerOnly = false);
// The same, true when the file is in place.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr,
                         bool ownerOnly = false);

// Puts a file written piece by piece in place: flushes first, so that a full
// disk is seen before the rename; on failure the temporary file is removed
// and the file from before stays. error receives the reason of a failure.
// Once the file is in place its folder is synced as well (syncFolderOf).
bool commitSaveFile(QSaveFile &file, QString *error = nullptr);

// Renames from over to, as rename(2) does (atomically, replacing to), and
// then syncs the folder of to. False when the rename failed: from stays.
bool renameIntoPlace(const QString &from, const QString &to);

// Syncs the folder that holds path: a rename or a new file is on the disk
// only once its folder is, else a power cut just after it can bring the old
// file back, or none. False when the folder could not be synced; the file
// is in place all the same.
bool syncFolderOf(const QString &path);

// Appends bytes at the end of path (created owner-only when missing, and its
// folder synced then) and waits until they are on the disk, so that neither
// a crash nor a power cut takes them back. False when they could not be
// written whole and synced: the file is cut back to its length before, so
// that a full disk leaves no part of them. A file whose last byte is not a
// line end (the part of a line an earlier append left) gets one first.
bool appendDurably(const QString &path, const QByteArray &bytes, QString *error = nullptr);

} // namespace OXTPlatform
