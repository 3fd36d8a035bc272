/*
 * Splits the paths of an upload into files to convert and files to pass on, runs the external
 * ffmpeg on the first group in a worker thread, and emits one merged list. addFiles fills both
 * maps before it starts the thread; run then adds each output to the map of ready files under its
 * input index. The maps have no lock, so the order of these calls is what keeps them consistent.
 */
#include "convertervideo.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "platform/folders.h"

namespace OXTClient {

CConverterVideo::CConverterVideo()
    : m_program(defaultConverterProgram())
{
}

QString CConverterVideo::defaultConverterProgram()
{
    const QString beside = OXTPlatform::joinPath(OXTPlatform::programFolder(), QStringLiteral("ffmpeg"));
    if (QFileInfo(beside).isExecutable())
        return beside;
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    // With no ffmpeg found, the path beside the program is still returned; starting it then fails
    // and each file is reported as not converted.
    return onPath.isEmpty() ? beside : onPath;
}

QString CConverterVideo::outputPath(const QString &input, const QString &extension)
{
    // Only the last dot counts: "a.b.dav" with "mp4" gives "a.b.mp4".
    const int dot = input.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? input : input.left(dot)) + QLatin1Char('.') + extension;
}

void CConverterVideo::addFiles(const QStringList &files)
{
    m_extension = QStringLiteral("mp4");
    // The input index is the key in both maps, so the sorted keys of m_result restore the input
    // order.
    for (int i = files.size() - 1; i >= 0; --i) {
        const QString &file = files.at(i);
        if (file.split(QLatin1Char('.')).last() == QLatin1String("dav"))
            m_conversion.insert(i, file);
        else
            m_result.insert(i, file);
    }
    // Here the signal is emitted before addFiles returns, so receivers must be connected before
    // the call.
    if (m_conversion.isEmpty()) {
        emit signalConversionFinished(files);
        return;
    }
    start();
    emit signalConverterNotification(QUuid(), QObject::tr("Conversion started", "ConverterVideo"));
}

void CConverterVideo::run()
{
    int counter = 1;
    const int total = m_conversion.size();
    for (auto it = m_conversion.cbegin(); it != m_conversion.cend(); ++it) {
        // Checked between files only; a canceled run ends without signalConversionFinished.
        if (m_cancel.load()) {
            emit signalConverterNotification(QUuid(), QObject::tr("Conversion was canceled", "ConverterVideo"));
            return;
        }
        const QString output = convertFile(it.value(), m_extension);
        if (output.isEmpty()) {
            emit signalConverterNotification(
                QUuid(), QObject::tr("File %1 was not converted", "ConverterVideo").arg(QFileInfo(it.value()).fileName()));
            continue;
        }
        if (m_deleteSources)
            QFile::remove(it.value());
        emit signalConverterNotification(QUuid(), QObject::tr("Was converted %1 of %2 file(s)", "ConverterVideo")
                                                      .arg(QString::number(counter), QString::number(total)));
        m_result.insert(it.key(), output);
        // Counts successes only: with one failure among three files the last message says 2 of 3.
        ++counter;
    }
    emit signalConversionFinished(m_result.values());
}

QString CConverterVideo::convertFile(const QString &input, const QString &extension)
{
    const QString output = outputPath(input, extension);
    // Written under a passing name first, so that an existing file of the
    // output's name stays until the new one is complete.
    const QFileInfo outputInfo(output);
    // For "/v/a.mp4" this is "/v/.a.converting.mp4"; the extension stays last because ffmpeg picks
    // the container by it.
    const QString partial = outputInfo.path() + QStringLiteral("/.") + outputInfo.completeBaseName()
                            + QStringLiteral(".converting.") + extension;
    // With -nostdin ffmpeg can't ask about overwriting and would give up on a leftover file.
    QFile::remove(partial);
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(m_program, {QStringLiteral("-nostdin"), QStringLiteral("-i"), input, QStringLiteral("-c:v"),
                              QStringLiteral("copy"), partial});
    const bool ran = process.waitForStarted(-1) && process.waitForFinished(-1);
    if (!ran || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0
        || QFileInfo(partial).size() <= 0) {
        QFile::remove(partial);
        return QString();
    }
    // QFile::rename doesn't replace an existing file.
    QFile::remove(output);
    if (!QFile::rename(partial, output)) {
        QFile::remove(partial);
        return QString();
    }
    return output;
}

} // namespace OXTClient
