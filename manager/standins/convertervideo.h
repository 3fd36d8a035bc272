#pragma once

#include <QStringList>
#include <QThread>
#include <QUuid>

namespace OXTGui {

// Stands in for the recorder-file converter until it is built: every file,
// ".dav" recordings included, passes through as it is. A thread like the
// converter, so that the main window collects it the same way.
class CConverterVideo : public QThread
{
    Q_OBJECT

public:
    CConverterVideo() = default;

    // Hands the files on through signalConversionFinished from the thread.
    void addFiles(const QStringList &files);

signals:
    void signalConverterNotification(const QUuid &connectionGuid, const QString &text);
    void signalConversionFinished(const QStringList &resultPaths);

protected:
    void run() override;

private:
    QStringList m_files;
};

} // namespace OXTGui
