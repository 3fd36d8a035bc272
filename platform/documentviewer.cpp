#include "platform/documentviewer.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTextStream>

namespace OXTPlatform {

namespace {

// xdg-mime answers from files or a short helper; a hung one must not keep
// the window waiting long.
constexpr int kQueryMs = 5000;

// A desktop file ID names "applications/kde4-okular.desktop" or, with each
// dash read as a folder, "applications/kde4/okular.desktop".
QString locateDesktopFile(const QString &desktopId)
{
    QString candidate = desktopId;
    for (;;) {
        const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, candidate);
        if (!path.isEmpty())
            return path;
        const int dash = candidate.indexOf(QLatin1Char('-'));
        if (dash < 0)
            return QString();
        candidate[dash] = QLatin1Char('/');
    }
}

// The program of an Exec or TryExec value: its first word, quoted or not.
QString programOf(const QString &command)
{
    const QStringList words = QProcess::splitCommand(command);
    return words.isEmpty() ? QString() : words.first();
}

bool programPresent(const QString &program)
{
    if (program.isEmpty())
        return false;
    if (QFileInfo(program).isAbsolute())
        return QFileInfo(program).isExecutable();
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// The desktop entry's programs are installed and the entry is not withdrawn.
bool desktopEntryRuns(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream stream(&file);
    bool inEntry = false;
    QString exec;
    QString tryExec;
    while (!stream.atEnd()) {
        const QString line = stream.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry)
            continue;
        if (line.startsWith(QLatin1String("Exec=")))
            exec = line.mid(5);
        else if (line.startsWith(QLatin1String("TryExec=")))
            tryExec = line.mid(8);
        else if (line == QLatin1String("Hidden=true"))
            return false;
    }
    return programPresent(programOf(exec)) && (tryExec.isEmpty() || programPresent(tryExec));
}

} // namespace

EViewerLookup lookUpDefaultViewer(const QString &mimeType)
{
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        return EViewerLookup::Unknown;
    QProcess query;
    query.setProcessChannelMode(QProcess::SeparateChannels);
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    if (!query.waitForFinished(kQueryMs)) {
        query.kill();
        query.waitForFinished(kQueryMs);
        return EViewerLookup::Unknown;
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return EViewerLookup::Unknown;
    // One desktop file ID a line; the first is the default.
    const QString answer = QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
    const QString desktopId = answer.section(QLatin1Char('\n'), 0, 0).trimmed();
    if (desktopId.isEmpty())
        return EViewerLookup::Missing;
    const QString path = locateDesktopFile(desktopId);
    return !path.isEmpty() && desktopEntryRuns(path) ? EViewerLookup::Found : EViewerLookup::Missing;
}

} // namespace OXTPlatform
