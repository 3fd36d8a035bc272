/*
 * Identifies the instrument behind a TCP socket by asking for its serial number, then passes its
 * bytes on as they come. identify starts the request, incoming bytes are searched for the answer,
 * and a timer repeats the request until the attempts run out. The identification state steers all
 * of this: it decides where received bytes go, and a failure sets it back so that identify can be
 * called again.
 */
#include "kvt80tcpinteraction.h"

#include <QHostAddress>

#include "transport/kvt80frame.h"
#include "model/kvt80serialnumber.h"

namespace OXTCore {

namespace {

constexpr quint8 CommandGetSerialNumber = 0x01;
constexpr int SerialNumberDataSize = 8;
// An instrument answers a few short frames while it is identified: a peer
// that sends more than this is no instrument and is cut off.
constexpr qint64 MaxIdentificationBytes = 8192;

// A frame start cannot occur inside a frame: the frame that the first end
// closes begins at the last start before it.
void dropBeforeFirstFrame(QByteArray &buffer)
{
    const int end = buffer.indexOf(Kvt80FrameEnd);
    // In C0 07 C0 05 01 FA C1 the first C0 is a broken-off frame. Left in, the parser would start
    // there, fail the checksum and lose the good frame with it.
    const int start = end > 0 ? buffer.lastIndexOf(Kvt80FrameStart, end) : -1;
    if (start > 0)
        buffer.remove(0, start);
}

// Only a frame start can begin the answer still to come, and no frame is
// longer than Kvt80MaxFrameSize: what lies before the last start goes.
void keepLastFrameStart(QByteArray &buffer)
{
    const int start = buffer.lastIndexOf(Kvt80FrameStart);
    if (start < 0)
        buffer.clear();
    else if (start > 0)
        buffer.remove(0, start);
    if (buffer.size() > Kvt80MaxFrameSize)
        buffer.clear();
}

quint16 wordAt(const QByteArray &data, int index)
{
    return quint16(quint8(data.at(2 * index)) | (quint8(data.at(2 * index + 1)) << 8));
}

// The answer's words come little-endian as Model, Number, Release, Serial.
quint64 serialNumberOf(const QByteArray &data)
{
    COXTKVT80SerialNumber serial;
    serial.setModel(wordAt(data, 0));
    serial.setNumber(wordAt(data, 1));
    serial.setRelease(wordAt(data, 2));
    serial.setSerial(wordAt(data, 3));
    return serial.toUInt64();
}

} // namespace

CKVT80TcpInteraction::CKVT80TcpInteraction(QAbstractSocket *socket, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
{
    Q_ASSERT(socket);
    // As a child the timer follows this object when it is moved to another thread.
    m_waitAnswerTimer.setParent(this);
    m_waitAnswerTimer.setInterval(10000);
    connect(this, &CKVT80TcpInteraction::signalIdentify, this, &CKVT80TcpInteraction::slotIdentify);
    connect(this, &CKVT80TcpInteraction::signalSend, this, &CKVT80TcpInteraction::slotSend);
    connect(&m_waitAnswerTimer, &QTimer::timeout, this, &CKVT80TcpInteraction::slotWaitAnswerTimeout);
    connect(m_socket, &QAbstractSocket::disconnected, this, &CKVT80TcpInteraction::signalInteractionStoped);
    connect(m_socket, &QIODevice::readyRead, this, &CKVT80TcpInteraction::slotReadComingData);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &CKVT80TcpInteraction::slotError);
    connect(this, &CKVT80TcpInteraction::signalSetWaitAnswerTimeout, this,
            &CKVT80TcpInteraction::slotSetWaitAnswerTimeout);
    connect(this, &CKVT80TcpInteraction::signalSetWaitWriteDataTimeout, this,
            &CKVT80TcpInteraction::slotSetWaitWriteDataTimeout);
    connect(this, &CKVT80TcpInteraction::signalSetAttemptsOfResendData, this,
            &CKVT80TcpInteraction::slotSetAttemptsOfResendData);
}

void CKVT80TcpInteraction::identify()
{
    int expected = NotIdentified;
    // The exchange lets one caller through when several call at once, and none while
    // identification runs or after it succeeded. The signal takes the work to this object's
    // thread.
    if (m_identificationState.compare_exchange_strong(expected, Identifying))
        emit signalIdentify();
}

bool CKVT80TcpInteraction::socketConnected() const
{
    return m_socket->isValid() && m_socket->state() == QAbstractSocket::ConnectedState;
}

void CKVT80TcpInteraction::writeAndWait(const QByteArray &data)
{
    m_socket->write(data);
    m_socket->waitForBytesWritten(m_waitWriteDataTimeout);
}

// A peer that went away before the manager took its conversation in has
// already sent its disconnect to no one: it is reported gone now.
void CKVT80TcpInteraction::slotIdentify()
{
    if (!socketConnected()) {
        emit signalInteractionStoped();
        return;
    }
    const QByteArray request = buildKvt80Frame(Kvt80BroadcastAddress, QByteArray(1, char(CommandGetSerialNumber)));
    // Everything is set before the write, because waiting for the bytes to go out can already emit
    // readyRead: an answer handled there must find a clean buffer and a timer it can stop.
    m_waitAnswerTimer.start();
    m_attemptNumber = 1;
    m_lastRequest = request;
    m_receiveBuffer.clear();
    m_identificationBytes = 0;
    writeAndWait(request);
}

void CKVT80TcpInteraction::slotSend(QByteArray data)
{
    if (socketConnected())
        writeAndWait(data);
}

void CKVT80TcpInteraction::slotReadComingData()
{
    // Read in every state, so bytes that come before identification are dropped instead of being
    // taken for part of the answer later.
    const QByteArray bytes = m_socket->readAll();
    switch (m_identificationState) {
    case Identified:
        emit signalDataReceived(bytes);
        break;
    case Identifying:
        takeIdentificationAnswer(bytes);
        break;
    default:
        break;
    }
}

void CKVT80TcpInteraction::takeIdentificationAnswer(const QByteArray &bytes)
{
    // The count runs across repeated requests, which clear the buffer but not this figure. Exactly
    // 8192 bytes still pass.
    m_identificationBytes += bytes.size();
    if (m_identificationBytes > MaxIdentificationBytes) {
        failIdentification();
        return;
    }
    m_receiveBuffer.append(bytes);
    dropBeforeFirstFrame(m_receiveBuffer);
    QByteArray data;
    quint32 address = 0;
    quint8 command = 0;
    const bool parsed = parseKvt80Frame(Kvt80BroadcastAddress, m_receiveBuffer, data, address, command);
    keepLastFrameStart(m_receiveBuffer);
    // Another valid frame is ignored and the timer keeps running, so the wait for the answer goes
    // on.
    if (!parsed || command != CommandGetSerialNumber || data.size() != SerialNumberDataSize)
        return;
    m_waitAnswerTimer.stop();
    m_netAddress = address;
    m_serialNumber = serialNumberOf(data);
    m_peerAddress = m_socket->peerAddress().toString();
    // Set after the address, serial number and peer address, so that whoever sees Identified finds
    // them filled in.
    m_identificationState = Identified;
    emit signalInteractionIdentifyed();
}

void CKVT80TcpInteraction::slotError(QAbstractSocket::SocketError)
{
    emit signalInteractionError(m_socket->errorString());
}

void CKVT80TcpInteraction::failIdentification()
{
    m_waitAnswerTimer.stop();
    m_receiveBuffer.clear();
    // Reset before the signal, so that a receiver may call identify again from its handler.
    m_identificationState = NotIdentified;
    emit signalInteractionIdentifyFailed();
}

void CKVT80TcpInteraction::slotWaitAnswerTimeout()
{
    // The first request counts as an attempt: with a limit of 3 and a 10-second interval, requests
    // go at 0, 10 and 20 seconds and failure is reported at 30. The timer repeats by itself.
    if (m_attemptNumber >= m_attemptsOfResendData) {
        failIdentification();
        return;
    }
    if (!socketConnected())
        return;
    ++m_attemptNumber;
    m_receiveBuffer.clear();
    writeAndWait(m_lastRequest);
}

void CKVT80TcpInteraction::slotSetWaitAnswerTimeout(uint timeout)
{
    // A stopped timer must stay stopped: a tick after identification would resend the request or
    // throw the state back to NotIdentified.
    const bool running = m_waitAnswerTimer.isActive();
    m_waitAnswerTimer.setInterval(int(qMin<uint>(timeout, INT_MAX)));
    if (running)
        m_waitAnswerTimer.start();
}

void CKVT80TcpInteraction::slotSetWaitWriteDataTimeout(uint timeout)
{
    // Without the cap a huge value would turn negative, and -1 makes the socket wait without a
    // time limit.
    m_waitWriteDataTimeout = int(qMin<uint>(timeout, INT_MAX));
}

void CKVT80TcpInteraction::slotSetAttemptsOfResendData(ushort attempts)
{
    m_attemptsOfResendData = attempts;
}

CKVT80InteractionTcpSocket::CKVT80InteractionTcpSocket(QObject *parent)
    : QTcpSocket(parent)
    , m_interaction(new CKVT80TcpInteraction(this, this))
{
}

CKVT80InteractionTcpSocket::~CKVT80InteractionTcpSocket()
{
    // Deleted while the socket is still whole. Left to the parent's cleanup, it would outlive the
    // QTcpSocket part, whose destructor can still emit disconnected to it. Deleting it also takes
    // it off the parent's list, so it is not freed twice.
    delete m_interaction;
}

} // namespace OXTCore
