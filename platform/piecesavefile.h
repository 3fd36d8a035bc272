#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include <future>

namespace OXTPlatform {

// A long file written piece by piece as its packets come (an uploaded video,
// a fetched media file) and put in place at the end, as QSaveFile does: until
// the commit the file from before stays, and a file never committed leaves no
// temporary behind.
//
// The commit must wait until the whole file is on the disk. A virtual disk
// makes the last sync pay for everything written since the one before, a
// fifth of a second for 200 MB, so while the file grows the disk is set to
// writing what came before and, every few megabytes, a thread of its own
// syncs it: the commit then waits for the last megabytes only.
class CPieceSaveFile
{
public:
    explicit CPieceSaveFile(const QString &path);
    // An uncommitted file is dropped.
    ~CPieceSaveFile();
    CPieceSaveFile(const CPieceSaveFile &) = delete;
    CPieceSaveFile &operator=(const CPieceSaveFile &) = delete;

    bool open();
    // Returns what QFileDevice::write returns.
    qint64 writePiece(const QByteArray &piece);
    // Flushes, syncs and renames into place; on failure the temporary file
    // is removed and the file from before stays. error receives the reason.
    bool commit(QString *error = nullptr);
    // Drops what was written; the file from before stays.
    void cancel();

    QString errorString() const { return m_file.errorString(); }

private:
    void startWriteBack(qint64 before, qint64 written);
    void startSync();
    // The sync under way, if any, is over; false when it failed.
    bool waitForSync();

    QSaveFile m_file;
    std::future<int> m_sync;
    qint64 m_syncedUpTo = 0;
    // The reason a sync in the background failed: the system reports such
    // an error once only, so the commit's own sync would not see it again.
    QString m_syncError;
};

} // namespace OXTPlatform
