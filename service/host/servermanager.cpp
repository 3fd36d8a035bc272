#include "servermanager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QMutexLocker>
#include <QReadLocker>
#include <QReadWriteLock>
#include <QThread>
#include <QTimer>

#include "archive/archivereadcoverage.h"
#include "archive/oracleexport.h"
#include "dispatcher/changejournal.h"
#include "dispatcher/dispatcherjournal.h"
#include "dispatcher/serversharedata.h"
#include "host/listenerreport.h"
#include "host/logupkeep.h"
#include "host/mediaarchivecheck.h"
#include "host/serverconfiguration.h"
#include "archive/pendingarchivestorage.h"
#include "model/logger.h"
#include "model/serversettings.h"
#include "model/shareddatastorage.h"
#include "model/system.h"
#include "platform/folders.h"
#include "platform/savefile.h"

namespace OXTServer {

using namespace OXTCore;

namespace {

constexpr int kSaveTries = 7;
constexpr int kBackupCopyTries = 500;
constexpr qint64 kLogTrimLimit = 10485760;

// Marked for lupdate in the context and with the disambiguation the service
// translates them with.
struct SStateText
{
    const char *source;
    const char *comment;
};

const SStateText kStateTexts[] = {
    QT_TRANSLATE_NOOP3("QObject", "Initiated the start of the application...", "ServerManagerMessages"),
    QT_TRANSLATE_NOOP3("QObject", "Loading description of channels for KVT-80...", "ServerManagerMessages"),
    QT_TRANSLATE_NOOP3("QObject", "Registration metatypes...", "ServerManagerMessages"),
    QT_TRANSLATE_NOOP3("QObject", "Loading project data...", "ServerManagerMessages"),
    QT_TRANSLATE_NOOP3("QObject", "Loading archive data...", "ServerManagerMessages"),
    QT_TRANSLATE_NOOP3("QObject", "Starting dispatcher...", "ServerManagerMessages"),
    QT_TRANSLATE_NOOP3("QObject", "Starting kernel manager...", "ServerManagerMessages"),
    QT_TRANSLATE_NOOP3("QObject", "Starting KVT-80 TCP interaction manager...", "ServerManagerMessages"),
    QT_TRANSLATE_NOOP3("QObject", "Starting database manager...", "ServerManagerMessages"),
    QT_TRANSLATE_NOOP3("QObject", "Starting database oracle manager...", "ServerManagerMessages"),
    QT_TRANSLATE_NOOP3("QObject", "Starting exist device kernels...", "ServerManagerMessages"),
    QT_TRANSLATE_NOOP3("QObject", "Starting autosave timer...", "ServerManagerMessages"),
    QT_TRANSLATE_NOOP3("QObject", "Starting check media data timer...", "ServerManagerMessages"),
    QT_TRANSLATE_NOOP3("QObject", "Application is working now!", "ServerManagerMessages"),
    QT_TRANSLATE_NOOP3("QObject", "Initiated the stop of the application...", "ServerManagerMessages"),
    QT_TRANSLATE_NOOP3("QObject", "Stopping autosave timer...", "ServerManagerMessages"),
    QT_TRANSLATE_NOOP3("QObject", "Stopping check media data timer...", "ServerManagerMessages"),
    QT_TRANSLATE_NOOP3("QObject", "Stopping dispatcher...", "ServerManagerMessages"),
    QT_TRANSLATE_NOOP3("QObject", "Deleting kernel manager...", "ServerManagerMessages"),
    QT_TRANSLATE_NOOP3("QObject", "Deleting KVT-80 TCP interaction manager...", "ServerManagerMessages"),
    QT_TRANSLATE_NOOP3("QObject", "Stopping database processing...", "ServerManagerMessages"),
    QT_TRANSLATE_NOOP3("QObject", "Deleting database manager...", "ServerManagerMessages"),
    QT_TRANSLATE_NOOP3("QObject", "Stopping database Oracle processing...", "ServerManagerMessages"),
    QT_TRANSLATE_NOOP3("QObject", "Deleting database Oracle manager...", "ServerManagerMessages"),
    QT_TRANSLATE_NOOP3("QObject", "Deleting dispatcher...", "ServerManagerMessages"),
    QT_TRANSLATE_NOOP3("QObject", "Stopping and deleting threads...", "ServerManagerMessages"),
    QT_TRANSLATE_NOOP3("QObject", "Saving project data...", "ServerManagerMessages"),
    QT_TRANSLATE_NOOP3("QObject", "Releasing singletons...", "ServerManagerMessages"),
    QT_TRANSLATE_NOOP3("QObject", "Application is stopped!", "ServerManagerMessages"),
};

void log(const QString &text)
{
    CLogger::instance()->writeLog(text, CLogger::Main);
}

QTimer *newTimer(int interval)
{
    auto *timer = new QTimer;
    timer->setInterval(interval);
    return timer;
}

void invokeOnTimer(QTimer *timer, const char *method)
{
    QMetaObject::invokeMethod(timer, method);
}

} // namespace

CServerManager::CServerManager(QObject *parent)
    : QObject(parent)
    , m_configurationsFolder(OXTPlatform::serviceFolder(QStringLiteral("Configurations")))
    , m_configurationFile(OXTPlatform::joinPath(m_configurationsFolder, QStringLiteral("ServerConfiguration")))
    , m_autoSaveTimer(newTimer(600000))
    , m_autoSaveTimerLong(newTimer(43200000))
    , m_checkMediaDataTimer(newTimer(3600000))
    , m_changeSaveTimer(newTimer(kChangeSaveDelayMs))
{
    m_changeSaveTimer->setSingleShot(true);
    connect(this, &CServerManager::signalStopFromService, this, &CServerManager::slotStopFromService);
    connect(this, &CServerManager::signalInitializeDeleting, this, &QObject::deleteLater);
    // Children: they move with the manager into its thread.
    m_clientsReport = new CListenerReport(QStringLiteral("the clients listener"), this);
    m_instrumentsReport = new CListenerReport(QStringLiteral("the instrument listener"), this);
    for (CListenerReport *report : {m_clientsReport, m_instrumentsReport})
        connect(report, &CListenerReport::signalReport, this, &CServerManager::signalListenerReport);
}

CServerManager::~CServerManager()
{
    qDeleteAll(m_unstoredAtStart);
    // A timer is stopped and deleted in its own thread: one whose thread was
    // left running goes there.
    for (QTimer *timer : {m_autoSaveTimer, m_autoSaveTimerLong, m_checkMediaDataTimer, m_changeSaveTimer}) {
        if (timer->thread() == QThread::currentThread())
            delete timer;
        else
            timer->deleteLater();
    }
}

QString CServerManager::stateText(int state)
{
    if (state < 0 || state > StateStopped)
        return QString();
    return QString::fromLatin1(kStateTexts[state].source);
}

void CServerManager::setState(EState state)
{
    EState previous;
    {
        QMutexLocker locker(&m_stateMutex);
        previous = EState(m_state.fetchAndStoreOrdered(state));
        if (state >= StateInitiatedStop)
            m_stopChanges.append(qMakePair(state, previous));
        m_stateCondition.wakeAll();
    }
    emit signalStateChanged(state, previous);
}

QString CServerManager::logsFolder()
{
    return QFileInfo(CLogger::logFilePath(CLogger::Main)).absolutePath();
}

QString CServerManager::objectStatisticJournalPath()
{
    return OXTPlatform::joinPath(OXTPlatform::serviceFolder(QStringLiteral("Journals")),
                                 QStringLiteral("OXTObjectStatisticJournal"));
}

// ------------------------------------------------------------ save cycle

void CServerManager::saveProject(bool longBackup)
{
    QMutexLocker locker(&m_fileMutex);
    makeBackup(longBackup);
    if (!saveConfigurationAndArchiveData())
        saveAgainLater();
    appendJournal();
}

bool CServerManager::saveConfigurationWithRetries(const QString &path, CArchiveReadCoverage *coverage)
{
    for (int i = 0; i < kSaveTries; ++i) {
        if (coverage)
            *coverage = CArchiveReadCoverage();
        if (saveConfiguration(path, nullptr, coverage))
            return true;
    }
    return false;
}

// After a crash at any moment, what was decoded but not yet stored must be in
// the unsaved archive file or still unread on the instrument. So the project,
// with its read-sector maps, is taken first (into a staged file); the pending
// data, taken after it, is written next; only then does the staged project
// replace the configuration. The configuration on disk is thus never newer
// than the unsaved archive data beside it.
bool CServerManager::saveConfigurationAndArchiveData()
{
    QDir().mkpath(m_configurationsFolder);
    if (!QFileInfo(m_configurationsFolder).isDir())
        return false;
    const QString staged = m_configurationFile + QStringLiteral(".saving");
    CChangeJournal *journal = CChangeJournal::instance();
    // Every change journaled before this is in the copy.
    SJournalSave save = journal->mark();
    // The read states the copy holds: what of the export's journal a start
    // from it no longer needs.
    CArchiveReadCoverage coverage;
    const auto failed = [this, &staged](const QString &why) {
        if (!why.isEmpty())
            log(why);
        QFile::remove(staged);
        if (m_failedSaves++ == 0)
            log(QStringLiteral("CServerManager: the configuration could not be saved; it is tried again every %1 ms "
                               "until it is in place")
                    .arg(kChangeSaveDelayMs));
        return false;
    };
    if (!saveConfigurationWithRetries(staged, COXTDatabaseOracle::wantsReadCoverage() ? &coverage : nullptr))
        return failed(QString());
    if (!m_unsavedArchiveFile.isEmpty() && !saveUnsavedArchiveData()) {
        // Keeping the older configuration keeps its older read positions, so
        // the instrument is read again rather than data lost.
        return failed(QStringLiteral("CServerManager: unsaved archive data not written, configuration kept as it "
                                     "was"));
    }
    if (!saveOracleBacklogWhileWorking())
        return failed(QStringLiteral("CServerManager: the Oracle export backlog not written, configuration kept as it "
                                     "was"));
    save.project = savedProjectGuid();
    save.identity = CChangeJournal::savedIdentity(staged);
    // A start from the file must know which journaled changes it holds.
    if (save.identity.isEmpty() || !journal->noteSaving(save))
        return failed(QStringLiteral("CServerManager: the save could not be noted in the change journal, "
                                     "configuration kept as it was"));
    if (!OXTPlatform::renameIntoPlace(staged, m_configurationFile))
        return failed(QStringLiteral("CServerManager: the saved configuration could not be put in place"));
    COXTDatabaseOracle::configurationSaved(coverage);
    journal->forgetThrough(save);
    if (m_failedSaves > 0)
        log(QStringLiteral("CServerManager: the configuration is in place again after %1 failed saves")
                .arg(m_failedSaves));
    m_failedSaves = 0;
    return true;
}

void CServerManager::saveAgainLater()
{
    QTimer *timer = m_changeSaveTimer;
    QMetaObject::invokeMethod(timer, [timer] {
        if (!timer->isActive())
            timer->start(kChangeSaveDelayMs);
    });
}

QUuid CServerManager::savedProjectGuid()
{
    QReadLocker locker(CServerSharedDataStorage::lock());
    const COXTSystem *system = CServerSharedDataStorage::instance()->system();
    return system ? system->objectGuid() : QUuid();
}

bool CServerManager::saveUnsavedArchiveData()
{
    QMutexLocker locker(&m_fileMutex);
    if (m_unsavedArchiveFile.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(m_unsavedArchiveFile).absolutePath());
    QReadWriteLock *lock = COXTKVT80PendingArchiveStorage::lockIfAlive();
    if (!lock)
        return false;
    COXTKVT80PendingArchiveStorage *pending = COXTKVT80PendingArchiveStorage::instance();
    return OXTServer::saveUnsavedArchiveData(m_unsavedArchiveFile, lock, pending->pendingForDatabase());
}

// What the export holds of the days read so far (waiting archives, queued
// days, unanswered batches) goes beside the configuration as well: its read
// positions are past those days, so a crash would otherwise lose them. The
// export writes it in its own thread; the stop writes its own at the end.
bool CServerManager::saveOracleBacklogWhileWorking()
{
    if (state() != StateWorking || m_databaseFolder.isEmpty() || !m_dbOracleThread || !m_dbOracleThread->isRunning())
        return true;
    COXTDatabaseOracle *oracle = COXTDatabaseOracle::instance();
    QReadWriteLock *lock = COXTKVT80PendingArchiveStorage::lockIfAlive();
    if (!oracle->enabled() || !lock)
        return true;
    COXTKVT80PendingArchiveStorage *pending = COXTKVT80PendingArchiveStorage::instance();
    const QString path = OXTPlatform::joinPath(m_databaseFolder, COXTDatabaseOracle::backlogFileName());
    bool saved = false;
    QMetaObject::invokeMethod(
        oracle, [&] { saved = oracle->saveBacklog(path, lock, pending->pendingForExport()); },
        Qt::BlockingQueuedConnection);
    return saved;
}

void CServerManager::appendJournal()
{
    const QString path = objectStatisticJournalPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (QFileInfo(path).absoluteDir().exists())
        appendObjectStatisticJournal(path);
}

QMap<QDateTime, QString> CServerManager::backups(int mode) const
{
    QMap<QDateTime, QString> found;
    const QFileInfoList files = QDir(m_configurationsFolder).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo &file : files) {
        QDateTime time;
        if (parseBackupName(file.completeBaseName(), mode, &time))
            found.insert(time, file.absoluteFilePath());
    }
    return found;
}

void CServerManager::makeBackup(bool longBackup)
{
    QMutexLocker locker(&m_fileMutex);
    if (!QFileInfo::exists(m_configurationFile)) {
        log(QStringLiteral("File not exist, return from makeBackup"));
        return;
    }
    const QDateTime time = QDateTime::currentDateTime();
    if (!longBackup)
        makeLongBackupWhenDue();
    int limit = 0;
    if (!backupLimit(longBackup, limit)) {
        log(QStringLiteral("serverSettings is NULL, return from makeBackup"));
        return;
    }
    const QString path = newBackupPath(longBackup, time);
    rotateBackups(longBackup ? BackupModeLong : BackupModeShort, limit, path);
    const int tries = copyToBackup(path);
    if (tries == 1)
        log(QStringLiteral("Make backup"));
    else if (tries > 1)
        log(QStringLiteral("Make backup. Count of tries: %1").arg(tries));
    else
        log(QStringLiteral("File ServerConfiguration dont't copy"));
    if (longBackup)
        trimLogs(kLogTrimLimit);
}

// A long backup comes first when the newest short one is older than a long period.
void CServerManager::makeLongBackupWhenDue()
{
    const QMap<QDateTime, QString> shortBackups = backups(BackupModeShort);
    const QDateTime newest = shortBackups.isEmpty() ? QDateTime(QDate(1, 1, 1), QTime(0, 0))
                                                    : shortBackups.lastKey();
    if (newest.msecsTo(QDateTime::currentDateTime()) <= qint64(m_autoSaveTimerLong->interval()))
        return;
    const bool wasActive = m_autoSaveTimer->isActive();
    invokeOnTimer(m_autoSaveTimer, "stop");
    makeBackup(true);
    if (wasActive)
        invokeOnTimer(m_autoSaveTimer, "start");
}

bool CServerManager::backupLimit(bool longBackup, int &limit) const
{
    QReadWriteLock *lock = CServerSharedDataStorage::lockIfAlive();
    if (lock)
        lock->lockForRead();
    const COXTServerSettings *settings = CServerSharedDataStorage::instance()->serverSettings();
    if (settings)
        limit = longBackup ? settings->configMaxBackupsCountLong() : settings->configMaxBackupsCount();
    if (lock)
        lock->unlock();
    return settings != nullptr;
}

// Leaves room for one more backup of the kind. A backup of the new one's
// name (a save in the same second) is replaced by it, so it is not counted.
void CServerManager::rotateBackups(int mode, int limit, const QString &newPath)
{
    QMap<QDateTime, QString> existing = backups(mode);
    const QString replaced = QFileInfo(newPath).absoluteFilePath();
    for (auto it = existing.begin(); it != existing.end();) {
        if (it.value() == replaced)
            it = existing.erase(it);
        else
            ++it;
    }
    while (!existing.isEmpty() && existing.size() >= limit) {
        QFile::remove(existing.first());
        existing.erase(existing.begin());
    }
}

QString CServerManager::newBackupPath(bool longBackup, const QDateTime &time) const
{
    QString name = QStringLiteral("ServerConfiguration_") + time.toString(backupTimeFormat());
    if (longBackup)
        name += QStringLiteral("_long");
    return OXTPlatform::joinPath(m_configurationsFolder, name);
}

// The number of the try that gave a non-empty copy, or 0.
int CServerManager::copyToBackup(const QString &backupPath) const
{
    for (int attempt = 1; attempt <= kBackupCopyTries; ++attempt) {
        // A backup of the same second is replaced by this newer copy.
        QFile::remove(backupPath);
        QFile::copy(m_configurationFile, backupPath);
        const qint64 size = QFileInfo(backupPath).size();
        if (size > 0) {
            QFile::setPermissions(backupPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            return attempt;
        }
        QFile::remove(backupPath);
    }
    return 0;
}

// The logs and the client journal keep their last bytes up to the limit,
// and the day files of the logs the days the settings keep.
void CServerManager::trimLogs(qint64 limit)
{
    QMutexLocker locker(&m_fileMutex);
    SLogUpkeep::ofService(clientJournalPath(), limit, logDaysKept()).run();
}

int CServerManager::logDaysKept() const
{
    int days = COXTServerSettings::DefaultJournalsMaxDaysOfLogs;
    QReadWriteLock *lock = CServerSharedDataStorage::lockIfAlive();
    if (lock)
        lock->lockForRead();
    if (const COXTServerSettings *settings = CServerSharedDataStorage::instance()->serverSettings())
        days = settings->journalsMaxDaysOfLogs();
    if (lock)
        lock->unlock();
    return days;
}

// --------------------------------------------------------------- timers

void CServerManager::slotAutoSaveTimerTimeout() { saveProject(false); }

void CServerManager::slotAutoSaveTimerTimeoutLong() { saveProject(true); }

// Only the project and the archive data it needs beside it: the backups and
// the journal stay with the periodic saves. A change during the stop is
// saved by the stop itself.
void CServerManager::slotChangeSaveTimerTimeout()
{
    if (state() != StateWorking)
        return;
    QMutexLocker locker(&m_fileMutex);
    QElapsedTimer took;
    took.start();
    if (saveConfigurationAndArchiveData()) {
        m_changeSaveTimer->setInterval(int(qBound<qint64>(kChangeSaveDelayMs, took.elapsed() * kChangeSaveCostShare,
                                                          kLongestChangeSaveDelayMs)));
        return;
    }
    // Tried again soon, whatever a try costs: after a failed append, or with
    // no project on the disk, changes are refused until a save is in place.
    m_changeSaveTimer->start(kChangeSaveDelayMs);
}

void CServerManager::slotCheckMediaDataTimerTimeout()
{
    checkMediaArchive(checkMediaArchiveJournalPath());
}

// A running timer restarts its period with the new interval in its own thread.
void CServerManager::changeTimerInterval(QTimer *timer, uint timeout)
{
    const int interval = int(COXTServerSettings::boundedPeriod(timeout));
    if (timer->isActive())
        QMetaObject::invokeMethod(timer, "start", Q_ARG(int, interval));
    else
        timer->setInterval(interval);
}

void CServerManager::slotChangedMediaArchiveCheckTimeout(uint timeout)
{
    changeTimerInterval(m_checkMediaDataTimer, timeout);
}

void CServerManager::slotChangedConfigAutoSaveTimeout(uint timeout)
{
    changeTimerInterval(m_autoSaveTimer, timeout);
}

void CServerManager::slotChangedConfigAutoSaveTimeoutLong(uint timeout)
{
    changeTimerInterval(m_autoSaveTimerLong, timeout);
}

void CServerManager::slotMakeConfigBackup()
{
    invokeOnTimer(m_autoSaveTimer, "stop");
    saveProject(false);
    invokeOnTimer(m_autoSaveTimer, "start");
}

void CServerManager::slotInitializeDeleting() { deleteLater(); }

} // namespace OXTServer
