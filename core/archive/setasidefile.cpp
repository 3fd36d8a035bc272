/*
 * Keeps archive days on disk by reading the whole JSON array, changing it in memory and writing it
 * back whole. An addition first goes through read(), which moves a file it cannot parse out of the
 * way, and then through write(), which replaces the file atomically or removes it when the list is
 * empty. Only the path is held between calls.
 */
#include "setasidefile.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

#include "kvt80archivedata.h"
#include "model/logger.h"
#include "platform/savefile.h"

namespace OXTCore {

namespace {

void logLine(const QString &text)
{
    CLogger::instance()->writeLog(text, CLogger::Main);
}

} // namespace

// Same form as the unsaved archive file: a JSON array of archive objects.
void CSetAsideFile::addDay(COXTKVT80ArchiveData *archive, COXTKVT80ArchiveDataDayItem *day) const
{
    if (!day)
        return;
    COXTKVT80ArchiveData aside;
    aside.setDeviceGuid(archive->deviceGuid());
    aside.setSourceType(archive->sourceType());
    aside.addArchiveDataDayItem(day);

    QJsonArray entries;
    // A false from read() alone does not tell an absent file from an unreadable one. After a
    // successful rename the path is free and a new array starts; if the file is still there, the
    // rename failed and writing would destroy its contents.
    if (!read(entries) && QFile::exists(m_path)) {
        logLine(QStringLiteral("CDBManager: archive day lost, the set-aside file cannot be replaced. deviceGuid: ")
                + archive->deviceGuid().toString());
        return;
    }
    entries.append(aside.toJson());
    write(entries);
}

// False when there is no file, or when it cannot be read: such a file is
// renamed aside, never written over (it may be the only copy of its days).
bool CSetAsideFile::read(QJsonArray &entries) const
{
    const QString &path = m_path;
    QFile file(path);
    if (!file.exists())
        return false;
    QString reason;
    if (file.open(QIODevice::ReadOnly)) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        file.close();
        // Valid JSON whose top level is an object is refused too, with the reason "not a list".
        if (error.error == QJsonParseError::NoError && document.isArray()) {
            entries = document.array();
            return true;
        }
        reason = error.error == QJsonParseError::NoError ? QStringLiteral("not a list") : error.errorString();
    } else {
        reason = file.errorString();
    }
    const QString base = path + QStringLiteral(".unreadable-")
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString kept = base;
    // QFile::rename does not overwrite, so a taken name would make it fail. A second unreadable
    // file within the same second gets "~2", the next "~3".
    for (int n = 2; QFile::exists(kept); ++n)
        kept = base + QStringLiteral("~%1").arg(n);
    if (QFile::rename(path, kept))
        logLine(QStringLiteral("CDBManager: %1 cannot be read (%2), kept as %3").arg(path, reason, kept));
    else
        logLine(QStringLiteral("CDBManager: %1 cannot be read (%2) nor renamed").arg(path, reason));
    return false;
}

bool CSetAsideFile::write(const QJsonArray &entries) const
{
    const QString &path = m_path;
    // An already absent file counts as success, although remove() itself returns false for it.
    if (entries.isEmpty())
        return QFile::remove(path) || !QFile::exists(path);
    QString error;
    if (OXTPlatform::writeFileAtomically(path, QJsonDocument(entries).toJson(QJsonDocument::Indented), &error))
        return true;
    logLine(QStringLiteral("CDBManager: cannot write ") + path + QStringLiteral(": ") + error);
    return false;
}

} // namespace OXTCore
