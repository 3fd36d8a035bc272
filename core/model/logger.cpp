#include "logger.h"

#include "platform/folders.h"
#include "platform/sharedfile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStringList>

namespace OXTCore {

namespace {

QMutex &writeMutex()
{
    static QMutex mutex;
    return mutex;
}

const QString kDayFormat = QStringLiteral("dd.MM.yy");
const QString kLogSuffix = QStringLiteral(".log");

// The day files' names: a prefix of the kind, the day, ".log".
QString dayFilePrefix(int kind)
{
    switch (kind) {
    case CLogger::Main:
    case CLogger::PublicDocuments:
        return QStringLiteral("OXT_");
    case CLogger::Extended:
        return QStringLiteral("extended_");
    default:
        return QString();
    }
}

QString logsFolder()
{
    return OXTPlatform::joinPath(OXTPlatform::programDataFolder(), QStringLiteral("Logs"));
}

// A name, never a path: the named logs are named after codes from instruments.
QString safeFileName(const QString &name)
{
    QString safe = name;
    for (QChar &c : safe) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String(".."))
        safe = QStringLiteral("_");
    return safe;
}

} // namespace

CLogger *CLogger::instance()
{
    static CLogger *logger = new CLogger;
    return logger;
}

QString CLogger::logFilePath(int kind)
{
    return logFilePath(kind, QDate::currentDate());
}

QString CLogger::logFilePath(int kind, const QDate &day)
{
    QString folder;
    switch (kind) {
    case Main:
        folder = logsFolder();
        break;
    case Extended:
        folder = OXTPlatform::joinPath(logsFolder(), QStringLiteral("extended_"));
        break;
    case PublicDocuments:
        folder = OXTPlatform::joinPath(OXTPlatform::publicDocumentsRoot(), QStringLiteral("OXT3Logs"));
        break;
    default:
        return QString();
    }
    return OXTPlatform::joinPath(folder, dayFilePrefix(kind) + day.toString(kDayFormat) + kLogSuffix);
}

QDate CLogger::dayOfLogFile(int kind, const QString &fileName, const QDate &today)
{
    const QString prefix = dayFilePrefix(kind);
    if (prefix.isEmpty() || fileName.size() != prefix.size() + kDayFormat.size() + kLogSuffix.size()
        || !fileName.startsWith(prefix) || !fileName.endsWith(kLogSuffix))
        return QDate();
    // "dd.MM.yy", read by hand: a reader of two-digit years puts them in the
    // 1900s, where 29.02.00 is no day at all.
    const QStringList parts = fileName.mid(prefix.size(), kDayFormat.size()).split(QLatin1Char('.'));
    int numbers[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        bool ok = parts.size() == 3 && parts.at(i).size() == 2 && parts.at(i).at(0).isDigit()
                  && parts.at(i).at(1).isDigit();
        numbers[i] = ok ? parts.at(i).toInt(&ok) : 0;
        if (!ok)
            return QDate();
    }
    // The century that puts the day nearest to today.
    const int thisYear = today.isValid() ? today.year() : 2000;
    int year = thisYear - ((thisYear - numbers[2]) % 100 + 100) % 100;
    if (thisYear - year > 50)
        year += 100;
    return QDate(year, numbers[1], numbers[0]);
}

QString CLogger::namedLogFilePath(const QString &fileName)
{
    return OXTPlatform::joinPath(logsFolder(), safeFileName(fileName) + QStringLiteral(".log"));
}

QString CLogger::escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c.category() == QChar::Other_Control)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

void CLogger::writeLog(const QString &message, int kind)
{
    const QString path = logFilePath(kind);
    if (!path.isEmpty())
        appendLine(path, message);
}

void CLogger::writeFileLog(const QString &fileName, const QString &message)
{
    appendLine(namedLogFilePath(fileName), message);
}

void CLogger::appendLine(const QString &path, const QString &message)
{
    // One writer at a time, so that lines of concurrent calls never mix.
    // Other programs beside this one append to the same files, and the
    // service trims them: the file's own lock keeps every line.
    QMutexLocker locker(&writeMutex());
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return;
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"))
                         + QStringLiteral(": ") + message + QLatin1Char('\n');
    OXTPlatform::appendToSharedFile(path, line.toUtf8());
}

} // namespace OXTCore
