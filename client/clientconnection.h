#pragma once

#include <QDate>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>
#include <QVector>

#include "archive/dbarchiveinfo.h"
#include "model/corefunctions.h"
#include "model/mediainfo.h"

class QThread;
class QTimer;

namespace OXTCore {
class COXTMessage;
} // namespace OXTCore

namespace OXTClient {
class CClientDispatcher;
class CNoticeRelay;
class COXTConnectionCore;
} // namespace OXTClient

namespace OXTClient {

// One configured connection of the manager to a service. Lives in the GUI
// thread and owns its settings record; while active it also owns a worker
// thread with the client dispatcher, whose signals it passes on. They reach
// the GUI thread through one notice relay (noticerelay.h), in the order the
// dispatcher emitted them, many to a wake-up.
class CClientConnection : public QObject
{
    Q_OBJECT

public:
    enum EConnectionState {
        Disconnected = 0,
        Connecting = 1,
        ConnectionError = 2,
        Reconnecting = 3,
        Autorization = 4,
        Connected = 5,
        NoConnection = 6,
        Disconnecting = 7,
    };
    Q_ENUM(EConnectionState)

    // Takes the settings record over.
    explicit CClientConnection(OXTClient::COXTConnectionCore *settings, QObject *parent = nullptr);
    explicit CClientConnection(QObject *parent = nullptr);
    ~CClientConnection() override;

    // A conversation that the service closes before its login is answered
    // (a listener full of connections from the same address, a restart) is
    // tried again by itself, after a pause that grows with each such close
    // and varies a little, whatever the reconnection setting (which is
    // about a link lost after a login): the state shows "Connecting" while
    // it waits, and no error is told. A session the service ends soon after
    // its login counts as such a close too: the next connect (the shell's
    // reconnect) waits the pause. Only a session that lasted, or the
    // operator's disconnect, starts the pauses afresh.
    void connectToServer();
    void disconnectFromServer();
    // Serialised at once; the caller keeps and deletes the message.
    void sendMessage(const OXTCore::COXTMessage *message);
    // Sends files to the service as one upload (kind: the packet code,
    // CClientDispatcher::EUploadKind), a packet at a time as the service
    // acknowledges them; progress, the end and failures come as signals.
    // Returns the upload id, or 0 when the connection is not up. GUI thread.
    quint32 uploadFiles(int kind, const QStringList &paths, const QUuid &deviceGuid, const QString &name,
                        const QByteArray &serial = QByteArray(), int camera = 0);
    // Stops the upload at once; the service is told.
    void cancelUpload(quint32 uploadId);

    OXTClient::COXTConnectionCore *settings() const { return m_settings; }
    QUuid guid() const;
    QUuid interactionGuid() const { return m_interactionGuid; }
    EConnectionState state() const { return m_state; }
    // The service refused this conversation's login and password; known
    // before the "Autorization failed" report, kept until the next connect.
    bool loginRefused() const { return m_loginRefused; }
    static QString stateText(int state);
    // The state's text; while the connection waits to try again, why and
    // the seconds left.
    QString stateText() const;
    // Waiting, in "Connecting", for the pause after a conversation the
    // service closed; no worker runs meanwhile.
    bool waitingToTryAgain() const;

    QString name() const;
    QString host() const;
    quint16 port() const;
    QString login() const;
    QString password() const;
    bool autoConnection() const;
    bool askPassword() const;
    bool autoReconnection() const;
    quint32 reconnectTimeout() const;
    quint32 connectionTimeout() const;
    quint32 waitAnswerTimeout() const;
    quint32 waitWriteDataTimeout() const;
    quint16 attemptsOfResendData() const;
    quint32 loginAnswerTimeout() const;
    quint32 idleCheckInterval() const;
    quint32 idleCheckAnswerTimeout() const;
    QString autoConnectionText() const;
    QString autoReconnectionText() const;

    void setName(const QString &name);
    void setHost(const QString &host);
    void setPort(quint16 port);
    void setLogin(const QString &login);
    void setPassword(const QString &password);
    void setAutoConnection(bool on);
    void setAskPassword(bool on);
    void setAutoReconnection(bool on);
    void setReconnectTimeout(quint32 ms);
    void setConnectionTimeout(quint32 ms);
    void setWaitAnswerTimeout(quint32 ms);
    void setWaitWriteDataTimeout(quint32 ms);
    void setAttemptsOfResendData(quint16 count);
    // Apply at the next connect.
    void setLoginAnswerTimeout(quint32 ms);
    void setIdleCheckInterval(quint32 ms);
    void setIdleCheckAnswerTimeout(quint32 ms);

    void saveFrontSystem(bool drop);

signals:
    void signalConnectionError(const QString &text);
    void signalChangedConnectionState(OXTClient::CClientConnection::EConnectionState newState,
                                      OXTClient::CClientConnection::EConnectionState oldState,
                                      const QString &additionalInfo);
    void signalSystemInitialized();
    void signalSystemDeinitialized();
    void signalChangedName(const QString &name);
    void signalDispatcherGettedAvailableComPorts(const QStringList &ports, const QUuid &requestGuid);
    void signalDispatcherAddedDevice(const QUuid &deviceGuid);
    void signalDispatcherChangedOXTObject(const QUuid &objectGuid, uint baseClassId, uint offset,
                                          const QVariant &additionalInfo, const QVariant &oldValue);
    void signalDispatcherChangedInterviewState(const QUuid &deviceGuid);
    void signalDispatcherDeletedDevice(const QUuid &deviceGuid);
    void signalDispatcherDeletedData(const QUuid &deviceGuid, const QDate &date);
    void signalDispatcherDeletedBrigadeFromTree(const QString &brigadeName);
    void signalDispatcherArchiveIsFullyDownloaded(const QString &text);
    void signalDispatcherPopUpMessage(const QString &text);
    void signalDispatcherAddedSubdivision(const QUuid &subdivisionGuid, const QUuid &parentGuid);
    void signalDispatcherRemovedSubdivision(const QUuid &subdivisionGuid);
    void signalDispatcherRemovedBrigade(const QUuid &brigadeGuid, const QUuid &subdivisionGuid, const QString &code);
    void signalDispatcherAddedBrigade(const QUuid &brigadeGuid, const QUuid &subdivisionGuid);
    void signalDispatcherAddedWork(const QUuid &workGuid, const QUuid &subdivisionGuid);
    void signalDispatcherRemovedWork(const QUuid &workGuid, const QUuid &subdivisionGuid, const QString &code);
    void signalDispatcherAddedField(const QUuid &fieldGuid);
    void signalDispatcherAddedCluster(const QUuid &clusterGuid, const QUuid &fieldGuid);
    void signalDispatcherAddedWell(const QUuid &wellGuid, const QUuid &holderGuid);
    void signalDispatcherRemovedField(const QUuid &fieldGuid, const QString &code);
    void signalDispatcherRemovedCluster(const QUuid &clusterGuid, const QString &code, const QUuid &fieldGuid);
    void signalDispatcherRemovedWell(const QUuid &wellGuid, const QString &code, const QUuid &fieldGuid,
                                     const QUuid &clusterGuid);
    void signalDispatcherEditedCoordinatesOfGeoObject(const QUuid &objectGuid, const QList<QPointF> &lstCoordinates);
    void signalDispatcherChangedTrendingInterviewState(const QUuid &deviceGuid);
    void signalDispatcherGettedKvt80ArchiveCodesInfo(uint requestId,
                                                     const QList<OXTCore::COXTDBKVT80ArchiveCodesInfo *> &infos);
    void signalDispatcherGettedKvt80ArchiveChannelsInfo(uint requestId, OXTCore::COXTDBKVT80ArchiveChannelsInfo *first,
                                                        OXTCore::COXTDBKVT80ArchiveChannelsInfo *second,
                                                        OXTCore::COXTMediaInfo *mediaInfo);
    void signalDispatcherGettedKvt80ArchiveChannelsInfoForExport(uint requestId,
                                                                 OXTCore::COXTDBKVT80ArchiveChannelsInfo *info);
    void signalDispatcherGettedKvt80ArchiveChannelsInfoForSelectEvents(uint requestId,
                                                                       OXTCore::COXTDBKVT80ArchiveChannelsInfo *info);
    void signalDispatcherSettedCodesIndicatingAbsenceOfGeoObject(OXTCore::EKVT80CodeType kind,
                                                                 const QStringList &previous);
    void signalDispatcherAddedKvt80DeviceCandidate(const QUuid &interactionGuid);
    void signalDispatcherRemovedKvt80DeviceCandidate(const QUuid &interactionGuid);
    void signalDispatcherAddedUser(const QUuid &accountGuid);
    void signalDispatcherRemovedUser(const QUuid &accountGuid);
    void signalDispatcherFailedDeleteSubdivision(const QUuid &subdivisionGuid);
    void signalDispatcherNoMediaFile(uint requestId, const QUuid &deviceGuid, const QString &fileName);
    void signalDispatcherGetMediaFile(uint requestId, const QUuid &deviceGuid, const QString &fileName, uchar camera);
    void signalDispatcherChangedChannelHolder(const QUuid &deviceGuid);
    void signalDispatcherChangedCameraHolder(const QUuid &deviceGuid);
    void signalDispatcherMediaFileFailed(uint requestId, const QUuid &deviceGuid, const QString &fileName,
                                         const QString &text);
    void signalDispatcherUploadProgress(uint uploadId, uint acknowledgedPackets, uint packetCount);
    void signalDispatcherUploadSent(uint uploadId);
    void signalDispatcherUploadFailed(uint uploadId, const QString &text);
    void signalAutoReconnectToServer();

public slots:
    void slotConnectInternal();
    void slotDispatcherStartedFailed(int port, const QString &msg);
    void slotDispatcherRestarting(int attempt);
    void slotDispatcherInteractionAdded(const QUuid &interactionGuid);
    void slotDispatcherInteractionRemoved(const QUuid &interactionGuid);
    void slotDispatcherStopped();
    void slotDispatcherInteractionLostConnection(const QUuid &interactionGuid);
    void slotDispatcherInteractionStuckConnection(const QUuid &interactionGuid);
    void slotDispatcherInteractionRestoreConnection(const QUuid &interactionGuid);
    void slotDispatcherAutorizationResult(bool flag);
    void slotDispatcherDeletedDevice(const QUuid &deviceGuid);
    void slotDispatcherServiceSilent(const QString &text);

private:
    void setState(EConnectionState state, EConnectionState reportedOld, const QString &info = QString());
    void pushSettings();
    void connectDispatcher();
    void relayDispatcherSignals();
    // The dispatcher's signal runs the receiver in the GUI thread, through
    // the notice relay.
    template <typename Sender, typename... Args, typename Receiver>
    void relay(void (Sender::*signal)(Args...), Receiver receive);
    template <typename Sender, typename... Args, typename... ReceiverArgs>
    void relay(void (Sender::*signal)(Args...), void (CClientConnection::*receive)(ReceiverArgs...));
    // The devices added by consecutive notices, told one by one; the mirror
    // is read once for all of them.
    void addFrontDevices(const QVector<QUuid> &devices);
    void sendLogin();
    void stopDispatcher();
    void releaseWorker();
    void loadFrontSystem();
    void scheduleHostLookupRetry(const QString &error);
    void startWorker();
    // The service closed the conversation before its login was answered.
    bool closedBeforeLogin(EConnectionState previous, const QString &silence) const;
    void retryLoginLater(EConnectionState previous);
    void waitBeforeTrying();
    int loginRetryDelayMs() const;
    void slotRetryLogin();
    void endLoginRetries();

    OXTClient::COXTConnectionCore *m_settings = nullptr;
    QUuid m_interactionGuid;
    QUuid m_previousInteractionGuid;
    EConnectionState m_state = Disconnected;
    OXTClient::CClientDispatcher *m_dispatcher = nullptr;
    QThread *m_thread = nullptr;
    OXTClient::CNoticeRelay *m_notices = nullptr;
    EConnectionState m_savedState = Disconnected;
    // The transport runs only once the host has an address; until then the
    // connection itself retries the lookup and reports the stop.
    bool m_transportStarted = false;
    // Why the manager dropped a service that stopped answering; said with
    // the drop's own report.
    QString m_silenceReport;
    bool m_loginRefused = false;
    QTimer *m_lookupRetryTimer = nullptr;
    int m_lookupAttempts = 0;
    QTimer *m_loginRetryTimer = nullptr;
    // The conversations the service ended, before their login or soon
    // after it, since the last session that lasted or the operator's
    // disconnect.
    int m_loginRetries = 0;
    // Runs from the login's acceptance to the end of that session.
    QElapsedTimer m_sessionClock;
};

} // namespace OXTClient

