// The server-connections dock: its rows, the "Local connection", the
// auto-connect pass, the live state texts with the reconnect countdown, and
// what happens when a connection fails or the server drops it.

#include "connectionsdock.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

#include "connectionholder.h"
#include "mainform.h"
#include "managerstartup.h"
#include "platform/folders.h"
#include "state/frontsystemsregistry.h"
#include "admin/connectionstree.h"
#include "admin/formconnectionsconfirmpassword.h"

namespace OXTGui {

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;

namespace {

// One tick a second matches countdownClock(), which counts whole seconds, so a shown countdown
// drops by about one at each tick.
constexpr int kRowsUpdateIntervalMs = 1000;
// fillModel() compares hosts with this exact text, so a connection stored under another spelling
// of the local host does not count as the local one.
const QString kLocalHost = QStringLiteral("127.0.0.1");
constexpr quint16 kLocalPort = 1335;

// Texts from a service or a peer never become markup.
QMessageBox *warningBox(QWidget *parent, const QString &text)
{
    // The box comes back unshown, and its end is up to the caller: confirmPassword() runs it with
    // exec() and deletes it, reportError() shows it and lets it delete itself on close.
    auto *box = new QMessageBox(QMessageBox::Warning, QObject::tr("Warning", "MessageBox"), text, QMessageBox::Ok,
                                parent);
    // Qt's default format guesses, and would render a text that looks like HTML.
    box->setTextFormat(Qt::PlainText);
    return box;
}

// The drop's report may follow why the manager itself dropped a service
// that stopped answering.
bool isServerDropText(const QString &error)
{
    // Only the end is compared, because a reason may stand before the sentence. The English and
    // Russian wordings are tried beside the manager's own translation, so the text is recognised
    // even when it is in another language than the manager's.
    return error.endsWith(QLatin1String("Server disconnects.")) || error.endsWith(QStringLiteral("Сервер отключился."))
           || error.endsWith(CClientConnection::tr("Server disconnects.", "ClientConnection"));
}

} // namespace

// The model is the window's child, while the timer is this object's child and goes with it.
CMainFormConnectionsDock::CMainFormConnectionsDock(COXTManagerMainForm *window, QTreeView *tree)
    : QObject(window)
    , m_window(window)
    , m_tree(tree)
    , m_model(new QStandardItemModel(window))
    , m_rowsUpdateTimer(new QTimer(this))
{
    // The position in this list is the column number, so the order here must stay that of the
    // window's column enumeration.
    const QStringList headers = {
        QObject::tr("Connection name", "ConnectionsConst"),   QObject::tr("Connection state", "ConnectionsConst"),
        QObject::tr("Host", "ConnectionsConst"),              QObject::tr("Port", "ConnectionsConst"),
        QObject::tr("Login", "ConnectionsConst"),             QObject::tr("Automatic connection", "ConnectionsConst"),
        QObject::tr("Automatic reconnection", "ConnectionsConst")};
    m_model->insertColumns(0, COXTManagerMainForm::ConnectionsColumnCount);
    for (int column = 0; column < headers.size(); ++column)
        m_model->setHorizontalHeaderItem(column, new QStandardItem(headers.at(column)));
    // Sorting goes by the data under this role and not by the shown text. setStateCell() stores
    // the state's number there, so the state column sorts by state and not by a text whose seconds
    // keep changing.
    m_model->setSortRole(Qt::UserRole);
    tree->setModel(m_model);
    tree->setSortingEnabled(true);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Created without a parent, so the destructor has to delete it.
    m_connectionsTree = new CConnectionsTree(tree, nullptr);
    m_rowsUpdateTimer->setInterval(kRowsUpdateIntervalMs);
    // The tick goes to the window's slot; the rewriting of the waiting rows is in
    // updateCountdownRows().
    connect(m_rowsUpdateTimer, &QTimer::timeout, window, &COXTManagerMainForm::slotServerConnectionRowsUpdateTimeout);
}

CMainFormConnectionsDock::~CMainFormConnectionsDock()
{
    delete m_connectionsTree;
    m_connectionsTree = nullptr;
}

// ------------------------------------------------------------ files

void CMainFormConnectionsDock::loadConnections()
{
    // The holder must be filled first, since the rows are built from its connections. fillModel()
    // appends without clearing, so this expects a model that has no rows yet.
    CClientConnectionHolder::instance()->loadConnections(connectionsFilePath());
    fillModel();
}

// Fits the columns to what they hold at the moment of the call; a state text that grows later is
// handled by setStateCell().
void CMainFormConnectionsDock::fitColumns()
{
    for (int column = 0; column < COXTManagerMainForm::ConnectionsColumnCount; ++column)
        m_tree->resizeColumnToContents(column);
}

bool CMainFormConnectionsDock::saveConnections()
{
    // mkpath() also succeeds for a folder that already exists, so false here means the folder
    // could not be made, and nothing is written.
    if (!QDir().mkpath(OXTPlatform::managerFolder(QStringLiteral("ManagerData"))))
        return false;
    CClientConnectionHolder::instance()->saveConnections(connectionsFilePath());
    // The answer is whether the file is there after the holder's save; createLocalConnection()
    // relies on it before it drops the password from the settings.
    return QFileInfo::exists(connectionsFilePath());
}

void CMainFormConnectionsDock::saveConnectionsAndFrontSystems()
{
    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    // The connections go first and are written before this returns; if they cannot be stored, no
    // front system is queued either.
    if (!saveConnections())
        return;
    if (!QDir().mkpath(OXTPlatform::managerFolder(QStringLiteral("FrontSystems"))))
        return;
    // Copied here and written by the registry's writer thread: writing a
    // large site's display state held the window for seconds.
    CFrontSystemsRegistry *frontSystems = CFrontSystemsRegistry::instance();
    const QMap<QUuid, CClientConnection *> connections = holder->connections();
    for (CClientConnection *connection : connections) {
        if (connection)
            frontSystems->saveFrontSystemLater(connection->interactionGuid());
    }
}

// ------------------------------------------------------------ rows

void CMainFormConnectionsDock::fillModel()
{
    if (!m_model)
        return;
    // Makes sure the list holds at least one connection to the local host. Any connection with
    // that host counts, whatever its port or name, and then the built-in one is not created.
    bool hasLocal = false;
    const QMap<QUuid, CClientConnection *> connections = CClientConnectionHolder::instance()->connections();
    for (const CClientConnection *connection : connections) {
        if (!connection)
            continue;
        appendRow(connection);
        hasLocal = hasLocal || connection->host() == kLocalHost;
    }
    if (!hasLocal)
        createLocalConnection();
}

void CMainFormConnectionsDock::appendRow(const CClientConnection *connection)
{
    m_model->appendRow(CConnectionsTree::connectionRow(connection));
}

// The built-in administrator's login and password are manager settings;
// a password given there is taken into the connection, stored protected in
// the Connections file at once (a manager stopped before its window closes
// keeps it), and only then leaves the settings file.
void CMainFormConnectionsDock::createLocalConnection()
{
    // All values are set before the connection is added and its row is made, because the row is
    // built from what the connection holds at that moment.
    auto *connection = new CClientConnection;
    connection->setName(QObject::tr("Local connection", "mainformoxtmanager"));
    connection->setHost(kLocalHost);
    connection->setPort(kLocalPort);
    const SLocalConnectionAccount account = readLocalConnectionAccount();
    connection->setLogin(account.login);
    connection->setPassword(account.password);
    connection->setAskPassword(false);
    connection->setAutoConnection(false);
    // With this off, a drop by the server is told in a warning box and autoReconnect() does not
    // connect again.
    connection->setAutoReconnection(false);
    // In milliseconds: changeState() divides by 1000, so a failed connection counts down from 60
    // seconds.
    connection->setReconnectTimeout(60000);
    connection->setConnectionTimeout(10000);
    connection->setWaitAnswerTimeout(10000);
    connection->setWaitWriteDataTimeout(3000);
    connection->setAttemptsOfResendData(3);
    CClientConnectionHolder::instance()->addConnection(connection);
    appendRow(connection);
    // If the save fails, the password stays in the settings, where a later start can read it
    // again.
    if (saveConnections())
        dropLocalConnectionPassword();
}

QList<int> CMainFormConnectionsDock::connectionRows(const QUuid &connectionGuid) const
{
    // The GUID is kept in the name cell under the role after the sort role. Sorting moves rows, so
    // callers look the numbers up each time and do not store them. An unknown GUID gives an empty
    // list.
    QList<int> rows;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QStandardItem *item = m_model->item(row, COXTManagerMainForm::ColumnName);
        if (item && item->data(Qt::UserRole + 1).toUuid() == connectionGuid)
            rows.append(row);
    }
    return rows;
}

// ------------------------------------------------------------ auto-connect

void CMainFormConnectionsDock::autoConnect()
{
    const QMap<QUuid, CClientConnection *> connections = CClientConnectionHolder::instance()->connections();
    for (CClientConnection *connection : connections) {
        if (!connection || !connection->autoConnection())
            continue;
        // The prompt comes up only for a guarded connection, and the loop waits for its answer
        // before it goes on. A refusal skips this connection alone.
        if (!CConnectionsTree::guardedByPassword(connection) || confirmPassword(connection))
            connection->connectToServer();
    }
}

bool CMainFormConnectionsDock::confirmPassword(const CClientConnection *connection)
{
    CFormConnectionsConfirmPassword prompt(m_window, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                                     | Qt::WindowCloseButtonHint);
    prompt.setAction(CFormConnectionsConfirmPassword::ActionConnect);
    prompt.setConnectionName(connection->name());
    // A cancelled prompt is a plain refusal, without the warning that a wrong password gets.
    if (prompt.exec() != QDialog::Accepted)
        return false;
    // The typed text is compared with the password stored in the connection, without asking the
    // service. Spaces around either one do not matter.
    if (prompt.password().trimmed() == connection->password().trimmed())
        return true;
    QMessageBox *box = warningBox(m_window, QObject::tr("Incorrect password. Access denied.", "ConnectionsConst"));
    box->exec();
    delete box;
    return false;
}

// ------------------------------------------------------------ states and countdown

int CMainFormConnectionsDock::countdownClock() const
{
    // Seconds since the timer last started, or 0 while it rests, so an entry made before the first
    // tick starts at 0. The fraction is dropped: 2.9 seconds give 2.
    if (!m_rowsUpdateTimer->isActive() || !m_countdownClock.isValid())
        return 0;
    return int(m_countdownClock.nsecsElapsed() / 1000000000);
}

bool CMainFormConnectionsDock::rowsUpdateTimerActive() const
{
    return m_rowsUpdateTimer->isActive();
}

// The pointer leads into m_countdowns, so it must not be kept across an append or a removal there.
CMainFormConnectionsDock::SReconnectCountdown *CMainFormConnectionsDock::countdownEntry(const QUuid &connectionGuid)
{
    for (SReconnectCountdown &entry : m_countdowns) {
        if (entry.connectionGuid == connectionGuid)
            return &entry;
    }
    return nullptr;
}

void CMainFormConnectionsDock::removeCountdownEntry(const QUuid &connectionGuid)
{
    for (int i = 0; i < m_countdowns.size(); ++i) {
        // changeState() looks for an entry before it appends one, so a connection has at most one
        // and the search can stop here.
        if (m_countdowns.at(i).connectionGuid == connectionGuid) {
            m_countdowns.removeAt(i);
            return;
        }
    }
}

QString CMainFormConnectionsDock::connectionStateText(const CClientConnection *connection,
                                                 const SReconnectCountdown *entry, int now)
{
    QString text = connection->stateText();
    // An entry made for another state than the present one is out of date, and its text and
    // seconds would mislead; the plain state text is shown instead.
    if (!entry || entry->state != int(connection->state()))
        return text;
    if (entry->state == CClientConnection::ConnectionError) {
        // With a start at 5, a clock at 12 and a countdown of 60, 7 seconds have passed and 53
        // remain. From 60 passed seconds on the result is held at 0, since the unsigned
        // subtraction would wrap to a huge number.
        const int passed = now - entry->start;
        uint remaining = entry->countdown;
        if (passed > 0)
            remaining = uint(passed) >= entry->countdown ? 0 : entry->countdown - uint(passed);
        text += QStringLiteral(": '") + entry->text + QStringLiteral("'. ")
                + QObject::tr("Reconnect after %1 sec.", "mainformoxtmanager").arg(remaining);
    } else if (entry->state == CClientConnection::Reconnecting) {
        // In this state the entry's text is the attempt, shown as it was handed to changeState().
        text += QStringLiteral(" (") + QObject::tr("attempt %1", "mainformoxtmanager").arg(entry->text)
                + QStringLiteral(")");
    }
    return text;
}

void CMainFormConnectionsDock::setStateCell(int row, const CClientConnection *connection)
{
    // Both changeState() and the timer's pass write the cell through here, so the text, the
    // tooltip and the sort value stay in step.
    QStandardItem *item = m_model->item(row, COXTManagerMainForm::ColumnState);
    if (!item)
        return;
    const QString text = connectionStateText(connection, countdownEntry(connection->guid()), countdownClock());
    item->setText(text);
    item->setToolTip(text);
    item->setData(int(connection->state()), Qt::UserRole);
    // A longer state (an error's text, a wait to try again with its seconds)
    // widens its column, whatever was sized before: its end is what tells.
    const int column = COXTManagerMainForm::ColumnState;
    // QTreeView makes this method protected while its base class has it public, hence the cast;
    // the call is virtual and still reaches the tree's own version.
    const int wanted = static_cast<const QAbstractItemView *>(m_tree)->sizeHintForColumn(column);
    // The column is widened but not narrowed here, so it does not jump when the seconds lose a
    // digit.
    if (wanted > m_tree->columnWidth(column))
        m_tree->setColumnWidth(column, wanted);
}

void CMainFormConnectionsDock::changeState(const QUuid &connectionGuid, EConnectionState newState,
                                           const QString &additionalInfo)
{
    const CClientConnection *connection = CClientConnectionHolder::instance()->getConnection(connectionGuid);
    if (!connection)
        return;
    for (int row : connectionRows(connectionGuid)) {
        if (!m_model->item(row, COXTManagerMainForm::ColumnState))
            continue;
        // Taken from the connection's own state, not from newState. Whole seconds: a timeout below
        // 1000 ms gives 0, which by itself makes no entry.
        const uint countdown =
            connection->state() == CClientConnection::ConnectionError ? connection->reconnectTimeout() / 1000 : 0;
        // A connection waiting to try a closed login again counts its own
        // seconds down in its state text: the entry only keeps the rows ticking.
        if (countdown != 0 || connection->waitingToTryAgain()) {
            // A connection that already has an entry gets it overwritten, which starts its
            // countdown afresh.
            SReconnectCountdown *entry = countdownEntry(connectionGuid);
            if (!entry) {
                m_countdowns.append(SReconnectCountdown());
                entry = &m_countdowns.last();
                entry->connectionGuid = connectionGuid;
            }
            entry->state = int(newState);
            entry->text = additionalInfo;
            entry->start = countdownClock();
            entry->countdown = countdown;
        } else {
            removeCountdownEntry(connectionGuid);
        }
        // Must follow the change of the entry, from which the cell's text is made.
        setStateCell(row, connection);
    }
    if (m_countdowns.isEmpty()) {
        m_rowsUpdateTimer->stop();
    } else if (!m_rowsUpdateTimer->isActive()) {
        // The clock restarts only together with an idle timer, because the other entries' starts
        // are measured on it. The first entry has start 0; one added 12 seconds later gets 12, and
        // both count correctly on the same clock.
        m_rowsUpdateTimer->start();
        m_countdownClock.restart();
    }
    // remove() is true only if the GUID was in the set, so one refusal brings one prompt. The zero
    // timer puts the prompt off until control is back in the event loop, and having this object as
    // context cancels it if the dock is gone by then.
    if (newState == CClientConnection::Disconnected && m_passwordWanted.remove(connectionGuid))
        QTimer::singleShot(0, this, [this, connectionGuid]() { askRefusedPassword(connectionGuid); });
}

// ------------------------------------------------------------ a refused login

QString CMainFormConnectionsDock::refusedPasswordNote(const CClientConnection *connection)
{
    // The two wordings let the operator tell a password that was not entered from one that was
    // refused.
    const QString why = connection->password().isEmpty()
        ? QObject::tr("The service refused the login \"%1\": the connection has no password for it.",
                      "mainformoxtmanager")
        : QObject::tr("The service refused the login \"%1\" with the password the connection holds.",
                      "mainformoxtmanager");
    return why.arg(connection->login()) + QLatin1Char('\n')
        + QObject::tr("On its first start the service writes the built-in administrator's password to "
                      "R-7092/Configurations/InitialAdministratorPassword under its data folder, a file only "
                      "the service's account may read; the service's log names the file.",
                      "mainformoxtmanager");
}

// The typed password is stored (protected) before the new attempt, so that
// it survives a manager that is stopped before its window closes.
void CMainFormConnectionsDock::askRefusedPassword(const QUuid &connectionGuid)
{
    CClientConnection *connection = CClientConnectionHolder::instance()->getConnection(connectionGuid);
    // This runs later than the state change that asked for it: the connection may have been
    // removed or started again since, and then there is nothing to ask.
    if (!connection || connection->state() != CClientConnection::Disconnected)
        return;
    CFormConnectionsConfirmPassword prompt(m_window, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                                     | Qt::WindowCloseButtonHint);
    prompt.setAction(CFormConnectionsConfirmPassword::ActionConnect);
    prompt.setConnectionName(connection->name());
    prompt.setNote(refusedPasswordNote(connection));
    // The prompt runs its own event loop, in which the connection can be removed, so the GUID is
    // looked up again before the pointer is used. Cancelling leaves the stored password as it was
    // and the connection stopped.
    if (prompt.exec() != QDialog::Accepted || !CClientConnectionHolder::instance()->getConnection(connectionGuid))
        return;
    connection->setPassword(prompt.password());
    saveConnections();
    connection->connectToServer();
}

void CMainFormConnectionsDock::updateCountdownRows()
{
    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    // Backwards, so that removing an entry shifts only those already handled.
    for (int i = m_countdowns.size() - 1; i >= 0; --i) {
        const QUuid guid = m_countdowns.at(i).connectionGuid;
        const CClientConnection *connection = holder->getConnection(guid);
        if (!connection) {
            m_countdowns.removeAt(i);
            continue;
        }
        // An entry with a real countdown stays after reaching 0 and goes on showing it;
        // changeState() replaces or removes it when the next state arrives.
        for (int row : connectionRows(guid))
            setStateCell(row, connection);
        // A wait to try again ends once its cell has said so.
        if (m_countdowns.at(i).countdown == 0 && !connection->waitingToTryAgain())
            m_countdowns.removeAt(i);
    }
    // A stopped timer also sets countdownClock() back to 0, ready for the next first entry.
    if (m_countdowns.isEmpty())
        m_rowsUpdateTimer->stop();
}

// ------------------------------------------------------------ errors and reconnect

void CMainFormConnectionsDock::reportError(const QUuid &connectionGuid, const QString &error)
{
    CClientConnection *connection = CClientConnectionHolder::instance()->getConnection(connectionGuid);
    if (!connection)
        return;
    // A refused password is asked for once the connection has stopped.
    if (connection->loginRefused() && connection->state() != CClientConnection::Disconnected) {
        // Hands the GUID to changeState(), which takes it out when the connection reports
        // Disconnected and then asks. No warning box is shown for this report.
        m_passwordWanted.insert(connectionGuid);
        return;
    }
    // Automatic reconnection answers only the server's drop: any other
    // failure (a second connection to the same service refused, a login
    // refused) is told whatever that setting.
    if (!connection->autoReconnection() || !isServerDropText(error)) {
        // Not modal for the program: the report arrives from inside the
        // connection's own stop, which must run to its end.
        QMessageBox *box = warningBox(
            m_window, QObject::tr("Connection '%1': ", "mainformoxtmanager").arg(connection->name()) + error);
        // show() returns at once, so nothing here could delete the box later.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        box->show();
    }
    // Done whatever the automatic setting is: autoReconnect() checks the setting when the
    // connection's signal arrives.
    if (isServerDropText(error))
        reconnectOnServerDrop(connection);
}

// The connection that the server dropped is the one reconnected, once per
// drop, whichever connection dropped before it.
void CMainFormConnectionsDock::reconnectOnServerDrop(CClientConnection *connection)
{
    // Kept for autoReconnect() calls that do not say which connection sent the signal.
    m_autoReconnectGuid = connection->guid();
    // A second drop before the signal arrives must not link the slot twice, or one signal would
    // call it twice.
    connect(connection, &CClientConnection::signalAutoReconnectToServer, m_window,
            &COXTManagerMainForm::slotAutoReconnectToServer, Qt::UniqueConnection);
}

void CMainFormConnectionsDock::autoReconnect(CClientConnection *sent)
{
    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    // The sender decides; without one, the last dropped connection is taken. The holder must still
    // have that very object, so one it no longer holds, or has replaced under the same GUID, is
    // not reconnected.
    CClientConnection *connection = holder->getConnection(sent ? sent->guid() : m_autoReconnectGuid);
    if (!connection || (sent && connection != sent) || !connection->autoReconnection())
        return;
    // Unlinked before the new attempt, so the signal is answered once per drop; the next drop
    // links it again.
    disconnect(connection, &CClientConnection::signalAutoReconnectToServer, m_window,
               &COXTManagerMainForm::slotAutoReconnectToServer);
    connection->connectToServer();
}

} // namespace OXTGui
