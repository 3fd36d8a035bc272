#include "serverdispatcher.h"

#include <algorithm>
#include <memory>
#include <utility>

#include <QReadLocker>
#include <QRunnable>
#include <QThread>
#include <QReadWriteLock>

#include "archive/dbmanager.h"
#include "dispatcher/accountscopedview.h"
#include "dispatcher/archivehandler.h"
#include "dispatcher/changehandler.h"
#include "dispatcher/changejournal.h"
#include "dispatcher/devicehandler.h"
#include "dispatcher/directoryhandler.h"
#include "dispatcher/dispatcherhandler.h"
#include "dispatcher/loginhandler.h"
#include "dispatcher/mediahandler.h"
#include "dispatcher/serverinteractionmanager.h"
#include "dispatcher/serverreplyfactory.h"
#include "dispatcher/serversharedata.h"
#include "dispatcher/textbound.h"
#include "dispatcher/trendhandler.h"
#include "dispatcher/uploadhandler.h"
#include "uploads/archivedataloader.h"
#include "model/device.h"
#include "model/deviceview.h"
#include "model/accountoperations.h"
#include "model/interactionaccountregistry.h"
#include "model/jsongraph.h"
#include "model/logger.h"
#include "model/message.h"
#include "model/messagecatalogue.h"
#include "model/serversettings.h"
#include "model/shareddatastorage.h"
#include "model/system.h"
#include "transport/interactionmanager.h"

namespace OXTServer {

using namespace OXTCore;

namespace {

COXTSystem *projectSystem()
{
    return CServerSharedDataStorage::instance()->system();
}

// Asked of the polling while the host has handed none in: nothing happens.
class CNoKernelControl : public IKernelControl
{
public:
    void addDeviceMainInterviewer(const QUuid &, int) override {}
    void removeDeviceMainInterviewer(const QUuid &) override {}
    void changeDeviceMainInterviewer(const QUuid &, int) override {}
    void addDeviceTrendInterviewer(const QUuid &, int) override {}
    void removeDeviceTrendInterviewer(const QUuid &) override {}
    void changeDeviceTrendInterviewer(const QUuid &, int) override {}
    void performKernel(const QUuid &, int, const QVariantList &) override {}
    void setMaxThreadCountInPool(quint16) override {}
    void setMaxArchiveReadBlocksInOneAnalize(quint16) override {}
    void setMaxGetSectorDataRequestInOneTask(quint16) override {}
    void setSaveArchiveData(bool) override {}
    void setWriteInterviewLogs(bool) override {}
};

// Forgotten when the stop deletes it, so that a later start makes a new one.
CServerDispatcher *s_dispatcher = nullptr;

} // namespace

CServerDispatcher *CServerDispatcher::instance()
{
    if (!s_dispatcher)
        s_dispatcher = new CServerDispatcher;
    return s_dispatcher;
}

CServerDispatcher::CServerDispatcher()
    : CBaseDispatcher(new CServerInteractionManager)
    , m_logins(new CLoginHandler(*this))
    , m_uploads(new CUploadHandler(*this))
    , m_changes(new CChangeHandler(*this))
    , m_devices(new CDeviceHandler(*this))
    , m_trends(new CTrendHandler(*this))
    , m_directory(new CDirectoryHandler(*this))
    , m_archive(new CArchiveHandler(*this))
    , m_media(new CMediaHandler(*this))
{
    m_areas = {m_logins.get(), m_uploads.get(), m_changes.get(), m_devices.get(),
               m_trends.get(), m_directory.get(), m_archive.get(), m_media.get()};
    // One thread on a small machine, so that hashing leaves the dispatcher a processor.
    m_asidePool.setMaxThreadCount(qBound(1, QThread::idealThreadCount() / 4, 2));
    fillHandlerTable();
    // The listener follows the dispatcher into its thread.
    interactionManager()->setParent(this);
    connect(this, &CServerDispatcher::signalInitializeDeleting, this, &QObject::deleteLater);
    connect(this, &CServerDispatcher::signalSetCountSocketsForOneThread, this,
            &CServerDispatcher::slotSetCountSocketsForOneThread);
    connect(this, &CServerDispatcher::signalSetNewClientsPort, this, &CServerDispatcher::slotSetNewClientsPort);
    connect(this, &CServerDispatcher::signalSetNewKVT80Port, this, &CServerDispatcher::slotSetNewKVT80Port);
    CDBManager *db = CDBManager::instance();
    connect(db, &CDBManager::signalKvt80ArchiveCodesInfoResponce, this,
            &CServerDispatcher::slotDBKvt80ArchiveCodesInfoResponce);
    connect(db, &CDBManager::signalKvt80ArchiveChannelsInfoResponce, this,
            &CServerDispatcher::slotDBKvt80ArchiveChannelsInfoResponce);
    connect(db, &CDBManager::signalKvt80ArchiveChannelsInfoResponceForExport, this,
            &CServerDispatcher::slotDBKvt80ArchiveChannelsInfoResponceForExport);
    connect(db, &CDBManager::signalKvt80ArchiveChannelsInfoResponceForSelectEvents, this,
            &CServerDispatcher::slotDBKvt80ArchiveChannelsInfoResponceForSelectEvents);
    connect(db, &CDBManager::signalChangeCodes, this, &CServerDispatcher::slotChangeCodes);
    connect(db, &CDBManager::signalChangeCodesWithoutStoredDay, this,
            &CServerDispatcher::slotChangeCodesWithoutStoredDay);
    connect(db, &CDBManager::signalCameraInfoResponce, this, &CServerDispatcher::slotCameraInfoResponce);
    connect(db, &CDBManager::signalBrigadeDevicesResponce, this, &CServerDispatcher::slotDBBrigadeDevicesResponce);
}

CServerDispatcher::~CServerDispatcher()
{
    // No work may post its continuation to a dispatcher on its way out.
    m_asidePool.clear();
    m_asidePool.waitForDone();
    if (s_dispatcher == this)
        s_dispatcher = nullptr;
    emit signalBeforeDelete();
}

void CServerDispatcher::fillHandlerTable()
{
    for (const SMessageCodeInfo &info : messageCatalogue()) {
        if (!info.sentToService())
            continue;
        for (CDispatcherHandler *area : qAsConst(m_areas)) {
            if (CDispatcherHandler::THandler handler = area->handlerFor(info.code)) {
                m_handlers.insert(info.code, handler);
                break;
            }
        }
        Q_ASSERT_X(m_handlers.contains(info.code), "CServerDispatcher", "a code sent to the service has no handler");
    }
}

CServerInteractionManager *CServerDispatcher::serverInteractionManager() const
{
    return qobject_cast<CServerInteractionManager *>(interactionManager());
}

void CServerDispatcher::setKernelControl(IKernelControl *control, QObject *lifetime)
{
    m_kernelControl = control;
    m_kernelControlLifetime = lifetime;
}

IKernelControl &CServerDispatcher::kernelControl() const
{
    static CNoKernelControl none;
    return m_kernelControl && m_kernelControlLifetime ? *m_kernelControl : none;
}

void CServerDispatcher::slotSetCountSocketsForOneThread(uchar count)
{
    if (CServerInteractionManager *manager = serverInteractionManager())
        manager->setCountForOneThread(count);
}

// ------------------------------------------------------------ frame

// Rights come from the code catalogue, never from what the sender writes,
// and nothing but the login and the identification answer is served before
// login.
bool CServerDispatcher::hasAccess(const QUuid &interactionGuid, const COXTMessage *message) const
{
    const int code = message->code();
    if (isMessageAllowedBeforeLogin(code))
        return true;
    CInteractionAccountRegistry *registry = CInteractionAccountRegistry::instance();
    if (!registry->contains(interactionGuid))
        return false;
    const int right = messageRequiredRight(code, message->operation());
    if (right == RightNone)
        return false;
    if (right == RightAlwaysAllowed)
        return true;
    return registry->hasAccess(interactionGuid, right);
}

namespace {
// A change that no line of the journal could keep now is refused before
// anything of it is applied.
bool refusedForJournal(CServerDispatcher &dispatcher, const QUuid &interactionGuid, const COXTMessage *message)
{
    if (!CChangeJournal::records(message->code()))
        return false;
    const QString reason = CChangeJournal::instance()->refusal();
    if (reason.isEmpty())
        return false;
    CLogger::instance()->writeLog(QStringLiteral("CServerDispatcher::processMessage() message %1 refused: the change "
                                                 "journal cannot keep it (%2)")
                                      .arg(message->code())
                                      .arg(reason),
                                  CLogger::Main);
    QScopedPointer<COXTMessage> note(createChangeNotKeptNote(reason, false));
    dispatcher.sendMessage(note.data(), interactionGuid, false);
    return true;
}
} // namespace

// Only what a handler applied goes on to other clients, by the outcome the
// handler returned.
SHandlerOutcome CServerDispatcher::processMessage(const QUuid &interactionGuid, COXTMessage *message)
{
    m_handled = SHandling();
    if (refusedForLongText(*this, interactionGuid, message) || refusedForJournal(*this, interactionGuid, message))
        return SHandlerOutcome::notApplied();
    const auto handler = m_handlers.constFind(message->code());
    if (handler == m_handlers.constEnd())
        return SHandlerOutcome::notApplied();
    SHandlerOutcome outcome = SHandlerOutcome::notApplied();
    handleFor(SHandling{interactionGuid, message}, [&] { outcome = handler.value()(interactionGuid, message); });
    return outcome;
}

void CServerDispatcher::handleFor(const SHandling &handling, const std::function<void()> &work)
{
    const SHandling outer = std::exchange(m_handling, handling);
    work();
    m_handled = std::exchange(m_handling, outer);
}

// The change is in the project but nobody was told of it; the sender hears
// why, once for its message however many of its broadcasts were skipped.
void CServerDispatcher::tellNotKept()
{
    if (m_handling.sender.isNull() || m_handling.toldNotKept)
        return;
    m_handling.toldNotKept = true;
    QScopedPointer<COXTMessage> note(createChangeNotKeptNote(CChangeJournal::instance()->refusal(), true));
    sendMessage(note.data(), m_handling.sender, false);
}

// A message its handler kept to some subdivisions and that is routed to all
// clients reaches only the sessions that see any of them: as the handler left
// it, or as it arrived. The copy has the bare code, as the frame's own would,
// so that no receiver forwards it again. Any other goes as the frame sends it.
// The forwarding is still the handling of the message: a sender that heard
// its change was not kept does not hear it again. The copy's change is the
// message's, already in the journal.
void CServerDispatcher::forwardProcessed(const QUuid &interactionGuid, const COXTMessage *message,
                                         const QByteArray &command, const SHandlerOutcome &outcome)
{
    const SHandling handled = m_handled.message == message ? m_handled : SHandling{interactionGuid, message};
    m_handled = SHandling();
    handleFor(handled, [&] {
        const QByteArray bytes = outcome.forward == SHandlerOutcome::WithinScopes ? objectToJson(message) : command;
        if (outcome.isApplied() && !noteForwarded(message, bytes))
            return;
        if (!outcome.keptWithinScopes() || message->routing() != RouteToAllClients) {
            CBaseDispatcher::forwardProcessed(interactionGuid, message, command, outcome);
            return;
        }
        QScopedPointer<COXTMessage> copy(COXTMessage::decode(bytes));
        if (!copy)
            return;
        copy->setMessageType(copy->code());
        QReadLocker locker(CServerSharedDataStorage::lock());
        sendBytesWithinScopes(objectToJson(copy.data()), outcome.subdivisionGuids);
    });
    m_handled = SHandling();
}

// ------------------------------------------------------------ slow work

// The continuation looks for itself whether the client is still there; the
// client's messages are let through again either way.
void CServerDispatcher::runAside(const QUuid &interactionGuid, const std::function<void()> &work,
                                 const std::function<void()> &then)
{
    if (CServerInteractionManager *manager = serverInteractionManager())
        manager->holdCommands(interactionGuid);
    m_asidePool.start(QRunnable::create([this, interactionGuid, work, then] {
        work();
        QMetaObject::invokeMethod(
            this,
            [this, interactionGuid, then] {
                // The continuation goes on handling the client's message.
                const auto continued = [this, interactionGuid, then] { handleFor(SHandling{interactionGuid}, then); };
                CServerInteractionManager *manager = serverInteractionManager();
                if (!manager) {
                    continued();
                    return;
                }
                // What it sends the client answers the client's own request.
                manager->answerFor(interactionGuid, continued);
                manager->releaseCommands(interactionGuid);
            },
            Qt::QueuedConnection);
    }));
}

// ------------------------------------------------------------ the areas' context

bool CServerDispatcher::interactionAlive(const QUuid &interactionGuid) const
{
    const CServerInteractionManager *manager = serverInteractionManager();
    return manager && manager->containsInteraction(interactionGuid);
}

QString CServerDispatcher::peerAddress(const QUuid &interactionGuid) const
{
    const CServerInteractionManager *manager = serverInteractionManager();
    return manager ? manager->peerAddress(interactionGuid) : QString();
}

void CServerDispatcher::setLoggedIn(const QUuid &interactionGuid, bool loggedIn)
{
    if (CServerInteractionManager *manager = serverInteractionManager())
        manager->setLoggedIn(interactionGuid, loggedIn);
}

int CServerDispatcher::outstandingPackets(const QUuid &interactionGuid) const
{
    const CServerInteractionManager *manager = serverInteractionManager();
    return manager ? manager->outstandingPacketCount(interactionGuid) : 0;
}

bool CServerDispatcher::holdSession(const QUuid &interactionGuid)
{
    CServerInteractionManager *manager = serverInteractionManager();
    if (!manager)
        return false;
    manager->holdSending(interactionGuid);
    manager->holdCommands(interactionGuid);
    return true;
}

namespace {
// The session's rights let it send nothing larger than a small request.
bool sendsOnlySmallMessages(const QUuid &interactionGuid)
{
    const CInteractionAccountRegistry *registry = CInteractionAccountRegistry::instance();
    for (int right = kFirstAccessOperation; right <= kLastAccessOperation; ++right) {
        if (!rightSendsOnlySmallMessages(right) && registry->hasAccess(interactionGuid, right))
            return false;
    }
    return true;
}
} // namespace

void CServerDispatcher::releaseSession(const QUuid &interactionGuid, const QVector<QByteArray> &ahead,
                                       bool loggedIn)
{
    CServerInteractionManager *manager = serverInteractionManager();
    if (!manager)
        return;
    // The session's own bounds come first: the client may send its large
    // frames as soon as it has the answer, which its socket's thread writes
    // only after it has taken the new bounds.
    if (loggedIn) {
        manager->setSessionAccount(interactionGuid, m_sessionAccounts.value(interactionGuid),
                                   CInteractionAccountRegistry::instance()->hasAccess(interactionGuid,
                                                                                      OperationLoadData),
                                   sendsOnlySmallMessages(interactionGuid));
        manager->setLoggedIn(interactionGuid, true);
    }
    manager->releaseSending(interactionGuid, ahead);
    manager->releaseCommands(interactionGuid);
}

void CServerDispatcher::adoptUpload(CArchiveDataLoaderHelper *helper)
{
    helper->moveToThread(thread());
    connect(helper, &CArchiveDataLoaderHelper::signalProcessAllDataEnded, this,
            &CServerDispatcher::slotArchiveDataLoaderHelperProcessAllDataEnded);
    connect(helper, &CArchiveDataLoaderHelper::signalProcessDataStopped, this,
            &CServerDispatcher::slotArchiveDataLoaderHelperProcessDataStopped);
}

void CServerDispatcher::applyChangeRecords(const QUuid &interactionGuid, const COXTMessage *message,
                                           QList<QVariant> &oldValues)
{
    applyChangeInfos(interactionGuid, message, oldValues);
}

void CServerDispatcher::requestKernel(const QUuid &deviceGuid, int kernelType, const QVariantList &parameters)
{
    emit signalPerformKernel(deviceGuid, kernelType, parameters);
}

void CServerDispatcher::requestConfigBackup()
{
    emit signalMakeConfigBackup();
}

// The listeners' settings go to their threads, the host's timers to the
// server manager.
void CServerDispatcher::passOnServerSetting(int offset, uint value)
{
    using S = COXTServerSettings;
    switch (offset) {
    case S::ConfigAutoSaveTimeoutPropertyId: emit signalChangedConfigAutoSaveTimeout(value); break;
    case S::ConfigAutoSaveTimeoutLongPropertyId: emit signalChangedConfigAutoSaveTimeoutLong(value); break;
    case S::ClientsPortPropertyId: emit signalSetNewClientsPort(ushort(value)); break;
    case S::ClientsTryStartTimeoutPropertyId: emit signalSetReconnectTimeout(value); break;
    case S::ClientsWaitAnswerTimeoutPropertyId: emit signalSetWaitAnswerTimeout(value); break;
    case S::ClientsWaitWriteDataTimeoutPropertyId: emit signalSetWaitWriteDataTimeout(value); break;
    case S::ClientsAttemptsOfResendDataPropertyId: emit signalSetAttemptOfResendData(ushort(value)); break;
    case S::ClientsCountForOneThreadPropertyId: emit signalSetCountSocketsForOneThread(uchar(value)); break;
    case S::Kvt80PortPropertyId: emit signalSetNewKVT80Port(ushort(value)); break;
    case S::MediaArchiveCheckTimeoutPropertyId: emit signalChangedMediaArchiveCheckTimeout(value); break;
    default: break;
    }
}

// ------------------------------------------------------------ sending

void CServerDispatcher::sendTo(const COXTMessage *message, const QUuid &interactionGuid, bool highestPriority)
{
    sendMessage(message, interactionGuid, highestPriority);
}

void CServerDispatcher::sendToAll(const COXTMessage *message)
{
    if (noteAudienceMessage(message))
        sendMessageToAll(message);
}

void CServerDispatcher::sendWithinScopes(const COXTMessage *message, const QList<QUuid> &subdivisionGuids)
{
    if (message && noteAudienceMessage(message))
        sendBytesWithinScopes(objectToJson(message), subdivisionGuids);
}

// The service tells its sessions of what a manager had it change with a
// message of a code the managers send it (the received one, or one made from
// what was stored). What it changed goes to the change journal, on the disk,
// before the message leaves; the caller holds the project's lock, as every
// broadcast of a change does. Notices of the service's own (answers,
// candidates coming and going, pop-up notes) have codes of their own and save
// nothing; a candidate's flags change by code 4 and save, needlessly but
// harmlessly.
bool CServerDispatcher::noteAudienceMessage(const COXTMessage *message)
{
    const SMessageCodeInfo *info = message ? findMessageCodeInfo(message->code()) : nullptr;
    if (!info || !info->sentToService())
        return true;
    const bool kept = CChangeJournal::instance()->recordTold(message);
    // Kept or not, the change is in the project: a save holds it.
    emit signalProjectChanged();
    if (!kept)
        tellNotKept();
    return kept;
}

// The frame's forwarding holds no lock of its own.
bool CServerDispatcher::noteForwarded(const COXTMessage *message, const QByteArray &toldBytes)
{
    bool kept = false;
    {
        QReadLocker locker(CServerSharedDataStorage::lock());
        kept = CChangeJournal::instance()->recordTold(message, toldBytes);
    }
    emit signalProjectChanged();
    if (!kept)
        tellNotKept();
    return kept;
}

void CServerDispatcher::sendBytesWithinScope(const QByteArray &bytes, const QUuid &subdivisionGuid)
{
    sendBytesWithinScopes(bytes, {subdivisionGuid});
}

// Each session once, when its scope holds any of the subdivisions.
void CServerDispatcher::sendBytesWithinScopes(const QByteArray &bytes, const QList<QUuid> &subdivisionGuids)
{
    for (const QUuid &interactionGuid : sessionsWithinScopes(subdivisionGuids))
        emit signalSend(bytes, interactionGuid, false);
}

QList<QUuid> CServerDispatcher::sessionsWithinScopes(const QList<QUuid> &subdivisionGuids) const
{
    CInteractionAccountRegistry *registry = CInteractionAccountRegistry::instance();
    QList<QUuid> sessions;
    for (auto it = m_sessionAccounts.cbegin(); it != m_sessionAccounts.cend(); ++it) {
        const QUuid scope = registry->subdivisionGuid(it.key());
        const bool holds = std::any_of(subdivisionGuids.cbegin(), subdivisionGuids.cend(), [&scope](const QUuid &guid) {
            return CDispatcherHandler::scopeHolds(scope, guid);
        });
        if (holds)
            sessions.append(it.key());
    }
    return sessions;
}

// The change counts whoever hears of it: its whole form (the view of an
// account that sees everything and may edit devices) is noted first, also
// when no session is left to be told.
void CServerDispatcher::sendPerAudience(const TAudienceBuilder &build, const TAudienceRelease &release)
{
    const auto done = [&release](COXTMessage *message) {
        if (message && release)
            release(message);
        else
            delete message;
    };
    using TBuilt = std::unique_ptr<COXTMessage, decltype(done)>;
    CInteractionAccountRegistry *registry = CInteractionAccountRegistry::instance();
    QMap<QPair<QUuid, bool>, QByteArray> made;
    const QPair<QUuid, bool> whole(QUuid(), true);
    {
        TBuilt message(build(whole.first, whole.second), done);
        if (message && !noteAudienceMessage(message.get()))
            return;
        made.insert(whole, message ? objectToJson(message.get()) : QByteArray());
    }
    for (auto it = m_sessionAccounts.cbegin(); it != m_sessionAccounts.cend(); ++it) {
        const QPair<QUuid, bool> audience(registry->subdivisionGuid(it.key()), mayReceiveDeviceUnitPasswords(it.key()));
        auto found = made.find(audience);
        if (found == made.end()) {
            TBuilt message(build(audience.first, audience.second), done);
            found = made.insert(audience, message ? objectToJson(message.get()) : QByteArray());
        }
        if (!found.value().isEmpty())
            emit signalSend(found.value(), it.key(), false);
    }
}

// A device's values are polled far more often than anyone watches them:
// whether any session sees the device is asked before its text is written.
namespace {
bool deviceHasAudience(const QUuid &deviceGuid)
{
    const QList<QUuid> scopes = CInteractionAccountRegistry::instance()->subdivisionGuids();
    if (scopes.isEmpty())
        return false;
    QReadLocker locker(CServerSharedDataStorage::lock());
    const COXTSystem *system = projectSystem();
    const COXTDevice *device = system ? system->device(deviceGuid) : nullptr;
    return device && std::any_of(scopes.cbegin(), scopes.cend(), [device](const QUuid &scope) {
               return CDispatcherHandler::scopeHolds(scope, device->subDivisionGuid());
           });
}
} // namespace

void CServerDispatcher::sendToDeviceAudience(const COXTMessage *message, const QUuid &deviceGuid)
{
    if (!message || !deviceHasAudience(deviceGuid))
        return;
    const QByteArray bytes = objectToJson(message);
    QMetaObject::invokeMethod(
        this,
        [this, bytes, deviceGuid] {
            // Who sees the device is found under the project's lock, and sent
            // to without it: the kernels' analyses wait for its write lock,
            // and a message goes to every session at a busy site.
            QList<QUuid> sessions;
            {
                QReadLocker locker(CServerSharedDataStorage::lock());
                const COXTSystem *system = projectSystem();
                if (const COXTDevice *device = system ? system->device(deviceGuid) : nullptr)
                    sessions = sessionsWithinScopes({device->subDivisionGuid()});
            }
            for (const QUuid &interactionGuid : qAsConst(sessions))
                emit signalSend(bytes, interactionGuid, false);
        },
        Qt::QueuedConnection);
}

// ------------------------------------------------------------ the areas' slots

void CServerDispatcher::slotKvt80TcpInteractionManagerInteractionIdentifyed(const QUuid &interactionGuid,
                                                                           uint netAddress, quint64 serialNumber)
{
    m_devices->candidateIdentified(interactionGuid, netAddress, serialNumber);
}

void CServerDispatcher::slotKvt80TcpInteractionManagerInteractionRemoved(const QUuid &interactionGuid)
{
    m_devices->candidateRemoved(interactionGuid);
}

void CServerDispatcher::slotFreeRelatedObjects(const QUuid &interactionGuid)
{
    m_logins->forgetInteraction(interactionGuid);
    m_sessionAccounts.remove(interactionGuid);
    CInteractionAccountRegistry::instance()->remove(interactionGuid);
    CClientSessionRegistry::instance()->remove(interactionGuid);
    m_media->forgetInteraction(interactionGuid);
    m_archive->forgetInteraction(interactionGuid);
    if (!m_listenerStopping)
        m_uploads->forgetInteraction(interactionGuid);
}

void CServerDispatcher::slotArchiveDataLoaderHelperProcessAllDataEnded()
{
    uploadEnded(sender());
}

void CServerDispatcher::slotArchiveDataLoaderHelperProcessDataStopped()
{
    uploadEnded(sender());
}

void CServerDispatcher::uploadEnded(QObject *helper)
{
    const CInteractionManager *listener = interactionManager();
    const bool listening = (listener && listener->state() == CInteractionManager::Started)
                           || m_clientsPortChangePending;
    if (m_uploads->endUpload(qobject_cast<CArchiveDataLoaderHelper *>(helper), listening))
        CBaseDispatcher::slotStopped();
}

void CServerDispatcher::slotDBKvt80ArchiveCodesInfoResponce(QUuid interactionGuid, uint clientDbRequestId,
                                                            QDate beginDate, QDate endDate,
                                                            QList<COXTDBKVT80ArchiveCodesInfo *> archiveCodesInfos)
{
    m_archive->codesAnswered(interactionGuid, clientDbRequestId, beginDate, endDate, archiveCodesInfos);
}

void CServerDispatcher::slotDBKvt80ArchiveChannelsInfoResponce(QUuid interactionGuid, uint clientDbRequestId,
                                                               QStringList dateList,
                                                               COXTDBKVT80ArchiveChannelsInfo *archiveChannelsInfo,
                                                               COXTDBKVT80ArchiveChannelsInfo *archiveChannelsInfo2)
{
    m_archive->channelsAnswered(interactionGuid, clientDbRequestId, dateList, archiveChannelsInfo,
                                archiveChannelsInfo2);
}

void CServerDispatcher::slotDBKvt80ArchiveChannelsInfoResponceForExport(
    QUuid interactionGuid, uint clientDbRequestId, QStringList dateList,
    COXTDBKVT80ArchiveChannelsInfo *archiveChannelsInfo)
{
    m_archive->channelsForExportAnswered(interactionGuid, clientDbRequestId, dateList, archiveChannelsInfo);
}

void CServerDispatcher::slotDBKvt80ArchiveChannelsInfoResponceForSelectEvents(
    QUuid interactionGuid, uint clientDbRequestId, COXTDBKVT80ArchiveChannelsInfo *archiveChannelsInfo)
{
    m_archive->channelsForSelectEventsAnswered(interactionGuid, clientDbRequestId, archiveChannelsInfo);
}

void CServerDispatcher::slotDBBrigadeDevicesResponce(uint requestId, QString brigadeCode, QList<QUuid> deviceGuids)
{
    m_archive->brigadeDevicesAnswered(requestId, brigadeCode, deviceGuids);
}

void CServerDispatcher::slotChangeCodes(QUuid interactionGuid, int deviceId, QUuid deviceGuid, QDate date,
                                        QByteArray compressData, int version)
{
    m_archive->changeCodes(interactionGuid, deviceId, deviceGuid, date, compressData, version);
}

void CServerDispatcher::slotChangeCodesWithoutStoredDay(QUuid interactionGuid, QUuid deviceGuid, QDate date)
{
    m_archive->codesChangedWithoutStoredDay(interactionGuid, deviceGuid, date);
}

void CServerDispatcher::slotCameraInfoResponce(QStringList ipList, QStringList linkList)
{
    Q_UNUSED(ipList)
    Q_UNUSED(linkList)
}

void CServerDispatcher::slotInteractionSendQueueDrained(const QUuid &interactionGuid)
{
    m_media->sendQueueDrained(interactionGuid);
}

} // namespace OXTServer
