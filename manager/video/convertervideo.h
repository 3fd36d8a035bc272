#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QUuid>

#include <atomic>

namespace OXTClient {

// Turns the recorder's ".dav" files of an upload into ".mp4" files before
// they are sent, by copying their video stream with the ffmpeg program found
// beside the manager (else on PATH), one file at a time in a thread of its
// own. Other files pass unchanged; the result keeps the order of the input.
// A file whose conversion fails is reported and left out of the result.
class CConverterVideo : public QThread
{
    Q_OBJECT

public:
    CConverterVideo();

    // Once per converter, in the GUI thread.
    void addFiles(const QStringList &files);

    QString converterProgram() const { return m_program; }
    void setConverterProgram(const QString &program) { m_program = program; }
    void setCancel(bool cancel) { m_cancel.store(cancel); }
    void setDeleteSources(bool remove) { m_deleteSources = remove; }

    // The ffmpeg beside the manager when there is one, else the one on PATH.
    static QString defaultConverterProgram();
    // The path with everything from its last "." replaced by "." + extension.
    static QString outputPath(const QString &input, const QString &extension);

signals:
    void signalConverterNotification(const QUuid &connectionGuid, const QString &notificationText);
    void signalConversionFinished(const QStringList &resultPaths);

protected:
    void run() override;

private:
    // The output path, or empty when the program failed or wrote nothing.
    QString convertFile(const QString &input, const QString &extension);

    QMap<int, QString> m_result;
    QMap<int, QString> m_conversion;
    QString m_program;
    QString m_extension;
    std::atomic<bool> m_cancel{false};
    bool m_deleteSources = false;
};

} // namespace OXTClient
