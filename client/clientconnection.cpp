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
    qRegisterMetaType<CClientConnection::EConnectionState>("CClientConnection::EConnectionState");
    qRegisterMetaType<CClientConnection::EConnectionState>("OXTClient::CClientConnection::EConnectionState");
}

} // namespace

CClientConnection::CClientConnection(COXTConnectionCore *settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings ? settings : new COXTConnectionCore)
{
    registerStateType();
}

CClientConnection::CClientConnection(QObject *parent)
    : CClientConnection(nullptr, parent)
{
}

CClientConnection::~CClientConnection()
{
    if (m_thread && m_dispatcher)
        emit signalSystemDeinitialized();
    delete m_settings;
    m_settings = nullptr;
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
    m_state = state;
    emit signalChangedConnectionState(state, reportedOld, info);
}

void CClientConnection::connectToServer()
{
    if (m_dispatcher || m_thread || waitingToTryAgain())
        return;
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
    setState(Connecting, Disconnected);
    if (!waits)
        startWorker();
}

void CClientConnection::startWorker()
{
    m_loginRefused = false;
    m_sessionClock.invalidate();
    m_thread = new QThread;
    m_dispatcher = new CClientDispatcher;
    m_transportStarted = false;
    m_lookupAttempts = 0;
    pushSettings();
    connectDispatcher();
    m_dispatcher->moveToThread(m_thread);
    // The last thing the worker thread runs, before the dispatcher is deleted here.
    connect(m_thread, &QThread::finished, m_dispatcher, &CClientDispatcher::stopLinkWatch, Qt::DirectConnection);
    m_thread->start(QThread::InheritPriority);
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
    m_dispatcher->setLinkWatchBounds({loginAnswerTimeout(), idleCheckInterval(), idleCheckAnswerTimeout()});
}

void CClientConnection::connectDispatcher()
{
    CClientDispatcher *d = m_dispatcher;
    connect(d, &CClientDispatcher::signalStartedFailed, this, &CClientConnection::slotDispatcherStartedFailed);
    connect(d, &CClientDispatcher::signalRestarting, this, &CClientConnection::slotDispatcherRestarting);
    connect(d, &CClientDispatcher::signalInteractionAdded, this, &CClientConnection::slotDispatcherInteractionAdded);
    connect(d, &CClientDispatcher::signalInteractionRemoved, this,
            &CClientConnection::slotDispatcherInteractionRemoved);
    connect(d, &CClientDispatcher::signalStopped, this, &CClientConnection::slotDispatcherStopped);
    connect(d, &CClientDispatcher::signalInteractionLostConnection, this,
            &CClientConnection::slotDispatcherInteractionLostConnection);
    connect(d, &CClientDispatcher::signalInteractionStuckConnection, this,
            &CClientConnection::slotDispatcherInteractionStuckConnection);
    connect(d, &CClientDispatcher::signalInteractionRestoreConnection, this,
            &CClientConnection::slotDispatcherInteractionRestoreConnection);
    connect(d, &CClientDispatcher::signalAutorizationResult, this, &CClientConnection::slotDispatcherAutorizationResult);
    connect(d, &CClientDispatcher::signalLoginRefused, this, [this]() { m_loginRefused = true; });
    connect(d, &CClientDispatcher::signalAddedDevice, this, &CClientConnection::slotDispatcherAddedDevice);
    connect(d, &CClientDispatcher::signalDeletedDevice, this, &CClientConnection::slotDispatcherDeletedDevice);
    connect(d, &CClientDispatcher::signalServiceSilent, this, &CClientConnection::slotDispatcherServiceSilent);
    relayDispatcherSignals();
}

void CClientConnection::relayDispatcherSignals()
{
    CClientDispatcher *d = m_dispatcher;
    using C = CClientConnection;
    using D = CClientDispatcher;
    connect(d, &D::signalGettedAvailableComPorts, this, &C::signalDispatcherGettedAvailableComPorts);
    connect(d, &D::signalChangedOXTObject, this, &C::signalDispatcherChangedOXTObject);
    connect(d, &D::signalChangedInterviewState, this, &C::signalDispatcherChangedInterviewState);
    connect(d, &D::signalDeletedData, this, &C::signalDispatcherDeletedData);
    connect(d, &D::signalDeletedBrigadeFromTree, this, &C::signalDispatcherDeletedBrigadeFromTree);
    connect(d, &D::signalArchiveIsFullyDownloaded, this, &C::signalDispatcherArchiveIsFullyDownloaded);
    connect(d, &D::signalPopUpMessage, this, &C::signalDispatcherPopUpMessage);
    connect(d, &D::signalAddedSubdivision, this, &C::signalDispatcherAddedSubdivision);
    connect(d, &D::signalRemovedSubdivision, this, &C::signalDispatcherRemovedSubdivision);
    connect(d, &D::signalRemovedBrigade, this, &C::signalDispatcherRemovedBrigade);
    connect(d, &D::signalAddedBrigade, this, &C::signalDispatcherAddedBrigade);
    connect(d, &D::signalAddedWork, this, &C::signalDispatcherAddedWork);
    connect(d, &D::signalRemovedWork, this, &C::signalDispatcherRemovedWork);
    connect(d, &D::signalAddedField, this, &C::signalDispatcherAddedField);
    connect(d, &D::signalAddedCluster, this, &C::signalDispatcherAddedCluster);
    connect(d, &D::signalAddedWell, this, &C::signalDispatcherAddedWell);
    connect(d, &D::signalRemovedField, this, &C::signalDispatcherRemovedField);
    connect(d, &D::signalRemovedCluster, this, &C::signalDispatcherRemovedCluster);
    connect(d, &D::signalRemovedWell, this, &C::signalDispatcherRemovedWell);
    connect(d, &D::signalEditedCoordinatesOfGeoObject, this, &C::signalDispatcherEditedCoordinatesOfGeoObject);
    connect(d, &D::signalChangedTrendingInterviewState, this, &C::signalDispatcherChangedTrendingInterviewState);
    connect(d, &D::signalGettedKvt80ArchiveCodesInfo, this, &C::signalDispatcherGettedKvt80ArchiveCodesInfo);
    connect(d, &D::signalGettedKvt80ArchiveChannelsInfo, this, &C::signalDispatcherGettedKvt80ArchiveChannelsInfo);
    connect(d, &D::signalGettedKvt80ArchiveChannelsInfoForExport, this,
            &C::signalDispatcherGettedKvt80ArchiveChannelsInfoForExport);
    connect(d, &D::signalGettedKvt80ArchiveChannelsInfoForSelectEvents, this,
            &C::signalDispatcherGettedKvt80ArchiveChannelsInfoForSelectEvents);
    connect(d, &D::signalSettedCodesIndicatingAbsenceOfGeoObject, this,
            &C::signalDispatcherSettedCodesIndicatingAbsenceOfGeoObject);
    connect(d, &D::signalAddedKvt80DeviceCandidate, this, &C::signalDispatcherAddedKvt80DeviceCandidate);
    connect(d, &D::signalRemovedKvt80DeviceCandidate, this, &C::signalDispatcherRemovedKvt80DeviceCandidate);
    connect(d, &D::signalAddedUser, this, &C::signalDispatcherAddedUser);
    connect(d, &D::signalRemovedUser, this, &C::signalDispatcherRemovedUser);
    connect(d, &D::signalFailedDeleteSubdivisionMessage, this, &C::signalDispatcherFailedDeleteSubdivision);
    connect(d, &D::signalNoMediaFileMessage, this, &C::signalDispatcherNoMediaFile);
    connect(d, &D::signalGetMediaFileMessage, this, &C::signalDispatcherGetMediaFile);
    connect(d, &D::signalChangedChannelHolder, this, &C::signalDispatcherChangedChannelHolder);
    connect(d, &D::signalChangedCameraHolder, this, &C::signalDispatcherChangedCameraHolder);
    connect(d, &D::signalMediaFileFailed, this, &C::signalDispatcherMediaFileFailed);
    connect(d, &D::signalUploadProgress, this, &C::signalDispatcherUploadProgress);
    connect(d, &D::signalUploadSent, this, &C::signalDispatcherUploadSent);
    connect(d, &D::signalUploadFailed, this, &C::signalDispatcherUploadFailed);
}

// A host without an address never reaches the transport: the failure is
// reported like a failed connect and the lookup is tried again later.
void CClientConnection::slotConnectInternal()
{
    if (!m_dispatcher || m_state == Disconnecting)
        return;
    const QHostInfo info = QHostInfo::fromName(host().trimmed());
    if (info.addresses().isEmpty()) {
        scheduleHostLookupRetry(info.errorString());
        return;
    }
    m_transportStarted = true;
    m_dispatcher->start(info.addresses().first(), port());
}

void CClientConnection::scheduleHostLookupRetry(const QString &error)
{
    slotDispatcherStartedFailed(port(), error);
    if (!m_lookupRetryTimer) {
        m_lookupRetryTimer = new QTimer(this);
        m_lookupRetryTimer->setSingleShot(true);
        connect(m_lookupRetryTimer, &QTimer::timeout, this, [this]() {
            if (!m_dispatcher || m_state == Disconnecting)
                return;
            slotDispatcherRestarting(++m_lookupAttempts);
            slotConnectInternal();
        });
    }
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
    emit signalChangedConnectionState(Autorization, Connecting, QString());
    if (m_dispatcher)
        sendLogin();
}

// The service compares the SHA-1 digest text of the password, empty or not.
void CClientConnection::sendLogin()
{
    QScopedPointer<OXTCore::COXTMessage> message(
        OXTCore::createLoginMessage(login(), OXTCore::sha1Hash(m_settings->getPassword())));
    m_dispatcher->sendMessage(message.data(), QUuid(), false);
}

void CClientConnection::slotDispatcherInteractionLostConnection(const QUuid &interactionGuid)
{
    if (interactionGuid != m_interactionGuid)
        return;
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
    const quint32 previousTimeout = reconnectTimeout();
    setReconnectTimeout(1000);
    emit signalChangedConnectionState(NoConnection, m_savedState, QString());
    setReconnectTimeout(previousTimeout);
}

void CClientConnection::slotDispatcherAutorizationResult(bool flag)
{
    if (flag) {
        m_sessionClock.start();
        setState(Connected, Autorization);
        loadFrontSystem();
        emit signalSystemInitialized();
        return;
    }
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
    m_silenceReport = text;
    stopDispatcher();
}

void CClientConnection::slotDispatcherInteractionRemoved(const QUuid &interactionGuid)
{
    if (interactionGuid != m_interactionGuid)
        return;
    OXTClient::CClientSharedDataStorageHolder *holder = OXTClient::CClientSharedDataStorageHolder::instance();
    if (!m_previousInteractionGuid.isNull())
        delete holder->removeLock(m_previousInteractionGuid);
    // This conversation's lock lives on until the next one ends: GUI code that
    // fetched it while the mirror was dropped never waits on a freed lock.
    m_previousInteractionGuid = interactionGuid;
    saveFrontSystem(true);
    m_interactionGuid = QUuid();
}

void CClientConnection::slotDispatcherStopped()
{
    if (!m_dispatcher && !m_thread)
        return;
    const EConnectionState previous = m_state;
    const QString silence = std::exchange(m_silenceReport, QString());
    if (closedBeforeLogin(previous, silence)) {
        retryLoginLater(previous);
        return;
    }
    // The operator's stop and a session that lasted start afresh; any other
    // end (the service's, or a silent service dropped) makes the next
    // connect wait longer.
    const bool lasted = m_sessionClock.isValid() && m_sessionClock.elapsed() >= kLastingSessionMs;
    m_loginRetries = previous == Disconnecting || lasted ? 0 : m_loginRetries + 1;
    setState(Disconnected, previous);
    if (previous == Autorization || previous == Connected || previous == NoConnection) {
        const QString drop = tr("Server disconnects.", "ClientConnection");
        emit signalConnectionError(silence.isEmpty() ? drop : silence + QLatin1Char(' ') + drop);
    }
    if (m_thread && m_dispatcher)
        emit signalSystemDeinitialized();
    releaseWorker();
    // After the error text above: the shell reconnects only on that report.
    emit signalAutoReconnectToServer();
}

void CClientConnection::releaseWorker()
{
    if (m_lookupRetryTimer)
        m_lookupRetryTimer->stop();
    if (m_dispatcher)
        disconnect(m_dispatcher, nullptr, this, nullptr);
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    delete m_dispatcher;
    m_dispatcher = nullptr;
    m_transportStarted = false;
}

// ------------------------------------------------------------ closed before the login

// Not a refused login (that is told and asked again), nor a service that
// let the login's answer wait too long (the manager's own drop).
bool CClientConnection::closedBeforeLogin(EConnectionState previous, const QString &silence) const
{
    const bool loggingIn = previous == Autorization || (previous == NoConnection && m_savedState == Autorization);
    return loggingIn && silence.isEmpty() && !m_loginRefused;
}

void CClientConnection::retryLoginLater(EConnectionState previous)
{
    if (m_thread && m_dispatcher)
        emit signalSystemDeinitialized();
    releaseWorker();
    ++m_loginRetries;
    waitBeforeTrying();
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
    const int doublings = qBound(0, m_loginRetries - 1, 16);
    const int pause = int(qMin<qint64>(kMostLoginRetryMs, qint64(kFirstLoginRetryMs) << doublings));
    return pause - int(QRandomGenerator::global()->bounded(pause / 2 + 1));
}

bool CClientConnection::waitingToTryAgain() const
{
    return m_loginRetryTimer && m_loginRetryTimer->isActive();
}

void CClientConnection::slotRetryLogin()
{
    if (m_dispatcher || m_thread || m_state != Connecting)
        return;
    startWorker();
}

// The operator's disconnect while the connection waits to try again: no
// worker runs, so the stop is this connection's own and complete at once.
void CClientConnection::endLoginRetries()
{
    m_loginRetryTimer->stop();
    m_loginRetries = 0;
    setState(Disconnecting, m_state);
    setState(Disconnected, Disconnecting);
    emit signalAutoReconnectToServer();
}

} // namespace OXTClient
