/*
 * Keeps the recorded media of each device folder below a byte limit and journals what was done. A
 * run copies the settings out of the shared storage, then walks the device folders: the files of a
 * folder and of its camera folders go into one map ordered by recording time, and the oldest are
 * deleted until their sum is below the limit. Each step adds lines to one text entry, which goes
 * to the end of the journal. The storage lock is held only while the settings are copied, not
 * during the disk work.
 */
#include "mediaarchivecheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMultiMap>
#include <QReadWriteLock>

#include "model/corefunctions.h"
#include "model/serversettings.h"
#include "model/shareddatastorage.h"
#include "platform/folders.h"
#include "platform/mediafolders.h"
#include "platform/savefile.h"

namespace OXTServer {

using namespace OXTCore;

namespace {

// A folder with a name of another length is journaled as bad and nothing in it is counted or
// deleted; the characters themselves are not checked.
constexpr int kSerialFolderNameLength = 16;

// The size is the one counted in the scan, so a deletion lowers the total by what the file had
// added.
struct SCandidate
{
    QString path;
    qint64 size = 0;
};

// Media files by recording time, oldest first; files of the same time (two
// cameras, say) are all kept, so that every counted file can be removed.
using TCandidates = QMultiMap<QDateTime, SCandidate>;

QFileInfoList subfolders(const QString &path)
{
    return QDir(path).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
}

QFileInfoList filesOf(const QString &path)
{
    return QDir(path).entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Name);
}

void collectMediaFiles(const QString &folder, TCandidates &candidates, quint64 &total)
{
    for (const QFileInfo &file : filesOf(folder)) {
        QDateTime time;
        uint number = 0;
        // A file whose name does not parse has no recording time: it neither counts towards the
        // limit nor can be deleted.
        if (!parseMediaFileName(file.fileName(), time, number))
            continue;
        total += quint64(file.size());
        candidates.insert(time, SCandidate{file.absoluteFilePath(), file.size()});
    }
}

// The device folder's own files and those of its camera folders.
void collectDeviceFiles(const QString &deviceFolder, TCandidates &candidates, quint64 &total)
{
    collectMediaFiles(deviceFolder, candidates, total);
    for (const QFileInfo &camera : subfolders(deviceFolder))
        collectMediaFiles(camera.absoluteFilePath(), candidates, total);
}

// Stops only once the total is below the limit, not at it: with a limit of 100 and files of 40, 40
// and 20, the oldest goes and 60 remain. A limit of 0 empties the map.
void removeOldest(TCandidates &candidates, quint64 &total, quint64 limit, QString &entry)
{
    while (total >= limit && !candidates.isEmpty()) {
        const SCandidate oldest = candidates.first();
        // Taken out before the deletion is tried, so that a file that cannot be removed does not
        // hold the loop forever. Its size stays in the total, and newer files go in its place.
        candidates.erase(candidates.begin());
        if (!QFile::remove(oldest.path)) {
            entry += QStringLiteral("Cannot remove file: ") + oldest.path + QLatin1Char('\n');
            continue;
        }
        entry += QStringLiteral("Remove file: ") + oldest.path + QLatin1Char('\n');
        total -= qMin(total, quint64(oldest.size));
    }
}

void checkDeviceFolder(const QFileInfo &folder, quint64 limit, QString &entry)
{
    entry += QStringLiteral("Check folder: ") + folder.fileName() + QLatin1Char('\n');
    if (folder.fileName().size() != kSerialFolderNameLength) {
        entry += QStringLiteral("Bad folder name") + QLatin1Char('\n');
        return;
    }
    TCandidates candidates;
    quint64 total = 0;
    collectDeviceFiles(folder.absoluteFilePath(), candidates, total);
    entry += QStringLiteral("Media archive size: ") + QString::number(total) + QLatin1Char('\n');
    removeOldest(candidates, total, limit, entry);
}

QString mediaRoot(const SMediaCheckSettings &settings)
{
    return settings.mediaArchiveFolderPath.isEmpty() ? OXTPlatform::serviceFolder()
                                                     : settings.mediaArchiveFolderPath;
}

QByteArray readJournal(const QString &path)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QByteArray();
    // Decoding and encoding again replaces a character that an earlier cut by bytes left broken at
    // the front.
    return QString::fromUtf8(file.readAll()).toUtf8();
}

void writeJournal(const QString &path, const QByteArray &bytes)
{
    OXTPlatform::writeFileAtomically(path, bytes);
}

} // namespace

bool readMediaCheckSettings(SMediaCheckSettings &settings)
{
    QReadWriteLock *lock = CServerSharedDataStorage::lockIfAlive();
    if (lock)
        lock->lockForRead();
    const COXTServerSettings *server = CServerSharedDataStorage::instance()->serverSettings();
    if (server) {
        settings.journalLimit = server->journalsMaxSizeOfCheckMediaArchive();
        settings.mediaArchiveFolderPath = server->mediaArchiveFolderPath();
        settings.maxSizeForDevice = server->mediaArchiveMaxSizeForDevice();
    }
    if (lock)
        lock->unlock();
    return server != nullptr;
}

QByteArray checkMediaFolders(const SMediaCheckSettings &settings, const QDateTime &now)
{
    QString entry = now.toString(QStringLiteral("yyyy-MM-dd-hh-mm-ss")) + QLatin1Char('\n');
    const QString archive = OXTPlatform::mediaArchiveRoot(mediaRoot(settings));
    if (!QFileInfo(archive).isDir()) {
        entry += QStringLiteral("Media archive is not found") + QLatin1Char('\n');
    } else {
        for (const QFileInfo &folder : subfolders(archive))
            checkDeviceFolder(folder, settings.maxSizeForDevice, entry);
    }
    entry += QStringLiteral("\n-----------------------\n\n");
    return entry.toUtf8();
}

void checkMediaArchive(const QString &journalPath)
{
    QDir().mkpath(QFileInfo(journalPath).absolutePath());
    QByteArray journal = readJournal(journalPath);
    SMediaCheckSettings settings;
    if (!readMediaCheckSettings(settings))
        return;
    journal += checkMediaFolders(settings, QDateTime::currentDateTime());
    // A limit above INT_MAX would turn negative as an int: 3000000000 becomes 2147483647 instead.
    const int limit = int(qMin<quint32>(settings.journalLimit, INT_MAX));
    if (journal.size() > limit)
        journal = journal.right(limit);
    writeJournal(journalPath, journal);
}

QString checkMediaArchiveJournalPath()
{
    return OXTPlatform::joinPath(OXTPlatform::serviceFolder(QStringLiteral("Journals")),
                                 QStringLiteral("CheckMediaArchiveJournal"));
}

} // namespace OXTServer
