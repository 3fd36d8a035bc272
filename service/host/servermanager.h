#pragma once

#include <QAtomicInt>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QRecursiveMutex>
#include <QString>
#include <QUuid>
#include <QWaitCondition>

#include <functional>

class QThread;
class QTimer;

namespace OXTCore {
class CArchiveReadCoverage;
class CKVT80TcpInteractionManager;
struct SProjectInstruments;
class COXTDeviceHolder;
class COXTKVT80ArchiveData;
}

namespace OXTServer {

class CListenerReport;
class CServerDispatcher;

// Brings the service up and takes it down: the start sequence runs in the
// caller's thread and starts every worker in a thread of its own; the stop
// is a chain of slots in the manager's own thread, each step started by a
// worker's announcement. It also holds the project's configuration cycle:
// saves with rotating backups, log trimming and the timers that drive them.
class CServerManager : public QObject
{
    Q_OBJECT

public:
    enum EState : qint32 {
        StateInitiatedStart = 0,
        StateLoadingChannelsDescription = 1,
        StateRegistrationMetatypes = 2,
        StateLoadingProject = 3,
        StateLoadingArchiveData = 4,
        StateStartingDispatcher = 5,
        StateStartingKernelManager = 6,
        StateStartingKVT80TcpInteractionManager = 7,
        StateStartingDbManager = 8,
        StateStartingDbOracleManager = 9,
        StateStartingExistDeviceKernels = 10,
        StateStartingAutoSaveTimer = 11,
        StateStartingCheckMediaDataTimer = 12,
        StateWorking = 13,
        StateInitiatedStop = 14,
        StateStoppingAutoSaveTimer = 15,
        StateStoppingCheckMediaDataTimer = 16,
        StateStoppingDispatcher = 17,
        StateDeletingKernelManager = 18,
        StateDeletingKVT80TcpInteractionManager = 19,
        StateStoppingDbProcessing = 20,
        StateDeletingDbManager = 21,
        StateStoppingDbOracleProcessing = 22,
        StateDeletingDbOracleManager = 23,
        StateDeletingDispatcher = 24,
        StateStoppingThreads = 25,
        StateSavingProject = 26,
        StateReleasingSingletons = 27,
        StateStopped = 28,
    };
    Q_ENUM(EState)

    explicit CServerManager(QObject *parent = nullptr);
    ~CServerManager() override;

    // A state change as (new state, previous state).
    using TStateChange = QPair<EState, EState>;

    EState state() const { return EState(m_state.loadAcquire()); }
    // The English text of a state; empty outside 0..28.
    static QString stateText(int state);

    // States 0 to 13, in the calling thread; always ends working.
    void start();
    // Ports for this run only, in place of the configured ones (-1 keeps the
    // configured port, 0 takes any free one); the configuration itself is
    // not changed.
    void setPortOverrides(int clientsPort, int kvt80Port);
    // Waits at most timeoutMs for the stop to reach state 28 and hands every
    // stop state seen on the way to observer, in the caller's thread. True
    // when the manager stopped.
    bool waitForStopped(int timeoutMs, const std::function<void(EState, EState)> &observer);

    QUuid projectGuid() const { return m_projectGuid; }
    QString databaseFolder() const { return m_databaseFolder; }
    QString unsavedArchiveFile() const { return m_unsavedArchiveFile; }
    QString configurationsFolder() const { return m_configurationsFolder; }
    QString configurationFile() const { return m_configurationFile; }
    QTimer *autoSaveTimer() const { return m_autoSaveTimer; }
    QTimer *autoSaveTimerLong() const { return m_autoSaveTimerLong; }
    QTimer *checkMediaDataTimer() const { return m_checkMediaDataTimer; }
    // Started by a manager's change the dispatcher applied; its save puts
    // the changes journaled meanwhile into the configuration (bursts share
    // one save). Its interval is kChangeSaveDelayMs, or kChangeSaveCostShare
    // times as long as the last of these saves took where that is longer, up
    // to kLongestChangeSaveDelayMs: a save writes the whole project, and a
    // large one saved every 2 s under a steady stream of changes took half a
    // processor from the managers and instruments it serves. The journal
    // keeps every change until then. A save that failed is tried again
    // kChangeSaveDelayMs later.
    QTimer *changeSaveTimer() const { return m_changeSaveTimer; }
    static constexpr int kChangeSaveDelayMs = 2000;
    static constexpr int kChangeSaveCostShare = 10;
    static constexpr int kLongestChangeSaveDelayMs = 60000;
    // The worker threads started so far (dispatcher, kernel manager, KVT-80,
    // SQLite, Oracle); their event loops must keep turning while it works.
    QList<QThread *> workerThreads() const
    {
        QList<QThread *> threads;
        for (QThread *thread : {m_dispatcherThread, m_kernelManagerThread, m_kvt80TcpThread, m_dbThread, m_dbOracleThread}) {
            if (thread)
                threads.append(thread);
        }
        return threads;
    }

    // A backup of the file as last saved, then the save of the configuration
    // and of the archive data not yet stored, then a journal entry. One save
    // cycle runs at a time, whichever thread calls.
    void saveProject(bool longBackup);
    // Writes the pending archive data to the unsaved archive file.
    bool saveUnsavedArchiveData();
    void makeBackup(bool longBackup);
    // Removes the logs' day files past the days kept (JournalsMaxDaysOfLogs)
    // and cuts every other "*.log" file of the log folders, and the client
    // journal, to its last limit bytes.
    void trimLogs(qint64 limit);
    int logDaysKept() const;

    // The backups of a mode in the configurations folder, by backup time.
    QMap<QDateTime, QString> backups(int mode) const;
    // Where the logs go, and the statistics journal.
    static QString logsFolder();
    static QString objectStatisticJournalPath();

signals:
    void signalStateChanged(OXTServer::CServerManager::EState newState, OXTServer::CServerManager::EState oldState);
    void signalShowInfoMessage(QString msg);
    // A listener's failure to listen, or the port it listens on, as written
    // to the log; for the journal.
    void signalListenerReport(const QString &text, bool failure);
    void signalStopThreads();
    void signalStopFromService();
    void signalInitializeDeleting();

public slots:
    void slotAutoSaveTimerTimeout();
    void slotAutoSaveTimerTimeoutLong();
    void slotCheckMediaDataTimerTimeout();
    void slotChangeSaveTimerTimeout();
    void slotServerDispatcherStopped();
    void slotServerDispatcherBeforeDelete();
    void slotKernelManagerBeforeDelete();
    void slotKVT80TcpInteractionManagerBeforeDelete();
    void slotDbManagerWaitEnd();
    void slotDbManagerBeforeDelete();
    void slotDbOracleManagerWaitEnd();
    void slotDbOracleManagerBeforeDelete();
    void slotChangedMediaArchiveCheckTimeout(uint timeout);
    void slotChangedConfigAutoSaveTimeout(uint timeout);
    void slotChangedConfigAutoSaveTimeoutLong(uint timeout);
    void slotStopFromService();
    // The dispatcher's backup request: a save that starts the short period anew.
    void slotMakeConfigBackup();
    void slotInitializeDeleting();

protected:
    void setState(EState state);

private:
    // Start steps.
    void enterStartState(EState state);
    void loadChannelsDescription();
    void registerMetaTypes();
    void loadProject();
    QString loadNewestLoadable();
    void replayChangeJournal(const QString &loadedPath);
    void saveDefaultProject();
    void applyProjectSettings();
    void loadArchiveUnsavedData();
    void startServerDispatcher();
    void startKernelManager();
    void startKVT80TcpInteractionManager();
    void startDbManager();
    void startDbOracleManager();
    void startExistDeviceKernels();
    void startAutoSaveTimers();
    void startCheckMediaDataTimer();
    QThread *startWorkerThread(QObject *worker, const QString &name);
    void connectListenerReport(CServerDispatcher *dispatcher, uint retryMs);
    void connectListenerReport(OXTCore::CKVT80TcpInteractionManager *instruments, uint retryMs);
    static int maxIdentifiedInstruments();
    static int configuredInstruments();
    static OXTCore::SProjectInstruments projectInstruments();
    void startTimerThread(QTimer *timer, void (CServerManager::*slot)(), bool startNow = true);

    // Stop steps.
    void stopCheckMediaDataTimer();
    void stopAutoSaveTimer();
    void stopAndDeleteThreads();
    void saveOracleBacklog();
    void releaseSingletons();

    void makeLongBackupWhenDue();
    void rotateBackups(int mode, int limit, const QString &newPath);
    bool backupLimit(bool longBackup, int &limit) const;
    QString newBackupPath(bool longBackup, const QDateTime &time) const;
    int copyToBackup(const QString &backupPath) const;
    bool saveConfigurationWithRetries(const QString &path, OXTCore::CArchiveReadCoverage *coverage = nullptr);
    // True once the configuration is in place.
    bool saveConfigurationAndArchiveData();
    // A failed save is tried again after the change save's delay.
    void saveAgainLater();
    static QUuid savedProjectGuid();
    bool saveOracleBacklogWhileWorking();
    void appendJournal();
    static void changeTimerInterval(QTimer *timer, uint timeout);

    QUuid m_projectGuid;
    QThread *m_dispatcherThread = nullptr;
    QThread *m_kernelManagerThread = nullptr;
    QThread *m_kvt80TcpThread = nullptr;
    QThread *m_dbThread = nullptr;
    QThread *m_dbOracleThread = nullptr;
    QList<QThread *> m_timerThreads;
    QString m_configurationsFolder;
    QString m_configurationFile;
    QString m_databaseFolder;
    QString m_unsavedArchiveFile;
    // Archives the store had not written when the unsaved data was saved;
    // handed to the store once it runs.
    QList<OXTCore::COXTKVT80ArchiveData *> m_unstoredAtStart;
    int m_clientsPortOverride = -1;
    int m_kvt80PortOverride = -1;
    CListenerReport *m_clientsReport = nullptr;
    CListenerReport *m_instrumentsReport = nullptr;
    QTimer *m_autoSaveTimer = nullptr;
    QTimer *m_autoSaveTimerLong = nullptr;
    QTimer *m_checkMediaDataTimer = nullptr;
    QTimer *m_changeSaveTimer = nullptr;
    bool m_oracleBacklogLoaded = false;
    bool m_changesReplayed = false;
    // Saves failed since the last one put in place; logged at the first.
    int m_failedSaves = 0;
    QAtomicInt m_state{StateStopped};
    QDateTime m_stopStartTime;
    // The stop's state changes wait here for the service's thread, which
    // sleeps on the condition instead of polling the state.
    QMutex m_stateMutex;
    QWaitCondition m_stateCondition;
    QList<TStateChange> m_stopChanges;
    // Files of the configuration (the file, its backups, the journal) are
    // touched by one save at a time.
    QRecursiveMutex m_fileMutex;
};

// The one-time repair of serial numbers written by older versions: a 16-bit
// word whose low byte is 0x80 or more gets 256 added (modulo 65536), in the
// device state's and the TCP connection's serial numbers of KVT-80 devices.
void repairSerialNumbers(OXTCore::COXTDeviceHolder *holder);
quint16 repairedSerialWord(quint16 word);

} // namespace OXTServer
