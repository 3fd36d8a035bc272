#pragma once

#include "interactionmanager.h"

#include <QPointer>

#include <limits>

class QTcpSocket;
class QThread;

namespace OXTCore {

class CInteraction;

// The most a frame from the service may hold. Its login answer holds the
// whole project the account sees, a quarter of a gigabyte at 40 000 devices:
// it may be as large as any text the service can write, a byte array's most.
constexpr qint64 kServiceFrameBytes = std::numeric_limits<int>::max() - 1;

// The manager's side of one server connection: connects, retries until it
// succeeds, then runs exactly one conversation. It does not reconnect by
// itself after a live connection ends.
//
// The conversation and its socket run in a socket thread of their own, as
// the service's do: framing, checksums and acknowledgements never wait
// behind the handling of a message (a media chunk written to disk, the next
// upload packet read and encoded), which would hold the peer's next packet
// up. What the manager's thread has been handed and not yet handled is
// bounded, as on the service.
class CClientInteractionManager : public CInteractionManager
{
    Q_OBJECT

public:
    CClientInteractionManager();
    ~CClientInteractionManager() override;

    void setWaitAnswerTimeout(int ms) override;
    void setWaitWriteDataTimeout(int ms) override;
    void setAttemptsOfResendData(quint16 count) override;
    void start(const QHostAddress &address, quint16 port) override;
    void stop() override;
    void send(const QByteArray &data, const QUuid &interactionGuid, bool highestPriority) override;
    void sendAll(const QByteArray &data, bool highestPriority) override;

    int connectionTimeout() const { return m_connectionTimeout; }
    void setConnectionTimeout(int ms) { m_connectionTimeout = ms; }
    // The live conversation's GUID, or a null GUID.
    QUuid interactionGuid() const;
    // It lives in the socket thread: from here, only its thread-safe calls.
    CInteraction *interaction() const { return m_interaction; }

public slots:
    void slotTryRestart();
    void slotRemoveInteraction();
    void slotInteractionError(const QString &error);
    void slotInteractionLostConnection();
    void slotInteractionWasStuckInClosingState();
    void slotInteractionRestoreConnection();

private:
    enum class EDeletion { Immediate, Deferred };

    void startInternal();
    void scheduleRetry(const QString &error);
    void adoptConnection(QTcpSocket *socket);
    void connectInteraction();
    void stopInternal(EDeletion deletion);
    bool isLive(const QUuid &interactionGuid) const;
    bool fromLiveInteraction() const;
    void relayCommand(const QUuid &interactionGuid, const QByteArray &data);

    int m_connectionTimeout = 10000;
    CInteraction *m_interaction = nullptr;
    QTcpSocket *m_socket = nullptr;
    QThread *m_socketThread = nullptr;
};

} // namespace OXTCore
