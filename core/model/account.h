#pragma once

#include "object.h"

#include <QMap>
#include <QString>
#include <QUuid>

namespace OXTCore {

class COXTCurrentAccount;

// Account types (the int property AccountType). 1 and 2 are the built-in
// system accounts; an administrator adds accounts of type 3.
enum EAccountType : int {
    AccountTypeUndefined = 0,
    AccountTypeAdministrator = 1,
    AccountTypeGuest = 2,
    AccountTypeCustom = 3,
};

// Translated display name of an account type; empty for any other value.
QString accountTypeText(int accountType);
bool isSystemAccountType(int accountType);

// Which of the access rights (operations 10 to 27) an account holds.
class COXTAccessTable : public COXTObject
{
    OXT_OBJECT(COXTAccessTable, 3, 1)

public:
    ~COXTAccessTable() override;
    void afterDeserialize() override;

    static COXTAccessTable *createFullAccessTable();
    static COXTAccessTable *createNoAccessTable();

    // Both leave exactly the operations 10 to 27, all held or all denied.
    void allowAll();
    void denyAll();
    // Sets the given operations; operations the map lacks keep their value.
    void setValues(const QMap<int, bool> &values);
    QMap<int, bool> values() const { return m_values; }
    // Whether the table holds the operation; false when it has no entry.
    bool value(int operation) const { return m_values.value(operation, false); }

    // A new table (with its own GUID) holding the same entries.
    COXTAccessTable *clone() const;

private:
    void setAll(bool held);

    QMap<int, bool> m_values;
};

// One user who may log in to the service.
class COXTAccount : public COXTObject
{
    OXT_OBJECT(COXTAccount, 4, 1)

public:
    // The property ids the service's edit rules name.
    enum : int {
        LoginPropertyId = 24,
        PasswordPropertyId = 28,
        AccountTypePropertyId = 32,
        AccessTablePropertyId = 36,
        SubdivisionGuidPropertyId = 40,
        DescriptionPropertyId = 56,
    };

    ~COXTAccount() override;
    void afterDeserialize() override;

    // A new account holding exactly these values; it takes the table over.
    static COXTAccount *create(const QString &login, const QString &password, int accountType,
                               COXTAccessTable *accessTable, const QUuid &subdivisionGuid,
                               const QString &description);

    QString login() const { return m_login; }
    void setLogin(const QString &login) { m_login = login; }
    QString password() const { return m_password; }
    void setPassword(const QString &password) { m_password = password; }
    int accountType() const { return m_accountType; }
    void setAccountType(int accountType) { m_accountType = accountType; }
    COXTAccessTable *accessTable() const { return m_accessTable; }
    // Takes the table over and deletes the one held before.
    void setAccessTable(COXTAccessTable *table);
    QUuid subdivisionGuid() const { return m_subdivisionGuid; }
    void setSubdivisionGuid(const QUuid &guid) { m_subdivisionGuid = guid; }
    QString description() const { return m_description; }
    void setDescription(const QString &description) { m_description = description; }

    // The account as clients may see it: same GUIDs and values, but an empty
    // password. The caller owns the copy.
    COXTAccount *createClientView() const;
    // The account of a logged-in user: no password, its own copy of the rights.
    COXTCurrentAccount *createCurrentAccount() const;

private:
    QString m_login;
    QString m_password;
    int m_accountType = AccountTypeUndefined;
    COXTAccessTable *m_accessTable = nullptr;
    QUuid m_subdivisionGuid;
    QString m_description;
};

// The account of a logged-in user, without its password.
class COXTCurrentAccount : public COXTObject
{
    OXT_OBJECT(COXTCurrentAccount, 6, 1)

public:
    ~COXTCurrentAccount() override;

    QString login() const { return m_login; }
    void setLogin(const QString &login) { m_login = login; }
    int accountType() const { return m_accountType; }
    void setAccountType(int accountType) { m_accountType = accountType; }
    COXTAccessTable *accessTable() const { return m_accessTable; }
    // Takes the table over and deletes the one held before.
    void setAccessTable(COXTAccessTable *table);
    QUuid subdivisionGuid() const { return m_subdivisionGuid; }
    void setSubdivisionGuid(const QUuid &guid) { m_subdivisionGuid = guid; }
    // Kept in the object only; it is not written.
    QString description() const { return m_description; }
    void setDescription(const QString &description) { m_description = description; }

    // False without a table, and for an operation the table has no entry for.
    bool hasAccess(int operation) const;

private:
    QString m_login;
    int m_accountType = AccountTypeUndefined;
    COXTAccessTable *m_accessTable = nullptr;
    QUuid m_subdivisionGuid;
    QString m_description;
};

} // namespace OXTCore
