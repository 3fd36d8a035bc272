// Login and the account requests.

#include "loginhandler.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QRunnable>
#include <QReadLocker>
#include <QReadWriteLock>
#include <QTimer>
#include <QWriteLocker>

#include <cstring>
#include <limits>
#include <memory>

#include "dispatcher/accounteditrules.h"
#include "dispatcher/addedobjectcheck.h"
#include "dispatcher/accountscopedview.h"
#include "dispatcher/dispatcherjournal.h"
#include "dispatcher/serverreplyfactory.h"
#include "dispatcher/serversharedata.h"
#include "accounts/builtinaccounts.h"
#include "model/account.h"
#include "model/accountholder.h"
#include "model/accountoperations.h"
#include "model/interactionaccountregistry.h"
#include "model/logger.h"
#include "model/message.h"
#include "model/messagecatalogue.h"
#include "model/jsongraph.h"
#include "model/messagefactory.h"
#include "model/passwordhash.h"
#include "model/serversettings.h"
#include "model/shareddatastorage.h"
#include "model/stuff.h"
#include "model/system.h"

namespace OXTServer {

using namespace OXTCore;

namespace {

// Peers' texts are kept and written at this length at most.
constexpr int kMaxClientTextLength = 256;
// The longest a login's copy of the devices keeps the project's writers out at a time.
constexpr int kLoginCopySliceMs = 5;
// Logins answered at once; more wait for a thread.
constexpr int kLoginAnswerThreads = 2;

} // namespace

CDispatcherHandler::THandler CLoginHandler::handlerFor(int code)
{
    switch (code) {
    case MsgLogin: return bind(&CLoginHandler::processLogin);
    case MsgClientIdentification: return bind(&CLoginHandler::processClientIdentification);
    case MsgIdentifyClient: return bind(&CLoginHandler::processIdentifyRequest);
    case MsgAddUser: return bind(&CLoginHandler::processAddUser);
    case MsgRemoveUser: return bind(&CLoginHandler::processRemoveUser);
    case MsgChangeUser: return bind(&CLoginHandler::processChangeUser);
    default: return THandler();
    }
}

// ------------------------------------------------------------ login

void CLoginHandler::processLogin(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (message->parameterCount() != 2 || message->objectCount() != 0)
        return;
    attemptLogin(interactionGuid, message->parameter<QString>(0), message->parameter<QString>(1));
}

// A connection, or a peer address, that failed too often waits before its
// next attempt is checked; meanwhile a newer attempt takes the waiting one's
// place, so a flood of attempts costs one check per pause.
void CLoginHandler::attemptLogin(const QUuid &interactionGuid, const QString &login, const QString &password)
{
    const qint64 wait = m_loginThrottle.waitBefore(interactionGuid, peerAddressOf(interactionGuid));
    if (wait <= 0) {
        checkLogin(interactionGuid, login, password);
        return;
    }
    const bool armed = m_deferredLogins.contains(interactionGuid);
    m_deferredLogins.insert(interactionGuid, {login, password});
    if (armed)
        return;
    QTimer::singleShot(int(wait), &context().contextObject(), [this, interactionGuid] {
        const auto deferred = m_deferredLogins.constFind(interactionGuid);
        if (deferred == m_deferredLogins.constEnd())
            return;
        const SDeferredLogin attempt = *deferred;
        m_deferredLogins.erase(deferred);
        attemptLogin(interactionGuid, attempt.login, attempt.password);
    });
}

// The slow password check runs on copies of the stored hashes, off the
// dispatcher's thread and without the storage's lock, so that no peer's
// logins, failed or not, hold up the project or the other clients.
void CLoginHandler::checkLogin(const QUuid &interactionGuid, const QString &login, const QString &password)
{
    auto candidates = std::make_shared<QList<SLoginCandidate>>();
    {
        QReadLocker locker(CServerSharedDataStorage::lock());
        CServerSharedDataStorage *data = CServerSharedDataStorage::instance();
        if (!data->accountHolder() || !data->system() || !data->serverSettings())
            return;
        *candidates = loginCandidates(data->accountHolder(), login);
    }
    auto matched = std::make_shared<SLoginCandidate>();
    runAside(
        interactionGuid,
        [candidates, matched, password] {
            for (const SLoginCandidate &candidate : qAsConst(*candidates)) {
                if (verifyLoginDigest(password, candidate.storedPassword)) {
                    *matched = candidate;
                    break;
                }
            }
        },
        [this, interactionGuid, login, matched] { finishLogin(interactionGuid, login, *matched); });
}

// Under the storage's lock the account is checked, what it sees is copied
// and its session is recorded, so that every change applied after the copy
// reaches it. The rest of the copy, its views and their text are made aside,
// in a thread of the login's own: the dispatcher serves the other sessions
// meanwhile, and what they send this one waits until its answer has gone.
void CLoginHandler::finishLogin(const QUuid &interactionGuid, const QString &login, const SLoginCandidate &matched)
{
    if (!interactionAlive(interactionGuid))
        return;
    auto answer = std::make_shared<SLoginAnswerWork>();
    {
        QReadLocker locker(CServerSharedDataStorage::lock());
        CServerSharedDataStorage *data = CServerSharedDataStorage::instance();
        if (!data->accountHolder() || !data->system() || !data->serverSettings())
            return;
        // The account may have changed meanwhile: it must still hold the hash that matched.
        const COXTAccount *account =
            matched.accountGuid.isNull() ? nullptr : data->accountHolder()->account(matched.accountGuid);
        if (!account || account->password() != matched.storedPassword) {
            locker.unlock();
            refuseLogin(interactionGuid, login);
            return;
        }
        if (!hasRoomForSession(interactionGuid, account)) {
            locker.unlock();
            refuseSession(interactionGuid, login);
            return;
        }
        m_loginThrottle.forgetConnection(interactionGuid);
        COXTCurrentAccount *current = account->createCurrentAccount();
        answer->view = std::make_unique<CAccountViewCopy>(data->accountHolder(), data->system(),
                                                          account->subdivisionGuid(), current);
        if (!answer->view->isValid()) {
            delete current;
            return;
        }
        answer->settings = std::make_unique<CJsonGraphSnapshot>(data->serverSettings());
        // The session's own goes to the account registry, which may replace
        // it while the answer is written: the answer has its copy.
        answer->current.reset(objectCast<COXTCurrentAccount>(objectFromJson(objectToJson(current), ReadPlain)));
        recordSession(interactionGuid, account, current);
    }
    if (!context().holdSession(interactionGuid))
        return;
    if (!m_answerContext) {
        m_answerContext = std::make_unique<QObject>();
        m_answerThreads.setMaxThreadCount(kLoginAnswerThreads);
    }
    QObject *answerContext = m_answerContext.get();
    m_answerThreads.start(QRunnable::create([this, answerContext, interactionGuid, answer]() mutable {
        // Every change the writers apply meanwhile reaches the session after the answer.
        answer->view->copyDevicesInSlices(kLoginCopySliceMs);
        const QByteArray text = loginAnswerText(*answer);
        answer.reset();
        QMetaObject::invokeMethod(
            answerContext, [this, interactionGuid, text] { sendLoginAnswer(interactionGuid, text); },
            Qt::QueuedConnection);
    }));
}

// Needs no lock: the work holds copies only. When the account sees the
// system whole, the text is put together from the copy's own and those of
// the answer's small objects, as one writer would write the message that
// holds them all: the system's objects are not made again only to be written.
QByteArray CLoginHandler::loginAnswerText(SLoginAnswerWork &answer)
{
    if (answer.view->takesAllAsCopied() && answer.current) {
        const QByteArray text = joinedAnswerText(answer);
        if (!text.isEmpty())
            return text;
    }
    SAccountView view = answer.view->build();
    COXTObject *settings = objectFromJsonDocument(answer.settings->document(), ReadPlain);
    COXTMessage *accepted =
        createLoginAcceptedMessage(answer.current.release(), view.accountHolder, view.system, settings);
    const QByteArray text = objectToJson(accepted);
    delete accepted;
    return text;
}

// The message's own entry comes from a message that holds a stand-in of the
// system with its GUID; the system's entries from the copy, which is given up
// once they are written. The small entries go around the system's in place,
// so that the text of a large project is held once, not twice.
QByteArray CLoginHandler::joinedAnswerText(SLoginAnswerWork &answer)
{
    std::unique_ptr<COXTObject> accounts(answer.view->buildAccounts());
    std::unique_ptr<COXTObject> settings(objectFromJsonDocument(answer.settings->document(), ReadPlain));
    if (!accounts || !settings)
        return QByteArray();
    auto standIn = std::make_unique<COXTObject>();
    standIn->setObjectGuid(answer.view->systemGuid());
    COXTMessage *accepted =
        createLoginAcceptedMessage(answer.current.get(), accounts.get(), standIn.get(), settings.get());
    const QJsonArray entries = QJsonDocument::fromJson(objectToJson(accepted)).array();
    for (int i = accepted->objectCount() - 1; i >= 0; --i)
        accepted->takeObject(i);
    delete accepted;
    const QByteArray current = compactEntriesOf(objectToJson(answer.current.get()));
    const QByteArray accountEntries = compactEntriesOf(objectToJson(accounts.get()));
    const QByteArray settingEntries = compactEntriesOf(objectToJson(settings.get()));
    if (entries.isEmpty() || current.isEmpty() || accountEntries.isEmpty() || settingEntries.isEmpty())
        return QByteArray();
    const QByteArray messageEntry = QJsonDocument(entries.last().toObject()).toJson(QJsonDocument::Compact);
    const QByteArray before = '[' + current + ',' + accountEntries + ',';
    const QByteArray after = ',' + settingEntries + ',' + messageEntry + ']';
    QByteArray text = answer.view->takeSystemEntriesText();
    const qsizetype systemSize = text.size();
    if (systemSize == 0 || systemSize + before.size() + after.size() > std::numeric_limits<int>::max())
        return QByteArray();
    // A large block grows where it lies; the system's entries move once.
    text.resize(int(systemSize + before.size() + after.size()));
    char *data = text.data();
    std::memmove(data + before.size(), data, size_t(systemSize));
    std::memcpy(data, before.constData(), size_t(before.size()));
    std::memcpy(data + before.size() + systemSize, after.constData(), size_t(after.size()));
    return text;
}

void CLoginHandler::sendLoginAnswer(const QUuid &interactionGuid, const QByteArray &accepted)
{
    COXTMessage *identification = createIdentificationRequestMessage();
    const QByteArray identificationText = objectToJson(identification);
    delete identification;
    // A session whose account was removed meanwhile was logged out already.
    context().releaseSession(interactionGuid, {accepted, identificationText},
                             sessionAccounts().contains(interactionGuid));
}

void CLoginHandler::refuseLogin(const QUuid &interactionGuid, const QString &login)
{
    const QString peer = peerAddressOf(interactionGuid);
    const int failures = m_loginThrottle.noteFailure(interactionGuid, peer);
    CLogger::instance()->writeLog(QStringLiteral("Login refused: ")
                                  + CLogger::escaped(login.left(kMaxClientTextLength)) + QStringLiteral(" [") + peer
                                  + QStringLiteral("], failed logins from the address: ")
                                  + QString::number(failures));
    COXTMessage *refused = createLoginRefusedMessage();
    sendMessage(refused, interactionGuid);
    delete refused;
}

bool CLoginHandler::hasRoomForSession(const QUuid &interactionGuid, const COXTAccount *account) const
{
    if (account->accountType() == AccountTypeAdministrator)
        return true;
    const QHash<QUuid, QUuid> &sessions = sessionAccounts();
    int held = 0;
    for (auto it = sessions.cbegin(); it != sessions.cend(); ++it) {
        if (it.value() == account->objectGuid() && it.key() != interactionGuid)
            ++held;
    }
    return held < MaxSessionsPerAccount;
}

// The password was right: the address's failures are not counted.
void CLoginHandler::refuseSession(const QUuid &interactionGuid, const QString &login)
{
    CLogger::instance()->writeLog(QStringLiteral("Login refused: ") + CLogger::escaped(login.left(kMaxClientTextLength))
                                  + QStringLiteral(" [") + peerAddressOf(interactionGuid)
                                  + QStringLiteral("] holds %1 sessions already").arg(MaxSessionsPerAccount));
    sendToOne(createPopUpNoteMessage(
                  QObject::tr("The login was refused: %1 sessions of this account are open already.", "Login")
                      .arg(MaxSessionsPerAccount)),
              interactionGuid);
    COXTMessage *refused = createLoginRefusedMessage();
    sendMessage(refused, interactionGuid);
    delete refused;
}

QString CLoginHandler::peerAddressOf(const QUuid &interactionGuid) const
{
    return context().peerAddress(interactionGuid);
}

void CLoginHandler::recordSession(const QUuid &interactionGuid, const COXTAccount *account,
                                  COXTCurrentAccount *current)
{
    CInteractionAccountRegistry::instance()->insert(interactionGuid, current);
    CClientSessionRegistry::instance()->insert(interactionGuid, account->login(), account->subdivisionGuid());
    sessionAccounts().insert(interactionGuid, account->objectGuid());
}

void CLoginHandler::processClientIdentification(const QUuid &interactionGuid, const COXTMessage *message)
{
    const int count = message->parameterCount();
    if ((count != 2 && count != 3) || message->objectCount() != 0)
        return;
    // Nothing is kept or written for a connection that has not logged in.
    CClientSessionRegistry *sessions = CClientSessionRegistry::instance();
    if (!sessions->contains(interactionGuid))
        return;
    const QString user = message->parameter<QString>(0).left(kMaxClientTextLength);
    const QString address = message->parameter<QString>(1).left(kMaxClientTextLength);
    sessions->setClientUserName(interactionGuid, user);
    sessions->setClientAddress(interactionGuid, address);
    writeConnectLines(interactionGuid, user, address);
}

// A manager asks on an idle link whether the service still answers; the
// answer goes ahead of anything queued for it.
void CLoginHandler::processIdentifyRequest(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (message->hasShape(0, 0))
        sendToOne(createServiceIdentificationMessage(), interactionGuid, true);
}

// Client texts are escaped, and the log line names the socket's own peer
// beside the address the client reports.
void CLoginHandler::writeConnectLines(const QUuid &interactionGuid, const QString &user, const QString &address)
{
    const QString login = CLogger::escaped(CClientSessionRegistry::instance()->login(interactionGuid));
    const QString safeUser = CLogger::escaped(user);
    const QString safeAddress = CLogger::escaped(address);
    const QString peer = peerAddressOf(interactionGuid);
    CLogger::instance()->writeLog(login + QStringLiteral(" | ") + safeUser + QStringLiteral(" | ") + safeAddress
                                      + QStringLiteral(" ") + QObject::tr("Connection", "LogEvent")
                                      + QStringLiteral(" [") + peer + QStringLiteral("]"),
                                  CLogger::Extended);
    appendClientJournalLine(QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"))
                      + QStringLiteral(": Connect ") + login + QStringLiteral(", ") + safeUser
                      + QStringLiteral(", ") + safeAddress + QStringLiteral("\n"));
}

// ------------------------------------------------------------ accounts

// A new account lies within the sender's reach, holds no right the sender
// lacks, has a login of its own and takes no existing account's place.
// Whatever the manager sent as its password, the service hashes it with its
// own work factor, off the dispatcher's thread and before it takes the lock;
// a sent hash is a clear password.
void CLoginHandler::processAddUser(const QUuid &interactionGuid, COXTMessage *message)
{
    if (message->parameterCount() != 0 || message->objectCount() != 1)
        return;
    COXTObject *object = message->takeObject(0);
    auto *account = objectCast<COXTAccount>(object);
    if (!account) {
        delete object;
        return;
    }
    struct SPending
    {
        std::unique_ptr<COXTAccount> account;
        QString clear;
        QString hashed;
    };
    auto pending = std::make_shared<SPending>();
    pending->account.reset(account);
    pending->clear = account->password();
    runAside(
        interactionGuid, [pending] { pending->hashed = hashClearPassword(pending->clear); },
        [this, interactionGuid, pending] {
            std::unique_ptr<COXTAccount> added(std::move(pending->account));
            added->setPassword(pending->hashed);
            if (interactionAlive(interactionGuid))
                addUser(interactionGuid, added);
        });
}

// The account stays with the caller when it is refused.
void CLoginHandler::addUser(const QUuid &interactionGuid, std::unique_ptr<COXTAccount> &account)
{
    QWriteLocker locker(CServerSharedDataStorage::lock());
    CServerSharedDataStorage *data = CServerSharedDataStorage::instance();
    COXTAccountHolder *holder = data->accountHolder();
    const CAccountEditRules rules(interactionGuid, sessionAccountGuid(interactionGuid));
    const QMap<int, bool> rights = account->accessTable() ? account->accessTable()->values() : QMap<int, bool>();
    if (!holder || !data->system() || isSystemAccountType(account->accountType())
        || !rules.mayAssignScope(account->subdivisionGuid()) || !rules.grantsOnlyHeldRights(rights)
        || account->login().trimmed().isEmpty() || holder->hasLogin(account->login()))
        return;
    if (holder->account(account->objectGuid()) || !isNewToProject(account.get())) {
        sendRefusalNote(interactionGuid, QObject::tr("The user", "AddObject"),
                        QObject::tr("it has the GUID of an object the project already holds", "AddObject"));
        return;
    }
    COXTAccount *added = account.release();
    holder->insertUserDefinedAccount(added);
    broadcastAddedUser(added);
}

// The received message carries the password, so the clients get the account
// as stored, without it; only the sessions that see its subdivision.
void CLoginHandler::broadcastAddedUser(const COXTAccount *account)
{
    COXTMessage *added = createAddUserMessage(account->createClientView());
    added->setMessageType(added->code());
    sendWithinScope(added, account->subdivisionGuid());
    delete added;
}

SHandlerOutcome CLoginHandler::processRemoveUser(const QUuid &interactionGuid, const COXTMessage *message)
{
    if (message->parameterCount() != 1 || message->objectCount() != 0)
        return SHandlerOutcome::notApplied();
    const QUuid accountGuid = message->parameter<QUuid>(0);
    QWriteLocker locker(CServerSharedDataStorage::lock());
    COXTAccountHolder *holder = CServerSharedDataStorage::instance()->accountHolder();
    const COXTAccount *target = holder ? holder->userDefinedAccounts().value(accountGuid) : nullptr;
    if (!CAccountEditRules(interactionGuid, sessionAccountGuid(interactionGuid)).mayEdit(target))
        return SHandlerOutcome::notApplied();
    const QUuid subdivisionGuid = target->subdivisionGuid();
    delete holder->takeUserDefinedAccount(accountGuid);
    dropSessionsOfAccount(accountGuid);
    return SHandlerOutcome::appliedWithin(subdivisionGuid);
}

// The rights the account ends up with, not only those granted, must be the
// sender's own.
SHandlerOutcome CLoginHandler::processChangeUser(const QUuid &interactionGuid, const COXTMessage *message)
{
    const int count = message->parameterCount();
    if (count % 2 != 1 || message->objectCount() != 0)
        return SHandlerOutcome::notApplied();
    const QUuid accountGuid = message->parameter<QUuid>(0);
    QMap<int, bool> values;
    for (int i = 0; i < (count - 1) / 2; ++i)
        values.insert(int(message->parameter<uint>(2 * i + 1)), message->parameter<bool>(2 * i + 2));
    QWriteLocker locker(CServerSharedDataStorage::lock());
    COXTAccountHolder *holder = CServerSharedDataStorage::instance()->accountHolder();
    COXTAccount *account = holder ? holder->account(accountGuid) : nullptr;
    if (!account || !account->accessTable())
        return SHandlerOutcome::notApplied();
    QMap<int, bool> result = account->accessTable()->values();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        result.insert(it.key(), it.value());
    const CAccountEditRules rules(interactionGuid, sessionAccountGuid(interactionGuid));
    if (!rules.mayEdit(account) || !rules.grantsOnlyHeldRights(result))
        return SHandlerOutcome::notApplied();
    account->accessTable()->setValues(values);
    refreshSessionsOfAccount(account);
    return SHandlerOutcome::appliedWithin(account->subdivisionGuid());
}

// ------------------------------------------------------------ live sessions

void CLoginHandler::refreshSessionsOfAccount(const COXTAccount *account)
{
    if (!account)
        return;
    const QHash<QUuid, QUuid> &sessions = sessionAccounts();
    for (auto it = sessions.cbegin(); it != sessions.cend(); ++it) {
        if (it.value() != account->objectGuid())
            continue;
        CInteractionAccountRegistry::instance()->insert(it.key(), account->createCurrentAccount());
        CClientSessionRegistry::instance()->setSubdivisionGuid(it.key(), account->subdivisionGuid());
    }
}

void CLoginHandler::dropSessionsOfAccount(const QUuid &accountGuid)
{
    QHash<QUuid, QUuid> &sessions = sessionAccounts();
    for (auto it = sessions.begin(); it != sessions.end();) {
        if (it.value() != accountGuid) {
            ++it;
            continue;
        }
        CInteractionAccountRegistry::instance()->remove(it.key());
        CClientSessionRegistry::instance()->remove(it.key());
        context().setLoggedIn(it.key(), false);
        it = sessions.erase(it);
    }
}

void CLoginHandler::forgetInteraction(const QUuid &interactionGuid)
{
    m_loginThrottle.forgetConnection(interactionGuid);
    m_deferredLogins.remove(interactionGuid);
}

} // namespace OXTServer
