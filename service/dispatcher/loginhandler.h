#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QThreadPool>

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
    // Sessions one account may hold at once, far more than the managers of
    // a site share; a login past them is refused, so that no account can
    // take the service's descriptors from the others. The built-in
    // administrator is not held to it, and keeps a way in.
    static constexpr int MaxSessionsPerAccount = 64;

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
    // Whether the account may hold one more session, the connection's own
    // earlier one not counted.
    bool hasRoomForSession(const QUuid &interactionGuid, const OXTCore::COXTAccount *account) const;
    // The sender is told why, and then that the login was refused.
    void refuseSession(const QUuid &interactionGuid, const QString &login);
    // The address of the connection's peer as the socket knows it.
    QString peerAddressOf(const QUuid &interactionGuid) const;
    void recordSession(const QUuid &interactionGuid, const OXTCore::COXTAccount *account,
                       OXTCore::COXTCurrentAccount *current);
    // What a login's answer is made of, away from the project.
    struct SLoginAnswerWork
    {
        std::unique_ptr<CAccountViewCopy> view;
        std::unique_ptr<OXTCore::CJsonGraphSnapshot> settings;
        std::unique_ptr<OXTCore::COXTCurrentAccount> current;
    };
    static QByteArray loginAnswerText(SLoginAnswerWork &answer);
    // Empty when the text cannot be put together so.
    static QByteArray joinedAnswerText(SLoginAnswerWork &answer);
    // Sends the answer and then what waited for it, and lets the session's frames in.
    void sendLoginAnswer(const QUuid &interactionGuid, const QByteArray &accepted);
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
    // Answers are made in threads of their own, so that a large one keeps
    // neither the dispatcher nor the password checks waiting; their sending
    // comes back to the dispatcher's thread through the context. The threads
    // end, their work done, before the context goes.
    std::unique_ptr<QObject> m_answerContext;
    QThreadPool m_answerThreads;
};

} // namespace OXTServer
