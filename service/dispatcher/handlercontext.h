#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>
#include <QVector>
#include <QVariant>

#include <functional>

class QObject;

namespace OXTCore {
class COXTMessage;
} // namespace OXTCore

namespace OXTServer {

class CArchiveDataLoaderHelper;
class CDeviceHandler;
class CLoginHandler;
class IKernelControl;

// What the dispatcher's areas ask of the dispatcher they serve in: the
// sending, the live sessions, slow work off its thread, the polling and the
// service's own requests. The service's dispatcher is the one in use; a test
// may stand in its own to run an area's handlers without the transport. All
// of it is called in the dispatcher's thread.
class IHandlerContext
{
public:
    // The message for one audience: the sessions of a subdivision (null:
    // none) that may or may not see device unit passwords; null sends nothing.
    using TAudienceBuilder = std::function<OXTCore::COXTMessage *(const QUuid &scopeGuid, bool deviceEditor)>;
    // What becomes of a built message once its text is made: null destroys
    // it; a builder that lent it objects of the project takes them back.
    using TAudienceRelease = std::function<void(OXTCore::COXTMessage *message)>;

    virtual ~IHandlerContext() = default;

    // Each of these serialises the message at once; the caller keeps it.
    virtual void sendTo(const OXTCore::COXTMessage *message, const QUuid &interactionGuid, bool highestPriority) = 0;
    // Every logged-in client.
    virtual void sendToAll(const OXTCore::COXTMessage *message) = 0;
    // The sessions whose subdivision holds any of these, each once. The
    // caller holds the storage's lock.
    virtual void sendWithinScopes(const OXTCore::COXTMessage *message, const QList<QUuid> &subdivisionGuids) = 0;
    // One audience's sessions share one serialised message.
    virtual void sendPerAudience(const TAudienceBuilder &build, const TAudienceRelease &release) = 0;

    // Interaction -> GUID of the account logged in on it.
    virtual QHash<QUuid, QUuid> &sessionAccounts() = 0;
    // Whether the conversation is still connected.
    virtual bool interactionAlive(const QUuid &interactionGuid) const = 0;
    // The address of the connection's peer as the socket knows it.
    virtual QString peerAddress(const QUuid &interactionGuid) const = 0;
    // Whether the listener delivers messages to all to the conversation.
    virtual void setLoggedIn(const QUuid &interactionGuid, bool loggedIn) = 0;
    // The packets sent to the conversation that it has not acknowledged yet.
    virtual int outstandingPackets(const QUuid &interactionGuid) const = 0;
    // What is sent to the conversation, and the messages it sends, wait
    // until the session is released; false without a transport.
    virtual bool holdSession(const QUuid &interactionGuid) = 0;
    // The held conversation gets the texts ahead first, then what waited for
    // it, and is marked logged in before its own messages are let in when
    // asked.
    virtual void releaseSession(const QUuid &interactionGuid, const QVector<QByteArray> &ahead, bool loggedIn) = 0;

    // The work runs off the dispatcher's thread, then the continuation in
    // it; the client's later messages wait meanwhile.
    virtual void runAside(const QUuid &interactionGuid, const std::function<void()> &work,
                          const std::function<void()> &then) = 0;
    // The object of the dispatcher's thread that the areas' timers and
    // posted calls are made on, so that they go with it.
    virtual QObject &contextObject() = 0;
    // An upload's loader moves into the dispatcher's thread, which hears of
    // its end.
    virtual void adoptUpload(CArchiveDataLoaderHelper *helper) = 0;

    // The change records of a message without parameters applied, one old
    // value per carried object (invalid where nothing was applied). The
    // caller holds the storage's write lock.
    virtual void applyChangeRecords(const QUuid &interactionGuid, const OXTCore::COXTMessage *message,
                                    QList<QVariant> &oldValues) = 0;

    // The device polling.
    virtual IKernelControl &kernels() const = 0;
    // A kernel of the type to run once on the device, passed on to the polling.
    virtual void requestKernel(const QUuid &deviceGuid, int kernelType, const QVariantList &parameters) = 0;
    virtual void requestConfigBackup() = 0;
    // A server setting that the listeners or the host follow changed: the
    // property id and its new value.
    virtual void passOnServerSetting(int offset, uint value) = 0;

    // The areas that others' changes concern.
    virtual CLoginHandler &logins() const = 0;
    virtual CDeviceHandler &devices() const = 0;
};

} // namespace OXTServer
