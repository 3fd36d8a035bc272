#pragma once

#include <QVector>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <QWidget>

class CRtspThread;
class QComboBox;
class QScrollArea;

namespace OXTGui {

class CStreamPlayer;

// One cell of the video panel: picks a server connection, a video
// surveillance unit of it and a camera of the unit from the connections'
// mirrors, announces the camera's stream URL, and shows the stream of the
// thread the panel hands back, or a message when nothing can be shown.
// Follows the connections and their mirrors, keeping the selection where it
// can. Sends nothing to the service.
class CCameraWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CCameraWidget(QWidget *parent = nullptr);
    ~CCameraWidget() override;

    void setSelection(const QUuid &connectionGuid, const QUuid &videoregGuid, const QUuid &cameraGuid,
                      quint8 streamNumber);
    // Not owned; takes a reference on it. Null drops the stream.
    void setThread(CRtspThread *thread);
    CRtspThread *thread() const { return m_thread; }

    QUuid currentConnectionGuid() const;
    QUuid currentVideoregGuid() const;
    QUuid currentCameraGuid() const;
    int currentStreamNumber() const;
    QString currentUrl() const;
    QString announcedUrl() const { return m_url; }

    CStreamPlayer *player() const { return m_player; }
    QComboBox *serverCombo() const { return m_server; }
    QComboBox *videoregCombo() const { return m_videoreg; }
    QComboBox *cameraCombo() const { return m_camera; }
    QComboBox *streamCombo() const { return m_stream; }
    QScrollArea *bar() const { return m_bar; }
    // The message shown instead of the video, empty when the video shows.
    QString message() const;

signals:
    void signalUrlWasChanged(const QString &newUrl);
    void signalCameraWidgetFullScreenModeChanged();

public slots:
    void slotServerConnectionComboCurrentIndexChanged(int index);
    void slotTypeOfInformationComboCurrentIndexChanged(int index);
    void slotComboBoxCameraCurrentIndexChanged(int index);
    void slotInformationComboCurrentIndexChanged(int index);
    void slotCameraWidgetFullScreenModeChanged();

    void slotConnectionAddedDevice(const QUuid &connectionGuid, const QUuid &deviceGuid);
    void slotConnectionDeletedDevice(const QUuid &connectionGuid, const QUuid &deviceGuid);
    void slotConnectionChangedOXTObject(const QUuid &connectionGuid, const QUuid &objectGuid, uint baseClassId,
                                        uint propertyId, const QVariant &additionalInfo, const QVariant &oldValue);
    void slotConnectionChangedCameraHolder(const QUuid &connectionGuid, const QUuid &deviceGuid);
    void slotConnectionChangedInterviewState(const QUuid &connectionGuid, const QUuid &deviceGuid);
    void slotConnectionSystemInitialized(const QUuid &connectionGuid);
    void slotConnectionSystemDeinitialized(const QUuid &connectionGuid);
    void slotConnectionChangedName(const QUuid &connectionGuid, const QString &name);
    void slotConnectionRemovedSubdivision(const QUuid &connectionGuid, const QUuid &subdivisionGuid);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fillServerConnections();
    void fillVideoregs();
    void fillCameras();
    void fillStreams();
    void fillLevel(int level);
    // Refills the list of that level (0 servers, 1 units, 2 cameras) and those
    // below, keeping the current item and the indexes below where it is found again.
    void refreshFrom(int level);
    void refreshServerConnections();
    void refreshVideoregs();
    void refreshCameras();
    void announceUrl();
    void updateMessage();
    bool isCurrentConnection(const QUuid &connectionGuid) const;
    // Whether the device is a video unit in the connection's mirror.
    bool isVideoreg(const QUuid &connectionGuid, const QUuid &deviceGuid) const;
    static void restoreIndex(QComboBox *combo, int index);
    void fitCombos();

    CStreamPlayer *m_player = nullptr;
    QScrollArea *m_bar = nullptr;
    QComboBox *m_server = nullptr;
    QComboBox *m_videoreg = nullptr;
    QComboBox *m_camera = nullptr;
    QComboBox *m_stream = nullptr;

    CRtspThread *m_thread = nullptr;
    QString m_url;
    bool m_selectionApplied = false;
    QVector<char> m_videoregAvailability;
    QVector<char> m_cameraAvailability;
    QUuid m_rememberedConnection;
    QUuid m_rememberedVideoreg;
    QUuid m_rememberedCamera;
    int m_rememberedStream = 0;
};

} // namespace OXTGui
