#pragma once

#include "interactionmanager.h"

#include <QPointer>

class QTcpSocket;

namespace OXTCore {

class CInteraction;

// The manager's side of one server connection: connects, retries until it
// succeeds, then runs exactly one conversation. It does not reconnect by
// itself after a live connection ends.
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
    bool fromLiveInteraction() const;

    int m_connectionTimeout = 10000;
    CInteraction *m_interaction = nullptr;
    QTcpSocket *m_socket = nullptr;
};

} // namespace OXTCore
