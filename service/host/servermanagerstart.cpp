// The server manager's start sequence (states 0 to 13), run in the caller's
// thread, and the one-time serial number repair.

#include "servermanager.h"

#include <QHostAddress>
#include <QReadLocker>
#include <QReadWriteLock>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <QWriteLocker>

#include "archive/dbmanager.h"
#include "archive/oracleexport.h"
#include "dispatcher/changejournal.h"
#include "dispatcher/serverdispatcher.h"
#include "dispatcher/serverinteractionmanager.h"
#include "dispatcher/serversharedata.h"
#include "accounts/builtinaccounts.h"
#include "host/channelsdescription.h"
#include "host/kernelmanager.h"
#include "host/listenerreport.h"
#include "host/serverconfiguration.h"
#include "kernels/kvt80model7decoder.h"
#include "archive/pendingarchivestorage.h"
#include "model/connectioninfo.h"
#include "model/device.h"
#include "model/kvt80serialnumber.h"
#include "model/logger.h"
#include "model/serversettings.h"
#include "model/shareddatastorage.h"
#include "model/states.h"
#include "model/system.h"
#include "platform/folders.h"
#include "platform/servicehost.h"
#include "transport/kvt80tcpinteractionmanager.h"

namespace OXTServer {

using namespace OXTCore;

namespace {

constexpr quint8 kSerialNumbersRepaired = 123;

void log(const QString &text)
{
    CLogger::instance()->writeLog(text, CLogger::Main);
}

CServerSharedDataStorage *storage()
{
    return CServerSharedDataStorage::instance();
}

struct SClientSettings
{
    bool present = false;
    quint16 port = 0;
    quint32 tryStartTimeout = 0;
    quint32 waitAnswerTimeout = 0;
    quint32 waitWriteDataTimeout = 0;
    quint16 attemptsOfResendData = 0;
    quint8 countForOneThread = 0;
};

SClientSettings readClientSettings()
{
    QReadLocker locker(CServerSharedDataStorage::lock());
    SClientSettings values;
    if (const COXTServerSettings *settings = storage()->serverSettings()) {
        values = {true,
                  settings->clientsPort(),
                  settings->clientsTryStartTimeout(),
                  settings->clientsWaitAnswerTimeout(),
                  settings->clientsWaitWriteDataTimeout(),
                  settings->clientsAttemptsOfResendData(),
                  settings->clientsCountForOneThread()};
    }
    return values;
}

SClientSettings readKvt80Settings()
{
    QReadLocker locker(CServerSharedDataStorage::lock());
    SClientSettings values;
    if (const COXTServerSettings *settings = storage()->serverSettings()) {
        values = {true,
                  settings->kvt80Port(),
                  settings->kvt80TryStartTimeout(),
                  settings->kvt80WaitAnswerTimeout(),
                  settings->kvt80WaitWriteDataTimeout(),
                  settings->kvt80AttemptsOfResendData(),
                  settings->kvt80CountForOneThread()};
    }
    return values;
}

struct SKernelSettings
{
    bool present = false;
    quint16 maxThreadsInPool = 0;
    quint16 maxArchiveReadBlocksInOneAnalize = 0;
    quint16 maxGetSectorDataRequestInOneTask = 0;
    bool saveArchiveData = false;
    bool interviewLogs = false;
};

SKernelSettings readKernelSettings()
{
    QReadLocker locker(CServerSharedDataStorage::lock());
    SKernelSettings values;
    if (const COXTServerSettings *settings = storage()->serverSettings()) {
        values = {true,
                  settings->kernelMaxThreadsInPool(),
                  settings->kvt80MaxArchiveReadBlocksInOneAnalize(),
                  settings->kvt80MaxGetSectorDataRequestInOneTask(),
                  settings->saveArchiveData(),
                  settings->journalsInterviewLogs()};
    }
    return values;
}

struct SDbSettings
{
    bool present = false;
    quint8 maxConnections = 0;
    quint32 usingConnectionTimeout = 0;
};

SDbSettings readDbSettings()
{
    QReadLocker locker(CServerSharedDataStorage::lock());
    SDbSettings values;
    if (const COXTServerSettings *settings = storage()->serverSettings())
        values = {true, settings->dbMaxCountOfDbConnections(), settings->dbUsingConnectionTimeout()};
    return values;
}

int clampedInterval(quint32 ms)
{
    return int(COXTServerSettings::boundedPeriod(ms));
}

// A stored period longer than a timer runs becomes the longest it runs, so
// that the timer, the configuration and the managers say the same.
int boundedStoredPeriod(COXTServerSettings *settings, quint32 (COXTServerSettings::*get)() const,
                        void (COXTServerSettings::*set)(quint32), const char *name)
{
    const quint32 stored = (settings->*get)();
    const quint32 bounded = COXTServerSettings::boundedPeriod(stored);
    if (bounded != stored) {
        (settings->*set)(bounded);
        log(QStringLiteral("CServerManager: %1 %2 ms is longer than a timer runs, it is set to %3 ms")
                .arg(QLatin1String(name))
                .arg(stored)
                .arg(bounded));
    }
    return int(bounded);
}

void repairSerialNumber(COXTKVT80SerialNumber *number)
{
    if (!number)
        return;
    number->setModel(repairedSerialWord(number->model()));
    number->setNumber(repairedSerialWord(number->number()));
    number->setRelease(repairedSerialWord(number->release()));
    number->setSerial(repairedSerialWord(number->serial()));
}

QString oracleBacklogPath(const QString &databaseFolder)
{
    return OXTPlatform::joinPath(databaseFolder, COXTDatabaseOracle::backlogFileName());
}

} // namespace

// ------------------------------------------------------------ serial repair

quint16 repairedSerialWord(quint16 word)
{
    return (word & 0xFF) >= 0x80 ? quint16(word + 256) : word;
}

void repairSerialNumbers(COXTDeviceHolder *holder)
{
    if (!holder)
        return;
    for (COXTDevice *device : holder->devices()) {
        auto *state = device ? objectCast<COXTKVT80DeviceState>(device->deviceState()) : nullptr;
        auto *connection = device ? objectCast<COXTKVT80TcpConnectionInfo>(device->connectionInfo()) : nullptr;
        if (!state || !connection)
            continue;
        repairSerialNumber(state->serialNumber());
        repairSerialNumber(connection->serialNumber());
    }
}

// ------------------------------------------------------------ states

void CServerManager::setPortOverrides(int clientsPort, int kvt80Port)
{
    m_clientsPortOverride = clientsPort;
    m_kvt80PortOverride = kvt80Port;
}

// ------------------------------------------------------------ start

void CServerManager::start()
{
    using TStep = void (CServerManager::*)();
    static const TStep steps[] = {
        nullptr,
        &CServerManager::loadChannelsDescription,
        &CServerManager::registerMetaTypes,
        &CServerManager::loadProject,
        &CServerManager::loadArchiveUnsavedData,
        &CServerManager::startServerDispatcher,
        &CServerManager::startKernelManager,
        &CServerManager::startKVT80TcpInteractionManager,
        &CServerManager::startDbManager,
        &CServerManager::startDbOracleManager,
        &CServerManager::startExistDeviceKernels,
        &CServerManager::startAutoSaveTimers,
        &CServerManager::startCheckMediaDataTimer,
        nullptr,
    };
    for (int n = StateInitiatedStart; n <= StateWorking; ++n) {
        setState(EState(n));
        if (steps[n])
            (this->*steps[n])();
    }
}

void CServerManager::loadChannelsDescription()
{
    loadChannelsDescriptionFile(channelsDescriptionFilePath());
    // The dictionary is only read once the workers run.
    setKVT80ChannelLookup([](quint32 code, SKVT80ChannelText &text) {
        const SChannelDescription *description = channelsDescriptionRegistry()->description(code);
        if (!description)
            return false;
        text = {description->Name.toUtf8(), description->Symbol.toUtf8(), description->Measure.toUtf8()};
        return true;
    });
}

void CServerManager::registerMetaTypes()
{
    qRegisterMetaType<OXTServer::CServerManager::EState>("OXTServer::CServerManager::EState");
    qRegisterMetaType<QHostAddress>("QHostAddress");
    qRegisterMetaType<uchar>("uchar");
    qRegisterMetaType<ushort>("ushort");
    qRegisterMetaType<uint>("uint");
    qRegisterMetaType<quint64>("quint64");
    qRegisterMetaType<QVariantList>("QVariantList");
    qRegisterMetaType<OXTCore::COXTBaseArchiveData *>("OXTCore::COXTBaseArchiveData*");
    qRegisterMetaType<OXTCore::EDeviceType>("OXTCore::EDeviceType");
}

void CServerManager::loadProject()
{
    const SBuiltInAccountSettings accounts = SBuiltInAccountSettings::fromSettingsFile(m_configurationsFolder);
    installBuiltInAccounts(accounts, m_configurationsFolder);
    QSettings unitLogins(OXTPlatform::joinPath(m_configurationsFolder, QStringLiteral("BuiltInAccounts.ini")),
                         QSettings::IniFormat);
    CUnitLoginSettings::load(unitLogins);
    setConfigurationLoadedHook([] { COXTDBOracleTimer::instance()->collectDevicesForExport(); });
    CChangeJournal::instance()->open(OXTPlatform::joinPath(m_configurationsFolder, CChangeJournal::fileName()));
    const QString loaded = loadNewestLoadable();
    if (!loaded.isEmpty()) {
        replayChangeJournal(loaded);
    } else {
        log(QStringLiteral("CServerManager: no configuration loads, a default project is created"));
        createDefaults();
        {
            QReadLocker locker(CServerSharedDataStorage::lock());
            if (const COXTSystem *system = storage()->system())
                m_projectGuid = system->objectGuid();
        }
        // No line of the journal follows a project made now.
        replayChangeJournal(QString());
        // A project made here has its export rounds as a loaded one does.
        COXTDBOracleTimer::instance()->collectDevicesForExport();
    }
    applyProjectSettings();
    if (loaded.isEmpty())
        saveDefaultProject();
}

// What managers were told of after the project loaded was saved: the
// journal's lines of that project that follow that file.
void CServerManager::replayChangeJournal(const QString &loadedPath)
{
    const QByteArray identity = loadedPath.isEmpty() ? QByteArray() : CChangeJournal::savedIdentity(loadedPath);
    QWriteLocker locker(CServerSharedDataStorage::lock());
    const COXTSystem *system = storage()->system();
    const int applied = CChangeJournal::instance()->replay(system ? system->objectGuid() : QUuid(), identity);
    m_changesReplayed = applied > 0;
    if (applied > 0)
        log(QStringLiteral("CServerManager: %1 changes journaled since the last save applied to the project")
                .arg(applied));
}

// Before any listener opens, so that what a manager is told of the first
// project is told of a project on the disk, and a start after a crash finds
// the same project again. One that cannot be written is tried again once
// the timers run; until it is in place the service refuses changes.
void CServerManager::saveDefaultProject()
{
    QMutexLocker locker(&m_fileMutex);
    if (saveConfigurationAndArchiveData())
        log(QStringLiteral("CServerManager: the default project is saved"));
}

// The configuration file, else its backups from the newest on.
QString CServerManager::loadNewestLoadable()
{
    const QMap<QDateTime, QString> all = backups(BackupModeAny);
    if (loadConfiguration(m_configurationFile))
        return m_configurationFile;
    for (auto it = all.end(); it != all.begin();) {
        --it;
        if (loadConfiguration(it.value())) {
            log(QStringLiteral("CServerManager: the project is loaded from the backup ") + it.value());
            return it.value();
        }
    }
    return QString();
}

// The repair changes the project, so the lock is taken for writing.
void CServerManager::applyProjectSettings()
{
    QWriteLocker locker(CServerSharedDataStorage::lock());
    COXTServerSettings *settings = storage()->serverSettings();
    if (!settings)
        return;
    using S = COXTServerSettings;
    m_autoSaveTimer->setInterval(boundedStoredPeriod(settings, &S::configAutoSaveTimeout,
                                                     &S::setConfigAutoSaveTimeout, "ConfigAutoSaveTimeout"));
    m_autoSaveTimerLong->setInterval(boundedStoredPeriod(settings, &S::configAutoSaveTimeoutLong,
                                                         &S::setConfigAutoSaveTimeoutLong, "ConfigAutoSaveTimeoutLong"));
    m_checkMediaDataTimer->setInterval(boundedStoredPeriod(settings, &S::mediaArchiveCheckTimeout,
                                                           &S::setMediaArchiveCheckTimeout, "MediaArchiveCheckTimeout"));
    if (settings->newSerialNumbers() == kSerialNumbersRepaired)
        return;
    if (COXTSystem *system = storage()->system())
        repairSerialNumbers(system->deviceHolder());
    settings->setNewSerialNumbers(kSerialNumbersRepaired);
}

void CServerManager::loadArchiveUnsavedData()
{
    // The store resolves the configured folder the way the database does.
    m_databaseFolder = CDBManager::instance()->dbFolderPath();
    m_unsavedArchiveFile = OXTPlatform::joinPath(m_databaseFolder, QStringLiteral("ArchiveUnsavedData"));
    COXTKVT80PendingArchiveStorage *pending = COXTKVT80PendingArchiveStorage::instance();
    if (loadUnsavedArchiveData(m_unsavedArchiveFile, COXTKVT80PendingArchiveStorage::lockIfAlive(),
                               pending->pendingForDatabase(), &m_unstoredAtStart))
        log(QStringLiteral("CServerManager: unsaved archive data loaded from ") + m_unsavedArchiveFile);
}

QThread *CServerManager::startWorkerThread(QObject *worker, const QString &name)
{
    auto *thread = new QThread;
    thread->setObjectName(name);
    worker->moveToThread(thread);
    thread->start(QThread::HighPriority);
    return thread;
}

void CServerManager::startServerDispatcher()
{
    const SClientSettings values = readClientSettings();
    if (!values.present)
        return;
    CServerDispatcher *dispatcher = CServerDispatcher::instance();
    // The handlers reach the polling through the kernel manager, handed in
    // before the dispatcher runs in its own thread.
    CKernelManager *kernels = CKernelManager::instance();
    dispatcher->setKernelControl(kernels, kernels);
    dispatcher->serverInteractionManager()->setLoginBounds(SLoginBounds::fromSettingsFile(m_configurationsFolder));
    connectListenerReport(dispatcher, values.tryStartTimeout);
    m_dispatcherThread = startWorkerThread(dispatcher, QStringLiteral("DispatcherThread"));
    // The settings go first: a listen that fails retries on the configured
    // timeout, not on the listener's default.
    emit dispatcher->signalSetReconnectTimeout(values.tryStartTimeout);
    emit dispatcher->signalSetWaitAnswerTimeout(values.waitAnswerTimeout);
    emit dispatcher->signalSetWaitWriteDataTimeout(values.waitWriteDataTimeout);
    emit dispatcher->signalSetAttemptOfResendData(values.attemptsOfResendData);
    emit dispatcher->signalSetCountSocketsForOneThread(values.countForOneThread);
    dispatcher->start(QHostAddress(QHostAddress::Any),
                      m_clientsPortOverride >= 0 ? quint16(m_clientsPortOverride) : values.port);
    connect(dispatcher, &CServerDispatcher::signalStopped, this, &CServerManager::slotServerDispatcherStopped);
    connect(dispatcher, &CServerDispatcher::signalBeforeDelete, this,
            &CServerManager::slotServerDispatcherBeforeDelete);
    connect(dispatcher, &CServerDispatcher::signalChangedMediaArchiveCheckTimeout, this,
            &CServerManager::slotChangedMediaArchiveCheckTimeout);
    connect(dispatcher, &CServerDispatcher::signalChangedConfigAutoSaveTimeout, this,
            &CServerManager::slotChangedConfigAutoSaveTimeout);
    connect(dispatcher, &CServerDispatcher::signalChangedConfigAutoSaveTimeoutLong, this,
            &CServerManager::slotChangedConfigAutoSaveTimeoutLong);
    connect(dispatcher, &CServerDispatcher::signalMakeConfigBackup, this, &CServerManager::slotMakeConfigBackup);
}

void CServerManager::startKernelManager()
{
    const SKernelSettings values = readKernelSettings();
    if (!values.present)
        return;
    CKernelManager *kernels = CKernelManager::instance();
    CServerDispatcher *dispatcher = CServerDispatcher::instance();
    // Analyzers' messages reach the clients through the dispatcher.
    kernels->setDeviceAudience(*dispatcher);
    connect(dispatcher, &CServerDispatcher::signalPerformKernel, kernels, &CKernelManager::slotPerformKernel);
    m_kernelManagerThread = startWorkerThread(kernels, QStringLiteral("KernelManagerThread"));
    kernels->setMaxThreadCountInPool(values.maxThreadsInPool);
    kernels->setMaxArchiveReadBlocksInOneAnalize(values.maxArchiveReadBlocksInOneAnalize);
    kernels->setMaxGetSectorDataRequestInOneTask(values.maxGetSectorDataRequestInOneTask);
    kernels->setSaveArchiveData(values.saveArchiveData);
    kernels->setWriteInterviewLogs(values.interviewLogs);
    connect(kernels, &CKernelManager::signalBeforeDelete, this, &CServerManager::slotKernelManagerBeforeDelete);
}

void CServerManager::startKVT80TcpInteractionManager()
{
    const SClientSettings values = readKvt80Settings();
    if (!values.present)
        return;
    CKVT80TcpInteractionManager *instruments = CKVT80TcpInteractionManager::instance();
    CServerDispatcher *dispatcher = CServerDispatcher::instance();
    connect(instruments, &CKVT80TcpInteractionManager::signalInteractionIdentifyed, dispatcher,
            &CServerDispatcher::slotKvt80TcpInteractionManagerInteractionIdentifyed);
    connect(instruments, &CKVT80TcpInteractionManager::signalInteractionRemoved, dispatcher,
            &CServerDispatcher::slotKvt80TcpInteractionManagerInteractionRemoved);
    connectListenerReport(instruments, values.tryStartTimeout);
    const int served = maxIdentifiedInstruments();
    instruments->setMaxIdentifiedInteractions(served);
    instruments->setProjectInstrumentsSource(&CServerManager::projectInstruments);
    const int configured = configuredInstruments();
    log(QStringLiteral("Instruments the project does not name served at most: %1 (%2 in the project, always served; "
                       "descriptors: %3)")
            .arg(qMax(served - configured, qMin(int(OXTCore::CKVT80TcpInteractionManager::kMinStraySlots), served)))
            .arg(configured)
            .arg(OXTPlatform::openDescriptorLimit() > 0 ? QString::number(OXTPlatform::openDescriptorLimit())
                                                        : QStringLiteral("unlimited")));
    m_kvt80TcpThread = startWorkerThread(instruments, QStringLiteral("KVT80TcpInteractionManagerThread"));
    // As for the clients: the settings before the start.
    emit instruments->signalSetTryStartTimeout(values.tryStartTimeout);
    emit instruments->signalSetWaitAnswerTimeout(values.waitAnswerTimeout);
    emit instruments->signalSetWaitWriteDataTimeout(values.waitWriteDataTimeout);
    emit instruments->signalSetAttemptsOfResendData(values.attemptsOfResendData);
    emit instruments->signalSetCountSocketsForOneThread(values.countForOneThread);
    emit instruments->signalStart(QHostAddress(QHostAddress::Any),
                                  m_kvt80PortOverride >= 0 ? quint16(m_kvt80PortOverride) : values.port);
    connect(instruments, &CKVT80TcpInteractionManager::signalBeforeDelete, this,
            &CServerManager::slotKVT80TcpInteractionManagerBeforeDelete);
}

void CServerManager::connectListenerReport(CServerDispatcher *dispatcher, uint retryMs)
{
    CListenerReport *report = m_clientsReport;
    report->setRetryInterval(int(qMin<uint>(retryMs, INT_MAX)));
    connect(dispatcher, &CServerDispatcher::signalStarted, report, &CListenerReport::slotStarted);
    connect(dispatcher, &CServerDispatcher::signalStartedFailed, report, &CListenerReport::slotStartedFailed);
    connect(dispatcher, &CServerDispatcher::signalRestarting, report, &CListenerReport::slotRestarting);
}

void CServerManager::connectListenerReport(CKVT80TcpInteractionManager *instruments, uint retryMs)
{
    CListenerReport *report = m_instrumentsReport;
    report->setRetryInterval(int(qMin<uint>(retryMs, INT_MAX)));
    connect(instruments, &CKVT80TcpInteractionManager::signalStarted, report,
            [report, instruments] { report->slotStarted(instruments->listeningPort()); });
    connect(instruments, &CKVT80TcpInteractionManager::signalStartedFailed, report,
            [report, instruments](const QString &error) { report->slotStartedFailed(instruments->port(), error); });
    connect(instruments, &CKVT80TcpInteractionManager::signalRestarting, report, &CListenerReport::slotRestarting);
}

// Each identified instrument holds a socket and a share of a socket thread's
// descriptors: a third of the process's descriptors at most go to them, the
// rest stays for the instruments being identified, the clients, the
// databases, the logs and the media files. Every instrument the project
// names is served all the same, and the others share what it leaves.
int CServerManager::maxIdentifiedInstruments()
{
    const int limit = OXTPlatform::openDescriptorLimit();
    const int fixed = OXTCore::CKVT80TcpInteractionManager::DefaultMaxIdentified;
    return limit > 0 ? qBound(1, limit / 3, fixed) : fixed;
}

// The devices of the project that dial in to the instruments' listener.
int CServerManager::configuredInstruments()
{
    return projectInstruments().count;
}

// Read in the instruments' listener's thread, whenever an instrument it does
// not know identifies itself: the devices added since the start count too.
OXTCore::SProjectInstruments CServerManager::projectInstruments()
{
    OXTCore::SProjectInstruments project;
    QReadLocker locker(CServerSharedDataStorage::lock());
    const COXTSystem *system = storage()->system();
    const COXTDeviceHolder *holder = system ? system->deviceHolder() : nullptr;
    if (!holder)
        return project;
    for (const COXTDevice *device : holder->devices()) {
        const auto *info = device ? objectCast<COXTKVT80TcpConnectionInfo>(device->connectionInfo()) : nullptr;
        if (!info)
            continue;
        ++project.count;
        if (!info->useSerialNumber())
            project.netAddresses.insert(info->netAddress());
        else if (info->serialNumber())
            project.serialNumbers.insert(info->serialNumber()->toUInt64());
    }
    return project;
}

// The store still lives in this thread, so its settings and the database
// creation run at once, before it moves.
void CServerManager::startDbManager()
{
    const SDbSettings values = readDbSettings();
    if (!values.present)
        return;
    CDBManager *database = CDBManager::instance();
    m_dbThread = new QThread;
    m_dbThread->setObjectName(QStringLiteral("DBManagerThread"));
    emit database->signalSetMaxCountOfDbConnections(values.maxConnections);
    emit database->signalSetUsingConnectionTimeout(values.usingConnectionTimeout);
    if (m_projectGuid.isNull())
        emit database->signalCreateDB();
    else
        emit database->signalCreateDBAndAddProject(m_projectGuid, QStringLiteral("Project"));
    database->moveToThread(m_dbThread);
    m_dbThread->start(QThread::HighPriority);
    for (COXTKVT80ArchiveData *archive : qAsConst(m_unstoredAtStart))
        emit database->signalAddArchiveData(archive);
    m_unstoredAtStart.clear();
    connect(database, &CDBManager::signalWaitEnd, this, &CServerManager::slotDbManagerWaitEnd);
    connect(database, &CDBManager::signalBeforeDelete, this, &CServerManager::slotDbManagerBeforeDelete);
    connect(database, &CDBManager::signalShowInfoMessage, this, &CServerManager::signalShowInfoMessage);
}

void CServerManager::startDbOracleManager()
{
    const SDbSettings values = readDbSettings();
    if (!values.present)
        return;
    COXTDatabaseOracle *oracle = COXTDatabaseOracle::instance();
    m_dbOracleThread = new QThread;
    m_dbOracleThread->setObjectName(QStringLiteral("DBManagerThreadOracle"));
    emit oracle->signalSetUsingConnectionTimeout(values.usingConnectionTimeout);
    // What the database took before the service last ended, however it
    // ended; then what waited for the export when it last stopped.
    oracle->openTakenJournal(OXTPlatform::joinPath(m_databaseFolder, COXTDatabaseOracle::takenFileName()));
    COXTKVT80PendingArchiveStorage *pending = COXTKVT80PendingArchiveStorage::instance();
    m_oracleBacklogLoaded = oracle->loadBacklog(oracleBacklogPath(m_databaseFolder),
                                                COXTKVT80PendingArchiveStorage::lockIfAlive(),
                                                pending->pendingForExport());
    oracle->moveToThread(m_dbOracleThread);
    m_dbOracleThread->start(QThread::HighPriority);
    connect(oracle, &COXTDatabaseOracle::signalWaitEnd, this, &CServerManager::slotDbOracleManagerWaitEnd);
    connect(oracle, &COXTDatabaseOracle::signalBeforeDelete, this,
            &CServerManager::slotDbOracleManagerBeforeDelete);
    connect(oracle, &COXTDatabaseOracle::signalShowInfoMessage, this, &CServerManager::signalShowInfoMessage);
}

void CServerManager::startExistDeviceKernels()
{
    QReadLocker locker(CServerSharedDataStorage::lock());
    const COXTSystem *system = storage()->system();
    const COXTDeviceHolder *holder = system ? system->deviceHolder() : nullptr;
    if (!holder)
        return;
    for (const COXTDevice *device : holder->devices()) {
        const COXTBaseInterviewInfo *interview = device ? device->interviewInfo() : nullptr;
        if (interview && interview->active())
            CKernelManager::instance()->addDeviceMainInterviewer(device->objectGuid(),
                                                                 clampedInterval(interview->timeout()));
    }
}

void CServerManager::startAutoSaveTimers()
{
    startTimerThread(m_autoSaveTimer, &CServerManager::slotAutoSaveTimerTimeout);
    startTimerThread(m_autoSaveTimerLong, &CServerManager::slotAutoSaveTimerTimeoutLong);
    // The first change starts the period, the later ones within it join its
    // save, so that a steady stream of changes is still saved every period.
    // A backlog read at start is in memory alone from then on (its file is
    // gone, the read positions are past its days): the first save comes as
    // after a change, and so it does after journaled changes were applied,
    // and when the journal cannot take changes yet (a save failed, or the
    // loaded file could not be named in it).
    startTimerThread(m_changeSaveTimer, &CServerManager::slotChangeSaveTimerTimeout,
                     m_oracleBacklogLoaded || m_changesReplayed || m_failedSaves > 0
                         || !CChangeJournal::instance()->refusal().isEmpty());
    QTimer *timer = m_changeSaveTimer;
    connect(CServerDispatcher::instance(), &CServerDispatcher::signalProjectChanged, timer, [timer] {
        if (!timer->isActive())
            timer->start();
    });
    // A change journaled that no session is told of (a password) is saved as well.
    CChangeJournal::instance()->setRecordedHook([timer] {
        QMetaObject::invokeMethod(timer, [timer] {
            if (!timer->isActive())
                timer->start();
        }, Qt::QueuedConnection);
    });
}

void CServerManager::startCheckMediaDataTimer()
{
    startTimerThread(m_checkMediaDataTimer, &CServerManager::slotCheckMediaDataTimerTimeout);
}

// The timer's slot runs in the timer's own thread. At the end the timer goes
// home to the manager's thread from inside its own thread, after whatever
// save that thread is running has finished, and the thread ends.
void CServerManager::startTimerThread(QTimer *timer, void (CServerManager::*slot)(), bool startNow)
{
    auto *thread = new QThread;
    timer->moveToThread(thread);
    connect(timer, &QTimer::timeout, this, slot, Qt::DirectConnection);
    QThread *home = this->thread();
    connect(this, &CServerManager::signalStopThreads, timer, [timer, home] {
        timer->stop();
        timer->moveToThread(home);
        QThread::currentThread()->quit();
    }, Qt::QueuedConnection);
    if (startNow)
        connect(thread, &QThread::started, timer, QOverload<>::of(&QTimer::start));
    thread->start(QThread::InheritPriority);
    m_timerThreads.append(thread);
}

} // namespace OXTServer
