#pragma once

#include <QFile>
#include <QHash>
#include <QList>

#include <functional>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include "archive/dbarchiveinfo.h"
#include "dispatcher/changepermissions.h"
#include "dispatcher/loginthrottle.h"
#include "dispatcher/trendwatchtable.h"
#include "transport/basedispatcher.h"

namespace OXTCore {
class COXTAccount;
class COXTChangeInfo;
class COXTDeviceHolder;
class COXTKVT80DeviceCandidate;
class COXTMessage;
} // namespace OXTCore

namespace OXTServer {

class CArchiveDataLoaderHelper;
class CServerInteractionManager;

// The service's one handler of manager messages. It checks each received
// code against the right the code catalogue gives it, routes it to its
// handler, forwards only what was applied, and is the one sending point of
// everything the service tells its clients. It lives in "DispatcherThread".
class CServerDispatcher : public OXTCore::CBaseDispatcher
{
    Q_OBJECT

public:
    static CServerDispatcher *instance();

    CServerDispatcher();
    ~CServerDispatcher() override;

    CServerInteractionManager *serverInteractionManager() const;

    // Keep each candidate's UsingFlag in step with the configured devices and
    // tell all clients about what changed. The caller holds the storage's write lock.
    void updateCandidatesByAddress(OXTCore::COXTDeviceHolder *deviceHolder, bool used, uint netAddress);
    void updateCandidatesBySerial(OXTCore::COXTDeviceHolder *deviceHolder, bool used, quint64 serialNumber);

    // Live sessions follow their account: new rights and subdivision at once, a deleted
    // account's sessions logged out. The caller holds the storage's lock.
    void refreshSessionsOfAccount(const OXTCore::COXTAccount *account);
    void dropSessionsOfAccount(const QUuid &accountGuid);
    // The account logged in on the interaction; null when none.
    QUuid sessionAccountGuid(const QUuid &interactionGuid) const { return m_sessionAccounts.value(interactionGuid); }

    // Callable from any thread: the message is serialised at once and then,
    // in the dispatcher's thread, sent to the sessions that see the device.
    void sendToDeviceAudience(const OXTCore::COXTMessage *message, const QUuid &deviceGuid);

signals:
    // A kernel of the type to run on the device with the parameters; the
    // kernel manager takes it in its own thread.
    void signalPerformKernel(const QUuid &deviceGuid, int kernelType, const QVariantList &parameters);
    void signalMakeConfigBackup();
    void signalBeforeDelete();
    void signalInitializeDeleting();
    void signalSetCountSocketsForOneThread(uchar countSockets);
    void signalSetNewClientsPort(ushort newPort);
    void signalSetNewKVT80Port(ushort newPort);
    void signalChangedMediaArchiveCheckTimeout(uint timeout);
    void signalChangedConfigAutoSaveTimeout(uint timeout);
    void signalChangedConfigAutoSaveTimeoutLong(uint timeout);
    // ---- signals: object changes, devices, trends
    // ---- signals: directory, archive, media, device information

public slots:
    void slotKvt80TcpInteractionManagerInteractionIdentifyed(const QUuid &interactionGuid, uint netAddress,
                                                             quint64 serialNumber);
    void slotKvt80TcpInteractionManagerInteractionRemoved(const QUuid &interactionGuid);
    void slotSetCountSocketsForOneThread(uchar count);
    void slotFreeRelatedObjects(const QUuid &interactionGuid) override;
    // ---- slots: lifecycle (stop, ports, disconnect)
    void slotStop() override;
    // A pending clients-port change restarts the listener; otherwise the stop
    // waits for the running uploads before it is announced.
    void slotStopped() override;
    // The disconnect lines of the extended log and the client journal.
    void slotInteractionRemoved(const QUuid &interactionGuid) override;
    void slotInitializeDeleting();
    void slotSetNewClientsPort(ushort newPort);
    void slotSetNewKVT80Port(ushort newPort);
    void slotKVT80TcpInteractionManagerStopped();
    // ---- slots: uploads
    void slotArchiveDataLoaderHelperProcessAllDataEnded();
    void slotArchiveDataLoaderHelperProcessDataStopped();
    // ---- slots: object changes, devices, trends
    // ---- slots: directory, archive, media, device information
    // Answers of the archive store, each turned into a reply to the client
    // that asked; the slots own the infos they receive.
    void slotDBKvt80ArchiveCodesInfoResponce(QUuid interactionGuid, uint clientDbRequestId, QDate beginDate,
                                             QDate endDate,
                                             QList<OXTCore::COXTDBKVT80ArchiveCodesInfo *> archiveCodesInfos);
    void slotDBKvt80ArchiveChannelsInfoResponce(QUuid interactionGuid, uint clientDbRequestId, QStringList dateList,
                                                OXTCore::COXTDBKVT80ArchiveChannelsInfo *archiveChannelsInfo,
                                                OXTCore::COXTDBKVT80ArchiveChannelsInfo *archiveChannelsInfo2);
    void slotDBKvt80ArchiveChannelsInfoResponceForExport(QUuid interactionGuid, uint clientDbRequestId,
                                                         QStringList dateList,
                                                         OXTCore::COXTDBKVT80ArchiveChannelsInfo *archiveChannelsInfo);
    void slotDBKvt80ArchiveChannelsInfoResponceForSelectEvents(
        QUuid interactionGuid, uint clientDbRequestId, OXTCore::COXTDBKVT80ArchiveChannelsInfo *archiveChannelsInfo);
    // Rewrites the stored channels row (in the byte order of its version) with
    // the client's code change and hands it back to the store.
    void slotChangeCodes(QUuid interactionGuid, int deviceId, QUuid deviceGuid, QDate date, QByteArray compressData,
                         int version);
    void slotCameraInfoResponce(QStringList ipList, QStringList linkList);
    // Media files go on to the client as it acknowledges their chunks.
    void slotInteractionSendQueueDrained(const QUuid &interactionGuid) override;

protected:
    void processMessage(const QUuid &interactionGuid, OXTCore::COXTMessage *message) override;
    bool hasAccess(const QUuid &interactionGuid, const OXTCore::COXTMessage *message) const override;
    qint32 forwardingRoute(const QUuid &interactionGuid, const OXTCore::COXTMessage *message) const override;

private:
    // Inline handlers.
    void processSetDeviceTime(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processSetDeviceCodes(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processSetCodesIndicatingAbsence(const OXTCore::COXTMessage *message);
    void processMoveSubdivision(const OXTCore::COXTMessage *message);
    void processReloadArchive(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    bool deviceReachable(const QUuid &interactionGuid, const QUuid &deviceGuid) const;
    // An applied message marked for the sessions of one subdivision goes on
    // to them only, instead of through the frame to every client.
    void forwardWithinScope(const OXTCore::COXTMessage *message);

    // Login and accounts.
    void processLogin(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void attemptLogin(const QUuid &interactionGuid, const QString &login, const QString &password);
    void checkLogin(const QUuid &interactionGuid, const QString &login, const QString &password);
    void refuseLogin(const QUuid &interactionGuid, const QString &login);
    // The address of the connection's peer as the socket knows it.
    QString peerAddressOf(const QUuid &interactionGuid) const;
    void processClientIdentification(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processAddUser(const QUuid &interactionGuid, OXTCore::COXTMessage *message);
    void processRemoveUser(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processChangeUser(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void acceptLogin(const QUuid &interactionGuid, const OXTCore::COXTAccount *account);
    void writeConnectLines(const QUuid &interactionGuid, const QString &user, const QString &address);
    void broadcastAddedUser(const OXTCore::COXTAccount *account);

    // Candidates.
    void sendCandidateChanges(const QList<OXTCore::COXTChangeInfo *> &changes);

    // ---- handlers: lifecycle
    void writeDisconnectLines(const QUuid &interactionGuid);
    // ---- handlers: uploads
    void processUploadBegin(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processUploadArcPacket(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processUploadJsonPacket(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processUploadOxt3Packet(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processUploadVideoPacket(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processUploadCancel(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    // The sender's running upload of that id; null when it has none.
    CArchiveDataLoaderHelper *uploadOf(const QUuid &interactionGuid, quint32 uploadId, const char *what) const;
    // The sender's running upload a packet message names; null when none or
    // when the counts do not fit.
    CArchiveDataLoaderHelper *uploadOfPacket(const QUuid &interactionGuid, const OXTCore::COXTMessage *message,
                                             int parameterCount) const;
    void endUpload(CArchiveDataLoaderHelper *helper);
    // Asks every running upload to stop and forgets them; returns how many
    // will still report their end. The dispatcher's stop waits for them.
    int stopAllUploads();
    // ---- handlers: object changes, devices, trends
public:
    // The texts that name a device in journal lines: the device (serial and
    // subdivision), then its brigade, work, field, cluster and well. True when
    // no texts were made: no project, an unknown device, or no KVT-80 state.
    bool deviceTexts(const QUuid &deviceGuid, QString &deviceText, QString &brigadeText, QString &workText,
                     QString &fieldText, QString &clusterText, QString &wellText) const;
    // A client that went away watches nothing any more: each device it
    // watched follows its remaining watchers, or stops its trend polling.
    void removeTrendWatcher(const QUuid &interactionGuid);
    const CTrendWatchTable &trendWatchTable() const { return m_trendWatchTable; }

private:
    // Object changes (code 4) and their follow-ups.
    void processChange(const QUuid &interactionGuid, OXTCore::COXTMessage *message);
    void dropForbiddenGeoCodes(OXTCore::COXTMessage *message, const OXTCore::COXTGeoObjectsHolder *holder);
    void dropUnpermittedChanges(OXTCore::COXTMessage *message, const CChangePermissions &permissions);
    void followUpChange(const OXTCore::COXTChangeInfo *change, const QVariant &oldValue,
                        const CChangePermissions &permissions, TSerialChanges &serialChanges);
    void followUpSerialChanges(const TSerialChanges &serialChanges);
    void broadcastAppliedChanges(const QUuid &interactionGuid, const OXTCore::COXTMessage *message,
                                 const QList<QVariant> &oldValues, const CChangePermissions &permissions);
    void onInterviewInfoChanged(int offset, const QVariant &value, const QVariant &additionalInfo);
    void onSerialNumberChanged(OXTCore::COXTSystem *system, const QUuid &changedGuid, int offset,
                               const QVariant &value, const QVariant &oldValue, const QVariant &additionalInfo,
                               TSerialChanges &serialChanges);
    void onTcpConnectionInfoChanged(OXTCore::COXTSystem *system, int offset, const QVariant &value,
                                    const QVariant &oldValue, const QVariant &additionalInfo);
    void onServerSettingsChanged(bool settingsPresent, int offset, const QVariant &value);

    // Device requests.
    void processAddDevice(const QUuid &interactionGuid, OXTCore::COXTMessage *message);
    bool insertNewDevice(const QUuid &interactionGuid, OXTCore::COXTDevice *device);
    void claimCandidatesOfNewDevice(OXTCore::COXTDeviceHolder *holder, const OXTCore::COXTDevice *device);
    void broadcastAddedDevice(const OXTCore::COXTDevice *device);
    void processDeleteDevice(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    // DeviceDeleted, DeviceSkipped or DeletingStopped.
    int deleteOneDevice(const QUuid &deviceGuid);
    void processSetDeviceInterview(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processRunKernel(const QUuid &interactionGuid, const OXTCore::COXTMessage *message, int kernelType);
    void processChannelSettings(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processGetComPorts(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    // What a session may receive follows its subdivision: an object bound to
    // a subdivision reaches the sessions whose subdivision holds it (every
    // session without one, none whose subdivision is gone). The callers hold
    // the storage's lock.
    static bool scopeHolds(const QUuid &scopeGuid, const QUuid &subdivisionGuid);
    void sendWithinScope(const OXTCore::COXTMessage *message, const QUuid &subdivisionGuid);
    void sendBytesWithinScope(const QByteArray &bytes, const QUuid &subdivisionGuid);
    // Each logged-in session gets what build makes for its audience: its
    // subdivision (null: none) and whether it may see device unit passwords.
    // One audience's sessions share one serialised message; null sends nothing.
    using TAudienceBuilder = std::function<OXTCore::COXTMessage *(const QUuid &scopeGuid, bool deviceEditor)>;
    void sendPerAudience(const TAudienceBuilder &build);

    // Trend watching (codes 28 and 102).
    void processWatchTrends(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processWatchTrendsJson(const QUuid &interactionGuid, OXTCore::COXTMessage *message);
    void startTrendWatch(const QUuid &interactionGuid, const QUuid &deviceGuid, quint32 period);
    void stopTrendWatch(const QUuid &interactionGuid, const QUuid &deviceGuid, bool writeLine);
    void changeTrendPeriod(const QUuid &interactionGuid, const QUuid &deviceGuid, quint32 period);
    void followMinimumPeriod(STrendWatchEntry &entry);
    void writeTrendLine(const QUuid &interactionGuid, const QUuid &deviceGuid, bool start) const;
    // ---- handlers: directory, archive, media, device information
    void processAddSubdivision(OXTCore::COXTMessage *message);
    void processRemoveSubdivision(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processAddBrigade(OXTCore::COXTMessage *message);
    void processRemoveBrigade(const OXTCore::COXTMessage *message);
    void processAddWork(OXTCore::COXTMessage *message);
    void processRemoveWork(const OXTCore::COXTMessage *message);
    void processAddField(OXTCore::COXTMessage *message);
    void processRemoveField(const OXTCore::COXTMessage *message);
    void processAddCluster(OXTCore::COXTMessage *message);
    void processRemoveCluster(const OXTCore::COXTMessage *message);
    void processAddWell(OXTCore::COXTMessage *message);
    void processRemoveWell(const OXTCore::COXTMessage *message);
    void processSetGeoObjectCoordinates(const OXTCore::COXTMessage *message);
    void processGetArchiveCodes(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processGetArchiveChannels(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processGetArchiveChannelsForExport(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processGetArchiveChannelsForSelectEvents(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void requestArchiveChannels(const QUuid &interactionGuid, const OXTCore::COXTMessage *message, bool forExport);
    void processDeleteDayData(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processDeleteBrigadeData(const OXTCore::COXTMessage *message);
    void processChangeCodes(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processArchiveRequestLog(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processDeleteArchiveLog(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processGetMediaFile(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    // One media file on its way to a client: read and sent a window of
    // chunks at a time.
    struct SMediaTransfer
    {
        uint requestId = 0;
        QUuid deviceGuid;
        quint8 camera = 0;
        QString fileName;
        QFile file;
        qint64 size = 0;
        quint32 chunkCount = 0;
        quint32 nextChunk = 0;
    };
    void sendMediaChunks(const QUuid &interactionGuid);
    void dropMediaTransfers(const QUuid &interactionGuid);
    void processGetSystemInfo(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    // The device is in the sender's reach, or (for a deletion) no longer in the project at all.
    bool deviceDataReachable(const QUuid &interactionGuid, const QUuid &deviceGuid) const;
    void sendToOne(OXTCore::COXTMessage *message, const QUuid &interactionGuid, bool highestPriority = false);
    void sendToAll(OXTCore::COXTMessage *message);

    // Whether the message being handled was applied, so that it may be
    // forwarded; markAppliedWithin forwards it only to the sessions that see
    // the subdivision.
    void markApplied()
    {
        m_applied = true;
        m_forwardScoped = false;
    }
    void markAppliedWithin(const QUuid &subdivisionGuid)
    {
        m_applied = true;
        m_forwardScoped = true;
        m_forwardSubdivision = subdivisionGuid;
    }

    // Interaction -> GUID of the account logged in on it.
    QHash<QUuid, QUuid> m_sessionAccounts;
    CLoginThrottle m_loginThrottle;
    // The latest login of each connection that waits for its throttle.
    struct SDeferredLogin
    {
        QString login;
        QString password;
    };
    QHash<QUuid, SDeferredLogin> m_deferredLogins;
    bool m_applied = false;
    bool m_forwardScoped = false;
    QUuid m_forwardSubdivision;
    // ---- members: lifecycle
    bool m_clientsPortChangePending = false;
    ushort m_newClientsPort = 0;
    bool m_kvt80PortChangePending = false;
    ushort m_newKvt80Port = 0;
    // ---- members: uploads
    // An upload is the uploading conversation's and numbered by that client.
    struct SUploadKey
    {
        QUuid interactionGuid;
        quint32 uploadId = 0;
        bool operator<(const SUploadKey &other) const
        {
            return interactionGuid != other.interactionGuid ? interactionGuid < other.interactionGuid
                                                            : uploadId < other.uploadId;
        }
    };
    QMap<SUploadKey, CArchiveDataLoaderHelper *> m_uploads;
    // The uploads the dispatcher's stop still waits for.
    QSet<CArchiveDataLoaderHelper *> m_uploadsAwaited;
    // ---- members: object changes, devices, trends
    CTrendWatchTable m_trendWatchTable;
    // ---- members: directory, archive, media, device information
    struct SCodeChange
    {
        QStringList fromCodes;
        QStringList toCodes;
    };
    // The last code change each interaction asked for (code 61).
    QHash<QUuid, SCodeChange> m_codeChanges;
    // The media files being sent, by the interaction they go to.
    QHash<QUuid, QList<SMediaTransfer *>> m_mediaTransfers;
    // Conversations whose drained queue is answered by a call already posted.
    QSet<QUuid> m_mediaRefillsPosted;
};

} // namespace OXTServer
