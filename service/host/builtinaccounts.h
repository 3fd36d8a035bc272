#pragma once

#include <QString>

namespace OXTCore {
class COXTAccount;
class COXTAccountHolder;
} // namespace OXTCore

namespace OXTServer {

// The logins and initial passwords of the built-in administrator and guest.
// They come from the service's settings file "BuiltInAccounts.ini" beside the
// configuration (groups "Administrator" and "Guest", keys "Login" and
// "Password"), and the environment variables OXT_ADMIN_LOGIN,
// OXT_ADMIN_PASSWORD, OXT_GUEST_LOGIN and OXT_GUEST_PASSWORD override them.
struct SBuiltInAccountSettings
{
    QString administratorLogin = QStringLiteral("admin");
    QString administratorPassword;  // clear; empty = generate one on a first start
    QString guestLogin = QStringLiteral("guest");
    QString guestPassword;          // clear; empty = no usable password

    static SBuiltInAccountSettings fromSettingsFile(const QString &configurationsFolder);
};

// Makes the core create the built-in accounts from these settings. Only the
// hash of a password is ever stored. When the administrator has no password
// given, the first account created gets a random one, written once to the
// owner-only file initialAdministratorPasswordFile() and named in the log.
// iterations is for tests.
void installBuiltInAccounts(const SBuiltInAccountSettings &settings, const QString &configurationsFolder,
                            int iterations = 0);
// Back to the core's defaults.
void uninstallBuiltInAccounts();

QString initialAdministratorPasswordFile(const QString &configurationsFolder);

// The account with that login (trimmed, without regard to case) whose stored
// password matches the login digest; user-defined accounts first, then the
// system accounts, each in GUID order. Null when none; the holder keeps it.
OXTCore::COXTAccount *accountByLogin(const OXTCore::COXTAccountHolder *holder, const QString &login,
                                     const QString &passwordHash);

} // namespace OXTServer
