#pragma once

#include <QAbstractSocket>
#include <QAtomicInteger>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <memory>

#include "transport/bytestuffing.h"
#include "transport/receivedframe.h"

class QTimer;

namespace OXTCore {

class CReceiveBudget;

// The most bytes a conversation keeps while waiting for a frame to end unless
// set otherwise (setReceiveLimit): the largest payload a Qt 5 JSON document
// can hold. Past it the bytes are dropped.
constexpr int kMaxReceiveBufferBytes = 128 * 1024 * 1024;
// The most bytes a conversation keeps queued behind its packet in flight
// while the peer leaves that packet unacknowledged for a whole wait-answer
// interval. Past it the connection is closed: a peer that acknowledges
// nothing cannot grow its sender without end, and reloads what it missed when
// it logs in again. A peer that keeps acknowledging is never cut, however
// much waits, and no single payload is refused for its size.
constexpr qint64 kMaxQueuedSendBytes = 64 * 1024 * 1024;

// One outgoing packet.
struct CInteractionPacket
{
    quint32 id = 0;
    QByteArray data;
    // An answer to one of the peer's own requests (see sendAnswer).
    bool answer = false;
};

// Packets waiting to be sent; the queue owns them.
class CInteractionPacketQueue
{
public:
    CInteractionPacketQueue() = default;
    ~CInteractionPacketQueue() { clear(); }
    CInteractionPacketQueue(const CInteractionPacketQueue &) = delete;
    CInteractionPacketQueue &operator=(const CInteractionPacketQueue &) = delete;

    void enqueue(CInteractionPacket *packet, bool highestPriority);
    // The front packet, handed over to the caller; null when empty.
    CInteractionPacket *dequeue();
    // The front packet, still the queue's; null when empty.
    const CInteractionPacket *head() const;
    void clear();
    int size() const { return m_packets.size(); }
    bool isEmpty() const { return m_packets.isEmpty(); }
    qint64 bytes() const { return m_bytes; }
    // Queued packets marked as answers.
    int answers() const { return m_answers; }

private:
    QList<CInteractionPacket *> m_packets;
    qint64 m_bytes = 0;
    int m_answers = 0;
};

// One conversation over one connected TCP socket: checksummed frames between
// 0xC0 and 0xC1, one packet in flight, resent until the peer acknowledges it.
// Both ends run this same code.
class CInteraction : public QObject
{
    Q_OBJECT

public:
    enum : quint16 { FrameKind = 1 };
    enum : char {
        FrameStart = ByteStuffing::FrameStart,
        FrameEnd = ByteStuffing::FrameEnd,
        FrameEscape = ByteStuffing::FrameEscape,
        EscapedStart = ByteStuffing::EscapedStart,
        EscapedEscape = ByteStuffing::EscapedEscape,
        EscapedEnd = ByteStuffing::EscapedEnd,
    };
    // Body of an acknowledgement: kind, id and CRC.
    static constexpr int AckBodySize = 10;

    // The socket must not be null; it is not owned and may still be unconnected.
    explicit CInteraction(QAbstractSocket *socket, QObject *parent = nullptr);
    ~CInteraction() override;

    QUuid interactionGuid() const { return m_interactionGuid; }
    QAbstractSocket *socket() const { return m_socket; }
    bool isAuthorized() const { return m_authorized; }
    void setAuthorized(bool authorized) { m_authorized = authorized; }

    // Thread-safe requests: each only emits the signal of the same name.
    void sendCommand(const QByteArray &data, bool highestPriority = false);
    // Like sendCommand, but the packet counts among the answers to the
    // peer's own requests (outstandingAnswerCount) until it is acknowledged.
    void sendAnswer(const QByteArray &data, bool highestPriority = false);
    void setWaitAnswerTimeout(uint ms);
    void setWaitWriteDataTimeout(uint ms);
    void setAttemptsOfResendData(ushort count);
    // A receiver that handles commands in another thread bounds what it has
    // been handed and not yet handled: past the bound the conversation hands
    // over (and so acknowledges) no more packets until commandHandled brings
    // the figure back under half of it; the peer's sending waits meanwhile.
    // Its acknowledgements are still read, so that what this side sends goes
    // on: a receiver may wait for them before it handles more. 0, the
    // default, leaves reading unbounded. Set before the socket reads.
    void setDeliveryBound(qint64 bytes) { m_deliveryBound = bytes; }
    qint64 deliveryBound() const { return m_deliveryBound; }
    // Thread-safe: the receiver has handled a command of that many bytes.
    void commandHandled(qint64 bytes);
    qint64 unhandledBytes() const { return m_unhandledBytes.loadAcquire(); }
    // A bulk sender that keeps a window of packets queued asks to hear of it
    // while that many are still waiting, so that the next ones are queued
    // (and framed) before the last goes: signalSendQueueDrained then comes
    // once as an acknowledgement leaves at most this many packets in flight
    // and queued, and again once nothing is left. 0, the default, reports
    // only the empty queue. Thread-safe.
    void setRefillMark(int packets) { m_refillMark.storeRelease(qMax(0, packets)); }
    int refillMark() const { return m_refillMark.loadAcquire(); }
    // Packets asked for and not yet acknowledged (nor dropped): in flight,
    // queued, and those a sendCommand from another thread is still bringing.
    // Thread-safe.
    int outstandingPacketCount() const { return m_outstandingPackets.loadAcquire(); }
    // Of those, the ones sent with sendAnswer. Thread-safe.
    int outstandingAnswerCount() const { return m_outstandingAnswers.loadAcquire(); }

    // What the conversation holds of a frame still in progress (with the
    // bytes read and not yet cut into frames) is bounded by the receive
    // limit, kMaxReceiveBufferBytes unless set otherwise; past it the bytes
    // are dropped, or the connection is closed when closesPastReceiveBounds
    // is set. Thread-safe; the socket reads at most a little more than a
    // limit below 1 MiB at a time.
    void setReceiveLimit(qint64 bytes);
    qint64 receiveLimit() const { return m_receiveLimit.loadAcquire(); }
    // What it holds also counts against the budget, which it may share with
    // other conversations (null: none), charged before the bytes are read:
    // it reads no more than the budget has left for it, and a frame that
    // would grow past it is treated as passing the limit. Thread-safe: the change takes effect in
    // the conversation's thread, moving what it holds to the new budget.
    void setReceiveBudget(const std::shared_ptr<CReceiveBudget> &budget);
    // A frame that has not ended this long after its first piece came
    // passes the bounds too. 0, the default, sets no time. Thread-safe.
    void setFrameTimeLimit(int ms);
    int frameTimeLimit() const { return m_frameTimeLimitMs.loadAcquire(); }
    // The service's side: passing a bound closes the connection, with one
    // log line. Set before the socket reads.
    void setClosesPastReceiveBounds(bool closes) { m_closesPastReceiveBounds = closes; }
    // Whether a data frame with a valid checksum has come. Thread-safe.
    bool hasReceivedDataFrame() const { return m_dataFrameReceived.loadAcquire() != 0; }
    // The bytes of the data frames received so far, those of a frame still
    // coming included; acknowledgements and bytes outside frames do not
    // count. A watch tells a slow peer from a silent one by it, and a peer
    // whose transport acknowledges while nothing behind it answers from a
    // live one. Thread-safe.
    qint64 receivedDataBytes() const { return m_receivedDataBytes.loadAcquire(); }

    // State, read in the interaction's thread.
    int waitAnswerTimeout() const;
    int waitWriteDataTimeout() const { return m_waitWriteDataTimeout; }
    quint16 attemptsOfResendData() const { return m_attemptsOfResendData; }
    quint16 attemptNumber() const { return m_attemptNumber; }
    bool isConnectionLost() const { return m_connectionLost != 0; }
    bool hasPendingPacket() const { return m_pendingPacket != nullptr; }
    quint32 pendingPacketId() const { return m_pendingPacket ? m_pendingPacket->id : 0; }
    bool isWaitAnswerTimerActive() const;
    int queuedPacketCount() const { return m_sendQueue.size(); }
    quint32 lastReceivedPacketId() const { return m_lastReceivedPacketId; }

    // Frame forms.
    static QByteArray makeDataFrame(const CInteractionPacket &packet);
    static QByteArray makeAckFrame(quint32 packetId);
    static QByteArray escapeData(const QByteArray &body);
    static QByteArray unescapeData(const QByteArray &escaped);
    // Removes the trailing CRC and tells whether it matches the rest.
    static bool checkAndRemoveCrc(QByteArray &frame);
    static quint16 takeFrameKind(QByteArray &frame);
    static quint32 takePacketId(QByteArray &frame);

signals:
    void signalInteractionStoped();
    void signalInteractionError(const QString &error);
    void signalLostConnection();
    void signalRestoreConnection();
    void signalInteractionWasStuckInClosingState();
    void signalCommandReceived(const QUuid &interactionGuid, const QByteArray &data);
    void signalSendCommand(const QByteArray &data, bool highestPriority);
    void signalSetWaitAnswerTimeout(uint timeout);
    void signalSetWaitWriteDataTimeout(uint timeout);
    void signalSetAttemptsOfResendData(ushort attemptsCount);
    // Emitted in the interaction's thread once an acknowledgement has left
    // nothing in flight and nothing queued (and at the refill mark, when one
    // is set): bulk senders queue their next piece on it instead of a whole
    // file at once.
    void signalSendQueueDrained();

public slots:
    void slotReadComingData();
    void slotError(QAbstractSocket::SocketError socketError);
    void slotWaitAnswerTimeout();
    void slotSendCommand(const QByteArray &data, bool highestPriority = false);
    void slotSetWaitAnswerTimeout(uint timeout);
    void slotSetWaitWriteDataTimeout(uint timeout);
    void slotSetAttemptsOfResendData(ushort attemptsCount);

private slots:
    void slotResumeReading();
    // sendCommand's request, already counted as outstanding.
    void slotQueueCommand(const QByteArray &data, bool highestPriority);
    void slotQueueAnswer(const QByteArray &data, bool highestPriority);

signals:
    void signalSendAnswer(const QByteArray &data, bool highestPriority);

private:
    void queuePacket(const QByteArray &data, bool highestPriority, bool answer = false);
    void dropQueuedPackets();
    bool deliveryBoundReached() const { return m_deliveryBound > 0 && unhandledBytes() > m_deliveryBound; }
    void pauseReading();
    bool socketConnected() const;
    void sendNextPacket();
    void prepareNextFrame();
    void dropNextFrame();
    void writeFrame(const QByteArray &frame);
    void ensureLowDelay();
    // Closes the connection when the peer holds up the packet in flight with
    // more than the bound waiting behind it; true when it did.
    bool cutStuckPeer();

    bool appendReadableBytes();
    // The read buffer of the socket that fits the receive limit and the pause.
    void applyReadBufferSize();
    // What is held now, told to the budget; false when it passed a bound
    // and the reading must end.
    bool chargeHeldBytes();
    // What is about to be read, asked of the budget: wanted becomes what it
    // lets this conversation read. False when the reading must end.
    bool chargeBeforeRead(qint64 &wanted);
    bool passBudget(qint64 frameBytes);
    void applyReceiveBudget(const std::shared_ptr<CReceiveBudget> &budget);
    void followFrameTime();
    void slotFrameTimeout();
    // Drops what is held; closes the connection when set to. False when
    // the reading must end.
    bool passReceiveBound(const QString &reason);
    // Takes the received bytes into the frame they belong to; true when a
    // frame is complete, then in body.
    bool takeNextFrame(CReceivedFrame::SBody &body);
    void publishReceivedDataBytes();
    qint64 heldBytes() const
    {
        return qint64(m_receiveBuffer.size() - m_readOffset) + m_frame.size() + m_heldFramesBytes;
    }
    // Past the delivery bound a data frame is kept, not acknowledged, and
    // the frames after it are read for their acknowledgements.
    void holdDataFrame(CReceivedFrame::SBody &body);
    // A frame past the bound that handing over would drop: a repeat of the
    // packet before it, or a broken one.
    bool dropsWhileHolding(const CReceivedFrame::SBody &body) const;
    bool handOverHeldFrames();
    bool holdsFrames() const { return !m_heldFrames.isEmpty(); }
    void compactReceiveBuffer();
    void emptyReceiveBuffer();
    // false when the frame ended the reading (the conversation went away or cannot answer).
    bool processFrame(CReceivedFrame::SBody &body);
    void processAckFrame(QByteArray &frame);
    bool processDataFrame(CReceivedFrame::SBody &body);

    QUuid m_interactionGuid;
    CInteractionPacketQueue m_sendQueue;
    QPointer<QAbstractSocket> m_socket;
    quint32 m_packetCounter = 0;
    CInteractionPacket *m_pendingPacket = nullptr;
    QTimer *m_waitAnswerTimer = nullptr;
    int m_connectionLost = 0;
    quint16 m_attemptNumber = 0;
    quint32 m_lastReceivedPacketId = 0;
    // Bytes before m_readOffset are consumed; the buffer is compacted rarely,
    // so cutting frames stays linear in the bytes received.
    QByteArray m_receiveBuffer;
    int m_readOffset = 0;
    // The frame whose start byte has come and whose end byte has not.
    CReceivedFrame m_frame;
    QList<CReceivedFrame::SBody> m_heldFrames;
    qint64 m_heldFramesBytes = 0;
    // Kept for the settings that carry it; writes do not block on it.
    int m_waitWriteDataTimeout = 3000;
    quint16 m_attemptsOfResendData = 3;
    bool m_authorized = false;
    bool m_lowDelaySet = false;
    // Frames may go straight to the descriptor while the socket buffers nothing.
    bool m_directWrites = false;
    // An acknowledgement arrived since the queue last drained.
    bool m_acknowledgedSinceDrain = false;
    QAtomicInt m_refillMark = 0;
    QAtomicInt m_outstandingPackets = 0;
    // More than the refill mark was outstanding since it was last reported.
    bool m_aboveRefillMark = false;
    qint64 m_deliveryBound = 0;
    QAtomicInteger<qint64> m_unhandledBytes = 0;
    bool m_readingPaused = false;
    QAtomicInt m_outstandingAnswers = 0;
    QAtomicInteger<qint64> m_receiveLimit = kMaxReceiveBufferBytes;
    qint64 m_appliedReadBufferSize = 0;
    std::shared_ptr<CReceiveBudget> m_receiveBudget;
    // What the budget counts of this conversation.
    qint64 m_chargedBytes = 0;
    QAtomicInt m_frameTimeLimitMs = 0;
    QTimer *m_frameTimer = nullptr;
    bool m_closesPastReceiveBounds = false;
    bool m_closedPastBounds = false;
    QAtomicInt m_dataFrameReceived = 0;
    // Those of the data frames that ended, in this thread, and what
    // receivedDataBytes tells other threads.
    qint64 m_endedDataFrameBytes = 0;
    QAtomicInteger<qint64> m_receivedDataBytes = 0;
    // The frame of the packet at the head of the queue, made ahead.
    QByteArray m_nextFrame;
    quint32 m_nextFramePacketId = 0;
    bool m_nextFrameReady = false;
};

} // namespace OXTCore
