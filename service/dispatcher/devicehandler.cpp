// Device requests of the server dispatcher: add, delete, polling on and off,
// kernels on request, channel settings and the service's serial ports.

#include "devicehandler.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QReadLocker>
#include <QReadWriteLock>
#include <QWriteLocker>
#include <QtSerialPort/QSerialPortInfo>

#include <memory>

#include "model/archivedata.h"
#include "model/archivestate.h"
#include "model/logger.h"
#include "archive/dbmanager.h"
#include "dispatcher/accountscopedview.h"
#include "dispatcher/addedobjectcheck.h"
#include "dispatcher/serverreplyfactory.h"
#include "dispatcher/kernelcontrol.h"
#include "dispatcher/projectdevices.h"
#include "dispatcher/trendwatchtable.h"
#include "archive/pendingarchivestorage.h"
#include "model/archivestateholder.h"
#include "model/channel.h"
#include "model/channelsettings.h"
#include "model/connectioninfo.h"
#include "model/device.h"
#include "model/deviceview.h"
#include "model/interactionaccountregistry.h"
#include "model/jsongraph.h"
#include "model/kernelinfo.h"
#include "model/kvt80serialnumber.h"
#include "model/message.h"
#include "model/messagecatalogue.h"
#include "model/messagefactory.h"
#include "model/shareddatastorage.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"

namespace OXTServer {

using namespace OXTCore;

namespace {

// Carries out device requests: a message code picks a method, which checks the message's shape,
// tests stored devices against the sender's subdivision and works on the shared storage under its
// lock. Adding and deleting keep the write lock until the clients have been told, because the
// notice of an added device lends out the stored object itself. Deleting must hand over unread
// archive data and note the connection first, then remove the device, then release the matching
// candidates; its result tells the loop over GUIDs to report, pass over or stop. Values needed
// after the lock is released are copied out under it.
enum EDeleteResult { DeviceDeleted, DeviceSkipped, DeletingStopped };

// Null means "not a KVT-80 TCP device", whether the device, its connection info or the right type
// is missing; callers branch on that alone.
const COXTKVT80TcpConnectionInfo *tcpConnectionOf(const COXTDevice *device)
{
    return device ? objectCast<COXTKVT80TcpConnectionInfo>(device->connectionInfo()) : nullptr;
}

// An instrument over the KVT-80 TCP server is told by its serial number; 0
// is no instrument's and would never be matched or told apart.
bool hasZeroSerialNumber(const COXTDevice *device)
{
    // Concerns just the connections told by serial number: a missing number counts as 0, while a
    // device told by its net address passes whatever its number is.
    const COXTKVT80TcpConnectionInfo *info = tcpConnectionOf(device);
    return info && info->useSerialNumber() && (!info->serialNumber() || info->serialNumber()->toUInt64() == 0);
}

// A part the device does not have cannot clash with the project, so null passes.
bool registeredOrAbsent(const COXTObject *object)
{
    return !object || object->isRegistered();
}

// An object read from a message whose GUID a live object already has stays
// out of the object registry: such a device would shadow, not join, the
// project.
bool ownsItsGuids(const COXTDevice *device)
{
    if (!device->isRegistered())
        return false;
    // The direct parts come first; the objects nested inside them, such as serial numbers and
    // channels, are tested one by one below because this list does not reach them.
    const QList<const COXTObject *> members{device->deviceState(),  device->geoState(),   device->archiveState(),
                                            device->connectionInfo(), device->kernelInfo(), device->interviewInfo()};
    for (const COXTObject *member : members) {
        if (!registeredOrAbsent(member))
            return false;
    }
    // The serial number hangs below the connection info and has a GUID of its own, so a registered
    // connection info says nothing about it.
    if (const COXTKVT80TcpConnectionInfo *tcp = tcpConnectionOf(device)) {
        if (!registeredOrAbsent(tcp->serialNumber()))
            return false;
    }
    if (const auto *state = objectCast<COXTKVT80DeviceState>(device->deviceState())) {
        if (!registeredOrAbsent(state->serialNumber()))
            return false;
    }
    // A device state without channels is accepted, but a channel holder that exists must be
    // registered itself, and so must the channels in it.
    if (const COXTChannelHolder *channels = device->deviceState() ? device->deviceState()->channelHolder() : nullptr) {
        if (!channels->isRegistered())
            return false;
        for (const COXTBaseChannel *channel : channels->channels()) {
            if (!registeredOrAbsent(channel))
                return false;
        }
    }
    return true;
}

// Decides in broadcastAddedDevice whether a blanked copy is needed at all: without a stored
// password, the device as stored has nothing to hide.
bool hasDeviceUnitPassword(const COXTDevice *device)
{
    const auto *info = objectCast<COXTAuthRequestConnectionInfo>(device->connectionInfo());
    return info && !info->storedPassword().isEmpty();
}

// The message for clients with the given view. One that sees the device as
// stored is lent the stored device itself, only for its text to be written
// (releaseAddedDeviceMessage takes it back); one without the unit password
// gets a copy of its own with the password blanked.
COXTMessage *addedDeviceMessage(const COXTDevice *device, bool asStored)
{
    // The cast only lets the message hold the stored device; nothing here changes it. Blanking is
    // done on the copy below, never on this pointer while it still means the stored device.
    COXTDevice *carried = const_cast<COXTDevice *>(device);
    if (!asStored) {
        // The round trip through JSON yields a separate object, so blanking its password leaves
        // the project's own intact. If the copy cannot be read back, that audience gets no
        // message.
        carried = objectFromJsonAs<COXTDevice>(objectToJson(device), ReadPlain);
        if (!carried)
            return nullptr;
        blankDeviceUnitPasswords(carried);
    }
    COXTMessage *message = createAddDeviceMessage(carried);
    message->setMessageType(message->code());
    return message;
}

// A message deletes the objects it holds. Comparing pointers tells the loan from the copy: the
// stored device is taken out first and survives, whereas a blanked copy goes with the message.
// Deleting the message directly would destroy a device the project still uses.
void releaseAddedDeviceMessage(COXTMessage *message, const COXTDevice *device)
{
    if (message->object(0) == device)
        message->takeObject(0);
    delete message;
}

// ------------------------------------------------------------ deletion

// The archive is stored after the device has gone: the database is told of
// the project it leaves, so that a device without rows yet keeps what was read.
void handOverUnsavedData(const COXTDevice *device, const QUuid &projectGuid)
{
    // No lock means the pending store no longer exists, so there is nothing to hand over. The
    // caller already holds the shared storage's lock, which makes the order of locking shared
    // storage first, pending store second; code that needs both must keep to it.
    QReadWriteLock *lock = COXTKVT80PendingArchiveStorage::lockIfAlive();
    if (!lock)
        return;
    QWriteLocker locker(lock);
    COXTKVT80PendingArchiveStorage *store = COXTKVT80PendingArchiveStorage::instance();
    // Taking the data out of the map makes this function its owner: it either goes on to the sink
    // or is deleted here, and a later pass over the store cannot find it again.
    if (COXTBaseArchiveData *data = store->pendingForDatabase().take(device->objectGuid())) {
        if (store->sinks().toDatabase) {
            // The note has to come before the data, since the device will no longer be in the
            // project when the rows are written.
            CDBManager::noteLeavingDevice(device->objectGuid(), projectGuid);
            store->sinks().toDatabase(data);
        } else {
            delete data;
        }
    }
}

// Works like handOverUnsavedData for the data waiting to be exported. The serial text comes from
// noteConnection, so it is empty for a device without a TCP connection or a serial number.
void handOverExportData(const COXTDevice *device, const QString &serialText)
{
    QReadWriteLock *lock = COXTKVT80PendingArchiveStorage::lockIfAlive();
    if (!lock)
        return;
    QWriteLocker locker(lock);
    COXTKVT80PendingArchiveStorage *store = COXTKVT80PendingArchiveStorage::instance();
    COXTBaseArchiveData *data = store->pendingForExport().take(device->objectGuid());
    if (!data)
        return;
    const COXTKVT80PendingArchiveStorage::SSinks &sinks = store->sinks();
    // The sink takes ownership if an export is running and a receiver is set; in the other cases
    // the data would have no owner left, so it is deleted.
    if (sinks.exportActive && sinks.exportActive() && sinks.toExport)
        sinks.toExport(data, serialText, device->deviceType());
    else
        delete data;
}

// The connection's values, copied while the device still exists: deleteOneDevice needs them for
// the candidates after the device has been removed.
struct SDeletedConnection
{
    bool tcp = false;
    bool useSerialNumber = false;
    uint netAddress = 0;
    quint64 serial = 0;
    QString serialText;
};

// For a device on another kind of connection the defaults stay, and tcp = false tells the caller
// to leave the candidates alone.
SDeletedConnection noteConnection(const COXTDevice *device)
{
    SDeletedConnection noted;
    const COXTKVT80TcpConnectionInfo *info = tcpConnectionOf(device);
    if (!info)
        return noted;
    noted.tcp = true;
    noted.useSerialNumber = info->useSerialNumber();
    noted.netAddress = info->netAddress();
    if (info->serialNumber()) {
        noted.serial = info->serialNumber()->toUInt64();
        noted.serialText = info->serialNumber()->toHex();
    }
    return noted;
}

// ------------------------------------------------------------ channel settings

QList<const COXTBaseChannelSettings *> channelSettingsOf(const COXTMessage *message)
{
    // Objects of other types in the message are passed over without an error. The pointers still
    // belong to the message and are valid just as long as it is.
    QList<const COXTBaseChannelSettings *> settings;
    for (const COXTObject *object : message->objects()) {
        if (const auto *one = objectCast<COXTBaseChannelSettings>(object))
            settings.append(one);
    }
    return settings;
}

// Both the type and the channel GUID must match. If a message names one channel twice, the first
// entry counts and the later one is ignored.
template <class T>
const T *firstSettingsOf(const QList<const COXTBaseChannelSettings *> &settings, const QUuid &channelGuid)
{
    for (const COXTBaseChannelSettings *one : settings) {
        const T *typed = objectCast<T>(one);
        if (typed && typed->channelGuid() == channelGuid)
            return typed;
    }
    return nullptr;
}

// The index after every position not greater than this one: equal positions
// keep their order of arrival.
int orderedIndex(const QList<int> &positions, int position)
{
    // With positions 1, 3, 3, 5 and a new 3, the first greater entry is the 5, so the result is 3
    // and the new one lands behind both equal ones. The list must already be sorted, which
    // inserting at this index keeps true.
    return int(std::upper_bound(positions.cbegin(), positions.cend(), position) - positions.cbegin());
}

// Builds the limits and alarms of all Model 7 channels in the order of their positions. A channel
// the message does not mention keeps its stored values: with stored limits 10 and 20 and a new
// limit 25 for the second channel, the list becomes 10, 25.
QVariantList model7ChannelParameters(const COXTChannelHolder *holder,
                                     const QList<const COXTBaseChannelSettings *> &settings)
{
    QList<int> positions, limits, alarms;
    const QMap<int, QUuid> &order = holder->channelsPositions();
    for (auto it = order.cbegin(); it != order.cend(); ++it) {
        // A position whose channel is missing or of another type adds no entry, so the lists can
        // be shorter than the position map.
        const auto *channel = objectCast<COXTKVT80Model7Channel>(holder->channel(it.value()));
        if (!channel)
            continue;
        const auto *own = firstSettingsOf<COXTKVT80Model7ChannelSettings>(settings, channel->objectGuid());
        // The positions list serves to find the index and is not sent; one index for the three
        // lists keeps limit and alarm of a channel side by side.
        const int index = orderedIndex(positions, it.key());
        positions.insert(index, it.key());
        limits.insert(index, own ? own->limit() : channel->limit());
        alarms.insert(index, own ? own->alarm() : channel->alarm());
    }
    return {QVariant::fromValue(limits), QVariant::fromValue(alarms)};
}

// Eight lists read in parallel: entry i of each belongs to the same channel. Adding to them just
// through insert keeps their lengths equal.
struct SModel14Lists
{
    QList<int> positions;
    QStringList texts;
    QList<uchar> points;
    QList<uint> codes;
    QList<int> limitLow, limitHigh, alarmLow, alarmHigh;

    void insert(int position, const COXTKVT80Model14Channel *channel, const COXTKVT80Model14ChannelSettings *own)
    {
        // Found once, before positions changes, and then used for every list; searching again
        // after the first insertion would give the index behind the new entry.
        const int index = orderedIndex(positions, position);
        positions.insert(index, position);
        // Name, measure, point and code describe the channel as stored; the four bounds that
        // follow come from the request.
        texts.insert(index, channel->name() + QStringLiteral(", ") + channel->measure());
        points.insert(index, uchar(channel->point()));
        codes.insert(index, channel->code());
        limitLow.insert(index, own->limitLow());
        limitHigh.insert(index, own->limitHigh());
        alarmLow.insert(index, own->alarmLow());
        alarmHigh.insert(index, own->alarmHigh());
    }

    QVariantList toParameters() const
    {
        // The receiver gets these lists by place and without names, so their order here is part of
        // the contract with the kernel.
        return {QVariant::fromValue(positions), QVariant(texts),
                QVariant::fromValue(points),    QVariant::fromValue(codes),
                QVariant::fromValue(limitLow),  QVariant::fromValue(limitHigh),
                QVariant::fromValue(alarmLow),  QVariant::fromValue(alarmHigh)};
    }
};

// Unlike Model 7, a channel without settings in the message is left out instead of being sent with
// its stored values. If none matches, the result is still eight lists, each of them empty.
QVariantList model14ChannelParameters(const COXTChannelHolder *holder,
                                      const QList<const COXTBaseChannelSettings *> &settings)
{
    SModel14Lists lists;
    const QMap<int, QUuid> &order = holder->channelsPositions();
    for (auto it = order.cbegin(); it != order.cend(); ++it) {
        const auto *channel = objectCast<COXTKVT80Model14Channel>(holder->channel(it.value()));
        const auto *own =
            channel ? firstSettingsOf<COXTKVT80Model14ChannelSettings>(settings, channel->objectGuid()) : nullptr;
        if (own)
            lists.insert(it.key(), channel, own);
    }
    return lists.toParameters();
}

// The layout depends on the device type: two lists for Model 7, eight for Model 14, and an empty
// parameter list for other types.
QVariantList channelParameters(const COXTDevice *device, const COXTChannelHolder *holder,
                               const QList<const COXTBaseChannelSettings *> &settings)
{
    switch (device->deviceType()) {
    case DeviceTypeKvt80Model7:
        return model7ChannelParameters(holder, settings);
    case DeviceTypeKvt80Model14:
        return model14ChannelParameters(holder, settings);
    default:
        return {};
    }
}

// Model 7: the sector holding the current position, at a 128-sector boundary.
QVariant model7StartSector(const COXTKVT80Model7ArchiveState *state)
{
    // Clearing the low seven bits rounds down to a multiple of 128: sector 300 (0x12C) gives 256
    // (0x100), and sector 256 stays 256.
    return QVariant(qint32(state->currentSector() & 0xFF80));
}

// Model 14: the first sector of the cluster holding the head; invalid while
// the ring geometry is unknown (SectorsPerCluster still 0).
QVariant model14StartSector(const COXTKVT80Model14ArchiveState *state)
{
    // Tested before the division below, which would otherwise divide by zero.
    const quint32 perCluster = state->sectorsPerCluster();
    if (perCluster == 0)
        return QVariant();
    // Integer division drops the remainder, so the product is the cluster's start: head sector
    // 1000 with 64 sectors per cluster gives 15 * 64 = 960.
    return QVariant(quint32(state->currentHeadSector() / perCluster * perCluster));
}

// Picks the rule by device type and also checks that the archive state is of the matching class.
// An invalid result covers the mismatch, the unknown geometry and the unsupported type alike;
// processReloadArchive then refuses the reload.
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

// ------------------------------------------------------------ code 7

CDispatcherHandler::THandler CDeviceHandler::handlerFor(int code)
{
    // An unknown code yields an empty handler. Brigade call and memory clear share
    // processRunKernel, which takes a kernel type as a third argument, so they are wrapped in
    // lambdas that supply it and report that nothing was applied to the project.
    switch (code) {
    case MsgGetComPorts: return bind(&CDeviceHandler::processGetComPorts);
    case MsgAddDevice: return bind(&CDeviceHandler::processAddDevice);
    case MsgSetDeviceInterview: return bind(&CDeviceHandler::processSetDeviceInterview);
    case MsgDeleteDevice: return bind(&CDeviceHandler::processDeleteDevice);
    case MsgSetDeviceTime: return bind(&CDeviceHandler::processSetDeviceTime);
    case MsgChangeChannelSettings: return bind(&CDeviceHandler::processChannelSettings);
    case MsgSetDeviceCodes: return bind(&CDeviceHandler::processSetDeviceCodes);
    case MsgCallBrigade:
        return [this](const QUuid &interactionGuid, COXTMessage *message) {
            processRunKernel(interactionGuid, message, BrigadeCall);
            return SHandlerOutcome::notApplied();
        };
    case MsgClearMemoryUnit:
        return [this](const QUuid &interactionGuid, COXTMessage *message) {
            processRunKernel(interactionGuid, message, MemoryClear);
            return SHandlerOutcome::notApplied();
        };
    case MsgReloadArchive: return bind(&CDeviceHandler::processReloadArchive);
    case MsgGetSystemInfo: return bind(&CDeviceHandler::processGetSystemInfo);
    default: return THandler();
    }
}

void CDeviceHandler::processAddDevice(const QUuid &interactionGuid, COXTMessage *message)
{
    if (message->parameterCount() != 0 || message->objectCount() != 1)
        return;
    // Taken out of the message, the object belongs to this method until insertNewDevice succeeds;
    // each earlier way out has to delete it.
    COXTObject *object = message->takeObject(0);
    auto *device = objectCast<COXTDevice>(object);
    if (!device) {
        delete object;
        return;
    }
    // Checked before the lock is taken, as it needs nothing but the device itself.
    if (hasZeroSerialNumber(device)) {
        delete device;
        sendRefusalNote(interactionGuid, QObject::tr("The device", "AddObject"),
                        QObject::tr("its serial number is 0000000000000000, which belongs to no instrument",
                                    "AddObject"));
        return;
    }
    // The GUID and the values below are copied into locals because the device may be used only
    // under the lock: once it is released, another request could delete the device.
    const QUuid deviceGuid = device->objectGuid();
    QUuid systemGuid;
    bool active = false;
    quint32 timeout = 0;
    {
        QWriteLocker locker(CServerSharedDataStorage::lock());
        // On failure the device is still owned here and is deleted. On success it belongs to the
        // project and must not be deleted by this method.
        if (!insertNewDevice(interactionGuid, device)) {
            delete device;
            sendRefusalNote(interactionGuid, QObject::tr("The device", "AddObject"),
                            QObject::tr("its subdivision is not found or lies outside your subdivision, or it, or "
                                        "an object it holds, has the GUID of an object the project already holds",
                                        "AddObject"));
            return;
        }
        // The system needs no null check here, since insertNewDevice fails without one.
        systemGuid = CServerSharedDataStorage::instance()->system()->objectGuid();
        // A device without interview info counts as not polled.
        active = device->interviewInfo() && device->interviewInfo()->active();
        timeout = device->interviewInfo() ? device->interviewInfo()->timeout() : 0;
        // Must stay inside the lock: the messages may carry the stored device itself while its
        // text is written.
        broadcastAddedDevice(device);
    }
    // The database and the interviewer are told after the lock is released and when the device is
    // already in the project. Polling starts just for a device that arrived switched on.
    emit CDBManager::instance()->signalAddDevice(systemGuid, deviceGuid);
    if (active)
        kernels().addDeviceMainInterviewer(deviceGuid, pollingInterval(timeout));
}

// The caller holds the write lock. False leaves the device to the caller.
bool CDeviceHandler::insertNewDevice(const QUuid &interactionGuid, COXTDevice *device)
{
    CServerSharedDataStorage *data = CServerSharedDataStorage::instance();
    COXTSystem *system = data->system();
    COXTStuffHolder *stuff = system ? system->stuffHolder() : nullptr;
    COXTDeviceHolder *holder = system ? system->deviceHolder() : nullptr;
    COXTArchiveStateHolder *states = data->archiveStateHolder();
    // The device and its archive state are inserted as a pair, so a device that brings no archive
    // state is refused along with the cases where a holder is missing.
    if (!stuff || !holder || !states || !device->archiveState())
        return false;
    const QUuid scope = CInteractionAccountRegistry::instance()->subdivisionGuid(interactionGuid);
    // The subdivision has to exist and also lie within the sender's scope; a device may not be
    // placed where its sender could not reach it.
    if (!stuff->findSubdivision(device->subDivisionGuid())
        || !isInSubdivisionScope(stuff, scope, device->subDivisionGuid()))
        return false;
    // Three tests of identity: the GUID is not among the project's devices, the device and its
    // parts hold their GUIDs in the registry, and isNewToProject agrees. They come before the
    // insertion, so a refusal leaves the project unchanged.
    if (holder->device(device->objectGuid()) || !ownsItsGuids(device) || !isNewToProject(device))
        return false;
    insertDeviceWithNewArchiveState(holder, states, device);
    // Instruments that have already identified themselves are marked as used as soon as a device
    // for them exists.
    claimCandidatesOfNewDevice(holder, device);
    return true;
}

void CDeviceHandler::claimCandidatesOfNewDevice(COXTDeviceHolder *holder, const COXTDevice *device)
{
    // A device claims candidates by one key: the serial number if it is told by that, otherwise
    // the net address. The other value may be filled in too, but does not count.
    const COXTKVT80TcpConnectionInfo *info = tcpConnectionOf(device);
    if (!info)
        return;
    if (info->useSerialNumber()) {
        if (info->serialNumber())
            updateCandidatesBySerial(holder, true, info->serialNumber()->toUInt64());
    } else {
        updateCandidatesByAddress(holder, true, info->netAddress());
    }
}

// The sessions that see the device's subdivision get it as stored; a unit
// password only those of them that may edit devices.
void CDeviceHandler::broadcastAddedDevice(const COXTDevice *device)
{
    // An audience outside the device's subdivision gets no message. Within it, a blanked copy is
    // made just when there is a unit password and the audience may not edit devices; in the other
    // cases the stored device is lent. The second function undoes that loan after sending.
    const QUuid subdivisionGuid = device->subDivisionGuid();
    const bool unitPassword = hasDeviceUnitPassword(device);
    sendPerAudience(
        [&](const QUuid &scopeGuid, bool deviceEditor) -> COXTMessage * {
            return scopeHolds(scopeGuid, subdivisionGuid) ? addedDeviceMessage(device, deviceEditor || !unitPassword)
                                                          : nullptr;
        },
        [device](COXTMessage *message) { releaseAddedDeviceMessage(message, device); });
}

// ------------------------------------------------------------ code 9

void CDeviceHandler::processDeleteDevice(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (message->objectCount() != 0)
        return;
    // Each deleted device with the subdivision it was in.
    QList<QPair<QUuid, QUuid>> deleted;
    // One lock spans the whole list and the notices, so no other request can change the project
    // between a deletion and its announcement.
    QWriteLocker locker(CServerSharedDataStorage::lock());
    const COXTSystem *system = CServerSharedDataStorage::instance()->system();
    const QUuid scope = CInteractionAccountRegistry::instance()->subdivisionGuid(interactionGuid);
    for (int i = 0; i < message->parameterCount(); ++i) {
        const QUuid deviceGuid = message->parameter<QUuid>(i);
        const COXTDevice *device = system && !deviceGuid.isNull() ? system->device(deviceGuid) : nullptr;
        // A null, unknown or out-of-scope GUID is passed over and the rest go on. A GUID named
        // twice falls under this as well: the second time the device is no longer found.
        if (!device || !isDeviceInScope(system->stuffHolder(), scope, device))
            continue;
        // Read before the deletion, because the device pointer is not valid after it, while the
        // notice still has to be sorted by subdivision.
        const QUuid subdivisionGuid = device->subDivisionGuid();
        const int result = deleteOneDevice(deviceGuid);
        // Ends the loop but not the method: devices deleted before the stop are still announced
        // below.
        if (result == DeletingStopped)
            break;
        if (result == DeviceDeleted)
            deleted.append(qMakePair(deviceGuid, subdivisionGuid));
    }
    // The clients drop the devices that went, not every GUID that was asked
    // for, and only those they saw.
    sendPerAudience([&](const QUuid &scopeGuid, bool) -> COXTMessage * {
        // If A from one subdivision and B from another were deleted, an audience limited to the
        // first is told of A alone, and one that saw neither gets no notice.
        QList<QUuid> seen;
        for (const auto &one : qAsConst(deleted)) {
            if (scopeHolds(scopeGuid, one.second))
                seen.append(one.first);
        }
        if (seen.isEmpty())
            return nullptr;
        COXTMessage *notice = createDeleteDeviceMessage(seen);
        notice->setMessageType(notice->code());
        return notice;
    });
}

// The caller holds the write lock.
int CDeviceHandler::deleteOneDevice(const QUuid &deviceGuid)
{
    CServerSharedDataStorage *data = CServerSharedDataStorage::instance();
    COXTSystem *system = data->system();
    COXTDeviceHolder *holder = system ? system->deviceHolder() : nullptr;
    COXTDevice *device = holder ? holder->device(deviceGuid) : nullptr;
    if (!device)
        return DeviceSkipped;
    // The pending data is found by the device and needs the project's GUID, so both handovers come
    // before the removal.
    handOverUnsavedData(device, system->objectGuid());
    const SDeletedConnection noted = noteConnection(device);
    handOverExportData(device, noted.serialText);
    COXTArchiveStateHolder *states = data->archiveStateHolder();
    if (!states)
        return DeletingStopped;
    // From here on the device pointer must not be used; the remaining steps work with the GUID and
    // the noted connection.
    removeDeviceWithArchiveState(system, states, deviceGuid);
    // Both interviewers are removed, the one for regular polling and the one for trends, so
    // neither goes on asking for a device that is gone.
    kernels().removeDeviceMainInterviewer(deviceGuid);
    kernels().removeDeviceTrendInterviewer(deviceGuid);
    if (!noted.tcp)
        return DeviceDeleted;
    // Runs after the removal, so the holder is asked about the remaining devices. If another one
    // has the same serial number or address, the candidate is still used and its flag stays.
    if (noted.useSerialNumber) {
        if (!holder->isSerialInUse(noted.serial))
            updateCandidatesBySerial(holder, false, noted.serial);
    } else if (!holder->isAddressInUse(noted.netAddress)) {
        updateCandidatesByAddress(holder, false, noted.netAddress);
    }
    return DeviceDeleted;
}

// ------------------------------------------------------------ code 8

SHandlerOutcome CDeviceHandler::processSetDeviceInterview(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (message->parameterCount() != 2 || message->objectCount() != 0)
        return SHandlerOutcome::notApplied();
    const QUuid deviceGuid = message->parameter<QUuid>(0);
    const bool on = message->parameter<bool>(1);
    // Reachability is tested before the write lock is taken, so the device is looked up again
    // under it: it may have been deleted in between.
    if (!deviceReachable(interactionGuid, deviceGuid))
        return SHandlerOutcome::notApplied();
    quint32 timeout = 0;
    QUuid subdivisionGuid;
    {
        QWriteLocker locker(CServerSharedDataStorage::lock());
        const COXTSystem *system = CServerSharedDataStorage::instance()->system();
        COXTDevice *device = system ? system->device(deviceGuid) : nullptr;
        COXTBaseInterviewInfo *info = device ? device->interviewInfo() : nullptr;
        if (!info)
            return SHandlerOutcome::notApplied();
        info->setActive(on);
        // Without polling nothing would show whether the device answers, so availability is
        // cleared as well. Switching on leaves it as it is.
        if (!on)
            info->setAvailable(false);
        timeout = info->timeout();
        subdivisionGuid = device->subDivisionGuid();
    }
    // Done after the lock is released, with the timeout copied out under it.
    if (on)
        kernels().addDeviceMainInterviewer(deviceGuid, pollingInterval(timeout));
    else
        kernels().removeDeviceMainInterviewer(deviceGuid);
    // The subdivision goes with the outcome, so that the change can be confined to those who see
    // the device.
    return SHandlerOutcome::appliedWithin(subdivisionGuid);
}

// ------------------------------------------------------------ codes 14, 65, 11, 5

void CDeviceHandler::processRunKernel(const QUuid &interactionGuid, const COXTMessage *message, EKernelType kernelType)
{
    // Serves the kernels that need nothing but the device; the kernel type comes from handlerFor
    // and the parameter list is empty.
    if (message->parameterCount() != 1 || message->objectCount() != 0)
        return;
    const QUuid deviceGuid = message->parameter<QUuid>(0);
    if (!deviceReachable(interactionGuid, deviceGuid))
        return;
    kernels().performKernel(deviceGuid, kernelType, {});
}

void CDeviceHandler::processChannelSettings(const QUuid &interactionGuid, const COXTMessage *message)
{
    // The number of objects is not checked here, since the settings travel as the message's
    // objects.
    if (message->parameterCount() != 1)
        return;
    const QUuid deviceGuid = message->parameter<QUuid>(0);
    if (!deviceReachable(interactionGuid, deviceGuid))
        return;
    const QList<const COXTBaseChannelSettings *> settings = channelSettingsOf(message);
    QVariantList parameters;
    {
        // A read lock is enough: the stored channels are read and not changed. The new values
        // reach the device through the kernel.
        QReadLocker locker(CServerSharedDataStorage::lock());
        const COXTSystem *system = CServerSharedDataStorage::instance()->system();
        const COXTDevice *device = system ? system->device(deviceGuid) : nullptr;
        const COXTBaseDeviceState *state = device ? device->deviceState() : nullptr;
        const COXTChannelHolder *holder = state ? state->channelHolder() : nullptr;
        // A device that is gone or has no channels starts no kernel.
        if (!holder)
            return;
        parameters = channelParameters(device, holder, settings);
    }
    // The parameters hold values and no pointers into the project, so they can be used without the
    // lock.
    kernels().performKernel(deviceGuid, ChannelsSetting, parameters);
}

namespace {

// Listing the ports reads the system's device tree (some 20 ms); a list
// younger than this is answered again instead, so that many requests cost
// one listing.
constexpr qint64 kComPortListFreshMs = 1000;

QList<QString> listComPorts()
{
    static QMutex mutex;
    static QElapsedTimer age;
    static QList<QString> names;
    // Held during the listing too: requests arriving meanwhile wait and then find the fresh list
    // instead of starting a listing each.
    QMutexLocker locker(&mutex);
    // The timer is invalid until the first listing. After that, a request 400 ms later gets the
    // stored names, and one at 1000 ms or more lists again.
    if (age.isValid() && age.elapsed() < kComPortListFreshMs)
        return names;
    names.clear();
    for (const QSerialPortInfo &port : QSerialPortInfo::availablePorts())
        names.append(port.portName());
    // Started after the listing, so the time the listing took does not count towards the age.
    age.start();
    return names;
}

} // namespace

// The listing runs aside, off the dispatcher's thread.
void CDeviceHandler::processGetComPorts(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (message->parameterCount() != 1 || message->objectCount() != 0)
        return;
    const QUuid deviceGuid = message->parameter<QUuid>(0);
    // Shared by both functions below: the first fills the list and the second reads it after this
    // method has returned, when a local list would be gone.
    auto names = std::make_shared<QList<QString>>();
    runAside(
        interactionGuid, [names] { *names = listComPorts(); },
        [this, interactionGuid, deviceGuid, names] {
            // The client may have left while the ports were being listed. The device GUID is
            // handed back as it came, without looking the device up.
            if (interactionAlive(interactionGuid))
                sendToOne(createComPortsMessage(deviceGuid, *names), interactionGuid);
        });
}

// ------------------------------------------------------------ kernels on request

void CDeviceHandler::processSetDeviceTime(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (message->parameterCount() != 3 || message->objectCount() != 0)
        return;
    const QUuid deviceGuid = message->parameter<QUuid>(0);
    if (!deviceReachable(interactionGuid, deviceGuid))
        return;
    // The clock value and the flag are passed on in the order of the message.
    context().requestKernel(deviceGuid, TimeSetting, {message->parameter<QDateTime>(1), message->parameter<bool>(2)});
}

void CDeviceHandler::processSetDeviceCodes(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (message->parameterCount() != 6 || message->objectCount() != 0)
        return;
    const QUuid deviceGuid = message->parameter<QUuid>(0);
    if (!deviceReachable(interactionGuid, deviceGuid))
        return;
    QVariantList codes;
    // Parameter 0 is the device; 1 to 5 are the codes, passed on in the same order, as the kernel
    // gets them by place.
    for (int i = 1; i <= 5; ++i)
        codes.append(message->parameter<QString>(i));
    context().requestKernel(deviceGuid, CodesSetting, codes);
}

void CDeviceHandler::processReloadArchive(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (message->parameterCount() != 3 || message->objectCount() != 0)
        return;
    const QUuid deviceGuid = message->parameter<QUuid>(0);
    const QDate begin = message->parameter<QDate>(1);
    const QDate end = message->parameter<QDate>(2);
    // Written before the check of the sender's reach, so a request that is then dropped still
    // leaves a line in the log.
    CLogger::instance()->writeLog(QStringLiteral("Reload archive. Date:") + begin.toString(QStringLiteral("yyyy-MM-dd"))
                                      + QStringLiteral("-") + end.toString(QStringLiteral("yyyy-MM-dd"))
                                      + QStringLiteral(". DeviceGuid: ") + deviceGuid.toString(),
                                  CLogger::Main);
    if (!deviceReachable(interactionGuid, deviceGuid))
        return;
    // A write lock, because the list of reloads in the archive state is extended below.
    QWriteLocker locker(CServerSharedDataStorage::lock());
    COXTSystem *system = CServerSharedDataStorage::instance()->system();
    COXTDevice *device = system ? system->device(deviceGuid) : nullptr;
    COXTArchiveStateHolder *states = CServerSharedDataStorage::instance()->archiveStateHolder();
    if (!device || !states)
        return;
    // The operator learns why a reload asked for does not start.
    const auto notReloaded = [&](const QString &reason) {
        sendToOne(createPopUpNoteMessage(QObject::tr("The archive of %1 - %2 was not reloaded: %3.", "ReloadArchive")
                                             .arg(begin.toString(QStringLiteral("dd.MM.yyyy")),
                                                  end.toString(QStringLiteral("dd.MM.yyyy")), reason)),
                  interactionGuid);
    };
    auto *state = objectCast<COXTKVT80BaseArchiveState>(states->archiveState(device->archiveStateGuid()));
    if (!state) {
        notReloaded(QObject::tr("the device keeps no archive of its own", "ReloadArchive"));
        return;
    }
    // A local copy: adding to it has no effect on the state until setDaysReloadList stores it.
    TKVT80DatePairs reloads = state->daysReloadList();
    // The same pair of dates is already waiting, so neither a second entry nor a second kernel is
    // needed. Just an exact match counts: with 1 to 5 March waiting, 1 to 6 March is a new entry.
    if (reloads.contains(qMakePair(begin, end)))
        return;
    // Worked out before the list is changed, so a refused reload leaves no entry behind that would
    // block the next try.
    const QVariant startSector = reloadStartSector(device, state);
    if (!startSector.isValid()) {
        notReloaded(QObject::tr("the instrument's archive has not been read yet", "ReloadArchive"));
        return;
    }
    // The dates are recorded in the state before the kernel is requested; the request itself
    // carries just sectors and no dates.
    reloads.append(qMakePair(begin, end));
    state->setDaysReloadList(reloads);
    context().requestKernel(deviceGuid, ArchiveReload,
                            {startSector, QVariant(qint32(0)), QVariant(quint32(state->sectorSize()))});
}

} // namespace OXTServer
