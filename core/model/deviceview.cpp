/*
 * Decides who gets video unit passwords and strips them from device views for everyone else. The
 * prepare functions ask mayReceiveDeviceUnitPasswords about the account and, if it says no, call
 * the blank functions, which for a whole system go through its devices one by one. They write into
 * the objects passed in, so the caller must hand over a copy and not the live tree.
 */
#include "deviceview.h"

#include "account.h"
#include "accountoperations.h"
#include "changeinfo.h"
#include "connectioninfo.h"
#include "device.h"
#include "interactionaccountregistry.h"
#include "objectregistry.h"
#include "system.h"

namespace OXTCore {

void blankDeviceUnitPasswords(COXTDevice *view)
{
    if (!view)
        return;
    if (auto *info = objectCast<COXTAuthRequestConnectionInfo>(view->connectionInfo()))
        info->setPassword(QString());
}

void blankDeviceUnitPasswords(COXTSystem *view)
{
    if (!view || !view->deviceHolder())
        return;
    for (COXTDevice *device : view->deviceHolder()->devices())
        blankDeviceUnitPasswords(device);
}

bool mayReceiveDeviceUnitPasswords(const COXTCurrentAccount *account)
{
    // A null account counts as having no right, so its view is blanked.
    return account && account->hasAccess(OperationEditDeviceParameters);
}

bool mayReceiveDeviceUnitPasswords(const QUuid &interactionGuid)
{
    return CInteractionAccountRegistry::instance()->hasAccess(interactionGuid, OperationEditDeviceParameters);
}

void prepareDeviceViewFor(COXTSystem *view, const COXTCurrentAccount *account)
{
    if (!mayReceiveDeviceUnitPasswords(account))
        blankDeviceUnitPasswords(view);
}

void prepareDeviceViewFor(COXTDevice *view, const COXTCurrentAccount *account)
{
    if (!mayReceiveDeviceUnitPasswords(account))
        blankDeviceUnitPasswords(view);
}

bool isDeviceUnitPasswordChange(const COXTChangeInfo *change)
{
    // The id alone does not settle the matter, since ids repeat between classes: 40 is DeviceType
    // in COXTDevice and UsingFlag in COXTKVT80DeviceCandidate.
    if (!change || change->offset() != COXTAuthRequestConnectionInfo::PasswordPropertyId)
        return false;
    // Either the record names a class of the login family, or the object it
    // changes is a login connection.
    for (const SClassInfo *info : classChain(change->declaringClassId())) {
        if (info->classId == COXTAuthRequestConnectionInfo::ClassID)
            return true;
    }
    // Reached when the record's class chain does not contain the login class; the class of the
    // changed object then decides.
    const COXTObject *target = CObjectRegistry::instance()->object(change->oxtObjectGuid());
    return objectCast<COXTAuthRequestConnectionInfo>(target) != nullptr;
}

} // namespace OXTCore
