// The server-connections dock: its rows, the "Local connection", the
// auto-connect pass, the live state texts with the reconnect countdown, and
// what happens when a connection fails or the server drops it.

#include "mainform.h"

#include <QDir>
#include <QMessageBox>
#include <QSettings>
#include <QStandardItemModel>
#include <QTimer>

#include "connectionholder.h"
#include "mainformui.h"
#include "managerstartup.h"
#include "platform/folders.h"
#include "admin/connectionstree.h"
#include "admin/formconnectionsconfirmpassword.h"

namespace OXTGui {

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;

namespace {

// Keeps the rows of the connections model, the list of reconnect countdowns and the state texts in
// step with the connections in CClientConnectionHolder, with the connection's guid as the link
// between them. A state change updates the countdown list and the state cells and starts or stops
// m_rowsUpdateTimer; each timeout then redraws the cells from that list and m_countdownClock.
// Errors come in by their own slot: one that tells of a drop by the server arms a one-shot signal
// connection, through which the connection is told to connect again.
const QString kLocalHost = QStringLiteral("127.0.0.1");
constexpr quint16 kLocalPort = 1335;

// Texts from a service or a peer never become markup.
QMessageBox *warningBox(QWidget *parent, const QString &text)
{
    // The box is built but not shown: the caller picks exec() or show() and sees to its deletion,
    // or it stays as long as its parent.
    auto *box = new QMessageBox(QMessageBox::Warning, QObject::tr("Warning", "MessageBox"), text, QMessageBox::Ok,
                                parent);
    box->setTextFormat(Qt::PlainText);
    return box;
}

// A drop is recognised by its wording alone. The whole text must match one of the two literals or
// the current translation, so "Server disconnects" without the full stop is not a drop.
bool isServerDropText(const QString &error)
{
    return error == QLatin1String("Server disconnects.") || error == QStringLiteral("Сервер отключился.")
           || error == CClientConnection::tr("Server disconnects.", "ClientConnection");
}

} // namespace

// ------------------------------------------------------------ files

void COXTManagerMainForm::loadServerConnections()
{
    CClientConnectionHolder::instance()->loadConnections(connectionsFilePath());
}

void COXTManagerMainForm::saveConnectionsAndFrontSystems()
{
    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    // mkpath also succeeds when the folder is already there. When it fails, nothing is saved, the
    // front systems included.
    if (!QDir().mkpath(OXTPlatform::managerFolder(QStringLiteral("ManagerData"))))
        return;
    holder->saveConnections(connectionsFilePath());
    // The connections file is written by now, so a failure here skips only the front systems.
    if (!QDir().mkpath(OXTPlatform::managerFolder(QStringLiteral("FrontSystems"))))
        return;
    const QMap<QUuid, CClientConnection *> connections = holder->connections();
    for (CClientConnection *connection : connections) {
        if (connection)
            connection->saveFrontSystem(false);
    }
}

// ------------------------------------------------------------ rows

void COXTManagerMainForm::fillConnectionsModel()
{
    // Rows are only appended, none are cleared first, so the model must not hold connection rows
    // yet.
    if (!m_connectionsModel)
        return;
    bool hasLocal = false;
    const QMap<QUuid, CClientConnection *> connections = CClientConnectionHolder::instance()->connections();
    for (const CClientConnection *connection : connections) {
        if (!connection)
            continue;
        appendConnectionRow(connection);
        hasLocal = hasLocal || connection->host() == kLocalHost;
    }
    if (!hasLocal)
        createLocalConnection();
}

// Expects m_connectionsModel to exist; fillConnectionsModel checks it before it comes here,
// directly or through createLocalConnection.
void COXTManagerMainForm::appendConnectionRow(const CClientConnection *connection)
{
    m_connectionsModel->appendRow(CConnectionsTree::connectionRow(connection));
}

// The built-in administrator's login and password are manager settings;
// a password given there is taken into the connection (stored protected in
// the Connections file) and leaves the settings file.
void COXTManagerMainForm::createLocalConnection()
{
    auto *connection = new CClientConnection;
    connection->setName(QObject::tr("Local connection", "mainformoxtmanager"));
    connection->setHost(kLocalHost);
    connection->setPort(kLocalPort);
    const SLocalConnectionAccount account = takeLocalConnectionAccount();
    connection->setLogin(account.login);
    connection->setPassword(account.password);
    connection->setAskPassword(false);
    // With this off, autoConnect() passes the connection over. With auto-reconnection off as well,
    // slotConnectionError shows its errors in a box.
    connection->setAutoConnection(false);
    connection->setAutoReconnection(false);
    // In milliseconds: slotConnectionChangedState divides it by 1000, which makes a countdown of
    // 60 seconds.
    connection->setReconnectTimeout(60000);
    connection->setConnectionTimeout(10000);
    connection->setWaitAnswerTimeout(10000);
    connection->setWaitWriteDataTimeout(3000);
    connection->setAttemptsOfResendData(3);
    // From here on the holder finds the connection by its guid, which the state and error slots
    // need, so it goes in fully set up and before its row appears.
    CClientConnectionHolder::instance()->addConnection(connection);
    appendConnectionRow(connection);
}

// The guid is kept in the name column under Qt::UserRole + 1. The rows come in ascending order,
// none for an unknown guid, and the numbers hold only until rows are added, removed or sorted.
QList<int> COXTManagerMainForm::connectionRows(const QUuid &connectionGuid) const
{
    QList<int> rows;
    for (int row = 0; row < m_connectionsModel->rowCount(); ++row) {
        const QStandardItem *item = m_connectionsModel->item(row, ColumnName);
        if (item && item->data(Qt::UserRole + 1).toUuid() == connectionGuid)
            rows.append(row);
    }
    return rows;
}

// ------------------------------------------------------------ auto-connect

void COXTManagerMainForm::autoConnect()
{
    const QMap<QUuid, CClientConnection *> connections = CClientConnectionHolder::instance()->connections();
    for (CClientConnection *connection : connections) {
        if (!connection || !connection->autoConnection())
            continue;
        // The prompt opens only for connections that ask for a password, and the pass waits for
        // each answer. A cancelled or wrong answer skips that connection and the pass goes on to
        // the next.
        if (!connection->askPassword() || confirmPassword(connection))
            connection->connectToServer();
    }
}

bool COXTManagerMainForm::confirmPassword(const CClientConnection *connection)
{
    CFormConnectionsConfirmPassword prompt(this, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                                     | Qt::WindowCloseButtonHint);
    prompt.setAction(CFormConnectionsConfirmPassword::ActionConnect);
    prompt.setConnectionName(connection->name());
    // Cancelling is a quiet refusal; only a wrong password gets the warning.
    if (prompt.exec() != QDialog::Accepted)
        return false;
    // The comparison is with the stored password, before any connection is made. Both sides are
    // trimmed, so spaces around either do not count, but case does.
    if (prompt.password().trimmed() == connection->password().trimmed())
        return true;
    QMessageBox *box = warningBox(this, QObject::tr("Incorrect password. Access denied.", "ConnectionsConst"));
    box->exec();
    delete box;
    return false;
}

// ------------------------------------------------------------ states and countdown

int COXTManagerMainForm::countdownClock() const
{
    // Gives 0 while the timer is stopped. An entry made just before the timer starts therefore
    // gets start 0, which fits the clock that is restarted right after it. Otherwise it is whole
    // seconds, cut down: 2.7 seconds give 2.
    if (!m_rowsUpdateTimer->isActive() || !m_countdownClock.isValid())
        return 0;
    return int(m_countdownClock.nsecsElapsed() / 1000000000);
}

bool COXTManagerMainForm::rowsUpdateTimerActive() const
{
    return m_rowsUpdateTimer->isActive();
}

// The pointer leads into m_countdowns and holds only until an entry is added or removed.
COXTManagerMainForm::SReconnectCountdown *COXTManagerMainForm::countdownEntry(const QUuid &connectionGuid)
{
    for (SReconnectCountdown &entry : m_countdowns) {
        if (entry.connectionGuid == connectionGuid)
            return &entry;
    }
    return nullptr;
}

void COXTManagerMainForm::removeCountdownEntry(const QUuid &connectionGuid)
{
    // Stopping at the first match is enough, since slotConnectionChangedState adds an entry only
    // when the guid has none.
    for (int i = 0; i < m_countdowns.size(); ++i) {
        if (m_countdowns.at(i).connectionGuid == connectionGuid) {
            m_countdowns.removeAt(i);
            return;
        }
    }
}

QString COXTManagerMainForm::connectionStateText(const CClientConnection *connection,
                                                 const SReconnectCountdown *entry, int now)
{
    QString text = connection->stateText();
    // An entry recorded for another state is out of date, so the plain state text is shown without
    // it.
    if (!entry || entry->state != int(connection->state()))
        return text;
    if (entry->state == CClientConnection::ConnectionError) {
        const int passed = now - entry->start;
        uint remaining = entry->countdown;
        // Countdown 60 begun at 5: at 25, 20 seconds have passed and 40 remain; at 70, 65 have
        // passed and the result stays at 0 instead of wrapping round in unsigned arithmetic. When
        // the clock reads no later than the start, the full countdown stands.
        if (passed > 0)
            remaining = uint(passed) >= entry->countdown ? 0 : entry->countdown - uint(passed);
        text += QStringLiteral(": '") + entry->text + QStringLiteral("'. ")
                + QObject::tr("Reconnect after %1 sec.", "mainformoxtmanager").arg(remaining);
    } else if (entry->state == CClientConnection::Reconnecting) {
        text += QStringLiteral(" (") + QObject::tr("attempt %1", "mainformoxtmanager").arg(entry->text)
                + QStringLiteral(")");
    }
    return text;
}

void COXTManagerMainForm::setStateCell(int row, const CClientConnection *connection)
{
    QStandardItem *item = m_connectionsModel->item(row, ColumnState);
    if (!item)
        return;
    item->setText(connectionStateText(connection, countdownEntry(connection->guid()), countdownClock()));
    // The state is also stored as a number, which neither the translation nor the countdown text
    // affects.
    item->setData(int(connection->state()), Qt::UserRole);
}

void COXTManagerMainForm::slotConnectionChangedState(const QUuid &connectionGuid, EConnectionState newState,
                                                     EConnectionState oldState, const QString &additionalInfo)
{
    Q_UNUSED(oldState)
    const CClientConnection *connection = CClientConnectionHolder::instance()->getConnection(connectionGuid);
    // A change reported for a connection that the holder no longer has is ignored, and its
    // countdown entry is left for the next timeout to remove.
    if (!connection)
        return;
    // The entry is kept up inside the row loop, so a connection without a row starts no countdown,
    // and one with several rows just refills the same entry.
    for (int row : connectionRows(connectionGuid)) {
        if (!m_connectionsModel->item(row, ColumnState))
            continue;
        // Zero means no countdown, and any entry is then removed. That is so in every state but
        // ConnectionError, and for a timeout under a second: 999 / 1000 is 0.
        const uint countdown =
            connection->state() == CClientConnection::ConnectionError ? connection->reconnectTimeout() / 1000 : 0;
        if (countdown != 0) {
            SReconnectCountdown *entry = countdownEntry(connectionGuid);
            if (!entry) {
                m_countdowns.append(SReconnectCountdown());
                // Taken after the append, which may move the entries in memory.
                entry = &m_countdowns.last();
                entry->connectionGuid = connectionGuid;
            }
            entry->state = int(newState);
            entry->text = additionalInfo;
            // When the timer already runs for another connection this may be, say, 12, and the
            // countdown is reckoned from there.
            entry->start = countdownClock();
            entry->countdown = countdown;
        } else {
            removeCountdownEntry(connectionGuid);
        }
        // Comes after the entry is updated or removed, since the text is built from it.
        setStateCell(row, connection);
    }
    // One timer and one clock serve all countdowns. The clock restarts only together with the
    // timer: restarting it in mid-run would put the starts already noted for other connections
    // ahead of it.
    if (m_countdowns.isEmpty()) {
        m_rowsUpdateTimer->stop();
    } else if (!m_rowsUpdateTimer->isActive()) {
        m_rowsUpdateTimer->start();
        m_countdownClock.restart();
    }
}

void COXTManagerMainForm::slotServerConnectionRowsUpdateTimeout()
{
    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    // Backwards, so that removing an entry does not shift the ones still to be checked.
    for (int i = m_countdowns.size() - 1; i >= 0; --i) {
        if (!holder->getConnection(m_countdowns.at(i).connectionGuid))
            m_countdowns.removeAt(i);
    }
    if (m_countdowns.isEmpty())
        m_rowsUpdateTimer->stop();
    // A copy, so that the loop stays valid even if something set off by the cell changes alters
    // m_countdowns.
    const QList<SReconnectCountdown> entries = m_countdowns;
    for (const SReconnectCountdown &entry : entries) {
        // Relies on the pruning above: setStateCell uses the connection without a null check.
        const CClientConnection *connection = holder->getConnection(entry.connectionGuid);
        for (int row : connectionRows(entry.connectionGuid))
            setStateCell(row, connection);
    }
}

// ------------------------------------------------------------ errors and reconnect

void COXTManagerMainForm::slotConnectionError(const QUuid &connectionGuid, const QString &error)
{
    CClientConnection *connection = CClientConnectionHolder::instance()->getConnection(connectionGuid);
    if (!connection)
        return;
    // A connection that reconnects by itself gets no box, so repeated failures do not pile up
    // windows.
    if (!connection->autoReconnection()) {
        // Not modal for the program: the report arrives from inside the
        // connection's own stop, which must run to its end.
        QMessageBox *box = warningBox(
            this, QObject::tr("Connection '%1': ", "mainformoxtmanager").arg(connection->name()) + error);
        // show() returns at once, so the box cannot be deleted here and deletes itself when
        // closed.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        box->show();
    }
    // Done with auto-reconnection off too; slotAutoReconnectToServer checks that setting itself
    // when the signal comes.
    if (isServerDropText(error))
        reconnectOnServerDrop(connection);
}

// The connection that the server dropped is the one reconnected, once per
// drop, whichever connection dropped before it.
void COXTManagerMainForm::reconnectOnServerDrop(CClientConnection *connection)
{
    m_autoReconnectGuid = connection->guid();
    // UniqueConnection keeps a second drop before the signal from adding a second call of the
    // slot.
    connect(connection, &CClientConnection::signalAutoReconnectToServer, this,
            &COXTManagerMainForm::slotAutoReconnectToServer, Qt::UniqueConnection);
}

void COXTManagerMainForm::slotAutoReconnectToServer()
{
    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    // sender() is null when the slot is called directly and not by a signal; the guid noted at the
    // last drop then stands in.
    auto *sent = qobject_cast<CClientConnection *>(sender());
    CClientConnection *connection = holder->getConnection(sent ? sent->guid() : m_autoReconnectGuid);
    // A sender that is not the very object the holder has under that guid is left alone.
    if (!connection || (sent && connection != sent) || !connection->autoReconnection())
        return;
    // Disconnected before connecting, so that the signal raised again during the attempt does not
    // come back here; the next drop arms it anew.
    disconnect(connection, &CClientConnection::signalAutoReconnectToServer, this,
               &COXTManagerMainForm::slotAutoReconnectToServer);
    connection->connectToServer();
}

} // namespace OXTGui
