#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

namespace OXTServer {

// What keeps the logs of an unattended service bounded: every log is cut to
// its last bytes, and the day files of the general, extended and public
// logs go once they are older than the days kept. The named logs (a
// brigade's interview log, the Oracle log) and the client journal have no
// day in their names: they are only cut.
struct SLogUpkeep
{
    QString logsFolder;       // "Logs": its ".log" files, the general log's day files among them
    QString extendedFolder;   // "Logs/extended_"
    QString publicFolder;     // the public documents' "OXT3Logs"
    QStringList otherFiles;   // cut only
    qint64 limit = 0;
    int daysKept = 0;         // 0 keeps every day's file
    QDate today;

    // The service's own logs and client journal as they lie today.
    static SLogUpkeep ofService(const QString &clientJournal, qint64 limit, int daysKept);

    // The day files past the days kept are removed first, then the rest is
    // cut. False when a file could not be cut: the rest waits for the next
    // time, as another program may hold the folder.
    bool run() const;
};

} // namespace OXTServer
