#pragma once

#include <QHash>
#include <QString>

#include <memory>

#include "dispatcher/dispatcherhandler.h"
#include "dispatcher/loginthrottle.h"

namespace OXTCore {
class COXTAccount;
class COXTCurrentAccount;
class CJsonGraphSnapshot;
} // namespace OXTCore

namespace OXTServer {

struct SLoginCandidate;
class CAccountViewCopy;

// Login (code 1), the client's identification (57) and the account requests
// (36 to 38); live sessions follow their account.
class CLoginHandler : public CDispatcherHandler
{
public:
    using CDispatcherHandler::CDispatcherHandler;

    THandler handlerFor(int code) override;
    void forgetInteraction(const QUuid &interactionGuid) override;

    // New rights and subdivision at once, a deleted account's sessions logged
    // out. The caller holds the storage's lock.
    void refreshSessionsOfAccount(const OXTCore::COXTAccount *account);
    void dropSessionsOfAccount(const QUuid &accountGuid);

private:
    void processLogin(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void attemptLogin(const QUuid &interactionGuid, const QString &login, const QString &password);
    void checkLogin(const QUuid &interactionGuid, const QString &login, const QString &password);
    void finishLogin(const QUuid &interactionGuid, const QString &login, const SLoginCandidate &matched);
    void refuseLogin(const QUuid &interactionGuid, const QString &login);
    // The address of the connection's peer as the socket knows it.
    QString peerAddressOf(const QUuid &interactionGuid) const;
    void recordSession(const QUuid &interactionGuid, const OXTCore::COXTAccount *account,
                       OXTCore::COXTCurrentAccount *current);
    void sendLoginAnswer(const QUuid &interactionGuid, OXTCore::COXTCurrentAccount *current,
                         const CAccountViewCopy &copy, const OXTCore::CJsonGraphSnapshot &settingsCopy);
    void processClientIdentification(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processIdentifyRequest(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void writeConnectLines(const QUuid &interactionGuid, const QString &user, const QString &address);
    void processAddUser(const QUuid &interactionGuid, OXTCore::COXTMessage *message);
    void addUser(const QUuid &interactionGuid, std::unique_ptr<OXTCore::COXTAccount> &account);
    void broadcastAddedUser(const OXTCore::COXTAccount *account);
    SHandlerOutcome processRemoveUser(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    SHandlerOutcome processChangeUser(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);

    CLoginThrottle m_loginThrottle;
    // The latest login of each connection that waits for its throttle.
    struct SDeferredLogin
    {
        QString login;
        QString password;
    };
    QHash<QUuid, SDeferredLogin> m_deferredLogins;
};

} // namespace OXTServer
