#pragma once

#include "account.h"
#include "passwordhash.h"

#include <QMap>
#include <QString>
#include <QUuid>

#include <functional>

namespace OXTCore {

// The login and the initial Password value of a built-in account. The
// password is stored as given: normally the hash form of passwordhash.h; a
// clear value is treated as one from an older file and hashed on loading.
struct SBuiltInAccount
{
    QString login;
    QString password;
};

// Gives the built-in account of a system type (administrator or guest). The
// program sets its own at start; the default gives the logins "admin" and
// "guest" and no usable password.
using BuiltInAccountProvider = std::function<SBuiltInAccount(int accountType)>;

// An empty provider restores the default.
void setBuiltInAccountProvider(BuiltInAccountProvider provider);
SBuiltInAccount builtInAccount(int accountType);
SBuiltInAccount defaultBuiltInAccount(int accountType);

// All users who may log in to the service: those added by administrators and
// the built-in administrator and guest.
class COXTAccountHolder : public COXTObject
{
    OXT_OBJECT(COXTAccountHolder, 5, 1)

public:
    ~COXTAccountHolder() override;
    // Whatever was stored, the built-in administrator holds every right and
    // the guest none; missing built-in accounts are created.
    void afterDeserialize() override;

    // A holder for a new project: exactly the two built-in accounts.
    static COXTAccountHolder *createDefault();

    QMap<QUuid, COXTAccount *> userDefinedAccounts() const { return m_userDefinedAccounts; }
    QMap<QUuid, COXTAccount *> systemAccounts() const { return m_systemAccounts; }

    // User-defined accounts first, then the system accounts; null when absent.
    COXTAccount *account(const QUuid &accountGuid) const;
    // Login comparison without regard to case and surrounding blanks; the
    // account excepted (when given) does not count.
    bool hasLogin(const QString &login, const QUuid &exceptAccountGuid = QUuid()) const;
    bool hasSubdivisionAccounts(const QUuid &subdivisionGuid) const;

    // Both take the account over (a null one is ignored); an account held
    // under the same GUID is deleted.
    void insertUserDefinedAccount(COXTAccount *account);
    void insertSystemAccount(COXTAccount *account);
    // Hands a user-defined account over to the caller; null when absent.
    COXTAccount *takeUserDefinedAccount(const QUuid &accountGuid);

    // Replaces every stored clear password (from an older file) by its hash
    // form; gives how many were replaced.
    int hashClearPasswords(int iterations = kPasswordHashIterations);

    // The holder as clients may see it: same GUIDs, every password empty.
    COXTAccountHolder *createClientView() const;

private:
    QList<COXTAccount *> allAccounts() const;
    COXTAccount *lastSystemAccountOfType(int accountType) const;
    void ensureBuiltInAccount(int accountType);

    QMap<QUuid, COXTAccount *> m_userDefinedAccounts;
    QMap<QUuid, COXTAccount *> m_systemAccounts;
};

} // namespace OXTCore
