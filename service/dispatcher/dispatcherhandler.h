#pragma once

#include <QHash>
#include <QList>
#include <QVariant>
#include <QUuid>

#include <functional>

#include "dispatcher/handlercontext.h"
#include "dispatcher/handleroutcome.h"

namespace OXTCore {
class COXTMessage;
} // namespace OXTCore

namespace OXTServer {

class IKernelControl;

// One area of the manager messages the service's dispatcher serves: its
// handlers and the state they keep. An area reaches the clients, the
// sessions and the polling through the context it serves in, and each
// handler returns what it did, which decides where the message goes on.
// Lives in the dispatcher's thread.
class CDispatcherHandler
{
public:
    using THandler = std::function<SHandlerOutcome(const QUuid &interactionGuid, OXTCore::COXTMessage *message)>;
    // Each logged-in session gets what build makes for its audience: its
    // subdivision (null: none) and whether it may see device unit passwords.
    using TAudienceBuilder = IHandlerContext::TAudienceBuilder;
    using TAudienceRelease = IHandlerContext::TAudienceRelease;

    explicit CDispatcherHandler(IHandlerContext &context) : m_context(context) {}
    virtual ~CDispatcherHandler() = default;
    CDispatcherHandler(const CDispatcherHandler &) = delete;
    CDispatcherHandler &operator=(const CDispatcherHandler &) = delete;

    // The handler of a code of this area; empty for the other codes.
    virtual THandler handlerFor(int code) = 0;
    // A connection went away: what the area keeps for it goes too.
    virtual void forgetInteraction(const QUuid &interactionGuid) { Q_UNUSED(interactionGuid) }

    // What a session may receive follows its subdivision: an object bound to
    // a subdivision reaches the sessions whose subdivision holds it (every
    // session without one, none whose subdivision is gone). The callers hold
    // the storage's lock.
    static bool scopeHolds(const QUuid &scopeGuid, const QUuid &subdivisionGuid);

protected:
    IHandlerContext &context() const { return m_context; }
    IKernelControl &kernels() const { return m_context.kernels(); }

    void sendMessage(const OXTCore::COXTMessage *message, const QUuid &interactionGuid) const;
    void sendMessageToAll(const OXTCore::COXTMessage *message) const;
    // Send and delete.
    void sendToOne(OXTCore::COXTMessage *message, const QUuid &interactionGuid, bool highestPriority = false) const;
    void sendWithinScope(const OXTCore::COXTMessage *message, const QUuid &subdivisionGuid) const;
    // The sessions whose subdivision holds any of these, each once.
    void sendWithinScopes(const OXTCore::COXTMessage *message, const QList<QUuid> &subdivisionGuids) const;
    // The sender hears why what it asked for was not done: "<what> was not
    // added: <reason>." as a pop-up note.
    void sendRefusalNote(const QUuid &interactionGuid, const QString &what, const QString &reason) const;
    // The subdivision the account logged in on the interaction is bound to;
    // null for an unbound account.
    static QUuid sessionScope(const QUuid &interactionGuid);
    // One audience's sessions share one serialised message; null sends nothing.
    void sendPerAudience(const TAudienceBuilder &build, const TAudienceRelease &release = {}) const;

    // The device is in the project and within the sender's subdivision.
    static bool deviceReachable(const QUuid &interactionGuid, const QUuid &deviceGuid);
    // The account logged in on the interaction; null when none.
    QUuid sessionAccountGuid(const QUuid &interactionGuid) const;
    // Interaction -> GUID of the account logged in on it.
    QHash<QUuid, QUuid> &sessionAccounts() const;

    // The change records of a message without parameters applied, one old
    // value per carried object (invalid where nothing was applied). The
    // caller holds the storage's write lock.
    void applyChangeInfos(const QUuid &interactionGuid, const OXTCore::COXTMessage *message,
                          QList<QVariant> &oldValues) const;

    // Slow work for a client's message: the work runs off the dispatcher's
    // thread, then the continuation in it; the client's later messages wait
    // meanwhile, so that they are handled in their order. The work must touch
    // nothing of the project; the continuation finds the client gone when it
    // left meanwhile.
    void runAside(const QUuid &interactionGuid, const std::function<void()> &work,
                  const std::function<void()> &then) const;
    // Whether the conversation is still connected.
    bool interactionAlive(const QUuid &interactionGuid) const;

    // A handler of the area's own: f(interactionGuid, message). One that
    // returns nothing never has its message forwarded.
    template <class H, class M>
    THandler bind(SHandlerOutcome (H::*f)(const QUuid &, M *))
    {
        H *self = static_cast<H *>(this);
        return [self, f](const QUuid &interactionGuid, OXTCore::COXTMessage *message) {
            return (self->*f)(interactionGuid, message);
        };
    }
    template <class H, class M>
    THandler bind(void (H::*f)(const QUuid &, M *))
    {
        H *self = static_cast<H *>(this);
        return [self, f](const QUuid &interactionGuid, OXTCore::COXTMessage *message) {
            (self->*f)(interactionGuid, message);
            return SHandlerOutcome::notApplied();
        };
    }
    // A handler that needs only the message.
    template <class H, class M>
    THandler bind(SHandlerOutcome (H::*f)(M *))
    {
        H *self = static_cast<H *>(this);
        return [self, f](const QUuid &, OXTCore::COXTMessage *message) { return (self->*f)(message); };
    }
    template <class H, class M>
    THandler bind(void (H::*f)(M *))
    {
        H *self = static_cast<H *>(this);
        return [self, f](const QUuid &, OXTCore::COXTMessage *message) {
            (self->*f)(message);
            return SHandlerOutcome::notApplied();
        };
    }

private:
    IHandlerContext &m_context;
};

} // namespace OXTServer
