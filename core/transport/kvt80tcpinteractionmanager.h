#pragma once

#include <QHash>
#include <QHostAddress>
#include <QMap>
#include <QMutex>
#include <QMultiMap>
#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <atomic>
#include <functional>

#include "multithreadtcpserver.h"

namespace OXTCore {

class CKVT80TcpInteraction;

// The instruments the project's devices name: by serial number, and by
// network address for the devices found by address; count, the devices that
// dial in.
struct SProjectInstruments
{
    QSet<quint64> serialNumbers;
    QSet<uint> netAddresses;
    int count = 0;
};

// The instrument port's listener: every socket is a CKVT80InteractionTcpSocket.
class CKVT80InteractionMultiThreadTcpServer : public CMultiThreadTcpServer
{
    Q_OBJECT

public:
    explicit CKVT80InteractionMultiThreadTcpServer(QThread::Priority threadPriority = QThread::NormalPriority,
                                                   QObject *parent = nullptr);

    // The conversations taken in and not identified yet, kept by the manager.
    void setUnidentifiedCount(int count) { m_unidentifiedCount = count; }

protected:
    // While the sockets taken in or waiting to be, and not identified yet,
    // reach maxPendingConnections(), a new connection is closed at once,
    // before it costs a socket thread.
    void incomingConnection(qintptr socketDescriptor) override;
    QTcpSocket *createSocket() override;

private:
    int m_unidentifiedCount = 0;
    qint64 m_refused = 0;
    QElapsedTimer m_lastRefusalLog;
};

// Listens for KVT-80 instruments that dial the service, identifies each by
// its serial number and relays raw bytes between the device connections and
// the instruments, found by GUID, network address or serial number. One
// process-wide object in a thread of its own: other threads use its signals.
class CKVT80TcpInteractionManager : public QObject
{
    Q_OBJECT

public:
    enum EState { Started = 0, Stopped = 1, Starting = 2 };
    // Identified instruments held at most unless set otherwise.
    static constexpr int DefaultMaxIdentified = 1000;

    explicit CKVT80TcpInteractionManager(QObject *parent = nullptr);
    ~CKVT80TcpInteractionManager() override;

    // Created on first use, without parent.
    static CKVT80TcpInteractionManager *instance();

    // Callable from any thread.
    void send(quint64 serialNumber, const QByteArray &data) { emit signalSend(serialNumber, data); }
    void send(uint netAddress, const QByteArray &data) { emit signalSend(netAddress, data); }

    int state() const { return m_state; }
    // Live conversations, identified or not.
    int interactionCount() const { return m_interactionsByGuid.size(); }
    quint16 port() const { return m_port; }
    // The port actually bound while started (the chosen one when the port
    // asked for was 0), else 0; readable from any thread.
    quint16 listeningPort() const { return m_listeningPort.load(); }
    // Identified conversations held at most; the next instrument identified
    // beyond them is closed (an instrument that replaces its own earlier
    // conversation is not counted twice). Set before the manager starts.
    void setMaxIdentifiedInteractions(int count) { m_maxIdentified = count; }
    int maxIdentifiedInteractions() const { return m_maxIdentified; }
    // Once set, the project's instruments are always served, those named
    // after the start among them, and the cap counts only the others: they
    // get what the project leaves of it, and at least kMinStraySlots of it.
    // One conversation per network address the project names counts as the
    // project's, and only it is sent to and heard by that address: the first
    // to claim it, or the same instrument dialling again, for as long as it
    // answers. The instrument port has no login, so a later claimant waits
    // among the others, and takes the address only once its holder has left
    // a request unanswered for the answer time; the silent one then counts
    // among the others, and takes the address back should it dial again.
    // The source runs in the manager's thread, when an instrument it did
    // not name at its last run identifies itself, at most every
    // kProjectRefreshMs. Set before the manager starts.
    using TProjectInstrumentsSource = std::function<SProjectInstruments()>;
    void setProjectInstrumentsSource(TProjectInstrumentsSource source) { m_projectSource = std::move(source); }
    static constexpr int kMinStraySlots = 16;
    static constexpr int kProjectRefreshMs = 100;
    // Identified conversations the project does not name.
    int strayCount() const { return m_strays.size(); }
    CKVT80InteractionMultiThreadTcpServer *server() const { return m_server; }

    // What a frame route calls: the sending conversation, its network
    // address and serial number, and the bytes.
    using FrameHandler = std::function<void(QUuid, uint, quint64, const QByteArray &)>;
    // Frames of the instrument with that serial number (or network address)
    // go to the handler in the receiver's thread, directly when that is the
    // deliverer's thread, else queued. A frame costs a look-up of its two
    // keys, not a call per route. Callable from any thread; the receiver
    // must remove its routes before it is destroyed.
    void addFrameRouteBySerial(quint64 serialNumber, QObject *receiver, FrameHandler handler);
    void addFrameRouteByAddress(uint netAddress, QObject *receiver, FrameHandler handler);
    void removeFrameRoutes(QObject *receiver);
    // Hands one frame to its routes and to signalInteractionDataReceived.
    void deliverFrame(QUuid interactionGuid, uint netAddress, quint64 serialNumber, const QByteArray &data);

signals:
    void signalStart(QHostAddress address, ushort port);
    void signalStop();
    void signalSend(QUuid interactionGuid, QByteArray data);
    void signalSend(uint netAddress, QByteArray data);
    void signalSend(quint64 serialNumber, QByteArray data);
    void signalInitializeDeleting();
    void signalStarted();
    void signalStartedFailed(QString error);
    void signalRestarting(int count);
    void signalStopped();
    void signalInteractionAdded(QUuid interactionGuid);
    void signalInteractionRemoved(QUuid interactionGuid);
    void signalInteractionIdentifyed(QUuid interactionGuid, uint netAddress, quint64 serialNumber);
    void signalInteractionIdentifyFailed(QUuid interactionGuid);
    void signalInteractionError(QUuid interactionGuid, QString error);
    void signalInteractionDataReceived(QUuid interactionGuid, uint netAddress, quint64 serialNumber,
                                       QByteArray data);
    void signalBeforeDelete();
    void signalSetTryStartTimeout(uint timeout);
    void signalSetWaitAnswerTimeout(uint timeout);
    void signalSetWaitWriteDataTimeout(uint timeout);
    void signalSetAttemptsOfResendData(ushort attempts);
    void signalSetCountSocketsForOneThread(uchar countSockets);

public slots:
    void slotStart(QHostAddress address = QHostAddress::Any, ushort port = 1338);
    void slotStop();
    void slotSend(QUuid interactionGuid, QByteArray data);
    void slotSend(uint netAddress, QByteArray data);
    void slotSend(quint64 serialNumber, QByteArray data);
    void slotInitializeDeleting();
    void slotTryRestart();
    void slotAddInteraction();
    void slotRemoveInteraction();
    void slotInteractionIdentifyFailed();
    void slotInteractionIdentifyed();
    void slotInteractionError(QString error);
    void slotInteractionDataReceived(QByteArray data);
    void slotSetTryStartTimeout(uint timeout);
    void slotSetWaitAnswerTimeout(uint timeout);
    void slotSetWaitWriteDataTimeout(uint timeout);
    void slotSetAttemptsOfResendData(ushort attempts);
    void slotSetCountSocketsForOneThread(uchar countSockets);

private:
    void tryListen();
    void connectInteraction(CKVT80TcpInteraction *interaction);
    void disconnectInteraction(CKVT80TcpInteraction *interaction);
    void removeInteraction(CKVT80TcpInteraction *interaction);
    void setUnidentified(CKVT80TcpInteraction *interaction, bool unidentified);
    // Closes a conversation that identified itself past the cap.
    void refuseIdentified(CKVT80TcpInteraction *interaction);
    void logClosedIdentified(quint64 serialNumber, const QString &peer);
    // Whether the conversation is served, filed as the project's or a stray.
    bool takesIdentified(CKVT80TcpInteraction *interaction, CKVT80TcpInteraction *previous);
    // A conversation that lost the slot of its network address to a later one.
    void strayOrClose(CKVT80TcpInteraction *displaced);
    // Whom a request to the address goes to: its holder, or the claimant
    // that takes its place once the holder has gone silent.
    CKVT80TcpInteraction *addressee(uint netAddress);
    // The latest claimant of the address waiting among the strays that has
    // not gone silent itself; null when none.
    CKVT80TcpInteraction *waitingClaimant(uint netAddress, const CKVT80TcpInteraction *holder) const;
    void takeAddressOver(uint netAddress, CKVT80TcpInteraction *claimant, CKVT80TcpInteraction *silent);
    void noteSilenced(uint netAddress, const CKVT80TcpInteraction *silent);
    // A request went to the conversation; an answer is what it sends after.
    void noteAsked(CKVT80TcpInteraction *interaction);
    // It has left a request unanswered for the answer time.
    bool isSilent(const CKVT80TcpInteraction *interaction) const;
    // Whether its frames reach the routes of its network address: a claimant
    // that waits beside the address's holder is heard by its serial only.
    bool heardByAddress(const CKVT80TcpInteraction *interaction) const;
    void deliver(QUuid interactionGuid, uint netAddress, quint64 serialNumber, const QByteArray &data,
                 bool byAddress);
    bool projectNames(const CKVT80TcpInteraction *interaction) const;
    int straySlots() const;
    // Forgets how the conversation was counted.
    void forgetCounted(CKVT80TcpInteraction *interaction);
    // The sending conversation while it is still one of ours, else null.
    CKVT80TcpInteraction *liveSender() const;
    // The conversation while it is still one of ours, else null.
    CKVT80TcpInteraction *live(CKVT80TcpInteraction *candidate) const;
    void interactionIdentifyed(CKVT80TcpInteraction *interaction);
    void interactionIdentifyFailed(CKVT80TcpInteraction *interaction);
    void interactionError(CKVT80TcpInteraction *interaction, const QString &error);
    void interactionDataReceived(CKVT80TcpInteraction *interaction, const QByteArray &data);

    QHostAddress m_address = QHostAddress::Any;
    quint16 m_port = 1338;
    CKVT80InteractionMultiThreadTcpServer *m_server;
    int m_tryStartTimeout = 60000;
    uint m_waitAnswerTimeout = 10000;
    uint m_waitWriteDataTimeout = 3000;
    ushort m_attemptsOfResendData = 3;
    int m_state = Stopped;
    quint16 m_restartCount = 0;
    QMap<QUuid, CKVT80TcpInteraction *> m_interactionsByGuid;
    // The same conversations, for the look-up of a signal's sender.
    QSet<CKVT80TcpInteraction *> m_live;
    QMultiMap<uint, CKVT80TcpInteraction *> m_interactionsByNetAddress;
    QMap<quint64, CKVT80TcpInteraction *> m_interactionsBySerialNumber;
    // Taken in, not identified yet; bounded by the server's maxPendingConnections().
    QSet<CKVT80TcpInteraction *> m_unidentified;
    std::atomic<quint16> m_listeningPort{0};
    int m_maxIdentified = DefaultMaxIdentified;
    TProjectInstrumentsSource m_projectSource;
    SProjectInstruments m_project;
    QElapsedTimer m_projectRead;
    QSet<CKVT80TcpInteraction *> m_strays;
    // The conversation that holds the project's slot of a network address.
    QHash<uint, CKVT80TcpInteraction *> m_projectByAddress;
    // Conversations sent a request they have not answered yet: when the
    // first of those requests went, on m_clock.
    QHash<const CKVT80TcpInteraction *, qint64> m_askedSince;
    QElapsedTimer m_clock;
    // The serial whose conversation first lost the address for its silence:
    // that instrument, dialling again, takes the address back from whoever
    // holds it.
    QHash<uint, quint64> m_silencedSerials;
    qint64 m_refusedIdentified = 0;
    QElapsedTimer m_lastIdentifiedRefusalLog;

    struct SFrameRoute
    {
        QObject *receiver;
        FrameHandler handler;
    };
    void addFrameRoute(QHash<quint64, QVector<SFrameRoute>> &routes, quint64 key, QObject *receiver,
                       FrameHandler handler);
    // Serial numbers and network addresses have keys of their own tables.
    QMutex m_routesMutex;
    QHash<quint64, QVector<SFrameRoute>> m_routesBySerial;
    QHash<quint64, QVector<SFrameRoute>> m_routesByAddress;
    QHash<QObject *, int> m_routeCounts;
};

} // namespace OXTCore
