/*
 * Implements user accounts and the table of rights each of them owns. A COXTAccount holds the
 * login, password, type and a COXTAccessTable that maps operation ids to held or denied. Two
 * derived forms leave the password out: createClientView gives a copy that keeps the GUIDs, and
 * createCurrentAccount gives a COXTCurrentAccount whose hasAccess answers from a cloned table.
 * Loaded tables and accounts pass through afterDeserialize, which fills in whatever rights are
 * missing as denied.
 */
#include "account.h"

#include "accountoperations.h"
#include "properties.h"

#include <QObject>

namespace OXTCore {

// The second argument of tr is a disambiguation that takes part in the translation lookup, so
// changing it loses the existing translations.
QString accountTypeText(int accountType)
{
    switch (accountType) {
    case AccountTypeUndefined: return QObject::tr("Undefined type", "OXTAccountsEnum");
    case AccountTypeAdministrator: return QObject::tr("Administrator (system type)", "OXTAccountsEnum");
    case AccountTypeGuest: return QObject::tr("Guest (system type)", "OXTAccountsEnum");
    case AccountTypeCustom: return QObject::tr("Custom type", "OXTAccountsEnum");
    default: return QString();
    }
}

bool isSystemAccountType(int accountType)
{
    return accountType == AccountTypeAdministrator || accountType == AccountTypeGuest;
}

// ------------------------------------------------------------ access table

COXTAccessTable::~COXTAccessTable() = default;

// Entries already present stay as stored, and ids outside 10 to 27 are left alone. A document with
// only 10 and 12 set to true ends with those two held and with 11 and 13 to 27 denied.
void COXTAccessTable::afterDeserialize()
{
    // An older or partial document lacks some rights: they count as denied.
    for (int id = kFirstAccessOperation; id <= kLastAccessOperation; ++id) {
        if (!m_values.contains(id))
            m_values.insert(id, false);
    }
}

COXTAccessTable *COXTAccessTable::createFullAccessTable()
{
    auto *table = new COXTAccessTable;
    table->allowAll();
    return table;
}

COXTAccessTable *COXTAccessTable::createNoAccessTable()
{
    auto *table = new COXTAccessTable;
    table->denyAll();
    return table;
}

void COXTAccessTable::setAll(bool held)
{
    // Clearing first drops entries with ids outside the range, which setValues can bring in.
    m_values.clear();
    for (int id = kFirstAccessOperation; id <= kLastAccessOperation; ++id)
        m_values.insert(id, held);
}

void COXTAccessTable::allowAll()
{
    setAll(true);
}

void COXTAccessTable::denyAll()
{
    setAll(false);
}

void COXTAccessTable::setValues(const QMap<int, bool> &values)
{
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        m_values.insert(it.key(), it.value());
}

COXTAccessTable *COXTAccessTable::clone() const
{
    auto *table = new COXTAccessTable;
    // The GUID is not copied here; createClientView sets it where the copy must stand for the same
    // object.
    table->m_values = m_values;
    return table;
}

void COXTAccessTable::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTAccessTable>("COXTAccessTable");
    addProperty(info, "Values", 24, &COXTAccessTable::m_values, EChange::No);
    registerClassInfo(info);
}

// ------------------------------------------------------------------ account

COXTAccount::~COXTAccount()
{
    // m_accessTable is not deleted by name: it is registered in createClassInfo under this
    // ClassID, which the call is given.
    deleteOwnedProperties(ClassID);
}

void COXTAccount::afterDeserialize()
{
    if (!m_accessTable)
        m_accessTable = COXTAccessTable::createNoAccessTable();
}

// A null table is accepted and stays null, since afterDeserialize is not called here. The password
// is stored exactly as given, without hashing.
COXTAccount *COXTAccount::create(const QString &login, const QString &password, int accountType,
                                 COXTAccessTable *accessTable, const QUuid &subdivisionGuid,
                                 const QString &description)
{
    auto *account = new COXTAccount;
    account->m_login = login;
    account->m_password = password;
    account->m_accountType = accountType;
    account->m_accessTable = accessTable;
    account->m_subdivisionGuid = subdivisionGuid;
    account->m_description = description;
    return account;
}

void COXTAccount::setAccessTable(COXTAccessTable *table)
{
    // Setting the table already held must do nothing, or the delete below would leave the account
    // pointing at a destroyed object.
    if (table == m_accessTable)
        return;
    delete m_accessTable;
    m_accessTable = table;
}

COXTAccount *COXTAccount::createClientView() const
{
    COXTAccessTable *table = nullptr;
    if (m_accessTable) {
        // Same GUIDs as the original, so that the clients' change records and
        // user requests name the service's objects.
        table = m_accessTable->clone();
        table->setObjectGuid(m_accessTable->objectGuid());
    }
    // The empty string takes the place of the password, which thus never enters the copy.
    COXTAccount *view = create(m_login, QString(), m_accountType, table, m_subdivisionGuid, m_description);
    view->setObjectGuid(objectGuid());
    return view;
}

// The rights are cloned, so a later change to this account's table does not reach a
// COXTCurrentAccount made before it. Without a table the result has none either, and hasAccess
// then denies each operation.
COXTCurrentAccount *COXTAccount::createCurrentAccount() const
{
    auto *current = new COXTCurrentAccount;
    current->setLogin(m_login);
    current->setAccountType(m_accountType);
    current->setSubdivisionGuid(m_subdivisionGuid);
    current->setDescription(m_description);
    if (m_accessTable)
        current->setAccessTable(m_accessTable->clone());
    return current;
}

void COXTAccount::createClassInfo()
{
    // Built by hand: create is overloaded, so the factory is named explicitly.
    auto *info = new SClassInfo;
    info->classId = ClassID;
    info->baseClassId = BaseClassID;
    info->className = QStringLiteral("COXTAccount");
    info->factory = static_cast<COXTObject *(*)()>(&COXTAccount::create);
    addProperty(info, "Login", LoginPropertyId, &COXTAccount::m_login, EChange::Yes);
    addProperty(info, "Password", PasswordPropertyId, &COXTAccount::m_password, EChange::Yes);
    addProperty(info, "AccountType", AccountTypePropertyId, &COXTAccount::m_accountType, EChange::No);
    addProperty(info, "AccessTable", AccessTablePropertyId, &COXTAccount::m_accessTable, EChange::No);
    addProperty(info, "SubdivisionGuid", SubdivisionGuidPropertyId, &COXTAccount::m_subdivisionGuid, EChange::Yes);
    addProperty(info, "Description", DescriptionPropertyId, &COXTAccount::m_description, EChange::Yes);
    registerClassInfo(info);
}

// ---------------------------------------------------------- current account

COXTCurrentAccount::~COXTCurrentAccount()
{
    deleteOwnedProperties(ClassID);
}

void COXTCurrentAccount::setAccessTable(COXTAccessTable *table)
{
    if (table == m_accessTable)
        return;
    delete m_accessTable;
    m_accessTable = table;
}

// The account type plays no part: an administrator passes only because its table holds the
// operation.
bool COXTCurrentAccount::hasAccess(int operation) const
{
    return m_accessTable && m_accessTable->value(operation);
}

void COXTCurrentAccount::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTCurrentAccount>("COXTCurrentAccount");
    addProperty(info, "Login", 24, &COXTCurrentAccount::m_login, EChange::No);
    addProperty(info, "AccountType", 36, &COXTCurrentAccount::m_accountType, EChange::No);
    addProperty(info, "AccessTable", 40, &COXTCurrentAccount::m_accessTable, EChange::No);
    addProperty(info, "SubdivisionGuid", 44, &COXTCurrentAccount::m_subdivisionGuid, EChange::No);
    registerClassInfo(info);
}

OXT_REGISTER_CLASS(COXTAccessTable)
OXT_REGISTER_CLASS(COXTAccount)
OXT_REGISTER_CLASS(COXTCurrentAccount)

} // namespace OXTCore
