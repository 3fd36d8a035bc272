/*
 * Keeps the accounts that may log in, in two GUID-keyed maps that own them: user-defined and
 * system accounts. Both createDefault and afterDeserialize go through ensureBuiltInAccount, so a
 * new and a loaded holder alike end with an administrator and a guest whose rights follow from
 * their type. The login and password of a built-in account that has to be created come from a
 * process-wide provider guarded by a mutex, or from a default when none is set. Login and
 * subdivision checks cover both maps through allAccounts, and createClientView makes a deep copy
 * without passwords.
 */
#include "accountholder.h"

#include "passwordhash.h"
#include "properties.h"

#include <QMutex>

namespace OXTCore {

// --------------------------------------------------------- built-in accounts

namespace {

QMutex &providerMutex()
{
    static QMutex mutex;
    return mutex;
}

// A local static is built on first use, so the provider can be set even during static
// initialisation. Access it only with providerMutex held.
BuiltInAccountProvider &provider()
{
    static BuiltInAccountProvider current;
    return current;
}

void insertOwned(QMap<QUuid, COXTAccount *> &map, COXTAccount *account)
{
    if (!account)
        return;
    COXTAccount *held = map.value(account->objectGuid(), nullptr);
    // Inserting the pointer already held must not delete it, as the map goes on using it.
    if (held != account)
        delete held;
    map.insert(account->objectGuid(), account);
}

QString normalizedLogin(const QString &login)
{
    // Both " Admin " and "ADMIN" become "ADMIN"; blanks inside the login are kept.
    return login.toUpper().trimmed();
}

} // namespace

void setBuiltInAccountProvider(BuiltInAccountProvider newProvider)
{
    QMutexLocker locker(&providerMutex());
    provider() = std::move(newProvider);
}

SBuiltInAccount defaultBuiltInAccount(int accountType)
{
    SBuiltInAccount account;
    account.login = accountType == AccountTypeAdministrator ? QStringLiteral("admin") : QStringLiteral("guest");
    account.password = unusablePasswordHash();
    return account;
}

SBuiltInAccount builtInAccount(int accountType)
{
    // The provider is copied under the lock and called after its release, so a provider that
    // itself calls setBuiltInAccountProvider does not deadlock on the non-recursive mutex.
    BuiltInAccountProvider current;
    {
        QMutexLocker locker(&providerMutex());
        current = provider();
    }
    return current ? current(accountType) : defaultBuiltInAccount(accountType);
}

// ------------------------------------------------------------------- holder

COXTAccountHolder::~COXTAccountHolder()
{
    deleteOwnedProperties(ClassID);
}

COXTAccountHolder *COXTAccountHolder::createDefault()
{
    auto *holder = new COXTAccountHolder;
    holder->ensureBuiltInAccount(AccountTypeAdministrator);
    holder->ensureBuiltInAccount(AccountTypeGuest);
    return holder;
}

void COXTAccountHolder::afterDeserialize()
{
    ensureBuiltInAccount(AccountTypeAdministrator);
    ensureBuiltInAccount(AccountTypeGuest);
}

COXTAccount *COXTAccountHolder::lastSystemAccountOfType(int accountType) const
{
    // QMap is walked in ascending key order, so among several accounts of one type the one with
    // the greatest GUID is returned.
    COXTAccount *last = nullptr;
    for (COXTAccount *account : m_systemAccounts) {
        if (account && account->accountType() == accountType)
            last = account;
    }
    return last;
}

// Resets the rights of the built-in account of the type, or creates it.
void COXTAccountHolder::ensureBuiltInAccount(int accountType)
{
    const bool full = accountType == AccountTypeAdministrator;
    // An existing account keeps its login, password and GUID; only the rights are reset. The
    // provider is not asked, so a new provider does not rename accounts already stored.
    if (COXTAccount *account = lastSystemAccountOfType(accountType)) {
        if (!account->accessTable())
            account->setAccessTable(full ? COXTAccessTable::createFullAccessTable()
                                         : COXTAccessTable::createNoAccessTable());
        else if (full)
            account->accessTable()->allowAll();
        else
            account->accessTable()->denyAll();
        return;
    }
    const SBuiltInAccount builtIn = builtInAccount(accountType);
    COXTAccessTable *table = full ? COXTAccessTable::createFullAccessTable() : COXTAccessTable::createNoAccessTable();
    insertSystemAccount(COXTAccount::create(builtIn.login, builtIn.password, accountType, table, QUuid(), QString()));
}

QList<COXTAccount *> COXTAccountHolder::allAccounts() const
{
    QList<COXTAccount *> accounts = m_userDefinedAccounts.values();
    accounts += m_systemAccounts.values();
    return accounts;
}

COXTAccount *COXTAccountHolder::account(const QUuid &accountGuid) const
{
    if (COXTAccount *found = m_userDefinedAccounts.value(accountGuid, nullptr))
        return found;
    return m_systemAccounts.value(accountGuid, nullptr);
}

// When an account is being edited, its own GUID goes in exceptAccountGuid, or its unchanged login
// would count as taken.
bool COXTAccountHolder::hasLogin(const QString &login, const QUuid &exceptAccountGuid) const
{
    const QString wanted = normalizedLogin(login);
    for (const COXTAccount *account : allAccounts()) {
        if (account && account->objectGuid() != exceptAccountGuid && normalizedLogin(account->login()) == wanted)
            return true;
    }
    return false;
}

// The built-in accounts are created with a null subdivision GUID, so asking for the null GUID
// finds them.
bool COXTAccountHolder::hasSubdivisionAccounts(const QUuid &subdivisionGuid) const
{
    for (const COXTAccount *account : allAccounts()) {
        if (account && account->subdivisionGuid() == subdivisionGuid)
            return true;
    }
    return false;
}

void COXTAccountHolder::insertUserDefinedAccount(COXTAccount *account)
{
    insertOwned(m_userDefinedAccounts, account);
}

void COXTAccountHolder::insertSystemAccount(COXTAccount *account)
{
    insertOwned(m_systemAccounts, account);
}

// Looks only among the user-defined accounts, so the GUID of a system account gives null and that
// account stays.
COXTAccount *COXTAccountHolder::takeUserDefinedAccount(const QUuid &accountGuid)
{
    return m_userDefinedAccounts.take(accountGuid);
}

// Covers the system accounts too, since a provider may give a clear password.
int COXTAccountHolder::hashClearPasswords(int iterations)
{
    int count = 0;
    for (COXTAccount *account : allAccounts()) {
        if (account && isClearPasswordFromOlderFile(account->password())) {
            account->setPassword(hashClearPassword(account->password(), iterations));
            ++count;
        }
    }
    return count;
}

COXTAccountHolder *COXTAccountHolder::createClientView() const
{
    auto *view = new COXTAccountHolder;
    view->setObjectGuid(objectGuid());
    for (auto it = m_userDefinedAccounts.constBegin(); it != m_userDefinedAccounts.constEnd(); ++it) {
        if (it.value())
            view->m_userDefinedAccounts.insert(it.key(), it.value()->createClientView());
    }
    for (auto it = m_systemAccounts.constBegin(); it != m_systemAccounts.constEnd(); ++it) {
        if (it.value())
            view->m_systemAccounts.insert(it.key(), it.value()->createClientView());
    }
    return view;
}

void COXTAccountHolder::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTAccountHolder>("COXTAccountHolder");
    addProperty(info, "UserDefinedAccounts", 24, &COXTAccountHolder::m_userDefinedAccounts, EChange::No);
    addProperty(info, "SystemAccounts", 28, &COXTAccountHolder::m_systemAccounts, EChange::No);
    registerClassInfo(info);
}

OXT_REGISTER_CLASS(COXTAccountHolder)

} // namespace OXTCore
