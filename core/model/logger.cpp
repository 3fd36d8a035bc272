#include "logger.h"

#include "platform/folders.h"
#include "platform/sharedfile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutex>

namespace OXTCore {

namespace {

QMutex &writeMutex()
{
    static QMutex mutex;
    return mutex;
}

QString today()
{
    return QDate::currentDate().toString(QStringLiteral("dd.MM.yy"));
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
    switch (kind) {
    case Main:
        return OXTPlatform::joinPath(logsFolder(), QStringLiteral("OXT_") + today() + QStringLiteral(".log"));
    case Extended:
        return OXTPlatform::joinPath(OXTPlatform::joinPath(logsFolder(), QStringLiteral("extended_")),
                                     QStringLiteral("extended_") + today() + QStringLiteral(".log"));
    case PublicDocuments:
        return OXTPlatform::joinPath(OXTPlatform::joinPath(OXTPlatform::publicDocumentsRoot(), QStringLiteral("OXT3Logs")),
                                     QStringLiteral("OXT_") + today() + QStringLiteral(".log"));
    default:
        return QString();
    }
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
