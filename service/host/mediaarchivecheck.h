#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace OXTServer {

// The settings the media check reads.
struct SMediaCheckSettings
{
    quint32 journalLimit = 1048576;
    QString mediaArchiveFolderPath;  // empty: the service's data folder
    quint64 maxSizeForDevice = 1073741824;
};

// Reads the settings under the storage's read lock; false without settings.
bool readMediaCheckSettings(SMediaCheckSettings &settings);

// Limits every device folder of MediaArchive/<serial>/ (with its camera
// folders) to maxSizeForDevice bytes, deleting the oldest media files first,
// and gives the journal entry of what it saw and did.
QByteArray checkMediaFolders(const SMediaCheckSettings &settings, const QDateTime &now);

// One run: reads the settings, checks the folders and appends the entry to the
// journal, which is cut from the front to its limit.
void checkMediaArchive(const QString &journalPath);

// <service data>/Journals/CheckMediaArchiveJournal
QString checkMediaArchiveJournalPath();

} // namespace OXTServer
