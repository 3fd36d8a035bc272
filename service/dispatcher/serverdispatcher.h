#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>
#include <QVariant>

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

    // Live sessions follow their account: new rights at once, a deleted
    // account's sessions logged out. The caller holds the storage's lock.
    void refreshSessionsOfAccount(const OXTCore::COXTAccount *account);
    void dropSessionsOfAccount(const QUuid &accountGuid);
    // The account logged in on the interaction; null when none.
    QUuid sessionAccountGuid(const QUuid &interactionGuid) const { return m_sessionAccounts.value(interactionGuid); }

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
    // ---- slots: uploads
    // ---- slots: object changes, devices, trends
    // ---- slots: directory, archive, media, device information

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

    // Login and accounts.
    void processLogin(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processClientIdentification(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processAddUser(const QUuid &interactionGuid, OXTCore::COXTMessage *message);
    void processRemoveUser(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processChangeUser(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void acceptLogin(const QUuid &interactionGuid, const OXTCore::COXTAccount *account);
    void writeConnectLines(const QUuid &interactionGuid, const QString &user, const QString &address);
    bool grantsOnlyHeldRights(const QUuid &interactionGuid, const QMap<int, bool> &values) const;
    void broadcastAddedUser(const OXTCore::COXTAccount *account);

    // Candidates.
    void sendCandidateChanges(const QList<OXTCore::COXTChangeInfo *> &changes);

    // ---- handlers: lifecycle
    // ---- handlers: uploads
    // Asks every running upload to stop and forgets them; returns how many
    // will still report their end. The dispatcher's stop waits for them.
    int stopAllUploads();
    // ---- handlers: object changes, devices, trends
    // ---- handlers: directory, archive, media, device information

    // Whether the message being handled was applied, so that it may be forwarded.
    void markApplied() { m_applied = true; }

    // Interaction -> GUID of the account logged in on it.
    QHash<QUuid, QUuid> m_sessionAccounts;
    bool m_applied = false;
    // ---- members: lifecycle
    bool m_clientsPortChangePending = false;
    ushort m_newClientsPort = 0;
    bool m_kvt80PortChangePending = false;
    ushort m_newKvt80Port = 0;
    // ---- members: uploads
    QMap<quint32, CArchiveDataLoaderHelper *> m_uploads;
    int m_uploadsStopped = 0;
    int m_uploadsToWaitFor = 0;
    // ---- members: object changes, devices, trends
    // ---- members: directory, archive, media, device information
};

} // namespace OXTServer
