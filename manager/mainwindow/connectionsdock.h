#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include "clientconnection.h"

class QStandardItemModel;
class QTimer;
class QTreeView;

namespace OXTGui {

class CConnectionsTree;
class COXTManagerMainForm;

// The server-connections dock of the main window: its rows, the "Local
// connection", the auto-connect pass, the live state texts with the
// reconnect countdown, and what happens when a connection fails or the
// server drops it. The window's slots hand their work here.
class CMainFormConnectionsDock : public QObject
{
    Q_OBJECT

public:
    using EConnectionState = OXTClient::CClientConnection::EConnectionState;

    // The countdown of one connection waiting to reconnect after an error,
    // or (countdown 0) of one waiting to try a closed login again, whose
    // own state text counts.
    struct SReconnectCountdown
    {
        QUuid connectionGuid;
        int state = 0;
        int start = 0;
        uint countdown = 0;
        QString text;
    };

    CMainFormConnectionsDock(COXTManagerMainForm *window, QTreeView *tree);
    ~CMainFormConnectionsDock() override;

    QStandardItemModel *model() const { return m_model; }
    CConnectionsTree *connectionsTree() const { return m_connectionsTree; }
    const QList<SReconnectCountdown> &countdowns() const { return m_countdowns; }
    bool rowsUpdateTimerActive() const;

    // Reads the saved connections and shows a row for each, adding the
    // "Local connection" when none points at this computer.
    void loadConnections();
    // Until the operator has sized them, the columns fit their texts.
    void fitColumns();
    void autoConnect();
    static void saveConnectionsAndFrontSystems();
    // The Connections file alone; false when it could not be written.
    static bool saveConnections();
    // Why a refused login's password is asked, and where the service keeps
    // its initial one.
    static QString refusedPasswordNote(const OXTClient::CClientConnection *connection);

    static QString connectionStateText(const OXTClient::CClientConnection *connection,
                                       const SReconnectCountdown *entry, int now);

    void changeState(const QUuid &connectionGuid, EConnectionState newState, const QString &additionalInfo);
    void updateCountdownRows();
    void reportError(const QUuid &connectionGuid, const QString &error);
    // A reconnect asked by a connection (or, with none, by the one the
    // server dropped last).
    void autoReconnect(OXTClient::CClientConnection *sent);

private:
    void fillModel();
    void appendRow(const OXTClient::CClientConnection *connection);
    void createLocalConnection();
    bool confirmPassword(const OXTClient::CClientConnection *connection);
    QList<int> connectionRows(const QUuid &connectionGuid) const;
    void setStateCell(int row, const OXTClient::CClientConnection *connection);
    SReconnectCountdown *countdownEntry(const QUuid &connectionGuid);
    void removeCountdownEntry(const QUuid &connectionGuid);
    int countdownClock() const;
    void reconnectOnServerDrop(OXTClient::CClientConnection *connection);
    void askRefusedPassword(const QUuid &connectionGuid);

    COXTManagerMainForm *m_window = nullptr;
    QTreeView *m_tree = nullptr;
    QStandardItemModel *m_model = nullptr;
    CConnectionsTree *m_connectionsTree = nullptr;
    QTimer *m_rowsUpdateTimer = nullptr;
    QElapsedTimer m_countdownClock;
    QList<SReconnectCountdown> m_countdowns;
    QUuid m_autoReconnectGuid;
    QSet<QUuid> m_passwordWanted;
};

} // namespace OXTGui
