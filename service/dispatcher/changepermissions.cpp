/*
 * Decides, record by record, whether a manager's change may be applied to the live project.
 * allows() finds the target in the object registry, checks that the named class and property fit
 * it, finds which area of the project holds it and hands over to that area's rule, which goes by
 * rights, the sender's reach or the new value. The GUID indexes behind this are filled by the
 * constructor and by const lookups through mutable members, so even a query writes. Entries are
 * never taken out, so an instance serves one message.
 */
#include "changepermissions.h"

#include <QDir>
#include <QFileInfo>

#include "dispatcher/accountscopedview.h"
#include "dispatcher/directoryscope.h"
#include "model/account.h"
#include "model/accountholder.h"
#include "model/accountoperations.h"
#include "model/changeinfo.h"
#include "model/device.h"
#include "model/geoobjectsholder.h"
#include "model/interactionaccountregistry.h"
#include "model/jsongraph.h"
#include "model/objectregistry.h"
#include "model/serversettings.h"
#include "model/shareddatastorage.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"
#include "platform/folders.h"
#include "uploads/storagefolder.h"

namespace OXTServer {

using namespace OXTCore;

namespace {

bool chainHolds(int classId, int wantedClassId)
{
    for (const SClassInfo *info : classChain(classId)) {
        if (info->classId == wantedClassId)
            return true;
    }
    return false;
}

} // namespace

// The sender's reach is read once here, while rights are asked of the registry at each check.
// Without a system m_devices stays null, and no device is ever indexed.
CChangePermissions::CChangePermissions(const QUuid &interactionGuid, const QUuid &senderAccountGuid)
    : m_interactionGuid(interactionGuid)
    , m_scopeGuid(CInteractionAccountRegistry::instance()->subdivisionGuid(interactionGuid))
    , m_accountRules(interactionGuid, senderAccountGuid)
{
    CServerSharedDataStorage *data = CServerSharedDataStorage::instance();
    if (const COXTSystem *system = data->system()) {
        m_devices = system->deviceHolder();
        indexTree(system->stuffHolder(), AreaDirectory);
        indexTree(system->geoObjectsHolder(), AreaDirectory);
        m_organisation = organisationPlaces(system->stuffHolder());
    }
    // Only the account objects themselves are entered, not what they hold.
    if (const COXTAccountHolder *accounts = data->accountHolder()) {
        for (const COXTAccount *account : accounts->userDefinedAccounts())
            m_areas.insert(account->objectGuid(), AreaAccount);
        for (const COXTAccount *account : accounts->systemAccounts())
            m_areas.insert(account->objectGuid(), AreaAccount);
    }
    if (const COXTServerSettings *settings = data->serverSettings())
        m_areas.insert(settings->objectGuid(), AreaSettings);
}

// Every object the tree holds, as the configuration file would hold it.
void CChangePermissions::indexTree(const COXTObject *root, EArea area, const QUuid &deviceGuid) const
{
    visitObjectGraph(root, [&](const COXTObject *object) {
        const QUuid guid = object->objectGuid();
        // Objects without a GUID would all share one key, so they stay out of the index and
        // resolve to AreaNone.
        if (guid.isNull())
            return;
        // The directories, accounts and settings keep their area.
        if (area != AreaDevice || !m_areas.contains(guid))
            m_areas.insert(guid, area);
        if (!deviceGuid.isNull())
            m_owningDevices.insert(guid, deviceGuid);
    });
}

// The devices' trees are walked only as far as a record needs: a project of
// thousands of devices is not indexed whole, under the write lock, for every
// edit. The record's target is a device, or lies in the tree of the device
// its additional information names (checked by the walk itself), or else
// in some device's tree, found by walking the others.
void CChangePermissions::resolve(const QUuid &objectGuid, const QUuid &deviceHint) const
{
    // A GUID already indexed needs no walk, which also lets allows() resolve with the hint first
    // and then call area() without one.
    if (objectGuid.isNull() || m_areas.contains(objectGuid) || !m_devices || m_allDevicesIndexed)
        return;
    // The hint only sets the order of the search. For a state of device B sent with A as the hint,
    // A is indexed, the state is not found there, and the loop below walks the other devices and
    // finds it in B.
    for (const QUuid &candidate : {objectGuid, deviceHint}) {
        if (indexDevice(m_devices->device(candidate)) && m_areas.contains(objectGuid))
            return;
    }
    for (const COXTDevice *device : m_devices->devices())
        indexDevice(device);
    // Set even when the object was not found, so that further unknown GUIDs in the same message do
    // not walk all the devices again.
    m_allDevicesIndexed = true;
}

bool CChangePermissions::indexDevice(const COXTDevice *device) const
{
    // False means that nothing new was indexed, not that the device is unknown; resolve() then has
    // no reason to look the object up again.
    if (!device || m_indexedDevices.contains(device->objectGuid()))
        return false;
    m_indexedDevices.insert(device->objectGuid());
    indexTree(device, AreaDevice, device->objectGuid());
    return true;
}

CChangePermissions::EArea CChangePermissions::area(const QUuid &objectGuid) const
{
    resolve(objectGuid);
    return m_areas.value(objectGuid, AreaNone);
}

QUuid CChangePermissions::owningDevice(const QUuid &objectGuid) const
{
    resolve(objectGuid);
    return m_owningDevices.value(objectGuid);
}

bool CChangePermissions::hasRight(int right) const
{
    return CInteractionAccountRegistry::instance()->hasAccess(m_interactionGuid, right);
}

// The record names a class of the target's chain, and that class lets change
// records set the property, so the follow-ups act on what was really changed.
bool CChangePermissions::consistentWithTarget(const COXTChangeInfo *change, const COXTObject *target) const
{
    if (!chainHolds(target->classId(), change->declaringClassId()))
        return false;
    const SClassInfo *info = findClassInfo(change->declaringClassId());
    const SPropertyInfo *property = info ? info->findProperty(change->offset()) : nullptr;
    return property && property->change;
}

bool CChangePermissions::allows(const COXTChangeInfo *change) const
{
    if (!change)
        return false;
    // Being in the registry is not enough: a target that lies in none of the indexed trees comes
    // out as AreaNone below and is refused.
    const COXTObject *target = CObjectRegistry::instance()->object(change->oxtObjectGuid());
    if (!target || !consistentWithTarget(change, target))
        return false;
    resolve(change->oxtObjectGuid(), change->additionalInfo().toUuid());
    switch (area(change->oxtObjectGuid())) {
    case AreaDevice:
        return allowsDeviceChange(change, target);
    case AreaDirectory:
        return allowsDirectoryChange(change);
    case AreaAccount:
        return allowsAccountChange(change, target);
    case AreaSettings:
        return allowsSettingsChange(change);
    case AreaNone:
        break;
    }
    return false;
}

bool CChangePermissions::allowsDeviceChange(const COXTChangeInfo *change, const COXTObject *target) const
{
    CServerSharedDataStorage *data = CServerSharedDataStorage::instance();
    const COXTSystem *system = data->system();
    const COXTStuffHolder *stuff = system ? system->stuffHolder() : nullptr;
    const COXTDevice *device = system ? system->device(owningDevice(change->oxtObjectGuid())) : nullptr;
    if (!device || !isDeviceInScope(stuff, m_scopeGuid, device))
        return false;
    // An object whose class chain holds COXTBaseGeoState can be changed with either of the two
    // rights; everything else in a device needs OperationEditDeviceParameters.
    const bool location = chainHolds(target->classId(), COXTBaseGeoState::ClassID);
    if (!hasRight(OperationEditDeviceParameters) && !(location && hasRight(OperationChangeDeviceLocation)))
        return false;
    // The target is compared as well, so that a member of the device whose property has the same
    // offset is not taken for a move of the device.
    if (target == device && change->offset() == COXTDevice::SubDivisionGuidPropertyId) {
        // A device moves only to a subdivision that exists within the sender's reach.
        const QUuid newGuid = change->value().toUuid();
        return !newGuid.isNull() && stuff && stuff->findSubdivision(newGuid)
            && isInSubdivisionScope(stuff, m_scopeGuid, newGuid);
    }
    return true;
}

// Nobody widens their own reach: one's own account keeps its subdivision, type
// and rights, and another account is changed only within the sender's reach
// (see CAccountEditRules). An empty password keeps the stored one; a login
// stays unique.
bool CChangePermissions::allowsAccountChange(const COXTChangeInfo *change, const COXTObject *target) const
{
    const auto *account = objectCast<COXTAccount>(target);
    if (!m_accountRules.mayEdit(account))
        return false;
    const int offset = change->offset();
    // Refused for every account, not only the sender's own, and whatever rights the sender holds.
    if (offset == COXTAccount::AccountTypePropertyId || offset == COXTAccount::AccessTablePropertyId)
        return false;
    if (offset == COXTAccount::SubdivisionGuidPropertyId)
        return !m_accountRules.isSender(account) && m_accountRules.mayAssignScope(change->value().toUuid());
    if (offset == COXTAccount::PasswordPropertyId)
        return !change->value().toString().isEmpty();
    // Allowing a login also claims it, so asking about the same record twice gives true and then
    // false. The key is trimmed and in upper case: after " Ivan" is allowed, "ivan " in a later
    // record of the message is refused, even for the same account.
    if (offset == COXTAccount::LoginPropertyId) {
        const QString login = change->value().toString();
        const QString key = login.trimmed().toUpper();
        const COXTAccountHolder *holder = CServerSharedDataStorage::instance()->accountHolder();
        if (key.isEmpty() || !holder || holder->hasLogin(login, account->objectGuid())
            || m_claimedLogins.contains(key))
            return false;
        m_claimedLogins.insert(key);
    }
    return true;
}

// The organisation tree only within the sender's reach; the places, which
// every view holds, with the right alone.
bool CChangePermissions::allowsDirectoryChange(const COXTChangeInfo *change) const
{
    if (!hasRight(OperationEditDirectories))
        return false;
    QUuid subdivisionGuid;
    // A false result here means the object is outside the organisation tree, so no reach applies.
    // An object at the top level gives true with a null subdivision and still goes through the
    // reach check.
    if (!organisationSubdivision(change->oxtObjectGuid(), subdivisionGuid))
        return true;
    return scopeReaches(m_scopeGuid, SDirectoryPlace::inSubdivision(subdivisionGuid));
}

bool CChangePermissions::organisationSubdivision(const QUuid &objectGuid, QUuid &subdivisionGuid) const
{
    // Looked up with constFind because a null value is a real answer, the top level, which value()
    // could not tell from a missing object.
    const auto found = m_organisation.constFind(objectGuid);
    if (found == m_organisation.constEnd())
        return false;
    subdivisionGuid = found.value();
    return true;
}

bool CChangePermissions::allowsSettingsChange(const COXTChangeInfo *change) const
{
    if (!hasRight(OperationSetServerSettings))
        return false;
    const int offset = change->offset();
    // The class and offset test is enough here, since allows() has already matched the declaring
    // class with the target's chain. Settings other than the two folders need the right alone.
    if (isStorageFolderChange(change))
        return isInsideDataRoot(change->value().toString());
    return true;
}

bool CChangePermissions::isAccountPasswordChange(const COXTChangeInfo *change)
{
    if (!change || change->offset() != COXTAccount::PasswordPropertyId)
        return false;
    // The offset alone does not identify a password, so the target must also be an account. No
    // right is checked here; that is left to allows().
    const COXTObject *target = CObjectRegistry::instance()->object(change->oxtObjectGuid());
    return target && objectCast<COXTAccount>(target);
}

bool CChangePermissions::isInsideDataRoot(const QString &path)
{
    // The path is cleaned before the test, so that what is compared has the form in which the
    // folder is stored.
    return folderStaysUnder(cleanStorageFolder(path), OXTPlatform::commonAppDataRoot());
}

bool CChangePermissions::isTimerPeriodChange(const COXTChangeInfo *change)
{
    // Goes by the record alone, without looking up the target, so the answer is only as good as
    // the record's declaring class, which allows() checks. Both auto-save properties count as
    // timer periods.
    return change && change->declaringClassId() == COXTServerSettings::ClassID
           && (change->offset() == COXTServerSettings::ConfigAutoSaveTimeoutPropertyId
               || change->offset() == COXTServerSettings::ConfigAutoSaveTimeoutLongPropertyId
               || change->offset() == COXTServerSettings::MediaArchiveCheckTimeoutPropertyId);
}

bool CChangePermissions::isStorageFolderChange(const COXTChangeInfo *change)
{
    return change && change->declaringClassId() == COXTServerSettings::ClassID
           && (change->offset() == COXTServerSettings::DbFolderPathPropertyId
               || change->offset() == COXTServerSettings::MediaArchiveFolderPathPropertyId);
}

} // namespace OXTServer
