#pragma once

#include <QAtomicInteger>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QMap>
#include <QQueue>
#include <QTcpSocket>
#include <QUuid>
#include <QVector>

#include <functional>
#include <memory>

#include "transport/interactionmanager.h"
#include "transport/multithreadtcpserver.h"

class QTimer;

namespace OXTCore {
class CInteraction;
class CReceiveBudget;
}

namespace OXTServer {

class CServerInteractionManager;

// One accepted client socket; it owns the conversation that runs over it.
class CInteractionTcpSocket : public QTcpSocket
{
    Q_OBJECT

public:
    explicit CInteractionTcpSocket(QObject *parent = nullptr);
    ~CInteractionTcpSocket() override;

    OXTCore::CInteraction *interaction() const { return m_interaction; }
    // The frames its conversation has handed over, counted in the socket's
    // thread as they go: those the manager has not looked at yet are on
    // their way to it. Thread-safe.
    quint64 framesHandedOver() const { return m_framesHandedOver.loadAcquire(); }

private:
    OXTCore::CInteraction *m_interaction = nullptr;
    QAtomicInteger<quint64> m_framesHandedOver = 0;
};

// The client port's listening socket: accepted sockets go to socket threads
// of the highest priority, CountForOneThread per thread.
class CInteractionMultiThreadTcpServer : public OXTCore::CMultiThreadTcpServer
{
    Q_OBJECT

public:
    explicit CInteractionMultiThreadTcpServer(QObject *parent = nullptr);

protected:
    QTcpSocket *createSocket() override;
    // The manager's bounds on connections not logged in yet.
    bool admits(const QHostAddress &peer) override;
    bool makesRoomWhileShort(const QHostAddress &peer) override;
};

// How long, and how many, connections of the clients port may stay without
// a login: the group "Clients" of "Listeners.ini" in the configurations
// folder, keys "LoginTimeout" (seconds), "SilentTimeout" (seconds, for a
// connection that has sent no login frame yet), "MaxWithoutLogin" and
// "MaxWithoutLoginPerAddress".
struct SLoginBounds
{
    // A connection this young is still writing its first frame, however
    // silent it looks: it is never closed to make room for a newcomer of
    // its own address, and an address may pass its own cap with such
    // connections while the cap of all has room.
    int youngGraceMs = 2000;

    int loginTimeoutMs = 30000;
    int silentTimeoutMs = 5000;
    int maxWithoutLogin = 64;
    int maxWithoutLoginPerAddress = 16;

    static SLoginBounds fromSettingsFile(const QString &configurationsFolder);
};

// What the clients' frames still in progress may hold. A connection without
// a login holds no more than a login needs, and all of them together a small
// total; a logged-in one up to the transport's limit, or the largest message
// its rights let it send when they are all small (an upload packet with its
// envelope, with room to spare), all the connections of one account
// together the account's bound (smaller for an account that may not upload
// files, whose frames are never large), and a frame must end within the
// time. Past any of them the connection is closed.
struct SReceiveBounds
{
    qint64 withoutLoginFrameBytes = 16 * 1024;
    qint64 withoutLoginBytes = 256 * 1024;
    qint64 loggedInFrameBytes = 128 * 1024 * 1024;
    qint64 smallMessagesFrameBytes = 256 * 1024;
    qint64 accountBytes = 128 * 1024 * 1024;
    qint64 accountBytesWithoutUploads = 8 * 1024 * 1024;
    int frameTimeLimitMs = 120000;
};

// The service's listener for manager clients. It lives in the dispatcher's
// thread; each conversation lives in the thread of its socket.
class CServerInteractionManager : public OXTCore::CInteractionManager
{
    Q_OBJECT

public:
    explicit CServerInteractionManager(QObject *parent = nullptr);
    ~CServerInteractionManager() override;

    void setWaitAnswerTimeout(int ms) override;
    void setWaitWriteDataTimeout(int ms) override;
    void setAttemptsOfResendData(quint16 count) override;
    void start(const QHostAddress &address, quint16 port) override;
    void stop() override;
    // A null GUID sends to every logged-in client, never at highest priority.
    void send(const QByteArray &data, const QUuid &interactionGuid, bool highestPriority) override;
    // Every logged-in client, in GUID order.
    void sendAll(const QByteArray &data, bool highestPriority) override;

    CInteractionMultiThreadTcpServer *server() const { return m_server; }
    void setCountForOneThread(quint8 count);
    // Set before the listener starts. A connection without a valid login
    // past the timeout is closed; a new one past either cap is closed at
    // once; each closing is logged with its reason.
    void setLoginBounds(const SLoginBounds &bounds) { m_loginBounds = bounds; }
    const SLoginBounds &loginBounds() const { return m_loginBounds; }
    // Set before the listener starts.
    void setReceiveBounds(const SReceiveBounds &bounds);
    const SReceiveBounds &receiveBounds() const { return m_receiveBounds; }
    // While the caps are reached, a connection without a login makes room
    // for the new one: first a settled one of an address that holds more
    // than its own cap, then the oldest one that has sent no login frame;
    // without such a connection the new one is refused. A young one makes
    // room only for a newcomer of an address that holds fewer such
    // connections than its own.
    bool admitsConnectionFrom(const QHostAddress &peer);
    // While the service is short of descriptors, a new connection takes the
    // place of one that would make room for it, of any address; false when
    // there is none.
    bool makesRoomWhileShort(const QHostAddress &peer);
    bool containsInteraction(const QUuid &interactionGuid) const { return m_interactions.contains(interactionGuid); }
    QList<QUuid> interactionGuids() const { return m_interactions.keys(); }
    // The logged-in mark decides who receives broadcasts. A connection
    // logged out is held to the bounds of one without a login again.
    void setLoggedIn(const QUuid &interactionGuid, bool loggedIn);
    // The account logged in on the connection: its frames count against
    // that account's bound from now on, each bounded by what its rights let
    // it send.
    void setSessionAccount(const QUuid &interactionGuid, const QUuid &accountGuid, bool mayUpload,
                           bool onlySmallMessages);
    // What is sent to the client while the work runs counts among the
    // answers to its own requests, which hold its next requests back while
    // more than a few wait for it (broadcasts do not count).
    void answerFor(const QUuid &interactionGuid, const std::function<void()> &work);
    bool isLoggedIn(const QUuid &interactionGuid) const;
    // Connects the conversation's signals as soon as its socket exists, so
    // that no frame arriving before the socket is announced is lost.
    void connectInteraction(OXTCore::CInteraction *interaction);
    // The address the socket was accepted from, as text; empty for an unknown interaction.
    QString peerAddress(const QUuid &interactionGuid) const;
    // Packets sent to the client and not yet acknowledged; 0 for an unknown interaction.
    int outstandingPacketCount(const QUuid &interactionGuid) const;
    // The client's next frames wait in its queue, still counted against its
    // delivery bound, until they are released; it then takes its turns again.
    // Holds nest: the frames move again once every hold is released.
    void holdCommands(const QUuid &interactionGuid);
    void releaseCommands(const QUuid &interactionGuid);
    // What is sent to the client from now on, to it alone or to every
    // logged-in client, waits in its order until the release, which sends
    // the answers ahead first: a session that is answered aside gets what
    // happened meanwhile after its answer.
    // Also ends the connection's wait for a login: its login was accepted,
    // and its answer may take longer than the wait's bound.
    void holdSending(const QUuid &interactionGuid);
    void releaseSending(const QUuid &interactionGuid, const QVector<QByteArray> &ahead);

public slots:
    void slotTryRestart();
    void slotAddInteraction();
    void slotRemoveInteraction();
    void slotInteractionError(const QString &text);
    void slotInteractionLostConnection();
    void slotInteractionRestoreConnection();

private slots:
    void slotCommandReceived(const QUuid &interactionGuid, const QByteArray &data);

private:
    void tryListen();
    void disconnectInteraction(OXTCore::CInteraction *interaction);
    // The conversation is forgotten and its socket closed.
    void removeInteraction(const QUuid &interactionGuid, OXTCore::CInteraction *interaction);
    void awaitLogin(const QUuid &interactionGuid);
    // Closes the connections past their wait for a login and sets the timer
    // for the next.
    void closeWaitsPast();
    void scheduleWaitCheck(qint64 inMs);
    struct SAwaitedLogin;
    // The longer wait once a login frame has come.
    int waitBoundMs(const SAwaitedLogin &awaited) const;
    // The connection without a login, of that address (all when empty),
    // that makes room for a newcomer of the other; null when none.
    struct SRoomMaker
    {
        QUuid guid;
        // One of those its address holds past its cap.
        bool pastCap = false;
    };
    SRoomMaker roomMaker(const QString &address, const QString &newcomer) const;
    void closeForNewcomer(const SRoomMaker &maker, const QString &newcomer);
    // Closes the connection of that address (all when empty) that makes
    // room; false, with the refusal logged, when there is none.
    bool makeRoom(const QString &among, const QString &newcomer, const QString &refusal);
    // The same within a newcomer's own address at its cap.
    bool makeRoomOfAddress(const QString &address, bool youngBeyondCap, const QString &refusal);
    void logRefusal(const QString &reason);
    // Bytes the system holds for the connection unread, or a frame its
    // conversation has handed over and this thread has not looked at yet,
    // may be its login.
    bool mayHoldALogin(const OXTCore::CInteraction *interaction, const QUuid &interactionGuid,
                       const SAwaitedLogin &awaited) const;
    void holdToWithoutLoginBounds(OXTCore::CInteraction *interaction);
    void forgetSessionBudget(const QUuid &interactionGuid);
    void sendTo(OXTCore::CInteraction *interaction, const QUuid &interactionGuid, const QByteArray &data,
                bool highestPriority);
    QUuid senderGuid() const;
    // The frames waiting for a session's turn; held while its last request
    // is worked on aside, parked while its answers wait to be taken.
    struct SHeldSend
    {
        QByteArray data;
        bool highestPriority = false;
        bool answer = false;
    };
    struct SSessionFrames
    {
        QQueue<QByteArray> frames;
        int holds = 0;
        bool sendingHeld = false;
        QVector<SHeldSend> heldSends;
        bool parked = false;
        bool inTurns = false;
        int handledSinceIdle = 0;
        // The frames this thread has looked at.
        quint64 framesSeen = 0;
    };

    // False when what is sent to the client waits for its release.
    bool sendsNow(const QUuid &interactionGuid, const QByteArray &data, bool highestPriority);
    void queueForTurn(const QUuid &interactionGuid, SSessionFrames &session);
    void scheduleTurn();
    void takeTurn();
    void handOverCommand(const QUuid &interactionGuid, const QByteArray &data);
    bool answersBackedUp(const QUuid &interactionGuid) const;
    void park(const QUuid &interactionGuid, SSessionFrames &session);
    void unpark(const QUuid &interactionGuid);
    void sendQueueDrained(const QUuid &interactionGuid);

    CInteractionMultiThreadTcpServer *m_server = nullptr;
    QMap<QUuid, OXTCore::CInteraction *> m_interactions;
    QHash<QUuid, QString> m_peerAddresses;
    QHash<QUuid, SSessionFrames> m_sessions;
    SLoginBounds m_loginBounds;
    // Connections not logged in: since when, and from which address.
    struct SAwaitedLogin
    {
        QElapsedTimer since;
        // The order in which the waits began: many begin within one
        // millisecond when the listener takes in a burst.
        quint64 arrival = 0;
        QString address;
        // The socket's descriptor: bytes the system holds for it unread
        // may be the first frame.
        qintptr descriptor = -1;
        // A login frame came: before a login nothing else earns the login's
        // time, nor keeps the connection from making room for another.
        bool loginFrame = false;
    };
    QHash<QUuid, SAwaitedLogin> m_awaitedLogins;
    quint64 m_arrivals = 0;
    QTimer *m_waitTimer = nullptr;
    SReceiveBounds m_receiveBounds;
    std::shared_ptr<OXTCore::CReceiveBudget> m_withoutLoginBudget;
    // Per account and upload right; each session's key, so that a budget no
    // session uses any more is dropped.
    using TBudgetKey = QPair<QUuid, bool>;
    QHash<TBudgetKey, std::shared_ptr<OXTCore::CReceiveBudget>> m_accountBudgets;
    QHash<QUuid, TBudgetKey> m_sessionBudgets;
    // The session whose request is being handled: what goes to it is an answer.
    QUuid m_answering;
    qint64 m_refusedConnections = 0;
    QElapsedTimer m_lastRefusalLog;
    // Sessions with frames waiting, in the order of their turns.
    QQueue<QUuid> m_turns;
    bool m_turnScheduled = false;
};

} // namespace OXTServer
