/*
 * Keeps the service's logs bounded: ofService() gathers the folders, the day and the limits, and
 * run() deletes the expired day files, then trims what is left together with the extra files.
 */
#include "logupkeep.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "model/logger.h"
#include "platform/sharedfile.h"

using OXTCore::CLogger;

namespace OXTServer {

namespace {

QString folderOf(int kind, const QDate &today)
{
    return QFileInfo(CLogger::logFilePath(kind, today)).absolutePath();
}

QFileInfoList logFiles(const QString &folder)
{
    // An empty name must stop here, since QDir would take it for the current directory and run()
    // would delete from there.
    QFileInfoList files;
    if (folder.isEmpty())
        return files;
    for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files, QDir::Name)) {
        if (file.fileName().endsWith(QLatin1String(".log")))
            files.append(file);
    }
    return files;
}

// Today's file and the days before it down to daysKept of them stay.
bool expired(int kind, const QFileInfo &file, const SLogUpkeep &upkeep)
{
    if (upkeep.daysKept <= 0)
        return false;
    // A name that yields no valid day never expires; such a file is only trimmed.
    const QDate day = CLogger::dayOfLogFile(kind, file.fileName(), upkeep.today);
    // With daysKept 7 and today the 10th, the 3rd and older go, while the 4th to the 10th stay.
    return day.isValid() && day <= upkeep.today.addDays(-upkeep.daysKept);
}

} // namespace

SLogUpkeep SLogUpkeep::ofService(const QString &clientJournal, qint64 limit, int daysKept)
{
    SLogUpkeep upkeep;
    upkeep.today = QDate::currentDate();
    upkeep.logsFolder = folderOf(CLogger::Main, upkeep.today);
    upkeep.extendedFolder = folderOf(CLogger::Extended, upkeep.today);
    upkeep.publicFolder = folderOf(CLogger::PublicDocuments, upkeep.today);
    upkeep.otherFiles = QStringList{clientJournal};
    upkeep.limit = limit;
    upkeep.daysKept = daysKept;
    return upkeep;
}

bool SLogUpkeep::run() const
{
    const QPair<QString, int> folders[] = {
        {logsFolder, CLogger::Main}, {extendedFolder, CLogger::Extended}, {publicFolder, CLogger::PublicDocuments}};
    QStringList cut;
    for (const auto &folder : folders) {
        for (const QFileInfo &file : logFiles(folder.first)) {
            if (expired(folder.second, file, *this))
                QFile::remove(file.absoluteFilePath());
            else
                cut.append(file.absoluteFilePath());
        }
    }
    // These never expire by age, only by size.
    cut += otherFiles;
    // The first file that cannot be opened ends the run, leaving those after it untrimmed.
    for (const QString &path : qAsConst(cut)) {
        // A log that could not be read is never emptied; the service and the
        // manager may append meanwhile, and keep their lines.
        if (OXTPlatform::trimSharedFile(path, limit) == OXTPlatform::ETrimResult::OpenFailed)
            return false;
    }
    return true;
}

} // namespace OXTServer
