#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QUuid>

namespace OXTCore {

// The transport side of a dispatcher: owns the conversations of one endpoint.
// The client side connects to one service; the service's listener keeps one
// conversation per accepted socket. Both report through the same signals.
class CInteractionManager : public QObject
{
    Q_OBJECT

public:
    enum EState { Started = 0, Stopped = 1, Starting = 2 };

    explicit CInteractionManager(QObject *parent = nullptr);
    ~CInteractionManager() override;

    // Called by the dispatcher, in the manager's thread.
    virtual void setWaitAnswerTimeout(int ms);
    virtual void setWaitWriteDataTimeout(int ms);
    virtual void setAttemptsOfResendData(quint16 count);
    virtual void start(const QHostAddress &address, quint16 port);
    virtual void stop();
    virtual void send(const QByteArray &data, const QUuid &interactionGuid, bool highestPriority);
    virtual void sendAll(const QByteArray &data, bool highestPriority);

    QHostAddress address() const { return m_address; }
    quint16 port() const { return m_port; }
    int reconnectTimeout() const { return m_reconnectTimeout; }
    // Stored only; the next connect or listen attempt waits this long.
    void setReconnectTimeout(int ms) { m_reconnectTimeout = ms; }
    int waitAnswerTimeout() const { return m_waitAnswerTimeout; }
    int waitWriteDataTimeout() const { return m_waitWriteDataTimeout; }
    quint16 attemptsOfResendData() const { return m_attemptsOfResendData; }
    int state() const { return m_state; }
    quint16 restartCount() const { return m_restartCount; }

signals:
    void signalStarted(int port);
    void signalStartedFailed(int port, const QString &error);
    void signalRestarting(int retryNumber);
    void signalStopped();
    void signalInteractionAdded(const QUuid &interactionGuid);
    void signalInteractionRemoved(const QUuid &interactionGuid);
    void signalInteractionError(const QUuid &interactionGuid, const QString &error);
    void signalInteractionCommandReceived(const QUuid &interactionGuid, const QByteArray &data);
    void signalInteractionLostConnection(const QUuid &interactionGuid);
    void signalInteractionStuckConnection(const QUuid &interactionGuid);
    void signalInteractionRestoreConnection(const QUuid &interactionGuid);
    // The conversation has acknowledged all it was sent: the moment for a
    // paced transfer to queue its next piece.
    void signalInteractionSendQueueDrained(const QUuid &interactionGuid);

protected:
    QHostAddress m_address = QHostAddress(QHostAddress::Any);
    quint16 m_port = 1335;
    int m_reconnectTimeout = 60000;
    int m_waitAnswerTimeout = 10000;
    int m_waitWriteDataTimeout = 3000;
    quint16 m_attemptsOfResendData = 3;
    int m_state = Stopped;
    quint16 m_restartCount = 0;
};

} // namespace OXTCore
