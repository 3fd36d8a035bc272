#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <functional>
#include <memory>

#include <QThreadPool>

#include "archive/dbarchiveinfo.h"
#include "dispatcher/handlercontext.h"
#include "dispatcher/handleroutcome.h"
#include "dispatcher/kernelcontrol.h"
#include "transport/basedispatcher.h"

namespace OXTCore {
class COXTMessage;
} // namespace OXTCore

namespace OXTServer {

class CArchiveHandler;
class CChangeHandler;
class CDeviceHandler;
class CDirectoryHandler;
class CDispatcherHandler;
class CLoginHandler;
class CMediaHandler;
class CServerInteractionManager;
class CTrendHandler;
class CUploadHandler;

// The service's one handler of manager messages. It checks each received
// code against the right the code catalogue gives it, hands it to the
// handler of its area, forwards only what was applied, and is the one
// sending point of everything the service tells its clients. The areas
// (login and accounts, uploads, object changes, devices, trends, directory,
// archive, media) keep their own state and reach the dispatcher through the
// context it is to them. It lives in "DispatcherThread".
class CServerDispatcher : public OXTCore::CBaseDispatcher, public IDeviceAudience, public IHandlerContext
{
    Q_OBJECT

public:
    static CServerDispatcher *instance();

    CServerDispatcher();
    ~CServerDispatcher() override;

    CServerInteractionManager *serverInteractionManager() const;

    // The polling the handlers ask for; the host hands in the kernel manager,
    // forgotten when lifetime is deleted. Without one the requests go nowhere.
    void setKernelControl(IKernelControl *control, QObject *lifetime);
    IKernelControl &kernelControl() const;

    CDeviceHandler &devices() const override { return *m_devices; }
    CTrendHandler &trends() const { return *m_trends; }
    CLoginHandler &logins() const override { return *m_logins; }

    // The account logged in on the interaction; null when none.
    QUuid sessionAccountGuid(const QUuid &interactionGuid) const { return m_sessionAccounts.value(interactionGuid); }

    // Callable from any thread: when a session sees the device, the message
    // is serialised at once and then, in the dispatcher's thread, sent to the
    // sessions that see it.
    void sendToDeviceAudience(const OXTCore::COXTMessage *message, const QUuid &deviceGuid) override;

signals:
    // A kernel of the type to run on the device with the parameters; the
    // kernel manager takes it in its own thread.
    void signalPerformKernel(const QUuid &deviceGuid, int kernelType, const QVariantList &parameters);
    void signalMakeConfigBackup();
    // A manager's change was applied and told to the sessions: the project
    // is to be saved soon.
    void signalProjectChanged();
    void signalBeforeDelete();
    void signalInitializeDeleting();
    void signalSetCountSocketsForOneThread(uchar countSockets);
    void signalSetNewClientsPort(ushort newPort);
    void signalSetNewKVT80Port(ushort newPort);
    void signalChangedMediaArchiveCheckTimeout(uint timeout);
    void signalChangedConfigAutoSaveTimeout(uint timeout);
    void signalChangedConfigAutoSaveTimeoutLong(uint timeout);

public slots:
    void slotKvt80TcpInteractionManagerInteractionIdentifyed(const QUuid &interactionGuid, uint netAddress,
                                                             quint64 serialNumber);
    void slotKvt80TcpInteractionManagerInteractionRemoved(const QUuid &interactionGuid);
    void slotSetCountSocketsForOneThread(uchar count);
    void slotFreeRelatedObjects(const QUuid &interactionGuid) override;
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
    void slotArchiveDataLoaderHelperProcessAllDataEnded();
    void slotArchiveDataLoaderHelperProcessDataStopped();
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
    // The store holds no such day: the change applied to the days waiting
    // for the store, or the client is told it was not applied.
    void slotChangeCodesWithoutStoredDay(QUuid interactionGuid, QUuid deviceGuid, QDate date);
    void slotCameraInfoResponce(QStringList ipList, QStringList linkList);
    void slotDBBrigadeDevicesResponce(uint requestId, QString brigadeCode, QList<QUuid> deviceGuids);
    // Media files go on to the client as it acknowledges their chunks.
    void slotInteractionSendQueueDrained(const QUuid &interactionGuid) override;

protected:
    SHandlerOutcome processMessage(const QUuid &interactionGuid, OXTCore::COXTMessage *message) override;
    bool hasAccess(const QUuid &interactionGuid, const OXTCore::COXTMessage *message) const override;
    void forwardProcessed(const QUuid &interactionGuid, const OXTCore::COXTMessage *message,
                          const QByteArray &command, const SHandlerOutcome &outcome) override;

private:
    // What the areas ask of the dispatcher.
    void sendTo(const OXTCore::COXTMessage *message, const QUuid &interactionGuid, bool highestPriority) override;
    void sendToAll(const OXTCore::COXTMessage *message) override;
    void sendWithinScopes(const OXTCore::COXTMessage *message, const QList<QUuid> &subdivisionGuids) override;
    void sendPerAudience(const TAudienceBuilder &build, const TAudienceRelease &release) override;
    // A message that tells the sessions of an applied change; every such
    // message leaves through the sending above or the forwarding. False when
    // the change could not be made durable: nobody is told of it, and the
    // sender of the message in hand hears so.
    bool noteAudienceMessage(const OXTCore::COXTMessage *message);
    // The same for a message the frame forwards, as told (toldBytes).
    bool noteForwarded(const OXTCore::COXTMessage *message, const QByteArray &toldBytes);
    // The client whose message is in hand (its handler, the continuation of
    // its slow work or the frame's forwarding of it), and whether it has
    // heard that a change of it could not be kept.
    struct SHandling
    {
        QUuid sender;
        const OXTCore::COXTMessage *message = nullptr;
        bool toldNotKept = false;
    };
    // Runs work as the handling of a message, the outer one's restored after.
    void handleFor(const SHandling &handling, const std::function<void()> &work);
    void tellNotKept();
    QHash<QUuid, QUuid> &sessionAccounts() override { return m_sessionAccounts; }
    bool interactionAlive(const QUuid &interactionGuid) const override;
    QString peerAddress(const QUuid &interactionGuid) const override;
    void setLoggedIn(const QUuid &interactionGuid, bool loggedIn) override;
    int outstandingPackets(const QUuid &interactionGuid) const override;
    bool holdSession(const QUuid &interactionGuid) override;
    void releaseSession(const QUuid &interactionGuid, const QVector<QByteArray> &ahead, bool loggedIn) override;
    // The work runs in the pool of slow work, then the continuation in the
    // dispatcher's thread; the client's later messages wait meanwhile.
    void runAside(const QUuid &interactionGuid, const std::function<void()> &work,
                  const std::function<void()> &then) override;
    QObject &contextObject() override { return *this; }
    void adoptUpload(CArchiveDataLoaderHelper *helper) override;
    void applyChangeRecords(const QUuid &interactionGuid, const OXTCore::COXTMessage *message,
                            QList<QVariant> &oldValues) override;
    IKernelControl &kernels() const override { return kernelControl(); }
    void requestKernel(const QUuid &deviceGuid, int kernelType, const QVariantList &parameters) override;
    void requestConfigBackup() override;
    void passOnServerSetting(int offset, uint value) override;

    // Every code the catalogue has the service receive, with the handler of
    // the area that serves it.
    void fillHandlerTable();
    void writeDisconnectLines(const QUuid &interactionGuid);
    // An upload's end: the last one the stop waited for announces it.
    void uploadEnded(QObject *helper);

    void sendBytesWithinScope(const QByteArray &bytes, const QUuid &subdivisionGuid);
    void sendBytesWithinScopes(const QByteArray &bytes, const QList<QUuid> &subdivisionGuids);
    // The sessions whose scope holds any of the subdivisions; the caller holds the project's lock.
    QList<QUuid> sessionsWithinScopes(const QList<QUuid> &subdivisionGuids) const;

    // Interaction -> GUID of the account logged in on it.
    QHash<QUuid, QUuid> m_sessionAccounts;
    SHandling m_handling;
    // What the last handler left, for the frame's forwarding of its message.
    SHandling m_handled;
    bool m_clientsPortChangePending = false;
    bool m_listenerStopping = false;
    ushort m_newClientsPort = 0;
    bool m_kvt80PortChangePending = false;
    ushort m_newKvt80Port = 0;
    IKernelControl *m_kernelControl = nullptr;
    QPointer<QObject> m_kernelControlLifetime;

    std::unique_ptr<CLoginHandler> m_logins;
    std::unique_ptr<CUploadHandler> m_uploads;
    std::unique_ptr<CChangeHandler> m_changes;
    std::unique_ptr<CDeviceHandler> m_devices;
    std::unique_ptr<CTrendHandler> m_trends;
    std::unique_ptr<CDirectoryHandler> m_directory;
    std::unique_ptr<CArchiveHandler> m_archive;
    std::unique_ptr<CMediaHandler> m_media;
    QList<CDispatcherHandler *> m_areas;
    // Slow work the clients' messages ask for (password hashes), off the
    // dispatcher's thread.
    QThreadPool m_asidePool;
    QHash<int, std::function<SHandlerOutcome(const QUuid &, OXTCore::COXTMessage *)>> m_handlers;
};

} // namespace OXTServer
