#include "serverinteractionmanager.h"

#include <limits>
#include <utility>

#include <QFileInfo>
#include <QSettings>
#include <QTimer>

#include "model/logger.h"
#include "model/message.h"
#include "model/messagecatalogue.h"
#include "platform/allocator.h"
#include "platform/folders.h"
#include "platform/socketsend.h"
#include "transport/interaction.h"
#include "transport/receivebudget.h"

namespace OXTServer {

using OXTCore::CInteraction;
using OXTCore::CLogger;

namespace {
constexpr int kMaxPendingConnections = 100;
// What one client may have handed to the dispatcher and not yet had handled;
// beyond it the client's packets wait in the network, not in our memory.
constexpr qint64 kDeliveryBoundBytes = 8 * 1024 * 1024;
// Paced transfers to a client (media fetches) hear of its queue while this
// many packets still wait, so that their next window is queued and framed
// before the last packet of this one goes.
constexpr int kRefillMarkPackets = 8;
// A session with more of its answers untaken than this is not served until
// it takes them (its refill mark reports that).
constexpr int kAnswerBacklogPackets = 64;
constexpr int kParkedRecheckMs = 1000;
// Frames handled in one go after which the heap is given back.
constexpr int kBurstFrames = 200;

// A connection still within its grace, still writing its first frame.
bool youngConnection(const QElapsedTimer &since, const SLoginBounds &bounds)
{
    return since.elapsed() < bounds.youngGraceMs;
}

// Before a login only a login means anything; whatever else a peer sends
// then is refused, and earns its connection nothing.
bool isLoginFrame(const QByteArray &data)
{
    const QScopedPointer<OXTCore::COXTMessage> message(OXTCore::COXTMessage::decode(data));
    return message && message->code() == OXTCore::MsgLogin;
}

// An IPv4 peer of the dual-stack listener as its IPv4 address.
QString plainAddress(const QHostAddress &peer)
{
    bool isIpv4 = false;
    const quint32 ipv4 = peer.toIPv4Address(&isIpv4);
    return isIpv4 ? QHostAddress(ipv4).toString() : peer.toString();
}
}

// ------------------------------------------------------------ socket and server

CInteractionTcpSocket::CInteractionTcpSocket(QObject *parent)
    : QTcpSocket(parent)
    , m_interaction(new CInteraction(this, this))
{
    m_interaction->setDeliveryBound(kDeliveryBoundBytes);
    m_interaction->setRefillMark(kRefillMarkPackets);
    connect(m_interaction, &CInteraction::signalCommandReceived, this, [this] { m_framesHandedOver.ref(); },
            Qt::DirectConnection);
}

CInteractionTcpSocket::~CInteractionTcpSocket()
{
    delete m_interaction;
    m_interaction = nullptr;
}

CInteractionMultiThreadTcpServer::CInteractionMultiThreadTcpServer(QObject *parent)
    : OXTCore::CMultiThreadTcpServer(QThread::HighestPriority, parent)
{
}

bool CInteractionMultiThreadTcpServer::admits(const QHostAddress &peer)
{
    auto *manager = qobject_cast<CServerInteractionManager *>(parent());
    return !manager || manager->admitsConnectionFrom(peer);
}

bool CInteractionMultiThreadTcpServer::makesRoomWhileShort(const QHostAddress &peer)
{
    auto *manager = qobject_cast<CServerInteractionManager *>(parent());
    return manager && manager->makesRoomWhileShort(peer);
}

SLoginBounds SLoginBounds::fromSettingsFile(const QString &configurationsFolder)
{
    SLoginBounds bounds;
    const QString path = OXTPlatform::joinPath(configurationsFolder, QStringLiteral("Listeners.ini"));
    if (!QFileInfo::exists(path))
        return bounds;
    QSettings file(path, QSettings::IniFormat);
    const auto positive = [&file](const char *key, int fallback) {
        bool ok = false;
        const int value = file.value(QStringLiteral("Clients/") + QLatin1String(key)).toInt(&ok);
        return ok && value > 0 ? value : fallback;
    };
    bounds.loginTimeoutMs = qMin(positive("LoginTimeout", bounds.loginTimeoutMs / 1000), 24 * 3600) * 1000;
    bounds.silentTimeoutMs = qMin(positive("SilentTimeout", bounds.silentTimeoutMs / 1000), 24 * 3600) * 1000;
    bounds.maxWithoutLogin = positive("MaxWithoutLogin", bounds.maxWithoutLogin);
    bounds.maxWithoutLoginPerAddress = positive("MaxWithoutLoginPerAddress", bounds.maxWithoutLoginPerAddress);
    return bounds;
}

QTcpSocket *CInteractionMultiThreadTcpServer::createSocket()
{
    auto *socket = new CInteractionTcpSocket;
    socket->interaction()->setClosesPastReceiveBounds(true);
    if (auto *manager = qobject_cast<CServerInteractionManager *>(parent()))
        manager->connectInteraction(socket->interaction());
    return socket;
}

// ------------------------------------------------------------ manager

CServerInteractionManager::CServerInteractionManager(QObject *parent)
    : OXTCore::CInteractionManager(parent)
    , m_server(new CInteractionMultiThreadTcpServer(this))
    , m_waitTimer(new QTimer(this))
    , m_withoutLoginBudget(std::make_shared<OXTCore::CReceiveBudget>(m_receiveBounds.withoutLoginBytes))
{
    m_server->setMaxPendingConnections(kMaxPendingConnections);
    m_waitTimer->setSingleShot(true);
    m_waitTimer->setTimerType(Qt::PreciseTimer);
    connect(m_waitTimer, &QTimer::timeout, this, &CServerInteractionManager::closeWaitsPast);
    connect(m_server, &CInteractionMultiThreadTcpServer::newConnection, this,
            &CServerInteractionManager::slotAddInteraction);
}

CServerInteractionManager::~CServerInteractionManager()
{
    stop();
    delete m_server;
    m_server = nullptr;
}

void CServerInteractionManager::setWaitAnswerTimeout(int ms)
{
    m_waitAnswerTimeout = ms;
    const auto interactions = m_interactions;
    for (CInteraction *interaction : interactions)
        interaction->setWaitAnswerTimeout(uint(ms));
}

void CServerInteractionManager::setWaitWriteDataTimeout(int ms)
{
    m_waitWriteDataTimeout = ms;
    const auto interactions = m_interactions;
    for (CInteraction *interaction : interactions)
        interaction->setWaitWriteDataTimeout(uint(ms));
}

void CServerInteractionManager::setAttemptsOfResendData(quint16 count)
{
    m_attemptsOfResendData = count;
    const auto interactions = m_interactions;
    for (CInteraction *interaction : interactions)
        interaction->setAttemptsOfResendData(count);
}

void CServerInteractionManager::setReceiveBounds(const SReceiveBounds &bounds)
{
    m_receiveBounds = bounds;
    m_withoutLoginBudget = std::make_shared<OXTCore::CReceiveBudget>(bounds.withoutLoginBytes);
}

void CServerInteractionManager::holdToWithoutLoginBounds(CInteraction *interaction)
{
    interaction->setReceiveLimit(m_receiveBounds.withoutLoginFrameBytes);
    interaction->setReceiveBudget(m_withoutLoginBudget);
    interaction->setFrameTimeLimit(0);
}

void CServerInteractionManager::setSessionAccount(const QUuid &interactionGuid, const QUuid &accountGuid,
                                                  bool mayUpload, bool onlySmallMessages)
{
    CInteraction *interaction = m_interactions.value(interactionGuid, nullptr);
    if (!interaction)
        return;
    const TBudgetKey key(accountGuid, mayUpload);
    std::shared_ptr<OXTCore::CReceiveBudget> &budget = m_accountBudgets[key];
    if (!budget) {
        budget = std::make_shared<OXTCore::CReceiveBudget>(mayUpload ? m_receiveBounds.accountBytes
                                                                     : m_receiveBounds.accountBytesWithoutUploads);
    }
    m_sessionBudgets.insert(interactionGuid, key);
    const qint64 frameBytes =
        onlySmallMessages ? m_receiveBounds.smallMessagesFrameBytes : m_receiveBounds.loggedInFrameBytes;
    interaction->setReceiveLimit(qMin(frameBytes, budget->limit()));
    interaction->setReceiveBudget(budget);
    interaction->setFrameTimeLimit(m_receiveBounds.frameTimeLimitMs);
}

// An account's bound is dropped once no conversation holds it any more (one
// that goes away still holds it until its socket is deleted in its thread).
void CServerInteractionManager::forgetSessionBudget(const QUuid &interactionGuid)
{
    const auto session = m_sessionBudgets.constFind(interactionGuid);
    if (session == m_sessionBudgets.constEnd())
        return;
    const TBudgetKey key = session.value();
    m_sessionBudgets.erase(session);
    const auto found = m_accountBudgets.constFind(key);
    if (found != m_accountBudgets.constEnd() && found.value().use_count() == 1)
        m_accountBudgets.remove(key);
}

void CServerInteractionManager::answerFor(const QUuid &interactionGuid, const std::function<void()> &work)
{
    const QUuid previous = std::exchange(m_answering, interactionGuid);
    work();
    m_answering = previous;
}

void CServerInteractionManager::sendTo(CInteraction *interaction, const QUuid &interactionGuid,
                                       const QByteArray &data, bool highestPriority)
{
    if (interactionGuid == m_answering)
        interaction->sendAnswer(data, highestPriority);
    else
        interaction->sendCommand(data, highestPriority);
}

void CServerInteractionManager::setCountForOneThread(quint8 count)
{
    m_server->setCountForOneThread(count);
}

void CServerInteractionManager::start(const QHostAddress &address, quint16 port)
{
    if (m_state != Stopped)
        return;
    m_address = address;
    m_port = port;
    m_restartCount = 0;
    m_state = Starting;
    // Half the slots at most are taken in one turn, not yet announced: the
    // others may make room for them.
    m_server->setAcceptedPerTurn(qBound(1, m_loginBounds.maxWithoutLogin / 2, 32));
    tryListen();
}

void CServerInteractionManager::tryListen()
{
    // Qt's own queue of 50 would be held full by peers that connect again
    // and again, and a manager's connection would wait in the system for a
    // place; in a longer one it waits its turn.
    if (m_server->listenQueued(m_address, m_port)) {
        m_state = Started;
        emit signalStarted(m_server->serverPort());
        return;
    }
    QTimer::singleShot(m_reconnectTimeout, this, &CServerInteractionManager::slotTryRestart);
    emit signalStartedFailed(m_port, m_server->errorString());
}

void CServerInteractionManager::slotTryRestart()
{
    if (m_state != Starting)
        return;
    ++m_restartCount;
    emit signalRestarting(m_restartCount);
    tryListen();
}

void CServerInteractionManager::stop()
{
    if (m_state == Stopped)
        return;
    const auto interactions = m_interactions;
    for (auto it = interactions.cbegin(); it != interactions.cend(); ++it) {
        disconnectInteraction(it.value());
        emit signalInteractionRemoved(it.key());
    }
    m_interactions.clear();
    m_peerAddresses.clear();
    m_awaitedLogins.clear();
    m_waitTimer->stop();
    m_sessions.clear();
    m_turns.clear();
    m_sessionBudgets.clear();
    m_accountBudgets.clear();
    m_server->stop();
    m_state = Stopped;
    emit signalStopped();
}

void CServerInteractionManager::send(const QByteArray &data, const QUuid &interactionGuid, bool highestPriority)
{
    if (m_state != Started)
        return;
    if (interactionGuid.isNull()) {
        sendAll(data, false);
        return;
    }
    CInteraction *interaction = m_interactions.value(interactionGuid, nullptr);
    if (interaction && !data.isEmpty() && sendsNow(interactionGuid, data, highestPriority))
        sendTo(interaction, interactionGuid, data, highestPriority);
}

// A session answered aside is not logged in yet, but what goes to every
// logged-in client waits for it too.
void CServerInteractionManager::sendAll(const QByteArray &data, bool highestPriority)
{
    if (m_state != Started || data.isEmpty())
        return;
    const auto interactions = m_interactions;
    for (auto it = interactions.cbegin(); it != interactions.cend(); ++it) {
        if (!sendsNow(it.key(), data, highestPriority))
            continue;
        if (it.value()->isAuthorized())
            sendTo(it.value(), it.key(), data, highestPriority);
    }
}

bool CServerInteractionManager::sendsNow(const QUuid &interactionGuid, const QByteArray &data, bool highestPriority)
{
    const auto session = m_sessions.find(interactionGuid);
    if (session == m_sessions.end() || !session->sendingHeld)
        return true;
    session->heldSends.append(SHeldSend{data, highestPriority, interactionGuid == m_answering});
    return false;
}

void CServerInteractionManager::holdSending(const QUuid &interactionGuid)
{
    if (!m_interactions.contains(interactionGuid))
        return;
    m_sessions[interactionGuid].sendingHeld = true;
    m_awaitedLogins.remove(interactionGuid);
}

void CServerInteractionManager::releaseSending(const QUuid &interactionGuid, const QVector<QByteArray> &ahead)
{
    CInteraction *interaction = m_interactions.value(interactionGuid, nullptr);
    const auto session = m_sessions.find(interactionGuid);
    if (!interaction || session == m_sessions.end() || !session->sendingHeld)
        return;
    const QVector<SHeldSend> held = std::exchange(session->heldSends, QVector<SHeldSend>());
    session->sendingHeld = false;
    if (m_state != Started)
        return;
    // What goes ahead answers the session's own login.
    for (const QByteArray &data : ahead) {
        if (!data.isEmpty())
            interaction->sendAnswer(data, false);
    }
    for (const SHeldSend &send : held) {
        if (send.answer)
            interaction->sendAnswer(send.data, send.highestPriority);
        else
            interaction->sendCommand(send.data, send.highestPriority);
    }
}

// A connection logged out (its account removed) waits for a login again.
void CServerInteractionManager::setLoggedIn(const QUuid &interactionGuid, bool loggedIn)
{
    CInteraction *interaction = m_interactions.value(interactionGuid, nullptr);
    if (!interaction)
        return;
    interaction->setAuthorized(loggedIn);
    if (loggedIn) {
        m_awaitedLogins.remove(interactionGuid);
        return;
    }
    holdToWithoutLoginBounds(interaction);
    forgetSessionBudget(interactionGuid);
    awaitLogin(interactionGuid);
}

// The connections announced and those accepted but not yet announced count
// against the caps. Silent connections are the cheapest to make: while the
// caps are reached, the oldest of them makes room for the new one, so that
// peers that connect and send nothing never shut a login out. Managers that
// connect together from one address (behind one NAT, after the service's
// restart) are each still writing their login when the next comes: the
// young ones of an address pass its cap while the cap of all has room, and
// never make room for their own address.
bool CServerInteractionManager::admitsConnectionFrom(const QHostAddress &peer)
{
    const QString address = plainAddress(peer);
    int fromAddress = 0;
    int settledFromAddress = 0;
    for (const SAwaitedLogin &awaited : qAsConst(m_awaitedLogins)) {
        if (awaited.address != address)
            continue;
        ++fromAddress;
        if (!youngConnection(awaited.since, m_loginBounds))
            ++settledFromAddress;
    }
    // Those accepted and not yet announced count too: they are announced
    // from this thread's loop, and a peer whose frame its socket's thread
    // has answered meanwhile may connect again before that.
    // They were taken in just now: young, but for a manager without a grace.
    for (const QHostAddress &pending : m_server->pendingPeers()) {
        if (plainAddress(pending) != address)
            continue;
        ++fromAddress;
        if (m_loginBounds.youngGraceMs <= 0)
            ++settledFromAddress;
    }
    if (fromAddress >= m_loginBounds.maxWithoutLoginPerAddress
        && !makeRoomOfAddress(address, settledFromAddress < m_loginBounds.maxWithoutLoginPerAddress,
                              QStringLiteral("connection from %1 closed: %2 connections from that address wait for "
                                             "their login, the most allowed")
                                  .arg(address)
                                  .arg(fromAddress)))
        return false;
    const int waiting = m_awaitedLogins.size() + m_server->pendingConnectionCount();
    if (waiting >= m_loginBounds.maxWithoutLogin
        && !makeRoom(QString(), address,
                     QStringLiteral("connection from %1 closed: %2 connections wait for their login, the most "
                                    "allowed")
                         .arg(address)
                         .arg(waiting)))
        return false;
    return true;
}

// A silent connection's descriptor and share of a socket thread go to the
// newcomer, which may be a manager logging in.
bool CServerInteractionManager::makesRoomWhileShort(const QHostAddress &peer)
{
    const QString address = plainAddress(peer);
    const SRoomMaker maker = roomMaker(QString(), address);
    if (maker.guid.isNull())
        return false;
    closeForNewcomer(maker, address);
    return true;
}

namespace {

// The earliest to arrive of those offered.
struct SOldest
{
    QUuid guid;
    quint64 arrival = 0;

    void offer(const QUuid &candidate, quint64 at)
    {
        if (guid.isNull() || at < arrival) {
            guid = candidate;
            arrival = at;
        }
    }
};

} // namespace

// What an address holds past its cap goes first, once past the grace: a
// peer that fills the slots from one address, whatever it sends, makes room
// among its own. Those of the address that have asked to log in go last.
// Then the connection is taken from the address that holds the most that
// have sent no login frame: peers that fill the slots from a few addresses
// make room among themselves, and a newcomer of another address is not the
// next to go before its first frame has been read. A young connection goes
// only for a newcomer of an address that holds fewer than its own: the
// members of one burst never push each other out.
CServerInteractionManager::SRoomMaker CServerInteractionManager::roomMaker(const QString &address,
                                                                           const QString &newcomer) const
{
    struct SAddressWaits
    {
        int count = 0;
        // Those that have sent no login frame, and whose socket holds
        // nothing unread that may be one.
        int unproven = 0;
        SOldest oldest;
        SOldest oldestSettled;
        SOldest oldestSettledLogin;
    };
    QHash<QString, SAddressWaits> waits;
    for (auto it = m_awaitedLogins.cbegin(); it != m_awaitedLogins.cend(); ++it) {
        if (!address.isEmpty() && it->address != address)
            continue;
        const CInteraction *interaction = m_interactions.value(it.key(), nullptr);
        if (!interaction)
            continue;
        SAddressWaits &of = waits[it->address];
        ++of.count;
        const bool settled = !youngConnection(it->since, m_loginBounds);
        if (it->loginFrame) {
            if (settled)
                of.oldestSettledLogin.offer(it.key(), it->arrival);
            continue;
        }
        if (mayHoldALogin(interaction, it.key(), *it))
            continue;
        ++of.unproven;
        of.oldest.offer(it.key(), it->arrival);
        if (settled)
            of.oldestSettled.offer(it.key(), it->arrival);
    }
    const int cap = m_loginBounds.maxWithoutLoginPerAddress;
    QUuid surplus;
    int surplusBeyond = 0;
    quint64 surplusArrival = 0;
    for (auto it = waits.cbegin(); it != waits.cend(); ++it) {
        const int beyond = it->count - cap;
        if (beyond <= 0)
            continue;
        const SOldest &candidate = it->oldestSettled.guid.isNull() ? it->oldestSettledLogin : it->oldestSettled;
        if (candidate.guid.isNull())
            continue;
        if (surplus.isNull() || beyond > surplusBeyond
            || (beyond == surplusBeyond && candidate.arrival < surplusArrival)) {
            surplus = candidate.guid;
            surplusBeyond = beyond;
            surplusArrival = candidate.arrival;
        }
    }
    if (!surplus.isNull())
        return {surplus, true};
    // The newcomer's own address counts it as well.
    const auto weight = [&newcomer](const QString &of, int count) { return count + (of == newcomer ? 1 : 0); };
    const int newcomerWeight = weight(newcomer, waits.value(newcomer).unproven);
    QUuid chosen;
    int chosenWeight = 0;
    quint64 chosenArrival = 0;
    for (auto it = waits.cbegin(); it != waits.cend(); ++it) {
        const int w = weight(it.key(), it->unproven);
        const SOldest &candidate = w > newcomerWeight ? it->oldest : it->oldestSettled;
        if (candidate.guid.isNull())
            continue;
        if (chosen.isNull() || w > chosenWeight || (w == chosenWeight && candidate.arrival < chosenArrival)) {
            chosen = candidate.guid;
            chosenWeight = w;
            chosenArrival = candidate.arrival;
        }
    }
    return {chosen, false};
}

bool CServerInteractionManager::mayHoldALogin(const CInteraction *interaction, const QUuid &interactionGuid,
                                              const SAwaitedLogin &awaited) const
{
    if (const auto *socket = qobject_cast<const CInteractionTcpSocket *>(interaction->parent())) {
        const auto session = m_sessions.constFind(interactionGuid);
        const quint64 seen = session == m_sessions.constEnd() ? 0 : session->framesSeen;
        if (socket->framesHandedOver() > seen)
            return true;
    }
    return OXTPlatform::unreadBytes(awaited.descriptor) > 0;
}

// One of its own past the grace makes room; without one, the address
// passes its cap when the young ones are what it holds beyond it and the
// cap of all has room.
bool CServerInteractionManager::makeRoomOfAddress(const QString &address, bool youngBeyondCap, const QString &refusal)
{
    const SRoomMaker maker = roomMaker(address, address);
    if (!maker.guid.isNull()) {
        closeForNewcomer(maker, address);
        return true;
    }
    if (youngBeyondCap && m_awaitedLogins.size() + m_server->pendingConnectionCount() < m_loginBounds.maxWithoutLogin)
        return true;
    logRefusal(refusal);
    return false;
}

bool CServerInteractionManager::makeRoom(const QString &among, const QString &newcomer, const QString &refusal)
{
    const SRoomMaker maker = roomMaker(among, newcomer);
    if (maker.guid.isNull()) {
        logRefusal(refusal);
        return false;
    }
    closeForNewcomer(maker, newcomer);
    return true;
}

void CServerInteractionManager::closeForNewcomer(const SRoomMaker &maker, const QString &newcomer)
{
    const QUuid &interactionGuid = maker.guid;
    CInteraction *interaction = m_interactions.value(interactionGuid, nullptr);
    if (!interaction)
        return;
    const SAwaitedLogin awaited = m_awaitedLogins.value(interactionGuid);
    const QString which = maker.pastCap                         ? QStringLiteral("one of those past its address's cap")
                          : interaction->hasReceivedDataFrame() ? QStringLiteral("the oldest of those that sent no login")
                                                                : QStringLiteral("the oldest of those that sent nothing");
    logRefusal(QStringLiteral("connection %1 from %2 closed: %3, for a new one from %4")
                   .arg(interactionGuid.toString(), awaited.address, which, newcomer));
    removeInteraction(interactionGuid, interaction);
}

// One line a minute at most, however fast the peers come.
void CServerInteractionManager::logRefusal(const QString &reason)
{
    ++m_refusedConnections;
    if (m_lastRefusalLog.isValid() && m_lastRefusalLog.elapsed() < 60000)
        return;
    m_lastRefusalLog.start();
    CLogger::instance()->writeLog(QStringLiteral("CServerInteractionManager: %1 (%2 closed so far)")
                                      .arg(reason)
                                      .arg(m_refusedConnections));
}

void CServerInteractionManager::awaitLogin(const QUuid &interactionGuid)
{
    SAwaitedLogin &awaited = m_awaitedLogins[interactionGuid];
    awaited.since.start();
    awaited.arrival = ++m_arrivals;
    awaited.address = plainAddress(QHostAddress(m_peerAddresses.value(interactionGuid)));
    awaited.loginFrame = false;
    scheduleWaitCheck(waitBoundMs(awaited));
}

// A connection that has sent no login frame yet waits the shorter time;
// its login frame gives it the rest of the login's time.
int CServerInteractionManager::waitBoundMs(const SAwaitedLogin &awaited) const
{
    if (awaited.loginFrame)
        return m_loginBounds.loginTimeoutMs;
    return qMin(m_loginBounds.silentTimeoutMs, m_loginBounds.loginTimeoutMs);
}

void CServerInteractionManager::scheduleWaitCheck(qint64 inMs)
{
    const int ms = int(qBound<qint64>(0, inMs, std::numeric_limits<int>::max()));
    if (m_waitTimer->isActive() && m_waitTimer->remainingTime() <= ms)
        return;
    m_waitTimer->start(ms);
}

// One timer for all the waits, set for the nearest end: a flood of short
// connections leaves no timers behind.
void CServerInteractionManager::closeWaitsPast()
{
    QList<QPair<QUuid, QString>> past;
    qint64 next = -1;
    for (auto it = m_awaitedLogins.cbegin(); it != m_awaitedLogins.cend(); ++it) {
        const CInteraction *interaction = m_interactions.value(it.key(), nullptr);
        const int bound = waitBoundMs(*it);
        const qint64 left = bound - it->since.elapsed();
        if (left > 0) {
            next = next < 0 ? left : qMin(next, left);
            continue;
        }
        const QString reason = it->loginFrame ? QStringLiteral("no login within %1 s").arg(bound / 1000)
                               : interaction && interaction->hasReceivedDataFrame()
                                   ? QStringLiteral("no login frame within %1 s").arg(bound / 1000)
                                   : QStringLiteral("no frame within %1 s").arg(bound / 1000);
        past.append({it.key(), reason});
    }
    for (const auto &closing : qAsConst(past)) {
        CInteraction *interaction = m_interactions.value(closing.first, nullptr);
        if (!interaction)
            continue;
        CLogger::instance()->writeLog(QStringLiteral("CServerInteractionManager: connection %1 from %2 closed: %3")
                                          .arg(closing.first.toString(),
                                               m_awaitedLogins.value(closing.first).address, closing.second));
        removeInteraction(closing.first, interaction);
    }
    if (next >= 0)
        scheduleWaitCheck(next);
}

bool CServerInteractionManager::isLoggedIn(const QUuid &interactionGuid) const
{
    CInteraction *interaction = m_interactions.value(interactionGuid, nullptr);
    return interaction && interaction->isAuthorized();
}

QString CServerInteractionManager::peerAddress(const QUuid &interactionGuid) const
{
    return m_peerAddresses.value(interactionGuid);
}

int CServerInteractionManager::outstandingPacketCount(const QUuid &interactionGuid) const
{
    const CInteraction *interaction = m_interactions.value(interactionGuid, nullptr);
    return interaction ? interaction->outstandingPacketCount() : 0;
}

void CServerInteractionManager::slotAddInteraction()
{
    auto *socket = qobject_cast<CInteractionTcpSocket *>(m_server->nextPendingConnection());
    if (!socket || !socket->interaction())
        return;
    CInteraction *interaction = socket->interaction();
    interaction->setWaitAnswerTimeout(uint(m_waitAnswerTimeout));
    interaction->setWaitWriteDataTimeout(uint(m_waitWriteDataTimeout));
    interaction->setAttemptsOfResendData(m_attemptsOfResendData);
    const QUuid guid = interaction->interactionGuid();
    m_interactions.insert(guid, interaction);
    // Read once here: the socket's peer is fixed from the moment it was accepted.
    m_peerAddresses.insert(guid, socket->peerAddress().toString());
    awaitLogin(guid);
    m_awaitedLogins[guid].descriptor = socket->socketDescriptor();
    emit signalInteractionAdded(guid);
}

// Before the socket reads anything: it is held to the bounds of a connection
// without a login from its first byte.
void CServerInteractionManager::connectInteraction(CInteraction *interaction)
{
    holdToWithoutLoginBounds(interaction);
    connect(interaction, &CInteraction::signalInteractionStoped, this,
            &CServerInteractionManager::slotRemoveInteraction);
    connect(interaction, &CInteraction::signalInteractionError, this,
            &CServerInteractionManager::slotInteractionError);
    // Queued into the dispatcher's thread, so that every handler runs there;
    // a frame always follows the announcement of its socket in that queue.
    connect(interaction, &CInteraction::signalCommandReceived, this,
            &CServerInteractionManager::slotCommandReceived, Qt::QueuedConnection);
    connect(interaction, &CInteraction::signalLostConnection, this,
            &CServerInteractionManager::slotInteractionLostConnection);
    connect(interaction, &CInteraction::signalRestoreConnection, this,
            &CServerInteractionManager::slotInteractionRestoreConnection);
    const QUuid guid = interaction->interactionGuid();
    connect(interaction, &CInteraction::signalSendQueueDrained, this, [this, guid] {
        if (!m_interactions.contains(guid))
            return;
        sendQueueDrained(guid);
        emit signalInteractionSendQueueDrained(guid);
    });
}

void CServerInteractionManager::disconnectInteraction(CInteraction *interaction)
{
    disconnect(interaction, nullptr, this, nullptr);
}

// Every frame waits in its session's queue, and the sessions take turns:
// one frame of each session with frames waiting, then the next, so that one
// session's backlog holds another's request up by one frame at most.
void CServerInteractionManager::slotCommandReceived(const QUuid &interactionGuid, const QByteArray &data)
{
    if (!m_interactions.contains(interactionGuid))
        return;
    const auto awaited = m_awaitedLogins.find(interactionGuid);
    if (awaited != m_awaitedLogins.end() && !awaited->loginFrame && isLoginFrame(data))
        awaited->loginFrame = true;
    SSessionFrames &session = m_sessions[interactionGuid];
    ++session.framesSeen;
    session.frames.enqueue(data);
    queueForTurn(interactionGuid, session);
}

void CServerInteractionManager::queueForTurn(const QUuid &interactionGuid, SSessionFrames &session)
{
    if (session.inTurns || session.holds > 0 || session.parked || session.frames.isEmpty())
        return;
    session.inTurns = true;
    m_turns.enqueue(interactionGuid);
    scheduleTurn();
}

void CServerInteractionManager::scheduleTurn()
{
    if (m_turnScheduled || m_turns.isEmpty())
        return;
    m_turnScheduled = true;
    // Queued: frames and other events posted meanwhile come in between.
    QMetaObject::invokeMethod(this, [this] { takeTurn(); }, Qt::QueuedConnection);
}

void CServerInteractionManager::takeTurn()
{
    m_turnScheduled = false;
    while (!m_turns.isEmpty()) {
        const QUuid guid = m_turns.dequeue();
        auto session = m_sessions.find(guid);
        if (session == m_sessions.end())
            continue;
        session->inTurns = false;
        if (session->holds > 0 || session->frames.isEmpty())
            continue;
        if (answersBackedUp(guid)) {
            park(guid, *session);
            continue;
        }
        const QByteArray data = session->frames.dequeue();
        ++session->handledSinceIdle;
        handOverCommand(guid, data);
        // Looked up again: handling may have ended the conversation or held its frames.
        session = m_sessions.find(guid);
        if (session != m_sessions.end())
            queueForTurn(guid, *session);
        break;
    }
    scheduleTurn();
}

void CServerInteractionManager::handOverCommand(const QUuid &interactionGuid, const QByteArray &data)
{
    const QUuid previous = std::exchange(m_answering, interactionGuid);
    emit signalInteractionCommandReceived(interactionGuid, data);
    m_answering = previous;
    // Looked up again: handling the message may have ended the conversation.
    if (CInteraction *interaction = m_interactions.value(interactionGuid, nullptr))
        interaction->commandHandled(data.size());
}

// A session that leaves its answers untaken is served again once it has
// taken them: what it asks for waits, and its answers never pile up here.
bool CServerInteractionManager::answersBackedUp(const QUuid &interactionGuid) const
{
    const CInteraction *interaction = m_interactions.value(interactionGuid, nullptr);
    return interaction && interaction->outstandingAnswerCount() > kAnswerBacklogPackets;
}

void CServerInteractionManager::park(const QUuid &interactionGuid, SSessionFrames &session)
{
    session.parked = true;
    // The drain of its queue resumes it; the check again bounds a missed report.
    QTimer::singleShot(kParkedRecheckMs, this, [this, interactionGuid] { unpark(interactionGuid); });
}

void CServerInteractionManager::unpark(const QUuid &interactionGuid)
{
    const auto session = m_sessions.find(interactionGuid);
    if (session == m_sessions.end() || !session->parked)
        return;
    session->parked = false;
    queueForTurn(interactionGuid, *session);
}

// After a burst the answers' memory goes back to the system once the client
// has taken them all.
void CServerInteractionManager::sendQueueDrained(const QUuid &interactionGuid)
{
    unpark(interactionGuid);
    const auto session = m_sessions.find(interactionGuid);
    if (session == m_sessions.end() || !session->frames.isEmpty() || outstandingPacketCount(interactionGuid) > 0)
        return;
    if (session->handledSinceIdle >= kBurstFrames)
        OXTPlatform::releaseFreeMemory();
    session->handledSinceIdle = 0;
}

void CServerInteractionManager::holdCommands(const QUuid &interactionGuid)
{
    if (m_interactions.contains(interactionGuid))
        ++m_sessions[interactionGuid].holds;
}

void CServerInteractionManager::releaseCommands(const QUuid &interactionGuid)
{
    const auto session = m_sessions.find(interactionGuid);
    if (session == m_sessions.end() || session->holds == 0)
        return;
    if (--session->holds == 0)
        queueForTurn(interactionGuid, *session);
}

QUuid CServerInteractionManager::senderGuid() const
{
    auto *interaction = qobject_cast<CInteraction *>(sender());
    if (!interaction)
        return QUuid();
    for (auto it = m_interactions.cbegin(); it != m_interactions.cend(); ++it) {
        if (it.value() == interaction)
            return it.key();
    }
    return QUuid();
}

void CServerInteractionManager::slotRemoveInteraction()
{
    auto *interaction = qobject_cast<CInteraction *>(sender());
    const QUuid guid = senderGuid();
    if (!interaction || guid.isNull())
        return;
    removeInteraction(guid, interaction);
}

void CServerInteractionManager::removeInteraction(const QUuid &interactionGuid, CInteraction *interaction)
{
    disconnectInteraction(interaction);
    m_interactions.remove(interactionGuid);
    m_peerAddresses.remove(interactionGuid);
    m_awaitedLogins.remove(interactionGuid);
    m_sessions.remove(interactionGuid);
    forgetSessionBudget(interactionGuid);
    m_server->removeSocket(qobject_cast<QTcpSocket *>(interaction->parent()));
    emit signalInteractionRemoved(interactionGuid);
}

void CServerInteractionManager::slotInteractionError(const QString &text)
{
    const QUuid guid = senderGuid();
    if (!guid.isNull())
        emit signalInteractionError(guid, text);
}

void CServerInteractionManager::slotInteractionLostConnection()
{
    const QUuid guid = senderGuid();
    if (!guid.isNull())
        emit signalInteractionLostConnection(guid);
}

void CServerInteractionManager::slotInteractionRestoreConnection()
{
    const QUuid guid = senderGuid();
    if (!guid.isNull())
        emit signalInteractionRestoreConnection(guid);
}

} // namespace OXTServer
