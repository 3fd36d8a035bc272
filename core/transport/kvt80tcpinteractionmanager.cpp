/*
 * Accepts instruments on the listening port, has each one identify itself, files it by GUID,
 * serial number and network address, and moves bytes between it and the rest of the program. A new
 * socket counts against the pending limit, is asked for its identity, and is then filed as one of
 * the project's instruments or as a stray, or is closed. Requests look up a conversation in those
 * tables and start its answer clock; incoming bytes stop that clock and go to the registered
 * routes. The tables of conversations have no lock and rely on their slots running in the
 * manager's thread, while the route tables have a mutex because other threads use them. A
 * conversation belongs to its socket, so whatever is needed from it is copied before the socket is
 * removed.
 */
#include "kvt80tcpinteractionmanager.h"

#include <algorithm>

#include <QPointer>
#include <QThread>
#include <QTimer>

#include "kvt80tcpinteraction.h"
#include "model/logger.h"

namespace OXTCore {

namespace {

// Set by instance() and cleared by the destructor of that same object, so a later instance() call
// builds a new manager.
CKVT80TcpInteractionManager *s_instance = nullptr;

// Queued connections find argument types by their registered names, so the aliases ushort and
// uchar are registered under the spelling the signals use. Without this, a signal emitted from
// another thread could not carry such an argument to its slot.
const int registeredTypes = [] {
    qRegisterMetaType<QHostAddress>("QHostAddress");
    qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
    qRegisterMetaType<ushort>("ushort");
    qRegisterMetaType<uchar>("uchar");
    return 0;
}();

QString serialText(quint64 serialNumber)
{
    // Sixteen hexadecimal digits hold every 64-bit value, padded with zeros on the left: 0x1A2B
    // gives "0000000000001a2b".
    return QStringLiteral("%1").arg(serialNumber, 16, 16, QLatin1Char('0'));
}

} // namespace

CKVT80InteractionMultiThreadTcpServer::CKVT80InteractionMultiThreadTcpServer(QThread::Priority threadPriority,
                                                                             QObject *parent)
    : CMultiThreadTcpServer(threadPriority, parent)
{
    setCountForOneThread(2);
}

// The socket is made without a parent because it is to live in a socket thread, and a QObject with
// a parent cannot be moved to another thread.
QTcpSocket *CKVT80InteractionMultiThreadTcpServer::createSocket()
{
    return new CKVT80InteractionTcpSocket;
}

void CKVT80InteractionMultiThreadTcpServer::incomingConnection(qintptr socketDescriptor)
{
    countAccepted();
    // A connection waits first among the pending ones and then among the unidentified ones, so the
    // sum covers both stages. With a limit of 100, 60 unidentified and 39 pending still let one
    // more in; 60 and 40 do not.
    if (m_unidentifiedCount + pendingConnectionCount() < maxPendingConnectionsSet()) {
        takeConnection(socketDescriptor);
        return;
    }
    const QString peer = closeAtOnce(socketDescriptor);
    // Counted even when no line is logged, so the next line that is written carries the full
    // total.
    ++m_refused;
    // One line a minute at most, however fast the peers come.
    if (m_lastRefusalLog.isValid() && m_lastRefusalLog.elapsed() < 60000)
        return;
    // Restarted only when a line is written, so the minute runs from the last line and not from
    // the last refusal; a steady stream of refusals still gets its line.
    m_lastRefusalLog.start();
    CLogger::instance()->writeLog(QStringLiteral("CKVT80InteractionMultiThreadTcpServer: %1 instruments are being "
                                                 "identified; connection from %2 closed (%3 closed so far)")
                                      .arg(m_unidentifiedCount + pendingConnectionCount())
                                      .arg(peer)
                                      .arg(m_refused));
}

// The manager's own signals are connected to its own slots. With the default connection type, an
// emission from another thread is queued and the slot runs in the manager's thread, which is what
// lets the tables do without a lock.
CKVT80TcpInteractionManager::CKVT80TcpInteractionManager(QObject *parent)
    : QObject(parent)
    , m_server(new CKVT80InteractionMultiThreadTcpServer(QThread::NormalPriority, this))
{
    Q_UNUSED(registeredTypes)
    m_clock.start();
    // This is also the limit on instruments still being identified, which incomingConnection()
    // tests.
    m_server->setMaxPendingConnections(100);
    connect(m_server, &CMultiThreadTcpServer::newConnection, this, &CKVT80TcpInteractionManager::slotAddInteraction);
    connect(this, &CKVT80TcpInteractionManager::signalStart, this, &CKVT80TcpInteractionManager::slotStart);
    connect(this, &CKVT80TcpInteractionManager::signalStop, this, &CKVT80TcpInteractionManager::slotStop);
    // signalSend and slotSend are overloaded on the key type, so each pair has to be picked
    // explicitly. Callers must pass the exact type too: a uint is taken as a network address and a
    // quint64 as a serial number.
    connect(this, qOverload<QUuid, QByteArray>(&CKVT80TcpInteractionManager::signalSend), this,
            qOverload<QUuid, QByteArray>(&CKVT80TcpInteractionManager::slotSend));
    connect(this, qOverload<uint, QByteArray>(&CKVT80TcpInteractionManager::signalSend), this,
            qOverload<uint, QByteArray>(&CKVT80TcpInteractionManager::slotSend));
    connect(this, qOverload<quint64, QByteArray>(&CKVT80TcpInteractionManager::signalSend), this,
            qOverload<quint64, QByteArray>(&CKVT80TcpInteractionManager::slotSend));
    connect(this, &CKVT80TcpInteractionManager::signalInitializeDeleting, this, &QObject::deleteLater);
    connect(this, &CKVT80TcpInteractionManager::signalSetTryStartTimeout, this,
            &CKVT80TcpInteractionManager::slotSetTryStartTimeout);
    connect(this, &CKVT80TcpInteractionManager::signalSetWaitAnswerTimeout, this,
            &CKVT80TcpInteractionManager::slotSetWaitAnswerTimeout);
    connect(this, &CKVT80TcpInteractionManager::signalSetWaitWriteDataTimeout, this,
            &CKVT80TcpInteractionManager::slotSetWaitWriteDataTimeout);
    connect(this, &CKVT80TcpInteractionManager::signalSetAttemptsOfResendData, this,
            &CKVT80TcpInteractionManager::slotSetAttemptsOfResendData);
    connect(this, &CKVT80TcpInteractionManager::signalSetCountSocketsForOneThread, this,
            &CKVT80TcpInteractionManager::slotSetCountSocketsForOneThread);
}

CKVT80TcpInteractionManager::~CKVT80TcpInteractionManager()
{
    // Run in the manager's thread, this calls slotStop() directly, so the tables are empty before
    // the server and its sockets go.
    emit signalStop();
    // Deleted here although it is a child: ~QObject would delete it only after the manager's own
    // members were destroyed. Slots of signalBeforeDelete therefore find server() null.
    delete m_server;
    m_server = nullptr;
    emit signalBeforeDelete();
    // A manager built directly, not through instance(), must not clear the pointer to the shared
    // one.
    if (s_instance == this)
        s_instance = nullptr;
}

// The object belongs to the thread of the first caller until it is moved. It has no parent to
// delete it, so its end has to be asked for, for instance by signalInitializeDeleting.
CKVT80TcpInteractionManager *CKVT80TcpInteractionManager::instance()
{
    if (!s_instance)
        s_instance = new CKVT80TcpInteractionManager;
    return s_instance;
}

// Ignored while listening or still retrying, so a change of address or port needs a stop first.
void CKVT80TcpInteractionManager::slotStart(QHostAddress address, ushort port)
{
    if (m_state != Stopped)
        return;
    m_address = address;
    m_port = port;
    m_state = Starting;
    m_restartCount = 0;
    tryListen();
}

// On failure the state stays Starting and a one-shot timer leads back here through
// slotTryRestart(), so attempts go on until one succeeds or the manager is stopped.
void CKVT80TcpInteractionManager::tryListen()
{
    if (m_server->listenQueued(m_address, m_port)) {
        m_state = Started;
        // Read back from the server, since port 0 lets the system choose, and stored before
        // signalStarted so that a receiver can already read it.
        m_listeningPort = m_server->serverPort();
        emit signalStarted();
        return;
    }
    const QString error = m_server->errorString();
    QTimer::singleShot(m_tryStartTimeout, this, &CKVT80TcpInteractionManager::slotTryRestart);
    emit signalStartedFailed(error);
}

void CKVT80TcpInteractionManager::slotTryRestart()
{
    // slotStop() does not cancel the retry timer; this test makes a late timeout harmless after a
    // stop.
    if (m_state != Starting)
        return;
    ++m_restartCount;
    emit signalRestarting(m_restartCount);
    tryListen();
}

// Empties the tables in one go, without a signalInteractionRemoved for each conversation;
// listeners learn of it from signalStopped. Frame routes and timeouts are kept for the next start.
void CKVT80TcpInteractionManager::slotStop()
{
    if (m_state == Stopped)
        return;
    m_interactionsByGuid.clear();
    // The conversations are not disconnected here. Their signals still in the queue find nothing
    // in this set, and live() turns them into null, which the handlers ignore.
    m_live.clear();
    m_interactionsByNetAddress.clear();
    m_interactionsBySerialNumber.clear();
    m_unidentified.clear();
    m_strays.clear();
    m_projectByAddress.clear();
    m_askedSince.clear();
    m_silencedSerials.clear();
    // The set was cleared directly and not through setUnidentified(), so the server's copy of the
    // count has to be reset by hand, or old conversations would use up the limit after a restart.
    m_server->setUnidentifiedCount(0);
    m_server->stop();
    m_listeningPort = 0;
    m_state = Stopped;
    // Emitted once the state is Stopped, so a directly connected slot may start the manager again.
    emit signalStopped();
}

// The GUID table is filled as soon as a connection is taken in, so this overload also reaches
// conversations not yet identified. Data for an unknown GUID, or sent while not started, is
// dropped without a signal.
void CKVT80TcpInteractionManager::slotSend(QUuid interactionGuid, QByteArray data)
{
    if (m_state != Started)
        return;
    if (CKVT80TcpInteraction *interaction = m_interactionsByGuid.value(interactionGuid)) {
        noteAsked(interaction);
        interaction->send(data);
    }
}

void CKVT80TcpInteractionManager::slotSend(uint netAddress, QByteArray data)
{
    if (m_state != Started)
        return;
    // The look-up may itself hand the address to another instrument, so a request is one of the
    // moments at which a silent holder loses it.
    if (CKVT80TcpInteraction *interaction = addressee(netAddress)) {
        noteAsked(interaction);
        interaction->send(data);
    }
}

void CKVT80TcpInteractionManager::slotSend(quint64 serialNumber, QByteArray data)
{
    if (m_state != Started)
        return;
    // Reaches strays as well, and starts their answer clock: a waiting claimant that ignores a
    // request by serial counts as silent and is passed over for the address.
    if (CKVT80TcpInteraction *interaction = m_interactionsBySerialNumber.value(serialNumber)) {
        noteAsked(interaction);
        interaction->send(data);
    }
}

CKVT80TcpInteraction *CKVT80TcpInteractionManager::addressee(uint netAddress)
{
    if (CKVT80TcpInteraction *holder = m_projectByAddress.value(netAddress, nullptr)) {
        // With an answer time of 10000 ms and a holder first asked at 5000, a request at 14999
        // still goes to the holder; one at 15000 goes to a waiting claimant. If there is none, the
        // silent holder keeps the address.
        if (!isSilent(holder))
            return holder;
        CKVT80TcpInteraction *claimant = waitingClaimant(netAddress, holder);
        if (!claimant)
            return holder;
        takeAddressOver(netAddress, claimant, holder);
        return claimant;
    }
    // The conversation identified last under the address comes first.
    const auto found = m_interactionsByNetAddress.constFind(netAddress);
    // Reached when nobody holds a project slot for the address, as when no project source is set.
    return found != m_interactionsByNetAddress.constEnd() ? found.value() : nullptr;
}

CKVT80TcpInteraction *CKVT80TcpInteractionManager::waitingClaimant(uint netAddress,
                                                                   const CKVT80TcpInteraction *holder) const
{
    // Among equal addresses the one identified last comes first.
    for (auto it = m_interactionsByNetAddress.constFind(netAddress);
         it != m_interactionsByNetAddress.constEnd() && it.key() == netAddress; ++it) {
        // The address table also lists conversations served for their serial number, which are not
        // waiting for the address; only members of m_strays are.
        if (it.value() != holder && m_strays.contains(it.value()) && !isSilent(it.value()))
            return it.value();
    }
    return nullptr;
}

void CKVT80TcpInteractionManager::takeAddressOver(uint netAddress, CKVT80TcpInteraction *claimant,
                                                  CKVT80TcpInteraction *silent)
{
    CLogger::instance()->writeLog(QStringLiteral("CKVT80TcpInteractionManager: instrument %1 at address %2 answered "
                                                 "nothing for %3 ms; instrument %4 from %5 takes the address")
                                      .arg(serialText(silent->serialNumber()))
                                      .arg(netAddress)
                                      .arg(m_waitAnswerTimeout)
                                      .arg(serialText(claimant->serialNumber()), claimant->peerAddress()));
    // The claimant leaves the strays first, which frees a place for the silent one: with 16 slots
    // all taken, 15 remain and the silent one becomes the 16th instead of being closed.
    m_strays.remove(claimant);
    // Written before strayOrClose(), which may remove the silent conversation: were it still the
    // holder, forgetCounted() would pass the address on to yet another claimant.
    m_projectByAddress.insert(netAddress, claimant);
    noteSilenced(netAddress, silent);
    strayOrClose(silent);
}

// Keeps the first serial recorded for the address. If A loses it to B and B later to C, A remains
// the one that may reclaim it, until it does so or the manager stops.
void CKVT80TcpInteractionManager::noteSilenced(uint netAddress, const CKVT80TcpInteraction *silent)
{
    if (!m_silencedSerials.contains(netAddress))
        m_silencedSerials.insert(netAddress, silent->serialNumber());
}

// The time of the first unanswered request is kept. If each request renewed it, one sent every 3
// seconds would keep a dead instrument from ever reaching an answer time of 10 seconds.
void CKVT80TcpInteractionManager::noteAsked(CKVT80TcpInteraction *interaction)
{
    if (!m_askedSince.contains(interaction))
        m_askedSince.insert(interaction, m_clock.elapsed());
}

// A conversation that has not been asked anything is not silent, however long it says nothing. The
// current timeout is used, so changing it also affects requests already waiting; with 0, a
// conversation is silent as soon as it has been asked.
bool CKVT80TcpInteractionManager::isSilent(const CKVT80TcpInteraction *interaction) const
{
    const auto asked = m_askedSince.constFind(interaction);
    return asked != m_askedSince.constEnd() && m_clock.elapsed() - asked.value() >= qint64(m_waitAnswerTimeout);
}

bool CKVT80TcpInteractionManager::heardByAddress(const CKVT80TcpInteraction *interaction) const
{
    const CKVT80TcpInteraction *holder = m_projectByAddress.value(interaction->netAddress(), nullptr);
    // An address without a holder is open to every conversation that reports it.
    return !holder || holder == interaction;
}

void CKVT80TcpInteractionManager::slotInitializeDeleting()
{
    deleteLater();
}

void CKVT80TcpInteractionManager::slotAddInteraction()
{
    auto *socket = qobject_cast<CKVT80InteractionTcpSocket *>(m_server->nextPendingConnection());
    if (!socket || !socket->interaction())
        return;
    CKVT80TcpInteraction *interaction = socket->interaction();
    // The settings are passed on before identify(), so that the first request already runs under
    // them.
    interaction->setWaitAnswerTimeout(m_waitAnswerTimeout);
    interaction->setWaitWriteDataTimeout(m_waitWriteDataTimeout);
    interaction->setAttemptsOfResendData(m_attemptsOfResendData);
    m_interactionsByGuid.insert(interaction->interactionGuid(), interaction);
    m_live.insert(interaction);
    setUnidentified(interaction, true);
    // Connected and filed before identify(), because a signal emitted earlier would be lost and
    // one from a conversation missing in m_live would be ignored.
    connectInteraction(interaction);
    interaction->identify();
    emit signalInteractionAdded(interaction->interactionGuid());
}

// Keeps the server's count equal to the size of the set. Removing a conversation that was already
// identified changes nothing, so every path that ends one may call this.
void CKVT80TcpInteractionManager::setUnidentified(CKVT80TcpInteraction *interaction, bool unidentified)
{
    if (unidentified)
        m_unidentified.insert(interaction);
    else
        m_unidentified.remove(interaction);
    m_server->setUnidentifiedCount(m_unidentified.size());
}

// Each conversation is named in its connections: sender() would walk the
// list of every conversation's senders, and a look-up of the live ones is a
// hash, not a walk of them all, for each frame.
void CKVT80TcpInteractionManager::connectInteraction(CKVT80TcpInteraction *interaction)
{
    // The manager is the context object, so the lambda runs in its thread. The captured pointer
    // may be stale by then, which is why it goes through live() before use.
    connect(interaction, &CKVT80TcpInteraction::signalInteractionIdentifyed, this,
            [this, interaction] { interactionIdentifyed(live(interaction)); });
    connect(interaction, &CKVT80TcpInteraction::signalInteractionIdentifyFailed, this,
            [this, interaction] { interactionIdentifyFailed(live(interaction)); });
    connect(interaction, &CKVT80TcpInteraction::signalInteractionError, this,
            [this, interaction](const QString &error) { interactionError(live(interaction), error); });
    connect(interaction, &CKVT80TcpInteraction::signalInteractionStoped, this, [this, interaction] {
        if (CKVT80TcpInteraction *gone = live(interaction))
            removeInteraction(gone);
    });
    connect(interaction, &CKVT80TcpInteraction::signalDataReceived, this,
            [this, interaction](const QByteArray &data) { interactionDataReceived(live(interaction), data); });
}

// Stops further signals, but calls already queued are still delivered, so callers also take the
// conversation out of m_live.
void CKVT80TcpInteractionManager::disconnectInteraction(CKVT80TcpInteraction *interaction)
{
    disconnect(interaction, nullptr, this, nullptr);
}

// Compared, not dereferenced: a queued signal may outlive its conversation.
CKVT80TcpInteraction *CKVT80TcpInteractionManager::live(CKVT80TcpInteraction *candidate) const
{
    return candidate && m_live.contains(candidate) ? candidate : nullptr;
}

// sender() is null when a slot is called as a plain function, and the slots that use this then do
// nothing.
CKVT80TcpInteraction *CKVT80TcpInteractionManager::liveSender() const
{
    return live(static_cast<CKVT80TcpInteraction *>(sender()));
}

void CKVT80TcpInteractionManager::slotRemoveInteraction()
{
    if (CKVT80TcpInteraction *interaction = liveSender())
        removeInteraction(interaction);
}

void CKVT80TcpInteractionManager::removeInteraction(CKVT80TcpInteraction *interaction)
{
    // Copied because the conversation goes with its socket, while the signal at the end still
    // needs the GUID.
    const QUuid guid = interaction->interactionGuid();
    disconnectInteraction(interaction);
    // Removes this pair alone; other conversations under the same address stay.
    m_interactionsByNetAddress.remove(interaction->netAddress(), interaction);
    // Searched by conversation and not by serial number, so an entry that belongs to another
    // conversation with the same serial is not erased.
    for (auto it = m_interactionsBySerialNumber.begin(); it != m_interactionsBySerialNumber.end();) {
        if (it.value() == interaction)
            it = m_interactionsBySerialNumber.erase(it);
        else
            ++it;
    }
    m_interactionsByGuid.remove(guid);
    m_live.remove(interaction);
    setUnidentified(interaction, false);
    forgetCounted(interaction);
    m_server->removeSocket(qobject_cast<QTcpSocket *>(interaction->socket()));
    emit signalInteractionRemoved(guid);
}

void CKVT80TcpInteractionManager::slotInteractionIdentifyFailed()
{
    interactionIdentifyFailed(liveSender());
}

// The address and serial tables need no cleaning, as only an accepted identification enters them.
// Listeners get two signals, the failure first and then the removal.
void CKVT80TcpInteractionManager::interactionIdentifyFailed(CKVT80TcpInteraction *interaction)
{
    if (!interaction)
        return;
    const QUuid guid = interaction->interactionGuid();
    disconnectInteraction(interaction);
    m_interactionsByGuid.remove(guid);
    m_live.remove(interaction);
    setUnidentified(interaction, false);
    forgetCounted(interaction);
    m_server->removeSocket(qobject_cast<QTcpSocket *>(interaction->socket()));
    emit signalInteractionIdentifyFailed(guid);
    emit signalInteractionRemoved(guid);
}

void CKVT80TcpInteractionManager::slotInteractionIdentifyed()
{
    interactionIdentifyed(liveSender());
}

void CKVT80TcpInteractionManager::interactionIdentifyed(CKVT80TcpInteraction *interaction)
{
    if (!interaction)
        return;
    const quint64 serialNumber = interaction->serialNumber();
    CKVT80TcpInteraction *previous = m_interactionsBySerialNumber.value(serialNumber);
    // Asked while the earlier conversation is still filed, since the answer depends on whether
    // that one exists and holds the address.
    if (!takesIdentified(interaction, previous)) {
        refuseIdentified(interaction);
        return;
    }
    if (previous && previous != interaction) {
        // Two sockets naming one instrument: the later one wins, and the log says so.
        CLogger::instance()->writeLog(
            QStringLiteral("CKVT80TcpInteractionManager::slotInteractionIdentifyed: instrument %1 replaces "
                           "conversation %2 by %3")
                .arg(serialText(serialNumber), previous->interactionGuid().toString(),
                     interaction->interactionGuid().toString()));
        // By now the new conversation may already hold the address slot; removing the earlier one
        // then leaves the slot alone and no waiting claimant gets it. Listeners see this removal
        // before the new identification.
        removeInteraction(previous);
    }
    m_interactionsByNetAddress.insert(interaction->netAddress(), interaction);
    m_interactionsBySerialNumber.insert(serialNumber, interaction);
    // Frees a place under the limit for connections being identified.
    setUnidentified(interaction, false);
    emit signalInteractionIdentifyed(interaction->interactionGuid(), interaction->netAddress(), serialNumber);
}

bool CKVT80TcpInteractionManager::projectNames(const CKVT80TcpInteraction *interaction) const
{
    return m_project.serialNumbers.contains(interaction->serialNumber())
        || m_project.netAddresses.contains(interaction->netAddress());
}

int CKVT80TcpInteractionManager::straySlots() const
{
    // With a cap of 1000, 300 project devices leave 700 slots, and 995 leave 16 and not 5. With a
    // cap of 10 and 50 devices the result is 10, as the minimum never exceeds the cap. int() makes
    // a temporary because qMin binds references, which before C++17 would need a separate
    // definition of the constant.
    return qMax(m_maxIdentified - m_project.count, qMin(int(kMinStraySlots), m_maxIdentified));
}

// An instrument the project names by its serial is never refused; the
// others share what the project leaves of the cap. A network address the
// project names has one slot, as a serial has. Anyone may claim an address
// on this port: a claimant takes the slot only from a holder that has gone
// silent, which then waits among the strays, or is closed when they are
// full; beside a holder that answers, the claimant is one of the strays.
// A real instrument that reconnects names its own serial: it replaces its
// earlier conversation whole, and takes back at once an address it lost
// while it was silent.
bool CKVT80TcpInteractionManager::takesIdentified(CKVT80TcpInteraction *interaction, CKVT80TcpInteraction *previous)
{
    // Without a project source the cap is a plain one on identified serials, and an instrument
    // that replaces its own conversation passes even when it is reached.
    if (!m_projectSource)
        return previous || m_interactionsBySerialNumber.size() < m_maxIdentified;
    // Instruments named by the last reading skip the source, so a device removed from the project
    // stays named until an unnamed instrument causes a new reading.
    if (!projectNames(interaction) && (!m_projectRead.isValid() || m_projectRead.elapsed() >= kProjectRefreshMs)) {
        m_project = m_projectSource();
        m_projectRead.start();
    }
    // Such a conversation is neither a stray nor filed as holder of its network address.
    if (m_project.serialNumbers.contains(interaction->serialNumber()))
        return true;
    const uint address = interaction->netAddress();
    if (m_project.netAddresses.contains(address)) {
        CKVT80TcpInteraction *holder = m_projectByAddress.value(address, nullptr);
        // The same instrument dialling again is replaced whole by the caller.
        const bool displaces = holder && holder != interaction && holder != previous;
        const auto silenced = m_silencedSerials.constFind(address);
        const bool returns =
            silenced != m_silencedSerials.constEnd() && silenced.value() == interaction->serialNumber();
        // isSilent() is reached only when displaces is true, so the holder is not null there.
        if (!displaces || returns || isSilent(holder)) {
            if (returns)
                m_silencedSerials.remove(address);
            // Filed before strayOrClose(), since closing the old holder would otherwise offer the
            // address to a waiting claimant.
            m_projectByAddress.insert(address, interaction);
            if (displaces) {
                // The holder that gives way to a returning instrument is not recorded, so it
                // cannot use the same right to take the address back and the two do not alternate.
                if (!returns)
                    noteSilenced(address, holder);
                strayOrClose(holder);
            }
            return true;
        }
    }
    // A redialling instrument passes without the test, because the caller removes its earlier
    // conversation right afterwards.
    if (!previous && m_strays.size() >= straySlots())
        return false;
    m_strays.insert(interaction);
    return true;
}

// A holder that goes leaves its address to the latest claimant waiting.
void CKVT80TcpInteractionManager::forgetCounted(CKVT80TcpInteraction *interaction)
{
    m_strays.remove(interaction);
    m_askedSince.remove(interaction);
    const uint address = interaction->netAddress();
    const auto found = m_projectByAddress.find(address);
    if (found == m_projectByAddress.end() || found.value() != interaction)
        return;
    // The successor moves from the strays to the slot. No silenced serial is noted here: the
    // holder left, it was not displaced, so on dialling again it has no claim over a successor
    // that answers.
    if (CKVT80TcpInteraction *claimant = waitingClaimant(address, interaction)) {
        m_strays.remove(claimant);
        found.value() = claimant;
    } else {
        m_projectByAddress.erase(found);
    }
}

// Like a failed identification, but the log says why: the instrument is
// one too many, not silent.
void CKVT80TcpInteractionManager::refuseIdentified(CKVT80TcpInteraction *interaction)
{
    // All four values are read first, as the conversation may not be used once its socket is
    // removed. It was never filed by serial or address, so those tables are left alone.
    const QUuid guid = interaction->interactionGuid();
    auto *socket = qobject_cast<QTcpSocket *>(interaction->socket());
    const QString peer = interaction->peerAddress();
    const quint64 serialNumber = interaction->serialNumber();
    disconnectInteraction(interaction);
    m_interactionsByGuid.remove(guid);
    m_live.remove(interaction);
    setUnidentified(interaction, false);
    forgetCounted(interaction);
    m_server->removeSocket(socket);
    emit signalInteractionRemoved(guid);
    logClosedIdentified(serialNumber, peer);
}

void CKVT80TcpInteractionManager::strayOrClose(CKVT80TcpInteraction *displaced)
{
    // The limit is computed from the last project reading, so it can shrink below the strays
    // already held; those stay, and only newcomers are closed.
    if (m_strays.size() < straySlots()) {
        m_strays.insert(displaced);
        return;
    }
    const QString peer = displaced->peerAddress();
    const quint64 serialNumber = displaced->serialNumber();
    removeInteraction(displaced);
    logClosedIdentified(serialNumber, peer);
}

// One line a minute at most, however many instruments dial.
void CKVT80TcpInteractionManager::logClosedIdentified(quint64 serialNumber, const QString &peer)
{
    ++m_refusedIdentified;
    if (m_lastIdentifiedRefusalLog.isValid() && m_lastIdentifiedRefusalLog.elapsed() < 60000)
        return;
    m_lastIdentifiedRefusalLog.start();
    const QString connected = m_projectSource
                                  ? QStringLiteral("%1 instruments the project does not name are connected, the most "
                                                   "served for them")
                                        .arg(m_strays.size())
                                  : QStringLiteral("%1 instruments are connected, the most served")
                                        .arg(m_interactionsBySerialNumber.size());
    CLogger::instance()->writeLog(QStringLiteral("CKVT80TcpInteractionManager::slotInteractionIdentifyed: %1; "
                                                 "instrument %2 from %3 closed (%4 closed so far)")
                                      .arg(connected)
                                      .arg(serialText(serialNumber), peer)
                                      .arg(m_refusedIdentified));
}

void CKVT80TcpInteractionManager::slotInteractionError(QString error)
{
    interactionError(liveSender(), error);
}

void CKVT80TcpInteractionManager::interactionError(CKVT80TcpInteraction *interaction, const QString &error)
{
    if (interaction)
        emit signalInteractionError(interaction->interactionGuid(), error);
}

void CKVT80TcpInteractionManager::slotInteractionDataReceived(QByteArray data)
{
    interactionDataReceived(liveSender(), data);
}

void CKVT80TcpInteractionManager::interactionDataReceived(CKVT80TcpInteraction *interaction, const QByteArray &data)
{
    if (!interaction)
        return;
    // Any bytes count as an answer. The mark is cleared before delivery because a handler in this
    // thread may send the next request at once, and clearing afterwards would wipe out that
    // request's mark.
    m_askedSince.remove(interaction);
    deliver(interaction->interactionGuid(), interaction->netAddress(), interaction->serialNumber(), data,
            heardByAddress(interaction));
}

// Repeated registrations are not merged: a receiver added twice under one key is called twice for
// each frame.
void CKVT80TcpInteractionManager::addFrameRoute(QHash<quint64, QVector<SFrameRoute>> &routes, quint64 key,
                                                QObject *receiver, FrameHandler handler)
{
    QMutexLocker locker(&m_routesMutex);
    routes[key].append({receiver, std::move(handler)});
    ++m_routeCounts[receiver];
}

void CKVT80TcpInteractionManager::addFrameRouteBySerial(quint64 serialNumber, QObject *receiver, FrameHandler handler)
{
    addFrameRoute(m_routesBySerial, serialNumber, receiver, std::move(handler));
}

void CKVT80TcpInteractionManager::addFrameRouteByAddress(uint netAddress, QObject *receiver, FrameHandler handler)
{
    addFrameRoute(m_routesByAddress, netAddress, receiver, std::move(handler));
}

// Drops the receiver's routes from both tables. A call already queued to it still runs if the
// receiver is alive, so its handler must cope with one late frame.
void CKVT80TcpInteractionManager::removeFrameRoutes(QObject *receiver)
{
    QMutexLocker locker(&m_routesMutex);
    // Receivers without routes leave here, which spares a walk through both tables.
    if (!m_routeCounts.remove(receiver))
        return;
    for (auto *routes : {&m_routesBySerial, &m_routesByAddress}) {
        for (auto it = routes->begin(); it != routes->end();) {
            QVector<SFrameRoute> &list = it.value();
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [receiver](const SFrameRoute &route) { return route.receiver == receiver; }),
                       list.end());
            // Keys with an empty list are dropped, so the tables do not grow with receivers that
            // have gone.
            it = list.isEmpty() ? routes->erase(it) : std::next(it);
        }
    }
}

// Reaches the address routes without asking who holds the address, and leaves the answer clock
// alone.
void CKVT80TcpInteractionManager::deliverFrame(QUuid interactionGuid, uint netAddress, quint64 serialNumber,
                                               const QByteArray &data)
{
    deliver(interactionGuid, netAddress, serialNumber, data, true);
}

void CKVT80TcpInteractionManager::deliver(QUuid interactionGuid, uint netAddress, quint64 serialNumber,
                                          const QByteArray &data, bool byAddress)
{
    // Receivers of this thread are called after the lock is released, since
    // a handler may remove its routes; the others are posted under it, so
    // that none can be destroyed in between.
    QVector<QPair<QPointer<QObject>, FrameHandler>> here;
    {
        QMutexLocker locker(&m_routesMutex);
        QThread *current = QThread::currentThread();
        const auto post = [&](const QVector<SFrameRoute> *routes) {
            if (!routes)
                return;
            for (const SFrameRoute &route : *routes) {
                if (route.receiver->thread() == current) {
                    // The handler is copied because the table may change once the lock is
                    // released, and the QPointer skips a receiver that an earlier handler
                    // destroyed.
                    here.append({QPointer<QObject>(route.receiver), route.handler});
                    continue;
                }
                FrameHandler handler = route.handler;
                QMetaObject::invokeMethod(
                    route.receiver,
                    [handler, interactionGuid, netAddress, serialNumber, data] {
                        handler(interactionGuid, netAddress, serialNumber, data);
                    },
                    Qt::QueuedConnection);
            }
        };
        // Serial routes come before address routes. A receiver registered under both keys gets the
        // frame twice.
        const auto bySerial = m_routesBySerial.constFind(serialNumber);
        post(bySerial == m_routesBySerial.constEnd() ? nullptr : &bySerial.value());
        const auto addressRoutes = byAddress ? m_routesByAddress.constFind(netAddress) : m_routesByAddress.constEnd();
        post(addressRoutes == m_routesByAddress.constEnd() ? nullptr : &addressRoutes.value());
    }
    for (const auto &call : qAsConst(here)) {
        if (call.first)
            call.second(interactionGuid, netAddress, serialNumber, data);
    }
    // Emitted for every frame, with or without routes and also when the address routes were left
    // out, after the direct handlers have returned.
    emit signalInteractionDataReceived(interactionGuid, netAddress, serialNumber, data);
}

void CKVT80TcpInteractionManager::slotSetTryStartTimeout(uint timeout)
{
    // The timer takes a signed int: 4000000000 becomes 2147483647 here, where a bare cast could
    // turn negative. A retry already waiting keeps its old delay.
    m_tryStartTimeout = int(qMin<uint>(timeout, INT_MAX));
}

// The value serves twice: as each conversation's own answer timeout and as the limit after which
// isSilent() lets an address change hands.
void CKVT80TcpInteractionManager::slotSetWaitAnswerTimeout(uint timeout)
{
    m_waitAnswerTimeout = timeout;
    // Walks the GUID table so that conversations still being identified are included; later ones
    // get the value in slotAddInteraction(). qAsConst keeps the loop from detaching a shared map.
    for (CKVT80TcpInteraction *interaction : qAsConst(m_interactionsByGuid))
        interaction->setWaitAnswerTimeout(timeout);
}

void CKVT80TcpInteractionManager::slotSetWaitWriteDataTimeout(uint timeout)
{
    m_waitWriteDataTimeout = timeout;
    for (CKVT80TcpInteraction *interaction : qAsConst(m_interactionsByGuid))
        interaction->setWaitWriteDataTimeout(timeout);
}

void CKVT80TcpInteractionManager::slotSetAttemptsOfResendData(ushort attempts)
{
    m_attemptsOfResendData = attempts;
    for (CKVT80TcpInteraction *interaction : qAsConst(m_interactionsByGuid))
        interaction->setAttemptsOfResendData(attempts);
}

void CKVT80TcpInteractionManager::slotSetCountSocketsForOneThread(uchar countSockets)
{
    m_server->setCountForOneThread(countSockets);
}

} // namespace OXTCore
