/*
 * Keeps one connection to the service going: a dispatcher in a worker thread does the transport,
 * while this object holds the settings and the state in its own thread. A connect runs from
 * connectToServer through startWorker and the host lookup to the dispatcher, then through the
 * login to Connected. What the dispatcher signals comes back through the notice relay, in order,
 * and is either handled here or passed on as a signal of this class. An end of the worker goes
 * through slotDispatcherStopped, which either tries the login again after a pause or reports the
 * end and frees the worker. The state, the worker pointers and the retry count are shared by all
 * these steps, so the order in which they change matters.
 */
#include "clientconnection.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QRandomGenerator>
#include <QReadWriteLock>
#include <QScopedPointer>
#include <QThread>
#include <QTimer>

#include <limits>
#include <utility>

#include "clientdispatcher.h"
#include "clientshareddata.h"
#include "connectionholder.h"
#include "connectionsettings.h"
#include "noticerelay.h"
#include "model/corefunctions.h"
#include "model/message.h"
#include "model/messagefactory.h"

namespace OXTClient {

namespace {

// The pause before a conversation closed before its login is tried again:
// the first, doubled at each close in a row up to the most, then a random
// part of it taken off (at most half), so that managers closed together do
// not all come back together.
constexpr int kFirstLoginRetryMs = 500;
constexpr int kMostLoginRetryMs = 30000;
// A session that lasted this long ends the pauses: the service that ended
// it is taken as one that works, not as one that drops every login.
constexpr qint64 kLastingSessionMs = 60000;

void registerStateType()
{
    // Qt finds a metatype by its name as text, and a signature may spell this one with or without
    // the namespace, so both spellings are registered.
    qRegisterMetaType<CClientConnection::EConnectionState>("CClientConnection::EConnectionState");
    qRegisterMetaType<CClientConnection::EConnectionState>("OXTClient::CClientConnection::EConnectionState");
}

} // namespace

// Takes ownership of settings, which the destructor deletes. A null one is replaced by a new
// object, so the getters and setters use m_settings without a check.
CClientConnection::CClientConnection(COXTConnectionCore *settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings ? settings : new COXTConnectionCore)
    , m_notices(new CNoticeRelay(this))
{
    registerStateType();
}

CClientConnection::CClientConnection(QObject *parent)
    : CClientConnection(nullptr, parent)
{
}

CClientConnection::~CClientConnection()
{
    // Listeners are told while the settings still exist, so a slot called from here can still ask
    // for the name or the host.
    if (m_thread && m_dispatcher)
        emit signalSystemDeinitialized();
    delete m_settings;
    m_settings = nullptr;
    // m_settings is null by now, so releaseWorker must not call anything that reads a setting.
    releaseWorker();
}

QUuid CClientConnection::guid() const
{
    return m_settings->objectGuid();
}

QString CClientConnection::stateText(int state)
{
    switch (state) {
    case Disconnected: return tr("Disconnected", "ClientConnection");
    case Connecting: return tr("Connecting", "ClientConnection");
    case ConnectionError: return tr("Connection error", "ClientConnection");
    case Reconnecting: return tr("Reconnecting", "ClientConnection");
    case Autorization: return tr("Autorization", "ClientConnection");
    case Connected: return tr("Connected", "ClientConnection");
    case NoConnection: return tr("No connection", "ClientConnection");
    case Disconnecting: return tr("Disconnecting", "ClientConnection");
    default: return QString();
    }
}

QString CClientConnection::stateText() const
{
    const QString text = stateText(m_state);
    if (!waitingToTryAgain())
        return text;
    // Rounded up to whole seconds: 1200 ms left gives (1200 + 999) / 1000 = 2. The number is
    // worked out at the call, so a display that counts down has to ask again.
    const int seconds = (qMax(0, m_loginRetryTimer->remainingTime()) + 999) / 1000;
    return text + QStringLiteral(": ")
        + tr("closed by the service, next try in %1 s", "ClientConnection").arg(seconds);
}

// ------------------------------------------------------------ settings

QString CClientConnection::name() const { return m_settings->name(); }
QString CClientConnection::host() const { return m_settings->host(); }
quint16 CClientConnection::port() const { return m_settings->port(); }
QString CClientConnection::login() const { return m_settings->login(); }
QString CClientConnection::password() const { return m_settings->getPassword(); }
bool CClientConnection::autoConnection() const { return m_settings->autoConnection(); }
bool CClientConnection::askPassword() const { return m_settings->askPassword(); }
bool CClientConnection::autoReconnection() const { return m_settings->autoReconnection(); }
quint32 CClientConnection::reconnectTimeout() const { return m_settings->reconnectTimeout(); }
quint32 CClientConnection::connectionTimeout() const { return m_settings->connectionTimeout(); }
quint32 CClientConnection::waitAnswerTimeout() const { return m_settings->waitAnswerTimeout(); }
quint32 CClientConnection::waitWriteDataTimeout() const { return m_settings->waitWriteDataTimeout(); }
quint16 CClientConnection::attemptsOfResendData() const { return m_settings->attemptsOfResendData(); }
quint32 CClientConnection::loginAnswerTimeout() const { return m_settings->loginAnswerTimeout(); }
quint32 CClientConnection::idleCheckInterval() const { return m_settings->idleCheckInterval(); }
quint32 CClientConnection::idleCheckAnswerTimeout() const { return m_settings->idleCheckAnswerTimeout(); }
// This setter and the next two store the value without telling a running dispatcher; pushSettings
// hands it over when the next worker starts.
void CClientConnection::setLoginAnswerTimeout(quint32 ms) { m_settings->setLoginAnswerTimeout(ms); }
void CClientConnection::setIdleCheckInterval(quint32 ms) { m_settings->setIdleCheckInterval(ms); }
void CClientConnection::setIdleCheckAnswerTimeout(quint32 ms) { m_settings->setIdleCheckAnswerTimeout(ms); }

QString CClientConnection::autoConnectionText() const
{
    return autoConnection() ? tr("Yes", "Bool") : tr("No", "Bool");
}

QString CClientConnection::autoReconnectionText() const
{
    return autoReconnection() ? tr("Yes", "Bool") : tr("No", "Bool");
}

void CClientConnection::setName(const QString &name)
{
    if (name == m_settings->name())
        return;
    m_settings->setName(name);
    emit signalChangedName(name);
}

void CClientConnection::setHost(const QString &host) { m_settings->setHost(host); }
void CClientConnection::setPort(quint16 port) { m_settings->setPort(port); }
void CClientConnection::setLogin(const QString &login) { m_settings->setLogin(login); }
void CClientConnection::setPassword(const QString &password) { m_settings->setPassword(password); }
void CClientConnection::setAutoConnection(bool on) { m_settings->setAutoConnection(on); }
void CClientConnection::setAskPassword(bool on) { m_settings->setAskPassword(on); }
void CClientConnection::setAutoReconnection(bool on) { m_settings->setAutoReconnection(on); }

void CClientConnection::setReconnectTimeout(quint32 ms)
{
    m_settings->setReconnectTimeout(ms);
    // Without a dispatcher the value is just stored, and pushSettings delivers it at the next
    // start. The four setters below work the same way.
    if (m_dispatcher)
        emit m_dispatcher->signalSetReconnectTimeout(ms);
}

void CClientConnection::setConnectionTimeout(quint32 ms)
{
    m_settings->setConnectionTimeout(ms);
    if (m_dispatcher)
        emit m_dispatcher->signalSetConnectionTimeout(ms);
}

void CClientConnection::setWaitAnswerTimeout(quint32 ms)
{
    m_settings->setWaitAnswerTimeout(ms);
    if (m_dispatcher)
        emit m_dispatcher->signalSetWaitAnswerTimeout(ms);
}

void CClientConnection::setWaitWriteDataTimeout(quint32 ms)
{
    m_settings->setWaitWriteDataTimeout(ms);
    if (m_dispatcher)
        emit m_dispatcher->signalSetWaitWriteDataTimeout(ms);
}

void CClientConnection::setAttemptsOfResendData(quint16 count)
{
    m_settings->setAttemptsOfResendData(count);
    if (m_dispatcher)
        emit m_dispatcher->signalSetAttemptOfResendData(count);
}

// ------------------------------------------------------------ connect and disconnect

void CClientConnection::setState(EConnectionState state, EConnectionState reportedOld, const QString &info)
{
    // The state changes before the signal, so a slot that asks for the state or its text gets the
    // new one. reportedOld is what listeners are told and need not be the state that was really
    // left.
    m_state = state;
    emit signalChangedConnectionState(state, reportedOld, info);
}

void CClientConnection::connectToServer()
{
    if (m_dispatcher || m_thread || waitingToTryAgain())
        return;
    // One active connection for each host and port: a second is turned down with an error text,
    // and its state stays as it was.
    if (CClientConnectionHolder::instance()->findActiveConnection(host(), port())) {
        emit signalConnectionError(tr("You can not make the connection. Connection with such host and port are "
                                      "already active.",
                                      "ClientConnection"));
        return;
    }
    // The shell's reconnect after a session the service ended at once waits
    // its pause.
    const bool waits = m_loginRetries > 0;
    if (waits)
        waitBeforeTrying();
    // When a pause is pending, Connecting is set although no worker exists yet; slotRetryLogin
    // goes on only if it still finds this state.
    setState(Connecting, Disconnected);
    if (!waits)
        startWorker();
}

void CClientConnection::startWorker()
{
    m_loginRefused = false;
    // An invalid clock marks a session that has not logged in; it starts at the accepted login, so
    // time spent connecting does not count towards a lasting session.
    m_sessionClock.invalidate();
    m_thread = new QThread;
    // Created without a parent, because QObject cannot move an object with a parent to another
    // thread. releaseWorker deletes it.
    m_dispatcher = new CClientDispatcher;
    m_transportStarted = false;
    m_lookupAttempts = 0;
    pushSettings();
    connectDispatcher();
    m_dispatcher->moveToThread(m_thread);
    // The last thing the worker thread runs, before the dispatcher is deleted here.
    connect(m_thread, &QThread::finished, m_dispatcher, &CClientDispatcher::stopLinkWatch, Qt::DirectConnection);
    m_thread->start(QThread::InheritPriority);
    // Put off to the event loop, so the caller returns before the host lookup blocks this thread.
    // A disconnect can come in between, which is why the slot checks the dispatcher and the state
    // again.
    QTimer::singleShot(0, this, &CClientConnection::slotConnectInternal);
}

// The dispatcher still belongs to this thread: the values apply at once.
void CClientConnection::pushSettings()
{
    emit m_dispatcher->signalSetReconnectTimeout(reconnectTimeout());
    emit m_dispatcher->signalSetConnectionTimeout(connectionTimeout());
    emit m_dispatcher->signalSetWaitAnswerTimeout(waitAnswerTimeout());
    emit m_dispatcher->signalSetWaitWriteDataTimeout(waitWriteDataTimeout());
    emit m_dispatcher->signalSetAttemptOfResendData(attemptsOfResendData());
    // A plain call, not a signal, so it belongs here, before startWorker moves the dispatcher to
    // its thread.
    m_dispatcher->setLinkWatchBounds({loginAnswerTimeout(), idleCheckInterval(), idleCheckAnswerTimeout()});
}

// Direct into the relay, in the worker thread: the receiver runs in the GUI
// thread once the notices before it have.
template <typename Sender, typename... Args, typename Receiver>
void CClientConnection::relay(void (Sender::*signal)(Args...), Receiver receive)
{
    // Sender is deduced as the class that declares the signal, which can be a base of the
    // dispatcher, hence the cast. The arguments are captured by value, since the receiver runs
    // after the emitting call may have returned. With m_notices as the context object,
    // releaseWorker can cut all these connections at once.
    connect(
        static_cast<Sender *>(m_dispatcher), signal, m_notices,
        [this, receive](Args... args) { m_notices->post([receive, args...] { receive(args...); }); },
        Qt::DirectConnection);
}

template <typename Sender, typename... Args, typename... ReceiverArgs>
void CClientConnection::relay(void (Sender::*signal)(Args...), void (CClientConnection::*receive)(ReceiverArgs...))
{
    // receive may be a slot or a signal of this class; calling a signal emits it. Its own
    // parameter pack lets the types differ from the sender's as long as they convert.
    relay(signal, [this, receive](Args... args) { (this->*receive)(args...); });
}

namespace {

enum ENoticeBatch { AddedDevices };

} // namespace

void CClientConnection::connectDispatcher()
{
    using C = CClientConnection;
    using D = CClientDispatcher;
    relay(&D::signalStartedFailed, &C::slotDispatcherStartedFailed);
    relay(&D::signalRestarting, &C::slotDispatcherRestarting);
    relay(&D::signalInteractionAdded, &C::slotDispatcherInteractionAdded);
    relay(&D::signalInteractionRemoved, &C::slotDispatcherInteractionRemoved);
    relay(&D::signalStopped, &C::slotDispatcherStopped);
    relay(&D::signalInteractionLostConnection, &C::slotDispatcherInteractionLostConnection);
    relay(&D::signalInteractionStuckConnection, &C::slotDispatcherInteractionStuckConnection);
    relay(&D::signalInteractionRestoreConnection, &C::slotDispatcherInteractionRestoreConnection);
    relay(&D::signalAutorizationResult, &C::slotDispatcherAutorizationResult);
    // Sent through the relay like the stop, so a refusal signalled before the stop is already
    // noted when closedBeforeLogin looks at it.
    relay(&D::signalLoginRefused, [this]() { m_loginRefused = true; });
    // Not sent through relay(): devices are gathered under the AddedDevices key, and
    // addFrontDevices takes a list of them in one call.
    connect(
        m_dispatcher, &D::signalAddedDevice, m_notices,
        [this](const QUuid &device) {
            m_notices->postToBatch(AddedDevices, device,
                                   [this](const QVector<QUuid> &devices) { addFrontDevices(devices); });
        },
        Qt::DirectConnection);
    relay(&D::signalDeletedDevice, &C::slotDispatcherDeletedDevice);
    relay(&D::signalServiceSilent, &C::slotDispatcherServiceSilent);
    relayDispatcherSignals();
}

// Passes on the signals that need no work here: each is emitted again as this class's own signal,
// in this object's thread and in order with the state changes relayed above.
void CClientConnection::relayDispatcherSignals()
{
    using C = CClientConnection;
    using D = CClientDispatcher;
    relay(&D::signalGettedAvailableComPorts, &C::signalDispatcherGettedAvailableComPorts);
    relay(&D::signalChangedOXTObject, &C::signalDispatcherChangedOXTObject);
    relay(&D::signalChangedInterviewState, &C::signalDispatcherChangedInterviewState);
    relay(&D::signalDeletedData, &C::signalDispatcherDeletedData);
    relay(&D::signalDeletedBrigadeFromTree, &C::signalDispatcherDeletedBrigadeFromTree);
    relay(&D::signalArchiveIsFullyDownloaded, &C::signalDispatcherArchiveIsFullyDownloaded);
    relay(&D::signalPopUpMessage, &C::signalDispatcherPopUpMessage);
    relay(&D::signalAddedSubdivision, &C::signalDispatcherAddedSubdivision);
    relay(&D::signalRemovedSubdivision, &C::signalDispatcherRemovedSubdivision);
    relay(&D::signalRemovedBrigade, &C::signalDispatcherRemovedBrigade);
    relay(&D::signalAddedBrigade, &C::signalDispatcherAddedBrigade);
    relay(&D::signalAddedWork, &C::signalDispatcherAddedWork);
    relay(&D::signalRemovedWork, &C::signalDispatcherRemovedWork);
    relay(&D::signalAddedField, &C::signalDispatcherAddedField);
    relay(&D::signalAddedCluster, &C::signalDispatcherAddedCluster);
    relay(&D::signalAddedWell, &C::signalDispatcherAddedWell);
    relay(&D::signalRemovedField, &C::signalDispatcherRemovedField);
    relay(&D::signalRemovedCluster, &C::signalDispatcherRemovedCluster);
    relay(&D::signalRemovedWell, &C::signalDispatcherRemovedWell);
    relay(&D::signalEditedCoordinatesOfGeoObject, &C::signalDispatcherEditedCoordinatesOfGeoObject);
    relay(&D::signalChangedTrendingInterviewState, &C::signalDispatcherChangedTrendingInterviewState);
    relay(&D::signalGettedKvt80ArchiveCodesInfo, &C::signalDispatcherGettedKvt80ArchiveCodesInfo);
    relay(&D::signalGettedKvt80ArchiveChannelsInfo, &C::signalDispatcherGettedKvt80ArchiveChannelsInfo);
    relay(&D::signalGettedKvt80ArchiveChannelsInfoForExport, &C::signalDispatcherGettedKvt80ArchiveChannelsInfoForExport);
    relay(&D::signalGettedKvt80ArchiveChannelsInfoForSelectEvents,
          &C::signalDispatcherGettedKvt80ArchiveChannelsInfoForSelectEvents);
    relay(&D::signalSettedCodesIndicatingAbsenceOfGeoObject, &C::signalDispatcherSettedCodesIndicatingAbsenceOfGeoObject);
    relay(&D::signalAddedKvt80DeviceCandidate, &C::signalDispatcherAddedKvt80DeviceCandidate);
    relay(&D::signalRemovedKvt80DeviceCandidate, &C::signalDispatcherRemovedKvt80DeviceCandidate);
    relay(&D::signalAddedUser, &C::signalDispatcherAddedUser);
    relay(&D::signalRemovedUser, &C::signalDispatcherRemovedUser);
    relay(&D::signalFailedDeleteSubdivisionMessage, &C::signalDispatcherFailedDeleteSubdivision);
    relay(&D::signalNoMediaFileMessage, &C::signalDispatcherNoMediaFile);
    relay(&D::signalGetMediaFileMessage, &C::signalDispatcherGetMediaFile);
    relay(&D::signalChangedChannelHolder, &C::signalDispatcherChangedChannelHolder);
    relay(&D::signalChangedCameraHolder, &C::signalDispatcherChangedCameraHolder);
    relay(&D::signalMediaFileFailed, &C::signalDispatcherMediaFileFailed);
    relay(&D::signalUploadProgress, &C::signalDispatcherUploadProgress);
    relay(&D::signalUploadSent, &C::signalDispatcherUploadSent);
    relay(&D::signalUploadFailed, &C::signalDispatcherUploadFailed);
}

// A host without an address never reaches the transport: the failure is
// reported like a failed connect and the lookup is tried again later.
void CClientConnection::slotConnectInternal()
{
    if (!m_dispatcher || m_state == Disconnecting)
        return;
    // fromName blocks this thread until the lookup ends. Spaces around the host are cut off first,
    // as they would make the lookup fail.
    const QHostInfo info = QHostInfo::fromName(host().trimmed());
    if (info.addresses().isEmpty()) {
        scheduleHostLookupRetry(info.errorString());
        return;
    }
    // Tells stopDispatcher that the dispatcher has been started and will report its own stop;
    // until then the stop has to be made here.
    m_transportStarted = true;
    m_dispatcher->start(info.addresses().first(), port());
}

void CClientConnection::scheduleHostLookupRetry(const QString &error)
{
    // The failure shows as ConnectionError while the worker is kept, so the later try needs just
    // another lookup and no new thread.
    slotDispatcherStartedFailed(port(), error);
    if (!m_lookupRetryTimer) {
        m_lookupRetryTimer = new QTimer(this);
        m_lookupRetryTimer->setSingleShot(true);
        connect(m_lookupRetryTimer, &QTimer::timeout, this, [this]() {
            if (!m_dispatcher || m_state == Disconnecting)
                return;
            // Lookups are counted from 1 in each worker's life, and the number is shown with the
            // Reconnecting state as a transport's attempt would be.
            slotDispatcherRestarting(++m_lookupAttempts);
            slotConnectInternal();
        });
    }
    // QTimer takes an int, so a setting above its range is cut to the largest one: 3000000000 ms
    // becomes 2147483647 instead of a negative interval.
    m_lookupRetryTimer->start(int(qMin<quint32>(reconnectTimeout(), quint32(std::numeric_limits<int>::max()))));
}

void CClientConnection::disconnectFromServer()
{
    if (waitingToTryAgain()) {
        endLoginRetries();
        return;
    }
    if (!m_thread || !m_dispatcher)
        return;
    const EConnectionState previous = m_state;
    // Set before the stop: a pending lookup gives up when it sees Disconnecting, and
    // slotDispatcherStopped takes the end as wanted, with no error text and no pause for the next
    // connect. Disconnected follows from there.
    setState(Disconnecting, previous);
    stopDispatcher();
}

void CClientConnection::stopDispatcher()
{
    if (m_transportStarted) {
        m_dispatcher->stop();
        return;
    }
    // Nothing runs in the worker yet: the stop is this connection's own.
    if (m_lookupRetryTimer)
        m_lookupRetryTimer->stop();
    // Takes the same path as a stop the dispatcher reports, but from the event loop, so the caller
    // finishes while the worker still exists.
    QTimer::singleShot(0, this, &CClientConnection::slotDispatcherStopped);
}

void CClientConnection::sendMessage(const OXTCore::COXTMessage *message)
{
    if (m_dispatcher)
        m_dispatcher->sendMessage(message, QUuid(), false);
}

quint32 CClientConnection::uploadFiles(int kind, const QStringList &paths, const QUuid &deviceGuid,
                                       const QString &name, const QByteArray &serial, int camera)
{
    // 0 means that nothing was started, as files are sent only after an accepted login. Any upload
    // that starts returns the id that cancelUpload takes.
    if (!m_dispatcher || m_state != Connected)
        return 0;
    const quint32 uploadId = OXTClient::CClientDbRequestIdGenerator::instance()->nextId();
    m_dispatcher->startUpload(uploadId, kind, paths, deviceGuid, name, serial, camera);
    return uploadId;
}

void CClientConnection::cancelUpload(quint32 uploadId)
{
    if (m_dispatcher)
        m_dispatcher->cancelUpload(uploadId);
}

// ------------------------------------------------------------ transport reports

void CClientConnection::slotDispatcherStartedFailed(int port, const QString &msg)
{
    // Used for a failed lookup as well as a failed connect. The old state is told as Connecting
    // even when a later try failed and the state was Reconnecting.
    Q_UNUSED(port)
    setState(ConnectionError, Connecting, msg);
}

void CClientConnection::slotDispatcherRestarting(int attempt)
{
    setState(Reconnecting, Connecting, QString::number(attempt));
}

void CClientConnection::slotDispatcherInteractionAdded(const QUuid &interactionGuid)
{
    m_state = Autorization;
    m_interactionGuid = interactionGuid;
    // The state and the guid are both in place before listeners run. They may end the connection
    // from here, so the dispatcher is checked again before the login is sent.
    emit signalChangedConnectionState(Autorization, Connecting, QString());
    if (m_dispatcher)
        sendLogin();
}

// The service compares the SHA-1 digest text of the password, empty or not.
void CClientConnection::sendLogin()
{
    QScopedPointer<OXTCore::COXTMessage> message(
        OXTCore::createLoginMessage(login(), OXTCore::sha1Hash(m_settings->getPassword())));
    // The message is freed when this function returns, so the dispatcher must not need the pointer
    // after sendMessage has returned.
    m_dispatcher->sendMessage(message.data(), QUuid(), false);
}

void CClientConnection::slotDispatcherInteractionLostConnection(const QUuid &interactionGuid)
{
    // Reports about another conversation than the current one are dropped; the restored, stuck and
    // removed slots do the same.
    if (interactionGuid != m_interactionGuid)
        return;
    // Kept for the restore, and for closedBeforeLogin, which must know whether the link was lost
    // during the login.
    m_savedState = m_state;
    setState(NoConnection, m_savedState);
}

void CClientConnection::slotDispatcherInteractionRestoreConnection(const QUuid &interactionGuid)
{
    if (interactionGuid != m_interactionGuid)
        return;
    setState(m_savedState, NoConnection);
}

void CClientConnection::slotDispatcherInteractionStuckConnection(const QUuid &interactionGuid)
{
    if (interactionGuid != m_interactionGuid)
        return;
    m_savedState = m_state;
    m_state = NoConnection;
    // Read before the change, because setReconnectTimeout overwrites the stored setting too.
    // Listeners of the state signal run with 1000 ms in force; the earlier value is put back after
    // them.
    const quint32 previousTimeout = reconnectTimeout();
    setReconnectTimeout(1000);
    emit signalChangedConnectionState(NoConnection, m_savedState, QString());
    setReconnectTimeout(previousTimeout);
}

void CClientConnection::slotDispatcherAutorizationResult(bool flag)
{
    if (flag) {
        m_sessionClock.start();
        // Listeners of signalSystemInitialized run last, after the state is Connected and
        // loadFrontSystem has returned.
        setState(Connected, Autorization);
        loadFrontSystem();
        emit signalSystemInitialized();
        return;
    }
    // The refusal is told here once. Going on through Disconnecting keeps slotDispatcherStopped
    // from adding its own error text and sets the retry count back to 0.
    emit signalConnectionError(tr("Autorization failed. Connection will be disconnected.", "ClientConnection"));
    if (m_thread && m_dispatcher) {
        const EConnectionState previous = m_state;
        setState(Disconnecting, previous);
        stopDispatcher();
    }
}

// A service that lets the login answer's bound, or an idle link's check, pass
// is dropped as one that dropped the link: the reconnection setting decides
// what follows.
void CClientConnection::slotDispatcherServiceSilent(const QString &text)
{
    if (!m_thread || !m_dispatcher || m_state == Disconnecting)
        return;
    // Kept for slotDispatcherStopped, which puts it in front of its error text. The state is left
    // alone, so the end is not mistaken for the operator's stop.
    m_silenceReport = text;
    stopDispatcher();
}

void CClientConnection::slotDispatcherInteractionRemoved(const QUuid &interactionGuid)
{
    if (interactionGuid != m_interactionGuid)
        return;
    OXTClient::CClientSharedDataStorageHolder *holder = OXTClient::CClientSharedDataStorageHolder::instance();
    // removeLock hands the lock over to be deleted here. With conversations A and then B, A's lock
    // goes when B ends, and B's stays until the one after it ends.
    if (!m_previousInteractionGuid.isNull())
        delete holder->removeLock(m_previousInteractionGuid);
    // This conversation's lock lives on until the next one ends: GUI code that
    // fetched it while the mirror was dropped never waits on a freed lock.
    m_previousInteractionGuid = interactionGuid;
    saveFrontSystem(true);
    // From here on, late reports about this conversation no longer match and are dropped.
    m_interactionGuid = QUuid();
}

void CClientConnection::slotDispatcherStopped()
{
    // A stop can be reported again after the worker has been released; the second one finds
    // nothing to do.
    if (!m_dispatcher && !m_thread)
        return;
    const EConnectionState previous = m_state;
    // Read and cleared in one step, so the text belongs to this stop alone and cannot turn up in
    // the next one's report.
    const QString silence = std::exchange(m_silenceReport, QString());
    if (closedBeforeLogin(previous, silence)) {
        retryLoginLater(previous);
        return;
    }
    // The operator's stop and a session that lasted start afresh; any other
    // end (the service's, or a silent service dropped) makes the next
    // connect wait longer.
    const bool lasted = m_sessionClock.isValid() && m_sessionClock.elapsed() >= kLastingSessionMs;
    // A session of 45 s raises the count by one, so the next connectToServer waits first; one of
    // 60 s or more sets it to 0, and the next connect starts at once.
    m_loginRetries = previous == Disconnecting || lasted ? 0 : m_loginRetries + 1;
    setState(Disconnected, previous);
    // Reported only when a conversation had begun. Autorization gets this far after a refused or
    // unanswered login, since a plain close during the login has already gone to retryLoginLater.
    if (previous == Autorization || previous == Connected || previous == NoConnection) {
        const QString drop = tr("Server disconnects.", "ClientConnection");
        emit signalConnectionError(silence.isEmpty() ? drop : silence + QLatin1Char(' ') + drop);
    }
    if (m_thread && m_dispatcher)
        emit signalSystemDeinitialized();
    // Must come before the reconnect signal: connectToServer returns at once while a thread or a
    // dispatcher is still set.
    releaseWorker();
    // After the error text above: the shell reconnects only on that report.
    emit signalAutoReconnectToServer();
}

// Each part checks its own pointer, so this may be called with no worker at all, as the destructor
// does.
void CClientConnection::releaseWorker()
{
    if (m_lookupRetryTimer)
        m_lookupRetryTimer->stop();
    if (m_dispatcher) {
        // Cut first, so that nothing the dispatcher emits while its thread winds down starts a new
        // notice. The thread's finished signal is a separate connection and still reaches
        // stopLinkWatch.
        disconnect(m_dispatcher, nullptr, this, nullptr);
        disconnect(m_dispatcher, nullptr, m_notices, nullptr);
    }
    if (m_thread) {
        // wait blocks this thread until the worker has left its event loop and run stopLinkWatch.
        m_thread->quit();
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    // Deleted from this thread, which is allowed only because the thread it lived in has ended.
    delete m_dispatcher;
    m_dispatcher = nullptr;
    m_transportStarted = false;
}

// ------------------------------------------------------------ closed before the login

// Not a refused login (that is told and asked again), nor a service that
// let the login's answer wait too long (the manager's own drop).
bool CClientConnection::closedBeforeLogin(EConnectionState previous, const QString &silence) const
{
    // A link lost during the login shows as NoConnection, so the state saved at the loss is looked
    // at as well.
    const bool loggingIn = previous == Autorization || (previous == NoConnection && m_savedState == Autorization);
    return loggingIn && silence.isEmpty() && !m_loginRefused;
}

void CClientConnection::retryLoginLater(EConnectionState previous)
{
    if (m_thread && m_dispatcher)
        emit signalSystemDeinitialized();
    releaseWorker();
    // Raised before the wait, as the delay is worked out from it: the first close makes it 1 and
    // gives the shortest pause.
    ++m_loginRetries;
    waitBeforeTrying();
    // Listeners see Connecting again, without Disconnected, an error text or the reconnect signal,
    // so the shell does not start a connect of its own beside this one.
    setState(Connecting, previous);
}

// Started before the state is told, so that the state's text names the try.
void CClientConnection::waitBeforeTrying()
{
    if (!m_loginRetryTimer) {
        m_loginRetryTimer = new QTimer(this);
        m_loginRetryTimer->setSingleShot(true);
        connect(m_loginRetryTimer, &QTimer::timeout, this, &CClientConnection::slotRetryLogin);
    }
    m_loginRetryTimer->start(loginRetryDelayMs());
}

int CClientConnection::loginRetryDelayMs() const
{
    // The first retry doubles nothing. The bound of 16 keeps the shift small however long the
    // closes go on: 500 << 16 is 32768000, far above the longest pause already.
    const int doublings = qBound(0, m_loginRetries - 1, 16);
    // A count of 1 gives 500 ms, 4 gives 4000, and 7 would give 32000, which is cut to 30000.
    const int pause = int(qMin<qint64>(kMostLoginRetryMs, qint64(kFirstLoginRetryMs) << doublings));
    // bounded(n) stays below n, so the + 1 lets exactly half be taken off: a pause of 500 ends up
    // between 250 and 500 ms.
    return pause - int(QRandomGenerator::global()->bounded(pause / 2 + 1));
}

bool CClientConnection::waitingToTryAgain() const
{
    return m_loginRetryTimer && m_loginRetryTimer->isActive();
}

void CClientConnection::slotRetryLogin()
{
    // Goes on only if the connection is still waiting as it was left. The state is already
    // Connecting, so it is not told again.
    if (m_dispatcher || m_thread || m_state != Connecting)
        return;
    startWorker();
}

// The operator's disconnect while the connection waits to try again: no
// worker runs, so the stop is this connection's own and complete at once.
void CClientConnection::endLoginRetries()
{
    // Stopped before the states are told; otherwise their text would still name a next try, and a
    // listener's connectToServer would be turned away.
    m_loginRetryTimer->stop();
    m_loginRetries = 0;
    // Both states are told in turn, so listeners see the same sequence as when a running worker is
    // stopped.
    setState(Disconnecting, m_state);
    setState(Disconnected, Disconnecting);
    emit signalAutoReconnectToServer();
}

} // namespace OXTClient
