// Login and the account requests of the server dispatcher.

#include "serverdispatcher.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QReadLocker>
#include <QReadWriteLock>
#include <QWriteLocker>

#include "dispatcher/accountscopedview.h"
#include "dispatcher/dispatcherjournal.h"
#include "dispatcher/serverinteractionmanager.h"
#include "dispatcher/serverreplyfactory.h"
#include "dispatcher/serversharedata.h"
#include "host/builtinaccounts.h"
#include "model/account.h"
#include "model/accountholder.h"
#include "model/accountoperations.h"
#include "model/interactionaccountregistry.h"
#include "model/logger.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "model/passwordhash.h"
#include "model/serversettings.h"
#include "model/shareddatastorage.h"
#include "model/stuff.h"
#include "model/system.h"

namespace OXTServer {

using namespace OXTCore;

namespace {

// A null guid means the account is tied to no subdivision and passes. Any other guid must be found
// in the system's holder, so a system without a holder refuses it.
bool subdivisionAccepted(const COXTSystem *system, const QUuid &subdivisionGuid)
{
    if (subdivisionGuid.isNull())
        return true;
    const COXTStuffHolder *holder = system->stuffHolder();
    return holder && holder->findSubdivision(subdivisionGuid);
}

// The manager sends a new account's password as typed; only its login
// digest's salted hash is kept.
void storePasswordHash(COXTAccount *account)
{
    // A value already in hash form is stored as it came, because hashing it again would give a
    // different value.
    if (!isPasswordHash(account->password()))
        account->setPassword(hashClearPassword(account->password()));
}

} // namespace

// ------------------------------------------------------------ login

void CServerDispatcher::processLogin(const QUuid &interactionGuid, const COXTMessage *message)
{
    // A message of any other shape is dropped without a reply. The counts are checked first
    // because the parameters below are read by position.
    if (message->parameterCount() != 2 || message->objectCount() != 0)
        return;
    const QString login = message->parameter<QString>(0);
    const QString password = message->parameter<QString>(1);
    // The read lock lasts until the method returns, acceptLogin included: the account found below
    // and the settings put into the reply belong to the shared storage.
    QReadLocker locker(CServerSharedDataStorage::lock());
    CServerSharedDataStorage *data = CServerSharedDataStorage::instance();
    if (!data->accountHolder() || !data->system() || !data->serverSettings())
        return;
    const COXTAccount *account = accountByLogin(data->accountHolder(), login, password);
    // The refusal is created without arguments, so the client gets no reason from here. It still
    // belongs to this method after sendMessage and is deleted here.
    if (!account) {
        COXTMessage *refused = createLoginRefusedMessage();
        sendMessage(refused, interactionGuid);
        delete refused;
        return;
    }
    acceptLogin(interactionGuid, account);
}

// Runs under the read lock that processLogin holds. The session is entered in the registries
// before the replies go out, so its rights and login can be looked up by the time the client
// answers.
void CServerDispatcher::acceptLogin(const QUuid &interactionGuid, const COXTAccount *account)
{
    CServerSharedDataStorage *data = CServerSharedDataStorage::instance();
    // This object is owned here until the registry insert below, so the early return has to delete
    // it by hand.
    COXTCurrentAccount *current = account->createCurrentAccount();
    SAccountView view = buildAccountView(data->accountHolder(), data->system(), account->subdivisionGuid(), current);
    // Without a system view the login ends with nothing registered and no reply sent.
    if (!view.system) {
        delete current;
        return;
    }
    CInteractionAccountRegistry::instance()->insert(interactionGuid, current);
    CClientSessionRegistry::instance()->insert(interactionGuid, account->login(), account->subdivisionGuid());
    // Ties the connection to its account guid, which lets a later change or removal of the account
    // find the live sessions through refreshSessionsOfAccount and dropSessionsOfAccount.
    m_sessionAccounts.insert(interactionGuid, account->objectGuid());

    COXTMessage *accepted = createLoginAcceptedMessage(current, view.accountHolder, view.system,
                                                       data->serverSettings());
    COXTMessage *identification = createIdentificationRequestMessage();
    sendMessage(accepted, interactionGuid);
    sendMessage(identification, interactionGuid);
    // Deleting the message also deletes the objects in it. The current account now belongs to the
    // registry and the settings to the shared storage, so both are taken out first; otherwise
    // those two would keep dangling pointers.
    removeMessageObject(accepted, current);
    removeMessageObject(accepted, data->serverSettings());
    if (CServerInteractionManager *manager = serverInteractionManager())
        manager->setLoggedIn(interactionGuid, true);
    // The views are copies: the message deletes them.
    delete identification;
    delete accepted;
}

// Handles the client's answer to the identification request that acceptLogin sends. A third
// parameter is allowed but not read.
void CServerDispatcher::processClientIdentification(const QUuid &interactionGuid, const COXTMessage *message)
{
    const int count = message->parameterCount();
    if ((count != 2 && count != 3) || message->objectCount() != 0)
        return;
    const QString user = message->parameter<QString>(0);
    const QString address = message->parameter<QString>(1);
    CClientSessionRegistry *sessions = CClientSessionRegistry::instance();
    // The texts are kept as received, because writeDisconnectLines reads them again when the
    // connection ends and escapes them itself.
    sessions->setClientUserName(interactionGuid, user);
    sessions->setClientAddress(interactionGuid, address);
    writeConnectLines(interactionGuid, user, address);
}

// Client texts are escaped, and the log line names the socket's own peer
// beside the address the client reports.
void CServerDispatcher::writeConnectLines(const QUuid &interactionGuid, const QString &user, const QString &address)
{
    const QString login = CLogger::escaped(CClientSessionRegistry::instance()->login(interactionGuid));
    const QString safeUser = CLogger::escaped(user);
    const QString safeAddress = CLogger::escaped(address);
    const CServerInteractionManager *manager = serverInteractionManager();
    // With no manager the peer stays empty and the log line ends in an empty pair of brackets.
    const QString peer = manager ? manager->peerAddress(interactionGuid) : QString();
    CLogger::instance()->writeLog(login + QStringLiteral(" | ") + safeUser + QStringLiteral(" | ") + safeAddress
                                      + QStringLiteral(" ") + QObject::tr("Connection", "LogEvent")
                                      + QStringLiteral(" [") + peer + QStringLiteral("]"),
                                  CLogger::Extended);
    // The journal line carries the reported address only; the socket's peer goes to the log alone.
    appendClientJournalLine(QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"))
                      + QStringLiteral(": Connect ") + login + QStringLiteral(", ") + safeUser
                      + QStringLiteral(", ") + safeAddress + QStringLiteral("\n"));
}

// ------------------------------------------------------------ accounts

// No account may be given rights that the sender does not hold itself.
bool CServerDispatcher::grantsOnlyHeldRights(const QUuid &interactionGuid, const QMap<int, bool> &values) const
{
    CInteractionAccountRegistry *registry = CInteractionAccountRegistry::instance();
    // Only entries set to true are tested, so anyone who may send the request can switch a right
    // off without holding it. For the values 3 = true and 7 = false, only right 3 is looked up. An
    // empty map passes.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it.value() && !registry->hasAccess(interactionGuid, it.key()))
            return false;
    }
    return true;
}

void CServerDispatcher::processAddUser(const QUuid &interactionGuid, COXTMessage *message)
{
    if (message->parameterCount() != 0 || message->objectCount() != 1)
        return;
    // Taking the object out of the message makes this method its owner, so each exit below either
    // deletes it or hands it to the account holder.
    COXTObject *object = message->takeObject(0);
    auto *account = objectCast<COXTAccount>(object);
    if (!account) {
        delete object;
        return;
    }
    QWriteLocker locker(CServerSharedDataStorage::lock());
    CServerSharedDataStorage *data = CServerSharedDataStorage::instance();
    // An account without an access table counts as asking for no rights and passes the rights
    // check.
    const QMap<int, bool> rights = account->accessTable() ? account->accessTable()->values() : QMap<int, bool>();
    // Missing shared data, an unknown subdivision, a system account type or a right the sender
    // lacks all end the same way: the account is deleted and no reply is sent.
    if (!data->accountHolder() || !data->system() || !subdivisionAccepted(data->system(), account->subdivisionGuid())
        || isSystemAccountType(account->accountType()) || !grantsOnlyHeldRights(interactionGuid, rights)) {
        delete account;
        return;
    }
    // Must come before the insert, so that the holder never receives a password as typed from
    // here.
    storePasswordHash(account);
    data->accountHolder()->insertUserDefinedAccount(account);
    // The account belongs to the holder now. The write lock is still held, so it can be read for
    // the broadcast.
    broadcastAddedUser(account);
}

// The received message carries the password, so the clients get the account
// as stored, without it.
void CServerDispatcher::broadcastAddedUser(const COXTAccount *account)
{
    COXTMessage *added = createAddUserMessage(account->createClientView());
    added->setMessageType(added->code());
    sendMessageToAll(added);
    delete added;
}

void CServerDispatcher::processRemoveUser(const COXTMessage *message)
{
    if (message->parameterCount() != 1 || message->objectCount() != 0)
        return;
    const QUuid accountGuid = message->parameter<QUuid>(0);
    QWriteLocker locker(CServerSharedDataStorage::lock());
    COXTAccountHolder *holder = CServerSharedDataStorage::instance()->accountHolder();
    // A missing holder and an unknown guid both give null, and the request then ends with no
    // change and no markApplied.
    COXTAccount *account = holder ? holder->takeUserDefinedAccount(accountGuid) : nullptr;
    if (!account)
        return;
    delete account;
    // Only the guid is needed here, so the sessions can be dropped after the account itself is
    // gone.
    dropSessionsOfAccount(accountGuid);
    markApplied();
}

void CServerDispatcher::processChangeUser(const QUuid &interactionGuid, const COXTMessage *message)
{
    const int count = message->parameterCount();
    // The message is an account guid followed by pairs of right and value, so its count is odd.
    // With 5 parameters the loop reads pairs 1, 2 and 3, 4. An even count, zero included, is
    // dropped. If a right occurs twice, the last value wins.
    if (count % 2 != 1 || message->objectCount() != 0)
        return;
    const QUuid accountGuid = message->parameter<QUuid>(0);
    QMap<int, bool> values;
    for (int i = 0; i < (count - 1) / 2; ++i)
        values.insert(int(message->parameter<uint>(2 * i + 1)), message->parameter<bool>(2 * i + 2));
    // Checked before the write lock is taken, since it needs only the sender's registry entry and
    // the values just read.
    if (!grantsOnlyHeldRights(interactionGuid, values))
        return;
    QWriteLocker locker(CServerSharedDataStorage::lock());
    COXTAccountHolder *holder = CServerSharedDataStorage::instance()->accountHolder();
    COXTAccount *account = holder ? holder->account(accountGuid) : nullptr;
    if (!account || !account->accessTable())
        return;
    account->accessTable()->setValues(values);
    // Live sessions work with the current account created at login, so the changed table reaches
    // them only when that object is replaced.
    refreshSessionsOfAccount(account);
    markApplied();
}

// ------------------------------------------------------------ live sessions

void CServerDispatcher::refreshSessionsOfAccount(const COXTAccount *account)
{
    if (!account)
        return;
    // One account can be logged in over several connections. Each gets a current account of its
    // own, because the registry holds one per connection.
    for (auto it = m_sessionAccounts.cbegin(); it != m_sessionAccounts.cend(); ++it) {
        if (it.value() == account->objectGuid())
            CInteractionAccountRegistry::instance()->insert(it.key(), account->createCurrentAccount());
    }
}

// Undoes what acceptLogin recorded for each session of the account. The connection itself is not
// closed here; it is only marked as no longer logged in.
void CServerDispatcher::dropSessionsOfAccount(const QUuid &accountGuid)
{
    CServerInteractionManager *manager = serverInteractionManager();
    for (auto it = m_sessionAccounts.begin(); it != m_sessionAccounts.end();) {
        if (it.value() != accountGuid) {
            ++it;
            continue;
        }
        CInteractionAccountRegistry::instance()->remove(it.key());
        CClientSessionRegistry::instance()->remove(it.key());
        if (manager)
            manager->setLoggedIn(it.key(), false);
        // Erase comes last because it.key() is needed until then. It returns the next entry, so
        // only the branch for other accounts advances the iterator.
        it = m_sessionAccounts.erase(it);
    }
}

// Has to run after slotInteractionRemoved, which still reads the session's login, user and address
// for the disconnect lines. The entries may already be gone if the account was removed earlier.
void CServerDispatcher::slotFreeRelatedObjects(const QUuid &interactionGuid)
{
    m_sessionAccounts.remove(interactionGuid);
    CInteractionAccountRegistry::instance()->remove(interactionGuid);
    CClientSessionRegistry::instance()->remove(interactionGuid);
    dropMediaTransfers(interactionGuid);
}

} // namespace OXTServer
