// KVT-80 device candidates of the server dispatcher: instruments on the
// instrument port that identified themselves.

#include "devicehandler.h"

#include <QWriteLocker>
#include <QReadWriteLock>

#include "dispatcher/serverreplyfactory.h"
#include "model/changeinfo.h"
#include "model/connectioninfo.h"
#include "model/device.h"
#include "model/devicecandidate.h"
#include "model/kvt80serialnumber.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "model/shareddatastorage.h"
#include "model/system.h"

namespace OXTServer {

using namespace OXTCore;

namespace {

// Keeps the instruments that have identified themselves as candidates in the project's device
// holder, one per interaction, and tells all clients when one comes, goes or changes its flag. A
// candidate counts as used while a configured device claims it by net address or by serial number,
// so a flag is cleared only after the other key has been checked too. Arrival and removal take the
// storage's write lock themselves, whereas the flag updates run inside a caller that already holds
// it. Stored candidates stay with the holder; messages carry copies or change records and delete
// them.
COXTDeviceHolder *projectDeviceHolder()
{
    COXTSystem *system = CServerSharedDataStorage::instance()->system();
    return system ? system->deviceHolder() : nullptr;
}

// The four 16-bit words of the value, from the low end.
COXTKVT80SerialNumber *serialNumberFrom(quint64 value)
{
    // For 0x0004000300020001 this gives model 1, number 2, release 3 and serial 4. The casts keep
    // the low 16 bits of each shifted value.
    auto *serial = new COXTKVT80SerialNumber;
    serial->setModel(quint16(value));
    serial->setNumber(quint16(value >> 16));
    serial->setRelease(quint16(value >> 32));
    serial->setSerial(quint16(value >> 48));
    return serial;
}

const COXTKVT80TcpConnectionInfo *tcpConnection(const COXTDevice *device)
{
    return device ? objectCast<COXTKVT80TcpConnectionInfo>(device->connectionInfo()) : nullptr;
}

// A device told by its serial number is passed over even if its address is the same, because the
// address is not what identifies it.
bool usedByAddress(const COXTDeviceHolder *holder, uint netAddress)
{
    for (const COXTDevice *device : holder->devices()) {
        const COXTKVT80TcpConnectionInfo *info = tcpConnection(device);
        if (info && !info->useSerialNumber() && info->netAddress() == netAddress)
            return true;
    }
    return false;
}

// The counterpart for devices told by serial number; one that has none yet matches nothing, not
// even 0.
bool usedBySerial(const COXTDeviceHolder *holder, quint64 serialNumber)
{
    for (const COXTDevice *device : holder->devices()) {
        const COXTKVT80TcpConnectionInfo *info = tcpConnection(device);
        if (info && info->useSerialNumber() && info->serialNumber()
            && info->serialNumber()->toUInt64() == serialNumber)
            return true;
    }
    return false;
}

// The 0 for a missing serial number is just a fallback: both callers test for the number first, so
// it is never compared as a real one.
quint64 candidateSerial(const COXTKVT80DeviceCandidate *candidate)
{
    return candidate->serialNumber() ? candidate->serialNumber()->toUInt64() : 0;
}

// Makes a new serial number object on each call, so a stored candidate and its copy in a message
// share no part that could be deleted twice.
COXTKVT80DeviceCandidate *newCandidate(const QUuid &interactionGuid, bool used, uint netAddress, quint64 serial)
{
    auto *candidate = new COXTKVT80DeviceCandidate;
    candidate->setIntercationGuid(interactionGuid);
    candidate->setUsingFlag(used);
    candidate->setNewAddress(netAddress);
    candidate->setSerialNumber(serialNumberFrom(serial));
    return candidate;
}

// Same values and GUIDs as the stored candidate, for the message to own.
COXTKVT80DeviceCandidate *messageCopy(const COXTKVT80DeviceCandidate *stored, quint64 serial)
{
    // The message deletes its objects after sending, while the stored candidate stays in the
    // holder, hence a second object. It starts with new GUIDs, which are then overwritten so that
    // clients know it under the stored ones.
    COXTKVT80DeviceCandidate *copy =
        newCandidate(stored->intercationGuid(), stored->usingFlag(), stored->newAddress(), serial);
    copy->setObjectGuid(stored->objectGuid());
    copy->serialNumber()->setObjectGuid(stored->serialNumber()->objectGuid());
    return copy;
}

// Sets the flag and records the change in one step, so the stored value and what the clients are
// told cannot differ. The caller owns the record until sendCandidateChanges passes it to a
// message.
COXTChangeInfo *usingFlagChange(COXTKVT80DeviceCandidate *candidate, bool used)
{
    candidate->setUsingFlag(used);
    auto *change = new COXTChangeInfo;
    change->setOxtObjectGuid(candidate->objectGuid());
    change->setDeclaringClassId(COXTKVT80DeviceCandidate::ClassID);
    change->setOffset(COXTKVT80DeviceCandidate::UsingFlagPropertyId);
    change->setValue(used);
    change->setAdditionalInfo(candidate->intercationGuid());
    return change;
}

} // namespace

void CDeviceHandler::candidateIdentified(const QUuid &interactionGuid,
                                                                           uint netAddress, quint64 serialNumber)
{
    QWriteLocker locker(CServerSharedDataStorage::lock());
    COXTDeviceHolder *holder = projectDeviceHolder();
    if (!holder)
        return;
    // One key is enough: an instrument whose address no device has is still used if a device is
    // told by its serial number.
    const bool used = usedByAddress(holder, netAddress) || usedBySerial(holder, serialNumber);
    // Replaces the map entry of an earlier candidate of the same interaction.
    COXTKVT80DeviceCandidate *stored = newCandidate(interactionGuid, used, netAddress, serialNumber);
    holder->insertDeviceCandidate(stored);
    COXTMessage *added = createKvt80DeviceCandidateAddedMessage(messageCopy(stored, serialNumber));
    sendMessageToAll(added);
    // Deletes the copy along with the message; the stored candidate is not affected.
    delete added;
}

void CDeviceHandler::candidateRemoved(const QUuid &interactionGuid)
{
    QWriteLocker locker(CServerSharedDataStorage::lock());
    COXTDeviceHolder *holder = projectDeviceHolder();
    // Taking it out of the holder passes ownership here. For an interaction that never identified
    // itself there is no candidate, and the clients get no notice.
    COXTKVT80DeviceCandidate *candidate = holder ? holder->takeDeviceCandidate(interactionGuid) : nullptr;
    if (!candidate)
        return;
    delete candidate;
    COXTMessage *removed = createKvt80DeviceCandidateRemovedMessage(interactionGuid);
    sendMessageToAll(removed);
    delete removed;
}

void CDeviceHandler::updateCandidatesByAddress(COXTDeviceHolder *deviceHolder, bool used, uint netAddress)
{
    if (!deviceHolder)
        return;
    QList<COXTChangeInfo *> changes;
    for (COXTKVT80DeviceCandidate *candidate : deviceHolder->kvt80DeviceCandidates()) {
        if (!candidate || candidate->newAddress() != netAddress)
            continue;
        // Claiming sets the flag. Releasing clears it just if no device claims the candidate by
        // serial number: when the device at address 5 is deleted but another is told by this
        // instrument's serial number, the flag stays.
        if (used) {
            if (candidate->usingFlag())
                break;
            changes.append(usingFlagChange(candidate, true));
        } else if (candidate->serialNumber() && candidate->usingFlag()
                   && !usedBySerial(deviceHolder, candidateSerial(candidate))) {
            changes.append(usingFlagChange(candidate, false));
        }
    }
    sendCandidateChanges(changes);
}

void CDeviceHandler::updateCandidatesBySerial(COXTDeviceHolder *deviceHolder, bool used, quint64 serialNumber)
{
    if (!deviceHolder)
        return;
    QList<COXTChangeInfo *> changes;
    for (COXTKVT80DeviceCandidate *candidate : deviceHolder->kvt80DeviceCandidates()) {
        // Candidates without a serial number are left out first, so their fallback 0 cannot match.
        if (!candidate || !candidate->serialNumber() || candidateSerial(candidate) != serialNumber)
            continue;
        // Mirrors the update by address: before the flag is cleared, the candidate's address is
        // checked against the devices told by address.
        if (used) {
            if (candidate->usingFlag())
                break;
            changes.append(usingFlagChange(candidate, true));
        } else if (candidate->usingFlag() && !usedByAddress(deviceHolder, candidate->newAddress())) {
            changes.append(usingFlagChange(candidate, false));
        }
    }
    sendCandidateChanges(changes);
}

void CDeviceHandler::sendCandidateChanges(const QList<COXTChangeInfo *> &changes)
{
    // Nothing changed, so the clients are not troubled with an empty message.
    if (changes.isEmpty())
        return;
    COXTMessage *message = createChangeMessage(0, 1);
    // The message takes over the records and deletes them with itself below. They are freed
    // nowhere else, so a list built by the update methods has to end up here.
    for (COXTChangeInfo *change : changes)
        message->appendObject(change);
    sendMessageToAll(message);
    delete message;
}

} // namespace OXTServer
