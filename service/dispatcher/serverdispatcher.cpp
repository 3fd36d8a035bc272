#include "serverdispatcher.h"

#include <QReadLocker>
#include <QReadWriteLock>
#include <QWriteLocker>

#include "archive/archivestate.h"
#include "archive/dbmanager.h"
#include "dispatcher/accountscopedview.h"
#include "dispatcher/serverinteractionmanager.h"
#include "dispatcher/serversharedata.h"
#include "model/archivestateholder.h"
#include "model/corefunctions.h"
#include "model/device.h"
#include "model/deviceview.h"
#include "model/geoobject.h"
#include "model/geoobjectsholder.h"
#include "model/interactionaccountregistry.h"
#include "model/jsongraph.h"
#include "model/logger.h"
#include "model/message.h"
#include "model/messagecatalogue.h"
#include "model/messagefactory.h"
#include "model/shareddatastorage.h"
#include "model/stuff.h"
#include "model/system.h"

namespace OXTServer {

using namespace OXTCore;

namespace {

enum EKernelType { KernelSetTime = 3, KernelSetCodes = 5, KernelReloadArchive = 15 };

CServerSharedDataStorage *storage()
{
    return CServerSharedDataStorage::instance();
}

COXTSystem *projectSystem()
{
    return storage()->system();
}

template <class T>
bool hasGeoObjectNamed(const QMap<QUuid, T *> &objects, const QString &name)
{
    const QString trimmed = name.trimmed();
    for (const T *object : objects) {
        if (object && object->name().trimmed() == trimmed)
            return true;
    }
    return false;
}

bool namesExistingObject(const COXTGeoObjectsHolder *holder, int kind, const QString &text)
{
    switch (kind) {
    case KVT80CodeField:
        return hasGeoObjectNamed(holder->fields(), text);
    case KVT80CodeCluster:
        return hasGeoObjectNamed(holder->clusters(), text);
    default:
        return hasGeoObjectNamed(holder->wells(), text);
    }
}

QStringList codesOfKind(const COXTGeoObjectsHolder *holder, int kind)
{
    switch (kind) {
    case KVT80CodeField:
        return holder->codesIndicatingAbsenceOfField();
    case KVT80CodeCluster:
        return holder->codesIndicatingAbsenceOfCluster();
    default:
        return holder->codesIndicatingAbsenceOfWell();
    }
}

void setCodesOfKind(COXTGeoObjectsHolder *holder, int kind, const QStringList &codes)
{
    switch (kind) {
    case KVT80CodeField:
        holder->setCodesIndicatingAbsenceOfField(codes);
        break;
    case KVT80CodeCluster:
        holder->setCodesIndicatingAbsenceOfCluster(codes);
        break;
    default:
        holder->setCodesIndicatingAbsenceOfWell(codes);
        break;
    }
}

// A move under itself or under one of its descendants would cut a cycle out of the tree.
bool wouldCreateCycle(const COXTSubdivision *subdivision, const QUuid &newParentGuid)
{
    return !newParentGuid.isNull()
        && (newParentGuid == subdivision->objectGuid() || subdivision->findSubdivision(newParentGuid));
}

// Model 7: the sector holding the current position, at a 128-sector boundary.
QVariant model7StartSector(const COXTKVT80Model7ArchiveState *state)
{
    return QVariant(qint32(state->currentSector() & 0xFF80));
}

// Model 14: the first sector of the cluster holding the head; invalid while
// the ring geometry is unknown (SectorsPerCluster still 0).
QVariant model14StartSector(const COXTKVT80Model14ArchiveState *state)
{
    const quint32 perCluster = state->sectorsPerCluster();
    if (perCluster == 0)
        return QVariant();
    return QVariant(quint32(state->currentHeadSector() / perCluster * perCluster));
}

QVariant reloadStartSector(const COXTDevice *device, COXTKVT80BaseArchiveState *state)
{
    switch (device->deviceType()) {
    case DeviceTypeKvt80Model7:
    case DeviceTypePortableMemoryUnit:
        if (auto *model7 = objectCast<COXTKVT80Model7ArchiveState>(state))
            return model7StartSector(model7);
        return QVariant();
    case DeviceTypeKvt80Model14:
    case DeviceTypeKvt80Model14VC:
        if (auto *model14 = objectCast<COXTKVT80Model14ArchiveState>(state))
            return model14StartSector(model14);
        return QVariant();
    default:
        return QVariant();
    }
}

} // namespace

namespace {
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
{
    // The listener follows the dispatcher into its thread.
    interactionManager()->setParent(this);
    connect(this, &CServerDispatcher::signalInitializeDeleting, this, &QObject::deleteLater);
    connect(this, &CServerDispatcher::signalSetCountSocketsForOneThread, this,
            &CServerDispatcher::slotSetCountSocketsForOneThread);
    // ---- connections: lifecycle
    connect(this, &CServerDispatcher::signalSetNewClientsPort, this, &CServerDispatcher::slotSetNewClientsPort);
    connect(this, &CServerDispatcher::signalSetNewKVT80Port, this, &CServerDispatcher::slotSetNewKVT80Port);
    // ---- connections: uploads
    // ---- connections: object changes, devices, trends
    // ---- connections: directory, archive, media, device information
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
    connect(db, &CDBManager::signalCameraInfoResponce, this, &CServerDispatcher::slotCameraInfoResponce);
}

CServerDispatcher::~CServerDispatcher()
{
    if (s_dispatcher == this)
        s_dispatcher = nullptr;
    emit signalBeforeDelete();
    for (const QList<SMediaTransfer *> &transfers : qAsConst(m_mediaTransfers))
        qDeleteAll(transfers);
}

CServerInteractionManager *CServerDispatcher::serverInteractionManager() const
{
    return qobject_cast<CServerInteractionManager *>(interactionManager());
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

// Only what a handler applied goes on to other clients.
qint32 CServerDispatcher::forwardingRoute(const QUuid &interactionGuid, const COXTMessage *message) const
{
    Q_UNUSED(interactionGuid)
    return m_applied ? message->routing() : 0;
}

// The copy has the bare code, as the frame's own would, so that no receiver
// forwards it again.
void CServerDispatcher::forwardWithinScope(const COXTMessage *message)
{
    if (!m_applied || !m_forwardScoped || message->routing() != RouteToAllClients)
        return;
    m_applied = false;
    QScopedPointer<COXTMessage> copy(COXTMessage::decode(objectToJson(message)));
    if (!copy)
        return;
    copy->setMessageType(copy->code());
    QReadLocker locker(CServerSharedDataStorage::lock());
    sendWithinScope(copy.data(), m_forwardSubdivision);
}

// ------------------------------------------------------------ audiences

bool CServerDispatcher::scopeHolds(const QUuid &scopeGuid, const QUuid &subdivisionGuid)
{
    const COXTSystem *system = projectSystem();
    return isInSubdivisionScope(system ? system->stuffHolder() : nullptr, scopeGuid, subdivisionGuid);
}

void CServerDispatcher::sendWithinScope(const COXTMessage *message, const QUuid &subdivisionGuid)
{
    if (message)
        sendBytesWithinScope(objectToJson(message), subdivisionGuid);
}

void CServerDispatcher::sendBytesWithinScope(const QByteArray &bytes, const QUuid &subdivisionGuid)
{
    CInteractionAccountRegistry *registry = CInteractionAccountRegistry::instance();
    for (auto it = m_sessionAccounts.cbegin(); it != m_sessionAccounts.cend(); ++it) {
        if (scopeHolds(registry->subdivisionGuid(it.key()), subdivisionGuid))
            emit signalSend(bytes, it.key(), false);
    }
}

void CServerDispatcher::sendPerAudience(const TAudienceBuilder &build)
{
    CInteractionAccountRegistry *registry = CInteractionAccountRegistry::instance();
    QMap<QPair<QUuid, bool>, QByteArray> made;
    for (auto it = m_sessionAccounts.cbegin(); it != m_sessionAccounts.cend(); ++it) {
        const QPair<QUuid, bool> audience(registry->subdivisionGuid(it.key()), mayReceiveDeviceUnitPasswords(it.key()));
        auto found = made.find(audience);
        if (found == made.end()) {
            QScopedPointer<COXTMessage> message(build(audience.first, audience.second));
            found = made.insert(audience, message ? objectToJson(message.data()) : QByteArray());
        }
        if (!found.value().isEmpty())
            emit signalSend(found.value(), it.key(), false);
    }
}

void CServerDispatcher::sendToDeviceAudience(const COXTMessage *message, const QUuid &deviceGuid)
{
    if (!message)
        return;
    const QByteArray bytes = objectToJson(message);
    QMetaObject::invokeMethod(
        this,
        [this, bytes, deviceGuid] {
            QReadLocker locker(CServerSharedDataStorage::lock());
            const COXTSystem *system = projectSystem();
            if (const COXTDevice *device = system ? system->device(deviceGuid) : nullptr)
                sendBytesWithinScope(bytes, device->subDivisionGuid());
        },
        Qt::QueuedConnection);
}

void CServerDispatcher::processMessage(const QUuid &interactionGuid, COXTMessage *message)
{
    m_applied = false;
    m_forwardScoped = false;
    switch (message->code()) {
    case 1: processLogin(interactionGuid, message); break;
    case 10: processSetDeviceTime(interactionGuid, message); break;
    case 12: processSetDeviceCodes(interactionGuid, message); break;
    case 33: processSetCodesIndicatingAbsence(message); break;
    case 36: processAddUser(interactionGuid, message); break;
    case 37: processRemoveUser(interactionGuid, message); break;
    case 38: processChangeUser(interactionGuid, message); break;
    case 53: processMoveSubdivision(message); break;
    case 57: processClientIdentification(interactionGuid, message); break;
    case 63: emit signalMakeConfigBackup(); break;
    case 66: processReloadArchive(interactionGuid, message); break;
    // ---- cases: uploads
    case 43: processUploadBegin(interactionGuid, message); break;
    case 44: processUploadArcPacket(interactionGuid, message); break;
    case 45: processUploadCancel(interactionGuid, message); break;
    case 46: processUploadJsonPacket(interactionGuid, message); break;
    case 47: processUploadVideoPacket(interactionGuid, message); break;
    case 50: processUploadOxt3Packet(interactionGuid, message); break;
    // ---- cases: object changes, devices, trends
    case 4: processChange(interactionGuid, message); break;
    case 5: processGetComPorts(interactionGuid, message); break;
    case 7: processAddDevice(interactionGuid, message); break;
    case 8: processSetDeviceInterview(interactionGuid, message); break;
    case 9: processDeleteDevice(interactionGuid, message); break;
    case 11: processChannelSettings(interactionGuid, message); break;
    case 14: processRunKernel(interactionGuid, message, 2); break;
    case 28: processWatchTrends(interactionGuid, message); break;
    case 65: processRunKernel(interactionGuid, message, 14); break;
    case 102: processWatchTrendsJson(interactionGuid, message); break;
    // ---- cases: directory, archive, media, device information
    case 15: processAddSubdivision(message); break;
    case 16: processRemoveSubdivision(interactionGuid, message); break;
    case 17: processAddBrigade(message); break;
    case 18: processRemoveBrigade(message); break;
    case 19: processAddWork(message); break;
    case 20: processRemoveWork(message); break;
    case 21: processAddField(message); break;
    case 22: processRemoveField(message); break;
    case 23: processAddCluster(message); break;
    case 24: processRemoveCluster(message); break;
    case 25: processAddWell(message); break;
    case 26: processRemoveWell(message); break;
    case 27: processSetGeoObjectCoordinates(message); break;
    case 29: processGetArchiveCodes(interactionGuid, message); break;
    case 31: processGetArchiveChannels(interactionGuid, message); break;
    case 40: processGetMediaFile(interactionGuid, message); break;
    case 48: processDeleteDayData(interactionGuid, message); break;
    case 49: processDeleteBrigadeData(message); break;
    case 54: processGetArchiveChannelsForExport(interactionGuid, message); break;
    case 58: processArchiveRequestLog(interactionGuid, message); break;
    case 59: processGetArchiveChannelsForSelectEvents(interactionGuid, message); break;
    case 61: processChangeCodes(interactionGuid, message); break;
    case 62: processDeleteArchiveLog(interactionGuid, message); break;
    case 100: processGetSystemInfo(interactionGuid, message); break;
    default: break;
    }
    forwardWithinScope(message);
}

// ------------------------------------------------------------ inline handlers

// The device is in the project and within the sender's subdivision.
bool CServerDispatcher::deviceReachable(const QUuid &interactionGuid, const QUuid &deviceGuid) const
{
    QReadLocker locker(CServerSharedDataStorage::lock());
    const COXTSystem *system = projectSystem();
    if (!system)
        return false;
    const QUuid scope = CInteractionAccountRegistry::instance()->subdivisionGuid(interactionGuid);
    return isDeviceInScope(system->stuffHolder(), scope, system->device(deviceGuid));
}

void CServerDispatcher::processSetDeviceTime(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (message->parameterCount() != 3 || message->objectCount() != 0)
        return;
    const QUuid deviceGuid = message->parameter<QUuid>(0);
    if (!deviceReachable(interactionGuid, deviceGuid))
        return;
    emit signalPerformKernel(deviceGuid, KernelSetTime,
                             {message->parameter<QDateTime>(1), message->parameter<bool>(2)});
}

void CServerDispatcher::processSetDeviceCodes(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (message->parameterCount() != 6 || message->objectCount() != 0)
        return;
    const QUuid deviceGuid = message->parameter<QUuid>(0);
    if (!deviceReachable(interactionGuid, deviceGuid))
        return;
    QVariantList codes;
    for (int i = 1; i <= 5; ++i)
        codes.append(message->parameter<QString>(i));
    emit signalPerformKernel(deviceGuid, KernelSetCodes, codes);
}

void CServerDispatcher::processSetCodesIndicatingAbsence(const COXTMessage *message)
{
    if (message->parameterCount() != 2 || message->objectCount() != 0)
        return;
    const int kind = message->parameter<quint8>(0);
    const QStringList texts = message->parameter<QStringList>(1);
    if (kind != KVT80CodeField && kind != KVT80CodeCluster && kind != KVT80CodeWell)
        return;
    QWriteLocker locker(CServerSharedDataStorage::lock());
    COXTSystem *system = projectSystem();
    COXTGeoObjectsHolder *holder = system ? system->geoObjectsHolder() : nullptr;
    if (!holder)
        return;
    QStringList kept;
    for (const QString &text : texts) {
        if (!namesExistingObject(holder, kind, text))
            kept.append(text);
    }
    if (kept != codesOfKind(holder, kind))
        setCodesOfKind(holder, kind, kept);
    // The clients mirror the list as stored, not the one received.
    COXTMessage *stored = createSetCodesIndicatingAbsenceMessage(quint8(kind), kept);
    stored->setMessageType(stored->code());
    sendMessageToAll(stored);
    delete stored;
}

void CServerDispatcher::processMoveSubdivision(const COXTMessage *message)
{
    if (message->parameterCount() != 3)
        return;
    const QUuid guid = message->parameter<QUuid>(0);
    const QUuid oldParentGuid = message->parameter<QUuid>(1);
    const QUuid newParentGuid = message->parameter<QUuid>(2);
    QWriteLocker locker(CServerSharedDataStorage::lock());
    COXTSystem *system = projectSystem();
    COXTStuffHolder *holder = system ? system->stuffHolder() : nullptr;
    if (!holder)
        return;
    COXTSubdivision *subdivision = holder->findSubdivision(guid);
    COXTSubdivision *oldParent = oldParentGuid.isNull() ? nullptr : holder->findSubdivision(oldParentGuid);
    COXTSubdivision *newParent = newParentGuid.isNull() ? nullptr : holder->findSubdivision(newParentGuid);
    if (!subdivision || (!oldParentGuid.isNull() && !oldParent) || (!newParentGuid.isNull() && !newParent))
        return;
    const bool underOldParent = oldParent ? oldParent->subdivisions().contains(guid)
                                          : holder->subdivisions().contains(guid);
    if (!underOldParent || wouldCreateCycle(subdivision, newParentGuid))
        return;
    subdivision = oldParent ? oldParent->takeSubdivision(guid) : holder->takeSubdivision(guid);
    if (newParent)
        newParent->insertSubdivision(subdivision);
    else
        holder->insertSubdivision(subdivision);
    COXTMessage *moved = createMoveSubdivisionMessage(guid, oldParentGuid, newParentGuid);
    sendMessageToAll(moved);
    delete moved;
}

void CServerDispatcher::processReloadArchive(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (message->parameterCount() != 3 || message->objectCount() != 0)
        return;
    const QUuid deviceGuid = message->parameter<QUuid>(0);
    const QDate begin = message->parameter<QDate>(1);
    const QDate end = message->parameter<QDate>(2);
    CLogger::instance()->writeLog(QStringLiteral("Reload archive. Date:") + begin.toString(QStringLiteral("yyyy-MM-dd"))
                                      + QStringLiteral("-") + end.toString(QStringLiteral("yyyy-MM-dd"))
                                      + QStringLiteral(". DeviceGuid: ") + deviceGuid.toString(),
                                  0);
    if (!deviceReachable(interactionGuid, deviceGuid))
        return;
    QWriteLocker locker(CServerSharedDataStorage::lock());
    COXTSystem *system = projectSystem();
    COXTDevice *device = system ? system->device(deviceGuid) : nullptr;
    COXTArchiveStateHolder *states = storage()->archiveStateHolder();
    if (!device || !states)
        return;
    auto *state = objectCast<COXTKVT80BaseArchiveState>(states->archiveState(device->archiveStateGuid()));
    if (!state)
        return;
    TKVT80DatePairs reloads = state->daysReloadList();
    if (reloads.contains(qMakePair(begin, end)))
        return;
    const QVariant startSector = reloadStartSector(device, state);
    if (!startSector.isValid())
        return;
    reloads.append(qMakePair(begin, end));
    state->setDaysReloadList(reloads);
    emit signalPerformKernel(deviceGuid, KernelReloadArchive,
                             {startSector, QVariant(qint32(0)), QVariant(quint32(state->sectorSize()))});
}

} // namespace OXTServer
