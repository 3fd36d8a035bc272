// Object changes and what each change means for the running service.

#include "changehandler.h"

#include <QReadWriteLock>
#include <QWriteLocker>

#include <limits>

#include "archive/dbmanager.h"
#include "dispatcher/changejournal.h"
#include "dispatcher/devicehandler.h"
#include "dispatcher/kernelcontrol.h"
#include "dispatcher/loginhandler.h"
#include "dispatcher/serverreplyfactory.h"
#include "dispatcher/trendwatchtable.h"
#include "model/account.h"
#include "model/accountholder.h"
#include "model/changeinfo.h"
#include "model/connectioninfo.h"
#include "model/device.h"
#include "model/deviceview.h"
#include "model/geoobject.h"
#include "model/geoobjectsholder.h"
#include "model/kvt80serialnumber.h"
#include "model/message.h"
#include "model/messagecatalogue.h"
#include "model/messagefactory.h"
#include "model/serversettings.h"
#include "model/shareddatastorage.h"
#include "model/states.h"
#include "model/system.h"
#include "transport/kvt80tcpinteractionmanager.h"
#include "uploads/storagefolder.h"

namespace OXTServer {

using namespace OXTCore;

namespace {

// Applies a client's batch of object changes to the shared model and carries what was applied over
// to the running service. A batch is first filtered, then applied, journalled, followed up in the
// kernels, connection candidates, sessions and settings, and at last sent to the clients. The list
// of old values, parallel to the message's records, links these stages: an invalid entry marks a
// record that was not applied and is skipped. applyChange() holds the storage's write lock
// throughout, so the helpers read the model without locking. Serial number changes are gathered
// per device and acted on after the loop.
enum EGeoKind { GeoKindField = 0, GeoKindCluster = 1, GeoKindWell = 2 };

// The result tells a real 0 from a value that is no number, since both leave 0 in out. The callers
// return on false instead of acting on that 0.
bool toUInt(const QVariant &value, uint &out)
{
    bool ok = false;
    out = value.toUInt(&ok);
    return ok;
}

// Additional information that holds no GUID gives a null one, so a caller has to expect a null
// GUID here.
QUuid toDeviceGuid(const QVariant &additionalInfo)
{
    return additionalInfo.toUuid();
}

// The three kinds have separate lists, so a code refused for a field may be accepted for a well.
// Another kind has no list and gives false.
bool isAbsenceCode(const COXTGeoObjectsHolder *holder, int kind, const QString &code)
{
    switch (kind) {
    case GeoKindField:
        return holder->codesIndicatingAbsenceOfField().contains(code);
    case GeoKindCluster:
        return holder->codesIndicatingAbsenceOfCluster().contains(code);
    case GeoKindWell:
        return holder->codesIndicatingAbsenceOfWell().contains(code);
    default:
        return false;
    }
}

// The record's additional information holds the kind of geo object as a number. An unreadable
// kind, a kind above 255 or a value that is no string gives false, which leaves the record to the
// later checks. Kind 1 is looked up in the cluster list; kind 3 passes the range test and gets
// false from isAbsenceCode().
bool isForbiddenGeoCode(const COXTChangeInfo *change, const COXTGeoObjectsHolder *holder)
{
    if (change->declaringClassId() != COXTGeoObject::ClassID || change->offset() != COXTGeoObject::CodePropertyId)
        return false;
    bool ok = false;
    const uint kind = change->additionalInfo().toUInt(&ok);
    if (!ok || kind > 0xFF || !change->value().canConvert<QString>())
        return false;
    return isAbsenceCode(holder, int(kind), change->value().toString());
}

// Null for a missing device and also for one with another type of connection, so the callers need
// a single null test.
COXTKVT80TcpConnectionInfo *tcpConnectionOf(const COXTDevice *device)
{
    return device ? objectCast<COXTKVT80TcpConnectionInfo>(device->connectionInfo()) : nullptr;
}

// The serial's field that the property id names gets its old word back.
void restoreSerialField(COXTKVT80SerialNumber &serial, int offset, quint16 oldWord)
{
    // The offset comes from the client's record: an id that names none of the four words leaves
    // the serial as it is.
    switch (offset) {
    case COXTKVT80SerialNumber::ModelPropertyId: serial.setModel(oldWord); break;
    case COXTKVT80SerialNumber::NumberPropertyId: serial.setNumber(oldWord); break;
    case COXTKVT80SerialNumber::ReleasePropertyId: serial.setRelease(oldWord); break;
    case COXTKVT80SerialNumber::SerialPropertyId: serial.setSerial(oldWord); break;
    default: break;
    }
}

// The four words of a 64-bit serial, from the low end.
void setSerialWords(COXTKVT80SerialNumber &serial, quint64 value)
{
    // Each cast keeps the low 16 bits of what the shift brings down: 0x0004000300020001 gives
    // model 1, number 2, release 3 and serial 4. The order has to match toUInt64(), whose result
    // onSerialNumberChanged() feeds back in here.
    serial.setModel(quint16(value));
    serial.setNumber(quint16(value >> 16));
    serial.setRelease(quint16(value >> 32));
    serial.setSerial(quint16(value >> 48));
}

// One record may go out in several messages, one per audience, so each message gets its own copy
// while the received message keeps the original.
COXTChangeInfo *copyOf(const COXTChangeInfo *change)
{
    return new COXTChangeInfo(change->oxtObjectGuid(), change->declaringClassId(), change->offset(), change->value(),
                              change->additionalInfo());
}

} // namespace

// An empty handler is the answer for a code that is not handled here.
CDispatcherHandler::THandler CChangeHandler::handlerFor(int code)
{
    switch (code) {
    case MsgChange: return bind(&CChangeHandler::processChange);
    case MsgMakeBackup: return bind(&CChangeHandler::processMakeBackup);
    default: return THandler();
    }
}

void CChangeHandler::processMakeBackup(const COXTMessage *message)
{
    Q_UNUSED(message)
    context().requestConfigBackup();
}

// ------------------------------------------------------------ object changes

void CChangeHandler::processChange(const QUuid &interactionGuid, COXTMessage *message)
{
    // A message with parameters is dropped without a reply. When hashPasswordsAside() returns
    // true, nothing more is done with the message here.
    if (message->parameterCount() != 0 || hashPasswordsAside(interactionGuid, message))
        return;
    // The empty set states that no password of this message was hashed, so
    // dropUnpermittedChanges() takes out an account password record still in it.
    applyChange(interactionGuid, message, {});
}

// The order of the steps matters. The filters run before applyChangeInfos(), so a refused record
// reaches neither the model nor the journal. The follow-ups run after it, because they ask the
// changed model whether an address or serial is still in use. When the journal refuses, nothing
// here undoes the change and the follow-ups still run, but the broadcast is left out and the
// sender gets a note instead.
void CChangeHandler::applyChange(const QUuid &interactionGuid, COXTMessage *message,
                                 const QSet<const COXTObject *> &hashedPasswords)
{
    QWriteLocker locker(CServerSharedDataStorage::lock());
    CServerSharedDataStorage *data = CServerSharedDataStorage::instance();
    COXTSystem *system = data->system();
    // Checked once for the whole batch: the filters below use the geo objects holder without a
    // null test of their own.
    if (!system || !system->deviceHolder() || !system->geoObjectsHolder() || !data->serverSettings())
        return;
    dropForbiddenGeoCodes(message, system->geoObjectsHolder());
    const CChangePermissions permissions(interactionGuid, sessionAccountGuid(interactionGuid));
    dropUnpermittedChanges(message, permissions, hashedPasswords);
    // Entry i belongs to record i of the message, so from here on no record may be added, removed
    // or moved.
    QList<QVariant> oldValues;
    applyChangeInfos(interactionGuid, message, oldValues);
    const bool kept = journalAppliedChanges(message, oldValues);
    TSerialChanges serialChanges;
    const int count = qMin(oldValues.size(), message->objectCount());
    for (int i = 0; i < count; ++i) {
        if (const auto *change = objectCast<COXTChangeInfo>(message->object(i)))
            followUpChange(change, oldValues.at(i), permissions, serialChanges);
    }
    // A new serial can arrive as several records, one for each word. Acting on it after the loop
    // keeps half-changed serials out of the candidates.
    followUpSerialChanges(serialChanges);
    if (kept) {
        broadcastAppliedChanges(message, oldValues, permissions);
        return;
    }
    sendToOne(createChangeNotKeptNote(CChangeJournal::instance()->refusal(), true), interactionGuid);
}

// Every record applied, an account password among them (as its hash), is on
// the disk before anyone is told of the change.
bool CChangeHandler::journalAppliedChanges(const COXTMessage *message, const QList<QVariant> &oldValues)
{
    // The pointers are borrowed from the message, which goes on owning the records. If nothing was
    // applied, the empty list still goes to the journal, and its answer decides between broadcast
    // and note.
    QList<const COXTChangeInfo *> applied;
    const int count = qMin(oldValues.size(), message->objectCount());
    for (int i = 0; i < count; ++i) {
        const auto *change = objectCast<COXTChangeInfo>(message->object(i));
        if (change && oldValues.at(i).isValid())
            applied.append(change);
    }
    return CChangeJournal::instance()->recordChanges(applied);
}

// A code that only means "no such object" never becomes an object's code.
void CChangeHandler::dropForbiddenGeoCodes(COXTMessage *message, const COXTGeoObjectsHolder *holder)
{
    // Runs from the end because taking out record i moves the later ones down; counting upwards
    // would skip the record after each removed one.
    for (int i = message->objectCount() - 1; i >= 0; --i) {
        const auto *change = objectCast<COXTChangeInfo>(message->object(i));
        if (change && isForbiddenGeoCode(change, holder))
            delete message->takeObject(i);
    }
}

// Records the sender may not apply are taken out; a new account password is
// kept only as its salted hash, made before the lock was taken; a storage
// folder is kept cleaned.
namespace {

// A period as its 32-bit field holds it (a negative number as older files
// wrote a long one), no longer than a timer runs.
quint32 boundedPeriodValue(const QVariant &value)
{
    // Read as 64 bits so that a negative number and one too large can be told apart before
    // narrowing. -1 wraps to 4294967295, while 5000000000 does not fit and becomes LongestPeriod;
    // both then pass through boundedPeriod(). Text that is no number reads as 0 and is bounded the
    // same way.
    const qint64 asked = value.toLongLong();
    const quint32 held = asked > qint64(std::numeric_limits<quint32>::max()) ? COXTServerSettings::LongestPeriod
                                                                             : quint32(asked);
    return COXTServerSettings::boundedPeriod(held);
}

} // namespace

// An account password has to pass two tests: its record is in hashedPasswords, and the sender is
// permitted to change it. The set compares addresses, so the hashing step must hand on the very
// same record objects, not copies. Folder and period values are corrected inside the record before
// it is applied, so the later steps work with the corrected value.
void CChangeHandler::dropUnpermittedChanges(COXTMessage *message, const CChangePermissions &permissions,
                                            const QSet<const COXTObject *> &hashedPasswords)
{
    for (int i = message->objectCount() - 1; i >= 0; --i) {
        auto *change = objectCast<COXTChangeInfo>(message->object(i));
        if (!change)
            continue;
        const bool unhashed = CChangePermissions::isAccountPasswordChange(change) && !hashedPasswords.contains(change);
        if (unhashed || !permissions.allows(change))
            delete message->takeObject(i);
        else if (CChangePermissions::isStorageFolderChange(change))
            change->setValue(cleanStorageFolder(change->value().toString()));
        else if (CChangePermissions::isTimerPeriodChange(change))
            // What the timer runs is what is stored and what the managers hear.
            change->setValue(QVariant(boundedPeriodValue(change->value())));
    }
}

// Follow-ups act only on the device that owns the changed object, whatever
// device the record's additional information names.
void CChangeHandler::followUpChange(const COXTChangeInfo *change, const QVariant &oldValue,
                                       const CChangePermissions &permissions, TSerialChanges &serialChanges)
{
    if (!oldValue.isValid())
        return;
    CServerSharedDataStorage *data = CServerSharedDataStorage::instance();
    const int classId = change->declaringClassId();
    const bool deviceClass = classId == COXTBaseInterviewInfo::ClassID || classId == COXTKVT80SerialNumber::ClassID
                          || classId == COXTKVT80TcpConnectionInfo::ClassID;
    // On a mismatch the change itself stays applied, and is journalled and broadcast like the
    // others; just the follow-up is left out. Server settings and accounts belong to no device and
    // skip this test.
    if (deviceClass && toDeviceGuid(change->additionalInfo()) != permissions.owningDevice(change->oxtObjectGuid()))
        return;
    switch (classId) {
    case COXTBaseInterviewInfo::ClassID:
        onInterviewInfoChanged(change->offset(), change->value(), change->additionalInfo());
        break;
    case COXTKVT80TcpConnectionInfo::ClassID:
        onTcpConnectionInfoChanged(data->system(), change->offset(), change->value(), oldValue,
                                   change->additionalInfo());
        break;
    case COXTKVT80SerialNumber::ClassID:
        onSerialNumberChanged(data->system(), change->oxtObjectGuid(), change->offset(), change->value(), oldValue,
                              change->additionalInfo(), serialChanges);
        break;
    case COXTServerSettings::ClassID:
        onServerSettingsChanged(data->serverSettings() != nullptr, change->offset(), change->value());
        break;
    case COXTAccount::ClassID:
        // Sessions see records by subdivision, so those of a moved account are refreshed here,
        // before broadcastAppliedChanges() chooses what each audience gets.
        if (change->offset() == COXTAccount::SubdivisionGuidPropertyId && data->accountHolder())
            context().logins().refreshSessionsOfAccount(data->accountHolder()->account(change->oxtObjectGuid()));
        break;
    default:
        break;
    }
}

// Each entry maps a device to a pair: the serial before the message and the serial after it.
void CChangeHandler::followUpSerialChanges(const TSerialChanges &serialChanges)
{
    COXTSystem *system = CServerSharedDataStorage::instance()->system();
    COXTDeviceHolder *holder = system ? system->deviceHolder() : nullptr;
    if (!holder)
        return;
    for (auto it = serialChanges.cbegin(); it != serialChanges.cend(); ++it) {
        const COXTKVT80TcpConnectionInfo *info = tcpConnectionOf(holder->device(it.key()));
        if (!info)
            continue;
        // Another device may still carry the old serial. The model already holds the new values,
        // so this asks about the state after the whole batch.
        if (!holder->isSerialInUse(it.value().first))
            context().devices().updateCandidatesBySerial(holder, false, it.value().first);
        // A device reached by its address needs no candidate by serial;
        // onTcpConnectionInfoChanged() adds the serial when the device is switched over to it.
        if (info->useSerialNumber())
            context().devices().updateCandidatesBySerial(holder, true, it.value().second);
    }
}

// The clients mirror only what was applied, each session what it sees: a
// record of a device or an account only where its subdivision is seen.
// Account passwords never leave the service: a password record reaches no
// client, its sender included. A unit password reaches only those who may
// edit devices.
void CChangeHandler::broadcastAppliedChanges(const COXTMessage *message, const QList<QVariant> &oldValues,
                                                const CChangePermissions &permissions)
{
    // An applied record with its audience, worked out once before the messages are built. The
    // change pointer is borrowed from the received message, and subdivisionGuid counts just when
    // everyone is false.
    struct SApplied
    {
        const COXTChangeInfo *change = nullptr;
        bool everyone = true;
        QUuid subdivisionGuid;
        bool unitPassword = false;
    };
    CServerSharedDataStorage *data = CServerSharedDataStorage::instance();
    QList<SApplied> applied;
    const int count = qMin(oldValues.size(), message->objectCount());
    for (int i = 0; i < count; ++i) {
        const auto *change = objectCast<COXTChangeInfo>(message->object(i));
        if (!change || !oldValues.at(i).isValid())
            continue;
        if (CChangePermissions::isAccountPasswordChange(change))
            continue;
        SApplied one;
        one.change = change;
        one.unitPassword = isDeviceUnitPasswordChange(change);
        const QUuid target = change->oxtObjectGuid();
        // A target in none of the three areas below keeps everyone set. A device or account that
        // cannot be found leaves a null subdivision with everyone false, so scopeHolds() decides
        // on the null GUID instead of the record going to everyone.
        if (permissions.area(target) == CChangePermissions::AreaDevice) {
            const COXTDevice *device = data->system() ? data->system()->device(permissions.owningDevice(target)) : nullptr;
            one.everyone = false;
            one.subdivisionGuid = device ? device->subDivisionGuid() : QUuid();
        } else if (permissions.area(target) == CChangePermissions::AreaAccount) {
            const COXTAccount *account = data->accountHolder() ? data->accountHolder()->account(target) : nullptr;
            one.everyone = false;
            one.subdivisionGuid = account ? account->subdivisionGuid() : QUuid();
        } else if (permissions.organisationSubdivision(target, one.subdivisionGuid)) {
            one.everyone = false;
        }
        applied.append(one);
    }
    // A batch whose one applied record is an account password ends here, for example.
    if (applied.isEmpty())
        return;
    const int operation = message->operation();
    // The lambda refers to local variables, so its calls must be finished before this method
    // returns. A unit password of a device in some subdivision goes to a device editor whose scope
    // holds that subdivision, but not to another session with the same scope and no right to edit
    // devices.
    sendPerAudience([&](const QUuid &scopeGuid, bool deviceEditor) -> COXTMessage * {
        auto *seen = createChangeMessage(0, operation);
        for (const SApplied &one : qAsConst(applied)) {
            if ((!one.unitPassword || deviceEditor) && (one.everyone || scopeHolds(scopeGuid, one.subdivisionGuid)))
                seen->appendObject(copyOf(one.change));
        }
        if (seen->objectCount() > 0)
            return seen;
        // An audience that may see none of the records gets null, not an empty change message.
        delete seen;
        return nullptr;
    });
}

// ------------------------------------------------------------ follow-ups

void CChangeHandler::onInterviewInfoChanged(int offset, const QVariant &value, const QVariant &additionalInfo)
{
    uint timeout = 0;
    const QUuid deviceGuid = toDeviceGuid(additionalInfo);
    // The tests run left to right: the value is converted only for the timeout property, and
    // timeout is filled in before pollingInterval() reads it below.
    if (offset != COXTBaseInterviewInfo::TimeoutPropertyId || !toUInt(value, timeout) || deviceGuid.isNull())
        return;
    kernels().changeDeviceMainInterviewer(deviceGuid, pollingInterval(timeout));
}

// A record brings the old value of a single word, while the model already holds the complete new
// serial. The serial before the message is therefore rebuilt from both and kept in serialChanges;
// the candidates are left alone until followUpSerialChanges().
void CChangeHandler::onSerialNumberChanged(COXTSystem *system, const QUuid &changedGuid, int offset,
                                              const QVariant &value, const QVariant &oldValue,
                                              const QVariant &additionalInfo, TSerialChanges &serialChanges)
{
    // The new word is not needed, because the model already has it.
    Q_UNUSED(value)
    const QUuid deviceGuid = toDeviceGuid(additionalInfo);
    const COXTKVT80TcpConnectionInfo *info = system ? tcpConnectionOf(system->device(deviceGuid)) : nullptr;
    const COXTKVT80SerialNumber *current = info ? info->serialNumber() : nullptr;
    uint oldWord = 0;
    // The changed object has to be the serial number the device's connection holds now; a record
    // for another serial object is ignored.
    if (!current || current->objectGuid() != changedGuid || !system->deviceHolder() || !toUInt(oldValue, oldWord))
        return;
    COXTKVT80SerialNumber before;
    // The first record of a device starts from the current serial, later ones from the pair kept
    // so far. If model 7 becomes 14 and number 100 becomes 200, the current serial is (14, 200):
    // the first record turns it into (7, 200), the second into (7, 100), the serial before the
    // message. Starting from the current serial each time would lose the 7.
    if (serialChanges.contains(deviceGuid))
        setSerialWords(before, serialChanges.value(deviceGuid).first);
    else
        before.copyWordsFrom(*current);
    restoreSerialField(before, offset, quint16(oldWord));
    // insert() replaces the device's earlier pair, so a device has one entry however many of its
    // words changed.
    serialChanges.insert(deviceGuid, qMakePair(before.toUInt64(), current->toUInt64()));
}

// Keeps the candidates in step with the way a device is identified, by address or by serial
// number. The new values are already in the model, so the old address has to come from oldValue,
// and the in-use tests describe the state after the change.
void CChangeHandler::onTcpConnectionInfoChanged(COXTSystem *system, int offset, const QVariant &value,
                                                   const QVariant &oldValue, const QVariant &additionalInfo)
{
    const COXTKVT80TcpConnectionInfo *info = system ? tcpConnectionOf(system->device(toDeviceGuid(additionalInfo)))
                                                    : nullptr;
    COXTDeviceHolder *holder = system ? system->deviceHolder() : nullptr;
    if (!info || !holder)
        return;
    if (offset == COXTKVT80TcpConnectionInfo::NetAddressPropertyId) {
        uint newAddress = 0;
        uint oldAddress = 0;
        if (!toUInt(value, newAddress) || !toUInt(oldValue, oldAddress))
            return;
        // The old address stays a candidate as long as the model still has a use for it, such as a
        // second device with the same address.
        if (!holder->isAddressInUse(oldAddress))
            context().devices().updateCandidatesByAddress(holder, false, oldAddress);
        // With identification by serial number on, the new address is stored but does not become a
        // candidate; it is added when that option is switched off.
        if (!info->useSerialNumber())
            context().devices().updateCandidatesByAddress(holder, true, newAddress);
        return;
    }
    if (offset != COXTKVT80TcpConnectionInfo::UseSerialNumberPropertyId || !info->serialNumber() || !value.canConvert<bool>())
        return;
    const quint64 serial = info->serialNumber()->toUInt64();
    // Switching the option exchanges one key for the other: on, the address gives way to the
    // serial, and off, the serial to the address. The key given up is withdrawn only if it is no
    // longer in use, while the other is added in either case.
    if (value.toBool()) {
        if (!holder->isAddressInUse(info->netAddress()))
            context().devices().updateCandidatesByAddress(holder, false, info->netAddress());
        context().devices().updateCandidatesBySerial(holder, true, serial);
    } else {
        if (!holder->isSerialInUse(serial))
            context().devices().updateCandidatesBySerial(holder, false, serial);
        context().devices().updateCandidatesByAddress(holder, true, info->netAddress());
    }
}

// Each setting with a running part behind it is passed on; the others are
// read where they are used.
void CChangeHandler::onServerSettingsChanged(bool settingsPresent, int offset, const QVariant &value)
{
    if (!settingsPresent)
        return;
    // The on/off settings below read the value as a bool and ignore this number. A value that is
    // no number gives 0.
    const uint number = value.toUInt();
    IKernelControl &kernels = this->kernels();
    using S = COXTServerSettings;
    CKVT80TcpInteractionManager *kvt80 = nullptr;
    // The manager is fetched just for this range of ids. Each case below that uses kvt80 must have
    // its id inside the range, or it would work on a null pointer; keep that in mind when adding a
    // setting or reordering the ids.
    if (offset >= S::Kvt80TryStartTimeoutPropertyId && offset <= S::Kvt80CountForOneThreadPropertyId)
        kvt80 = CKVT80TcpInteractionManager::instance();
    switch (offset) {
    case S::JournalsInterviewLogsPropertyId: kernels.setWriteInterviewLogs(value.toBool()); break;
    case S::KernelMaxThreadsInPoolPropertyId: kernels.setMaxThreadCountInPool(quint16(number)); break;
    case S::Kvt80TryStartTimeoutPropertyId: emit kvt80->signalSetTryStartTimeout(number); break;
    case S::Kvt80WaitAnswerTimeoutPropertyId: emit kvt80->signalSetWaitAnswerTimeout(number); break;
    case S::Kvt80WaitWriteDataTimeoutPropertyId: emit kvt80->signalSetWaitWriteDataTimeout(number); break;
    case S::Kvt80AttemptsOfResendDataPropertyId: emit kvt80->signalSetAttemptsOfResendData(ushort(number)); break;
    case S::Kvt80CountForOneThreadPropertyId: emit kvt80->signalSetCountSocketsForOneThread(uchar(number)); break;
    case S::Kvt80MaxArchiveReadBlocksInOneAnalizePropertyId:
        kernels.setMaxArchiveReadBlocksInOneAnalize(quint16(number));
        break;
    case S::Kvt80MaxGetSectorDataRequestInOneTaskPropertyId:
        kernels.setMaxGetSectorDataRequestInOneTask(quint16(number));
        break;
    case S::SaveArchiveDataPropertyId: kernels.setSaveArchiveData(value.toBool()); break;
    case S::DbMaxCountOfDbConnectionsPropertyId:
        emit CDBManager::instance()->signalSetMaxCountOfDbConnections(uchar(number));
        break;
    case S::DbUsingConnectionTimeoutPropertyId:
        emit CDBManager::instance()->signalSetUsingConnectionTimeout(number);
        break;
    // The listeners' own and the host's timers.
    default: context().passOnServerSetting(offset, number); break;
    }
}

} // namespace OXTServer
