#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace OXTClient {
class CClientConnection;
} // namespace OXTClient

namespace OXTGui {

class COXTManagerMainForm;
class CFormSelectDevice;
class CThreadGarbageCollector;
class CUploadProcessingWatch;
class CUploadSession;

// The main window's uploads of archive, instrument, .oxt3 and video files to
// a service: one upload at a time, its progress, the modeless video device
// form, and the wait for the service's processed notices. The window's
// "Load data" slots hand their work here.
class CMainFormUploads : public QObject
{
    Q_OBJECT

public:
    CMainFormUploads(COXTManagerMainForm *window, CThreadGarbageCollector *threads);

    // The upload running (null when none), the open video device form.
    CUploadSession *session() const;
    CFormSelectDevice *videoDeviceForm() const;
    CUploadProcessingWatch *processingWatch();

    void loadArc();
    void loadOxt3Archive();
    void loadOxt3ArchiveFile(const QString &filePath);
    void loadArchiveReg();
    void loadDirectoryReg();
    void loadVideoReg();
    // Sends what the video device form chose; false when the finished
    // window is not that form.
    bool videoFormFinished(QObject *window, int result);
    void sendChosenVideo();

private:
    // True, with the progress brought to the front, while an upload runs.
    bool busy();
    CUploadSession *beginSession(OXTClient::CClientConnection *connection, uint totalSteps, const QString &doneText);
    void uploadPacketFile(OXTClient::CClientConnection *connection, int kind, const QString &path,
                          const QUuid &deviceGuid, const QString &doneText);
    // An upload of one job of files of one device, started at once.
    void startOneJob(OXTClient::CClientConnection *connection, int kind, const QStringList &paths,
                     const QUuid &deviceGuid, const QString &name, uint steps, const QString &doneText);
    void sendVideoFiles(const QStringList &files);

    COXTManagerMainForm *m_window = nullptr;
    CThreadGarbageCollector *m_threads = nullptr;
    QPointer<CUploadSession> m_session;
    QPointer<CFormSelectDevice> m_videoForm;
    CUploadProcessingWatch *m_processingWatch = nullptr;
};

} // namespace OXTGui
