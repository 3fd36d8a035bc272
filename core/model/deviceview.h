#pragma once

#include <QUuid>

namespace OXTCore {

class COXTChangeInfo;
class COXTCurrentAccount;
class COXTDevice;
class COXTSystem;

// Video unit passwords stay in the service's configuration and reach only
// accounts that may edit devices. These prepare the views (copies of the
// project tree) that the service writes for other accounts.

// Blanks the stored password of every login connection in the view.
void blankDeviceUnitPasswords(COXTSystem *view);
void blankDeviceUnitPasswords(COXTDevice *view);

// Whether the account, or the account logged in on the interaction, may see
// unit passwords (the right "Edit device parameters").
bool mayReceiveDeviceUnitPasswords(const COXTCurrentAccount *account);
bool mayReceiveDeviceUnitPasswords(const QUuid &interactionGuid);

// Blanks the passwords of the view unless the account may see them.
void prepareDeviceViewFor(COXTSystem *view, const COXTCurrentAccount *account);
void prepareDeviceViewFor(COXTDevice *view, const COXTCurrentAccount *account);

// True for a change record that sets a unit password; such a record goes only
// to accounts that may see unit passwords.
bool isDeviceUnitPasswordChange(const COXTChangeInfo *change);

} // namespace OXTCore
