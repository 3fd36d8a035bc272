#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>
#include <QUuid>

#include <atomic>

namespace OXTCore {

// The conversation with one KVT-80 instrument that dialled the instrument
// port: it asks for the instrument's serial number, and once it knows it,
// passes raw bytes on. It lives with its socket in a socket thread; other
// threads reach it only through its signal-emitting operations.
class CKVT80TcpInteraction : public QObject
{
    Q_OBJECT

public:
    enum EIdentificationState { NotIdentified = 0, Identifying = 1, Identified = 2 };

    CKVT80TcpInteraction(QAbstractSocket *socket, QObject *parent = nullptr);

    QUuid interactionGuid() const { return m_interactionGuid; }
    QAbstractSocket *socket() const { return m_socket; }
    // Written once, before signalInteractionIdentifyed.
    uint netAddress() const { return m_netAddress; }
    quint64 serialNumber() const { return m_serialNumber; }
    QString peerAddress() const { return m_peerAddress; }
    int identificationState() const { return m_identificationState; }

    // Callable from any thread.
    void identify();
    void send(const QByteArray &data) { emit signalSend(data); }
    void setWaitAnswerTimeout(uint timeout) { emit signalSetWaitAnswerTimeout(timeout); }
    void setWaitWriteDataTimeout(uint timeout) { emit signalSetWaitWriteDataTimeout(timeout); }
    void setAttemptsOfResendData(ushort attempts) { emit signalSetAttemptsOfResendData(attempts); }

signals:
    void signalIdentify();
    void signalSend(QByteArray data);
    void signalInteractionIdentifyFailed();
    void signalInteractionIdentifyed();
    void signalInteractionStoped();
    void signalInteractionError(QString error);
    void signalDataReceived(QByteArray data);
    void signalSetWaitAnswerTimeout(uint timeout);
    void signalSetWaitWriteDataTimeout(uint timeout);
    void signalSetAttemptsOfResendData(ushort attempts);

public slots:
    void slotIdentify();
    void slotSend(QByteArray data);
    void slotReadComingData();
    void slotError(QAbstractSocket::SocketError socketError);
    void slotWaitAnswerTimeout();
    void slotSetWaitAnswerTimeout(uint timeout);
    void slotSetWaitWriteDataTimeout(uint timeout);
    void slotSetAttemptsOfResendData(ushort attempts);

private:
    bool socketConnected() const;
    void writeAndWait(const QByteArray &data);
    void takeIdentificationAnswer(const QByteArray &bytes);
    void failIdentification();

    QUuid m_interactionGuid = QUuid::createUuid();
    QAbstractSocket *m_socket;
    uint m_netAddress = 0;
    quint64 m_serialNumber = 0;
    QString m_peerAddress;
    int m_waitWriteDataTimeout = 3000;
    QTimer m_waitAnswerTimer;
    quint16 m_attemptNumber = 0;
    quint16 m_attemptsOfResendData = 3;
    std::atomic<int> m_identificationState{NotIdentified};
    QByteArray m_lastRequest;
    QByteArray m_receiveBuffer;
    // Bytes received since the last identification request was first written.
    qint64 m_identificationBytes = 0;
};

// The socket of one instrument; it owns its conversation.
class CKVT80InteractionTcpSocket : public QTcpSocket
{
    Q_OBJECT

public:
    explicit CKVT80InteractionTcpSocket(QObject *parent = nullptr);
    ~CKVT80InteractionTcpSocket() override;

    CKVT80TcpInteraction *interaction() const { return m_interaction; }

private:
    CKVT80TcpInteraction *m_interaction;
};

} // namespace OXTCore
