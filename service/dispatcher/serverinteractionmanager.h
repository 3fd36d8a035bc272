#pragma once

#include <QHash>
#include <QMap>
#include <QQueue>
#include <QTcpSocket>
#include <QUuid>

#include "transport/interactionmanager.h"
#include "transport/multithreadtcpserver.h"

namespace OXTCore {
class CInteraction;
}

namespace OXTServer {

class CServerInteractionManager;

// One accepted client socket; it owns the conversation that runs over it.
class CInteractionTcpSocket : public QTcpSocket
{
    Q_OBJECT

public:
    explicit CInteractionTcpSocket(QObject *parent = nullptr);
    ~CInteractionTcpSocket() override;

    OXTCore::CInteraction *interaction() const { return m_interaction; }

private:
    OXTCore::CInteraction *m_interaction = nullptr;
};

// The client port's listening socket: accepted sockets go to socket threads
// of the highest priority, CountForOneThread per thread.
class CInteractionMultiThreadTcpServer : public OXTCore::CMultiThreadTcpServer
{
    Q_OBJECT

public:
    explicit CInteractionMultiThreadTcpServer(QObject *parent = nullptr);

protected:
    QTcpSocket *createSocket() override;
};

// The service's listener for manager clients. It lives in the dispatcher's
// thread; each conversation lives in the thread of its socket.
class CServerInteractionManager : public OXTCore::CInteractionManager
{
    Q_OBJECT

public:
    explicit CServerInteractionManager(QObject *parent = nullptr);
    ~CServerInteractionManager() override;

    void setWaitAnswerTimeout(int ms) override;
    void setWaitWriteDataTimeout(int ms) override;
    void setAttemptsOfResendData(quint16 count) override;
    void start(const QHostAddress &address, quint16 port) override;
    void stop() override;
    // A null GUID sends to every logged-in client, never at highest priority.
    void send(const QByteArray &data, const QUuid &interactionGuid, bool highestPriority) override;
    // Every logged-in client, in GUID order.
    void sendAll(const QByteArray &data, bool highestPriority) override;

    CInteractionMultiThreadTcpServer *server() const { return m_server; }
    void setCountForOneThread(quint8 count);
    bool containsInteraction(const QUuid &interactionGuid) const { return m_interactions.contains(interactionGuid); }
    QList<QUuid> interactionGuids() const { return m_interactions.keys(); }
    // The logged-in mark decides who receives broadcasts.
    void setLoggedIn(const QUuid &interactionGuid, bool loggedIn);
    bool isLoggedIn(const QUuid &interactionGuid) const;
    // Connects the conversation's signals as soon as its socket exists, so
    // that no frame arriving before the socket is announced is lost.
    void connectInteraction(OXTCore::CInteraction *interaction);
    // The address the socket was accepted from, as text; empty for an unknown interaction.
    QString peerAddress(const QUuid &interactionGuid) const;
    // Packets sent to the client and not yet acknowledged; 0 for an unknown interaction.
    int outstandingPacketCount(const QUuid &interactionGuid) const;
    // The client's next frames wait here instead of reaching the dispatcher,
    // still counted against its delivery bound, until they are released; the
    // released frames then reach it one per turn of the event loop, in the
    // order they came, ahead of the frames that come after.
    void holdCommands(const QUuid &interactionGuid);
    void releaseCommands(const QUuid &interactionGuid);

public slots:
    void slotTryRestart();
    void slotAddInteraction();
    void slotRemoveInteraction();
    void slotInteractionError(const QString &text);
    void slotInteractionLostConnection();
    void slotInteractionRestoreConnection();

private slots:
    void slotCommandReceived(const QUuid &interactionGuid, const QByteArray &data);

private:
    void tryListen();
    void disconnectInteraction(OXTCore::CInteraction *interaction);
    QUuid senderGuid() const;
    void handOverCommand(const QUuid &interactionGuid, const QByteArray &data);
    void handOverHeldCommandLater(const QUuid &interactionGuid);
    void handOverHeldCommand(const QUuid &interactionGuid);

    // Frames of a client held back from the dispatcher; held is false once
    // they are released and being handed over.
    struct SHeldCommands
    {
        QQueue<QByteArray> frames;
        bool held = true;
    };

    CInteractionMultiThreadTcpServer *m_server = nullptr;
    QMap<QUuid, OXTCore::CInteraction *> m_interactions;
    QHash<QUuid, QString> m_peerAddresses;
    QHash<QUuid, SHeldCommands> m_heldCommands;
};

} // namespace OXTServer
