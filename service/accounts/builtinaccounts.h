#pragma once

#include <QList>
#include <QString>
#include <QUuid>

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

// An account a login may be: its GUID and its stored password.
struct SLoginCandidate
{
    QUuid accountGuid;
    QString storedPassword;
};

// The accounts with that login (trimmed, without regard to case) in the order
// a login tries them: user-defined accounts first, then the system accounts,
// each in GUID order. The caller holds the storage's lock; the copies let it
// check a password after releasing it.
QList<SLoginCandidate> loginCandidates(const OXTCore::COXTAccountHolder *holder, const QString &login);

// The first of those accounts whose stored password matches the login digest.
// Null when none; the holder keeps it.
OXTCore::COXTAccount *accountByLogin(const OXTCore::COXTAccountHolder *holder, const QString &login,
                                     const QString &passwordHash);

} // namespace OXTServer
