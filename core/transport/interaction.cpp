#include "interaction.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QMutex>
#include <QNetworkProxy>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <cstring>
#include <limits>

#include "model/corefunctions.h"
#include "model/logger.h"
#include "platform/allocator.h"
#include "platform/socketsend.h"
#include "transport/bytestuffing.h"
#include "transport/receivebudget.h"

namespace OXTCore {

namespace {

constexpr int kDefaultWaitAnswerTimeout = 10000;
constexpr int kHeaderSize = 6;  // kind and packet id
constexpr int kCrcSize = 4;
constexpr int kInitialReceiveCapacity = 64 * 1024;
constexpr int kKeptReceiveCapacity = 1024 * 1024;

// A frame in one pass: start byte, then kind, id, data and the CRC of all
// three, escaped, then end byte. The data is read once for the CRC and once
// for the copy, straight into the frame.
QByteArray frameOf(quint32 packetId, const QByteArray &data)
{
    char head[kHeaderSize];
    qToBigEndian<quint16>(CInteraction::FrameKind, head);
    qToBigEndian<quint32>(packetId, head + 2);
    const quint32 crc = crc32Update(crc32(head, kHeaderSize), data.constData(), data.size());
    char tail[kCrcSize];
    qToBigEndian<quint32>(crc, tail);
    const qint64 size = qint64(ByteStuffing::escapedSize(head, kHeaderSize)) + ByteStuffing::escapedSize(data.constData(), data.size())
        + ByteStuffing::escapedSize(tail, kCrcSize) + 2;
    QByteArray frame(int(qMin<qint64>(size, std::numeric_limits<int>::max())), Qt::Uninitialized);
    char *out = frame.data();
    *out++ = CInteraction::FrameStart;
    out = ByteStuffing::writeEscaped(out, head, kHeaderSize);
    out = ByteStuffing::writeEscaped(out, data.constData(), data.size());
    out = ByteStuffing::writeEscaped(out, tail, kCrcSize);
    *out = CInteraction::FrameEnd;
    return frame;
}

// memchr, where QByteArray::indexOf walks byte by byte.
int findByte(const QByteArray &buffer, char byte, int from)
{
    if (from >= buffer.size())
        return -1;
    const void *found = memchr(buffer.constData() + from, quint8(byte), size_t(buffer.size() - from));
    return found ? int(static_cast<const char *>(found) - buffer.constData()) : -1;
}

int clampedInterval(uint timeout)
{
    return timeout > uint(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(timeout);
}

} // namespace

// ------------------------------------------------------------ packet queue

void CInteractionPacketQueue::enqueue(CInteractionPacket *packet, bool highestPriority)
{
    if (!packet)
        return;
    m_bytes += packet->data.size();
    m_answers += packet->answer ? 1 : 0;
    if (highestPriority)
        m_packets.prepend(packet);
    else
        m_packets.append(packet);
}

const CInteractionPacket *CInteractionPacketQueue::head() const
{
    return m_packets.isEmpty() ? nullptr : m_packets.first();
}

CInteractionPacket *CInteractionPacketQueue::dequeue()
{
    if (m_packets.isEmpty())
        return nullptr;
    CInteractionPacket *packet = m_packets.takeFirst();
    m_bytes -= packet->data.size();
    m_answers -= packet->answer ? 1 : 0;
    return packet;
}

void CInteractionPacketQueue::clear()
{
    qDeleteAll(m_packets);
    m_packets.clear();
    m_bytes = 0;
    m_answers = 0;
}

// ------------------------------------------------------------ frames

QByteArray CInteraction::makeDataFrame(const CInteractionPacket &packet)
{
    return frameOf(packet.id, packet.data);
}

QByteArray CInteraction::makeAckFrame(quint32 packetId)
{
    return frameOf(packetId, QByteArray());
}

QByteArray CInteraction::escapeData(const QByteArray &body)
{
    QByteArray result(ByteStuffing::escapedSize(body.constData(), body.size()), Qt::Uninitialized);
    ByteStuffing::writeEscaped(result.data(), body.constData(), body.size());
    return result;
}

QByteArray CInteraction::unescapeData(const QByteArray &escaped)
{
    return ByteStuffing::unescaped(escaped.constData(), escaped.size());
}

bool CInteraction::checkAndRemoveCrc(QByteArray &frame)
{
    if (frame.size() < kCrcSize)
        return false;
    const int crcAt = frame.size() - kCrcSize;
    const quint32 received = qFromBigEndian<quint32>(frame.constData() + crcAt);
    frame.chop(kCrcSize);
    return received == crc32(frame);
}

quint16 CInteraction::takeFrameKind(QByteArray &frame)
{
    if (frame.size() < 2)
        return 0;
    const quint16 kind = qFromBigEndian<quint16>(frame.constData());
    frame.remove(0, 2);
    return kind;
}

quint32 CInteraction::takePacketId(QByteArray &frame)
{
    if (frame.size() < 4)
        return 0;
    const quint32 id = qFromBigEndian<quint32>(frame.constData());
    frame.remove(0, 4);
    return id;
}

// ------------------------------------------------------------ conversation

CInteraction::CInteraction(QAbstractSocket *socket, QObject *parent)
    : QObject(parent)
    , m_interactionGuid(QUuid::createUuid())
    , m_socket(socket)
    , m_waitAnswerTimer(new QTimer(this))
    , m_frameTimer(new QTimer(this))
{
    Q_ASSERT(socket);
    qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
    m_sendQueue.clear();
    m_receiveBuffer.reserve(kInitialReceiveCapacity);
    m_waitAnswerTimer->setInterval(kDefaultWaitAnswerTimeout);
    m_waitAnswerTimer->setSingleShot(false);
    m_frameTimer->setSingleShot(true);
    connect(m_frameTimer, &QTimer::timeout, this, &CInteraction::slotFrameTimeout);

    connect(this, &CInteraction::signalSendCommand, this, &CInteraction::slotQueueCommand);
    connect(this, &CInteraction::signalSendAnswer, this, &CInteraction::slotQueueAnswer);
    connect(this, &CInteraction::signalSetWaitAnswerTimeout, this, &CInteraction::slotSetWaitAnswerTimeout);
    connect(this, &CInteraction::signalSetWaitWriteDataTimeout, this, &CInteraction::slotSetWaitWriteDataTimeout);
    connect(this, &CInteraction::signalSetAttemptsOfResendData, this, &CInteraction::slotSetAttemptsOfResendData);
    connect(m_waitAnswerTimer, &QTimer::timeout, this, &CInteraction::slotWaitAnswerTimeout);
    if (socket) {
        connect(socket, &QAbstractSocket::disconnected, this, &CInteraction::signalInteractionStoped);
        connect(socket, &QIODevice::readyRead, this, &CInteraction::slotReadComingData);
        connect(socket, &QAbstractSocket::errorOccurred, this, &CInteraction::slotError);
    }
}

CInteraction::~CInteraction()
{
    if (m_receiveBudget)
        m_receiveBudget->change(m_chargedBytes, 0);
    delete m_pendingPacket;
    m_pendingPacket = nullptr;
    delete m_waitAnswerTimer;
    m_waitAnswerTimer = nullptr;
    m_sendQueue.clear();
}

void CInteraction::sendCommand(const QByteArray &data, bool highestPriority)
{
    // Counted at once, so that a sender in another thread never takes a
    // packet still on its way here for an acknowledged one.
    m_outstandingPackets.ref();
    emit signalSendCommand(data, highestPriority);
}

void CInteraction::sendAnswer(const QByteArray &data, bool highestPriority)
{
    m_outstandingPackets.ref();
    m_outstandingAnswers.ref();
    emit signalSendAnswer(data, highestPriority);
}

void CInteraction::setWaitAnswerTimeout(uint ms)
{
    emit signalSetWaitAnswerTimeout(ms);
}

void CInteraction::setWaitWriteDataTimeout(uint ms)
{
    emit signalSetWaitWriteDataTimeout(ms);
}

void CInteraction::setAttemptsOfResendData(ushort count)
{
    emit signalSetAttemptsOfResendData(count);
}

int CInteraction::waitAnswerTimeout() const
{
    return m_waitAnswerTimer->interval();
}

bool CInteraction::isWaitAnswerTimerActive() const
{
    return m_waitAnswerTimer->isActive();
}

bool CInteraction::socketConnected() const
{
    return m_socket && m_socket->isValid() && m_socket->state() == QAbstractSocket::ConnectedState;
}

// A stop-and-wait protocol must not let Nagle's algorithm hold back the
// small frames; the option only takes once the socket is connected.
void CInteraction::ensureLowDelay()
{
    if (m_lowDelaySet || !socketConnected())
        return;
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_lowDelaySet = true;
    // Only a plain connection of our own takes bytes straight to its
    // descriptor; a proxy or an encrypting socket must see every byte.
    const QNetworkProxy::ProxyType proxy = m_socket->proxy().type();
    m_directWrites = !m_socket->inherits("QSslSocket")
                  && (proxy == QNetworkProxy::NoProxy
                      || (proxy == QNetworkProxy::DefaultProxy
                          && QNetworkProxy::applicationProxy().type() == QNetworkProxy::NoProxy));
}

// One write call per frame, handed to the system at once; what the system
// does not take yet leaves from the socket's buffer as the thread's loop
// runs. No blocking wait here: a socket thread serves several conversations,
// and a peer slow to read must not hold up the others on the same thread.
// While the socket's own buffer is empty the frame goes straight to the
// descriptor: the socket would switch its write notifier on and off for
// it, and the event loop pays a wake-up for each switch.
void CInteraction::writeFrame(const QByteArray &frame)
{
    ensureLowDelay();
    QPointer<QAbstractSocket> socket = m_socket;
    qint64 sent = 0;
    if (m_directWrites && socket->bytesToWrite() == 0 && socket->state() == QAbstractSocket::ConnectedState)
        sent = qMax<qint64>(0, OXTPlatform::sendWithoutWaiting(socket->socketDescriptor(), frame.constData(), frame.size()));
    if (sent > 0) {
        emit socket->bytesWritten(sent);
        if (!socket || sent == frame.size())
            return;
    }
    // The rest, or an error, is the socket's to handle and report.
    socket->write(sent > 0 ? frame.mid(int(sent)) : frame);
    if (socket)
        socket->flush();
}

void CInteraction::slotSendCommand(const QByteArray &data, bool highestPriority)
{
    m_outstandingPackets.ref();
    queuePacket(data, highestPriority);
}

void CInteraction::slotQueueCommand(const QByteArray &data, bool highestPriority)
{
    queuePacket(data, highestPriority);
}

void CInteraction::slotQueueAnswer(const QByteArray &data, bool highestPriority)
{
    queuePacket(data, highestPriority, true);
}

void CInteraction::queuePacket(const QByteArray &data, bool highestPriority, bool answer)
{
    auto *packet = new CInteractionPacket;
    packet->id = ++m_packetCounter;
    packet->data = data;
    packet->answer = answer;
    m_sendQueue.enqueue(packet, highestPriority);
    const int mark = refillMark();
    if (mark > 0 && outstandingPacketCount() > mark)
        m_aboveRefillMark = true;
    // Only a packet in flight that has already waited a whole interval makes
    // the queue behind it count: a peer that acknowledges takes it all in time.
    const bool headWaitedLong = m_pendingPacket ? m_attemptNumber > 1 : !socketConnected();
    if (headWaitedLong && cutStuckPeer())
        return;
    sendNextPacket();
    prepareNextFrame();
}

// The frame of the packet that goes next is made while the one in flight
// waits for its acknowledgement, so that the acknowledgement is answered at
// once with the next frame.
void CInteraction::prepareNextFrame()
{
    const CInteractionPacket *next = m_pendingPacket ? m_sendQueue.head() : nullptr;
    if (!next || (m_nextFrameReady && m_nextFramePacketId == next->id))
        return;
    m_nextFrame = makeDataFrame(*next);
    m_nextFramePacketId = next->id;
    m_nextFrameReady = true;
}

void CInteraction::dropQueuedPackets()
{
    m_outstandingPackets.fetchAndSubOrdered(m_sendQueue.size());
    m_outstandingAnswers.fetchAndSubOrdered(m_sendQueue.answers());
    m_sendQueue.clear();
}

void CInteraction::dropNextFrame()
{
    m_nextFrame = QByteArray();
    m_nextFrameReady = false;
}

bool CInteraction::cutStuckPeer()
{
    if (m_sendQueue.bytes() <= kMaxQueuedSendBytes)
        return false;
    const QString text = QStringLiteral("The peer takes no packets: %1 bytes waiting, the connection is closed")
                             .arg(m_sendQueue.bytes());
    dropQueuedPackets();
    dropNextFrame();
    CLogger::instance()->writeLog(QStringLiteral("CInteraction ") + m_interactionGuid.toString() + QStringLiteral(": ")
                                      + text,
                                  CLogger::Main);
    QPointer<CInteraction> self(this);
    emit signalInteractionError(text);
    if (self && m_socket)
        m_socket->abort();
    return true;
}

void CInteraction::sendNextPacket()
{
    if (m_pendingPacket || !socketConnected())
        return;
    CInteractionPacket *packet = m_sendQueue.dequeue();
    if (!packet)
        return;
    m_pendingPacket = packet;
    m_waitAnswerTimer->start();
    m_attemptNumber = 1;
    QByteArray frame;
    if (m_nextFrameReady && m_nextFramePacketId == packet->id)
        frame.swap(m_nextFrame);
    else
        frame = makeDataFrame(*packet);
    dropNextFrame();
    QPointer<CInteraction> self(this);
    writeFrame(frame);
    if (self)
        prepareNextFrame();
}

void CInteraction::slotWaitAnswerTimeout()
{
    // The packet in flight went a whole interval without acknowledgement.
    if (m_pendingPacket) {
        QPointer<CInteraction> self(this);
        if (cutStuckPeer() || !self)
            return;
    }
    const bool socketGoneOrClosing = !m_socket || m_socket->state() == QAbstractSocket::ClosingState;
    if (m_attemptNumber >= 1 && socketGoneOrClosing && !m_connectionLost) {
        m_connectionLost = 1;
        emit signalInteractionWasStuckInClosingState();
        return;
    }
    if (m_attemptNumber >= m_attemptsOfResendData && !m_connectionLost) {
        m_connectionLost = 1;
        QPointer<CInteraction> self(this);
        emit signalLostConnection();
        if (!self)
            return;
    }
    ++m_attemptNumber;
    if (m_pendingPacket && socketConnected())
        writeFrame(makeDataFrame(*m_pendingPacket));
}

void CInteraction::slotError(QAbstractSocket::SocketError socketError)
{
    Q_UNUSED(socketError)
    emit signalInteractionError(m_socket ? m_socket->errorString() : QString());
}

void CInteraction::slotSetWaitAnswerTimeout(uint timeout)
{
    const bool running = m_waitAnswerTimer->isActive();
    m_waitAnswerTimer->stop();
    m_waitAnswerTimer->setInterval(clampedInterval(timeout));
    if (running)
        m_waitAnswerTimer->start();
}

void CInteraction::slotSetWaitWriteDataTimeout(uint timeout)
{
    m_waitWriteDataTimeout = clampedInterval(timeout);
}

void CInteraction::slotSetAttemptsOfResendData(ushort attemptsCount)
{
    m_attemptsOfResendData = attemptsCount;
}

// ------------------------------------------------------------ reading

// The socket keeps at most this much unread while reading is paused, so that
// the peer's bytes wait in the system's buffers and not in ours.
constexpr qint64 kPausedReadBufferBytes = 1024 * 1024;
// A connection that may be closed for what it sends is read this much at a
// time: what it holds besides its frames, in the socket and in the slice
// being cut, stays small beside the bounds, however many send at once.
constexpr qint64 kBoundedReadSliceBytes = 64 * 1024;

void CInteraction::commandHandled(qint64 bytes)
{
    const qint64 left = m_unhandledBytes.fetchAndAddOrdered(-bytes) - bytes;
    if (m_deliveryBound > 0 && left <= m_deliveryBound / 2 && left + bytes > m_deliveryBound / 2)
        QMetaObject::invokeMethod(this, &CInteraction::slotResumeReading, Qt::QueuedConnection);
}

void CInteraction::pauseReading()
{
    if (m_readingPaused)
        return;
    m_readingPaused = true;
    applyReadBufferSize();
}

void CInteraction::slotResumeReading()
{
    if ((!m_readingPaused && !holdsFrames()) || deliveryBoundReached() || m_closedPastBounds)
        return;
    m_readingPaused = false;
    applyReadBufferSize();
    if (!handOverHeldFrames())
        return;
    slotReadComingData();
}

// A peer that waits for each packet's acknowledgement sends no other until
// the one kept is handed over; one that sends on anyway has its bytes wait
// in the system's buffers once a second is kept.
constexpr int kHeldFramesPausing = 2;

namespace {

bool isValidDataFrame(const CReceivedFrame::SBody &body)
{
    const int dataSize = body.rest.size() - CReceivedFrame::CrcSize;
    return body.headSize == CReceivedFrame::HeadSize && dataSize >= 0
        && body.crc == qFromBigEndian<quint32>(body.rest.constData() + dataSize)
        && qFromBigEndian<quint16>(body.head) == CInteraction::FrameKind;
}

quint32 packetIdOf(const CReceivedFrame::SBody &body)
{
    return qFromBigEndian<quint32>(body.head + 2);
}

} // namespace

// The peer resends the packet it waits for every wait-answer interval, and
// the one kept is not acknowledged: a copy of it (or of the one handed over
// before it) and a broken frame are dropped as handing over would drop them.
// Kept, they would count as a second frame, and the acknowledgements behind
// them would wait for as long as the peer resends.
bool CInteraction::dropsWhileHolding(const CReceivedFrame::SBody &body) const
{
    if (!isValidDataFrame(body))
        return true;
    const quint32 before = m_heldFrames.isEmpty() ? m_lastReceivedPacketId : packetIdOf(m_heldFrames.last());
    return packetIdOf(body) == before;
}

void CInteraction::holdDataFrame(CReceivedFrame::SBody &body)
{
    m_heldFramesBytes += body.headSize + body.rest.size();
    m_heldFrames.append(std::move(body));
}

// The frames kept past the delivery bound, in the order they came, while it
// has room. False when the conversation ended or is gone.
bool CInteraction::handOverHeldFrames()
{
    QPointer<CInteraction> self(this);
    while (!m_heldFrames.isEmpty() && !deliveryBoundReached()) {
        CReceivedFrame::SBody body = m_heldFrames.takeFirst();
        m_heldFramesBytes -= body.headSize + body.rest.size();
        const bool goOn = processFrame(body);
        if (!self)
            return false;
        if (!goOn)
            return false;
    }
    return true;
}

// A small limit keeps the socket's own buffer small too: the bytes past it
// wait in the system's buffers until this conversation has looked at them.
void CInteraction::applyReadBufferSize()
{
    const qint64 limit = receiveLimit();
    qint64 size = limit < kPausedReadBufferBytes ? limit + 1 : 0;
    // A connection that may be closed for what it sends is read a slice at
    // a time, so that what it costs stays with its frame and its bound.
    if (m_closesPastReceiveBounds)
        size = qMin(limit + 1, kBoundedReadSliceBytes);
    if (m_readingPaused)
        size = size > 0 ? qMin(size, kPausedReadBufferBytes) : kPausedReadBufferBytes;
    if (!m_socket || size == m_appliedReadBufferSize)
        return;
    m_appliedReadBufferSize = size;
    m_socket->setReadBufferSize(size);
}

void CInteraction::setReceiveLimit(qint64 bytes)
{
    m_receiveLimit.storeRelease(qMax<qint64>(1, bytes));
    if (thread() == QThread::currentThread())
        applyReadBufferSize();
}

void CInteraction::setReceiveBudget(const std::shared_ptr<CReceiveBudget> &budget)
{
    if (thread() == QThread::currentThread()) {
        applyReceiveBudget(budget);
        return;
    }
    QMetaObject::invokeMethod(this, [this, budget] { applyReceiveBudget(budget); }, Qt::QueuedConnection);
}

void CInteraction::applyReceiveBudget(const std::shared_ptr<CReceiveBudget> &budget)
{
    if (budget == m_receiveBudget)
        return;
    if (m_receiveBudget)
        m_receiveBudget->change(m_chargedBytes, 0);
    m_receiveBudget = budget;
    m_chargedBytes = 0;
    chargeHeldBytes();
}

void CInteraction::setFrameTimeLimit(int ms)
{
    m_frameTimeLimitMs.storeRelease(qMax(0, ms));
}

// The frame time counts from the first read that left a frame unended.
void CInteraction::followFrameTime()
{
    const int limit = frameTimeLimit();
    if (limit <= 0 || !m_frame.isOpen()) {
        m_frameTimer->stop();
        return;
    }
    if (!m_frameTimer->isActive())
        m_frameTimer->start(limit);
}

void CInteraction::slotFrameTimeout()
{
    if (!m_frame.isOpen() || frameTimeLimit() <= 0)
        return;
    passReceiveBound(QStringLiteral("a frame did not end within %1 s").arg(frameTimeLimit() / 1000.0));
}

bool CInteraction::chargeHeldBytes()
{
    if (m_closedPastBounds)
        return false;
    const qint64 held = heldBytes();
    if (!m_receiveBudget) {
        m_chargedBytes = held;
        return true;
    }
    if (m_receiveBudget->change(m_chargedBytes, held)) {
        m_chargedBytes = held;
        return true;
    }
    return passBudget(held);
}

bool CInteraction::passBudget(qint64 frameBytes)
{
    return passReceiveBound(QStringLiteral("its frame of %1 bytes would pass the %2 bytes its kind of connection "
                                           "may hold in all")
                                .arg(frameBytes)
                                .arg(m_receiveBudget->limit()));
}

void CInteraction::slotReadComingData()
{
    if (m_readingPaused || m_closedPastBounds)
        return;
    applyReadBufferSize();
    QPointer<CInteraction> self(this);
    do {
        // Past the delivery bound the frames after a kept one are still read
        // for their acknowledgements; once a second data frame is kept, the
        // rest waits in the buffer until reading resumes.
        if (m_heldFrames.size() >= kHeldFramesPausing) {
            pauseReading();
            break;
        }
        if (!appendReadableBytes())
            return;
        CReceivedFrame::SBody body;
        while (m_heldFrames.size() < kHeldFramesPausing && takeNextFrame(body)) {
            const bool dataFrame = body.headSize + body.rest.size() > AckBodySize;
            if (dataFrame && (deliveryBoundReached() || holdsFrames())) {
                if (!dropsWhileHolding(body))
                    holdDataFrame(body);
                continue;
            }
            const bool goOn = processFrame(body);
            if (!self)
                return;
            if (!goOn) {
                compactReceiveBuffer();
                return;
            }
        }
        compactReceiveBuffer();
        if (!chargeHeldBytes())
            return;
        followFrameTime();
        // A receiver that ran an event loop of its own may have let bytes in
        // without a readyRead of their own.
    } while (m_heldFrames.size() >= kHeldFramesPausing || (m_socket && m_socket->bytesAvailable() > 0));
    sendNextPacket();
    const int outstanding = outstandingPacketCount();
    if (m_acknowledgedSinceDrain && (outstanding == 0 || (m_aboveRefillMark && outstanding <= refillMark()))) {
        m_acknowledgedSinceDrain = false;
        m_aboveRefillMark = false;
        emit signalSendQueueDrained();
    }
}

// Before the bytes are read, the budget is asked for them: a conversation
// reads no more than its budget has left, so that all of them together hold
// no more than the budget. One that holds nothing yet still reads what its
// socket has (a slice at most), for that may be whole frames; what is left
// of it unended is charged once it is cut. False when the frame it holds
// cannot grow and the reading must end.
bool CInteraction::chargeBeforeRead(qint64 &wanted)
{
    if (!m_receiveBudget || wanted <= 0)
        return true;
    const qint64 held = heldBytes();
    m_chargedBytes = m_receiveBudget->raise(m_chargedBytes, held + wanted);
    const qint64 room = m_chargedBytes - held;
    if (room >= wanted || held == 0)
        return true;
    if (room > 0) {
        wanted = room;
        return true;
    }
    return passBudget(held + 1);
}

bool CInteraction::appendReadableBytes()
{
    if (!m_socket)
        return true;
    try {
        const qint64 available = m_socket->bytesAvailable();
        const int old = m_receiveBuffer.size();
        qint64 readable = qMin(available, qint64(std::numeric_limits<int>::max()) - old - 1);
        if (!chargeBeforeRead(readable))
            return false;
        if (readable > 0) {
            const int wanted = int(readable);
            m_receiveBuffer.resize(old + wanted);
            const qint64 got = m_socket->read(m_receiveBuffer.data() + old, wanted);
            m_receiveBuffer.resize(old + int(qMax<qint64>(got, 0)));
        }
    } catch (...) {
        m_receiveBuffer.clear();
        m_readOffset = 0;
        m_frame.close();
        CLogger::instance()->writeLog(QStringLiteral("CInteraction::slotReadComingData() try-catch return"), CLogger::PublicDocuments);
        return false;
    }
    const qint64 limit = receiveLimit();
    if (heldBytes() > limit)
        return passReceiveBound(QStringLiteral("its frame passed %1 bytes").arg(limit));
    return true;
}

namespace {

// At most one line every 10 s for the connections closed past their
// bounds, with the count: a peer that comes back at once is not a flood of
// lines.
void logClosedPastBounds(const QString &line)
{
    static QBasicMutex mutex;
    static QElapsedTimer last;
    static qint64 closed = 0;
    QMutexLocker locker(&mutex);
    ++closed;
    if (last.isValid() && last.elapsed() < 10000)
        return;
    last.start();
    CLogger::instance()->writeLog(line + QStringLiteral(" (%1 closed so far)").arg(closed), CLogger::Main);
}

// The heaps keep what a closed peer's frame took (up to their trim bound
// each, in every socket thread's heap): given back a moment after the last
// of a series of closings.
void releaseHeapsSoon()
{
    static QAtomicInt pending = 0;
    if (!pending.testAndSetOrdered(0, 1))
        return;
    QCoreApplication *application = QCoreApplication::instance();
    if (!application) {
        pending.storeRelease(0);
        OXTPlatform::releaseFreeMemory();
        return;
    }
    QTimer::singleShot(500, application, [] {
        pending.storeRelease(0);
        OXTPlatform::releaseFreeMemory();
    });
}

} // namespace

bool CInteraction::passReceiveBound(const QString &reason)
{
    const QString peer = m_socket ? m_socket->peerAddress().toString() : QString();
    const qint64 dropped = heldBytes();
    emptyReceiveBuffer();
    m_readOffset = 0;
    m_frame.close();
    m_heldFrames.clear();
    m_heldFramesBytes = 0;
    m_frameTimer->stop();
    if (m_receiveBudget)
        m_receiveBudget->change(m_chargedBytes, 0);
    m_chargedBytes = 0;
    if (m_closesPastReceiveBounds) {
        m_closedPastBounds = true;
        logClosedPastBounds(QStringLiteral("CInteraction: connection %1 from %2 closed: %3")
                                .arg(m_interactionGuid.toString(), peer, reason));
        if (dropped >= kPausedReadBufferBytes)
            releaseHeapsSoon();
        QPointer<CInteraction> self(this);
        emit signalInteractionError(QStringLiteral("Connection closed: ") + reason);
        if (self && m_socket)
            m_socket->abort();
        return false;
    }
    CLogger::instance()->writeLog(
        QStringLiteral("CInteraction::slotReadComingData() receive buffer over %1 bytes, %2 bytes from %3 dropped")
            .arg(receiveLimit())
            .arg(dropped)
            .arg(peer),
        CLogger::PublicDocuments);
    emit signalInteractionError(QStringLiteral("Received frame exceeds %1 bytes; data dropped").arg(receiveLimit()));
    return true;
}

// A frame runs from the first start byte to the first end byte after it.
// Its bytes are unescaped and checked as they come, so that a long frame is
// acknowledged soon after its last piece arrives. Bytes before the first
// start byte can never belong to a frame, so they are passed over at once,
// whether or not an end byte stands among them.
bool CInteraction::takeNextFrame(CReceivedFrame::SBody &body)
{
    const int size = m_receiveBuffer.size();
    if (!m_frame.isOpen()) {
        const int start = findByte(m_receiveBuffer, FrameStart, m_readOffset);
        if (start < 0) {
            m_readOffset = size;
            return false;
        }
        m_frame.open();
        m_readOffset = start + 1;
    }
    const int end = findByte(m_receiveBuffer, FrameEnd, m_readOffset);
    const int upTo = end < 0 ? size : end;
    m_readOffset += m_frame.append(m_receiveBuffer.constData() + m_readOffset, upTo - m_readOffset, end >= 0);
    if (end < 0) {
        publishReceivedDataBytes();
        return false;
    }
    m_readOffset = end + 1;
    body = m_frame.take();
    const int frameSize = body.headSize + body.rest.size();
    if (frameSize > AckBodySize)
        m_endedDataFrameBytes += frameSize;
    publishReceivedDataBytes();
    return true;
}

// A frame still coming that holds more than an acknowledgement is a data
// frame: its bytes count as they come.
void CInteraction::publishReceivedDataBytes()
{
    const qint64 coming = m_frame.isOpen() && m_frame.size() > AckBodySize ? m_frame.size() : 0;
    m_receivedDataBytes.storeRelease(m_endedDataFrameBytes + coming);
}

// Keeps a moderate allocation for the next frames, so that every frame does
// not fault in fresh pages; a large one is given back.
void CInteraction::emptyReceiveBuffer()
{
    if (m_receiveBuffer.capacity() > kKeptReceiveCapacity) {
        m_receiveBuffer = QByteArray();
        m_receiveBuffer.reserve(kKeptReceiveCapacity);
    }
    m_receiveBuffer.resize(0);
}

// Moves the unread tail to the front only once it is at most as long as what
// was consumed before it, so every byte is moved a bounded number of times.
void CInteraction::compactReceiveBuffer()
{
    if (m_readOffset >= m_receiveBuffer.size()) {
        emptyReceiveBuffer();
        m_readOffset = 0;
        return;
    }
    if (m_readOffset == 0 || m_readOffset < m_receiveBuffer.size() - m_readOffset)
        return;
    m_receiveBuffer.remove(0, m_readOffset);
    m_readOffset = 0;
}

bool CInteraction::processFrame(CReceivedFrame::SBody &body)
{
    const int size = body.headSize + body.rest.size();
    if (size == AckBodySize) {
        QByteArray frame = QByteArray(body.head, body.headSize) + body.rest;
        processAckFrame(frame);
        return true;
    }
    if (size > AckBodySize)
        return processDataFrame(body);
    return true;
}

void CInteraction::processAckFrame(QByteArray &frame)
{
    if (!m_pendingPacket)
        return;
    if (!checkAndRemoveCrc(frame) || takeFrameKind(frame) != FrameKind)
        return;
    if (takePacketId(frame) != m_pendingPacket->id)
        return;
    m_waitAnswerTimer->stop();
    if (m_pendingPacket->answer)
        m_outstandingAnswers.deref();
    delete m_pendingPacket;
    m_pendingPacket = nullptr;
    m_outstandingPackets.deref();
    m_acknowledgedSinceDrain = true;
    if (m_connectionLost) {
        m_connectionLost = 0;
        emit signalRestoreConnection();
    }
}

// The head holds the kind and the id; rest the data, then the CRC of all,
// whose checksum was taken as the frame came.
bool CInteraction::processDataFrame(CReceivedFrame::SBody &body)
{
    QByteArray &rest = body.rest;
    const int dataSize = rest.size() - kCrcSize;
    if (body.crc != qFromBigEndian<quint32>(rest.constData() + dataSize)
        || qFromBigEndian<quint16>(body.head) != FrameKind)
        return true;
    rest.chop(kCrcSize);
    QByteArray frame;
    frame.swap(rest);
    const quint32 id = qFromBigEndian<quint32>(body.head + 2);
    if (id == m_lastReceivedPacketId)
        return true;
    m_lastReceivedPacketId = id;
    m_dataFrameReceived.storeRelease(1);
    const QByteArray ack = makeAckFrame(id);
    if (!socketConnected())
        return false;
    QPointer<CInteraction> self(this);
    writeFrame(ack);
    if (!self)
        return false;
    if (m_deliveryBound > 0)
        m_unhandledBytes.fetchAndAddOrdered(frame.size());
    emit signalCommandReceived(m_interactionGuid, frame);
    return true;
}

} // namespace OXTCore
